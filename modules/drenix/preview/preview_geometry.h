#pragma once
// The geometry of the preview painter apart from its items: the 2D box
// (`GDI::extents`), the item transform that carries an item's coordinates
// into the view's model space together with the view's clip outline in the
// item's own coordinates, the tight box of a curve, the parity test of a
// point against closed curves, the clipping of a curve by a closed boundary
// and of a device segment by the device rectangle, the microsecond clock of
// the time-sliced paint and the timed message of the view's log.
//
// All geometry is done with the modules' curve library (platform/gege),
// doubles throughout. Routines that change the library's global tolerance
// restore it before they return (GDI::ToleranceGuard). Everything runs on
// the thread of the preview window; the clock's source is process-wide.

#include "platform/gege/curve2d.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GDI {

// Axis-aligned box; min <= max per axis whenever corners are set.
struct extents {
    GcGePoint2d min, max;
    bool valid = false;

    void set(const GcGePoint2d& p, const GcGePoint2d& q);
    void addPoint(const GcGePoint2d& p);
    // min - v and max + v, ordered again per axis (a negative v may turn the box over).
    void inflate(const GcGeVector2d& v);
    void moveBy(const GcGeVector2d& v);
    // The axis-aligned box of the four transformed corners.
    void transformBy(const GcGeMatrix2d& m);
    GcGeVector2d diagonal() const { return max - min; }
    GcGeVector2d widthVector() const { return {max.x - min.x, 0}; }
    GcGeVector2d heightVector() const { return {0, max.y - min.y}; }
    GcGePoint2d center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    GcGePoint2d topLeft() const { return {min.x, max.y}; }
    GcGePoint2d bottomRight() const { return {max.x, min.y}; }
    // Closed intervals overlapping on both axes; the valid flags are not consulted.
    bool overlaps(const extents& other) const;
    // Inclusive on all sides.
    bool contains(const GcGePoint2d& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    // Valid and with two distinct corners.
    bool isArea() const { return valid && (min.x != max.x || min.y != max.y); }
};

// The transform of an item into model space and the view's clip outline in the item's coordinates.
class itemTransform {
  public:
    itemTransform();
    itemTransform(const itemTransform&) = delete;
    itemTransform& operator=(const itemTransform&) = delete;

    GcGeMatrix2d forward; // item -> model
    GcGeMatrix2d inverse; // model -> item
    GcGeLineSeg2d sides[4];
    // The four sides as one closed curve (made when first asked for after a change: most
    // transforms of inserts are never clipped by).
    const GcGeCompositeCurve2d& outline() const;
    GcGePoint2d clipMin, clipMax;
    bool clipValid = false;
    double pixel = 0; // item length of one pixel diagonal

    void assign(const itemTransform& other);
    // The other transform applied first.
    void compose(const itemTransform& other);
    void setInsert(const GcGePoint2d& basePoint, const GcGePoint2d& insertPoint, const GcGeScale2d& scale,
                   const GcGeVector2d& direction);
    // The model clip box and model pixel carried into item coordinates.
    void setClip(const extents& box, double modelPixel);

  private:
    mutable GcGeCompositeCurve2d outline_; // the sides, borrowed
    mutable bool outlineStale_ = true;
};

// Saves the library's global tolerance and restores it when it goes.
class ToleranceGuard {
  public:
    ToleranceGuard() : saved_(GcGeContext::gTol) {}
    ToleranceGuard(double point, double vector) : saved_(GcGeContext::gTol) {
        GcGeContext::gTol.setEqualPoint(point);
        GcGeContext::gTol.setEqualVector(vector);
    }
    ~ToleranceGuard() { GcGeContext::gTol = saved_; }
    ToleranceGuard(const ToleranceGuard&) = delete;
    ToleranceGuard& operator=(const ToleranceGuard&) = delete;

  private:
    GcGeTol saved_;
};

// The tight box of a curve (extend: added to `box`, else replacing it); an
// unbounded curve marks `box` invalid. The library's bound block is exact for
// lines and arcs and within the point tolerance for ellipses, so it is the box
// of the curve's four extreme points.
void curveExtents(const GcGeCurve2d& curve, extents& box, bool extend);
// Ray parity against a closed curve: +X, or +Y when the +X ray runs along the curve.
bool pointInside(const GcGePoint2d& point, const GcGeCurve2d& closedCurve);
// Clips `curve` by the closed `boundary`, appending new curves to `out` (the
// caller deletes them): keepOpen, the pieces inside; else the closed regions
// common to the closed `curve` and the boundary, each a composite curve.
void clipCurve(const GcGeCurve2d& curve, const GcGeCurve2d& boundary, std::vector<GcGeCurve2d*>& out,
               bool keepOpen);
// Clips the device segment p-q in place to the box; false when nothing of it lies strictly inside.
bool clipSegment(const extents& box, GcGePoint2d& p, GcGePoint2d& q);

// Microseconds of the platform's monotonic clock (a signed 64-bit count that
// does not overflow in the life of a process). Tests replace the source.
std::int64_t clockMicroseconds();
void setClockSource(std::function<std::int64_t()> source); // empty: the monotonic clock again

// Live counters of items and paint buffers.
int entityCount();
int bufferCount();

// One line of a view's on-screen log.
struct timedMessage {
    std::int64_t stamp = 0;
    bool running = true;
    int lifetime = 0; // seconds
    std::string text;
};

} // namespace GDI
