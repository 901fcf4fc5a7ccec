/*
 * Compares the arc's parameters and sampled points with values worked out from the geometry, and
 * checks how a contour takes an arc. The points are read through getPoints, which does not fill
 * the arc's cache, so in these tests they are computed from the parameters each time. That makes
 * the transformation test a check of the new centre, normal, radius, angles and direction rather
 * than of moved cached points.
 */
#include "gl/gl_testing.h"
#include "gl/glarc.h"
#include "gl/gltess.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using gltest::expectNear;
using gltest::pi;

// The first two cases differ only in the bulge's sign: centre and angles stay the same, and the
// direction alone decides which half is traversed.
TEST(GLArc, BulgeConstructorTable) {
    struct Case {
        GLVector p, q;
        double bulge;
        GLVector centre;
        double radius, start, end;
        int direction;
        GLVector middle; // point 16 of 32 lies near the arc's middle
    } cases[] = {
        // clang-format off
        {{1, 0, 0}, {-1, 0, 0}, 1.0, {0, 0, 0}, 1.0, 0.0, pi, GLArc::directionCCW, {0, 1, 0}},
        {{1, 0, 0}, {-1, 0, 0}, -1.0, {0, 0, 0}, 1.0, 0.0, pi, GLArc::directionCW, {0, -1, 0}},
        {{1, 0, 0}, {0, 1, 0}, std::tan(pi / 8), {0, 0, 0}, 1.0, 0.0, pi / 2, GLArc::directionCCW,
         {std::sqrt(0.5), std::sqrt(0.5), 0}},
        // A flat arc: counter-clockwise from left to right, it dips below the chord.
        {{0, 0, 0}, {2, 0, 0}, 0.1, {1, 4.95, 0}, std::hypot(1, 4.95), std::atan2(-4.95, -1) + 2 * pi,
         std::atan2(-4.95, 1) + 2 * pi, GLArc::directionCCW, {1, 4.95 - std::hypot(1, 4.95), 0}},
        // clang-format on
    };
    for (const Case& c : cases) {
        GLArc arc(c.p, c.q, c.bulge, 7, 32);
        SCOPED_TRACE(c.bulge);
        expectNear(arc.centre(), c.centre, 1e-12);
        EXPECT_NEAR(arc.radius(), c.radius, 1e-12);
        EXPECT_NEAR(arc.startAngle(), c.start, 1e-12);
        EXPECT_NEAR(arc.endAngle(), c.end, 1e-12);
        EXPECT_EQ(arc.direction(), c.direction);
        EXPECT_EQ(arc.getColor(), 7);
        GLArray<GLVector> pts(0, 10);
        arc.getPoints(pts);
        ASSERT_EQ(pts.count(), 32u);
        expectNear(pts[0], c.p);
        expectNear(pts[31], c.q);
        // With 32 points none falls on the middle, so the two around it are averaged. The average
        // lies slightly inside the arc: for the unit semicircle by 1 - cos(pi / 62), about 0.0013,
        // hence the wide tolerance.
        GLVector mid = pts[15];
        mid += pts[16];
        expectNear(GLVector(mid.x / 2, mid.y / 2, 0), c.middle, 0.01);
        for (std::uint32_t i = 0; i < pts.count(); ++i)
            EXPECT_NEAR(GLVector::distance(pts[i], arc.centre()), arc.radius(), 1e-9);
    }
}

// From 3 pi / 2 to pi / 2 the raw span is -pi, and one added turn makes it pi, so the arc runs
// through angle 0. The end points have x near 0 and are left out of the sign check.
TEST(GLArc, CentreConstructorWrapsTheSpan) {
    double r = 2, s = 3 * pi / 2, e = pi / 2;
    GLArc arc(GLVector(0, 0, 0), r, s, e, 1, 32);
    GLArray<GLVector> pts(0, 10);
    arc.getPoints(pts);
    ASSERT_EQ(pts.count(), 32u);
    expectNear(pts[0], {0, -2, 0});
    expectNear(pts[31], {0, 2, 0});
    for (std::uint32_t i = 1; i < 31; ++i)
        EXPECT_GT(pts[i].x, 0.0);
    // A full circle (start = end) is traversed once from the start angle.
    double a = 0.5;
    GLArc full(GLVector(1, 1, 0), r, a, a, 1, 9);
    // Nine points make eight steps of pi / 4, so point 4 is half a turn from the start, opposite
    // point 0.
    full.getPoints(pts);
    expectNear(pts[0], pts[8]);
    expectNear(pts[4], {1 - 2 * std::cos(0.5), 1 - 2 * std::sin(0.5), 0});
}

// A transformed arc must pass through the transformed points of the original:
// rotations give arbitrary normals, a mirror flips the direction.
TEST(GLArc, TransformMatchesTransformedPoints) {
    GLMatrix rotX, rotY, mirror, scaled, moved;
    rotX.setRotationX(0.7);
    rotY.setRotationY(-1.2);
    mirror.setScaleX(-1);
    scaled.setScaleX(3);
    scaled.setScaleY(3);
    // Element 10 is the z scale; with it the scaling is uniform.
    scaled[10] = 3;
    moved.setTranslation({5, -2, 1});
    GLMatrix combo = GLMatrix::product(GLMatrix::product(rotX, moved), rotY);
    const GLMatrix* matrices[] = {&rotX, &rotY, &mirror, &scaled, &moved, &combo};
    for (const GLMatrix* m : matrices) {
        // The bulge -2.5 gives an arc longer than a semicircle, about 4.76 radians clockwise.
        for (double bulge : {1.0, -1.0, 0.4, -2.5}) {
            GLArc original(GLVector(1, 0.5, 0), GLVector(-1, 2, 0), bulge, 0, 32);
            GLArc arc = original;
            arc.transform(*m);
            GLArray<GLVector> a(0, 10), b(0, 10);
            original.getPoints(a);
            arc.getPoints(b);
            ASSERT_EQ(a.count(), b.count());
            for (std::uint32_t i = 0; i < a.count(); ++i) {
                GLVector want = a[i];
                want.transformPoint(*m);
                expectNear(b[i], want, 1e-7);
            }
        }
    }
    GLArc ccw(GLVector(1, 0, 0), GLVector(-1, 0, 0), 1.0, 0, 32);
    ccw.transform(mirror);
    EXPECT_EQ(ccw.direction(), GLArc::directionCW);
}

TEST(GLArc, ExtentsCoverThePoints) {
    GLArc arc(GLVector(1, 0, 0), GLVector(-1, 0, 0), 1.0, 0, 32);
    GLExtents e;
    EXPECT_FALSE(e.isValid());
    arc.getExtents(e);
    ASSERT_TRUE(e.isValid());
    expectNear(e.minimum(), {-1, 0, 0});
    // The box encloses the sampled points, not the true arc. The highest ones lie pi / 62 from the
    // top, at y of about 0.9987, which explains the looser tolerance.
    EXPECT_NEAR(e.maximum().y, 1.0, 2e-3);
    GLExtents one;
    one.addPoint({1, 2, 3});
    EXPECT_TRUE(one.isValid());
    EXPECT_EQ(one.minimum(), one.maximum());
}

TEST(GLContour, AddArc) {
    GLContour c;
    double r = 1, a = 1.0;
    // The end lies just past the start, so no full turn is added; the tiny span is refused and the
    // contour stays empty.
    EXPECT_FALSE(c.addArc(GLArc(GLVector(), r, a, a + 1e-11, 0, 32)));
    EXPECT_EQ(c.points.count(), 0u);
    EXPECT_TRUE(c.addArc(GLArc(GLVector(1, 0, 0), GLVector(-1, 0, 0), 1.0, 0, 32)));
    ASSERT_EQ(c.points.count(), 32u);
    expectNear(c.points[0], {1, 0, 0});
    expectNear(c.points[31], {-1, 0, 0});
}

} // namespace
