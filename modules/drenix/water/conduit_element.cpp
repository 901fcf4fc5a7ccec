/*
 * Turns drawn pipes and building-services inserts into calculation elements and puts the results
 * back into their TZB_DATA. An item takes its geometry, labels and values in buildOutline; pipes
 * are cut and chained through linkPiece; branch nodes then register with addNode. From those nodes
 * sizingNode picks the one that governs the written dimension, and writeBack edits a copy of the
 * source list, so entity_ keeps what was read. The scheme is the shared state: label lists,
 * tolerance, material text, riser texts and the riser list all come from it. Labels, floors and
 * kinds must be set before linkRisers runs, and nodes must be attached before writeBack.
 */
#include "modules/drenix/water/conduit_element.h"

#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_scheme.h"
#include "platform/text/number.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace drenix {
namespace {

// TZB_DATA keys as the drawing holds them (CP1250).
constexpr const char* keyMaterial = "Materi\xE1l";
// The literal is split because a hex escape takes in every hex digit that follows: written in one
// piece, the "e" after \xE8 would become part of the escape.
constexpr const char* keyLabel = "Ozna\xE8"
                                 "en\xED";
constexpr const char* keyUnit = "_MJ";
constexpr const char* keyDimension = "Dimenze";

resbuf_16* textNode(const char* text) {
    resbuf_16* n = newNode(1000, nullptr);
    n->value.text = dupText(text);
    return n;
}

// Sets an element's label; a new one also joins the scheme's list unless
// `known` matches one there. An empty text empties the label.
template <class Known>
void setLabel(std::string& label, std::vector<std::string>* labels, const char* text, Known known) {
    // Callers may pass null here, so the test comes before `known` runs; the riser's matcher
    // compares against this same text.
    if (!hasText(text)) {
        label.clear();
        return;
    }
    // The scheme's list keeps the first spelling of a label, while the element below keeps its
    // own.
    if (labels && std::none_of(labels->begin(), labels->end(), known))
        labels->emplace_back(text);
    label = text;
}

// A flow or factor from a drawing or a user: a finite number of zero or more.
std::optional<double> readItemValue(const char* text) {
    // The upper limit is the largest finite double, so infinity falls outside the range just as a
    // negative number does.
    return plat::text::parseNumber(text ? text : "", {0, std::numeric_limits<double>::max()});
}

} // namespace

// ---------------------------------------------------------------- elements

ConduitElement::ConduitElement(ConduitScheme* scheme, int index)
    : tracked_("ConduitElement", this), scheme_(scheme), index_(index) {}

// A copy starts without nodes: the nodes know only the original and would
// leave the copy's list pointing at them when they go.
ConduitElement::ConduitElement(const ConduitElement& other)
    : tracked_("ConduitElement", this), scheme_(other.scheme_), index_(other.index_), colour_(other.colour_),
      floorLabel_(other.floorLabel_), entity_(other.entity_), output_(copyResbufList(other.output_)) {}

SchemeArena* arenaOf(const ConduitElement* element) {
    return element && element->scheme() ? element->scheme()->arena() : nullptr;
}

// Only the output list belongs to the element; the nodes are merely referred to and are not
// deleted here.
ConduitElement::~ConduitElement() {
    freeResbufList(output_);
}

int ConduitElement::kindCode() const {
    return index_;
}

// Null and repeated nodes are ignored. The order of arrival is kept, and it decides between nodes
// of equal diameter in largestOf.
void ConduitElement::addNode(BranchNode* node) {
    if (node && std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end())
        nodes_.push_back(node);
}

void ConduitElement::removeNode(BranchNode* node) {
    std::erase(nodes_, node);
}

// Also true for an element without nodes, since all_of holds on an empty list.
bool ConduitElement::isUnnumbered() const {
    return std::all_of(nodes_.begin(), nodes_.end(), [](const BranchNode* n) { return n->number() == 0; });
}

namespace {

// Of the nodes, the one with the largest diameter (the first of equals).
template <class Nodes> const BranchNode* largestOf(const Nodes& nodes, const BranchNode* best) {
    // `best` comes in from the caller, so a search can run on over several node lists. The strict
    // comparison keeps the earlier of equals: with diameters 20, 25, 25 the second node wins, not
    // the third.
    for (const BranchNode* n : nodes)
        if (!best || n->diameter() > best->diameter())
            best = n;
    return best;
}

} // namespace

const BranchNode* ConduitElement::sizingNode() const {
    return largestOf(nodes_, nullptr);
}

// sizingNode is virtual, so for a pipe this gives the size of the whole drawn entity and not just
// of this piece.
std::string ConduitElement::writtenDimension() const {
    const BranchNode* n = sizingNode();
    return n ? n->dimension() : std::string();
}

// Worked out from the label on each call, so there is no stored number to keep in step when the
// label changes.
int ConduitElement::floorNumber() const {
    return labelNumber(floorLabel_.c_str());
}

// The first label given stays. A later one never replaces it; at most it leads to an audit entry.
void ConduitElement::assignFloorLabel(const char* text) {
    if (!hasText(text))
        return;
    if (floorLabel_.empty()) {
        floorLabel_ = text;
        return;
    }
    // Compared by number, so two spellings that give the same floor number do not conflict.
    if (labelNumber(text) == floorNumber())
        return;
    // A conflict is reported for start items only (risers and the two supply ids); on other
    // elements the later label is dropped silently.
    auto* item = dynamic_cast<ConduitItem*>(this);
    if (item && item->isStartItem() && scheme_)
        scheme_->audit.addElementProblem(this, problemFloorMismatch);
}

// Takes ownership of `list` and frees the previous one, so a pointer obtained earlier from
// writeBack or output() is dead after this call. Never pass the current output_ itself.
void ConduitElement::replaceOutput(resbuf_16* list) {
    freeResbufList(output_);
    output_ = list;
}

// ---------------------------------------------------------------- pipes

ConduitPipe::ConduitPipe(ConduitScheme* scheme, int index) : ConduitElement(scheme, index) {}

// A copy joins no chain: the one who cut it links it (linkPiece).
ConduitPipe::ConduitPipe(const ConduitPipe& other)
    : ConduitElement(other), curve_(other.curve_), bulge_(other.bulge_), segments_(other.segments_),
      kind_(other.kind_), parallelPipes_(other.parallelPipes_) {}

// Inserts right after this pipe, not at the end: with a chain A, B, calling A.linkPiece(C) gives
// A, C, B. The piece's own nextPiece_ is overwritten, which is why it must not already lead a
// chain.
void ConduitPipe::linkPiece(ConduitPipe* piece) {
    if (!piece || piece == this)
        return;
    piece->firstPiece_ = firstPiece();
    piece->nextPiece_ = nextPiece_;
    nextPiece_ = piece;
}

// Starts from the first piece whichever pipe is asked, so every pipe of one drawn entity gives the
// same answer.
const BranchNode* ConduitPipe::sizingNode() const {
    const BranchNode* best = nullptr;
    for (const ConduitPipe* piece = firstPiece(); piece; piece = piece->nextPiece_)
        best = largestOf(piece->nodes(), best);
    return best;
}

// The curve is copied into the pipe and then deleted, so it must come from the heap and the caller
// must not use it afterwards.
void ConduitPipe::setCurve(GcGeLineSeg2d* curve) {
    if (curve)
        curve_.emplace(*curve);
    else
        curve_.reset();
    delete curve;
}

// The index is added to the base of the kind: a hot pipe with index 5 gives 0x120005. A pipe
// without a known kind gives -1, whatever its index.
int ConduitPipe::kindCode() const {
    switch (kind_) {
    case 0:
        return index_ + previewPipeCold;
    case 1:
        return index_ + previewPipeHot;
    case 2:
        return index_ + previewPipeCirculation;
    default:
        return -1;
    }
}

// Without a curve the origin is returned, which looks like a real point there; test curve() where
// the difference matters.
GcGePoint2d ConduitPipe::startPoint() const {
    return curve_ ? curve_->startPoint() : GcGePoint2d::kOrigin;
}

GcGePoint2d ConduitPipe::endPoint() const {
    return curve_ ? curve_->endPoint() : GcGePoint2d::kOrigin;
}

void ConduitPipe::reverse() {
    if (curve_)
        curve_->set(curve_->endPoint(), curve_->startPoint());
    // The sign of the bulge depends on the direction of travel, so it must turn with the ends or
    // the arc would flip to the other side of its chord.
    bulge_ = -bulge_;
}

double ConduitPipe::length() const {
    if (!curve_)
        return 0;
    const double chord = curve_->length();
    // A straight pipe must leave here: its angle would be 0 and the formula below would divide by
    // sin(0).
    if (bulge_ == 0 || chord == 0)
        return chord;
    // Included angle 4 atan(b); radius chord / (2 sin(angle / 2)).
    const double angle = 4 * std::atan(std::fabs(bulge_));
    // For a half circle over a chord of 2 the bulge is 1: the angle is 4 atan(1) = pi, the radius
    // 2 / (2 sin(pi / 2)) = 1, and the length pi.
    return chord / (2 * std::sin(angle / 2)) * angle;
}

double bulgeOfArc(const GcGeCircArc2d& arc) {
    // A quarter circle sweeps 90 degrees and gives tan(22.5 degrees), about 0.414; a half circle
    // gives 1.
    const double b = std::tan((arc.endAng() - arc.startAng()) / 4);
    return arc.isClockWise() ? -b : b;
}

// The third character decides: "ZPT" sets 1. A code that is null, too short or has another letter
// there leaves the kind as it was.
void ConduitPipe::setKindFromCode(const char* code) {
    if (!code || std::strlen(code) < 3)
        return;
    switch (code[2]) {
    case 'S':
        kind_ = 0;
        break;
    case 'T':
        kind_ = 1;
        break;
    case 'C':
        kind_ = 2;
        break;
    default:
        break;
    }
}

const resbuf_16* ConduitPipe::writeBack() {
    // Dropped first, so that a pipe without a source entity does not keep the output of an earlier
    // run.
    replaceOutput(nullptr);
    const resbuf_16* source = entity_.get();
    if (!source)
        return nullptr;
    // The user's LINE stays a LINE and a polyline keeps its vertices: the
    // calculation sets the values of the drawn pipe, never its geometry.
    resbuf_16* list = copyResbufList(source);
    // Without a node or a TZB_DATA group the copy goes out unchanged.
    if (const BranchNode* sized = sizingNode())
        if (resbuf_16* group = findTzbGroup(list)) {
            const std::string& material = scheme_ ? scheme_->materialText : std::string();
            setTzbValue(group, keyDimension, sized->dimension().c_str());
            setTzbValue(group, keyMaterial, material.c_str());
            setTzbValue(group, keyUnit, material.c_str());
        }
    replaceOutput(list);
    return output_;
}

// ---------------------------------------------------------------- items

ConduitItem::ConduitItem(ConduitScheme* scheme, int itemType, int index)
    : ConduitElement(scheme, index), itemType_(itemType) {}

// The outline curves are copies made in buildOutline and belong to the item.
ConduitItem::~ConduitItem() {
    for (GcGeCurve2d* c : outline_)
        delete c;
}

// Circulation inputs and fittings share one id range, so they need distinct indexes to get
// distinct ids.
int ConduitItem::kindCode() const {
    switch (itemType_) {
    case itemRiser:
        return index_ + previewRiser;
    case itemCirculationInput:
    case itemFitting:
        return index_ + previewEndItem;
    default:
        return index_ + previewItemOther;
    }
}

// The text is rewritten together with the value, because writeItemValues writes the text and not
// the number. Success also clears the bad mark, which lets the corrected value be written; on
// failure all three stay as they were.
bool ConduitItem::setFi(const char* text) {
    const std::optional<double> v = readItemValue(text);
    if (!v)
        return false;
    fi_ = *v, badFi_ = false, fiText_ = plat::text::formatNumber(*v);
    return true;
}

bool ConduitItem::setQa(const char* text) {
    const std::optional<double> v = readItemValue(text);
    if (!v)
        return false;
    qa_ = *v, badQa_ = false, qaText_ = plat::text::formatNumber(*v);
    return true;
}

// The scheme's list holds one entry per floor number, so another spelling of a listed floor adds
// nothing, though the item keeps the spelling it was given.
void ConduitItem::setFloorLabel(const char* text) {
    const int number = labelNumber(text);
    setLabel(floorLabel_, scheme_ ? &scheme_->floorLabels : nullptr, text,
             [number](const std::string& l) { return labelNumber(l.c_str()) == number; });
}

std::optional<GcGeBoundBlock2d> ConduitItem::reachBox() const {
    if (connectionPoints_.empty() && outline_.empty())
        return std::nullopt;
    // Computed once and kept. buildOutline and the non-const connectionPoints() drop the box; any
    // other code that changes the points or the outline must reset reach_ too, or touches will
    // reject points by the old box.
    if (!reach_) {
        GcGeBoundBlock2d box;
        bool first = true;
        auto add = [&](const GcGePoint2d& q) {
            // The first point sets the box rather than extending it, so the initial extents of a
            // new box do not count.
            first ? (void)box.set(q, q) : (void)box.extend(q);
            first = false;
        };
        for (const GcGePoint2d& c : connectionPoints_)
            add(c);
        for (const GcGeCurve2d* c : outline_) {
            const GcGeBoundBlock2d b = c->boundBlock();
            add(b.minPoint());
            add(b.maxPoint());
        }
        reach_ = box;
    }
    return reach_;
}

bool ConduitItem::touches(const GcGePoint2d& p) const {
    const std::optional<GcGeBoundBlock2d> reach = reachBox();
    if (!reach)
        return false;
    GcGeTol contact;
    if (scheme_)
        contact = scheme_->contactTol;
    // The box is widened by the larger of the two tolerances, so this quick rejection is no
    // stricter than the closer tests that follow.
    const double within = std::max(contact.equalPoint(), GcGeContext::gTol.equalPoint());
    if (!reach->contains(p, within))
        return false;
    // A pipe end beside the point within the contact tolerance meets it, as pipe ends meet each other.
    for (const GcGePoint2d& c : connectionPoints_)
        if (c.distanceTo(p) <= within)
            return true;
    return std::any_of(outline_.begin(), outline_.end(),
                       [&](const GcGeCurve2d* c) { return c->isOn(p, contact); });
}

bool ConduitItem::isStartItem() const {
    return elementId_ == passThroughItemId || elementId_ == mainSupplyItemId || itemType_ == itemRiser;
}

// Fills the item from its insert and always returns true; a block that cannot be read just leaves
// the outline without curves. The outline and connection points stay in the insert's coordinates,
// while position_ and direction_ are turned into the frame whose x axis is xDirection.
bool ConduitItem::buildOutline(TzbElement& element, ltInsert2D& insert, const GcGeVector2d& xDirection) {
    elementId_ = element.id() ? element.id() : "";
    if (scheme_ && scheme_->nameIndex >= 0)
        if (const char* name = element.parameterValue(scheme_->nameIndex))
            name_ = name;
    // An insert that carries no name of its own takes the catalogue's.
    if (name_.empty() && scheme_ && scheme_->database && !elementId_.empty() &&
        scheme_->database->GoIndexID(elementId_.c_str()) == 0) {
        tzbDatabase::vxString text;
        if (scheme_->database->GetIndexText(text) == 0)
            name_ = text;
    }

    const double xAngle = xDirection.angle();
    position_ = insert.insertion;
    position_.rotateBy(-xAngle);
    direction_ = GcGeVector2d(1, 0);
    // An insert rotated by 90 degrees, seen along an x direction of 30 degrees, gets a direction
    // of 60 degrees.
    direction_.rotateBy(insert.rotation - xAngle);
    const double s = element.scale;
    // Mirroring is a negative x scale, which both matrices below pick up through scale_.
    scale_ = element.mirrored ? GcGeScale2d(-s, s) : GcGeScale2d(s, s);

    colour_ = layerColour(insert.builder().layer.c_str());

    // The block through the module's own API table (its block cursor), which
    // the module bound when it started.
    entityArray blockEntities;
    ltBlockDef2D block;
    if (block.read(hostApi, insert.blockName.c_str())) {
        block.takeEntities(blockEntities, false);
        // blockEntities now holds the entities and deletes them after the loop, so the block's own
        // array is emptied to leave one holder.
        block.entities.setLogicalLength(0);
        insert.basePoint = block.basePoint;
        // Applied from right to left: base point to origin, scale, move to the insertion, rotate
        // about it. With base (1,0), scale 2, insertion (10,0) and 90 degrees, the point (2,0)
        // goes to (1,0), (2,0), (12,0) and ends at (10,2).
        const GcGeMatrix2d place = GcGeMatrix2d::rotation(insert.rotation, insert.insertion) *
                                   GcGeMatrix2d::translation(insert.insertion - GcGePoint2d::kOrigin) *
                                   GcGeMatrix2d::scaling(scale_.sx, scale_.sy) *
                                   GcGeMatrix2d::translation(GcGePoint2d::kOrigin - insert.basePoint);
        for (int i = 0; i < blockEntities.length(); ++i) {
            const GcGeCurve2d* c = blockEntities[i]->curve();
            if (!c)
                continue;
            // The curve must be copied, since the block's entities are deleted below while the
            // outline lives as long as the item.
            GcGeCurve2d* copy = c->gcCopy();
            copy->transformBy(place);
            outline_.push_back(copy);
        }
        blockEntities.deleteAll();
    }

    // Connection points are measured from the insertion point, so there is no base point step.
    // With scale 2, 90 degrees and insertion (10,0), the point (1,0) goes to (2,0), (0,2) and
    // (10,2).
    const GcGeMatrix2d m = GcGeMatrix2d::translation(insert.insertion - GcGePoint2d::kOrigin) *
                           GcGeMatrix2d::rotation(insert.rotation) *
                           GcGeMatrix2d::scaling(scale_.sx, scale_.sy);
    for (int i = 0; const TzbConnPoint* cp = element.connectionPoint(i); ++i) {
        GcGePoint2d p = cp->point;
        p.transformBy(m);
        connectionPoints_.push_back(p);
    }

    auto attribute = [&](const char* tag) -> const char* {
        const TzbAttribute* a = element.findAttribute(tag);
        return a && a->value ? a->value->c_str() : nullptr;
    };
    const char* dim = attribute("DIM");
    dimensionText_ = dim ? dim : "";
    // An empty value is a missing one (the audit asks for it); anything else
    // that is no number of zero or more is a bad one.
    auto readValue = [](const char* text, double& value, bool& bad, std::string& kept) {
        value = 0, bad = false, kept.clear();
        if (!hasText(text))
            return;
        // The text is kept even when it is bad: "-3" leaves the value 0, the mark set and "-3" as
        // the text.
        kept = text;
        const std::optional<double> v = readItemValue(text);
        bad = !v;
        value = v ? *v : 0;
    };
    readValue(attribute("Fi"), fi_, badFi_, fiText_);
    readValue(attribute("Qa"), qa_, badQa_, qaText_);
    // An insert without the attribute keeps its present floor label; one whose attribute is empty
    // has the label cleared.
    if (element.findAttribute("PD"))
        setFloorLabel(attribute("PD"));
    reach_.reset();
    return true;
}

// An item without nodes was not calculated, so its source list is returned as it is. That list
// belongs to entity_, not to output_.
const resbuf_16* ConduitItem::writeBack() {
    if (nodes_.empty())
        return entity_.get();
    replaceOutput(copyResbufList(entity_.get()));
    if (resbuf_16* group = findTzbGroup(output_))
        writeItemValues(group);
    return output_;
}

void ConduitItem::writeItemValues(resbuf_16* group) {
    setTzbValue(group, "PD", floorLabel_.c_str());
    setTzbValue(group, keyDimension, writtenDimension().c_str());
    // As read (or as fixed): a rounded value would be another flow on the next run.
    if (qa_ != 0 && !badQa_)
        setTzbValue(group, "Qa", qaText_.c_str());
    if (fi_ != 0 && !badFi_)
        setTzbValue(group, "Fi", fiText_.c_str());
}

// ---------------------------------------------------------------- risers

ConduitRiser::ConduitRiser(ConduitScheme* scheme, int index) : ConduitItem(scheme, itemRiser, index) {}

// A floor number of INT_MIN means the label gives no floor. The pipe kind is not needed here,
// unlike in isLinkable.
bool ConduitRiser::isDimensionable() const {
    return floorNumber() != INT_MIN && !riserLabel_.empty();
}

// Gives 0 when no leading integer can be read, which cannot be told from a label of 0.
int ConduitRiser::riserNumber() const {
    return static_cast<int>(
        plat::text::parseLeadingInteger(riserLabel_, nullptr, INT_MIN, INT_MAX).value_or(0));
}

// Labels that differ only in case count as one in the scheme's list, matching the comparison in
// linkRisers.
void ConduitRiser::setRiserLabel(const char* text) {
    setLabel(riserLabel_, scheme_ ? &scheme_->riserLabels : nullptr, text,
             [text](const std::string& l) { return compareNoCase(l.c_str(), text) == 0; });
}

bool ConduitRiser::buildOutline(TzbElement& element, ltInsert2D& insert, const GcGeVector2d& xDirection) {
    ConduitItem::buildOutline(element, insert, xDirection);
    if (const TzbAttribute* oz = element.findAttribute("OZ"); oz && oz->value && !oz->value->empty())
        setRiserLabel(oz->value->c_str());
    // An unset scheme text is skipped, otherwise an empty TP value would match it. When nothing
    // matches, pipeKind_ stays as it was.
    if (const TzbAttribute* tp = element.findAttribute("TP"); tp && tp->value && scheme_)
        for (int k = 0; k < 3; ++k)
            if (!scheme_->riserTypeTexts[k].empty() && *tp->value == scheme_->riserTypeTexts[k])
                pipeKind_ = k;
    return true;
}

bool ConduitRiser::isLinkable() const {
    return !riserLabel_.empty() && floorNumber() != INT_MIN && pipeKind_ != -1;
}

// Sets the links of this riser only, so it has to be called for each riser once all labels, floors
// and kinds are final. For a riser on floor 2 among floors 1, 2, 4 and 7, the one above is 4 and
// the one below is 1.
void ConduitRiser::linkRisers() {
    // A fix may have changed labels, floors or kinds since the last run.
    riserAbove_ = riserBelow_ = nullptr;
    // The same three conditions as isLinkable; a change to one belongs in the other. Without the
    // floor test, a riser with no floor would count as lying below all others, since its number is
    // INT_MIN.
    auto linkable = [](const ConduitRiser* r) {
        return !r->riserLabel_.empty() && r->floorNumber() != INT_MIN && r->pipeKind_ != -1;
    };
    if (!scheme_ || !linkable(this))
        return;
    const int f = floorNumber();
    for (ConduitRiser* other : scheme_->risers) {
        if (other == this || !linkable(other) || other->pipeKind_ != pipeKind_ ||
            compareNoCase(other->riserLabel_.c_str(), riserLabel_.c_str()) != 0)
            continue;
        const int g = other->floorNumber();
        // A riser on the same floor is linked neither way. Where two share the nearest floor, the
        // strict comparison keeps the first in the scheme's list.
        if (g > f && (!riserAbove_ || g < riserAbove_->floorNumber()))
            riserAbove_ = other;
        else if (g < f && (!riserBelow_ || g > riserBelow_->floorNumber()))
            riserBelow_ = other;
    }
}

const resbuf_16* ConduitRiser::writeBack() {
    if (nodes_.empty())
        return entity_.get();
    replaceOutput(copyResbufList(entity_.get()));
    if (resbuf_16* group = findTzbGroup(output_)) {
        const std::string material = scheme_ ? scheme_->materialText : std::string();
        // A riser of unknown kind keeps the TP text the drawing had.
        if (pipeKind_ >= 0 && pipeKind_ <= 2 && scheme_)
            setTzbValue(group, "TP", scheme_->riserTypeTexts[pipeKind_].c_str());
        // The label goes out under two keys; buildOutline reads it back from "OZ".
        setTzbValue(group, keyLabel, riserLabel_.c_str());
        setTzbValue(group, "OZ", riserLabel_.c_str());
        setTzbValue(group, keyMaterial, material.c_str());
        setTzbValue(group, keyUnit, material.c_str());
        writeItemValues(group);
    }
    return output_;
}

// ---------------------------------------------------------------- end items

ConduitEndItems::ConduitEndItems() : tracked_("ConduitEndItems", this) {}

void ConduitEndItems::add(ConduitItem* item) {
    // The set rejects repeats and the vector keeps the order of arrival, so the first item is the
    // first one added. The items are not owned.
    if (item && known_.insert(item).second)
        items_.push_back(item);
}

std::string ConduitEndItems::firstItemId() const {
    return items_.empty() ? std::string() : items_.front()->elementId();
}

std::string ConduitEndItems::firstItemName() const {
    return items_.empty() ? std::string() : items_.front()->name();
}

// ---------------------------------------------------------------- free functions

int readPipeCode(const resbuf_16* list, std::string* code, std::string* material) {
    // Polyline vertices are never touched here: the readers bring a list
    // drawn along -Z into the drawing's plane themselves, and this test also
    // sees entities that are not pipes and go back to the drawing as they came.
    int state = 0;
    // `state` is 0 outside a TZB_DATA group, 1 when the group's first string (the code) is due,
    // and 101 once it has been read. A new 1001 item ends the group, so strings of other
    // applications are passed over.
    std::string found, foundMaterial;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 1001) {
            state = n->value.text && compareNoCase(n->value.text, "TZB_DATA") == 0 ? 1 : 0;
        } else if (n->code == 1000 && state == 1) {
            const char* text = n->value.text ? n->value.text : "";
            // Leaves at once, with neither `code` nor `material` written.
            if (text[0] != 'Z')
                return 2;
            found = text;
            state = 101;
        } else if (n->code == 1000 && state == 101) {
            // Key and value are neighbouring strings, so the value is taken only if the very next
            // item is a string as well.
            if (n->value.text && compareNoCase(n->value.text, keyMaterial) == 0 && n->next &&
                n->next->code == 1000 && n->next->value.text)
                foundMaterial = n->next->value.text;
        }
    }
    // A code such as "ZPS0000-0001" has exactly the 12 characters required and passes as a cold
    // pipe.
    const bool pipe =
        found.size() >= 12 && found[1] == 'P' && (found[2] == 'S' || found[2] == 'C' || found[2] == 'T');
    if (pipe && code)
        *code = found;
    if (!foundMaterial.empty() && material)
        *material = foundMaterial;
    return pipe ? 0 : 1;
}

resbuf_16* findTzbGroup(resbuf_16* list) {
    for (resbuf_16* n = list; n; n = n->next)
        if (n->code == 1001 && n->value.text && std::strcmp(n->value.text, "TZB_DATA") == 0)
            return n;
    return nullptr;
}

// Replaces the value after a key, or adds the pair at the end of the group when the key is
// missing. Both texts are copied into new nodes, so the caller keeps its own strings.
void setTzbValue(resbuf_16* group, const char* key, const char* value) {
    if (!group)
        return;
    resbuf_16* prev = group;
    for (resbuf_16* n = group->next; n; prev = n, n = n->next) {
        // The next 1001 starts another application's data. The missing pair must go in front of
        // it, or it would belong to that group.
        if (n->code == 1001) {
            resbuf_16* k = textNode(key);
            k->next = textNode(value);
            k->next->next = n;
            prev->next = k;
            return;
        }
        if (n->code == 1000 && n->value.text && compareNoCase(n->value.text, key) == 0) {
            resbuf_16* old = n->next;
            if (old && old->code == 1000 && old->value.text && compareNoCase(old->value.text, value) == 0)
                return;
            resbuf_16* fresh = textNode(value);
            // Only a string right after the key is its value. Any other item, such as the next
            // 1001, is kept and the new value is put in front of it.
            if (old && old->code == 1000) {
                fresh->next = old->next;
                // Cut off from the rest before freeing, because freeResbufList releases a whole
                // chain and `fresh` already points to what follows.
                old->next = nullptr;
                freeResbufList(old);
            } else {
                fresh->next = old;
            }
            n->next = fresh;
            return;
        }
    }
    // The list ended inside the group, so `prev` is its last node and the pair goes at the end.
    resbuf_16* k = textNode(key);
    k->next = textNode(value);
    prev->next = k;
}

int layerColour(const char* layer) {
    auto keyFromLayer = service<export2d::slotGetKeyFromLayer>();
    auto layerKey = service<export2d::slotGetLayerKey>();
    if (!keyFromLayer || !layerKey)
        return 7;
    char key[1024] = "";
    keyFromLayer(layer ? layer : "", key, sizeof key);
    // Stays the result if the call below leaves the colour untouched.
    int colour = 7;
    // Only the colour is used from this call; the buffer is passed for three arguments whose
    // content is never read.
    char layerBuffer[260] = "";
    layerKey(key, layerBuffer, 0, layerBuffer, 0, layerBuffer, 0, &colour, nullptr, nullptr, nullptr, nullptr,
             1);
    return colour;
}

} // namespace drenix
