/*
 * Turns a rectangle, a direction and a range into the parts of a scroll bar, their hit tests and
 * their painting, with no state kept between calls. The local helpers reduce both directions to
 * one coordinate along the bar, and trackOf gives thumb and positionForThumb the same track, so
 * pixels and positions convert from the same numbers. A click goes through hit, code and
 * scrollPosition to a new position, a drag through positionForThumb. No function here writes the
 * range, so storing the new position is left to the caller. layoutScrollBars yields the rectangles
 * that paintScrollBars draws.
 */
#include "platform/dialog/scrollbar.h"

#include "platform/dialog/control_states.h"
#include "platform/window/metrics.h"

#include <algorithm>

namespace plat {

namespace {

// The classic thumb never gets shorter than this.
constexpr int minThumb = 8;

int lengthOf(const ScrollBar& bar) {
    return bar.vertical ? bar.rect.bottom - bar.rect.top : bar.rect.right - bar.rect.left;
}

int startOf(const ScrollBar& bar) {
    return bar.vertical ? bar.rect.top : bar.rect.left;
}

// The arrow buttons are square: the bar's thickness, or half its length when it is shorter.
int buttonOf(const ScrollBar& bar) {
    int thick = bar.vertical ? bar.rect.right - bar.rect.left : bar.rect.bottom - bar.rect.top;
    // Half the length at most, so the two buttons can't overlap: a bar 16 thick and 20 long gets
    // buttons of 10 and a track of 0.
    return std::min(thick, lengthOf(bar) / 2);
}

// The track between the buttons and the thumb's length in it (0: no thumb).
struct Track {
    int start, length, thumb;
};

// A vertical bar 16 wide and 100 tall has buttons of 16 and a track of 68. With a total of 100 and
// a page of 20 the thumb is 68 * 20 / 100 = 13; with a total of 1000 the share is only 1, so
// minThumb makes it 8.
Track trackOf(const ScrollBar& bar) {
    int button = buttonOf(bar);
    Track t{startOf(bar) + button, std::max(0, lengthOf(bar) - 2 * button), 0};
    // Keeps a zero total out of the division below, and a lower bound above the upper one out of
    // std::clamp.
    if (bar.range.total <= 0 || t.length < minThumb)
        return t;
    // Multiplied as long long because track times page can exceed an int. A page larger than the
    // total gives more than the track and is cut to its length.
    long long thumb = static_cast<long long>(t.length) * std::max(1, bar.range.page) / bar.range.total;
    t.thumb = static_cast<int>(std::clamp<long long>(thumb, minThumb, t.length));
    return t;
}

RECT along(const ScrollBar& bar, int from, int to) {
    return bar.vertical ? RECT{bar.rect.left, from, bar.rect.right, to}
                        : RECT{from, bar.rect.top, to, bar.rect.bottom};
}

} // namespace

int ScrollRange::maxPos() const {
    // A page below 1 counts as 1, so a total of 100 with page 0 ends at 99. The result is never
    // negative, which clamp needs for a valid upper bound.
    return std::max(0, total - std::max(1, page));
}

int ScrollRange::clamp(int p) const {
    return std::clamp(p, 0, maxPos());
}

// Codes outside the switch, SB_ENDSCROLL among them, keep the position but still clamp it, so a
// pos left too high after the total shrank is pulled back.
int scrollPosition(const ScrollRange& range, UINT code, int thumbPos, int line) {
    int pos = range.pos;
    int page = std::max(1, range.page);
    switch (code) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = thumbPos;
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = range.maxPos();
        break;
    default:
        break;
    }
    return range.clamp(pos);
}

RECT ScrollBar::thumb() const {
    Track t = trackOf(*this);
    if (!t.thumb)
        return RECT{};
    // The distance the thumb can travel. With a track of 68, a thumb of 13 and a maxPos of 80 it
    // is 55, so pos 40 gives an offset of 55 * 40 / 80 = 27 and pos 80 gives 55, flush with the
    // forward button. A maxPos of 0 would divide by zero, hence the test.
    int free = t.length - t.thumb, maxPos = range.maxPos();
    int offset =
        maxPos ? static_cast<int>(static_cast<long long>(free) * range.clamp(range.pos) / maxPos) : 0;
    return along(*this, t.start + offset, t.start + offset + t.thumb);
}

ScrollHit ScrollBar::hit(POINT p) const {
    if (p.x < rect.left || p.x >= rect.right || p.y < rect.top || p.y >= rect.bottom)
        return ScrollHit::none;
    // The buttons are tested before the thumb, so they still answer on a bar that has no thumb;
    // the track of such a bar hits nothing.
    int at = vertical ? p.y : p.x, button = buttonOf(*this);
    if (at < startOf(*this) + button)
        return ScrollHit::lineBack;
    if (at >= startOf(*this) + lengthOf(*this) - button)
        return ScrollHit::lineForward;
    RECT t = thumb();
    int thumbStart = vertical ? t.top : t.left, thumbEnd = vertical ? t.bottom : t.right;
    if (thumbEnd == thumbStart)
        return ScrollHit::none;
    if (at < thumbStart)
        return ScrollHit::pageBack;
    return at < thumbEnd ? ScrollHit::thumb : ScrollHit::pageForward;
}

UINT ScrollBar::code(ScrollHit part) {
    switch (part) {
    case ScrollHit::lineBack:
        return SB_LINEUP;
    case ScrollHit::pageBack:
        return SB_PAGEUP;
    case ScrollHit::pageForward:
        return SB_PAGEDOWN;
    case ScrollHit::lineForward:
        return SB_LINEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

int ScrollBar::positionForThumb(int thumbStart) const {
    Track t = trackOf(*this);
    int free = t.length - t.thumb;
    // With no thumb or no travel a coordinate can't select a position, so the current one stays;
    // this also guards the division.
    if (!t.thumb || free <= 0)
        return range.clamp(range.pos);
    // Rounded to the nearest position, so that a thumb put back where it was keeps its position.
    long long offset = std::clamp(thumbStart - t.start, 0, free);
    // With 55 pixels of travel and a maxPos of 80, a thumb 10 pixels into the track gives (800 +
    // 27) / 55 = 15.
    return range.clamp(static_cast<int>((offset * range.maxPos() + free / 2) / free));
}

void ScrollBar::paint(CDC& dc) const {
    int button = buttonOf(*this), start = startOf(*this), end = start + lengthOf(*this);
    // The track: the classic dither of highlight and face, as one colour.
    dc.FillSolidRect(rect, RGB(233, 231, 227));
    auto face = [&](RECT r) {
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        raisedFrame(dc, r, false);
    };
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    RECT back = along(*this, start, start + button), forward = along(*this, end - button, end);
    face(back);
    face(forward);
    paintArrow(dc, back, vertical ? ArrowPoints::up : ArrowPoints::left, ink);
    paintArrow(dc, forward, vertical ? ArrowPoints::down : ArrowPoints::right, ink);
    RECT t = thumb();
    if (t.right > t.left && t.bottom > t.top)
        face(t);
}

ScrollLayout layoutScrollBars(RECT area, int contentWidth, int contentHeight) {
    const int thickV = getSystemMetrics(SM_CXVSCROLL), thickH = getSystemMetrics(SM_CYHSCROLL);
    ScrollLayout l;
    int width = area.right - area.left, height = area.bottom - area.top;
    l.vertical = contentHeight > height;
    // For an area of 100 by 100, bars 16 thick and content 120 by 90, only the horizontal bar is
    // needed at first. It leaves 84 of height, so the next test adds the vertical one.
    l.horizontal = contentWidth > width - (l.vertical ? thickV : 0);
    // A horizontal bar can make a vertical one needed after all.
    if (l.horizontal && !l.vertical)
        l.vertical = contentHeight > height - thickH;
    // A control too small for a bar shows none.
    if (l.vertical && width < thickV)
        l.vertical = false;
    if (l.horizontal && height < thickH)
        l.horizontal = false;
    l.view = area;
    if (l.vertical)
        l.view.right -= thickV;
    if (l.horizontal)
        l.view.bottom -= thickH;
    // The bars are cut from the view after it has lost both thicknesses, so each one ends where
    // the corner square begins.
    if (l.vertical)
        l.verticalBar = RECT{l.view.right, area.top, area.right, l.view.bottom};
    if (l.horizontal)
        l.horizontalBar = RECT{area.left, l.view.bottom, l.view.right, area.bottom};
    return l;
}

void paintScrollBars(CDC& dc, const ScrollLayout& layout, const ScrollRange& verticalRange,
                     const ScrollRange& horizontalRange) {
    if (layout.vertical)
        ScrollBar{layout.verticalBar, true, verticalRange}.paint(dc);
    if (layout.horizontal)
        ScrollBar{layout.horizontalBar, false, horizontalRange}.paint(dc);
    if (layout.vertical && layout.horizontal)
        dc.FillSolidRect(RECT{layout.view.right, layout.view.bottom, layout.verticalBar.right,
                              layout.horizontalBar.bottom},
                         GetSysColor(COLOR_BTNFACE));
}

} // namespace plat
