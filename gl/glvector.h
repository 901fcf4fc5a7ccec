#pragma once
// Value types of the graphics library: a 3D vector of doubles and a 4x4
// matrix of doubles. Points are row vectors multiplied from the left
// (p' = p * M); the matrix is stored in OpenGL's memory order.

namespace gl_detail {
inline constexpr double twoPi = 6.283185307179586;
}

struct GLMatrix;

struct GLVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    GLVector() = default;
    GLVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    // A copy of three doubles; the zero vector for a null pointer.
    explicit GLVector(const double* v);

    static const GLVector xAxis;
    static const GLVector yAxis;
    static const GLVector zAxis;

    GLVector& set(double ax, double ay, double az);
    // Copies *v; a null pointer leaves the vector unchanged.
    GLVector& assign(const GLVector* v);
    // Index 0..2 addresses x, y, z (not validated).
    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }
    GLVector& operator+=(const GLVector& v);
    GLVector& operator-=(const GLVector& v);
    GLVector& negate();

    double dot(const GLVector& v) const { return x * v.x + y * v.y + z * v.z; }
    // this x v, returned by value so a later call cannot overwrite a caller's result.
    GLVector cross(const GLVector& v) const;
    double length() const;
    static double distance(const GLVector& a, const GLVector& b);
    // Scales to unit length; a zero vector stays zero (no NaN).
    GLVector& normalize();
    // Angle between the two vectors in [0, pi]; 0 when either has zero length.
    double angle(const GLVector& v) const;
    // Angle from this vector to v counter-clockwise about n, in [0, 2pi).
    double angleTo(const GLVector& v, const GLVector& n) const;
    // The X axis of the object coordinate system whose Z axis is this vector (DXF arbitrary-axis rule).
    void arbitraryAxis(GLVector& out) const;

    // p := p * M including the translation row.
    GLVector& transformPoint(const GLMatrix& m);
    // p := p * M without the translation row.
    GLVector& transformDirection(const GLMatrix& m);

    bool operator==(const GLVector& o) const = default;
};

struct GLMatrix {
    // Element (row i, column j) at index 4i + j; rows 0..2 are the images of
    // the axes, elements 12..14 the translation.
    double m[16];

    GLMatrix() { setIdentity(); }
    void setIdentity();
    void setZero();
    double& operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }
    const double* data() const { return m; }

    // this := this * b (b may be this matrix): this transformation first, then b's.
    GLMatrix& operator*=(const GLMatrix& b);
    // a * b, returned by value.
    static GLMatrix product(const GLMatrix& a, const GLMatrix& b);

    void setTranslation(const GLVector& t);
    void setScaleX(double f) { m[0] = f; }
    void setScaleY(double f) { m[5] = f; }
    // Each writes only its four elements: apply to an identity matrix.
    void setRotationX(double a);
    void setRotationY(double a);
    void setRotationZ(double a);

    // The matrix that carries frame 1 (origin, X, Y, Z) onto frame 2.
    static void alignFrames(GLMatrix& out, const GLVector& o1, const GLVector& x1, const GLVector& y1,
                            const GLVector& z1, const GLVector& o2, const GLVector& x2, const GLVector& y2,
                            const GLVector& z2);

    bool operator==(const GLMatrix& o) const;
};
