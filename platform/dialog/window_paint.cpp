// Painting a window and its visible children into a DC, a picture of a
// top-level window with its frame and caption, and the picture saved as PNG.

#include "platform/dialog/standard_control.h"

#include <filesystem>
#include <system_error>

namespace plat {
namespace {

thread_local CDC* tPaintDC = nullptr;

} // namespace

CDC* currentPaintDC() {
    return tPaintDC;
}

void paintWindow(HWND h, CDC& dc) {
    CDC* keep = tPaintDC;
    tPaintDC = &dc;
    sendMessage(h, WM_PAINT);
    tPaintDC = keep;
    for (HWND c : getChildWindows(h)) {
        RECT r;
        if (!isWindowVisible(c) || !getWindowRect(c, r))
            continue;
        CDC child;
        if (child.CreateChild(dc, r.left, r.top, r.right - r.left, r.bottom - r.top))
            paintWindow(c, child);
    }
}

bool paintWindowToBitmap(HWND h, CBitmap& out) {
    registerControlClasses();
    RECT r;
    if (!getWindowRect(h, r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (!out.CreateBitmap(width, height, GetSysColor(COLOR_BTNFACE)))
        return false;
    CDC dc;
    dc.Attach(out);
    RECT nc = stdctl::nonClient(h);
    if (!(stdctl::styleOf(h) & WS_CHILD) && (nc.left || nc.top)) {
        RECT all{0, 0, width, height};
        raisedFrame(dc, all, false);
        if (nc.top > nc.left) {
            RECT cap{nc.left, nc.left, width - nc.right, nc.top - 1};
            dc.FillSolidRect(cap, RGB(0, 0, 128));
            CFont bold = dialogFont();
            bold.lf.lfWeight = FW_BOLD;
            CFont keep = dc.SelectObject(bold);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(255, 255, 255));
            RECT t{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
            if (const auto* icon =
                    reinterpret_cast<const CBitmap*>(sendMessage(h, WM_GETICON, ICON_SMALL, 0))) {
                SIZE size = icon->GetSize();
                dc.DrawBitmap(*icon, t.left, cap.top + (cap.bottom - cap.top - size.cy) / 2);
                t.left += size.cx + 3;
            }
            dc.DrawText(getWindowText(h), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            dc.SelectObject(keep);
        }
    }
    RECT client = getClientRect(h);
    CDC inner;
    if (!inner.CreateChild(dc, nc.left, nc.top, client.right, client.bottom))
        return false;
    paintWindow(h, inner);
    return true;
}

bool saveWindowPicture(HWND h, const std::filesystem::path& png) {
    CBitmap b;
    if (!paintWindowToBitmap(h, b))
        return false;
    std::error_code ec;
    if (png.has_parent_path())
        std::filesystem::create_directories(png.parent_path(), ec);
    return b.SavePng(png);
}

} // namespace plat
