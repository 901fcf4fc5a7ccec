#pragma once
// Entity list readers: each checks that a group-code list is an entity of its
// kind and fills geometry objects and, when a builder is given, the common
// properties. They never change or keep the list. False: another entity
// type, a required group missing, or degenerate geometry (the outputs are
// then untouched, or partly filled for the multi-output readers).

#include "Library16/entities/entbuilder.h"

#include <string>

bool readLine2D(GcGeLineSeg2d& seg, const resbuf_16* list, entBuilder2D* builder, int unused = 0);
bool readArc2D(GcGeCircArc2d& arc, const resbuf_16* list, entBuilder2D* builder);
bool readPolyline2D(GcGeCompositeCurve2d& c, const resbuf_16* list, entBuilder2D* builder);
bool readEllipse2D(GcGeEllipArc2d& e, const resbuf_16* list, entBuilder2D* builder);
bool readRay2D(GcGeRay2d& r, const resbuf_16* list, entBuilder2D* builder);
bool readXline2D(GcGeLine2d& l, const resbuf_16* list, entBuilder2D* builder);
bool readPoint2D(GcGePoint2d& p, const resbuf_16* list, entBuilder2D* builder);
bool readText2D(GcGePoint2d& insertion, double& height, std::string& text, double& rotation,
                double& widthFactor, double& oblique, std::string& style, int& generation, int& hJust,
                GcGePoint2d& alignment, int& vJust, const resbuf_16* list, entBuilder2D* builder);
bool readInsert2D(GcGePoint2d& insertion, std::string& blockName, GcGeScale3d& scale, double& rotation,
                  const resbuf_16* list, entBuilder2D* builder);
bool readSolid2D(GcGeCompositeCurve2d& outline, const resbuf_16* list, entBuilder2D* builder);
bool readImage2D(GcGePoint2d& origin, GcGeVector2d& u, GcGeVector2d& v, GcGeVector2d& size,
                 GcGeCompositeCurve2d& clip, const resbuf_16* list, entBuilder2D* builder,
                 const char* entityType);
// A new curve of the list's kind (LINE, LWPOLYLINE, ARC, CIRCLE, ELLIPSE, RAY, XLINE), owned by the caller.
bool readCurve2D(GcGeCurve2d*& out, const resbuf_16* list);

// The entity type: the text of the first group 0, or null.
const char* entityTypeOf(const resbuf_16* list);
