// The curve library on its own: invariants that must hold for every curve
// kind, and arcs, bulges and ellipses checked against ezdxf's construction
// tools (an independent implementation) run in the test.
#include "platform/gege/curve2d.h"

#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using CurvePtr = std::unique_ptr<GcGeCurve2d>;

// Builds one straight piece per neighbouring pair, so n points give n - 1 pieces and a single
// point gives none. The outline closes only when the caller repeats the first point at the end.
// The composite takes over the segments, and the caller owns the returned composite.
GcGeCompositeCurve2d* polygon(std::initializer_list<GcGePoint2d> pts) {
    GcGeVoidPointerArray c;
    std::vector<GcGePoint2d> v(pts);
    for (size_t i = 0; i + 1 < v.size(); ++i)
        c.append(new GcGeLineSeg2d(v[i], v[i + 1]));
    return new GcGeCompositeCurve2d(c);
}

// One of each bounded kind, in general position.
std::vector<CurvePtr> sampleCurves() {
    std::vector<CurvePtr> v;
    v.emplace_back(new GcGeLineSeg2d({-3, 1}, {7, 4}));
    v.emplace_back(new GcGeCircArc2d({1, 2}, 3, 0.3, 4.0));
    // Same centre, radius and angles as the arc before, but run clockwise with angles measured
    // from the y axis, so code that ignores the direction or the reference vector gives different
    // points.
    v.emplace_back(new GcGeCircArc2d({1, 2}, 3, 0.3, 4.0, GcGeVector2d(0, 1), true));
    v.emplace_back(new GcGeCircArc2d({0, 0}, {4, 1}, -0.7));
    v.emplace_back(new GcGeEllipArc2d({2, -1}, GcGeVector2d(1, 1), GcGeVector2d(-1, 1), 5, 2, 0.5, 5.5));
    // The second axis points down, so growing parameters run clockwise, opposite to the ellipse
    // before.
    v.emplace_back(new GcGeEllipArc2d({0, 0}, GcGeVector2d(1, 0), GcGeVector2d(0, -1), 4, 1, 1, 3));
    GcGeVoidPointerArray c;
    c.append(new GcGeLineSeg2d({0, 0}, {4, 0}));
    // Chord 4 and bulge 0.5 give a rise of 1, a radius of 2.5 and an angle of 4 * atan(0.5), about
    // 1.854. The composite's parameters thus run from 0 to about 3.854: 1 for each line and 1.854
    // for the arc.
    c.append(new GcGeCircArc2d({4, 0}, {4, 4}, 0.5));
    c.append(new GcGeLineSeg2d({4, 4}, {0, 4}));
    v.emplace_back(new GcGeCompositeCurve2d(c));
    return v;
}

TEST(GcGeCurve, SplitPiecesShareThePointAndLengthsAddUp) {
    for (auto& c : sampleCurves()) {
        GcGeInterval iv;
        c->getInterval(iv);
        // The fractions reach every piece of the composite: 0.13 gives parameter 0.50 on the first
        // line, 0.5 gives 1.93 on the arc and 0.91 gives 3.51 on the last line.
        for (double f : {0.13, 0.5, 0.91}) {
            double t = iv.lowerBound() + f * iv.length();
            GcGePoint2d p = c->evalPoint(t);
            GcGeCurve2d *a = nullptr, *b = nullptr;
            c->getSplitCurves(t, a, b);
            ASSERT_TRUE(a && b) << c->gcType();
            // The split hands over two new curves that the caller must free.
            CurvePtr pa(a), pb(b);
            GcGePoint2d ae, bs;
            ASSERT_TRUE(a->hasEndPoint(ae) && b->hasStartPoint(bs));
            EXPECT_TRUE(ae.isEqualTo(p, GcGeTol()) && bs.isEqualTo(p, GcGeTol())) << c->gcType();
            EXPECT_TRUE(a->isOn(p) && b->isOn(p));
            // Matching ends alone would also pass for a piece that runs the wrong way round a
            // circle; the sum of lengths rules that out.
            EXPECT_NEAR(a->length() + b->length(), c->length(), 1e-8) << c->gcType();
        }
    }
}

TEST(GcGeCurve, TransformAndInverseGiveBackTheCurve) {
    // The rightmost factor acts first: mirror, uneven scaling, rotation, then translation. The
    // uneven scaling changes angles and the mirror flips the direction of travel, so an ellipse
    // gets new axes and a new sense.
    GcGeMatrix2d m = GcGeMatrix2d::translation({3, -2}) * GcGeMatrix2d::rotation(0.7) *
                     GcGeMatrix2d::scaling(2.5, 0.4) * GcGeMatrix2d::mirroring({1, 1}, {1, 2});
    GcGeMatrix2d inv = m.inverse();
    for (auto& c : sampleCurves()) {
        CurvePtr t(c->gcCopy());
        // The composite goes with the circles because one of its pieces is a circular arc.
        if (c->gcType() == GcGe::kCircArc2d || c->gcType() == GcGe::kCompositeCrv2d) {
            // Circles stay circles only under angle-keeping maps.
            GcGeMatrix2d conf = GcGeMatrix2d::rotation(0.7, {1, 1}) *
                                GcGeMatrix2d::mirroring({1, 1}, {1, 2}) * GcGeMatrix2d::scaling(1.7);
            t->transformBy(conf);
            t->transformBy(conf.inverse());
        } else {
            t->transformBy(m);
            GcGeInterval iv;
            c->getInterval(iv);
            // Points map as points: the transformed curve passes through the images.
            CurvePtr u(c->gcCopy());
            u->transformBy(m);
            for (double f : {0.0, 0.3, 1.0}) {
                GcGePoint2d p = c->evalPoint(iv.lowerBound() + f * iv.length());
                // The image is looked for anywhere on the curve, not at the same parameter: under
                // uneven scaling the new axes of an ellipse need not be the images of the old
                // ones, so its parameters may shift.
                EXPECT_TRUE(u->isOn(p.transformBy(m), GcGeTol())) << c->gcType();
            }
            t->transformBy(inv);
        }
        GcGeInterval a, b;
        c->getInterval(a);
        t->getInterval(b);
        GcGePoint2dArray pa, pb;
        c->getSamplePoints(7, pa);
        t->getSamplePoints(7, pb);
        // Samples are compared by index, so the round trip must bring back the start, the
        // direction and the spacing of parameters as well as the shape.
        for (int i = 0; i < 7; ++i)
            EXPECT_LT(pa[i].distanceTo(pb[i]), 1e-9) << c->gcType() << " sample " << i;
    }
}

TEST(GcGeCurve, ReverseSwapsEndsAndKeepsThePointSet) {
    for (auto& c : sampleCurves()) {
        CurvePtr r(c->gcCopy());
        r->gcReverseParam();
        GcGePoint2d s, e, rs, re;
        c->hasStartPoint(s), c->hasEndPoint(e), r->hasStartPoint(rs), r->hasEndPoint(re);
        EXPECT_TRUE(s.isEqualTo(re) && e.isEqualTo(rs)) << c->gcType();
        // The point check below goes one way only, from the old curve to the reversed one. Equal
        // length keeps the reversed curve from covering more than the old one, such as the rest of
        // a circle.
        EXPECT_NEAR(r->length(), c->length(), 1e-9);
        GcGePoint2dArray pts;
        c->getSamplePoints(9, pts);
        for (auto& p : pts)
            EXPECT_TRUE(r->isOn(p)) << c->gcType();
    }
}

TEST(GcGeCurve, IntersectionsLieOnBothCurves) {
    // Nine curves are tried in both orders, 72 pairs in all, so each kind serves as first and as
    // second operand.
    auto curves = sampleCurves();
    curves.emplace_back(new GcGeLine2d({0, 1}, GcGeVector2d(1, 0.2)));
    curves.emplace_back(new GcGeRay2d({1, -6}, GcGeVector2d(0.1, 1)));
    int total = 0;
    for (auto& a : curves)
        for (auto& b : curves) {
            // This compares the owning pointers, so just the pairing of a curve with itself is
            // skipped; two curves of the same kind are still intersected.
            if (a == b)
                continue;
            GcGeCurveCurveInt2d x(*a, *b);
            for (int i = 0; i < x.numIntPoints(); ++i) {
                GcGePoint2d p = x.intPoint(i);
                double t1, t2;
                // The first parameter belongs to the first curve given to the constructor and the
                // second to the other, even when the kinds are swapped.
                x.getIntParams(i, t1, t2);
                EXPECT_LT(a->evalPoint(t1).distanceTo(p), 1e-8) << a->gcType() << " x " << b->gcType();
                EXPECT_LT(b->evalPoint(t2).distanceTo(p), 1e-8) << a->gcType() << " x " << b->gcType();
                ++total;
            }
            // Symmetric: the same number of points either way round.
            GcGeCurveCurveInt2d y(*b, *a);
            EXPECT_EQ(x.numIntPoints(), y.numIntPoints()) << a->gcType() << " x " << b->gcType();
        }
    // Without this floor, an intersector that found nothing would pass, since the checks above run
    // once per point found.
    EXPECT_GT(total, 20);
}

TEST(GcGeCurve, TangencyOverlapAndJoints) {
    // Expected counts for one pair: all isolated points, how many of those are tangential, and the
    // shared stretches, which are counted apart from points.
    struct Case {
        const char* name;
        CurvePtr a, b;
        int points, tangential, overlaps;
    };
    // The cases are pushed one at a time because each holds unique_ptrs, and a vector's
    // initializer list would have to copy them.
    std::vector<Case> cases;
    // The line y = 2 meets the circle of radius 2 at (0, 2) alone; the double root must come out
    // as one point, not as two or none.
    cases.push_back({"line tangent to circle", CurvePtr(new GcGeLineSeg2d({-5, 2}, {5, 2})),
                     CurvePtr(new GcGeCircArc2d({0, 0}, 2)), 1, 1, 0});
    cases.push_back({"line through circle", CurvePtr(new GcGeLineSeg2d({-5, 1}, {5, 1})),
                     CurvePtr(new GcGeCircArc2d({0, 0}, 2)), 2, 0, 0});
    // The centres are 5 apart and the radii add up to 2 + 3, so the circles share just (2, 0).
    cases.push_back({"circles touching outside", CurvePtr(new GcGeCircArc2d({0, 0}, 2)),
                     CurvePtr(new GcGeCircArc2d({5, 0}, 3)), 1, 1, 0});
    // The ellipse's top and the circle's bottom are both at (0, 2).
    cases.push_back({"ellipse touching circle", CurvePtr(new GcGeEllipArc2d({0, 0}, {1, 0}, {0, 1}, 4, 2)),
                     CurvePtr(new GcGeCircArc2d({0, 3}, 1)), 1, 1, 0});
    // The second ellipse is 3.5 tall and 1.5 wide, so it sticks out of the first above and below.
    // By symmetry the crossings are near (±1.26, ±1.90).
    cases.push_back({"two ellipses, four crossings",
                     CurvePtr(new GcGeEllipArc2d({0, 0}, {1, 0}, {0, 1}, 4, 2)),
                     CurvePtr(new GcGeEllipArc2d({0, 0}, {0, 1}, {-1, 0}, 3.5, 1.5)), 4, 0, 0});
    // The shared stretch from x = 5 to 10 counts as one overlap, and its ends are not reported as
    // points.
    cases.push_back({"collinear segments", CurvePtr(new GcGeLineSeg2d({0, 0}, {10, 0})),
                     CurvePtr(new GcGeLineSeg2d({5, 0}, {20, 0})), 0, 0, 1});
    // The angle ranges 0 to 3 and 2 to 5 share 2 to 3.
    cases.push_back({"arcs of one circle", CurvePtr(new GcGeCircArc2d({0, 0}, 2, 0, 3)),
                     CurvePtr(new GcGeCircArc2d({0, 0}, 2, 2, 5)), 0, 0, 1});
    // The ray passes (0, 0) and (2, 2). Each corner belongs to two sides, so hits on both must
    // merge into one point, also at (0, 0), where the outline's start and end meet.
    cases.push_back({"ray through a square's corner", CurvePtr(new GcGeRay2d({-1, -1}, GcGeVector2d(1, 1))),
                     CurvePtr(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}})), 2, 0, 0});
    // Both sides are hit at (2, 2) and neither is tangent to the ray by itself. The joint counts
    // as tangential because the outline stays on one side of the ray.
    cases.push_back({"ray touching a triangle's apex", CurvePtr(new GcGeRay2d({-1, 2}, GcGeVector2d(1, 0))),
                     CurvePtr(polygon({{0, 0}, {4, 0}, {2, 2}, {0, 0}})), 1, 1, 0});
    // The bottom side is the overlap, and the two upright sides still give points where they meet
    // the ray, at (0, 0) and (2, 0).
    cases.push_back({"ray along a square's side", CurvePtr(new GcGeRay2d({-1, 0}, GcGeVector2d(1, 0))),
                     CurvePtr(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}})), 2, 0, 1});
    for (auto& c : cases) {
        GcGeCurveCurveInt2d x(*c.a, *c.b);
        int tangential = 0;
        for (int i = 0; i < x.numIntPoints(); ++i)
            tangential += x.gcIsTangential(i);
        EXPECT_EQ(x.numIntPoints(), c.points) << c.name;
        EXPECT_EQ(tangential, c.tangential) << c.name;
        EXPECT_EQ(x.gcOverlapCount(), c.overlaps) << c.name;
    }
}

TEST(GcGeCurve, CompositeParametersAndBoxes) {
    std::unique_ptr<GcGeCompositeCurve2d> sq(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    GcGeInterval iv;
    sq->getInterval(iv);
    // Each segment adds a range of 1 whatever its length, so four sides give 4, and parameter 1.5
    // is the middle of the second side, (2, 1).
    EXPECT_DOUBLE_EQ(iv.upperBound(), 4);
    EXPECT_TRUE(sq->evalPoint(1.5).isEqualTo({2, 1}));
    EXPECT_TRUE(sq->isClosed());
    EXPECT_TRUE(sq->isOn({1, 2}));
    // The centre of the square is not on it: a closed composite is its outline, not the region
    // inside.
    EXPECT_FALSE(sq->isOn({1, 1}));
    // A point off the curve gets the parameter of the nearest point, here (2, 1).
    EXPECT_NEAR(sq->paramOf({3, 1}), 1.5, 1e-12);
    // The box is that of the quarter arc; the whole circle would reach down to -1.
    GcGeBoundBlock2d b = GcGeCircArc2d({0, 0}, 1, 0, M_PI / 2).gcOrthoBoundBlock();
    EXPECT_TRUE(b.minPoint().isEqualTo({0, 0}) && b.maxPoint().isEqualTo({1, 1}));
    GcGeEllipArc2d e({0, 0}, GcGeVector2d(1, 1), GcGeVector2d(-1, 1), 2, 1);
    GcGeBoundBlock2d eb = e.gcOrthoBoundBlock();
    double half = std::sqrt((4 + 1) / 2.0); // extent of a 2 by 1 ellipse turned by 45 degrees
    // The exact extent is sqrt(2.5), about 1.58. Boxing the corners of the turned 4 by 2 rectangle
    // would give 3 / sqrt(2), about 2.12, which is too loose.
    EXPECT_NEAR(eb.maxPoint().x, half, 1e-12);
    EXPECT_NEAR(eb.minPoint().y, -half, 1e-12);
}

// A copy keeps its own pieces (simple ones in one block of its own, a nested
// composite on the heap): it outlives the original, changes apart from it,
// and takes back some of its own pieces without losing or freeing twice.
TEST(GcGeCurve, CompositeCopiesOwnTheirPieces) {
    auto make = [] {
        GcGeVoidPointerArray c;
        c.append(new GcGeLineSeg2d({0, 0}, {4, 0}));
        c.append(new GcGeCircArc2d({4, 0}, {4, 4}, 0.5));
        c.append(new GcGeEllipArc2d({2, 4}, GcGeVector2d(1, 0), GcGeVector2d(0, 1), 2, 1, 0, M_PI));
        c.append(polygon({{0, 4}, {0, 2}, {0, 0}}));
        c.append(new GcGeRay2d({0, 0}, GcGeVector2d(0, -1)));
        return new GcGeCompositeCurve2d(c);
    };
    std::unique_ptr<GcGeCompositeCurve2d> original(make());
    GcGeInterval iv;
    original->getInterval(iv);
    // The 3 is 1 for the line plus 2 for the nested polygon's two sides; the arc and the half
    // ellipse add their angles, for about 7.996 in all.
    const double end = 3 + 4 * std::atan(0.5) + M_PI; // the ray's part has no extent
    ASSERT_NEAR(iv.upperBound(), end, 1e-12);
    std::vector<double> params;
    for (int k = 0; k <= 20; ++k)
        params.push_back(end * k / 20);
    // The expected points are taken now, since the original is destroyed before the copies are
    // evaluated.
    std::vector<GcGePoint2d> points;
    for (double t : params)
        points.push_back(original->evalPoint(t));

    GcGeCompositeCurve2d copy(*original);
    std::unique_ptr<GcGeCompositeCurve2d> assigned(make());
    // Moved away first, so an assignment that left the old pieces in place would show up as points
    // off by (5, 5).
    assigned->transformBy(GcGeMatrix2d::translation(GcGeVector2d(5, 5)));
    *assigned = copy;
    std::unique_ptr<GcGeCurve2d> cloned(copy.gcCopy());
    ASSERT_EQ(copy.numCurves(), 5);
    for (int i = 0; i < copy.numCurves(); ++i) {
        EXPECT_NE(copy.curveAt(i), original->curveAt(i));
        EXPECT_EQ(copy.curveAt(i)->gcType(), original->curveAt(i)->gcType());
    }
    // From here a piece still shared with the original would be a dangling pointer, so the checks
    // below also prove that the copies stand alone.
    original.reset();
    const std::vector<const GcGeCurve2d*> copies{&copy, assigned.get(), cloned.get()};
    for (const GcGeCurve2d* c : copies) {
        c->getInterval(iv);
        EXPECT_NEAR(iv.upperBound(), end, 1e-12);
        for (size_t k = 0; k < params.size(); ++k)
            EXPECT_TRUE(c->evalPoint(params[k]).isEqualTo(points[k])) << k;
    }

    cloned->transformBy(GcGeMatrix2d::translation(GcGeVector2d(1, 0)));
    cloned->gcReverseParam();
    EXPECT_TRUE(copy.evalPoint(0).isEqualTo({0, 0}));
    EXPECT_TRUE(assigned->evalPoint(0).isEqualTo({0, 0}));

    // The arc and the ellipse come back in the other order; the rest go.
    GcGeVoidPointerArray some;
    some.append(const_cast<GcGeCurve2d*>(copy.curveAt(2)));
    some.append(const_cast<GcGeCurve2d*>(copy.curveAt(1)));
    // Remembered before the call so that the check below can tell that the very same piece was
    // kept, not a copy of it.
    const GcGeCurve2d* ellipse = copy.curveAt(2);
    copy.setCurveList(some);
    ASSERT_EQ(copy.numCurves(), 2);
    EXPECT_EQ(copy.curveAt(0), ellipse);
    // The half ellipse now comes first and starts at (4, 4). It ends at (0, 4) while the arc
    // starts at (4, 0), so the pieces no longer join, and just the summed range is checked after
    // this.
    EXPECT_TRUE(copy.evalPoint(0).isEqualTo({4, 4}));
    copy.getInterval(iv);
    EXPECT_NEAR(iv.length(), M_PI + 4 * std::atan(0.5), 1e-12);
}

// A composite made of copies of the caller's curves keeps them as a copy
// does: it outlives the curves, and takes copies of its own pieces too.
TEST(GcGeCurve, CompositeOfCopiedCurves) {
    GcGeVoidPointerArray curves;
    curves.append(new GcGeLineSeg2d({0, 0}, {4, 0}));
    curves.append(new GcGeCircArc2d({4, 0}, {4, 4}, 0.5));
    curves.append(new GcGeEllipArc2d({2, 4}, GcGeVector2d(1, 0), GcGeVector2d(0, 1), 2, 1, 0, M_PI));
    curves.append(polygon({{0, 4}, {0, 2}, {0, 0}}));
    // Parameter ranges: the line 1, the arc its angle, the half ellipse pi, the two sides 1 each.
    const double end = 1 + 4 * std::atan(0.5) + M_PI + 2;
    std::vector<GcGePoint2d> points;
    GcGeCompositeCurve2d borrowing;
    // A zero flag means the composite does not own that curve. The test deletes the curves itself
    // further down, so owned ones would be freed twice.
    GcGeIntArray none;
    for (int i = 0; i < curves.length(); ++i)
        none.append(0);
    borrowing.setCurveList(curves, none);
    for (int k = 0; k <= 20; ++k)
        points.push_back(borrowing.evalPoint(end * k / 20));

    GcGeCompositeCurve2d copied;
    copied.setCurveCopies(curves);
    // The borrowing composite drops its pointers before the curves they name are deleted in the
    // loop below.
    borrowing.setCurveList(GcGeVoidPointerArray());
    for (int i = 0; i < curves.length(); ++i) {
        EXPECT_NE(copied.curveAt(i), curves[i]);
        // The array holds void pointers, so the cast is needed for the right destructor to run.
        delete static_cast<GcGeCurve2d*>(curves[i]);
    }
    GcGeInterval iv;
    copied.getInterval(iv);
    EXPECT_NEAR(iv.upperBound(), end, 1e-12);
    for (int k = 0; k <= 20; ++k)
        EXPECT_TRUE(copied.evalPoint(end * k / 20).isEqualTo(points[static_cast<size_t>(k)])) << k;
    // The chain ends where the nested polygon does, at the origin.
    EXPECT_TRUE(copied.evalPoint(end).isEqualTo({0, 0}));

    // Its own pieces, the last two in front.
    GcGeVoidPointerArray own;
    // The new order still joins up: half ellipse from (4, 4) to (0, 4), two sides down to (0, 0),
    // line to (4, 0), arc back to (4, 4).
    for (int i : {2, 3, 0, 1})
        own.append(const_cast<GcGeCurve2d*>(copied.curveAt(i)));
    // The argument points at pieces this very composite owns, so they must be copied before the
    // old ones are released.
    copied.setCurveCopies(own);
    ASSERT_EQ(copied.numCurves(), 4);
    EXPECT_TRUE(copied.evalPoint(0).isEqualTo({4, 4}));
    copied.getInterval(iv);
    EXPECT_NEAR(iv.upperBound(), end, 1e-12);
}

// Assigning a composite that borrows the target's own pieces copies them
// before the target lets its old pieces go.
TEST(GcGeCurve, CompositeAssignedFromOneBorrowingItsPieces) {
    std::unique_ptr<GcGeCompositeCurve2d> target(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    GcGeVoidPointerArray pieces;
    target->getCurveList(pieces);
    GcGeIntArray borrowed;
    for (int i = 0; i < pieces.length(); ++i)
        borrowed.append(0);
    // The lender holds the target's own pointers without owning them. Once the assignment has
    // replaced those pieces it must not be evaluated again.
    GcGeCompositeCurve2d lender;
    lender.setCurveList(pieces, borrowed);
    *target = lender;
    EXPECT_EQ(target->numCurves(), 4);
    EXPECT_TRUE(target->evalPoint(2.5).isEqualTo({1, 2}));
    EXPECT_TRUE(target->isClosed());
}

// ---------------------------------------------------------------------------
// Against ezdxf

std::string runPython(const std::string& script) {
    std::string out;
    int rc = vxtest::runProgram({"/usr/bin/python3", "-c", script}, &out);
    // ASSERT_EQ can't be used in a function that returns a value. A failed run still returns its
    // output, and the callers stop when they can't read numbers from it.
    EXPECT_EQ(rc, 0) << out;
    return out;
}

TEST(GcGeCurve, BulgeArcsAgreeWithEzdxf) {
    struct Case {
        GcGePoint2d a, b;
        double bulge;
    };
    // The bulges cover both signs, a half circle (1 over a chord of 4: radius 2), arcs beyond a
    // half circle (2.5 and -3.2) and a nearly flat one (0.01 over a chord of 10: radius about
    // 250).
    const Case cases[] = {{{0, 0}, {4, 0}, 1},     {{0, 0}, {4, 0}, -1},   {{1, 2}, {3, 5}, 0.3},
                          {{1, 2}, {3, 5}, -0.3},  {{0, 0}, {1, 1}, 2.5},  {{5, -2}, {-3, 4}, -3.2},
                          {{0, 0}, {10, 0}, 0.01}, {{2, 2}, {2, -2}, 0.99}};
    std::ostringstream py;
    // Seventeen significant digits carry a double through decimal text unchanged, so both
    // libraries start from the same input.
    py.precision(17);
    py << "from ezdxf.math import bulge_to_arc\nimport math\n";
    for (auto& c : cases)
        py << "c,s,e,r=bulge_to_arc((" << c.a.x << "," << c.a.y << "),(" << c.b.x << "," << c.b.y << "),"
           << c.bulge << ")\nprint('%.12f %.12f %.12f' % (c.x, c.y, r))\n";
    // One script serves all cases, so its output must be read back in the order in which it was
    // written.
    std::istringstream out(runPython(py.str()));
    for (auto& c : cases) {
        double cx, cy, r;
        ASSERT_TRUE(out >> cx >> cy >> r);
        GcGeCircArc2d arc(c.a, c.b, c.bulge);
        EXPECT_NEAR(arc.center().x, cx, 1e-9) << c.bulge;
        EXPECT_NEAR(arc.center().y, cy, 1e-9) << c.bulge;
        EXPECT_NEAR(arc.radius(), r, 1e-9);
        // A negative bulge must not swap the ends: the arc still runs from a to b, and the
        // direction is told by the clockwise flag alone.
        EXPECT_TRUE(arc.startPoint().isEqualTo(c.a, GcGeTol()) && arc.endPoint().isEqualTo(c.b, GcGeTol()));
        EXPECT_EQ(arc.isClockWise(), c.bulge < 0);
        // The included angle is four times the arc tangent of the bulge.
        EXPECT_NEAR(arc.endAng() - arc.startAng(), 4 * std::atan(std::fabs(c.bulge)), 1e-12);
    }
}

TEST(GcGeCurve, EllipsesAgreeWithEzdxf) {
    struct Case {
        double cx, cy, mx, my, ratio, s, e;
    };
    const Case cases[] = {
        {0, 0, 4, 0, 0.5, 0, 2 * M_PI}, {1, 2, 3, 3, 0.3, 0.5, 4}, {-2, 1, 0, -5, 0.8, 5, 1}};
    std::ostringstream py;
    py.precision(17);
    py << "from ezdxf.math import ConstructionEllipse, Matrix44\nimport math\n"
       << "m = Matrix44.chain(Matrix44.scale(2.0, 0.5, 1), Matrix44.z_rotate(0.4), Matrix44.translate(3, -1, "
          "0))\n";
    // The third case has its end parameter below its start, so it wraps past a full turn: from 5
    // to 1 + 2 pi, with its middle at about 6.14 instead of 3.
    for (auto& c : cases)
        py << "e=ConstructionEllipse(center=(" << c.cx << "," << c.cy << "),major_axis=(" << c.mx << ","
           << c.my << "),ratio=" << c.ratio << ",start_param=" << c.s << ",end_param=" << c.e << ")\n"
           << "ps=list(e.vertices([" << c.s << "," << (c.s + (c.e < c.s ? c.e + 2 * M_PI : c.e)) / 2 << ","
           << c.e << "]))\n"
           << "e.transform(m)\n"
           << "t=[e.start_point, e.end_point]\n"
           << "print(' '.join('%.12f %.12f'%(p.x,p.y) for p in ps+t), '%.12f %.12f'%(e.major_axis.magnitude, "
              "e.minor_axis.magnitude))\n";
    std::istringstream out(runPython(py.str()));
    // Our matrix for ezdxf's chain (applied left to right to row vectors).
    GcGeMatrix2d m =
        GcGeMatrix2d::translation({3, -1}) * GcGeMatrix2d::rotation(0.4) * GcGeMatrix2d::scaling(2, 0.5);
    for (auto& c : cases) {
        // Two numbers each for the start, middle and end, then for the two transformed ends (from
        // index 6), and last the two transformed radii (10 and 11).
        double v[12];
        for (double& x : v)
            ASSERT_TRUE(out >> x);
        GcGeVector2d major(c.mx, c.my);
        // The minor axis is the major one turned by a right angle, with its length scaled by the
        // ratio: (3, 3) and 0.3 give radii of about 4.243 and 1.273.
        GcGeEllipArc2d e({c.cx, c.cy}, major, major.perpVector(), major.length(), major.length() * c.ratio,
                         c.s, c.e);
        GcGeInterval iv;
        e.getInterval(iv);
        GcGePoint2d ours[] = {e.startPoint(), e.evalPoint((iv.lowerBound() + iv.upperBound()) / 2),
                              e.endPoint()};
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(ours[i].distanceTo({v[2 * i], v[2 * i + 1]}), 1e-9) << "point " << i;
        // ezdxf finds the transformed ellipse's parameters to about 1e-6 (ours are exact,
        // see TransformAndInverseGiveBackTheCurve): compare the ends and both radii.
        double len = e.length();
        e.transformBy(m);
        EXPECT_LT(e.startPoint().distanceTo({v[6], v[7]}), 1e-5);
        EXPECT_LT(e.endPoint().distanceTo({v[8], v[9]}), 1e-5);
        // The longer axis can become the shorter one, so the radii are compared by size. In the
        // third case the upright 5 shrinks to 2.5 while the level 4 grows to 8.
        double R = std::max(e.majorRadius(), e.minorRadius()), r = std::min(e.majorRadius(), e.minorRadius());
        EXPECT_NEAR(R, std::max(v[10], v[11]), 1e-9);
        EXPECT_NEAR(r, std::min(v[10], v[11]), 1e-9);
        EXPECT_GT(len, 0);
    }
}

TEST(GcGeCurve, EllipseLengthAgreesWithFineSampling) {
    GcGeEllipArc2d e({0, 0}, {1, 0}, {0, 1}, 5, 1, 0.2, 5.9);
    double sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        sum += e.evalPoint(0.2 + 5.7 * i / n).distanceTo(e.evalPoint(0.2 + 5.7 * (i + 1) / n));
    EXPECT_NEAR(e.length(), sum, 1e-7);
}

} // namespace

namespace {

// The shoelace area of many sample points closed by their chord.
double sampledArea(const GcGeCurve2d& c, double s, double e) {
    const int n = 200000;
    double twice = 0;
    GcGePoint2d prev = c.evalPoint(s);
    for (int k = 1; k <= n; ++k) {
        const GcGePoint2d p = c.evalPoint(s + (e - s) * k / n);
        // Each term is twice the signed area of the triangle formed with the origin; the parts
        // outside the outline cancel once the loop is closed.
        twice += prev.x * p.y - p.x * prev.y;
        prev = p;
    }
    const GcGePoint2d first = c.evalPoint(s);
    twice += prev.x * first.y - first.x * prev.y;
    // Dropping the sign makes the result the same for either direction of travel, as the reversed
    // interval in the test below needs.
    return std::fabs(twice) / 2;
}

} // namespace

// Every bounded kind, over its whole interval and over a part of it, agrees
// with the polygon of its sample points closed by the chord.
TEST(CurveArea, AgreesWithTheSampledPolygonForEveryKind) {
    for (const CurvePtr& c : sampleCurves()) {
        GcGeInterval in;
        c->getInterval(in);
        const double lo = in.lowerBound(), hi = in.upperBound();
        // The second interval covers 20 to 70 percent, which for the composite runs from 0.77 on
        // the first line to 2.70 on the arc and so crosses a joint. The third runs backwards and
        // must give the same area as the first.
        for (auto [s, e] :
             {std::pair{lo, hi}, std::pair{lo + (hi - lo) * 0.2, lo + (hi - lo) * 0.7}, std::pair{hi, lo}}) {
            // No area is negative, so a call that returned true without setting the result would
            // fail the comparison.
            double a = -1;
            ASSERT_TRUE(c->area(s, e, a)) << c->gcType();
            EXPECT_NEAR(a, sampledArea(*c, s, e), 1e-6 * std::max(1.0, a)) << c->gcType() << " " << s;
        }
    }
}

TEST(CurveArea, ClosedFormsAndRefusals) {
    double a = -1;
    // The centre is away from the origin, so terms that depend on position must cancel.
    EXPECT_TRUE(GcGeCircArc2d({3, -2}, 2).area(0, 2 * M_PI, a));
    EXPECT_NEAR(a, 4 * M_PI, 1e-12); // a whole circle
    EXPECT_TRUE(GcGeCircArc2d({3, -2}, 2).area(0, M_PI, a));
    EXPECT_NEAR(a, 2 * M_PI, 1e-12); // half of it against its diameter
    EXPECT_TRUE(GcGeEllipArc2d({1, 1}, {0, 1}, {-1, 0}, 3, 1, 0, M_PI / 2).area(0, M_PI / 2, a));
    // A quarter of the ellipse is pi * 3 * 1 / 4, and the triangle between the centre and the two
    // axis ends is 3 * 1 / 2 = 1.5, which leaves about 0.856.
    EXPECT_NEAR(a, 3 * M_PI / 4 - 1.5, 1e-12); // a quarter less its triangle
    std::unique_ptr<GcGeCompositeCurve2d> square(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_TRUE(square->area(0, 4, a));
    EXPECT_NEAR(a, 100, 1e-12);
    EXPECT_TRUE(GcGeLineSeg2d({1, 1}, {5, 3}).area(0, 1, a));
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(GcGeLineSeg2d({1, 1}, {5, 3}).area(0, 2, a)); // beyond the segment
    // An infinite end or a NaN has no finite area to report, so the call must return false.
    EXPECT_FALSE(GcGeRay2d(GcGePoint2d(0, 0), GcGeVector2d(1, 0)).area(0, HUGE_VAL, a));
    EXPECT_FALSE(GcGeLine2d({0, 0}, GcGeVector2d(1, 0)).area(0, std::nan(""), a));
}

TEST(GeVectors, CodirectionalAndSpaceVectors) {
    struct Case {
        GcGeVector2d a, b;
        bool parallel, codirectional;
    };
    // Opposite vectors are parallel but not codirectional, a slope differing by 0.001 is already
    // too much for parallel, and a zero vector is parallel to nothing.
    for (const Case& c : {Case{{1, 0}, {5, 0}, true, true}, Case{{1, 0}, {-5, 0}, true, false},
                          Case{{1, 1}, {1, 1.001}, false, false}, Case{{0, 0}, {1, 0}, false, false}}) {
        EXPECT_EQ(c.a.isParallelTo(c.b), c.parallel) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.isCodirectionalTo(c.b), c.codirectional) << c.b.x;
    }
    const GcGeVector3d x = GcGeVector3d::kXAxis, y = GcGeVector3d::kYAxis, z = GcGeVector3d::kZAxis;
    EXPECT_TRUE(x.crossProduct(y).isEqualTo(z));
    EXPECT_TRUE(z.crossProduct(x).isEqualTo(y));
    EXPECT_TRUE(GcGeVector3d(0, 0, -3).isParallelTo(z));
    EXPECT_FALSE(GcGeVector3d(0, 0, -3).isCodirectionalTo(z));
    EXPECT_TRUE(GcGeVector3d(0, 0, 3).isCodirectionalTo(z));
    EXPECT_FALSE(GcGeVector3d(1, 0, 0).isParallelTo(z));
    // The length is 5, so the components become 3 / 5 and 4 / 5.
    EXPECT_TRUE(GcGeVector3d(0, 3, 4).normal().isEqualTo({0, 0.6, 0.8}));
    EXPECT_TRUE(GcGeVector3d().isZeroLength());
    EXPECT_TRUE(GcGeVector3d().normal().isZeroLength()); // stays as it is
    const GcGePoint3d p(1, 2, 3);
    EXPECT_TRUE((p + GcGeVector3d(1, 1, 1)).isEqualTo({2, 3, 4}));
    EXPECT_DOUBLE_EQ(p.distanceTo(GcGePoint3d::kOrigin), std::sqrt(14.0));
}
