// profiles_bench: the steel-profile catalogue read whole and the geometry of
// every row built: the database opened and its families made, every
// family's rows read, every row's section and four views built, the same
// again from the items' caches, and every section's axis lines rebuilt after
// a change of the axis settings. Best of N runs, each on a new document.
//
//   profiles_bench [catalogue] [runs]   (default: data/profiles of this build, 5 runs)
#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/profiles/profile_geometry.h"
#include "modules/ts2d270/profiles/profile_walk_testing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Times {
    double open = 1e9, rows = 1e9, build = 1e9, cached = 1e9, axes = 1e9;
    size_t items = 0, curves = 0;
};

// Builds the section and views 1 to 4 of every item; gives the curves made.
size_t buildAll(const std::vector<TsSHandleItem*>& items) {
    size_t curves = 0;
    for (TsSHandleItem* item : items)
        for (int view = 0; view <= 4; ++view)
            if (ProfileGeometry* g = BuildProfileGeometry(item, view))
                curves += g->curves.size();
    return curves;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    const std::string catalogue =
        argc > 1 ? argv[1]
                 : (exe.parent_path().parent_path() / "data/profiles/KalvorProfiles2012.sqlite").string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Times best;
    for (int run = 0; run < runs; ++run) {
        TsSDocument doc;
        auto t = Clock::now();
        if (!doc.LoadDatabase(catalogue.c_str())) {
            std::fprintf(stderr, "profiles_bench: %s is no catalogue\n", catalogue.c_str());
            return 1;
        }
        best.open = std::min(best.open, seconds(t));
        t = Clock::now();
        std::vector<TsSHandleItem*> items;
        profiles_testing::itemsBelow(doc, doc.GetRoot(), items);
        best.rows = std::min(best.rows, seconds(t));
        t = Clock::now();
        best.curves = buildAll(items);
        best.build = std::min(best.build, seconds(t));
        t = Clock::now();
        buildAll(items);
        best.cached = std::min(best.cached, seconds(t));
        doc.axisCutMode = 0;
        doc.axisViewMode = 0;
        t = Clock::now();
        buildAll(items);
        best.axes = std::min(best.axes, seconds(t));
        best.items = items.size();
    }
    std::printf("catalogue %s, best of %d runs\n", catalogue.c_str(), runs);
    std::printf("  open and families          %8.3f ms\n", best.open * 1e3);
    std::printf("  rows of every family       %8.3f ms (%zu items)\n", best.rows * 1e3, best.items);
    std::printf("  sections and views, first  %8.3f ms (%zu curves, %.2f us an item)\n", best.build * 1e3,
                best.curves, best.build * 1e6 / double(best.items));
    std::printf("  the same from the caches   %8.3f ms\n", best.cached * 1e3);
    std::printf("  after new axis settings    %8.3f ms\n", best.axes * 1e3);
    return 0;
}
