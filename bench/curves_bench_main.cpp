// curves_bench: splitting and trimming N curves against 100 cutters, and the
// region boolean of two polygons of N vertices each, for N from 1,000 to
// 10,000; prints the time of each size and its ratio to the previous one, so
// that growth faster than the input shows.
#include "Library16/geometry/curve_ops.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A star-shaped polygon of n vertices around (cx, cy) (closed composite of segments).
GcGeCompositeCurve2d* starPolygon(int n, double cx, double cy, double r, double wobble) {
    GcGeVoidPointerArray c;
    auto at = [&](int i) {
        double a = 2 * M_PI * i / n;
        double rr = r * (1 + wobble * std::sin(7 * a));
        return GcGePoint2d(cx + rr * std::cos(a), cy + rr * std::sin(a));
    };
    for (int i = 0; i < n; ++i)
        c.append(new GcGeLineSeg2d(at(i), at((i + 1) % n)));
    return new GcGeCompositeCurve2d(c);
}

// N short curves (lines, arcs, ellipse arcs) spread over a square of side 1000.
std::vector<GcGeCurve2d*> curves(int n) {
    std::vector<GcGeCurve2d*> v;
    std::srand(7);
    for (int i = 0; i < n; ++i) {
        double x = std::rand() % 1000, y = std::rand() % 1000;
        switch (i % 3) {
        case 0:
            v.push_back(new GcGeLineSeg2d({x, y}, {x + 40, y + 25}));
            break;
        case 1:
            v.push_back(new GcGeCircArc2d({x, y}, 15, 0.2, 4));
            break;
        default:
            v.push_back(new GcGeEllipArc2d({x, y}, {1, 0.3}, {-0.3, 1}, 20, 8, 0, 5));
        }
    }
    return v;
}

// 100 cutters: long lines and circles across the square.
std::vector<GcGeCurve2d*> cutters() {
    std::vector<GcGeCurve2d*> v;
    for (int i = 0; i < 50; ++i)
        v.push_back(new GcGeLineSeg2d({-10, i * 20.0 + 3}, {1010, i * 20.0 + 13}));
    for (int i = 0; i < 50; ++i)
        v.push_back(new GcGeCircArc2d({(i % 10) * 100.0 + 50, (i / 10) * 200.0 + 100}, 45));
    return v;
}

} // namespace

int main() {
    std::vector<GcGeCurve2d*> cut = cutters();
    std::printf("split and trim: N curves against %zu cutters\n", cut.size());
    double previous = 0;
    for (int n : {1000, 2000, 5000, 10000}) {
        std::vector<GcGeCurve2d*> cs = curves(n);
        auto t0 = std::chrono::steady_clock::now();
        size_t pieces = 0;
        for (GcGeCurve2d* c : cs)
            for (GcGeCurve2d* k : cut) {
                GcGeVoidPointerArray out;
                splitCurveByCurve(*c, *k, out);
                pieces += static_cast<size_t>(out.length());
                deleteCurves(out);
            }
        double split = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (GcGeCurve2d* c : cs)
            for (size_t k = 50; k < cut.size(); ++k) { // the closed cutters
                GcGeVoidPointerArray out;
                trimCurveByCurve(*c, *cut[k], out, false, nullptr, nullptr, nullptr);
                deleteCurves(out);
            }
        double trim = seconds(t0);
        std::printf("  N=%5d  split %.3f s (%zu pieces)  trim %.3f s%s\n", n, split, pieces, trim,
                    previous > 0 ? "" : "");
        if (previous > 0)
            std::printf("           time per curve vs previous size: x%.2f\n", (split + trim) / n / previous);
        previous = (split + trim) / n;
        for (GcGeCurve2d* c : cs)
            delete c;
    }
    for (GcGeCurve2d* c : cut)
        delete c;

    std::printf("region boolean: two polygons of N vertices each\n");
    double prevPer = 0;
    for (int n : {1000, 2000, 5000, 10000}) {
        GcGeCompositeCurve2d* a = starPolygon(n, 0, 0, 100, 0.1);
        GcGeCompositeCurve2d* b = starPolygon(n, 30, 10, 100, 0.15);
        for (int mode = 0; mode < 2; ++mode) {
            auto t0 = std::chrono::steady_clock::now();
            GcGeVoidPointerArray out;
            clipRegion(*a, *b, out, mode == 0, nullptr, mode == 1);
            double t = seconds(t0);
            std::printf("  N=%5d  %s %.3f s (%d loops)\n", n, mode == 0 ? "intersection" : "union       ", t,
                        out.length());
            if (mode == 1) {
                if (prevPer > 0)
                    std::printf("           time per vertex vs previous size: x%.2f\n", t / n / prevPer);
                prevPer = t / n;
            }
            deleteCurves(out);
        }
        delete a;
        delete b;
    }
    return 0;
}
