// region_bench: the region boolean (intersection and union) of two polygons
// of N vertices each, smooth (their boundaries cross a few times) and
// crossing-rich (they cross at about every tenth vertex), for N of 1,000,
// 2,000, 4,000, 8,000, 16,000 and 100,000, ascending in one process (as a
// long-running companion meets them, after the smaller ones), against GEOS
// (python3-shapely) on the same polygons in the same run. Each time is the
// best of three (--runs N for N runs); a size whose first run takes longer
// than the limit (--limit seconds, default 120) is not repeated and the
// larger sizes of that shape are left out. --shape (smooth or crossing-rich)
// and --size measure one shape or one size only; --alone measures every row
// in a process of its own (this program exec'd with --shape and --size).
#include "Library16/geometry/curve_ops.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A star-shaped polygon of n vertices: radius r(1 + wobble sin(waves a + phase)).
std::vector<GcGePoint2d> star(int n, double cx, double cy, double r, double wobble, double waves,
                              double phase) {
    std::vector<GcGePoint2d> v;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        double rr = r * (1 + wobble * std::sin(waves * a + phase));
        v.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return v;
}

GcGeCompositeCurve2d* polygon(const std::vector<GcGePoint2d>& v) {
    GcGeVoidPointerArray c;
    for (size_t i = 0; i < v.size(); ++i)
        c.append(new GcGeLineSeg2d(v[i], v[(i + 1) % v.size()]));
    return new GcGeCompositeCurve2d(c);
}

const char* geosScript = R"PY(
import sys, time
from shapely.geometry import Polygon
def ring(line):
    v = list(map(float, line.split()))
    return Polygon(list(zip(v[0::2], v[1::2])))
with open(sys.argv[1]) as f:
    lines = f.read().splitlines()
for k in range(0, len(lines), 2):
    a, b = ring(lines[k]), ring(lines[k + 1])
    out = []
    for op in (a.intersection, a.union):
        best = 1e9
        for _ in range(int(sys.argv[2])):
            t = time.perf_counter(); r = op(b); best = min(best, time.perf_counter() - t)
        out.append('%.9f %.6f' % (best, r.area))
    print(' '.join(out))
)PY";

constexpr int regionBenchSizes[] = {1000, 2000, 4000, 8000, 16000, 100000};

// Every row in a process of its own: this program with --shape and --size,
// its table's rows passed on under one head.
int runAlone(const char* self, int runs, double limit) {
    bool head = false;
    for (const char* shape : {"smooth", "crossing-rich"})
        for (int n : regionBenchSizes) {
            std::string r = std::to_string(runs), l = std::to_string(limit), size = std::to_string(n);
            int fds[2];
            if (pipe(fds) != 0)
                return 1;
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                dup2(fds[1], 1);
                execl(self, self, "--shape", shape, "--size", size.c_str(), "--runs", r.c_str(), "--limit",
                      l.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(fds[1]);
            FILE* in = fdopen(fds[0], "r");
            char line[512];
            int number = 0;
            while (in && std::fgets(line, sizeof line, in))
                if (++number > 2 || !head)
                    std::fputs(line, stdout);
            head = head || number > 2;
            if (in)
                std::fclose(in);
            std::fflush(stdout);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--alone")) {
            int runs = 3;
            double limit = 120;
            for (int k = 1; k + 1 < argc; ++k)
                if (!std::strcmp(argv[k], "--runs"))
                    runs = std::max(1, std::atoi(argv[k + 1]));
                else if (!std::strcmp(argv[k], "--limit"))
                    limit = std::atof(argv[k + 1]);
            char self[4096];
            ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n <= 0)
                return 1;
            self[n] = 0;
            return runAlone(self, runs, limit);
        }
    double limit = 120;
    const char* only = nullptr; // one shape
    int onlySize = 0;           // one size
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--limit"))
            limit = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--shape"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--size"))
            onlySize = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
    struct Row {
        const char* shape;
        int n;
        double ours[2] = {-1, -1}, area[2] = {0, 0}, geos[2] = {-1, -1}, geosArea[2] = {0, 0};
    };
    std::vector<Row> rows;
    std::string file = "/tmp/region_bench_" + std::to_string(::getpid()) + ".txt";
    std::ofstream polys(file);
    polys.precision(17);
    for (int shape = 0; shape < 2; ++shape) {
        bool tooSlow = false;
        if (only && std::strcmp(only, shape == 0 ? "smooth" : "crossing-rich"))
            continue;
        for (int n : regionBenchSizes) {
            if (onlySize && n != onlySize)
                continue;
            // Smooth: two wobbly circles a third of a radius apart. Crossing-rich: the same circle
            // twice, wobbling against each other once every 20 vertices.
            auto va = shape == 0 ? star(n, 0, 0, 100, 0.1, 7, 0) : star(n, 0, 0, 100, 0.02, n / 20.0, 0);
            auto vb =
                shape == 0 ? star(n, 30, 10, 100, 0.15, 5, 1) : star(n, 0.5, 0.3, 100, 0.02, n / 20.0, M_PI);
            for (auto* v : {&va, &vb}) {
                for (auto& p : *v)
                    polys << p.x << ' ' << p.y << ' ';
                polys << '\n';
            }
            Row r{shape == 0 ? "smooth" : "crossing-rich", n};
            std::unique_ptr<GcGeCompositeCurve2d> a(polygon(va)), b(polygon(vb));
            for (int mode = 0; mode < 2 && !tooSlow; ++mode) {
                double best = 1e30;
                for (int run = 0; run < runs; ++run) {
                    GcGeVoidPointerArray out;
                    auto t0 = std::chrono::steady_clock::now();
                    clipRegion(*a, *b, out, mode == 0, nullptr, mode == 1);
                    double t = seconds(t0);
                    best = std::min(best, t);
                    r.area[mode] = 0;
                    for (int i = 0; i < out.length(); ++i)
                        r.area[mode] += signedArea(*static_cast<GcGeCurve2d*>(out[i]));
                    deleteCurves(out);
                    if (t > limit)
                        break;
                }
                r.ours[mode] = best;
                if (best > limit)
                    tooSlow = true;
            }
            rows.push_back(r);
            std::fprintf(stderr, "%s N=%d: ours %.3f s / %.3f s\n", r.shape, n, r.ours[0], r.ours[1]);
        }
    }
    polys.close();
    std::string script = file + ".py";
    std::ofstream(script) << geosScript;
    std::string cmd = "/usr/bin/python3 " + script + " " + file + " " + std::to_string(runs);
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[512];
        for (auto& r : rows)
            if (std::fgets(line, sizeof line, p))
                std::sscanf(line, "%lf %lf %lf %lf", &r.geos[0], &r.geosArea[0], &r.geos[1], &r.geosArea[1]);
        ::pclose(p);
    }
    std::remove(file.c_str());
    std::remove(script.c_str());
    std::printf("| polygons | N | ours: intersection / union | GEOS: intersection / union | ratio | area "
                "difference |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (auto& r : rows) {
        auto format = [](const char* f, double v) {
            char text[32];
            std::snprintf(text, sizeof text, f, v);
            return std::string(text);
        };
        auto t = [&](double v) { return v < 0 ? std::string("not run") : format("%.3g ms", v * 1000); };
        auto ratioOf = [&](int m) {
            return r.ours[m] < 0 || r.geos[m] <= 0 ? std::string("-") : format("%.2f", r.ours[m] / r.geos[m]);
        };
        std::string ratio = ratioOf(0) + " / " + ratioOf(1);
        double diff = 0; // over the modes that ran
        for (int m = 0; m < 2; ++m)
            if (r.ours[m] >= 0)
                diff = std::max(diff, std::fabs(r.area[m] - r.geosArea[m]));
        std::printf("| %s | %d | %s / %s | %s / %s | %s | %.2g |\n", r.shape, r.n, t(r.ours[0]).c_str(),
                    t(r.ours[1]).c_str(), t(r.geos[0]).c_str(), t(r.geos[1]).c_str(), ratio.c_str(), diff);
    }
    return 0;
}
