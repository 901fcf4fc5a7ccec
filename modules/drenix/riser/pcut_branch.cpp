/*
 * Answers questions about the branch tree and sorts its junctions into lists. A question put to a
 * branch goes to its segments, which ask their connections and child branches, and those children
 * ask their own segments in turn, so sums, searches and checks run down the whole subtree. Places
 * on a run are coded 1 for the start, 2 for along it and 4 for the end, and points count as equal
 * within the document's link tolerance. The size queries carry a running pipe size along the
 * segments in list order, so the order of segments, children and connections matters. Pipes,
 * orientations and children must be in place before the connections are built.
 */
#include "modules/drenix/riser/pcut_branch.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <cmath>

namespace drenix {

namespace {
// The cast rests on type 1 marking a PCutStandMark; a null element or another type gives null.
PCutStandMark* standMarkOf(PCutElement* e) {
    return e && e->type == 1 ? static_cast<PCutStandMark*>(e) : nullptr;
}
// The pointer refers to the mark's own string and holds only while that label is unchanged. Null
// means there is no mark, which is different from a mark with an empty label.
const char* labelOf(const PCutElement* e) {
    return e && e->type == 1 ? static_cast<const PCutStandMark*>(e)->label.c_str() : nullptr;
}
// The opposite choice among kind 2 marks to the one stackPartType makes: here the part type must
// not be a stack part.
bool isOpenTop(const PCutStandMark* m) {
    return m && m->kind == 2 && !isStackPartType(m->standPartType);
}
} // namespace

// Segments.

PCutBranchSegment::~PCutBranchSegment() = default;

// Orientation 4 means the run passes the pipe from its end to its start, so the run then begins at
// the pipe's endElement. Each pipe needs its entry in orientations, because front() is read
// without a check of that list.
PCutElement* PCutBranchSegment::startElement() const {
    if (pipes.empty())
        return nullptr;
    return orientations.front() == 4 ? pipes.front()->endElement : pipes.front()->startElement;
}

PCutElement* PCutBranchSegment::endElement() const {
    if (pipes.empty())
        return nullptr;
    return orientations.back() == 4 ? pipes.back()->startElement : pipes.back()->endElement;
}

PCutStandMark* PCutBranchSegment::startStandMark() const {
    return standMarkOf(startElement());
}

PCutStandMark* PCutBranchSegment::endStandMark() const {
    return standMarkOf(endElement());
}

// 0 covers a missing mark as well as a mark whose kind is 0.
int PCutBranchSegment::endStandMarkKind() const {
    const PCutStandMark* m = endStandMark();
    return m ? m->kind : 0;
}

const char* PCutBranchSegment::startStandLabel() const {
    return labelOf(startElement());
}
const char* PCutBranchSegment::endStandLabel() const {
    return labelOf(endElement());
}

// For a pipe run backwards the run starts at pipe end 4, otherwise at end 1. Use p only when the
// result is true; an empty segment gives false.
bool PCutBranchSegment::startPoint(GcGePoint2d& p) const {
    return !pipes.empty() && pipes.front()->pointAt(orientations.front() == 4 ? 4 : 1, p);
}

bool PCutBranchSegment::endPoint(GcGePoint2d& p) const {
    return !pipes.empty() && pipes.back()->pointAt(orientations.back() == 4 ? 1 : 4, p);
}

// Only the sign along the x axis is used. With xAxis (1, 0), a run from x = 800 to x = 300 gives
// -xAxis, while a vertical run, one shorter than the tolerance or an empty segment gives +xAxis.
GcGeVector2d PCutBranchSegment::direction(const PCutDocument& d) const {
    GcGePoint2d s, e;
    if (startPoint(s) && endPoint(e) && d.xAxis.dotProduct(e - s) < -d.linkTolerance.equalPoint())
        return -d.xAxis;
    return d.xAxis;
}

double PCutBranchSegment::length(const GcGeTol& tol) const {
    return pipeListLength(pipes, tol);
}

// Adds up whole pipes until one holds the point, then adds the part of that pipe up to it. With
// pipes of 300 and 500, a point 200 into the second gives 300 + 200 = 500. A point off the run
// gives 0, the same as the start point, so callers must know that it lies on the run.
double PCutBranchSegment::distanceAlong(const GcGePoint2d& p, const GcGeTol& tol) const {
    GcGePoint2d s;
    if (startPoint(s) && s.isEqualTo(p, tol))
        return 0;
    double before = 0;
    for (size_t i = 0; i < pipes.size(); ++i) {
        int kind = 0;
        // The length is measured from the end where the run enters the pipe: 4 for a reversed one,
        // else 1. A pipe without an orientation entry counts as forward.
        if (pipes[i]->locatePoint(p, kind, tol))
            return before +
                   pipes[i]->lengthFromEnd(i < orientations.size() && orientations[i] == 4 ? 4 : 1, p, tol);
        before += pipes[i]->length(tol);
    }
    return 0;
}

const PCutPipeSize* PCutBranchSegment::firstChildSize() const {
    return children.empty() ? nullptr : children.front()->mainSize;
}

// Starts from the branch's mainSize and lets each segment before this one replace it. Within a
// segment the last connection is read first and the last child after it, so the child's size wins
// when both are set. Unset sizes leave the running value as it is.
const PCutPipeSize* PCutBranchSegment::sizeBefore() const {
    if (!branch)
        return nullptr;
    const PCutPipeSize* r = branch->mainSize;
    for (const auto& s : branch->segments) {
        if (s.get() == this)
            break;
        if (!s->connections.empty() && s->connections.back()->upstreamSize)
            r = s->connections.back()->upstreamSize;
        if (!s->children.empty() && s->children.back()->upstreamSize)
            r = s->children.back()->upstreamSize;
        // Here a cap can only reduce the size: a DN 100 cap brings DN 125 down to DN 100, but a DN
        // 150 cap leaves it at DN 125.
        if (r && s->capSize && compareDn(s->capSize->dn.c_str(), r->dn.c_str()) < 0)
            r = s->capSize;
    }
    return r;
}

// The flags are a mask of places, 1 start, 2 along and 4 end, naming the children whose upstream
// sizes count; 3, for instance, leaves out those at the end. Among the children that count, the
// last in the list with a size set decides.
const PCutPipeSize* PCutBranchSegment::sizeAt(int flags, const PCutDocument& d) const {
    const GcGeTol& tol = d.linkTolerance;
    const PCutPipeSize* r = sizeBefore();
    if (!connections.empty() && connections.back()->upstreamSize)
        r = connections.back()->upstreamSize;
    GcGePoint2d s, e, c;
    const bool hasS = startPoint(s), hasE = endPoint(e);
    bool endChild = false;
    for (const auto& k : children) {
        // A child without a start point, or touching neither end, counts as joining along the run.
        // On a run shorter than the tolerance the start is tested first and wins.
        int place = 2;
        if (k->startPoint(c)) {
            if (hasS && c.isEqualTo(s, tol))
                place = 1;
            else if (hasE && c.isEqualTo(e, tol))
                place = 4;
        }
        if (place == 4)
            endChild = true;
        if ((flags & place) && k->upstreamSize)
            r = k->upstreamSize;
    }
    // The cap applies only when the end is asked for and no child joins there. An end child blocks
    // it even if its own upstreamSize is unset.
    if ((flags & 4) && !endChild && capSize)
        r = capSize;
    return r;
}

// The counterpart of sizeBefore for the sizes first computed. Only children change the value here;
// connections and caps play no part.
const PCutPipeSize* PCutBranchSegment::computedSizeBefore() const {
    if (!branch)
        return nullptr;
    const PCutPipeSize* r = branch->computedMainSize;
    for (const auto& s : branch->segments) {
        if (s.get() == this)
            break;
        if (!s->children.empty() && s->children.back()->computedUpstreamSize)
            r = s->children.back()->computedUpstreamSize;
    }
    return r;
}

// Children joining at either end are passed over, so the result is the size after the last child
// along the run that has a computed size. It can still be the size brought in from the segments
// before.
const PCutPipeSize* PCutBranchSegment::computedSizeAt(const PCutDocument& d) const {
    const GcGeTol& tol = d.linkTolerance;
    const PCutPipeSize* r = computedSizeBefore();
    GcGePoint2d s, e, c;
    const bool hasS = startPoint(s), hasE = endPoint(e);
    for (const auto& k : children) {
        const bool atEnds =
            k->startPoint(c) && ((hasS && c.isEqualTo(s, tol)) || (hasE && c.isEqualTo(e, tol)));
        if (!atEnds && k->computedUpstreamSize)
            r = k->computedUpstreamSize;
    }
    return r;
}

// Covers the whole subtree, including the stub pipes of child branches through holdsPipe.
// buildConnections relies on this to avoid using a pipe twice.
bool PCutBranchSegment::containsPipe(const PCutPipe* pipe) const {
    if (std::find(pipes.begin(), pipes.end(), pipe) != pipes.end())
        return true;
    if (std::any_of(children.begin(), children.end(), [&](const auto& b) { return b->holdsPipe(pipe); }))
        return true;
    return std::any_of(connections.begin(), connections.end(),
                       [&](const auto& c) { return c->containsPipe(pipe); });
}

bool PCutBranchSegment::containsAnyPipe(const PipeList& list) const {
    return std::any_of(list.begin(), list.end(), [&](const PCutPipe* p) { return containsPipe(p); });
}

// A child without a start point does not count, so an empty child branch is not taken for one of
// zero length.
bool PCutBranchSegment::hasZeroLengthChildAtStart(const PCutDocument& d) const {
    const GcGeTol& tol = d.linkTolerance;
    GcGePoint2d s, c;
    if (!startPoint(s))
        return false;
    return std::any_of(children.begin(), children.end(), [&](const auto& k) {
        return k->startPoint(c) && c.isEqualTo(s, tol) && k->firstSegmentLength(tol) < tol.equalPoint();
    });
}

// A null c asks whether this segment has a top connection at all; otherwise c must be the last in
// the list. The segment must also be the branch's last and end at an open top.
bool PCutBranchSegment::isTopConnection(const PCutConnection* c, const PCutDocument&) const {
    if (connections.empty() || (c && c != connections.back().get()))
        return false;
    return branch && branch->endsAtOpenTop(this);
}

// Looks only at the first segment of each child and at connections that already have a junction
// part. The strict comparison keeps the first part found when two lie at the same level.
PCutPlacedPart* PCutBranchSegment::lowestChildConnectionPart(const PCutDocument& d) const {
    PCutPlacedPart* best = nullptr;
    double lowest = 0;
    for (const auto& k : children) {
        if (k->segments.empty())
            continue;
        for (const auto& c : k->segments.front()->connections) {
            if (!c->junctionPart)
                continue;
            const double level = d.sectionLevel(c->junctionPart->a);
            if (!best || level < lowest)
                best = c->junctionPart, lowest = level;
        }
    }
    return best;
}

// maxDu is passed through to every connection and child and is not reset here, so one variable
// serves the whole walk.
double PCutBranchSegment::dischargeUnits(double& maxDu) const {
    double sum = 0;
    for (const auto& c : connections)
        sum += c->sumDischargeUnits(maxDu);
    for (const auto& k : children)
        sum += k->sumDischargeUnits(maxDu);
    return sum;
}

// A segment with no connections and no children counts as flagged, since all_of is true for an
// empty list.
bool PCutBranchSegment::allConnectionsFlagged() const {
    return std::all_of(connections.begin(), connections.end(),
                       [](const auto& c) { return c->allFixturesFlagged(); }) &&
           std::all_of(children.begin(), children.end(),
                       [](const auto& k) { return k->allSegmentsFlagged(); });
}

void PCutBranchSegment::moveBy(const GcGeVector2d& v) {
    for (auto& c : connections)
        c->moveBy(v);
    for (auto& k : children)
        k->moveBy(v);
}

// Children may hold plain pointers into this part set. They are cleared before the set is
// destroyed so that none is left dangling; a junctionPart from elsewhere is kept.
void PCutBranchSegment::releaseParts() {
    if (!parts)
        return;
    for (auto& k : children)
        if (k->junctionPart && parts->contains(k->junctionPart))
            k->junctionPart = nullptr;
    parts.reset();
}

// Fills two parallel lists. A reversed pipe has its end links read before its start links, which
// keeps the result in running order.
void PCutBranchSegment::collectLinkedPipes(PipeList& out, EndList& ends, const GcGeTol& tol) const {
    for (size_t i = 0; i < pipes.size(); ++i) {
        const PCutPipe* p = pipes[i];
        const bool forward = orientations[i] != 4;
        for (const PipeList* l : {forward ? &p->startLinks : &p->endLinks, &p->alongLinks,
                                  forward ? &p->endLinks : &p->startLinks})
            for (PCutPipe* c : *l) {
                // Pipes already in out on entry are skipped too, so a list may be filled over
                // several calls without duplicates.
                if (std::find(pipes.begin(), pipes.end(), c) != pipes.end() ||
                    std::find(out.begin(), out.end(), c) != out.end())
                    continue;
                GcGePoint2d s, e;
                int kind;
                // The start of the linked pipe is tried first, so a pipe with both ends on p is
                // recorded with 1.
                int end = c->startPoint(s) && p->locatePoint(s, kind, tol) ? 1
                          : c->endPoint(e) && p->locatePoint(e, kind, tol) ? 4
                                                                           : 0;
                out.push_back(c), ends.push_back(end);
            }
    }
}

// First gathers the connections of this segment, then builds them, and only then goes down to the
// child branches.
void PCutBranchSegment::buildConnections(const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    PipeList hanging;
    collectHangingPipes(pipes, hanging);
    for (PCutPipe* q : hanging) {
        PipeList path;
        EndList ends;
        // A pipe with the same element at both ends forms a path by itself. For others the path
        // search is tried with 1, and with 4 only when that fails.
        if (q->sameElementAtBothEnds())
            path = {q}, ends = {1};
        else if (!q->longestPathTo(1, 3, path, ends, tol))
            q->longestPathTo(4, 3, path, ends, tol);
        // This also sees the connections added in earlier turns of the loop and the pipes of child
        // branches. Two hanging pipes on one path therefore give a single connection.
        if (path.empty() || containsAnyPipe(path))
            continue;
        auto c = std::make_unique<PCutConnection>();
        c->pipes = std::move(path), c->ends = std::move(ends);
        connections.push_back(std::move(c));
    }
    // A separate loop, so that the segment already holds its full list of connections when each
    // build receives it.
    for (auto& c : connections)
        c->build(*this, d);
    for (auto& k : children)
        for (auto& s : k->segments)
            s->buildConnections(d);
}

// Sorts the children by where they join and records that in joiningPlace. The size runs along: if
// DN 100 comes in and the first child has an upstream size of DN 125, the second is paired with DN
// 125. The caller gets back the size after the last child, ready for what follows.
void PCutBranchSegment::collectChildJunctions(JunctionPairList& startPairs, JunctionPairList& alongPairs,
                                              JunctionPairList& endPairs, const PCutPipeSize*& size,
                                              const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    const PCutPipeSize* q = size;
    const bool isShort = length(tol) < tol.equalPoint();
    GcGePoint2d s, e, c;
    const bool hasS = startPoint(s), hasE = endPoint(e);
    for (auto& k : children) {
        // The two ends of so short a run cannot be told apart, so all its children go to the start
        // list and their joiningPlace stays as it was.
        if (isShort) {
            addJunctionPair(startPairs, k.get(), q, false, false, d);
        } else {
            const bool hasC = k->startPoint(c);
            if (hasC && hasS && c.isEqualTo(s, tol)) {
                k->joiningPlace = 1;
                addJunctionPair(startPairs, k.get(), q, false, false, d);
            } else if (hasC && hasE && c.isEqualTo(e, tol)) {
                k->joiningPlace = 4;
                addJunctionPair(endPairs, k.get(), q, false, false, d);
            } else {
                k->joiningPlace = 2;
                addJunctionPair(alongPairs, k.get(), q, false, true, d);
            }
        }
        if (k->upstreamSize)
            q = k->upstreamSize;
    }
    size = q;
}

// Carries the size from one connection to the next through the caller's variable.
void PCutBranchSegment::collectConnectionJunctions(ConnectionJunctionList& list, const PCutPipeSize*& size,
                                                   bool needThreeWay, const PCutDocument& d) {
    double height = 0;
    // When the branch has a top connection, its last segment adds nothing to the list and leaves
    // size unchanged. The height is needed only for the call.
    if (branch && branch->topConnection(height, d) && branch->segments.back().get() == this)
        return;
    for (auto& c : connections) {
        addConnectionJunction(list, c.get(), size, isTopConnection(c.get(), d), needThreeWay, d);
        if (c->upstreamSize)
            size = c->upstreamSize;
    }
}

// Branches.

PCutBranch::~PCutBranch() = default;

// Takes ownership, sets the link back to this branch and returns the new index, or -1 for null.
// The link must be set before the move, which empties the pointer.
int PCutBranch::addSegment(std::unique_ptr<PCutBranchSegment> segment) {
    if (!segment)
        return -1;
    segment->branch = this;
    segments.push_back(std::move(segment));
    return static_cast<int>(segments.size()) - 1;
}

// Expects a real pipe, since a null one would match an unset stubPipe.
bool PCutBranch::holdsPipe(const PCutPipe* pipe) const {
    if (pipe == stubPipe)
        return true;
    return std::any_of(segments.begin(), segments.end(),
                       [&](const auto& s) { return s->containsPipe(pipe); });
}

bool PCutBranch::holdsAnyPipe(const PipeList& list) const {
    if (stubPipe && std::find(list.begin(), list.end(), stubPipe) != list.end())
        return true;
    return std::any_of(list.begin(), list.end(), [&](const PCutPipe* p) { return holdsPipe(p); });
}

bool PCutBranch::startPoint(GcGePoint2d& p) const {
    return !segments.empty() && segments.front()->startPoint(p);
}

const char* PCutBranch::startStandLabel() const {
    return segments.empty() ? nullptr : segments.front()->startStandLabel();
}

// Reads the end of the first segment, not of the last one, even when the branch has several.
const char* PCutBranch::endStandLabel() const {
    return segments.empty() ? nullptr : segments.front()->endStandLabel();
}

// Falls back to the start only when there is no mark at the end; an empty label there is still
// taken.
const char* PCutBranch::stackLabel() const {
    const char* l = endStandLabel();
    return l ? l : startStandLabel();
}

GcGeVector2d PCutBranch::firstDirection(const PCutDocument& d) const {
    return segments.empty() ? d.xAxis : segments.front()->direction(d);
}

double PCutBranch::firstSegmentLength(const GcGeTol& tol) const {
    return segments.empty() ? 0.0 : segments.front()->length(tol);
}

// Searches the connections of all its own segments before going into any child branch, so a match
// on this branch comes before a deeper one.
PCutConnection* PCutBranch::findConnectionFor(const GcGeLineSeg2d* curve) const {
    for (const auto& s : segments)
        for (const auto& c : s->connections)
            if (PCutConnection* hit = c->findBySource(curve))
                return hit;
    for (const auto& s : segments)
        for (const auto& k : s->children)
            if (PCutConnection* hit = k->findConnectionFor(curve))
                return hit;
    return nullptr;
}

// Does not stop at the first failure, so that one pass collects everything to report. A floor is
// listed once however many of its connections fail, and children add to the same lists.
bool PCutBranch::checkConnections(std::vector<PCutFloor*>& floors, std::vector<PCutFixture*>& fixtures,
                                  const PCutDocument& d) const {
    bool ok = true;
    for (const auto& s : segments) {
        for (const auto& c : s->connections)
            if (!c->checkLength(0, fixtures, d)) {
                ok = false;
                if (std::find(floors.begin(), floors.end(), s->floor) == floors.end())
                    floors.push_back(s->floor);
            }
        for (const auto& k : s->children)
            if (!k->checkConnections(floors, fixtures, d))
                ok = false;
    }
    return ok;
}

bool PCutBranch::hasConnections() const {
    return std::any_of(segments.begin(), segments.end(), [](const auto& s) {
        return !s->connections.empty() || std::any_of(s->children.begin(), s->children.end(),
                                                      [](const auto& k) { return k->hasConnections(); });
    });
}

// Only marks of kind 1 or 3 count, at either end of a segment on the given floor. Child branches
// are searched after the branch's own segments.
bool PCutBranch::hasStandMarkOnFloor(const PCutFloor* floor) const {
    for (const auto& s : segments) {
        if (s->floor != floor)
            continue;
        for (const PCutStandMark* m : {s->startStandMark(), s->endStandMark()})
            if (m && (m->kind == 1 || m->kind == 3))
                return true;
    }
    for (const auto& s : segments)
        for (const auto& k : s->children)
            if (k->hasStandMarkOnFloor(floor))
                return true;
    return false;
}

// The connection is the first one on the last segment, and it must end at that segment's end
// point. When null is returned, height keeps the value the caller gave it.
PCutConnection* PCutBranch::topConnection(double& height, const PCutDocument& d) const {
    if (segments.empty())
        return nullptr;
    const PCutBranchSegment& last = *segments.back();
    GcGePoint2d e;
    if (last.connections.empty() || !last.endPoint(e))
        return nullptr;
    PCutConnection* c = last.connections.front().get();
    if (!c->endsAt(e, d.linkTolerance))
        return nullptr;
    height = 0;
    // A fixture with its reference point at y = 900 and its connection point at y = 600 gives 300;
    // with the two swapped the result is held at 0, as it is without a fixture.
    if (const PCutFixture* f = c->fixture())
        height = std::max(0.0, f->referencePoint().y - f->connectionPoint().y);
    return c;
}

// The mark at the end of the stub pipe is read second and overrides the one at the end of the last
// segment. Without either, type is left untouched.
bool PCutBranch::stackPartType(int& type) const {
    bool found = false;
    if (!segments.empty())
        if (const PCutStandMark* m = segments.back()->endStandMark();
            m && m->kind == 2 && isStackPartType(m->standPartType))
            type = m->standPartType, found = true;
    if (stubPipe)
        if (const PCutStandMark* m = standMarkOf(stubPipe->endElement);
            m && m->kind == 2 && isStackPartType(m->standPartType))
            type = m->standPartType, found = true;
    return found;
}

bool PCutBranch::endsAtOpenTop(const PCutBranchSegment* segment) const {
    return segment && !segments.empty() && segments.back().get() == segment &&
           isOpenTop(segment->endStandMark());
}

double PCutBranch::sumDischargeUnits(double& maxDu) const {
    double sum = 0;
    for (const auto& s : segments)
        sum += s->dischargeUnits(maxDu);
    return sum;
}

bool PCutBranch::allSegmentsFlagged() const {
    return std::all_of(segments.begin(), segments.end(),
                       [](const auto& s) { return s->allConnectionsFlagged(); });
}

const PCutPipeSize* PCutBranch::largestFixtureSize() const {
    const PCutPipeSize* r = nullptr;
    for (const auto& s : segments) {
        for (const auto& c : s->connections)
            r = largerPipeSize(r, c->largestFixtureSize());
        for (const auto& k : s->children)
            r = largerPipeSize(r, k->largestFixtureSize());
    }
    return r;
}

// Sizes are compared as pointers, not by DN. Both results are written only when true is returned,
// and an unset size on either side gives false.
bool PCutBranch::junctionSizesDiffer(const PCutPipeSize*& down, const PCutPipeSize*& up) const {
    if (!upstreamSize || !downstreamSize || upstreamSize == downstreamSize)
        return false;
    down = downstreamSize, up = upstreamSize;
    return true;
}

void PCutBranch::raiseJunctionSizes(const PCutPipeSize* s) {
    raisePipeSize(downstreamSize, s);
    raisePipeSize(upstreamSize, s);
}

// Needs a main size on this branch and on every branch below it, besides sized connections
// throughout.
bool PCutBranch::allConnectionsSized() const {
    if (!mainSize)
        return false;
    for (const auto& s : segments) {
        for (const auto& c : s->connections)
            if (!c->allSized())
                return false;
        for (const auto& k : s->children)
            if (!k->allConnectionsSized())
                return false;
    }
    return true;
}

// Shifts the branch's own point and parts, then hands the shift down to connections and child
// branches.
void PCutBranch::moveBy(const GcGeVector2d& v) {
    point = point + v;
    moveAll(parts, v);
    for (auto& s : segments)
        s->moveBy(v);
}

// A three-way comparison giving -1, 0 or 1; a null branch on either side compares as equal.
int compareBranches(const PCutBranch* a, const PCutBranch* b) {
    if (!a || !b)
        return 0;
    const double tol = currentDocument ? currentDocument->linkTolerance.equalPoint() : 0.0;
    // Distances closer than the tolerance are a tie: with a tolerance of 1, 1000 and 1000.4 are
    // ordered by their labels. Without a current document the tolerance is 0, and the second test
    // then keeps equal distances from counting as different.
    if (std::fabs(a->distanceAlong - b->distanceAlong) >= tol && a->distanceAlong != b->distanceAlong)
        return a->distanceAlong < b->distanceAlong ? -1 : 1;
    if (int c = compareNumericText(a->startStandLabel(), b->startStandLabel()))
        return c < 0 ? -1 : 1;
    if (int c = compareNumericText(a->endStandLabel(), b->endStandLabel()))
        return c < 0 ? -1 : 1;
    return 0;
}

} // namespace drenix
