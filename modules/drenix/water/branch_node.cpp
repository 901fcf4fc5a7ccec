/*
 * Grows trees of pipes and items node by node, cuts them into numbered sections, sheds what got no
 * number and works out design flows and diameters. The shared state is each node's number: 0 is
 * untouched, a negative value marks a main path while numberSections runs, and a positive one
 * names a section. The audit keeps or refuses subtrees by that number alone, so it has to run
 * after the numbering. requiredDiameter only reads stored diameters and end items, so its callers
 * must fill both in a fitting order. A node owns its children, while elements and end items are
 * plain pointers.
 */
#include "modules/drenix/water/branch_node.h"

#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/conduit_scheme.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_set>

namespace drenix {
namespace {

// An element without a scheme, or no element at all, falls back to a point tolerance of 1.0, so
// callers need no null check of their own.
GcGeTol contactTolOf(const ConduitElement* e) {
    if (e && e->scheme())
        return e->scheme()->contactTol;
    GcGeTol t;
    t.setEqualPoint(1.0);
    return t;
}

bool pathHolds(const NodePath& path, const BranchNode* node) {
    return std::find(path.begin(), path.end(), node) != path.end();
}

bool has(const std::vector<int>& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Orders paths (and their lengths) ascending by the exchange rule.
void sortByLength(std::vector<NodePath>& paths, std::vector<double>& lengths) {
    // Equal lengths may change places: 2, 2, 1 becomes 1, then the second 2, then the first.
    // Section numbers follow this order, so another sort, even a stable one, can renumber a
    // network. The bound is written as i + 1 so that an empty list does not wrap around.
    for (size_t i = 0; i + 1 < paths.size(); ++i)
        for (size_t j = i; j < paths.size(); ++j)
            if (lengths[i] > lengths[j]) {
                std::swap(lengths[i], lengths[j]);
                std::swap(paths[i], paths[j]);
            }
}

} // namespace

// ---------------------------------------------------------------- nodes

BranchNode::BranchNode(ConduitBranch* branch, BranchNode* parent, ConduitElement* element,
                       const GcGePoint2d& point)
    : tracked_("BranchNode", this), position_(point), element_(element), branch_(branch), parent_(parent) {
    if (element_)
        element_->addNode(this);
}

// The loop over the children ends only because each child's own destructor erases it from this
// list through its parent pointer. Whoever takes a child out of the list must therefore clear that
// pointer too, as pruneChildren does.
BranchNode::~BranchNode() {
    if (element_)
        element_->removeNode(this);
    if (parent_)
        std::erase(parent_->children_, this);
    while (!children_.empty())
        delete children_.back(); // each child leaves the list as it goes
}

BranchNode* BranchNode::addChild(ConduitElement* element, const GcGePoint2d& point, bool forward) {
    auto* child = new (arenaOf(element)) BranchNode(branch_, this, element, point);
    children_.push_back(child);
    ConduitPipe* r = child->asPipe();
    // Orientation applies to pipes only, and not to the children of a root: those keep the
    // direction they have and the point the caller passed as their position.
    if (!r || !parent_)
        return child;
    const GcGeTol tol = contactTolOf(element);
    if (ConduitPipe* p = asPipe()) {
        // The end that joins the parent's; of a piece shorter than the
        // tolerance, both are within it and the nearer one joins.
        const GcGePoint2d at = forward ? p->endPoint() : p->startPoint();
        // The end that should touch the parent is the start in a forward tree and the end in a
        // backward one. With the parent ending at (10,0), a forward child drawn from (20,0) to
        // (10,0) joins with (20,0), which is out of tolerance, so it is reversed. A pipe that
        // touches with neither end is reversed as well.
        const GcGePoint2d joins = forward ? r->startPoint() : r->endPoint();
        const GcGePoint2d other = forward ? r->endPoint() : r->startPoint();
        if (!joins.isEqualTo(at, tol) || other.distanceTo(at) < joins.distanceTo(at))
            r->reverse();
    } else if (ConduitItem* item = asItem()) {
        auto atItem = [&](const GcGePoint2d& q) {
            return std::any_of(item->connectionPoints().begin(), item->connectionPoints().end(),
                               [&](const GcGePoint2d& c) { return c.isEqualTo(q, tol); });
        };
        // With no connection points the gap is infinite and atItem is false for both ends, so the
        // pipe is left as it is.
        auto gap = [&](const GcGePoint2d& q) {
            double d = std::numeric_limits<double>::infinity();
            for (const GcGePoint2d& c : item->connectionPoints())
                d = std::min(d, c.distanceTo(q));
            return d;
        };
        // Of a piece shorter than the tolerance, both ends are at the item: the nearer one joins.
        const GcGePoint2d joins = forward ? r->startPoint() : r->endPoint();
        const GcGePoint2d other = forward ? r->endPoint() : r->startPoint();
        // Stricter than the pipe case: the far end must really be at the item, so a pipe that
        // touches with neither end stays unturned. If both ends touch at equal distance, the pipe
        // is reversed.
        if (atItem(other) && !(atItem(joins) && gap(joins) < gap(other)))
            r->reverse();
    }
    // Read after any reversal, so the position is the end facing the parent. pathLength adds up
    // the distances between these positions.
    child->position_ = forward ? r->startPoint() : r->endPoint();
    return child;
}

// Section 12 of kind 1 reads "T12". A kind outside 0 to 2, including the -1 of a node without a
// branch, gives the bare number.
std::string BranchNode::sectionLabel() const {
    const char* prefix = "";
    switch (pipeKind()) {
    case 0:
        prefix = "S";
        break;
    case 1:
        prefix = "T";
        break;
    case 2:
        prefix = "C";
        break;
    default:
        break;
    }
    return prefix + std::to_string(number_);
}

void BranchNode::addEndItem(BranchNode* node) {
    if (std::find(endItems_.begin(), endItems_.end(), node) == endItems_.end())
        endItems_.push_back(node);
}

int BranchNode::pipeKind() const {
    return branch_ ? branch_->pipeKind() : -1;
}

std::string BranchNode::floorLabel() const {
    return element_ ? element_->floorLabel() : std::string();
}

// INT_MIN stands for "no floor", since 0 and negative numbers could be real floors; auditNode
// tests for it.
int BranchNode::floorNumber() const {
    return element_ ? element_->floorNumber() : INT_MIN;
}

void BranchNode::assignFloorLabel(const char* text) {
    if (element_)
        element_->assignFloorLabel(text);
}

bool BranchNode::isRiserNode() const {
    const ConduitItem* i = asItem();
    return i && i->itemType() == itemRiser;
}

bool BranchNode::isEndItemNode() const {
    const ConduitItem* i = asItem();
    return i && (i->itemType() == itemFitting || i->itemType() == itemCirculationInput);
}

ConduitPipe* BranchNode::asPipe() const {
    return dynamic_cast<ConduitPipe*>(element_);
}

ConduitItem* BranchNode::asItem() const {
    return dynamic_cast<ConduitItem*>(element_);
}

// The search starts at the children, so this node is never a result itself, and it goes on below
// each item found, so one path may be the beginning of another. A type in both lists is excluded.
void BranchNode::collectItemPaths(std::vector<NodePath>& out, const std::vector<int>& include,
                                  const std::vector<int>& exclude) {
    NodePath found;
    for (BranchNode* child : children_)
        walk(child, [&](BranchNode* n) {
            const ConduitItem* item = n->asItem();
            if (item && !has(exclude, item->itemType()) &&
                (include.empty() || has(include, item->itemType())))
                found.push_back(n);
            return true;
        });
    std::vector<NodePath> paths;
    std::vector<double> lengths;
    for (BranchNode* n : found) {
        NodePath path;
        for (BranchNode* up = n; up; up = up->parent_) {
            // The node goes in before the test for this, so each path starts with the node the
            // call was made on.
            path.insert(path.begin(), up);
            if (up == this)
                break;
        }
        paths.push_back(std::move(path));
        lengths.push_back(pathLength(this, n));
    }
    // Only the paths of this call are sorted; whatever the caller already had in the list stays in
    // front of them.
    sortByLength(paths, lengths);
    out.insert(out.end(), paths.begin(), paths.end());
}

bool BranchNode::auditNode(ConduitAudit& audit) {
    kept_ = true;
    if (isRiserNode()) {
        auto* riser = static_cast<ConduitRiser*>(asItem());
        if (floorNumber() == INT_MIN)
            audit.addNodeProblem(this, problemRiserWithoutFloor);
        if (riser->riserNumber() == 0)
            audit.addNodeProblem(this, problemRiserWithoutNumber);
    }
    const ConduitItem* item = asItem();
    // A zero flow or factor is reported at a leaf only; a fitting with nodes below it may leave
    // them at zero. The bad-value test comes first, so one value gives one problem and not two.
    if (item && item->itemType() == itemFitting && !item->isStartItem()) {
        // A value that is no number ("nan", "inf", negative) counts as no flow: never as a size.
        if (item->badFi())
            audit.addNodeProblem(this, problemBadFactor);
        else if (isLeaf() && item->fi() == 0)
            audit.addNodeProblem(this, problemNoFactor);
        if (item->badQa())
            audit.addNodeProblem(this, problemBadFlow);
        else if (isLeaf() && item->qa() == 0)
            audit.addNodeProblem(this, problemNoFlow);
    }
    return kept_;
}

bool BranchNode::auditSubtree(ConduitAudit& audit) {
    // True means the parent keeps this child. Without a section number the whole subtree is
    // refused, even if nodes further down are numbered.
    if (number_ > 0) {
        kept_ = true;
        auditNode(audit);
        pruneChildren(audit);
        return true;
    }
    audit.addBranchProblemAt(this);
    walk(this, [&](BranchNode* n) {
        n->auditNode(audit);
        // Has to follow auditNode, which sets the flag to true. The nodes are still audited, so
        // their own problems are reported although the subtree is cut off.
        n->kept_ = false;
        return true;
    });
    return false;
}

void BranchNode::pruneChildren(ConduitAudit& audit) {
    // The index moves on only past a kept child. With A, B, C and B refused, C slides into slot 1
    // and is looked at next.
    for (size_t i = 0; i < children_.size();) {
        BranchNode* child = children_[i];
        if (child->auditSubtree(audit)) {
            ++i;
            continue;
        }
        // The audit's branch problem holds the subtree from now on.
        children_.erase(children_.begin() + static_cast<long>(i));
        // Without this, deleting the subtree later would reach back into a parent that may be gone
        // by then.
        child->parent_ = nullptr;
    }
}

// ---------------------------------------------------------------- tree functions

void walk(BranchNode* start, const std::function<bool(BranchNode*)>& visitor) {
    if (!start || !visitor(start))
        return;
    // Children are queued after the visitor has seen their parent, so changes it makes to that
    // parent's list count. It must not delete a node that is already waiting in the queue.
    std::deque<BranchNode*> queue(start->children().begin(), start->children().end());
    while (!queue.empty()) {
        BranchNode* n = queue.front();
        queue.pop_front();
        if (!n)
            continue;
        // False ends the entire walk, not just the part below this node.
        if (!visitor(n))
            return;
        queue.insert(queue.end(), n->children().begin(), n->children().end());
    }
}

// A null target is never found, because the walk skips null children and a null start.
BranchNode* findNode(BranchNode* start, BranchNode* target) {
    BranchNode* found = nullptr;
    walk(start, [&](BranchNode* n) {
        if (n != target)
            return true;
        found = n;
        return false;
    });
    return found;
}

double pathLength(const BranchNode* from, const BranchNode* node) {
    if (!node)
        return -1;
    if (node->isRoot())
        return 0;
    double length = 0;
    if (const ConduitPipe* p = node->asPipe())
        length = p->length();
    // Take pipes P1 at 0 (length 10) and P2 at 10 (length 4) in a row below the root. For P2 the
    // sum is its own 4 plus the step of 10 back to P1, so 14; the loop stops there, as P1 hangs on
    // the root. If `from` is not above the node, the count also runs up to the root's child.
    while (node != from && node->parent() && !node->parent()->isRoot()) {
        length += node->position().distanceTo(node->parent()->position());
        node = node->parent();
    }
    return length;
}

namespace {

// The consumers a node supplies: its end items, a heater (the pass-through
// item) standing for the end items of the hot-water branch it starts, so
// that the cold feed carries the hot demand. `seen` guards against a heater
// reached again through its own hot water. A long list (a riser's node low
// in a tall building) is asked through a set, not scanned per item.
struct Consumers {
    std::vector<const ConduitItem*> items;
    // Made once the list is long: most nodes supply a few items.
    std::unique_ptr<std::unordered_set<const ConduitItem*>> known;
    std::vector<const BranchNode*> seen;

    void add(const ConduitItem* item) {
        static constexpr size_t scanned = 32;
        if (items.size() < scanned) {
            if (std::find(items.begin(), items.end(), item) == items.end())
                items.push_back(item);
            return;
        }
        // The set is built at the first call that finds 32 items listed, and from then on both are
        // filled together. The vector keeps the order of first arrival in either mode.
        if (!known)
            known = std::make_unique<std::unordered_set<const ConduitItem*>>(items.begin(), items.end());
        if (known->insert(item).second)
            items.push_back(item);
    }
};

void collectConsumers(const BranchNode* node, Consumers& out) {
    if (std::find(out.seen.begin(), out.seen.end(), node) != out.seen.end())
        return;
    out.seen.push_back(node);
    for (const BranchNode* end : node->endItems()) {
        const ConduitItem* item = end ? end->asItem() : nullptr;
        if (!item)
            continue;
        const BranchNode* hotRoot = nullptr;
        // The hot-water branch is recognised by a root node of kind 1 on the same item. If there
        // is one, its consumers replace the heater; otherwise the heater itself is listed, which
        // requiredDiameter relies on.
        if (item->elementId() == passThroughItemId)
            for (const BranchNode* n : item->nodes())
                if (n != end && n->isRoot() && n->pipeKind() == 1)
                    hotRoot = n;
        if (hotRoot)
            collectConsumers(hotRoot, out);
        else
            out.add(item);
    }
}

} // namespace

double designFlow(const std::vector<const ConduitItem*>& consumers, int method) {
    // One group per element id and values: items of one id whose flow or
    // factor was edited are consumers of their own.
    struct Group {
        const ConduitItem* first;
        int count;
    };
    std::vector<Group> groups;
    for (const ConduitItem* item : consumers) {
        // Values are compared exactly, so flows of 0.2 and 0.21 make two groups. This matters for
        // the root methods: four taps of 0.2 in one group give 0.2 * sqrt(4) = 0.4 by count, but
        // 0.8 if each stood alone.
        auto same = std::find_if(groups.begin(), groups.end(), [item](const Group& g) {
            return g.first->elementId() == item->elementId() && g.first->qa() == item->qa() &&
                   g.first->fi() == item->fi();
        });
        if (same != groups.end())
            ++same->count;
        else
            groups.push_back({item, 1});
    }
    double q = 0, largest = 0;
    for (const Group& g : groups) {
        const double flow = g.first->qa(), factor = g.first->fi(), n = g.count;
        // A flow or factor the audit refused (negative) adds nothing.
        if (!(flow > 0))
            continue;
        // Taken before the factor test, so an outlet with a flow but no usable factor still sets
        // the lower limit of the result.
        largest = std::max(largest, flow);
        if (method == sumFactor && !(factor > 0))
            continue;
        if (method == sumSquares)
            q += flow * flow * n;
        else if (method == sumRootCount)
            q += flow * std::sqrt(n);
        else if (method == sumFactor)
            q += flow * factor * n;
    }
    // An unknown method gives 0 and not the largest flow, which the final maximum would otherwise
    // return.
    if (method != sumSquares && method != sumRootCount && method != sumFactor)
        return 0;
    if (method == sumSquares)
        q = std::sqrt(q);
    // A pipe carries at least its largest outlet running alone: method 3 alone
    // would size the pipe of a single tap for half its flow.
    return std::max(q, largest);
}

double requiredDiameter(const BranchNode* node, int method, double velocity) {
    if (!node)
        return 0;
    const auto& ends = node->endItems();
    auto itemOf = [](const BranchNode* n) { return n ? n->asItem() : nullptr; };

    if (node->pipeKind() == 2) {
        // A circulation pipe is sized from the hot-water pipes it returns from.
        if (ends.size() == 1)
            if (auto* input = dynamic_cast<const ConduitCiruclationInput*>(itemOf(ends.front()));
                input && !input->pipes().empty() && !input->pipes().front()->nodes().empty()) {
                // Half the diameter stored on the hot pipe's first node, so 20 gives 10. The
                // hot-water diameters must be set before; a stored 0 falls through to the rule
                // below.
                const double r = 0.5 * input->pipes().front()->nodes().front()->diameter();
                if (r != 0)
                    return r;
            }
        // The largest diameter among the neighbouring risers and the children wins. These are
        // stored values, so children have to be sized before their parent; one not yet sized
        // counts as 0.
        double r = 0;
        if (node->isRiserNode()) {
            auto* riser = static_cast<const ConduitRiser*>(node->asItem());
            for (const ConduitRiser* other : {riser->riserAbove(), riser->riserBelow()})
                if (other && !other->nodes().empty())
                    r = std::max(r, other->nodes().front()->diameter());
        }
        for (const BranchNode* child : node->children())
            r = std::max(r, child->diameter());
        return r;
    }

    // For a heater that stands alone the order is the other way round: its parent must already
    // have its diameter, or the 0 it starts with is passed on.
    Consumers collected;
    collectConsumers(node, collected);
    const std::vector<const ConduitItem*>& consumers = collected.items;
    // A heater without a hot-water branch of its own passes its parent's diameter on.
    if (ends.size() == 1 && node->parent() && consumers.size() == 1 &&
        consumers.front()->elementId() == passThroughItemId)
        return node->parent()->diameter();

    // Refuses zero, negative, NaN and infinite velocities before the division.
    if (!(velocity > 0) || !std::isfinite(velocity))
        return 0;
    // The diameter grows with the root of the flow: 0.4 at a velocity of 1.6 gives 35.7 * 0.5 =
    // 17.85, and four times the flow doubles it.
    return 35.7 * std::sqrt(designFlow(consumers, method) / velocity);
}

// ---------------------------------------------------------------- branches

ConduitBranch::ConduitBranch(int pipeKind, BranchNode* root)
    : tracked_("ConduitBranch", this), root_(root), pipeKind_(pipeKind) {}

ConduitBranch::~ConduitBranch() {
    // A section owns just its list of pointers; the nodes in it belong to the tree and go with the
    // root.
    for (NodePath* s : sections_)
        delete s;
    delete root_;
}

// The paths handed out stay owned by the branch, so callers must not delete them or use them after
// it is gone.
void ConduitBranch::sections(std::vector<NodePath*>& out) const {
    out.insert(out.end(), sections_.begin(), sections_.end());
}

int ConduitBranch::lastSectionNumber() const {
    // Sections are stored in rising order and all nodes of one share its number, so the first node
    // of the last section holds the highest. No sections gives 0.
    return sections_.empty() || sections_.back()->empty() ? 0 : sections_.back()->front()->number();
}

int ConduitBranch::rootFloorNumber() const {
    return root_ ? root_->floorNumber() : INT_MIN;
}

BranchNode* ConduitBranch::contains(BranchNode* node) const {
    return root_ ? findNode(root_, node) : nullptr;
}

bool ConduitBranch::numberSections(const char* floorLabel, int first) {
    BranchNode* root = root_;
    if (!root)
        return true;
    int a = first;
    if (root->isRiserNode()) {
        auto* riser = static_cast<ConduitRiser*>(root->asItem());
        if (riser->riserAbove() && riser->riserBelow() && riser->connectedPipes().empty() &&
            riser->pipeKind() != -1) {
            // A riser that merely passes through, with risers above and below and no pipes
            // connected, is a section by itself. Nodes below it get no number here, and no floor
            // label is assigned.
            root->setNumber(a);
            sections_.push_back(new NodePath{root});
            return true;
        }
    }

    // Main paths: to the risers below, each followed by the paths that pass
    // through its end; without risers, the longest path to an item.
    std::vector<NodePath> mains;
    root->collectItemPaths(mains, {itemRiser}, {});
    if (!mains.empty()) {
        std::vector<NodePath> rest(mains.begin() + 1, mains.end());
        mains.resize(1);
        for (size_t i = 0; i < mains.size(); ++i) {
            const BranchNode* end = mains[i].back();
            while (!rest.empty()) {
                bool moved = false;
                // Goes from the longest path to the shortest and always inserts directly behind
                // path i, so the followers end up shortest first. With A as the main path and C,
                // AB, ABD left over, ABD goes in, then AB before it, giving A, AB, ABD.
                for (size_t j = rest.size(); j-- > 0;) {
                    if (pathHolds(rest[j], end)) {
                        mains.insert(mains.begin() + static_cast<long>(i) + 1, rest[j]);
                        rest.erase(rest.begin() + static_cast<long>(j));
                        moved = true;
                        break;
                    }
                    // Nothing left passes through this end, so the shortest remaining path joins
                    // the back of the list and gets its own turn later. That is how the outer loop
                    // uses up all of the rest, C in the example above.
                    if (j == 0) {
                        mains.push_back(rest[0]);
                        rest.erase(rest.begin());
                    }
                }
                if (!moved)
                    break;
            }
        }
    } else {
        root->collectItemPaths(mains, {}, {});
        // The only failure, and it comes before any node is numbered.
        if (mains.empty())
            return false;
        if (mains.size() > 1)
            mains.erase(mains.begin(), mains.end() - 1);
    }
    // Path 0 marks its nodes -1, path 1 marks them -2, and so on. A node shared by several paths
    // keeps the mark of the last one, which tells the side search below whose turn it belongs to.
    for (size_t i = 0; i < mains.size(); ++i)
        for (BranchNode* n : mains[i])
            n->setNumber(-1 - static_cast<int>(i));

    // One section from position k on: stops on the first node it numbers
    // that branches; returns the last node looked at.
    auto fill = [&](const NodePath& path, size_t& k) -> BranchNode* {
        auto* section = new NodePath;
        BranchNode* last = nullptr;
        for (; k < path.size(); ++k) {
            BranchNode* n = path[k];
            last = n;
            // Nodes numbered through an earlier path are passed over, even branching ones, so
            // overlapping paths can be filled one after another without a node landing in two
            // sections.
            if (n->number() > 0)
                continue;
            n->setNumber(a);
            n->assignFloorLabel(floorLabel);
            section->push_back(n);
            if (n->isBranching())
                break;
        }
        // A run that found only numbered nodes uses up no number, so the sections stay
        // consecutive.
        if (section->empty()) {
            delete section;
        } else {
            sections_.push_back(section);
            ++a;
        }
        return last;
    };

    for (size_t i = 0; i < mains.size(); ++i) {
        const NodePath main = mains[i];
        const int marker = -1 - static_cast<int>(i);
        for (size_t k = 0; k < main.size(); ++k) {
            // fill moves k to the node it stopped at, and the loop's own step carries on behind
            // it. With R, A, B, C and A branching, the first run numbers R and A, the second
            // starts at B.
            BranchNode* b = fill(main, k);
            if (!b)
                break;
            std::vector<NodePath> side;
            for (BranchNode* c : b->children())
                if (c->number() == 0 || c->number() == marker) {
                    // An outlet right at the junction (on a vertex the pipe goes on
                    // past) is a side path of its own.
                    if (c->asItem() && c->isLeaf())
                        side.push_back({c});
                    // The search leaves out the node it starts from, which is why a leaf outlet
                    // has to be added by hand above.
                    c->collectItemPaths(side, {}, {});
                }
            // Only paths that run to a leaf remain. An item further up is numbered on the way to
            // the leaf items below it; a side pipe that leads to no item gets no number.
            std::erase_if(side, [](const NodePath& p) { return !p.back()->isLeaf(); });
            std::vector<double> lengths;
            // Measured from the child at the junction, not from the root, so the order depends on
            // the side run alone.
            for (const NodePath& p : side)
                lengths.push_back(pathLength(p.front(), p.back()));
            sortByLength(side, lengths);
            // Paths through the end of a shorter one follow it.
            for (size_t k2 = 0; k2 + 1 < side.size(); ++k2) {
                const BranchNode* end = side[k2].back();
                for (size_t j = side.size(); j-- > k2 + 2;)
                    if (pathHolds(side[j], end)) {
                        NodePath moved = side[j];
                        side.erase(side.begin() + static_cast<long>(j));
                        side.insert(side.begin() + static_cast<long>(k2) + 1, moved);
                        break;
                    }
            }
            // No new side search is needed at junctions inside these paths, since the list already
            // holds the paths to every leaf item below the child.
            for (const NodePath& h : side)
                for (size_t k3 = 0; k3 < h.size(); ++k3)
                    fill(h, k3);
        }
    }
    return true;
}

// Clearing the root keeps the destructor from deleting a tree that has been handed over. Run
// before numberSections, this would refuse the whole tree, because all numbers are still 0.
void ConduitBranch::audit(ConduitAudit& audit) {
    // A root left unnumbered now belongs to the audit's branch problem.
    if (root_ && !root_->auditSubtree(audit))
        root_ = nullptr;
}

} // namespace drenix
