#pragma once
// Entity transformation: group-code lists moved from one coordinate system
// into another in place, with the DXF meaning of each group (world points
// and directions, points and angles in the entity's own plane, lengths that
// grow with the scale). The exchanges keep one state each; a TRANSFORM
// pseudo-entity sets it for every later entity of that exchange. The same
// machinery measures the extents of the picked objects and moves them.
// A state belongs to one exchange on one thread; nothing is locked.

#include "common/resbuf.h"
#include "platform/acge/acge.h"

class sectionDxf;

class resbuf_transform {
  public:
    enum Mode { modeNone, modeTransform, modeExtents };

    resbuf_transform();
    // Identity, mode none, scale 1, the UCS cache emptied (at every exchange opening).
    void reset();
    // Scale and mode from the matrix.
    void setMatrix();
    // 0 when the entity was handled (or the mode is none); -1 when it has no
    // group 0, lacks a group its type needs or its type is not supported, the
    // list then unchanged. Groups it adds come from the section's storage when
    // a section is given, else from the heap.
    int xformEnt(resbuf_16* list, sectionDxf* section);

    AcGeTol tolerance;
    AcGeMatrix3d matrix;
    double scale = 1.0;
    Mode mode = modeNone;
    double polylineNormal[3] = {0, 0, 1};
    bool polylineInPlane = false;
    // The last POLYLINE's elevation: the height of its in-plane VERTEX records.
    double polylineElevation = 0;
    double extentsMin[3] = {0, 0, 0};
    double extentsMax[3] = {0, 0, 0};
    bool extentsValid = false;
    double ucsXAxis[3] = {0, 0, 0};
    double ucsYAxis[3] = {0, 0, 0};
    double ucsOrigin[3] = {0, 0, 0};
    bool ucsCached = false;

  private:
    friend struct TransformWork;
    // Widens the measured box by a world point.
    void addExtents(const AcGePoint3d& p);
};

// 1: not a TRANSFORM (null list, or the first node is not (0 . "TRANSFORM"));
// 0: the state is set; -1: an unknown group or system name, or a source or
// target system whose axes do not span space; -2: the UCS cannot be read or a
// "UCS_2D" UCS is not planar. On -1 and -2 the state stays as it was.
int parseTransformEntity(resbuf_transform* state, const resbuf_16* list);

// The states of the binary and the text exchange: null until
// createTransformContexts (the process entry), again null after
// deleteTransformContexts (its end).
extern resbuf_transform* binaryTransform;
extern resbuf_transform* textTransform;
void createTransformContexts();
void deleteTransformContexts();

// Module API: the centre of the extents of the picked objects (false without
// input database, ENTITIES or a measured point).
bool GetDxfInCentre(double* point);
// Moves the picked objects in place: mode 1 carries the planar UCS onto the
// world system, 2 the world system onto the planar UCS, any other mode moves
// them by minus `vector`.
// False without input database or ENTITIES.
bool TransformDxfIn(const double* vector, int mode);
