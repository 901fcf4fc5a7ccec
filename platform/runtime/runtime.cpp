#include "platform/runtime/runtime.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {
namespace {

void makePrivateDirs(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec))
        return;
    fs::create_directories(p, ec);
    ::chmod(p.c_str(), 0700);
}

} // namespace

fs::path runtimeRoot() {
    fs::path root;
    if (const char* env = std::getenv("VORNEX_ROOT"); env && *env) {
        root = env;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        root = fs::path(xdg) / "vornex";
    } else {
        root = fs::path("/tmp") / ("vornex-" + std::to_string(::getuid()));
    }
    makePrivateDirs(root);
    return root;
}

fs::path runtimeDir(const fs::path& relative) {
    fs::path p = runtimeRoot() / relative;
    makePrivateDirs(p);
    return p;
}

} // namespace plat
