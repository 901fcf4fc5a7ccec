#pragma once
// A fixture connection of the section: the path of plan pipes from where it
// leaves its parent (a branch segment or another connection) to a fixture or
// to nothing, with its sub-connections. It is sized from its fixtures'
// discharge units, measured along its parent, given a side, a junction point
// and a shift in the section, and a drawing lane for its auxiliary link.
//
// A connection owns its sub-connections and the reducers at its junction;
// pipes, sizes, elements and the junction part belong to others. Main thread
// only; the sort callbacks read the running document (`currentDocument`).

#include "modules/drenix/riser/pcut_pipe.h"
#include "modules/drenix/riser/pcut_placed_part.h"

#include <memory>
#include <vector>

struct resbuf_16;

namespace drenix {

class PCutBranchSegment;
class PCutDocument;

// The connection pipes in the start, along and end links of the pipes, once
// each, in that order.
void collectHangingPipes(const PipeList& pipes, PipeList& out);
// Raises a to b: a := b when a is set and smaller; nothing for a null b.
void raisePipeSize(const PCutPipeSize*& a, const PCutPipeSize* b);
// Sorts with a three-way compare that need not be a strict weak order (the
// section's compares are equal within a tolerance): a stable insertion sort.
template <class T, class Compare> void sortByCompare(std::vector<T>& v, Compare compare) {
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && compare(v[j], v[j - 1]) < 0; --j)
            std::swap(v[j], v[j - 1]);
}

class PCutConnection {
  public:
    const PCutPipeSize* size = nullptr;
    const PCutPipeSize* upstreamSize = nullptr;
    const PCutPipeSize* downstreamSize = nullptr;
    double distanceAlong = 0;
    double shift = 0;
    GcGePoint2d point;
    GcGeVector2d side{1, 0};
    int lane = -1;
    double drop = 0;
    double level = 0;
    double endLevel = 0;
    PCutPlacedPart* junctionPart = nullptr;
    PlacedPartList reducers;
    PipeList pipes;
    EndList ends;
    std::vector<std::unique_ptr<PCutConnection>> children;

    // Queries; false, null or 0 without pipes or entry ends.
    bool startPoint(GcGePoint2d& p) const;
    bool endPoint(GcGePoint2d& p) const;
    bool startDirection(GcGeVector2d& v, const GcGeTol& tol) const;
    PCutElement* endElement() const;
    PCutFixture* fixture() const;
    double length(const GcGeTol& tol) const;
    GcGeVector2d direction(const PCutDocument& d) const;
    bool sameSide(const PCutConnection& other) const { return side.dotProduct(other.side) >= 0; }
    bool containsPipe(const PCutPipe* pipe) const;
    PCutConnection* findBySource(const GcGeLineSeg2d* curve);
    bool endsAt(const GcGePoint2d& p, const GcGeTol& tol) const;
    double distanceTo(const GcGePoint2d& p, const GcGeTol& tol) const;
    double sumDischargeUnits(double& maxDu) const;
    bool allFixturesFlagged() const;
    bool allFixturesRaised(const PCutDocument& d) const;
    const PCutPipeSize* largestFixtureSize() const;
    bool allSized() const;
    // Fails when the run from the segment's start to a fixture is longer than
    // ATT_LINE_LEN; the fixtures of the failing connections are collected once.
    bool checkLength(double x, std::vector<PCutFixture*>& fixtures, const PCutDocument& d) const;
    // Bounds along v from the junction: the whole tree and the far end's group.
    void extents(const GcGeVector2d& v, double& min, double& endMin, double& endMax, double& max,
                 const PCutDocument& d) const;
    // Along the side, far end at 0: the run with its fixture, and with the sub-connections.
    void ownExtent(double& lo, double& start, double& hi, const PCutDocument& d) const;
    void sideExtent(double& lo, double& start, double& hi, const PCutDocument& d) const;
    void junctionPoint(GcGePoint2d& p, const PCutDocument& d) const;
    void lowestJunctionPoint(GcGePoint2d& p, const PCutDocument& d) const;

    // The tree.
    void build(PCutBranchSegment& segment, const PCutDocument& d);
    void assignSize(const PCutDocument& d);
    void raiseSizes(const PCutPipeSize* s);
    // Reducers from the junction fitting's outlet size down to the own size;
    // false, changing nothing, when the fitting needs none.
    bool insertReducers(PCutDocument& d);
    void measure(const PCutDocument& d);
    void orderChildren(const PCutDocument& d);
    void place(PCutBranchSegment& segment, const PCutDocument& d);
    int assignLanes(const PCutConnection* parent);
    void moveBy(const GcGeVector2d& v);
    void growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& d) const;
    // The connection pipes' TZB_DATA (the caller frees it); null without a product line.
    resbuf_16* buildTzbData(bool sectionVariant, const PCutDocument& d) const;

  private:
    const PCutPipe* lastPipe(int& entry) const;
    void placeTree(const PCutDocument& d);
    double lowestRoom(bool useFixtures, const PCutDocument& d) const;
};

// A plan pipe's TZB_DATA: the product line's code (its '-' turned to 'i' in
// the section's variant), product, material, unit, the DN of `size` when
// given, type 128 and the slope; null without a product line. The caller frees it.
resbuf_16* buildPipeTzbData(const PCutPipeSize* size, const std::string& material, bool sectionVariant,
                            const PCutDocument& d);

int compareConnectionsByDistance(const PCutConnection* a, const PCutConnection* b);
int compareConnections(const PCutConnection* a, const PCutConnection* b);

} // namespace drenix
