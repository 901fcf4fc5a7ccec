#pragma once
// The companion's resource module: the program's path with the extension
// "VXR" (our build puts vornexlt.vxr beside the vornexlt program). Every
// numbered text, dialog, bitmap and binary resource of the companion comes
// from it.

#include "platform/resource/resource_module.h"

#include <filesystem>
#include <string>

// The resource module loaded at start, kept for the whole run.
extern plat::ResourceHandle resourceLibraryHandle;

// The resource module's path for a program path: the extension replaced by
// ".VXR", or ".VXR" appended when the file name has none (looked up without
// regard to case).
std::filesystem::path resourceLibraryPath(const std::filesystem::path& programPath);

// Loads the resource module beside the running program, makes it the current
// resource source and keeps it in resourceLibraryHandle (and `handle`). On
// failure shows "Invalid module name '%s'." or "Unable to load resource
// library '%s'." in a system-modal error box without caption and ends the
// process with exit code -1.
void loadResourceLibrary(plat::ResourceHandle& handle);

// Text `id` of the resource module (at most 1023 bytes, empty when missing),
// read without making it current: a thread other than the main one reads it
// so without moving the main thread's source. The current module's text
// while none is loaded.
std::string libraryText(unsigned id);

// Puts a saved resource module back as the current resource source.
void restoreResourceHandle(plat::ResourceHandle saved);
