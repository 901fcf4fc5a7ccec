#pragma once
// A part definition of the drainage route: its type, variant, sizes and
// angle, its building-services element, and the geometry read off the
// element's connection points (in drawing units): the ports A, B and C and
// the measures of a bend and of a branch. Sizes are the document's.

#include "modules/drenix/riser/pcut_records.h"
#include "modules/drenix/shared/tzb_element.h"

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

class PCutDocument;

// Dimension paths: numbers joined by single characters, the main size first.
bool splitNumberList(const char* path, std::vector<std::string>& out);
bool compareDimPathParts(const char* a, const char* b, std::vector<int>& out);
// -1 when no component of a is larger and one is smaller, 1 the other way,
// 0 all equal (within 1); false for mixed or unreadable paths.
bool compareDimPaths(const char* a, const char* b, int& result);
bool compareDimListToPath(const char* path, const std::vector<const PCutPipeSize*>& sizes, int& result);
// Joint types 0, 1, 2: 87, 67 and 45 degrees, within less than 1.
bool jointAngleMatches(const char* angleText, int jointType);
bool angleTextMatches(const char* angleText, double radians);
bool numberTextsMatch(const char* a, const char* b);
// The lines of a text without carriage returns; no empty last line after a final break.
void splitLines(const char* text, std::vector<std::string>& out);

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
    // The definition's drawing tool: each placed part of the definition sets
    // its own place, direction and mirroring on it and writes it.
    mutable TzbElement element;
    std::vector<std::string> pathVariants;
    std::vector<unsigned> pathVariantIds;
    std::vector<const PCutPipeSize*> sizeVariantMain, sizeVariantSecond;
    std::vector<unsigned> sizeVariantIds;

    // Reads the item of the element id; nothing is read from the database
    // after its positioning fails. The database's code, 0 for success.
    int loadById(const char* id, const PCutDocument& doc);
    // Reads the item of the index id and makes its element (a variant-1
    // branch also gets the centre of its arc). The database's code.
    int loadByIndex(unsigned id, const PCutDocument& doc);
    // The element made afresh with the box of its geometry in extentsMin and
    // extentsMax; 9 without an element id, else the element's code.
    int buildGeometry();
    void setElementId(const char* id) { elementId = id ? id : ""; }
    const char* property(size_t i) const {
        return i < propertyLines.size() ? propertyLines[i].c_str() : nullptr;
    }

    bool compareDims(const char* path, int& result) const;
    bool compareDimList(const std::vector<const PCutPipeSize*>& sizes, int& result) const;
    bool compareDimPair(const char* path, int& r0, int& r1, bool single) const;
    bool matchDimList(const std::vector<const PCutPipeSize*>& sizes, int& r0, int& r1, bool single) const;
    bool matchDimPath(const char* path, int& r0, int& r1) const;
    bool matchDimListExact(const std::vector<const PCutPipeSize*>& sizes, int& r0, int& r1) const;
    void addDimVariant(const char* path, unsigned id);
    void addSizeVariant(const PCutPipeSize* main, const PCutPipeSize* second, unsigned id);
    // The definition's name in the missing-parts message ("110-45.0°").
    void describe(std::string& out) const;

    bool connectionA(TzbConnPoint& out) const { return connectionByLetter('A', out); }
    bool connectionB(TzbConnPoint& out) const { return connectionByLetter('B', out); }
    bool connectionC(TzbConnPoint& out) const { return connectionByLetter('C', out); }
    bool connectionAt(int i, TzbConnPoint& out) const;
    int indexOfA() const;
    // The reference point: lettered 'V', else 'P' (pointPV: 'P' first); the origin without one.
    GcGePoint2d pointVP() const;
    GcGePoint2d pointPV() const;
    int indexOfVP() const;
    BendGeometry geometryFromA() const;
    BendGeometry geometryFromB() const;
    BranchGeometry branchGeometry() const;
    const char* text() const { return indexText.c_str(); }

  private:
    std::string ownPath(bool single) const;
    bool connectionByLetter(char letter, TzbConnPoint& out) const;
};

} // namespace drenix
