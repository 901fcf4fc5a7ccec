// The stand-in CAD program. "vxcad --install <bin folder> [--cad Key=Value]...
// [--config Key=Value]..." installs a session below the runtime root instead
// (for the main job) and prints where its parts are.
#include "cad/cad_app.h"
#include "cad/cad_install.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

int install(int argc, char** argv) {
    vxcad::InstallOptions o;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vxcad --install <bin folder> [--cad Key=Value]... [--config Key=Value]...\n");
        return 2;
    }
    o.buildBin = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string kv = argv[i + 1];
        auto eq = kv.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "vxcad: %s needs Key=Value, got %s\n", argv[i], kv.c_str());
            return 2;
        }
        auto pair = std::make_pair(kv.substr(0, eq), kv.substr(eq + 1));
        if (std::strcmp(argv[i], "--cad") == 0)
            o.cadSettings.push_back(pair);
        else if (std::strcmp(argv[i], "--config") == 0)
            o.configSettings.push_back(pair);
        else {
            std::fprintf(stderr, "vxcad: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    auto in = vxcad::installSession(o, &error);
    if (!in) {
        std::fprintf(stderr, "vxcad: install failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("companion=%s\ncad=%s\njournal=%s\n", in->companion.c_str(), in->cadProgram.c_str(),
                in->journal.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    if (argc >= 2 && std::strcmp(argv[1], "--install") == 0)
        return install(argc, argv);
    return vxcad::runCad(std::vector<std::string>(argv + 1, argv + argc));
}
