// vxrc: compiles a resource source folder into a resource module file.
#include "platform/fs/files.h"
#include "platform/resource/resource_compiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vxrc <source folder> <module file>\n");
        return 2;
    }
    std::string error;
    auto m = plat::compileResourceFolder(argv[1], &error);
    if (!m) {
        std::fprintf(stderr, "vxrc: %s\n", error.c_str());
        return 1;
    }
    auto bytes = m->serialize();
    plat::fs::AtomicFile out;
    if (!out.open(argv[2]) || !out.write(std::span<const std::byte>(bytes)) || !out.commit()) {
        std::fprintf(stderr, "vxrc: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
