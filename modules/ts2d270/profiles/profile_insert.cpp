// Inserting the chosen view of the chosen profile into the drawing: the
// cross-section as a block placed and turned by the user, a longitudinal
// view as lines between two points. Through the module API only.

#include "Library16/entities/entbuilder.h"
#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/profiles/profile_geometry.h"
#include "modules/ts2d270/profiles/profile_slots.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using ts2d270::service;

namespace {

// The wrapper's name, new for each take: the CAD keeps a block the drawing
// already has under the inserted file's name (one an earlier take left, or a
// user's), and the section would come out of that one.
std::string wrapperName() {
    static unsigned takes = 0;
    // The time keeps names apart between runs, where the counter starts again at 1; the counter
    // keeps apart two takes within one millisecond.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    char name[64];
    std::snprintf(name, sizeof name, "VX_S_TEMPORARY_%llX_%u", static_cast<unsigned long long>(ms), ++takes);
    return name;
}
constexpr int promptPoint = 150, promptTurn = 151, promptEnd = 152;

// Commits the open output exchange; false when the host could not write it (the user is told).
bool commitOutput() {
    auto eof = service<export2d::slotDxfEofBin>();
    // A host without this slot counts as success; only a negative answer is a failure.
    if (eof && eof(1) < 0) {
        ts2d270::messageBox(ts2d270::notWrittenText(), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    return true;
}

// Hands a list to the open output exchange (a missing slot is skipped) and frees it.
void make(resbuf_16* list) {
    if (auto entMake = service<export2d::slotAltEntMakeBin>(); entMake && list)
        entMake(list);
    freeResbufList(list);
}

// Belongs between beginBlock and endBlock: the slot's first argument is 0 to open a block, 1 to
// add to it and 2 to close it. The list is freed even when it was not sent, so the caller must not
// use it afterwards. A null list, as curveList gives for other curve types, is not sent.
void addToBlock(resbuf_16* list) {
    if (auto block = service<export2d::slotAltBlkMakeBin>(); block && list)
        block(1, list);
    freeResbufList(list);
}

void beginBlock(const char* name) {
    if (auto block = service<export2d::slotAltBlkMakeBin>())
        block(0, name, 0, 0.0, 0.0, 0.0);
}

void endBlock(const char* name) {
    // Names must stay below 260 characters: a longer one is cut here and would differ from the
    // name given to beginBlock.
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    if (auto block = service<export2d::slotAltBlkMakeBin>())
        block(2, buffer);
}

// The list of a curve of the outline (lines and arcs are all a section has).
resbuf_16* curveList(const entBuilder2D& b, const GcGeCurve2d* c) {
    if (c->gcType() == GcGe::kLineSeg2d)
        return b.line(*static_cast<const GcGeLineSeg2d*>(c), GcGeMatrix2d::kIdentity, nullptr);
    if (c->gcType() == GcGe::kCircArc2d)
        return b.arc(*static_cast<const GcGeCircArc2d*>(c), GcGeMatrix2d::kIdentity, nullptr);
    return nullptr;
}

resbuf_16* lineList(const entBuilder2D& b, GcGePoint2d from, GcGePoint2d to) {
    return b.line(GcGeLineSeg2d(from, to), GcGeMatrix2d::kIdentity, nullptr);
}

// The layer key of a view line of a kind.
const char* viewLayer(int kind) {
    return kind == lineVisible  ? profileLayerKeys[keyViews]
           : kind == lineHidden ? profileLayerKeys[keyHidden]
                                : profileLayerKeys[keyAxes];
}

// The corner or middle of the extents that an insertion point names; (0, 0) for 9 and others.
GcGePoint2d basePoint(int setting, double x0, double y0, double x1, double y1) {
    if (setting < 0 || setting > 8)
        return {0, 0};
    // Settings count row by row from the top left, so the remainder picks the column and the
    // quotient the row. For extents (-50, -100) to (50, 100), setting 5 gives column 2 and row 1,
    // which is (50, 0).
    const double xs[3] = {x0, (x0 + x1) * 0.5, x1}, ys[3] = {y1, (y0 + y1) * 0.5, y0};
    return {xs[setting % 3], ys[setting / 3]};
}

} // namespace

// Writes two nested blocks: the profile's outline, and a wrapper holding its scaled insert and the
// axis lines. The wrapper lets the user drag section and axes as one entity; exploding it
// afterwards leaves them separate, with the profile still a block. The exchange must be committed
// before the drag, which works on the entity inserted last.
int TsSDocument::InsertProfileBlock() {
    TsSHandleItem* item = CurrentItem();
    if (!item)
        return resultError;
    ProfileGeometry* g = BuildProfileGeometry(item, 0);
    if (!g)
        return resultError;
    // Without the host's move-and-turn the insert could not be placed or
    // taken back: nothing is written.
    auto moveRotate = service<export2d::slotMoveRotateLastAgain>();
    if (!moveRotate)
        return resultCancel;
    // Turns the profile's millimetres into drawing units: with drawingUnits 1 the factor is 0.001,
    // so an axis end at -60 lands at -0.06.
    const double s = drawingUnits / 1000.0;
    GcGePoint2d lo, hi;
    g->Extents(lo, hi);
    const double x0 = lo.x * s, y0 = lo.y * s, x1 = hi.x * s, y1 = hi.y * s;
    if (auto header = service<export2d::slotDxfHeaderBin>())
        header();
    entBuilder2D b;
    const std::string blockName = item->BlockName();
    beginBlock(blockName.c_str());
    // The curves go in unscaled, as the wrapper's insert of this block applies the factor s. The
    // arrays curves and kinds run in parallel.
    for (size_t i = 0; i < g->curves.size(); ++i)
        if (g->kinds[i] == lineOutline)
            addToBlock(curveList(b, g->curves[i]));
    endBlock(blockName.c_str());
    // Kept in a variable because each call gives another name, while the block, its insert and the
    // purge must agree on one.
    const std::string wrapperBlock = wrapperName();
    beginBlock(wrapperBlock.c_str());
    b.layer = profileLayerKeys[keySections];
    resbuf_16* xdata = item->MakeXData();
    b.xdataHead = xdata;
    addToBlock(b.insert({0, 0}, blockName.c_str(), GcGeScale3d(s), 0.0, nullptr, false));
    // Cleared before the list is freed, since the same builder makes the axis lines next and would
    // otherwise still point at released memory.
    b.xdataHead = nullptr;
    freeResbufList(xdata);
    b.layer = profileLayerKeys[keyAxes];
    std::vector<ProfileLineEntry> axes;
    const double over = axisOverhang * s;
    if (axisCutHor) {
        item->SectionAxes(1, axisCutMode, axes);
        for (const ProfileLineEntry& e : axes)
            addToBlock(lineList(b, {x0 - over, e.value * s}, {x1 + over, e.value * s}));
    }
    if (axisCutVert) {
        item->SectionAxes(2, axisCutMode, axes);
        for (const ProfileLineEntry& e : axes)
            addToBlock(lineList(b, {e.value * s, y0 - over}, {e.value * s, y1 + over}));
    }
    endBlock(wrapperBlock.c_str());
    // Drops the axes' layer, which the wrapper's own insert must not take over.
    b.reset();
    make(b.insert({0, 0}, wrapperBlock.c_str(), GcGeScale3d(1), 0.0, nullptr, false));
    if (!commitOutput())
        return resultError;
    // The wrapper was inserted at the origin with scale 1, so the scaled extents are also its
    // world coordinates. The drag expects the base point in the user's coordinate system.
    const GcGePoint2d base = basePoint(insertPoint, x0, y0, x1, y1);
    double point[3] = {base.x, base.y, 0};
    if (auto toUcs = service<export2d::slotWcsToUcs>())
        toUcs(point, 0);
    const std::string movePrompt = "\n" + ts2d270::moduleText(promptPoint);
    const std::string turnPrompt = "\n" + ts2d270::moduleText(promptTurn);
    const std::string purge = "_-PURGE\n_B\n" + wrapperBlock + "\n_N\n";
    auto send = service<export2d::slotSendCommand>();
    // A declined drag erased the insert; its definition goes too.
    if (!moveRotate(point, movePrompt.c_str(), turnPrompt.c_str(), &cutAngle)) {
        if (send)
            send(purge.c_str());
        return resultCancel;
    }
    // The explode has to come first: a block that is still referenced cannot be purged.
    if (send)
        send(("_EXPLODE\n_LAST\n\n" + purge).c_str());
    return resultOk;
}

// Draws a longitudinal view as parallel lines, one per entry of ViewLines, closed by a line at
// both ends. With lengthMode 1 two points give direction and length; otherwise the document's
// length is used and the second prompt only settles the angle. Checks that can fail come before
// the exchange is opened, so a cancelled or empty insert writes nothing.
int TsSDocument::InsertProfileDrag() {
    const int v = CurrentViewId();
    TsSHandleItem* item = CurrentItem();
    if (!item || v < 1 || v > 4)
        return resultError;
    const std::string first = ts2d270::moduleText(promptPoint);
    char angleText[64];
    std::snprintf(angleText, sizeof angleText, "%.2f", viewAngle);
    std::string second = lengthMode == 1 ? ts2d270::moduleText(promptEnd)
                                         : ts2d270::moduleText(promptTurn) + " <" + angleText + ">";
    double a = viewAngle * 0.017453292519943295;
    double start[3] = {}, end[3] = {};
    auto getPoint = service<export2d::slotGetPoint>();
    int r = getPoint ? getPoint(nullptr, first.c_str(), start) : -1;
    if (r != resultOk)
        return r;
    second = "\n" + second;
    char text[132] = "";
    int unused = 0;
    auto secondPoint =
        ts2d270::api()
            ? reinterpret_cast<ts2d270::GetSecondPointFn>(ts2d270::api()[ts2d270::slotGetSecondPoint])
            : nullptr;
    r = secondPoint ? secondPoint(start, second.c_str(), end, 0, &unused, text, sizeof text) : -1;
    auto toWcs = service<export2d::slotUcsToWcs>();
    const double tolerance = profilePointTolerance();
    const double s = drawingUnits / 1000.0;
    double length = 0;
    if (lengthMode == 1) {
        if (r != resultOk)
            return r;
        // Both points are converted before they are subtracted, so the angle is already a world
        // angle and needs no UCS turn. The stored viewAngle stays as it was.
        if (toWcs)
            toWcs(start, 0), toWcs(end, 0);
        const GcGeVector2d d(end[0] - start[0], end[1] - start[1]);
        if (d.length() > tolerance)
            a = d.angle();
        length = d.length();
    } else {
        // The host answers 5005 for typed text and 5000 for Enter, which keeps the offered angle.
        if (r == 5005) {
            // A typed text that is no number keeps the angle offered.
            if (auto typed = plat::text::parseNumber(text))
                viewAngle = *typed;
            a = viewAngle * 0.017453292519943295;
        } else if (r == resultOk) {
            const auto typed = plat::text::parseNumber(text);
            const GcGeVector2d d(end[0] - start[0], end[1] - start[1]);
            // A number that comes with the point wins over the picked direction: "20" with a point
            // at (100, 100) gives 20 degrees, not 45.
            if (typed) {
                viewAngle = *typed;
                a = viewAngle * 0.017453292519943295;
            } else if (d.length() > tolerance) {
                a = d.angle();
                viewAngle = a * 57.29577951308232;
            } else {
                viewAngle = a * 57.29577951308232;
            }
        } else if (r != 5000) {
            return r;
        }
        // viewAngle stays relative to the UCS and only the drawn angle gets its turn: 45 picked in
        // a UCS turned by 10 is stored as 45 and drawn at 55.
        a += GcGeVector2d(ucsXDir.x, ucsXDir.y).angle();
        length = this->length * s;
        // Converted only now, because the picked direction above was measured between two UCS
        // points.
        if (toWcs)
            toWcs(start, 0);
    }
    GcGePoint2d lo, hi;
    if (length < tolerance || !item->SectionExtents(lo, hi))
        return resultError;
    if (auto header = service<export2d::slotDxfHeaderBin>())
        header();
    const double x0 = lo.x * s, y0 = lo.y * s, x1 = hi.x * s, y1 = hi.y * s;
    const bool across = v == 1 || v == 3; // the view shows the section's y
    const double low = across ? y0 : x0, high = across ? y1 : x1;
    // The angle by which the section is turned back for this view. With a = 0, view 1 keeps
    // section y pointing up, while view 3 turns it by -180 degrees so that it points down.
    const double e = v == 1 ? 0 : v == 3 ? M_PI : v == 2 ? M_PI / 2 : 4.71238898038469;
    // Only the part of the insertion point across the view counts: its row for views 1 and 3, its
    // column for 2 and 4. Other settings leave the offset zero, so the section's origin runs
    // through the start point.
    GcGeVector2d offset(0, 0);
    if (insertPoint >= 0 && insertPoint <= 8) {
        if (across)
            offset = {0, insertPoint <= 2 ? y1 : insertPoint <= 5 ? (y0 + y1) * 0.5 : y0};
        else
            offset = {insertPoint % 3 == 0 ? x0 : insertPoint % 3 == 1 ? (x0 + x1) * 0.5 : x1, 0};
    }
    const GcGeVector2d along = GcGeVector2d(1, 0).rotateBy(a);
    const GcGeVector2d acrossDir = (across ? GcGeVector2d(0, 1) : GcGeVector2d(1, 0)).rotateBy(a - e);
    // rotateBy turns the vector in place. For a section 200 high in view 1 with insertion point 0,
    // a = 0 and start (1000, 1000), the offset is (0, 100) and p is (1000, 900); the face at y =
    // 100 then passes through the start.
    offset.rotateBy(a - e);
    const GcGePoint2d p = GcGePoint2d(start[0], start[1]) - offset;
    entBuilder2D b;
    std::vector<ProfileLineEntry> lines;
    item->ViewLines(v, axisViewHor ? axisViewMode : -1, lines);
    for (const ProfileLineEntry& entry : lines) {
        const GcGePoint2d from = p + acrossDir * (entry.value * s);
        b.layer = viewLayer(entry.kind);
        // Only axis lines carry the profile's extended data. The list is made anew for each one
        // and detached from the builder before it is freed.
        resbuf_16* xdata = entry.kind == lineAxis ? item->MakeXData() : nullptr;
        b.xdataHead = xdata;
        make(lineList(b, from, from + along * length));
        b.xdataHead = nullptr;
        freeResbufList(xdata);
    }
    // The two end lines span the section's full extent, from low to high, at the start and at the
    // far end.
    b.layer = profileLayerKeys[keyViews];
    make(lineList(b, p + acrossDir * low, p + acrossDir * high));
    make(lineList(b, p + along * length + acrossDir * low, p + along * length + acrossDir * high));
    return commitOutput() ? resultOk : resultError;
}
