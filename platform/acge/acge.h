#pragma once
#pragma GCC visibility push(default)
// The CAD's 3D geometry library as entity transformation uses it: the
// tolerance, points, vectors, the 4x4 affine matrix, the plane. Our own,
// with the names and meanings its callers rely on.
//
// Conventions: column vectors, p' = M * p; entry(row, column); the last row of
// an affine matrix is (0, 0, 0, 1) and column 3 holds the translation. Angles
// are radians, counter-clockwise about the axis or normal given. Plain value
// types; nothing throws.

#include <cmath>

// Comparison tolerances: points are equal when their distance is at most
// equalPoint, vectors when the length of their difference is at most
// equalVector. The default tolerance is 1e-10 for both.
class AcGeTol {
  public:
    AcGeTol() = default;
    double equalPoint() const { return point_; }
    double equalVector() const { return vector_; }
    void setEqualPoint(double v) { point_ = v; }
    void setEqualVector(double v) { vector_ = v; }

  private:
    double point_ = 1e-10;
    double vector_ = 1e-10;
};

struct AcGeContext {
    static AcGeTol gTol;
};

class AcGeMatrix3d;
class AcGePlanarEnt;

class AcGeVector3d {
  public:
    double x = 0, y = 0, z = 0;
    AcGeVector3d() = default;
    AcGeVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const AcGeVector3d kIdentity, kXAxis, kYAxis, kZAxis;

    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    AcGeVector3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGeVector3d operator-(const AcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    AcGeVector3d operator-() const { return {-x, -y, -z}; }
    AcGeVector3d operator*(double f) const { return {x * f, y * f, z * f}; }

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double dotProduct(const AcGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    AcGeVector3d crossProduct(const AcGeVector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    bool isZeroLength(const AcGeTol& tol = AcGeContext::gTol) const { return length() <= tol.equalVector(); }
    bool isEqualTo(const AcGeVector3d& v, const AcGeTol& tol = AcGeContext::gTol) const {
        return (*this - v).length() <= tol.equalVector();
    }
    // The unit vector; a vector of zero length (within the tolerance) stays as it is.
    AcGeVector3d normal(const AcGeTol& tol = AcGeContext::gTol) const;
    AcGeVector3d& normalize(const AcGeTol& tol = AcGeContext::gTol) { return *this = normal(tol); }
    // Rotation by `angle` about `axis` through the origin (right-hand rule);
    // a zero axis leaves the vector unchanged.
    AcGeVector3d& rotateBy(double angle, const AcGeVector3d& axis);
    // The linear part of the matrix applied (no translation).
    AcGeVector3d& transformBy(const AcGeMatrix3d& m);
    // The angle, in [0, 2pi), from the plane's first axis to the projection
    // of this vector into the plane, counter-clockwise about the plane's
    // normal; 0 when the projection has no length.
    double angleOnPlane(const AcGePlanarEnt& plane) const;
};

inline AcGeVector3d operator*(double f, const AcGeVector3d& v) {
    return v * f;
}

class AcGePoint3d {
  public:
    double x = 0, y = 0, z = 0;
    AcGePoint3d() = default;
    AcGePoint3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const AcGePoint3d kOrigin;

    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    AcGePoint3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGeVector3d operator-(const AcGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    AcGeVector3d asVector() const { return {x, y, z}; }

    double distanceTo(const AcGePoint3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const AcGePoint3d& p, const AcGeTol& tol = AcGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    AcGePoint3d& transformBy(const AcGeMatrix3d& m);
};

class AcGeMatrix3d {
  public:
    double entry[4][4];

    AcGeMatrix3d() { setToIdentity(); }
    static const AcGeMatrix3d kIdentity;

    AcGeMatrix3d& setToIdentity();
    bool isEqualTo(const AcGeMatrix3d& m, const AcGeTol& tol = AcGeContext::gTol) const;

    // this * m: m applied first, then this.
    AcGeMatrix3d operator*(const AcGeMatrix3d& m) const;
    AcGeMatrix3d& operator*=(const AcGeMatrix3d& m) { return *this = *this * m; }
    AcGeVector3d operator*(const AcGeVector3d& v) const { return AcGeVector3d(v).transformBy(*this); }
    AcGePoint3d operator*(const AcGePoint3d& p) const { return AcGePoint3d(p).transformBy(*this); }

    double det() const;
    // A matrix whose determinant is 0 within `tol`'s equalVector.
    bool isSingular(const AcGeTol& tol = AcGeContext::gTol) const;
    // The inverse by Gauss-Jordan elimination with partial pivoting; a
    // singular matrix gives itself back unchanged (callers that may meet one
    // ask isSingular first).
    AcGeMatrix3d inverse() const;
    AcGeMatrix3d& invert() { return *this = inverse(); }

    // The matrix that carries the coordinate system `from` (origin and three
    // axes, given in world coordinates) onto `to`: from's origin goes to to's
    // origin and each of from's axes to the matching axis of to. The axes
    // need not be unit length or orthogonal, only independent; dependent
    // source axes leave the identity (see alignable).
    AcGeMatrix3d& setToAlignCoordSys(const AcGePoint3d& fromOrigin, const AcGeVector3d& fromXAxis,
                                     const AcGeVector3d& fromYAxis, const AcGeVector3d& fromZAxis,
                                     const AcGePoint3d& toOrigin, const AcGeVector3d& toXAxis,
                                     const AcGeVector3d& toYAxis, const AcGeVector3d& toZAxis);
    static AcGeMatrix3d alignCoordSys(const AcGePoint3d& fromOrigin, const AcGeVector3d& fromXAxis,
                                      const AcGeVector3d& fromYAxis, const AcGeVector3d& fromZAxis,
                                      const AcGePoint3d& toOrigin, const AcGeVector3d& toXAxis,
                                      const AcGeVector3d& toYAxis, const AcGeVector3d& toZAxis);
    // Whether three axes span space (setToAlignCoordSys needs that of its source axes).
    static bool alignable(const AcGeVector3d& xAxis, const AcGeVector3d& yAxis, const AcGeVector3d& zAxis,
                          const AcGeTol& tol = AcGeContext::gTol);
    // The matrix from the plane of `normal` (its axes by the DXF arbitrary-axis
    // rule, origin at the world origin) to world coordinates: a rotation whose
    // columns are the plane's X axis, Y axis and unit normal.
    AcGeMatrix3d& setToPlaneToWorld(const AcGeVector3d& normal);
    static AcGeMatrix3d planeToWorld(const AcGeVector3d& normal);
    AcGeMatrix3d& setToTranslation(const AcGeVector3d& v);
    static AcGeMatrix3d translation(const AcGeVector3d& v);
    // Rotation by `angle` about the axis through `center`.
    AcGeMatrix3d& setToRotation(double angle, const AcGeVector3d& axis,
                                const AcGePoint3d& center = AcGePoint3d::kOrigin);
    static AcGeMatrix3d rotation(double angle, const AcGeVector3d& axis,
                                 const AcGePoint3d& center = AcGePoint3d::kOrigin);
    AcGeMatrix3d& setToScaling(double scale, const AcGePoint3d& center = AcGePoint3d::kOrigin);
    static AcGeMatrix3d scaling(double scale, const AcGePoint3d& center = AcGePoint3d::kOrigin);
};

// The X axis of the plane whose normal is `normal` by the DXF arbitrary-axis
// rule (threshold 1/64); Y is normal x X. The normal need not be unit length.
AcGeVector3d arbitraryXAxis(const AcGeVector3d& normal);

// Geometric entities that can be moved by a matrix.
class AcGeEntity3d {
  public:
    virtual ~AcGeEntity3d() = default;
    virtual AcGeEntity3d& transformBy(const AcGeMatrix3d& m) = 0;
};

// A plane with a coordinate system: origin, two axes, normal = axis1 x axis2.
class AcGePlanarEnt : public AcGeEntity3d {
  public:
    AcGePoint3d origin() const { return origin_; }
    AcGeVector3d axis1() const { return axis1_; }
    AcGeVector3d axis2() const { return axis2_; }
    AcGeVector3d normal() const { return axis1_.crossProduct(axis2_).normal(); }
    void getCoordSystem(AcGePoint3d& origin, AcGeVector3d& axis1, AcGeVector3d& axis2) const {
        origin = origin_;
        axis1 = axis1_;
        axis2 = axis2_;
    }
    // Origin and axes moved by the matrix.
    AcGeEntity3d& transformBy(const AcGeMatrix3d& m) override;

  protected:
    AcGePoint3d origin_;
    AcGeVector3d axis1_{1, 0, 0};
    AcGeVector3d axis2_{0, 1, 0};
};

class AcGePlane : public AcGePlanarEnt {
  public:
    // The world XY plane.
    AcGePlane() = default;
    AcGePlane(const AcGePoint3d& origin, const AcGeVector3d& axis1, const AcGeVector3d& axis2) {
        origin_ = origin;
        axis1_ = axis1;
        axis2_ = axis2;
    }
    static const AcGePlane kXYPlane;
};

#pragma GCC visibility pop
