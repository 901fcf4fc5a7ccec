/*
 * Adds to a basic list control what it lacks: images, texts and overlays that the owner gives on
 * demand, extended styles and an icon view. listViewExtension sees each message before the
 * control's own procedure, `base`; true means that `result` is the answer, false that the control
 * should handle the message itself. The additions are kept per window from WM_CREATE to
 * WM_NCDESTROY, in a row array that must match the control's rows, so insertions and deletions go
 * to `base` first and are then repeated here. Painting gathers each row's content through `shown`,
 * which asks the parent by notification where needed.
 */
#include "platform/dialog/listview.h"

#include "platform/dialog/control_states.h"
#include "platform/dialog/standard_control.h"

#include <algorithm>
#include <utility>

namespace plat {
namespace {

using BaseProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// `image` may be I_IMAGECALLBACK, which makes `shown` ask the owner. `textCallback` counts for the
// whole row: the owner is then asked for the text of each column.
struct Extra {
    int image = 0;
    bool textCallback = false;
};

// The image lists are borrowed and are not deleted here. callbackMask holds the state bits that
// the owner supplies, and topRow counts lines of the grid, not items.
struct ListExtra {
    std::vector<Extra> rows; // beside the control's rows, in their order
    CImageList* normal = nullptr;
    CImageList* small = nullptr;
    DWORD exStyle = 0;
    UINT callbackMask = 0;
    int topRow = 0; // of the icon view
};

ControlStates<ListExtra> gLists;

std::uint32_t styleOf(HWND h) {
    return static_cast<std::uint32_t>(getWindowLongPtr(h, GWL_STYLE));
}

bool iconView(HWND h) {
    // The type bits are compared as a whole, because LVS_ICON is zero on the platform and cannot
    // be tested as a flag.
    return (styleOf(h) & LVS_TYPEMASK) == LVS_ICON;
}

// What row `row` shows in column `sub`: its text, image and overlay, the owner asked for what it gives.
struct Shown {
    std::string text;
    int image = 0;
    UINT overlay = 0;
};

// Starts from what the control and the row array hold, then replaces just the parts that the owner
// supplies, with one notification for them together. `row` must be a valid index into x.rows.
Shown shown(HWND h, BaseProc base, ListExtra& x, int row, int sub) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = row;
    item.iSubItem = sub;
    item.stateMask = 0xFFFF;
    base(h, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    Shown s{item.text, x.rows[row].image, item.state & LVIS_OVERLAYMASK};
    NMLVDISPINFO di;
    di.item.iItem = row;
    di.item.iSubItem = sub;
    di.item.lParam = item.lParam;
    di.item.state = item.state;
    if (x.rows[row].textCallback)
        di.item.mask |= LVIF_TEXT;
    // Image and overlay belong to the first column, so they are not asked for with the others.
    if (sub == 0 && x.rows[row].image == I_IMAGECALLBACK)
        di.item.mask |= LVIF_IMAGE;
    if (sub == 0 && (x.callbackMask & LVIS_OVERLAYMASK)) {
        di.item.mask |= LVIF_STATE;
        di.item.stateMask = x.callbackMask;
        // The stored state is cleared before asking, so overlay bits that the owner leaves unset
        // count as no overlay.
        di.item.state = 0;
    }
    // Nothing depends on the owner, so the parent is not disturbed.
    if (!di.item.mask)
        return s;
    // Kept apart because the owner can write to the structure, its mask included, while it
    // answers.
    UINT asked = di.item.mask;
    di.hdr.code = LVN_GETDISPINFOA;
    notifyParent(h, di.hdr);
    if (asked & LVIF_TEXT)
        s.text = di.item.text;
    if (asked & LVIF_IMAGE)
        s.image = di.item.iImage;
    if (asked & LVIF_STATE)
        s.overlay = di.item.state & LVIS_OVERLAYMASK;
    return s;
}

// The icon view's grid.
struct Grid {
    int b, cellW, cellH, columns, imageW, imageH;
    RECT client;
};

// Derives the layout afresh from the window's size, font and image list, so painting, hit testing
// and scrolling agree. With 32-pixel images, a font height of 13 and no border, a cell is 75 by 32
// + 26 + 10 = 68, and a client width of 320 gives 4 columns.
Grid grid(HWND h, const ListExtra& x) {
    Grid g;
    g.b = (styleOf(h) & WS_BORDER) ? 1 : 0;
    // These sizes stand when there is no image list, since imageListIconSize then leaves them
    // alone.
    g.imageW = g.imageH = 32;
    imageListIconSize(x.normal, g.imageW, g.imageH);
    g.cellW = std::max(75, g.imageW + 16);
    g.cellH = g.imageH + 2 * fontHeight(h) + 10;
    g.client = getClientRect(h);
    // At least one column, even in a very narrow window: the other functions divide by this
    // number.
    g.columns = std::max(1, (g.client.right - 2 * g.b) / g.cellW);
    return g;
}

RECT cellRect(const Grid& g, const ListExtra& x, int row) {
    int col = row % g.columns, line = row / g.columns - x.topRow;
    int left = g.b + col * g.cellW, top = g.b + line * g.cellH;
    return RECT{left, top, left + g.cellW, top + g.cellH};
}

int iconHit(HWND h, const ListExtra& x, POINT p) {
    Grid g = grid(h, x);
    // Tested before dividing, because division rounds towards zero and would put a point just
    // outside into the first column or line.
    if (p.x < g.b || p.y < g.b)
        return -1;
    int col = (p.x - g.b) / g.cellW, line = (p.y - g.b) / g.cellH + x.topRow;
    // Without this, the strip to the right of the last column would count as the start of the next
    // line.
    if (col >= g.columns)
        return -1;
    int row = line * g.columns + col;
    return row < static_cast<int>(x.rows.size()) ? row : -1;
}

// Makes `row` the single selected row and gives it the focus. The others are deselected first, and
// their focus bit is not in the mask.
void select(HWND h, BaseProc base, int row) {
    LVITEM item;
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    int count = static_cast<int>(base(h, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (i != row) {
            LVITEM off;
            off.stateMask = LVIS_SELECTED;
            base(h, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&off));
        }
    base(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void ensureIconVisible(HWND h, ListExtra& x, int row) {
    Grid g = grid(h, x);
    int line = row / g.columns;
    int lines = std::max(1, (g.client.bottom - 2 * g.b) / g.cellH);
    if (line < x.topRow)
        x.topRow = line;
    else if (line >= x.topRow + lines)
        x.topRow = line - lines + 1;
}

void paintIcons(HWND h, CDC& dc, BaseProc base, ListExtra& x) {
    Grid g = grid(h, x);
    dc.FillSolidRect(g.client, GetSysColor(COLOR_WINDOW));
    bool focused = getFocus() == h;
    dc.SetBkMode(TRANSPARENT);
    // Starts with the first item of the top line; as cells only go downwards from there, the first
    // one below the window ends the loop.
    for (int row = x.topRow * g.columns; row < static_cast<int>(x.rows.size()); ++row) {
        RECT cell = cellRect(g, x, row);
        if (cell.top >= g.client.bottom)
            break;
        Shown s = shown(h, base, x, row, 0);
        UINT state = static_cast<UINT>(base(h, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED));
        bool selected = state & LVIS_SELECTED;
        int ix = (cell.left + cell.right - g.imageW) / 2;
        imageListDraw(x.normal, s.image, dc, ix, cell.top + 2,
                      selected && focused ? ILD_SELECTED : ILD_NORMAL);
        RECT text{cell.left + 2, cell.top + g.imageH + 4, cell.right - 2, cell.bottom - 2};
        // DT_CALCRECT changes the rectangle it is given, so the measuring is done on a copy. The
        // font must be selected before it, or the size would be that of another font.
        RECT measure = text;
        dc.SelectObject(windowFont(h));
        dc.DrawText(s.text, measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        int w = std::min(measure.right - measure.left, text.right - text.left);
        // The highlight hugs the label instead of filling the cell: a text 30 wide in a label area
        // from 2 to 73 gets a background from 21 to 53. It is no taller than the label area.
        RECT back{(text.left + text.right - w) / 2 - 1, text.top, (text.left + text.right + w) / 2 + 1,
                  text.top + std::min(measure.bottom - measure.top, text.bottom - text.top)};
        COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
        // Without the focus a selection shows only when the style asks for it, and then on the
        // face colour with the normal text colour.
        if (selected && (focused || (styleOf(h) & LVS_SHOWSELALWAYS))) {
            dc.FillSolidRect(back, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            if (focused)
                colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        dc.SetTextColor(colour);
        dc.DrawText(s.text, text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (g.b)
        dc.FrameRect(g.client, CBrush(RGB(0, 0, 0)));
}

// The report view with what the owner gives: the control paints its header and rows from the cells, so the
// texts given on demand are in the cells while it paints; the first column is then painted again with the
// small image before its text.
void paintReport(HWND h, CDC& dc, BaseProc base, ListExtra& x) {
    int columns = 0;
    // The number of columns is found by asking for one after another until the control refuses.
    for (LVCOLUMN col; base(h, LVM_GETCOLUMNA, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(&col));)
        ++columns;
    // Writes straight to the control's own procedure, past listViewExtension.
    auto setCell = [&](int row, int sub, const std::string& text) {
        LVITEM cell;
        cell.iSubItem = sub;
        cell.text = text;
        base(h, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    };
    // Column 0 is filled even when the list has no columns.
    for (int row = 0; row < static_cast<int>(x.rows.size()); ++row)
        if (x.rows[row].textCallback)
            for (int sub = 0; sub < std::max(1, columns); ++sub)
                setCell(row, sub, shown(h, base, x, row, sub).text);
    base(h, WM_PAINT, 0, 0);
    // The texts were lent for the painting only. Blanking the cells leaves the owner as their
    // source, and the next painting asks again.
    for (int row = 0; row < static_cast<int>(x.rows.size()); ++row)
        if (x.rows[row].textCallback)
            for (int sub = 0; sub < std::max(1, columns); ++sub)
                setCell(row, sub, "");
    if (!x.small || columns == 0)
        return;
    int cx = 16, cy = 16;
    imageListIconSize(x.small, cx, cy);
    int width0 = static_cast<int>(base(h, LVM_GETCOLUMNWIDTH, 0, 0));
    // Only where the rows show: the header and the scroll bars stay as the control painted them.
    RECT rows = stdctl::listViewRowsRect(h);
    int saved = dc.SaveDC();
    dc.IntersectClipRect(rows.left, rows.top, rows.right, rows.bottom);
    dc.SetBkMode(TRANSPARENT);
    for (int row = static_cast<int>(base(h, LVM_GETTOPINDEX, 0, 0)); row < static_cast<int>(x.rows.size());
         ++row) {
        // The left field tells the control which rectangle is wanted; the reply overwrites it.
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        if (!base(h, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) ||
            r.top >= rows.bottom)
            break;
        bool selected = base(h, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) != 0;
        RECT cell{r.left, r.top, r.left + width0, r.bottom};
        // Covers the text that the control has just painted without room for an image.
        dc.FillSolidRect(cell, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // The cells are blank again by now, so a text on demand is asked for a second time.
        Shown s = shown(h, base, x, row, 0);
        imageListDraw(x.small, s.image, dc, cell.left + 2, (r.top + r.bottom - cy) / 2, ILD_NORMAL);
        dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // Leaves 2 pixels before the image and 4 after it: with 16-pixel images the text starts at
        // 22.
        RECT t{cell.left + cx + 6, cell.top, cell.right - 2, cell.bottom};
        dc.DrawText(s.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.RestoreDC(saved);
}

} // namespace

bool listViewExtension(HWND h, UINT msg, WPARAM w, LPARAM l, BaseProc base, LRESULT& result) {
    if (msg == WM_CREATE) {
        gLists.make(h);
        // The control must see its creation too, so the message is passed on.
        return false;
    }
    auto x = gLists.find(h);
    if (!x)
        return false;
    switch (msg) {
    case LVM_INSERTITEMA: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        // The control goes first because it decides the row's place; its answer, not the index
        // asked for, is where the addition goes. A refused insertion adds nothing here, which
        // keeps both in step.
        result = base(h, msg, w, l);
        if (result >= 0 && result <= static_cast<LRESULT>(x->rows.size()))
            x->rows.insert(x->rows.begin() + result, Extra{(item->mask & LVIF_IMAGE) ? item->iImage : 0,
                                                           (item->mask & LVIF_TEXT) && item->textCallback});
        return true;
    }
    case LVM_SETITEMA: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        result = base(h, msg, w, l);
        if (result && item->iItem >= 0 && item->iItem < static_cast<int>(x->rows.size())) {
            if (item->mask & LVIF_IMAGE)
                x->rows[item->iItem].image = item->iImage;
            // Only the first column's text sets the flag for the row, so changing another column
            // leaves it as it is.
            if ((item->mask & LVIF_TEXT) && item->iSubItem == 0)
                x->rows[item->iItem].textCallback = item->textCallback;
        }
        return true;
    }
    case LVM_GETITEMA: {
        auto* item = reinterpret_cast<LVITEM*>(l);
        result = base(h, msg, w, l);
        if (result && item->iItem >= 0 && item->iItem < static_cast<int>(x->rows.size())) {
            if (item->mask & LVIF_IMAGE)
                item->iImage = x->rows[item->iItem].image;
            if ((item->mask & LVIF_TEXT) && x->rows[item->iItem].textCallback)
                item->textCallback = true;
        }
        return true;
    }
    case LVM_DELETEITEM:
        result = base(h, msg, w, l);
        if (result && w < x->rows.size())
            x->rows.erase(x->rows.begin() + static_cast<std::ptrdiff_t>(w));
        // Fewer items may mean fewer lines than the old scroll position, so the icon view goes
        // back to its start.
        x->topRow = 0;
        return true;
    case LVM_SETIMAGELIST: {
        CImageList*& slot = w == LVSIL_SMALL ? x->small : x->normal;
        // The caller gets the previous list back, and neither list is deleted here.
        result = reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<CImageList*>(l)));
        return true;
    }
    case LVM_GETIMAGELIST:
        result = reinterpret_cast<LRESULT>(w == LVSIL_SMALL ? x->small : x->normal);
        return true;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of zero means all bits. Otherwise bits outside the mask keep their value: an old
        // style of 0x21 with mask 0x20 and a new value of 0 becomes 0x01.
        DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
        result = x->exStyle;
        x->exStyle = (x->exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
        base(h, msg, w, l); // the control may draw some of them itself
        return true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        result = x->exStyle;
        return true;
    case LVM_SETCALLBACKMASK:
        x->callbackMask = static_cast<UINT>(w);
        result = 1;
        return true;
    case LVM_GETCALLBACKMASK:
        result = x->callbackMask;
        return true;
    case WM_LBUTTONDBLCLK: {
        LVHITTESTINFO info;
        info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // The icon view answers the hit test in the nested call; in the other views that call
        // returns false and the control is asked.
        int row = static_cast<int>(
            listViewExtension(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info), base, result)
                ? result
                : base(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (row >= 0)
            select(h, base, row);
        NMLISTVIEW nm;
        nm.hdr.code = NM_DBLCLK;
        nm.iItem = row;
        nm.ptAction = info.pt;
        // Sent even beside the items, with a row of -1; the activation that follows needs a row.
        // The selection is already changed, so the owner finds the new one when it asks.
        notifyParent(h, nm.hdr);
        if (row >= 0) {
            nm.hdr.code = LVN_ITEMACTIVATE;
            notifyParent(h, nm.hdr);
        }
        result = 0;
        return true;
    }
    case WM_PAINT:
        if (CDC* dc = currentPaintDC()) {
            if (iconView(h))
                paintIcons(h, *dc, base, *x);
            else if (x->small ||
                     std::any_of(x->rows.begin(), x->rows.end(), [](auto& r) { return r.textCallback; }))
                paintReport(h, *dc, base, *x);
            else
                return false;
        }
        result = 0;
        return true;
    case WM_NCDESTROY:
        gLists.drop(h);
        // Passed on, so that the control can do its own cleaning up.
        return false;
    default:
        break;
    }
    // What follows depends on the grid; in the other views the control's own geometry holds.
    if (!iconView(h))
        return false;
    // The icon view's geometry.
    switch (msg) {
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
        info->iItem = iconHit(h, *x, info->pt);
        info->iSubItem = 0;
        info->flags = info->iItem >= 0 ? LVHT_ONITEM : LVHT_NOWHERE;
        result = info->iItem;
        return true;
    }
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        // The comparison is unsigned, so a row of -1 is refused as well.
        if (w >= x->rows.size()) {
            result = 0;
            return true;
        }
        *r = cellRect(grid(h, *x), *x, static_cast<int>(w));
        result = 1;
        return true;
    }
    case LVM_ENSUREVISIBLE:
        if (w < x->rows.size())
            ensureIconVisible(h, *x, static_cast<int>(w));
        result = w < x->rows.size();
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        setFocus(h);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int row = iconHit(h, *x, p);
        // A click beside the items leaves the selection alone but still reaches the parent, with a
        // row of -1.
        if (row >= 0)
            select(h, base, row);
        NMLISTVIEW nm;
        nm.hdr.code = msg == WM_LBUTTONDOWN ? NM_CLICK : NM_RCLICK;
        nm.iItem = row;
        nm.ptAction = p;
        notifyParent(h, nm.hdr);
        result = 0;
        return true;
    }
    case WM_KEYDOWN: {
        int count = static_cast<int>(x->rows.size());
        if (count == 0 || (w != VK_LEFT && w != VK_RIGHT && w != VK_UP && w != VK_DOWN))
            return false;
        int cur = static_cast<int>(base(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        int cols = grid(h, *x).columns;
        int step = w == VK_LEFT ? -1 : w == VK_RIGHT ? 1 : w == VK_UP ? -cols : cols;
        // Without a focused item any arrow goes to the first. The step stops at the ends: of 10
        // items in 4 columns, down from 8 gives 12 and so 9, and up from 2 gives 0.
        int next = cur < 0 ? 0 : std::clamp(cur + step, 0, count - 1);
        select(h, base, next);
        ensureIconVisible(h, *x, next);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

// CView is named as the base because the template between the two classes has no runtime class of
// its own.
IMPLEMENT_DYNCREATE(CListView, CView)

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) {
    // The view's window is itself the list control, so GetListCtrl is another handle to the same
    // window, not to a child.
    return PreCreateWindowAs(cs, "SysListView32");
}

} // namespace plat
