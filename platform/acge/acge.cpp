/*
 * Implements vector, point, plane and 4x4 matrix arithmetic for 3D geometry. Matrices act on
 * column vectors: the axes sit in columns 0 to 2, the translation in column 3, and in a product A
 * * B the right factor B acts first. The setTo functions overwrite the matrix and return it, while
 * their static counterparts do the same on a fresh one. Coordinate-system alignment and rotation
 * both assemble their matrix through frame().
 */
#include "platform/acge/acge.h"

#include <algorithm>
#include <utility>

AcGeTol AcGeContext::gTol;

const AcGeVector3d AcGeVector3d::kIdentity(0, 0, 0);
const AcGeVector3d AcGeVector3d::kXAxis(1, 0, 0);
const AcGeVector3d AcGeVector3d::kYAxis(0, 1, 0);
const AcGeVector3d AcGeVector3d::kZAxis(0, 0, 1);
const AcGePoint3d AcGePoint3d::kOrigin(0, 0, 0);
const AcGeMatrix3d AcGeMatrix3d::kIdentity;
const AcGePlane AcGePlane::kXYPlane;

namespace {
constexpr double twoPi = 6.283185307179586476925;
}

// A vector no longer than the tolerance comes back unchanged, so the result is not guaranteed to
// have unit length. Otherwise (3,0,4), of length 5, gives (0.6,0,0.8).
AcGeVector3d AcGeVector3d::normal(const AcGeTol& tol) const {
    double len = length();
    if (len <= tol.equalVector())
        return *this;
    return {x / len, y / len, z / len};
}

// Rodrigues' rotation formula about the unit axis.
AcGeVector3d& AcGeVector3d::rotateBy(double angle, const AcGeVector3d& axis) {
    double len = axis.length();
    if (len == 0.0)
        return *this;
    // Scaled by hand because normal() would return a very short axis unscaled; here only an
    // exactly zero axis means no rotation.
    AcGeVector3d k = axis * (1.0 / len);
    double c = std::cos(angle), s = std::sin(angle);
    AcGeVector3d v = *this;
    *this = v * c + k.crossProduct(v) * s + k * (k.dotProduct(v) * (1.0 - c));
    return *this;
}

AcGeVector3d& AcGeVector3d::transformBy(const AcGeMatrix3d& m) {
    const auto& e = m.entry;
    // The copy is needed because x is overwritten before y and z are computed from it. Column 3 is
    // left out: a direction does not move with a translation.
    AcGeVector3d v = *this;
    x = e[0][0] * v.x + e[0][1] * v.y + e[0][2] * v.z;
    y = e[1][0] * v.x + e[1][1] * v.y + e[1][2] * v.z;
    z = e[2][0] * v.x + e[2][1] * v.y + e[2][2] * v.z;
    return *this;
}

// Projects the vector onto the plane and measures counter-clockwise from axis1 about the normal,
// in the range 0 up to but excluding two pi. The projection relies on a unit normal. On the XY
// plane with axis1 along X, (0,-1,0) gives -pi/2 from atan2 and so 3pi/2.
double AcGeVector3d::angleOnPlane(const AcGePlanarEnt& plane) const {
    AcGeVector3d n = plane.normal();
    AcGeVector3d p = *this - n * dotProduct(n);
    AcGeVector3d u = plane.axis1();
    // axis1 is made perpendicular to the normal and of unit length, so that u and w form an
    // orthonormal pair for atan2.
    u = (u - n * u.dotProduct(n)).normal();
    AcGeVector3d w = n.crossProduct(u);
    double a = std::atan2(p.dotProduct(w), p.dotProduct(u));
    if (a < 0)
        a += twoPi;
    // A tiny negative angle plus two pi can round to two pi itself, which is folded back to 0.
    return a >= twoPi ? 0.0 : a;
}

AcGePoint3d& AcGePoint3d::transformBy(const AcGeMatrix3d& m) {
    const auto& e = m.entry;
    AcGePoint3d p = *this;
    double w = e[3][0] * p.x + e[3][1] * p.y + e[3][2] * p.z + e[3][3];
    x = e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3];
    y = e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3];
    z = e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3];
    // Only a projective bottom row makes w differ from 1. A w of 0 cannot be divided by, so the
    // coordinates then stay undivided.
    if (w != 1.0 && w != 0.0) {
        x /= w;
        y /= w;
        z /= w;
    }
    return *this;
}

AcGeMatrix3d& AcGeMatrix3d::setToIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            entry[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

bool AcGeMatrix3d::isEqualTo(const AcGeMatrix3d& m, const AcGeTol& tol) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(entry[r][c] - m.entry[r][c]) > tol.equalVector())
                return false;
    return true;
}

AcGeMatrix3d AcGeMatrix3d::operator*(const AcGeMatrix3d& m) const {
    // Collected in a separate matrix, so either operand may also be the target of the assignment.
    AcGeMatrix3d out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += entry[r][k] * m.entry[k][c];
            out.entry[r][c] = s;
        }
    return out;
}

// Determinant by Gaussian elimination with partial pivoting.
double AcGeMatrix3d::det() const {
    double a[4][4];
    std::copy(&entry[0][0], &entry[0][0] + 16, &a[0][0]);
    double d = 1.0;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The pivot is the largest entry left in the column, so zero here means the whole
        // remainder is zero and the matrix is singular.
        if (a[p][c] == 0.0)
            return 0.0;
        if (p != c) {
            for (int k = 0; k < 4; ++k)
                std::swap(a[p][k], a[c][k]);
            // Each row swap flips the sign of the determinant.
            d = -d;
        }
        d *= a[c][c];
        for (int r = c + 1; r < 4; ++r) {
            double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    return d;
}

// Unlike alignable(), this depends on scale: a uniform scaling by 0.001 has determinant 1e-9, and
// that raw value is compared with the tolerance.
bool AcGeMatrix3d::isSingular(const AcGeTol& tol) const {
    return std::fabs(det()) <= tol.equalVector();
}

// Gauss-Jordan elimination on the matrix with the identity beside it: once the left half is
// reduced to the identity, the right half holds the inverse.
AcGeMatrix3d AcGeMatrix3d::inverse() const {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = entry[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // A singular matrix is returned as it is, with no error signal, so callers must test
        // beforehand, as setToAlignCoordSys does.
        if (a[p][c] == 0.0)
            return *this;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        // Taken before the loop, which turns a[c][c] itself into 1; f below is copied for the same
        // reason.
        double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0)
                continue;
            double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    AcGeMatrix3d out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.entry[r][c] = a[r][c + 4];
    return out;
}

namespace {
// The matrix whose columns are the three axes and the origin.
AcGeMatrix3d frame(const AcGePoint3d& o, const AcGeVector3d& x, const AcGeVector3d& y,
                   const AcGeVector3d& z) {
    // Only the top three rows are filled; the bottom row stays as the default constructor leaves
    // it.
    AcGeMatrix3d m;
    for (int r = 0; r < 3; ++r) {
        m.entry[r][0] = x[r];
        m.entry[r][1] = y[r];
        m.entry[r][2] = z[r];
        m.entry[r][3] = o[r];
    }
    return m;
}
} // namespace

bool AcGeMatrix3d::alignable(const AcGeVector3d& xAxis, const AcGeVector3d& yAxis, const AcGeVector3d& zAxis,
                             const AcGeTol& tol) {
    // The volume of the axes against the product of their lengths: scale-free.
    double lengths = xAxis.length() * yAxis.length() * zAxis.length();
    // Guards the division below. Perpendicular axes of lengths 2, 3 and 4 give 24 / 24 = 1,
    // coplanar ones give 0.
    if (lengths == 0.0)
        return false;
    return std::fabs(xAxis.dotProduct(yAxis.crossProduct(zAxis))) / lengths > tol.equalVector();
}

// to-frame * inverse(from-frame): world -> from's coordinates -> world from to's axes.
AcGeMatrix3d& AcGeMatrix3d::setToAlignCoordSys(const AcGePoint3d& fromOrigin, const AcGeVector3d& fromXAxis,
                                               const AcGeVector3d& fromYAxis, const AcGeVector3d& fromZAxis,
                                               const AcGePoint3d& toOrigin, const AcGeVector3d& toXAxis,
                                               const AcGeVector3d& toYAxis, const AcGeVector3d& toZAxis) {
    // Only the from-axes are tested, since only their frame is inverted. Unusable ones yield the
    // identity.
    if (!alignable(fromXAxis, fromYAxis, fromZAxis))
        return setToIdentity();
    AcGeMatrix3d from = frame(fromOrigin, fromXAxis, fromYAxis, fromZAxis);
    *this = frame(toOrigin, toXAxis, toYAxis, toZAxis) * from.inverse();
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::alignCoordSys(const AcGePoint3d& fromOrigin, const AcGeVector3d& fromXAxis,
                                         const AcGeVector3d& fromYAxis, const AcGeVector3d& fromZAxis,
                                         const AcGePoint3d& toOrigin, const AcGeVector3d& toXAxis,
                                         const AcGeVector3d& toYAxis, const AcGeVector3d& toZAxis) {
    AcGeMatrix3d m;
    return m.setToAlignCoordSys(fromOrigin, fromXAxis, fromYAxis, fromZAxis, toOrigin, toXAxis, toYAxis,
                                toZAxis);
}

// The arbitrary axis rule of DXF: it derives a repeatable X axis from the normal alone. Normal
// (0,0,1) is within 1/64 of world Z, so Y x n gives (1,0,0); normal (1,0,0) takes Z x n and gives
// (0,1,0). Changing the limit would turn the plane coordinates of normals near it.
AcGeVector3d arbitraryXAxis(const AcGeVector3d& normal) {
    AcGeVector3d n = normal.normal();
    constexpr double limit = 1.0 / 64.0;
    AcGeVector3d ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit)
                          ? AcGeVector3d::kYAxis.crossProduct(n)
                          : AcGeVector3d::kZAxis.crossProduct(n);
    return ax.normal();
}

AcGeMatrix3d& AcGeMatrix3d::setToPlaneToWorld(const AcGeVector3d& normal) {
    AcGeVector3d n = normal.normal();
    AcGeVector3d ax = arbitraryXAxis(n);
    AcGeVector3d ay = n.crossProduct(ax).normal();
    *this = frame(AcGePoint3d::kOrigin, ax, ay, n);
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::planeToWorld(const AcGeVector3d& normal) {
    AcGeMatrix3d m;
    return m.setToPlaneToWorld(normal);
}

AcGeMatrix3d& AcGeMatrix3d::setToTranslation(const AcGeVector3d& v) {
    setToIdentity();
    entry[0][3] = v.x;
    entry[1][3] = v.y;
    entry[2][3] = v.z;
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::translation(const AcGeVector3d& v) {
    AcGeMatrix3d m;
    return m.setToTranslation(v);
}

AcGeMatrix3d& AcGeMatrix3d::setToRotation(double angle, const AcGeVector3d& axis, const AcGePoint3d& center) {
    AcGeVector3d x = AcGeVector3d::kXAxis, y = AcGeVector3d::kYAxis, z = AcGeVector3d::kZAxis;
    x.rotateBy(angle, axis);
    y.rotateBy(angle, axis);
    z.rotateBy(angle, axis);
    *this = frame(AcGePoint3d::kOrigin, x, y, z);
    // Keep the centre fixed: t = c - R c.
    AcGeVector3d c = center.asVector();
    // The translation is still zero here, so the product is the pure rotation R c. Half a turn
    // about Z around (1,0,0) gives R c = (-1,0,0) and t = (2,0,0), which brings the centre back to
    // (1,0,0).
    AcGeVector3d t = c - (*this * c);
    entry[0][3] = t.x;
    entry[1][3] = t.y;
    entry[2][3] = t.z;
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::rotation(double angle, const AcGeVector3d& axis, const AcGePoint3d& center) {
    AcGeMatrix3d m;
    return m.setToRotation(angle, axis, center);
}

AcGeMatrix3d& AcGeMatrix3d::setToScaling(double scale, const AcGePoint3d& center) {
    setToIdentity();
    for (int r = 0; r < 3; ++r) {
        entry[r][r] = scale;
        // Keeps the centre fixed: scale 2 about x = 3 gives a translation of -3, and 3 * 2 - 3 =
        // 3.
        entry[r][3] = center[r] * (1.0 - scale);
    }
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::scaling(double scale, const AcGePoint3d& center) {
    AcGeMatrix3d m;
    return m.setToScaling(scale, center);
}

AcGeEntity3d& AcGePlanarEnt::transformBy(const AcGeMatrix3d& m) {
    // The origin moves as a point, with translation, while the axes turn as directions and keep
    // whatever length the matrix gives them.
    origin_.transformBy(m);
    axis1_.transformBy(m);
    axis2_.transformBy(m);
    return *this;
}
