#include "modules/drenix/water/conduit_scheme.h"

#include "modules/drenix/water/branch_node.h"

#include <algorithm>

namespace drenix {

namespace {

void addOnce(std::vector<ConduitAudit::ElementProblem>& list, ConduitElement* element, int code) {
    bool known = std::any_of(list.begin(), list.end(), [&](const ConduitAudit::ElementProblem& p) {
        return p.element == element && p.code == code;
    });
    if (!known)
        list.push_back({element, code});
}

} // namespace

void ConduitAudit::addElementProblem(ConduitElement* element, int code) {
    addOnce(elementProblems_, element, code);
}

void ConduitAudit::addNodeProblem(ConduitElement* element, int code) {
    addOnce(nodeProblems_, element, code);
}

void ConduitAudit::addBranchProblemAt(BranchNode* node) {
    branchProblems_.push_back(node);
}

void ConduitAudit::adoptSubtree(BranchNode* node) {
    if (node)
        owned_.push_back(node);
}

void ConduitAudit::clear() {
    elementProblems_.clear();
    nodeProblems_.clear();
    branchProblems_.clear();
    for (BranchNode* n : owned_)
        delete n;
    owned_.clear();
}

ConduitScheme::ConduitScheme() : tracked_("ConduitScheme", this) {
    exactTol.setEqualPoint(1e-6);
    exactTol.setEqualVector(1e-6);
}

ConduitScheme::~ConduitScheme() {
    audit.clear();
    for (ConduitItem* item : items)
        delete item;
    for (ConduitPipe* pipe : pipes)
        delete pipe;
}

} // namespace drenix
