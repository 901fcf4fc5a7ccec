/*
 * Works out the sizes and positions of a description and draws it as texts, lines and circles. The
 * constructors run from the base down, so the classes built on TsText1 size themselves from the
 * angle, height and gap already set. Each drawing method then opens its own OutputSession and adds
 * its lists to it. The three drawRows methods and drawRowsOnLine use rowList, which has to be
 * filled beforehand, while the column, the bubble and the box read context.rows directly.
 * drawColumn leaves startPoints behind, and TsBox::draw leaves the centre and corners that
 * clipLeaderStart and nearestAttachPoint depend on, so drawing comes first.
 */
#include "modules/ts2d270/descriptions/desc_objects.h"
#include "platform/text/number.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts2d270 {

namespace {

// The text height: the scaled style value rounded to six decimals, as it is printed.
double textHeight(const DescContext& c) {
    // Printing and parsing back does the rounding: 3.33333333 becomes 3.333333. A height under
    // half a millionth ends up as 0, and so does a text that does not parse.
    char text[64];
    std::snprintf(text, sizeof text, "%f", c.Scaled(c.style.HEIGHT_TEXT_SC));
    return plat::text::parseNumberOr(text, 0.0);
}

GcGePoint2d offsetPoint(const GcGePoint2d& p, const GcGeVector2d& v) {
    return p + v;
}

} // namespace

// Looks at position 0 only, so "A&-" is not marked. A row of just "&-" is marked and has an empty
// text.
bool isMarked(const std::string& row) {
    return row.rfind("&-", 0) == 0;
}

// Takes off one marker at most: "&-&-A" becomes "&-A".
std::string withoutMarker(const std::string& row) {
    return isMarked(row) ? row.substr(2) : row;
}

// Starts from 0, so an empty list of rows gives width 0.
double widestRow(const std::vector<std::string>& rows, double height, double widthFactor) {
    double w = 0;
    for (const std::string& r : rows)
        w = std::max(w, estimateTextWidth(withoutMarker(r).c_str(), height, widthFactor));
    return w;
}

// The members initialise in the order the class declares them, and the loop needs height and
// widthFactor ready. The diagonal is that of the row's text rectangle: a width of 3 and a height
// of 4 give 5. Without rows it stays 0, which drawRowsFitted checks for.
TsText::TsText(DescContext& c)
    : context(c), angle(c.DrawAngle()), height(textHeight(c)),
      widthFactor(plat::text::parseNumberOr(c.style.WIDTH_TEXT, 1.0)), largestRowDiagonal(0),
      layer(c.DrawLayer()) {
    for (const std::string& r : c.rows) {
        double w = estimateTextWidth(r.c_str(), height, widthFactor);
        largestRowDiagonal = std::max(largestRowDiagonal, std::sqrt(w * w + height * height));
    }
}

EntityStyle TsText::entityStyle(int colour, const char* linetype) const {
    EntityStyle s;
    s.layer = layer;
    s.linetype = linetype;
    s.colour = colour;
    return s;
}

// Sets both points to p. Callers that need the text elsewhere, such as drawRowsOffset and the
// second row of a bubble, overwrite only the alignment afterwards.
TextSpec TsText::textAt(const GcGePoint2d& p, const std::string& text, int hJust, int vJust) const {
    TextSpec t;
    t.insertion = t.alignment = p;
    t.text = text;
    t.style = context.style.TEXT_STYLE;
    t.height = height;
    t.rotation = angle;
    t.widthFactor = widthFactor;
    t.hJust = hJust;
    t.vJust = vJust;
    return t;
}

// The first row lands on p and its own offset is not used. Each further row is moved from the one
// before it, so the offsets add up: with p at y = 10 and offsets of (0, 4), the rows stand at y =
// 10, 6 and 2.
void TsText::drawRowsStacked(const GcGePoint2d& p) const {
    OutputSession session;
    const EntityStyle s = entityStyle(context.style.COLOR_TEXT);
    GcGePoint2d at = p;
    for (std::size_t i = 0; i < rowList.size(); ++i) {
        const DescRow& r = rowList[i];
        session.add(makeText(s, textAt(at, r.text, r.hJust, r.vJust)));
        if (i + 1 < rowList.size())
            at = at - rowList[i + 1].offset;
    }
}

// The first row stands at the midpoint of p1 and p2 and the others follow 1.5 text heights apart,
// square to the text. The rotation is still the context's angle; the two points give only the
// place and the stretch.
void TsText::drawRowsFitted(const GcGePoint2d& p1, const GcGePoint2d& p2) const {
    OutputSession session;
    const EntityStyle s = entityStyle(context.style.COLOR_TEXT);
    GcGePoint2d at(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
    // One ratio serves all rows, taken from the largest diagonal: a distance of 30 over a diagonal
    // of 20 multiplies the width factor by 1.5. The test keeps a zero diagonal out of the
    // division.
    const double ratio = largestRowDiagonal > 0 ? p1.distanceTo(p2) / largestRowDiagonal : 1.0;
    const GcGeVector2d step = (along() * (1.5 * height)).perpVector();
    for (const DescRow& r : rowList) {
        TextSpec t = textAt(at, r.text, r.hJust, r.vJust);
        t.widthFactor = widthFactor * ratio;
        session.add(makeText(s, t));
        at = at - step;
    }
}

// Every offset counts from p itself, so unlike in drawRowsStacked they do not add up. Only the
// alignment point moves; the insertion point stays at p.
void TsText::drawRowsOffset(const GcGePoint2d& p) const {
    OutputSession session;
    const EntityStyle s = entityStyle(context.style.COLOR_TEXT);
    for (const DescRow& r : rowList) {
        TextSpec t = textAt(p, r.text, r.hJust, r.vJust);
        t.alignment = offsetPoint(p, r.offset);
        session.add(makeText(s, t));
    }
}

// Builds either an attachment line or a text line, never both: with ATTLINE set, attachVector
// exists and textLine stays null. The gap is a scaled setting or, with SPACEBY_TEXT, the estimated
// width of one "A".
TsText1::TsText1(DescContext& c) : TsText(c) {
    gap = scaled(c.style.SPACE_TEXT_SC);
    if (readFlag(c.style.SPACEBY_TEXT))
        gap = estimateTextWidth("A", height, widthFactor);
    gapVector = along() * gap;
    if (readFlag(c.style.ATTLINE))
        attachVector = std::make_unique<GcGeVector2d>(along() * scaled(c.style.LEN_ATTLINE_SC));
    else
        measureTextLine();
}

// Does nothing when there is an attachment line; otherwise it replaces textLine, so it can be
// called again after the rows change. Mode 0 takes the fixed length, mode 1 the width of the first
// marked row and any other mode the widest row. In mode 1 without a marked row the length is 0,
// and drawRowsOnLine then draws no line.
void TsText1::measureTextLine() {
    if (attachVector)
        return;
    textLine = std::make_unique<TsTextLine>();
    textLine->mode = readFlag(context.style.ALONG_TEXTLINE);
    double length = 0;
    if (textLine->mode == 0) {
        length = scaled(context.style.LEN_TEXTLINE_SC);
    } else if (textLine->mode == 1) {
        for (const std::string& r : context.rows)
            if (isMarked(r)) {
                length = estimateTextWidth(withoutMarker(r).c_str(), height, widthFactor);
                break;
            }
    } else {
        length = widestRow(context.rows, height, widthFactor);
    }
    textLine->vector = along() * length;
}

// Places the rows beside p, beyond the attachment line if there is one and the gap, and raises
// them a third of a height above the line. The first marked row fixes the end of the line, so
// several marked rows still give one line, and no marked row gives none.
void TsText1::drawRowsOnLine(const GcGePoint2d& p, int a) const {
    OutputSession session;
    double alongText = gap;
    if (attachVector)
        alongText += scaled(context.style.LEN_ATTLINE_SC);
    const GcGeVector2d lift = across() * (0.333333 * height);
    const GcGeVector2d t = along();
    const EntityStyle textStyle = entityStyle(context.style.COLOR_TEXT);
    bool lineFixed = false;
    GcGePoint2d end;
    for (const DescRow& r : rowList) {
        std::string text = r.text;
        if (isMarked(text)) {
            text = withoutMarker(text);
            if (!lineFixed) {
                if (attachVector) {
                    end = p + *attachVector * a, lineFixed = true;
                } else if (textLine && !textLine->vector.isZeroLength()) {
                    end = p + (textLine->vector + gapVector) * a, lineFixed = true;
                }
            }
        }
        // When the line runs against the text, left and right change places so that the rows still
        // extend away from p: 0 becomes 2, 2 becomes 0, and centred 1 stays.
        int h = r.hJust;
        if (a == -1 && (h == 0 || h == 2))
            h = 2 - h;
        const GcGePoint2d at = p + r.offset + t * (a * alongText) + lift;
        session.add(makeText(textStyle, textAt(at, text, h, r.vJust)));
    }
    if (lineFixed) {
        const int colour = attachVector ? context.style.COLOR_REFLINE : context.style.COLOR_TEXTLINE;
        session.add(makeLine(entityStyle(colour, context.style.LTYPE_REFLINE), p, end));
    }
}

// Stacks context.rows from p to the side the leader points to. The two axes are turned so that
// neither runs against d: c carries the column from row to row, b carries lines and texts away
// from the leader. Marked rows get a line each, and their starts are kept in startPoints.
void TsText2::drawColumn(const GcGePoint2d& p, const GcGeVector2d& d) {
    const DescStyle& st = context.style;
    GcGeVector2d c = across(), b = along();
    const bool normalReversed = c.dotProduct(d) < 0;
    const bool textReversed = b.dotProduct(d) < 0;
    if (normalReversed)
        c.negate();
    if (textReversed)
        b.negate();
    // The second letter is read only if there is a first. The first sets the vertical
    // justification, M for middle, T for top and anything else baseline; the second is L or R, and
    // anything else means centred.
    const char v = st.POS_TEXT[0], hc = v ? st.POS_TEXT[1] : 0;
    const int vJust = v == 'M' ? 2 : v == 'T' ? 3 : 0;
    enum { left, right, centre } mode = hc == 'L' ? left : hc == 'R' ? right : centre;
    // With b reversed, the texts grow against their reading direction, so left and right
    // justification are exchanged while centred stays.
    const int hJust = mode == left ? (textReversed ? 2 : 0) : mode == right ? (textReversed ? 0 : 2) : 1;

    const std::vector<std::string>& rows = context.rows;
    const std::size_t n = rows.size();
    // Place j counts outward from p, order[j] is the row that stands there. For three rows the
    // order is 2, 1, 0 when the column climbs and 0, 1, 2 when it descends, so the first row is on
    // top either way.
    std::vector<std::size_t> order;
    for (std::size_t j = 0; j < n; ++j)
        order.push_back(normalReversed ? j : n - 1 - j);
    const double w = widestRow(rows, height, widthFactor);
    const bool attach = readFlag(st.ATTLINE) != 0;
    const double attachLength = attach ? scaled(st.LEN_ATTLINE_SC) : 0;

    OutputSession session;
    const EntityStyle lineStyle =
        entityStyle(attach ? st.COLOR_REFLINE : st.COLOR_TEXTLINE, st.LTYPE_REFLINE);
    std::vector<GcGePoint2d> marked;
    for (std::size_t j = 0; j < n; ++j) {
        const std::string& row = rows[order[j]];
        if (!isMarked(row))
            continue;
        // Places are 1.666666 heights apart, so at height 3 place 2 lies about 10 from p. The text
        // loop below repeats this formula, and the two have to agree for texts to sit on their
        // lines.
        const GcGePoint2d base = p + c * (static_cast<double>(j) * 1.666666 * height);
        double length = attachLength;
        if (!attach) {
            const double own = estimateTextWidth(withoutMarker(row).c_str(), height, widthFactor);
            switch (st.TextLineLengthChoice()) {
            case 1:
                length = gap + w;
                break;
            case 2:
                length = scaled(st.LEN_TEXTLINE_SC) + gap;
                break;
            default:
                // Ends the line at the far end of the row's own text. With a gap of 1, a widest
                // row of 10 and an own width of 6, it is 9 for centred rows (centre at 6 plus half
                // of 6), 11 for right and 7 for left.
                length = mode == centre ? (own + w) / 2 + gap : mode == right ? w + gap : own + gap;
                break;
            }
        }
        session.add(makeLine(lineStyle, base, base + b * length));
        marked.push_back(base);
    }
    // Two or more marked rows are joined by one line along the column, from the nearest start to
    // the farthest.
    if (marked.size() >= 2)
        session.add(makeLine(lineStyle, marked.front(), marked.back()));
    // From the last marked row to the first.
    startPoints = marked;
    // The starts were gathered outward from p. In a descending column that is first row to last,
    // so they are turned round; in a climbing one they are already in the wanted order.
    if (normalReversed)
        std::reverse(startPoints.begin(), startPoints.end());

    double alongText = gap + attachLength;
    if (mode == centre)
        alongText += w / 2;
    else if (mode == right)
        alongText += w;
    const EntityStyle textStyle = entityStyle(st.COLOR_TEXT);
    // Uses across() and not c, which may have been negated: the lift has to go to the upper side
    // of the text in both column directions.
    const GcGeVector2d lift = across() * (0.333333 * height);
    for (std::size_t j = 0; j < n; ++j) {
        const GcGePoint2d base = p + c * (static_cast<double>(j) * 1.666666 * height);
        session.add(makeText(
            textStyle, textAt(base + b * alongText + lift, withoutMarker(rows[order[j]]), hJust, vJust)));
    }
}

// The radius is half the set diameter for "dmt_crc"; otherwise it is a multiple of the text
// height, so 1.5 at height 2.5 gives 3.75. With "row2" the first row sits on the centre line by
// its bottom and the second hangs from it by its top; a single row is centred on its middle.
TsBubble1::TsBubble1(DescContext& c) : TsText1(c) {
    if (std::strcmp(c.style.HEIGHTTYPE_BUBLE, "dmt_crc") == 0)
        radius = scaled(c.style.CIRC_BUBLE_SC) * 0.5;
    else
        radius = plat::text::parseNumberOr(c.style.MULT_BUBLE, 1.0) * height;
    if (std::strcmp(c.style.TYPE_NUMROW, "row2") == 0)
        firstV = 1, firstH = 1, secondV = 3, secondH = 1;
    else
        firstV = 2, firstH = 1;
}

// Moves the start one radius towards the next vertex: radius 5 and a leader from (0, 0) to (20, 0)
// start it at (5, 0). With ATTLINE the points stay, as drawAttachLine supplies the start. Two
// equal points give no direction and are left alone.
void TsBubble1::clipLeaderStart(std::vector<GcGePoint2d>& points) const {
    if (points.size() < 2 || readFlag(context.style.ATTLINE))
        return;
    GcGeVector2d v = points[1] - points[0];
    if (v.isZeroLength())
        return;
    points[0] = points[0] + v.normal() * radius;
}

// Copies the row and replaces each "&N" with a number that depends on counter. Bare "&N" gives
// counter + 1. "&N05" counts from 5 and keeps at least the two digits, so a counter of 2 gives
// "07", and "&N9" with a counter of 3 gives "12".
bool TsBubble1::expandNumber(std::size_t rowIndex, std::string& out) const {
    out.clear();
    if (rowIndex >= context.rows.size() || context.rows[rowIndex].empty())
        return false;
    const std::string& row = context.rows[rowIndex];
    for (std::size_t i = 0; i < row.size();) {
        if (row.compare(i, 2, "&N") != 0) {
            out += row[i++];
            continue;
        }
        i += 2;
        std::size_t k = 0;
        while (i + k < row.size() && row[i + k] >= '0' && row[i + k] <= '9')
            ++k;
        char number[64];
        // The upper limit leaves room for the counter, so the addition below cannot overflow.
        const auto first =
            k > 0 ? plat::text::parseInteger(row.substr(i, k), 0, LLONG_MAX - counter) : std::nullopt;
        if (k > 0 && !first) {
            // Digits too many to count on are written as they stand.
            out += "&N" + row.substr(i, k);
            i += k;
            continue;
        }
        if (k > 0) {
            std::snprintf(number, sizeof number, "%.*lld", static_cast<int>(k),
                          *first + static_cast<long long>(counter));
        } else {
            std::snprintf(number, sizeof number, "%u", counter + 1);
        }
        out += number;
        i += k;
    }
    return true;
}

void TsBubble1::draw(const GcGePoint2d& c) const {
    OutputSession session;
    const DescStyle& st = context.style;
    session.add(makeCircle(entityStyle(st.COLOR_BUBLE), c, radius));
    const EntityStyle textStyle = entityStyle(st.COLOR_TEXT);
    const bool twoRows = std::strcmp(st.TYPE_NUMROW, "row2") == 0;
    std::string text;
    if (expandNumber(0, text))
        session.add(makeText(textStyle, textAt(c, text, firstH, firstV)));
    // The alignment is moved half a text height to the lower side of the centre: at angle 0 and
    // height 2 it lies 1 below. An empty second row is left out, but the dividing line is still
    // drawn.
    if (twoRows && expandNumber(1, text)) {
        TextSpec t = textAt(c, text, secondH, secondV);
        t.alignment = c + GcGeVector2d(std::cos(angle - pi / 2), std::sin(angle - pi / 2)) * (0.5 * height);
        session.add(makeText(textStyle, t));
    }
    if (twoRows)
        session.add(makeLine(entityStyle(st.COLOR_DIVLINE), c - along() * radius, c + along() * radius));
}

// The line follows one of the text's two axes, on the side where q lies, and does not aim at q
// itself. `start` is set even when the length is 0; then it lies on the circle and no session is
// opened.
void TsBubble1::drawAttachLine(const GcGePoint2d& c, const GcGePoint2d& q, GcGePoint2d& start) const {
    GcGeVector2d u = readFlag(context.style.PERP_ATTLINE) ? across() : along();
    if ((q - c).dotProduct(u) < 0)
        u.negate();
    const GcGePoint2d a = c + u * radius;
    const GcGePoint2d b = a + u * scaled(context.style.LEN_ATTLINE_SC);
    start = b;
    if (!a.isEqualTo(b)) {
        OutputSession session;
        session.add(makeLine(entityStyle(context.style.COLOR_REFLINE), a, b));
    }
}

// A width taken from the text includes one extra space as a margin, so "12" is measured as three
// characters. Without a first row, or with an empty one, the width is the text height.
TsBox::TsBox(DescContext& c) : TsText1(c) {
    if (readFlag(c.style.WIDTHBYTEXT_ITEM))
        width = c.rows.empty() || c.rows[0].empty()
                    ? height
                    : estimateTextWidth((c.rows[0] + " ").c_str(), height, widthFactor);
    else
        width = scaled(c.style.WIDTH_ITEM_SC);
    if (readFlag(c.style.HEIGHTMULTTEXT_ITEM))
        boxHeight = plat::text::parseNumberOr(c.style.HEIGHTMULT_ITEM, 1.0) * height;
    else
        boxHeight = scaled(c.style.HEIGHT_ITEM_SC);
}

// POS_ITEM says which point of the box p is: 1 to 3 the top left, middle and right, 4 and 5 the
// left and right middle, 6 to 8 the bottom left, middle and right; any other value makes p the
// centre. The corners run counterclockwise from the bottom left, and only the first row is
// written.
void TsBox::draw(const GcGePoint2d& p) {
    const GcGeVector2d t = along(), n = across();
    const GcGeVector2d hw = t * (width / 2), hh = n * (boxHeight / 2);
    centre = p;
    switch (context.style.POS_ITEM) {
    case 1:
        centre = p + hw - hh;
        break;
    case 2:
        centre = p - hh;
        break;
    case 3:
        centre = p - hw - hh;
        break;
    case 4:
        centre = p + hw;
        break;
    case 5:
        centre = p - hw;
        break;
    case 6:
        centre = p + hw + hh;
        break;
    case 7:
        centre = p + hh;
        break;
    case 8:
        centre = p - hw + hh;
        break;
    default:
        break;
    }
    c0 = centre - hw - hh;
    c1 = centre + hw - hh;
    c2 = centre + hw + hh;
    c3 = centre - hw + hh;
    OutputSession session;
    const EntityStyle s = entityStyle(context.style.COLOR_ITEM);
    session.add(makeLine(s, c0, c1));
    session.add(makeLine(s, c1, c2));
    session.add(makeLine(s, c2, c3));
    session.add(makeLine(s, c3, c0));
    if (!context.rows.empty() && !context.rows[0].empty())
        session.add(makeText(entityStyle(context.style.COLOR_TEXT), textAt(centre, context.rows[0], 1, 2)));
}

// Acts only when p is the box's centre and there is no attachment line. The start moves to where
// the line from the centre to the next vertex crosses an edge; if that vertex lies inside the box
// nothing is crossed and the start stays.
void TsBox::clipLeaderStart(std::vector<GcGePoint2d>& points) const {
    if (points.size() < 2 || readFlag(context.style.ATTLINE) || context.style.POS_ITEM != 0)
        return;
    const GcGeLineSeg2d toTarget(centre, points[1]);
    const GcGeLineSeg2d edges[4] = {{c0, c1}, {c1, c2}, {c2, c3}, {c3, c0}};
    for (const GcGeLineSeg2d& e : edges) {
        GcGePoint2d hit;
        if (toTarget.intersectWith(e, hit)) {
            points[0] = hit;
            return;
        }
    }
}

// Chooses among the four corners and four edge middles. On a tie the earlier candidate in the list
// wins, because only a strictly shorter distance replaces it.
GcGePoint2d TsBox::nearestAttachPoint(const GcGePoint2d& q) const {
    auto mid = [](const GcGePoint2d& a, const GcGePoint2d& b) {
        return GcGePoint2d(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
    };
    const GcGePoint2d candidates[8] = {c0, mid(c0, c1), c1, mid(c1, c2), c2, mid(c2, c3), c3, mid(c3, c0)};
    GcGePoint2d best = c0;
    for (const GcGePoint2d& p : candidates)
        if (p.distanceTo(q) < best.distanceTo(q))
            best = p;
    return best;
}

} // namespace ts2d270
