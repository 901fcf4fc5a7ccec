#pragma once
#pragma GCC visibility push(default)
// The modules' 2D geometry library, basic types: tolerances and the global
// context tolerance, points, vectors, the 3x3 affine matrix, the axis-parallel
// bound block, parameter intervals and the growable arrays the curve code
// passes around. Curves are in platform/gege/curve2d.h.
//
// Plain value types: nothing throws, nothing is shared between threads except
// the context tolerance GcGeContext::gTol, which is process-wide and
// unsynchronised (callers that change it restore it; see the region boolean).
// Angles are radians, counter-clockwise from the X axis.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Tolerances of comparisons: two points are equal when their distance is at
// most equalPoint; two vectors are parallel when the sine of their angle is
// at most equalVector. A default-constructed tolerance is the library's
// default tolerance (1e-10 for both).
class GcGeTol {
  public:
    GcGeTol() = default;
    double equalPoint() const { return point_; }
    double equalVector() const { return vector_; }
    void setEqualPoint(double v) { point_ = v; }
    void setEqualVector(double v) { vector_ = v; }

  private:
    double point_ = 1e-10;
    double vector_ = 1e-10;
};

// The global context: the tolerance that operations use when the caller
// gives none.
struct GcGeContext {
    static GcGeTol gTol;
};

class GcGeMatrix2d;

class GcGeVector2d {
  public:
    double x = 0, y = 0;
    GcGeVector2d() = default;
    GcGeVector2d(double ax, double ay) : x(ax), y(ay) {}
    static const GcGeVector2d kIdentity, kXAxis, kYAxis;

    double length() const { return std::hypot(x, y); }
    double lengthSqrd() const { return x * x + y * y; }
    bool isZeroLength(const GcGeTol& tol = GcGeContext::gTol) const { return length() <= tol.equalVector(); }
    // The unit vector; a zero-length vector (within the tolerance) stays as it is.
    GcGeVector2d normal(const GcGeTol& tol = GcGeContext::gTol) const;
    GcGeVector2d& normalize(const GcGeTol& tol = GcGeContext::gTol) { return *this = normal(tol); }
    // Angle from the X axis in [0, 2pi).
    double angle() const;
    // Signed angle from this vector to `v` in (-pi, pi].
    double angleTo(const GcGeVector2d& v) const;
    GcGeVector2d& rotateBy(double angle);
    GcGeVector2d perpVector() const { return {-y, x}; }
    double dotProduct(const GcGeVector2d& v) const { return x * v.x + y * v.y; }
    double crossProduct(const GcGeVector2d& v) const { return x * v.y - y * v.x; }
    GcGeVector2d& negate() { return x = -x, y = -y, *this; }
    bool isParallelTo(const GcGeVector2d& v, const GcGeTol& tol = GcGeContext::gTol) const;
    // Parallel and pointing the same way.
    bool isCodirectionalTo(const GcGeVector2d& v, const GcGeTol& tol = GcGeContext::gTol) const {
        return isParallelTo(v, tol) && dotProduct(v) > 0;
    }
    bool isEqualTo(const GcGeVector2d& v, const GcGeTol& tol = GcGeContext::gTol) const {
        return std::hypot(x - v.x, y - v.y) <= tol.equalVector();
    }
    // The linear part of the matrix (translation ignored).
    GcGeVector2d& transformBy(const GcGeMatrix2d& m);

    GcGeVector2d operator+(const GcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    GcGeVector2d operator-(const GcGeVector2d& v) const { return {x - v.x, y - v.y}; }
    GcGeVector2d operator-() const { return {-x, -y}; }
    GcGeVector2d operator*(double s) const { return {x * s, y * s}; }
    GcGeVector2d operator/(double s) const { return {x / s, y / s}; }
    GcGeVector2d& operator+=(const GcGeVector2d& v) { return x += v.x, y += v.y, *this; }
    GcGeVector2d& operator-=(const GcGeVector2d& v) { return x -= v.x, y -= v.y, *this; }
    GcGeVector2d& operator*=(double s) { return x *= s, y *= s, *this; }
    bool operator==(const GcGeVector2d& v) const { return isEqualTo(v); }
};
inline GcGeVector2d operator*(double s, const GcGeVector2d& v) {
    return v * s;
}

class GcGePoint2d {
  public:
    double x = 0, y = 0;
    GcGePoint2d() = default;
    GcGePoint2d(double ax, double ay) : x(ax), y(ay) {}
    static const GcGePoint2d kOrigin;

    double distanceTo(const GcGePoint2d& p) const { return std::hypot(x - p.x, y - p.y); }
    bool isEqualTo(const GcGePoint2d& p, const GcGeTol& tol = GcGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    GcGePoint2d& transformBy(const GcGeMatrix2d& m);
    GcGePoint2d& rotateBy(double angle, const GcGePoint2d& about = kOrigin);
    GcGeVector2d asVector() const { return {x, y}; }

    GcGePoint2d operator+(const GcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    GcGePoint2d operator-(const GcGeVector2d& v) const { return {x - v.x, y - v.y}; }
    GcGeVector2d operator-(const GcGePoint2d& p) const { return {x - p.x, y - p.y}; }
    GcGePoint2d& operator+=(const GcGeVector2d& v) { return x += v.x, y += v.y, *this; }
    GcGePoint2d& operator-=(const GcGeVector2d& v) { return x -= v.x, y -= v.y, *this; }
    bool operator==(const GcGePoint2d& p) const { return isEqualTo(p); }
};

// Space vectors and points, for cross products about Z and the entity
// coordinate system of an extrusion direction.
class GcGeVector3d {
  public:
    double x = 0, y = 0, z = 0;
    GcGeVector3d() = default;
    GcGeVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const GcGeVector3d kIdentity, kXAxis, kYAxis, kZAxis;

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    bool isZeroLength(const GcGeTol& tol = GcGeContext::gTol) const { return length() <= tol.equalVector(); }
    // The unit vector; a zero-length vector (within the tolerance) stays as it is.
    GcGeVector3d normal(const GcGeTol& tol = GcGeContext::gTol) const;
    GcGeVector3d& normalize(const GcGeTol& tol = GcGeContext::gTol) { return *this = normal(tol); }
    double dotProduct(const GcGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    GcGeVector3d crossProduct(const GcGeVector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    GcGeVector3d& negate() { return x = -x, y = -y, z = -z, *this; }
    // Parallel: the sine of the angle within the vector tolerance (false for a zero vector).
    bool isParallelTo(const GcGeVector3d& v, const GcGeTol& tol = GcGeContext::gTol) const;
    bool isCodirectionalTo(const GcGeVector3d& v, const GcGeTol& tol = GcGeContext::gTol) const {
        return isParallelTo(v, tol) && dotProduct(v) > 0;
    }
    bool isEqualTo(const GcGeVector3d& v, const GcGeTol& tol = GcGeContext::gTol) const {
        return (*this - v).length() <= tol.equalVector();
    }

    GcGeVector3d operator+(const GcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    GcGeVector3d operator-(const GcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    GcGeVector3d operator-() const { return {-x, -y, -z}; }
    GcGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    GcGeVector3d& operator+=(const GcGeVector3d& v) { return x += v.x, y += v.y, z += v.z, *this; }
    bool operator==(const GcGeVector3d& v) const { return isEqualTo(v); }
};
inline GcGeVector3d operator*(double s, const GcGeVector3d& v) {
    return v * s;
}

class GcGePoint3d {
  public:
    double x = 0, y = 0, z = 0;
    GcGePoint3d() = default;
    GcGePoint3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const GcGePoint3d kOrigin;

    double distanceTo(const GcGePoint3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const GcGePoint3d& p, const GcGeTol& tol = GcGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    GcGeVector3d asVector() const { return {x, y, z}; }
    GcGePoint3d operator+(const GcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    GcGePoint3d operator-(const GcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    GcGeVector3d operator-(const GcGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    bool operator==(const GcGePoint3d& p) const { return isEqualTo(p); }
};

class GcGeScale2d {
  public:
    double sx = 1, sy = 1;
    GcGeScale2d() = default;
    GcGeScale2d(double f) : sx(f), sy(f) {}
    GcGeScale2d(double x, double y) : sx(x), sy(y) {}
};

class GcGeScale3d {
  public:
    double sx = 1, sy = 1, sz = 1;
    GcGeScale3d() = default;
    GcGeScale3d(double f) : sx(f), sy(f), sz(f) {}
    GcGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
};

// Affine transformation of the plane as a 3x3 matrix applied to column
// vectors (x, y, 1): the last row is (0, 0, 1).
class GcGeMatrix2d {
  public:
    double entry[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    GcGeMatrix2d() = default;
    static const GcGeMatrix2d kIdentity;

    GcGeMatrix2d& setToIdentity() { return *this = GcGeMatrix2d(); }
    bool isIdentity(const GcGeTol& tol = GcGeContext::gTol) const;
    GcGeMatrix2d& preMultBy(const GcGeMatrix2d& left) { return *this = left * *this; }
    GcGeMatrix2d& postMultBy(const GcGeMatrix2d& right) { return *this = *this * right; }
    GcGeMatrix2d operator*(const GcGeMatrix2d& m) const;
    GcGeMatrix2d& operator*=(const GcGeMatrix2d& m) { return postMultBy(m); }
    double det() const { return entry[0][0] * entry[1][1] - entry[0][1] * entry[1][0]; }
    // The inverse; a singular matrix gives the identity and `ok` false.
    GcGeMatrix2d inverse(bool* ok = nullptr) const;
    GcGeMatrix2d& invert() { return *this = inverse(); }
    bool isSingular(const GcGeTol& tol = GcGeContext::gTol) const {
        return std::fabs(det()) <= tol.equalVector();
    }
    // True when the matrix keeps angles: a rotation, a uniform scale, a mirror and a move.
    bool isConformal(const GcGeTol& tol = GcGeContext::gTol) const;
    GcGeVector2d translation() const { return {entry[0][2], entry[1][2]}; }

    static GcGeMatrix2d translation(const GcGeVector2d& v);
    static GcGeMatrix2d rotation(double angle, const GcGePoint2d& center = GcGePoint2d::kOrigin);
    static GcGeMatrix2d scaling(double factor, const GcGePoint2d& center = GcGePoint2d::kOrigin);
    static GcGeMatrix2d scaling(double sx, double sy, const GcGePoint2d& center = GcGePoint2d::kOrigin);
    // Reflection in the line through `p` along `dir`.
    static GcGeMatrix2d mirroring(const GcGePoint2d& p, const GcGeVector2d& dir);
    // Maps the coordinate system (fromOrigin, fromE0, fromE1) onto (toOrigin, toE0, toE1).
    static GcGeMatrix2d alignCoordSys(const GcGePoint2d& fromOrigin, const GcGeVector2d& fromE0,
                                      const GcGeVector2d& fromE1, const GcGePoint2d& toOrigin,
                                      const GcGeVector2d& toE0, const GcGeVector2d& toE1);
    GcGeMatrix2d& setToTranslation(const GcGeVector2d& v) { return *this = translation(v); }
    GcGeMatrix2d& setToRotation(double a, const GcGePoint2d& c = GcGePoint2d::kOrigin) {
        return *this = rotation(a, c);
    }
    GcGeMatrix2d& setToScaling(double f, const GcGePoint2d& c = GcGePoint2d::kOrigin) {
        return *this = scaling(f, c);
    }
    GcGeMatrix2d& setToMirroring(const GcGePoint2d& p, const GcGeVector2d& d) {
        return *this = mirroring(p, d);
    }
    GcGeMatrix2d& setToAlignCoordSys(const GcGePoint2d& fo, const GcGeVector2d& fe0, const GcGeVector2d& fe1,
                                     const GcGePoint2d& to, const GcGeVector2d& te0,
                                     const GcGeVector2d& te1) {
        return *this = alignCoordSys(fo, fe0, fe1, to, te0, te1);
    }
};

// Parameter interval of a curve; an unbounded side has no bound. The
// tolerance is used when bounds are compared.
class GcGeInterval {
  public:
    explicit GcGeInterval(double tol = 1e-12) : tol_(tol) {}
    GcGeInterval(double lower, double upper, double tol = 1e-12)
        : lo_(lower), hi_(upper), hasLo_(true), hasHi_(true), tol_(tol) {}

    void set(double lower, double upper) { lo_ = lower, hi_ = upper, hasLo_ = hasHi_ = true; }
    void setLower(double v) { lo_ = v, hasLo_ = true; }
    void setUpper(double v) { hi_ = v, hasHi_ = true; }
    void setUnboundedBelow() { hasLo_ = false; }
    void setUnboundedAbove() { hasHi_ = false; }
    void setTolerance(double t) { tol_ = t; }
    double lowerBound() const { return lo_; }
    double upperBound() const { return hi_; }
    bool isBoundedBelow() const { return hasLo_; }
    bool isBoundedAbove() const { return hasHi_; }
    bool isBounded() const { return hasLo_ && hasHi_; }
    double tolerance() const { return tol_; }
    double length() const { return isBounded() ? hi_ - lo_ : HUGE_VAL; }
    bool contains(double t) const { return (!hasLo_ || t >= lo_ - tol_) && (!hasHi_ || t <= hi_ + tol_); }

  private:
    double lo_ = 0, hi_ = 0;
    bool hasLo_ = false, hasHi_ = false;
    double tol_;
};

// Axis-parallel box of 2D extents (the library's bound block used as a box).
class GcGeBoundBlock2d {
  public:
    GcGeBoundBlock2d() = default;
    GcGeBoundBlock2d(const GcGePoint2d& p1, const GcGePoint2d& p2) { set(p1, p2); }

    GcGeBoundBlock2d& set(const GcGePoint2d& p1, const GcGePoint2d& p2);
    GcGeBoundBlock2d& extend(const GcGePoint2d& p);
    void getMinMaxPoints(GcGePoint2d& min, GcGePoint2d& max) const { min = min_, max = max_; }
    GcGePoint2d minPoint() const { return min_; }
    GcGePoint2d maxPoint() const { return max_; }
    // The box as a base point and two side vectors (width along X, height along Y).
    GcGePoint2d getBasePoint() const { return min_; }
    GcGeVector2d getDirection1() const { return {max_.x - min_.x, 0}; }
    GcGeVector2d getDirection2() const { return {0, max_.y - min_.y}; }
    bool isBox() const { return true; }
    // Only axis-parallel boxes are kept: the flag is accepted for the callers' sake.
    GcGeBoundBlock2d& setToBox(bool) { return *this; }
    bool contains(const GcGePoint2d& p, double tol = 0) const {
        return p.x >= min_.x - tol && p.x <= max_.x + tol && p.y >= min_.y - tol && p.y <= max_.y + tol;
    }
    bool isDisjoint(const GcGeBoundBlock2d& b, double tol = 0) const {
        return b.min_.x > max_.x + tol || b.max_.x < min_.x - tol || b.min_.y > max_.y + tol ||
               b.max_.y < min_.y - tol;
    }

  private:
    GcGePoint2d min_, max_;
};

// Growable array with the operations the curve code uses. `find` compares
// points with the context tolerance and other values exactly.
template <class T> class GcGeArray {
  public:
    GcGeArray() = default;
    explicit GcGeArray(int physicalLength, int = 8) {
        v_.reserve(static_cast<size_t>(std::max(0, physicalLength)));
    }

    int length() const { return static_cast<int>(v_.size()); }
    int logicalLength() const { return length(); }
    bool isEmpty() const { return v_.empty(); }
    GcGeArray& setLogicalLength(int n) { return v_.resize(static_cast<size_t>(std::max(0, n))), *this; }
    GcGeArray& setPhysicalLength(int n) { return v_.reserve(static_cast<size_t>(std::max(0, n))), *this; }
    int append(const T& value) { return v_.push_back(value), length() - 1; }
    GcGeArray& append(const GcGeArray& other) {
        return v_.insert(v_.end(), other.v_.begin(), other.v_.end()), *this;
    }
    GcGeArray& insertAt(int index, const T& value) {
        return v_.insert(v_.begin() + std::clamp(index, 0, length()), value), *this;
    }
    GcGeArray& removeAt(int index) { return v_.erase(v_.begin() + index), *this; }
    GcGeArray& removeFirst() { return removeAt(0); }
    GcGeArray& removeLast() { return v_.pop_back(), *this; }
    GcGeArray& removeAll() { return v_.clear(), *this; }
    T& operator[](int i) { return v_[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return v_[static_cast<size_t>(i)]; }
    T& at(int i) { return v_.at(static_cast<size_t>(i)); }
    const T& at(int i) const { return v_.at(static_cast<size_t>(i)); }
    T& first() { return v_.front(); }
    T& last() { return v_.back(); }
    const T& first() const { return v_.front(); }
    const T& last() const { return v_.back(); }
    T* asArrayPtr() { return v_.data(); }
    const T* asArrayPtr() const { return v_.data(); }
    bool find(const T& value, int& index, int start = 0) const {
        for (int i = std::max(0, start); i < length(); ++i)
            if (same(v_[static_cast<size_t>(i)], value))
                return index = i, true;
        return false;
    }
    bool contains(const T& value, int start = 0) const {
        int i;
        return find(value, i, start);
    }
    typename std::vector<T>::iterator begin() { return v_.begin(); }
    typename std::vector<T>::iterator end() { return v_.end(); }
    typename std::vector<T>::const_iterator begin() const { return v_.begin(); }
    typename std::vector<T>::const_iterator end() const { return v_.end(); }

  private:
    static bool same(const GcGePoint2d& a, const GcGePoint2d& b) { return a.isEqualTo(b, GcGeContext::gTol); }
    template <class U> static bool same(const U& a, const U& b) { return a == b; }
    std::vector<T> v_;
};

using GcGeVoidPointerArray = GcGeArray<void*>;
using GcGeIntArray = GcGeArray<int>;
using GcGeDoubleArray = GcGeArray<double>;
using GcGePoint2dArray = GcGeArray<GcGePoint2d>;
using GcGeVector2dArray = GcGeArray<GcGeVector2d>;

#pragma GCC visibility pop
