// The stand-in CAD program. "vxcad [<drawing> [/switch]...]" runs the CAD;
// "vxcad --install <bin folder> [--cad Key=Value]... [--config Key=Value]..."
// installs a session below the runtime root instead (for the main job) and
// prints where its parts are. Any other argument starting with "-" is refused
// with the usage: a mistyped option must not start a CAD that waits.
#include "cad/cad_app.h"
#include "cad/cad_install.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage =
    "usage: vxcad [<drawing> [/switch]...] | vxcad --install <bin folder> [--cad Key=Value]... "
    "[--config Key=Value]...\n";

int install(int argc, char** argv) {
    vxcad::InstallOptions o;
    if (argc < 3 || argv[2][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    o.buildBin = argv[2];
    for (int i = 3; i < argc; i += 2) {
        const bool cad = std::strcmp(argv[i], "--cad") == 0;
        if (!cad && std::strcmp(argv[i], "--config") != 0) {
            std::fprintf(stderr, "vxcad: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vxcad: %s needs Key=Value\n%s", argv[i], usage);
            return 2;
        }
        std::string kv = argv[i + 1];
        auto eq = kv.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "vxcad: %s needs Key=Value, got %s\n", argv[i], kv.c_str());
            return 2;
        }
        (cad ? o.cadSettings : o.configSettings).emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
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
    // The CAD's own switches start with "/"; "-" starts none of its arguments.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            if (std::strcmp(argv[i], "--help") != 0)
                std::fprintf(stderr, "vxcad: unknown option %s\n", argv[i]);
            std::fputs(usage, stderr);
            return 2;
        }
    return vxcad::runCad(std::vector<std::string>(argv + 1, argv + argc));
}
