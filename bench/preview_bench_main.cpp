// preview_bench: the preview painter on a large scheme: the first slice, the
// whole paint in slices, the repaint after a pan, and snap queries around
// many cursor positions, for 10,000 and 100,000 items (inserts of three
// blocks and texts; each insert draws two to three curves or a solid). Times
// with the platform's monotonic clock, into a 1024 x 768 image. Each paint's
// longest overrun of a slice over its budget, in wall time and in the
// thread's CPU time (the part the process had the CPU); with --load all of it
// again with a CPU hog on every core the process may run on.
//
//   preview_bench [items...] [--load]      (default: 10000 100000)

#include "bench/cpu_hogs.h"
#include "modules/drenix/preview/preview_testing.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using preview_test::Canvas;

struct Slices {
    int count = 0;
    double firstMs = 0, longestMs = 0, totalMs = 0;
    double overrunMs = -1e9, overrunCpuMs = -1e9; // the longest slice over its budget
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ms(std::int64_t us) {
    return us / 1000.0;
}

Slices paintAll(previewView& v, plat::CDC& dc) {
    Slices s;
    for (;;) {
        std::int64_t t = GDI::clockMicroseconds();
        double cpu = threadCpuMs();
        v.attachDC(&dc);
        bool done = v.paint();
        v.attachDC(nullptr);
        double d = ms(GDI::clockMicroseconds() - t);
        cpu = threadCpuMs() - cpu;
        double budget = v.lastSliceBudget / 1000.0;
        if (!done) { // the last slice ends when the work does
            s.overrunMs = std::max(s.overrunMs, d - budget);
            s.overrunCpuMs = std::max(s.overrunCpuMs, cpu - budget);
        }
        if (s.count++ == 0)
            s.firstMs = d;
        s.longestMs = std::max(s.longestMs, d);
        s.totalMs += d;
        if (done || s.count > 100000)
            return s;
    }
}

void run(int items) {
    // Four items a cell: tank, pipe, valve and a text.
    int cells = items / 4, side = static_cast<int>(std::ceil(std::sqrt(cells)));
    previewView v;
    GDI::extents device = preview_test::box(0, 0, 1024, 768);
    v.zoomWindow(nullptr, &device);
    preview_test::addSchemeBlocks(v);
    int made = 0;
    for (int r = 0; r < side && made < cells; ++r)
        for (int c = 0; c < side && made < cells; ++c, ++made) {
            double x = c * 60.0, y = r * 40.0;
            std::int64_t id = made * 10;
            v.addInsert(preview_test::tankBlock, {x, y}, GcGeScale2d(1), {1, 0}, id + 2);
            v.addInsert(preview_test::pipeBlock, {x + 5, y}, GcGeScale2d(1), {1, 0}, id + 3);
            v.addInsert(preview_test::valveBlock, {x + 35, y + 5}, GcGeScale2d(1.5), {0, 1}, id + 1);
            v.addText({x + 25, y - 14}, {1, 0}, "DN 25 %%p 5", previewColour::aci(7), 4, 1);
        }
    Canvas canvas(1024, 768);
    GDI::extents all = v.getExtents();
    v.zoomWindow(&all, nullptr);
    Slices whole = paintAll(v, canvas.dc);
    std::printf("%7zu items, whole scheme: first slice %.1f ms, %d slices, longest %.1f ms, all %.1f ms "
                "(budget %.0f ms)\n",
                v.firstList.size(), whole.firstMs, whole.count, whole.longestMs, whole.totalMs,
                v.timeBudget / 1000.0);
    auto overrun = [](const Slices& s) {
        char text[96];
        if (s.overrunMs < -1e8)
            std::snprintf(text, sizeof text, "one slice");
        else
            std::snprintf(text, sizeof text, "%+.1f ms (CPU time %+.1f ms)", s.overrunMs, s.overrunCpuMs);
        return std::string(text);
    };
    std::printf("%7s        longest slice over its budget: %s\n", "", overrun(whole).c_str());
    // A closer look: a window of about 40 cells, then a pan by half of it.
    GDI::extents part = preview_test::box(0, 0, 8 * 60, 5 * 40);
    v.zoomWindow(&part, nullptr);
    Slices zoomed = paintAll(v, canvas.dc);
    GDI::extents moved = v.modelWindow;
    moved.moveBy({(moved.max.x - moved.min.x) / 2, 0});
    v.zoomWindow(&moved, nullptr);
    Slices panned = paintAll(v, canvas.dc);
    std::printf("%7s        zoomed in: %d slices, %.1f ms; after a pan: %d slices, %.1f ms; over the budget: "
                "%s, %s\n",
                "", zoomed.count, zoomed.totalMs, panned.count, panned.totalMs, overrun(zoomed).c_str(),
                overrun(panned).c_str());
    // Snap queries around cursor positions over the whole scheme (box of 7 pixels each side).
    v.zoomWindow(&all, nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> ux(0, 1024), uy(0, 768);
    std::vector<double> times;
    size_t points = 0;
    for (int i = 0; i < 200; ++i) {
        GDI::extents b;
        double x = ux(random), y = uy(random);
        b.set({x - 7, y - 7}, {x + 7, y + 7});
        std::int64_t t = GDI::clockMicroseconds();
        v.snapQuery(0x37F, b, nullptr, false, nullptr, nullptr);
        times.push_back(ms(GDI::clockMicroseconds() - t));
        points += v.snapPoints.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("%7s        snap queries: median %.2f ms, longest %.2f ms, %.1f points a query\n", "",
                times[times.size() / 2], times.back(), static_cast<double>(points) / times.size());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    bool load = false;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--load"))
            load = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    for (int n : sizes)
        run(n);
    if (load) {
        std::vector<pid_t> hogs = vxbench::startCpuHogs();
        std::printf("with a CPU hog on each of %zu cores:\n", hogs.size());
        for (int n : sizes)
            run(n);
        vxbench::stopCpuHogs(hogs);
    }
    return 0;
}
