#pragma once
// The problems of a water-supply network: parts of branches that no section
// reaches (each held as a branch of its own), and problems of single
// elements, either pointing at a tree node or at a node the entry made for
// its element. Every branch build fills the audit anew. Some problems can be
// fixed by changing one value of one item, after which the scheme's branches
// are built again (which clears the audit, the fixed entry with it).

#include "modules/drenix/water/tracked_object.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drenix {

class BranchNode;
class ConduitBranch;
class ConduitElement;
class ConduitItem;

// Problem codes.
enum : int {
    problemUnreached = 1,
    problemRiserWithoutFloor = 10,
    problemFloorMismatch = 11,
    problemRiserWithoutNumber = 12,
    problemNoFactor = 14,
    problemNoFlow = 15,
    problemUnconnected = 16,
    problemNoPipeKind = 17,
    problemBadFlow = 18,       // a flow that is no number of zero or more
    problemBadFactor = 19,     // the same of a factor
    problemPipeUnreached = 20, // a pipe that no branch reaches
    problemLoop = 21,          // the pipe that closes a ring of the network
    problemNoSize = 22,        // an element that no size of the material carries
};

// The module text that describes a problem code.
int problemTextId(int code);

class ConduitAuditBase {
  public:
    explicit ConduitAuditBase(int code);
    virtual ~ConduitAuditBase() = default;
    ConduitAuditBase(const ConduitAuditBase&) = delete;
    ConduitAuditBase& operator=(const ConduitAuditBase&) = delete;

    int code() const { return code_; }
    // The code's text, or the entry's own when it has one.
    std::string message() const;
    void setText(std::string text) { text_ = std::move(text); }

  private:
    TrackedObject tracked_;
    int code_;
    std::string text_;
};

class ConduitAuditNode : public ConduitAuditBase {
  public:
    // Points at a node of a tree.
    ConduitAuditNode(BranchNode* node, int code);
    // Makes a node of its own for the element (an item at its position, a pipe at its start).
    ConduitAuditNode(ConduitElement* element, int code);
    ~ConduitAuditNode() override;

    BranchNode* node() const { return node_; }
    bool ownsNode() const { return ownsNode_; }

  private:
    BranchNode* node_ = nullptr;
    bool ownsNode_ = false;
};

class ConduitAuditBranch : public ConduitAuditBase {
  public:
    explicit ConduitAuditBranch(ConduitBranch* branch);
    ~ConduitAuditBranch() override;

    ConduitBranch* branch() const { return branch_; }
    // Deletes the held branch (never a tree the new one holds) and keeps the new one.
    void replaceBranch(ConduitBranch* branch);

  private:
    ConduitBranch* branch_;
};

class ConduitAudit {
  public:
    ConduitAudit();
    virtual ~ConduitAudit();
    ConduitAudit(const ConduitAudit&) = delete;
    ConduitAudit& operator=(const ConduitAudit&) = delete;

    void clear();
    // Records the subtree at the node as a branch of its own; false when it
    // is already recorded.
    bool addBranchProblemAt(BranchNode* node);
    // Takes a branch that cannot be numbered; false when the audit did not
    // take it (the caller deletes it then).
    bool addBranchProblem(ConduitBranch* branch);
    // One entry per element and code.
    bool addNodeProblem(BranchNode* node, int code);
    bool addElementProblem(ConduitElement* element, int code);
    // The node of an element that no size fits, with the text that names the
    // material and the diameter; the caller adds an element once.
    void addSizeProblem(BranchNode* node, std::string text);
    // Drops the size problems of the last dimensioning; false when there were none.
    bool clearSizeProblems();
    bool isEmpty() const { return branchProblems_.empty() && nodeProblems_.empty(); }

    const std::vector<ConduitAuditBranch*>& branchProblems() const { return branchProblems_; }
    const std::vector<ConduitAuditNode*>& nodeProblems() const { return nodeProblems_; }

  private:
    TrackedObject tracked_;
    std::vector<ConduitAuditBranch*> branchProblems_;
    std::vector<ConduitAuditNode*> nodeProblems_;
};

// ---------------------------------------------------------------- fixes

bool isFixable(const ConduitAuditBase& entry);

// The fix menu of an entry: a position-notifying menu turns a pick of a
// listed label (id 0) into that text and a pick of its last item into no
// choice; the pipe-kind menu's ids 350, 351, 352 stand for kinds 0, 1, 2.
struct FixMenuItem {
    int id = 0;
    std::string text;
    bool separator = false;
};
struct FixMenu {
    bool notifyByPosition = false;
    std::vector<FixMenuItem> items;
};
// None for an entry that is not fixable or whose node is not on an item.
std::optional<FixMenu> buildFixMenu(const ConduitAuditBase& entry);

struct FixChoice {
    std::optional<std::string> text; // a picked label
    int pipeKind = -1;               // code 17
};
// Asks the user for a value under the prompt text id; false when cancelled.
using FixValuePrompt = std::function<bool(int promptTextId, std::string& value)>;
// Changes the item and builds the branches again; false when nothing
// changed. The entry is gone when this returns true.
bool applyFix(ConduitAuditBase& entry, const FixChoice& choice, const FixValuePrompt& ask);

} // namespace drenix
