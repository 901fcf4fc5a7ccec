// vxrc: compiles a resource source folder into a resource module file.
#include "platform/resource/resource_compiler.h"

#include <cstdio>
#include <fstream>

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
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "vxrc: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "vxrc: cannot rename to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
