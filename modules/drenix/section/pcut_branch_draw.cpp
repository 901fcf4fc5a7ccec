/*
 * Draws one branch of the riser section and then, by recursion, its child branches. A branch is
 * written in two passes: first its parts, together with the reducers of its connections, are
 * inserted and their bodies noted as obstacles, then the texts follow. Texts are not written on
 * the spot but handed to the section's layout with a closure that writes them once a place is
 * settled. The document supplies axes, levels, layers and settings, and its part definitions are
 * shared by the parts that use them. A failed insert only turns the result false, and drawing goes
 * on.
 */
#include "modules/drenix/section/pcut_branch_draw.h"

#include "Library16/entities/entbuilder.h"
#include "common/resbuf.h"
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/section/section_texts.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include "platform/text/number.h"

#include <cmath>

namespace drenix {

namespace {

// The TEXT form of descriptions and flow labels.
void writeText(entBuilder2D& b, const PCutSettings& s, const GcGePoint2d& at, const std::string& text,
               double angle) {
    // The layer arrives with the builder, since the caller changes it from text to text; only the
    // colour is set here.
    b.colour = s.colorOrByLayer();
    resbuf_16* list = b.text(at, s.textHeight, text.c_str(), angle, s.textWidth, 0, s.textStyle.c_str(), 0, 0,
                             GcGePoint2d(), 0);
    if (auto make = service<export2d::slotAltEntMakeBin>(); make && list)
        make(list);
    // The list stays ours after the entity is made, so it is freed whether or not the slot was
    // there to take it.
    freeResbufList(list);
}

// The part's body: its axes from A to the other connection points, half its DN to either side.
std::vector<std::pair<GcGePoint2d, GcGePoint2d>> bodyAxes(const PCutPlacedPart& p, double& half) {
    // The definition is read without a check, so callers pass only parts that have one.
    const PCutPartDef* def = p.partDef;
    const PCutPipeSize* size = p.size ? p.size : def->mainSize;
    half = 0;
    // The part's own size goes before the definition's main size. The DN is text: "110" gives a
    // half width of 55 mm in drawing units, and text that is no number gives 0, as does a part
    // without a size.
    if (size)
        half = millimetresToUnits(plat::text::parseNumberOr(size->dn, 0, {0, 1e5})) / 2;
    std::vector<std::pair<GcGePoint2d, GcGePoint2d>> axes{{p.a, p.b}};
    if (def->type == partBranch || def->type == partDoubleBranch)
        axes.push_back({p.a, p.c});
    if (def->type == partDoubleBranch)
        axes.push_back({p.a, p.d});
    return axes;
}

// The part's body for the layout, as obstacles.
void noteBody(const PCutPlacedPart& p) {
    double half = 0;
    for (const auto& [from, to] : bodyAxes(p, half))
        noteSectionLine(from, to, half);
}

// The part's body as outlines a description stays near.
void addBodyOutlines(const PCutPlacedPart& p, std::vector<std::vector<GcGePoint2d>>& out) {
    double half = 0;
    for (const auto& [from, to] : bodyAxes(p, half)) {
        GcGeVector2d along = to - from;
        // Without a length there is no direction to take a perpendicular from, and without a width
        // the rectangle would collapse, so the bare axis stands as the outline.
        if (along.length() < 1e-9 || half <= 0) {
            out.push_back({from, to});
            continue;
        }
        const GcGeVector2d n = along.normal().perpVector() * half;
        // The corners run round the rectangle: an axis from (0,0) to (10,0) with n = (0,2) gives
        // (0,-2), (10,-2), (10,2), (0,2).
        out.push_back({from - n, to - n, to + n, from + n});
    }
}

// The text handed to the section's layout, which may move it off what it
// would cover; `anchor` is the point it describes.
void placeText(const entBuilder2D& b, const PCutSettings& s, const GcGePoint2d& at, const std::string& text,
               double angle, const GcGePoint2d& anchor, const PCutPlacedPart* part = nullptr,
               const PCutPlacedPart* other = nullptr) {
    SectionTextLayout::Text t;
    // A description stays within a few text heights of what it describes.
    for (const PCutPlacedPart* p : {part, other})
        if (p && p->partDef)
            addBodyOutlines(*p, t.owner);
    // Only a text tied to a part gets a limited reach, 5 units for a text height of 2; flow labels
    // pass no part and keep the layout's default.
    if (!t.owner.empty())
        t.reach = 2.5 * s.textHeight;
    t.at = at;
    t.angle = angle;
    t.height = s.textHeight;
    t.widthFactor = s.textWidth;
    t.text = text;
    t.anchor = anchor;
    // The builder is copied because drawBranch changes its layer before the next text, while the
    // closure may run later. The settings are held by reference and must outlive the layout's
    // writing. The closure is mutable because writeText sets the colour on its copy.
    t.write = [own = b, &s, text, angle](const GcGePoint2d& where) mutable {
        writeText(own, s, where, text, angle);
    };
    placeSectionText(std::move(t));
}

// The type is checked before the cast, and a null element gives false, so callers can pass an end
// element unchecked.
bool isStackTopMark(const PCutElement* e) {
    auto* m = e && e->type == 1 ? static_cast<const PCutStandMark*>(e) : nullptr;
    return m && m->kind == 2 && isStackPartType(m->standPartType);
}

} // namespace

double drawnOffset(const PCutBranch& branch, const PCutDocument& d) {
    // The fitting heads its first segment's parts (the branch's own list is
    // sorted by level, and a connection's fitting may hang lower).
    if (branch.segments.empty() || !branch.segments.front()->parts)
        return branch.offset;
    const std::vector<PCutPlacedPart*>& before = branch.segments.front()->parts->before;
    if (before.empty() || !before.front()->startsShiftedCollector())
        return branch.offset;
    // Only the fitting's reach along the section's X axis is taken off, whichever way it points:
    // an offset of 500 with an outlet 80 to either side leaves a link of 420.
    const PCutPlacedPart& first = *before.front();
    return branch.offset - std::fabs(d.xAxis.dotProduct(first.c - first.a));
}

// The stub pipe's end is looked at before the last segment's. The returned text belongs to the
// mark, so it holds only while the mark lives and its note is unchanged.
const char* stackTopNote(const PCutBranch& branch) {
    if (branch.stubPipe && isStackTopMark(branch.stubPipe->endElement))
        return static_cast<const PCutStandMark*>(branch.stubPipe->endElement)->note.c_str();
    if (!branch.segments.empty())
        if (const PCutStandMark* m = branch.segments.back()->endStandMark(); isStackTopMark(m))
            return m->note.c_str();
    return nullptr;
}

// A pair takes the place of its second part: for A marked, B unmarked and C marked the result is
// {B}, {A, C}. With a third marked part D, the first two pair up and D starts waiting anew.
std::vector<PartDescription> describedParts(const std::vector<const PCutPlacedPart*>& parts) {
    std::vector<PartDescription> out;
    const PCutPlacedPart* pending = nullptr;
    size_t pendingAt = 0;
    for (const PCutPlacedPart* p : parts) {
        if (!p->partDef)
            continue;
        if (p->mark == 1 && !pending) {
            pending = p;
            pendingAt = out.size();
            continue;
        }
        if (p->mark == 1) {
            out.push_back({pending, p});
            pending = nullptr;
        } else {
            out.push_back({p, nullptr});
        }
    }
    // Alone, where it would have been described with its partner.
    if (pending)
        out.insert(out.begin() + static_cast<long>(pendingAt), {pending, nullptr});
    return out;
}

bool drawBranch(const PCutBranch& branch, const PCutNetwork& network, void** api, PCutDocument& d) {
    const PCutSettings& s = *d.settings;
    const GcGeVector2d& X = d.xAxis;
    const GcGeVector2d& Y = d.yAxis;
    if (branch.offset > d.linkTolerance.equalPoint()) {
        GcGePoint2d a = branch.point;
        // A branch that joins another starts its link at the outlet of the junction fitting, not
        // at the bare branch point.
        if (branch.junctionPart)
            a = branch.junctionPart->projectOutlet(branch.point, branch.direction, d);
        drawAuxLink(d, api, branch.sideIndex, a, branch.direction, drawnOffset(branch, d), false, false,
                    false, 0);
    }
    std::vector<const PCutPlacedPart*> parts;
    for (const auto& p : branch.parts)
        parts.push_back(p.get());
    for (const auto& seg : branch.segments)
        for (const auto& c : seg->connections) {
            // Reducers join the list after the branch's own parts, so they are inserted, noted and
            // described in the same way.
            for (const auto& r : c->reducers)
                parts.push_back(r.get());
            drawConnection(*c, *seg, api, d);
        }

    // The parts; each definition's element is rewritten for every part.
    bool whole = true;
    for (const PCutPlacedPart* p : parts)
        if (p->partDef) {
            if (p->write(d, hostApi) != elementOk)
                whole = false;
            // The body is noted even when its insert failed, so texts keep clear of its place all
            // the same.
            noteBody(*p);
        }

    entBuilder2D b;
    // A separate loop, so that the bodies of all this branch's parts are noted before its first
    // description is placed.
    for (const PartDescription& pd : describedParts(parts)) {
        GcGePoint2d at;
        double angle = 0;
        std::string text;
        // A stack part goes into labelPlacement with the stack top's note already in the text;
        // other parts go in with an empty one.
        if (isStackPartType(pd.part->partDef->type))
            if (const char* note = stackTopNote(branch))
                text = note;
        if (!pd.part->labelPlacement(at, angle, text, d, pd.other))
            continue;
        d.textLayer(b.layer, &pd.part->partDef->element);
        placeText(b, s, at, text, angle, pd.part->a + (pd.part->b - pd.part->a) * 0.5, pd.part, pd.other);
    }

    // Stack and flow labels turn with the section, as their angle is taken from its X axis.
    const double angle = signedAngle(X, GcGeVector2d::kXAxis);
    if (const char* label = branch.stackLabel(); hasText(label)) {
        const double l = d.sectionLevel(network.min) - s.riserGap;
        GcGePoint2d p = branch.point + branch.direction * branch.offset;
        GcGePoint2d q = d.sectionPoint(d.sectionX(p), l);
        // Only the stack itself is marked at its foot; a branch that joins another gets a mark
        // only where its segments lead it sideways.
        if (!branch.junctionPart)
            drawStandMarkAt(d, api, q, angle, label, false);
        for (const auto& seg : branch.segments) {
            p = p + seg->direction(d) * seg->length(d.linkTolerance);
            const GcGePoint2d next = d.sectionPoint(d.sectionX(p), l);
            // The distance is measured from the last marked place, or from the foot, so small
            // shifts add up: with a bubble of 10, two shifts of 3 the same way give no mark after
            // the first and one after the second, at 6.
            if (next.distanceTo(q) > s.riserBubbleDiameter / 2) {
                q = next;
                drawStandMarkAt(d, api, q, angle, label, false);
            }
        }
    }

    // Flow and capacity belong to the whole stack, so a branch with a junction part skips them.
    if (!branch.junctionPart) {
        double maxDu = 0;
        // The sum first: it sets the largest unit the formula reads.
        const double sumDu = branch.sumDischargeUnits(maxDu);
        const double flow = d.designFlow(sumDu, maxDu);
        const TzbElement* element = nullptr;
        // The first part with a definition decides the layer of both labels; with none the element
        // stays null.
        for (const auto& part : branch.parts)
            if (part->partDef) {
                element = &part->partDef->element;
                break;
            }
        d.textLayer(b.layer, element);
        // One step is half the gap and a text height: with a gap of 2 and a height of 3 the flow
        // stands 4 below the network's lowest level and the capacity 8 below.
        const double step = s.textGap / 2 + s.textHeight;
        GcGePoint2d q =
            d.sectionPoint(d.sectionX(branch.point + X * s.textGap), d.sectionLevel(network.min) - step);
        std::string value;
        valueText3(flow, value);
        placeText(b, s, q, withArgument(d.flowLabelFormat, "%s", value), angle, branch.point);
        q = q - Y * step;
        valueText3(branch.mainSize ? branch.mainSize->capacity : 0.0, value);
        placeText(b, s, q, withArgument(d.sizeLabelFormat, "%s", value), angle, branch.point);
    }

    for (const auto& seg : branch.segments)
        for (const auto& child : seg->children)
            whole = drawBranch(*child, network, api, d) && whole;
    return whole;
}

} // namespace drenix
