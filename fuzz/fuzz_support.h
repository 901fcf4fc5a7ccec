#pragma once
// What the fuzz targets of outside files share: a private runtime root made
// on first use (removed at exit), file helpers, and the invariant check.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vxfuzz {

inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// A runtime root of this process's own (mode 0700), set as VORNEX_ROOT.
inline const std::filesystem::path& privateRoot() {
    static const std::filesystem::path root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vxfuzz-XXXXXX").string();
        require(::mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
        ::setenv("VORNEX_ROOT", tmpl.c_str(), 1);
        static std::string removeAtExit = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return std::filesystem::path(tmpl);
    }();
    return root;
}

inline void writeFile(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(out), "write the input file");
}

} // namespace vxfuzz
