#include "platform/acge/acge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

void expectNear(const AcGePoint3d& a, const AcGePoint3d& b, double eps = 1e-12) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
void expectNear(const AcGeVector3d& a, const AcGeVector3d& b, double eps = 1e-12) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A general affine matrix: rotation about a tilted axis, scale, translation.
AcGeMatrix3d sample() {
    return AcGeMatrix3d::translation({3, -2, 7}) * AcGeMatrix3d::rotation(0.7, {1, 2, 3}, {1, 1, 1}) *
           AcGeMatrix3d::scaling(2.5, {0, 4, 0});
}

TEST(AcGe, InverseGivesBackTheInput) {
    AcGeMatrix3d m = sample();
    AcGeMatrix3d inv = m.inverse();
    EXPECT_TRUE((m * inv).isEqualTo(AcGeMatrix3d::kIdentity));
    EXPECT_TRUE((inv * m).isEqualTo(AcGeMatrix3d::kIdentity));
    const AcGePoint3d pts[] = {{0, 0, 0}, {1, 2, 3}, {-1e4, 5e3, 0.25}};
    for (const auto& p : pts)
        expectNear(AcGePoint3d(p).transformBy(m).transformBy(inv), p, 1e-9);
    EXPECT_NEAR(m.det(), 2.5 * 2.5 * 2.5, 1e-12);
}

TEST(AcGe, SingularMatrixIsDetectedAndNotInverted) {
    AcGeMatrix3d flat = AcGeMatrix3d::scaling(1);
    flat.entry[2][2] = 0;
    EXPECT_TRUE(flat.isSingular());
    EXPECT_TRUE(flat.inverse().isEqualTo(flat));
    EXPECT_FALSE(sample().isSingular());
}

TEST(AcGe, VectorsIgnoreTranslationPointsDoNot) {
    AcGeMatrix3d t = AcGeMatrix3d::translation({5, 6, 7});
    expectNear(AcGeVector3d(1, 2, 3).transformBy(t), {1, 2, 3});
    expectNear(AcGePoint3d(1, 2, 3).transformBy(t), {6, 8, 10});
}

TEST(AcGe, RotationFollowsTheRightHandRule) {
    expectNear(AcGeVector3d(1, 0, 0).rotateBy(pi / 2, AcGeVector3d::kZAxis), {0, 1, 0});
    expectNear(AcGeVector3d(0, 1, 0).rotateBy(pi / 2, AcGeVector3d::kXAxis), {0, 0, 1});
    // About a tilted axis: the axis stays, the length stays, a full turn returns.
    AcGeVector3d axis(1, 1, 1), v(2, -1, 0.5);
    expectNear(AcGeVector3d(axis).rotateBy(1.1, axis), axis);
    EXPECT_NEAR(AcGeVector3d(v).rotateBy(1.1, axis).length(), v.length(), 1e-12);
    expectNear(AcGeVector3d(v).rotateBy(2 * pi, axis), v);
    // Rotation about a centre keeps the centre.
    expectNear(AcGePoint3d(1, 1, 0).transformBy(AcGeMatrix3d::rotation(0.3, {0, 0, 1}, {1, 1, 0})),
               {1, 1, 0});
}

TEST(AcGe, AlignCoordSysCarriesOneSystemOntoTheOther) {
    AcGePoint3d o1(1, 2, 3), o2(-4, 0, 9);
    AcGeVector3d x1 = AcGeVector3d(1, 1, 0).normal(), y1 = AcGeVector3d(-1, 1, 0).normal(), z1(0, 0, 1);
    AcGeVector3d x2(0, 0, 2), y2(0, 2, 0), z2(-2, 0, 0);
    AcGeMatrix3d m = AcGeMatrix3d::alignCoordSys(o1, x1, y1, z1, o2, x2, y2, z2);
    expectNear(AcGePoint3d(o1).transformBy(m), o2);
    expectNear(AcGeVector3d(x1).transformBy(m), x2);
    expectNear(AcGeVector3d(y1).transformBy(m), y2);
    expectNear(AcGeVector3d(z1).transformBy(m), z2);
    // Local coordinates are kept: o1 + a x1 + b y1 + c z1 goes to o2 + a x2 + b y2 + c z2.
    AcGePoint3d p = o1 + x1 * 3 + y1 * -2 + z1 * 0.5;
    expectNear(p.transformBy(m), o2 + x2 * 3 + y2 * -2 + z2 * 0.5);
    // Its reverse is its inverse.
    AcGeMatrix3d back = AcGeMatrix3d::alignCoordSys(o2, x2, y2, z2, o1, x1, y1, z1);
    EXPECT_TRUE((m * back).isEqualTo(AcGeMatrix3d::kIdentity));
    // Dependent source axes cannot be aligned.
    EXPECT_FALSE(AcGeMatrix3d::alignable({1, 0, 0}, {2, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(AcGeMatrix3d::alignable({1, 0, 0}, {0, 1, 0}, {0, 0, 0}));
    EXPECT_TRUE(AcGeMatrix3d::alignCoordSys(o1, {1, 0, 0}, {2, 0, 0}, z1, o2, x2, y2, z2)
                    .isEqualTo(AcGeMatrix3d::kIdentity));
}

TEST(AcGe, PlaneToWorldFollowsTheArbitraryAxisRule) {
    struct Case {
        AcGeVector3d normal, xAxis;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {-1, 0, 0}},
        // Just inside the 1/64 limit: Wy x N.
        {{0.01, 0.01, 1}, AcGeVector3d(0, 1, 0).crossProduct(AcGeVector3d(0.01, 0.01, 1).normal()).normal()},
    };
    for (const auto& c : cases) {
        AcGeMatrix3d m = AcGeMatrix3d::planeToWorld(c.normal);
        expectNear(AcGeVector3d(1, 0, 0).transformBy(m), c.xAxis);
        expectNear(AcGeVector3d(0, 0, 1).transformBy(m), c.normal.normal());
        // A rotation: its inverse is its transpose and it keeps lengths.
        EXPECT_NEAR(m.det(), 1.0, 1e-12);
        EXPECT_NEAR(AcGeVector3d(3, 4, 12).transformBy(m).length(), 13.0, 1e-12);
    }
}

TEST(AcGe, AngleOnPlaneIsMeasuredFromTheFirstAxis) {
    AcGePlane xy;
    EXPECT_NEAR(AcGeVector3d(0, 1, 0).angleOnPlane(xy), pi / 2, 1e-15);
    EXPECT_NEAR(AcGeVector3d(0, -1, 5).angleOnPlane(xy), 3 * pi / 2, 1e-15); // projected first
    EXPECT_EQ(AcGeVector3d(1, 0, 0).angleOnPlane(xy), 0.0);
    EXPECT_EQ(AcGeVector3d(0, 0, 1).angleOnPlane(xy), 0.0); // no projection
    // The plane of a normal: angles count from its arbitrary X axis about the normal.
    AcGePlane p;
    AcGeVector3d n(1, 0, 0);
    p.transformBy(AcGeMatrix3d::planeToWorld(n));
    expectNear(p.normal(), n);
    EXPECT_NEAR(AcGeVector3d(0, 0, 1).angleOnPlane(p), pi / 2, 1e-15); // X axis (0,1,0), Y axis (0,0,1)
    for (double a : {0.1, 1.0, 3.0, 4.0, 6.2}) {
        AcGeVector3d v = AcGeVector3d(0, 1, 0).rotateBy(a, n);
        EXPECT_NEAR(v.angleOnPlane(p), a, 1e-12) << a;
    }
}

TEST(AcGe, ToleranceComparisonsAndNormalisation) {
    AcGeTol tol;
    tol.setEqualPoint(1e-11);
    tol.setEqualVector(1e-14);
    EXPECT_TRUE(AcGePoint3d(1, 1, 1).isEqualTo({1 + 5e-12, 1, 1}, tol));
    EXPECT_FALSE(AcGePoint3d(1, 1, 1).isEqualTo({1 + 5e-11, 1, 1}, tol));
    EXPECT_TRUE(AcGeVector3d(0, 0, 1).isEqualTo({0, 0, 1 + 5e-15}, tol));
    EXPECT_FALSE(AcGeVector3d(0, 0, 1).isEqualTo({0, 0, 1 + 5e-14}, tol));
    expectNear(AcGeVector3d(0, 3, 4).normal(), {0, 0.6, 0.8});
    expectNear(AcGeVector3d(0, 0, 0).normal(), {0, 0, 0}); // no NaN
}

} // namespace
