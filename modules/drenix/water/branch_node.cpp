#include "modules/drenix/water/branch_node.h"

#include "modules/drenix/water/conduit_element.h"

#include <algorithm>

namespace drenix {

BranchNode::BranchNode(ConduitBranch* branch, BranchNode* parent, ConduitElement* element,
                       const GcGePoint2d& point)
    : tracked_("BranchNode", this), position_(point), element_(element), branch_(branch), parent_(parent) {
    if (element_)
        element_->addNode(this);
}

BranchNode::~BranchNode() {
    if (element_)
        element_->removeNode(this);
    if (parent_)
        std::erase(parent_->children_, this);
    while (!children_.empty())
        delete children_.back(); // each child leaves the list as it goes
}

} // namespace drenix
