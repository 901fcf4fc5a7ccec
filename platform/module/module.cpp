/*
 * Keeps one process-wide list of module entries behind a single mutex and hands out the addresses
 * of those entries as handles. The program gets its entry on first use; a library enters when it
 * is loaded, or when a lookup finds it already mapped. Unless a bare name matches a listed
 * library, loading settles on a file, checks owners and permissions, reuses an entry with the same
 * path, and only then calls the dynamic loader. Loads raise an entry's count and frees lower it;
 * at zero the library is closed and its handle ends.
 */
#include "platform/module/module.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat {

struct Module {
    stdfs::path path;
    void* dl = nullptr;
    int refs = 0;         // loads through loadModule not yet freed
    bool program = false; // the running program: never unloaded
    bool foreign = false; // loaded behind our back: found, not counted
};

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
// Handles point into this list, so it must stay a container whose elements never move: adding or
// erasing one entry leaves the other handles valid.
std::list<Module>& modules() {
    static std::list<Module> l;
    return l;
}
thread_local std::string tlsError;

// For a program file "tool", "TOOL.EXE" fails the plain comparison (4 characters against 8) and
// then matches "tool.exe"; a program file "tool.bin" answers only to its full name.
bool baseNameMatches(const Module& m, std::string_view want) {
    std::string file = m.path.filename().string();
    auto eq = [&](const std::string& s) {
        return s.size() == want.size() && strncasecmp(s.data(), want.data(), want.size()) == 0;
    };
    if (eq(file))
        return true;
    // The program has no extension on Linux; its Windows name carries ".exe".
    return m.program && !m.path.has_extension() && eq(file + ".exe");
}

// Call with the lock held: the first call appends to the shared list. The path stays empty if the
// link cannot be read.
Module& programEntry() {
    static Module* p = [] {
        Module m;
        std::error_code ec;
        m.path = stdfs::read_symlink("/proc/self/exe", ec);
        m.dl = ::dlopen(nullptr, RTLD_NOW);
        m.program = true;
        modules().push_back(std::move(m));
        return &modules().back();
    }();
    return *p;
}

Module* findLocked(std::string_view baseName) {
    programEntry();
    for (auto& m : modules())
        if (baseNameMatches(m, baseName))
            return &m;
    return nullptr;
}

// A file of that name in `dir`, exact spelling first, else without regard to case.
stdfs::path findInFolder(const stdfs::path& dir, const std::string& name) {
    std::error_code ec;
    // Tried first so that "a.vrx" and "A.vrx" in one folder stay distinct; the scan below takes
    // whichever match readdir returns first.
    if (stdfs::exists(dir / name, ec))
        return dir / name;
    stdfs::path found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir / e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

struct PhdrSearch {
    std::string_view want;
    stdfs::path found;
};

int phdrCallback(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<PhdrSearch*>(data);
    // The main program is reported with an empty name; findLocked has already covered it.
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    std::string file = stdfs::path(info->dlpi_name).filename().string();
    if (file.size() == s->want.size() && strncasecmp(file.data(), s->want.data(), file.size()) == 0) {
        s->found = info->dlpi_name;
        return 1;
    }
    return 0;
}

// Who may have put code into a module file or its folder: only this user or
// root may own either, nobody else may write either, and the file is no
// link (whose target could be anything). Nullopt when it may be loaded.
std::optional<std::string> unsafeModuleReason(const stdfs::path& file) {
    auto owner = [](const struct stat& st, const char* what) -> std::optional<std::string> {
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return std::string(what) + " belongs to user " + std::to_string(st.st_uid);
        // Mode 0755 has neither bit and passes; 0775 leaves 020 and 01777 leaves 022, so a sticky
        // folder is refused too.
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return std::string(what) + " can be written by other users";
        return std::nullopt;
    };
    struct stat st;
    // lstat describes the link itself; stat would follow it and the S_ISLNK test could never hold.
    if (::lstat(file.c_str(), &st) != 0)
        return std::nullopt; // missing: the load says so
    if (S_ISLNK(st.st_mode))
        return std::string("the module is a symbolic link");
    if (auto why = owner(st, "the module"))
        return why;
    stdfs::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    if (::stat(folder.c_str(), &st) != 0)
        return std::string("its folder cannot be examined");
    return owner(st, "its folder");
}

ModuleHandle fail(int err, std::string text) {
    tlsError = std::move(text);
    errno = err;
    return nullptr;
}

} // namespace

ModuleHandle programModule() {
    std::lock_guard g(lock());
    return &programEntry();
}

ModuleHandle findModule(std::string_view baseName) {
    std::lock_guard g(lock());
    if (Module* m = findLocked(baseName))
        return m;
    PhdrSearch s{baseName, {}};
    ::dl_iterate_phdr(phdrCallback, &s);
    if (s.found.empty())
        return nullptr;
    // RTLD_NOLOAD only yields a handle when the library is still mapped, and that handle holds a
    // loader reference of its own.
    void* dl = ::dlopen(s.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl)
        return nullptr;
    Module m;
    m.path = s.found;
    m.dl = dl;
    // refs stays 0, so freeModule rejects this handle until loadModule has counted a load on it.
    m.foreign = true;
    modules().push_back(std::move(m));
    return &modules().back();
}

ModuleHandle loadModule(const std::string& nameOrPath) {
    if (nameOrPath.empty())
        return fail(EINVAL, "empty module name");
    std::lock_guard g(lock());
    stdfs::path file;
    if (nameOrPath.find('/') != std::string::npos) {
        file = stdfs::path(nameOrPath);
        stdfs::path found = findInFolder(file.parent_path(), file.filename().string());
        if (!found.empty())
            file = found;
    } else {
        // A bare name that matches the program is not counted as a load; it goes on to the file
        // lookup.
        if (Module* m = findLocked(nameOrPath); m && !m->program) {
            ++m->refs;
            return m;
        }
        file = findInFolder(programEntry().path.parent_path(), nameOrPath);
        if (file.empty())
            return fail(ENOENT, "module not found: " + nameOrPath);
    }
    std::error_code ec;
    if (!stdfs::exists(file, ec))
        return fail(ENOENT, "module not found: " + file.string());
    // Must come before weakly_canonical, which resolves links: afterwards the check would see the
    // target and miss the link.
    if (auto why = unsafeModuleReason(file))
        return fail(EACCES, "module " + file.string() + " refused: " + *why);
    // One spelling per file, so "a/../b/m.vrx" and "b/m.vrx" share an entry and a count. On an
    // error the path is kept as given.
    stdfs::path canon = stdfs::weakly_canonical(file, ec);
    if (!ec)
        file = canon;
    for (auto& m : modules()) {
        if (!m.program && m.path == file) {
            ++m.refs;
            return &m;
        }
    }
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the module's symbols from resolving references in libraries loaded later.
    void* dl = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* e = ::dlerror();
        return fail(ELIBBAD, e ? e : "cannot load " + file.string());
    }
    Module m;
    m.path = file;
    m.dl = dl;
    m.refs = 1;
    modules().push_back(std::move(m));
    return &modules().back();
}

bool freeModule(ModuleHandle h) {
    if (!h) {
        errno = EINVAL;
        return false;
    }
    std::lock_guard g(lock());
    for (auto it = modules().begin(); it != modules().end(); ++it) {
        // Compared by address before anything is read through it, so an unknown handle simply
        // falls out of the loop.
        if (&*it != h)
            continue;
        if (it->program)
            return true;
        if (it->refs <= 0) {
            errno = EINVAL;
            return false; // found but not loaded by us
        }
        // After two loads the first free goes from 2 to 1 and keeps the library; the second
        // reaches 0, closes it and invalidates the handle.
        if (--it->refs == 0) {
            ::dlclose(it->dl);
            modules().erase(it);
        }
        return true;
    }
    errno = EINVAL;
    return false;
}

// A non-null handle must still be live: it is dereferenced without being looked up in the list.
void* moduleSymbol(ModuleHandle h, const char* name) {
    if (!h || !name)
        return nullptr;
    std::lock_guard g(lock());
    ::dlerror();
    void* address = ::dlsym(h->dl, name);
    if (!address) {
        // The loader's own words name the symbol, where errno would say nothing of it.
        const char* why = ::dlerror();
        tlsError = why ? why : std::string("no symbol ") + name;
    }
    return address;
}

stdfs::path modulePath(ModuleHandle h) {
    std::lock_guard g(lock());
    return h ? h->path : programEntry().path;
}

stdfs::path programPath() {
    return modulePath(nullptr);
}

int moduleRefCount(ModuleHandle h) {
    std::lock_guard g(lock());
    for (auto& m : modules())
        if (&m == h)
            return m.program ? 0 : m.refs;
    return 0;
}

// Successful calls do not clear the text, so read it only after a failed loadModule or
// moduleSymbol; freeModule reports through errno alone.
std::string lastModuleError() {
    return tlsError;
}

} // namespace plat
