// CAD environment values in the registry, the BUSY handshake and the
// exported folder queries.
#include "host/acad_env.h"

#include "common/text_conv.h"
#include "host/cad_channel.h"
#include "host/config.h"
#include "host/internal.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/sync/waitable.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <span>
#include <thread>
#include <vector>

std::string acadEnvKeyPath;
std::string acadProgramFolder;

namespace {

// Configuration values used here. The configuration exists from the process
// entry on; should it be missing and unreadable, the defaults below keep its
// exception from crossing these exported functions.
const ini_config* config() {
    try {
        return ensureConfig();
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string configVornexRegPath() {
    const ini_config* c = config();
    return c ? c->getVornexRegPath() : std::string();
}

// Opens the CAD's environment key with `access` and the configuration's view.
plat::reg::Error openEnvKey(std::uint32_t access, plat::reg::Key& key) {
    return plat::reg::Key::open(plat::reg::Hive::CurrentUser, acadEnvKeyPath,
                                access | hostInternal::acadKeyView(), key);
}

// The text of a stored value as GetAcadEnvStr gives it; false for a value
// that is not a string.
bool envText(std::uint32_t type, const std::vector<std::byte>& data, std::string& out) {
    if (type != plat::reg::typeSz && type != plat::reg::typeExpandSz)
        return false;
    std::string text;
    if (!data.empty()) {
        const char* p = reinterpret_cast<const char*>(data.data());
        text.assign(p, strnlen(p, data.size()));
    }
    if (type == plat::reg::typeExpandSz)
        text = plat::fs::expandEnvironmentStrings(text);
    // The read buffer holds 4095 bytes and a zero; longer values are cut.
    if (text.size() > std::size_t(acadEnvBufferSize - 1))
        text.resize(acadEnvBufferSize - 1);
    out = std::move(text);
    return true;
}

// Reads a value as GetAcadEnvStr does, into `out` (left as it is when the
// value is missing or of another type); gives the error of opening the key.
// `read` tells whether a value was taken.
plat::reg::Error readEnvValue(const char* name, std::string& out, bool* read = nullptr) {
    if (read)
        *read = false;
    plat::reg::Key key;
    plat::reg::Error e = openEnvKey(plat::reg::keyRead, key);
    if (e != plat::reg::errorSuccess)
        return e;
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    if (!name || key.getValue(name, type, data) != plat::reg::errorSuccess)
        return plat::reg::errorSuccess;
    bool taken = envText(type, data, out);
    if (read)
        *read = taken;
    return plat::reg::errorSuccess;
}

void (*takePause)(const char* name) = nullptr;

// atoi: leading blanks, sign, decimal digits; saturates instead of overflowing.
int toInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v <= LLONG_MAX / 100)
            v = v * 10 + (s[i] - '0');
    if (negative)
        v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// atof in the C locale.
double toDouble(const std::string& s) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(s.c_str(), nullptr, cLocale);
}

// Copies into a caller's buffer of `size` bytes: at most size - 1 and a zero.
void copyToBuffer(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0)
        return;
    std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string profileFolder(int flag) {
    const ini_config* c = config();
    if (!c)
        return {};
    return (flag & 0xFF) == 0 && c->getUseUserProfiles() ? c->getUserDataPath() : c->getCommonDataPath();
}

// Writes BUSY = "1" and queues the text that makes the CAD clear it.
void startBusyHandshake() {
    WriteAcadEnvStr("BUSY", "1");
    char text[64];
    std::snprintf(text, sizeof text, "_setenv\n%s\n0\n", "BUSY");
    cadChannel().sendText(text);
}

} // namespace

extern "C" int GetAcadEnvStr(const char* name, char* buffer) {
    std::string value;
    bool read = false;
    plat::reg::Error e = readEnvValue(name, value, &read);
    if (read && buffer)
        copyToBuffer(value, buffer, acadEnvBufferSize);
    return int(e);
}

extern "C" int GetAcadEnvInt(const char* name) {
    std::string value;
    readEnvValue(name, value);
    return toInt(value);
}

extern "C" double GetAcadEnvDbl(const char* name) {
    std::string value;
    readEnvValue(name, value);
    return toDouble(value);
}

extern "C" void WriteAcadEnvStr(const char* name, const char* text) {
    if (!name)
        return;
    plat::reg::Key key;
    if (openEnvKey(plat::reg::accessSetValue, key) != plat::reg::errorSuccess)
        return;
    key.setString(name, text ? text : "");
}

int TakeAcadEnvInt(const char* name) {
    plat::reg::Key key;
    if (!name || openEnvKey(plat::reg::keyRead | plat::reg::accessSetValue, key) != plat::reg::errorSuccess)
        return 0;
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    std::string text;
    if (key.getValue(name, type, data) != plat::reg::errorSuccess || !envText(type, data, text))
        return 0;
    int value = toInt(text);
    if (value == 0)
        return 0;
    if (takePause)
        takePause(name);
    // Only what was read is cleared: a number stored since stays for the next read.
    static const char zero[] = "0";
    bool replaced = false;
    key.compareAndSetValue(name, type, data, plat::reg::typeSz, std::as_bytes(std::span(zero)), replaced);
    return value;
}

void setEnvTakePause(void (*pause)(const char* name)) {
    takePause = pause;
}

extern "C" void WriteAcadEnvInt(const char* name, int value) {
    if (!name)
        return;
    plat::reg::Key key;
    if (openEnvKey(plat::reg::accessSetValue, key) != plat::reg::errorSuccess)
        return;
    key.setDword(name, static_cast<std::uint32_t>(value));
}

int WaitBusyCleared(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    // The CAD's clearing of BUSY wakes the wait (a change watch on the
    // environment key, armed before each read, so no change between a read
    // and the wait is missed); where the key cannot be watched, the value is
    // read every 25 ms.
    // The CAD gets at least one poll interval, as when the value was polled.
    const long long limit = timeoutMs == -1 ? -1 : std::max(timeoutMs, busyPollIntervalMs);
    plat::reg::ChangeWatch watch;
    bool watched = false;
    {
        plat::reg::Key key;
        if (openEnvKey(plat::reg::keyRead, key) == plat::reg::errorSuccess)
            watched = watch.arm(key, false, plat::reg::notifyChangeLastSet) == plat::reg::errorSuccess;
    }
    // A CAD that has gone clears nothing: its end ends the wait. The record
    // keeps the handle until the next start, so it outlives every wait.
    plat::Waitable* cad = acadProcess.process.get();
    for (;;) {
        // Only a value actually read as 0 counts: a key or value that cannot
        // be read must not pass for a CAD that has caught up.
        std::string value;
        bool read = false;
        readEnvValue("BUSY", value, &read);
        if (read && toInt(value) == 0)
            return busyCleared;
        if (cad && plat::waitForSingleObject(*cad, 0) == plat::WAIT_OBJECT_0)
            return busyTimedOut;
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (limit != -1 && elapsed.count() > limit)
            return busyTimedOut;
        // The wait ends at a change of the key, at the CAD's end or just past
        // the time-out, where the value is read once more.
        long long wait = limit == -1 ? busyWatchRereadMs : limit - elapsed.count() + 1;
        wait = std::clamp<long long>(wait, 1, busyWatchRereadMs);
        if (!watched)
            wait = busyPollIntervalMs;
        plat::FdWaitable change(watch.fd());
        plat::Waitable* objects[2];
        std::size_t n = 0;
        if (cad)
            objects[n++] = cad;
        if (watched)
            objects[n++] = &change;
        if (n > 0)
            plat::waitForMultipleObjects(std::span(objects, n), false, std::uint32_t(wait));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (watched)
            watch.rearm();
    }
}

int AcadBusyHandshake() {
    startBusyHandshake();
    return WaitBusyCleared(busyHandshakeTimeoutMs);
}

extern "C" int alt_wmfin() {
    startBusyHandshake();
    return WaitBusyCleared(0);
}

extern "C" int alt_acadbus() {
    return alt_wmfin();
}

extern "C" void GetAcadPath(char* buffer, int size) {
    if (acadProgramFolder.empty() || !buffer || size <= 0)
        return;
    std::memset(buffer, 0, std::size_t(size));
    copyToBuffer(acadProgramFolder, buffer, size);
}

extern "C" bool getproperty(int id, char* buffer, int size) {
    if (id != 1)
        return false;
    copyToBuffer(configVornexRegPath(), buffer, size);
    return true;
}

extern "C" int GetProfilePath(int flag, char* buffer, int size) {
    copyToBuffer(profileFolder(flag), buffer, size);
    return size - 1;
}

int GetProfilePathW(int flag, char16_t* buffer, int size) {
    if (buffer && size > 0) {
        std::u16string wide = cp1250ToWideString(profileFolder(flag));
        std::size_t n = std::min(wide.size(), std::size_t(size - 1));
        std::memcpy(buffer, wide.data(), n * sizeof(char16_t));
        buffer[n] = u'\0';
    }
    return size - 1;
}
