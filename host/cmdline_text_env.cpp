// The parts of the command text pipeline that meet the environment: the
// remap file, error boxes and the toolbar check at start-up.
#include "host/cmdline_text.h"

#include "host/config.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/internal.h"
#include "host/menuwork.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"

#include <cstring>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

// Module API slot of GetProfilePath: (flag, buffer, size) -> size - 1.
constexpr int slotGetProfilePath = 42;
using GetProfilePathFn = int (*)(int, char*, int);

} // namespace

bool RemapKeysFileChanged() {
    struct stat st;
    // The stored path is in Windows form with backslashes, so it is turned into the native path
    // that ::stat needs.
    const auto native = plat::fs::resolve(remapKeyTable.file.string());
    if (::stat(native.c_str(), &st) != 0)
        return true;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005, so two writes
    // within the same second can still be told apart.
    long long t = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    if (t > remapKeyTable.lastWrite) {
        // The new time is recorded before anything is read, so the next call on an untouched file
        // returns false. A caller that gets true has to reload the entries at once, as
        // LoadRemapKeys does.
        remapKeyTable.lastWrite = t;
        return true;
    }
    return false;
}

// The file path is worked out once and then kept. While the module or its profile folder is not
// available, the entries stay as they are and the next call tries again.
void LoadRemapKeys() {
    if (remapKeyTable.file.empty()) {
        void** api = FindExport2D();
        if (!api || !api[slotGetProfilePath])
            return;
        char buf[4096] = {};
        reinterpret_cast<GetProfilePathFn>(api[slotGetProfilePath])(0, buf, sizeof buf);
        std::string folder = hostInternal::trimSeparators(buf);
        if (folder.empty())
            return;
        remapKeyTable.file = folder + "\\DAT\\RemapKey.map";
    }
    if (!RemapKeysFileChanged())
        return;
    // A missing file counts as changed too, so entries read earlier are dropped here and not kept.
    remapKeyTable.entries.clear();
    const std::string file = remapKeyTable.file.string();
    // Reading stops at the first number with an empty value, so an entry's index equals its key
    // number, which is what the markers refer to. With keys 0, 1 and 3 set, only 0 and 1 are read.
    for (int n = 0;; ++n) {
        char value[256] = {};
        std::string key = std::to_string(n);
        plat::ini::getString(file, "REMAP_KEYS", key.c_str(), "", value, sizeof value);
        if (!value[0])
            break;
        remapKeyTable.entries.emplace_back(value);
    }
}

namespace {
constexpr unsigned kModuleTextMissing = 9140;
}

extern "C" void err_message(const char* text) {
    if (!text)
        return;
    std::string shown = text;
    // A module without its resources hands an empty text: the box says so in the companion's words.
    if (shown.find_first_not_of(" \t\r\n") == std::string::npos) {
        // The resource module is asked first; LoadResCString serves when there is no module or it
        // lacks this text.
        std::optional<std::string_view> own =
            resourceModule ? resourceModule->text(kModuleTextMissing) : std::nullopt;
        shown = own ? std::string(*own) : LoadResCString(kModuleTextMissing);
    }
    std::string caption = QueryAppTitle();
    plat::messageBox(acadMainWindowHandle(), shown.c_str(), caption.c_str(),
                     plat::MB_OK | plat::MB_ICONERROR);
}

bool CheckToolbarFlyouts() {
    // Cleared before any return, so a false result goes with an empty queue.
    pendingToolbarText.clear();
    ini_config* config = nullptr;
    try {
        config = ensureConfig();
    } catch (...) {
        return false;
    }
    if (!config->getTbHack())
        return false;
    const std::string keyPath =
        config->getAcadRegPath() + "\\Profiles\\" + config->getProfileName() + "\\Toolbars";
    plat::reg::Key key;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, keyPath,
                             plat::reg::keyRead | plat::reg::keyWrite | config->getAcadKeyAccess(),
                             key) != plat::reg::errorSuccess)
        return false;
    // Used when FLYOUTS2D.TB_COPY has no text value yet; the first four characters are swapped for
    // "show" below, which gives "show float 100 100 1".
    std::string placement = "hide float 100 100 1";
    static const char* const prefixes[] = {"FLYOUTS2D", "VNLT",  "VXLT",  "VPLT", "VMLT",
                                           "TZB-Z",     "TZB-E", "TZB-V", "TZB-T"};
    for (std::uint32_t i = 0;; ++i) {
        std::string name;
        std::uint32_t type = 0;
        std::vector<std::byte> data;
        if (key.enumValue(i, name, &type, &data) != plat::reg::errorSuccess)
            break;
        if (type != plat::reg::typeSz && type != plat::reg::typeExpandSz)
            continue;
        // At most 1024 bytes are taken and the text ends at the first NUL, since registry data may
        // or may not carry its terminator.
        std::string text(reinterpret_cast<const char*>(data.data()), std::min<size_t>(data.size(), 1024));
        text = text.substr(0, text.find('\0'));
        if (name == "FLYOUTS2D.TB_COPY")
            placement = text;
        for (const char* prefix : prefixes) {
            if (!plat::fs::equalsNoCase(std::string_view(name).substr(0, std::strlen(prefix)), prefix))
                continue;
            // One visible toolbar of these groups is enough: the function leaves before it writes
            // to the registry or queues a text.
            if (plat::fs::equalsNoCase(std::string_view(text).substr(0, 4), "show"))
                return false;
            break;
        }
    }
    // No toolbar of the program's groups is shown: show one for the start, hidden again once the CAD runs.
    key.setString("FLYOUTS2D.TB_COPY", "show" + (placement.size() > 4 ? placement.substr(4) : std::string()));
    pendingToolbarText = "_-TOOLBAR\nFLYOUTS2D.TB_COPY\n_HIDE\n";
    return true;
}
