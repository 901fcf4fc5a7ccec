#pragma once
// A part definition of the drainage route: its type, variant, sizes and
// angle, its building-services element, and the geometry read off the
// element's connection points (in drawing units): the ports A, B and C and
// the measures of a bend and of a branch. Sizes are the document's.

#include "modules/drenix/riser/pcut_records.h"
#include "modules/drenix/riser/tzb_element.h"

#include <string>
#include <vector>

namespace drenix {

enum : int {
    partPipe = 387,
    partBend = 899,
    partBranch = 1411,
    partDoubleBranch = 3459,
    partReducer = 4483,
    partCleaning = 65825,
    partStack = 16771,
    partStack2 = 2162689,
    partFixture = 129,
};

bool isStackPartType(int type);

// A two-port part seen from one of its ports.
struct BendGeometry {
    GcGeVector2d direction, side;
    double along = 0, across = 0, angle = 0;
};

// A branch: the run from A to B and the outlet C.
struct BranchGeometry {
    GcGeVector2d side{1, 0}, main{0, 1};
    double sideOffset = 0, runLength = 0, branchOffset = 0, branchAngle = 0;
};

class PCutPartDef {
  public:
    int type = partPipe;
    int variant = 0;
    const PCutPipeSize* mainSize = nullptr;
    const PCutPipeSize* secondSize = nullptr;
    double angle = 0;
    unsigned indexId = 0;
    std::string elementId, indexText, fixtureId;
    std::vector<std::string> propertyLines;
    GcGePoint2d extentsMin, extentsMax, branchCentre;
    TzbElement element;

    bool connectionA(TzbConnPoint& out) const { return connectionByLetter('A', out); }
    bool connectionB(TzbConnPoint& out) const { return connectionByLetter('B', out); }
    bool connectionC(TzbConnPoint& out) const { return connectionByLetter('C', out); }
    bool connectionAt(int i, TzbConnPoint& out) const;
    int indexOfA() const;
    BendGeometry geometryFromA() const;
    BendGeometry geometryFromB() const;
    BranchGeometry branchGeometry() const;
    const char* text() const { return indexText.c_str(); }

  private:
    bool connectionByLetter(char letter, TzbConnPoint& out) const;
};

} // namespace drenix
