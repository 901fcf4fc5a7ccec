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
// GcGeContext::gTol. Results are return values only; nothing is reported.
//
// The files call one way, each only the ones before it: curve_util (extents,
// pieces, copies), classify, chain, split_trim, region (the boolean).

#include "platform/gege/curve2d.h"

#include <string>
#include <string_view>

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
void copyCurves(const GcGeVoidPointerArray& source, GcGeVoidPointerArray& target);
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

void splitCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out);
void trimCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out,
                      bool keepInside, bool* changed, const GcGePoint2d* pickPoint,
                      const GcGeBoundBlock2d* box);
void trimBoundary(const GcGeCurve2d& cutter, const GcGeBoundBlock2d& box, const GcGePoint2d& pickPoint,
                  GcGeCurve2d*& region, bool& keepInside);
bool splitRegionByCurve(const GcGeCurve2d& cutter, const GcGeCurve2d& region, GcGeVoidPointerArray& out);

void chainNext(GcGeVoidPointerArray& curves, GcGeCurve2d*& out, bool linearOnly);
void chainCurves(GcGeVoidPointerArray& curves, bool linearOnly);
void clipRegion(const GcGeCurve2d& a, const GcGeCurve2d& b, GcGeVoidPointerArray& out, bool keepInside,
                bool* changed, bool removeInside);
