/*
 * Draws explanatory pictures for a leader dialog out of lines and rectangles at fixed pixel
 * offsets. A button's OnPaint clears its client area and calls paintLeaderButton, which picks one
 * of three layouts by shape number, mirrors it with a left flag and draws the frame last. Buttons
 * of little height lose their lower rows, and in some layouts the leader too. paintSpacingSketch
 * does not depend on the buttons. Both painters select local pens into the caller's DC and put the
 * old pen back before they return.
 */
#include "modules/zovov/descriptions/leader_previews.h"

#include "modules/zovov/shared/picture_lines.h"
#include "modules/zovov/shared/preview_buttons.h"

#include <algorithm>

namespace zovov {

using namespace plat;
using namespace picture;

namespace {

// The pieces of one button picture, in its own pixels.
struct ButtonPicture {
    // The numbers are the left, top, right and bottom edges; dLow is the level 5 above the bottom
    // where the leaders end.
    CDC& dc;
    int a, b, c, d, dLow;
    // A text row, kept inside the button's height.
    void row(int x1, int y1, int x2, int y2) const {
        // The lower limit matters for first rows, which are drawn without asking fits(). A later
        // row ends 4 below its middle, and fits() already guarantees that much room.
        outline(dc, x1, std::max(y1, b + 1), x2, std::min(y2, d - 2));
    }
    // In a button 40 high dLow is 35: a middle at 31 fits, one at 42 does not, and one at exactly
    // 35 is refused too.
    bool fits(int middle) const { return middle < dLow; }
};

// Shapes 1, 2, 5, 6: three rows, the leader beside them with its hook at the
// first (1, 2) or third (5, 6) row's middle.
void besidePicture(const ButtonPicture& p, bool left, bool hookAtLast) {
    // In a button 100 wide the leader stands at x 10 or 90 and its hook reaches inward to 22 or
    // 78. The rows stay 3 clear of the hook, starting at 25 or ending at 75 at most.
    const int leaderX = left ? p.a + 10 : p.c - 10, hookEnd = left ? p.a + 22 : p.c - 22;
    const int rowStart = left ? p.a + 25 : p.a + 10;
    const int rowEnd[3] = {left ? p.c - 10 : p.c - 25, left ? p.c - 20 : p.c - 35,
                           left ? p.c - 15 : p.c - 30};
    p.row(rowStart, p.b + 16, rowEnd[0], p.b + 24);
    if (p.fits(p.b + 31))
        p.row(rowStart, p.b + 27, rowEnd[1], p.b + 35);
    if (p.fits(p.b + 42))
        p.row(rowStart, p.b + 38, rowEnd[2], p.b + 46);
    int hookY = hookAtLast ? p.b + 42 : p.b + 20;
    // A hook at the third row makes no sense without that row. At height 40 the middle 42 is not
    // above 35, so shapes 5 and 6 keep two rows and get no leader.
    if (hookAtLast && !p.fits(hookY))
        return;
    line(p.dc, leaderX, hookY, leaderX, p.dLow);
    line(p.dc, leaderX, hookY, hookEnd, hookY);
}

// The underline with the leader from its end down, for shapes 3, 4, 7, 8.
void underline(const ButtonPicture& p, bool left, int y, int lengthByText) {
    const int leaderX = left ? p.a + 10 : p.c - 10;
    // At width 100 the left line runs from 10 to 25, or to 90 by text length; the right one from
    // 90 to 78, or to 10. The min and max keep the short line from outrunning the long one in a
    // narrow button.
    int end = left ? (lengthByText ? p.c - 10 : std::min(p.c - 10, p.a + 25))
                   : (lengthByText ? p.a + 10 : std::max(p.c - 22, p.a + 10));
    line(p.dc, leaderX, y, end, y);
    line(p.dc, leaderX, y, leaderX, p.dLow);
}

// Shapes 3, 4: the first row above the underline, up to two rows below it.
void underFirstPicture(const ButtonPicture& p, bool left, int lengthByText) {
    const int rowStart = left ? p.a + 15 : p.a + 10;
    p.row(rowStart, p.b + 16, p.c - 15, p.b + 24);
    // Drawn whatever the height, so the leader stays when lower rows drop out: at height 40 the
    // second row's middle 34 still fits and the third's 45 does not.
    underline(p, left, p.b + 27, lengthByText);
    if (p.fits(p.b + 34))
        p.row(rowStart, p.b + 30, p.c - 35, p.b + 38);
    if (p.fits(p.b + 45))
        p.row(rowStart, p.b + 41, p.c - 25, p.b + 49);
}

// Shapes 7, 8: three rows, the underline below the third.
void underLastPicture(const ButtonPicture& p, bool left, int lengthByText) {
    const int rowStart = left ? p.a + 15 : p.a + 10;
    p.row(rowStart, p.b + 11, p.c - 15, p.b + 19);
    if (!p.fits(p.b + 26))
        return;
    p.row(rowStart, p.b + 22, p.c - 35, p.b + 30);
    // Leaving here skips the underline and the leader as well, since both hang below the third
    // row.
    if (!p.fits(p.b + 37))
        return;
    p.row(rowStart, p.b + 33, p.c - 25, p.b + 41);
    underline(p, left, p.b + 44, lengthByText);
}

// A row crossed by its diagonals.
void crossedRow(CDC& dc, const CPen& thick, const CPen& thin, int l, int t, int r, int b) {
    dc.SelectObject(thick);
    outline(dc, l, t, r, b);
    dc.SelectObject(thin);
    line(dc, l, t, r, b);
    line(dc, l, b, r, t);
}

} // namespace

void paintLeaderButton(CDC& dc, const RECT& r, int shape, int lengthByText, int selected) {
    CPen pen(PS_SOLID, 1, ink);
    CPen old = dc.SelectObject(pen);
    ButtonPicture p{dc,
                    static_cast<int>(r.left),
                    static_cast<int>(r.top),
                    static_cast<int>(r.right),
                    static_cast<int>(r.bottom),
                    static_cast<int>(r.bottom) - 5};
    switch (shape) {
    case 1:
        besidePicture(p, true, false);
        break;
    case 2:
        besidePicture(p, false, false);
        break;
    case 3:
        underFirstPicture(p, true, lengthByText);
        break;
    case 4:
        underFirstPicture(p, false, lengthByText);
        break;
    case 5:
        besidePicture(p, true, true);
        break;
    case 6:
        besidePicture(p, false, true);
        break;
    case 7:
        underLastPicture(p, true, lengthByText);
        break;
    case 8:
        underLastPicture(p, false, lengthByText);
        break;
    default:
        break;
    }
    // The frame comes last and covers whatever the picture put on the border. An unknown shape
    // gets the frame alone.
    CPen framePen(PS_SOLID, 1, selected ? red : ink);
    dc.SelectObject(framePen);
    // A RECT's right and bottom lie just outside it, hence the 1 taken off to keep the frame
    // visible.
    outline(dc, p.a, p.b, p.c - 1, p.d - 1);
    dc.SelectObject(old);
}

void paintSpacingSketch(CDC& dc, const RECT& box, int selector, bool lineToEachParagraph) {
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    CPen thick(PS_SOLID, 2, ink), thin(PS_SOLID, 1, ink);
    CPen old = dc.SelectObject(thick);
    if (selector == 0) {
        // m is halfway down the leader and m2 halfway from there to its end. In a box 100 high
        // from 0 the leader runs from 20 to 95, m is 20 + 37 = 57 and m2 is 57 + 19 = 76.
        const int m = t + 20 + (b - 5 - t - 20) / 2, m2 = m + (b - 5 - m) / 2;
        line(dc, l + 10, t + 20, l + 10, b - 5);
        line(dc, l + 10, t + 20, l + 35, t + 20);
        if (lineToEachParagraph)
            line(dc, l + 10, m, l + 35, m);
        crossedRow(dc, thick, thin, l + 45, t + 14, r - 10, t + 26);
        crossedRow(dc, thick, thin, l + 45, m - 6, r - 10, m + 6);
        dc.SelectObject(thin);
        line(dc, l + 35, t + 26, l + 35, m - 24);
        line(dc, l + 45, t + 36, l + 45, b - 15);
        // Gap between the line's end and the text.
        line(dc, l + 30, m - 30, l + 50, m - 30);
        tick(dc, l + 35, m - 30);
        tick(dc, l + 45, m - 30);
        // Leader to text.
        line(dc, l + 5, m2 + 5, l + 50, m2 + 5);
        tick(dc, l + 10, m2 + 5);
        tick(dc, l + 45, m2 + 5);
    } else {
        // In the same box y0, the underline, is 85 / 3 + 17 = 45, and m3, halfway between y0 + 20
        // and the leader's end, is 65 + 15 = 80. This branch ignores lineToEachParagraph.
        const int y0 = t + (b - 5 - t - 10) / 3 + 17, m3 = y0 + 20 + (b - 5 - y0 - 20) / 2;
        line(dc, l + 10, y0, l + 10, b - 5);
        line(dc, l + 10, y0, l + 55, y0);
        crossedRow(dc, thick, thin, l + 35, y0 - 15, r - 10, y0 - 3);
        crossedRow(dc, thick, thin, l + 35, y0 + 5, r - 10, y0 + 17);
        dc.SelectObject(thin);
        line(dc, l + 10, t + 10, l + 10, y0 - 3);
        line(dc, l + 35, t + 10, l + 35, y0 - 20);
        line(dc, l + 55, y0 + 25, l + 55, b - 15);
        // Leader to text.
        line(dc, l + 10, t + 20, l + 35, t + 20);
        tick(dc, l + 10, t + 20);
        tick(dc, l + 35, t + 20);
        // The line's length.
        line(dc, l + 10, m3, l + 55, m3);
        tick(dc, l + 10, m3);
        tick(dc, l + 55, m3);
    }
    dc.SelectObject(old);
}

void OButton::OnPaint() {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    // paintLeaderButton draws lines only, so the old picture and a red frame have to be wiped
    // first.
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    paintLeaderButton(dc, r, shape, lengthByText, selected);
}

void OButton::OnLButtonDown(UINT, CPoint) {
    // Without a parent that implements LeaderShapeTarget the cast gives null and the press does
    // nothing. The button leaves its own selected flag alone here.
    if (auto* target = dynamic_cast<LeaderShapeTarget*>(CWnd::FromHandlePermanent(getParent(m_hWnd))))
        target->SelectShape(shape);
}

LRESULT OButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The press alone selects; release and double click do nothing more.
    if (message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)
        return 0;
    return CButton::WindowProc(message, wParam, lParam);
}

} // namespace zovov
