/*
 * Models one connection as a tree: each node holds an ordered run of plan pipes and owns the
 * connections that branch off it. Building walks outward from the hanging pipes, and later passes
 * recurse through the children to size, measure, order, place and number them. The passes hand
 * results on through fields: measure fills distanceAlong, which orderChildren sorts by and
 * placeTree turns into points, levels and shifts. Sizes must be assigned before reducers are
 * inserted, and reducers before junction points are asked for. Horizontal quantities follow side
 * or the document's x axis, and heights follow its y axis.
 */
#include "modules/drenix/riser/pcut_connection.h"

#include "common/resbuf.h"
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace drenix {

namespace {

double tolOf(const PCutDocument& d) {
    return d.linkTolerance.equalPoint();
}

// The extents of a fixture about its connection point along the x axis of
// its own definition, flipped when measured against the section's x axis.
bool fixtureSpan(const PCutFixture* f, bool flipped, double& a, double& b) {
    if (!f || !f->partDef)
        return false;
    const GcGePoint2d p = f->connectionPoint();
    const PCutPartDef& def = *f->partDef;
    // With extents from -100 to 300 about a connection point at 0, the plain span is -100 to 300
    // and the flipped one is -300 to 100. Minimum and maximum swap roles, so a stays the lower
    // bound.
    if (flipped)
        a = p.x - def.extentsMax.x, b = p.x - def.extentsMin.x;
    else
        a = def.extentsMin.x - p.x, b = def.extentsMax.x - p.x;
    return true;
}

} // namespace

void collectHangingPipes(const PipeList& pipes, PipeList& out) {
    for (const PCutPipe* p : pipes)
        for (const PipeList* l : {&p->startLinks, &p->alongLinks, &p->endLinks})
            for (PCutPipe* q : *l)
                if (q->role == PCutPipe::roleConnection && std::find(out.begin(), out.end(), q) == out.end())
                    out.push_back(q);
}

void raisePipeSize(const PCutPipeSize*& a, const PCutPipeSize* b) {
    if (a && b && compareDn(a->dn.c_str(), b->dn.c_str()) < 0)
        a = b;
}

// An entry in ends says where the path enters its pipe: 1 at the pipe's start, 4 at its end. The
// far end of the connection is therefore the opposite end of the last pipe. Any other value, or
// fewer entries than pipes, gives null, and the end queries then fail.
const PCutPipe* PCutConnection::lastPipe(int& entry) const {
    if (pipes.empty() || ends.size() < pipes.size())
        return nullptr;
    entry = ends[pipes.size() - 1];
    return entry == 1 || entry == 4 ? pipes.back() : nullptr;
}

bool PCutConnection::startPoint(GcGePoint2d& p) const {
    if (pipes.empty() || ends.empty() || (ends[0] != 1 && ends[0] != 4))
        return false;
    return ends[0] == 1 ? pipes[0]->startPoint(p) : pipes[0]->endPoint(p);
}

bool PCutConnection::endPoint(GcGePoint2d& p) const {
    int entry = 0;
    const PCutPipe* last = lastPipe(entry);
    if (!last)
        return false;
    return entry == 1 ? last->endPoint(p) : last->startPoint(p);
}

bool PCutConnection::startDirection(GcGeVector2d& v, const GcGeTol& tol) const {
    if (pipes.empty() || ends.empty() || (ends[0] != 1 && ends[0] != 4))
        return false;
    return ends[0] == 1 ? pipes[0]->startDirection(v, tol) : pipes[0]->endDirection(v, tol);
}

PCutElement* PCutConnection::endElement() const {
    int entry = 0;
    const PCutPipe* last = lastPipe(entry);
    if (!last)
        return nullptr;
    return entry == 1 ? last->endElement : last->startElement;
}

PCutFixture* PCutConnection::fixture() const {
    PCutElement* e = endElement();
    return e && e->type == 3 ? static_cast<PCutFixture*>(e) : nullptr;
}

double PCutConnection::length(const GcGeTol& tol) const {
    return pipeListLength(pipes, tol);
}

// Only the x component of the line from start to far end counts. A run that is vertical within the
// tolerance, or has a missing end point, counts as pointing along the positive x axis.
GcGeVector2d PCutConnection::direction(const PCutDocument& d) const {
    GcGePoint2d s, e;
    if (startPoint(s) && endPoint(e) && d.xAxis.dotProduct(e - s) < -tolOf(d))
        return -d.xAxis;
    return d.xAxis;
}

bool PCutConnection::containsPipe(const PCutPipe* pipe) const {
    if (std::find(pipes.begin(), pipes.end(), pipe) != pipes.end())
        return true;
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& k) { return k->containsPipe(pipe); });
}

// The run's own pipes are searched before the children, so the connection returned is the one
// whose own pipes hold the curve, not an ancestor of it.
PCutConnection* PCutConnection::findBySource(const GcGeLineSeg2d* curve) {
    for (const PCutPipe* p : pipes)
        if (std::find(p->sources.begin(), p->sources.end(), curve) != p->sources.end())
            return this;
    for (auto& k : children)
        if (PCutConnection* hit = k->findBySource(curve))
            return hit;
    return nullptr;
}

bool PCutConnection::endsAt(const GcGePoint2d& p, const GcGeTol& tol) const {
    GcGePoint2d e;
    if (endPoint(e) && e.isEqualTo(p, tol))
        return true;
    return std::any_of(children.begin(), children.end(), [&](const auto& k) { return k->endsAt(p, tol); });
}

// Adds up whole pipes until one contains p, then the part of that pipe measured from the end where
// the path enters it. With pipes of 1000 and 500, a point 200 into the second gives 1200. A point
// on none of the pipes gives 0, the same as the start point.
double PCutConnection::distanceTo(const GcGePoint2d& p, const GcGeTol& tol) const {
    GcGePoint2d s;
    if (startPoint(s) && s.isEqualTo(p, tol))
        return 0;
    double before = 0;
    for (size_t i = 0; i < pipes.size(); ++i) {
        int kind = 0;
        if (pipes[i]->locatePoint(p, kind, tol))
            return before + pipes[i]->lengthFromEnd(i < ends.size() ? ends[i] : 1, p, tol);
        before += pipes[i]->length(tol);
    }
    return 0;
}

// The sum is returned, while maxDu is only ever raised, so the caller must set it before the first
// call. Fixtures of 0.5, 0.8 and 2.0 units in the tree give a sum of 3.3 and, from 0, a maximum of
// 2.0.
double PCutConnection::sumDischargeUnits(double& maxDu) const {
    double sum = 0;
    if (const PCutFixture* f = fixture()) {
        sum = f->dischargeUnits;
        maxDu = std::max(maxDu, f->dischargeUnits);
    }
    for (const auto& k : children)
        sum += k->sumDischargeUnits(maxDu);
    return sum;
}

bool PCutConnection::allFixturesFlagged() const {
    if (const PCutFixture* f = fixture(); f && !f->doFlag)
        return false;
    return std::all_of(children.begin(), children.end(),
                       [](const auto& k) { return k->allFixturesFlagged(); });
}

// A tree without any fixture counts as raised, which matters to compareConnections: such a
// connection sorts after those with a low fixture.
bool PCutConnection::allFixturesRaised(const PCutDocument& d) const {
    if (const PCutFixture* f = fixture(); f && f->connectionHeight() < tolOf(d))
        return false;
    return std::all_of(children.begin(), children.end(),
                       [&](const auto& k) { return k->allFixturesRaised(d); });
}

const PCutPipeSize* PCutConnection::largestFixtureSize() const {
    const PCutPipeSize* s = nullptr;
    if (const PCutFixture* f = fixture())
        s = f->connectionSize;
    for (const auto& k : children)
        s = largerPipeSize(s, k->largestFixtureSize());
    return s;
}

bool PCutConnection::allSized() const {
    return size && std::all_of(children.begin(), children.end(), [](const auto& k) { return k->allSized(); });
}

// x is the distance from the segment's start to the start of the parent run. With x 0,
// distanceAlong 1000 and length 2500 the run ends at 3500, and a child leaving 2000 along it
// starts at 3000.
bool PCutConnection::checkLength(double x, std::vector<PCutFixture*>& fixtures, const PCutDocument& d) const {
    const double a = distanceAlong;
    bool ok = !(length(d.linkTolerance) + x + a > d.settings->attachLineLength + tolOf(d));
    if (!ok)
        if (PCutFixture* f = fixture(); f && std::find(fixtures.begin(), fixtures.end(), f) == fixtures.end())
            fixtures.push_back(f);
    // The loop goes on after a failure, so that the fixtures of all overlong runs are collected
    // and not just the first.
    for (const auto& k : children)
        if (!k->checkLength(x + a, fixtures, d))
            ok = false;
    return ok;
}

// The junction is 0 and the run reaches len along its side, so it lies on the negative half when
// side points against v. The fixture widens those bounds first, then each child is stacked outside
// them with a gap.
void PCutConnection::extents(const GcGeVector2d& v, double& min, double& endMin, double& endMax, double& max,
                             const PCutDocument& d) const {
    const double len = length(d.linkTolerance);
    const bool against = side.dotProduct(v) < 0;
    if (against)
        min = endMin = endMax = -len, max = 0;
    else
        min = 0, endMin = endMax = max = len;
    double a = 0, b = 0;
    if (fixtureSpan(fixture(), v.dotProduct(d.xAxis) < 0, a, b)) {
        if (against) {
            max = std::max(0.0, b - len);
            min = endMin = -len + std::min(0.0, a);
            endMax = -len + std::max(0.0, b);
        } else {
            min = std::min(0.0, len + a);
            endMin = len + std::min(0.0, a);
            endMax = max = len + std::max(0.0, b);
        }
    }
    const double gap = d.settings->offsetFitting;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        double kmin, kendMin, kendMax, kmax;
        (*it)->extents(v, kmin, kendMin, kendMax, kmax, d);
        // w is the child's full width and w2 the part from its lower bound to its far end group,
        // both with the gap. For a child spanning -400 to 0 with its end at -400 and a gap of 100,
        // w is 500 and w2 is 100.
        const double w = kmax - kmin + gap, w2 = kendMax - kmin + gap;
        // The end bound is taken from the old min or max, so it must be updated before that bound
        // moves. A run of 1000 along v with the opposite child above goes from min 0 to endMin
        // -100 and min -500.
        if (!sameSide(**it)) {
            if (!against)
                endMin = std::min(endMin, min) - w2, min -= w;
            else
                endMax = std::max(endMax, max) + w2, max += w;
        } else if (against) {
            min -= w, endMin -= w2;
        } else {
            endMax += w2, max += w;
        }
    }
}

// start stays at the junction even when the fixture reaches back past it, so start - lo is the
// overhang behind the junction. A run of 1000 along x with a fixture span of -100 to 300 gives lo
// and start -1000 and hi 300; against x, hi is 100.
void PCutConnection::ownExtent(double& lo, double& start, double& hi, const PCutDocument& d) const {
    lo = start = -length(d.linkTolerance), hi = 0;
    double a = 0, b = 0;
    if (!fixtureSpan(fixture(), false, a, b))
        return;
    if (d.xAxis.dotProduct(side) < 0)
        lo = std::min(lo, -b), hi = std::max(hi, -a);
    else
        hi = std::max(hi, b), lo = std::min(lo, a);
}

// Each direct child adds its own width plus the gap: at hi when it runs the same way, at lo when
// it runs the other way. start is left alone, so placeTree can read the space needed on either
// side of the junction.
void PCutConnection::sideExtent(double& lo, double& start, double& hi, const PCutDocument& d) const {
    ownExtent(lo, start, hi, d);
    for (const auto& k : children) {
        double klo, kstart, khi;
        k->ownExtent(klo, kstart, khi, d);
        const double w = khi - klo + d.settings->offsetFitting;
        if (!sameSide(*k))
            lo -= w;
        else
            hi += w;
    }
}

void PCutConnection::junctionPoint(GcGePoint2d& p, const PCutDocument& d) const {
    if (!junctionPart) {
        p = point;
        return;
    }
    // The run climbs away from the junction by descent per unit of length, so this is its sloped
    // direction in the section.
    const GcGeVector2d u = (side + d.yAxis * d.settings->descent).normal();
    GcGePoint2d target = junctionPart->b;
    // The port where the pipe begins is the far end of the last reducer when there is one, else
    // the fitting's own outlet. On a double branch the outlet is the one facing this connection's
    // side.
    if (!reducers.empty()) {
        target = reducers.back()->b;
    } else if (const PCutPartDef* def = junctionPart->partDef) {
        if (def->type == partBranch && def->variant == 0)
            target = junctionPart->c;
        else if (def->type == partDoubleBranch)
            target = side.dotProduct(junctionPart->vd) > 0 ? junctionPart->d : junctionPart->c;
    }
    // The port is projected onto the sloped line through point, so p stays on that line even if
    // the port lies beside it. A port 120 along the line with an offsetPipe of 30 puts p at 150.
    p = point + u * u.dotProduct(target - point) + u * d.settings->offsetPipe;
}

// A shifted connection is lowered by its lane: lane 2 with an offsetY of 150 drops the point by
// 300. assignLanes must have run, since lane starts at -1.
void PCutConnection::lowestJunctionPoint(GcGePoint2d& p, const PCutDocument& d) const {
    junctionPoint(p, d);
    if (shift > tolOf(d))
        p = p - d.yAxis * (lane * d.settings->offsetY);
    for (const auto& k : children) {
        GcGePoint2d q;
        k->lowestJunctionPoint(q, d);
        if (d.yAxis.dotProduct(q - p) < 0)
            p = q;
    }
}

void PCutConnection::build(PCutBranchSegment& segment, const PCutDocument& d) {
    const GcGeTol& tol = d.linkTolerance;
    PipeList hanging;
    collectHangingPipes(pipes, hanging);
    // Each hanging pipe is followed from its open end along the longest path to an element of type
    // 3, a fixture. The value 1 or 4 passed is the end where the path enters. A pipe with neither
    // end open, and not joined to one element at both ends, yields no path and is skipped.
    for (PCutPipe* q : hanging) {
        PipeList path;
        EndList pathEnds;
        if (q->sameElementAtBothEnds())
            path = {q}, pathEnds = {1};
        else if (q->startIsOpen())
            q->longestPathTo(1, 3, path, pathEnds, tol);
        else if (q->endIsOpen())
            q->longestPathTo(4, 3, path, pathEnds, tol);
        // Appended at once, so that later paths are tested against it too.
        if (path.empty() || segment.containsAnyPipe(path))
            continue;
        auto k = std::make_unique<PCutConnection>();
        k->pipes = std::move(path), k->ends = std::move(pathEnds);
        children.push_back(std::move(k));
    }
    // Children are built only after all siblings have claimed their paths, so a pipe that starts a
    // sibling is not taken by a deeper level.
    for (auto& k : children)
        k->build(segment, d);
}

// Each node is sized from the units of its whole subtree. The flow is the larger of the
// coefficient times the root of the sum and the largest single unit: with 0.5, a sum of 4 and a
// maximum of 2, it is 2, not 1. size becomes null when no pipe size carries the flow.
void PCutConnection::assignSize(const PCutDocument& d) {
    double maxDu = 0;
    const double sum = sumDischargeUnits(maxDu);
    size = d.pipeSizeForFlow(d.wasteFlow(sum, maxDu), largestFixtureSize());
    for (auto& k : children)
        k->assignSize(d);
}

void PCutConnection::raiseSizes(const PCutPipeSize* s) {
    raisePipeSize(downstreamSize, s);
    raisePipeSize(upstreamSize, s);
}

bool PCutConnection::insertReducers(PCutDocument& d) {
    const PCutPartDef* def = junctionPart ? junctionPart->partDef : nullptr;
    if (!size || !def || (def->type != partBranch && def->type != partDoubleBranch))
        return false;
    std::vector<std::string> numbers;
    const char* line = def->property(3);
    if (!line || !splitNumberList(line, numbers) || numbers.size() < 2)
        return false;
    // The second number of the fitting's list is its outlet size. With an outlet of 75, a
    // connection of 50 gets reducers, while one of 75 or more returns here with its present
    // reducers untouched.
    const PCutPipeSize* outlet = d.findPipeSize(numbers[1].c_str());
    if (!outlet || compareDn(size->dn.c_str(), outlet->dn.c_str()) >= 0)
        return false;
    GcGePoint2d start = junctionPart->c;
    if (def->type == partDoubleBranch &&
        side.dotProduct(junctionPart->vd) > side.dotProduct(junctionPart->vc))
        start = junctionPart->d;
    reducers.clear();
    d.insertReducerChain(reducers, start, &side, outlet, size);
    for (auto& r : reducers)
        r->mark = 2;
    return true;
}

// Children are measured before drop is settled, because the largest need may come from one of
// them. With a slope of 0.03, a run of 2000 and a fixture drop of 100 need 160, but a child at
// 1500 with a drop of 180 needs 225, so drop is 225. The connection's own distanceAlong is left to
// whoever holds its parent.
void PCutConnection::measure(const PCutDocument& d) {
    const double s = d.settings->descent;
    double need = 0;
    for (auto& k : children) {
        GcGePoint2d p;
        if (k->startPoint(p))
            k->distanceAlong = distanceTo(p, d.linkTolerance);
        k->measure(d);
        need = std::max(need, s * k->distanceAlong + k->drop);
    }
    drop = length(d.linkTolerance) * s;
    if (const PCutFixture* f = fixture())
        drop += f->connectionDrop();
    drop = std::max(drop, need);
}

void PCutConnection::orderChildren(const PCutDocument& d) {
    // The side is handed down before the recursion, so it reaches the whole subtree. A child
    // without both end points keeps the side it had.
    for (auto& k : children) {
        GcGePoint2d a, b;
        if (k->startPoint(a) && k->endPoint(b))
            k->side = side;
    }
    sortByCompare(children, [](const auto& a, const auto& b) {
        return compareConnectionsByDistance(a.get(), b.get());
    });
    for (auto& k : children)
        k->orderChildren(d);
}

void PCutConnection::placeTree(const PCutDocument& d) {
    const double s = d.settings->descent, gap = d.settings->offsetFitting;
    const double len = length(d.linkTolerance);
    const GcGePoint2d r = point + side * shift;
    double lo, start, hi;
    ownExtent(lo, start, hi, d);
    // Moves the origin from the far end to the start of the run. behind and ahead are the edges
    // already occupied on either side, and each child placed pushes its edge further out.
    double behind = lo + len, ahead = hi + len;
    for (auto& k : children) {
        const double t = k->distanceAlong;
        k->point = r + side * t + d.yAxis * (s * t);
        k->level = s * t + level;
        double klo, kstart, khi;
        k->sideExtent(klo, kstart, khi, d);
        if (!sameSide(*k)) {
            // The shift brings the child's start past the occupied edge, the gap and its own
            // overhang. With behind 0, t 400, a gap of 100 and a plain child of 500, the shift is
            // 500, the start lands at -100 and behind becomes -600.
            k->shift = t - behind + gap + (kstart - klo);
            behind = t - k->shift - (khi - kstart);
        } else {
            // The same on the run's own side: with ahead 1300, t 400 and a gap of 100, the shift
            // is 1000, the child starts at 1400 and, being 500 long, moves ahead to 1900.
            k->shift = ahead - t + gap + (kstart - klo);
            ahead = t + k->shift + (khi - kstart);
        }
    }
    endLevel = len * s + level;
    for (auto& k : children)
        k->placeTree(d);
}

// Returns the smallest margin in the tree between a fixture's connection height and its run's end
// level. Fixtures at 400 and 250 with end levels 90 and 120 leave 310 and 130, so 130 is returned.
// A run without a fixture counts as height 0, and its room is then minus its end level.
double PCutConnection::lowestRoom(bool useFixtures, const PCutDocument& d) const {
    const PCutFixture* f = useFixtures ? fixture() : nullptr;
    double room = (f ? f->connectionHeight() : 0.0) - endLevel;
    for (const auto& k : children)
        room = std::min(room, k->lowestRoom(useFixtures, d));
    return room;
}

void PCutConnection::place(PCutBranchSegment& segment, const PCutDocument& d) {
    placeTree(d);
    // Only a connection held directly by the segment is moved to height, and its whole tree moves
    // with it. The move is added to the current point, so point must be set afresh before placing
    // again.
    const bool firstLevel = std::any_of(segment.connections.begin(), segment.connections.end(),
                                        [&](const auto& c) { return c.get() == this; });
    if (!firstLevel)
        return;
    double height = 0;
    const bool top = segment.branch && segment.branch->topConnection(height, d) == this;
    // No run end above its fixture's connection height, the tightest exactly there.
    moveBy(d.yAxis * lowestRoom(!top, d));
}

// Children get their lanes first, since a parent must lie beyond the largest lane among those it
// has to clear.
int PCutConnection::assignLanes(const PCutConnection* parent) {
    for (auto& k : children)
        k->assignLanes(this);
    auto largest = [&](bool otherSide) {
        int m = 0;
        for (const auto& k : children)
            if (sameSide(*k) != otherSide)
                m = std::max(m, k->lane);
        return m;
    };
    if (!parent) {
        lane = 1 + largest(true);
        return lane;
    }
    const auto& siblings = parent->children;
    size_t i = 0;
    while (i < siblings.size() && siblings[i].get() != this)
        ++i;
    const size_t n = siblings.size();
    // On the parent's side the lane must exceed both m and the number of later siblings. With four
    // siblings, index 1 and m 0, two follow and the lane is 3; with m 3 it is 4. The i + 1 < n
    // test also keeps the unsigned subtraction from wrapping.
    if (parent->sameSide(*this)) {
        const int m = largest(true);
        lane = i + 1 < n && static_cast<size_t>(m) < n - i - 1 ? static_cast<int>(n - i) : m + 1;
    } else {
        // Against the parent's side it is the earlier siblings running the same way that count:
        // two of them and m 1 give lane 3.
        const int m = largest(false);
        int c = 0;
        for (size_t j = 0; j < i && j < n; ++j)
            if (sameSide(*siblings[j]))
                ++c;
        lane = std::max(m, c) + 1;
    }
    return lane;
}

// level and endLevel keep their values, as they are heights within the tree and not positions. The
// junction part belongs to others and is not moved here.
void PCutConnection::moveBy(const GcGeVector2d& v) {
    point = point + v;
    for (auto& k : children)
        k->moveBy(v);
    moveAll(reducers, v);
}

// Covers the junction, the shifted start and the sloped far end of each run, but not fixtures or
// fittings. min and max must already hold real points, because they are only widened.
void PCutConnection::growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& d) const {
    const double len = length(d.linkTolerance);
    const GcGePoint2d r = point + side * shift;
    d.growExtents(point, min, max);
    d.growExtents(r, min, max);
    d.growExtents(r + side * len + d.yAxis * (len * d.settings->descent), min, max);
    for (const auto& k : children)
        k->growExtents(min, max, d);
}

resbuf_16* PCutConnection::buildTzbData(bool sectionVariant, const PCutDocument& d) const {
    return buildPipeTzbData(size, d.settings->connectionMaterial, sectionVariant, d);
}

resbuf_16* buildPipeTzbData(const PCutPipeSize* size, const std::string& material, bool sectionVariant,
                            const PCutDocument& d) {
    const ProductLine* line = d.selectedProductLine;
    if (!line)
        return nullptr;
    std::string code = line->elementCode;
    if (sectionVariant)
        std::replace(code.begin(), code.end(), '-', 'i');
    std::string slope;
    ratioToPercentText(d.settings->descent, slope);
    // After the leading code the list is read as pairs of key and value, so the order matters and
    // a DN key goes in only together with its DN.
    std::vector<std::string> values{code,     d.productKey, line->productName, d.materialKey,
                                    material, "_MJ",        d.unitText};
    if (size)
        values.push_back(d.dnKey), values.push_back(size->dn);
    for (const char* v : {"_TYPE", "128", "_SLOPE"})
        values.emplace_back(v);
    values.push_back(slope);
    // Extended data opens with a 1001 node for the application name, followed by 1000 nodes for
    // the strings. Each text is duplicated, so the list does not depend on the local strings.
    resbuf_16* head = newNode(1001, nullptr);
    head->value.text = dupText("TZB_DATA");
    resbuf_16* tail = head;
    for (const std::string& v : values) {
        tail->next = newNode(1000, nullptr);
        tail = tail->next;
        tail->value.text = dupText(v.c_str());
    }
    return head;
}

// Equality within a tolerance does not carry over: at 0.1, distances 0 and 0.08 are equal, as are
// 0.08 and 0.16, yet 0 comes before 0.16. Sort with sortByCompare, not std::sort.
int compareConnectionsByDistance(const PCutConnection* a, const PCutConnection* b) {
    if (!a || !b)
        return 0;
    const double tol = currentDocument ? currentDocument->linkTolerance.equalPoint() : 0.0;
    if (std::fabs(a->distanceAlong - b->distanceAlong) < tol)
        return 0;
    return a->distanceAlong < b->distanceAlong ? -1 : 1;
}

// Connections with a fixture at connection height zero come first, then the nearer ones, then at
// equal distance those with the larger drop. Without a running document everything compares equal
// and the order stays as it was.
int compareConnections(const PCutConnection* a, const PCutConnection* b) {
    if (!a || !b || !currentDocument)
        return 0;
    const PCutDocument& d = *currentDocument;
    const bool ra = a->allFixturesRaised(d), rb = b->allFixturesRaised(d);
    if (ra != rb)
        return ra ? 1 : -1;
    if (int c = compareConnectionsByDistance(a, b))
        return c;
    if (std::fabs(a->drop - b->drop) < d.linkTolerance.equalPoint())
        return 0;
    return a->drop > b->drop ? -1 : 1;
}

} // namespace drenix
