/*
 * Finds the host program among the loaded modules, calls its export for the table, and loads
 * libraries and resource files from the folder of a loaded module. The host is searched for again
 * on each lookup, so no handle to it is held here. ResourceSession switches the current resource
 * module in its constructor and switches it back in its destructor, so nested sessions must end in
 * reverse order.
 */
#include "common/module_host.h"

#include "common/export2d.h"
#include "platform/fs/path.h"

namespace vxmodule {

namespace {
HostTableFinder tableFinder = nullptr;
} // namespace

plat::ModuleHandle hostModule() {
    for (const char* name : hostModuleNames)
        if (plat::ModuleHandle h = plat::findModule(name))
            return h;
    return nullptr;
}

void** hostTable() {
    if (tableFinder)
        return tableFinder();
    plat::ModuleHandle host = hostModule();
    auto get = host ? reinterpret_cast<void** (*)()>(plat::moduleSymbol(host, "GetExport2D")) : nullptr;
    return get ? get() : nullptr;
}

void setHostTableFinder(HostTableFinder finder) {
    tableFinder = finder;
}

std::string hostAppTitle() {
    auto title = export2d::slot<export2d::slotGetAppTitle>(hostTable());
    const char* t = title ? title() : nullptr;
    return t ? t : "ERROR";
}

std::string pathBeside(plat::ModuleHandle anchor, std::string_view name) {
    if (name.find_first_of("\\/") != std::string_view::npos || !anchor)
        return std::string(name);
    const std::string path = plat::modulePath(anchor).string();
    // The cut keeps the separator: "/opt/vx/Probe.vrx" gives cut 7, and the first 8 characters
    // "/opt/vx/" go before the name.
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return std::string(name);
    return path.substr(0, cut + 1) + std::string(name);
}

plat::ModuleHandle loadLibraryBeside(plat::ModuleHandle anchor, const char* name) {
    if (!name)
        return nullptr;
    const std::string path = pathBeside(anchor, name);
    // A bare name keeps the loader's own search (the modules already loaded, the program's folder).
    if (path.find_first_of("\\/") == std::string::npos)
        return plat::loadModule(path);
    return plat::loadModule(plat::fs::resolve(path).string());
}

plat::ModuleHandle loadLibraryBesideHost(const char* name) {
    return loadLibraryBeside(hostModule(), name);
}

std::string moduleText(plat::ResourceHandle resources, int id, const char* fallback) {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (resources && id >= 0)
        if (auto text = resources->text(static_cast<unsigned>(id)))
            return std::string(*text);
    return fallback ? fallback : "";
}

std::filesystem::path ModuleShell::resourcePath() const {
    if (!resourceOverride.empty())
        return resourceOverride;
    plat::ModuleHandle self = plat::findModule(moduleFile);
    if (!self)
        return {};
    return plat::fs::resolve(pathBeside(self, resourceFile));
}

ResourceSession::ResourceSession(ModuleShell& shell) : shell_(shell) {
    plat::AFX_MODULE_STATE& state = *shell.state;
    if (shell.life == ResourceLife::kept) {
        // Looked up first: the process (or a test) may have loaded it already.
        if (!state.resources)
            state.resources = plat::findResourceModule(shell.resourceFile);
        if (!state.resources) {
            const std::filesystem::path file = shell.resourcePath();
            if (!file.empty())
                state.resources = plat::loadResourceModule(file);
        }
        // The state keeps this handle after the session, so later sessions reuse it. After a
        // failed load it stays null and the next session tries again.
        handle_ = state.resources;
    } else {
        const std::filesystem::path file = shell.resourcePath();
        handle_ = file.empty() ? nullptr : plat::loadResourceModule(file);
        // Nothing has been changed yet, and the null handle makes the destructor skip its
        // restoring.
        if (!handle_)
            return;
        previousState_ = state.resources;
        state.resources = handle_;
    }
    if (handle_)
        previousCurrent_ = plat::setCurrentResourceModule(handle_);
}

ResourceSession::~ResourceSession() {
    if (!handle_)
        return;
    // The previous module becomes current before handle_ is freed, so the current one is never a
    // freed handle. A kept module skips the block below and stays in the state.
    plat::setCurrentResourceModule(previousCurrent_);
    if (shell_.life == ResourceLife::perCall) {
        shell_.state->resources = previousState_;
        plat::freeResourceModule(handle_);
    }
}

} // namespace vxmodule
