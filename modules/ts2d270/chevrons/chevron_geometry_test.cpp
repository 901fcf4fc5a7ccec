// The chevron geometry as tables: a border cut by straight, arc and polyline
// curves around a point, a chevron clipped by the borders and the curves, and
// the tolerance guard that scales and restores the module's tolerances.

#include "modules/ts2d270/chevrons/chevron_geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ts2d270 {
namespace {

using Curves = std::vector<std::shared_ptr<GcGeCurve2d>>;

GcGeVoidPointerArray array(const Curves& curves) {
    GcGeVoidPointerArray a;
    for (const auto& c : curves)
        a.append(c.get());
    return a;
}

std::shared_ptr<GcGeCurve2d> segment(double x1, double y1, double x2, double y2) {
    return std::make_shared<GcGeLineSeg2d>(GcGePoint2d(x1, y1), GcGePoint2d(x2, y2));
}
std::shared_ptr<GcGeCurve2d> circle(double x, double y, double r) {
    return std::make_shared<GcGeCircArc2d>(GcGePoint2d(x, y), r);
}
// An arc through three points on a circle: from angle a to angle b (degrees).
std::shared_ptr<GcGeCurve2d> arc(double x, double y, double r, double a, double b) {
    return std::make_shared<GcGeCircArc2d>(GcGePoint2d(x, y), r, a * M_PI / 180, b * M_PI / 180);
}
// A polyline of straight pieces through the points.
std::shared_ptr<GcGeCurve2d> polyline(const std::vector<GcGePoint2d>& points) {
    GcGeVoidPointerArray pieces;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        pieces.append(new GcGeLineSeg2d(points[i], points[i + 1]));
    return std::make_shared<GcGeCompositeCurve2d>(pieces);
}

// The segment's ends as x coordinates of a border on the X axis, smaller first.
std::pair<double, double> span(const GcGeLineSeg2d& s) {
    return {std::min(s.startPoint().x, s.endPoint().x), std::max(s.startPoint().x, s.endPoint().x)};
}

TEST(ChevronGeometry, CutBorder) {
    struct Case {
        const char* name;
        Curves curves;
        double p;
        double from, to;
    };
    const Case cases[] = {
        {"no curves", {}, 3, 0, 10},
        {"a line crossing right of P", {segment(6, -5, 6, 5)}, 4, 0, 6},
        {"a line crossing left of P", {segment(2, -5, 2, 5)}, 7, 2, 10},
        {"a circle around P", {circle(5, 0, 3)}, 5, 2, 8},
        {"an arc crossing once", {arc(10, 0, 4, 90, 270)}, 2, 0, 6},
        {"two lines on either side", {segment(1, -1, 1, 1), segment(9, -1, 9, 1)}, 5, 1, 9},
        {"nearer crossings win", {segment(1, -1, 1, 1), segment(3, -1, 3, 1), segment(8, -1, 8, 1)}, 5, 3, 8},
        {"a crossing beyond the border's end", {segment(15, -1, 15, 1)}, 3, 0, 10},
        {"a polyline crossing twice", {polyline({{4, -2}, {4, 2}, {7, 2}, {7, -2}})}, 6, 4, 7},
        {"a polyline joint on the border", {polyline({{2, -2}, {3, 0}, {2, 2}})}, 6, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcGeLineSeg2d border({0, 0}, {10, 0});
        CutBorder(border, array(c.curves), {c.p, 0});
        EXPECT_NEAR(span(border).first, c.from, 1e-9);
        EXPECT_NEAR(span(border).second, c.to, 1e-9);
        EXPECT_NEAR(border.startPoint().y, 0, 1e-9);
        EXPECT_NEAR(border.endPoint().y, 0, 1e-9);
    }
}

TEST(ChevronGeometry, ClipChevron) {
    const GcGeLineSeg2d border1({0, 0}, {10, 0}), border2({0, 10}, {10, 10});
    struct Case {
        const char* name;
        Curves curves;
        double x;          // the chevron runs from (x, 0) to (x, 10)
        bool drawn;        // a segment comes out
        double fromY, toY; // its ends, lower first
    };
    const Case cases[] = {
        {"no curves: unchanged", {}, 5, true, 0, 10},
        {"no curves, beside the borders", {}, 12, false, 0, 0},
        {"one crossing: to the first border", {segment(-100, 4, 100, 4)}, 5, true, 0, 4},
        {"one crossing, beside the borders", {segment(-100, 4, 100, 4)}, 12, false, 0, 0},
        {"two arcs", {arc(5, -20, 22, 0, 180), arc(5, -13, 20, 0, 180)}, 5, true, 2, 7},
        {"a circle", {circle(5, 5, 3)}, 5, true, 2, 8},
        {"crossings beyond the chevron's ends",
         {segment(-100, -3, 100, -3), segment(-100, 12, 100, 12)},
         5,
         true,
         -3,
         12},
        {"a polyline and a line",
         {polyline({{0, 3}, {5, 5}, {10, 3}}), segment(-100, 1, 100, 1)},
         2.5,
         true,
         1,
         4},
        {"three crossings: the outermost",
         {segment(-9, 2, 9, 2), segment(-9, 5, 9, 5), segment(-9, 6, 9, 6)},
         5,
         true,
         2,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clipped = ClipChevron(GcGeLineSeg2d({c.x, 0}, {c.x, 10}), border1, border2, array(c.curves));
        ASSERT_EQ(clipped.has_value(), c.drawn);
        if (!clipped)
            continue;
        const double y1 = clipped->startPoint().y, y2 = clipped->endPoint().y;
        EXPECT_NEAR(std::min(y1, y2), c.fromY, 1e-9);
        EXPECT_NEAR(std::max(y1, y2), c.toY, 1e-9);
        EXPECT_NEAR(clipped->startPoint().x, c.x, 1e-9);
        EXPECT_NEAR(clipped->endPoint().x, c.x, 1e-9);
    }
    // With one crossing the longer border is the one taken: the first.
    const GcGeLineSeg2d shortTop({4, 10}, {6, 10});
    Curves line = {segment(-100, 4, 100, 4)};
    auto clipped = ClipChevron(GcGeLineSeg2d({8, 0}, {8, 10}), border1, shortTop, array(line));
    ASSERT_TRUE(clipped);
    EXPECT_NEAR(std::min(clipped->startPoint().y, clipped->endPoint().y), 0, 1e-9);
    // Beside the first border the second serves.
    clipped =
        ClipChevron(GcGeLineSeg2d({5, 0}, {5, 10}), GcGeLineSeg2d({7, 0}, {9, 0}), border2, array(line));
    ASSERT_TRUE(clipped);
    EXPECT_NEAR(std::max(clipped->startPoint().y, clipped->endPoint().y), 10, 1e-9);
}

TEST(ChevronGeometry, TolGuardScalesAndRestores) {
    const double point = geTol().equalPoint(), vector = geTol().equalVector();
    const double finePoint = geFineTol().equalPoint();
    {
        TolGuard guard(1000);
        EXPECT_DOUBLE_EQ(geTol().equalPoint(), 1e-3);
        EXPECT_DOUBLE_EQ(geTol().equalVector(), 1e-5);
        EXPECT_DOUBLE_EQ(geFineTol().equalPoint(), 1e-6);
        EXPECT_DOUBLE_EQ(geFineTol().equalVector(), 1e-8);
    }
    EXPECT_EQ(geTol().equalPoint(), point);
    EXPECT_EQ(geTol().equalVector(), vector);
    EXPECT_EQ(geFineTol().equalPoint(), finePoint);
}

} // namespace
} // namespace ts2d270
