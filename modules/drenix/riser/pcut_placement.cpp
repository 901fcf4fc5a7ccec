// Where the branches and fixture connections of a tree go in the section:
// their distances along the parent, their sides, their junction points,
// the shifts that keep neighbours on one side apart, and the fittings at
// which the connections join the stack.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"

#include <algorithm>

namespace drenix {

namespace {

// The room taken so far on the minus and the plus side while connections
// are taken from the last to the first.
struct SideRoom {
    // Both grow outward: i is the farthest coordinate reached on the plus side, h the farthest on
    // the minus side with its sign turned, so one "greater than" test finds an overlap on either
    // side.
    double h = 0, i = 0;
    // The flags let the first connection of a side go unshifted. A starting 0 alone would count as
    // taken room once the gap is added to it.
    bool minusSeen = false, plusSeen = false;
};

} // namespace

// Works down the tree: a segment's connections get their distances first, then its child branches,
// each of which measures its own. The later passes read these distances, so this has to run before
// placeSegments.
void PCutBranch::measureConnections(const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    for (auto& s : segments) {
        for (auto& c : s->connections) {
            GcGePoint2d p;
            // A connection without a start point keeps the distance it had; a child branch below
            // is set back to 0 instead.
            if (c->startPoint(p))
                c->distanceAlong = s->distanceAlong(p, tol);
        }
        for (auto& c : s->connections)
            c->measure(d);
    }
    for (auto& s : segments)
        for (auto& k : s->children) {
            k->distanceAlong = 0;
            GcGePoint2d p;
            // On a segment shorter than the tolerance the child stays at distance 0, its start.
            if (k->startPoint(p) && s->length(tol) >= tol.equalPoint())
                k->distanceAlong = s->distanceAlong(p, tol);
            k->measureConnections(d);
        }
}

// Sets the sides and directions and sorts connections and children by them and the compare
// functions. placeSegments walks both lists from last to first, so the order left here decides who
// is pushed aside by whom.
void PCutBranch::chooseSides(const PCutDocument& d) {
    for (auto& s : segments) {
        for (auto& c : s->connections)
            c->side = c->direction(d);
        if (s->connections.size() == 2) {
            PCutConnection& a = *s->connections[0];
            PCutConnection& b = *s->connections[1];
            GcGePoint2d as, ae, bs, be;
            if (a.allFixturesFlagged() && b.allFixturesFlagged() && a.startPoint(as) && a.endPoint(ae) &&
                b.startPoint(bs) && b.endPoint(be) && as.isEqualTo(bs, d.linkTolerance)) {
                // Two flagged connections from one point leave it to opposite sides.
                const bool firstLeft = d.xAxis.dotProduct(ae - as) < d.xAxis.dotProduct(be - bs);
                // Only the two ends compared with each other count: with ends 1 and 3 to the right
                // of the start, the first still goes left. On a tie the first goes right.
                a.side = firstLeft ? -d.xAxis : d.xAxis;
                b.side = -a.side;
            }
        }
        sortByCompare(s->connections,
                      [](const auto& a, const auto& b) { return compareConnections(a.get(), b.get()); });
        for (auto& c : s->connections)
            c->orderChildren(d);
    }
    for (auto& s : segments) {
        // Every child has its direction before the sort, and the recursion starts only once this
        // branch is in order.
        for (auto& k : s->children)
            k->direction = k->firstDirection(d);
        sortByCompare(s->children,
                      [](const auto& a, const auto& b) { return compareBranches(a.get(), b.get()); });
    }
    for (auto& s : segments)
        for (auto& k : s->children)
            k->chooseSides(d);
}

// Measures along v how far the branch reaches from the start of the given segment, or of its first
// one when none is given. The segment's pipe gives the first four values; the connections of the
// next segment can only widen them. A branch without segments gives four zeros.
void PCutBranch::branchExtents(double& min, double& endMin, double& endMax, double& max,
                               const PCutBranchSegment* segment, const GcGeVector2d& v,
                               const PCutDocument& d) const {
    min = endMin = endMax = max = 0;
    if (!segment && !segments.empty())
        segment = segments.front().get();
    if (!segment)
        return;
    const GcGeTol& tol = d.linkTolerance;
    const double f = segment->length(tol);
    const GcGeVector2d e = segment->direction(d);
    // A segment of length 3 running against v gives -3, -3, -3, 0, and one running along v gives
    // 0, 3, 3, 3. One square to v falls into the first case.
    if (v.dotProduct(e) < tol.equalPoint())
        min = endMin = endMax = -f, max = 0;
    else
        min = 0, endMin = endMax = max = f;
    auto it =
        std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.get() == segment; });
    // For the last segment, or one of another branch, the pipe alone counts.
    if (it == segments.end() || ++it == segments.end())
        return;
    SideRoom room;
    const auto& next = (*it)->connections;
    for (auto c = next.rbegin(); c != next.rend(); ++c) {
        const double dist = (*c)->distanceAlong;
        double cmin, cendMin, cendMax, cmax;
        (*c)->extents(v, cmin, cendMin, cendMax, cmax, d);
        double t = 0;
        const bool minus = v.dotProduct((*c)->side) < 0;
        if (minus) {
            if (room.minusSeen) {
                room.h += d.settings->offsetFitting;
                if (room.h > -dist - cendMax)
                    t = room.h + dist + cendMax;
            }
            room.minusSeen = true;
            room.h = t - dist - cendMin;
        } else {
            // With a gap of 0.25 and room taken to 3, a connection at distance 1.5 whose ends lie
            // at 0.5 and 1 would begin at 2 but must begin at 3.25. It is shifted by 1.25 and the
            // room then reaches 3.75.
            if (room.plusSeen) {
                room.i += d.settings->offsetFitting;
                if (room.i > cendMin + dist)
                    t = room.i - (cendMin + dist);
            }
            room.plusSeen = true;
            room.i = t + dist + cendMax;
        }
        const double base = (minus ? -t : t) + (v.dotProduct(e) < 0 ? -f : f);
        min = std::min(min, base + cmin);
        endMin = std::min(endMin, base + cendMin);
        endMax = std::max(endMax, base + cendMax);
        max = std::max(max, base + cmax);
    }
}

// Goes over the segments twice, first for the connections and then for the child branches, and
// recurses last. Needs the distances from measureConnections and the sides, directions and order
// from chooseSides.
void PCutBranch::placeSegments(const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    const double s = d.settings->descent, gap = d.settings->offsetFitting;
    const GcGePoint2d& base = d.basePoint;
    // For a child branch both point and offset were written by its parent's pass, which is why a
    // parent is placed before its children.
    const GcGePoint2d start = point + direction * offset;
    GcGePoint2d r = start;
    for (auto& seg : segments) {
        const GcGeVector2d e = seg->direction(d);
        const double x = e.dotProduct(r - base), f = seg->length(tol);
        // Only the part of r along e is kept; the height comes from the segment's floor, or is 0
        // above the base without one.
        const GcGePoint2d at = base + e * x + d.yAxis * (seg->floor ? seg->floor->level : 0.0);
        SideRoom room;
        for (auto c = seg->connections.rbegin(); c != seg->connections.rend(); ++c) {
            PCutConnection& con = **c;
            const double dist = con.distanceAlong;
            // The point rises with the distance from the segment's start: a descent of 0.02 over a
            // distance of 3 lifts it by 0.06.
            con.point = at + e * dist + d.yAxis * (s * dist);
            double cmin, cendMin, cendMax, cmax;
            con.extents(e, cmin, cendMin, cendMax, cmax, d);
            if (e.dotProduct(con.side) < 0) {
                if (room.minusSeen) {
                    room.h += gap;
                    if (room.h > -dist - cmax)
                        con.shift = room.h + dist + cmax;
                }
                room.minusSeen = true;
                room.h = con.shift - dist - cmin;
            } else {
                if (room.plusSeen) {
                    room.i += gap;
                    // The shift is written only on an overlap. Otherwise the connection keeps the
                    // shift it came with, and that value still enters the room below.
                    if (room.i > cendMin + dist)
                        con.shift = room.i - (cendMin + dist);
                }
                room.plusSeen = true;
                room.i = con.shift + dist + cendMax;
            }
        }
        // Waits for the loop above, which settles the points and shifts of the whole segment.
        for (auto& c : seg->connections)
            c->place(*seg, d);
        r = base + e * (x + f) + d.yAxis * (seg->floor ? seg->floor->topLevel() : 0.0);
    }
    // Back to the start, so that the second pass finds the same x for each segment. Children take
    // their height from the soffit level, not the floor level.
    r = start;
    for (auto& seg : segments) {
        const GcGeVector2d e = seg->direction(d);
        const double x = e.dotProduct(r - base), f = seg->length(tol);
        const GcGePoint2d at = base + e * x + d.yAxis * (seg->floor ? seg->floor->soffitLevel() : 0.0);
        double min, endMin, endMax, max;
        branchExtents(min, endMin, endMax, max, seg.get(), e, d);
        // The children's room starts where the segment's pipe and the next segment's connections
        // end.
        double plusRoom = endMax, minusRoom = endMin;
        int plusIndex = 1, minusIndex = 1;
        for (auto k = seg->children.rbegin(); k != seg->children.rend(); ++k) {
            PCutBranch& child = **k;
            const double dist = child.distanceAlong;
            child.point = at + e * dist + d.yAxis * (s * dist);
            double kmin, kendMin, kendMax, kmax;
            child.branchExtents(kmin, kendMin, kendMax, kmax, nullptr, child.direction, d);
            if (e.dotProduct(child.direction) < 0) {
                // With room down to 0, a gap of 0.25 and a child at distance 1 whose nearest end
                // lies 0.5 out, the end at 0.5 has to go to -0.25, so the offset is 0.75.
                minusRoom -= gap;
                if (dist - kendMin > minusRoom)
                    child.offset = dist - kendMin - minusRoom;
                minusRoom = dist - child.offset - kendMax;
                child.sideIndex = minusIndex++;
            } else {
                if (plusRoom + gap > dist + kendMin)
                    child.offset = plusRoom + gap - (dist + kendMin);
                // The child's start must also clear the taken room, here without the gap. With
                // room to 5, a child at distance 4 with kmin 0 and kendMin 2 passes the test above
                // but is still offset by 1.
                if (plusRoom > dist + kmin + child.offset)
                    child.offset = plusRoom - (dist + kmin);
                plusRoom = dist + child.offset + kendMax;
                // The index counts from 1 on each side of a segment, beginning with the last
                // child.
                child.sideIndex = plusIndex++;
            }
        }
        r = base + e * (x + f) + d.yAxis * (seg->floor ? seg->floor->topLevel() : 0.0);
    }
    for (auto& seg : segments)
        for (auto& k : seg->children)
            k->placeSegments(d);
}

// Uses the points and sides set by the earlier passes. Within a segment the junctions are taken
// from the highest down, each fitted to the one above it.
void PCutBranch::insertJunctionFittings(PCutDocument& d) {
    const GcGeVector2d& y = d.yAxis;
    const double tol = d.linkTolerance.equalPoint();
    for (auto& seg : segments) {
        ConnectionJunctionList pairs;
        const PCutPipeSize* q = mainSize;
        seg->collectConnectionJunctions(pairs, q, true, d);
        // Starts anew for each segment, so its highest junction is not fitted to anything above.
        bool haveLow = false;
        double low = 0;
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            PCutConnectionJunction& pair = **it;
            PCutConnection& c1 = *pair.first;
            const PCutPipeSize* z = pair.sizeAfter(mainSize);
            auto part = std::make_unique<PCutPlacedPart>();
            switch (pair.partType()) {
            case partBend:
                part->partDef = d.findBend(z, PCutDocument::angle45());
                part->placeBendOnStack(c1.point, c1.side, d);
                c1.junctionPart = part.get();
                break;
            case partBranch:
                part->partDef = d.findBranchPart(0, z, c1.size);
                part->placeOnStack(c1.point, c1.side, d);
                c1.junctionPart = part.get();
                c1.insertReducers(d);
                break;
            default: {
                PCutConnection& c2 = *pair.second;
                // One fitting serves both connections, so its side openings take the larger of
                // their sizes.
                part->partDef = d.findThreeWayPart(0, z, largerPipeSize(c1.size, c2.size));
                part->placeDoubleOnStack(c1.point, c1.side, d);
                c1.junctionPart = c2.junctionPart = part.get();
                // Moves the second connection along the y axis only, to the height of the first,
                // since both now meet at one fitting.
                c2.moveBy(y * y.dotProduct(c1.point - c2.point));
                c1.insertReducers(d);
                c2.insertReducers(d);
            }
            }
            PlacedPartList chain;
            const PCutPipeSize *down = nullptr, *up = nullptr;
            if (pair.sizesDiffer(down, up))
                d.insertReducerChain(chain, part->b, nullptr, down, up);
            // The pair gets plain pointers while the chain still owns the reducers. They must be
            // listed before the moves below, and top is read from the last of them.
            for (auto& r : chain)
                pair.parts.push_back(r.get());
            // The fitting with its reducers and connection sits on a whole millimetre.
            if (const double drop = d.dropToWholeMillimetre(d.sectionLevel(part->a)); drop > 0)
                pair.moveBy(y * -drop);

            // The pair ends where the one above begins: moved down when they
            // overlap, and up when the gap between them is too short for a
            // pipe piece, so that the stack has no hole.
            const double top = d.sectionLevel(pair.parts.empty() ? part->b : pair.parts.back()->b);
            if (haveLow) {
                // With low at 2.0 and a straight length of 0.15, a top at 2.1 goes down by 0.1, a
                // top at 1.95 goes up by 0.05, and a top at 1.7 stays, as the gap of 0.3 has room
                // for a pipe.
                if (top > low + tol)
                    pair.moveBy(y * (low - top));
                else if (low - top > tol && !(low - top > d.settings->straightLength))
                    pair.moveBy(y * (low - top));
            }
            haveLow = true;
            // Read after all moves, so the next pair meets the final position, and before the
            // fitting is moved into parts, which leaves this pointer empty.
            low = d.sectionLevel(part->a);
            for (auto& r : chain)
                parts.push_back(std::move(r));
            // The branch owns the fitting from here on. The object itself stays where it is, so
            // the junctionPart pointers remain valid.
            parts.push_back(std::move(part));
        }
    }
    for (auto& seg : segments)
        for (auto& k : seg->children)
            k->insertJunctionFittings(d);
}

} // namespace drenix
