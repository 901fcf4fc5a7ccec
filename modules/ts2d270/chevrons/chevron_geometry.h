#pragma once
// The geometry of the chevron command: the module's two tolerances and the
// guard that scales them with the drawing units for one command, the cut of
// a band's border at the boundary curves around a point, and the clip of one
// chevron by the borders and the curves.
//
// Curves are the geometry library's 2D curves (lines, rays, arcs, ellipses,
// composites); intersections with them are found with `geTol`, the points
// and parameters of the borders with the library's context tolerance.

#include "platform/gege/curve2d.h"

#include <optional>

namespace ts2d270 {

// The module's tolerance of the curve work and a finer one.
GcGeTol& geTol();
GcGeTol& geFineTol();

// Saves both tolerances and scales them for a drawing of that units code
// (equal point units x 1e-6, equal vector units x 1e-8; the fine one a
// thousandth of that); puts the saved ones back when it ends.
class TolGuard {
  public:
    explicit TolGuard(int units);
    ~TolGuard();
    TolGuard(const TolGuard&) = delete;
    TolGuard& operator=(const TolGuard&) = delete;

  private:
    GcGeTol savedTol_, savedFine_;
};

// Cuts the border (whose line holds P) to the piece around P that the
// curves and the border's own ends bound: from the bound nearest to P to
// the nearest one beyond P.
void CutBorder(GcGeLineSeg2d& border, const GcGeVoidPointerArray& curves, const GcGePoint2d& P);

// The chevron clipped: between the outermost crossings of its line with the
// curves (at least two), else from the one crossing to the first border its
// line meets, else as it is when its line meets both borders; nothing when
// none of these holds. The result may reach beyond the chevron's own ends.
std::optional<GcGeLineSeg2d> ClipChevron(const GcGeLineSeg2d& chevron, const GcGeLineSeg2d& border1,
                                         const GcGeLineSeg2d& border2, const GcGeVoidPointerArray& curves);

} // namespace ts2d270
