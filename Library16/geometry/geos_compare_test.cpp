// Our curve library against GEOS (python3-shapely) on seeded random cases:
// curve intersections, splits, trims and the four region booleans of lines,
// arcs, bulge polylines, ellipses and polygons (touching, coincident, nested
// and identical ones included, and wavy ones that cross each other often),
// and the wrappers' trim of a LINE by a CIRCLE and of a hatch with holes.
// Every case runs near the origin, at national-grid coordinates in metres and
// in millimetres. Curves go to GEOS as fine polylines; the measure is the area
// of the symmetric difference of the two regions (lengths for curves), within
// a tolerance relative to their size.
#include "Library16/Inc/geBase"

#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Scale {
    const char* name;
    GcGeVector2d offset;
    double unit;
};
const Scale scales[] = {{"origin", {0, 0}, 1},
                        {"metres", {-740000, -1040000}, 1},
                        {"millimetres", {-740000000, -1040000000}, 1000}};

using CurvePtr = std::unique_ptr<GcGeCurve2d>;

// Points along a curve, fine enough that a polyline stands for it (chord
// errors far below the comparison tolerance).
void sample(const GcGeCurve2d& c, std::vector<GcGePoint2d>& out) {
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    if (!explodeCurve(c, pieces, owned)) {
        pieces.append(const_cast<GcGeCurve2d*>(&c));
        owned.append(0);
    }
    for (int i = 0; i < pieces.length(); ++i) {
        auto* p = static_cast<GcGeCurve2d*>(pieces[i]);
        GcGeInterval iv;
        p->getInterval(iv);
        int n = 1;
        if (p->gcType() != GcGe::kLineSeg2d)
            n = std::max(8,
                         static_cast<int>(std::ceil((iv.upperBound() - iv.lowerBound()) / (2 * M_PI) * 512)));
        for (int k = (i == 0 ? 0 : 1); k <= n; ++k)
            out.push_back(p->evalPoint(iv.lowerBound() + (iv.upperBound() - iv.lowerBound()) * k / n));
    }
    deleteOwnedCurves(pieces, owned);
}

void writeCurve(std::ostream& o, const GcGeCurve2d& c) {
    std::vector<GcGePoint2d> pts;
    sample(c, pts);
    o << pts.size();
    o.precision(17);
    for (auto& p : pts)
        o << ' ' << p.x << ' ' << p.y;
    o << '\n';
}

void writeCurves(std::ostream& o, const char* tag, const std::vector<const GcGeCurve2d*>& cs) {
    o << tag << ' ' << cs.size() << '\n';
    for (auto* c : cs)
        writeCurve(o, *c);
}

void writeArray(std::ostream& o, const char* tag, const GcGeVoidPointerArray& cs) {
    std::vector<const GcGeCurve2d*> v;
    for (int i = 0; i < cs.length(); ++i)
        v.push_back(static_cast<const GcGeCurve2d*>(cs[i]));
    writeCurves(o, tag, v);
}

GcGeCompositeCurve2d* polyline(const std::vector<GcGePoint2d>& p, const std::vector<double>& bulges,
                               bool closed) {
    GcGeVoidPointerArray c;
    size_t n = closed ? p.size() : p.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        const GcGePoint2d &a = p[i], &b = p[(i + 1) % p.size()];
        double bu = i < bulges.size() ? bulges[i] : 0;
        if (bu == 0)
            c.append(new GcGeLineSeg2d(a, b));
        else
            c.append(new GcGeCircArc2d(a, b, bu));
    }
    return new GcGeCompositeCurve2d(c);
}

// Random shapes in a square of side 20 around the origin, then scaled and moved.
class Shapes {
  public:
    explicit Shapes(unsigned seed) : rng_(seed) {}
    double u(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int i(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }

    // A closed region: circle, ellipse, polygon, bulge polygon, grid square (for touching and coincident
    // edges).
    CurvePtr region(const Scale& s) {
        CurvePtr c;
        switch (i(0, 4)) {
        case 0:
            c.reset(new GcGeCircArc2d({u(-5, 5), u(-5, 5)}, u(1, 6)));
            break;
        case 1: {
            double a = u(0, M_PI), R = u(2, 7), r = u(1, R);
            GcGeVector2d major(std::cos(a), std::sin(a));
            c.reset(new GcGeEllipArc2d({u(-5, 5), u(-5, 5)}, major, major.perpVector(), R, r));
            break;
        }
        case 2:
        case 3: {
            // A star-shaped polygon (simple), with bulges on some sides for case 3.
            int n = i(3, 9);
            GcGePoint2d c0(u(-4, 4), u(-4, 4));
            std::vector<GcGePoint2d> p;
            std::vector<double> b;
            for (int k = 0; k < n; ++k) {
                double a = 2 * M_PI * (k + u(0.1, 0.9)) / n;
                double r = u(2, 8);
                p.push_back(c0 + GcGeVector2d(std::cos(a), std::sin(a)) * r);
                b.push_back(i(0, 1) && i(0, 1) ? u(-0.3, 0.3) : 0);
            }
            c.reset(polyline(p, i(0, 1) || true ? b : std::vector<double>{}, true));
            break;
        }
        default: {
            // Squares on a grid of 2: their edges touch and coincide often.
            double x = 2 * i(-3, 2), y = 2 * i(-3, 2), w = 2 * i(1, 3), h = 2 * i(1, 3);
            c.reset(polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, {}, true));
        }
        }
        place(*c, s);
        return c;
    }

    // An open curve: segment, arc, bulge polyline or ellipse arc.
    CurvePtr curve(const Scale& s) {
        CurvePtr c;
        switch (i(0, 3)) {
        case 0:
            c.reset(new GcGeLineSeg2d({u(-10, 10), u(-10, 10)}, {u(-10, 10), u(-10, 10)}));
            break;
        case 1: {
            double a0 = u(0, 2 * M_PI);
            c.reset(new GcGeCircArc2d({u(-5, 5), u(-5, 5)}, u(1, 8), a0, a0 + u(0.5, 5.5)));
            break;
        }
        case 2: {
            std::vector<GcGePoint2d> p;
            std::vector<double> b;
            for (int k = 0, n = i(2, 6); k < n; ++k) {
                p.push_back({u(-10, 10), u(-10, 10)});
                b.push_back(i(0, 1) ? u(-0.8, 0.8) : 0);
            }
            c.reset(polyline(p, b, false));
            break;
        }
        default: {
            double a = u(0, M_PI), R = u(2, 8), r = u(1, R), t0 = u(0, 2 * M_PI);
            GcGeVector2d major(std::cos(a), std::sin(a));
            c.reset(new GcGeEllipArc2d({u(-5, 5), u(-5, 5)}, major, major.perpVector(), R, r, t0,
                                       t0 + u(0.5, 5.5)));
        }
        }
        place(*c, s);
        return c;
    }

    // A wavy polygon of a few hundred sides, some of them bulged: two of them
    // cross each other often, at their sides and at their corners.
    CurvePtr wavy(const Scale& s, double phase) {
        const int n = i(150, 400);
        const double waves = i(8, 30);
        const GcGePoint2d c0(u(-0.5, 0.5), u(-0.5, 0.5));
        std::vector<GcGePoint2d> p;
        std::vector<double> b;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n, r = 7 * (1 + 0.05 * std::sin(waves * a + phase));
            p.push_back(c0 + GcGeVector2d(std::cos(a), std::sin(a)) * r);
            b.push_back(i(0, 3) == 0 ? u(-0.1, 0.1) : 0);
        }
        CurvePtr c(polyline(p, b, true));
        place(*c, s);
        return c;
    }

    static void place(GcGeCurve2d& c, const Scale& s) {
        c.transformBy(GcGeMatrix2d::scaling(s.unit));
        c.transformBy(GcGeMatrix2d::translation(s.offset));
    }

  private:
    std::mt19937 rng_;
};

const char* const modeNames[] = {"intersection", "union", "a-minus-b", "b-minus-a"};

void booleanOf(const GcGeCurve2d& a, const GcGeCurve2d& b, int mode, GcGeVoidPointerArray& out, bool& ok) {
    const bool keepInside[] = {true, false, false, true}, removeInside[] = {false, true, false, true};
    ok = clipRegion(a, b, out, keepInside[mode], nullptr, removeInside[mode]);
}

// What GEOS makes of the cases: each failure on a line of its own, then a
// summary; exit code 1 when any case is off.
const char* checker = R"PY(
import sys
from shapely.geometry import Polygon, LineString, Point, MultiPoint
from shapely.ops import unary_union

def read(f):
    tok = f.readline().split()
    return tok

def loops(f):
    n = int(f.readline().split()[1])
    out = []
    for _ in range(n):
        v = list(map(float, f.readline().split()))
        k = int(v[0]); out.append([(v[1 + 2*i], v[2 + 2*i]) for i in range(k)])
    return out

def region(ls):
    r = Polygon()
    for l in ls:
        if len(l) >= 3:
            p = Polygon(l).buffer(0)
            r = r.symmetric_difference(p)
    return r

def length(ls):
    return sum(LineString(l).length for l in ls if len(l) >= 2)

fails = 0
count = {}
worst = {}
with open(sys.argv[1]) as f:
    while True:
        head = f.readline().split()
        if not head:
            break
        cid, kind, scale, status = head[0], head[1], head[2], head[3]
        key = kind + ' ' + scale
        count[key] = count.get(key, 0) + 1
        A = loops(f); B = loops(f); R = loops(f)
        msg = None
        if kind in ('intersection', 'union', 'a-minus-b', 'b-minus-a', 'hatch-trim'):
            a, b, ours = region(A), region(B), region(R)
            ref = {'intersection': lambda: a.intersection(b), 'union': lambda: a.union(b),
                   'a-minus-b': lambda: a.difference(b), 'b-minus-a': lambda: b.difference(a),
                   'hatch-trim': lambda: a.intersection(b)}[kind]()
            size = max(a.area, b.area)
            err = ref.symmetric_difference(ours).area / size
            if status != 'ok':
                msg = 'reported failure (area %.6g expected)' % (ref.area / size)
            elif err > 2e-4:
                msg = 'symmetric difference %.3g of the size' % err
        elif kind in ('trim-inside', 'trim-outside', 'line-trim'):
            curve = LineString(A[0]); b = region(B)
            ref = curve.intersection(b) if kind != 'trim-outside' else curve.difference(b)
            got = length(R)
            err = abs(ref.length - got) / curve.length
            if err > 5e-4:
                msg = 'kept length %.9g, GEOS %.9g' % (got, ref.length)
            margin = curve.length * 1e-3
            for l in R:
                mid = LineString(l).interpolate(0.5, normalized=True)
                if kind != 'trim-outside' and not b.buffer(margin).contains(mid):
                    msg = 'a kept piece lies outside'
                if kind == 'trim-outside' and b.buffer(-margin).contains(mid):
                    msg = 'a kept piece lies inside'
        elif kind == 'split':
            curve = LineString(A[0]); cutter = LineString(B[0])
            x = curve.intersection(cutter)
            pts = [] if x.is_empty else ([x] if x.geom_type == 'Point' else [g for g in getattr(x, 'geoms', []) if g.geom_type == 'Point'])
            got = length(R)
            if abs(got - curve.length) > 1e-5 * curve.length:
                msg = 'pieces %.9g long, the curve %.9g' % (got, curve.length)
            elif len(R) != len(pts) + int(head[4]):
                msg = '%d pieces for %d crossings of %s pieces' % (len(R), len(pts), head[4])
            else:
                ends = [Point(l[-1]) for l in R] + [Point(l[0]) for l in R]
                for p in pts:
                    if min(p.distance(e) for e in ends) > 1e-3 * curve.length:
                        msg = 'no cut at a crossing'
        if msg:
            fails += 1
            print('FAIL', cid, kind, scale, msg)
for k in sorted(count):
    print('%-28s %d cases' % (k, count[k]))
print('failures:', fails)
sys.exit(1 if fails else 0)
)PY";

TEST(GeosComparison, CurvesAndRegionsAtEveryScale) {
    fs::path dir = fs::temp_directory_path() / ("vx-geos-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "cases.txt";
    std::ofstream o(file);
    int id = 0;
    auto booleans = [&](const GcGeCurve2d& a, const GcGeCurve2d& b, const Scale& s) {
        for (int mode = 0; mode < 4; ++mode) {
            GcGeVoidPointerArray out;
            bool ok = false;
            booleanOf(a, b, mode, out, ok);
            o << ++id << ' ' << modeNames[mode] << ' ' << s.name << ' ' << (ok ? "ok" : "failed") << '\n';
            writeCurves(o, "A", {&a});
            writeCurves(o, "B", {&b});
            writeArray(o, "R", out);
            deleteCurves(out);
        }
    };
    for (const Scale& s : scales) {
        Shapes g(29); // the same shapes at every scale
        // The four booleans.
        for (int k = 0; k < 50; ++k) {
            CurvePtr a = g.region(s), b = g.region(s);
            if (k % 15 == 0) // identical regions
                b.reset(a->gcCopy());
            booleans(*a, *b, s);
        }
        // Splits and trims of open curves.
        for (int k = 0; k < 30; ++k) {
            CurvePtr c = g.curve(s), cutter = g.curve(s), region = g.region(s);
            GcGeVoidPointerArray pieces;
            splitCurveByCurve(*c, *cutter, pieces);
            // A composite is split piece by piece: its simple pieces are the count without crossings.
            GcGeVoidPointerArray simple;
            GcGeIntArray owned;
            int simplePieces = explodeCurve(*c, simple, owned) ? simple.length() : 1;
            deleteOwnedCurves(simple, owned);
            o << ++id << " split " << s.name << " ok " << simplePieces << "\n";
            writeCurves(o, "A", {c.get()});
            writeCurves(o, "B", {cutter.get()});
            writeArray(o, "R", pieces);
            deleteCurves(pieces);
            for (bool inside : {true, false}) {
                GcGeVoidPointerArray kept;
                trimCurveByCurve(*c, *region, kept, inside, nullptr, nullptr, nullptr);
                o << ++id << (inside ? " trim-inside " : " trim-outside ") << s.name << " ok\n";
                writeCurves(o, "A", {c.get()});
                writeCurves(o, "B", {region.get()});
                writeArray(o, "R", kept);
                deleteCurves(kept);
            }
        }
        // The wrappers: a LINE trimmed by a CIRCLE, a hatch with holes clipped by a region.
        for (int k = 0; k < 15; ++k) {
            GcGeLineSeg2d seg({g.u(-10, 10), g.u(-10, 10)}, {g.u(-10, 10), g.u(-10, 10)});
            GcGeCircArc2d circle({g.u(-3, 3), g.u(-3, 3)}, g.u(2, 7));
            Shapes::place(seg, s);
            Shapes::place(circle, s);
            ltAbscissa2D line(seg, nullptr);
            entityArray out;
            line.trim(circle, out, true, nullptr, nullptr, nullptr);
            o << ++id << " line-trim " << s.name << " ok\n";
            writeCurves(o, "A", {&seg});
            writeCurves(o, "B", {&circle});
            std::vector<const GcGeCurve2d*> kept;
            for (int i = 0; i < out.length(); ++i)
                kept.push_back(out[i]->curve());
            writeCurves(o, "R", kept);

            ltHatch2D hatch;
            CurvePtr outer(polyline({{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}, {0, 0.3, 0, 0}, true));
            CurvePtr hole1(new GcGeCircArc2d({g.u(-5, -2), g.u(-5, -2)}, g.u(0.5, 1.8)));
            CurvePtr hole2(polyline({{1, 1}, {5, 1.5}, {4, 5}}, {0, -0.4, 0}, true));
            for (auto* c : {outer.get(), hole1.get(), hole2.get()})
                Shapes::place(*c, s);
            hatch.addLoop(*outer, 1);
            hatch.addLoop(*hole1, 0);
            hatch.addLoop(*hole2, 0);
            CurvePtr cutter = g.region(s);
            entityArray clipped;
            int r = hatch.trim(*cutter, clipped, true, nullptr, nullptr, nullptr);
            o << ++id << " hatch-trim " << s.name << ' ' << (r > 0 ? "ok" : "failed") << '\n';
            writeCurves(o, "A", {outer.get(), hole1.get(), hole2.get()});
            writeCurves(o, "B", {cutter.get()});
            std::vector<const GcGeCurve2d*> loops;
            for (int i = 0; i < clipped.length(); ++i)
                for (auto& l : static_cast<ltHatch2D*>(clipped[i])->loops)
                    loops.push_back(&l.curve);
            writeCurves(o, "R", loops);
        }
        // The four booleans of wavy polygons that cross each other often.
        for (int k = 0; k < 8; ++k) {
            CurvePtr a = g.wavy(s, 0), b = g.wavy(s, g.u(0, 2 * M_PI));
            booleans(*a, *b, s);
        }
    }
    o.close();
    std::string log;
    int rc =
        vxtest::runProgram({"/usr/bin/python3", "-c", checker, file.string()}, &log, std::chrono::minutes(5));
    EXPECT_EQ(rc, 0) << log;
    std::printf("%s", log.c_str());
    fs::remove_all(dir);
}

} // namespace
