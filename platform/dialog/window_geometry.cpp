// Window geometry as the dialogs see it: client rectangles inside a top-level
// window's frame and caption, screen coordinates, children under a point, and
// the dialog's items in tab order.

#include "platform/dialog/standard_control.h"

#include "platform/text/ascii.h"

#include <algorithm>

namespace plat {

namespace stdctl {

// Frame and caption of a top-level window, from its style.
RECT nonClient(HWND h) {
    std::uint32_t style = styleOf(h);
    RECT nc;
    if (style & WS_CHILD) {
        int b = (style & WS_BORDER) || (getWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? 0 : 0;
        nc = RECT{b, b, b, b};
        return nc;
    }
    int frame = (style & WS_THICKFRAME)                                ? getSystemMetrics(SM_CXFRAME)
                : (style & (WS_CAPTION | WS_DLGFRAME | DS_MODALFRAME)) ? getSystemMetrics(SM_CXDLGFRAME)
                : (style & WS_BORDER)                                  ? 1
                                                                       : 0;
    // WS_CAPTION covers two style bits, border and dialog frame, so the whole mask is compared;
    // one of them alone adds no caption height.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? getSystemMetrics(SM_CYCAPTION) : 0;
    // Widths per side, not corners: a frame of 3 and a caption of 19 give {3, 22, 3, 3}.
    return RECT{frame, frame + caption, frame, frame};
}

} // namespace stdctl

RECT getClientRect(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    RECT nc = stdctl::nonClient(h);
    // With {3, 22, 3, 3}, a 200 by 100 window has a 194 by 75 client area. A window smaller than
    // its frame gets zero, never a negative size.
    return RECT{0, 0, std::max(0, r.right - r.left - nc.left - nc.right),
                std::max(0, r.bottom - r.top - nc.top - nc.bottom)};
}

POINT clientOrigin(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    RECT nc = stdctl::nonClient(h);
    POINT p{r.left + nc.left, r.top + nc.top};
    // A child's rectangle is relative to its parent's client area, so the recursion climbs until a
    // window without WS_CHILD, which holds screen coordinates. If the parent's origin is (103,
    // 72), a child at (10, 20) without a frame starts at (113, 92).
    if (stdctl::styleOf(h) & WS_CHILD) {
        POINT o = clientOrigin(getParent(h));
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT clientToScreen(HWND h, POINT p) {
    POINT o = clientOrigin(h);
    return POINT{p.x + o.x, p.y + o.y};
}

POINT screenToClient(HWND h, POINT p) {
    POINT o = clientOrigin(h);
    return POINT{p.x - o.x, p.y - o.y};
}

RECT windowRectOnScreen(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    if (stdctl::styleOf(h) & WS_CHILD) {
        POINT o = clientOrigin(getParent(h));
        r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
    return r;
}

HWND childWindowFromPoint(HWND parent, POINT p) {
    auto children = getChildWindows(parent);
    // The newest child is on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        RECT r;
        if (!isWindowVisible(*it) || !getWindowRect(*it, r))
            continue;
        // Right and bottom edges are exclusive, so two adjacent children never both claim a point
        // on their shared edge.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            // Group boxes are frames, not targets.
            if (text::asciiLower(getClassName(*it)) == "button" &&
                (stdctl::styleOf(*it) & BS_TYPEMASK) == BS_GROUPBOX)
                continue;
            // The next level compares against rectangles relative to this child, so the point is
            // shifted to its corner before descending; the deepest hit wins.
            POINT inner{p.x - r.left, p.y - r.top};
            HWND deeper = childWindowFromPoint(*it, inner);
            return deeper ? deeper : *it;
        }
    }
    return 0;
}

HWND getDlgItem(HWND dialog, int id) {
    for (HWND c : getChildWindows(dialog))
        if (stdctl::idOf(c) == id)
            return c;
    return 0;
}

HWND getNextDlgTabItem(HWND dialog, HWND from, bool previous) {
    auto all = getChildWindows(dialog);
    std::vector<HWND> stops;
    for (HWND c : all)
        if ((stdctl::styleOf(c) & WS_TABSTOP) && isWindowVisible(c) && isWindowEnabled(c))
            stops.push_back(c);
    if (stops.empty())
        return 0;
    auto pos = std::find(all.begin(), all.end(), from);
    // Reached when `from` is 0 or not a direct child, for example before anything has the focus.
    if (pos == all.end())
        return previous ? stops.back() : stops.front();
    size_t index = static_cast<size_t>(pos - all.begin());
    size_t n = all.size();
    for (size_t k = 1; k <= n; ++k) {
        // Steps over all children, so `from` need not be a tab stop itself. With n = 5 and index
        // 1, going back visits 0, 4, 3, 2, 1; the last step returns `from` when it is the sole
        // stop. Adding n first keeps the unsigned subtraction from wrapping.
        size_t i = previous ? (index + n - k) % n : (index + k) % n;
        HWND c = all[i];
        if ((stdctl::styleOf(c) & WS_TABSTOP) && isWindowVisible(c) && isWindowEnabled(c))
            return c;
    }
    return from;
}

} // namespace plat
