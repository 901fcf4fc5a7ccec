#pragma once
// The picked entities as the building-services manager gets them: each
// brought to world coordinates (an extrusion down the Z axis turned into a
// plain one where the entity allows it, an extrusion off the Z axis dropped),
// without its layout name, encoded by the database library into the byte
// block the companion forwards to the manager; and the element pipeline
// check that inserts one fixed element.

#include "common/module_export.h"
#include "common/resbuf.h"
#include "platform/gege/gege.h"

namespace drenix {

// The axes of the entity coordinate system of a normal (the arbitrary-axis
// rule of DXF); false for a zero-length normal.
bool ocsBasis(const GcGeVector3d& normal, GcGeVector3d& x, GcGeVector3d& y, GcGeVector3d& z,
              const GcGeTol& tol = GcGeContext::gTol);
// A heap copy of the entity (from its group 0 on) in world coordinates; null
// when it has no group 0 or its extrusion is not along the Z axis.
resbuf_16* normaliseToWcs(const resbuf_16* entity);
// A polyline drawn in a plane of its own (under a view's UCS) as the plan
// shows it: a copy with its vertices taken to the world by the plane's axes
// and no extrusion left, its bulges turned where the plane is seen from
// below. Null when its own coordinates are world ones already, or when its
// world points, its arcs' middles among them, do not lie in one horizontal
// plane (within `tol`): such a polyline is read as it is.
resbuf_16* polylineInPlan(const resbuf_16* list, double tol);
// Removes and frees every node of the code; the new head (null when all went).
resbuf_16* removeGroups(resbuf_16* list, int code);

// The body of the export Tzb2Manager once the host is bound: the picked
// entities normalised and encoded into `bytes` by the loaded database
// library; its result, or 1 when the library or the host's reader is missing.
int encodePickedForManager(vxmodule::ByteBlock& bytes);
// The element pipeline check's body once the host is bound: inserts the
// element "ZZS0000-0841" (variant 1) at the origin facing -Y and commits;
// false when the host could not write the drawing (the user is told).
bool insertPlumbingTestElement();

} // namespace drenix
