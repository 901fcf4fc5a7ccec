#pragma once
// Entity conversion for the exchanges: a module's entity list becomes records
// of an output database. For the text exchange (an old-format drawing)
// lightweight polylines, hatches and ellipses are rewritten as polylines and
// solids and multiline texts, splines and leaders are dropped; for the binary
// exchange, the input makers and the block makers every type is kept, missing
// handle, colour and linetype are supplied, lineweights normalised, and a
// classic POLYLINE, VERTEX ..., SEQEND sequence is assembled into one
// LWPOLYLINE (2D polylines only; 3D polylines and meshes keep their form).
//
// The caller's list is never changed. Results: 5100, -5001 for a list
// without a group 0, -5003 for a type the text exchange drops and for a
// VERTEX with a non-finite value under assembly (the assembly is left to the caller). Main thread only (the
// polyline assembly is process-wide).

#include "dxf/database.h"

// New heap lists, pushed to `out` in order; the caller copies and frees them.
int resbufToDxfText(const resbuf_16* list, resbufArray& out);
// New records in the storage of `section` (heap lists when it is null),
// handles from the section's database. With `keepPolyline` a classic 2D
// POLYLINE keeps its form (a picked object given back as it was).
int resbufToDxfBin(const resbuf_16* list, resbufArray& out, sectionDxf* section, bool keepPolyline = false);
// Completes an assembly still open into `section` (pushed to `out`); 5100
// also when none was open.
int flushPendingPolyline(resbufArray& out, sectionDxf* section);
// Drops an assembly still open (an exchange or database that begins afresh).
void discardPendingPolyline();

int lwpolylineToPolyline(const resbuf_16* list, resbufArray& out);
int ellipseToPolyline(const resbuf_16* list, resbufArray& out);
int hatchToSolids(const resbuf_16* list, resbufArray& out);
