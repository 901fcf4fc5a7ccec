#pragma once
// The branch tree of a network as far as its building needs it: a branch is
// a list of segments (one per floor for the stack), each segment a run of
// pipes on one floor with the branches that join it. Segments and child
// branches are owned; floors and pipes are not.

#include "modules/drenix/riser/pcut_pipe.h"

#include <memory>
#include <vector>

namespace drenix {

class PCutBranch;

class PCutBranchSegment {
  public:
    PCutBranch* branch = nullptr;
    PCutFloor* floor = nullptr;
    PipeList pipes;
    EndList orientations;
    std::vector<std::unique_ptr<PCutBranch>> children;

    PCutElement* startElement() const;
    PCutElement* endElement() const;
    const char* startStandLabel() const;
    const char* endStandLabel() const;
    bool startPoint(GcGePoint2d& p) const;
    bool endPoint(GcGePoint2d& p) const;
    bool containsPipe(const PCutPipe* pipe) const;
    // Pipes linked to the segment's pipes (not its own), in running order,
    // with the end of each that lies on the segment's pipe (0 when neither).
    void collectLinkedPipes(PipeList& out, EndList& ends, const GcGeTol& tol) const;
};

class PCutBranch {
  public:
    std::vector<std::unique_ptr<PCutBranchSegment>> segments;
    PCutPipe* stubPipe = nullptr;

    int addSegment(std::unique_ptr<PCutBranchSegment> segment);
    bool holdsPipe(const PCutPipe* pipe) const;
    bool holdsAnyPipe(const PipeList& list) const;
    // The stack's label: at the end of the first segment, else at its start.
    const char* stackLabel() const;
};

} // namespace drenix
