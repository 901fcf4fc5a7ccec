// The water network read from the picked objects and turned into branches,
// in sections:
//   reading: the selection's elements and pipes (duplicates dropped);
//   connecting: pipes split where others meet them, ends attached to the
//     elements (through the spatial grid);
//   branches: risers and starts, branches built from each start, parallel
//     pipes, end items handed along, the elements' audit and loops;
//   writing: the pipes back into the drawing;
//   preview: the scheme painted in the calculation's preview.

#include "modules/drenix/water/conduit_scheme.h"

#include "Library16/entities/readers.h"
#include "modules/drenix/preview/preview_view.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/entity_normaliser.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace drenix {

namespace {

// An entity without a type gives an empty string and not null, so the result can go straight into
// a comparison.
const char* entityType(const resbuf_16* list) {
    const resbuf_16* t = findGroup(list, 0);
    return t && t->value.text ? t->value.text : "";
}

bool isType(const char* type, const char* name) {
    return compareNoCase(type, name) == 0;
}

bool contains(const std::vector<ConduitPipe*>& pipes, const ConduitPipe* p) {
    return std::find(pipes.begin(), pipes.end(), p) != pipes.end();
}

// Parallel vectors may point opposite ways, so the dot product must be positive too. A zero vector
// gives 0 there and counts as codirectional with nothing.
bool codirectional(const GcGeVector2d& a, const GcGeVector2d& b, const GcGeTol& tol) {
    return a.isParallelTo(b, tol) && a.dotProduct(b) > 0;
}

// A tolerance with the same length for points and vectors.
GcGeTol uniformTol(double v) {
    GcGeTol t;
    t.setEqualPoint(v);
    t.setEqualVector(v);
    return t;
}

// Where a segment of a pipe's source starts.
GcGePoint2d startOf(const GcGeCurve2d* c) {
    // Whatever is not an arc is cast to a line segment unchecked. This holds because addPipe
    // stores those two types and passes over others.
    if (c->gcType() == GcGe::kCircArc2d)
        return static_cast<const GcGeCircArc2d*>(c)->startPoint();
    return static_cast<const GcGeLineSeg2d*>(c)->startPoint();
}

// The pipe's far end from where the walk reached it.
GcGePoint2d farEnd(const ConduitPipe* p, bool forward) {
    // With `forward` the walk enters a pipe at its start and leaves at its end; for the
    // circulation, walked with `forward` false, it is the other way round.
    return forward ? p->endPoint() : p->startPoint();
}

// The arc a pipe with a bulge runs along.
GcGeCircArc2d arcOf(const ConduitPipe* p) {
    // The curve of an arc pipe holds just the chord, and the bulge, the tangent of a quarter of
    // the arc's angle, holds the bend. Anything that needs the true course has to build the arc
    // from both, as here.
    return GcGeCircArc2d(p->startPoint(), p->endPoint(), p->bulge());
}

GcGeBoundBlock2d arcBox(const ConduitPipe* p) {
    return arcOf(p).boundBlock();
}

// The box the pipe runs in: an arc's, not its chord's.
inline GcGeBoundBlock2d boxOf(const ConduitPipe* p) {
    // A chord's box can miss most of the arc: with bulge 1 the chord from (0, 0) to (10, 0) has a
    // box without height, while the half circle reaches 5 away from it.
    return p->isArc() ? arcBox(p) : GcGeBoundBlock2d(p->startPoint(), p->endPoint());
}

// Whether `at` lies on the pipe (on the arc of an arc pipe) within `tol`.
bool isOnPipe(const ConduitPipe* p, const GcGePoint2d& at, const GcGeTol& tol) {
    return p->isArc() ? arcOf(p).isOn(at, tol) : p->curve()->isOn(at, tol);
}

} // namespace

ConduitScheme::ConduitScheme() : tracked_("ConduitScheme", this) {
    exactTol = uniformTol(1e-6);
}

ConduitScheme::~ConduitScheme() {
    // The order matters. Nodes take themselves off their elements' lists when they are destroyed,
    // and the audit can own nodes too, so branches and audit go while the items and pipes still
    // exist. `risers` is merely emptied, as its objects stand in `items` and are deleted there.
    clearBranches();
    audit.clear();
    for (ConduitItem* item : items)
        delete item;
    for (ConduitPipe* pipe : pipes)
        delete pipe;
    risers.clear();
    // The arena frees their memory; their destructors are run here.
    for (const GcGeCurve2d* c : segmentStore_)
        c->~GcGeCurve2d();
}

void ConduitScheme::clearBranches() {
    // The end item lists are groups of pointers to items, so deleting them leaves the items alone.
    // Both go together because the groups are filled from the branches; buildBranches calls this
    // before each new build.
    for (int k = 0; k < 3; ++k) {
        for (ConduitBranch* b : branches[k])
            delete b;
        branches[k].clear();
        for (ConduitEndItems* e : endItems[k])
            delete e;
        endItems[k].clear();
    }
}

// ---------------------------------------------------------------- reading

bool ConduitScheme::init(tzbDatabase::Database* db) {
    if (!db)
        return false;
    // The two tolerances given in millimetres are turned into drawing units here, so the drawing
    // has to be known before anything is read: duplicates and contacts are judged by them.
    database = db;
    exactTol = uniformTol(1e-6);
    duplicateTol = uniformTol(millimetresTextToUnits("0.1"));
    contactTol = uniformTol(millimetresTextToUnits("1"));
    if (auto getVar = service<export2d::slotGetVar>()) {
        // Each variable is used just when it comes back with the expected type; otherwise the
        // earlier value stays. The third coordinate of UCSXDIR is dropped, since the scheme works
        // in plan.
        if (const resbuf_16* v = getVar("UCSXDIR", typePoint3d); v && v->code == typePoint3d)
            xDirection = GcGeVector2d(v->value.point[0], v->value.point[1]);
        if (const resbuf_16* v = getVar("VIEWTWIST", typeReal); v && v->code == typeReal)
            viewTwist = v->value.real;
    }
    // An X axis standing upright on the plan has no length there and is replaced by (1, 0), as it
    // could not be normalised. The Y direction is X turned left by 90 degrees, so (0, 1) gives
    // (-1, 0).
    xDirection = xDirection.length() == 0 ? GcGeVector2d(1, 0) : xDirection.normal();
    yDirection = GcGeVector2d(-xDirection.y, xDirection.x);
    for (int k = 0; k < 3; ++k)
        riserTypeTexts[k] = moduleText(350 + k);
    labelIndex = tzbPropertyIndex(hostApi, 'Z', "_LABEL");
    nameIndex = tzbPropertyIndex(hostApi, 'Z', "_NAME");
    dimIndex = tzbPropertyIndex(hostApi, 'Z', "_DIM");
    return true;
}

bool ConduitScheme::readSelection() {
    // A former selection may have ended inside an INSERT's attributes. Left set, the flag would
    // take the first entity of this one for an attribute.
    attributesOpen_ = false;
    runOwner_ = nullptr;
    if (auto next = service<export2d::slotAltEntNext>())
        for (const resbuf_16* e = next(1); e; e = next(0))
            readEntity(e);
    // Sorting waits until the whole selection is read, since labels and items come in the order
    // they were picked. Without at least one item and one pipe the result is false: there would be
    // nothing to connect.
    finishReading();
    return !items.empty() && !pipes.empty();
}

// Each entity ends in one place: as an item, as pipes, among the dropped duplicates, in the
// attribute run of its INSERT, or in `otherEntities`, from where it can be written back as it
// came. The state for attributes is carried from call to call, so the entities have to arrive in
// drawing order.
void ConduitScheme::readEntity(const resbuf_16* list) {
    const char* type = entityType(list);
    if (attributesOpen_) {
        // The attributes stay with their INSERT: an item writes them after itself.
        if (runOwner_)
            attributeRuns[runOwner_].push_back(shareCopy(list));
        else
            otherEntities.push_back(shareCopy(list));
        // SEQEND closes the run but is stored with it first, as the end of the attributes has to
        // be written back too.
        if (isType(type, "SEQEND"))
            attributesOpen_ = false, runOwner_ = nullptr;
        return;
    }
    if (isType(type, "INSERT")) {
        ConduitItem* item = nullptr;
        // The riser test comes first and decides which class is made. If the element's data or the
        // insert cannot be read, no item is made and the INSERT is kept among the other entities,
        // its attributes following it there because `runOwner_` is null.
        const bool riser = isTzbElement(list, 'Z', itemRiser, true);
        if (riser || isTzbElement(list, 'Z', itemFitting, false)) {
            TzbElement element;
            ltInsert2D insert;
            if (element.readFromInsert(list, hostApi) == elementOk && insert.setListCopy(list, true) == 0) {
                const int index = static_cast<int>(items.size());
                item = addItem(riser ? static_cast<ConduitItem*>(new (&arena_) ConduitRiser(this, index))
                                     : new (&arena_) ConduitFitting(this, index),
                               element, insert);
            }
        }
        if (item)
            item->setEntity(shareCopy(list));
        else
            otherEntities.push_back(shareCopy(list));
        // Bit 1 of group 66 says that attributes follow this INSERT, up to a SEQEND. Without it
        // the next entity is one of its own, and opening a run would swallow it.
        const resbuf_16* follow = findGroup(list, 66);
        if (follow && (follow->value.i16 & 1)) {
            attributesOpen_ = true;
            runOwner_ = item;
        }
        return;
    }
    if (isType(type, "LWPOLYLINE") || isType(type, "LINE")) {
        std::string code, material;
        // addPipe also answers with a pipe for a duplicate, so a second drawing does not fall
        // through to `otherEntities` and come back. The scheme's material is the first one found
        // that is not empty. A pipe whose geometry cannot be read is kept as it is.
        if (readPipeCode(list, &code, &material) == 0 && addPipe(list, code)) {
            if (materialText.empty() && !material.empty())
                materialText = material;
            return;
        }
    }
    otherEntities.push_back(shareCopy(list));
}

namespace {

// Stable-sorts `objects` by their labels in the order `compare` gives them.
// The labels are few (floors, stacks) and their comparisons dear (they fold
// case and read numbers): each distinct label is ranked once and the objects
// are laid out by rank, which is the order a stable sort by the labels gives.
template <class T, class Label, class Compare>
void stableSortByLabel(std::vector<T*>& objects, Label labelOf, Compare compare) {
    if (objects.size() < 2)
        return;
    // The keys are views into the objects' own labels, and `distinct` holds their addresses.
    // `labelOf` must therefore return a reference to the stored string: the lambdas passed here
    // name that return type, as without it they would return a copy that is gone at once.
    std::unordered_map<std::string_view, std::uint32_t> known;
    std::vector<const std::string*> distinct;
    std::vector<std::uint32_t> labelOfObject(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::string& label = labelOf(objects[i]);
        const auto [at, added] = known.try_emplace(label, static_cast<std::uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(&label);
        labelOfObject[i] = at->second;
    }
    std::vector<std::uint32_t> order(distinct.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // This sort need not be stable: labels that compare equal get the same rank below, so their
    // order among themselves has no effect on the objects.
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return compare(*distinct[a], *distinct[b]) < 0; });
    // Labels the order holds equal ("1.NP", "1.np") share a rank.
    std::vector<std::uint32_t> rank(distinct.size());
    std::uint32_t r = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank rises only where the label is truly greater than the one before. For "2",
        // "1.NP" and "1.np" the order is "1.NP", "1.np", "2" and the ranks are 0, 0 and 1.
        if (i > 0 && compare(*distinct[order[i - 1]], *distinct[order[i]]) < 0)
            ++r;
        rank[order[i]] = r;
    }
    // A counting sort: stable, one pass over the objects.
    std::vector<size_t> start(static_cast<size_t>(r) + 2, 0);
    // Counts are stored one place up, so that after the summing start[k] is the first slot of rank
    // k. With one object each labelled "2", "1.NP", "1.np", the counts 0, 2, 1 become 0, 2, 3: the
    // first object goes to slot 2 and the others to slots 0 and 1, in the order they came.
    for (std::uint32_t l : labelOfObject)
        ++start[rank[l] + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<T*> sorted(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        sorted[start[rank[labelOfObject[i]]]++] = objects[i];
    objects.swap(sorted);
}

} // namespace

// Floors are ordered by natural comparison and riser labels by their numbers, each label list in
// the same order as its objects. The items get new indexes at the end, as those given at reading
// no longer match their places, and itemAt as well as the preview ids go by them.
void ConduitScheme::finishReading() {
    stableSortByLabel(
        items, [](const ConduitItem* i) -> const std::string& { return i->floorLabel(); },
        [](const std::string& a, const std::string& b) { return compareNatural(a.c_str(), b.c_str()); });
    std::stable_sort(floorLabels.begin(), floorLabels.end(), [](const std::string& a, const std::string& b) {
        return compareNatural(a.c_str(), b.c_str()) < 0;
    });
    stableSortByLabel(
        risers, [](const ConduitRiser* r) -> const std::string& { return r->riserLabel(); },
        [](const std::string& a, const std::string& b) { return compareNumericText(a.c_str(), b.c_str()); });
    std::stable_sort(riserLabels.begin(), riserLabels.end(), [](const std::string& a, const std::string& b) {
        return compareNumericText(a.c_str(), b.c_str()) < 0;
    });
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setIndex(static_cast<int>(i));
}

ConduitItem* ConduitScheme::addItem(ConduitItem* item, TzbElement& element, ltInsert2D& insert) {
    // An item stays in the scheme even if its outline cannot be built, so that it is still written
    // back. A riser without an outline is kept out of `risers` and so is never linked to other
    // floors.
    const bool outlined = item->buildOutline(element, insert, xDirection);
    items.push_back(item);
    if (auto* riser = dynamic_cast<ConduitRiser*>(item); riser && outlined)
        risers.push_back(riser);
    return item;
}

// For segments that were read but not kept. One already in `segmentStore_` must not be passed
// here, because the destructor would run its destructor a second time.
void ConduitScheme::releaseSegment(const GcGeCurve2d* c) {
    if (c->gcType() == GcGe::kCircArc2d)
        arena_.destroy(const_cast<GcGeCircArc2d*>(static_cast<const GcGeCircArc2d*>(c)));
    else
        arena_.destroy(const_cast<GcGeLineSeg2d*>(static_cast<const GcGeLineSeg2d*>(c)));
}

ConduitPipe* ConduitScheme::addPipe(const resbuf_16* list, const std::string& code) {
    if (code.size() < 3)
        return nullptr;
    // The source's segments, copied into the arena.
    std::vector<const GcGeCurve2d*>& read = reading_;
    // `reading_` is a member used again for each entity to spare allocations, so it starts empty
    // here, and whatever must outlast this call is copied out of it further down.
    read.clear();
    if (isType(entityType(list), "LWPOLYLINE")) {
        GcGeCompositeCurve2d curve;
        // The polyline is read from a copy laid into the plan, or from the list itself when there
        // is no such copy. The list is not touched, as it is what goes back to the drawing. The
        // copy is freed before the result is looked at, so the early return does not leak it.
        resbuf_16* plan = polylineInPlan(list, exactTol.equalPoint());
        const bool readable = readPolyline2D(curve, plan ? plan : list, nullptr);
        freeResbufList(plan);
        if (!readable)
            return nullptr;
        // Arcs are pipes too: each keeps its bulge and is written back as an arc.
        for (int i = 0; i < curve.numCurves(); ++i) {
            // The curve belongs to the composite, which ends with this block, so the segment is
            // copied into the arena. Null curves and those of other types are passed over.
            const GcGeCurve2d* c = curve.curveAt(i);
            if (c && c->gcType() == GcGe::kLineSeg2d)
                read.push_back(arena_.make<GcGeLineSeg2d>(*static_cast<const GcGeLineSeg2d*>(c)));
            else if (c && c->gcType() == GcGe::kCircArc2d)
                read.push_back(arena_.make<GcGeCircArc2d>(*static_cast<const GcGeCircArc2d*>(c)));
        }
    } else if (isType(entityType(list), "LINE")) {
        GcGeLineSeg2d seg;
        if (!readLine2D(seg, list, nullptr))
            return nullptr;
        read.push_back(arena_.make<GcGeLineSeg2d>(seg));
    } else {
        return nullptr;
    }
    if (read.empty())
        return nullptr;
    // A second drawing of the same pipe is dropped: it is not written back.
    if (ConduitPipe* duplicate = findDuplicatePipe(read)) {
        // These segments were never entered in `segmentStore_`, so they are released at once. The
        // source is remembered among the dropped ones, which replacedEntities reports although
        // nothing is written in its place.
        for (const GcGeCurve2d* c : read)
            releaseSegment(c);
        droppedDuplicates.push_back(shareCopy(list));
        return duplicate;
    }
    // The array of pointers is copied into the arena because every pipe of this source keeps a
    // span over it, and `reading_` is overwritten by the next entity. `segmentStore_` remembers
    // the segments themselves for the destructor.
    auto* kept = static_cast<const GcGeCurve2d**>(arena_.allocate(read.size() * sizeof(const GcGeCurve2d*)));
    std::copy(read.begin(), read.end(), kept);
    const std::span<const GcGeCurve2d* const> segments(kept, read.size());
    segmentStore_.insert(segmentStore_.end(), read.begin(), read.end());

    int colour = 256;
    if (const resbuf_16* c = findGroup(list, 62))
        colour = c->value.i16;
    // Colour 256 means "by layer", as does a missing group 62, so the layer's colour is looked up
    // once here. An entity without a layer name is taken to be on layer "0".
    if (colour == 256) {
        const resbuf_16* layer = findGroup(list, 8);
        colour = layerColour(layer && layer->value.text ? layer->value.text : "0");
    }
    const sharedResbuf entity = shareCopy(list);
    ConduitPipe* last = nullptr;
    for (const GcGeCurve2d* c : segments) {
        // Each segment becomes a pipe of its own: a polyline with three segments adds three, with
        // consecutive indexes and one shared entity. Sharing it is what lets the drawn polyline be
        // written back once and whole.
        auto* pipe = new (&arena_) ConduitPipe(this, static_cast<int>(pipes.size()));
        if (c->gcType() == GcGe::kCircArc2d) {
            auto* arc = static_cast<const GcGeCircArc2d*>(c);
            // The curve is set to the chord and the bend is kept apart as the bulge, so code that
            // asks just for the ends treats arcs and lines alike.
            pipe->setCurve(arc->startPoint(), arc->endPoint());
            pipe->setBulge(bulgeOfArc(*arc));
        } else {
            auto* seg = static_cast<const GcGeLineSeg2d*>(c);
            pipe->setCurve(seg->startPoint(), seg->endPoint());
        }
        pipe->setSegments(segments);
        pipe->setColour(colour);
        pipe->setKindFromCode(code.c_str());
        pipe->setEntity(entity);
        pipes.push_back(pipe);
        // The first pipe of a source is entered in the duplicate search, at the start of the
        // source's first segment; the later ones are chained to it. One entry is enough, because
        // each pipe carries the segments of the whole source.
        if (!last)
            firstPipes_.insert(startOf(segments.front()), pipe);
        else
            last->linkPiece(pipe);
        last = pipe;
    }
    return last;
}

ConduitPipe* ConduitScheme::findDuplicatePipe(std::span<const GcGeCurve2d* const> segments) const {
    if (segments.empty())
        return nullptr;
    // The search goes by the start of the first segment and may meet candidates in any order. The
    // one with the lowest index wins, so the answer does not depend on the grid, and a candidate
    // behind the best so far is passed over before the costlier comparison.
    const GcGePoint2d at = startOf(segments.front());
    ConduitPipe* first = nullptr;
    firstPipes_.query(at, duplicateTol.equalPoint(), [&](ConduitPipe* p) {
        if (first && first->index() < p->index())
            return;
        if (isDuplicate(p, segments))
            first = p;
    });
    return first;
}

bool ConduitScheme::isDuplicate(const ConduitPipe* p, std::span<const GcGeCurve2d* const> segments) const {
    // Two sources match when they have the same number of segments, and segment by segment the
    // same type, start and end. A line drawn from the other end is therefore no duplicate, nor is
    // one line over two that cover the same way. The source's own segments are compared, so the
    // result does not depend on later cuts.
    const auto own = p->segments();
    if (own.size() != segments.size())
        return false;
    for (size_t i = 0; i < own.size(); ++i) {
        // Segments of another kind make another pipe.
        if (own[i]->gcType() != segments[i]->gcType())
            return false;
        // Two arcs can share both ends and still run differently, one flatter than the other or on
        // the other side of the chord, so their bulges have to agree as well.
        if (own[i]->gcType() == GcGe::kCircArc2d &&
            std::fabs(bulgeOfArc(*static_cast<const GcGeCircArc2d*>(own[i])) -
                      bulgeOfArc(*static_cast<const GcGeCircArc2d*>(segments[i]))) >= 1e-6)
            return false;
        const GcGePoint2d a1 = own[i]->gcType() == GcGe::kCircArc2d
                                   ? static_cast<const GcGeCircArc2d*>(own[i])->endPoint()
                                   : static_cast<const GcGeLineSeg2d*>(own[i])->endPoint();
        const GcGePoint2d b1 = segments[i]->gcType() == GcGe::kCircArc2d
                                   ? static_cast<const GcGeCircArc2d*>(segments[i])->endPoint()
                                   : static_cast<const GcGeLineSeg2d*>(segments[i])->endPoint();
        if (!startOf(own[i]).isEqualTo(startOf(segments[i]), duplicateTol) || !a1.isEqualTo(b1, duplicateTol))
            return false;
    }
    return true;
}

ConduitItem* ConduitScheme::itemAt(int index) const {
    // The negative case is tested before the cast, which would turn -1 into a huge unsigned
    // number.
    return index < 0 || static_cast<size_t>(index) >= items.size() ? nullptr
                                                                   : items[static_cast<size_t>(index)];
}

ConduitPipe* ConduitScheme::pipeAt(int index) const {
    return index < 0 || static_cast<size_t>(index) >= pipes.size() ? nullptr
                                                                   : pipes[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- connecting

bool ConduitScheme::splitPipe(size_t index, const GcGePoint2d& at, const GcGeTol& onTol) {
    // Cuts pipe `index` at `at` and returns true, or leaves it as it was and returns false. The
    // pipe keeps the part from its start to the cut; the rest becomes a new pipe at the end of
    // `pipes`. That piece is a copy with the original's index, so the caller has to give it its
    // own.
    ConduitPipe* pipe = pipes[index];
    const GcGeLineSeg2d* seg = pipe->curve();
    if (!seg)
        return false;
    const GcGePoint2d a = seg->startPoint(), b = seg->endPoint();
    // A point within the tolerance of an end meets that end: both pieces must keep a length.
    if (a.isEqualTo(at, onTol) || b.isEqualTo(at, onTol) || !boxOf(pipe).contains(at, onTol.equalPoint()) ||
        !isOnPipe(pipe, at, onTol))
        return false;
    if (!pipe->isArc()) {
        // The cut is made at the nearest point on the pipe and not at `at`, so both parts stay on
        // the drawn line: with a tolerance of 1, a point (4, 0.5) cuts the pipe from (0, 0) to
        // (10, 0) at (4, 0).
        const GcGePoint2d cut = seg->closestPointTo(at);
        // Tested again for the foot: with a tolerance of 1 the point (0.8, 0.8) is farther than
        // that from the end (0, 0), but its foot (0.8, 0) is not, and the first part would be
        // shorter than the tolerance.
        if (a.isEqualTo(cut, onTol) || b.isEqualTo(cut, onTol))
            return false;
        // The copy comes before the pipe is shortened and carries kind, colour, source and
        // segments along. Linking it keeps it in the chain of its drawn entity, so that a size
        // found on either part reaches the entity.
        auto* piece = new (&arena_) ConduitPipe(*pipe);
        piece->setCurve(cut, b);
        pipe->setCurve(a, cut);
        pipe->linkPiece(piece);
        pipes.push_back(piece);
        return true;
    }
    // An arc is cut into two arcs of the same circle, each with its share of the angle.
    const GcGeCircArc2d arc = arcOf(pipe);
    const GcGePoint2d cut = arc.closestPointTo(at);
    if (a.isEqualTo(cut, onTol) || b.isEqualTo(cut, onTol))
        return false;
    // A bulge is the tangent of a quarter of the angle, so this is the signed angle of the whole
    // arc. A half circle with bulge 1 gives pi; cut in its middle, each part turns by pi/2 and
    // gets the bulge tan(pi/8), about 0.414.
    const double whole = 4 * std::atan(pipe->bulge());
    const GcGeVector2d from = a - arc.center(), to = cut - arc.center();
    // The angle from the start to the cut, which atan2 gives between -pi and pi. On an arc of 270
    // degrees cut at 200 it comes out as -160, and a full turn is added below to get 200 again.
    double first = std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
    // Measured the way the arc turns.
    if (whole > 0 && first < 0)
        first += 2 * M_PI;
    else if (whole < 0 && first > 0)
        first -= 2 * M_PI;
    // A cut outside the arc's own angle would leave the second part with no angle or one turning
    // the wrong way, so nothing is cut.
    if (std::fabs(first) >= std::fabs(whole))
        return false;
    auto* piece = new (&arena_) ConduitPipe(*pipe);
    // The piece gets the remaining angle, whole minus first, and the pipe the first part. Both
    // angles were worked out beforehand, so it does no harm that the pipe's curve and bulge change
    // here.
    piece->setCurve(cut, b);
    piece->setBulge(std::tan((whole - first) / 4));
    pipe->setCurve(a, cut);
    pipe->setBulge(std::tan(first / 4));
    pipe->linkPiece(piece);
    pipes.push_back(piece);
    return true;
}

double ConduitScheme::gridCell() const {
    // About one pipe per cell: the average pipe, never below the contact tolerance.
    double sum = 0;
    size_t n = 0;
    for (const ConduitPipe* p : pipes)
        if (p->curve())
            sum += p->curve()->length(), ++n;
    // If the average length is not above 16 tolerances, or no pipe has a curve, the cell becomes
    // 1024 tolerances: with a tolerance of 1, an average of 10 gives cells of 1024. So the cell
    // never gets down to the size of the search radius, or to 0.
    const double floor = std::max(contactTol.equalPoint(), 1e-6) * 16;
    return n && sum / static_cast<double>(n) > floor ? sum / static_cast<double>(n) : floor * 64;
}

namespace {

// The pipes a grid query met, each once, in the scheme's order.
std::vector<ConduitPipe*> inOrder(std::vector<ConduitPipe*> found) {
    // A pipe entered at both ends, or over several cells, can be found more than once. Sorting by
    // index brings its entries together for std::unique, which needs the indexes to differ between
    // pipes, and makes the result independent of the grid's own order.
    std::sort(found.begin(), found.end(),
              [](const ConduitPipe* a, const ConduitPipe* b) { return a->index() < b->index(); });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace

// Needs the items and pipes that readSelection gathered, and comes before attachPipesToItems: the
// lists made there must see the pieces cut here. It returns false when either list is empty.
bool ConduitScheme::connect() {
    if (items.empty() || pipes.empty())
        return false;
    const double cell = gridCell();
    // Pipes that go on one from another stay apart: a point where they meet
    // may hold a tap, and what the user drew goes back as drawn.
    for (size_t i = 0; i < pipes.size(); ++i)
        pipes[i]->setIndex(static_cast<int>(i));
    // T-junctions: a pipe ending on the middle of another cuts it in two (for
    // the calculation only: the drawn pipe goes back whole).
    SpatialGrid<ConduitPipe*> ends(cell);
    // Each pipe is entered at both of its ends, since either of them can meet the middle of
    // another pipe.
    for (ConduitPipe* p : pipes)
        if (p->curve())
            ends.insert(p->startPoint(), p), ends.insert(p->endPoint(), p);
    const double reach = contactTol.equalPoint();
    // The list grows while it is walked, and the bound is read again each time, so new pieces are
    // examined in their turn. Pipes are fetched by index because adding a piece may move the
    // vector's storage.
    for (size_t i = 0; i < pipes.size(); ++i) {
        if (!pipes[i]->curve())
            continue;
        std::vector<ConduitPipe*> near;
        {
            const GcGeBoundBlock2d box = boxOf(pipes[i]);
            const GcGeVector2d margin(reach, reach);
            ends.queryBox(box.minPoint() - margin, box.maxPoint() + margin, [&](ConduitPipe* q) {
                if (q != pipes[i])
                    near.push_back(q);
            });
        }
        // Taken in index order, so the cuts, and the numbers the new pieces get, are the same from
        // one run to the next.
        near = inOrder(std::move(near));
        for (size_t j = 0; j < near.size(); ++j) {
            const ConduitPipe* p = pipes[i];
            const ConduitPipe* q = near[j];
            if (!q->curve())
                continue;
            // Read anew in every round, because a cut made in the round before has shortened the
            // pipe.
            const GcGePoint2d e[4] = {p->startPoint(), p->endPoint(), q->startPoint(), q->endPoint()};
            // Neither end near the pipe's box: nothing to split (the cheap test first).
            const GcGeBoundBlock2d box = boxOf(p);
            if (!box.contains(e[2], reach) && !box.contains(e[3], reach))
                continue;
            // An end that meets one of the pipe's ends cuts nothing (told here first, as most do).
            auto cuts = [&](const GcGePoint2d& at) {
                return box.contains(at, reach) && !at.isEqualTo(e[0], contactTol) &&
                       !at.isEqualTo(e[1], contactTol) && splitPipe(i, at, contactTol);
            };
            // At most one end cuts per round. If both ends of `q` lie on this pipe, the second
            // gets its chance when the search starts over or when the new piece is examined.
            if (cuts(e[2]) || cuts(e[3])) {
                // splitPipe put the piece at the end of the list with a copied index, so it gets
                // its own here. Its ends and the pipe's new end go into the grid. The entry at the
                // pipe's old end remains, which does not matter: candidates are judged by their
                // present ends.
                ConduitPipe* piece = pipes.back();
                piece->setIndex(static_cast<int>(pipes.size() - 1));
                ends.insert(piece->startPoint(), piece), ends.insert(piece->endPoint(), piece);
                ends.insert(pipes[i]->endPoint(), pipes[i]);
                // The loop's ++j turns this into 0. It does not go on for ever: the point that cut
                // is now an end of the pipe and cuts no more. With pipes ending at 4 and 7 on one
                // of length 10, the first cut leaves 0 to 4, and the piece from 4 to 10 is cut at
                // 7 when its own turn comes.
                j = static_cast<size_t>(-1); // the first piece is examined again
            }
        }
    }
    // An item's connection point on a pipe's middle (a riser mark, a tap on a
    // LINE) is a junction there too: the pipe is cut at it.
    SpatialGrid<ConduitPipe*> along(cell);
    for (ConduitPipe* p : pipes)
        if (p->curve()) {
            // Here the pipes are entered by the whole box they run in and not by their ends,
            // because a connection point is looked for anywhere along them.
            const GcGeBoundBlock2d box = boxOf(p);
            along.insert(box.minPoint(), box.maxPoint(), p);
        }
    std::vector<ConduitPipe*> near;
    for (ConduitItem* item : items)
        for (const GcGePoint2d& at : std::as_const(*item).connectionPoints()) {
            near.clear();
            along.query(at, reach, [&](ConduitPipe* q) { near.push_back(q); });
            if (near.size() > 1) {
                std::sort(near.begin(), near.end(),
                          [](const ConduitPipe* a, const ConduitPipe* b) { return a->index() < b->index(); });
                near.erase(std::unique(near.begin(), near.end()), near.end());
            }
            // The index is used as the pipe's place in the list, which holds because each new
            // piece is given its place at once. The grid still has the uncut box of a shortened
            // pipe, hence the test against its present box. A new piece is entered too, so that
            // later connection points can cut it further.
            for (ConduitPipe* q : near)
                if (boxOf(q).contains(at, reach) && !at.isEqualTo(q->startPoint(), contactTol) &&
                    !at.isEqualTo(q->endPoint(), contactTol) &&
                    splitPipe(static_cast<size_t>(q->index()), at, contactTol)) {
                    ConduitPipe* piece = pipes.back();
                    piece->setIndex(static_cast<int>(pipes.size() - 1));
                    const GcGeBoundBlock2d box = boxOf(piece);
                    along.insert(box.minPoint(), box.maxPoint(), piece);
                }
        }
    for (size_t i = 0; i < pipes.size(); ++i)
        pipes[i]->setIndex(static_cast<int>(i));
    return true;
}

bool ConduitScheme::attachPipesToItems() {
    if (items.empty() || pipes.empty())
        return false;
    SpatialGrid<ConduitPipe*> ends(gridCell());
    // The ends are entered after all cutting is done, so the joints made by connect() are among
    // them.
    for (ConduitPipe* p : pipes)
        ends.insert(p->startPoint(), p), ends.insert(p->endPoint(), p);
    // The grid must not search more narrowly than the items test for contact, so the larger of the
    // two tolerances is used; touches() then decides.
    const double reach = std::max(contactTol.equalPoint(), GcGeContext::gTol.equalPoint());
    for (ConduitItem* item : items) {
        auto& list = item->connectedPipes();
        // Emptied first, so that attaching again does not add the pipes twice. An item without a
        // reach box ends up with an empty list.
        list.clear();
        const std::optional<GcGeBoundBlock2d> box = item->reachBox();
        if (!box)
            continue;
        std::vector<ConduitPipe*> near;
        const GcGeVector2d margin(reach, reach);
        ends.queryBox(box->minPoint() - margin, box->maxPoint() + margin,
                      [&](ConduitPipe* p) { near.push_back(p); });
        near = inOrder(std::move(near));
        // Pipes that touch with their start come first, then those that touch with their end. The
        // order counts: prepareRisers takes the kind from the first one. A pipe that touches with
        // both ends is listed twice, which buildBranches filters out.
        for (ConduitPipe* p : near)
            if (item->touches(p->startPoint()))
                list.push_back(p);
        for (ConduitPipe* p : near)
            if (item->touches(p->endPoint()))
                list.push_back(p);
    }
    return true;
}

// ---------------------------------------------------------------- branches

bool ConduitScheme::rebuildBranches() {
    // The steps build on each other: the risers' kinds and links decide the starts, the branches
    // may turn pipes round, the parallel test compares the directions this leaves, and the audit
    // looks at the finished trees. Pipes have to be connected and attached to the items
    // beforehand.
    if (!prepareRisers() || !buildBranches() || !collectParallelPipes())
        return false;
    const bool ok = propagateEndItems();
    if (ok)
        auditElements();
    return ok;
}

bool ConduitScheme::prepareRisers() {
    if (items.empty() || pipes.empty())
        return false;
    // A riser with pipes takes the kind of the first one attached, whatever its own text said; one
    // without pipes keeps the kind it was read with. This comes ahead of the linking, which groups
    // by kind.
    for (ConduitRiser* r : risers)
        if (!r->connectedPipes().empty())
            r->setPipeKind(r->connectedPipes().front()->kind());
    // A fix may have changed labels, floors or kinds: every riser links anew,
    // to the nearest of its label and kind above and below (the first of
    // equal floors in the risers' order).
    struct LabelLess {
        // Labels differing in letter case alone fall into one stack, and the kind keeps cold, hot
        // and circulation risers of one label apart.
        bool operator()(const std::pair<std::string, int>& a, const std::pair<std::string, int>& b) const {
            const int c = compareNoCase(a.first.c_str(), b.first.c_str());
            return c != 0 ? c < 0 : a.second < b.second;
        }
    };
    std::map<std::pair<std::string, int>, std::vector<ConduitRiser*>, LabelLess> stacks;
    for (ConduitRiser* r : risers) {
        // The links are dropped for every riser, also for those that can no longer be linked, so
        // none keeps pointing to a former neighbour.
        r->setLinks(nullptr, nullptr);
        if (r->isLinkable())
            stacks[{r->riserLabel(), r->pipeKind()}].push_back(r);
    }
    for (auto& [key, stack] : stacks) {
        std::stable_sort(stack.begin(), stack.end(), [](const ConduitRiser* a, const ConduitRiser* b) {
            return a->floorNumber() < b->floorNumber();
        });
        for (size_t i = 0; i < stack.size(); ++i) {
            const int f = stack[i]->floorNumber();
            // The first riser of the next floor up, the first of the nearest floor down.
            auto above = std::upper_bound(stack.begin(), stack.end(), f,
                                          [](int v, const ConduitRiser* r) { return v < r->floorNumber(); });
            auto below = std::lower_bound(stack.begin(), stack.end(), f,
                                          [](const ConduitRiser* r, int v) { return r->floorNumber() < v; });
            ConduitRiser* down = nullptr;
            if (below != stack.begin()) {
                // The entry before `below` is the last riser of the nearest lower floor, while the
                // first one is wanted, so a second search goes to the start of that floor. In a
                // stack on floors 1, 1, 2 and 4, the riser on 2 gets the first riser of floor 1
                // below it and the one on 4 above it.
                const int g = (*(below - 1))->floorNumber();
                down = *std::lower_bound(stack.begin(), below, g,
                                         [](const ConduitRiser* r, int v) { return r->floorNumber() < v; });
            }
            stack[i]->setLinks(above != stack.end() ? *above : nullptr, down);
        }
    }
    return true;
}

bool ConduitScheme::collectStarts(int kind, std::vector<BranchFloorConnection>& starts) {
    starts.clear();
    auto isRiserRecord = [](const BranchFloorConnection& r) {
        return r.item && r.item->itemType() == itemRiser;
    };
    // Main supplies first (the last found first), then the other start
    // items, then the risers, each as found.
    std::vector<ConduitItem*> supplies, others, riserStarts;
    for (ConduitItem* item : items) {
        if (!item->isDimensionable() || !item->isStartItem())
            continue;
        if (auto* riser = dynamic_cast<ConduitRiser*>(item); riser && item->itemType() == itemRiser) {
            if (!riser->connectedPipes().empty() || riser->pipeKind() == kind)
                riserStarts.push_back(item);
            continue;
        }
        if (item->connectedPipes().empty())
            continue;
        (item->elementId() == mainSupplyItemId ? supplies : others).push_back(item);
    }
    starts.reserve(supplies.size() + others.size() + riserStarts.size());
    // Walked from the back to give the order described above: the last main supply found becomes
    // the first start.
    for (auto it = supplies.rbegin(); it != supplies.rend(); ++it)
        starts.emplace_back(nullptr, *it);
    for (ConduitItem* item : others)
        starts.emplace_back(nullptr, item);
    for (ConduitItem* item : riserStarts)
        starts.emplace_back(nullptr, item);
    if (starts.empty()) {
        status = schemeNoStart;
        return false;
    }
    // Each supply with nothing but kind 0 pipes is swapped to the next front place: from A
    // (mixed), B and C (both cold) the order becomes B, C, A. The loop stops at the first riser or
    // other item that is not a fitting, so the starts from there on keep their places.
    if (kind == 0) {
        // Supplies that feed only cold pipes come first.
        size_t front = 0;
        for (size_t i = 0; i < starts.size() && !isRiserRecord(starts[i]); ++i) {
            if (starts[i].item->itemType() != itemFitting)
                break;
            const auto& connected = starts[i].item->connectedPipes();
            if (std::all_of(connected.begin(), connected.end(),
                            [](const ConduitPipe* p) { return p->kind() == 0; }))
                std::swap(starts[i], starts[front++]);
        }
    }
    return true;
}

// A group is known by the id of its first item, and a new one has none until something is added.
// The caller therefore adds its item straight away; an empty group left behind would be found for
// items without an id.
ConduitEndItems* ConduitScheme::findEndItems(int kind, const std::string& elementId) {
    for (ConduitEndItems* e : endItems[kind])
        if (e->firstItemId() == elementId)
            return e;
    endItems[kind].push_back(new (&arena_) ConduitEndItems);
    return endItems[kind].back();
}

bool ConduitScheme::buildBranches() {
    if (items.empty() || pipes.empty())
        return false;
    // What the former build left has to go first. Nodes register with their elements, and the walk
    // takes a riser that still has numbered nodes for one that is already supplied, so it would
    // not be offered as a start again.
    clearBranches();
    audit.clear();
    // Indexes are places in the lists: the walk takes the first of what it finds by them.
    for (size_t i = 0; i < pipes.size(); ++i)
        pipes[i]->setIndex(static_cast<int>(i));
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setIndex(static_cast<int>(i));
    // The lookups of the walk: pipes at their ends, items by their reach.
    const double cell = gridCell();
    // Both grids serve the walk alone: pipesAtPoint and itemsAtPoint may be called only until they
    // are released at the end of this method. Items are entered by their reach box, and those
    // without one cannot be met along the way.
    pipeEnds_ = std::make_unique<SpatialGrid<ConduitPipe*>>(cell);
    for (ConduitPipe* p : pipes)
        pipeEnds_->insert(p->startPoint(), p), pipeEnds_->insert(p->endPoint(), p);
    itemReach_ = std::make_unique<SpatialGrid<ConduitItem*>>(cell);
    for (ConduitItem* item : items)
        if (const std::optional<GcGeBoundBlock2d> box = item->reachBox())
            itemReach_->insert(box->minPoint(), box->maxPoint(), item);
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<BranchFloorConnection> found;
        if (!collectStarts(kind, found))
            continue;
        // Pipes of another kind are marked as taken from the outset, so one flag answers both
        // questions the walk asks of a pipe: whether it is of this kind and whether it is still
        // free.
        taken_.assign(pipes.size(), false);
        for (size_t i = 0; i < pipes.size(); ++i)
            taken_[i] = pipes[i]->kind() != kind;
        // A start offered again moves to the front: its earlier entries go stale.
        struct Pending {
            BranchFloorConnection record;
            unsigned ticket;
        };
        std::deque<Pending> starts;
        std::unordered_map<const ConduitItem*, unsigned> tickets;
        for (const BranchFloorConnection& r : found)
            starts.push_back({r, 0});
        while (!starts.empty()) {
            const Pending next = starts.front();
            starts.pop_front();
            // The first entries carry ticket 0, which is also what an item not seen before gives.
            // When an item is offered again its count goes to 1 and a new entry with ticket 1 is
            // put in front; the old one, with 0, is dropped when its turn comes.
            if (next.ticket != tickets[next.record.item])
                continue;
            const BranchFloorConnection record = next.record;
            ConduitItem* item = record.item;
            if (auto* riser = dynamic_cast<ConduitRiser*>(item); riser && riser->pipeKind() != kind)
                break;
            std::vector<BranchFloorConnection> newStarts;
            // Takes over the branch. If its sections can be numbered it goes into the scheme's
            // list; otherwise the audit is asked to keep it, and it is deleted here if the audit
            // does not.
            auto take = [&](ConduitBranch* branch) {
                if (!branch)
                    return;
                // The sections of one kind are numbered through all its branches: if the last
                // branch ended at 7, this one starts at 8.
                const int first = branches[kind].empty() ? 1 : branches[kind].back()->lastSectionNumber() + 1;
                if (branch->numberSections(item->floorLabel().c_str(), first)) {
                    std::vector<NodePath> paths;
                    if (BranchNode* root = branch->root()) {
                        // The last node of each path is looked at, and where it is an end item it
                        // joins the group of items with the same element id.
                        root->collectItemPaths(paths, {}, {});
                        for (const NodePath& path : paths)
                            if (const ConduitItem* end = path.back()->asItem();
                                end && path.back()->isEndItemNode())
                                findEndItems(kind, end->elementId())->add(const_cast<ConduitItem*>(end));
                    }
                    branches[kind].push_back(branch);
                } else if (!audit.addBranchProblem(branch)) {
                    delete branch;
                }
            };
            // A riser without pipes passes the supply between floors and is built with an empty
            // list of first pipes. The direction is false for kind 2 because the circulation runs
            // towards its source, against the way the tree is walked.
            if (item->itemType() == itemRiser && item->connectedPipes().empty()) {
                take(buildBranch(record, {}, kind != 2, newStarts));
            } else {
                // A start is one junction: a riser mark with floor pipes either way
                // supplies them all, so one tree holds them.
                std::vector<ConduitPipe*> free;
                // An item can list a pipe twice, when both its ends touch it, so repeats are
                // dropped along with pipes an earlier tree has taken. If none is left, the start
                // builds no tree.
                for (ConduitPipe* p : item->connectedPipes())
                    if (!isTaken(p) && std::find(free.begin(), free.end(), p) == free.end())
                        free.push_back(p);
                if (!free.empty())
                    take(buildBranch(record, free, kind != 2, newStarts));
            }
            // All tickets are raised before anything is pushed, so each new entry carries its
            // item's final number. Pushing from the back leaves the first of the new starts at the
            // very front: the risers just reached are dealt with before the next supply.
            for (const BranchFloorConnection& s : newStarts)
                ++tickets[s.item];
            for (auto it = newStarts.rbegin(); it != newStarts.rend(); ++it)
                starts.push_front({*it, tickets[it->item]});
        }
    }
    pipeEnds_.reset();
    itemReach_.reset();
    status = schemeBuilt;
    return true;
}

// A pipe whose index does not lead back to itself also counts as taken, so the walk keeps away
// from anything that is not in its place in the list.
bool ConduitScheme::isTaken(const ConduitPipe* p) const {
    const auto i = static_cast<size_t>(p->index());
    return i >= taken_.size() || pipes[i] != p || taken_[i];
}

void ConduitScheme::takePipe(const ConduitPipe* p) {
    if (const auto i = static_cast<size_t>(p->index()); i < taken_.size() && pipes[i] == p)
        taken_[i] = true;
}

// The free pipes with either end at the point, in index order and each once. The grid only offers
// candidates; the distance is tested here.
std::vector<ConduitPipe*> ConduitScheme::pipesAtPoint(const GcGePoint2d& p) const {
    std::vector<ConduitPipe*> out;
    pipeEnds_->query(p, contactTol.equalPoint(), [&](ConduitPipe* pipe) {
        if (!isTaken(pipe) &&
            (pipe->startPoint().isEqualTo(p, contactTol) || pipe->endPoint().isEqualTo(p, contactTol)))
            out.push_back(pipe);
    });
    return inOrder(std::move(out));
}

void ConduitScheme::itemsAtPoint(const std::unordered_set<const ConduitItem*>& visited, const GcGePoint2d& p,
                                 std::vector<ConduitItem*>& found) const {
    // The caller's vector is emptied and filled again. Items already in this tree are left out,
    // which stops the walk from going back to where it came from. With fewer than two found there
    // is nothing to put in order.
    found.clear();
    const double reach = std::max(contactTol.equalPoint(), GcGeContext::gTol.equalPoint());
    itemReach_->query(p, reach, [&](ConduitItem* item) {
        if (!visited.count(item) && item->touches(p))
            found.push_back(item);
    });
    if (found.size() < 2)
        return;
    std::sort(found.begin(), found.end(),
              [](const ConduitItem* a, const ConduitItem* b) { return a->index() < b->index(); });
    found.erase(std::unique(found.begin(), found.end()), found.end());
}

// Builds one tree from a start and hands it to the caller, who owns it; null means there was
// nothing to build. Risers to be supplied next go into `newStarts`, each with the node that feeds
// it. Pipes are marked as taken on the way, so the order in which starts are processed decides
// which tree gets a shared pipe.
ConduitBranch* ConduitScheme::buildBranch(const BranchFloorConnection& record,
                                          const std::vector<ConduitPipe*>& firstPipes, bool forward,
                                          std::vector<BranchFloorConnection>& newStarts) {
    ConduitItem* item = record.item;
    if (!item)
        return nullptr;
    auto* startRiser = item->itemType() == itemRiser ? dynamic_cast<ConduitRiser*>(item) : nullptr;
    auto isFree = [](const ConduitRiser* r) { return r && r->isUnnumbered(); };

    // A riser without floor pipes gets a tree of one node, provided it has no node yet, has a
    // kind, and has a riser both above and below. It hands the supply on to the first of the two
    // that is not numbered yet, with the one above asked first.
    if (firstPipes.empty()) {
        if (!startRiser || !startRiser->nodes().empty() || !startRiser->riserAbove() ||
            !startRiser->riserBelow() || startRiser->pipeKind() == -1)
            return nullptr;
        auto* branch = new (&arena_) ConduitBranch(startRiser->pipeKind(), nullptr);
        auto* root = new (&arena_) BranchNode(branch, nullptr, startRiser, startRiser->position());
        branch->setRoot(root);
        // The cross link ties this tree to the node in another tree that feeds it. It is null for
        // a first start; propagateEndItems follows it to carry the end items down the building.
        root->setCrossLink(record.node);
        for (ConduitRiser* next : {startRiser->riserAbove(), startRiser->riserBelow()}) {
            if (!isFree(next))
                continue;
            if (record.node && record.node->element() == next)
                return branch;
            newStarts.emplace_back(root, next);
            break;
        }
        return branch;
    }

    // The start item counts as visited, so a pipe leading back to it does not hang it into its own
    // tree.
    std::unordered_set<const ConduitItem*> visited{item};
    const int kind = firstPipes.front()->kind();
    auto* branch = new (&arena_) ConduitBranch(kind, nullptr);
    auto* root = new (&arena_) BranchNode(branch, nullptr, item, item->position());
    branch->setRoot(root);
    root->setCrossLink(record.node);
    auto addRiserStarts = [&](ConduitRiser* r, BranchNode* node) {
        // Both neighbours are offered, with this node as their feeder, unless they are numbered
        // already: that means another tree holds them.
        for (ConduitRiser* next : {r->riserAbove(), r->riserBelow()})
            if (isFree(next))
                newStarts.emplace_back(node, next);
    };
    if (startRiser)
        addRiserStarts(startRiser, root);

    struct Reach {
        GcGePoint2d point;
        BranchNode* node;
    };
    std::vector<Reach> level;
    auto joinsAt = [&](const ConduitPipe* p) { return forward ? p->startPoint() : p->endPoint(); };
    // The distance to the nearest of the start item's connection points, or to its position if it
    // has none.
    auto gap = [&](const GcGePoint2d& q) {
        const auto& own = std::as_const(*item).connectionPoints();
        double d = own.empty() ? q.distanceTo(item->position()) : q.distanceTo(own.front());
        for (const GcGePoint2d& c : own)
            d = std::min(d, q.distanceTo(c));
        return d;
    };
    // A first piece shorter than the contact tolerance joins the start by its
    // nearer end and feeds the pipes whose ends are nearer its far end.
    std::vector<ConduitPipe*> pieces;
    for (ConduitPipe* first : firstPipes)
        if (!isTaken(first) && first->length() <= contactTol.equalPoint() &&
            std::find(pieces.begin(), pieces.end(), first) == pieces.end()) {
            // Both ends of so short a piece may touch the start, so contact cannot tell which one
            // joins it. The piece is turned if its far end is the nearer one.
            if (gap(farEnd(first, forward)) < gap(joinsAt(first)))
                first->reverse();
            pieces.push_back(first);
        }
    for (ConduitPipe* first : firstPipes) {
        if (isTaken(first) || std::find(pieces.begin(), pieces.end(), first) != pieces.end())
            continue;
        // A longer pipe is turned until the end the walk enters by touches the item. Callers take
        // the first pipes from the item's own list, so one of the two ends does.
        if (forward ? !item->touches(first->startPoint()) : !item->touches(first->endPoint()))
            first->reverse();
        // Such a pipe hangs on the short piece and not on the start. With the start at (0, 0) and
        // a piece to (0.8, 0), a pipe beginning at (0.8, 0) is 0 away from the piece and 0.8 from
        // the start, so it is left for the piece to pick up below.
        if (std::any_of(pieces.begin(), pieces.end(), [&](const ConduitPipe* p) {
                return farEnd(p, forward).distanceTo(joinsAt(first)) < gap(joinsAt(first));
            }))
            continue;
        BranchNode* child = root->addChild(first, joinsAt(first), forward);
        takePipe(first);
        level.push_back({farEnd(first, forward), child});
    }
    // One vector serves all calls of `meet`, the nested ones too. It is therefore filled after the
    // recursion over short pieces, and nothing in the loop over it calls `meet` again.
    std::vector<ConduitItem*> reached;
    // Everything that meets at the point is fed from there: the items the
    // point touches (an outlet on a vertex the pipe goes on past) and the pipes
    // that end there, except where a riser reached there goes on from the
    // point itself (its floor pipes are its own).
    auto meet = [&](auto& self, const Reach& r, std::vector<Reach>& next) -> void {
        // A piece shorter than the contact tolerance has both its ends at the
        // point: what its far end meets is fed through it, not beside it.
        // Where a riser reached goes on from its point, a piece whose far end
        // lies farther from that point is the riser's own floor pipe.
        std::vector<ConduitItem*> here;
        auto riserFirst = [&](const ConduitPipe* p) {
            const GcGePoint2d end = p->startPoint().distanceTo(r.point) < p->endPoint().distanceTo(r.point)
                                        ? p->endPoint()
                                        : p->startPoint();
            itemsAtPoint(visited, r.point, here);
            // `end` is the piece's farther end. A riser that sits at the point and is at least as
            // near to it as to that end owns the piece; if it is nearer to the far end, the piece
            // leads to the riser and is walked first.
            return std::any_of(here.begin(), here.end(), [&](const ConduitItem* at) {
                if (at->itemType() != itemRiser || at->connectionPoints().empty())
                    return false;
                const GcGePoint2d c = at->connectionPoints().front();
                return c.isEqualTo(r.point, contactTol) && c.distanceTo(r.point) <= c.distanceTo(end);
            });
        };
        bool through = false;
        // The list was made before the loop, and the recursion may have taken some of its pipes
        // since, so each is asked again.
        for (ConduitPipe* p : pipesAtPoint(r.point))
            if (!isTaken(p) && p->length() <= contactTol.equalPoint() && !riserFirst(p)) {
                BranchNode* child = r.node->addChild(p, r.point, forward);
                // Marked as taken before the recursion. The far end of so short a piece lies
                // within the tolerance of this point, and a search from there would find the same
                // piece again.
                takePipe(p);
                self(self, {farEnd(p, forward), child}, next);
                through = true;
            }
        bool riserGoesOn = false;
        itemsAtPoint(visited, r.point, reached);
        for (ConduitItem* at : reached) {
            BranchNode* child = r.node->addChild(at, r.point, forward);
            visited.insert(at);
            if (at->itemType() == itemRiser) {
                if (!at->connectionPoints().empty()) {
                    // The tree goes on from the riser's own connection point, so the floor pipes
                    // hang on the riser and not on what led to it. If that point is this very one,
                    // the pipes found here are the riser's, and the method stops further down
                    // before hanging them on the present node as well.
                    next.push_back({at->connectionPoints().front(), child});
                    riserGoesOn =
                        riserGoesOn || at->connectionPoints().front().isEqualTo(r.point, contactTol);
                }
                if (auto* riser = dynamic_cast<ConduitRiser*>(at))
                    addRiserStarts(riser, child);
            } else {
                // An item with more than one connection point is passed through: reached at one,
                // it goes on from the others. One with a single point ends the path.
                for (const GcGePoint2d& c : at->connectionPoints())
                    if (!c.isEqualTo(r.point, contactTol))
                        next.push_back({c, child});
            }
        }
        if (riserGoesOn)
            return;
        const std::vector<ConduitPipe*> found = pipesAtPoint(r.point);
        for (ConduitPipe* p : found) {
            BranchNode* child = r.node->addChild(p, r.point, forward);
            // Taken at once, so another point of the same level that also meets this pipe leaves
            // it alone. In a ring this is where the tree stays open.
            takePipe(p);
            next.push_back({farEnd(p, forward), child});
        }
        if (through || !found.empty() || !reached.empty() || kind != 2)
            return;
        // Where the circulation ends at the hot-water pipes it returns from.
        std::vector<ConduitPipe*> hot;
        // The grid is asked directly, since pipesAtPoint would leave these out: pipes of other
        // kinds are marked as taken while kind 2 is built. Kind 1 was walked earlier, so the hot
        // pipes already lie the way that walk left them, and one counts when its end is at the
        // point.
        pipeEnds_->query(r.point, contactTol.equalPoint(), [&](ConduitPipe* p) {
            if (p->kind() == 1 && p->endPoint().isEqualTo(r.point, contactTol))
                hot.push_back(p);
        });
        hot = inOrder(std::move(hot));
        if (!hot.empty()) {
            // The input has no counterpart in the drawing. It joins the scheme's items, which own
            // it from then on, with its place there as its index.
            auto* input = new (&arena_) ConduitCiruclationInput(this, static_cast<int>(items.size()));
            input->setPipes(hot);
            r.node->addChild(input, r.point, forward);
            items.push_back(input);
        }
    };
    // An outlet at the start item's own point (a sink at a riser mark, a tap
    // at the supply) is fed from the start; a riser there starts its own tree.
    if (const auto& own = std::as_const(*item).connectionPoints(); !own.empty()) {
        // Only the first connection point is searched. What is met there becomes a child of the
        // root, and its other connection points join the first level, so the pipes behind it are
        // walked like the rest.
        const GcGePoint2d here = own.front();
        itemsAtPoint(visited, here, reached);
        for (ConduitItem* at : reached)
            if (at->itemType() != itemRiser) {
                visited.insert(at);
                BranchNode* child = root->addChild(at, here, forward);
                for (const GcGePoint2d& c : std::as_const(*at).connectionPoints())
                    if (!c.isEqualTo(here, contactTol))
                        level.push_back({c, child});
            }
    }
    for (ConduitPipe* p : pieces)
        if (!isTaken(p)) {
            BranchNode* child = root->addChild(p, joinsAt(p), forward);
            takePipe(p);
            meet(meet, {farEnd(p, forward), child}, level);
        }
    // Level by level, so that a pipe which can be reached in two ways goes to the shorter one in
    // steps. It ends by itself: a pipe is taken once and an item visited once, so even a ring runs
    // out of new points.
    while (!level.empty()) {
        std::vector<Reach> next;
        for (const Reach& r : level)
            meet(meet, r, next);
        level = std::move(next);
    }
    return branch;
}

bool ConduitScheme::collectParallelPipes() {
    const double limit = millimetresToUnits(parallelPipeLimitMm);
    // The cells are no smaller than the limit, so widening a search by it does not run over a
    // great number of them.
    SpatialGrid<ConduitPipe*> boxes(std::max(gridCell(), limit));
    for (ConduitPipe* q : pipes)
        if (q->curve() && q->kind() != 2 && !q->isArc()) {
            const GcGeBoundBlock2d box(q->startPoint(), q->endPoint());
            boxes.insert(box.minPoint(), box.maxPoint(), q);
        }
    for (ConduitPipe* p : pipes) {
        // Arcs run side by side with nothing.
        if (!p->curve() || p->kind() == 2 || p->isArc())
            continue;
        const GcGeVector2d dir = p->curve()->direction();
        const double length = dir.length();
        if (length == 0)
            continue;
        // With a unit vector the dot products below are lengths along the pipe, in drawing units.
        const GcGeVector2d unit = dir / length;
        const GcGeLine2d line(p->startPoint(), dir);
        const GcGeBoundBlock2d box(p->startPoint(), p->endPoint());
        std::vector<ConduitPipe*> near;
        const GcGeVector2d margin(limit, limit);
        boxes.queryBox(box.minPoint() - margin, box.maxPoint() + margin, [&](ConduitPipe* q) {
            if (q != p)
                near.push_back(q);
        });
        for (ConduitPipe* q : inOrder(std::move(near))) {
            // Boxes farther apart than the limit hold no parallel pair (the cheap test first).
            if (box.isDisjoint(GcGeBoundBlock2d(q->startPoint(), q->endPoint()), limit))
                continue;
            // Partners are of different kinds, such as cold beside hot, and run the same way;
            // pipes running against each other are no pair. The direction is the one the branches
            // left, which is why this follows buildBranches.
            if (q->kind() == p->kind() || !codirectional(q->curve()->direction(), dir, exactTol))
                continue;
            // The distance is to the endless line through the pipe. One end is enough, as the two
            // are parallel; whether they lie beside each other is settled next.
            if (line.distanceTo(q->startPoint()) > limit)
                continue;
            // Both ends of the other pipe measured along this one. For a length of 10, one running
            // from 12 to 15 lies beyond the end and is dropped, while one from 8 to 15 overlaps
            // and counts.
            const double a = unit.dotProduct(q->startPoint() - p->startPoint());
            const double b = unit.dotProduct(q->endPoint() - p->startPoint());
            if ((a < 0 && b < 0) || (a > length && b > length))
                continue;
            // The pair is entered on both sides, and it comes up again when the other pipe has its
            // turn, so the lists are searched before adding.
            if (!contains(p->parallelPipes(), q))
                p->parallelPipes().push_back(q);
            if (!contains(q->parallelPipes(), p))
                q->parallelPipes().push_back(p);
        }
    }
    return true;
}

bool ConduitScheme::propagateEndItems() {
    // The lists are made anew: each end item then reaches each node above it
    // in its tree once, and needs no search of the node's list (a riser low in
    // a tall building holds the ends of every floor above it).
    auto riserChain = [](BranchNode* root, auto&& visit) {
        // Guards against cross links that lead round in a circle. The chain goes from the feeding
        // node up to its root and on through that root's own cross link, to the start of the whole
        // supply.
        std::unordered_set<const BranchNode*> seen;
        for (BranchNode* n = root->crossLink(); n && seen.insert(n).second;
             n = n->parent() ? n->parent() : n->crossLink())
            visit(n);
    };
    auto isRiserRoot = [](const BranchNode* root) {
        return root && root->isRiserNode() && root->crossLink();
    };
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* branch : branches[kind]) {
            // All lists are emptied before any is filled, in a pass of its own: the chains reach
            // into other trees, so emptying and filling tree by tree would wipe out what an
            // earlier one had put there.
            walk(branch->root(), [](BranchNode* n) {
                n->clearEndItems();
                return true;
            });
            if (isRiserRoot(branch->root()))
                riserChain(branch->root(), [](BranchNode* n) { n->clearEndItems(); });
        }
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* branch : branches[kind]) {
            BranchNode* root = branch->root();
            if (!root)
                continue;
            std::vector<NodePath> paths;
            root->collectItemPaths(paths, {}, {});
            for (const NodePath& path : paths) {
                BranchNode* end = path.back();
                if (!end->isEndItemNode())
                    continue;
                // The end item is entered in its own node and in each one up to the root, so a
                // node's list holds all that it supplies within its tree.
                for (BranchNode* n = end; n; n = n->parent())
                    n->appendEndItem(end);
            }
        }
    // Up the risers: what a riser on a higher floor supplies passes through
    // the nodes that feed it, floor by floor. A riser's root hands down only
    // the end items of its own tree: what it took from the risers above came
    // down its own way, through every node below it, already. Those of its
    // own tree no other tree's node holds yet; a walk that comes back into
    // the riser's own tree asks the node's list.
    std::unordered_map<const BranchNode*, size_t> own;
    // The counts are taken before anything is handed across trees, since the roots' lists grow
    // afterwards. Say riser 2 has 3 ends of its own and hangs on riser 1, which has 2. Riser 1's
    // root then holds 5 but hands on its own 2, and the supply gets 2 + 3 = 5, not 8.
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* branch : branches[kind])
            if (BranchNode* root = branch->root())
                own.try_emplace(root, root->endItems().size());
    for (int kind = 0; kind < 3; ++kind)
        for (auto it = branches[kind].rbegin(); it != branches[kind].rend(); ++it) {
            BranchNode* root = (*it)->root();
            if (!isRiserRoot(root))
                continue;
            const size_t count = own[root];
            riserChain(root, [&](BranchNode* n) {
                // Read by index and up to the fixed count: the chain may come back to this very
                // root, whose list would then grow while it is being read.
                for (size_t i = 0; i < count; ++i) {
                    BranchNode* e = root->endItems()[i];
                    if (n->branch() == root->branch())
                        n->addEndItem(e);
                    else
                        n->appendEndItem(e);
                }
            });
        }
    return true;
}

// Needs finished trees: it asks which pipes have nodes and lets each branch check itself. Problems
// of the items come first, then the branches, the unreached pipes and the rings.
void ConduitScheme::auditElements() {
    for (ConduitItem* item : items) {
        auto* riser = item->itemType() == itemRiser ? dynamic_cast<ConduitRiser*>(item) : nullptr;
        if (riser) {
            if (riser->riserNumber() == 0)
                audit.addElementProblem(item, problemRiserWithoutNumber);
            if (riser->floorLabel().empty())
                audit.addElementProblem(item, problemRiserWithoutFloor);
        }
        // The checks below concern items without pipes. A circulation input is left out, as it was
        // made by the walk and hangs on the hot pipes by its own list.
        if (!item->connectedPipes().empty() || item->itemType() == itemCirculationInput)
            continue;
        // Without pipes a riser's kind can come only from its text, so a missing one is the first
        // thing to report. With a kind and risers both above and below it simply passes the supply
        // on, which is no problem.
        if (riser && riser->pipeKind() == -1)
            audit.addElementProblem(item, problemNoPipeKind);
        else if (!riser || !riser->riserAbove() || !riser->riserBelow())
            audit.addElementProblem(item, problemUnconnected);
    }
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* b : branches[kind])
            b->audit(audit);
    // A pipe no branch reached has no size: the user is told, not left with an empty one.
    for (ConduitPipe* pipe : pipes)
        if (pipe->curve() && pipe->kind() >= 0 && pipe->nodes().empty())
            audit.addElementProblem(pipe, problemPipeUnreached);
    findLoops();
}

void ConduitScheme::findLoops() {
    // Per pipe kind, a union-find over the pipes' end points (those within
    // the contact tolerance are one point), items joining the ends they touch
    // and risers joining the floors: a pipe whose ends are joined already
    // closes a ring, which the branch builder would cut open somewhere.
    const double tol = std::max(contactTol.equalPoint(), GcGeContext::gTol.equalPoint());
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<int> parent;
        std::vector<GcGePoint2d> where;
        SpatialGrid<int> grid(tol * 16);
        // Follows the parents up to the point that is its own parent. On the way each visited
        // entry is set to its grandparent, which keeps later searches short.
        auto root = [&](int v) {
            while (parent[static_cast<size_t>(v)] != v)
                v = parent[static_cast<size_t>(v)] =
                    parent[static_cast<size_t>(parent[static_cast<size_t>(v)])];
            return v;
        };
        // Gives the number of the point at `p`, making a new one if none lies within the
        // tolerance. Asking again for the same pipe end therefore gives a point that is already
        // there.
        auto vertex = [&](const GcGePoint2d& p) {
            int found = -1;
            grid.query(p, tol, [&](int v) {
                if (found < 0 && where[static_cast<size_t>(v)].distanceTo(p) <= tol)
                    found = v;
            });
            if (found >= 0)
                return found;
            const int v = static_cast<int>(parent.size());
            parent.push_back(v);
            where.push_back(p);
            grid.insert(p, v);
            return v;
        };
        auto join = [&](int a, int b) {
            // Returns false if the two were joined already, which is how a ring shows. In a square
            // of four pipes the first three join its corners; the fourth finds its ends joined and
            // is the one reported.
            a = root(a), b = root(b);
            if (a == b)
                return false;
            parent[static_cast<size_t>(a)] = b;
            return true;
        };
        std::vector<ConduitPipe*> ofKind;
        for (ConduitPipe* p : pipes)
            if (p->curve() && p->kind() == kind)
                ofKind.push_back(p);
        if (ofKind.empty())
            continue;
        // Two entries per pipe, start and end, at 2i and 2i + 1. The pipes themselves are joined
        // last, after items and risers, so that the ways through these are known when a pipe is
        // asked whether it closes a ring.
        std::vector<int> ends;
        for (ConduitPipe* p : ofKind)
            ends.push_back(vertex(p->startPoint())), ends.push_back(vertex(p->endPoint()));
        std::map<const ConduitItem*, int> itemVertex;
        for (ConduitItem* item : items) {
            if (item->itemType() == itemCirculationInput)
                continue;
            // The first end the item touches stands for it, and further ones are joined to that.
            // An item that touches no pipe of this kind gets no entry, and the riser links below
            // pass it by.
            int v = -1;
            for (ConduitPipe* p : item->connectedPipes()) {
                if (p->kind() != kind)
                    continue;
                for (const GcGePoint2d& end : {p->startPoint(), p->endPoint()})
                    if (item->touches(end)) {
                        if (v < 0)
                            v = vertex(end);
                        join(v, vertex(end));
                    }
            }
            if (v >= 0)
                itemVertex[item] = v;
        }
        for (ConduitRiser* r : risers) {
            // A riser is joined with the one above it and not with the one below, since that one
            // makes the same link from its side.
            auto here = itemVertex.find(r);
            auto above = r->riserAbove() ? itemVertex.find(r->riserAbove()) : itemVertex.end();
            if (r->pipeKind() == kind && here != itemVertex.end() && above != itemVertex.end())
                join(here->second, above->second);
        }
        // A riser without pipes passes the floors on: its neighbours are one point.
        for (ConduitRiser* r : risers)
            if (r->pipeKind() == kind && r->connectedPipes().empty() && r->riserAbove() && r->riserBelow()) {
                // Such a riser has no point of its own, so the joining above skips it, and a ring
                // closed across its floor would go unseen.
                auto above = itemVertex.find(r->riserAbove()), below = itemVertex.find(r->riserBelow());
                if (above != itemVertex.end() && below != itemVertex.end())
                    join(above->second, below->second);
            }
        // A piece shorter than the contact tolerance is a point: it closes no ring.
        for (size_t i = 0; i < ofKind.size(); ++i)
            if (!join(ends[2 * i], ends[2 * i + 1]) && ofKind[i]->length() > contactTol.equalPoint())
                audit.addElementProblem(ofKind[i], problemLoop);
    }
}

// ---------------------------------------------------------------- writing

std::vector<const resbuf_16*> ConduitScheme::replacedEntities() const {
    // The sources that the scheme's own output takes the place of. Pieces of one pipe share a
    // source, so it is listed for the first of them. Dropped duplicates are listed too, although
    // writeBack makes nothing for them: this is how they disappear.
    std::vector<const resbuf_16*> out;
    for (const ConduitItem* item : items)
        if (item->entity())
            out.push_back(item->entity().get());
    for (const ConduitPipe* pipe : pipes)
        if (pipe->firstPiece() == pipe && pipe->entity())
            out.push_back(pipe->entity().get());
    for (const sharedResbuf& e : droppedDuplicates)
        out.push_back(e.get());
    return out;
}

bool ConduitScheme::writeBack() {
    auto make = service<export2d::slotAltEntMakeBin>();
    if (!make)
        return true;
    LeftPicked left;
    // What was picked but is neither item nor pipe is made first and unchanged, except for the
    // entities that `left` accepts.
    for (const sharedResbuf& e : otherEntities)
        if (e && !left(e.get()))
            make(e.get());
    // An item's attributes follow it; what has no source (a circulation input) is skipped.
    for (ConduitItem* item : items) {
        const resbuf_16* list = item->writeBack();
        if (!list)
            continue;
        // The INSERT and its attributes have to be made directly one after the other, ending with
        // the SEQEND kept in the run, as an attribute belongs to the INSERT before it.
        make(list);
        if (auto run = attributeRuns.find(item); run != attributeRuns.end())
            for (const sharedResbuf& e : run->second)
                make(e.get());
    }
    // Each drawn pipe once, by the first of its pipes.
    for (ConduitPipe* pipe : pipes)
        if (pipe->firstPiece() == pipe)
            if (const resbuf_16* list = pipe->writeBack())
                make(list);
    return true;
}

// ---------------------------------------------------------------- preview

std::uint64_t ConduitScheme::kindColour(int kind) {
    switch (kind) {
    case 0:
        return previewColour::rgb(0xFF0000);
    case 1:
        return previewColour::rgb(0x0000FF);
    case 2:
        return previewColour::rgb(0xFF00FF);
    default:
        return ~std::uint64_t{0};
    }
}

// The kind's colour is used when exactly one node with a known kind stands on the element. With
// several nodes, or none, no single kind speaks for it, and it keeps the colour it was drawn in.
// All bits set is the answer for no element.
std::uint64_t ConduitScheme::elementColour(const ConduitElement* element) const {
    if (!element)
        return ~std::uint64_t{0};
    if (element->nodes().size() == 1 && element->nodes().front()->pipeKind() != -1)
        return kindColour(element->nodes().front()->pipeKind());
    return previewColour::aci(element->colour());
}

bool ConduitScheme::paintPreview(previewView& view, const CalcPreviewSettings& settings) {
    // The view is emptied first, so a mode other than 1 or 2 leaves an empty picture.
    view.clearItems();
    // The pattern is kept with the view: a repaint finds it there.
    if (auto lineType = service<export2d::slotGetLinetypeDef>();
        lineType && view.lineTypes->find("DOT") < 0) {
        double* dashes = nullptr;
        unsigned count = 0;
        if (lineType("DOT", &dashes, &count) && dashes && count) {
            auto scaleOf = service<export2d::slotGetDrawingScale>();
            const double scale = scaleOf ? scaleOf() : 0;
            auto* pattern = new LinePattern;
            pattern->name = "DOT";
            for (unsigned i = 0; i < count; ++i)
                pattern->addDash(dashes[i] * scale);
            view.lineTypes->add(pattern);
        }
    }
    // Mode 2 shows everything that was read, whether or not a branch reached it. Mode 1 shows the
    // trees node by node, so what no branch holds is missing from it.
    if (settings.previewMode == 2) {
        for (ConduitItem* item : items)
            paintElement(view, settings, item, -1);
        for (ConduitPipe* pipe : pipes)
            paintElement(view, settings, pipe, -1);
    } else if (settings.previewMode == 1) {
        for (int kind = 0; kind < 3; ++kind)
            for (ConduitBranch* branch : branches[kind]) {
                // No chosen floor means all floors. Otherwise a branch is shown by the number of
                // its root's floor, so a chosen "2.NP" brings up the trees that start on floor 2,
                // along with whatever they reach elsewhere.
                bool shown = settings.selectedFloors.empty();
                for (const std::string& f : settings.selectedFloors)
                    shown = shown || labelNumber(f.c_str()) == branch->rootFloorNumber();
                if (shown && branch->root())
                    walk(branch->root(), [&](BranchNode* n) {
                        paintNode(view, settings, n);
                        return true;
                    });
            }
    }
    return true;
}

void ConduitScheme::paintNode(previewView& view, const CalcPreviewSettings& settings, BranchNode* node) {
    if (node)
        paintElement(view, settings, node->element(), node->pipeKind());
}

bool ConduitScheme::paintElement(previewView& view, const CalcPreviewSettings& settings,
                                 ConduitElement* element, int kind) {
    if (!element)
        return false;
    // The id names the element's block in the view. A pipe without a kind has none and cannot be
    // painted.
    const int key = element->kindCode();
    if (key == -1)
        return false;
    // An element with several nodes is painted once for each, so its former block is removed first
    // and the last painting stays. It is removed as well when the element turns out not to be
    // drawn in this mode.
    view.removeBlock(key);
    const bool drawn = settings.previewMode == 2 || (settings.previewMode == 1 && element->isDimensionable());
    if (!drawn)
        return true;
    const GcGePoint2d origin = GcGePoint2d::kOrigin;
    // The block is filled in drawing coordinates with its origin at 0, and the insert at the end
    // of the method turns it as a whole by the view's twist.
    view.addBlock(origin, key);
    if (auto* pipe = dynamic_cast<ConduitPipe*>(element)) {
        const std::uint64_t colour = kind != -1 ? kindColour(kind) : elementColour(pipe);
        if (const GcGeLineSeg2d* seg = pipe->curve()) {
            const GcGePoint2d mid = seg->midPoint();
            GcGeVector2d back = seg->direction();
            if (back.length() > 0) {
                // The arrow is made of two arms from the middle, 50 units long and turned 0.2
                // radians either way from the backward direction, so it points along the pipe. A
                // pipe without length has no direction and gets no arrow.
                back = -back.normal();
                for (double turn : {0.2, -0.2}) {
                    GcGeVector2d arm = back;
                    arm.rotateBy(turn);
                    view.addCurve(GcGeLineSeg2d(mid, mid + arm * 50.0), colour, nullptr, 1.0, key);
                }
            }
            if (!pipe->nodes().empty() && (settings.showDimension || settings.showSection)) {
                // The section label comes from the pipe's first node, but the size from the node
                // that sizes the whole drawn pipe: pieces of one polyline show the one size that
                // is written into the drawing.
                const BranchNode* node = pipe->nodes().front();
                // The size the drawn pipe is written with.
                const BranchNode* sized = pipe->sizingNode();
                std::string text;
                // Either the calculated diameter as a whole number, such as 21, or the name of the
                // chosen size, such as "DN 25". The section label is put behind it in brackets, or
                // stands alone if sizes are not shown.
                if (settings.showDimension)
                    text = settings.showCalculatedDim ? formatNumber("%.f", sized->diameter())
                                                      : sized->dimension();
                if (settings.showSection)
                    text += " [" + node->sectionLabel() + "]";
                GcGePoint2d at = mid;
                // The text is given to the view without the block's id, so the insert does not
                // turn it. Its place and direction are therefore turned by the view's twist here,
                // to end up beside the pipe.
                at.rotateBy(viewTwist);
                GcGeVector2d dir = seg->direction();
                dir.rotateBy(viewTwist);
                // Keeps the text readable: a direction more than 90 degrees away from 10 degrees
                // is turned round. A pipe running left, at 180, is 170 away and is turned, and so
                // is one running down, at -90. One running up, at 90, is just 80 away and stays,
                // so both upright cases read upwards.
                GcGeVector2d reading(1, 0);
                reading.rotateBy(10.0 * M_PI / 180.0);
                if (dir.length() > 0 && dir.angleTo(reading) > M_PI / 2)
                    dir.rotateBy(M_PI);
                view.addText(at, dir.length() > 0 ? dir.normal() : GcGeVector2d(1, 0), text, colour,
                             settings.dimHeight, 1.0);
            }
            if (pipe->isArc())
                view.addCurve(GcGeCircArc2d(seg->startPoint(), seg->endPoint(), pipe->bulge()), colour,
                              nullptr, 1.0, key);
            else
                view.addCurve(*seg, colour, nullptr, 1.0, key);
        }
    } else if (auto* item = dynamic_cast<ConduitItem*>(element)) {
        for (const GcGeCurve2d* c : item->outline())
            view.addCurve(*c, previewColour::aci(item->colour()), nullptr, 1.0, key);
        auto* riser = item->itemType() == itemRiser ? dynamic_cast<ConduitRiser*>(item) : nullptr;
        // A straight dotted line to the risers it is linked with below and above, from first
        // connection point to first connection point; an item without such points gets none. The
        // "DOT" pattern is the one paintPreview put into the view beforehand.
        if (settings.showRiserConnection && riser && !riser->connectionPoints().empty())
            for (const ConduitRiser* other : {riser->riserBelow(), riser->riserAbove()})
                if (other && !other->connectionPoints().empty())
                    view.addCurve(
                        GcGeLineSeg2d(riser->connectionPoints().front(), other->connectionPoints().front()),
                        previewColour::aci(9), "DOT", 1.0, key);
        if (settings.showConnectionPoints)
            for (const GcGePoint2d& c : item->connectionPoints())
                // Flag 1 hands the circle to the view, which deletes it with the solid.
                view.addSolid({new GcGeCircArc2d(c, 10.0)}, {1}, previewColour::rgb(0x00FF00), key);
    }
    GcGeVector2d direction(1, 0);
    direction.rotateBy(viewTwist);
    // The contents of the block are placed by this one insert at the origin, unscaled and turned
    // by the twist. It carries the element's id like the block.
    view.addInsert(key, origin, GcGeScale2d(1, 1), direction, key);
    return true;
}

} // namespace drenix
