/*
 * Tests the vector and matrix arithmetic and the growth rules of the two array templates. Tables
 * with hand-worked results cover the special directions, while loops over many vectors or frames
 * look for rounding trouble and check one operation against another. The matrix tests fix the
 * conventions: in a product the left factor acts first, and a positive angle turns
 * counter-clockwise. The array tests compare capacities as well as contents, so a change of growth
 * policy shows up here.
 */
#include "gl/gl_testing.h"
#include "gl/glarray.h"
#include "gl/glvector.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using gltest::expectNear;
using gltest::pi;

// The same pair, X to Y, gives pi/2 about +Z and 3pi/2 about -Z: the normal picks the direction of
// turning.
TEST(GLVector, AngleToTable) {
    struct Case {
        GLVector from, to, normal;
        double expected;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.0},         {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, pi},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 2},      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 3 * pi / 2},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 3 * pi / 2}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, pi / 2},
    };
    for (const Case& c : cases) {
        double a = c.from.angleTo(c.to, c.normal);
        EXPECT_NEAR(a, c.expected, 1e-12) << c.to.x << "," << c.to.y << " about " << c.normal.z;
        EXPECT_LT(a, 2 * pi);
    }
}

// Rounding must not push the cosine past 1 (acos would give NaN), and a
// nearly clockwise zero angle must not come out as 2pi.
TEST(GLVector, AnglesOfNearlyParallelVectorsStayFinite) {
    for (int i = 1; i < 200; ++i) {
        GLVector v(0.1 * i, 0.3 / i, 0.7 + i);
        GLVector w(v.x * 3.0, v.y * 3.0, v.z * 3.0);
        double a = v.angle(w);
        ASSERT_TRUE(std::isfinite(a)) << i;
        // acos is steep near 1: a cosine too small by 1e-16 already gives an angle of about
        // 1.4e-8, hence the wide tolerance.
        EXPECT_NEAR(a, 0.0, 1e-7);
        // The normal is perpendicular to v. As v x w is mere rounding residue here, its sign may
        // fall either way, so values just above 0 and just below 2pi are both accepted.
        double b = v.angleTo(w, GLVector(-v.y, v.x, 0.0).cross(v));
        EXPECT_TRUE(b < 1e-7 || b > 2 * pi - 1e-7) << b;
        EXPECT_LT(b, 2 * pi);
    }
    GLVector zero;
    EXPECT_TRUE(std::isfinite(zero.angle(GLVector::xAxis)));
}

TEST(GLVector, NormalizeKeepsZeroVectorZero) {
    GLVector z;
    z.normalize();
    EXPECT_EQ(z, GLVector());
    GLVector v(3, 0, 4);
    v.normalize();
    expectNear(v, {0.6, 0, 0.8});
}

TEST(GLVector, CrossResultsAreIndependentValues) {
    // Both results are held at once; if they lived in shared storage, a would turn into b.
    GLVector a = GLVector::xAxis.cross(GLVector::yAxis);
    GLVector b = GLVector::yAxis.cross(GLVector::zAxis);
    expectNear(a, {0, 0, 1});
    expectNear(b, {1, 0, 0});
    GLMatrix t;
    t.setTranslation({1, 2, 3});
    GLMatrix p = GLMatrix::product(t, t);
    GLMatrix q = GLMatrix::product(GLMatrix(), GLMatrix());
    EXPECT_DOUBLE_EQ(p[12], 2.0);
    EXPECT_EQ(q, GLMatrix());
}

TEST(GLVector, ArbitraryAxisTable) {
    struct Case {
        GLVector normal, axis;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}},    {{0, 0, -1}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},    {{0.01, 0.01, 1}, {1, 0, -0.01}}, // below 1/64: (z, 0, -x) normalised
        {{0.02, 0, 1}, {0, 1, 0}},                                   // 0.02 >= 1/64: (-y, x, 0) normalised
    };
    for (const Case& c : cases) {
        GLVector out;
        c.normal.arbitraryAxis(out);
        GLVector want = c.axis;
        want.normalize();
        expectNear(out, want);
    }
}

TEST(GLMatrix, ProductsAndRotations) {
    GLMatrix b;
    b.setRotationZ(0.3);
    b.setTranslation({5, 6, 7});
    GLMatrix a;
    a *= b;
    // Multiplying by 1 and adding zeros is exact, so equality needs no tolerance.
    EXPECT_EQ(a, b);
    // Translation first, then a quarter turn about the origin.
    GLMatrix m;
    m.setTranslation({1, 0, 0});
    GLMatrix r;
    r.setRotationZ(pi / 2);
    m *= r;
    GLVector p(1, 0, 0);
    // (1,0,0) moves to (2,0,0) and then turns to (0,2,0); the opposite order would give (1,1,0).
    expectNear(p.transformPoint(m), {0, 2, 0});
    GLVector d(1, 0, 0);
    expectNear(d.transformDirection(m), {0, 1, 0});
    // Each rotation turns counter-clockwise about its axis.
    GLMatrix rx, ry;
    rx.setRotationX(pi / 2);
    ry.setRotationY(pi / 2);
    GLVector y(0, 1, 0), z(0, 0, 1);
    expectNear(y.transformDirection(rx), {0, 0, 1});
    expectNear(z.transformDirection(ry), {1, 0, 0});
    // The product may take the matrix itself.
    GLMatrix s = r;
    s *= s;
    GLVector q(1, 0, 0);
    expectNear(q.transformDirection(s), {-1, 0, 0});
}

TEST(GLMatrix, AlignFramesTable) {
    GLVector o;
    struct Case {
        GLVector origin, x, y, z, point, expected;
    } cases[] = {
        {{3, 4, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {4, 5, 1}},
        {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 2, 3}, {-1, 2, -3}},
        {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}, {3, 4, 2}},
    };
    // The expected point is the origin plus the point's coordinates times the frame's axes. In the
    // last row, (1,1,1) + 1*(0,0,1) + 2*(1,0,0) + 3*(0,1,0) = (3,4,2).
    for (const Case& c : cases) {
        GLMatrix m;
        GLMatrix::alignFrames(m, o, GLVector::xAxis, GLVector::yAxis, GLVector::zAxis, c.origin, c.x, c.y,
                              c.z);
        GLVector p = c.point;
        expectNear(p.transformPoint(m), c.expected);
    }
}

// For any right-handed frame, the world axes must land on the frame's axes
// (cross-check of the three-angle decomposition against the frame itself).
TEST(GLMatrix, AlignFramesCarriesWorldOntoArbitraryFrames) {
    // The list reaches both branches of arbitraryAxis and, with the normals along X, the case
    // where frameAngles has to take its first angle from Y.
    GLVector normals[] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},    {-1, 0, 0},        {0, 1, 0},
                          {0, -1, 0}, {1, 2, 3},  {-3, 1, 0.5}, {0.01, 0.005, -1}, {0.3, -0.9, -0.2}};
    GLVector origin(2, -1, 5);
    for (GLVector n : normals) {
        n.normalize();
        GLVector x;
        n.arbitraryAxis(x);
        GLVector y = n.cross(x);
        GLMatrix m;
        GLMatrix::alignFrames(m, GLVector(), GLVector::xAxis, GLVector::yAxis, GLVector::zAxis, origin, x, y,
                              n);
        GLVector px(1, 0, 0), py(0, 1, 0), pz(0, 0, 1), p0;
        GLVector ex = origin, ey = origin, ez = origin;
        ex += x;
        ey += y;
        ez += n;
        expectNear(px.transformPoint(m), ex);
        expectNear(py.transformPoint(m), ey);
        expectNear(pz.transformPoint(m), ez);
        expectNear(p0.transformPoint(m), origin);
        // And back: aligning the frame onto the world undoes it.
        GLMatrix back;
        GLMatrix::alignFrames(back, origin, x, y, n, GLVector(), GLVector::xAxis, GLVector::yAxis,
                              GLVector::zAxis);
        GLVector q(0.5, -2, 7);
        GLVector r = q;
        r.transformPoint(m).transformPoint(back);
        expectNear(r, q);
    }
}

TEST(VxArray, GrowthSteps) {
    struct Case {
        // Capacity starts at 8 and doubles up to 8192, then rises by 8192 at a time: the 16385th
        // insertion gives 24576, where doubling would give 32768.
        int inserts;
        int capacity;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {17, 32}, {8192, 8192}, {8193, 16384}, {16385, 24576}};
    for (const Case& c : cases) {
        VxArray<int*> a;
        EXPECT_EQ(a.capacity(), 0);
        // The pointers merely carry numbers and are not dereferenced; counting from 1 keeps the
        // first one from being null.
        for (int i = 0; i < c.inserts; ++i)
            ASSERT_TRUE(a.insertAt(a.count(), reinterpret_cast<int*>(std::intptr_t(i + 1))));
        EXPECT_EQ(a.count(), c.inserts);
        EXPECT_EQ(a.capacity(), c.capacity) << c.inserts;
        EXPECT_EQ(a[c.inserts - 1], reinterpret_cast<int*>(std::intptr_t(c.inserts)));
    }
}

TEST(GLArray, GrowthInsertAndCount) {
    // The arguments are the starting capacity and the growth step, so the eleventh element raises
    // 10 to 20.
    GLArray<int*> p(10, 10);
    for (std::intptr_t i = 0; i < 10; ++i)
        p.insertAt(p.count(), reinterpret_cast<int*>(i + 1));
    EXPECT_EQ(p.capacity(), 10u);
    p.insertAt(p.count(), nullptr);
    EXPECT_EQ(p.capacity(), 20u);
    p.insertAt(0, reinterpret_cast<int*>(99));
    ASSERT_EQ(p.count(), 12u);
    EXPECT_EQ(p[0], reinterpret_cast<int*>(99));
    // The insertion at the front moved the values up by one, so value i now sits at index i.
    for (std::uint32_t i = 1; i <= 10; ++i)
        EXPECT_EQ(p[i], reinterpret_cast<int*>(std::intptr_t(i)));

    GLArray<GLVector> v(0, 10);
    v.setCount(5);
    EXPECT_EQ(v.count(), 5u);
    EXPECT_EQ(v.capacity(), 10u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], GLVector());
    // Slots that already existed keep their contents when the count grows again.
    v[3].set(1, 2, 3);
    v.setCount(2);
    v.setCount(4);
    EXPECT_EQ(v[3], GLVector(1, 2, 3));
}

// Inserting an element of the array itself while it grows must copy it first.
TEST(GLArray, InsertOwnElementWhileGrowing) {
    // With a step of 1 the buffer is replaced again and again while v[0] still refers into it.
    GLArray<GLVector> v(1, 1);
    v.insertAt(0, GLVector(1, 2, 3));
    for (int i = 0; i < 20; ++i)
        v.insertAt(v.count(), v[0]);
    ASSERT_EQ(v.count(), 21u);
    for (std::uint32_t i = 0; i < v.count(); ++i)
        EXPECT_EQ(v[i], GLVector(1, 2, 3));

    GLArray<GLVector> a(1, 10), b(0, 10);
    a.add({1, 0, 0});
    b.add({2, 0, 0});
    b.add({3, 0, 0});
    a.append(b);
    a.append(a);
    ASSERT_EQ(a.count(), 6u);
    // append() grows to the exact need, here 1 + 2 = 3 and then 3 + 3 = 6, without rounding up to
    // the step of 10.
    EXPECT_EQ(a.capacity(), 6u);
    EXPECT_EQ(a[5], GLVector(3, 0, 0));

    GLArray<GLVector> c(0, 10);
    c = a;
    EXPECT_EQ(c.capacity(), 6u);
    EXPECT_EQ(c[4], GLVector(2, 0, 0));
    c.resize(2);
    EXPECT_EQ(c.count(), 2u);
    // Resizing to zero gives up the buffer, so data() becomes null.
    c.resize(0);
    EXPECT_EQ(c.data(), nullptr);
    EXPECT_EQ(c.count(), 0u);
}

} // namespace
