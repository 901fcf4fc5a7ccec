#pragma once
// View and UCS queries of the module's geometry layer: the corners of the
// current view from the CAD's view variables, whether points are visible in
// it, and the UCS-to-world matrix of the XY plane. The host's table is
// passed in or, when null, found through the host program. A missing host,
// service or variable leaves the outputs untouched (false).
//
// What the platform's curve library lacks for this (3D points and vectors,
// the coordinate system of a view) comes from the CAD's 3D library (acge).

#include "platform/acge/acge.h"
#include "platform/gege/gege.h"

#include <vector>

namespace ts2d270 {

// The view's corners in world coordinates (lower left, lower right, upper
// right, upper left as seen on the screen) and its unit view direction.
bool geViewInfo(void** api, AcGePoint3d& c0, AcGePoint3d& c1, AcGePoint3d& c2, AcGePoint3d& c3,
                AcGeVector3d& viewDir);
// True when at least one of the points lies strictly inside the current view.
bool geViewCorners(void** api, const std::vector<AcGePoint3d>& points);

// UCS coordinates of the XY plane to world coordinates; the identity for a
// UCS tilted out of the world XY plane or lifted off it. Filled by geUcsInfo.
GcGeMatrix2d& ucsToWcs2d();
void geUcsInfo(void** api);

// A vector perpendicular to v (the DXF arbitrary-axis rule for a normal v).
AcGeVector3d perpVector(const AcGeVector3d& v);

} // namespace ts2d270
