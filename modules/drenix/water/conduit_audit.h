#pragma once
// The problems of a water-supply network: per element (one entry per
// element and code) and the subtrees cut off their branches, which the
// audit owns from then on.

#include <vector>

namespace drenix {

class BranchNode;
class ConduitElement;

// Problem codes.
enum : int {
    problemRiserWithoutFloor = 10,
    problemFloorMismatch = 11,
    problemRiserWithoutNumber = 12,
    problemNoFactor = 14,
    problemNoFlow = 15,
};

class ConduitAudit {
  public:
    struct ElementProblem {
        ConduitElement* element;
        int code;
    };
    ConduitAudit() = default;
    ~ConduitAudit() { clear(); }
    ConduitAudit(const ConduitAudit&) = delete;
    ConduitAudit& operator=(const ConduitAudit&) = delete;

    void addElementProblem(ConduitElement* element, int code);
    void addNodeProblem(ConduitElement* element, int code);
    // Records a branch problem rooted at the node.
    void addBranchProblemAt(BranchNode* node);
    // Takes a subtree cut off its branch (its parent link already cleared).
    void adoptSubtree(BranchNode* node);

    const std::vector<ElementProblem>& elementProblems() const { return elementProblems_; }
    const std::vector<ElementProblem>& nodeProblems() const { return nodeProblems_; }
    const std::vector<BranchNode*>& branchProblems() const { return branchProblems_; }
    void clear();

  private:
    std::vector<ElementProblem> elementProblems_, nodeProblems_;
    std::vector<BranchNode*> branchProblems_;
    std::vector<BranchNode*> owned_;
};

} // namespace drenix
