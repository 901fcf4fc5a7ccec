#pragma once
// Where things join a pipe line of the section. A connection junction says
// how a segment's first-level fixture connections meet its pipe: alone
// through a branch fitting, as the stack-top connection through a bend, or
// two connections from opposite sides through one three-way fitting. A
// junction pair does the same for child branches. A segment part set holds
// the placed parts of one laid-out segment run.
//
// Junction and pair lists live for one operation and own only their
// records; the connections and branches are their segment's, the parts go
// to the branch. A part set owns its parts until it hands them over.

#include "modules/drenix/riser/pcut_connection.h"

#include <memory>
#include <vector>

namespace drenix {

class PCutBranch;
class PCutDocument;

class PCutConnectionJunction {
  public:
    int bend = 0;
    PCutConnection* first = nullptr;
    PCutConnection* second = nullptr;
    std::vector<PCutPlacedPart*> parts;

    const PCutPipeSize* pairSize() const;
    int partType() const;
    bool sizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const;
    const PCutPipeSize* sizeAfter(const PCutPipeSize* given) const;
    const PCutPipeSize* alignUpstream();
    void swap() { std::swap(first, second); }
    void moveBy(const GcGeVector2d& v);
};

using ConnectionJunctionList = std::vector<std::unique_ptr<PCutConnectionJunction>>;

// Adds c: alone, or as the partner of the junction whose connection leaves
// most nearly opposite to it. The junction's index, -1 for a null c.
int addConnectionJunction(ConnectionJunctionList& list, PCutConnection* c, const PCutPipeSize* q,
                          bool bendFlag, bool needThreeWay, const PCutDocument& d);

class PCutJunctionPair {
  public:
    PCutBranch* first = nullptr;
    PCutBranch* second = nullptr;
    std::vector<PCutPlacedPart*> parts;

    const PCutPipeSize* pairSize() const;
    const PCutPipeSize* sizeAfter(const PCutPipeSize* given) const;
    bool sizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const;
    void alignUpstream();
    void raiseSizes(const PCutPipeSize* s);
    void swap() { std::swap(first, second); }
    void moveBy(const GcGeVector2d& v);
    void registerParts(const PCutPipeSize* size, PCutDocument& d) const;
};

using JunctionPairList = std::vector<std::unique_ptr<PCutJunctionPair>>;

void addJunctionPair(JunctionPairList& list, PCutBranch* branch, const PCutPipeSize* q, bool needThreeWay,
                     bool forceSingle, const PCutDocument& d);
bool containsJunctionBranch(const JunctionPairList& list, const PCutBranch* branch);

class PCutSegmentParts {
  public:
    PCutSegmentParts() = default;
    ~PCutSegmentParts();
    PCutSegmentParts(const PCutSegmentParts&) = delete;
    PCutSegmentParts& operator=(const PCutSegmentParts&) = delete;

    unsigned char owns = 1;
    std::vector<PCutPlacedPart*> before, middle, after;
    PCutPlacedPart* junction = nullptr;

    bool isEmpty() const { return before.empty() && middle.empty() && after.empty(); }
    bool runStart(GcGePoint2d& p) const;
    bool runEnd(GcGePoint2d& p) const;
    GcGePoint2d firstPoint() const;
    GcGePoint2d lastPoint() const;
    bool contains(const PCutPlacedPart* part) const;
    PCutPlacedPart* firstBranchPart() const;
    void moveBy(const GcGeVector2d& v);
    // Appends before, middle, after and the junction part to the list, which
    // takes them over; the set keeps its pointers for reading.
    void handOver(PlacedPartList& list);
};

} // namespace drenix
