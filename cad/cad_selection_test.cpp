/*
 * Checks the selection geometry on records built in a real drawing database. The helpers of
 * Drawing build a record of one entity type and pass it through shapeOf or polylineShape, so each
 * case covers the reading of the record as well as the geometry. The first test runs a table of
 * shapes against a window and a fence, the second checks where extruded objects land in plan view,
 * and the third measures pick distances.
 */
#include "cad/cad_selection.h"

#include "dxf/database.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vxcad {
namespace {

constexpr double pi = 3.14159265358979323846;

struct Drawing {
    // Declared before s, whose initializer calls it; members are initialized in the order of their
    // declaration.
    dxfDBase db;
    sectionDxf* s = db.section("ENTITIES", true);
    // EXPECT rather than ASSERT, as the function returns a value: a failure is recorded and the
    // empty shape goes on into the comparisons.
    Shape shape(resbuf_16* r) {
        Shape out;
        EXPECT_TRUE(shapeOf(r, out));
        return out;
    }
    Shape line(double x1, double y1, double x2, double y2) {
        const double a[3] = {x1, y1, 0}, b[3] = {x2, y2, 0};
        return shape(s->buildList(0, "LINE", 8, "0", 10, a, 11, b, LIST_END));
    }
    Shape circle(double x, double y, double r) {
        const double c[3] = {x, y, 0};
        return shape(s->buildList(0, "CIRCLE", 10, c, 40, r, LIST_END));
    }
    // Takes degrees for readable cases and writes radians, the unit shapeOf passes on to
    // Shape::Piece.
    Shape arc(double x, double y, double r, double fromDeg, double toDeg) {
        const double c[3] = {x, y, 0};
        return shape(
            s->buildList(0, "ARC", 10, c, 40, r, 50, fromDeg * pi / 180, 51, toDeg * pi / 180, LIST_END));
    }
    Shape text(double x, double y) {
        const double p[3] = {x, y, 0};
        return shape(s->buildList(0, "TEXT", 10, p, 40, 2.5, 1, "Popis", LIST_END));
    }
    // A hatch of one polyline path (x1,y1)-(x2,y2); its elevation point at the origin is no boundary.
    Shape hatch(double x1, double y1, double x2, double y2) {
        // Only a, b and c may become points of the shape. In the first test's window the origin is
        // a corner and not inside, so a hatch that counted o would fail its "inside" case.
        const double o[3] = {0, 0, 0}, a[3] = {x1, y1, 0}, b[3] = {x2, y1, 0}, c[3] = {x2, y2, 0};
        return shape(s->buildList(0, "HATCH", 8, "0", 10, o, 2, "SOLID", 91, 1, 92, 2, 72, 0, 73, 1, 93, 3,
                                  10, a, 10, b, 10, c, LIST_END));
    }
    // A linear dimension from (x1,y) to (x2,y), its line at y + 2.
    Shape dimension(double x1, double x2, double y) {
        // Four different points, so a window has to hold the line and the text as well as both
        // measured ends.
        const double line[3] = {x1, y + 2, 0}, text[3] = {(x1 + x2) / 2, y + 2, 0}, a[3] = {x1, y, 0},
                     b[3] = {x2, y, 0};
        return shape(s->buildList(0, "DIMENSION", 8, "0", 10, line, 11, text, 13, a, 14, b, LIST_END));
    }
    // A heavy polyline through the points, its VERTEX records after it.
    Shape heavy(std::vector<Point2> points) {
        std::vector<const resbuf_16*> vertices;
        for (const Point2& p : points) {
            const double v[3] = {p[0], p[1], 0};
            vertices.push_back(s->buildList(0, "VERTEX", 8, "0", 10, v, LIST_END));
        }
        Shape out;
        // Flag 0 makes an open 2D polyline, and without a group 210 its points are taken as world
        // points.
        EXPECT_TRUE(
            polylineShape(s->buildList(0, "POLYLINE", 8, "0", 66, 1, 70, 0, LIST_END), vertices, out));
        return out;
    }
};

// Corners in order around the box; the first is not repeated, since the polygon queries add the
// closing edge.
std::vector<Point2> box(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

TEST(CadSelection, WindowCrossingAndFenceOfEachShape) {
    Drawing d;
    const auto win = box(0, 0, 10, 10);
    // A level line at y = 5 that reaches past the window on both sides. The hatches and dimensions
    // have no point at that height, so they are never fenced.
    const std::vector<Point2> fence = {{-1, 5}, {11, 5}};
    // The expected values keep the three queries apart: inside implies crosses, but a line through
    // the window crosses with both ends outside, and the circle of radius 20 does neither, since
    // the farthest corner is only about 7.1 from its centre. The arc that bulges out ends at y of
    // about 9.24 and tops at 11, so only its edge test can show that it leaves.
    const struct {
        const char* what;
        Shape shape;
        bool inside, crosses, fenced;
    } cases[] = {
        {"line inside", d.line(1, 1, 9, 9), true, true, true},
        {"line across the edge", d.line(5, 5, 15, 5), false, true, true},
        {"line outside", d.line(11, 0, 20, 0), false, false, false},
        {"line through, ends outside", d.line(-5, 2, 15, 2), false, true, false},
        {"circle inside", d.circle(5, 5, 2), true, true, true},
        {"circle around the window", d.circle(5, 5, 20), false, false, false},
        {"circle over an edge", d.circle(10, 5, 1), false, true, true},
        // The arc's bulge (its top at y 11) leaves the window though its ends are inside.
        {"arc bulging out", d.arc(5, 5, 6, 45, 135), false, true, false},
        {"arc whose other half would leave", d.arc(5, 5, 4, 200, 340), true, true, false},
        {"text at its insertion point", d.text(2, 2), true, true, false},
        {"hatch inside", d.hatch(1, 1, 4, 4), true, true, false},
        {"hatch over an edge", d.hatch(8, 1, 12, 4), false, true, false},
        {"dimension inside", d.dimension(1, 9, 1), true, true, false},
        {"dimension out at one end", d.dimension(1, 14, 1), false, true, false},
        {"heavy polyline inside", d.heavy({{1, 1}, {5, 8}, {9, 1}}), true, true, true},
        {"heavy polyline out at its last vertex", d.heavy({{1, 1}, {5, 8}, {12, 1}}), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shapeInside(c.shape, win), c.inside);
        EXPECT_EQ(shapeCrosses(c.shape, win), c.crosses);
        EXPECT_EQ(shapeTouchesFence(c.shape, fence), c.fenced);
    }
    // A polygon window: a triangle leaves out the corner the box would hold.
    const std::vector<Point2> tri = {{0, 0}, {10, 0}, {0, 10}};
    // The slanted edge is x + y = 10. The line to (3,3) stays below it, the one to (8,8) cuts it
    // at (5,5), and the one from (8,8) to (9,9) lies beyond it, though a box of the same extent
    // would hold it.
    EXPECT_TRUE(shapeInside(d.line(1, 1, 3, 3), tri));
    EXPECT_FALSE(shapeInside(d.line(1, 1, 8, 8), tri));
    EXPECT_TRUE(shapeCrosses(d.line(1, 1, 8, 8), tri));
    EXPECT_FALSE(shapeCrosses(d.line(8, 8, 9, 9), tri));
}

// An object of another plane lies where the plan view shows it: its own
// coordinates taken to the world by the format's arbitrary-axis rule (the
// figures as ezdxf's OCS gives them), a line's and a text of several lines'
// never.
TEST(CadSelection, ObjectsOfAnotherPlaneLieWhereThePlanViewShowsThem) {
    Drawing d;
    // down mirrors x, so the segment from (5,0) to (10,0) shows from (-5,0) to (-10,0). side
    // stands the plane upright: the object's x becomes the world's y, and its elevation the
    // world's x.
    const double down[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    const double a[3] = {5, 0, 0}, b[3] = {10, 0, 0}, c[3] = {5, 2, 0}, o[3] = {0, 0, 0}, t[3] = {5, 3, 0},
                 high[3] = {5, 0, 100}, m[3] = {2, 0, 0}, n[3] = {5, 0, 0};
    // Figures from ezdxf's OCS as well: (0, 0, -2) and (1e-12, 0, -1) mirror X as (0, 0, -1) does; a
    // raised text's elevation moves it along Z alone; (1, 0, 0) takes (x, y) at elevation z to (z, x).
    const double down2[3] = {0, 0, -2}, hair[3] = {1e-12, 0, -1}, e[3] = {10, 5, 0}, tHigh[3] = {5, 3, 50},
                 far[3] = {6000, 0, 0};
    // Both heavy polylines share these vertices and the same extrusion; they differ in flag 8
    // alone, so the opposite places expected of them come from that flag.
    std::vector<const resbuf_16*> vertices;
    for (const double* v : {a, b})
        vertices.push_back(d.s->buildList(0, "VERTEX", 8, "0", 10, v, LIST_END));
    Shape heavy, heavy3d;
    // ASSERT, because the table below uses both shapes and would tell nothing with an empty one.
    ASSERT_TRUE(polylineShape(d.s->buildList(0, "POLYLINE", 8, "0", 66, 1, 70, 0, 210, down, LIST_END),
                              vertices, heavy));
    ASSERT_TRUE(polylineShape(d.s->buildList(0, "POLYLINE", 8, "0", 66, 1, 70, 8, 210, down, LIST_END),
                              vertices, heavy3d));
    // on lists points of the outline in plan view, off points where the shape would lie if the
    // plane were ignored or treated wrongly. For the raised upright polyline, x from 2 to 5 at
    // elevation 3 gives the segment (3,2) to (3,5): (3,3.5) is its middle, and (0,3.5) is where it
    // would pass without the elevation.
    const struct {
        const char* what;
        Shape shape;
        std::vector<Point2> on, off;
    } cases[] = {
        {"polyline seen from below",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 10, a, 10, b, 210, down, LIST_END)),
         {{-7, 0}},
         {{7, 0}}},
        {"polyline seen from below, raised",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 38, 100.0, 10, a, 10, b, 210, down, LIST_END)),
         {{-7, 0}},
         {{7, 0}}},
        {"circle seen from below",
         d.shape(d.s->buildList(0, "CIRCLE", 10, c, 40, 1.0, 210, down, LIST_END)),
         {{-4, 2}, {-6, 2}, {-5, 3}},
         {{6, 2}}},
        {"quarter arc seen from below",
         d.shape(d.s->buildList(0, "ARC", 10, o, 40, 1.0, 50, 0.0, 51, pi / 2, 210, down, LIST_END)),
         {{-1, 0}, {0, 1}},
         {{1, 0}, {0, -1}}},
        {"text seen from below",
         d.shape(d.s->buildList(0, "TEXT", 10, t, 40, 2.5, 1, "T", 210, down, LIST_END)),
         {{-5, 3}},
         {{5, 3}}},
        {"block seen from below",
         d.shape(d.s->buildList(0, "INSERT", 2, "B", 10, t, 210, down, LIST_END)),
         {{-5, 3}},
         {{5, 3}}},
        {"heavy polyline seen from below", heavy, {{-7, 0}}, {{7, 0}}},
        {"3D polyline: world points", heavy3d, {{7, 0}}, {{-7, 0}}},
        {"polyline upright along X",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 10, m, 10, n, 210, side, LIST_END)),
         {{0, 3}},
         {{3, 0}}},
        {"circle upright along X",
         d.shape(d.s->buildList(0, "CIRCLE", 10, o, 40, 2.0, 210, side, LIST_END)),
         {{0, 2}, {0, 0}, {0, -2}},
         {{2, 0}}},
        {"line with a downward extrusion",
         d.shape(d.s->buildList(0, "LINE", 10, a, 11, b, 210, down, LIST_END)),
         {{7, 0}},
         {{-7, 0}}},
        {"text of several lines with a downward extrusion",
         d.shape(d.s->buildList(0, "MTEXT", 10, high, 1, "M", 210, down, LIST_END)),
         {{5, 0}},
         {{-5, 0}}},
        {"closed polyline of three vertices seen from below",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 3, 70, 1, 10, a, 10, b, 10, e, 210, down, LIST_END)),
         {{-7, 0}, {-10, 3}, {-7.5, 2.5}},
         {{7, 0}, {10, 3}, {7.5, 2.5}}},
        {"polyline seen from below, its extrusion twice unit length",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 10, a, 10, b, 210, down2, LIST_END)),
         {{-7, 0}},
         {{7, 0}}},
        {"polyline seen from below, its extrusion a hair off Z",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 10, a, 10, b, 210, hair, LIST_END)),
         {{-7, 0}},
         {{7, 0}}},
        {"arc seen from below, its extrusion twice unit length",
         d.shape(d.s->buildList(0, "ARC", 10, o, 40, 1.0, 50, 0.0, 51, pi / 2, 210, down2, LIST_END)),
         {{-1, 0}, {0, 1}},
         {{1, 0}, {0, -1}}},
        {"raised text seen from below",
         d.shape(d.s->buildList(0, "TEXT", 10, tHigh, 40, 2.5, 1, "T", 210, down, LIST_END)),
         {{-5, 3}},
         {{5, 3}}},
        // ezdxf: OCS((1e-12, 0, -1)).to_wcs((6000 + 5000 cos 0.25deg, 5000 sin 0.25deg, 0)), to 1e-8.
        {"large circle a hair off down Z",
         d.shape(d.s->buildList(0, "CIRCLE", 10, far, 40, 5000.0, 210, hair, LIST_END)),
         {{-6000 - 5000 * std::cos(pi / 720), 5000 * std::sin(pi / 720)}, {-6000, 5000}},
         {{6000 + 5000 * std::cos(pi / 720), 5000 * std::sin(pi / 720)}}},
        {"raised polyline upright along X",
         d.shape(d.s->buildList(0, "LWPOLYLINE", 90, 2, 38, 3.0, 10, m, 10, n, 210, side, LIST_END)),
         {{3, 3.5}},
         {{0, 3.5}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The narrow limit also proves that the large circle stays an arc: chords may be off by a
        // millionth of the radius, 0.005 at 5000. The upright circle does become chords, but the
        // points tested on it lie on the flat segment from (0,-2) to (0,2) that they cover.
        for (const Point2& p : row.on)
            EXPECT_NEAR(shapeDistance(row.shape, p), 0, 1e-9) << p[0] << "," << p[1];
        // Half a unit is far above rounding, yet below the distance of every off point from its
        // shape.
        for (const Point2& p : row.off)
            EXPECT_GT(shapeDistance(row.shape, p), 0.5) << p[0] << "," << p[1];
    }
}

TEST(CadSelection, PicksMeasureTheDistanceToTheShape) {
    Drawing d;
    // Here the foot of the perpendicular lies on the segment. In the next check it falls at 1.3 of
    // the length, so the end (10,0) counts: 3 across and 4 up make 5.
    EXPECT_NEAR(shapeDistance(d.line(0, 0, 10, 0), {5, 3}), 3, 1e-12);
    EXPECT_NEAR(shapeDistance(d.line(0, 0, 10, 0), {13, 4}), 5, 1e-12);
    EXPECT_NEAR(shapeDistance(d.circle(0, 0, 5), {0, 7}), 2, 1e-12);
    // Outside the arc's sweep the nearer end counts.
    EXPECT_NEAR(shapeDistance(d.arc(0, 0, 5, 0, 90), {0, -5}), std::hypot(5, 5), 1e-12);
    // A closed polyline has its closing segment.
    Shape poly;
    // Two sides of a triangle. Without the closing segment from (10,10) to (0,0) the point (5,5)
    // would be 5 away from the nearest side instead of on the outline.
    double v[3][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    ASSERT_TRUE(
        shapeOf(d.s->buildList(0, "LWPOLYLINE", 90, 3, 70, 1, 10, v[0], 10, v[1], 10, v[2], LIST_END), poly));
    EXPECT_NEAR(shapeDistance(poly, {5, 5}), 0, 1e-12);
}

} // namespace
} // namespace vxcad
