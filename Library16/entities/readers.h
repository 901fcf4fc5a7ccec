#pragma once
// Entity list readers: each checks that a group-code list is an entity of its
// kind and fills geometry objects and, when a builder is given, the common
// properties. They never change or keep the list. False: another entity
// type, a required group missing, or degenerate geometry (the outputs are
// then untouched, or partly filled for the multi-output readers).
//
// The readers sit below the builder (entbuilder.h), which writes what they
// read: the common properties they fill are the builder's base class.

#include "common/resbuf.h"
#include "platform/gege/curve2d.h"

#include <string>
#include <vector>

// The common properties of one entity (layer, linetype, colour, lineweight,
// linetype scale, paper space, layout, extended data) as read from a list.
// The texts are copies (never pointing into a list that its owner gives up);
// the extended-data pointer still points into the list it was read from.
class EntProps2D {
  public:
    std::string layer;    // group 8
    std::string linetype; // group 6
    int colour;           // group 62; 256 by layer
    int lineweight;       // group 370; -1 by layer
    double ltScale;       // group 48
    int paperSpace;       // group 67
    bool hasLayout;       // group 410 is set
    std::string layout;   // group 410
    resbuf_16* xdataHead; // first node of the extended data (not owned)

    EntProps2D() { reset(); }
    void reset();
    // Takes the common properties of an entity list; absent groups keep the
    // previous values, except the paper-space flag, the layout and the
    // extended data, which a list without them clears.
    void readCommon(const resbuf_16* list);
};

// One boundary path of a hatch.
struct hatchLoop {
    GcGeCompositeCurve2d curve;
    int flags = 0; // group 92
};

bool readLine2D(GcGeLineSeg2d& seg, const resbuf_16* list, EntProps2D* builder, int unused = 0);
bool readArc2D(GcGeCircArc2d& arc, const resbuf_16* list, EntProps2D* builder);
bool readPolyline2D(GcGeCompositeCurve2d& c, const resbuf_16* list, EntProps2D* builder);
bool readEllipse2D(GcGeEllipArc2d& e, const resbuf_16* list, EntProps2D* builder);
bool readRay2D(GcGeRay2d& r, const resbuf_16* list, EntProps2D* builder);
bool readXline2D(GcGeLine2d& l, const resbuf_16* list, EntProps2D* builder);
bool readPoint2D(GcGePoint2d& p, const resbuf_16* list, EntProps2D* builder);
bool readText2D(GcGePoint2d& insertion, double& height, std::string& text, double& rotation,
                double& widthFactor, double& oblique, std::string& style, int& generation, int& hJust,
                GcGePoint2d& alignment, int& vJust, const resbuf_16* list, EntProps2D* builder);
bool readInsert2D(GcGePoint2d& insertion, std::string& blockName, GcGeScale3d& scale, double& rotation,
                  const resbuf_16* list, EntProps2D* builder);
bool readSolid2D(GcGeCompositeCurve2d& outline, const resbuf_16* list, EntProps2D* builder);
bool readImage2D(GcGePoint2d& origin, GcGeVector2d& u, GcGeVector2d& v, GcGeVector2d& size,
                 GcGeCompositeCurve2d& clip, const resbuf_16* list, EntProps2D* builder,
                 const char* entityType);
// A new curve of the list's kind (LINE, LWPOLYLINE, ARC, CIRCLE, ELLIPSE, RAY, XLINE), owned by the caller.
bool readCurve2D(GcGeCurve2d*& out, const resbuf_16* list);

// The boundary paths of a HATCH list; paths of two straight edges that close
// on themselves are left out.
bool readHatch2D(std::vector<hatchLoop>& loops, const resbuf_16* list);

// The entity type: the text of the first group 0, or null.
const char* entityTypeOf(const resbuf_16* list);
// The first two doubles of a point group's value.
GcGePoint2d rbPoint2d(const resbuf_16* node);
GcGeVector2d rbVector2d(const resbuf_16* node);
// The pixel matrix of an image: pixel coordinates to drawing coordinates.
GcGeMatrix2d imagePixelMatrix(const GcGePoint2d& origin, const GcGeVector2d& u, const GcGeVector2d& v,
                              const GcGeVector2d& size);
