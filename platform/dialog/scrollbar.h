#pragma once
#pragma GCC visibility push(default)
// Scroll bars of the controls that draw their own, headless, in the classic
// look: where a control's bars go for content of a size, what a point on a bar
// hits, the position after a WM_VSCROLL / WM_HSCROLL code, and the painting.
//
// A range counts the control's own units (rows, pixels): `total` of them, a
// `page` of them shown at once, the first shown at `pos`. Positions always lie
// in [0, total - page], so the content never scrolls past its end. Everything
// runs on the control's thread.

#include "platform/dialog/controls.h"

namespace plat {

constexpr UINT SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
               SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
constexpr UINT SB_LINELEFT = SB_LINEUP, SB_LINERIGHT = SB_LINEDOWN, SB_PAGELEFT = SB_PAGEUP,
               SB_PAGERIGHT = SB_PAGEDOWN, SB_LEFT = SB_TOP, SB_RIGHT = SB_BOTTOM;

struct ScrollRange {
    int total = 0, page = 1, pos = 0;
    int maxPos() const;
    int clamp(int p) const;
};

// The new position for a scroll code: a line is `line` units, a page the
// range's page, the thumb codes go to `thumbPos`; clamped to the range.
int scrollPosition(const ScrollRange& range, UINT code, int thumbPos, int line = 1);

// The parts of a bar a point can hit, from its top (left) end.
enum class ScrollHit { none, lineBack, pageBack, thumb, pageForward, lineForward };

struct ScrollBar {
    RECT rect{};
    bool vertical = true;
    ScrollRange range;

    // The thumb; empty when the track has no room for it.
    RECT thumb() const;
    ScrollHit hit(POINT p) const;
    // The scroll code a click on that part sends (SB_ENDSCROLL for none and the thumb).
    static UINT code(ScrollHit part);
    // The position that puts the thumb's top (left) edge at that coordinate while it is dragged.
    int positionForThumb(int thumbStart) const;
    void paint(CDC& dc) const;
};

// Where the bars of a control go inside `area` (its client area within its
// border) for content of that size in pixels: a vertical bar when the content
// is taller than the room left, a horizontal one when it is wider; each bar
// takes room from the other's test. `view` is what stays for the content; the
// square where both bars meet belongs to neither.
struct ScrollLayout {
    RECT view{};
    bool vertical = false, horizontal = false;
    RECT verticalBar{}, horizontalBar{};
};
ScrollLayout layoutScrollBars(RECT area, int contentWidth, int contentHeight);
// Paints the bars of a layout (their ranges given) and the square between them.
void paintScrollBars(CDC& dc, const ScrollLayout& layout, const ScrollRange& verticalRange,
                     const ScrollRange& horizontalRange);

} // namespace plat

#pragma GCC visibility pop
