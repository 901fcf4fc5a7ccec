/*
 * Checks the bubble arithmetic with tables of named cases, each run in a loop under a trace that
 * tells which row failed. The plane routines are called directly with points, while most placement
 * cases first pass dialog entries through ApplySizeRules, so sizes and placement are tested
 * together in the order they depend on each other. Expected points are written out as numbers, and
 * several cases sit right at a tolerance or on a boundary between directions. Outputs that must
 * stay untouched are given marker values beforehand.
 */
#include "modules/zovov/bubbles/bubble_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <string>

namespace zovov {
namespace {

// Lets a table row hold a point in braces; the functions under test take plain arrays, which put
// fills from it.
struct P3 {
    double x, y, z;
};

// Compares each coordinate on its own. The default tolerance only absorbs rounding; placement
// cases pass a wider one.
void expectAt(const double p[3], P3 want, const char* what, double tol = 1e-9) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(p[0], want.x, tol);
    EXPECT_NEAR(p[1], want.y, tol);
    EXPECT_NEAR(p[2], want.z, tol);
}

void put(double p[3], P3 v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// A point at distance r from the origin in direction a (radians).
P3 polar(double r, double a) {
    return {r * std::cos(a), r * std::sin(a), 0};
}

// With tol 0.0001 the limit is 0.001: 0.0009 and 0.0011 differ by 0.0002 and are equal, 0.001 and
// 0.0025 differ by 0.0015 and are not. With tol 0 the first pair is ordered plainly.
TEST(BubbleGeometry, CompareQuantisedIsEqualWithinOneStep) {
    struct Case {
        double a, b, tol;
        int want;
    } cases[] = {
        {1, 2, 0, -1},
        {2, 1, 0, 1},
        {1, 1, 0, 0},
        {0.0009, 0.0011, 0, -1},
        // Close values on either side of a 0.001 boundary are one direction.
        {0.0009, 0.0011, 0.0001, 0},
        {0.0011, 0.0019, 0.0001, 0},
        {0.0019999999, 0.0020000001, 0.0001, 0},
        {0.001, 0.0025, 0.0001, -1},
        {0.003, 0.001, 0.0001, 1},
        {6.283185307179586, 6.2830, 0.0001, 0},
    };
    for (const Case& c : cases) {
        // Twelve digits keep 0.0019999999 and 0.0020000001 apart in the trace.
        SCOPED_TRACE(::testing::Message() << std::setprecision(12) << c.a << " " << c.b << " " << c.tol);
        EXPECT_EQ(CompareQuantised(c.a, c.b, c.tol), c.want);
    }
}

// Covers the three ways to an answer: nearness to an end, z for a line along z, and directions for
// the rest. At 10.00005 the point is within 0.0001 of the end and counts as on the segment; at
// 10.0002 it is not, and the directions put it beyond P2.
TEST(BubbleGeometry, ClassifyOnSegment) {
    // The boundary cases place the line and the point 1e-9 rad on either side of this angle, so
    // rounding to steps would split them while a comparison by distance does not.
    const double step = 0.002; // a boundary of the 0.001 rad steps
    struct Case {
        const char* name;
        P3 p1, p2, x;
        int want;
    } cases[] = {
        {"middle", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 0},
        {"behind the start", {0, 0, 0}, {10, 0, 0}, {-3, 0, 0}, 1},
        {"beyond the end", {0, 0, 0}, {10, 0, 0}, {12, 0, 0}, 2},
        {"off the line", {0, 0, 0}, {10, 0, 0}, {5, 1, 0}, -1},
        {"diagonal middle", {1, 1, 0}, {4, 5, 0}, {2.5, 3, 0}, 0},
        {"diagonal reversed beyond", {4, 5, 0}, {1, 1, 0}, {-2, -3, 0}, 2},
        {"within the tolerance beyond the end", {0, 0, 0}, {10, 0, 0}, {10.00005, 0, 0}, 0},
        {"within the tolerance before the start", {0, 0, 0}, {10, 0, 0}, {-0.00005, 0, 0}, 0},
        {"just outside the tolerance beyond the end", {0, 0, 0}, {10, 0, 0}, {10.0002, 0, 0}, 2},
        {"degenerate segment, near", {3, 3, 0}, {3.00001, 3, 0}, {3, 3.00001, 0}, 0},
        {"degenerate segment, away", {3, 3, 0}, {3.00001, 3, 0}, {5, 3, 0}, -1},
        {"along z, between", {2, 2, 0}, {2, 2, 5}, {2, 2, 1}, 0},
        {"along z, below", {2, 2, 0}, {2, 2, 5}, {2, 2, -1}, 1},
        {"along z, above", {2, 2, 0}, {2, 2, 5}, {2, 2, 7}, 2},
        // Directions just under a full turn are the same as those just over 0.
        {"direction wraps at a full turn", {0, 0, 0}, {10, -1e-7, 0}, {5, 1e-8, 0}, 0},
        // The line's direction and the point's lie a hair apart across a
        // step boundary: still on the segment.
        {"across a step boundary", {0, 0, 0}, polar(10, step - 1e-9), polar(5, step + 1e-9), 0},
        {"across a step boundary, reversed", polar(10, step + 1e-9), {0, 0, 0}, polar(5, step - 1e-9), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double p1[3], p2[3], x[3];
        put(p1, c.p1);
        put(p2, c.p2);
        put(x, c.x);
        EXPECT_EQ(ClassifyOnSegment(p1, p2, x), c.want);
    }
}

// A crossing need not lie within either segment. On the extensions, the directions (1, 1) and (1,
// -1) with an offset of (3, 0) give a denominator of 2, hence t = 3/2 and u = -3/2. The first case
// has its second line at z 7 and still expects z 0.
TEST(BubbleGeometry, IntersectLines2D) {
    struct Case {
        const char* name;
        P3 p1, p2, a, b;
        int want;
        P3 x;
        double t, u;
    } cases[] = {
        {"crossing", {0, 0, 0}, {10, 0, 0}, {4, -2, 7}, {4, 2, 7}, 3, {4, 0, 0}, 0.4, 0.5},
        {"crossing on the extensions",
         {0, 0, 0},
         {1, 1, 0},
         {3, 0, 0},
         {4, -1, 0},
         3,
         {1.5, 1.5, 0},
         1.5,
         -1.5},
        {"parallel", {0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, 2, {}, 0, 0},
        {"collinear", {0, 0, 0}, {10, 0, 0}, {12, 0, 0}, {20, 0, 0}, 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No crossing case expects these values, nor the -9 below, so finding them afterwards
        // shows that nothing was written.
        double p1[3], p2[3], a[3], b[3], x[3] = {-1, -1, -1};
        put(p1, c.p1);
        put(p2, c.p2);
        put(a, c.a);
        put(b, c.b);
        double t = -9, u = -9;
        // Stops the test on a wrong code, since the code decides which of the outputs are
        // meaningful.
        ASSERT_EQ(IntersectLines2D(p1, p2, a, b, x, t, u), c.want);
        if (c.want == 3) {
            expectAt(x, c.x, "point");
            EXPECT_NEAR(t, c.t, 1e-12);
            EXPECT_NEAR(u, c.u, 1e-12);
        } else {
            expectAt(x, {-1, -1, -1}, "untouched");
            EXPECT_EQ(t, -9);
        }
    }
}

// The code returned tells where the foot lies: from (12, 3) it falls on (12, 0), past the end at
// (10, 0), so the answer is 2. The z of the picked point plays no part, as the first case with z 2
// shows.
TEST(BubbleGeometry, FootOfThePerpendicularDecidesACutBubblesPick) {
    struct Case {
        const char* name;
        P3 e1, s2, e2;
        int want;
        P3 foot;
    } cases[] = {
        {"on the line", {3, 5, 2}, {0, 0, 0}, {10, 0, 0}, 0, {3, 0, 0}},
        {"on a slanted line", {0, 4, 0}, {0, 0, 0}, {4, 4, 0}, 0, {2, 2, 0}},
        {"beyond the end point", {12, 3, 0}, {0, 0, 0}, {10, 0, 0}, 2, {12, 0, 0}},
        {"behind the start point", {-1, 3, 0}, {0, 0, 0}, {10, 0, 0}, 1, {-1, 0, 0}},
        {"within 0.0001 beyond the end point", {10.00005, 3, 0}, {0, 0, 0}, {10, 0, 0}, 0, {10.00005, 0, 0}},
        {"a second line of no length", {5, 5, 0}, {2, 2, 0}, {2, 2, 0}, -1, {0, 0, 0}},
        // Directions near a step boundary: the foot lies on the line, whatever
        // the rounding of its direction.
        {"line at a step boundary",
         {5 * std::cos(0.003), 5 * std::sin(0.003) + 2, 0},
         {0, 0, 0},
         polar(10, 0.003),
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting away from the origin shows that a line of no length really writes (0, 0, 0).
        double e1[3], s2[3], e2[3], foot[3] = {7, 7, 7};
        put(e1, c.e1);
        put(s2, c.s2);
        put(e2, c.e2);
        EXPECT_EQ(FootOfPerpendicular(e1, s2, e2, foot), c.want);
        // That row leaves its foot empty in the table, so only its code is checked.
        if (std::string(c.name) != "line at a step boundary")
            expectAt(foot, c.foot, "foot", 1e-9);
    }
    // Feet all along a line whose direction sits on a step boundary are on it.
    for (int k = 1; k < 4; ++k) {
        const double dir = 0.001 * k;
        double s2[3] = {0, 0, 0}, e2[3] = {20 * std::cos(dir), 20 * std::sin(dir), 0};
        for (int i = 1; i < 40; ++i) {
            double e1[3] = {0.5 * i * std::cos(dir) - std::sin(dir), 0.5 * i * std::sin(dir) + std::cos(dir),
                            0};
            double foot[3];
            EXPECT_EQ(FootOfPerpendicular(e1, s2, e2, foot), 0) << k << " " << i;
        }
    }
}

// Each row gives the typed entries and the four sizes they must become, in the order D, H, A, L.
// When the text follows the circle, the typed height is ignored: 0.25 times 12 is 3, and scale 2
// makes it 6.
TEST(BubbleGeometry, SizeRules) {
    struct Case {
        const char* name;
        int units;
        double scale;
        // Filled by position in the rows, so the order of the fields in BubbleEntries matters: h,
        // d, k1, k2, the two options, the angle, a and l.
        BubbleEntries e;
        double d, h, a, l;
    } cases[] = {
        {"units 1000, scale 50", 1000, 50, {2.5, 10, 4, 0.25, false, false, 0, 2.5, 10}, 500, 125, 125, 500},
        {"units 1, scale 50", 1, 50, {2.5, 10, 4, 0.25, false, false, 0, 2.5, 10}, 0.5, 0.125, 0.125, 0.5},
        {"circle from the text", 1000, 1, {2.5, 10, 4, 0.25, true, false, 0, 1, 7}, 10, 2.5, 1, 7},
        {"text from the circle", 1000, 2, {2.5, 12, 4, 0.25, false, true, 0, 1, 7}, 24, 6, 2, 14},
        {"both options: the circle follows the text",
         1000,
         1,
         {3, 12, 4, 0.25, true, true, 0, 1, 7},
         12,
         3,
         1,
         7},
        {"any other units code scales plainly", 0, 2, {2.5, 10, 4, 0.25, false, false, 0, 0, 0}, 20, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleData b;
        b.units = c.units;
        b.scale = c.scale;
        ApplySizeRules(b, c.e);
        EXPECT_DOUBLE_EQ(b.diameter, c.d);
        EXPECT_DOUBLE_EQ(b.textHeight, c.h);
        EXPECT_DOUBLE_EQ(b.arrowSize, c.a);
        EXPECT_DOUBLE_EQ(b.leaderLength, c.l);
        // The offset follows the final diameter, after scale and units.
        EXPECT_DOUBLE_EQ(b.numberOffset, c.d / 5);
        EXPECT_EQ(b.angle, 0);
    }
    BubbleData b;
    BubbleEntries e;
    e.angleDegrees = 90;
    ApplySizeRules(b, e);
    // The comparison allows a few units in the last place, while the full-precision π would be off
    // by about 1e-13, so swapping the two constants makes this fail.
    EXPECT_DOUBLE_EQ(b.angle, 90 * 3.14159265359 / 180); // the dialogs' π
}

// Runs the sizes and the placement in sequence for each leader shape and drawing direction. In
// shape 1 to the right, the end at x 10 plus L 5 gives the shoulder end at 15, and D/2 more gives
// the centre at 20.
TEST(BubbleGeometry, LeaderPlacement) {
    struct Case {
        const char* name;
        int type, shape;
        double angleDegrees;
        P3 s, e;
        // Shoulder end, bend, centre and the two numbers. Shape 3 leaves q2 empty, because it has
        // no bend and the record keeps its initial zeros.
        P3 q1, q2, c, num1, num2;
    } cases[] = {
        // D = 10, L = 5: the centre lies L + D/2 past the end, numbers D/5 above and below.
        {"shape 1 to the right",
         3,
         1,
         0,
         {0, 0, 0},
         {10, 10, 3},
         {15, 10, 0},
         {10, 10, 0},
         {20, 10, 3},
         {20, 12, 3},
         {20, 8, 3}},
        {"shape 1 drawn right to left",
         3,
         1,
         0,
         {10, 0, 0},
         {0, 10, 0},
         {-5, 10, 0},
         {0, 10, 0},
         {-10, 10, 0},
         {-10, 12, 0},
         {-10, 8, 0}},
        {"shape 1 on a vertical line goes right",
         3,
         1,
         0,
         {4, 0, 0},
         {4, -10, 0},
         {9, -10, 0},
         {4, -10, 0},
         {14, -10, 0},
         {14, -8, 0},
         {14, -12, 0}},
        {"shape 2 upward",
         3,
         2,
         0,
         {0, 0, 0},
         {3, 10, 0},
         {3, 15, 0},
         {3, 10, 0},
         {3, 20, 0},
         {3, 22, 0},
         {3, 18, 0}},
        {"shape 2 downward",
         4,
         2,
         0,
         {0, 0, 0},
         {3, -10, 0},
         {3, -15, 0},
         {3, -10, 0},
         {3, -20, 0},
         {3, -18, 0},
         {3, -22, 0}},
        {"shape 3 straight on",
         3,
         3,
         0,
         {0, 0, 0},
         {3, 4, 1},
         {3, 4, 1},
         {},
         {6, 8, 1},
         {6, 10, 1},
         {6, 6, 1}},
        // Type 4 turned by 90 degrees: NUM1 left of the centre, NUM2 right.
        {"type 4 turned",
         4,
         1,
         90,
         {0, 0, 0},
         {10, 10, 0},
         {15, 10, 0},
         {10, 10, 0},
         {20, 10, 0},
         {18, 10, 0},
         {22, 10, 0}},
        {"type 3 is never turned",
         3,
         1,
         90,
         {0, 0, 0},
         {10, 10, 0},
         {15, 10, 0},
         {10, 10, 0},
         {20, 10, 0},
         {20, 12, 0},
         {20, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleData b;
        b.type = c.type;
        b.shape = c.shape;
        BubbleEntries e;
        // Takes D from the typed diameter. Scale and units stay at their defaults, which leave the
        // entries unchanged.
        e.circleFromText = false;
        e.diameter = 10;
        e.leaderLength = 5;
        e.angleDegrees = c.angleDegrees;
        ApplySizeRules(b, e);
        put(b.leaderStart, c.s);
        put(b.leaderEnd, c.e);
        // The points below mean nothing if the shape was refused, so the test stops here.
        ASSERT_TRUE(PlaceLeaderBubble(b));
        expectAt(b.shoulderEnd, c.q1, "Q1", 1e-6);
        expectAt(b.bend, c.q2, "Q2", 1e-6);
        expectAt(b.centre, c.c, "centre", 1e-6);
        expectAt(b.number1, c.num1, "NUM1", 1e-6);
        expectAt(b.number2, c.num2, "NUM2", 1e-6);
        EXPECT_DOUBLE_EQ(b.numberOffset, 2);
    }
    BubbleData b;
    // An unknown shape must be refused before anything is written; the 7 in the centre has to
    // survive.
    b.shape = 4;
    b.centre[0] = 7;
    EXPECT_FALSE(PlaceLeaderBubble(b));
    EXPECT_EQ(b.centre[0], 7);
}

// Types 1 and 5 are given an angle of 90 and must not turn. Type 6 at -90 turns clockwise, so NUM1
// moves from above the centre to its right, at (7, 0).
TEST(BubbleGeometry, PointPlacement) {
    struct Case {
        const char* name;
        int type;
        double angleDegrees;
        P3 centre, num1, num2, rim1, rim2;
    } cases[] = {
        // D = 10 about (5, 0, 1); the cut line runs from (-10, 0) to (20, 0).
        {"type 1", 1, 90, {5, 0, 1}, {5, 2, 1}, {5, -2, 1}, {}, {}},
        {"type 2 unturned", 2, 0, {5, 0, 1}, {5, 2, 1}, {5, -2, 1}, {}, {}},
        {"type 2 turned", 2, 90, {5, 0, 1}, {3, 0, 1}, {7, 0, 1}, {}, {}},
        {"type 5 rim points toward the line's ends",
         5,
         90,
         {5, 0, 1},
         {5, 2, 1},
         {5, -2, 1},
         {0, 0, 1},
         {10, 0, 1}},
        {"type 6 turned, rim points", 6, -90, {5, 0, 1}, {7, 0, 1}, {3, 0, 1}, {0, 0, 1}, {10, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleData b;
        b.type = c.type;
        BubbleEntries e;
        e.circleFromText = false;
        e.diameter = 10;
        e.angleDegrees = c.angleDegrees;
        ApplySizeRules(b, e);
        put(b.centre, c.centre);
        // Set for all types, so the empty rims expected of types 1 and 2 show that the line is
        // ignored there. Its z is 0 while the rims take z 1 from the centre.
        put(b.secondStart, {-10, 0, 0});
        put(b.secondEnd, {20, 0, 0});
        PlacePointBubble(b);
        expectAt(b.number1, c.num1, "NUM1", 1e-6);
        expectAt(b.number2, c.num2, "NUM2", 1e-6);
        expectAt(b.rim1, c.rim1, "R1", 1e-9);
        expectAt(b.rim2, c.rim2, "R2", 1e-9);
    }
    // A slanted cut line: the rims lie on the circle toward each end.
    BubbleData b;
    // The size is set directly here, giving a radius of 1 about the origin. The ends lie 5 and 10
    // away, yet both rim points come out at distance 1: (-3, -4) becomes (-0.6, -0.8).
    b.type = 5;
    b.diameter = 2;
    put(b.secondStart, {-3, -4, 0});
    put(b.secondEnd, {6, 8, 0});
    PlacePointBubble(b);
    expectAt(b.rim1, {-0.6, -0.8, 0}, "R1");
    expectAt(b.rim2, {0.6, 0.8, 0}, "R2");
}

// Drawing a slanted line the other way round keeps its block, while a horizontal or vertical line
// changes it with the direction.
TEST(BubbleGeometry, LineEndArrowFollowsTheLinesDirection) {
    struct Case {
        const char* name;
        P3 s, e;
        const char* want;
    } cases[] = {
        {"lower left to upper right", {0, 0, 0}, {5, 5, 0}, "_VXLINE2"},
        {"upper left to lower right", {0, 5, 0}, {5, 0, 0}, "_VXLINE1"},
        {"upper right to lower left", {5, 5, 0}, {0, 0, 0}, "_VXLINE2"},
        {"lower right to upper left", {5, 0, 0}, {0, 5, 0}, "_VXLINE1"},
        {"horizontal, left to right", {0, 2, 0}, {5, 2, 0}, "_VXLINE2"},
        {"horizontal, right to left", {5, 2, 0}, {0, 2, 0}, "_VXLINE1"},
        {"vertical, upward", {1, 0, 0}, {1, 5, 0}, "_VXLINE2"},
        {"vertical, downward", {1, 5, 0}, {1, 0, 0}, "_VXLINE1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double s[3], e[3];
        put(s, c.s);
        put(e, c.e);
        // Compares the text of the names; EXPECT_EQ would compare pointers.
        EXPECT_STREQ(LineEndArrowBlock(s, e), c.want);
    }
}

} // namespace
} // namespace zovov
