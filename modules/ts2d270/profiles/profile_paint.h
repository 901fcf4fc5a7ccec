#pragma once
// The browser's preview drawing of a profile geometry: fitted into a client
// rectangle with an 8-pixel margin, Y pointing up, each curve with the pen of
// its line kind.

#include "modules/ts2d270/profiles/profile_geometry.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

// The view-to-pixel matrix that centres the geometry's extents in `client`
// less 8 pixels on every side, and its inverse; false when that rectangle is
// empty or the extents have no size in either direction.
bool FitProfileView(const ProfileGeometry& g, const plat::RECT& client, GcGeMatrix2d& toPixels,
                    GcGeMatrix2d& toView);

// Draws the line segments and circular arcs of `g` (pens by line kind 0 to
// 3; a curve of another kind keeps the pen before it). Arcs of a radius of 1
// pixel or less are left out.
void PaintProfileGeometry(plat::CDC& dc, const ProfileGeometry& g, const GcGeMatrix2d& toPixels,
                          const plat::CPen pens[4]);
