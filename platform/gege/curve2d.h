#pragma once
#pragma GCC visibility push(default)
// The modules' 2D curve classes: the curve base with parameter intervals,
// evaluation, derivatives, length, sample points, point-on-curve tests,
// closest points, splitting, explosion, reversal, transformation, copies and
// bound blocks; line segments, unbounded lines, rays, circular arcs,
// elliptical arcs and composite curves; and curve-curve intersection with
// overlaps and tangency (GcGeCurveCurveInt2d).
//
// Parameters: a line segment runs from 0 (start) to 1 (end), a ray from 0 to
// +inf, a line over all reals (point = base + t * direction); arcs and
// ellipses use their angle parameter (point = centre + cos t * A1 + sin t * A2,
// A1 and A2 the axis vectors, the second one turned clockwise for a clockwise
// curve); a composite concatenates the intervals of its pieces. Curves own no
// shared state; a composite owns the pieces whose ownership flag is set.
// Nothing throws; operations that cannot be done report false or null.

#include "platform/gege/block_cache.h"
#include "platform/gege/gege.h"

#include <memory>

namespace GcGe {
// Type codes (gcType) of the curve classes.
enum EntityId {
    kCurve2d = 5,
    kCircArc2d = 10,
    kEllipArc2d = 16,
    kLinearEnt2d = 20,
    kLine2d = 21,
    kLineSeg2d = 22,
    kRay2d = 23,
    kCompositeCrv2d = 46,
};
} // namespace GcGe

class GcGeCurve2d {
  public:
    virtual ~GcGeCurve2d() = default;

    virtual int gcType() const = 0;
    bool isKindOf(int type) const;
    virtual GcGeCurve2d* gcCopy() const = 0;
    virtual GcGeCurve2d& transformBy(const GcGeMatrix2d& m) = 0;
    // Reverses the direction: the start becomes the end.
    virtual GcGeCurve2d& gcReverseParam() = 0;

    virtual void getInterval(GcGeInterval& interval) const = 0;
    virtual GcGePoint2d evalPoint(double param) const = 0;
    // The point and its first `numDeriv` derivatives (at most 2).
    GcGePoint2d evalPoint(double param, int numDeriv, GcGeVector2dArray& derivs) const;
    virtual GcGeVector2d firstDeriv(double param) const = 0;
    virtual GcGeVector2d secondDeriv(double param) const = 0;

    // The parameter of the curve point closest to `p` (within the interval).
    virtual double closestParam(const GcGePoint2d& p) const = 0;
    double paramOf(const GcGePoint2d& p, const GcGeTol& = GcGeContext::gTol) const { return closestParam(p); }
    GcGePoint2d closestPointTo(const GcGePoint2d& p, const GcGeTol& = GcGeContext::gTol) const {
        return evalPoint(closestParam(p));
    }
    double distanceTo(const GcGePoint2d& p, const GcGeTol& tol = GcGeContext::gTol) const {
        return closestPointTo(p, tol).distanceTo(p);
    }
    virtual bool isOn(const GcGePoint2d& p, const GcGeTol& tol = GcGeContext::gTol) const;
    bool isOn(const GcGePoint2d& p, double& param, const GcGeTol& tol = GcGeContext::gTol) const;

    // Arc length between two parameters; `tol` is the accuracy of numeric integration.
    virtual double length(double fromParam, double toParam,
                          double tol = GcGeContext::gTol.equalPoint()) const = 0;
    // Length over the whole interval (infinite for unbounded curves).
    double length() const;

    // The area between the curve from one parameter to the other and the
    // chord joining the two points (for a closed curve over its interval, the
    // area it encloses); false when the range reaches beyond a bounded
    // interval by more than the interval's tolerance or the curve is unbounded there.
    bool area(double startParam, double endParam, double& value,
              const GcGeTol& tol = GcGeContext::gTol) const;

    bool hasStartPoint(GcGePoint2d& p) const;
    bool hasEndPoint(GcGePoint2d& p) const;
    bool isClosed(const GcGeTol& tol = GcGeContext::gTol) const;

    // Splits at `param`: the parts before and after it; a part of zero extent is null.
    virtual void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const = 0;
    // The simpler curves this one is made of (a composite's pieces, borrowed:
    // flags 0). Simple curves have none: false.
    virtual bool explode(GcGeVoidPointerArray& curves, GcGeIntArray& isOwnerOfCurves) const;
    // `n` points spread evenly over the parameter interval, both ends included
    // (an unbounded side is cut one parameter unit beyond the other end).
    void getSamplePoints(int n, GcGePoint2dArray& points) const;
    void getSamplePoints(int n, GcGePoint2dArray& points, GcGeDoubleArray& params) const;

    // Axis-parallel extents (exact for lines and arcs, within the point
    // tolerance for ellipses); an unbounded curve gives a huge box.
    virtual GcGeBoundBlock2d gcOrthoBoundBlock() const = 0;
    GcGeBoundBlock2d boundBlock() const { return gcOrthoBoundBlock(); }

  protected:
    GcGeCurve2d() = default;
    GcGeCurve2d(const GcGeCurve2d&) = default;
    GcGeCurve2d& operator=(const GcGeCurve2d&) = default;
};

// Lines, rays and segments: base point and direction vector.
class GcGeLinearEnt2d : public GcGeCurve2d {
  public:
    GcGePoint2d pointOnLine() const { return base_; }
    GcGeVector2d direction() const { return dir_; }
    // Intersection of the two infinite carriers when it lies on both entities.
    bool intersectWith(const GcGeLinearEnt2d& other, GcGePoint2d& p,
                       const GcGeTol& tol = GcGeContext::gTol) const;
    bool isParallelTo(const GcGeLinearEnt2d& other, const GcGeTol& tol = GcGeContext::gTol) const {
        return dir_.isParallelTo(other.dir_, tol);
    }

    GcGePoint2d evalPoint(double t) const override { return base_ + dir_ * t; }
    using GcGeCurve2d::evalPoint;
    GcGeVector2d firstDeriv(double) const override { return dir_; }
    GcGeVector2d secondDeriv(double) const override { return {}; }
    double closestParam(const GcGePoint2d& p) const override;
    using GcGeCurve2d::length;
    double length(double from, double to, double = 0) const override {
        return std::fabs(to - from) * dir_.length();
    }
    void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const override;
    GcGeCurve2d& transformBy(const GcGeMatrix2d& m) override;
    GcGeBoundBlock2d gcOrthoBoundBlock() const override;

  protected:
    GcGeLinearEnt2d() = default;
    GcGeLinearEnt2d(const GcGePoint2d& b, const GcGeVector2d& d) : base_(b), dir_(d) {}
    GcGePoint2d base_;
    GcGeVector2d dir_{1, 0};
};

class GcGeLine2d : public GcGeLinearEnt2d {
  public:
    GcGeLine2d() = default;
    GcGeLine2d(const GcGePoint2d& p, const GcGeVector2d& dir) : GcGeLinearEnt2d(p, dir) {}
    GcGeLine2d(const GcGePoint2d& p1, const GcGePoint2d& p2) : GcGeLinearEnt2d(p1, p2 - p1) {}
    GcGeLine2d& set(const GcGePoint2d& p, const GcGeVector2d& dir) { return base_ = p, dir_ = dir, *this; }

    int gcType() const override { return GcGe::kLine2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeLine2d(*this); }
    GcGeCurve2d& gcReverseParam() override { return dir_.negate(), *this; }
    void getInterval(GcGeInterval& i) const override;
};

// A ray from its base point along its direction; a reversed ray comes from
// infinity and ends at its base point (interval (-inf, 0], point = base - t * direction).
class GcGeRay2d : public GcGeLinearEnt2d {
  public:
    GcGeRay2d() = default;
    GcGeRay2d(const GcGePoint2d& p, const GcGeVector2d& dir) : GcGeLinearEnt2d(p, dir) {}
    GcGeRay2d(const GcGePoint2d& p1, const GcGePoint2d& p2) : GcGeLinearEnt2d(p1, p2 - p1) {}
    GcGeRay2d& set(const GcGePoint2d& p, const GcGeVector2d& dir) {
        return base_ = p, dir_ = dir, reversed_ = false, *this;
    }

    int gcType() const override { return GcGe::kRay2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeRay2d(*this); }
    GcGeCurve2d& gcReverseParam() override { return dir_.negate(), reversed_ = !reversed_, *this; }
    void getInterval(GcGeInterval& i) const override;
    void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const override;

  private:
    bool reversed_ = false;
};

class GcGeLineSeg2d : public GcGeLinearEnt2d {
  public:
    GcGeLineSeg2d() : GcGeLinearEnt2d({0, 0}, {1, 0}) {}
    GcGeLineSeg2d(const GcGePoint2d& start, const GcGePoint2d& end) : GcGeLinearEnt2d(start, end - start) {}
    GcGeLineSeg2d& set(const GcGePoint2d& start, const GcGePoint2d& end) {
        return base_ = start, dir_ = end - start, *this;
    }
    GcGePoint2d startPoint() const { return base_; }
    GcGePoint2d endPoint() const { return base_ + dir_; }
    GcGePoint2d midPoint() const { return base_ + dir_ * 0.5; }
    using GcGeCurve2d::length;
    double length() const { return dir_.length(); }

    int gcType() const override { return GcGe::kLineSeg2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeLineSeg2d(*this); }
    GcGeCurve2d& gcReverseParam() override { return base_ = endPoint(), dir_.negate(), *this; }
    // Out of line: the class's vtable and type information are the platform library's alone, never a
    // module's copy.
    void getInterval(GcGeInterval& i) const override;
};

// Circular arc: centre, radius, reference vector (unit) and the angles of its
// ends measured from the reference vector, counter-clockwise or clockwise.
// Always startAng <= endAng; a full circle sweeps 2pi.
class GcGeCircArc2d : public GcGeCurve2d {
  public:
    GcGeCircArc2d() = default;
    GcGeCircArc2d(const GcGePoint2d& center, double radius, double startAng = 0, double endAng = 2 * M_PI,
                  const GcGeVector2d& refVec = GcGeVector2d::kXAxis, bool isClockWise = false) {
        set(center, radius, startAng, endAng, refVec, isClockWise);
    }
    // The arc from `start` to `end` with the given bulge: with `bulgeFlag` the
    // tangent of a quarter of the included angle (negative: clockwise),
    // otherwise the arc's height over its chord (negative: clockwise). A
    // zero bulge or coincident points give a zero-radius arc at `start`.
    GcGeCircArc2d(const GcGePoint2d& start, const GcGePoint2d& end, double bulge, bool bulgeFlag = true);

    // An end angle below the start angle is moved up by whole turns.
    GcGeCircArc2d& set(const GcGePoint2d& center, double radius, double startAng, double endAng,
                       const GcGeVector2d& refVec = GcGeVector2d::kXAxis, bool isClockWise = false);
    GcGeCircArc2d& setAngles(double startAng, double endAng);
    GcGePoint2d center() const { return c_; }
    double radius() const { return r_; }
    double startAng() const { return s_; }
    double endAng() const { return e_; }
    GcGeVector2d refVec() const { return ref_; }
    bool isClockWise() const { return cw_; }
    GcGePoint2d startPoint() const { return evalPoint(s_); }
    GcGePoint2d endPoint() const { return evalPoint(e_); }
    // The second axis: the reference vector turned by +90 degrees, or -90 for a clockwise arc.
    GcGeVector2d perpVec() const { return cw_ ? GcGeVector2d(ref_.y, -ref_.x) : ref_.perpVector(); }

    int gcType() const override { return GcGe::kCircArc2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeCircArc2d(*this); }
    GcGeCurve2d& transformBy(const GcGeMatrix2d& m) override;
    GcGeCurve2d& gcReverseParam() override;
    void getInterval(GcGeInterval& i) const override { i = GcGeInterval(s_, e_); }
    GcGePoint2d evalPoint(double t) const override;
    using GcGeCurve2d::evalPoint;
    GcGeVector2d firstDeriv(double t) const override;
    GcGeVector2d secondDeriv(double t) const override;
    double closestParam(const GcGePoint2d& p) const override;
    using GcGeCurve2d::length;
    double length(double from, double to, double = 0) const override { return std::fabs(to - from) * r_; }
    void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const override;
    GcGeBoundBlock2d gcOrthoBoundBlock() const override;

  private:
    GcGePoint2d c_;
    double r_ = 1, s_ = 0, e_ = 2 * M_PI;
    GcGeVector2d ref_{1, 0};
    bool cw_ = false;
};

// Elliptical arc: centre, unit major and minor axis directions, radii and
// start and end parameters (point = centre + cos t * majorRadius * major +
// sin t * minorRadius * minor). The minor radius may exceed the major one.
class GcGeEllipArc2d : public GcGeCurve2d {
  public:
    GcGeEllipArc2d() = default;
    GcGeEllipArc2d(const GcGePoint2d& center, const GcGeVector2d& majorAxis, const GcGeVector2d& minorAxis,
                   double majorRadius, double minorRadius, double startAng = 0, double endAng = 2 * M_PI) {
        set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAng, endAng);
    }
    explicit GcGeEllipArc2d(const GcGeCircArc2d& arc);
    // The axes are made unit; an end parameter below the start is moved up by whole turns.
    GcGeEllipArc2d& set(const GcGePoint2d& center, const GcGeVector2d& majorAxis,
                        const GcGeVector2d& minorAxis, double majorRadius, double minorRadius,
                        double startAng = 0, double endAng = 2 * M_PI);
    GcGeEllipArc2d& setAngles(double startAng, double endAng);
    GcGePoint2d center() const { return c_; }
    GcGeVector2d majorAxis() const { return maj_; }
    GcGeVector2d minorAxis() const { return min_; }
    double majorRadius() const { return R_; }
    double minorRadius() const { return r_; }
    double startAng() const { return s_; }
    double endAng() const { return e_; }
    bool isClockWise() const { return maj_.crossProduct(min_) < 0; }
    bool isCircular(const GcGeTol& tol = GcGeContext::gTol) const {
        return std::fabs(R_ - r_) <= tol.equalPoint();
    }
    GcGePoint2d startPoint() const { return evalPoint(s_); }
    GcGePoint2d endPoint() const { return evalPoint(e_); }

    int gcType() const override { return GcGe::kEllipArc2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeEllipArc2d(*this); }
    // Any affine map: the image's principal axes are found again (closed form).
    GcGeCurve2d& transformBy(const GcGeMatrix2d& m) override;
    GcGeCurve2d& gcReverseParam() override;
    void getInterval(GcGeInterval& i) const override { i = GcGeInterval(s_, e_); }
    GcGePoint2d evalPoint(double t) const override;
    using GcGeCurve2d::evalPoint;
    GcGeVector2d firstDeriv(double t) const override;
    GcGeVector2d secondDeriv(double t) const override;
    // Sampling followed by Newton steps on the distance's derivative.
    double closestParam(const GcGePoint2d& p) const override;
    // Adaptive Simpson integration of the speed to the given accuracy.
    using GcGeCurve2d::length;
    double length(double from, double to, double tol = GcGeContext::gTol.equalPoint()) const override;
    void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const override;
    GcGeBoundBlock2d gcOrthoBoundBlock() const override;

  private:
    GcGePoint2d c_;
    GcGeVector2d maj_{1, 0}, min_{0, 1};
    double R_ = 1, r_ = 1, s_ = 0, e_ = 2 * M_PI;
};

// A chain of curves joined end to end. Pieces whose ownership flag is set are
// deleted with the composite; copies own copies of every piece (the simple
// ones in one block of the copy's, not a heap object each).
class GcGeCompositeCurve2d : public GcGeCurve2d {
  public:
    GcGeCompositeCurve2d();
    // Takes ownership of every curve of the list.
    explicit GcGeCompositeCurve2d(const GcGeVoidPointerArray& curves);
    GcGeCompositeCurve2d(const GcGeCompositeCurve2d& other);
    GcGeCompositeCurve2d& operator=(const GcGeCompositeCurve2d& other);
    ~GcGeCompositeCurve2d() override;

    // The pieces, borrowed: they stay the composite's.
    void getCurveList(GcGeVoidPointerArray& curves) const;
    int numCurves() const;
    const GcGeCurve2d* curveAt(int i) const;
    // Replaces the pieces; the composite owns all of them.
    GcGeCompositeCurve2d& setCurveList(const GcGeVoidPointerArray& curves);
    // Replaces the pieces; it owns those whose flag is not 0.
    GcGeCompositeCurve2d& setCurveList(const GcGeVoidPointerArray& curves, const GcGeIntArray& owned);
    // Replaces the pieces by copies of the curves (none null), kept as a copy
    // of a composite keeps them; the curves stay the caller's.
    GcGeCompositeCurve2d& setCurveCopies(const GcGeVoidPointerArray& curves);
    // The piece that holds a composite parameter, and its own parameter there.
    int pieceAt(double param, double& local) const;
    // The composite parameter of a piece's own parameter.
    double globalParam(int piece, double local) const;

    int gcType() const override { return GcGe::kCompositeCrv2d; }
    GcGeCurve2d* gcCopy() const override { return new GcGeCompositeCurve2d(*this); }
    GcGeCurve2d& transformBy(const GcGeMatrix2d& m) override;
    GcGeCurve2d& gcReverseParam() override;
    void getInterval(GcGeInterval& i) const override;
    GcGePoint2d evalPoint(double t) const override;
    using GcGeCurve2d::evalPoint;
    GcGeVector2d firstDeriv(double t) const override;
    GcGeVector2d secondDeriv(double t) const override;
    double closestParam(const GcGePoint2d& p) const override;
    bool isOn(const GcGePoint2d& p, const GcGeTol& tol = GcGeContext::gTol) const override;
    using GcGeCurve2d::isOn;
    using GcGeCurve2d::length;
    double length(double from, double to, double tol = GcGeContext::gTol.equalPoint()) const override;
    void getSplitCurves(double param, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const override;
    bool explode(GcGeVoidPointerArray& curves, GcGeIntArray& isOwnerOfCurves) const override;
    GcGeBoundBlock2d gcOrthoBoundBlock() const override;

    struct Index;
    // The bounding-box tree of the pieces (built on first use, dropped on change).
    const Index& index() const;

  private:
    enum Held : unsigned char { kBorrowed, kOwned, kStored };
    struct Piece {
        GcGeCurve2d* curve;
        double offset; // composite parameter where the piece starts
        double lower;  // the piece's own lower bound
        Held held;     // kStored: a copy that lives in store_
    };

    GcGeCompositeCurve2d& adopt(const GcGeVoidPointerArray& curves, const GcGeIntArray* owned);
    template <class Source> void storeCopies(size_t n, const Source& curveAt);
    bool inStore(const GcGeCurve2d* c) const;
    void release(Piece& p);
    void clear();
    void changed();
    std::vector<Piece, plat::gege::BlockAllocator<Piece>> pieces_;
    char* store_ = nullptr; // the copies of a copied composite's pieces, one block
    size_t storeBytes_ = 0;
    double total_ = 0;
    mutable std::shared_ptr<Index> index_;
};

// Intersections of two curves: isolated points (with the parameters on both
// curves and whether the curves touch there without crossing) and overlap
// ranges where the curves run along each other. Lines and circles are solved
// in closed form, a line with an ellipse in closed form in the ellipse's
// unit-circle frame; two conics of which one is not a circle by sampling the
// first curve's parameter (512 steps), bracketing sign changes of the second
// curve's implicit function and bisecting to 1e-15 of the interval, and by
// golden-section search on the minima of its absolute value for touching
// points. Composites are cut into pieces (a box tree skips far pieces);
// points found twice at a joint are kept once, and a joint where the
// composite stays on one side of the other curve counts as tangential.
class GcGeCurveCurveInt2d {
  public:
    GcGeCurveCurveInt2d(const GcGeCurve2d& curve1, const GcGeCurve2d& curve2,
                        const GcGeTol& tol = GcGeContext::gTol);

    int numIntPoints() const { return static_cast<int>(points_.size()); }
    GcGePoint2d intPoint(int i) const { return points_[static_cast<size_t>(i)].p; }
    void getIntParams(int i, double& param1, double& param2) const {
        param1 = points_[static_cast<size_t>(i)].t1, param2 = points_[static_cast<size_t>(i)].t2;
    }
    bool gcIsTangential(int i) const { return points_[static_cast<size_t>(i)].tangential; }
    bool isTangential(int i) const { return gcIsTangential(i); }
    int gcOverlapCount() const { return static_cast<int>(overlaps_.size()); }
    int overlapCount() const { return gcOverlapCount(); }
    void getOverlapRanges(int i, GcGeInterval& range1, GcGeInterval& range2) const;

    struct Hit {
        GcGePoint2d p;
        double t1, t2;
        bool tangential;
    };
    struct Overlap {
        double a1, b1, a2, b2;
    };

  private:
    std::vector<Hit> points_;
    std::vector<Overlap> overlaps_;
};

#pragma GCC visibility pop
