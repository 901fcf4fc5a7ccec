// Boxes, the item transform, curve boxes, parity, the clipping of curves
// (judged against GEOS) and of device segments, and the clock's source.
#include "modules/drenix/preview/preview_geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using GDI::extents;

extents box(double x0, double y0, double x1, double y1) {
    extents b;
    b.set({x0, y0}, {x1, y1});
    return b;
}

GcGeCompositeCurve2d* polygon(const std::vector<GcGePoint2d>& pts) {
    GcGeVoidPointerArray segs;
    for (size_t i = 0; i < pts.size(); ++i)
        segs.append(new GcGeLineSeg2d(pts[i], pts[(i + 1) % pts.size()]));
    return new GcGeCompositeCurve2d(segs);
}

// Shoelace area of a closed curve sampled finely.
double area(const GcGeCurve2d& c) {
    GcGeInterval i;
    c.getInterval(i);
    const int n = 4096;
    double a = 0;
    GcGePoint2d prev = c.evalPoint(i.lowerBound());
    for (int k = 1; k <= n; ++k) {
        GcGePoint2d p = c.evalPoint(i.lowerBound() + (i.upperBound() - i.lowerBound()) * k / n);
        a += prev.x * p.y - p.x * prev.y;
        prev = p;
    }
    return std::fabs(a) / 2;
}

// GEOS's area of the intersection of two polygons given by their corners.
double geosIntersectionArea(const std::vector<GcGePoint2d>& a, const std::vector<GcGePoint2d>& b) {
    std::ostringstream script;
    script.precision(17);
    auto list = [&](const std::vector<GcGePoint2d>& pts) {
        script << "[";
        for (auto& p : pts)
            script << "(" << p.x << "," << p.y << "),";
        script << "]";
    };
    script << "from shapely.geometry import Polygon\nprint(Polygon(";
    list(a);
    script << ").intersection(Polygon(";
    list(b);
    script << ")).area)\n";
    std::string cmd = "/usr/bin/python3 -c '" + script.str() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    double value = -1;
    if (pipe && std::fscanf(pipe.get(), "%lf", &value) != 1)
        value = -1;
    return value;
}

TEST(PreviewGeometry, BoxOperations) {
    extents b;
    b.addPoint({3, 4});
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(b.min.x, 3);
    EXPECT_EQ(b.max.y, 4);
    b.inflate({1, 1});
    EXPECT_EQ(b.min.x, 2);
    EXPECT_EQ(b.min.y, 3);
    EXPECT_EQ(b.max.x, 4);
    EXPECT_EQ(b.max.y, 5);
    // A negative inflation that turns the box over is put back in order.
    extents c = box(0, 0, 2, 2);
    c.inflate({-3, 0});
    EXPECT_EQ(c.min.x, -1);
    EXPECT_EQ(c.max.x, 3);
    // Closed intervals: boxes touching at an edge or a corner overlap.
    struct Case {
        extents a, b;
        bool overlap;
    } cases[] = {{box(0, 0, 1, 1), box(1, 0, 2, 1), true},     {box(0, 0, 1, 1), box(1, 1, 2, 2), true},
                 {box(0, 0, 1, 1), box(1.01, 0, 2, 1), false}, {box(0, 0, 10, 10), box(2, 2, 3, 3), true},
                 {box(2, 2, 3, 3), box(0, 0, 10, 10), true},   {box(0, 0, 1, 1), box(0, 2, 1, 3), false}};
    for (auto& k : cases)
        EXPECT_EQ(k.a.overlaps(k.b), k.overlap);
    extents r = box(0, 0, 2, 1);
    r.transformBy(GcGeMatrix2d::rotation(M_PI / 2));
    EXPECT_NEAR(r.min.x, -1, 1e-12);
    EXPECT_NEAR(r.max.y, 2, 1e-12);
}

TEST(PreviewGeometry, InsertTransformAndClip) {
    GDI::itemTransform t;
    t.setInsert({1, 0}, {10, 10}, GcGeScale2d(2, 2), {0, 1});
    GcGePoint2d p(2, 0);
    p.transformBy(t.forward);
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 12, 1e-12);
    p.transformBy(t.inverse);
    EXPECT_NEAR(p.x, 2, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);

    GDI::itemTransform identity;
    identity.setClip(box(-5, -3, 7, 9), 0.25);
    EXPECT_EQ(identity.clipMin.x, -5);
    EXPECT_EQ(identity.clipMin.y, -3);
    EXPECT_EQ(identity.clipMax.x, 7);
    EXPECT_EQ(identity.clipMax.y, 9);
    EXPECT_NEAR(identity.pixel, 0.25, 1e-15);
    EXPECT_TRUE(identity.outline().isClosed());
    // Under the insert (scale 2) a model pixel is half an item pixel.
    t.setClip(box(0, 0, 20, 20), 1.0);
    EXPECT_NEAR(t.pixel, 0.5, 1e-12);
    // compose: the other transform first.
    GDI::itemTransform outer, inner;
    outer.setInsert({0, 0}, {100, 0}, GcGeScale2d(1), {1, 0});
    inner.setInsert({0, 0}, {0, 0}, GcGeScale2d(3), {1, 0});
    outer.compose(inner);
    GcGePoint2d q(1, 1);
    q.transformBy(outer.forward);
    EXPECT_NEAR(q.x, 103, 1e-12);
    EXPECT_NEAR(q.y, 3, 1e-12);
}

TEST(PreviewGeometry, CurveBoxes) {
    extents b;
    curveExtents(GcGeCircArc2d({0, 0}, 1, 0, M_PI / 2), b, false);
    EXPECT_TRUE(b.valid);
    EXPECT_NEAR(b.min.x, 0, 1e-9);
    EXPECT_NEAR(b.min.y, 0, 1e-9);
    EXPECT_NEAR(b.max.x, 1, 1e-9);
    EXPECT_NEAR(b.max.y, 1, 1e-9);
    curveExtents(GcGeRay2d({0, 0}, GcGeVector2d(1, 0)), b, false);
    EXPECT_FALSE(b.valid);
    std::unique_ptr<GcGeCompositeCurve2d> poly(polygon({{0, 0}, {4, 0}, {4, 3}}));
    curveExtents(*poly, b, false);
    EXPECT_EQ(b.max.x, 4);
    EXPECT_EQ(b.max.y, 3);
    curveExtents(GcGeLineSeg2d({-1, 5}, {0, 6}), b, true);
    EXPECT_EQ(b.min.x, -1);
    EXPECT_EQ(b.max.y, 6);
}

TEST(PreviewGeometry, PointInsideByParity) {
    std::unique_ptr<GcGeCompositeCurve2d> square(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(GDI::pointInside({5, 5}, *square));
    EXPECT_FALSE(GDI::pointInside({15, 5}, *square));
    // The +X ray runs along the bottom edge: the +Y ray decides.
    EXPECT_FALSE(GDI::pointInside({-5, 0}, *square));
    EXPECT_TRUE(GDI::pointInside({0.5, 0.5}, GcGeCircArc2d({0, 0}, 1)));
}

TEST(PreviewGeometry, ClipSegmentCases) {
    extents b = box(0, 0, 10, 10);
    struct Case {
        GcGePoint2d p, q;
        bool accepted;
        GcGePoint2d p2, q2;
    } cases[] = {
        {{-10, 5}, {20, 5}, true, {0, 5}, {10, 5}},
        {{10, 0}, {10, 10}, false, {}, {}}, // on the border
        {{-5, -5}, {5, 15}, true, {0, 5}, {2.5, 10}},
        {{2, 2}, {8, 3}, true, {2, 2}, {8, 3}},
        {{-5, 20}, {20, -5}, true, {5, 10}, {10, 5}},
        {{11, 0}, {20, 20}, false, {}, {}},
        {{-1, 9}, {1, 12}, false, {}, {}}, // crosses the corner region outside
    };
    for (auto& c : cases) {
        GcGePoint2d p = c.p, q = c.q;
        ASSERT_EQ(GDI::clipSegment(b, p, q), c.accepted) << c.p.x << "," << c.p.y;
        if (!c.accepted)
            continue;
        EXPECT_NEAR(p.x, c.p2.x, 1e-12);
        EXPECT_NEAR(p.y, c.p2.y, 1e-12);
        EXPECT_NEAR(q.x, c.q2.x, 1e-12);
        EXPECT_NEAR(q.y, c.q2.y, 1e-12);
    }
}

TEST(PreviewGeometry, ClipOpenCurves) {
    std::unique_ptr<GcGeCompositeCurve2d> square(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    std::vector<GcGeCurve2d*> out;
    // A line crossing the boundary once: only the inside part.
    GDI::clipCurve(GcGeLineSeg2d({5, 5}, {15, 5}), *square, out, true);
    ASSERT_EQ(out.size(), 1u);
    GcGePoint2d s, e;
    out[0]->hasStartPoint(s);
    out[0]->hasEndPoint(e);
    EXPECT_NEAR(s.x, 5, 1e-9);
    EXPECT_NEAR(e.x, 10, 1e-9);
    for (auto* c : out)
        delete c;
    out.clear();
    // A circle of radius 8 about a corner: a quarter stays inside.
    GDI::clipCurve(GcGeCircArc2d({0, 0}, 8), *square, out, true);
    double length = 0;
    for (auto* c : out) {
        length += c->length();
        delete c;
    }
    EXPECT_NEAR(length, 2 * M_PI * 8 / 4, 1e-6);
    out.clear();
    // Wholly outside, wholly inside, degenerate.
    GDI::clipCurve(GcGeLineSeg2d({20, 20}, {30, 30}), *square, out, true);
    EXPECT_TRUE(out.empty());
    GDI::clipCurve(GcGeLineSeg2d({2, 2}, {3, 3}), *square, out, true);
    EXPECT_EQ(out.size(), 1u);
    for (auto* c : out)
        delete c;
    out.clear();
    GDI::clipCurve(GcGeLineSeg2d({2, 2}, {2, 2}), *square, out, true);
    EXPECT_TRUE(out.empty());
}

TEST(PreviewGeometry, ClipRegionsAgainstGeos) {
    struct Case {
        std::vector<GcGePoint2d> region, boundary;
        size_t loops;
    } cases[] = {
        // A square partly outside a larger clip square: their common rectangle.
        {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        // A triangle poking through: a quadrilateral.
        {{{-5, 2}, {15, 2}, {5, 8}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        // Wholly inside, and a boundary wholly inside the region.
        {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        {{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        // A U shape whose arms cross the clip square: two loops.
        {{{0, -5}, {10, -5}, {10, 5}, {7, 5}, {7, -2}, {3, -2}, {3, 5}, {0, 5}},
         {{-1, 0}, {11, 0}, {11, 10}, {-1, 10}},
         2},
        // Disjoint.
        {{{20, 20}, {30, 20}, {30, 30}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
    };
    for (auto& k : cases) {
        std::unique_ptr<GcGeCompositeCurve2d> region(polygon(k.region)), boundary(polygon(k.boundary));
        std::vector<GcGeCurve2d*> out;
        GDI::clipCurve(*region, *boundary, out, false);
        EXPECT_EQ(out.size(), k.loops);
        double ours = 0;
        for (auto* c : out) {
            EXPECT_TRUE(c->isClosed());
            ours += area(*c);
            delete c;
        }
        double geos = geosIntersectionArea(k.region, k.boundary);
        ASSERT_GE(geos, 0) << "shapely did not answer";
        EXPECT_NEAR(ours, geos, 1e-6 * std::max(1.0, geos));
    }
}

TEST(PreviewGeometry, ToleranceIsRestored) {
    double before = GcGeContext::gTol.equalPoint();
    {
        GDI::ToleranceGuard guard(1e-3, 0);
        EXPECT_EQ(GcGeContext::gTol.equalPoint(), 1e-3);
    }
    EXPECT_EQ(GcGeContext::gTol.equalPoint(), before);
}

TEST(PreviewGeometry, ClockIsMonotonicAndReplaceable) {
    std::int64_t a = GDI::clockMicroseconds(), b = GDI::clockMicroseconds();
    EXPECT_LE(a, b);
    // Microseconds in 64 bits: a process would have to run for 292,000 years to overflow.
    EXPECT_GT(a, 0);
    std::int64_t fake = 5;
    GDI::setClockSource([&] { return fake += 10; });
    EXPECT_EQ(GDI::clockMicroseconds(), 15);
    EXPECT_EQ(GDI::clockMicroseconds(), 25);
    GDI::setClockSource({});
    EXPECT_GE(GDI::clockMicroseconds(), b);
}

} // namespace
