#pragma once
// A node of a branch tree: one pipe or item reached from the branch's start
// item. The node registers with its element while it lives.

#include "modules/drenix/water/tracked_object.h"
#include "platform/gege/gege.h"

#include <string>
#include <vector>

namespace drenix {

class ConduitElement;
class ConduitBranch;

class BranchNode {
  public:
    BranchNode(ConduitBranch* branch, BranchNode* parent, ConduitElement* element, const GcGePoint2d& point);
    virtual ~BranchNode();
    BranchNode(const BranchNode&) = delete;
    BranchNode& operator=(const BranchNode&) = delete;

    int number() const { return number_; }
    void setNumber(int n) { number_ = n; }
    double diameter() const { return diameter_; }
    void setDiameter(double d) { diameter_ = d, dimension_.clear(); }
    const std::string& dimension() const { return dimension_; }
    void setDimension(const std::string& d) { dimension_ = d; }
    GcGePoint2d position() const { return position_; }
    ConduitElement* element() const { return element_; }
    ConduitBranch* branch() const { return branch_; }
    BranchNode* parent() const { return parent_; }
    const std::vector<BranchNode*>& children() const { return children_; }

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
};

} // namespace drenix
