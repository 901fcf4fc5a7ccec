// A tree laid out as placed route parts: each segment's run under the slab
// of its floor with the bends of its offset, the fittings of branches that
// join along it; the fittings of branches joining the stack at a run's ends
// with their reducers, cleaning pieces, the straight pieces that fill the
// stack between parts and the stack's top.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"

#include <algorithm>
#include <cmath>

namespace drenix {

namespace {

// The caller owns the result. In layout the parts go into the segment's set, which deletes them
// unless they are handed over.
PCutPlacedPart* newPart(const PCutPartDef* def) {
    auto* p = new PCutPlacedPart;
    p->partDef = def;
    return p;
}

double topOf(const PCutBranchSegment& s) {
    return s.floor ? s.floor->topLevel() : 0.0;
}

// The connection fitting of a segment that lies lowest, or null.
PCutPlacedPart* lowestConnectionPart(const PCutBranchSegment& s, const PCutDocument& d) {
    PCutPlacedPart* best = nullptr;
    for (const auto& c : s.connections)
        if (c->junctionPart && (!best || d.sectionLevel(c->junctionPart->a) < d.sectionLevel(best->a)))
            best = c->junctionPart;
    return best;
}

// The point of a collector's parts that stands at its parent's outlet: the
// outlet of the fitting that starts a shifted collector, else the first point.
GcGePoint2d outletLevelPoint(const PCutSegmentParts& set) {
    if (!set.before.empty() && set.before.front()->startsShiftedCollector())
        return set.before.front()->c;
    return set.firstPoint();
}

// The raw pointers of a list the parts set takes over.
void takeInto(std::vector<PCutPlacedPart*>& to, PlacedPartList& from) {
    for (auto& p : from)
        to.push_back(p.release());
    from.clear();
}

} // namespace

// Builds the run at a provisional height, starting from the slab top or the branch's junction:
// first the start group, then the end group backward from the next stack, then the fittings
// between them and last the straight pieces. PCutBranch::layoutParts shifts the finished set to
// its real height. r comes in as the start of the segment and goes out as its end; a segment
// shorter than the tolerance leaves r as it was and builds no parts.
void PCutBranchSegment::layout(GcGePoint2d& r, PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    const double eps = tol.equalPoint(), s = d.settings->descent;
    const GcGeVector2d& y = d.yAxis;
    releaseParts();
    const GcGeVector2d e = direction(d);
    const double f = length(tol);
    if (f < eps)
        return;
    GcGePoint2d sp, ep;
    const bool hasS = startPoint(sp), hasE = endPoint(ep);
    const PCutPipeSize* h = sizeAt(1, d);
    parts = std::make_unique<PCutSegmentParts>();
    PCutSegmentParts& set = *parts;
    const PCutSettings& cfg = *d.settings;

    // Start of the run: D the running point, dd the outward direction.
    GcGePoint2d pd;
    GcGeVector2d dd = -y;
    const bool firstOfBranch = branch->segments.front().get() == this;
    // The first segment of a joined branch starts at its junction fitting. Other segments, and the
    // first one of a network root, start on the stack's vertical at the slab top.
    if (!firstOfBranch || branch->networkRoot) {
        pd = d.sectionPoint(d.sectionX(r), topOf(*this));
        // A child of no length at the start has its fitting built into the bend group: the fitting
        // takes the place of the first bend, and one 45 degree bend from its outlet turns into the
        // run.
        if (hasZeroLengthChildAtStart(d)) {
            PCutPlacedPart* fit = newPart(d.findBranchPart(0, h, firstChildSize()));
            fit->placeOnStack(pd, e, d);
            set.before.push_back(fit);
            pd = fit->c, dd = -fit->vc;
            PCutPlacedPart* bend = newPart(d.findBend(h, PCutDocument::angle45()));
            bend->placeBendFrom(pd, dd, e);
            bend->mark = set.before.back()->mark == 1 ? 1 : 0;
            set.before.push_back(bend);
            pd = bend->b, dd = -bend->vb;
        } else if (cfg.offsetElbow == 0) {
            PCutPlacedPart* bend = newPart(d.findBend(h, PCutDocument::defaultBranchAngle()));
            bend->placeBendFrom(pd, -y, e);
            set.before.push_back(bend);
            pd = bend->b, dd = -bend->vb;
        } else {
            // Two 45 degree bends make the turn; the second takes up the point and direction in
            // which the first one ends.
            for (int i = 0; i < 2; ++i) {
                PCutPlacedPart* bend = newPart(d.findBend(h, PCutDocument::angle45()));
                bend->placeBendFrom(pd, i == 0 ? -y : dd, e);
                bend->mark = 1;
                set.before.push_back(bend);
                pd = bend->b, dd = -bend->vb;
            }
        }
    } else {
        pd = r;
        const PCutPlacedPart* j = branch->junctionPart;
        if (j)
            pd = j->projectOutlet(branch->point, e, d) + branch->direction * branch->offset;
        if (j && j->partDef && branch->offset > eps) {
            // A collector drawn shifted off its junction starts with a fitting
            // like the junction's; the auxiliary link from the junction's
            // outlet ends at this fitting's outlet, and the run goes on from it.
            const bool three = j->partDef->type == partDoubleBranch;
            PCutPlacedPart* fit =
                newPart(three ? d.findThreeWayPart(2, branch->downstreamSize, branch->mainSize)
                              : d.findBranchPart(2, branch->downstreamSize, branch->mainSize));
            fit->placeCollectorStart(pd, e, d);
            set.before.push_back(fit);
            pd = fit->a;
        } else if (branch->offset < eps && cfg.jointAngleType == 2 && branch->joiningPlace != 2) {
            if (j) {
                pd = j->c, dd = -j->vc;
                // A double fitting has outlets c and d on opposite sides. If c lies against the
                // run's direction as seen from a, this branch belongs to d.
                if (j->partDef && j->partDef->type == partDoubleBranch && e.dotProduct(pd - j->a) < -eps)
                    pd = j->d, dd = -j->vd;
            } else {
                // With no fitting to read, the direction is taken halfway between back and down: e
                // (1, 0) and y (0, 1) give about (-0.71, -0.71).
                dd = (-e - y).normal();
            }
            dd = d.fallDirectionOf(dd, e);
            PCutPlacedPart* bend = newPart(d.findBend(h, PCutDocument::angle45()));
            bend->placeBendFrom(pd, dd, e);
            set.before.push_back(bend);
            pd = bend->b;
        }
    }

    // End of the run, built from the next slab backward.
    r = r + e * f;
    // r now stands at the end of the segment, where the caller's next one begins. The end group is
    // built there at slab height and corrected once its lower end is known.
    const PCutPipeSize* m = sizeAt(3, d);
    GcGePoint2d pe = d.sectionPoint(d.sectionX(r), topOf(*this));
    int k = -1;
    const PCutPipeSize* z = nullptr;
    // On the segment that topOffsetSegment names, the change of size is made above the end bends,
    // so the bends hang from the lower end of the reducers.
    if (cfg.offsetType == 0 && branch->topOffsetSegment(k, z, d) == this && z) {
        PlacedPartList reducers;
        d.insertReducersBetween(reducers, pe, m, z);
        takeInto(set.after, reducers);
        if (!set.after.empty())
            pe = set.after.front()->a;
    }
    // Building goes backward, so each new part is put before the others and its a becomes the
    // point for the next; the list thus stays in order from run to stack.
    auto inFront = [&](PCutPlacedPart* p) {
        set.after.insert(set.after.begin(), p);
        pe = p->a;
    };
    GcGeVector2d c;
    // Offset type 1 takes two 45 degree bends even if offsetElbow asks for a single one, because
    // its lead piece has to fit between them.
    if (cfg.offsetElbow == 0 && cfg.offsetType != 1) {
        PCutPlacedPart* bend = newPart(d.findBend(m, PCutDocument::defaultBranchAngle()));
        bend->placeBendTo(pe, y, -e);
        inFront(bend);
        c = d.riseDirection(-e);
    } else {
        PCutPlacedPart* bend = newPart(d.findBend(m, PCutDocument::angle45()));
        bend->placeBendTo(pe, y, -e);
        bend->mark = 1;
        inFront(bend);
        c = -bend->va;
        if (cfg.offsetType == 1) {
            PCutPlacedPart* lead = newPart(d.findPipePart());
            lead->placeEndingAt(pe, c, cfg.offsetLeadLength, m);
            inFront(lead);
        }
        PCutPlacedPart* second = newPart(d.findBend(m, PCutDocument::angle45()));
        second->placeBendTo(pe, d.fallDirectionOf(c, -e), -e);
        second->mark = 1;
        inFront(second);
        c = d.riseDirection(-e);
    }
    // The end group comes down to where the run from D, rising by its fall, reaches it.
    GcGePoint2d pp = pe;
    // The run is drawn back from the end group over the distance x to find the level at which it
    // would meet the start. If that is 2950 and the start is at 2800, the group moves by -150.
    // Just the height changes, so the group stays on the next stack's vertical.
    const double x = e.dotProduct(pe - pd);
    if (d.isLongEnough(x))
        pp = pe + c * d.slopedLength(x);
    for (PCutPlacedPart* p : set.after)
        p->moveBy(y * y.dotProduct(pd - pp));

    // Fittings of the children joined along the run.
    const PCutPipeSize* q = sizeAt(1, d);
    for (auto& child : children) {
        GcGePoint2d cp;
        // Children at either end of the run join the stack, and layoutParts gives them their
        // fittings through junction pairs.
        if (child->startPoint(cp) && ((hasS && cp.isEqualTo(sp, tol)) || (hasE && cp.isEqualTo(ep, tol))))
            continue;
        const double t = e.dotProduct(child->point - pd);
        // The run rises with its distance from the start: at 1500 along and a descent of 0.02 the
        // fitting sits 30 higher.
        const GcGePoint2d at = pd + e * t + y * (t * s);
        if (child->downstreamSize)
            q = child->downstreamSize;
        PCutPlacedPart* fit = newPart(d.findBranchPart(1, q, child->mainSize));
        fit->placeOnRun(at, e, d);
        // The child needs this link for its own layout, where its collector starts from the
        // fitting's outlet.
        child->junctionPart = fit;
        set.middle.push_back(fit);
        const PCutPipeSize *down = nullptr, *up = nullptr;
        if (child->junctionSizesDiffer(down, up)) {
            PlacedPartList chain;
            d.insertReducerChain(chain, fit->b, &e, down, up);
            takeInto(set.middle, chain);
        }
    }

    // Straight pieces between the parts of the run.
    q = sizeAt(1, d);
    std::vector<PCutPlacedPart*> filled;
    // pd and q are captured by reference, so a piece starts where the previous part ended and has
    // the size valid there. The size is advanced after the piece is made, because the change comes
    // with the fitting and not before it.
    auto filler = [&](double along) {
        PCutPlacedPart* piece = newPart(d.findPipePart());
        piece->placeFalling(pd, -e, along, q, d);
        piece->filler = 1;
        return piece;
    };
    // The walk relies on middle being in order along the run, which it takes from the order of the
    // children. A gap that is too short, or negative, gets no piece.
    for (PCutPlacedPart* p : set.middle) {
        const double along = e.dotProduct(p->a - pd);
        if (d.isLongEnough(along))
            filled.push_back(filler(along));
        filled.push_back(p);
        q = p->sizeAfter(q);
        pd = p->b;
    }
    if (const double along = e.dotProduct(pe - pd); d.isLongEnough(along))
        filled.push_back(filler(along));
    // The new list holds the old fittings as well as the new pieces, so replacing middle loses no
    // part.
    set.middle = std::move(filled);
}

// Branches.

PCutPlacedPart* PCutBranch::lowestSecondSegmentConnectionPart(const PCutDocument& d) const {
    return segments.size() < 2 ? nullptr : lowestConnectionPart(*segments[1], d);
}

void PCutBranch::closeGapBelow(const PCutBranchSegment& next, const GcGePoint2d& top, PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    const double eps = tol.equalPoint();
    PCutPlacedPart* low = lowestConnectionPart(next, d);
    if (!low || std::fabs(d.sectionX(low->a) - d.sectionX(top)) >= eps)
        return;
    const double gap = d.sectionLevel(low->a) - d.sectionLevel(top);
    // A larger gap is left for a straight piece, which layoutParts places for gaps above the same
    // straightLength. With a limit of 50, a gap of 30 is closed by moving down and one of 80 is
    // not.
    if (!(gap > eps) || gap > d.settings->straightLength)
        return;
    // The fitting with what rests on it (its reducers, the pairs above that
    // touch it) comes down, each connection with its fitting.
    std::vector<PCutPlacedPart*> moved{low};
    // Follows the chain of contact upward: a part whose a touches the b of the part found last
    // joins the group, until none does. This must run while the parts are still at their old
    // places.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& p : parts)
            if (std::find(moved.begin(), moved.end(), p.get()) == moved.end() &&
                p->a.isEqualTo(moved.back()->b, tol)) {
                moved.push_back(p.get());
                grew = true;
                break;
            }
    }
    const GcGeVector2d v = d.yAxis * -gap;
    for (PCutPlacedPart* p : moved)
        p->moveBy(v);
    for (auto& s : segments)
        for (auto& c : s->connections)
            if (std::find(moved.begin(), moved.end(), c->junctionPart) != moved.end())
                c->moveBy(v);
}

GcGePoint2d PCutBranch::outletStart(const PCutDocument& d) const {
    if (junctionPart && junctionPart->partDef &&
        (junctionPart->partDef->type == partBranch || junctionPart->partDef->type == partDoubleBranch))
        return junctionPart->projectOutlet(point, direction, d);
    return point;
}

bool PCutBranch::measureFirstSegment(GcGePoint2d& first, GcGePoint2d& runEnd, GcGePoint2d& last,
                                     PCutDocument& d) {
    if (segments.empty())
        return false;
    PCutBranchSegment& s = *segments.front();
    auto read = [&] {
        if (!s.parts || s.parts->isEmpty())
            return false;
        first = outletLevelPoint(*s.parts), last = s.parts->lastPoint();
        s.parts->runEnd(runEnd);
        return true;
    };
    // Parts that exist are read as they stand. Otherwise the segment is laid out on trial with a
    // local r, so the branch's own parts list does not grow. False, with the outputs untouched,
    // means the first segment has no run.
    if (s.parts)
        return read();
    // A trial layout, released again.
    GcGePoint2d r = point + direction * offset;
    s.layout(r, d);
    const bool ok = read();
    s.releaseParts();
    return ok;
}

// Finds the lowest point under the segment's slab that a new part has to stay below, beginning
// with the slab top. The flags choose the children that count: 1 for those at the start, 2 for
// those along the run, 4 for those at the end. Connection fittings of the next segment count in
// all cases, and a null segment means the first.
GcGePoint2d PCutBranch::lowestPoint(const PCutBranchSegment* segment, int flags, PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    if (!segment && !segments.empty())
        segment = segments.front().get();
    if (!segment)
        return point;
    GcGePoint2d c = d.sectionPoint(d.sectionX(point), topOf(*segment));
    double l = d.sectionLevel(c);
    auto lower = [&](const GcGePoint2d& p) {
        if (d.sectionLevel(p) < l)
            c = p, l = d.sectionLevel(p);
    };
    auto it =
        std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.get() == segment; });
    if (it != segments.end() && it + 1 != segments.end())
        for (const auto& con : (*(it + 1))->connections)
            if (con->junctionPart)
                lower(con->junctionPart->a);
    // This tests for exactly 1, not for the bit: the run's own first point matters when something
    // is hung below its start.
    if (flags == 1 && segment->parts && !segment->parts->isEmpty())
        lower(segment->parts->firstPoint());
    GcGePoint2d sp, ep, kp;
    const bool hasS = segment->startPoint(sp), hasE = segment->endPoint(ep);
    for (const auto& k : segment->children) {
        const bool hasK = k->startPoint(kp);
        if (hasK && hasS && kp.isEqualTo(sp, tol)) {
            if ((flags & 1) && k->junctionPart)
                lower(k->junctionPart->a);
        } else if (hasK && hasE && kp.isEqualTo(ep, tol)) {
            if ((flags & 4) && k->junctionPart)
                lower(k->junctionPart->a);
        } else if (flags & 2) {
            // The child's lowest point is found from its stack and then brought down by the rise
            // of its collector: 2700 with a rise of 200 counts as 2500.
            GcGePoint2d q = k->lowestPoint(nullptr, 0, d);
            GcGePoint2d first, runEnd, last;
            if (k->measureFirstSegment(first, runEnd, last, d))
                q = q + (first - last);
            lower(q);
        }
    }
    return c;
}

// Hangs one fitting with its reducers below what is already on the stack, lowers it until the
// children's collectors fit under the slab, and gives the parts to this branch. q comes in as the
// size above and goes out as the size below, ready for the next pair down.
void PCutBranch::placeJunctionPair(PCutJunctionPair& pair, PCutBranchSegment& s, const PCutPipeSize*& q,
                                   int flags, double x, PCutDocument& d) {
    const GcGeVector2d& y = d.yAxis;
    const double eps = d.linkTolerance.equalPoint();
    PCutBranch& k1 = *pair.first;
    q = pair.sizeAfter(q);
    k1.sideIndex = 1;
    if (pair.second)
        pair.second->sideIndex = 1;
    GcGePoint2d p = d.sectionPoint(x, d.sectionLevel(lowestPoint(&s, flags, d)));
    PlacedPartList reducers;
    const PCutPipeSize *down = nullptr, *up = nullptr;
    if (pair.sizesDiffer(down, up)) {
        d.insertReducersBetween(reducers, p, down, up);
        if (!reducers.empty())
            p = reducers.front()->a;
    }
    // The pair merely borrows the reducers, so that moveBy takes them along with the fitting;
    // ownership goes to the branch at the end.
    for (auto& r : reducers)
        pair.parts.push_back(r.get());
    auto fit = std::make_unique<PCutPlacedPart>();
    if (pair.second) {
        fit->partDef = d.findThreeWayPart(0, q, pair.pairSize());
        fit->placeDoubleOnStackBelow(p, k1.direction, d);
    } else {
        fit->partDef = d.findBranchPart(0, q, pair.pairSize());
        fit->placeOnStackBelow(p, k1.direction, d);
    }
    // The link must be set before the children are measured, because their trial layout starts
    // from the outlet of this fitting.
    k1.junctionPart = fit.get();
    if (pair.second)
        pair.second->junctionPart = fit.get();

    // The children's collectors, rising from the outlet, stay below the
    // floor top and their runs below the cover line.
    const double top = topOf(s), cover = s.floor ? s.floor->topLessCover(d.settings->coverSoffit) : 0.0;
    double drop = 0, rise = 0;
    bool firstOne = true;
    for (PCutBranch* k : {pair.first, pair.second}) {
        if (!k)
            continue;
        double dk = 0, rk = 0;
        GcGePoint2d first, runEnd, last;
        if (k->measureFirstSegment(first, runEnd, last, d))
            dk = y.dotProduct(last - first), rk = y.dotProduct(runEnd - first);
        if (const PCutPlacedPart* low = k->lowestSecondSegmentConnectionPart(d);
            low && d.sectionLevel(low->a) < top)
            dk += top - d.sectionLevel(low->a);
        if (firstOne || dk > drop)
            drop = dk;
        if (firstOne || rk > rise)
            rise = rk;
        firstOne = false;
    }
    const double c = d.sectionLevel(fit->c);
    double lift = 0;
    if (c - (top - drop) > 0)
        lift = c + drop - top;
    if (c + rise - lift > cover)
        lift = c + rise - cover;
    // The fitting with its reducers sits on a whole millimetre.
    lift = std::max(lift, 0.0);
    lift += d.dropToWholeMillimetre(d.sectionLevel(fit->a) - lift);
    if (lift > eps)
        pair.moveBy(y * -lift);
    // Read after the move, since moveBy leaves the branches where they were and their later layout
    // starts from this point.
    k1.point = fit->stackAxisPoint(d);
    if (pair.second)
        pair.second->point = k1.point;
    for (auto& r : reducers)
        parts.push_back(std::move(r));
    parts.push_back(std::move(fit));
}

// Lays out the branch from bottom to top and then its children. Segments with a run place the end
// pairs, then lower the run, then place the start pairs; the others hang all their pairs on the
// stack. Cleaning pieces follow, and only then are the gaps on the vertical filled, since that
// needs the final levels of the parts. The last segment gets no run, as a run needs a segment
// above to lead to; it decides the top of the stack instead.
void PCutBranch::layoutParts(PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    const double eps = tol.equalPoint();
    const GcGeVector2d& y = d.yAxis;
    GcGePoint2d r = point + direction * offset;
    GcGePoint2d g = r;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        PCutBranchSegment& s = *segments[i];
        const GcGeVector2d e = s.direction(d);
        s.layout(r, d);
        if (s.parts && s.parts->isEmpty())
            s.releaseParts();
        if (s.parts) {
            JunctionPairList starts, ends;
            const PCutPipeSize* q = s.sizeAt(0, d);
            GcGePoint2d sp, ep, kp;
            const bool hasS = s.startPoint(sp), hasE = s.endPoint(ep);
            for (auto& k : s.children) {
                // joiningPlace is settled here, before the pairs are placed, because measuring a
                // child reads it. Its values match the flag bits of lowestPoint.
                if (!k->startPoint(kp)) {
                    k->joiningPlace = 2;
                } else if (hasS && kp.isEqualTo(sp, tol)) {
                    addJunctionPair(starts, k.get(), q, true, false, d);
                    k->joiningPlace = 1;
                } else if (hasE && kp.isEqualTo(ep, tol)) {
                    addJunctionPair(ends, k.get(), q, true, false, d);
                    k->joiningPlace = 4;
                } else {
                    k->joiningPlace = 2;
                }
                if (k->upstreamSize)
                    q = k->upstreamSize;
            }
            // From the last pair to the first, so that the upper ones are placed first and
            // lowestPoint lets the next one hang below them.
            for (auto p = ends.rbegin(); p != ends.rend(); ++p)
                placeJunctionPair(**p, s, q, 4, d.sectionX(r), d);

            // The run ends at the cover line under the next slab, or lower
            // when what hangs at its end or joins along it needs the room.
            GcGePoint2d runEnd;
            s.parts->runEnd(runEnd);
            const double cover = s.floor ? s.floor->topLessCover(d.settings->coverSoffit) : 0.0;
            // t is the distance the run has to come down. A run end at 2900 under a cover line of
            // 2850 needs 50; if the last point is at 3000 and the lowest hanging part at 2920, it
            // needs 80, and the larger value holds.
            double t = d.sectionLevel(runEnd) - cover;
            if (!junctionPart || i > 0) {
                const GcGePoint2d c = lowestPoint(&s, 6, d);
                t = std::max(t, y.dotProduct(s.parts->lastPoint() - c));
                const PCutPlacedPart* fit = s.parts->firstBranchPart();
                const PCutPlacedPart* low = s.lowestChildConnectionPart(d);
                if (fit && low)
                    t = std::max(t, y.dotProduct(fit->b - low->a));
            } else {
                // A collector is tied to its junction, so its start is brought level with the
                // fitting's outlet and the cover line is not asked again; placeJunctionPair has
                // already made that room.
                t = y.dotProduct(outletLevelPoint(*s.parts) - outletStart(d));
            }
            s.parts->moveBy(y * -t);
            s.parts->handOver(parts);
            // The cover line may hold the run's end a little below the next
            // floor's connection fitting: too little for a pipe piece.
            closeGapBelow(*segments[i + 1], s.parts->lastPoint(), d);

            GcGePoint2d runStart;
            s.parts->runStart(runStart);
            for (auto& k : s.children) {
                if (containsJunctionBranch(starts, k.get()) || containsJunctionBranch(ends, k.get()))
                    continue;
                const double u = e.dotProduct(k->point - runStart);
                // The children along the run are put on its final line, as their own layout starts
                // from these points: 2000 from the start with a descent of 0.02 is 40 higher.
                // Those in pairs have their point from the fitting.
                k->point = runStart + e * u + y * (u * d.settings->descent);
            }
            q = s.sizeAt(1, d);
            // The start pairs wait until the run has come down, because they hang below its first
            // point. g still holds the start of this segment, while r is already at its end.
            for (auto p = starts.rbegin(); p != starts.rend(); ++p)
                placeJunctionPair(**p, s, q, 1, d.sectionX(g), d);
        } else {
            JunctionPairList pairs;
            const PCutPipeSize* q = s.sizeAt(0, d);
            for (auto& k : s.children) {
                addJunctionPair(pairs, k.get(), q, true, false, d);
                if (k->upstreamSize)
                    q = k->upstreamSize;
            }
            for (auto p = pairs.rbegin(); p != pairs.rend(); ++p)
                placeJunctionPair(**p, s, q, 1, d.sectionX(g), d);
        }
        g = r;
    }

    // Cleaning pieces.
    r = point + direction * offset;
    for (size_t i = 0; i < segments.size(); ++i) {
        PCutBranchSegment& s = *segments[i];
        const PCutStandMark* m = s.startStandMark();
        // The lowest segment of a joined branch gets no cleaning piece, since it begins at the
        // junction and not on a stack foot of its own.
        if ((i > 0 || !junctionPart) && m && m->cleaningPiece) {
            auto piece = std::make_unique<PCutPlacedPart>();
            piece->partDef = d.findCleaningPiece(s.sizeAt(0, d));
            piece->placeUpFrom(
                d.sectionPoint(d.sectionX(r), (s.floor ? s.floor->level : 0.0) + m->cleaningHeightFor(d)), d);
            parts.push_back(std::move(piece));
        }
        r = r + s.direction(d) * s.length(tol);
    }

    // Straight pieces up the stack's vertical between the parts on it.
    sortByCompare(parts, [](const auto& a, const auto& b) { return compareByLevel(a.get(), b.get()); });
    // New pieces are collected apart, because adding to parts during the walk over it could
    // invalidate the loop.
    PlacedPartList vertical;
    GcGePoint2d h = point + direction * offset;
    const PCutPipeSize* z = mainSize;
    const double straight = d.settings->straightLength;
    for (const auto& p : parts) {
        const double dx = d.xAxis.dotProduct(p->a - h), dy = y.dotProduct(p->a - h);
        // A gap is filled when the next part stands right above the last one and the distance
        // exceeds the straight length. Where the stack shifts sideways the run's own parts make
        // the link.
        if (std::fabs(dx) < eps && dy > straight) {
            auto piece = std::make_unique<PCutPlacedPart>();
            piece->partDef = d.findPipePart();
            piece->placeFrom(h, -y, dy, z);
            vertical.push_back(std::move(piece));
        }
        z = p->sizeAfter(z);
        h = p->b;
    }

    // The top of the stack.
    if (!segments.empty()) {
        const PCutBranchSegment& t = *segments.back();
        const double level = t.floor ? t.floor->level : 0.0;
        // up is what is missing above the highest part. With a top connection its height is kept
        // free: floor level 6000, last part at 5200 and height 150 leave 650. End marks of kind 1
        // and 3 carry the pipe to the slab top instead of the floor level.
        double height = 0, up;
        if (topConnection(height, d))
            up = level - (d.sectionLevel(h) + height);
        else if (t.isTopConnection(nullptr, d))
            up = 0;
        else if (t.endStandMarkKind() == 1 || t.endStandMarkKind() == 3)
            up = topOf(t) - d.sectionLevel(h);
        else
            up = level - d.sectionLevel(h);
        if (up > straight) {
            auto piece = std::make_unique<PCutPlacedPart>();
            piece->partDef = d.findPipePart();
            piece->placeFrom(h, -y, up, z);
            h = piece->b;
            vertical.push_back(std::move(piece));
        }
        int type = 0;
        // The closing part sits on h, which is the end of the last piece or, if that was too short
        // to be made, of the highest part. Without a definition for this size the stack ends open.
        if (stackPartType(type))
            if (const PCutPartDef* def = d.findPartBySize(type, z)) {
                auto stackPart = std::make_unique<PCutPlacedPart>();
                stackPart->partDef = def;
                stackPart->placeUpFrom(h, d);
                vertical.push_back(std::move(stackPart));
            }
    }
    for (auto& p : vertical)
        parts.push_back(std::move(p));

    // The children come last, when their junction fittings and points are final. Lanes follow for
    // the same reason, as closeGapBelow may have moved the connections.
    for (auto& s : segments) {
        for (auto& k : s->children)
            k->layoutParts(d);
        for (auto& c : s->connections)
            c->assignLanes(nullptr);
    }
}

} // namespace drenix
