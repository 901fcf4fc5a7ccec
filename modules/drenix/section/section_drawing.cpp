/*
 * Writes pipe networks as CAD entities through the host's function table. drawSection drives the
 * work: for each network with a tree it draws the branches, then the floor, soffit and slab lines,
 * then the stand labels in the plan. Finished entities leave through emit, while the contents of
 * label blocks go through the host's block slot. Lines and circles are also reported with the
 * noteSection calls, so the texts can be placed after all geometry is known. Warnings about
 * misplaced texts and undrawn fixtures come last.
 */
#include "modules/drenix/section/section_drawing.h"

#include "Library16/entities/entbuilder.h"
#include "common/resbuf.h"
#include "common/text_fill.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/riser/pcut_settings.h"
#include "modules/drenix/section/pcut_branch_draw.h"
#include "modules/drenix/section/section_texts.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/gege/curve2d.h"
#include "platform/module/module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace drenix {

namespace {

// The warning that names the texts drawn off what they name, and its line of one text on a floor.
constexpr int textMisplaced = 700;
// Also the line format for each fixture that was not drawn, with the floor first and the title
// second.
constexpr int textMisplacedOnFloor = 701;
// The warning that names the plan's fixtures the section does not draw.
constexpr int textFixturesNotDrawn = 702;

// Takes ownership of the list: it is freed even when the host offers no slot to make the entity. A
// null list, from a builder that failed, is skipped.
void emit(void** api, resbuf_16* list) {
    if (!list)
        return;
    if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(api))
        make(list);
    freeResbufList(list);
}

// The height-note module from the host program's folder (by its bare name without a host).
plat::ModuleHandle loadNoteModule() {
    return LoadHostFolderLibrary(heightNoteModuleName);
}

// A line at a level across the network's extents.
void levelLine(const PCutDocument& d, void** api, entBuilder2D& b, const std::string& layer, double x0,
               double x1, double level, GcGePoint2d* start = nullptr) {
    // x and level are section coordinates; sectionPoint turns them into drawing points, so the
    // line follows a rotated section too.
    const GcGePoint2d p = d.sectionPoint(x0, level), q = d.sectionPoint(x1, level);
    if (start)
        *start = p;
    b.layer = layer;
    noteSectionLine(p, q);
    emit(api, b.line(GcGeLineSeg2d(p, q), GcGeMatrix2d(), nullptr));
}

} // namespace

// Bubble mode 0 gives a plain text. The other modes define a new anonymous block around the
// origin, then insert it at the point and add the label as its attribute. The extended data goes
// on the first entity written, the TEXT or the INSERT.
void drawStandMark(void** api, const GcGePoint2d& at, double angle, const char* label, std::string labelLayer,
                   std::string bubbleLayer, const PCutSettings& s, bool flipped, resbuf_16* xdata) {
    entBuilder2D b;
    const char* text = label ? label : "";
    auto withXdata = [&](resbuf_16* list) {
        // Once linked to the list, the data is freed along with it, so the pointer is cleared. If
        // the list could not be built the pointer stays set, and the freeResbufList after the emit
        // releases it.
        if (list && xdata)
            *listTail(&list) = xdata, xdata = nullptr;
        return list;
    };
    if (s.riserBubble == 0) {
        // Centred on the point: kept clear as a bar of its estimated length.
        const GcGeVector2d along(std::cos(angle), std::sin(angle));
        // Half the estimated text length: "S7" at height 250 and width factor 1 gives 2 * 250 * 1
        // / 2 = 250 on each side of the point. strlen counts bytes, not characters.
        const double half = std::strlen(text) * s.riserHeight * s.riserWidth / 2;
        noteSectionLine(at - along * half, at + along * half, s.riserHeight * 0.75);
        b.layer = labelLayer;
        emit(api, withXdata(b.text(at, s.riserHeight, text, angle, s.riserWidth, 0, s.riserStyle.c_str(), 0,
                                   1, at, 2)));
        freeResbufList(xdata);
        return;
    }
    char name[64] = {};
    nextAnonBlockName(name);
    // The same slot is called in three stages: 0 opens the block under its name, 1 adds one
    // entity, 2 closes it. The block is finished before the INSERT below refers to it.
    if (auto block = export2d::slot<export2d::slotAltBlkMakeBin>(api)) {
        block(0, name, 3, 0.0, 0.0, 0.0);
        auto add = [&](resbuf_16* list) {
            if (list)
                block(1, list);
            freeResbufList(list);
        };
        const GcGePoint2d origin;
        b.layer = labelLayer;
        add(b.attdef(origin, s.riserHeight, 0, s.riserWidth, 0, s.riserStyle.c_str(), origin));
        b.layer = bubbleLayer;
        const double r = s.riserBubbleDiameter * 0.5;
        if (s.riserBubble == 1 || s.riserBubble == 2)
            add(b.arc(GcGeCircArc2d(origin, r), GcGeMatrix2d(), nullptr));
        if (s.riserBubble >= 2) {
            // The tail starts at the circle's edge and is one radius long. With a diameter of 800
            // it runs from y 400 to 800, or from -400 to -800 when flipped. Mode 3 has the tail
            // without the circle.
            const double y = flipped ? -1.0 : 1.0;
            add(b.line(GcGeLineSeg2d({0, r * y}, {0, s.riserBubbleDiameter * y}), GcGeMatrix2d(), nullptr));
        }
        char written[260] = {};
        block(2, written);
    }
    const double r = s.riserBubbleDiameter * 0.5;
    // The block's geometry is local to its origin, so the tail is worked out again here in drawing
    // coordinates: the block's y axis turned by the insert's angle, and reversed when flipped.
    // Keep it in step with the tail line inside the block.
    const GcGeVector2d up = GcGeVector2d(-std::sin(angle), std::cos(angle)) * (flipped ? -1.0 : 1.0);
    if (s.riserBubble == 1 || s.riserBubble == 2)
        noteSectionCircle(at, r);
    if (s.riserBubble >= 2)
        noteSectionLine(at + up * r, at + up * s.riserBubbleDiameter);
    b.layer = bubbleLayer;
    // INSERT, ATTRIB and SEQEND must follow each other in this order, as DXF requires of an insert
    // with attributes; nothing else may be emitted in between.
    emit(api, withXdata(b.insert(at, name, GcGeScale3d(1, 1, 1), angle, nullptr, true)));
    freeResbufList(xdata);
    b.layer = labelLayer;
    emit(api, b.attrib(at, s.riserHeight, text, angle, s.riserWidth, 0, s.riserStyle.c_str(), at));
    emit(api, entBuilder2D::seqend());
}

void drawStandMarkAt(const PCutDocument& d, void** api, const GcGePoint2d& at, double angle,
                     const char* label, bool withXdata) {
    std::string labelLayer, bubbleLayer;
    d.riserTextLayer(labelLayer);
    d.riserBubbleLayer(bubbleLayer);
    resbuf_16* xdata = nullptr;
    if (withXdata) {
        // The -9 ends the argument list. From the call below the data belongs to drawStandMark.
        xdata = buildList(1001, "DRENIX", 1000, label ? label : "", -9);
    }
    drawStandMark(api, at, angle, label, labelLayer, bubbleLayer, *d.settings, false, xdata);
}

void drawAuxLink(const PCutDocument& d, void** api, int steps, const GcGePoint2d& start,
                 const GcGeVector2d& dir, double length, bool circleAtStart, bool circleAtEnd,
                 bool productLayer, double extraOffset) {
    const PCutSettings& s = *d.settings;
    const GcGeTol& tol = d.linkTolerance;
    // With 2 steps, offsetY 100 and 50 extra, the link runs 2 * 100 + 50 = 250 below the start.
    // From (0, 0) along x for 500, with circles of radius 20, its points are (0, -20), (0, -250),
    // (500, -250) and (500, -20).
    const double offset = steps * s.offsetY + extraOffset;
    const GcGeVector2d down = d.yAxis * s.offsetCircleRadius;
    const GcGePoint2d p1 = start - d.yAxis * offset;
    // With a circle the line starts at its lower edge instead of its centre, so it does not cross
    // the circle.
    const GcGePoint2d from = circleAtStart ? start - down : start;
    GcGeVoidPointerArray pieces;
    // A leg of no length is left out. With no offset and no circles just the segment from p1 to p2
    // remains.
    if (!from.isEqualTo(p1, tol))
        pieces.append(new GcGeLineSeg2d(from, p1));
    const GcGePoint2d p2 = p1 + dir * length;
    pieces.append(new GcGeLineSeg2d(p1, p2));
    const GcGePoint2d p3 = p2 + d.yAxis * offset;
    const GcGePoint2d to = circleAtEnd ? p3 - down : p3;
    if (!to.isEqualTo(p2, tol))
        pieces.append(new GcGeLineSeg2d(p2, to));
    noteSectionPolyline({from, p1, p2, to});
    if (circleAtStart)
        noteSectionCircle(start, s.offsetCircleRadius);
    if (circleAtEnd)
        noteSectionCircle(p3, s.offsetCircleRadius);
    entBuilder2D b;
    b.layer = s.auxiliaryLayer;
    emit(api, b.polyline(GcGeCompositeCurve2d(pieces), GcGeMatrix2d(), nullptr, 0, 0, 0));
    std::string circleLayer = s.auxiliaryLayer;
    if (productLayer)
        d.productCode(circleLayer);
    b.layer = circleLayer;
    // Set after the polyline has been emitted, so the continuous linetype applies to the circles
    // alone.
    b.linetype = "CONTINUOUS";
    if (circleAtStart)
        emit(api, b.arc(GcGeCircArc2d(start, s.offsetCircleRadius), GcGeMatrix2d(), nullptr));
    if (circleAtEnd)
        emit(api, b.arc(GcGeCircArc2d(p3, s.offsetCircleRadius), GcGeMatrix2d(), nullptr));
}

void flushStandMark(const double* point, double angle, const char* label, const char* labelLayer,
                    const char* bubbleLayer, int bubbleMode, double textHeight, double widthFactor,
                    const char* textStyle, double bubbleDiameter, bool flipped, resbuf_16* xdata) {
    void** api = FindExport2D();
    // Returning here leaves xdata untouched, so it is still the caller's to free. Past this point
    // drawStandMark takes it over.
    if (!api || !point)
        return;
    PCutSettings s;
    s.riserBubble = bubbleMode;
    s.riserHeight = textHeight;
    s.riserWidth = widthFactor;
    s.riserStyle = textStyle ? textStyle : "";
    s.riserBubbleDiameter = bubbleDiameter;
    drawStandMark(api, {point[0], point[1]}, angle, label, labelLayer ? labelLayer : "",
                  bubbleLayer ? bubbleLayer : "", s, flipped, xdata);
}

// The result reflects the branches alone: a missing note module, a misplaced text or an undrawn
// fixture does not make it false.
bool drawSection(PCutDocument& d, const std::vector<std::unique_ptr<PCutNetwork>>& networks, void** api) {
    const PCutSettings& s = *d.settings;
    plat::ModuleHandle notes = loadNoteModule();
    // Without the module or its export paint stays null, and note() then does nothing while the
    // level lines are still drawn.
    auto paint = notes ? reinterpret_cast<PaintHNote>(plat::moduleSymbol(notes, "paintHNote4Iso")) : nullptr;
    auto unitsPerMetre = [&] {
        auto units = export2d::slot<export2d::slotGetDrawingUnits>(api);
        const double u = units ? units() : 0;
        // Falls back to 1000 units a metre when the host has no such slot or reports nothing
        // positive. A level of 2800 is then noted as "2.800".
        return u > 0 ? u : 1000.0;
    };
    auto note = [&](const GcGePoint2d& at, double level, const char* floorName) {
        if (!paint || !s.drawHeightDimensions)
            return;
        const double point[3] = {at.x, at.y, 0};
        paint(point, formatNumber("%.3f", level / unitsPerMetre()).c_str(), floorName);
    };
    bool whole = true;
    // Every text of the section placed once all its lines are known.
    SectionTextLayout texts(d.yAxis);
    // Shared by all networks, so a stand mark reached by several pipes, as the end of one and the
    // start of another, is labelled once.
    std::set<const PCutElement*> labelled;
    const double angle = signedAngle(d.xAxis, GcGeVector2d::kXAxis);
    entBuilder2D b;
    std::vector<const PCutFixture*> drawn;
    // Set up before the first branch is drawn; the list it is given is compared with the plan's
    // fixtures at the end.
    FixturesDrawn drawing(drawn);
    for (const auto& n : networks) {
        if (!n->tree)
            continue;
        // drawBranch stands on the left of && so that it still runs after an earlier network has
        // failed.
        whole = drawBranch(*n->tree, *n, api, d) && whole;
        const double x0 = d.sectionX(n->min), x1 = d.sectionX(n->max);
        for (size_t i = 0; i < d.floors.size(); ++i) {
            const PCutFloor& f = d.floors[i];
            GcGePoint2d start;
            levelLine(d, api, b, s.floorLayer, x0, x1, f.level, &start);
            note(start, f.level, f.name.c_str());
            // Each floor gets its floor line and note, but the soffit and slab lines appear only
            // where this tree has a stand mark.
            if (!n->tree->hasStandMarkOnFloor(&f))
                continue;
            levelLine(d, api, b, s.soffitLayer, x0, x1, f.soffitLevel());
            levelLine(d, api, b, s.floorLayer, x0, x1, f.slabUnderside());
            // The last floor has no floor above to draw its upper level, so its top line is added
            // here, with a note that carries no floor name.
            if (i + 1 == d.floors.size()) {
                levelLine(d, api, b, s.floorLayer, x0, x1, f.topLevel(), &start);
                note(start, f.topLevel(), "");
            }
        }
        const GcGeVector2d below = d.yAxis * s.riserBubbleDiameter;
        for (const auto& g : n->groups)
            for (const PCutPipe* p : g->pipes) {
                GcGePoint2d at;
                const char* label = p->startStandLabel();
                // The insert comes last in the condition: an element counts as labelled only when
                // it has both a point and a text, so a pipe without them does not block a later
                // one.
                if (p->startPoint(at) && hasText(label) && labelled.insert(p->startElement).second)
                    drawStandMarkAt(d, api, at - below, angle, label, true);
                label = p->endStandLabel();
                if (p->endPoint(at) && hasText(label) && labelled.insert(p->endElement).second)
                    drawStandMarkAt(d, api, at - below, angle, label, true);
            }
    }
    // Has to follow the loop over all networks, and misplacedTexts() is read only after it.
    texts.flush();
    // Texts drawn away from what they name would mislead unless the user knows which.
    if (!texts.misplacedTexts().empty()) {
        std::string which;
        for (const SectionTextLayout::Misplaced& m : texts.misplacedTexts())
            which += "\n" + (m.floor.empty() ? m.text
                                             : withArguments(moduleText(textMisplacedOnFloor, "%s: %s"), "%s",
                                                             {m.floor, m.text}));
        messageBox(withDetail(moduleText(textMisplaced), "%s", which), plat::MB_OK | plat::MB_ICONWARNING);
    }
    // A fixture of the plan that the section does not draw is named, never dropped without a word.
    std::string missing;
    for (const auto& e : d.elements) {
        // Type 3 marks the fixtures, which makes the cast below valid.
        if (e->type != 3 || std::find(drawn.begin(), drawn.end(), e.get()) != drawn.end())
            continue;
        const auto* f = static_cast<const PCutFixture*>(e.get());
        std::string title =
            f->partDef && f->partDef->propertyLines.size() > 2 ? f->partDef->propertyLines[2] : "";
        // The third property line serves as the title, with the name in brackets, as in "Basin
        // (U1)". If it is empty or equals the name, the name stands alone.
        title = title.empty() || title == f->name ? f->name : title + " (" + f->name + ")";
        missing +=
            "\n" + withArguments(moduleText(textMisplacedOnFloor, "%s: %s"), "%s", {f->floorName, title});
    }
    if (!missing.empty())
        messageBox(withDetail(moduleText(textFixturesNotDrawn), "%s", missing),
                   plat::MB_OK | plat::MB_ICONWARNING);
    // Released after the last note, since paint points into this module.
    if (notes)
        plat::freeModule(notes);
    return whole;
}

} // namespace drenix
