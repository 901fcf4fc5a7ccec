// Classification, split, trim, chaining and region booleans on the worked
// cases (squares, circles, arcs), with invariants: pieces cover the curve,
// areas of union and intersection add up to the areas of the inputs.
#include "Library16/geometry/curve_ops.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Joins consecutive vertices with line segments, so n vertices give n - 1 pieces and the result is
// closed only when the last vertex repeats the first. The composite is on the heap and belongs to
// the caller.
GcGeCompositeCurve2d* poly(std::vector<GcGePoint2d> v) {
    GcGeVoidPointerArray c;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        c.append(new GcGeLineSeg2d(v[i], v[i + 1]));
    return new GcGeCompositeCurve2d(c);
}

// Starts at the lower left corner and runs counter-clockwise, so its signed area is +s * s. The
// corner is repeated at the end to close it.
std::unique_ptr<GcGeCompositeCurve2d> square(double x, double y, double s) {
    return std::unique_ptr<GcGeCompositeCurve2d>(
        poly({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}));
}

// Signed area (counter-clockwise positive) of a closed curve, from fine samples of its pieces.
double area(const GcGeCurve2d& c) {
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    // A curve that does not explode stands for itself. Its flag is 0, so deleteOwnedCurves below
    // leaves the caller's curve alone.
    if (!explodeCurve(c, pieces, owned)) {
        pieces.append(const_cast<GcGeCurve2d*>(&c));
        owned.append(0);
    }
    double a = 0;
    GcGePoint2d o; // far coordinates cancel before they are multiplied
    for (int i = 0; i < pieces.length(); ++i) {
        auto* p = static_cast<GcGeCurve2d*>(pieces[i]);
        GcGePoint2dArray pts;
        // A segment is exact with its two ends. A full circle becomes 4000 chords, which lose
        // about 4e-7 of its area; the tolerances of the tests that call this must leave room for
        // that.
        p->getSamplePoints(p->gcType() == GcGe::kLineSeg2d ? 2 : 4001, pts);
        if (i == 0)
            o = pts[0];
        // Each chord adds twice the signed area of its triangle with `o`. All pieces must share
        // one `o`, or the triangles of a closed loop would not add up to its area.
        for (int k = 0; k + 1 < pts.length(); ++k)
            a += (pts[k] - o).crossProduct(pts[k + 1] - o);
    }
    deleteOwnedCurves(pieces, owned);
    return a / 2;
}

// The area of a region: the signed areas of its loops (holes run clockwise).
double totalArea(const GcGeVoidPointerArray& loops) {
    double a = 0;
    for (int i = 0; i < loops.length(); ++i)
        a += area(*static_cast<GcGeCurve2d*>(loops[i]));
    return a;
}

double totalLength(const GcGeVoidPointerArray& curves) {
    double l = 0;
    for (int i = 0; i < curves.length(); ++i)
        l += static_cast<GcGeCurve2d*>(curves[i])->length();
    return l;
}

TEST(Classification, PointsAgainstSquareAndCircle) {
    auto sq = square(0, 0, 2);
    GcGeCircArc2d circle({0, 0}, 2);
    struct Case {
        const char* name;
        // A reference, so that the composite and the circle fit one table; both are declared
        // before it and outlive it.
        const GcGeCurve2d& region;
        GcGePoint2d p;
        // The codes of pointInCurve: 0 outside, 1 inside, 2 on the curve. The ray starts out along
        // +x. From (-1, 0) it runs along the bottom side, is turned by one degree, then crosses
        // the left and right sides: two hits, outside. From (-5, 2) it only touches the circle at
        // (0, 2), and a tangential hit is not counted.
        int expected;
    } cases[] = {
        {"inside square", *sq, {1, 1}, 1},
        {"on square side", *sq, {2, 1}, 2},
        {"left of square, level with its bottom (ray overlaps)", *sq, {-1, 0}, 0},
        {"right of square level with top corner", *sq, {3, 2}, 0},
        {"inside circle", circle, {0.5, 0.3}, 1},
        {"outside circle, ray tangent", circle, {-5, 2}, 0},
        {"outside circle", circle, {3, 0}, 0},
        {"on circle", circle, {0, -2}, 2},
    };
    for (auto& c : cases)
        EXPECT_EQ(pointInCurve(c.p, c.region), c.expected) << c.name;
}

// curveInCurve passes orientation 0, so each sample off the boundary is decided by the ray. Three
// agreeing votes are needed.
TEST(Classification, CurvesAgainstSquare) {
    auto sq = square(0, 0, 2);
    GcGeLineSeg2d chord({0, 1}, {2, 1}), along({0, 0}, {2, 0}), outside({3, 0}, {3, 2});
    GcGeCircArc2d inner({1, 1}, 0.5);
    // Both ends of the chord lie on the square and are skipped, which leaves the three samples
    // between them: just enough votes for inside.
    EXPECT_EQ(curveInCurve(chord, *sq), 1);
    // Every sample lies on the bottom side, so neither pass collects a vote and the answer stays
    // undecided.
    EXPECT_EQ(curveInCurve(along, *sq), 2);
    EXPECT_EQ(curveInCurve(outside, *sq), 0);
    EXPECT_EQ(curveInCurve(inner, *sq), 1);
}

TEST(SplitTrim, SplittingKeepsTheCurveAndOrdersNewPartsLast) {
    // A cutter that crosses the line first near its end, then near its start:
    // untouched pieces keep their places, new parts go to the end.
    std::unique_ptr<GcGeCompositeCurve2d> cutter(poly({{7, -1}, {7, 1}, {3, 1}, {3, -1}}));
    // The cut at x = 7 leaves 0-7 and 7-10. The cut at x = 3 then takes 0-7 away and puts 0-3 and
    // 3-7 at the end, which gives the order expected below.
    GcGeLineSeg2d line({0, 0}, {10, 0});
    GcGeVoidPointerArray out;
    splitCurveByCurve(line, *cutter, out);
    // Must stop the test on failure, because the loop below reads three entries.
    ASSERT_EQ(out.length(), 3);
    const GcGePoint2d ends[][2] = {{{7, 0}, {10, 0}}, {{0, 0}, {3, 0}}, {{3, 0}, {7, 0}}};
    for (int i = 0; i < 3; ++i) {
        GcGePoint2d s, e;
        static_cast<GcGeCurve2d*>(out[i])->hasStartPoint(s);
        static_cast<GcGeCurve2d*>(out[i])->hasEndPoint(e);
        EXPECT_TRUE(s.isEqualTo(ends[i][0]) && e.isEqualTo(ends[i][1])) << "piece " << i;
    }
    deleteCurves(out);
    // Crosses the line at x = 3 and x = 7, so the pieces measure 3 + 4 + 3 = 10. `out` can be used
    // again because deleteCurves has emptied it.
    GcGeCircArc2d circle({5, 0}, 2);
    splitCurveByCurve(line, circle, out);
    EXPECT_EQ(out.length(), 3);
    EXPECT_NEAR(totalLength(out), 10, 1e-12);
    deleteCurves(out);
    struct Case {
        const char* name;
        std::unique_ptr<GcGeCurve2d> curve, cutter;
        int pieces;
    };
    std::vector<Case> cases;
    // The circle reaches left to x = 3, exactly where the line ends; a cut there would leave a
    // piece of no length.
    cases.push_back({"end point on the cutter is no cut",
                     std::make_unique<GcGeLineSeg2d>(GcGePoint2d(0, 0), GcGePoint2d(3, 0)),
                     std::make_unique<GcGeCircArc2d>(GcGePoint2d(5, 0), 2), 1});
    // The point lies on the cutter, yet the curve must come back as one piece and not vanish.
    cases.push_back({"zero-length line",
                     std::make_unique<GcGeLineSeg2d>(GcGePoint2d(1, 1), GcGePoint2d(1, 1)),
                     std::make_unique<GcGeLineSeg2d>(GcGePoint2d(0, 0), GcGePoint2d(2, 2)), 1});
    // The vertex (2, 2) touches the cutter without crossing it, and the polyline is still divided
    // there into its two legs.
    cases.push_back({"polyline vertex touching a cutting line",
                     std::unique_ptr<GcGeCurve2d>(poly({{0, 0}, {2, 2}, {4, 0}})),
                     std::make_unique<GcGeLineSeg2d>(GcGePoint2d(0, 2), GcGePoint2d(4, 2)), 2});
    cases.push_back({"cutter misses", std::make_unique<GcGeLineSeg2d>(GcGePoint2d(0, 0), GcGePoint2d(1, 0)),
                     std::make_unique<GcGeCircArc2d>(GcGePoint2d(5, 5), 1), 1});
    for (auto& c : cases) {
        GcGeVoidPointerArray out;
        splitCurveByCurve(*c.curve, *c.cutter, out);
        EXPECT_EQ(out.length(), c.pieces) << c.name;
        // The pieces together must be as long as the curve: nothing lost, nothing covered twice.
        EXPECT_NEAR(totalLength(out), c.curve->length(), 1e-9) << c.name;
        deleteCurves(out);
    }
}

TEST(SplitTrim, TrimByPickPoint) {
    GcGeLineSeg2d vertical({0, -5}, {0, 5});
    GcGeLineSeg2d horizontal({-3, 0}, {3, 0});
    GcGeCircArc2d circle({0, 0}, 2);
    // Lies on y = 1 and ends at x = -2; extended, it meets the vertical line at (0, 1). The pick
    // at (0, 3) drops the part above, which leaves y from -5 to 1.
    GcGeLineSeg2d shortCutter({-3, 1}, {-2, 1});     // stops short of the curve
    GcGeCircArc2d arc270({0, 2}, 1, 0, 1.5 * M_PI);  // ends extend and cross
    GcGeLine2d xline({-10, -1}, GcGeVector2d(1, 0)); // infinite: clipped to the frame first
    struct Case {
        const char* name;
        const GcGeCurve2d& cutter;
        // With the open cutters the picked side is the one removed. The closed circle is the
        // exception: the pick lies inside it and the inside stays.
        GcGePoint2d pick;
        double keptMinY, keptMaxY; // of the surviving pieces of the vertical line
    } cases[] = {
        {"pick below a horizontal cutter keeps the part above", horizontal, {0, -2}, 0, 5},
        {"pick inside a closed circle keeps the inside", circle, {0.5, 0}, -2, 2},
        {"open cutter extended along its end derivatives", shortCutter, {0, 3}, -5, 1},
        {"infinite construction line", xline, {0, -3}, -1, 5},
    };
    for (auto& c : cases) {
        GcGeVoidPointerArray out;
        bool changed = false;
        trimCurveByCurve(vertical, c.cutter, out, false, &changed, &c.pick, nullptr);
        // With no curves boundBlockOfCurves would leave the box unset, so an empty result has to
        // end the test here.
        ASSERT_FALSE(out.isEmpty()) << c.name;
        GcGeBoundBlock2d box;
        boundBlockOfCurves(out, box);
        EXPECT_TRUE(changed) << c.name;
        EXPECT_NEAR(box.minPoint().y, c.keptMinY, 1e-9) << c.name;
        EXPECT_NEAR(box.maxPoint().y, c.keptMaxY, 1e-9) << c.name;
        deleteCurves(out);
    }
    // A 270 degree arc closes on itself through its crossing extensions.
    GcGeBoundBlock2d box(GcGePoint2d(-5, -5), GcGePoint2d(5, 5));
    GcGeCurve2d* region = nullptr;
    // Starts as the opposite of the expected value, so the check below passes only if the call has
    // written it.
    bool keepInside = true;
    // The arc starts at (1, 2) heading up and ends at (0, 1) heading right. Extended backwards
    // from its start and forwards from its end, it crosses itself at (1, 1). The pick is the arc's
    // centre, inside that region.
    trimBoundary(arc270, box, {0, 2}, region, keepInside);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->isClosed());
    EXPECT_FALSE(keepInside); // the pick point's side is dropped
    // The region handed back is a heap curve that belongs to the caller.
    delete region;
}

TEST(SplitTrim, SplitRegionByCurve) {
    auto sq = square(0, 0, 4);
    // `across` cuts the square into two halves of 2 by 4. `touching` only reaches the corner (0,
    // 0), which divides nothing.
    GcGeLineSeg2d across({2, -1}, {2, 5}), touching({-1, 0}, {0, 0});
    GcGeVoidPointerArray out;
    ASSERT_TRUE(splitRegionByCurve(across, *sq, out));
    ASSERT_EQ(out.length(), 2);
    // The areas are signed, so 16 also shows that both halves run counter-clockwise; halves of
    // opposite sense would add up to 0.
    EXPECT_NEAR(totalArea(out), 16, 1e-9);
    EXPECT_NEAR(std::fabs(area(*static_cast<GcGeCurve2d*>(out[0]))), 8, 1e-9);
    deleteCurves(out);
    // A cutter that does not divide the region gives false and adds nothing to `out`.
    EXPECT_FALSE(splitRegionByCurve(touching, *sq, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(Chaining, JoinsReversesAndKeepsLoopsApart) {
    GcGeVoidPointerArray c;
    c.append(new GcGeLineSeg2d({0, 0}, {1, 0}));
    // Has to be reversed to fit between the other two, so that the chain runs from (0, 0) to (3,
    // 1).
    c.append(new GcGeLineSeg2d({2, 1}, {1, 0})); // runs against the others
    c.append(new GcGeLineSeg2d({2, 1}, {3, 1}));
    chainCurves(c, false);
    ASSERT_EQ(c.length(), 1);
    auto* comp = static_cast<GcGeCompositeCurve2d*>(c[0]);
    // Checked before numCurves is called, because the cast above holds only for a composite.
    ASSERT_EQ(comp->gcType(), GcGe::kCompositeCrv2d);
    EXPECT_EQ(comp->numCurves(), 3);
    GcGePoint2d s, e;
    comp->hasStartPoint(s), comp->hasEndPoint(e);
    EXPECT_TRUE(s.isEqualTo({0, 0}) && e.isEqualTo({3, 1}));
    deleteCurves(c);

    c.append(new GcGeLineSeg2d({0, 0}, {1, 0}));
    // The lower half of the ellipse starts at (1, 0), just where the line ends. It would connect,
    // and only linearOnly keeps it out of the chain.
    c.append(new GcGeEllipArc2d({2, 0}, {1, 0}, {0, 1}, 1, 0.5, M_PI, 2 * M_PI));
    GcGeCurve2d* out = nullptr;
    // Takes the chain out of the array and hands it over: the caller deletes `out` separately, and
    // `c` keeps what was not used.
    chainNext(c, out, true);
    EXPECT_EQ(out->gcType(), GcGe::kLineSeg2d);
    EXPECT_EQ(c.length(), 1); // the ellipse stays
    delete out;
    deleteCurves(c);

    for (double x : {0.0, 10.0, 20.0}) {
        GcGeVoidPointerArray pieces;
        GcGeIntArray owned;
        std::unique_ptr<GcGeCompositeCurve2d> sq(poly({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}));
        explodeCurve(*sq, pieces, owned);
        // Must run before the end of the loop body: `sq` is destroyed there, and pieces flagged 0
        // still belong to it. ownCurves replaces those with copies that `c` can keep.
        ownCurves(pieces, owned);
        c.append(pieces);
    }
    // Twelve loose segments go in. The squares are 9 units apart, so each may close only with its
    // own four sides.
    chainCurves(c, false);
    EXPECT_EQ(c.length(), 3);
    for (int i = 0; i < c.length(); ++i)
        EXPECT_TRUE(static_cast<GcGeCurve2d*>(c[i])->isClosed());
    deleteCurves(c);
}

TEST(RegionBoolean, SquaresAndCirclesWithAreaInvariant) {
    struct Case {
        const char* name;
        std::unique_ptr<GcGeCurve2d> a, b;
        double inter, uni, aMinusB, bMinusA; // expected areas
        // Loop counts catch what areas cannot: a union of 2 is right for the disjoint squares only
        // as two separate loops.
        int uniLoops, aMinusBLoops;
    };
    std::vector<Case> cases;
    // The overlap is the unit square from (1, 1) to (2, 2): union 4 + 4 - 1 = 7, each difference 4
    // - 1 = 3.
    cases.push_back({"overlapping squares", square(0, 0, 2), square(1, 1, 2), 1, 7, 3, 3, 1, 1});
    // A loop with a hole comes back as two loops, the hole clockwise.
    cases.push_back({"square inside another", square(0, 0, 4), square(1, 1, 1), 1, 16, 15, 0, 1, 2});
    cases.push_back({"disjoint squares", square(0, 0, 1), square(5, 5, 1), 0, 2, 1, 1, 2, 1});
    // The boundaries coincide everywhere: intersection and union are the same square, and both
    // differences must have no loops at all.
    cases.push_back({"identical squares", square(0, 0, 2), square(0, 0, 2), 4, 4, 0, 0, 1, 0});
    // The squares share y = 2 from x = 1 to x = 2. The contact has no area, but the shared stretch
    // must disappear from the union, which is one loop of area 8.
    cases.push_back({"squares sharing part of a side", square(0, 0, 2), square(1, 2, 2), 0, 8, 4, 4, 1, 1});
    // The circle is centred on the corner (2, 2), so exactly a quarter of it lies inside the
    // square.
    cases.push_back({"square and circle", square(0, 0, 2),
                     std::make_unique<GcGeCircArc2d>(GcGePoint2d(2, 2), 1), M_PI / 4, 4 + M_PI * 3 / 4,
                     4 - M_PI / 4, M_PI * 3 / 4, 1, 1});
    for (auto& c : cases) {
        double areaA = std::fabs(area(*c.a)), areaB = std::fabs(area(*c.b));
        GcGeVoidPointerArray inter, uni, amb, bma;
        // The two flags, keepInside and removeInside, choose the operation: true and false give
        // the intersection, false and true the union, false and false A minus B, true and true B
        // minus A.
        clipRegion(*c.a, *c.b, inter, true, nullptr, false);
        clipRegion(*c.a, *c.b, uni, false, nullptr, true);
        clipRegion(*c.a, *c.b, amb, false, nullptr, false);
        clipRegion(*c.a, *c.b, bma, true, nullptr, true);
        for (auto* set : {&inter, &uni, &amb, &bma})
            for (int i = 0; i < set->length(); ++i)
                EXPECT_TRUE(static_cast<GcGeCurve2d*>((*set)[i])->isClosed()) << c.name;
        // Wide enough for the chords in area(): a circle of radius 1 comes out about 1.3e-6 too
        // small.
        double eps = 1e-5;
        EXPECT_NEAR(totalArea(inter), c.inter, eps) << c.name;
        EXPECT_NEAR(totalArea(uni), c.uni, eps) << c.name;
        EXPECT_NEAR(totalArea(amb), c.aMinusB, eps) << c.name;
        EXPECT_NEAR(totalArea(bma), c.bMinusA, eps) << c.name;
        EXPECT_EQ(uni.length(), c.uniLoops) << c.name;
        EXPECT_EQ(amb.length(), c.aMinusBLoops) << c.name;
        // Invariants: union plus intersection covers each input once; A is
        // A minus B and the intersection, B likewise.
        EXPECT_NEAR(totalArea(uni) + totalArea(inter), areaA + areaB, eps) << c.name;
        EXPECT_NEAR(totalArea(amb) + totalArea(inter), areaA, eps) << c.name;
        EXPECT_NEAR(totalArea(bma) + totalArea(inter), areaB, eps) << c.name;
        for (auto* set : {&inter, &uni, &amb, &bma})
            deleteCurves(*set);
    }
}

// Far from the origin (national-grid coordinates in metres and in
// millimetres) the booleans give what they give near it: each cut lies a
// step of double precision or two from the piece it cuts there.
TEST(RegionBoolean, AtNationalGridCoordinates) {
    const char* const names[] = {"origin", "metres", "millimetres"};
    const double units[] = {1, 1, 1000};
    const GcGeVector2d offsets[] = {{0, 0}, {-740000, -1040000}, {-740000000, -1040000000}};
    for (int scale = 0; scale < 3; ++scale) {
        const char* name = names[scale];
        const double unit = units[scale];
        // Scales first and moves afterwards, so the offsets are given in the target unit: the
        // millimetre offset is the metre offset times 1000.
        GcGeMatrix2d place = GcGeMatrix2d::translation(offsets[scale]) * GcGeMatrix2d::scaling(unit);
        // Over the 40 steps the distance of the centres stays between the difference and the sum
        // of the radii (0.5 < 1 < 5.5 at the first, 1.28 < 4.9 < 8.62 at the last), so the circles
        // always cross at two points and the arguments of acos stay in range.
        for (int k = 0; k < 40; ++k) {
            // Two circles overlapping by a varying amount: the lens has a closed form.
            double r1 = 3 + 0.05 * k, r2 = 2.5 + 0.03 * k, d = 1 + 0.1 * k;
            GcGeCircArc2d a(GcGePoint2d(0.123456789 * k, 0.3), r1),
                b(GcGePoint2d(0.123456789 * k + d, 0.3 + 0.01 * k), r2);
            // The centres also differ in y, so the true distance is a little more than the nominal
            // one: for k = 10 it is 2.0025, not 2. It must be taken before the circles are moved,
            // since the radii below are unscaled.
            d = a.center().distanceTo(b.center());
            a.transformBy(place);
            b.transformBy(place);
            // The two circular sectors over the common chord, minus the kite formed by the centres
            // and the crossing points.
            double lens = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
                          r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
                          0.5 * std::sqrt((-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
            // Areas grow with the square of the unit, here a factor of 1e6 for millimetres.
            lens *= unit * unit;
            double areaA = M_PI * r1 * r1 * unit * unit, areaB = M_PI * r2 * r2 * unit * unit;
            GcGeVoidPointerArray inter, uni, amb;
            ASSERT_TRUE(clipRegion(a, b, inter, true, nullptr, false)) << name << " " << k;
            ASSERT_TRUE(clipRegion(a, b, uni, false, nullptr, true)) << name << " " << k;
            ASSERT_TRUE(clipRegion(a, b, amb, false, nullptr, false)) << name << " " << k;
            // Relative to the area, so that one bound serves all three scales and still covers the
            // 4e-7 lost to chords.
            double eps = 1e-6 * areaA;
            EXPECT_NEAR(totalArea(inter), lens, eps) << name << " " << k;
            EXPECT_NEAR(totalArea(uni), areaA + areaB - lens, eps) << name << " " << k;
            EXPECT_NEAR(totalArea(amb), areaA - lens, eps) << name << " " << k;
            for (auto* set : {&inter, &uni, &amb})
                deleteCurves(*set);
        }
    }
}

// A boundary that does not close cannot be closed by a chord: the boolean says so and adds nothing.
TEST(RegionBoolean, LoopThatCannotCloseFails) {
    // The left side from (0, 4) back to (0, 0) is absent. The square below crosses the bottom side
    // at x = 1 and x = 3, so the boundaries do meet.
    std::unique_ptr<GcGeCompositeCurve2d> open(poly({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    auto sq = square(1, -1, 2);
    GcGeVoidPointerArray out;
    // An entry from before the call, to show that a failure leaves the array as it was.
    out.append(new GcGeLineSeg2d({9, 9}, {10, 10}));
    bool changed = true;
    EXPECT_FALSE(clipRegion(*open, *sq, out, false, &changed, true));
    EXPECT_FALSE(changed);
    EXPECT_EQ(out.length(), 1);
    deleteCurves(out);
}

TEST(CurveUtil, SignedAreaOfLoops) {
    auto sq = square(0, 0, 2);
    EXPECT_NEAR(signedArea(*sq), 4, 1e-12);
    // The same loop run backwards encloses the same area with the opposite sign.
    sq->gcReverseParam();
    EXPECT_NEAR(signedArea(*sq), -4, 1e-12);
    // The product of these two coordinates is near 8e11, where doubles lie about 1e-4 apart.
    // Multiplied as they are, they would drown the 1e-9 asked for.
    GcGeCircArc2d circle({-740000, -1040000}, 3);
    EXPECT_NEAR(signedArea(circle), 9 * M_PI, 1e-9);
    // The area is pi * 4 * 2: the radii alone count, although the axis vectors have length 1.414.
    GcGeEllipArc2d ellipse({5, 5}, {1, 1}, {-1, 1}, 4, 2);
    EXPECT_NEAR(signedArea(ellipse), 8 * M_PI, 1e-9);
    // A bulge polygon: a square whose top side bulges out by a half circle of radius 1.
    GcGeVoidPointerArray c;
    c.append(new GcGeLineSeg2d({0, 0}, {2, 0}));
    c.append(new GcGeLineSeg2d({2, 0}, {2, 2}));
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. It runs
    // counter-clockwise from (2, 2) to (0, 2) over the top and adds pi / 2.
    c.append(new GcGeCircArc2d(GcGePoint2d(2, 2), GcGePoint2d(0, 2), 1.0));
    c.append(new GcGeLineSeg2d({0, 2}, {0, 0}));
    EXPECT_NEAR(signedArea(GcGeCompositeCurve2d(c)), 4 + M_PI / 2, 1e-9);
}

TEST(CurveUtil, BoxesExplosionAndTextCodes) {
    GcGeBoundBlock2d b;
    // The arc covers the upper half only. The lowest point of the full circle, (0, -1), is not on
    // it, so the box stops at y = 0.
    boundBlockOfArc(GcGeCircArc2d({0, 0}, 1, 0, M_PI), b, false);
    EXPECT_TRUE(b.minPoint().isEqualTo({-1, 0}) && b.maxPoint().isEqualTo({1, 1}));
    GcGeEllipArc2d e({0, 0}, GcGeVector2d(1, 1), GcGeVector2d(-1, 1), 2, 1);
    boundBlockOfEllipse(e, b, false);
    // Both axes stand at 45 degrees, so the half width is sqrt((2 * 2 + 1 * 1) / 2).
    double half = std::sqrt(2.5);
    EXPECT_NEAR(b.maxPoint().x, half, 1e-9);
    EXPECT_NEAR(b.minPoint().y, -half, 1e-9);
    // Nested composites explode to simple pieces only.
    GcGeVoidPointerArray inner2;
    inner2.append(new GcGeLineSeg2d({2, 0}, {3, 0}));
    inner2.append(new GcGeLineSeg2d({3, 0}, {4, 0}));
    GcGeVoidPointerArray inner;
    inner.append(new GcGeLineSeg2d({1, 0}, {2, 0}));
    inner.append(new GcGeCompositeCurve2d(inner2));
    GcGeVoidPointerArray outer;
    outer.append(new GcGeLineSeg2d({0, 0}, {1, 0}));
    outer.append(new GcGeCompositeCurve2d(inner));
    GcGeCompositeCurve2d nested(outer);
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    EXPECT_TRUE(explodeCurve(nested, pieces, owned));
    // One segment from the outer level, one from the middle and two from the innermost.
    EXPECT_EQ(pieces.length(), 4);
    for (int i = 0; i < pieces.length(); ++i)
        EXPECT_EQ(static_cast<GcGeCurve2d*>(pieces[i])->gcType(), GcGe::kLineSeg2d);
    GcGeVoidPointerArray arr;
    // A heap copy, because explodeCurves deletes the curves it replaces and `nested` is on the
    // stack.
    arr.append(nested.gcCopy());
    explodeCurves(arr);
    EXPECT_EQ(arr.length(), 4);
    deleteCurves(arr);
    // The literal is split because a hex escape takes all hex digits that follow: "\xB020" would
    // be read as one character.
    EXPECT_EQ(expandTextCodes("%%d20"), "\xB0"
                                        "20");
    EXPECT_EQ(expandTextCodes("%%D20"), "%%D20");
    EXPECT_EQ(expandTextCodes("%%c50 %%p1"), "O50 \xB1"
                                             "1");
    // The result grows: no fixed buffer limits it.
    std::string longText(10000, 'x');
    longText += "%%d";
    // The 10000 letters stay and the three characters of the code become one.
    EXPECT_EQ(expandTextCodes(longText).size(), 10001u);
}

} // namespace
