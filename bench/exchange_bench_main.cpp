// An exchange of many entities from a module's entity lists to the CAD's
// drawing, for the binary and the text exchange, timed by its parts: the
// conversion (entity lists handed to the exchange), the writing of the
// output file, and the insert as the stand-in CAD does it (the file read and
// its entities copied into the drawing). Each size runs twice, so growth
// faster than linear shows as a ratio well above the ratio of the sizes.
//   exchange_bench [entities...]   (default 10000 100000)
#include "dxf/dxf_io.h"
#include "dxf/exchange.h"
#include "dxf/exchange_host.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Lines, arcs, texts and lightweight polylines in turn.
resbuf_16* entity(int i) {
    double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
    std::array<double, 3> a{x, y, 0}, b{x + 5, y + 3, 0}, c{x + 5, y, 0};
    switch (i % 4) {
    case 0:
        return buildList(0, "LINE", 8, "Steny", 10, a.data(), 11, b.data(), LIST_END);
    case 1:
        return buildList(0, "ARC", 8, "Osy", 10, a.data(), 40, 2.5, 50, 0.0, 51, 1.5, LIST_END);
    case 2:
        return buildList(0, "TEXT", 8, "Texty", 10, a.data(), 40, 2.5, 1, "Příčka", LIST_END);
    default:
        return buildList(0, "LWPOLYLINE", 8, "Osy", 70, 1, 10, a.data(), 10, b.data(), 42, 0.4, 10, c.data(),
                         LIST_END);
    }
}

struct Times {
    double convert = 0, write = 0, insert = 0;
};

Times run(bool binary, int count) {
    Times t;
    auto start = clock_type::now();
    binary ? DXF_HEADER_BIN() : DXF_HEADER();
    for (int i = 0; i < count; ++i) {
        resbuf_16* e = entity(i);
        binary ? alt_entmake_bin(e) : alt_entmake_txt(e);
        freeResbufList(e);
    }
    t.convert = since(start);
    start = clock_type::now();
    char path[exchangePathSize];
    binary ? CloseDxfBin(path) : CloseDxfTxt(path);
    t.write = since(start);
    // The insert as the stand-in does it: the file read, its entities copied into the drawing.
    start = clock_type::now();
    dxfDBase file, drawing;
    readDxf(&file, plat::fs::resolve(path).c_str());
    sectionDxf* into = drawing.section("ENTITIES", true);
    if (sectionDxf* from = file.section("ENTITIES", false))
        for (int64_t i = 0; i < from->count(); ++i)
            into->append(into->copyList(from->recordAt(i)));
    t.insert = since(start);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    char root[] = "/tmp/vx-exchange-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("VORNEX_ROOT", root, 1);
    plat::fs::createDirectories("C:\\Work");
    auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    plat::setCurrentResourceModule(plat::loadResourceModule(bin / "vornexlt.vxr"));
    setHostReleaseSource([] { return 2010; });
    exchangeHost host;
    host.workFolder = [] { return std::string("C:\\Work"); };
    setExchangeHost(host);
    std::printf("%-7s %9s %10s %10s %10s\n", "kind", "entities", "convert s", "write s", "insert s");
    for (bool binary : {true, false})
        for (int n : sizes) {
            Times t = run(binary, n);
            std::printf("%-7s %9d %10.3f %10.3f %10.3f\n", binary ? "binary" : "text", n, t.convert, t.write,
                        t.insert);
        }
    std::filesystem::remove_all(root);
    return 0;
}
