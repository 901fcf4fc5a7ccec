/*
 * Finds the host through the module kit, shows help through a library loaded on demand, and wraps
 * the registry. The host functions only forward to vxmodule. The registry writers and the delete
 * work on one shared key, so CreateOwnRegKey or OpenRegKey must succeed first and CloseRegKey ends
 * the sequence. ReadRegValue stands apart and opens a key of its own.
 */
#include "host/host_lookup.h"

#include "common/module_host.h"

#include "platform/fs/path.h"
#include "platform/registry/registry.h"

#include <cstring>
#include <mutex>

plat::HWND acadMainWindow = 0;

namespace {

// Built on first use and shared by the whole process, so opening another key replaces the one that
// earlier callers were using.
plat::reg::Key& currentKey() {
    static plat::reg::Key k;
    return k;
}

} // namespace

plat::ModuleHandle FindHostModule() {
    return vxmodule::hostModule();
}

void** FindExport2D() {
    return vxmodule::hostTable();
}

std::string QueryAppTitle() {
    return vxmodule::hostAppTitle();
}

plat::ModuleHandle LoadLibraryBesideHost(const char* name) {
    return vxmodule::loadLibraryBesideHost(name);
}

std::uintptr_t ShowHtmlHelp(const char* topic, unsigned command, std::uintptr_t data) {
    static std::mutex m;
    static plat::ModuleHandle helpLib = nullptr;
    using HelpFn =
        std::uintptr_t (*)(plat::HWND owner, const char* topic, unsigned command, std::uintptr_t data);
    HelpFn fn = nullptr;
    {
        // The lock covers only loading and lookup; the help function itself runs after it is
        // released, so a long call doesn't hold up other threads here.
        std::lock_guard g(m);
        // A failed load leaves helpLib null, so the next call tries again.
        if (!helpLib)
            helpLib = plat::loadModule("vxhelp.dll"); // stays loaded
        if (helpLib)
            fn = reinterpret_cast<HelpFn>(plat::moduleSymbol(helpLib, "vxHtmlHelp"));
    }
    return fn ? fn(GetAcadWindow(), topic, command, data) : 0;
}

plat::HWND GetAcadWindow() {
    return acadMainWindow;
}

long CreateOwnRegKey(std::uint32_t viewFlag) {
    currentKey().close();
    return plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\Vornex LT",
                                  plat::reg::keyAllAccess | viewFlag, currentKey());
}

long OpenRegKey(const char* subKey, std::uint32_t viewFlag) {
    // Closed before the null check, so even a rejected call leaves no former key open for later
    // writes to hit.
    currentKey().close();
    if (!subKey)
        return plat::reg::errorInvalidParameter;
    return plat::reg::Key::open(plat::reg::Hive::CurrentUser, subKey, plat::reg::keyAllAccess | viewFlag,
                                currentKey());
}

void CloseRegKey() {
    currentKey().close();
}

long WriteRegString(const char* name, const char* text) {
    if (!currentKey().isOpen())
        return plat::reg::errorInvalidHandle;
    return currentKey().setString(name ? name : "", text ? text : "");
}

long WriteRegDword(const char* name, std::uint32_t value) {
    if (!currentKey().isOpen())
        return plat::reg::errorInvalidHandle;
    return currentKey().setDword(name ? name : "", value);
}

long DeleteExeDirValue() {
    if (!currentKey().isOpen())
        return plat::reg::errorInvalidHandle;
    return currentKey().deleteValue("VXLTDir");
}

long ReadRegValue(RegHive hive, const char* subKey, const char* name, char* buffer4096,
                  std::uint32_t viewFlag) {
    // A local key, so reading leaves the current key alone.
    plat::reg::Key key;
    long err = plat::reg::Key::open(hive == RegHive::CurrentUser ? plat::reg::Hive::CurrentUser
                                                                 : plat::reg::Hive::LocalMachine,
                                    subKey ? subKey : "", plat::reg::keyRead | viewFlag, key);
    if (err != plat::reg::errorSuccess)
        return err;
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    // The value is queried into a 4096-byte work buffer; a larger one is not taken.
    if (key.getValue(name ? name : "", type, data) == plat::reg::errorSuccess && data.size() <= 4096 &&
        (type == plat::reg::typeSz || type == plat::reg::typeExpandSz)) {
        std::string text(reinterpret_cast<const char*>(data.data()), data.size());
        // Cuts at the first NUL; without one, find gives npos and the whole text stays.
        text = text.substr(0, text.find('\0'));
        if (type == plat::reg::typeExpandSz)
            text = plat::fs::expandEnvironmentStrings(text);
        // Expansion can lengthen the text, so it is cut again: 4095 characters plus the NUL just
        // fill the 4096 bytes.
        text = text.substr(0, 4095);
        std::memcpy(buffer4096, text.c_str(), text.size() + 1);
    }
    key.close();
    // Also reached when the value is missing, too large or not a string, so callers must preset
    // the buffer to notice that.
    return 0;
}
