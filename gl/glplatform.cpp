/*
 * Connects the graphics library to the platform layer: it passes message boxes on, locates the
 * resource library beside the running executable and reads the hardware setting, where a failed
 * read means false.
 */
#include "gl/glplatform.h"

#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"

#include <system_error>
#include <vector>

namespace glplat {

int messageBox(const std::string& text, const char* caption, unsigned type) {
    return plat::messageBox(0, text.c_str(), caption, type);
}

std::filesystem::path resourceLibraryPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The error_code overload reports failure without throwing; the bare name is then relative to
    // the current directory.
    if (ec)
        return "GLOBJECT.GLR";
    return exe.parent_path() / "GLOBJECT.GLR";
}

bool useHardware() {
    plat::reg::Key key;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\OpenGL", plat::reg::keyRead,
                             key) != plat::reg::errorSuccess)
        return false;
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    // An empty value is refused here because data[0] is read below.
    if (key.getValue("UseHardware", type, data) != plat::reg::errorSuccess || data.empty())
        return false;
    // The value is read as one byte: its first (lowest) byte.
    return data[0] != std::byte{0};
}

} // namespace glplat
