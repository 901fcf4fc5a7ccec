// Dimensioning of a branch tree: discharge units summed beyond each
// junction, sizes from the design flow, their adjustment so that no pipe is
// smaller than one it receives, the enlargement below a stack's top offset
// and the size beyond the last junction.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>

namespace drenix {

namespace {

// The route size after s; null when s is not the document's or is the last.
const PCutPipeSize* nextSize(const PCutDocument& d, const PCutPipeSize* s) {
    // Sizes are matched by address, so a pointer into another size list is never found. Writing i
    // + 1 < size() keeps the loop from starting on an empty list, where size() - 1 would wrap
    // around.
    for (size_t i = 0; i + 1 < d.pipeSizes.size(); ++i)
        if (&d.pipeSizes[i] == s)
            return &d.pipeSizes[i + 1];
    return nullptr;
}

// A null on either side gives false, so !smaller(a, b) also holds for missing sizes. Callers for
// whom that matters test the pointers first.
bool smaller(const PCutPipeSize* a, const PCutPipeSize* b) {
    return a && b && compareDn(a->dn.c_str(), b->dn.c_str()) < 0;
}

// Reducers between two sizes, whichever is the larger.
void ensureReducersBetween(PCutDocument& d, const PCutPipeSize* a, const PCutPipeSize* b) {
    if (smaller(a, b))
        std::swap(a, b);
    // ensureReducers walks up from the smaller size to the larger and adds nothing when they are
    // given the wrong way round, hence the swap above. Only the local pointers are exchanged.
    d.ensureReducers(a, b);
}

} // namespace

// Sums what lies beyond the child: the later children of its segment and all later segments,
// without the child itself. With children of 2 and 3 units in one segment and 4 units in the next,
// the first gives 7 and the second 4. A child that is not in this branch gives 0. The segment's
// connections are left out because they count as nearer the root than its children.
double PCutBranch::dischargeUnitsAfterChild(const PCutBranch* child, double& maxDu) const {
    double sum = 0;
    bool found = false;
    for (const auto& s : segments) {
        if (found) {
            sum += s->dischargeUnits(maxDu);
            continue;
        }
        for (const auto& k : s->children) {
            if (found)
                sum += k->sumDischargeUnits(maxDu);
            else if (k.get() == child)
                found = true;
        }
    }
    return sum;
}

double PCutBranch::dischargeUnitsAfterConnection(const PCutConnection* c, double& maxDu) const {
    double sum = 0;
    bool found = false;
    for (const auto& s : segments) {
        if (found) {
            sum += s->dischargeUnits(maxDu);
            continue;
        }
        for (const auto& k : s->connections) {
            if (found)
                sum += k->sumDischargeUnits(maxDu);
            else if (k.get() == c)
                found = true;
        }
        // The children of a segment lie beyond all its connections, so they are added whole once
        // the connection has been found in this segment. Later segments are covered by the branch
        // at the top of the loop.
        if (found)
            for (const auto& k : s->children)
                sum += k->sumDischargeUnits(maxDu);
    }
    return sum;
}

// Sizes this branch and everything below it from discharge units alone. The computed... fields
// keep a copy of the result, while mainSize, upstreamSize and downstreamSize may still be changed
// by adjustPipeSizes.
void PCutBranch::assignPipeSizes(const PCutDocument& d) {
    auto sized = [&](double sum, double maxDu, const PCutPipeSize* least) {
        return d.pipeSizeForFlow(d.designFlow(sum, maxDu), least);
    };
    double m = 0;
    const double total = sumDischargeUnits(m);
    mainSize = computedMainSize = sized(total, m, largestFixtureSize());
    for (auto& s : segments) {
        for (auto& c : s->connections)
            c->assignSize(d);
        for (auto& k : s->children)
            k->assignPipeSizes(d);
    }
    // From the far end toward the root: r is the size of the pipe that
    // leaves each junction toward the root.
    const PCutPipeSize* r = nullptr;
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
        for (auto k = (*s)->children.rbegin(); k != (*s)->children.rend(); ++k) {
            PCutBranch& child = **k;
            // The maximum starts anew at each junction but is not reset between the two sums, so
            // the second sizing works with a maximum that has been through both. With 6 units
            // beyond and 4 from the child, upstreamSize is sized for 6 and downstreamSize for 10,
            // with upstreamSize handed on as the least size.
            m = 0;
            const double beyond = dischargeUnitsAfterChild(&child, m);
            child.upstreamSize = child.computedUpstreamSize = sized(beyond, m, r);
            const double own = child.sumDischargeUnits(m);
            r = sized(beyond + own, m, child.upstreamSize);
            child.downstreamSize = child.computedDownstreamSize = r;
        }
        // Connections follow the children because the walk runs toward the root; this must stay in
        // step with the order used by dischargeUnitsAfterConnection.
        for (auto c = (*s)->connections.rbegin(); c != (*s)->connections.rend(); ++c) {
            PCutConnection& con = **c;
            m = 0;
            const double beyond = dischargeUnitsAfterConnection(&con, m);
            con.upstreamSize = sized(beyond, m, r);
            // The largest fixture size is taken into r before downstreamSize is worked out, so it
            // acts as the least size there and for the junctions still to come toward the root.
            if (const PCutPipeSize* f = con.largestFixtureSize(); f && (!r || smaller(r, f)))
                r = f;
            const double own = con.sumDischargeUnits(m);
            con.downstreamSize = sized(beyond + own, m, r);
        }
    }
}

// Walks from the far end to the root with r as the running size, null until a junction has
// supplied one. Each child's downstreamSize is raised to its mainSize and to r, then becomes the
// new r. If a child's mainSize is 100 and its downstreamSize 70, then 100 is carried on. On return
// r belongs to the junction nearest the root that has a size.
void PCutBranch::carryJunctionSizes(const PCutPipeSize*& r) {
    for (auto s = segments.rbegin(); s != segments.rend(); ++s)
        for (auto k = (*s)->children.rbegin(); k != (*s)->children.rend(); ++k) {
            PCutBranch& child = **k;
            if (r)
                raisePipeSize(child.upstreamSize, r);
            if (child.downstreamSize) {
                raisePipeSize(child.downstreamSize, child.mainSize);
                raisePipeSize(child.downstreamSize, r);
                r = child.downstreamSize;
            }
        }
}

// Finds the last segment of real length and the size of what joins above it. index and size are
// set together, and only when a segment is returned; on null they keep the caller's values.
PCutBranchSegment* PCutBranch::topOffsetSegment(int& index, const PCutPipeSize*& size,
                                                const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    int k = static_cast<int>(segments.size()) - 1;
    while (k >= 0 && segments[static_cast<size_t>(k)]->length(tol) < tol.equalPoint())
        --k;
    // Reached when there are no segments or when each one is shorter than the tolerance, so there
    // is no offset.
    if (k < 0)
        return nullptr;
    PCutBranchSegment* offset = segments[static_cast<size_t>(k)].get();
    JunctionPairList starts, along, ends;
    const PCutPipeSize* q = mainSize;
    offset->collectChildJunctions(starts, along, ends, q, d);
    // Junctions at the offset's own end come before those of later segments, so they decide the
    // size when there are any.
    if (!ends.empty()) {
        index = k, size = ends.front()->sizeAfter(nullptr);
        return offset;
    }
    double height = 0;
    const PCutConnection* top = topConnection(height, d);
    for (size_t i = static_cast<size_t>(k) + 1; i < segments.size(); ++i) {
        const PCutBranchSegment& s = *segments[i];
        const bool holdsTop = std::any_of(s.connections.begin(), s.connections.end(),
                                          [&](const auto& c) { return top && c.get() == top; });
        // Connections in the segment directly after the offset do not count when the top
        // connection is among them; that segment's children are still looked at. In later segments
        // any connection counts.
        if (!s.connections.empty() && !(i == static_cast<size_t>(k) + 1 && holdsTop)) {
            index = k, size = s.connections.front()->downstreamSize;
            return offset;
        }
        if (!s.children.empty()) {
            index = k, size = s.children.front()->downstreamSize;
            return offset;
        }
    }
    return nullptr;
}

void PCutBranch::adjustPipeSizes(const PCutDocument& d) {
    for (auto& s : segments)
        for (auto& k : s->children)
            k->adjustPipeSizes(d);
    // The children have to be adjusted by now, because carryJunctionSizes reads each child's
    // mainSize to raise the junction. The result then raises this branch's own mainSize.
    const PCutPipeSize* r = nullptr;
    carryJunctionSizes(r);
    raisePipeSize(mainSize, r);

    // Below the top offset of a stack the pipe is one size larger than what
    // joins above it, as far down as the offset.
    int k = -1;
    const PCutPipeSize* z = nullptr;
    PCutBranchSegment* offset = d.settings->offsetType == 0 ? topOffsetSegment(k, z, d) : nullptr;
    const PCutPipeSize* n = offset && z ? nextSize(d, z) : nullptr;
    const PCutPipeSize* computed = n ? offset->computedSizeAt(d) : nullptr;
    // The enlargement is made only if the size computed at the offset is not below z. With sizes
    // 70, 90, 100 and z = 90, a computed 90 leads to 100 below the offset, while a computed 70
    // leaves everything as it is. A mainSize already above n is kept.
    if (n && computed && !smaller(computed, z)) {
        if (!mainSize || !smaller(n, mainSize))
            mainSize = n;
        for (int i = 0; i <= k; ++i)
            for (auto& c : segments[static_cast<size_t>(i)]->connections)
                c->raiseSizes(n);
        // This loop stops before the offset, unlike the one for connections. The offset's own
        // child junctions are split by position below: those at its start and along it are raised,
        // those at its end lie above it and keep their size.
        for (int i = 0; i < k; ++i)
            for (auto& child : segments[static_cast<size_t>(i)]->children)
                child->raiseJunctionSizes(n);
        JunctionPairList starts, along, ends;
        const PCutPipeSize* q = mainSize;
        offset->collectChildJunctions(starts, along, ends, q, d);
        for (auto* list : {&starts, &along})
            for (auto& pair : *list)
                pair->raiseSizes(n);
        offset->capSize = z;
    }

    // Beyond the last junction the pipe keeps the size it has before it.
    std::vector<ConnectionJunctionList> connectionLists;
    // The lists are kept beyond the loop because lastConnection and lastPair point at objects they
    // own. The reserve of three lists per segment is needed too: starts, along and ends are
    // references into pairLists, and a reallocation by a later emplace_back would leave them
    // dangling.
    std::vector<JunctionPairList> pairLists;
    connectionLists.reserve(segments.size());
    pairLists.reserve(3 * segments.size());
    PCutConnectionJunction* lastConnection = nullptr;
    PCutJunctionPair* lastPair = nullptr;
    const PCutPipeSize* q = mainSize;
    for (auto& s : segments) {
        connectionLists.emplace_back();
        s->collectConnectionJunctions(connectionLists.back(), q, false, d);
        JunctionPairList& starts = pairLists.emplace_back();
        JunctionPairList& along = pairLists.emplace_back();
        JunctionPairList& ends = pairLists.emplace_back();
        s->collectChildJunctions(starts, along, ends, q, d);
        if (!connectionLists.back().empty())
            lastConnection = connectionLists.back().back().get(), lastPair = nullptr;
        // The farthest group is tried first. A child junction also replaces a connection of the
        // same segment, since it lies beyond it. At most one of the two pointers is set
        // afterwards, and both stay null in a branch without junctions.
        for (auto* list : {&ends, &along, &starts})
            if (!list->empty()) {
                lastPair = list->back().get(), lastConnection = nullptr;
                break;
            }
    }
    if (lastPair)
        lastPair->alignUpstream();
    else if (lastConnection)
        lastConnection->alignUpstream();
}

void PCutJunctionPair::registerParts(const PCutPipeSize* size, PCutDocument& d) const {
    const PCutPipeSize *down = nullptr, *up = nullptr;
    if (sizesDiffer(down, up))
        ensureReducersBetween(d, down, up);
    for (const PCutBranch* b : {second, first})
        if (b && b->junctionSizesDiffer(down, up))
            ensureReducersBetween(d, down, up);
    // size is the run before this junction and serves where a branch has no downstreamSize. second
    // is handled before first, so that first can fall back on the size second left. Missing sizes
    // need no test here: ensurePart refuses them with -1.
    const PCutPipeSize* s2 = size;
    if (second) {
        s2 = second->downstreamSize ? second->downstreamSize : size;
        for (int variant : {0, 1, 2})
            d.ensurePart(partBranch, variant, s2, second->mainSize);
    }
    if (first) {
        const PCutPipeSize* s1 = first->downstreamSize ? first->downstreamSize : s2;
        for (int variant : {0, 1, 2})
            d.ensurePart(partBranch, variant, s1, first->mainSize);
    }
    if (second)
        for (int variant : {0, 2})
            d.ensurePart(partDoubleBranch, variant, sizeAfter(size), pairSize());
}

// Registers the definitions the layout may ask for, then does the same for the children. Repeated
// requests are harmless, because ensurePart returns an existing match instead of adding another.
void PCutBranch::collectRouteParts(PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    d.ensurePart(partPipe, 0, nullptr, nullptr);
    d.ensurePart(partBend, 0, mainSize, nullptr);
    d.ensurePart(partBranch, 0, mainSize, mainSize);
    const PCutPipeSize* q = mainSize;
    for (auto& s : segments) {
        ConnectionJunctionList junctions;
        s->collectConnectionJunctions(junctions, q, false, d);
        const PCutPipeSize* c = q;
        for (auto j = junctions.rbegin(); j != junctions.rend(); ++j) {
            const PCutConnectionJunction& pair = **j;
            const PCutPipeSize *down = nullptr, *up = nullptr;
            if (pair.sizesDiffer(down, up))
                ensureReducersBetween(d, down, up);
            switch (pair.partType()) {
            case partBend:
                c = pair.sizeAfter(c);
                d.ensurePart(partBend, 0, c, nullptr);
                break;
            case partBranch:
                c = pair.sizeAfter(c);
                d.ensurePart(partBranch, 0, c, pair.pairSize());
                break;
            default:
                // Both connections must be present in this case, as they are read without a test.
                // Each gets a single branch part as well as the shared double one.
                for (const PCutConnection* k : {pair.second, pair.first}) {
                    if (k->downstreamSize)
                        c = k->downstreamSize;
                    d.ensurePart(partBranch, 0, c, k->size);
                }
                c = pair.sizeAfter(c);
                d.ensurePart(partDoubleBranch, 0, c, pair.pairSize());
            }
        }
        JunctionPairList starts, along, ends;
        s->collectChildJunctions(starts, along, ends, q, d);
        const PCutPipeSize* run = q;
        auto registerAll = [&](const JunctionPairList& pairs) {
            for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
                (*p)->registerParts(run, d);
                run = (*p)->sizeAfter(run);
            }
        };
        // A segment without length has no bends, and only its start junctions are registered.
        // Otherwise run is carried from the far end back to the start, so each of the two bends is
        // registered in the size that holds at its place.
        if (s->length(tol) < tol.equalPoint()) {
            registerAll(starts);
        } else {
            registerAll(ends);
            d.ensurePart(partBend, 0, run, nullptr);
            registerAll(along);
            d.ensurePart(partBend, 0, run, nullptr);
            registerAll(starts);
        }
        if (const PCutStandMark* m = s->startStandMark(); m && m->cleaningPiece)
            d.ensurePart(partCleaning, 0, s->sizeAt(0, d), nullptr);
        int type = 0;
        if (s == segments.back() && stackPartType(type))
            d.ensurePart(type, 0, q, nullptr);
    }
    int k = -1;
    const PCutPipeSize* z = nullptr;
    // The offset is searched for again, and the step between z and the next size is registered
    // without repeating the computed-size test of adjustPipeSizes.
    if (d.settings->offsetType == 0 && topOffsetSegment(k, z, d) && z)
        if (const PCutPipeSize* n = nextSize(d, z))
            d.ensureReducers(n, z);
    for (auto& s : segments)
        for (auto& child : s->children)
            child->collectRouteParts(d);
}

void PCutBranch::growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& d) const {
    const GcGeTol& tol = d.linkTolerance;
    GcGePoint2d p = point + direction * offset;
    d.growExtents(point, min, max);
    d.growExtents(p, min, max);
    for (const auto& s : segments) {
        const GcGeVector2d e = s->direction(d);
        const double top = s->floor ? s->floor->topLevel() : 0.0;
        // The position along e is kept and extended by the segment's length, while the height is
        // replaced by the floor's top level rather than added to. From 3 along e, a length of 2
        // and a top level of 5 give 5 along e at height 5. Without a floor the height is that of
        // the base point.
        p = d.basePoint + e * (e.dotProduct(p - d.basePoint) + s->length(tol)) + d.yAxis * top;
        d.growExtents(p, min, max);
    }
    for (const auto& part : parts)
        part->growExtents(min, max, d);
    for (const auto& s : segments) {
        for (const auto& c : s->connections)
            c->growExtents(min, max, d);
        for (const auto& k : s->children)
            k->growExtents(min, max, d);
    }
}

} // namespace drenix
