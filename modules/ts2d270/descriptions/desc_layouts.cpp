/*
 * Asks for the points of the text layouts and draws their rows, and directs each description type
 * to its layout. A function ending in Once handles a single description: it picks points, fills
 * the rows of a text object or an output session, and returns false when a pick fails. The Draw
 * functions repeat it while X_INSERT is set. The results of drawing are not checked here;
 * pickPoint looks at OutputSession::Description::ended() instead, so a description that has ended
 * stops at its next pick.
 */
#include "modules/ts2d270/descriptions/desc_layouts.h"

#include "common/resbuf.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_objects.h"
#include "modules/ts2d270/descriptions/desc_reflines.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

#include <cmath>
#include <cstring>

namespace ts2d270 {

namespace {

// Text numbers that pickPoint passes to moduleText for the prompt.
enum : int {
    promptColumnStart = 39,
    promptDirection = 40,
    promptTextPoint = 41,
    promptLineStart = 43,
    promptLineEnd = 44,
    promptPlaceOnLine = 50,
};

bool repeats(const DescContext& c) {
    return readFlag(c.X_INSERT) != 0;
}

// Horizontal justification by the second character of POS_TEXT.
int horizontalOf(const char* pos, int other) {
    // An empty POS_TEXT has no second character to read. "BR" gives 2 and "TL" 0; the 'i' is there
    // for "Middle", which gives 1.
    const char h = pos[0] ? pos[1] : 0;
    return h == 'L' ? 0 : h == 'R' ? 2 : h == 'C' || h == 'i' ? 1 : other;
}

GcGePoint2d midpoint(const GcGePoint2d& a, const GcGePoint2d& b) {
    return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
}

// Type 0 once: one point (or two for "Fit") and the rows stacked by the justification.
bool freeTextOnce(DescContext& c) {
    // Made anew for each pass, so the rows pushed for one description do not pile up in the next.
    TsText text(c);
    const char* pos = c.style.POS_TEXT;
    // The step from row to row: 3.75 for a height of 2.5.
    const GcGeVector2d s = text.across() * (1.5 * text.height);
    const std::vector<std::string>& rows = c.rows;
    const std::size_t n = rows.size();
    if (std::strcmp(pos, "Fit") == 0) {
        PickedPoint p1, p2;
        if (!pickPoint(promptTextPoint, nullptr, p1) || !pickPoint(promptTextPoint, nullptr, p2))
            return false;
        for (const std::string& r : rows)
            text.rowList.push_back({r, s, 1, 1});
        text.drawRowsFitted(p1.wcs, p2.wcs);
        return true;
    }
    const char first = pos[0];
    if (first == 'C' || first == 'L' || first == 'R' || first == 'T') {
        PickedPoint p;
        if (!pickPoint(promptTextPoint, nullptr, p))
            return false;
        struct Just {
            const char* name;
            // The table holds horizontal before vertical, but a row entry takes v before h.
            int h, v;
        } table[] = {{"Center", 1, 1}, {"Left", 0, 1}, {"Right", 2, 1},
                     {"TC", 1, 3},     {"TL", 0, 3},   {"TR", 2, 3}};
        // Another name of these letters: by its first letter.
        int h = first == 'R' ? 2 : first == 'L' ? 0 : 1, v = first == 'T' ? 3 : 1;
        for (const Just& j : table)
            if (std::strcmp(pos, j.name) == 0)
                h = j.h, v = j.v;
        for (const std::string& r : rows)
            text.rowList.push_back({r, s, v, h});
        text.drawRowsStacked(p.wcs);
        return true;
    }
    if (first == 'M') {
        PickedPoint p;
        if (!pickPoint(promptTextPoint, nullptr, p))
            return false;
        const int h = horizontalOf(pos, 1);
        // An even number of rows is justified at the bottom, an odd one in the middle. With height
        // 2.5 and a pick at y = 10, two rows sit at 10 and 6.25, and a single row at 11.875.
        const int v = n % 2 == 0 ? 1 : 2;
        int k = n % 2 == 0 ? 0 : -1;
        for (const std::string& r : rows) {
            ++k;
            text.rowList.push_back({r, s * (static_cast<double>(n) * 0.5 - k), v, h});
        }
        text.drawRowsOffset(p.wcs);
        return true;
    }
    if (first == 'B') {
        PickedPoint p;
        if (!pickPoint(promptTextPoint, nullptr, p))
            return false;
        const int h = std::strcmp(pos, "BR") == 0 ? 2 : std::strcmp(pos, "BC") == 0 ? 1 : 0;
        // The last row lies on the picked point and the others are stacked above it: three rows
        // picked at y = 10 with step 3.75 sit at 17.5, 13.75 and 10.
        for (std::size_t i = 0; i < n; ++i)
            text.rowList.push_back({rows[i], s * static_cast<double>(n - i - 1), 1, h});
        text.drawRowsOffset(p.wcs);
        return true;
    }
    // A POS_TEXT that begins with no known letter asks for nothing, and false also ends the
    // repetition.
    return false;
}

// Type 1 once: the line from P1 towards P2 with the rows on it.
bool textOnLineOnce(DescContext& c) {
    TsText1 text(c);
    PickedPoint p1, p2;
    if (!pickPoint(promptTextPoint, nullptr, p1) || !pickPoint(promptDirection, p1.ucs, p2))
        return false;
    text.startPoints = {p1.wcs};
    text.cycleStartPoints = true;
    const char* pos = c.style.POS_TEXT;
    const int h = horizontalOf(pos, 1);
    std::size_t k = 0;
    bool found = false;
    for (std::size_t i = 0; i < c.rows.size() && !found; ++i)
        if (isMarked(c.rows[i]))
            k = i, found = true;
    if (!found && !c.rows.empty()) {
        // The marker stays in the context's rows; the text line is measured
        // again so that this first description gets its line as well.
        c.rows[0].insert(0, "&-");
        text.measureTextLine();
    }
    const double step = 1.666666 * text.height;
    int v = 0;
    // Signed on purpose: with T and the first row marked it becomes -1, which puts that row one
    // step below the line and the next one two steps.
    long marked = static_cast<long>(k);
    if (pos[0] == 'M')
        v = 2;
    else if (pos[0] == 'T')
        marked -= 1;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        text.rowList.push_back(
            {c.rows[i], text.across() * (step * static_cast<double>(marked - static_cast<long>(i))), v, h});
    // A centred or right-justified row reaches back from its text point, so the gap grows by half
    // or all of the marked row's width. "AB" at height 2.5 and factor 0.8 is 3.3 wide and adds
    // 1.65 or 3.3. The marker is taken off first because it is not drawn.
    if (h != 0)
        for (const std::string& r : c.rows)
            if (isMarked(r)) {
                const double w = estimateTextWidth(withoutMarker(r).c_str(), text.height, text.widthFactor);
                text.gap += h == 1 ? w / 2 : w;
                break;
            }
    const double turn = angleBetween(text.along(), p2.wcs - p1.wcs);
    // -1 when the picked direction runs against the text, more than a quarter turn either way.
    // Coinciding points give a turn of 0 and so 1.
    const int a = turn > 1.5707963267948966 && turn < 4.71238898038469 ? -1 : 1;
    text.drawRowsOnLine(p1.wcs, a);
    PickReferenceLines(text);
    return true;
}

bool columnOnce(DescContext& c) {
    TsText2 text(c);
    PickedPoint p1, p2;
    if (!pickPoint(promptColumnStart, nullptr, p1) || !pickPoint(promptDirection, p1.ucs, p2))
        return false;
    text.cycleStartPoints = true;
    text.drawColumn(p1.wcs, p2.wcs - p1.wcs);
    PickReferenceLines(text);
    return true;
}

bool alongLineOnce(DescContext& c, TsText& text) {
    PickedPoint p1, p2, p3;
    if (!pickPoint(promptLineStart, nullptr, p1) || !pickPoint(promptLineEnd, p1.ucs, p2))
        return false;
    // Stays the text's own angle when both ends coincide, as no line is drawn then.
    double phi = text.angle;
    if (!p1.wcs.isEqualTo(p2.wcs)) {
        // The session has a block of its own so that the line is written before the third point is
        // asked, and a refused line can stop that pick.
        OutputSession line;
        line.add(makeLine(text.entityStyle(c.style.COLOR_REFLINE), p1.wcs, p2.wcs));
        phi = flipReadingAngle(angleBetween(GcGeVector2d(1, 0), p2.wcs - p1.wcs));
    }
    double last[3];
    // Read before the pick, to compare with the last point as it stood until then. Picking that
    // point again means the middle: on a line from (0,0) to (20,0) the text starts at (10,0).
    const bool haveLast = lastPoint(last);
    if (!pickPoint(promptPlaceOnLine, nullptr, p3))
        return false;
    GcGePoint2d q = haveLast && sameUcsPoint(p3.ucs, last)
                        ? midpoint(p1.wcs, p2.wcs)
                        : GcGeLineSeg2d(p1.wcs, p2.wcs).closestPointTo(p3.wcs);
    // The unit normal to the left of the reading direction; the text stands a third of its height
    // off the line, above it or, for T, below it.
    const GcGeVector2d m(-std::sin(phi), std::cos(phi));
    const double g = 0.333333 * text.height;
    const char* pos = c.style.POS_TEXT;
    int v = 0;
    if (pos[0] == 'T')
        v = 3, q = q - m * g;
    else
        q = q + m * g;
    const int h = horizontalOf(pos, 1);
    OutputSession rows;
    const EntityStyle s = text.entityStyle(c.style.COLOR_TEXT);
    for (const std::string& r : c.rows) {
        if (!r.empty()) {
            TextSpec t = text.textAt(q, r, h, v);
            t.rotation = phi;
            rows.add(makeText(s, t));
        }
        // Moves on for an empty row too, so a blank row leaves its space.
        q = q - m * (1.666666 * text.height);
    }
    return true;
}

} // namespace

// Both services must be there before the user is asked. On false the contents of out must not be
// used, as the host writes straight into out.ucs.
bool pickPoint(int prompt, const double* base, PickedPoint& out) {
    auto getPoint = service<export2d::slotGetPoint>();
    auto toWorld = service<export2d::slotUcsToWcs>();
    if (!getPoint || !toWorld || OutputSession::Description::ended())
        return false;
    if (getPoint(base, moduleText(prompt).c_str(), out.ucs) != resultOk)
        return false;
    // Converted in a copy, because the caller still needs the UCS point as a base for the next
    // pick.
    double w[3] = {out.ucs[0], out.ucs[1], out.ucs[2]};
    toWorld(w, 0);
    out.wcs = GcGePoint2d(w[0], w[1]);
    return true;
}

bool lastPoint(double out[3]) {
    auto getVar = service<export2d::slotGetVar>();
    const resbuf_16* v = getVar ? getVar("LASTPOINT", typePoint3d) : nullptr;
    if (!v)
        return false;
    out[0] = v->value.point[0], out[1] = v->value.point[1], out[2] = v->value.point[2];
    return true;
}

bool sameUcsPoint(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2])) <= GcGeContext::gTol.equalPoint();
}

void DrawFreeText(DescContext& c) {
    while (freeTextOnce(c) && repeats(c)) {
    }
}

void DrawTextOnLine(DescContext& c) {
    const char first = c.style.POS_TEXT[0];
    // Checked before any pick, so a name such as "Left" or "Fit" asks nothing and draws nothing.
    if (first != 'B' && first != 'M' && first != 'T')
        return;
    while (textOnLineOnce(c) && repeats(c)) {
    }
}

void DrawColumn(DescContext& c) {
    while (columnOnce(c) && repeats(c)) {
    }
}

void DrawAlongLine(DescContext& c) {
    TsText text(c);
    while (alongLineOnce(c, text) && repeats(c)) {
    }
}

void DrawDescription(DescContext& c) {
    // A drawing's text value holds 255 characters; a longer row would be cut
    // without a word, so the description is refused before anything is drawn.
    for (const std::string& row : c.rows)
        if (row.size() > maxDrawnRowLength) {
            messageBox(moduleText(textRowTooLong), plat::MB_OK | plat::MB_ICONEXCLAMATION);
            return;
        }
    // Lives until the layout returns, so it spans all repetitions of an X_INSERT run and not just
    // one pass.
    const OutputSession::Description one;
    switch (c.DESC_TYPE) {
    case 0:
        DrawFreeText(c);
        break;
    case 1:
        DrawTextOnLine(c);
        break;
    case 2:
        DrawColumn(c);
        break;
    case 3:
        DrawBubbleAttached(c);
        break;
    case 4:
        DrawBubbles(c);
        break;
    case 5:
        DrawBubbleOnLine(c);
        break;
    case 6:
        DrawBoxAttached(c);
        break;
    case 7:
        DrawBoxes(c);
        break;
    case 8:
        DrawAlongLine(c);
        break;
    default:
        break;
    }
}

} // namespace ts2d270
