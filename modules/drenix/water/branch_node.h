#pragma once
// The branch trees of a water-supply network: one tree per start item and
// pipe kind, each node a pipe or item reached from the node it hangs on.
// The flow runs from the root down to the end items at the leaves; the
// tree is cut into numbered sections that end at branching nodes, and each
// node's required diameter follows from the flows of the end items below it.

#include "modules/drenix/water/scheme_arena.h"
#include "modules/drenix/water/tracked_object.h"
#include "platform/gege/gege.h"

#include <functional>
#include <string>
#include <vector>

namespace drenix {

class ConduitAudit;
class ConduitBranch;
class ConduitElement;
class ConduitItem;
class ConduitPipe;

class BranchNode : public ArenaObject {
  public:
    // Registers with the element; the parent's children are addChild's business.
    BranchNode(ConduitBranch* branch, BranchNode* parent, ConduitElement* element, const GcGePoint2d& point);
    // Leaves the element and the parent, and deletes the subtree.
    virtual ~BranchNode();
    BranchNode(const BranchNode&) = delete;
    BranchNode& operator=(const BranchNode&) = delete;

    // Makes, appends and orients a child: forward trees run with the pipes,
    // backward trees against them.
    BranchNode* addChild(ConduitElement* element, const GcGePoint2d& point, bool forward);

    std::string sectionLabel() const;
    int number() const { return number_; }
    void setNumber(int n) { number_ = n; }
    double diameter() const { return diameter_; }
    void setDiameter(double d) { diameter_ = d, dimension_.clear(); }
    const std::string& dimension() const { return dimension_; }
    void setDimension(const std::string& d) { dimension_ = d; }
    bool kept() const { return kept_; }
    GcGePoint2d position() const { return position_; }

    ConduitElement* element() const { return element_; }
    ConduitBranch* branch() const { return branch_; }
    BranchNode* parent() const { return parent_; }
    const std::vector<BranchNode*>& children() const { return children_; }
    const std::vector<BranchNode*>& endItems() const { return endItems_; }
    void addEndItem(BranchNode* node);
    // Appends without looking: for callers that know the node is not in the list.
    void appendEndItem(BranchNode* node) { endItems_.push_back(node); }
    void clearEndItems() { endItems_.clear(); }
    BranchNode* crossLink() const { return crossLink_; }
    void setCrossLink(BranchNode* node) { crossLink_ = node; }

    int pipeKind() const;
    std::string floorLabel() const;
    int floorNumber() const;
    void assignFloorLabel(const char* text);

    bool isRoot() const { return !parent_; }
    bool isLeaf() const { return children_.empty(); }
    bool isBranching() const { return children_.size() > 1; }
    bool isRiserNode() const;
    bool isEndItemNode() const;
    ConduitPipe* asPipe() const;
    ConduitItem* asItem() const;

    // Paths from this node to the item nodes below it (this node first),
    // shortest first; an empty `include` takes every type not excluded.
    void collectItemPaths(std::vector<std::vector<BranchNode*>>& out, const std::vector<int>& include,
                          const std::vector<int>& exclude);

    bool auditNode(ConduitAudit& audit);
    bool auditSubtree(ConduitAudit& audit);
    void pruneChildren(ConduitAudit& audit);

  private:
    TrackedObject tracked_;
    int number_ = 0;
    double diameter_ = 0;
    std::string dimension_;
    bool kept_ = false;
    GcGePoint2d position_;
    ConduitElement* element_;
    ConduitBranch* branch_;
    BranchNode* parent_;
    std::vector<BranchNode*> children_;
    std::vector<BranchNode*> endItems_;
    BranchNode* crossLink_ = nullptr;
};

using NodePath = std::vector<BranchNode*>;

// Breadth-first from `start`, children in order; the visitor stops the walk by returning false.
void walk(BranchNode* start, const std::function<bool(BranchNode*)>& visitor);
BranchNode* findNode(BranchNode* start, BranchNode* target);
// The run from `from` down to `node`: the node's own pipe plus the steps
// between node positions; the step from the root to its child is not counted.
double pathLength(const BranchNode* from, const BranchNode* node);
// Summation methods of the design flow.
enum : int { sumSquares = 1, sumRootCount = 2, sumFactor = 3 };
// The design flow of consumers by a summation method: items of one element
// id with equal flow and factor form one group of n equal consumers; never
// below the largest single flow among them.
double designFlow(const std::vector<const ConduitItem*>& consumers, int method);
// The diameter the node needs for the flows of the consumers it supplies (a
// heater stands for the hot water it makes); 0 for a velocity that is not a
// positive number.
double requiredDiameter(const BranchNode* node, int method, double velocity);

class ConduitBranch : public ArenaObject {
  public:
    ConduitBranch(int pipeKind, BranchNode* root);
    virtual ~ConduitBranch();
    ConduitBranch(const ConduitBranch&) = delete;
    ConduitBranch& operator=(const ConduitBranch&) = delete;

    BranchNode* root() const { return root_; }
    void setRoot(BranchNode* root) { root_ = root; }
    int pipeKind() const { return pipeKind_; }
    void sections(std::vector<NodePath*>& out) const;
    const std::vector<NodePath*>& sectionList() const { return sections_; }
    int lastSectionNumber() const;
    int rootFloorNumber() const;
    BranchNode* contains(BranchNode* node) const;
    // Cuts the tree into sections numbered from `first`; false when the
    // root has no item below it.
    bool numberSections(const char* floorLabel, int first);
    // Cuts off and hands to the audit every subtree left unnumbered.
    void audit(ConduitAudit& audit);

  private:
    TrackedObject tracked_;
    BranchNode* root_;
    std::vector<NodePath*> sections_;
    int pipeKind_;
};

// The start record of a branch.
class BranchFloorConnection {
  public:
    BranchFloorConnection() : tracked_("BranchFloorConnection", this) {}
    BranchFloorConnection(BranchNode* n, ConduitItem* i)
        : tracked_("BranchFloorConnection", this), node(n), item(i) {}
    BranchFloorConnection(const BranchFloorConnection& o)
        : tracked_("BranchFloorConnection", this), node(o.node), item(o.item) {}
    BranchFloorConnection& operator=(const BranchFloorConnection& o) {
        node = o.node, item = o.item;
        return *this;
    }

  private:
    TrackedObject tracked_;

  public:
    BranchNode* node = nullptr;
    ConduitItem* item = nullptr;
};

} // namespace drenix
