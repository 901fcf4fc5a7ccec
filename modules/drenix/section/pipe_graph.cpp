#include "modules/drenix/section/pipe_graph.h"

#include "Library16/entities/readers.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/entity_normaliser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <strings.h>
#include <unordered_map>

namespace drenix {

namespace {

bool contains(const PipeList& list, const PCutPipe* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

using Box = PipeGraph::Box;

// The box of a pipe's segments, with its end points (an element's place
// where it has no segments) when `ends`.
Box boxOf(const PCutPipe& p, bool ends) {
    Box b;
    for (const auto& c : p.curves)
        b.take(c->startPoint()), b.take(c->endPoint());
    GcGePoint2d at;
    if (ends && p.startPoint(at))
        b.take(at);
    if (ends && p.endPoint(at))
        b.take(at);
    return b;
}

// The pairs of drawn segments from different lines or polylines whose boxes
// come within `reach` of each other, by a sweep along x.
template <class Visit>
void forNearDrawnPairs(const std::vector<std::unique_ptr<DrawnPipe>>& drawn, double reach, Visit visit) {
    std::vector<std::pair<Box, size_t>> boxes;
    for (size_t k = 0; k < drawn.size(); ++k) {
        Box b;
        b.take(drawn[k]->curve->startPoint()), b.take(drawn[k]->curve->endPoint());
        boxes.emplace_back(b.grown(reach), k);
    }
    if (std::any_of(boxes.begin(), boxes.end(), [](const auto& b) { return b.first.wild; }))
        return;
    std::sort(boxes.begin(), boxes.end(),
              [](const auto& a, const auto& b) { return a.first.x0 < b.first.x0; });
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size() && boxes[j].first.x0 <= boxes[i].first.x1; ++j)
            if (!boxes[i].first.apart(boxes[j].first) &&
                drawn[boxes[i].second]->siblings != drawn[boxes[j].second]->siblings)
                visit(*drawn[std::min(boxes[i].second, boxes[j].second)],
                      *drawn[std::max(boxes[i].second, boxes[j].second)]);
}

// A later segment lying partly over an earlier collinear one keeps only the
// part beyond it: the overlap is one run, not a second pipe beside it. Ends
// closer than twice the link tolerance are a joint, not an overlap.
void trimOverlaps(std::vector<std::unique_ptr<DrawnPipe>>& drawn, const GcGeTol& tol) {
    const double least = 2 * tol.equalPoint();
    forNearDrawnPairs(drawn, tol.equalPoint(), [&](DrawnPipe& first, DrawnPipe& later) {
        GcGeLineSeg2d& a = *first.curve;
        GcGeLineSeg2d& b = *later.curve;
        for (bool fromStart : {true, false}) {
            const GcGePoint2d inside = fromStart ? b.startPoint() : b.endPoint();
            const GcGePoint2d outside = fromStart ? b.endPoint() : b.startPoint();
            if (!a.isOn(inside, tol) || a.isOn(outside, tol))
                continue;
            for (const GcGePoint2d& aEnd : {a.startPoint(), a.endPoint()})
                if (b.isOn(aEnd, tol) && aEnd.distanceTo(inside) > least &&
                    aEnd.distanceTo(outside) > least) {
                    fromStart ? b.set(aEnd, outside) : b.set(outside, aEnd);
                    return;
                }
        }
    });
}

// Whether two pipes leaving a point in the directions `u` and `v` (unit
// vectors) go straight on through it, within a hand's drawing (a thousandth
// of a radian: 0.5 mm off over half a metre).
bool goStraightOn(const GcGeVector2d& u, const GcGeVector2d& v) {
    return u.dotProduct(v) < 0 && std::fabs(u.crossProduct(v)) < 1e-3;
}

// A polyline's vertex where it turns and another drawn pipe meets it is a
// joint as if the polyline were separate lines: its segments there stop
// continuing each other as one drawn run.
void cutPolylinesAtJoints(std::vector<std::unique_ptr<DrawnPipe>>& drawn, const GcGeTol& tol) {
    // Per polyline, the indices of its segments after which it is cut.
    std::map<const std::vector<const GcGeLineSeg2d*>*, std::set<size_t>> cuts;
    // A polyline going straight on through the vertex runs through the joint as one line would.
    auto straightOn = [](const GcGeLineSeg2d& a, const GcGeLineSeg2d& b) {
        const GcGeVector2d u = a.startPoint() - a.endPoint(), v = b.endPoint() - b.startPoint();
        return !u.isZeroLength() && !v.isZeroLength() && goStraightOn(u.normal(), v.normal());
    };
    auto meetAt = [&](const DrawnPipe& poly, const DrawnPipe& other) {
        const auto& sib = *poly.siblings;
        for (size_t k = 0; k + 1 < sib.size(); ++k)
            if (sib[k]->endPoint().isEqualTo(sib[k + 1]->startPoint(), tol) &&
                !straightOn(*sib[k], *sib[k + 1]) && other.curve->isOn(sib[k]->endPoint(), tol))
                cuts[&sib].insert(k);
    };
    forNearDrawnPairs(drawn, tol.equalPoint(), [&](DrawnPipe& x, DrawnPipe& y) {
        if (x.siblings->size() > 1)
            meetAt(x, y);
        if (y.siblings->size() > 1)
            meetAt(y, x);
    });
    for (const auto& [sib, after] : cuts) {
        std::vector<std::shared_ptr<std::vector<const GcGeLineSeg2d*>>> parts(1);
        parts.back() = std::make_shared<std::vector<const GcGeLineSeg2d*>>();
        for (size_t k = 0; k < sib->size(); ++k) {
            parts.back()->push_back((*sib)[k]);
            if (after.count(k))
                parts.push_back(std::make_shared<std::vector<const GcGeLineSeg2d*>>());
        }
        for (const auto& part : parts)
            for (const GcGeLineSeg2d* c : *part)
                for (auto& d : drawn)
                    if (d->curve.get() == c)
                        d->siblings = part;
    }
}

// The direction into the pipe from its start or end.
bool inwardAt(const PCutPipe& p, int end, GcGeVector2d& v, const GcGeTol& tol) {
    return end == PCutPipe::atStart ? p.startDirection(v, tol) : p.endDirection(v, tol);
}

} // namespace

PipeList PipeGraph::ptrs() const {
    PipeList out;
    out.reserve(pipes.size());
    for (const auto& p : pipes)
        out.push_back(p.get());
    return out;
}

DrawnPipe* PipeGraph::findDrawnPipe(const std::vector<const GcGeLineSeg2d*>& curves) const {
    const GcGeTol& tol = doc_.linkTolerance;
    // Coordinates further apart than the tolerance are no match: the distance
    // is measured only for points near each other (every drawn pipe is
    // looked up among all the others).
    const double reach = tol.equalPoint() * (1 + 1e-9);
    auto equal = [&](const GcGePoint2d& p, const GcGePoint2d& q) {
        return !(std::fabs(p.x - q.x) > reach || std::fabs(p.y - q.y) > reach) && p.isEqualTo(q, tol);
    };
    for (const auto& d : drawnPipes) {
        const auto& sib = *d->siblings;
        if (sib.size() != curves.size())
            continue;
        bool same = true;
        for (size_t i = 0; same && i < sib.size(); ++i)
            same = equal(sib[i]->startPoint(), curves[i]->startPoint()) &&
                   equal(sib[i]->endPoint(), curves[i]->endPoint());
        if (same)
            return d.get();
    }
    return nullptr;
}

std::vector<const GcGeLineSeg2d*> PipeGraph::segmentsOfDrawn(const GcGeLineSeg2d* first) const {
    // From the back: the entity just taken in is there, so a whole pick costs no search.
    for (auto d = drawnPipes.rbegin(); first && d != drawnPipes.rend(); ++d)
        if ((*d)->curve.get() == first)
            return *(*d)->siblings;
    return {};
}

const GcGeLineSeg2d* PipeGraph::addDrawnPolyline(const std::vector<GcGePoint2d>& points) {
    std::vector<GcGeLineSeg2d> segs;
    for (size_t i = 1; i < points.size(); ++i)
        segs.emplace_back(points[i - 1], points[i]);
    std::vector<const GcGeLineSeg2d*> view;
    for (const auto& s : segs)
        view.push_back(&s);
    if (DrawnPipe* d = findDrawnPipe(view))
        return d->curve.get();
    auto siblings = std::make_shared<std::vector<const GcGeLineSeg2d*>>();
    const GcGeLineSeg2d* first = nullptr;
    for (const auto& s : segs) {
        auto rec = std::make_unique<DrawnPipe>();
        rec->curve = std::make_unique<GcGeLineSeg2d>(s);
        rec->siblings = siblings;
        siblings->push_back(rec->curve.get());
        if (!first)
            first = rec->curve.get();
        drawnPipes.push_back(std::move(rec));
    }
    return first;
}

const GcGeLineSeg2d* PipeGraph::addDrawnLine(const GcGePoint2d& a, const GcGePoint2d& b) {
    return addDrawnPolyline({a, b});
}

const GcGeLineSeg2d* PipeGraph::addDrawnPipe(const resbuf_16* entity) {
    const char* type = entityTypeOf(entity);
    if (!type)
        return nullptr;
    if (strcasecmp(type, "LINE") == 0) {
        GcGeLineSeg2d seg;
        EntProps2D props;
        if (!readLine2D(seg, entity, &props))
            return nullptr;
        return addDrawnLine(seg.startPoint(), seg.endPoint());
    }
    if (strcasecmp(type, "LWPOLYLINE") == 0) {
        GcGeCompositeCurve2d c;
        EntProps2D props;
        // Drawn under a view's UCS: read where the plan shows it.
        resbuf_16* plan = drenix::polylineInPlan(entity, doc_.exactTolerance.equalPoint());
        const bool readable = readPolyline2D(c, plan ? plan : entity, &props);
        freeResbufList(plan);
        if (!readable)
            return nullptr;
        GcGeVoidPointerArray pieces;
        c.getCurveList(pieces);
        std::vector<const GcGeLineSeg2d*> lines;
        for (int i = 0; i < pieces.length(); ++i) {
            auto* curve = static_cast<const GcGeCurve2d*>(pieces[i]);
            if (curve->isKindOf(GcGe::kLineSeg2d))
                lines.push_back(static_cast<const GcGeLineSeg2d*>(curve));
        }
        if (DrawnPipe* d = findDrawnPipe(lines))
            return d->curve.get();
        // Arcs are left out, so the kept segments need not join: one record each.
        auto siblings = std::make_shared<std::vector<const GcGeLineSeg2d*>>();
        const GcGeLineSeg2d* first = nullptr;
        for (const GcGeLineSeg2d* s : lines) {
            auto rec = std::make_unique<DrawnPipe>();
            rec->curve = std::make_unique<GcGeLineSeg2d>(*s);
            rec->siblings = siblings;
            siblings->push_back(rec->curve.get());
            first = first ? first : rec->curve.get();
            drawnPipes.push_back(std::move(rec));
        }
        return first;
    }
    return nullptr;
}

int PipeGraph::countStackedFixtures() const {
    int n = 0;
    for (const auto& e : doc_.elements)
        if (e->type == 3 && (e->flags & PCutElement::flagSharedPoint))
            ++n;
    return n;
}

void PipeGraph::pipesAtElement(const PCutElement* e, PipeList& out, EndList& kinds) const {
    out.clear(), kinds.clear();
    if (!e)
        return;
    for (const auto& p : pipes) {
        if (p->startElement == e)
            out.push_back(p.get()), kinds.push_back(PCutPipe::atStart);
        if (p->endElement == e)
            out.push_back(p.get()), kinds.push_back(PCutPipe::atEnd);
    }
}

int PipeGraph::indexOf(const PCutPipe* pipe) const {
    for (size_t i = 0; i < pipes.size(); ++i)
        if (pipes[i].get() == pipe)
            return static_cast<int>(i);
    return -1;
}

int PipeGraph::insertPipeAt(int index, std::unique_ptr<PCutPipe> pipe) {
    if (!pipe || indexOf(pipe.get()) >= 0)
        return -1;
    if (pipe->startElement)
        pipe->startElement->setFlags(PCutElement::flagTouched);
    if (pipe->endElement)
        pipe->endElement->setFlags(PCutElement::flagTouched);
    index = std::clamp(index, 0, static_cast<int>(pipes.size()));
    if (extentsKept_)
        extents_.insert(extents_.begin() + index, boxOf(*pipe, false));
    pipes.insert(pipes.begin() + index, std::move(pipe));
    return index;
}

int PipeGraph::addPipe(std::unique_ptr<PCutPipe> pipe) {
    return insertPipeAt(static_cast<int>(pipes.size()), std::move(pipe));
}

bool PipeGraph::pipeFromDrawnCurve(const DrawnPipe& record) {
    const GcGePoint2d a = record.curve->startPoint(), b = record.curve->endPoint();
    PCutElement *s = nullptr, *e = nullptr;
    // Coordinates further apart than the tolerance are no match: the
    // distance is measured only for the elements near an end.
    const double reach = doc_.endTolerance.equalPoint() * (1 + 1e-9);
    auto at = [&](const GcGePoint2d& p, const GcGePoint2d& q) {
        return !(std::fabs(p.x - q.x) > reach || std::fabs(p.y - q.y) > reach) &&
               p.isEqualTo(q, doc_.endTolerance);
    };
    // While the pipes are built, only the elements near either end along x, in their order.
    std::vector<size_t> near;
    if (!elementsByX_.empty()) {
        for (const GcGePoint2d& end : {a, b})
            for (auto it = std::lower_bound(elementsByX_.begin(), elementsByX_.end(),
                                            std::make_pair(end.x - reach, size_t{0}));
                 it != elementsByX_.end() && it->first <= end.x + reach; ++it)
                near.push_back(it->second);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
    }
    const bool all = elementsByX_.empty();
    for (size_t k = 0; k < (all ? doc_.elements.size() : near.size()); ++k) {
        const auto& el = doc_.elements[all ? k : near[k]];
        if (at(el->position, a))
            s = el.get();
        else if (at(el->position, b))
            e = el.get();
        if (s && e)
            break;
    }
    auto pipe = std::make_unique<PCutPipe>();
    pipe->addSources(*record.siblings);
    pipe->addCurve(a, b);
    pipe->startElement = s, pipe->endElement = e;
    std::vector<const PCutPipe*> skip;
    PipeList sl, el;
    EndList sk, ek;
    return splitPipes(std::move(pipe), skip, 0, sl, sk, el, ek, nullptr, nullptr);
}

bool PipeGraph::buildPipes() {
    // The elements by x for the ends' lookups (a scan of them all for every
    // drawn segment grew with the square of the plan). Without a number
    // somewhere, the scan.
    elementsByX_.clear();
    for (size_t k = 0; k < doc_.elements.size(); ++k)
        elementsByX_.emplace_back(doc_.elements[k]->position.x, k);
    if (std::any_of(doc_.elements.begin(), doc_.elements.end(), [](const auto& el) {
            return !std::isfinite(el->position.x) || !std::isfinite(el->position.y);
        }))
        elementsByX_.clear();
    std::sort(elementsByX_.begin(), elementsByX_.end());
    // The pipes' boxes beside them, while they are split against each new one.
    extents_.clear();
    for (const auto& p : pipes)
        extents_.push_back(boxOf(*p, false));
    extentsKept_ = true;
    struct Forget {
        PipeGraph& graph;
        ~Forget() {
            graph.elementsByX_.clear();
            graph.extents_.clear();
            graph.extentsKept_ = false;
        }
    } forget{*this};
    trimOverlaps(drawnPipes, doc_.linkTolerance);
    cutPolylinesAtJoints(drawnPipes, doc_.linkTolerance);
    bool took = true;
    while (!drawnPipes.empty() && took) {
        took = false;
        for (size_t i = 0; i < drawnPipes.size(); ++i)
            if (pipeFromDrawnCurve(*drawnPipes[i])) {
                usedDrawn_.push_back(std::move(drawnPipes[i]));
                drawnPipes.erase(drawnPipes.begin() + static_cast<long>(i));
                took = true;
                break;
            }
        int bad;
        checkPipeLinks(bad);
    }
    return true;
}

void PipeGraph::replaceSplitLinks(const PCutPipe* old, PCutPipe* first, PCutPipe* second) {
    for (const auto& p : pipes)
        p->replaceSplitLink(old, first, second, GcGeContext::gTol);
}

// `skip` holds the pipes made from pieces of the same drawn segment, by
// identity: positions would move as split pipes are replaced in the list.
bool PipeGraph::splitPipes(std::unique_ptr<PCutPipe> n, std::vector<const PCutPipe*>& skip, int depth,
                           PipeList& s, EndList& sk, PipeList& e, EndList& ek, PipeList* r, EndList* rk) {
    const GcGeTol& tol = doc_.linkTolerance;
    // A pipe whose segments keep clear of the new pipe's box cannot meet it
    // (crossWith would find no meeting): passed over without the geometry.
    const Box reach = boxOf(*n, true).grown(4 * tol.equalPoint());
    for (size_t i = 0; i < pipes.size(); ++i) {
        PCutPipe* p = pipes[i].get();
        if (reach.apart(extentsKept_ ? extents_[i] : boxOf(*p, false)) || p == n.get() ||
            std::find(skip.begin(), skip.end(), p) != skip.end())
            continue;
        GcGePoint2d point;
        std::unique_ptr<PCutPipe> firstN, secondN;
        if (p->crossWith(*n, point, firstN, secondN, tol) != 0)
            continue;
        const bool splitN = firstN && secondN;
        PipeList m;
        EndList mk;
        if (splitN) {
            firstN->endLinks.clear();
            secondN->startLinks.clear();
        }
        PipeList& target = splitN ? m : firstN ? e : s;
        EndList& targetKinds = splitN ? mk : firstN ? ek : sk;
        std::unique_ptr<PCutPipe> firstP, secondP;
        if (p->splitAt(point, firstP, secondP, tol)) {
            if (firstP && secondP) {
                std::unique_ptr<PCutPipe> old = std::move(pipes[i]);
                pipes.erase(pipes.begin() + static_cast<long>(i));
                if (extentsKept_)
                    extents_.erase(extents_.begin() + static_cast<long>(i));
                PCutPipe* f = firstP.get();
                PCutPipe* sc = secondP.get();
                replaceSplitLinks(old.get(), f, sc);
                // The pieces link each other; other pipes' links went to the piece that touches them.
                old.reset();
                insertPipeAt(static_cast<int>(i), std::move(secondP));
                insertPipeAt(static_cast<int>(i), std::move(firstP));
                ++i;
                target.push_back(f), targetKinds.push_back(PCutPipe::atEnd);
                target.push_back(sc), targetKinds.push_back(PCutPipe::atStart);
            } else if (firstP) {
                target.push_back(p), targetKinds.push_back(PCutPipe::atEnd);
            } else {
                target.push_back(p), targetKinds.push_back(PCutPipe::atStart);
            }
        }
        if (splitN) {
            n.reset();
            bool a = splitPipes(std::move(firstN), skip, depth + 1, s, sk, m, mk, &m, &mk);
            bool b = splitPipes(std::move(secondN), skip, depth + 1, m, mk, e, ek, r, rk);
            return a || b;
        }
    }
    if (depth == 0 && !n->startElement && !n->endElement && s.empty() && e.empty())
        return false;
    PCutPipe* np = n.get();
    for (size_t k = 0; k < e.size(); ++k)
        e[k]->link(ek[k], np), np->linkAtEnd(e[k]);
    for (size_t k = 0; k < s.size(); ++k)
        s[k]->link(sk[k], np), np->linkAtStart(s[k]);
    skip.push_back(np);
    PipeList at;
    EndList kinds;
    pipesAtElement(np->startElement, at, kinds);
    for (size_t k = 0; k < at.size(); ++k)
        at[k]->link(kinds[k], np), np->linkAtStart(at[k]);
    pipesAtElement(np->endElement, at, kinds);
    for (size_t k = 0; k < at.size(); ++k)
        at[k]->link(kinds[k], np), np->linkAtEnd(at[k]);
    addPipe(std::move(n));
    if (r)
        r->push_back(np), rk->push_back(PCutPipe::atEnd);
    return true;
}

bool PipeGraph::mergeContinuingPipes() {
    const GcGeTol& tol = doc_.linkTolerance;
    int stablePasses = 0;
    while (stablePasses < 2) {
        const size_t before = pipes.size();
        for (size_t i = 0; i < pipes.size(); ++i) {
            PCutPipe* p = pipes[i].get();
            PCutPipe* q = nullptr;
            int endA = 0, endQ = 0, detach = 1;
            for (int end : {PCutPipe::atStart, PCutPipe::atEnd}) {
                if (end == PCutPipe::atStart ? !p->startIsOpen() : !p->endIsOpen())
                    continue;
                const PipeList& links = end == PCutPipe::atStart ? p->startLinks : p->endLinks;
                PipeList cand;
                for (PCutPipe* c : links)
                    if ((c->startIsOpen() && contains(c->startLinks, p)) ||
                        (c->endIsOpen() && contains(c->endLinks, p)))
                        cand.push_back(c);
                // Pipe ends at one point are a junction: one pipe goes on from
                // another there only where no third pipe meets the point.
                const bool alone =
                    cand.size() == 1 && std::all_of(links.begin(), links.end(),
                                                    [&](const PCutPipe* c) { return c == cand.front(); });
                if (alone) {
                    int qe;
                    if (cand.front()->findLinkEnd(p, end, qe)) {
                        q = cand.front(), endA = end, endQ = qe, detach = 0;
                        break;
                    }
                    continue;
                }
                PipeList cont;
                for (PCutPipe* c : cand)
                    if (p->continuesAt(*c, tol))
                        cont.push_back(c);
                // Pieces drawn apart that go straight on through a joint where
                // every pipe ends are one run, as one line drawn through it
                // would be: the run does not turn into a branch because it was
                // drawn in two strokes. Where the joint has two such pairs (a
                // cross of four ends), the run is the pair that comes from the
                // stand mark; of the other pair neither is.
                const PCutElement* other = end == PCutPipe::atStart ? p->endElement : p->startElement;
                const bool allEnd = std::all_of(links.begin(), links.end(),
                                                [&](const PCutPipe* c) { return contains(cand, c); });
                if (cont.empty() && allEnd) {
                    std::vector<std::pair<PCutPipe*, GcGeVector2d>> at;
                    GcGeVector2d u;
                    if (inwardAt(*p, end, u, tol))
                        at.emplace_back(p, u);
                    for (PCutPipe* c : cand)
                        if (inwardAt(*c, contains(c->startLinks, p) ? PCutPipe::atStart : PCutPipe::atEnd, u,
                                     tol))
                            at.emplace_back(c, u);
                    int pairs = 0;
                    PCutPipe* partner = nullptr;
                    for (size_t a = 0; a < at.size(); ++a)
                        for (size_t b = a + 1; b < at.size(); ++b)
                            if (goStraightOn(at[a].second, at[b].second)) {
                                ++pairs;
                                if (at[a].first == p)
                                    partner = at[b].first;
                            }
                    if (partner && (pairs == 1 || (other && other->type == 1)))
                        cont.push_back(partner);
                }
                detach = 1;
                if (cont.size() != 1 && other && other->type == 1) {
                    const bool opts = stablePasses != 0;
                    PipeList path;
                    EndList ends;
                    cont.clear();
                    const int from = end == PCutPipe::atStart ? PCutPipe::atEnd : PCutPipe::atStart;
                    if (p->pickContinuation(from, opts ? 3 : 1, opts, opts, path, ends, tol)) {
                        if (!path.empty() && path.front() == p)
                            path.erase(path.begin());
                        cont = path;
                    }
                    detach = 0;
                }
                if (cont.size() == 1) {
                    q = cont.front(), endA = end;
                    endQ = contains(q->startLinks, p) ? PCutPipe::atStart : PCutPipe::atEnd;
                    break;
                }
            }
            if (!q)
                continue;
            // Two pipes that meet at both ends are a ring: one pipe made of them
            // would have no end links and no loop check could see it.
            const PipeList& other = endA == PCutPipe::atStart ? p->endLinks : p->startLinks;
            if (q == p || contains(other, q))
                return false;
            if (!p->mergeWith(endA, q, endQ, detach, tol, doc_.endTolerance))
                continue;
            const int qi = indexOf(q);
            std::unique_ptr<PCutPipe> gone = std::move(pipes[static_cast<size_t>(qi)]);
            pipes.erase(pipes.begin() + qi);
            for (const auto& x : pipes)
                x->relink(q, p);
            break;
        }
        if (pipes.size() == before)
            ++stablePasses;
    }
    return true;
}

bool PipeGraph::hasRing() const {
    // The pipes as built, end to end: their ends meeting at a point are one
    // node, except where two drawn runs only cross (four open ends, two
    // straight pairs, no drawn segment ending there), which stay two; a pipe
    // whose two nodes are already joined closes a ring (union-find over the
    // nodes).
    struct End {
        GcGePoint2d at;
        GcGeVector2d dir;
        bool open;
        size_t node = 0;
    };
    std::vector<End> ends; // pipe i's start at 2i, its end at 2i + 1
    for (const auto& p : pipes) {
        End a{}, b{};
        if (!p->startPoint(a.at) || !p->endPoint(b.at) || !p->startDirection(a.dir, doc_.linkTolerance) ||
            !p->endDirection(b.dir, doc_.linkTolerance))
            a.at = b.at = GcGePoint2d(), a.dir = b.dir = GcGeVector2d(); // no geometry: a node of its own
        a.open = p->startIsOpen(), b.open = p->endIsOpen();
        ends.push_back(a), ends.push_back(b);
    }
    auto parallel = [](const GcGeVector2d& u, const GcGeVector2d& v) {
        return !u.isZeroLength() && !v.isZeroLength() &&
               std::fabs(u.normal().crossProduct(v.normal())) < 1e-6;
    };
    size_t nodes = 0;
    std::vector<bool> done(ends.size(), false);
    // The ends by x: only those within the tolerance along x can be at one
    // point (a scan of every end against every other grew with the square of the pipes).
    const bool finite = std::all_of(ends.begin(), ends.end(), [](const End& e) {
        return std::isfinite(e.at.x) && std::isfinite(e.at.y);
    });
    std::vector<std::pair<double, size_t>> byX;
    for (size_t k = 0; finite && k < ends.size(); ++k)
        byX.emplace_back(ends[k].at.x, k);
    std::sort(byX.begin(), byX.end());
    const double reach = doc_.linkTolerance.equalPoint() * (1 + 1e-9);
    for (size_t i = 0; i < ends.size(); ++i) {
        if (done[i])
            continue;
        auto meets = [&](size_t k) {
            return !done[k] &&
                   (ends[k].dir.isZeroLength() ? k == i
                                               : ends[k].at.isEqualTo(ends[i].at, doc_.linkTolerance));
        };
        std::vector<size_t> here;
        if (finite) {
            const auto from =
                std::lower_bound(byX.begin(), byX.end(), std::make_pair(ends[i].at.x - reach, size_t{0}));
            for (auto it = from; it != byX.end() && it->first <= ends[i].at.x + reach; ++it)
                if (it->second >= i && meets(it->second))
                    here.push_back(it->second);
            std::sort(here.begin(), here.end());
        } else {
            for (size_t k = i; k < ends.size(); ++k)
                if (meets(k))
                    here.push_back(k);
        }
        for (size_t k : here)
            done[k] = true;
        const size_t node = nodes++;
        for (size_t k : here)
            ends[k].node = node;
        auto drawnEndHere = [&](size_t k) {
            for (const GcGeLineSeg2d* c : pipes[k / 2]->sources)
                if (c->startPoint().isEqualTo(ends[k].at, doc_.linkTolerance) ||
                    c->endPoint().isEqualTo(ends[k].at, doc_.linkTolerance))
                    return true;
            return false;
        };
        if (here.size() != 4 ||
            std::any_of(here.begin(), here.end(), [&](size_t k) { return !ends[k].open || drawnEndHere(k); }))
            continue;
        // A crossing: the end parallel to the first, with it, apart from the other two.
        for (size_t m = 1; m < 4; ++m) {
            std::vector<size_t> rest;
            for (size_t n = 1; n < 4; ++n)
                if (n != m)
                    rest.push_back(here[n]);
            if (parallel(ends[here[0]].dir, ends[here[m]].dir) &&
                parallel(ends[rest[0]].dir, ends[rest[1]].dir) &&
                !parallel(ends[here[0]].dir, ends[rest[0]].dir)) {
                const size_t other = nodes++;
                for (size_t k : rest)
                    ends[k].node = other;
                break;
            }
        }
    }
    std::vector<size_t> parent(nodes);
    for (size_t i = 0; i < nodes; ++i)
        parent[i] = i;
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        const size_t ra = root(ends[i].node), rb = root(ends[i + 1].node);
        if (ra == rb)
            return true;
        parent[ra] = rb;
    }
    return false;
}

bool PipeGraph::checkForLoops(LoopWalk& walk) {
    walk.reset();
    for (const auto& p : pipes)
        if (!contains(walk.visited, p.get()) && !p->findLoop(walk))
            return false;
    return true;
}

void PipeGraph::addLoneElements() {
    std::vector<std::unique_ptr<PCutPipe>> lone;
    PipeList loneView;
    for (const auto& e : doc_.elements) {
        if (e->flags & PCutElement::flagTouched)
            continue;
        auto z = std::make_unique<PCutPipe>();
        z->startElement = z->endElement = e.get();
        int index;
        if (PCutPipe* l = findPipeAtPoint(loneView, e->position, index, doc_.linkTolerance)) {
            for (PCutPipe* a : PipeList(l->alongLinks))
                z->linkAlong(a), a->linkAlong(z.get());
            z->linkAlong(l), l->linkAlong(z.get());
        }
        loneView.push_back(z.get());
        lone.push_back(std::move(z));
    }
    for (auto& z : lone)
        addPipe(std::move(z));
}

bool PipeGraph::checkPipeLinks(int& index) const {
    for (size_t i = 0; i < pipes.size(); ++i)
        for (const PipeList* l : {&pipes[i]->startLinks, &pipes[i]->endLinks, &pipes[i]->alongLinks})
            for (const PCutPipe* x : *l)
                if (indexOf(x) < 0)
                    return index = static_cast<int>(i), false;
    return true;
}

PCutFloor* PipeGraph::floorOfPipe(const PCutPipe* pipe) const {
    auto floorName = [](const PCutElement* e) -> const char* {
        return e && e->type == 1 ? static_cast<const PCutStandMark*>(e)->floorName.c_str() : nullptr;
    };
    const char* a = floorName(pipe->startElement);
    const char* b = floorName(pipe->endElement);
    for (PCutFloor& f : doc_.floors)
        if ((a && compareStoreys(f.name.c_str(), a) == 0) || (b && compareStoreys(f.name.c_str(), b) == 0))
            return &f;
    return nullptr;
}

void PipeGraph::groupNetworks() {
    // Each network is offered the remaining pipes in order, the offering
    // starting again from the first after every take (a pipe may become
    // takeable once another is in), until a whole pass takes nothing. Which
    // pipe a network takes next depends only on what it holds: the first
    // remaining pipe it would take. So each pipe's answer is kept, and only
    // the answers a take can change are asked again: those of the pipes the
    // taken one holds in its links (their holding group), and, when it
    // brings a stand label new to the network, those of the pipes with that
    // label. Asking every pipe again after every take grew with the square
    // of the pipes (a 40-storey plan spent a third of its model there).
    const PipeList all = ptrs();
    const size_t n = all.size();
    std::unordered_map<const PCutPipe*, size_t> at;
    for (size_t i = 0; i < n; ++i)
        at.emplace(all[i], i);
    // Each pipe's floor once (the floor of each pair of names once: every
    // floor's name is compared with them); the pipes that hold each pipe in their links.
    std::vector<PCutFloor*> floorOf(n);
    std::map<std::pair<std::optional<std::string>, std::optional<std::string>>, PCutFloor*> floorOfNames;
    auto floorName = [](const PCutElement* e) -> std::optional<std::string> {
        if (e && e->type == 1)
            return static_cast<const PCutStandMark*>(e)->floorName;
        return std::nullopt;
    };
    std::vector<std::vector<size_t>> heldBy(n);
    for (size_t i = 0; i < n; ++i) {
        const auto names = std::make_pair(floorName(all[i]->startElement), floorName(all[i]->endElement));
        const auto known = floorOfNames.find(names);
        floorOf[i] = known != floorOfNames.end()
                         ? known->second
                         : floorOfNames.emplace(names, floorOfPipe(all[i])).first->second;
        for (const PipeList* l : {&all[i]->startLinks, &all[i]->alongLinks, &all[i]->endLinks})
            for (const PCutPipe* x : *l)
                if (auto it = at.find(x);
                    it != at.end() && (heldBy[it->second].empty() || heldBy[it->second].back() != i))
                    heldBy[it->second].push_back(i);
    }
    auto sameLabel = [](const char* a, const char* b) { return hasText(a) && compareNumericText(a, b) == 0; };
    std::vector<char> taken(n, 0);
    bool tookAny = true;
    while (tookAny) {
        auto net = std::make_unique<PCutNetwork>();
        tookAny = false;
        std::vector<int> groupOf(n, -1); // the pipe's group in this network
        std::vector<const char*> labels; // the stand labels the network holds
        auto sharesLabel = [&](size_t i) {
            for (const char* l : labels)
                if (sameLabel(all[i]->startStandLabel(), l) || sameLabel(all[i]->endStandLabel(), l))
                    return true;
            return false;
        };
        // The first group that holds the pipe in a pipe's links, as tryAddPipe finds it.
        auto holder = [&](size_t i) {
            int h = -1;
            for (size_t q : heldBy[i])
                if (groupOf[q] >= 0 && (h < 0 || groupOf[q] < h))
                    h = groupOf[q];
            return h;
        };
        // PCutNetwork::tryAddPipe's answer, without its scans.
        auto takes = [&](size_t i) {
            const int h = holder(i);
            if (!floorOf[i])
                return h >= 0;
            if (net->groups.empty())
                return true;
            if (h >= 0)
                return net->groups[static_cast<size_t>(h)].get() == net->groupOfFloor(floorOf[i]);
            return sharesLabel(i);
        };
        std::set<size_t> takeable;
        auto ask = [&](size_t i) {
            if (taken[i] || !takes(i))
                takeable.erase(i);
            else
                takeable.insert(i);
        };
        for (size_t i = 0; i < n; ++i)
            ask(i);
        while (!takeable.empty()) {
            const size_t i = *takeable.begin();
            const bool first = net->groups.empty();
            const int h = holder(i);
            int g = h;
            if (floorOf[i] && h < 0)
                net->addToFloorGroup(all[i], floorOf[i], &g);
            else
                net->groups[static_cast<size_t>(h)]->pipes.push_back(all[i]);
            groupOf[i] = g;
            taken[i] = 1;
            takeable.erase(i);
            tookAny = true;
            std::vector<const char*> fresh;
            for (const char* l : {all[i]->startStandLabel(), all[i]->endStandLabel()})
                if (hasText(l) && std::none_of(labels.begin(), labels.end(),
                                               [&](const char* k) { return sameLabel(l, k); })) {
                    labels.push_back(l);
                    fresh.push_back(l);
                }
            if (first || !fresh.empty()) {
                for (size_t k = 0; k < n; ++k)
                    if (!taken[k] && (first || std::any_of(fresh.begin(), fresh.end(), [&](const char* l) {
                                          return sameLabel(all[k]->startStandLabel(), l) ||
                                                 sameLabel(all[k]->endStandLabel(), l);
                                      })))
                        ask(k);
            }
            for (const PipeList* l : {&all[i]->startLinks, &all[i]->alongLinks, &all[i]->endLinks})
                for (const PCutPipe* x : *l)
                    if (auto it = at.find(x); it != at.end())
                        ask(it->second);
        }
        if (tookAny) {
            net->sortGroups();
            networks.push_back(std::move(net));
        }
    }
}

AdoptPipe PipeGraph::adopter() {
    return [this](std::unique_ptr<PCutPipe> p) {
        PCutPipe* raw = p.get();
        addPipe(std::move(p));
        return raw;
    };
}

void PipeGraph::linkNetworkElements() {
    for (auto& n : networks)
        n->linkElements(adopter(), doc_.linkTolerance);
}

void PipeGraph::buildTrees() {
    TreeContext ctx;
    ctx.linkTolerance = doc_.linkTolerance;
    ctx.xAxis = doc_.xAxis;
    ctx.adopt = adopter();
    ctx.document = &doc_;
    for (auto& n : networks)
        n->buildBranchTree(ctx);
}

bool PipeGraph::hasTree() const {
    return std::any_of(networks.begin(), networks.end(), [](const auto& n) { return n->tree != nullptr; });
}

bool PipeGraph::assemble(LoopWalk& walk) {
    buildPipes();
    // A loop is refused as drawn; merging must not hide one either.
    if (hasRing()) {
        checkForLoops(walk); // the pipes of one loop, for whoever shows it
        return false;
    }
    if (!mergeContinuingPipes() || !checkForLoops(walk))
        return false;
    addLoneElements();
    int bad;
    checkPipeLinks(bad);
    groupNetworks();
    linkNetworkElements();
    buildTrees();
    return true;
}

// The network trees and their connections.
bool PipeGraph::networkOfTree(const PCutBranch* branch) const {
    if (!branch)
        return false;
    for (const auto& network : networks)
        if (network->tree.get() == branch)
            return true;
    return false;
}

PCutConnection* PipeGraph::findConnectionFor(const GcGeLineSeg2d* curve) const {
    for (const auto& network : networks)
        if (network->tree)
            if (PCutConnection* hit = network->tree->findConnectionFor(curve))
                return hit;
    return nullptr;
}

bool PipeGraph::checkConnections(std::vector<PCutFloor*>& floors, std::vector<PCutFixture*>& fixtures) const {
    bool ok = true;
    for (const auto& network : networks)
        if (network->tree && !network->tree->checkConnections(floors, fixtures, doc_))
            ok = false;
    return ok;
}

bool PipeGraph::hasConnections() const {
    for (const auto& network : networks)
        if (network->tree && network->tree->hasConnections())
            return true;
    return false;
}

} // namespace drenix
