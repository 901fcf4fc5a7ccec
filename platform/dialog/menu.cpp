/*
 * Renders a popup menu into a bitmap without showing it, and saves that bitmap as a PNG when one
 * was requested. The painting makes two passes over the items: the first finds each row's height
 * and the widest row, the second draws, because a row's right edge is unknown until every item is
 * measured. Owner-drawn items are measured and drawn through messages sent to the owner window. A
 * requested path waits in a per-thread variable until takeScriptedMenuPicture consumes it.
 */
#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <cstdio>

namespace plat {
namespace {

thread_local std::filesystem::path tMenuPicture;

constexpr int checkColumn = 20, frame = 3;

// Borrows the item from the menu, so it must not outlive the menu's item list; the right edge
// stays 0 until the second pass.
struct Placed {
    const CMenu::Item* item;
    RECT r;
};

} // namespace

void CMenu::SetScriptedPicture(const std::filesystem::path& png) {
    tMenuPicture = png;
}

bool CMenu::PaintTo(CBitmap& out, CWnd* owner) const {
    CDC measure;
    CBitmap scratch;
    scratch.CreateBitmap(1, 1);
    measure.Attach(scratch);
    TEXTMETRIC tm;
    measure.GetTextMetrics(tm);
    int textH = tm.tmHeight + 6;
    // Measure: text items by their text, owner-drawn ones by their owner.
    std::vector<Placed> placed;
    // Rows stack from y = 3: with a text height of 13, a text row takes 3 to 22 and a separator
    // after it 22 to 30, and the bitmap becomes 33 high.
    int width = 60, y = frame;
    for (const Item& i : items_) {
        int w = 0, h = 0;
        if (i.flags & MF_SEPARATOR) {
            h = 8;
        } else if (i.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT mis;
            mis.CtlType = ODT_MENU;
            mis.itemID = static_cast<UINT>(i.id);
            mis.itemHeight = static_cast<UINT>(textH);
            mis.itemData = i.data;
            // Without an owner window the row keeps the text height preset above.
            if (owner && owner->m_hWnd)
                owner->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            w = checkColumn + static_cast<int>(mis.itemWidth);
            h = static_cast<int>(mis.itemHeight);
        } else {
            w = 2 * checkColumn + measure.GetTextExtent(i.text).cx;
            h = textH;
        }
        width = std::max(width, w);
        placed.push_back(Placed{&i, RECT{frame, y, 0, y + h}});
        y += h;
    }
    if (!out.CreateBitmap(width + 2 * frame, y + frame, GetSysColor(COLOR_BTNFACE)))
        return false;
    CDC dc;
    dc.Attach(out);
    RECT all{0, 0, width + 2 * frame, y + frame};
    dc.Draw3dRect(all, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    dc.Draw3dRect(RECT{1, 1, all.right - 1, all.bottom - 1}, GetSysColor(COLOR_BTNHIGHLIGHT),
                  GetSysColor(COLOR_BTNSHADOW));
    dc.SetBkMode(TRANSPARENT);
    for (Placed& p : placed) {
        p.r.right = frame + width;
        const Item& i = *p.item;
        bool grayed = (i.flags & MF_GRAYED) != 0, checked = (i.flags & MF_CHECKED) != 0;
        if (i.flags & MF_SEPARATOR) {
            int mid = (p.r.top + p.r.bottom) / 2;
            dc.FillSolidRect(RECT{p.r.left + 1, mid - 1, p.r.right - 1, mid}, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(RECT{p.r.left + 1, mid, p.r.right - 1, mid + 1},
                             GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        if (checked) {
            int cx = p.r.left + checkColumn / 2, cy = (p.r.top + p.r.bottom) / 2;
            if (i.flags & MFT_RADIOCHECK) {
                CBrush bullet(GetSysColor(COLOR_BTNTEXT));
                CBrush keepBrush = dc.SelectObject(bullet);
                CPen keepPen = dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
                dc.Ellipse(cx - 3, cy - 3, cx + 3, cy + 3);
                dc.SelectObject(keepBrush);
                dc.SelectObject(keepPen);
            } else {
                // Two strokes, one down to the right and one back up, three columns each and three
                // pixels high per column; their inner columns both start at cy + 1.
                for (int k = 0; k < 3; ++k) {
                    dc.FillSolidRect(RECT{cx - 3 + k, cy - 1 + k, cx - 2 + k, cy + 2 + k},
                                     GetSysColor(COLOR_BTNTEXT));
                    dc.FillSolidRect(RECT{cx + k, cy + 1 - k, cx + 1 + k, cy + 4 - k},
                                     GetSysColor(COLOR_BTNTEXT));
                }
            }
        }
        if (i.flags & MF_OWNERDRAW) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_MENU;
            dis.itemID = static_cast<UINT>(i.id);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = checked ? ODS_CHECKED : 0;
            dis.hDC = &dc;
            dis.rcItem = RECT{p.r.left + checkColumn, p.r.top, p.r.right, p.r.bottom};
            dis.itemData = i.data;
            if (owner && owner->m_hWnd)
                owner->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        dc.SetTextColor(GetSysColor(grayed ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        RECT t{p.r.left + checkColumn, p.r.top, p.r.right - checkColumn, p.r.bottom};
        std::string text = i.text;
        // Drawing stops at the first tab: "Open\tCtrl+O" shows as "Open".
        if (size_t tab = text.find('\t'); tab != std::string::npos)
            text.resize(tab);
        dc.DrawText(text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    return true;
}

void takeScriptedMenuPicture(const CMenu& menu, CWnd* owner) {
    if (tMenuPicture.empty())
        return;
    // Cleared before painting, so one request gives one picture even if saving fails or the
    // owner's handlers come back here.
    std::filesystem::path file = std::exchange(tMenuPicture, {});
    CBitmap picture;
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    if (!menu.PaintTo(picture, owner) || !picture.SavePng(file))
        std::fprintf(stderr, "menu: cannot save the picture %s\n", file.c_str());
}

} // namespace plat
