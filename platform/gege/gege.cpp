// Basic types of the 2D geometry library.
#include "platform/gege/gege.h"

// Holds the arithmetic for plane and space vectors, affine matrices of the plane and axis-parallel
// boxes. Matrices act on column vectors, so in a product the right-hand factor takes effect first;
// transforms about a centre or a line rely on this and put a linear part between two translations.
// The tolerance defined here is the default argument of the comparisons and of normal(), so
// changing it changes their results wherever the caller passes none.
GcGeTol GcGeContext::gTol;

const GcGeVector2d GcGeVector2d::kIdentity(1, 1);
const GcGeVector2d GcGeVector2d::kXAxis(1, 0);
const GcGeVector2d GcGeVector2d::kYAxis(0, 1);
const GcGePoint2d GcGePoint2d::kOrigin(0, 0);
const GcGeVector3d GcGeVector3d::kIdentity(1, 1, 1);
const GcGeVector3d GcGeVector3d::kXAxis(1, 0, 0);
const GcGeVector3d GcGeVector3d::kYAxis(0, 1, 0);
const GcGeVector3d GcGeVector3d::kZAxis(0, 0, 1);
const GcGePoint3d GcGePoint3d::kOrigin(0, 0, 0);
const GcGeMatrix2d GcGeMatrix2d::kIdentity;

GcGeVector2d GcGeVector2d::normal(const GcGeTol& tol) const {
    double l = length();
    // The separate zero test still prevents a division by zero when the tolerance is negative. A
    // vector (3, 4) has length 5 and gives (0.6, 0.8).
    if (l <= tol.equalVector() || l == 0)
        return *this;
    return {x / l, y / l};
}

double GcGeVector2d::angle() const {
    double a = std::atan2(y, x);
    // atan2 is negative below the X axis, so a full turn is added there: (0, -1) gives -pi/2,
    // which becomes 3pi/2.
    return a < 0 ? a + 2 * M_PI : a;
}

double GcGeVector2d::angleTo(const GcGeVector2d& v) const {
    // Cross and dot product both carry the factor |this| * |v|, which cancels in atan2, so neither
    // vector needs to be normalised first.
    return std::atan2(crossProduct(v), dotProduct(v));
}

GcGeVector2d& GcGeVector2d::rotateBy(double a) {
    double c = std::cos(a), s = std::sin(a);
    // Both results are computed before either is stored, because ny still needs the old x.
    double nx = x * c - y * s, ny = x * s + y * c;
    x = nx, y = ny;
    return *this;
}

bool GcGeVector2d::isParallelTo(const GcGeVector2d& v, const GcGeTol& tol) const {
    double l = length() * v.length();
    if (l == 0)
        return false;
    // Dividing by both lengths leaves the absolute sine of the angle, so the test doesn't depend
    // on scale and opposite vectors also count as parallel.
    return std::fabs(crossProduct(v)) / l <= tol.equalVector();
}

GcGeVector3d GcGeVector3d::normal(const GcGeTol& tol) const {
    const double l = length();
    if (l <= tol.equalVector() || l == 0)
        return *this;
    return {x / l, y / l, z / l};
}

bool GcGeVector3d::isParallelTo(const GcGeVector3d& v, const GcGeTol& tol) const {
    const double l = length() * v.length();
    if (l == 0)
        return false;
    return crossProduct(v).length() / l <= tol.equalVector();
}

GcGeVector2d& GcGeVector2d::transformBy(const GcGeMatrix2d& m) {
    double nx = m.entry[0][0] * x + m.entry[0][1] * y;
    double ny = m.entry[1][0] * x + m.entry[1][1] * y;
    x = nx, y = ny;
    return *this;
}

GcGePoint2d& GcGePoint2d::transformBy(const GcGeMatrix2d& m) {
    double nx = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2];
    double ny = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2];
    x = nx, y = ny;
    return *this;
}

GcGePoint2d& GcGePoint2d::rotateBy(double a, const GcGePoint2d& about) {
    GcGeVector2d v = *this - about;
    v.rotateBy(a);
    return *this = about + v;
}

bool GcGeMatrix2d::isIdentity(const GcGeTol& tol) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(entry[i][j] - (i == j ? 1.0 : 0.0)) > tol.equalVector())
                return false;
    return true;
}

GcGeMatrix2d GcGeMatrix2d::operator*(const GcGeMatrix2d& m) const {
    // The product goes into a separate matrix, so the operands stay intact while they are read and
    // postMultBy can assign the result over its own operand.
    GcGeMatrix2d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += entry[i][k] * m.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

GcGeMatrix2d GcGeMatrix2d::inverse(bool* ok) const {
    double d = det();
    // Only an exactly zero or non-finite determinant is refused, unlike isSingular: a uniform
    // scale of 1e-6 has determinant 1e-12, singular at the default tolerance, yet it is inverted
    // here.
    if (d == 0 || !std::isfinite(d)) {
        if (ok)
            *ok = false;
        return GcGeMatrix2d();
    }
    GcGeMatrix2d r;
    r.entry[0][0] = entry[1][1] / d;
    r.entry[0][1] = -entry[0][1] / d;
    r.entry[1][0] = -entry[1][0] / d;
    r.entry[1][1] = entry[0][0] / d;
    // The inverse translation is minus the inverted linear part times the old translation, so the
    // four entries above must be filled first. Scaling by 2 with an X shift of 6 gives 0.5 and -3.
    r.entry[0][2] = -(r.entry[0][0] * entry[0][2] + r.entry[0][1] * entry[1][2]);
    r.entry[1][2] = -(r.entry[1][0] * entry[0][2] + r.entry[1][1] * entry[1][2]);
    if (ok)
        *ok = true;
    return r;
}

bool GcGeMatrix2d::isConformal(const GcGeTol& tol) const {
    // The columns are the images of the X and Y axes; angles are kept when these are equally long
    // and perpendicular. Both tests scale the tolerance by the lengths, so the overall size of the
    // matrix doesn't matter.
    GcGeVector2d a(entry[0][0], entry[1][0]), b(entry[0][1], entry[1][1]);
    double la = a.length(), lb = b.length();
    if (la == 0 || lb == 0)
        return false;
    return std::fabs(la - lb) <= tol.equalVector() * std::max(la, lb) &&
           std::fabs(a.dotProduct(b)) <= tol.equalVector() * la * lb;
}

GcGeMatrix2d GcGeMatrix2d::translation(const GcGeVector2d& v) {
    GcGeMatrix2d m;
    m.entry[0][2] = v.x;
    m.entry[1][2] = v.y;
    return m;
}

GcGeMatrix2d GcGeMatrix2d::rotation(double a, const GcGePoint2d& c) {
    GcGeMatrix2d m;
    double co = std::cos(a), si = std::sin(a);
    m.entry[0][0] = co, m.entry[0][1] = -si;
    m.entry[1][0] = si, m.entry[1][1] = co;
    // Moves the centre to the origin, turns, and moves back: a quarter turn about (1, 0) takes (2,
    // 0) through (1, 0) and (0, 1) to (1, 1).
    return translation(c.asVector()) * m * translation(-c.asVector());
}

GcGeMatrix2d GcGeMatrix2d::scaling(double f, const GcGePoint2d& c) {
    return scaling(f, f, c);
}

GcGeMatrix2d GcGeMatrix2d::scaling(double sx, double sy, const GcGePoint2d& c) {
    GcGeMatrix2d m;
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    return translation(c.asVector()) * m * translation(-c.asVector());
}

GcGeMatrix2d GcGeMatrix2d::mirroring(const GcGePoint2d& p, const GcGeVector2d& dir) {
    // The reflection entries below need a unit vector, so dir must be longer than the vector
    // tolerance; normal() returns a shorter one unscaled.
    GcGeVector2d u = dir.normal();
    GcGeMatrix2d m;
    m.entry[0][0] = 2 * u.x * u.x - 1, m.entry[0][1] = 2 * u.x * u.y;
    m.entry[1][0] = 2 * u.x * u.y, m.entry[1][1] = 2 * u.y * u.y - 1;
    return translation(p.asVector()) * m * translation(-p.asVector());
}

GcGeMatrix2d GcGeMatrix2d::alignCoordSys(const GcGePoint2d& fromOrigin, const GcGeVector2d& fromE0,
                                         const GcGeVector2d& fromE1, const GcGePoint2d& toOrigin,
                                         const GcGeVector2d& toE0, const GcGeVector2d& toE1) {
    // to = T(toOrigin) * [toE0 toE1] * [fromE0 fromE1]^-1 * T(-fromOrigin)
    GcGeMatrix2d from, to;
    from.entry[0][0] = fromE0.x, from.entry[0][1] = fromE1.x, from.entry[0][2] = fromOrigin.x;
    from.entry[1][0] = fromE0.y, from.entry[1][1] = fromE1.y, from.entry[1][2] = fromOrigin.y;
    to.entry[0][0] = toE0.x, to.entry[0][1] = toE1.x, to.entry[0][2] = toOrigin.x;
    to.entry[1][0] = toE0.y, to.entry[1][1] = toE1.y, to.entry[1][2] = toOrigin.y;
    // The inverse turns a plane point into coordinates of the source system, and `to` places them
    // in the target system. If fromE0 and fromE1 have a zero cross product, inverse() yields the
    // identity and the result is just `to`.
    return to * from.inverse();
}

GcGeBoundBlock2d& GcGeBoundBlock2d::set(const GcGePoint2d& p1, const GcGePoint2d& p2) {
    // Sorting each coordinate lets the caller pass any two opposite corners; contains and
    // isDisjoint depend on min_ not exceeding max_.
    min_ = {std::min(p1.x, p2.x), std::min(p1.y, p2.y)};
    max_ = {std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
    return *this;
}

// The box only grows. A default box is the point (0, 0), so extending it keeps the origin inside;
// set(p, p) starts from p alone.
GcGeBoundBlock2d& GcGeBoundBlock2d::extend(const GcGePoint2d& p) {
    min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y)};
    max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y)};
    return *this;
}
