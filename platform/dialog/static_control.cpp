// The "Static" class: texts, frames, rectangles and pictures.
#include "platform/dialog/standard_control.h"

namespace plat::stdctl {

LRESULT staticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    // The click is reported on the press itself, and only with SS_NOTIFY set; otherwise the press
    // goes on to commonProc. This test works without a state, while the two image messages below
    // need one and fall through to commonProc when s is null.
    if (msg == WM_LBUTTONDOWN && (styleOf(h) & SS_NOTIFY)) {
        notifyCommand(h, 0); // STN_CLICKED
        return 0;
    }
    if (s && msg == STM_SETIMAGE)
        return setImage(*s, w, l);
    if (s && msg == STM_GETIMAGE)
        return getImage(*s, w);
    return commonProc(h, s.get(), msg, w, l);
}

void paintStatic(HWND h, CDC& dc, const State* s) {
    RECT c = getClientRect(h);
    std::uint32_t style = styleOf(h), type = style & SS_TYPEMASK;
    switch (type) {
    case SS_BITMAP:
        if (s && s->image) {
            SIZE size = s->image->GetSize();
            // Centred, the picture is surrounded by the colour of its own top-left pixel, so it
            // seems to run on to the edges. In a client area 100 wide, a picture 40 wide starts at
            // (100 - 40) / 2 = 30; one wider than the area gets a negative start.
            if (style & SS_CENTERIMAGE) {
                dc.FillSolidRect(c, s->image->GetPixel(0, 0));
                dc.DrawBitmap(*s->image, (c.right - size.cx) / 2, (c.bottom - size.cy) / 2);
            } else {
                dc.DrawBitmap(*s->image, 0, 0);
            }
        }
        if (style & SS_SUNKEN)
            dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_BLACKRECT:
        dc.FillSolidRect(c, RGB(0, 0, 0));
        return;
    case SS_GRAYRECT:
        dc.FillSolidRect(c, GetSysColor(COLOR_BTNSHADOW));
        return;
    case SS_WHITERECT:
        dc.FillSolidRect(c, RGB(255, 255, 255));
        return;
    case SS_BLACKFRAME:
        dc.FrameRect(c, CBrush(RGB(0, 0, 0)));
        return;
    case SS_ETCHEDHORZ:
        // Just the top two pixels are drawn, whatever the control's height: a shadow line with a
        // highlight line under it reads as a groove.
        dc.Draw3dRect(RECT{c.left, c.top, c.right, c.top + 2}, GetSysColor(COLOR_BTNSHADOW),
                      GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_ETCHEDFRAME:
        dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_OWNERDRAW:
        askOwnerToDraw(h, dc, ODT_STATIC, 0);
        return;
    default:
        break;
    }
    if (style & SS_SUNKEN)
        dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(isWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    unsigned align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    RECT t = c;
    dc.DrawText(getWindowText(h), t, align | DT_WORDBREAK);
}

} // namespace plat::stdctl
