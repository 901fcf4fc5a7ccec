/*
 * Keeps one pipe as an ordered run of line segments plus raw links to the pipes at its start, at
 * its end and along its length. Merging, splitting and crossing rewrite or copy this shared web of
 * links, while the path search (choosePath) and the loop search (findLoop) recurse through it.
 * Several tests look in the other pipe's lists for this one, so links need to be mutual. A split
 * or merge does not rename the old pipe in every neighbour: replaceSplitLink has to follow a split
 * and relink a merge.
 */
#include "modules/drenix/riser/pcut_pipe.h"

#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>

namespace drenix {

namespace {

// Compares addresses, so two pipes with equal geometry still count as different; -1 means absent.
template <class T> int indexIn(const std::vector<T*>& list, const T* p) {
    auto it = std::find(list.begin(), list.end(), p);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Keeps a list free of duplicates: adding B to [A, B] changes nothing and returns 1, adding C
// returns 2.
int appendOnce(PipeList& list, PCutPipe* p) {
    int i = indexIn(list, p);
    if (i >= 0)
        return i;
    list.push_back(p);
    return static_cast<int>(list.size()) - 1;
}

// The drop in size is the number removed, 0 when the pipe was absent. Later entries move down, so
// indexes obtained earlier no longer hold.
int eraseAll(PipeList& list, const PCutPipe* p) {
    auto n = list.size();
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    return static_cast<int>(n - list.size());
}

bool holdsPipe(const PipeList& list, const PCutPipe* p) {
    return indexIn(list, p) >= 0;
}

// Type 1 is what justifies the downcast, so an element of that type must really be a
// PCutStandMark. A null element gives null, which spares the stand getters a test of their own.
const PCutStandMark* standMark(const PCutElement* e) {
    return e && e->type == 1 ? static_cast<const PCutStandMark*>(e) : nullptr;
}

std::unique_ptr<GcGeLineSeg2d> segment(const GcGePoint2d& a, const GcGePoint2d& b) {
    return std::make_unique<GcGeLineSeg2d>(a, b);
}

// Swaps the end points so that a pipe drawn the opposite way can be joined without breaking the
// running direction of the curves.
std::unique_ptr<GcGeLineSeg2d> reversedCopy(const GcGeLineSeg2d& c) {
    return segment(c.endPoint(), c.startPoint());
}

} // namespace

// A missing size loses to a present one, and two missing sizes give null. On a tie a is returned,
// because b wins only when a compares strictly lower.
const PCutPipeSize* largerPipeSize(const PCutPipeSize* a, const PCutPipeSize* b) {
    if (!a || !b)
        return a ? a : b;
    return compareDn(a->dn.c_str(), b->dn.c_str()) < 0 ? b : a;
}

// The curves are owned and therefore cloned; elements, sources and links are copied as plain
// pointers. Neighbours do not learn of the copy, and their lists still name the original.
PCutPipe::PCutPipe(const PCutPipe& o)
    : role(o.role), startElement(o.startElement), endElement(o.endElement), sources(o.sources),
      startLinks(o.startLinks), endLinks(o.endLinks), alongLinks(o.alongLinks) {
    for (const auto& c : o.curves)
        curves.push_back(std::make_unique<GcGeLineSeg2d>(*c));
}

// A pipe without curves still has a start if an element sits there. On false, p keeps its old
// value.
bool PCutPipe::startPoint(GcGePoint2d& p) const {
    if (!curves.empty())
        return p = curves.front()->startPoint(), true;
    if (startElement)
        return p = startElement->position, true;
    return false;
}

bool PCutPipe::endPoint(GcGePoint2d& p) const {
    if (!curves.empty())
        return p = curves.back()->endPoint(), true;
    if (endElement)
        return p = endElement->position, true;
    return false;
}

bool PCutPipe::pointAt(int end, GcGePoint2d& p) const {
    if (end == atStart)
        return startPoint(p);
    if (end == atEnd)
        return endPoint(p);
    return false;
}

// Points from the start into the pipe. A first segment shorter than the tolerance has no usable
// direction, so the answer is false and v is left alone.
bool PCutPipe::startDirection(GcGeVector2d& v, const GcGeTol& tol) const {
    if (curves.empty())
        return false;
    GcGeVector2d d = curves.front()->endPoint() - curves.front()->startPoint();
    if (d.isZeroLength(tol))
        return false;
    return v = d.normal(tol), true;
}

// Runs from the end back into the pipe, so both directions point inwards: a single segment from
// (0,0) to (10,0) gives (1,0) at the start and (-1,0) here.
bool PCutPipe::endDirection(GcGeVector2d& v, const GcGeTol& tol) const {
    if (curves.empty())
        return false;
    GcGeVector2d d = curves.back()->startPoint() - curves.back()->endPoint();
    if (d.isZeroLength(tol))
        return false;
    return v = d.normal(tol), true;
}

// At a corner shared by two segments the lower index wins, which splitAt must allow for when it
// cuts there.
bool PCutPipe::curveIndexAt(const GcGePoint2d& p, int& index, const GcGeTol& tol) const {
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i]->isOn(p, tol))
            return index = static_cast<int>(i), true;
    return false;
}

// The ends are tested before the curves, because an end point also lies on a curve and would
// otherwise be reported as along.
bool PCutPipe::locatePoint(const GcGePoint2d& p, int& kind, const GcGeTol& tol) const {
    GcGePoint2d q;
    if (startPoint(q) && q.isEqualTo(p, tol))
        return kind = atStart, true;
    if (endPoint(q) && q.isEqualTo(p, tol))
        return kind = atEnd, true;
    int i;
    if (curveIndexAt(p, i, tol))
        return kind = along, true;
    return false;
}

// Tells which end of the other pipe lies on this one, not which end of this one is touched. The
// start is tried first, so it wins when both ends touch; 0 means neither does, even if this pipe
// ends on the middle of the other.
int PCutPipe::touchingEnd(const PCutPipe& other, const GcGeTol& tol) const {
    GcGePoint2d p;
    int kind;
    if (other.startPoint(p) && locatePoint(p, kind, tol))
        return atStart;
    if (other.endPoint(p) && locatePoint(p, kind, tol))
        return atEnd;
    return 0;
}

// Looks up where the other pipe hangs on this one, in the order start, along, end. The junction
// list is refilled only for an along link; for the two ends it keeps what it held.
bool PCutPipe::linkKindOf(const PCutPipe* other, LinkPlace& place) const {
    if (int i = indexIn(startLinks, other); i >= 0)
        return place.index = i, place.kind = atStart, true;
    if (int i = indexIn(alongLinks, other); i >= 0) {
        place.index = i, place.kind = along;
        place.junction.clear();
        // The other pipe meets this one with the end whose links hold this pipe. Whatever else is
        // linked at that end shares the junction, and findLoop uses the list to avoid turning back
        // into it.
        const PipeList* at = holdsPipe(other->startLinks, this) ? &other->startLinks
                             : holdsPipe(other->endLinks, this) ? &other->endLinks
                                                                : nullptr;
        if (at) {
            for (PCutPipe* p : *at)
                if (p != this)
                    place.junction.push_back(p);
            place.junction.push_back(const_cast<PCutPipe*>(other));
        }
        return true;
    }
    if (int i = indexIn(endLinks, other); i >= 0)
        return place.index = i, place.kind = atEnd, true;
    return false;
}

double PCutPipe::length(const GcGeTol&) const {
    double sum = 0;
    for (const auto& c : curves)
        sum += c->length();
    return sum;
}

// Measures along the curves from the chosen end; any value other than atStart counts as the end.
// With straight segments of 4 and 6 and a point 1 into the second, the result is 4 + 1 = 5 from
// the start. A point off the pipe also gives 0, so 0 alone does not prove that the point is at the
// end.
double PCutPipe::lengthFromEnd(int end, const GcGePoint2d& p, const GcGeTol& tol) const {
    GcGePoint2d q;
    if (pointAt(end == atStart ? atStart : atEnd, q) && q.isEqualTo(p, tol))
        return 0;
    int i;
    if (!curveIndexAt(p, i, tol))
        return 0;
    double sum = 0;
    if (end == atStart) {
        for (int k = 0; k < i; ++k)
            sum += curves[k]->length();
        return sum + curves[i]->startPoint().distanceTo(p);
    }
    for (size_t k = i + 1; k < curves.size(); ++k)
        sum += curves[k]->length();
    return sum + p.distanceTo(curves[i]->endPoint());
}

const char* PCutPipe::startStandLabel() const {
    const PCutStandMark* s = standMark(startElement);
    return s ? s->label.c_str() : nullptr;
}

const char* PCutPipe::endStandLabel() const {
    const PCutStandMark* s = standMark(endElement);
    return s ? s->label.c_str() : nullptr;
}

bool PCutPipe::joinsSameStand() const {
    return compareNumericText(startStandLabel(), endStandLabel()) == 0;
}

int PCutPipe::startStandKind() const {
    const PCutStandMark* s = standMark(startElement);
    return s ? s->kind : 0;
}

int PCutPipe::endStandKind() const {
    const PCutStandMark* s = standMark(endElement);
    return s ? s->kind : 0;
}

// Counts just the linked pipes whose role is roleConnection, so the result can be smaller than the
// list.
int PCutPipe::linkCount(int end) const {
    if (end != atStart && end != atEnd)
        return 0;
    const PipeList& l = end == atStart ? startLinks : endLinks;
    return static_cast<int>(
        std::count_if(l.begin(), l.end(), [](const PCutPipe* p) { return p->role == roleConnection; }));
}

int PCutPipe::linkAtStart(PCutPipe* p) {
    return appendOnce(startLinks, p);
}
int PCutPipe::linkAtEnd(PCutPipe* p) {
    return appendOnce(endLinks, p);
}
int PCutPipe::linkAlong(PCutPipe* p) {
    return appendOnce(alongLinks, p);
}

int PCutPipe::link(int kind, PCutPipe* p) {
    switch (kind) {
    case atStart:
        return linkAtStart(p);
    case along:
        return linkAlong(p);
    case atEnd:
        return linkAtEnd(p);
    default:
        return -1;
    }
}

int PCutPipe::addSources(const std::vector<const GcGeLineSeg2d*>& list) {
    int added = 0;
    for (const GcGeLineSeg2d* s : list)
        if (std::find(sources.begin(), sources.end(), s) == sources.end())
            sources.push_back(s), ++added;
    return added;
}

// Adds at the chosen end, skipping sources already held. Order 1 walks the list forwards, any
// other value backwards. At the start each item goes in front of the last: adding [a, b] to [x]
// with order 1 gives [b, a, x], which matches a pipe joined there in reverse.
int PCutPipe::addSourcesFrom(int end, const std::vector<const GcGeLineSeg2d*>& list, int order) {
    int added = 0;
    auto take = [&](const GcGeLineSeg2d* s) {
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            return;
        if (end == atStart)
            sources.insert(sources.begin(), s);
        else
            sources.push_back(s);
        ++added;
    };
    if (order == 1)
        std::for_each(list.begin(), list.end(), take);
    else
        std::for_each(list.rbegin(), list.rend(), take);
    return added;
}

int PCutPipe::addAlongLinks(const PipeList& list) {
    int added = 0;
    for (PCutPipe* p : list)
        if (!holdsPipe(alongLinks, p))
            alongLinks.push_back(p), ++added;
    return added;
}

int PCutPipe::removeAlongLink(const PCutPipe* p) {
    return eraseAll(alongLinks, p);
}

// Decides from the other pipe's end links, not from geometry, so it must run before those links
// are removed. Returns the index in alongLinks, or -1 when the other pipe does not end on this
// one.
int PCutPipe::linkAlongIfTouching(PCutPipe* other) {
    if (int i = indexIn(alongLinks, other); i >= 0)
        return i;
    if (holdsPipe(other->startLinks, this) || holdsPipe(other->endLinks, this))
        return linkAlong(other);
    return -1;
}

int PCutPipe::linkAlongIfTouchingAll(const PipeList& list) {
    int n = 0;
    for (PCutPipe* p : list)
        if (linkAlongIfTouching(p) >= 0)
            ++n;
    return n;
}

// The point selects the list: the start links, the end links, or the along links for any other
// place, including a point that is not on the pipe.
void PCutPipe::unlinkAt(const PCutPipe* p, const GcGePoint2d& point, const GcGeTol& tol) {
    GcGePoint2d q;
    if (startPoint(q) && q.isEqualTo(point, tol))
        eraseAll(startLinks, p);
    else if (endPoint(q) && q.isEqualTo(point, tol))
        eraseAll(endLinks, p);
    else
        eraseAll(alongLinks, p);
}

void PCutPipe::relink(PCutPipe* oldPipe, PCutPipe* newPipe) {
    // Most pipes do not hold the old one: one look tells (every pipe is
    // relinked after every merge).
    if (!holdsPipe(startLinks, oldPipe) && !holdsPipe(endLinks, oldPipe) && !holdsPipe(alongLinks, oldPipe))
        return;
    for (PipeList* l : {&startLinks, &endLinks, &alongLinks}) {
        if (!holdsPipe(*l, oldPipe))
            continue;
        // Replacing the old pipe where the new one is already listed would turn [old, new] into
        // [new, new], so the old entry is erased instead.
        if (holdsPipe(*l, newPipe))
            eraseAll(*l, oldPipe);
        else
            std::replace(l->begin(), l->end(), oldPipe, newPipe);
    }
}

// The split pipe must still exist with its own geometry, because its start point decides which
// piece takes over the link.
void PCutPipe::replaceSplitLink(const PCutPipe* split, PCutPipe* first, PCutPipe* second,
                                const GcGeTol& tol) {
    // The geometry only where a link is replaced: every pipe is asked after every split.
    if (!holdsPipe(startLinks, split) && !holdsPipe(endLinks, split) && !holdsPipe(alongLinks, split))
        return;
    GcGePoint2d s;
    int i;
    // The first piece keeps the original start, so if that start lies on this pipe the first piece
    // is the one touching it; otherwise the second piece is taken.
    PCutPipe* piece = split->startPoint(s) && curveIndexAt(s, i, tol) ? first : second;
    for (PipeList* l : {&startLinks, &endLinks, &alongLinks})
        std::replace(l->begin(), l->end(), const_cast<PCutPipe*>(split), piece);
}

// Cuts o where it meets this pipe. Returns 0 for one meeting point, 1 for no usable one and 2 for
// several or for both ends of o lying on this pipe. This pipe and o stay unchanged; the pieces are
// new pipes owned by the caller.
int PCutPipe::crossWith(const PCutPipe& o, GcGePoint2d& point, std::unique_ptr<PCutPipe>& first,
                        std::unique_ptr<PCutPipe>& second, const GcGeTol& tol) const {
    first.reset(), second.reset();
    GcGePoint2d s, e;
    if (!o.startPoint(s) || !o.endPoint(e))
        return 1;
    int i;
    bool sOn = curveIndexAt(s, i, tol), eOn = curveIndexAt(e, i, tol);
    if (sOn && eOn)
        return 2;
    // Touching with one end needs no cut: o is copied whole, as the second piece when its start
    // touches and as the first when its end does, the same convention as in splitAt.
    if (sOn)
        return point = s, second = std::make_unique<PCutPipe>(o), 0;
    if (eOn)
        return point = e, first = std::make_unique<PCutPipe>(o), 0;
    std::vector<GcGePoint2d> hits;
    for (const auto& a : curves)
        for (const auto& b : o.curves) {
            GcGeCurveCurveInt2d x(*a, *b, tol);
            for (int k = 0; k < x.numIntPoints(); ++k) {
                GcGePoint2d p = x.intPoint(k);
                // A crossing at a corner is reported by both adjoining segments; without this test
                // one meeting point would count as two and give 2.
                if (std::none_of(hits.begin(), hits.end(),
                                 [&](const GcGePoint2d& h) { return h.isEqualTo(p, tol); }))
                    hits.push_back(p);
            }
        }
    if (hits.size() != 1)
        return hits.empty() ? 1 : 2;
    point = hits.front();
    return o.splitAt(point, first, second, tol) ? 0 : 1;
}

// Builds two new pipes and leaves this one as it was. A point at the start yields only the second
// piece, a point at the end only the first. On false the output pointers are not touched.
bool PCutPipe::splitAt(const GcGePoint2d& x, std::unique_ptr<PCutPipe>& first,
                       std::unique_ptr<PCutPipe>& second, const GcGeTol& tol) const {
    int i;
    GcGePoint2d a, b;
    if (!curveIndexAt(x, i, tol) || !startPoint(a) || !endPoint(b))
        return false;
    first.reset(), second.reset();
    if (x.isEqualTo(a, tol))
        return second = std::make_unique<PCutPipe>(*this), true;
    if (x.isEqualTo(b, tol))
        return first = std::make_unique<PCutPipe>(*this), true;
    auto f = std::make_unique<PCutPipe>(), s = std::make_unique<PCutPipe>();
    f->startElement = startElement;
    f->startLinks = startLinks;
    // The halves refer to each other by raw address, so if one is destroyed the other's link must
    // be removed first.
    f->linkAtEnd(s.get());
    f->sources = sources;
    for (int k = 0; k < i; ++k)
        f->curves.push_back(std::make_unique<GcGeLineSeg2d>(*curves[k]));
    // At a corner the cut falls on the end of a segment; testing both sides keeps zero-length
    // segments out of the halves.
    if (!curves[i]->startPoint().isEqualTo(x, tol))
        f->addCurve(curves[i]->startPoint(), x);
    s->sources = sources;
    s->linkAtStart(f.get());
    s->endElement = endElement;
    s->endLinks = endLinks;
    if (!curves[i]->endPoint().isEqualTo(x, tol))
        s->addCurve(x, curves[i]->endPoint());
    for (size_t k = i + 1; k < curves.size(); ++k)
        s->curves.push_back(std::make_unique<GcGeLineSeg2d>(*curves[k]));
    // Each side pipe goes to the half on which one of its ends lies, so one that meets the cut
    // point lands on both. A pipe lacking either end point is dropped.
    for (PCutPipe* l : alongLinks) {
        GcGePoint2d ls, le;
        if (!l->startPoint(ls) || !l->endPoint(le))
            continue;
        int j;
        if (f->curveIndexAt(ls, j, tol) || f->curveIndexAt(le, j, tol))
            f->alongLinks.push_back(l);
        if (s->curveIndexAt(ls, j, tol) || s->curveIndexAt(le, j, tol))
            s->alongLinks.push_back(l);
    }
    first = std::move(f), second = std::move(s);
    return true;
}

// Checks whether b runs on along one of this pipe's source lines, using the segment of b nearest
// the contact; the start of b is tried first.
bool PCutPipe::continuesAt(const PCutPipe& b, const GcGeTol& tol) const {
    if (sources.empty() || b.curves.empty())
        return false;
    GcGePoint2d p;
    int i;
    const GcGeLineSeg2d* c = nullptr;
    if (b.startPoint(p) && curveIndexAt(p, i, tol))
        c = b.curves.front().get();
    else if (b.endPoint(p) && curveIndexAt(p, i, tol))
        c = b.curves.back().get();
    else
        return false;
    // Rules out mere touching: with a point tolerance of 0.01 the overlap must be longer than 1 on
    // both lines.
    const double least = 100 * tol.equalPoint();
    for (const GcGeLineSeg2d* s : sources) {
        GcGeCurveCurveInt2d x(*s, *c, tol);
        if (x.overlapCount() == 0)
            continue;
        GcGeInterval r1(1e-12), r2(1e-12);
        x.getOverlapRanges(0, r1, r2);
        // Curve parameters are not lengths, so the overlap is measured between the evaluated
        // points.
        double onS = s->evalPoint(r1.lowerBound()).distanceTo(s->evalPoint(r1.upperBound()));
        double onC = c->evalPoint(r2.lowerBound()).distanceTo(c->evalPoint(r2.upperBound()));
        if (onS > least && onC > least)
            return true;
    }
    return false;
}

// Finds the end of this pipe at which b is the sole neighbour. One other pipe there disqualifies
// the end, and so does an end with nothing left to count.
bool PCutPipe::findLinkEnd(const PCutPipe* b, int q, int& end) const {
    auto onlyB = [&](const PipeList& links) {
        bool found = false;
        for (const PCutPipe* s : links) {
            // A pipe that holds this one as an along link is merely what this end rests on, so it
            // does not count as a competitor.
            if (holdsPipe(s->alongLinks, this))
                continue;
            if (s != b)
                return false;
            found = true;
        }
        return found;
    };
    bool atS = onlyB(startLinks), atE = onlyB(endLinks);
    if (atS && atE) {
        GcGePoint2d p, a0, a1;
        if (!b->pointAt(q, p) || !startPoint(a0) || !endPoint(a1))
            return false;
        // When b is alone at both ends, the end nearer to b's end q is taken; equal distances give
        // atEnd.
        end = p.distanceTo(a1) > p.distanceTo(a0) ? atStart : atEnd;
        return true;
    }
    if (atS || atE)
        return end = atS ? atStart : atEnd, true;
    return false;
}

// Extends this pipe by b, joining end eA to end eB, and takes over b's far element and links. The
// false returns all come before the first change. Pipes that still list b as an end neighbour keep
// doing so until relink is called on them, so b must outlive that step.
bool PCutPipe::mergeWith(int eA, PCutPipe* b, int eB, int detach, const GcGeTol& linkTol,
                         const GcGeTol& endTol) {
    if (b == this)
        return false;
    GcGePoint2d pA, pB;
    if (!(eA == atEnd ? endPoint(pA) : startPoint(pA)) ||
        !(eB == atStart ? b->startPoint(pB) : b->endPoint(pB)))
        return false;
    if ((eA != atStart && eA != atEnd) || (eB != atStart && eB != atEnd))
        return false;
    // A reference, because this list receives its new content at the end. The other three are
    // copies, since the unlinking below may edit the original lists while they are being walked.
    PipeList& joinA = eA == atEnd ? endLinks : startLinks;
    PipeList joinB = eB == atStart ? b->startLinks : b->endLinks;
    PipeList farA = eA == atEnd ? startLinks : endLinks;
    PipeList farB = eB == atStart ? b->endLinks : b->startLinks;
    // Ends further apart than linkTol are bridged by a straight segment, so the curve run stays
    // connected.
    const bool gap = !pA.isEqualTo(pB, linkTol);
    if (eA == atEnd) {
        if (gap)
            addCurve(pA, pB);
        if (eB == atStart)
            for (const auto& c : b->curves)
                curves.push_back(std::make_unique<GcGeLineSeg2d>(*c));
        else
            for (auto it = b->curves.rbegin(); it != b->curves.rend(); ++it)
                curves.push_back(reversedCopy(**it));
        endElement = eB == atStart ? b->endElement : b->startElement;
    } else {
        if (gap)
            curves.insert(curves.begin(), segment(pB, pA));
        // Each insert goes to the very front, so b's curves c1, c2 end up as reversed c2, reversed
        // c1, then the old curves; the run still leads towards the old start.
        if (eB == atStart)
            for (const auto& c : b->curves)
                curves.insert(curves.begin(), reversedCopy(*c));
        else
            for (auto it = b->curves.rbegin(); it != b->curves.rend(); ++it)
                curves.insert(curves.begin(), std::make_unique<GcGeLineSeg2d>(**it));
        startElement = eB == atStart ? b->endElement : b->startElement;
    }
    // The pipes also meet at their far ends, so the merge closes a ring that has no free end.
    const bool ring = holdsPipe(farA, b) || holdsPipe(farB, this);
    addSourcesFrom(eA, b->sources, eB);
    PipeList joinACopy = joinA;
    // This pipe no longer ends at the junction, so pipes there must stop listing it as attached
    // along them.
    for (PCutPipe* p : joinACopy)
        p->removeAlongLink(this);
    for (PCutPipe* p : joinB)
        p->removeAlongLink(b);
    if (ring) {
        for (PCutPipe* p : farA)
            p->removeAlongLink(this);
        for (PCutPipe* p : farB)
            p->removeAlongLink(b);
    }
    // Pipes that end at the old junction now meet the merged pipe somewhere along its length. This
    // has to come before the detaching below, which erases the very links that are tested here.
    linkAlongIfTouchingAll(joinACopy);
    linkAlongIfTouchingAll(joinB);
    addAlongLinks(b->alongLinks);
    // Both pipes can enter the list through the calls above, and the merged pipe must link neither
    // to itself nor to the absorbed one.
    removeAlongLink(b);
    removeAlongLink(this);
    if (detach == 1) {
        for (PCutPipe* p : joinACopy) {
            p->unlinkAt(b, pA, endTol);
            // A pipe that has just become an along link keeps its own link to this one, so the
            // pair stays mutual.
            if (!holdsPipe(alongLinks, p))
                p->unlinkAt(this, pA, endTol);
        }
        for (PCutPipe* p : joinB) {
            p->unlinkAt(b, pB, endTol);
            if (!holdsPipe(alongLinks, p))
                p->unlinkAt(this, pB, endTol);
        }
    }
    // The joined end now lies where b's far end was, so it takes over the neighbours found there.
    joinA = farB;
    if (ring)
        startLinks.clear(), endLinks.clear();
    return true;
}

// Modes: 0 first found over the far-end links, 1 first found along or at the
// far end (roles only), 2 longest, 3 shortest.
bool PCutPipe::choosePath(int e, int target, int mode, bool checkEntry, PipeList& path, EndList& ends,
                          const GcGeTol& tol) {
    // Refusing a pipe already on the path stops endless walks round a ring. The end test also
    // drops candidates for which touchingEnd found no contact.
    if (holdsPipe(path, this) || (e != atStart && e != atEnd))
        return false;
    const bool byLength = mode >= 2;
    PCutElement* entryElement = e == atStart ? startElement : endElement;
    if (byLength && checkEntry && entryElement && entryElement->type == target)
        return false;
    PCutElement* far = farElement(e);
    const PipeList& farL = farLinks(e);
    auto found = [&] {
        path.push_back(this), ends.push_back(e);
        return true;
    };
    if (mode == 0) {
        if ((far && far->type == target) ||
            std::any_of(farL.begin(), farL.end(), [&](const PCutPipe* p) { return p->role == target; }))
            return found();
    } else if (mode == 1) {
        auto hasRole = [&](const PCutPipe* p) { return p->role == target; };
        if (std::any_of(alongLinks.begin(), alongLinks.end(), hasRole) ||
            std::any_of(farL.begin(), farL.end(), hasRole))
            return found();
    } else if (far && far->type == target) {
        return found();
    }
    PipeList candidates;
    if (mode != 0)
        candidates = alongLinks;
    candidates.insert(candidates.end(), farL.begin(), farL.end());
    // Every candidate starts from the same prefix; without these copies a better result stored in
    // path would leak into the next trial.
    PipeList basePath = path;
    EndList baseEnds = ends;
    basePath.push_back(this), baseEnds.push_back(e);
    double best = -1.0;
    for (PCutPipe* c : candidates) {
        // The end of the candidate that lies on this pipe becomes its entry end.
        int d = touchingEnd(*c, tol);
        if (byLength) {
            PCutElement* cFar = c->farElement(d);
            // A candidate that ends at an element of another type is a dead end here; one with no
            // far element may still lead on.
            if (cFar && cFar->type != target)
                continue;
        }
        PipeList p = basePath;
        EndList en = baseEnds;
        if (!c->choosePath(d, target, mode, true, p, en, tol))
            continue;
        if (!byLength) {
            path = std::move(p), ends = std::move(en);
            return true;
        }
        double len = pipeListLength(p, tol);
        // A best of -1 lets the first result in. With totals 5, 8 and 3, mode 2 ends on 8 and mode
        // 3 on 3; equal totals keep the earlier path.
        bool better = best < 0 || (mode == 2 ? len > best : len < best);
        if (better)
            best = len, path = std::move(p), ends = std::move(en);
    }
    return best >= 0;
}

bool PCutPipe::longestPathTo(int e, int target, PipeList& path, EndList& ends, const GcGeTol& tol) {
    return choosePath(e, target, 2, true, path, ends, tol);
}

bool PCutPipe::pickContinuation(int e, int target, bool longest, bool checkEntry, PipeList& path,
                                EndList& ends, const GcGeTol& tol) {
    return choosePath(e, target, longest ? 2 : 3, checkEntry, path, ends, tol);
}

bool PCutPipe::firstPathTo(int e, int target, PipeList& path, EndList& ends, const GcGeTol& tol) {
    return choosePath(e, target, 0, false, path, ends, tol);
}

bool PCutPipe::firstPathToLinked(int e, int target, PipeList& path, EndList& ends, const GcGeTol& tol) {
    return choosePath(e, target, 1, false, path, ends, tol);
}

// Walks the links depth first and returns false as soon as a loop is known, which unwinds all
// levels. The visited list merely records the pipes reached and does not stop the walk.
bool PCutPipe::findLoop(LoopWalk& w) {
    if (!holdsPipe(w.visited, this))
        w.visited.push_back(this);
    // Meeting a pipe already walked closes a loop. The whole walk is stored: for A, B, C and back
    // to B the result is [A, B, C].
    if (!w.path.empty() && holdsPipe(w.path.back().pipes, this)) {
        w.loop = w.path.back().pipes;
        return false;
    }
    const int entryKind = w.path.empty() ? 0 : w.path.back().entry.kind;
    // Copied so that it stays valid while stepLoop pushes onto and pops from w.path.
    const PipeList junction = w.path.empty() ? PipeList{} : w.path.back().entry.junction;
    // The side by which the pipe was entered is skipped; otherwise stepping straight back to the
    // previous pipe would look like a loop.
    if (entryKind != atStart)
        for (PCutPipe* s : PipeList(startLinks))
            if (!stepLoop(s, w))
                return false;
    if (entryKind != atEnd)
        for (PCutPipe* s : PipeList(endLinks))
            if (!stepLoop(s, w))
                return false;
    for (PCutPipe* s : PipeList(alongLinks)) {
        // Entered part-way along, so the pipes sharing that junction are the way back and are
        // passed over.
        if (entryKind == along && holdsPipe(junction, s))
            continue;
        if (!stepLoop(s, w))
            return false;
    }
    return true;
}

// Pushes one step, searches from the next pipe and pops it again, so w.path is the same before and
// after. True means that no loop has been found yet and the caller may go on.
bool PCutPipe::stepLoop(PCutPipe* to, LoopWalk& w) {
    LoopStep step;
    if (w.path.empty()) {
        step.depth = 1;
    } else {
        step.depth = w.path.back().depth + 1;
        step.pipes = w.path.back().pipes;
    }
    step.pipes.push_back(this);
    // Records how the next pipe links back to this one, since findLoop there needs to know which
    // side it came in by.
    to->linkKindOf(this, step.entry);
    w.path.push_back(std::move(step));
    to->findLoop(w);
    w.path.pop_back();
    return w.loop.empty();
}

double pipeListLength(const PipeList& pipes, const GcGeTol& tol) {
    double sum = 0;
    for (const PCutPipe* p : pipes)
        if (p)
            sum += p->length(tol);
    return sum;
}

// Compares the positions of the end elements, not the curves, so a pipe without elements is never
// found. The first match wins, and index is set only on a hit.
PCutPipe* findPipeAtPoint(const PipeList& pipes, const GcGePoint2d& p, int& index, const GcGeTol& tol) {
    for (size_t i = 0; i < pipes.size(); ++i) {
        const PCutPipe* q = pipes[i];
        if ((q->startElement && q->startElement->position.isEqualTo(p, tol)) ||
            (q->endElement && q->endElement->position.isEqualTo(p, tol)))
            return index = static_cast<int>(i), pipes[i];
    }
    return nullptr;
}

} // namespace drenix
