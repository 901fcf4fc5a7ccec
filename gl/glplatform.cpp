#include "gl/glplatform.h"

#include "platform/text/cp1250.h"

#include <cstdio>
#include <system_error>

namespace glplat {

int messageBox(const std::string& text, const char* caption, unsigned type) {
    std::string line = "[message box";
    if (caption) line += " \"" + std::string(caption) + "\"";
    line += " type " + std::to_string(type) + "] " + text;
    std::fprintf(stderr, "%s\n", plat::text::cp1250ToUtf8(line).c_str());
    return 1;
}

std::filesystem::path resourceLibraryPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "GLOBJECT.GLR";
    return exe.parent_path() / "GLOBJECT.GLR";
}

bool useHardware() {
    // The registry layer is not there yet: the value counts as missing.
    return false;
}

} // namespace glplat
