/*
 * Paints the colour swatch and the small shape pictures, and passes clicks and Return on to the
 * parent dialog. A shape control's OnPaint fills the background, then hands its stored fields to
 * paintLeaderShape or paintBubbleShape, which draw into any DC and put the frame on last. The
 * leader picture uses fixed pixel offsets and drops rows that do not fit; the bubble picture is
 * laid out unscaled, measured, then scaled into the control. The setters only store values, so a
 * change shows with the next paint.
 */
#include "modules/zovov/shared/preview_buttons.h"

#include "modules/zovov/shared/matrix4.h"
#include "modules/zovov/shared/picture_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zovov {

using namespace plat;
using namespace picture;

namespace {

// The rectangle's right and bottom lie one past the last pixel, hence the - 1: a control 60 wide
// gets its right edge at x 59.
void frame(CDC& dc, const RECT& c, int selected) {
    CPen pen(PS_SOLID, 1, selected ? red : ink);
    CPen old = dc.SelectObject(pen);
    outline(dc, c.left, c.top, c.right - 1, c.bottom - 1);
    dc.SelectObject(old);
}

// The component of a fully bright colour at hue fraction f in [0, 1) of a
// sixth of the circle: the even (fully saturated) value, rounded.
int risingComponent(double f) {
    // A quarter gives 63.75 and so 64, a half 127.5 and so 128. The falling component passes 1 -
    // f, which is 1 at the start of a sector and gives 255.
    return static_cast<int>(std::lround(255.0 * f));
}

} // namespace

COLORREF AciColour(int index) {
    static constexpr int basic[10][3] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                                         {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {255, 255, 255},
                                         {106, 106, 106}, {196, 196, 196}};
    static constexpr int greys[6] = {55, 106, 154, 196, 232, 255};
    if (index == 0)
        return GetSysColor(COLOR_BTNFACE);
    if (index >= 1 && index <= 9)
        return RGB(basic[index][0], basic[index][1], basic[index][2]);
    if (index >= 250 && index <= 255)
        return RGB(greys[index - 250], greys[index - 250], greys[index - 250]);
    // What passes this test is 10 to 249, so below the hue is 0 to 23, the shade 0 to 4 and the
    // sector 0 to 5, all inside their tables.
    if (index < 10 || index > 255)
        return RGB(0, 0, 0);

    // 24 hues in steps of 15 degrees, five shades, fully or half saturated.
    static constexpr int shadeMax[5] = {255, 225, 180, 126, 66};
    static constexpr int shadeMin[5] = {128, 113, 90, 63, 33};
    // Each hue takes ten numbers, two per shade, the odd one half saturated. Index 21 has offset
    // 11: hue 1, shade 0, half saturated, sector 0, f 0.25.
    int hue = (index - 10) / 10, shade = ((index - 10) % 10) / 2;
    bool half = (index - 10) % 2 == 1;
    int sector = hue / 4;
    double f = (hue % 4) / 4.0;
    int rise = risingComponent(f), fall = risingComponent(1.0 - f);
    // Bright, fully saturated components: 255, 0 or a rising / falling one.
    int c[3];
    // Neighbouring sectors join without a jump: the component that moves in one reaches the value
    // it holds throughout the next.
    switch (sector) {
    case 0:
        c[0] = 255, c[1] = rise, c[2] = 0;
        break;
    case 1:
        c[0] = fall, c[1] = 255, c[2] = 0;
        break;
    case 2:
        c[0] = 0, c[1] = 255, c[2] = rise;
        break;
    case 3:
        c[0] = 0, c[1] = fall, c[2] = 255;
        break;
    case 4:
        c[0] = rise, c[1] = 0, c[2] = 255;
        break;
    default:
        c[0] = 255, c[1] = 0, c[2] = fall;
        break;
    }
    // The extremes take the table's values; a component between them is
    // moved towards white (half saturation) and then darkened by the shade,
    // each step truncated.
    for (int& v : c) {
        // Index 21 arrives as 255, 64, 0. The 255 stays, 64 becomes 128 + 31 = 159 and 0 becomes
        // 128. At f 0 the moving component is exactly 0 or 255, so it takes a table value as well.
        if (v == 255)
            v = shadeMax[shade];
        else if (v == 0)
            v = half ? shadeMin[shade] : 0;
        else {
            if (half)
                v = 128 + v * 127 / 255;
            v = v * shadeMax[shade] / 255;
        }
    }
    return RGB(c[0], c[1], c[2]);
}

void Barva1::OnPaint() {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    dc.FillSolidRect(r, AciColour(colourIndex));
}

void paintLeaderShape(CDC& dc, const RECT& client, int shape, int lengthByText, int selected) {
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    CPen pen(PS_SOLID, 1, ink);
    CPen old = dc.SelectObject(pen);
    // The frame runs along B - 1, so a row that would reach it is cut to end one pixel above.
    auto row = [&](int l, int t, int r, int b) { outline(dc, l, t, r, std::min(b, B - 2)); };
    // A row shows only with its tick (or underline) above B - 5.
    auto fits = [&](int tickY) { return tickY < B - 5; };

    if (shape == 1 || shape == 2) {
        bool left = shape == 1;
        int x = left ? L + 10 : R - 10, tickEnd = left ? L + 22 : R - 22;
        line(dc, x, T + 20, x, B - 5);
        static constexpr int tickY[3] = {20, 33, 46}, rowTop[3] = {15, 28, 41};
        static constexpr int rowEnd[3] = {10, 20, 15};
        for (int i = 0; i < 3; ++i) {
            // Ticks go downwards, so the first that does not fit ends the loop. In a control 38
            // high the second tick, 33, is not above 33 and one row shows; at 39 two do.
            if (!fits(T + tickY[i]))
                break;
            line(dc, x, T + tickY[i], tickEnd, T + tickY[i]);
            if (left)
                row(L + 25, T + rowTop[i], R - rowEnd[i], T + rowTop[i] + 10);
            else
                row(L + 10, T + rowTop[i], R - 15 - rowEnd[i], T + rowTop[i] + 10);
        }
    } else if (shape == 3 || shape == 4) {
        bool left = shape == 3;
        int x = left ? L + 10 : R - 10;
        static constexpr int rowEnd[3] = {15, 35, 25};
        int top = T + 10;
        for (int i = 0; i < 3; ++i) {
            // Each row takes 19 pixels: 10 for the box, 3 down to the underline and 6 to the next
            // box. From T the underlines lie at 23, 42 and 61.
            int bottom = top + 10, under = bottom + 3;
            if (!fits(under))
                break;
            if (left)
                row(L + 15, top, R - rowEnd[i], bottom);
            else
                row(L + 10, top, R - rowEnd[i], bottom);
            // Without lengthByText the underline is a stub of 15 pixels from the leader; min and
            // max keep it from passing the far margin in a narrow control.
            int end = left ? (lengthByText ? R - 10 : std::min(R - 10, L + 25))
                           : (lengthByText ? L + 10 : std::max(R - 25, L + 10));
            line(dc, x, under, end, under);
            // The leader hangs from the first underline only, so a control too low for that one
            // shows just its frame.
            if (i == 0)
                line(dc, x, under, x, B - 5);
            top = under + 6;
        }
    }
    dc.SelectObject(old);
    frame(dc, client, selected);
}

void Button::Update(double d1, double d2, int byText) {
    dimension1 = d1;
    dimension2 = d2;
    lengthByText = byText;
}

void Button::OnPaint() {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    // paintLeaderShape draws lines only; without this fill the former picture would show through
    // the new one.
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    paintLeaderShape(dc, r, shape, lengthByText, selected);
}

void Button::OnLButtonDown(UINT, CPoint) {
    // The cast crosses from the window object to the interface, and a parent without it gives null
    // and ends the click here. `selected` is not touched: the red frame follows only when the
    // owner sets it.
    if (auto* target = dynamic_cast<LeaderShapeTarget*>(CWnd::FromHandlePermanent(getParent(m_hWnd))))
        target->SelectShape(shape);
}

void paintBubbleShape(CDC& dc, const RECT& client, int kind, double lineLength, double textHeight,
                      double diameter, int selected) {
    const double L = client.left, T = client.top, R = client.right, B = client.bottom;
    const double cx = (L + R) / 2, cy = (T + B) / 2, radius = diameter / 2;
    // The drawing before scaling, in pixel directions (y grows down), the
    // circle centred in the control.
    double corner[3] = {L, B, 0}, bend[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    bool hasBend = kind != 7;
    // The sizes are taken as pixels for now, while the corner is the control's real one; the
    // scaling below brings both to the final size together.
    if (kind == 5) {
        bend[0] = cx - radius - lineLength, bend[1] = cy;
        end[0] = cx - radius, end[1] = cy;
    } else if (kind == 6) {
        bend[0] = cx, bend[1] = cy + radius + lineLength;
        end[0] = cx, end[1] = cy + radius;
    } else {
        // The point of the circle facing the corner.
        double angle = std::atan2(-(corner[1] - cy), corner[0] - cx);
        if (angle < 0)
            angle += 2 * std::numbers::pi;
        // The half turn and the minus before the cosine cancel out, as do the two flips of y. In a
        // square control the angle is 225 degrees, then 405, and the end lies 0.707 of the radius
        // left of and below the centre.
        angle += std::numbers::pi;
        end[0] = cx - radius * std::cos(angle), end[1] = cy + radius * std::sin(angle);
    }
    double minX = std::min({cx - radius, corner[0], end[0]}),
           maxX = std::max({cx + radius, corner[0], end[0]});
    double minY = std::min({cy - radius, corner[1], end[1]}),
           maxY = std::max({cy + radius, corner[1], end[1]});
    // For kind 7 the bend is still 0, 0 and must not stretch the measured box.
    if (hasBend) {
        minX = std::min(minX, bend[0]), maxX = std::max(maxX, bend[0]);
        minY = std::min(minY, bend[1]), maxY = std::max(maxY, bend[1]);
    }
    double extent = std::max(maxX - minX, maxY - minY);
    // Five pixels stay free at each end of the longer side. With kind 5, a line and a diameter of
    // 10 in 80 x 60, the box is 45 wide, so the scale is 70 / 45 and x 0 to 45 lands on 5 to 75.
    double scale = extent > 0 ? (std::max(R - L, B - T) - 10) / extent : 1.0;
    // Scale about the control's centre, then shift the drawing's centre there.
    Matrix4 m;
    Matrix4Identity(m);
    m.at(0, 0) = m.at(1, 1) = scale;
    m.at(0, 3) = cx - scale * (minX + maxX) / 2;
    m.at(1, 3) = cy - scale * (minY + maxY) / 2;
    // The circle's centre goes through the matrix too, since it is the box's middle, not the
    // circle's, that ends in the middle of the control.
    double centre[3] = {cx, cy, 0};
    for (double* p : {corner, bend, end, centre})
        Matrix4TransformPoint(m, p);
    auto px = [](double v) { return static_cast<int>(std::lround(v)); };

    CPen pen(PS_SOLID, 1, ink);
    CPen old = dc.SelectObject(pen);
    // Keeps the ellipse a bare outline instead of one filled with the DC's current brush.
    dc.SelectStockObject(NULL_BRUSH);
    double r = radius * scale;
    dc.Ellipse(px(centre[0] - r), px(centre[1] - r), px(centre[0] + r), px(centre[1] + r));
    double w = 1.25 * textHeight * scale / 2, h = textHeight * scale / 2;
    outline(dc, px(centre[0] - w), px(centre[1] - h), px(centre[0] + w), px(centre[1] + h));
    dc.MoveTo(px(corner[0]), px(corner[1]));
    if (hasBend)
        dc.LineTo(px(bend[0]), px(bend[1]));
    dc.LineTo(px(end[0]), px(end[1]));
    dc.SelectObject(old);
    frame(dc, client, selected);
}

void BubblePreview::SetSizes(double length, double height, double d) {
    lineLength = length;
    textHeight = height;
    diameter = d;
}

void BubblePreview::OnPaint() {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    paintBubbleShape(dc, r, kind(), lineLength, textHeight, diameter, selected);
}

void BubblePreview::OnLButtonDown(UINT, CPoint) {
    auto* target = dynamic_cast<BubbleShapeTarget*>(CWnd::FromHandlePermanent(getParent(m_hWnd)));
    if (!target)
        return;
    // Kinds 5, 6 and 7 answer as shapes 1, 2 and 3.
    switch (kind()) {
    case 5:
        target->OnShape1();
        break;
    case 6:
        target->OnShape2();
        break;
    default:
        target->OnShape3();
        break;
    }
}

BOOL CComboNew::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // The dialog sees the Return as WM_USER from this combo, and hears of
        // it once more by post; its default button never does.
        LPARAM self = static_cast<LPARAM>(m_hWnd);
        // The message is rewritten in place and FALSE lets it travel on, so the dialog's own
        // PreTranslateMessage meets WM_USER where the key was. The handle in lParam tells the
        // dialog which combo it came from.
        msg->message = WM_USER;
        msg->wParam = 0;
        msg->lParam = self;
        postMessage(getParent(m_hWnd), WM_USER, 0, self);
        return FALSE;
    }
    return CComboBox::PreTranslateMessage(msg);
}

} // namespace zovov
