/*
 * Carries out the arithmetic behind GLVector and GLMatrix and uses it to build the transformation
 * between two coordinate frames. The in-place vector operations return the object itself so that
 * calls can be chained. alignFrames draws on much of the rest: frameAngles reduces a frame to
 * three angles with angleTo, and the matching rotations are multiplied together in the order in
 * which they act on a point.
 */
#include "gl/glvector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

const GLVector GLVector::xAxis(1.0, 0.0, 0.0);
const GLVector GLVector::yAxis(0.0, 1.0, 0.0);
const GLVector GLVector::zAxis(0.0, 0.0, 1.0);

GLVector::GLVector(const double* v) {
    if (v) {
        x = v[0];
        y = v[1];
        z = v[2];
    }
}

GLVector& GLVector::set(double ax, double ay, double az) {
    x = ax;
    y = ay;
    z = az;
    return *this;
}

GLVector& GLVector::assign(const GLVector* v) {
    if (v)
        *this = *v;
    return *this;
}

GLVector& GLVector::operator+=(const GLVector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

GLVector& GLVector::operator-=(const GLVector& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

GLVector& GLVector::negate() {
    x = -x;
    y = -y;
    z = -z;
    return *this;
}

GLVector GLVector::cross(const GLVector& v) const {
    return GLVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

double GLVector::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

double GLVector::distance(const GLVector& a, const GLVector& b) {
    GLVector d = a;
    d -= b;
    return d.length();
}

GLVector& GLVector::normalize() {
    double len = length();
    // An infinite length, reached when components above about 1e154 are squared, would give a
    // factor of 0 and wipe out the direction; such vectors stay as they are.
    if (len == 0.0 || !std::isfinite(len))
        return *this;
    double f = 1.0 / len;
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

double GLVector::angle(const GLVector& v) const {
    double d = v.length() * length();
    if (d == 0.0)
        return 0.0;
    // Rounding can push the cosine of parallel vectors just past 1.
    double c = std::clamp(dot(v) / d, -1.0, 1.0);
    return std::acos(c);
}

double GLVector::angleTo(const GLVector& v, const GLVector& n) const {
    double a = angle(v);
    // angle() covers 0 to pi; the sign of n . (this x v) tells on which side v lies. From X to -Y
    // about Z the cross product is -Z, so pi/2 becomes 3pi/2.
    if (n.dot(cross(v)) < 0.0)
        a = gl_detail::twoPi - a;
    // An angle of 0 on the clockwise side would give exactly 2pi.
    if (a >= gl_detail::twoPi)
        a = 0.0;
    return a;
}

void GLVector::arbitraryAxis(GLVector& out) const {
    // The limit is compared with the raw components, so this vector should have unit length. Close
    // to the Z axis the result is world Y x N, elsewhere world Z x N, which would shrink towards
    // zero near that axis.
    const double limit = 1.0 / 64.0;
    if (std::fabs(x) < limit && std::fabs(y) < limit)
        out.set(z, 0.0, -x);
    else
        out.set(-y, x, 0.0);
    out.normalize();
}

GLVector& GLVector::transformPoint(const GLMatrix& m) {
    double nx = x * m[0] + y * m[4] + z * m[8] + m[12];
    double ny = x * m[1] + y * m[5] + z * m[9] + m[13];
    double nz = x * m[2] + y * m[6] + z * m[10] + m[14];
    // The three sums are finished before set() overwrites the x, y and z they read.
    return set(nx, ny, nz);
}

GLVector& GLVector::transformDirection(const GLMatrix& m) {
    double nx = x * m[0] + y * m[4] + z * m[8];
    double ny = x * m[1] + y * m[5] + z * m[9];
    double nz = x * m[2] + y * m[6] + z * m[10];
    return set(nx, ny, nz);
}

void GLMatrix::setIdentity() {
    setZero();
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

void GLMatrix::setZero() {
    std::fill(std::begin(m), std::end(m), 0.0);
}

GLMatrix GLMatrix::product(const GLMatrix& a, const GLMatrix& b) {
    GLMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

GLMatrix& GLMatrix::operator*=(const GLMatrix& b) {
    *this = product(*this, b);
    return *this;
}

void GLMatrix::setTranslation(const GLVector& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

void GLMatrix::setRotationX(double a) {
    // Row 1 becomes (0, cos, sin), so a positive angle turns +Y towards +Z.
    m[5] = m[10] = std::cos(a);
    m[6] = std::sin(a);
    m[9] = -std::sin(a);
}

void GLMatrix::setRotationY(double a) {
    m[0] = m[10] = std::cos(a);
    m[8] = std::sin(a);
    m[2] = -std::sin(a);
}

void GLMatrix::setRotationZ(double a) {
    m[0] = m[5] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
}

bool GLMatrix::operator==(const GLMatrix& o) const {
    return std::equal(std::begin(m), std::end(m), o.m);
}

namespace {

bool isZero(double v) {
    return v > -1e-10 && v < 1e-10;
}

GLMatrix rotation(int axis, double a) {
    GLMatrix r;
    if (axis == 0)
        r.setRotationX(a);
    else if (axis == 1)
        r.setRotationY(a);
    else
        r.setRotationZ(a);
    return r;
}

// The three angles (about X, Y, Z) that turn a frame onto the world axes.
// Projections are taken on copies, so the axes themselves keep all their
// components for the later steps.
void frameAngles(GLVector x, GLVector y, GLVector z, double& a, double& b, double& c) {
    a = 0.0;
    // Z is first turned about X into the XZ plane. If Z already lies along X, that angle is
    // undefined and Y decides it: X = (0,1,0), Y = (0,0,1), Z = (1,0,0) gives a = pi/2, b = pi/2,
    // c = 0.
    if (!isZero(z.y) || !isZero(z.z)) {
        GLVector p(0.0, z.y, z.z);
        a = GLVector::zAxis.angleTo(p, GLVector::xAxis);
    } else if (!isZero(y.y) || !isZero(y.z)) {
        GLVector p(0.0, y.y, y.z);
        a = GLVector::yAxis.angleTo(p, GLVector::xAxis);
    }
    // y is not read again, so only x and z are carried along.
    GLMatrix r = rotation(0, -a);
    x.transformDirection(r);
    z.transformDirection(r);

    b = 0.0;
    if (!isZero(z.x) || !isZero(z.z)) {
        GLVector p(z.x, 0.0, z.z);
        b = GLVector::zAxis.angleTo(p, GLVector::yAxis);
    }
    x.transformDirection(rotation(1, -b));

    c = 0.0;
    if (!isZero(x.x) || !isZero(x.y)) {
        GLVector p(x.x, x.y, 0.0);
        c = GLVector::xAxis.angleTo(p, GLVector::zAxis);
    }
}

} // namespace

// Both frames must be orthonormal and right-handed: Y is read just where Z lies along X, and is
// otherwise taken to follow from X and Z.
void GLMatrix::alignFrames(GLMatrix& out, const GLVector& o1, const GLVector& x1, const GLVector& y1,
                           const GLVector& z1, const GLVector& o2, const GLVector& x2, const GLVector& y2,
                           const GLVector& z2) {
    GLMatrix mtx;
    GLVector neg = o1;
    mtx.setTranslation(neg.negate());

    double a1, b1, c1;
    frameAngles(x1, y1, z1, a1, b1, c1);
    mtx *= rotation(0, -a1);
    mtx *= rotation(1, -b1);
    mtx *= rotation(2, -c1);

    // The angles lead from frame 2 to the world, so the way back uses them with positive sign and
    // in reverse order: Z, Y, X.
    double a2, b2, c2;
    frameAngles(x2, y2, z2, a2, b2, c2);
    mtx *= rotation(2, c2);
    mtx *= rotation(1, b2);
    mtx *= rotation(0, a2);
    GLMatrix t;
    t.setTranslation(o2);
    mtx *= t;
    out = mtx;
}
