// Painting a window and its visible children into a DC, a picture of a
// top-level window with its frame and caption and the open combo boxes'
// lists over it, and the picture saved as PNG.

#include "platform/dialog/standard_control.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace plat {
namespace {

thread_local CDC* tPaintDC = nullptr;

// The open combo boxes among the visible windows below `h`, with their dropped lists' boxes on the screen.
void droppedLists(HWND h, std::vector<std::pair<HWND, RECT>>& out) {
    for (HWND c : getChildWindows(h)) {
        if (!isWindowVisible(c))
            continue;
        if (const auto list = stdctl::droppedListRect(c))
            out.emplace_back(c, *list);
        droppedLists(c, out);
    }
}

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
    // An open combo box's list lies over the window and beyond its edge, as the platform's pop-up
    // list does: the picture grows to show it whole, transparent beyond the window.
    std::vector<std::pair<HWND, RECT>> lists;
    droppedLists(h, lists);
    const RECT screen = windowRectOnScreen(h);
    int pictureWidth = width, pictureHeight = height;
    for (auto& [combo, list] : lists) {
        list = RECT{list.left - screen.left, list.top - screen.top, list.right - screen.left,
                    list.bottom - screen.top};
        pictureWidth = std::max(pictureWidth, static_cast<int>(list.right));
        pictureHeight = std::max(pictureHeight, static_cast<int>(list.bottom));
    }
    const bool grown = pictureWidth > width || pictureHeight > height;
    if (!(grown ? out.CreateTransparent(pictureWidth, pictureHeight)
                : out.CreateBitmap(width, height, GetSysColor(COLOR_BTNFACE))))
        return false;
    CDC dc;
    dc.Attach(out);
    if (grown)
        dc.FillSolidRect(RECT{0, 0, width, height}, GetSysColor(COLOR_BTNFACE));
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
    for (const auto& [combo, list] : lists) {
        CDC listDC;
        if (listDC.CreateChild(dc, list.left, list.top, list.right - list.left, list.bottom - list.top))
            stdctl::paintDroppedList(combo, listDC);
    }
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
