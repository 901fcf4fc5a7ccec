#pragma once
// The entity builder: the common properties of one entity (read by the
// readers, readers.h) written to group-code lists, and the writers that turn
// curves of the geometry library into new entity lists.
//
// The extended-data pointer still points into the list the properties were
// read from, which must stay alive while the builder writes. Every
// writer returns a new heap list that the caller frees with freeResbufList,
// or null when the geometry cannot be written. The point staging ring and the
// anonymous block counter are process-wide and unsynchronised.

#include "Library16/entities/readers.h"

#include <string>
#include <vector>

class entBuilder2D : public EntProps2D {
  public:
    // A new list: 0 type, 100 AcDbEntity, [67, 410], 8, 6, 62, 370, 48.
    resbuf_16* header(const char* entityType) const;
    resbuf_16* xdata() const { return xdataHead; }

    // Writers (the matrix is applied to a copy of the geometry; `source`
    // supplies groups that are carried over and may be null).
    resbuf_16* line(const GcGeLineSeg2d& seg, const GcGeMatrix2d& m, const resbuf_16* source) const;
    resbuf_16* arc(const GcGeCircArc2d& arc, const GcGeMatrix2d& m, const resbuf_16* source) const;
    resbuf_16* ellipse(const GcGeEllipArc2d& e, const GcGeMatrix2d& m, const resbuf_16* source) const;
    resbuf_16* ray(const GcGeRay2d& r, const GcGeMatrix2d& m) const;
    resbuf_16* xline(const GcGeLine2d& l, const GcGeMatrix2d& m) const;
    resbuf_16* polyline(const GcGeCompositeCurve2d& c, const GcGeMatrix2d& m, const resbuf_16* source,
                        double startWidth, double endWidth, double constantWidth) const;
    resbuf_16* point(const GcGePoint2d& p, const GcGeMatrix2d& m, const resbuf_16* source) const;
    resbuf_16* insert(const GcGePoint2d& at, const char* blockName, const GcGeScale3d& scale, double rotation,
                      const resbuf_16* source, bool attributesFollow) const;
    static resbuf_16* seqend();
    resbuf_16* text(const GcGePoint2d& at, double height, const char* text, double rotation,
                    double widthFactor, double oblique, const char* style, int generation, int hJust,
                    const GcGePoint2d& align, int vJust) const;
    resbuf_16* attrib(const GcGePoint2d& at, double height, const char* value, double rotation,
                      double widthFactor, double oblique, const char* style, const GcGePoint2d& align) const;
    resbuf_16* attdef(const GcGePoint2d& at, double height, double rotation, double widthFactor,
                      double oblique, const char* style, const GcGePoint2d& align) const;
    resbuf_16* image(const GcGePoint2d& origin, const GcGeVector2d& u, const GcGeVector2d& v,
                     const GcGeVector2d& size, const GcGeCurve2d& clip, const resbuf_16* source,
                     const char* entityType, const char* subclass) const;
    // A solid HATCH of one closed boundary.
    resbuf_16* hatch(const GcGeCompositeCurve2d& boundary) const;
    // A HATCH of the paths, taking the pattern groups (10, 210, 2, 63, 70,
    // 71, and from 75 or 76 on) from `source`; null when a path cannot be written.
    resbuf_16* hatch(const std::vector<hatchLoop>& loops, const resbuf_16* source) const;
    resbuf_16* solid(const GcGeCompositeCurve2d& outline, const GcGeMatrix2d& m) const;
};

// Stages (x, y, 0) in the process-wide ring of 32 slots and returns the slot.
const double* ringPoint2d(const GcGePoint2d& p);
// Stages (x, y, z).
const double* ringPoint3d(const GcGeVector3d& v);
// A one-node copy of the first group `code` of `list`; null when absent.
resbuf_16* rbCopyGroup(int code, const resbuf_16* list);
// The next anonymous block name "*UMSVX9<hex counter>" (buffer of 16 bytes at least).
char* nextAnonBlockName(char* buffer);
