#pragma once
// 2D curve algorithms of the shared library: exact extents, breaking
// composites into simple pieces, copying and deleting curve arrays with
// ownership flags, text control codes; point and curve classification
// against closed curves; splitting and trimming curves by curves; chaining
// loose curves and the boolean of two closed regions.
//
// Curve arrays hold pointers to heap curves (GcGeCurve2d*); new entries that
// these functions append are owned by the array (the caller deletes them,
// for example with deleteCurves). Owned-flag arrays run parallel: 1 owned,
// 0 borrowed (a piece that still belongs to a composite). "Default
// tolerance" is a default-constructed GcGeTol, "context tolerance"
// GcGeContext::gTol. Both hold as they are for coordinates up to 10,000
// units; at larger coordinates (national-grid plans in metres or millimetres)
// every operation scales them with the magnitude of its inputs' coordinates
// (toleranceAt), the context tolerance for the time of the call. Results are
// return values only, and the region boolean's status.
//
// The files call one way, each only the ones before it: curve_util (extents,
// pieces, copies, areas), classify, chain, split_trim, region (the boolean);
// tolerance sets the tolerances of each operation.

#include "platform/gege/curve2d.h"

#include <initializer_list>
#include <string>
#include <string_view>

// The largest absolute coordinate of a curve's extents (where an unbounded
// curve passes, for lines and rays).
double coordinateMagnitude(const GcGeCurve2d& curve);
// `base` at coordinates of the given magnitude: as it is up to 10,000, the
// point tolerance grown in proportion beyond (1e-10 becomes 1e-8 at a
// coordinate of 1e6 and 1e-5 at 1e9).
GcGeTol toleranceAt(double magnitude, const GcGeTol& base = GcGeTol());

// The signed area a closed curve encloses: positive when it runs
// counter-clockwise.
double signedArea(const GcGeCurve2d& closedCurve);

// Extents (`extend` false sets the box, true enlarges it).
void boundBlockOfPoint(const GcGePoint2d& p, GcGeBoundBlock2d& box, bool extend);
void boundBlockOfLineSeg(const GcGeLineSeg2d& seg, GcGeBoundBlock2d& box, bool extend);
bool boundBlockOfArc(const GcGeCircArc2d& arc, GcGeBoundBlock2d& box, bool extend);
bool boundBlockOfEllipse(const GcGeEllipArc2d& arc, GcGeBoundBlock2d& box, bool extend);
bool boundBlockOfComposite(const GcGeCompositeCurve2d& c, GcGeBoundBlock2d& box, bool extend);
bool boundBlockOfCurve(const GcGeCurve2d& c, GcGeBoundBlock2d& box, bool extend);
bool boundBlockOfCurves(const GcGeVoidPointerArray& curves, GcGeBoundBlock2d& box);

// Simple pieces of a curve (nested composites at any depth); false for a
// curve that has none.
bool explodeCurve(const GcGeCurve2d& curve, GcGeVoidPointerArray& pieces, GcGeIntArray& owned);
bool explodeCurveAt(int index, GcGeVoidPointerArray& pieces, GcGeIntArray& owned);
// Replaces every curve by its owned simple pieces (or an owned copy).
void explodeCurves(GcGeVoidPointerArray& curves);
GcGeCurve2d* copyCurve(const GcGeCurve2d& curve);
void deleteCurves(GcGeVoidPointerArray& curves);
void deleteOwnedCurves(GcGeVoidPointerArray& curves, GcGeIntArray& owned);
void ownCurves(GcGeVoidPointerArray& curves, GcGeIntArray& owned);
// "%%d", "%%p" and "%%c" become the degree sign, the plus-minus sign and "O"
// (code page 1250, compared case-sensitively). The result grows as needed.
std::string expandTextCodes(std::string_view text);

// 0 outside, 1 inside, 2 on the curve (ray casting; tangential crossings do
// not count; a ray that runs along the curve is turned by 1 degree, at most 359 times).
int pointInCurve(const GcGePoint2d& point, const GcGeCurve2d& closedCurve);
// 0 outside, 1 inside, 2 undecided (sample voting, three agreeing samples decide).
int curveInCurve(const GcGeCurve2d& curve, const GcGeCurve2d& closedCurve);
// The same for a simple closed curve whose sense is known (the sign of its
// signedArea; 0: unknown, as pointInCurve): a sample is decided by the side of
// the boundary at its nearest boundary point (the curve's box tree finds it),
// by a ray only at a joint or when too close to call.
int pointInRegion(const GcGePoint2d& point, const GcGeCurve2d& closedCurve, double orientation);
int curveInRegion(const GcGeCurve2d& curve, const GcGeCurve2d& closedCurve, double orientation);

void splitCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out);
void trimCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out,
                      bool keepInside, bool* changed, const GcGePoint2d* pickPoint,
                      const GcGeBoundBlock2d* box);
void trimBoundary(const GcGeCurve2d& cutter, const GcGeBoundBlock2d& box, const GcGePoint2d& pickPoint,
                  GcGeCurve2d*& region, bool& keepInside);
bool splitRegionByCurve(const GcGeCurve2d& cutter, const GcGeCurve2d& region, GcGeVoidPointerArray& out);

void chainNext(GcGeVoidPointerArray& curves, GcGeCurve2d*& out, bool linearOnly);
void chainCurves(GcGeVoidPointerArray& curves, bool linearOnly);
// The boolean of two closed regions as closed loops: outer loops run
// counter-clockwise, holes clockwise, so that the loops' signed areas add up
// to the region's area. False when a loop cannot be closed by pieces of the
// two boundaries: `out` is then left as it was (and `changed` false), never
// closed by a chord in place of the missing piece.
bool clipRegion(const GcGeCurve2d& a, const GcGeCurve2d& b, GcGeVoidPointerArray& out, bool keepInside,
                bool* changed, bool removeInside);
