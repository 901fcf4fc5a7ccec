/*
 * Pairs fixture connections and child branches that meet a pipe from opposite sides, and tells
 * which sizes meet at such a pair and how its parts move. The add functions build the lists: a
 * newcomer joins a record whose member points the other way or gets a record of its own, and a
 * swap then puts the lower member first. The size queries lean on that order, reading the
 * downstream size from first and preferring the upstream size of second. Segment part sets keep a
 * run's parts in order from start to end and delete them unless handOver has passed them on.
 */
#include "modules/drenix/riser/pcut_junction.h"

#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"

namespace drenix {

// Connection junctions.

const PCutPipeSize* PCutConnectionJunction::pairSize() const {
    if (!first || !first->size)
        return nullptr;
    const PCutPipeSize* s = first->size;
    if (second && second->size)
        raisePipeSize(s, second->size);
    return s;
}

int PCutConnectionJunction::partType() const {
    return bend ? partBend : second ? partDoubleBranch : partBranch;
}

bool PCutConnectionJunction::sizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const {
    if (bend || !first)
        return false;
    const PCutPipeSize* d = first->downstreamSize;
    // The upper member knows the size that goes on above the junction; first stands in when second
    // is absent or has no upstream size. Sizes are compared by pointer, and down and up stay
    // untouched when the result is false.
    const PCutPipeSize* u = second && second->upstreamSize ? second->upstreamSize : first->upstreamSize;
    if (!d || !u || d == u)
        return false;
    down = d, up = u;
    return true;
}

const PCutPipeSize* PCutConnectionJunction::sizeAfter(const PCutPipeSize* given) const {
    return first && first->downstreamSize ? first->downstreamSize : given;
}

const PCutPipeSize* PCutConnectionJunction::alignUpstream() {
    const PCutPipeSize* z = sizeAfter(nullptr);
    // Once both upstream sizes equal first's downstream size, sizesDiffer returns false and no
    // reducer is asked for. A null result means that nothing was changed.
    if (z) {
        first->upstreamSize = z;
        if (second)
            second->upstreamSize = z;
    }
    return z;
}

void PCutConnectionJunction::moveBy(const GcGeVector2d& v) {
    if (first) {
        // The connection and its fitting are moved separately, so the fitting must not be listed
        // in parts as well or it would move twice.
        first->moveBy(v);
        if (first->junctionPart)
            first->junctionPart->moveBy(v);
    }
    for (PCutPlacedPart* p : parts)
        p->moveBy(v);
    // A double junction's fitting is also the second's junction part: moved once.
    if (second)
        second->moveBy(v);
}

// An insertion in the middle shifts the records behind it, so an index returned by an earlier call
// may no longer fit.
int addConnectionJunction(ConnectionJunctionList& list, PCutConnection* c, const PCutPipeSize* q,
                          bool bendFlag, bool needThreeWay, const PCutDocument& d) {
    if (!c)
        return -1;
    auto alone = [&](PCutConnection* first, int bend) {
        auto j = std::make_unique<PCutConnectionJunction>();
        j->bend = bend, j->first = first;
        return j;
    };
    if (!c->allFixturesFlagged() || bendFlag) {
        list.push_back(alone(c, bendFlag ? 1 : 0));
        return static_cast<int>(list.size()) - 1;
    }
    const GcGeTol& tol = d.linkTolerance;
    auto dir = [&](const PCutConnection* k) {
        GcGeVector2d v{0, 0};
        k->startDirection(v, tol);
        return v;
    };
    const GcGeVector2d v = dir(c);
    int best = -1;
    double bestScore = 0;
    bool bestIsSecond = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const PCutConnection* a = list[i]->first;
        const PCutConnection* b = list[i]->second;
        if (!a || !a->allFixturesFlagged())
            continue;
        // C cannot face a junction lying wholly on its own side.
        if (a->side.dotProduct(c->side) > 0 && (!b || b->side.dotProduct(c->side) > 0))
            continue;
        const double pa = dir(a).dotProduct(v);
        // The dot product of the two start directions is the score, and lower is better: for unit
        // vectors, exactly opposite gives -1 and a right angle gives 0.
        double score = pa;
        bool partnerIsSecond = false;
        if (b) {
            const double pb = dir(b).dotProduct(v), pab = dir(a).dotProduct(dir(b));
            // An existing pair is broken up just when c opposes one member more than the two
            // oppose each other. With pab -0.5, pa -0.3 and pb -0.9 the partner is B with score
            // -0.9, and A is displaced.
            if (pa >= pab && pb >= pab)
                continue;
            if (pa > pb)
                score = pb, partnerIsSecond = true;
        }
        if (needThreeWay) {
            // One three-way fitting has to serve both connections, so it is looked up with the
            // larger size; if there is none, this junction is no candidate.
            const PCutPipeSize* larger = largerPipeSize(c->size, partnerIsSecond ? b->size : a->size);
            if (!d.findThreeWayPart(0, q, larger))
                continue;
        }
        if (best < 0 || score < bestScore)
            best = static_cast<int>(i), bestScore = score, bestIsSecond = partnerIsSecond;
    }
    if (best < 0) {
        list.push_back(alone(c, 0));
        return static_cast<int>(list.size()) - 1;
    }
    size_t at = static_cast<size_t>(best);
    if (bestIsSecond) {
        // {A, B} becomes {A} and {C, B}.
        list.insert(list.begin() + best, alone(list[at]->first, 0));
        ++at;
        list[at]->first = c;
    } else {
        // A displaced second gets its own record right behind the pair, as a displaced first gets
        // one right before it, so the list keeps their order.
        if (PCutConnection* displaced = list[at]->second)
            list.insert(list.begin() + best + 1, alone(displaced, 0));
        list[at]->second = c;
    }
    PCutConnectionJunction& j = *list[at];
    // The size queries expect the lower connection in first; a height difference within the
    // tolerance leaves the order alone.
    if (d.yAxis.dotProduct(j.first->point - j.second->point) > tol.equalPoint())
        j.swap();
    return static_cast<int>(at);
}

// Junction pairs of child branches.

const PCutPipeSize* PCutJunctionPair::pairSize() const {
    if (!first || !first->mainSize)
        return nullptr;
    const PCutPipeSize* s = first->mainSize;
    if (second)
        s = largerPipeSize(s, second->mainSize);
    return s;
}

const PCutPipeSize* PCutJunctionPair::sizeAfter(const PCutPipeSize* given) const {
    return first && first->downstreamSize ? first->downstreamSize : given;
}

bool PCutJunctionPair::sizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const {
    if (!first)
        return false;
    // With first 110 downstream and second 90 upstream the result is down 110 and up 90, whatever
    // first has as its own upstream size.
    const PCutPipeSize* u = second && second->upstreamSize ? second->upstreamSize : first->upstreamSize;
    if (!first->downstreamSize || !u || first->downstreamSize == u)
        return false;
    down = first->downstreamSize, up = u;
    return true;
}

void PCutJunctionPair::alignUpstream() {
    if (const PCutPipeSize* z = sizeAfter(nullptr)) {
        first->upstreamSize = z;
        if (second)
            second->upstreamSize = z;
    }
}

void PCutJunctionPair::raiseSizes(const PCutPipeSize* s) {
    if (first)
        first->raiseJunctionSizes(s);
    if (second)
        second->raiseJunctionSizes(s);
}

void PCutJunctionPair::moveBy(const GcGeVector2d& v) {
    // Both branches share this fitting, so it is moved through first alone. The branches' own
    // points stay behind and have to be read again from the fitting.
    if (first && first->junctionPart)
        first->junctionPart->moveBy(v);
    for (PCutPlacedPart* p : parts)
        p->moveBy(v);
}

void addJunctionPair(JunctionPairList& list, PCutBranch* branch, const PCutPipeSize* q, bool needThreeWay,
                     bool forceSingle, const PCutDocument& d) {
    if (!forceSingle && branch->allSegmentsFlagged())
        for (auto& pair : list) {
            // The first pair that fits is taken, without the scoring used for connections: it must
            // have a free place, and its branch must point against the new one.
            PCutBranch* a = pair->first;
            if (!a || pair->second || !a->allSegmentsFlagged() ||
                a->direction.dotProduct(branch->direction) >= 0)
                continue;
            if (needThreeWay && !d.findThreeWayPart(0, q, branch->mainSize))
                continue;
            pair->second = branch;
            // The lower one first.
            if (d.yAxis.dotProduct(a->point - branch->point) > d.linkTolerance.equalPoint())
                pair->swap();
            return;
        }
    auto pair = std::make_unique<PCutJunctionPair>();
    pair->first = branch;
    list.push_back(std::move(pair));
}

// The branch must not be null, since a pair without a second member would match it.
bool containsJunctionBranch(const JunctionPairList& list, const PCutBranch* branch) {
    for (const auto& pair : list)
        if (pair->first == branch || pair->second == branch)
            return true;
    return false;
}

// Segment part sets.

PCutSegmentParts::~PCutSegmentParts() {
    if (!owns)
        return;
    // A part may stand in one list once, and the junction part in none of them, or it would be
    // deleted twice.
    for (auto* l : {&before, &middle, &after})
        for (PCutPlacedPart* p : *l)
            delete p;
    delete junction;
}

bool PCutSegmentParts::runStart(GcGePoint2d& p) const {
    if (isEmpty())
        return false;
    // The run lies between the end groups: without middle parts it starts where the last part of
    // before ends, while firstPoint includes the bends.
    p = !middle.empty() ? middle.front()->a : !before.empty() ? before.back()->b : after.front()->a;
    return true;
}

bool PCutSegmentParts::runEnd(GcGePoint2d& p) const {
    if (isEmpty())
        return false;
    // Without middle parts the run ends where the end group begins, not at that group's far end.
    p = !middle.empty() ? middle.back()->b : !after.empty() ? after.front()->a : before.back()->b;
    return true;
}

GcGePoint2d PCutSegmentParts::firstPoint() const {
    for (const auto* l : {&before, &middle, &after})
        if (!l->empty())
            return l->front()->a;
    return {};
}

GcGePoint2d PCutSegmentParts::lastPoint() const {
    for (const auto* l : {&after, &middle, &before})
        if (!l->empty())
            return l->back()->b;
    return {};
}

bool PCutSegmentParts::contains(const PCutPlacedPart* part) const {
    if (part && part == junction)
        return true;
    for (const auto* l : {&before, &middle, &after})
        if (std::find(l->begin(), l->end(), part) != l->end())
            return true;
    return false;
}

PCutPlacedPart* PCutSegmentParts::firstBranchPart() const {
    // A double branch fitting is passed over, as its type differs from partBranch.
    for (const auto* l : {&before, &middle, &after})
        for (PCutPlacedPart* p : *l)
            if (p->partDef && p->partDef->type == partBranch)
                return p;
    return nullptr;
}

void PCutSegmentParts::moveBy(const GcGeVector2d& v) {
    for (auto* l : {&before, &middle, &after})
        for (PCutPlacedPart* p : *l)
            p->moveBy(v);
    if (junction)
        junction->moveBy(v);
}

void PCutSegmentParts::handOver(PlacedPartList& list) {
    if (owns) {
        for (auto* l : {&before, &middle, &after})
            for (PCutPlacedPart* p : *l)
                list.emplace_back(p);
        if (junction)
            list.emplace_back(junction);
    }
    // From here on the destructor deletes nothing and a second call appends nothing. The pointers
    // kept for reading are good just as long as the receiving list holds the parts.
    owns = 0;
}

} // namespace drenix
