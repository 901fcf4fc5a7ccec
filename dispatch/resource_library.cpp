/*
 * Finds and loads the companion's resource module at start and serves numbered texts from it.
 * loadResourceLibrary derives the path from the running program and on success sets both the
 * current source and resourceLibraryHandle; a failure ends the process. libraryText reads through
 * that handle, so once it is set the text does not depend on which module is current.
 */
#include "dispatch/resource_library.h"

#include "host/errors.h"
#include "host/module_api.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"

#include <cstdio>
#include <cstdlib>

plat::ResourceHandle resourceLibraryHandle = nullptr;

namespace {

// Does not return, so the caller goes on with a non-empty path and a non-null handle without
// further checks.
[[noreturn]] void failStart(const char* format, const std::string& what) {
    char text[1024];
    std::snprintf(text, sizeof text, format, what.c_str());
    plat::messageBox(0, text, nullptr, plat::MB_OK | plat::MB_ICONERROR | plat::MB_SYSTEMMODAL);
    std::exit(-1);
}

} // namespace

std::filesystem::path resourceLibraryPath(const std::filesystem::path& programPath) {
    std::filesystem::path p = programPath;
    p.replace_extension(".VXR");
    return plat::fs::resolve(p.string());
}

void loadResourceLibrary(plat::ResourceHandle& handle) {
    std::filesystem::path program = plat::programPath();
    if (program.empty())
        failStart("Invalid module name '%s'.", "");
    std::filesystem::path path = resourceLibraryPath(program);
    std::string error;
    plat::ResourceHandle h = plat::loadResourceModule(path, &error);
    if (!h)
        failStart("Unable to load resource library '%s'.", path.string());
    plat::setCurrentResourceModule(h);
    resourceLibraryHandle = h;
    handle = h;
    // The application title is the companion's text: take it while the
    // companion's resources are current, not later in a module's command.
    GetAppTitle();
}

void restoreResourceHandle(plat::ResourceHandle saved) {
    plat::setCurrentResourceModule(saved);
}

std::string libraryText(unsigned id) {
    if (!resourceLibraryHandle)
        return LoadResCString(id);
    auto t = resourceLibraryHandle->text(id);
    // substr clamps to the length, so a shorter text comes back whole.
    return t ? std::string(t->substr(0, 1023)) : std::string();
}
