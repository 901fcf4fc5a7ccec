/*
 * Keeps the list of a network's problems and turns the fixable ones into a change of one item. The
 * add methods of ConduitAudit wrap each report in an entry that the audit owns, either an
 * unreached branch or a problem at a node, and clear deletes them. A fix takes two steps:
 * buildFixMenu lists the choices, then applyFix takes the pick or asks for a typed value, sets it
 * on the item and has the scheme build its branches again. That build ends the entries, so
 * pointers to them must be fetched anew after a fix that succeeded.
 */
#include "modules/drenix/water/conduit_audit.h"

#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/conduit_scheme.h"

#include <algorithm>

namespace drenix {

namespace {

// Menu items and prompts of the fixes.
enum : int {
    textOtherFloor = 353,
    textFloorPrompt = 354,
    textOtherRiserLabel = 355,
    textRiserLabelPrompt = 356,
    textEnterFlow = 357,
    textFlowPrompt = 358,
    textEnterFactor = 359,
    textFactorPrompt = 360,
};

// Null for a branch entry, which the cast turns away, and for a node entry without a node. The
// item comes back writable although the entry is const, and applyFix relies on that.
ConduitItem* itemOf(const ConduitAuditBase& entry) {
    auto* n = dynamic_cast<const ConduitAuditNode*>(&entry);
    return n && n->node() ? n->node()->asItem() : nullptr;
}

// The menu of labels: each with id 0, a separator when there were any, then the last item.
FixMenu labelMenu(const std::vector<std::string>& labels, int last) {
    // All labels share id 0, so only the position tells which one was picked. Labels "A" and "2"
    // with last 355 give 0:A, 0:2, a separator and 355.
    FixMenu menu;
    menu.notifyByPosition = true;
    for (const std::string& l : labels)
        menu.items.push_back({0, l, false});
    if (!menu.items.empty())
        menu.items.push_back({0, "", true});
    menu.items.push_back({last, moduleText(last), false});
    return menu;
}

} // namespace

int problemTextId(int code) {
    // The text ids do not follow the order of the codes (10 gives 305, 11 gives 313), hence a
    // table. A new code without a case here shows text 300.
    switch (code) {
    case problemUnreached:
        return 306;
    case problemRiserWithoutFloor:
        return 305;
    case problemFloorMismatch:
        return 313;
    case problemRiserWithoutNumber:
        return 309;
    case problemNoFactor:
        return 308;
    case problemNoFlow:
        return 310;
    case problemUnconnected:
        return 312;
    case problemNoPipeKind:
        return 314;
    case problemBadFlow:
        return 315;
    case problemBadFactor:
        return 316;
    case problemPipeUnreached:
        return 317;
    case problemLoop:
        return 318;
    case problemNoSize:
        return 319;
    default:
        return 300;
    }
}

// ---------------------------------------------------------------- entries

ConduitAuditBase::ConduitAuditBase(int code) : tracked_("ConduitAuditBase", this), code_(code) {}

std::string ConduitAuditBase::message() const {
    return text_.empty() ? moduleText(problemTextId(code_)) : text_;
}

ConduitAuditNode::ConduitAuditNode(BranchNode* node, int code) : ConduitAuditBase(code), node_(node) {}

ConduitAuditNode::ConduitAuditNode(ConduitElement* element, int code) : ConduitAuditBase(code) {
    // The entry makes its node here and must delete it. A null element fails both casts, which
    // leaves node_ null and ownsNode_ false, so readers of node() check it first.
    if (auto* item = dynamic_cast<ConduitItem*>(element))
        node_ = new BranchNode(nullptr, nullptr, item, item->position());
    else if (auto* pipe = dynamic_cast<ConduitPipe*>(element))
        node_ = new BranchNode(nullptr, nullptr, pipe, pipe->startPoint());
    ownsNode_ = node_ != nullptr;
}

ConduitAuditNode::~ConduitAuditNode() {
    // A node taken from a tree is only borrowed. Deleting it here would pull it out from under the
    // branch that holds it.
    if (ownsNode_)
        delete node_;
}

ConduitAuditBranch::ConduitAuditBranch(ConduitBranch* branch)
    : ConduitAuditBase(problemUnreached), branch_(branch) {}

ConduitAuditBranch::~ConduitAuditBranch() {
    delete branch_;
}

void ConduitAuditBranch::replaceBranch(ConduitBranch* branch) {
    // Without this return the delete below would free the very branch that is to be kept.
    if (branch_ == branch)
        return;
    // The old tree may lie inside the new one: cut its root loose so that
    // deleting the old branch leaves the new tree whole.
    if (branch_ && branch && branch_->root() && branch->contains(branch_->root()))
        branch_->setRoot(nullptr);
    delete branch_;
    branch_ = branch;
}

// ---------------------------------------------------------------- the audit

ConduitAudit::ConduitAudit() : tracked_("ConduitAudit", this) {}

ConduitAudit::~ConduitAudit() {
    clear();
}

void ConduitAudit::clear() {
    for (ConduitAuditBranch* b : branchProblems_)
        delete b;
    branchProblems_.clear();
    for (ConduitAuditNode* n : nodeProblems_)
        delete n;
    nodeProblems_.clear();
}

// Overlap is tested in both directions. A node inside a held tree is a repeat and gives false; a
// held root found below the node makes that entry grow upwards instead. If pipe B is held and its
// parent A is reported, the entry is re-rooted at A and the list keeps its length.
bool ConduitAudit::addBranchProblemAt(BranchNode* node) {
    if (!node)
        return false;
    for (ConduitAuditBranch* entry : branchProblems_) {
        ConduitBranch* held = entry->branch();
        if (held && held->contains(node))
            return false;
        if (held && held->root() && findNode(node, held->root())) {
            entry->replaceBranch(new ConduitBranch(node->pipeKind(), node));
            return true;
        }
    }
    branchProblems_.push_back(new ConduitAuditBranch(new ConduitBranch(node->pipeKind(), node)));
    return true;
}

bool ConduitAudit::addBranchProblem(ConduitBranch* branch) {
    if (!branch)
        return false;
    for (ConduitAuditBranch* entry : branchProblems_) {
        ConduitBranch* held = entry->branch();
        // On false the branch still belongs to the caller; on true the audit deletes it later.
        if (held && branch->root() && held->contains(branch->root()))
            return false;
        if (held && held->root() && branch->contains(held->root())) {
            entry->replaceBranch(branch);
            return true;
        }
    }
    branchProblems_.push_back(new ConduitAuditBranch(branch));
    return true;
}

bool ConduitAudit::addNodeProblem(BranchNode* node, int code) {
    if (!node)
        return false;
    const bool known =
        std::any_of(nodeProblems_.begin(), nodeProblems_.end(), [&](const ConduitAuditNode* e) {
            // Entries are compared by code and element, not by node, so two nodes on one element
            // give a single entry. A repeat still returns true; false means only a null node.
            return e->code() == code && e->node() && e->node()->element() == node->element();
        });
    if (!known)
        nodeProblems_.push_back(new ConduitAuditNode(node, code));
    return true;
}

bool ConduitAudit::addElementProblem(ConduitElement* element, int code) {
    nodeProblems_.push_back(new ConduitAuditNode(element, code));
    return true;
}

void ConduitAudit::addSizeProblem(BranchNode* node, std::string text) {
    auto* entry = new ConduitAuditNode(node, problemNoSize);
    entry->setText(std::move(text));
    nodeProblems_.push_back(entry);
}

bool ConduitAudit::clearSizeProblems() {
    // The entries to drop must stay intact behind the kept ones so that they can be deleted, which
    // remove_if would not promise. Codes 14, 22, 15, 22 become 14, 15 | 22, 22, and the last two
    // go.
    const auto kept =
        std::stable_partition(nodeProblems_.begin(), nodeProblems_.end(),
                              [](const ConduitAuditNode* e) { return e->code() != problemNoSize; });
    if (kept == nodeProblems_.end())
        return false;
    for (auto it = kept; it != nodeProblems_.end(); ++it)
        delete *it;
    nodeProblems_.erase(kept, nodeProblems_.end());
    return true;
}

// ---------------------------------------------------------------- fixes

bool isFixable(const ConduitAuditBase& entry) {
    // Keep this list in step with the switches of buildFixMenu and applyFix: a code added here
    // alone would get the pipe-kind menu from the default branch there.
    switch (entry.code()) {
    case problemRiserWithoutFloor:
    case problemRiserWithoutNumber:
    case problemNoFactor:
    case problemNoFlow:
    case problemBadFactor:
    case problemBadFlow:
    case problemNoPipeKind:
        return true;
    default:
        return false;
    }
}

std::optional<FixMenu> buildFixMenu(const ConduitAuditBase& entry) {
    if (!isFixable(entry))
        return std::nullopt;
    ConduitItem* item = itemOf(entry);
    if (!item)
        return std::nullopt;
    const ConduitScheme* scheme = item->scheme();
    // Stands in for the labels of an item that has no scheme; the menu then holds its last item
    // alone.
    static const std::vector<std::string> none;
    switch (entry.code()) {
    case problemRiserWithoutFloor:
        return labelMenu(scheme ? scheme->floorLabels : none, textOtherFloor);
    case problemRiserWithoutNumber:
        return labelMenu(scheme ? scheme->riserLabels : none, textOtherRiserLabel);
    case problemNoFactor:
    case problemBadFactor:
        return FixMenu{true, {{textEnterFactor, moduleText(textEnterFactor), false}}};
    case problemNoFlow:
    case problemBadFlow:
        return FixMenu{true, {{textEnterFlow, moduleText(textEnterFlow), false}}};
    default: { // problemNoPipeKind: ids 350, 352, 351 are kinds 0, 2, 1
        FixMenu menu;
        for (int id : {350, 352, 351})
            menu.items.push_back({id, moduleText(id), false});
        return menu;
    }
    }
}

bool applyFix(ConduitAuditBase& entry, const FixChoice& choice, const FixValuePrompt& ask) {
    ConduitItem* item = itemOf(entry);
    if (!item)
        return false;
    const int code = entry.code();
    std::string value;
    // An empty prompt function counts as cancelled, so a caller with a picked label may pass
    // nullptr.
    auto asked = [&](int prompt) { return ask && ask(prompt, value); };
    bool changed = false;
    switch (code) {
    case problemRiserWithoutFloor:
        if (choice.text)
            item->setFloorLabel(choice.text->c_str()), changed = true;
        else if (asked(textFloorPrompt))
            item->setFloorLabel(value.c_str()), changed = true;
        break;
    // A value that is no number of zero or more leaves the problem standing.
    case problemNoFactor:
    case problemBadFactor:
        // The prompt comes first: after a cancel the setter is not called, and whatever was
        // written to value is ignored.
        changed = asked(textFactorPrompt) && item->setFi(value.c_str());
        break;
    case problemNoFlow:
    case problemBadFlow:
        changed = asked(textFlowPrompt) && item->setQa(value.c_str());
        break;
    case problemRiserWithoutNumber:
        if (auto* riser = dynamic_cast<ConduitRiser*>(item)) {
            if (choice.text)
                riser->setRiserLabel(choice.text->c_str()), changed = true;
            else if (asked(textRiserLabelPrompt))
                riser->setRiserLabel(value.c_str()), changed = true;
        }
        break;
    case problemNoPipeKind:
        // The default pipeKind of -1 means that nothing was picked and falls outside 0 to 2, so
        // the riser keeps its kind.
        if (auto* riser = dynamic_cast<ConduitRiser*>(item);
            riser && choice.pipeKind >= 0 && choice.pipeKind <= 2)
            riser->setPipeKind(choice.pipeKind), changed = true;
        break;
    default:
        break;
    }
    // The rebuild clears the audit: the entry is gone from here on.
    if (changed && item->scheme())
        item->scheme()->rebuildBranches();
    return changed;
}

} // namespace drenix
