/*
 * Gathers linked pipes into one network with a group of pipes per floor, gives each pipe a stack
 * or connection role, and turns the result into a tree of branches. Pipes enter through
 * tryAddPipe; linkElements then sets the roles, sortGroups puts the floors in order, and
 * buildBranchTree climbs from the first group to the last. That order matters, because the tree
 * builder looks for its stack among pipes marked roleStack and takes the next group to be the next
 * floor. Groups hold plain pipe pointers, and stub pipes made on the way are handed to the adopt
 * callback, whose returned pointer goes into the group. Extents are measured from the finished
 * tree.
 */
#include "modules/drenix/riser/pcut_network.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace drenix {

namespace {

bool sameLabel(const char* a, const char* b) {
    // Without the text check two unlabelled stands would count as sharing a label, and unrelated
    // pipes would be joined.
    return hasText(a) && compareNumericText(a, b) == 0;
}

// One classification table entry: an element and the group's pipes ending at it.
struct ElementPipes {
    PCutElement* element;
    PipeList pipes;
};

using Table = std::vector<ElementPipes>;

// Elements are matched by address and keep the order in which they were first seen; a pipe is
// listed at most once per element.
void enter(Table& table, PCutElement* e, PCutPipe* p) {
    auto it = std::find_if(table.begin(), table.end(), [&](const ElementPipes& x) { return x.element == e; });
    if (it == table.end())
        table.push_back({e, {p}});
    else if (std::find(it->pipes.begin(), it->pipes.end(), p) == it->pipes.end())
        it->pipes.push_back(p);
}

void enterEnd(Table& stands, Table& fixtures, PCutElement* e, PCutPipe* p) {
    if (!e)
        return;
    if (e->type == 1)
        enter(stands, e, p);
    else if (e->type == 3)
        enter(fixtures, e, p);
}

} // namespace

// Compares floors by address, not by name. The index is written only on a hit, so callers must not
// read it after a null result.
FloorGroup* PCutNetwork::groupOfFloor(const PCutFloor* floor, int* index) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->floor == floor) {
            if (index)
                *index = static_cast<int>(i);
            return groups[i].get();
        }
    return nullptr;
}

// A new floor's group goes at the back whatever its storey, so the groups stay in order of arrival
// until sortGroups runs, and an index handed out here can be stale after that.
FloorGroup* PCutNetwork::addToFloorGroup(PCutPipe* pipe, PCutFloor* floor, int* index) {
    FloorGroup* g = groupOfFloor(floor, index);
    if (!g) {
        groups.push_back(std::make_unique<FloorGroup>());
        g = groups.back().get();
        g->floor = floor;
        if (index)
            *index = static_cast<int>(groups.size()) - 1;
    }
    g->pipes.push_back(pipe);
    return g;
}

// Tries both ends of the pipe against both ends of each group pipe. If both labels of the pipe
// match the same group pipe, the start label wins. The returned text is the pipe's own label, not
// the group's, so it lives as long as the pipe's label does.
const char* sharedStandLabel(const FloorGroup& group, const PCutPipe* pipe, int* index) {
    const char* a = pipe->startStandLabel();
    const char* b = pipe->endStandLabel();
    for (size_t i = 0; i < group.pipes.size(); ++i) {
        const char* gs = group.pipes[i]->startStandLabel();
        const char* ge = group.pipes[i]->endStandLabel();
        const char* hit = (sameLabel(a, gs) || sameLabel(a, ge))   ? a
                          : (sameLabel(b, gs) || sameLabel(b, ge)) ? b
                                                                   : nullptr;
        if (hit) {
            if (index)
                *index = static_cast<int>(i);
            return hit;
        }
    }
    return nullptr;
}

// The first matching group wins, and pipeIndex counts within that group. Both indexes stay
// untouched when nothing matches.
const char* PCutNetwork::findSharedLabel(const PCutPipe* pipe, int* groupIndex, int* pipeIndex) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (const char* l = sharedStandLabel(*groups[i], pipe, pipeIndex)) {
            if (groupIndex)
                *groupIndex = static_cast<int>(i);
            return l;
        }
    return nullptr;
}

bool groupHolderOf(const FloorGroup& group, const PCutPipe* pipe, int* index, LinkPlace& place) {
    for (size_t i = 0; i < group.pipes.size(); ++i)
        if (group.pipes[i]->linkKindOf(pipe, place)) {
            if (index)
                *index = static_cast<int>(i);
            return true;
        }
    return false;
}

// Decides whether a pipe belongs to this network; a false result leaves the groups unchanged. A
// direct link to a pipe already held is looked for first, and a shared stand label counts only
// when there is no such link. The first pipe with a floor is taken without either, since it seeds
// the network. A pipe without a floor can join only through a link and takes the floor group of
// the pipe it is linked to.
bool PCutNetwork::tryAddPipe(PCutPipe* pipe, PCutFloor* floor) {
    FloorGroup* holder = nullptr;
    LinkPlace place;
    for (auto& g : groups)
        if (groupHolderOf(*g, pipe, nullptr, place)) {
            holder = g.get();
            break;
        }
    if (!floor) {
        if (!holder)
            return false;
        holder->pipes.push_back(pipe);
        return true;
    }
    if (groups.empty()) {
        addToFloorGroup(pipe, floor);
        return true;
    }
    if (holder) {
        // A linked pipe must lie on its holder's floor. If its floor has no group yet, the lookup
        // gives null, which differs from the holder, so the pipe is refused and no group is
        // created.
        if (holder != groupOfFloor(floor))
            return false;
        holder->pipes.push_back(pipe);
        return true;
    }
    if (!findSharedLabel(pipe))
        return false;
    addToFloorGroup(pipe, floor);
    return true;
}

// Settles roles from the clearest case to the weakest: both ends of type 1 make a stack pipe, both
// of type 3 a connection. Pipes with other ends go into two tables and are decided by path
// searches, then by stubs. The order counts, as the fixture step may overrule a stack role set
// just before it, and the last loop turns whatever is still roleNew into a connection.
void classifyGroup(FloorGroup& group, const AdoptPipe& adopt, const GcGeTol& tol) {
    Table stands, fixtures;
    for (PCutPipe* p : group.pipes) {
        const int s = p->startElementType(), e = p->endElementType();
        if (s == 1 && e == 1) {
            p->role = PCutPipe::roleStack;
            continue;
        }
        if (s == 3 && e == 3) {
            p->role = PCutPipe::roleConnection;
            continue;
        }
        enterEnd(stands, fixtures, p->startElement, p);
        enterEnd(stands, fixtures, p->endElement, p);
    }
    // Stand marks joined by one pipe.
    for (size_t i = 0; i < stands.size();) {
        bool removed = false;
        for (PCutPipe* p : PipeList(stands[i].pipes)) {
            // Throughout this code 1 stands for a pipe's start and 4 for its end; 0 here means the
            // pipe does not touch the element.
            int entry = p->startElement == stands[i].element ? 1 : p->endElement == stands[i].element ? 4 : 0;
            if (!entry)
                continue;
            PipeList path;
            EndList ends;
            if (!p->firstPathTo(entry, 1, path, ends, tol) || path.size() != 1)
                continue;
            p->role = PCutPipe::roleStack;
            PCutElement* far = entry == 1 ? p->endElement : p->startElement;
            // Both marks leave the table once one pipe joins them, otherwise each would get a stub
            // below. The loop index is not advanced after a removal, because the next entry has
            // moved into its place.
            stands.erase(stands.begin() + static_cast<long>(i));
            auto it = std::find_if(stands.begin(), stands.end(),
                                   [&](const ElementPipes& x) { return x.element == far; });
            if (far && it != stands.end()) {
                // Keeps i on the next unvisited entry when the far mark sat before it. With i = 2
                // and the far mark at 0, the old entry 3 first drops to 2 and then to 1, and i
                // follows to 1.
                if (it - stands.begin() < static_cast<long>(i))
                    --i;
                stands.erase(it);
            }
            removed = true;
            break;
        }
        if (!removed)
            ++i;
    }
    // Fixtures on a stack pipe. Only the pipe leaves the stand-mark table:
    // the other stand marks still get their stubs below.
    for (ElementPipes& f : fixtures)
        for (PCutPipe* p : f.pipes) {
            int entry = p->startElement == f.element ? 1 : p->endElement == f.element ? 4 : 0;
            if (!entry)
                continue;
            PipeList path;
            EndList ends;
            if (!p->firstPathToLinked(entry, 1, path, ends, tol) || path.size() != 1)
                continue;
            p->role = PCutPipe::roleConnection;
            // A stand mark left without pipes is dropped too, so that the stub loop does not make
            // a stub with nothing linked to it.
            for (ElementPipes& s : stands)
                s.pipes.erase(std::remove(s.pipes.begin(), s.pipes.end(), p), s.pipes.end());
            stands.erase(std::remove_if(stands.begin(), stands.end(),
                                        [](const ElementPipes& s) { return s.pipes.empty(); }),
                         stands.end());
            break;
        }
    // Stubs for the stand marks left.
    for (ElementPipes& s : stands) {
        // The stub has the same element at both ends and stands in for a stack pipe at this mark.
        // Links are set in both directions, from the pipe's touching end to the stub and from the
        // stub along the pipe.
        auto z = std::make_unique<PCutPipe>();
        z->role = PCutPipe::roleStack;
        z->startElement = z->endElement = s.element;
        for (PCutPipe* p : s.pipes) {
            if (p->startElement == s.element)
                p->linkAtStart(z.get()), z->linkAlong(p);
            if (p->endElement == s.element)
                p->linkAtEnd(z.get()), z->linkAlong(p);
        }
        group.pipes.push_back(adopt(std::move(z)));
    }
    for (PCutPipe* p : group.pipes)
        if (p->role == PCutPipe::roleNew)
            p->role = PCutPipe::roleConnection;
}

void PCutNetwork::linkElements(const AdoptPipe& adopt, const GcGeTol& tol) {
    for (auto& g : groups)
        classifyGroup(*g, adopt, tol);
}

// Groups without a floor compare as equal to everything, and the stable sort leaves equal groups
// in the order they already had. If either order is zero or below, the storey names decide.
int compareFloorGroups(const FloorGroup* a, const FloorGroup* b) {
    if (!a || !b || !a->floor || !b->floor)
        return 0;
    // The document's floor order when both floors have one.
    if (a->floor->order > 0 && b->floor->order > 0)
        return a->floor->order < b->floor->order ? -1 : a->floor->order > b->floor->order ? 1 : 0;
    return compareStoreys(a->floor->name.c_str(), b->floor->name.c_str());
}

void PCutNetwork::sortGroups() {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return compareFloorGroups(a.get(), b.get()) < 0; });
}

} // namespace drenix

namespace drenix {

namespace {

// The type check guards the downcast: only elements of type 1 are treated as stand marks. Any end
// code other than 1 reads the end element.
PCutStandMark* standAt(const PCutPipe* p, int end) {
    PCutElement* e = end == 1 ? p->startElement : p->endElement;
    return e && e->type == 1 ? static_cast<PCutStandMark*>(e) : nullptr;
}

bool kindOneOrThree(const PCutStandMark* m) {
    return m && (m->kind == 1 || m->kind == 3);
}

std::unique_ptr<PCutBranchSegment> segmentOf(PCutFloor* floor, PipeList path, EndList ends) {
    auto s = std::make_unique<PCutBranchSegment>();
    s->floor = floor, s->pipes = std::move(path), s->orientations = std::move(ends);
    return s;
}

// Relies on the list being sorted, with secondary stubs after real pipes, and looks only behind
// the chosen entry, so that entry is never returned as its own stub.
PCutPipe* secondaryAfter(const std::vector<StackCandidate>& list, size_t chosen) {
    for (size_t i = chosen + 1; i < list.size(); ++i)
        if (list[i].secondary)
            return list[i].pipe;
    return nullptr;
}

} // namespace

// Has to run before rankStartPipe sees the pipe, since the ranking reads stackOffset. With a
// single floor there is no group above, and the offsets stay as they were.
void measureStandOffsets(PCutPipe& pipe, const FloorGroup* group, const GcGeVector2d& xAxis) {
    if (!group)
        return;
    for (int end : {1, 4}) {
        if (PCutStandMark* m = standAt(&pipe, end))
            m->updateStackOffset(group, xAxis);
    }
}

// Keeps the best start at the front, with ends holding the matching end code at the same position,
// so both lists must change together. The lower label wins; for equal labels the larger stack
// offset wins; and if the offsets agree within the tolerance, the newcomer wins only when it joins
// the same stand. A pipe that loses is not stored at all.
void rankStartPipe(PipeList& candidates, EndList& ends, PCutPipe* pipe, const GcGeTol& tol) {
    if (std::find(candidates.begin(), candidates.end(), pipe) != candidates.end())
        return;
    const char* bestLabel = nullptr;
    double bestOffset = -1.0;
    if (!candidates.empty())
        if (const PCutStandMark* m = standAt(candidates.front(), ends.front())) {
            bestLabel = m->label.c_str();
            bestOffset = m->stackOffset;
        }
    auto preferred = [&](const PCutStandMark* m) {
        if (!bestLabel)
            return true;
        const int c = compareNumericText(m->label.c_str(), bestLabel);
        if (c != 0)
            return c < 0;
        if (std::fabs(m->stackOffset - bestOffset) < tol.equalPoint())
            return pipe->joinsSameStand();
        return m->stackOffset > bestOffset;
    };
    bool startPreferred = false;
    size_t startLinks = 0;
    if (const PCutStandMark* m = standAt(pipe, 1); kindOneOrThree(m) && preferred(m)) {
        candidates.insert(candidates.begin(), pipe), ends.insert(ends.begin(), 1);
        bestLabel = m->label.c_str(), bestOffset = m->stackOffset;
        startPreferred = true, startLinks = pipe->startLinks.size();
    }
    // By now the best label and offset may be those of this pipe's own start, so the end has to
    // beat it. It also loses when it has fewer links: with 3 links at the start and 1 at the end,
    // the start stays in front. A start without links does not hold the end back.
    if (const PCutStandMark* m = standAt(pipe, 4);
        kindOneOrThree(m) && preferred(m) &&
        !(startPreferred && startLinks && pipe->endLinks.size() < startLinks))
        candidates.insert(candidates.begin(), pipe), ends.insert(ends.begin(), 4);
}

// Accepts only an unlinked stub of kind 2 whose label also appears on another stack pipe's mark of
// kind 1 or 3 in the same group. Such a stub repeats a stand that a real pipe already carries, so
// it is ranked last as a way to go on.
bool isSecondaryStandStub(const FloorGroup& group, const PCutPipe* q) {
    if (q->role != PCutPipe::roleStack || !q->sameElementAtBothEnds() || q->startStandKind() != 2)
        return false;
    if (!q->startLinks.empty() || !q->endLinks.empty() || !q->alongLinks.empty())
        return false;
    const char* label = q->startStandLabel();
    for (const PCutPipe* p : group.pipes) {
        if (p == q || p->role != PCutPipe::roleStack)
            continue;
        for (int end : {1, 4}) {
            const PCutStandMark* m = standAt(p, end);
            if (kindOneOrThree(m) && hasText(m->label.c_str()) &&
                compareNumericText(m->label.c_str(), label) == 0)
                return true;
        }
    }
    return false;
}

// Secondary stubs after real pipes, more connection links first, then the
// nearer; distances are compared on a grid of the tolerance so that "equal
// within the tolerance" stays transitive.
bool stackCandidateBefore(const StackCandidate& a, const StackCandidate& b, const GcGeTol& tol) {
    if (a.secondary != b.secondary)
        return b.secondary;
    if (a.connectionLinks != b.connectionLinks)
        return a.connectionLinks > b.connectionLinks;
    // With a step of 0.5, distances 0.6 and 0.9 share cell 1 and tie, while 0.4 falls in cell 0
    // and comes first. The fallback step avoids dividing by zero.
    const double step = tol.equalPoint() > 0 ? tol.equalPoint() : 1e-9;
    return std::floor(a.distance / step) < std::floor(b.distance / step);
}

// Networks with a filled tree come first, ordered by stack label. Two without one count as equal,
// as a strict ordering for sorting requires.
bool networkBefore(const PCutNetwork& a, const PCutNetwork& b) {
    const bool ta = a.tree && !a.tree->segments.empty(), tb = b.tree && !b.tree->segments.empty();
    if (ta != tb)
        return ta;
    if (!ta)
        return false;
    return compareNumericText(a.tree->stackLabel(), b.tree->stackLabel()) < 0;
}

// Builds the main stack floor by floor, then the branches off it. The segment cur is the stack's
// latest piece; pending owns it until the next floor is handled, because the stub rule may still
// replace it. If no path starts on the first floor, the function returns before creating a tree,
// and later steps must cope with a missing one.
void PCutNetwork::buildBranchTree(const TreeContext& ctx) {
    const GcGeTol& tol = ctx.linkTolerance;
    if (groups.empty())
        return;
    FloorGroup* g0 = groups[0].get();
    FloorGroup* g1 = groups.size() > 1 ? groups[1].get() : nullptr;
    PipeList starts;
    EndList startEnds;
    for (PCutPipe* p : g0->pipes) {
        measureStandOffsets(*p, g1, ctx.xAxis);
        if (p->role == PCutPipe::roleStack)
            rankStartPipe(starts, startEnds, p, tol);
    }
    PipeList path;
    EndList ends;
    if (starts.empty() || !starts[0]->firstPathTo(startEnds[0], 1, path, ends, tol) || path.empty())
        return;
    std::unique_ptr<PCutBranchSegment> pending = segmentOf(g0->floor, path, ends);
    PCutBranchSegment* cur = pending.get();
    tree = std::make_unique<PCutBranch>();
    tree->networkRoot = true;
    for (size_t gi = 1; gi < groups.size(); ++gi) {
        FloorGroup& g = *groups[gi];
        FloorGroup& prev = *groups[gi - 1];
        const bool last = gi + 1 == groups.size();
        // A stack that starts below its own offset keeps a stub at its start label.
        const char* ts = cur->startStandLabel();
        const char* te = cur->endStandLabel();
        auto carries = [&](const char* label) {
            return std::any_of(g.pipes.begin(), g.pipes.end(), [&](const PCutPipe* q) {
                if (q->role != PCutPipe::roleStack)
                    return false;
                for (int end : {1, 4})
                    if (const PCutStandMark* m = standAt(q, end);
                        m && compareNumericText(m->label.c_str(), label) == 0)
                        return true;
                return false;
            });
        };
        // Takes a stack with start label 1 and end label 2 when the next floor also has a stack
        // mark labelled 1. The pending segment is then replaced by one holding just a stub at the
        // start mark, so the climb goes on under label 1. The original first pipe stays linked to
        // the stub's end.
        if (pending && hasText(ts) && hasText(te) && compareNumericText(ts, te) < 0 && carries(ts)) {
            auto z = std::make_unique<PCutPipe>();
            z->role = PCutPipe::roleStack;
            z->startElement = z->endElement = cur->startElement();
            if (!cur->pipes.empty()) {
                PCutPipe* f = cur->pipes.front();
                // Slots the stub between the first pipe and its start neighbours. The old start
                // links must be copied and the neighbours relinked before f->startLinks is
                // overwritten, since both steps read that list.
                z->startLinks = f->startLinks;
                z->endLinks = {f};
                for (PCutPipe* p : prev.pipes)
                    if (std::find(f->startLinks.begin(), f->startLinks.end(), p) != f->startLinks.end())
                        p->relink(f, z.get());
                f->startLinks = {z.get()};
            }
            PCutPipe* zp = ctx.adopt(std::move(z));
            prev.pipes.push_back(zp);
            pending = segmentOf(cur->floor, {zp}, {1});
            cur = pending.get();
        }
        if (pending)
            tree->addSegment(std::move(pending));
        // Side branches of the stack on the floor below.
        PipeList linked;
        EndList linkedEnds;
        cur->collectLinkedPipes(linked, linkedEnds, tol);
        for (size_t i = 0; i < linked.size(); ++i) {
            PipeList bp;
            EndList be;
            if (linked[i]->firstPathTo(linkedEnds[i], 1, bp, be, tol) && !bp.empty()) {
                auto branch = std::make_unique<PCutBranch>();
                branch->addSegment(segmentOf(cur->floor, bp, be));
                cur->children.push_back(std::move(branch));
            }
        }
        // Where the stack goes on on this floor.
        ts = cur->startStandLabel();
        te = cur->endStandLabel();
        GcGePoint2d ps, pe;
        const bool hasPs = cur->startPoint(ps), hasPe = cur->endPoint(pe);
        std::vector<StackCandidate> startList, endList;
        for (PCutPipe* q : g.pipes) {
            if (q->role != PCutPipe::roleStack)
                continue;
            for (int end : {1, 4}) {
                const PCutStandMark* m = standAt(q, end);
                if (!m)
                    continue;
                const bool secondary = isSecondaryStandStub(g, q);
                // Distance is measured along the x axis alone. With axis (1, 0), a stack point at
                // (10, 5) and a mark at (12, 9), it is 2, and the height difference has no effect.
                // One pipe can enter both lists, or one list twice, through its two ends.
                if (hasText(ts) && hasPs && compareNumericText(m->label.c_str(), ts) == 0)
                    startList.push_back({q, end, q->linkCount(end),
                                         std::fabs(ctx.xAxis.dotProduct(m->position - ps)), secondary});
                if (hasText(te) && hasPe && compareNumericText(m->label.c_str(), te) == 0)
                    endList.push_back({q, end, q->linkCount(end),
                                       std::fabs(ctx.xAxis.dotProduct(m->position - pe)), secondary});
            }
        }
        auto before = [&](const StackCandidate& a, const StackCandidate& b) {
            return stackCandidateBefore(a, b, tol);
        };
        std::stable_sort(startList.begin(), startList.end(), before);
        std::stable_sort(endList.begin(), endList.end(), before);
        const StackCandidate* a = startList.empty() ? nullptr : &startList.front();
        const StackCandidate* b = endList.empty() ? nullptr : &endList.front();
        // The candidate must be an element of the list passed with it, since its position is
        // computed from its address. On the last floor the segment goes straight into the tree, as
        // no further pass would pick it up from pending.
        auto follow = [&](const StackCandidate& c,
                          const std::vector<StackCandidate>& list) -> PCutBranchSegment* {
            PipeList cp;
            EndList ce;
            if (!c.pipe->firstPathTo(c.end, 1, cp, ce, tol) || cp.empty())
                return nullptr;
            pending = segmentOf(g.floor, cp, ce);
            PCutBranchSegment* made = pending.get();
            if (last) {
                tree->addSegment(std::move(pending));
                tree->stubPipe = secondaryAfter(list, static_cast<size_t>(&c - list.data()));
            }
            return made;
        };
        if (a && b && a->pipe != b->pipe) {
            // Both the start's and the end's stand go on: the start's run
            // joins the stack at once, on every floor.
            PipeList ap;
            EndList ae;
            if (a->pipe->firstPathTo(a->end, 1, ap, ae, tol) && !ap.empty()) {
                tree->addSegment(segmentOf(g.floor, ap, ae));
                if (last)
                    tree->stubPipe = secondaryAfter(startList, 0);
            }
            // The end's run becomes cur, so the next floor is searched by its labels; the start's
            // run is added but not followed further up.
            PCutBranchSegment* next = follow(*b, endList);
            if (!next)
                break;
            cur = next;
        } else {
            // Reached also when both lists lead to the same pipe; the start candidate is then
            // preferred. With no candidate the stack ends here, and higher floors are not visited.
            const StackCandidate* chosen = a ? a : b;
            if (!chosen)
                break;
            PCutBranchSegment* next = follow(*chosen, a ? startList : endList);
            if (!next)
                break;
            cur = next;
        }
    }
    // With one floor the loop above never runs, so its segment is still waiting here.
    if (groups.size() == 1 && pending)
        tree->addSegment(std::move(pending));
    // Branches are extended only after the whole stack is in the tree, so that the checks for
    // pipes already held can keep them from taking the stack's own pipes on higher floors.
    for (size_t i = 0; i < tree->segments.size(); ++i) {
        PCutBranchSegment& s = *tree->segments[i];
        for (size_t c = 0; c < s.children.size(); ++c) {
            extendBranch(*s.children[c], ctx);
            buildSideBranches(*s.children[c], ctx);
        }
    }
    if (ctx.document)
        for (auto& s : tree->segments)
            s->buildConnections(*ctx.document);
}

// Climbs from the branch's last floor by matching its end label, adding at most one path per
// floor. If a branch ends at label 3 and the next floor has a free path from 3 to 4, the floor
// after that is searched for 4. A floor without a match is skipped and the label kept; an empty
// end label stops the climb.
void PCutNetwork::extendBranch(PCutBranch& x, const TreeContext& ctx) {
    if (x.segments.empty())
        return;
    int k = -1;
    if (!groupOfFloor(x.segments.back()->floor, &k))
        return;
    std::string r = x.segments.back()->endStandLabel() ? x.segments.back()->endStandLabel() : "";
    for (size_t gi = static_cast<size_t>(k) + 1; gi < groups.size() && !r.empty(); ++gi) {
        FloorGroup& g = *groups[gi];
        for (PCutPipe* p : g.pipes) {
            if (tree->holdsPipe(p))
                continue;
            int entry = 0;
            if (const char* l = p->startStandLabel(); l && compareNumericText(l, r.c_str()) == 0)
                entry = 1;
            else if (const char* l = p->endStandLabel(); l && compareNumericText(l, r.c_str()) == 0)
                entry = 4;
            if (!entry)
                continue;
            PipeList path;
            EndList ends;
            if (!p->firstPathTo(entry, 1, path, ends, ctx.linkTolerance) || tree->holdsAnyPipe(path))
                continue;
            x.addSegment(segmentOf(g.floor, path, ends));
            const char* next = x.segments.back()->endStandLabel();
            r = next ? next : "";
            break;
        }
    }
}

void PCutNetwork::buildSideBranches(PCutBranch& x, const TreeContext& ctx) {
    const GcGeTol& tol = ctx.linkTolerance;
    for (size_t si = 0; si < x.segments.size(); ++si) {
        PCutBranchSegment& s = *x.segments[si];
        for (size_t i = 0; i < s.pipes.size() && i < s.orientations.size(); ++i) {
            PCutPipe* p = s.pipes[i];
            // Copied because the far-end links are appended, and the pipe's own list must not
            // grow. The far end is the one the path leaves by: the end for orientation 1, the
            // start otherwise.
            PipeList candidates = p->alongLinks;
            const PipeList& far = s.orientations[i] == 1 ? p->endLinks : p->startLinks;
            candidates.insert(candidates.end(), far.begin(), far.end());
            for (PCutPipe* c : candidates) {
                PipeList path;
                EndList ends;
                if (!c->firstPathTo(p->touchingEnd(*c, tol), 1, path, ends, tol) || tree->holdsAnyPipe(path))
                    continue;
                auto branch = std::make_unique<PCutBranch>();
                branch->addSegment(segmentOf(s.floor, path, ends));
                // The branch is attached to the tree before it is extended, so its own pipes
                // already count as held. The reference survives the move, which passes on
                // ownership without relocating the branch.
                PCutBranch& made = *branch;
                s.children.push_back(std::move(branch));
                extendBranch(made, ctx);
            }
        }
    }
    // Goes deeper only after all segments at this level have taken their side branches, so pipes
    // go to the branch nearest the stack. Refusing paths with pipes already held keeps linked
    // loops from recursing forever.
    for (size_t si = 0; si < x.segments.size(); ++si)
        for (size_t c = 0; c < x.segments[si]->children.size(); ++c)
            buildSideBranches(*x.segments[si]->children[c], ctx);
}

// Without a tree the extents shrink to the base point plus the margin. The margin acts along the x
// axis only: with axis (1, 0) and an extension of 5, a box from (0, 0) to (10, 30) becomes (-5, 0)
// to (15, 30).
void PCutNetwork::measure(const PCutDocument& d) {
    min = max = tree ? tree->point : d.basePoint;
    if (tree)
        tree->growExtents(min, max, d);
    const GcGeVector2d margin = d.xAxis * d.settings->floorExtension;
    min = min - margin;
    max = max + margin;
}

// Extents and tree shift by the same vector, so the measured box still fits without measuring
// again.
void moveNetworkBy(PCutNetwork& network, const GcGeVector2d& v) {
    network.min = network.min + v;
    network.max = network.max + v;
    if (network.tree)
        network.tree->moveBy(v);
}

} // namespace drenix
