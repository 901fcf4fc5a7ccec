#pragma once
#pragma GCC visibility push(default)
// Modules (the running program and shared libraries) over dlopen/dlsym, found
// by their Windows-style base names. The program "vornexlt" answers to
// "VORNEXLT.EXE" (its file name with ".exe" when it has no extension) and to
// its plain file name; a library answers to its file name ("zovov.vrx" to
// "ZOVOV.VRX"). Names compare without regard to ASCII case.
//
// Failures set errno (ENOENT: no such module file; ELIBBAD: the file exists
// but cannot be loaded; EACCES: refused, see loadModule; EINVAL: bad
// argument), which callers report as the thread's last error;
// lastModuleError() gives the loader's own text.

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

struct Module;
// A module handle; the program's own handle lives for the whole process.
using ModuleHandle = Module*;

// Loads a library (counted: each load needs one free). A name with "/" is a
// path; a bare name is first matched against the modules already loaded, then
// looked up in the program's folder (case-insensitive). Null on failure.
// A module file that is a link, or a file or folder that another user (not
// root) owns or that others can write, is refused: its code would run in
// this process. (Nothing contains a module once loaded: a crash in its code
// ends the process.)
ModuleHandle loadModule(const std::string& nameOrPath);
// Drops one reference; the last one unloads. False for a null or unknown handle
// (the program's handle is never unloaded: true, nothing happens).
bool freeModule(ModuleHandle h);

// The module of that base name without taking a reference (the program or a
// loaded library, also one loaded behind our back); null when none is loaded.
ModuleHandle findModule(std::string_view baseName);
// The running program.
ModuleHandle programModule();

// The address of an exported symbol, or null (lastModuleError() then names it).
void* moduleSymbol(ModuleHandle h, const char* name);
// The module's file path (a null handle: the program's).
std::filesystem::path modulePath(ModuleHandle h);
// The running program's file path.
std::filesystem::path programPath();
// Reference count of a loaded library (tests); 0 for the program or unknown handles.
int moduleRefCount(ModuleHandle h);

// The loader's text for the last failure on this thread.
std::string lastModuleError();

} // namespace plat

#pragma GCC visibility pop
