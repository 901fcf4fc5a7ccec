/*
 * Draws arrowheads and turns mouse presses on a preview button into steps through them. WindowProc
 * catches the left button messages and calls the derived class, whose handler steps the index and
 * then reports it to the parent window or its hook. The step comes first because the stored index
 * is what gets reported. Step also invalidates the button, so the new picture appears through
 * OnPaint, Paint and PaintArrowhead.
 */
#include "modules/zovov/shared/arrow_preview.h"

#include "modules/zovov/shared/arrowheads.h"

#include <array>

namespace zovov {

using namespace plat;

// Only the exact count wraps, so the index passed in has to be within 0-18 already.
int NextArrowIndex(int arrowIndex) {
    int next = arrowIndex + 1;
    return next == arrowheadCount ? 0 : next;
}

void PaintArrowhead(CDC& dc, const RECT& rect, int arrowIndex) {
    CBrush black(RGB(0, 0, 0));
    dc.FillRect(rect, black);
    // The context's own brush (white by default) fills the solid heads.
    CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, RGB(255, 255, 255)));

    // A rectangle 100 wide and 24 high gives x0 = 10, x1 = 90, ym = 12, q = 20, h = 10 and s = 5.
    // The head sizes come from the width alone, so a wide button also needs enough height for 2 *
    // h.
    const int x0 = rect.left + 10, x1 = rect.right - 10;
    const int ym = rect.top + (rect.bottom - rect.top) / 2;
    const int q = (x1 - x0) / 4, h = (x1 - x0) / 8, s = (x1 - x0) / 16;
    const int R = rect.right;

    auto line = [&](int ax, int ay, int bx, int by) {
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
    };
    auto baseLine = [&] { line(x0, ym, x1, ym); };
    auto polyline = [&](std::initializer_list<POINT> points) {
        dc.Polyline(std::span<const POINT>(points.begin(), points.size()));
    };
    auto polygon = [&](std::initializer_list<POINT> points) {
        dc.Polygon(std::span<const POINT>(points.begin(), points.size()));
    };
    // Equal start and end points make Arc draw the whole ellipse, and Arc does not fill it.
    auto circle = [&] { dc.Arc(x1 - q, ym - h, x1, ym + h, x1 - q, ym, x1 - q, ym); };

    switch (arrowIndex) {
    case 0:
        baseLine();
        break;
    case 1:
        baseLine();
        // Polyline neither closes nor fills, so the first point is repeated at the end; Polygon in
        // case 3 does both by itself.
        polyline({{x1 - q, ym - 3}, {x1 - q, ym + 3}, {x1, ym}, {x1 - q, ym - 3}});
        break;
    case 2:
        baseLine();
        // Corner ellipses as large as the box turn the rounded rectangle into a filled ellipse.
        dc.RoundRect(x1 - q, ym - h, x1, ym + h, q, 2 * h);
        break;
    case 3:
        baseLine();
        polygon({{x1 - q, ym - 3}, {x1 - q, ym + 3}, {x1, ym}});
        break;
    case 4:
        baseLine();
        polyline({{x1 - q, ym - 3}, {x1, ym}, {x1 - q, ym + 3}, {x1 - q, ym - 3}});
        break;
    case 5:
        baseLine();
        line(R - 15, ym + 5, R - 5, ym - 5);
        break;
    case 6:
        baseLine();
        line(R - 17, ym + 5, R - 7, ym - 5);
        // Three strokes starting one pixel apart make this tick thicker than that of case 5. Their
        // offsets from R are fixed and do not grow with the button.
        line(R - 16, ym + 5, x1, ym);
        line(R - 15, ym + 5, R - 5, ym - 5);
        break;
    case 7:
        baseLine();
        polyline({{x1 - q, ym - 3}, {x1, ym}, {x1 - q, ym + 3}});
        break;
    case 8:
        // The line runs on to about the middle of the circle, while in case 11 it stops at the
        // circle's left edge.
        line(x0, ym, x1 - h, ym);
        circle();
        break;
    case 9:
        baseLine();
        polyline({{R - 14, ym - 5}, {x1, ym}, {R - 14, ym + 6}});
        break;
    case 10:
        baseLine();
        polyline({{x1 - q, ym - 4}, {x1, ym}, {x1 - q, ym + 4}});
        break;
    case 11:
        line(x0, ym, x1 - q, ym);
        circle();
        break;
    case 12:
        baseLine();
        dc.RoundRect(x1 - h, ym - s, x1, ym + s, h, 2 * s);
        break;
    case 13:
        baseLine();
        polygon({{x1 - q, ym - h}, {x1, ym - h}, {x1, ym + h}, {x1 - q, ym + h}});
        break;
    case 14:
        // One stroke draws both the line and the box, without baseLine, so the inside of the box
        // stays empty.
        polyline({{x0, ym},
                  {x1 - q, ym},
                  {x1 - q, ym - h},
                  {x1, ym - h},
                  {x1, ym + h},
                  {x1 - q, ym + h},
                  {x1 - q, ym}});
        break;
    case 15:
        baseLine();
        polygon({{x1 - q, ym}, {x1, ym - 4}, {x1, ym + 4}});
        break;
    case 16:
        line(x0, ym, x1 - q, ym);
        polyline({{x1 - q, ym}, {x1, ym - 4}, {x1, ym + 4}, {x1 - q, ym}});
        break;
    case 17:
        baseLine();
        polyline({{R - 8, ym - 2},
                  {x1, ym - 2},
                  {x1, ym + 2},
                  {R - 11, ym + 2},
                  {R - 11, ym + 3},
                  {R - 13, ym + 3}});
        break;
    case 18:
        baseLine();
        line(x1, ym, R - 17, ym - 7);
        break;
    default:
        break;
    }
    // Unknown indices come through here as well, so the context gets its former pen back in each
    // case.
    dc.SelectObject(oldPen);
}

LRESULT CArrowPreviewBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // None of the mouse messages reaches the button: it must not notify the dialog.
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDownPreview();
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClkPreview();
        return 0;
    case WM_LBUTTONUP:
        return 0;
    default:
        return CButton::WindowProc(message, wParam, lParam);
    }
}

void CArrowPreviewBase::Paint(CDC& dc) {
    RECT r;
    GetWindowRect(&r);
    ScreenToClient(&r);
    PaintArrowhead(dc, r, arrowIndex);
}

void CArrowPreviewBase::OnPaint() {
    CPaintDC dc(this);
    Paint(dc);
}

void CArrowPreviewBase::Step() {
    arrowIndex = NextArrowIndex(arrowIndex);
    Invalidate(TRUE);
}

namespace {

void tellChooser(CWnd* parent, int index) {
    // The chooser interface is unrelated to CWnd, so only a dynamic_cast can find it; a parent
    // without it gives null and is not told.
    if (auto* chooser = dynamic_cast<ArrowheadChooser*>(parent))
        chooser->SetArrowIndex(index);
}

} // namespace

void CStyl::OnClick() {
    Step();
    if (CWnd* parent = GetParent())
        tellChooser(parent, arrowIndex);
}

void CStyl1::OnClick() {
    Step();
    CWnd* parent = GetParent();
    // Without a hook the preview still steps, but nobody is told.
    if (parent && selectArrowhead)
        selectArrowhead(parent, arrowIndex);
}

void CStyl2::OnLButtonDown() {
    Step();
    // Both owners (leader dialog, text settings dialog) take the news the same way.
    if (CWnd* parent = GetParent())
        tellChooser(parent, arrowIndex);
}

void CStyl2::OnLButtonDblClk() {
    // The first step is not reported: from index 1 the preview passes 2 and the parent hears only
    // of 3.
    Step();
    OnLButtonDown();
}

} // namespace zovov
