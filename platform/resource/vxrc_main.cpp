// vxrc: compiles resource source folders (written ones, and ones a build
// step generated) into one resource module file.
#include "platform/fs/files.h"
#include "platform/resource/resource_compiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vxrc <source folder>... <module file>\n");
        return 2;
    }
    std::string error;
    auto m =
        plat::compileResourceFolders(std::vector<std::filesystem::path>(argv + 1, argv + argc - 1), &error);
    if (!m) {
        std::fprintf(stderr, "vxrc: %s\n", error.c_str());
        return 1;
    }
    auto bytes = m->serialize();
    plat::fs::AtomicFile out;
    if (!out.open(argv[argc - 1]) || !out.write(std::span<const std::byte>(bytes)) || !out.commit()) {
        std::fprintf(stderr, "vxrc: cannot write %s: %s\n", argv[argc - 1], std::strerror(errno));
        return 1;
    }
    return 0;
}
