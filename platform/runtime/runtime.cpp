#include "platform/runtime/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

constexpr const char* rootVariable = "VORNEX_ROOT";

[[noreturn]] void refuse(const stdfs::path& root, const std::string& why) {
    std::fprintf(
        stderr,
        "vornex: the runtime root %s cannot be used: %s. Remove it or set %s to a folder of your own "
        "(mode 0700).\n",
        root.c_str(), why.c_str(), rootVariable);
    std::fflush(stderr);
    std::_Exit(exitUnsafeRuntimeRoot);
}

// Makes the root when it is missing; an existing one must pass the check.
// False when the check fails (`why` says why).
bool prepareRoot(const stdfs::path& root, std::string& why) {
    if (!createPrivateDirectories(root)) {
        why = std::string("cannot create it (") + std::strerror(errno) + ")";
        return false;
    }
    if (auto reason = unsafeRootReason(root)) {
        why = *reason;
        return false;
    }
    return true;
}

// A path without separators at its end: "root/" would be followed if it
// were a link, and the check must see the link itself.
stdfs::path withoutTrailingSeparators(const stdfs::path& folder) {
    std::string s = folder.native();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The fallback: $TMPDIR/vornex-<uid> (TMPDIR is /tmp unless set). One that
// another user made first is refused like an unsafe VORNEX_ROOT: a fresh
// folder per process would lose the installation between runs.
stdfs::path fallbackRoot() {
    const char* tmp = std::getenv("TMPDIR");
    const stdfs::path base = withoutTrailingSeparators(std::string(tmp && *tmp ? tmp : "/tmp")) /
                             ("vornex-" + std::to_string(::getuid()));
    std::string why;
    if (!prepareRoot(base, why))
        refuse(base, why);
    return base;
}

} // namespace

std::optional<std::string> unsafeRootReason(const stdfs::path& given) {
    const stdfs::path folder = withoutTrailingSeparators(given);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return std::string("it cannot be examined (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return std::string("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return std::string("it is not a folder");
    if (st.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(st.st_uid);
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return "it is open to other users (mode 0" + std::to_string((st.st_mode >> 6) & 7) +
               std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")";
    return std::nullopt;
}

bool createPrivateDirectories(const stdfs::path& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    stdfs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createPrivateDirectories(parent))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return false;
}

stdfs::path runtimeRoot() {
    stdfs::path root;
    if (const char* env = std::getenv(rootVariable); env && *env) {
        root = withoutTrailingSeparators(env);
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        root = stdfs::path(xdg) / "vornex";
    } else {
        return fallbackRoot();
    }
    std::string why;
    if (!prepareRoot(root, why))
        refuse(root, why);
    return root;
}

stdfs::path runtimeDir(const stdfs::path& relative) {
    stdfs::path p = runtimeRoot() / relative;
    createPrivateDirectories(p);
    return p;
}

} // namespace plat
