/*
 * Holds the browser's layout and form rules as functions of their arguments, with no state kept
 * between calls. The pane sizes are worked out in two stages: a toggle first moves height between
 * working copies, then a distribution from top to bottom settles the final heights. The
 * insertion-point rules share one mapping, so the buttons a view allows follow from where it moves
 * points. The rest turns history positions, the current item, button rectangles, control ids and
 * typed text into what the browser shows or accepts.
 */
#include "modules/ts2d270/profiles/profile_pane_rules.h"

#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using plat::POINT;
using plat::RECT;

namespace {

// One pane gives its height away (`from` being hidden) or takes half of a
// neighbour's (being shown): the first neighbour with a height, else the form.
void toggle(int& pane, int& neighbour, int& form, bool& shown) {
    // The flag still holds the state before the toggle here and is flipped last.
    if (shown) {
        if (neighbour > 0)
            neighbour += pane;
        else if (form > 0)
            form += pane;
        pane = 0;
    } else if (neighbour > 0) {
        // Halving rounds down and the neighbour keeps the odd pixel: 385 splits into 192 for the
        // pane and 193 for the neighbour.
        pane = neighbour / 2;
        neighbour -= pane;
    } else if (form > 0) {
        pane = form / 2;
        form -= pane;
    }
    shown = !shown;
}

} // namespace

// The toggles change l, p, d and f and flip the shown flags; the heights in `s` are then written
// from the new flags, so the toggles must come before `rest` is computed.
void computePaneSizes(PaneSizes& s, bool toggleList, bool togglePreview, bool toggleDetails, bool initial,
                      int height, int width, plat::SIZE form) {
    int l = 0, p = 0, d = 0, f = 0;
    if (!initial) {
        // A hidden pane counts as 0 whatever height is stored for it, so it can neither give nor
        // lend any.
        l = s.listShown ? s.list : 0;
        p = s.previewShown ? s.preview : 0;
        d = s.detailsShown ? s.details : 0;
        f = s.form;
    }
    if (toggleList)
        toggle(l, p, f, s.listShown);
    if (togglePreview)
        toggle(p, l, f, s.previewShown);
    if (toggleDetails) {
        if (s.detailsShown) {
            // With the list shown and no preview, the list takes it in the distribution below.
            if (p > 0)
                p += d;
            else if (l <= 0 && f > 0)
                f += d;
            d = 0;
        } else if (p > 0) {
            d = p / 2;
            p -= d;
        } else if (l > 0) {
            // The list is not reduced here because the distribution below recomputes it. With a
            // height of 500, a form of 100 and a list of 385, details gets 192 and the list 500 -
            // 15 - 7 - 100 - 192 = 186.
            d = l / 2;
        } else if (f > 0) {
            d = f / 2;
            f -= d;
        }
        s.detailsShown = !s.detailsShown;
    }
    // The flags are already the new ones, so a pane just shown pays for its splitter bar at once.
    int rest = height - (s.listShown ? 15 : 8) - (s.previewShown ? 7 : 0) - (s.detailsShown ? 7 : 0);
    if (initial) {
        f = form.cy;
        // Without room beyond the form, p and d stay 0 and the form ends up with the whole of
        // `rest`.
        if (form.cy < rest) {
            const int share = rest - form.cy;
            // Both divisions round down and details takes what two such shares leave: 371 gives
            // the preview 148 and details 75, and 148 remain for the list.
            p = share * 2 / 5;
            d = share - share * 2 / 5 - p;
        }
    }
    // A hidden pane's share is dropped here and so falls to the list. On a first run with 478
    // free, a form of 100 and details hidden, the list gets 478 - 151 - 100 = 227.
    const int pShown = s.previewShown ? p : 0, dShown = s.detailsShown ? d : 0;
    // The topmost shown pane absorbs whatever is spare, including the pixels of a splitter bar
    // that has gone. With the list hidden that is the preview, then details.
    s.list = s.listShown ? std::max(0, rest - pShown - f - dShown) : 0;
    rest -= s.list;
    s.preview = s.previewShown ? std::max(0, rest - f - dShown) : 0;
    rest -= s.preview;
    s.details = s.detailsShown ? std::max(0, rest - f) : 0;
    rest -= s.details;
    // The form takes the remainder, which keeps the four heights and the bars adding up to
    // `height`.
    s.form = rest;
    // Later calls leave the tree's width alone. A width of 700 and a form 300 wide give 385.
    if (initial)
        s.tree = width - form.cx - 15;
}

// An entry that no position names is left out, and a position given twice repeats its entry.
std::vector<TsSDocument::HistoryEntry>
historyInBoxOrder(const std::vector<TsSDocument::HistoryEntry>& history, const std::vector<int>& positions) {
    std::vector<TsSDocument::HistoryEntry> out;
    for (int at : positions)
        if (at >= 0 && static_cast<size_t>(at) < history.size())
            out.push_back(history[static_cast<size_t>(at)]);
    return out;
}

// A point is allowed exactly when the remap leaves it in place, so the two rules cannot disagree;
// a view id outside 1 to 4 allows all nine.
std::array<bool, 9> insertPointsAllowed(int viewId) {
    std::array<bool, 9> allowed{};
    for (int i = 0; i < 9; ++i)
        allowed[static_cast<size_t>(i)] = remapInsertPoint(viewId, i) == i;
    return allowed;
}

int remapInsertPoint(int viewId, int point) {
    if (point < 0 || point > 8)
        return point;
    // Point 5 is row 1, column 2: view 1 keeps it, view 2 gives 2, view 3 gives 3 and view 4 gives
    // 8.
    const int row = point / 3, column = point % 3;
    switch (viewId) {
    case 1:
        return row * 3 + 2;
    case 2:
        return column;
    case 3:
        return row * 3;
    case 4:
        return 6 + column;
    default:
        return point;
    }
}

std::string detailsText(TsSDocument& doc) {
    TsSHandleItem* item = doc.CurrentItem();
    if (!item)
        return {};
    std::string text;
    // The ids are not consecutive, so they are listed; the index also picks the matching detail of
    // the item.
    const int labels[3] = {117, 118, 120};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            text += "\r\n";
        text += ts2d270::moduleText(labels[i]) + " : " + item->DetailText(i);
    }
    return text;
}

std::vector<std::vector<POINT>> formOutline(int family, const std::array<RECT, 9>& buttons, int w) {
    // Edges of button n (216 + index) pushed out by the pen width.
    auto at = [&](int id) -> const RECT& { return buttons[static_cast<size_t>(id - 216)]; };
    // The outline's edges run along the axes only if the buttons are aligned in rows and columns,
    // since neighbouring corners come from different buttons.
    auto l = [&](int id) { return at(id).left - w; };
    auto r = [&](int id) { return at(id).right + w; };
    auto t = [&](int id) { return at(id).top - w; };
    auto b = [&](int id) { return at(id).bottom + w; };
    std::vector<std::vector<POINT>> out;
    auto closed = [&](std::vector<POINT> points) {
        points.push_back(points.front());
        out.push_back(std::move(points));
    };
    switch (family) {
    case familyU:
        closed({{l(216), t(216)},
                {r(218), t(218)},
                {r(218), b(218)},
                {r(216), b(216)},
                {r(222), t(222)},
                {r(224), t(224)},
                {r(224), b(224)},
                {l(222), b(222)}});
        break;
    case familyW:
        closed({{l(216), t(216)},
                {r(216), t(216)},
                {r(222), t(222)},
                {r(224), t(224)},
                {r(224), b(224)},
                {l(222), b(222)}});
        break;
    case familyT:
        closed({{l(216), t(216)},
                {r(218), t(218)},
                {r(218), b(218)},
                {r(217), b(217)},
                {r(223), b(223)},
                {l(223), b(223)},
                {l(217), b(217)},
                {l(216), b(216)}});
        break;
    case familyO:
    case familyQ:
    case familyH:
    case familyD:
        closed({{l(216), t(216)}, {r(218), t(218)}, {r(224), b(224)}, {l(222), b(222)}});
        // The inner rectangle uses the corner buttons' inward edges. With 216 at (20, 10, 30, 20)
        // and w = 2, the outer outline starts at (18, 8) and the inner one at (32, 22).
        if (family == familyO || family == familyH)
            closed({{r(216), b(216)}, {l(218), b(218)}, {l(224), t(224)}, {r(222), t(222)}});
        break;
    default: // I, and any family outside 1 to 7
        closed({{l(216), t(216)},
                {r(218), t(218)},
                {r(218), b(218)},
                {r(217), b(217)},
                {r(223), t(223)},
                {r(224), t(224)},
                {r(224), b(224)},
                {l(222), b(222)},
                {l(222), t(222)},
                {l(223), t(223)},
                {l(217), b(217)},
                {l(216), b(216)}});
        break;
    }
    return out;
}

int formToolTipId(int controlId) {
    switch (controlId) {
    case 216:
    case 218:
    case 222:
    case 224:
        return 160; // a corner
    case 217:
    case 219:
    case 221:
    case 223:
        return 161; // the middle of an edge
    case 220:
        return 162;
    case idPointOrigin:
        return 163;
    case idAxisModeFirst:
    case idAxisModeFirst + 1:
    case idAxisModeFirst + 2:
        // The three text ids follow the order of the modes: control 227 gives 167.
        return 166 + (controlId - idAxisModeFirst);
    case idLength:
        return 169;
    case idLengthFixed:
        return 170;
    case idLengthByPoints:
        return 171;
    case idAxesHorizontal:
        return 172;
    case idAxesVertical:
        return 173;
    default:
        return 0;
    }
}

std::optional<double> readFormLength(const std::string& text) {
    // A point or a Czech comma; no number, or one not above 0, is refused.
    const auto v = plat::text::parseNumber(text);
    // The missing value is tested first, as an empty optional must not be read.
    if (!v || *v <= 0)
        return std::nullopt;
    return v;
}
