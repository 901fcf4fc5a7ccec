#pragma once
// The branch tree of a network: a branch is a list of segments (one per
// floor for the stack, the root), each segment a run of pipes on one floor
// with the branches that join it and the fixture connections that hang on
// it. A branch knows its place in the section, its pipe sizes (the adjusted
// ones and those first computed), the fitting through which it joins its
// parent and, once laid out, its placed parts.
//
// Segments, child branches, connections, part sets and parts are owned;
// floors, pipes and sizes are not. Sizes may be null (unset) and are
// compared by DN; raising a null size does nothing.

#include "modules/drenix/riser/pcut_connection.h"
#include "modules/drenix/riser/pcut_junction.h"
#include "modules/drenix/riser/pcut_pipe.h"

#include <memory>
#include <vector>

namespace drenix {

class PCutBranch;
class PCutDocument;

class PCutBranchSegment {
  public:
    PCutBranchSegment() = default;
    ~PCutBranchSegment();
    PCutBranchSegment(const PCutBranchSegment&) = delete;
    PCutBranchSegment& operator=(const PCutBranchSegment&) = delete;

    PCutBranch* branch = nullptr;
    PCutFloor* floor = nullptr;
    PipeList pipes;
    EndList orientations;
    const PCutPipeSize* capSize = nullptr;
    std::unique_ptr<PCutSegmentParts> parts;
    std::vector<std::unique_ptr<PCutBranch>> children;
    std::vector<std::unique_ptr<PCutConnection>> connections;

    PCutElement* startElement() const;
    PCutElement* endElement() const;
    PCutStandMark* startStandMark() const;
    PCutStandMark* endStandMark() const;
    int endStandMarkKind() const;
    const char* startStandLabel() const;
    const char* endStandLabel() const;
    bool startPoint(GcGePoint2d& p) const;
    bool endPoint(GcGePoint2d& p) const;
    GcGeVector2d direction(const PCutDocument& d) const;
    double length(const GcGeTol& tol) const;
    double distanceAlong(const GcGePoint2d& p, const GcGeTol& tol) const;

    // Sizes read off the branch's adjusted (or computed) values, see the .cpp.
    const PCutPipeSize* firstChildSize() const;
    const PCutPipeSize* sizeBefore() const;
    const PCutPipeSize* sizeAt(int flags, const PCutDocument& d) const;
    const PCutPipeSize* computedSizeBefore() const;
    const PCutPipeSize* computedSizeAt(const PCutDocument& d) const;

    bool containsPipe(const PCutPipe* pipe) const;
    bool containsAnyPipe(const PipeList& list) const;
    bool hasZeroLengthChildAtStart(const PCutDocument& d) const;
    bool isTopConnection(const PCutConnection* c, const PCutDocument& d) const;
    PCutPlacedPart* lowestChildConnectionPart(const PCutDocument& d) const;
    double dischargeUnits(double& maxDu) const;
    bool allConnectionsFlagged() const;
    void moveBy(const GcGeVector2d& v);
    void releaseParts();

    // Pipes linked to the segment's pipes (not its own), in running order,
    // with the end of each that lies on the segment's pipe (0 when neither).
    void collectLinkedPipes(PipeList& out, EndList& ends, const GcGeTol& tol) const;
    // The fixture connections of this segment and, recursively, of every
    // segment of its child branches.
    void buildConnections(const PCutDocument& d);
    void collectChildJunctions(JunctionPairList& startPairs, JunctionPairList& alongPairs,
                               JunctionPairList& endPairs, const PCutPipeSize*& size, const PCutDocument& d);
    void collectConnectionJunctions(ConnectionJunctionList& list, const PCutPipeSize*& size,
                                    bool needThreeWay, const PCutDocument& d);
    // Lays the run out as placed parts from the running point r, which
    // comes back where the next segment begins.
    void layout(GcGePoint2d& r, PCutDocument& d);
};

class PCutBranch {
  public:
    PCutBranch() = default;
    ~PCutBranch();
    PCutBranch(const PCutBranch&) = delete;
    PCutBranch& operator=(const PCutBranch&) = delete;

    double distanceAlong = 0;
    int sideIndex = 1;
    double offset = 0;
    GcGePoint2d point;
    GcGeVector2d direction{1, 0};
    const PCutPipeSize* mainSize = nullptr;
    const PCutPipeSize* computedMainSize = nullptr;
    const PCutPipeSize* upstreamSize = nullptr;
    const PCutPipeSize* computedUpstreamSize = nullptr;
    const PCutPipeSize* downstreamSize = nullptr;
    const PCutPipeSize* computedDownstreamSize = nullptr;
    PCutPlacedPart* junctionPart = nullptr;
    PlacedPartList parts;
    std::vector<std::unique_ptr<PCutBranchSegment>> segments;
    PCutPipe* stubPipe = nullptr;
    int joiningPlace = 0;
    // The stack of a network (set by the tree build).
    bool networkRoot = false;

    int addSegment(std::unique_ptr<PCutBranchSegment> segment);
    bool holdsPipe(const PCutPipe* pipe) const;
    bool holdsAnyPipe(const PipeList& list) const;
    bool startPoint(GcGePoint2d& p) const;
    const char* startStandLabel() const;
    const char* endStandLabel() const;
    // The stack's label: at the end of the first segment, else at its start.
    const char* stackLabel() const;
    GcGeVector2d firstDirection(const PCutDocument& d) const;
    double firstSegmentLength(const GcGeTol& tol) const;
    PCutConnection* findConnectionFor(const GcGeLineSeg2d* curve) const;
    bool checkConnections(std::vector<PCutFloor*>& floors, std::vector<PCutFixture*>& fixtures,
                          const PCutDocument& d) const;
    bool hasConnections() const;
    bool hasStandMarkOnFloor(const PCutFloor* floor) const;
    PCutConnection* topConnection(double& height, const PCutDocument& d) const;
    bool stackPartType(int& type) const;
    bool endsAtOpenTop(const PCutBranchSegment* segment) const;
    double sumDischargeUnits(double& maxDu) const;
    bool allSegmentsFlagged() const;
    const PCutPipeSize* largestFixtureSize() const;
    bool junctionSizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const;
    void raiseJunctionSizes(const PCutPipeSize* s);

    // Dimensioning.
    double dischargeUnitsAfterChild(const PCutBranch* child, double& maxDu) const;
    double dischargeUnitsAfterConnection(const PCutConnection* c, double& maxDu) const;
    void assignPipeSizes(const PCutDocument& d);
    void adjustPipeSizes(const PCutDocument& d);
    PCutBranchSegment* topOffsetSegment(int& index, const PCutPipeSize*& size, const PCutDocument& d);
    bool allConnectionsSized() const;
    // Registers every route part the layout of the tree will ask for.
    void collectRouteParts(PCutDocument& d);

    // Places in the section: distances along the parent, sides, points,
    // shifts and offsets; then the connections' junction fittings.
    void measureConnections(const PCutDocument& d);
    void chooseSides(const PCutDocument& d);
    void placeSegments(const PCutDocument& d);
    void insertJunctionFittings(PCutDocument& d);
    // Along v: the segment (the first when null) with the connections of the segment after it.
    void branchExtents(double& min, double& endMin, double& endMax, double& max,
                       const PCutBranchSegment* segment, const GcGeVector2d& v, const PCutDocument& d) const;

    // Layout into placed parts, the branch and then its children.
    void layoutParts(PCutDocument& d);
    GcGePoint2d lowestPoint(const PCutBranchSegment* segment, int flags, PCutDocument& d);
    bool measureFirstSegment(GcGePoint2d& first, GcGePoint2d& runEnd, GcGePoint2d& last, PCutDocument& d);
    PCutPlacedPart* lowestSecondSegmentConnectionPart(const PCutDocument& d) const;
    GcGePoint2d outletStart(const PCutDocument& d) const;

    void moveBy(const GcGeVector2d& v);
    void growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& d) const;

  private:
    void carryJunctionSizes(const PCutPipeSize*& r);
    void placeJunctionPair(PCutJunctionPair& pair, PCutBranchSegment& s, const PCutPipeSize*& q, int flags,
                           double x, PCutDocument& d);
    void closeGapBelow(const PCutBranchSegment& next, const GcGePoint2d& top, PCutDocument& d);
};

// Child branches by distance along, then by their stand labels.
int compareBranches(const PCutBranch* a, const PCutBranch* b);

} // namespace drenix
