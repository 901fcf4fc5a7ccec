// Scrolling the rows of list boxes, list controls and dropped lists: their bars, the wheel and the
// navigation keys, one way for every class that shows rows.
#include "platform/dialog/standard_control.h"

#include <algorithm>

namespace plat::stdctl {

RowView rowView(RECT area, int headerHeight, int rowHeight, int count, int contentWidth, bool verticalBar,
                bool horizontalBar) {
    RowView v;
    v.rowHeight = std::max(1, rowHeight);
    v.count = std::max(0, count);
    v.contentWidth = horizontalBar ? contentWidth : 0;
    v.bars = layoutScrollBars(area, v.contentWidth, verticalBar ? headerHeight + v.count * v.rowHeight : 0);
    v.rows = RECT{v.bars.view.left, std::min(v.bars.view.bottom, v.bars.view.top + headerHeight),
                  v.bars.view.right, v.bars.view.bottom};
    v.pageRows = std::max(1, (v.rows.bottom - v.rows.top) / v.rowHeight);
    return v;
}

void clampRows(State& s, const RowView& v) {
    s.top = v.vertical(s).clamp(s.top);
    s.left = v.horizontal(s).clamp(s.left);
}

void scrollRows(State& s, const RowView& v, bool vertical, UINT code, int thumbPos) {
    if (vertical)
        s.top = scrollPosition(v.vertical(s), code, thumbPos);
    else
        s.left = scrollPosition(v.horizontal(s), code, thumbPos, v.rowHeight);
}

void wheelRows(HWND h, State& s, const RowView& v, WPARAM w) {
    int rows = -GET_WHEEL_DELTA_WPARAM(w) * 3 / WHEEL_DELTA;
    int top = v.vertical(s).clamp(s.top + rows);
    if (top == s.top)
        return;
    // Through the control's own scrolling, so that a subclass that follows it (an editor over a cell)
    // hears of the wheel too.
    sendMessage(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top), 0);
    sendMessage(h, WM_VSCROLL, SB_ENDSCROLL, 0);
}

void showRow(State& s, const RowView& v, int row) {
    if (row < 0 || row >= v.count)
        return;
    if (row < s.top)
        s.top = row;
    else if (row >= s.top + v.pageRows)
        s.top = row - v.pageRows + 1;
    s.top = v.vertical(s).clamp(s.top);
}

bool pressRowBars(HWND h, State& s, const RowView& v, POINT p) {
    for (bool vertical : {true, false}) {
        if (!(vertical ? v.bars.vertical : v.bars.horizontal))
            continue;
        ScrollBar bar{vertical ? v.bars.verticalBar : v.bars.horizontalBar, vertical,
                      vertical ? v.vertical(s) : v.horizontal(s)};
        const RECT& r = bar.rect;
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
            continue;
        ScrollHit part = bar.hit(p);
        if (part == ScrollHit::thumb) {
            RECT thumb = bar.thumb();
            s.dragging = true;
            s.dragVertical = vertical;
            s.dragGrab = vertical ? p.y - thumb.top : p.x - thumb.left;
            setCapture(h);
        } else if (part != ScrollHit::none) {
            // As the platform's bars do, the press reaches the control as a scroll message, so that a
            // subclass hears of it as of any other scrolling.
            sendMessage(h, vertical ? WM_VSCROLL : WM_HSCROLL, ScrollBar::code(part), 0);
            sendMessage(h, vertical ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
        }
        return true;
    }
    // The square where the bars meet takes the press too.
    return v.bars.vertical && v.bars.horizontal && p.x >= v.bars.view.right && p.y >= v.bars.view.bottom;
}

bool dragRowBars(HWND h, State& s, const RowView& v, UINT msg, POINT p) {
    if (!s.dragging)
        return false;
    if (msg == WM_CAPTURECHANGED) {
        s.dragging = false;
        return true;
    }
    const UINT scrollMsg = s.dragVertical ? WM_VSCROLL : WM_HSCROLL;
    if (msg == WM_LBUTTONUP) {
        s.dragging = false;
        if (getCapture() == h)
            releaseCapture();
        int pos = s.dragVertical ? s.top : s.left;
        sendMessage(h, scrollMsg, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        sendMessage(h, scrollMsg, SB_ENDSCROLL, 0);
        return true;
    }
    if (msg != WM_MOUSEMOVE || getCapture() != h)
        return false;
    ScrollBar bar{s.dragVertical ? v.bars.verticalBar : v.bars.horizontalBar, s.dragVertical,
                  s.dragVertical ? v.vertical(s) : v.horizontal(s)};
    int pos = bar.positionForThumb((s.dragVertical ? p.y : p.x) - s.dragGrab);
    sendMessage(h, scrollMsg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
    return true;
}

int rowForKey(const RowView& v, int cur, UINT vk) {
    if (v.count == 0)
        return -1;
    int last = v.count - 1, from = std::clamp(cur, 0, last);
    // A page less one row, so that the row left stays in view.
    int page = std::max(1, v.pageRows - 1);
    switch (vk) {
    case VK_DOWN:
        return cur < 0 ? 0 : std::min(cur + 1, last);
    case VK_UP:
        return cur < 0 ? 0 : std::max(cur - 1, 0);
    case VK_NEXT:
        return std::min(from + page, last);
    case VK_PRIOR:
        return std::max(from - page, 0);
    case VK_HOME:
        return 0;
    case VK_END:
        return last;
    default:
        return -1;
    }
}

void paintRowBars(CDC& dc, const State& s, const RowView& v) {
    paintScrollBars(dc, v.bars, v.vertical(s), v.horizontal(s));
}

} // namespace plat::stdctl
