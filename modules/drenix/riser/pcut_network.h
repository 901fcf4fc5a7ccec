#pragma once
// A drainage network of the section: the pipes that hang together, grouped
// by floor, with the classification of each floor's pipes into stack pipes
// and connection pipes (and the zero-length stubs that stand marks left
// without a stack pipe get). Groups are owned; floors and pipes are not.

#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_pipe.h"

#include <functional>
#include <memory>
#include <vector>

namespace drenix {

// A floor group: the floor (may be null) and the network's pipes on it.
struct FloorGroup {
    PCutFloor* floor = nullptr;
    PipeList pipes;
};

// Hands a pipe made here (a stub) to the graph that owns the pipes.
using AdoptPipe = std::function<PCutPipe*(std::unique_ptr<PCutPipe>)>;

class PCutDocument;

// What the tree build reads of the run: the link tolerance, the section's x
// axis, where new stubs go, and the document the connections are built for
// (none: the tree is built without connections).
struct TreeContext {
    GcGeTol linkTolerance;
    GcGeVector2d xAxis{1, 0};
    AdoptPipe adopt;
    const PCutDocument* document = nullptr;
};

// A stack pipe of the next floor through which the stack may go on.
struct StackCandidate {
    PCutPipe* pipe = nullptr;
    int end = 0;
    int connectionLinks = -1;
    double distance = 0;
    bool secondary = false;
};

class PCutNetwork {
  public:
    GcGePoint2d min, max;
    std::vector<std::unique_ptr<FloorGroup>> groups;
    std::unique_ptr<PCutBranch> tree;

    bool tryAddPipe(PCutPipe* pipe, PCutFloor* floor);
    FloorGroup* groupOfFloor(const PCutFloor* floor, int* index = nullptr) const;
    FloorGroup* addToFloorGroup(PCutPipe* pipe, PCutFloor* floor, int* index = nullptr);
    const char* findSharedLabel(const PCutPipe* pipe, int* groupIndex = nullptr,
                                int* pipeIndex = nullptr) const;
    // Classifies every floor group in order.
    void linkElements(const AdoptPipe& adopt, const GcGeTol& tol);
    void sortGroups();
    // The stack floor by floor with its side branches; no tree when the
    // first floor has no start or no path from it.
    void buildBranchTree(const TreeContext& ctx);
    void extendBranch(PCutBranch& branch, const TreeContext& ctx);
    void buildSideBranches(PCutBranch& branch, const TreeContext& ctx);
    // The extents in section axes: the tree's points (the base point without
    // a tree), widened by the floor extension on both sides along x.
    void measure(const PCutDocument& d);
};

// Moves the extents and the tree.
void moveNetworkBy(PCutNetwork& network, const GcGeVector2d& v);

bool isSecondaryStandStub(const FloorGroup& group, const PCutPipe* q);
// A strict weak order (the candidates' sort); true when a goes before b.
bool stackCandidateBefore(const StackCandidate& a, const StackCandidate& b, const GcGeTol& tol);
// Networks with a tree first, by stack label; then those without, as they came.
bool networkBefore(const PCutNetwork& a, const PCutNetwork& b);
// Each stand mark at the pipe's ends takes its least offset along the x axis
// to the stand marks of its label that start a pipe of the group.
void measureStandOffsets(PCutPipe& pipe, const FloorGroup* group, const GcGeVector2d& xAxis);
// Keeps the preferred start of the stack first among the candidates.
void rankStartPipe(PipeList& candidates, EndList& ends, PCutPipe* pipe, const GcGeTol& tol);

const char* sharedStandLabel(const FloorGroup& group, const PCutPipe* pipe, int* index = nullptr);
bool groupHolderOf(const FloorGroup& group, const PCutPipe* pipe, int* index, LinkPlace& place);
void classifyGroup(FloorGroup& group, const AdoptPipe& adopt, const GcGeTol& tol);
int compareFloorGroups(const FloorGroup* a, const FloorGroup* b);

} // namespace drenix
