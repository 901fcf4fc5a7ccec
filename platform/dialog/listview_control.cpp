// The "SysListView32" class in its report view (columns, rows, label editing)
// and its "SysHeader32"; icon views, image lists and texts given on demand
// are added in listview.cpp.
#include "platform/dialog/standard_control.h"

#include <algorithm>

namespace plat::stdctl {

namespace {

// Message handling and painting both take the row height from here, so a click lands on the row
// drawn under it; a different height in one place would break that match.
int rowHeight(HWND h) {
    return textHeight(h) + 4;
}

// The header window, the painted header strip and the layout in listViewRows share this height, so
// the first row starts where the header ends.
int headerHeight(HWND h) {
    return textHeight(h) + 6;
}

// A private message the label editor posts to its list: end the editing (wParam: cancelled).
constexpr UINT lvmEndLabelEdit = LVM_FIRST + 250;

// The label editor's keys and focus end the editing through its list; the
// end is posted so that the editor's procedures have returned when it goes.
void wrapLabelEditor(HWND list, HWND editor) {
    // The former procedure is captured by value because the lambda outlives this call; everything
    // the lambda does not swallow still goes through it.
    WNDPROC previous = getWindowProc(editor);
    setWindowProc(editor, [list, previous](HWND e, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
        case WM_GETDLGCODE:
            // Without this flag a dialog would take Return and Escape for its default and cancel
            // buttons, and the editor would not see the keys that end it.
            return previous(e, m, w, l) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (w == VK_RETURN || w == VK_ESCAPE) {
                // The editor's handle travels in lParam so the list can tell a late message of an
                // earlier editor from one of the current editor.
                postMessage(list, lvmEndLabelEdit, w == VK_ESCAPE ? 1 : 0, static_cast<LPARAM>(e));
                return 0;
            }
            break;
        case WM_CHAR:
            // The same two keys also arrive as characters; they are dropped here so the edit
            // control does not act on them after the end has been posted.
            if (w == '\r' || w == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
            // Losing the focus keeps the text, since wParam 0 means not cancelled. The edit
            // control still gets the message afterwards for its own handling.
            postMessage(list, lvmEndLabelEdit, 0, static_cast<LPARAM>(e));
            break;
        default:
            break;
        }
        return previous(e, m, w, l);
    });
}

// Closes the label editor and returns 1, even if the text was cancelled or refused; 0 means no
// editor was open or an end is already under way. The owner runs in the middle of this through
// LVN_ENDLABELEDITA, and labelEnding stops a nested call from ending the same editor twice.
LRESULT endLabelEdit(HWND h, State& s, bool cancelled) {
    HWND editor = s.labelEditor;
    if (!editor || s.labelEnding)
        return 0;
    // The editor stays the list's edit control while its owner hears of the end.
    s.labelEnding = true;
    int row = s.labelRow;
    // The text is copied before the owner is told, because pszText points into this string and the
    // editor may be gone when the notification returns.
    std::string text = getWindowText(editor);
    NMLVDISPINFO nm;
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.item.iItem = row;
    nm.item.mask = LVIF_TEXT;
    nm.item.text = text;
    // A null pszText tells the owner that the editing was cancelled; item.text still holds what
    // was typed.
    nm.pszText = cancelled ? nullptr : text.c_str();
    if (row >= 0 && row < static_cast<int>(s.rows.size()))
        nm.item.lParam = s.rows[row].param;
    // A nonzero answer accepts the new text. The row is range-checked again afterwards, since the
    // owner may have deleted rows while it was handling the notification.
    LRESULT take = notify(h, nm.hdr);
    if (!cancelled && take && row >= 0 && row < static_cast<int>(s.rows.size()))
        s.rows[row].cells[0] = text;
    // The fields are cleared before the window is destroyed, so an end message the editor posts
    // while going, or has already posted, no longer matches and is ignored.
    s.labelEditor = 0;
    s.labelRow = -1;
    s.labelEnding = false;
    // Asked before the destruction, after which the editor could no longer be found as the focus
    // window. The list takes the focus back only if the editor had it, so a click elsewhere keeps
    // its focus.
    bool hadFocus = getFocus() == editor;
    if (isWindow(editor))
        destroyWindow(editor);
    if (hadFocus)
        setFocus(h);
    return 1;
}

// Changes only the state bits in mask and tells the owner if anything changed. With state 3
// (focused and selected), a call with state 0 and mask LVIS_SELECTED (2) gives (3 & ~2) | 0 = 1,
// leaving the focus. The caller must pass a valid row, as it is not checked here.
void listChangeState(HWND h, State& s, int row, UINT state, UINT mask) {
    Row& r = s.rows[row];
    UINT next = (r.state & ~mask) | (state & mask);
    if (next == r.state)
        return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = row;
    nm.uOldState = r.state;
    nm.uNewState = next;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.param;
    // The new state is stored before the notification, so an owner that queries the row sees it.
    // The reference r is not used after notify, because the owner may insert or delete rows and so
    // invalidate it.
    r.state = next;
    notify(h, nm.hdr);
}

} // namespace

// Declared ahead because listViewProc hands it to the extension as the procedure to fall back on.
// Inside it, calls to listViewProc let the extension see the message first, while calls to itself
// bypass the extension.
LRESULT listViewBaseProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// Icon views, image lists and texts given on demand are added in listview.cpp.
LRESULT listViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    if (listViewExtension(h, msg, w, l, listViewBaseProc, result))
        return result;
    return listViewBaseProc(h, msg, w, l);
}

// Layout is worked out anew for every message from the current state: count, heights and v are
// snapshots taken before the switch. A case that changes the rows must call view() again if the
// scrolling has to fit the new number.
LRESULT listViewBaseProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    int count = static_cast<int>(s->rows.size());
    // The signed comparison rejects a row of -1 passed through the unsigned WPARAM.
    auto validRow = [&](WPARAM i) {
        return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count;
    };
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    int rowH = rowHeight(h), headH = headerHeight(h);
    // Rows added or removed, columns grown or the box resized may leave the scrolling past the end.
    auto view = [&] {
        RowView v = listViewRows(h, *s);
        clampRows(*s, v);
        return v;
    };
    RowView v = view();
    // Gives a row's top in client coordinates, reading s->top at the time of the call. With rows
    // starting at y 24, top row 3 and height 18, row 5 lies at 24 + (5 - 3) * 18 = 60; rows
    // scrolled off above get a smaller y than the area's top.
    auto rowTop = [&](int row) { return v.rows.top + (row - s->top) * rowH; };
    // Gives a column's left edge after horizontal scrolling; passing the number of columns gives
    // the right edge of the last one. With widths 100 and 50, an area starting at 0 and 30
    // scrolled off, columns 0, 1 and 2 yield -30, 70 and 120.
    auto columnLeft = [&](int column) {
        int x = v.rows.left - s->left;
        for (int i = 0; i < column && i < static_cast<int>(s->columns.size()); ++i)
            x += s->columns[i].width;
        return x;
    };
    auto hitTest = [&](LVHITTESTINFO& info) {
        info.iItem = -1;
        info.iSubItem = 0;
        info.flags = LVHT_NOWHERE;
        // A negative y must be refused before the division below, which rounds toward zero: -5 /
        // 18 is 0 and would report the top row for a point on the header.
        int y = info.pt.y - v.rows.top;
        // A point on a scroll bar hits no row; one past the box still finds the row laid out there.
        auto on = [&](const RECT& b) {
            return info.pt.x >= b.left && info.pt.x < b.right && info.pt.y >= b.top && info.pt.y < b.bottom;
        };
        if (y < 0 || (v.bars.vertical && on(v.bars.verticalBar)) ||
            (v.bars.horizontal && on(v.bars.horizontalBar)))
            return -1;
        int row = s->top + y / rowH;
        int x = info.pt.x;
        int right = columnLeft(static_cast<int>(s->columns.size()));
        if (row >= count || x < v.rows.left || x >= right)
            return -1;
        info.iItem = row;
        info.flags = LVHT_ONITEM;
        // The first column whose right edge lies beyond x is the one hit. With right edges 70 and
        // 120, x = 80 fails the first test and passes the second, giving subitem 1.
        for (int c = 0; c < static_cast<int>(s->columns.size()); ++c)
            if (x < columnLeft(c + 1)) {
                info.iSubItem = c;
                break;
            }
        return row;
    };
    // Makes one row the sole selection. Only the selection is cleared here; the LVM_SETITEMSTATE
    // case takes the focus from the other rows.
    auto selectRow = [&](int row) {
        LVITEM item;
        item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        for (int i = 0; i < count; ++i)
            if (i != row)
                listChangeState(h, *s, i, 0, LVIS_SELECTED);
        listViewBaseProc(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    };
    // Decoded for every message, but a point only for the mouse messages; the scroll bar calls are
    // its only users.
    POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (msg) {
    case WM_CREATE: {
        RECT c = getClientRect(h);
        s->header = createWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, border, border,
                                   c.right - 2 * border, headH, h, 0);
        return 0;
    }
    case LVM_GETHEADER:
        return static_cast<LRESULT>(s->header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A zero mask means that all bits are replaced. Otherwise only masked bits change: style
        // 0x21 with mask 0x20 and value 0 becomes 0x01, and 0x21 is returned.
        std::uint32_t before = s->listExStyle, mask = w ? static_cast<std::uint32_t>(w) : 0xFFFFFFFFu;
        s->listExStyle = (before & ~mask) | (static_cast<std::uint32_t>(l) & mask);
        return before;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return s->listExStyle;
    case LVM_GETEDITCONTROL:
        return static_cast<LRESULT>(s->labelEditor);
    case LVM_EDITLABELA: {
        // An editor still open is ended first with its text offered to the owner, so there is at
        // most one editor at a time.
        endLabelEdit(h, *s, false);
        if (!validRow(w))
            return 0;
        int row = static_cast<int>(w);
        // Has to come before rowTop, because scrolling the row into view changes s->top and with
        // it the place of the editor.
        listViewProc(h, LVM_ENSUREVISIBLE, w, 0);
        int top = rowTop(row);
        HWND editor = createWindowEx(0, "Edit", s->rows[row].cells[0],
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, columnLeft(0), top,
                                     std::max(20, columnLeft(1) - columnLeft(0)), rowH + 2, h, 0);
        if (!editor)
            return 0;
        setWindowFont(editor, windowFont(h));
        wrapLabelEditor(h, editor);
        // Recorded before LVN_BEGINLABELEDITA, so the owner can fetch the editor with
        // LVM_GETEDITCONTROL while handling it, for instance to limit its text.
        s->labelEditor = editor;
        s->labelRow = row;
        NMLVDISPINFO nm;
        nm.hdr.code = LVN_BEGINLABELEDITA;
        nm.item.iItem = row;
        nm.item.mask = LVIF_TEXT | LVIF_PARAM;
        nm.item.text = s->rows[row].cells[0];
        nm.item.lParam = s->rows[row].param;
        // A nonzero answer refuses the editing. The fields are reset before the editor is
        // destroyed, so nothing it posts can count as an end.
        if (notify(h, nm.hdr)) {
            s->labelEditor = 0;
            s->labelRow = -1;
            destroyWindow(editor);
            return 0;
        }
        sendMessage(editor, EM_SETSEL, 0, -1);
        setFocus(editor);
        return static_cast<LRESULT>(editor);
    }
    case lvmEndLabelEdit:
        // Only the current editor may end the editing; a message from one already closed finds
        // another handle or none.
        if (s->labelEditor && static_cast<HWND>(l) == s->labelEditor)
            endLabelEdit(h, *s, w != 0);
        return 0;
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        // The caller passes the column in the rectangle's top member, so it must be read before
        // the rectangle is overwritten with the answer.
        int column = r->top;
        if (!validRow(w) || column < 0 || column >= static_cast<int>(s->columns.size()))
            return 0;
        int top = rowTop(static_cast<int>(w));
        *r = RECT{columnLeft(column), top, columnLeft(column + 1), top + rowH};
        return 1;
    }
    case LVM_INSERTCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMN*>(l);
        int index = std::clamp(static_cast<int>(w), 0, static_cast<int>(s->columns.size()));
        s->columns.insert(s->columns.begin() + index, Column{col->text, col->cx, col->fmt});
        // Existing rows get an empty cell so their later texts stay under their columns: inserting
        // at 1 turns {a, b} into {a, "", b}. Rows with too few cells are left alone, as missing
        // cells are drawn blank.
        for (Row& r : s->rows)
            if (static_cast<int>(r.cells.size()) > index)
                r.cells.insert(r.cells.begin() + index, std::string());
        return index;
    }
    case LVM_DELETECOLUMN:
        if (w >= s->columns.size())
            return 0;
        s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(w));
        // One cell is kept even when the last column goes, because label editing reads and writes
        // cells[0] without a check.
        for (Row& r : s->rows)
            if (r.cells.size() > w && r.cells.size() > 1)
                r.cells.erase(r.cells.begin() + static_cast<std::ptrdiff_t>(w));
        return 1;
    case LVM_GETCOLUMNA: {
        if (w >= s->columns.size())
            return 0;
        auto* col = reinterpret_cast<LVCOLUMN*>(l);
        col->cx = s->columns[w].width;
        col->fmt = s->columns[w].fmt;
        col->text = s->columns[w].text;
        return 1;
    }
    case LVM_GETCOLUMNWIDTH:
        return w < s->columns.size() ? s->columns[w].width : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (w >= s->columns.size())
            return 0;
        // The list sends itself the header's notifications, one before the width is stored and one
        // after, so code hooked into the list's WM_NOTIFY can follow the change. The answer to the
        // first is not looked at, so it cannot stop the change.
        NMHEADER nm;
        nm.iItem = static_cast<int>(w);
        nm.hdr.hwndFrom = s->header;
        nm.hdr.code = HDN_ITEMCHANGINGA;
        sendMessage(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        s->columns[w].width = static_cast<int>(l);
        nm.hdr.code = HDN_ITEMCHANGEDA;
        sendMessage(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        return 1;
    }
    case LVM_GETITEMCOUNT:
        return count;
    case LVM_INSERTITEMA: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        // An index past the end appends and a negative one inserts at the front: with 3 rows, 99
        // becomes 3. The index actually used is returned.
        int index = std::clamp(item->iItem, 0, count);
        Row r;
        // A row has at least one cell even in a list without columns, since cell 0 holds the
        // label.
        r.cells.assign(std::max<size_t>(1, s->columns.size()), std::string());
        if (item->mask & LVIF_TEXT)
            r.cells[0] = item->text;
        if (item->mask & LVIF_PARAM)
            r.param = item->lParam;
        if (item->mask & LVIF_STATE)
            r.state = item->state & item->stateMask;
        s->rows.insert(s->rows.begin() + index, std::move(r));
        return index;
    }
    case LVM_SETITEMA:
    case LVM_GETITEMA: {
        auto* item = reinterpret_cast<LVITEM*>(l);
        if (!validRow(static_cast<WPARAM>(item->iItem)))
            return 0;
        Row& r = s->rows[item->iItem];
        // Cells are added on demand, on reading as well as on writing, so the accesses below stay
        // in range. A negative iSubItem counts as 0.
        if (r.cells.size() <= static_cast<size_t>(std::max(0, item->iSubItem)))
            r.cells.resize(item->iSubItem + 1);
        if (msg == LVM_GETITEMA) {
            if (item->mask & LVIF_TEXT)
                item->text = r.cells[std::max(0, item->iSubItem)];
            if (item->mask & LVIF_PARAM)
                item->lParam = r.param;
            if (item->mask & LVIF_STATE)
                item->state = r.state & item->stateMask;
            return 1;
        }
        if (item->mask & LVIF_TEXT)
            r.cells[std::max(0, item->iSubItem)] = item->text;
        if (item->mask & LVIF_PARAM)
            r.param = item->lParam;
        // Done last, because this may notify the owner, who can change the rows and leave r
        // dangling.
        if (item->mask & LVIF_STATE)
            listChangeState(h, *s, item->iItem, item->state, item->stateMask);
        return 1;
    }
    case LVM_SETITEMTEXTA:
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEM*>(l);
        if (!validRow(w) || item->iSubItem < 0)
            return 0;
        // Unlike LVM_SETITEMA, a negative subitem has been refused above rather than taken as 0.
        // Reading returns the length of the text, so an empty cell gives 0 just as an invalid row
        // does.
        Row& r = s->rows[w];
        if (r.cells.size() <= static_cast<size_t>(item->iSubItem))
            r.cells.resize(item->iSubItem + 1);
        if (msg == LVM_GETITEMTEXTA) {
            item->text = r.cells[item->iSubItem];
            return static_cast<LRESULT>(item->text.size());
        }
        r.cells[item->iSubItem] = item->text;
        return 1;
    }
    case LVM_DELETEITEM: {
        if (!validRow(w))
            return 0;
        // The owner is told while the row still exists, with its lParam, so it can free the data
        // attached to it. Only then is the row erased, and view() pulls the scrolling back if it
        // now lies past the end.
        NMLISTVIEW nm;
        nm.hdr.code = LVN_DELETEITEM;
        nm.iItem = static_cast<int>(w);
        nm.lParam = s->rows[w].param;
        notify(h, nm.hdr);
        s->rows.erase(s->rows.begin() + static_cast<std::ptrdiff_t>(w));
        view();
        return 1;
    }
    case LVM_DELETEALLITEMS:
        // Deleting from the end avoids shifting the remaining rows, and sending each deletion as a
        // message gives every row its LVN_DELETEITEM.
        while (!s->rows.empty())
            listViewProc(h, LVM_DELETEITEM, s->rows.size() - 1, 0);
        return 1;
    case LVM_GETNEXTITEM: {
        // The search begins after the given row, so -1 starts at row 0.
        int start = static_cast<int>(static_cast<std::intptr_t>(w));
        // All requested bits must be set in a row. If neither flag is asked for, want is 0 and the
        // very next row matches.
        UINT want = static_cast<UINT>(l) & (LVNI_FOCUSED | LVNI_SELECTED);
        for (int i = start + 1; i < count; ++i)
            if ((s->rows[i].state & want) == want)
                return i;
        return -1;
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        int row = static_cast<int>(static_cast<std::intptr_t>(w));
        // Row -1 applies the change to all rows and skips the single-selection and single-focus
        // rules below.
        if (row == -1) {
            for (int i = 0; i < count; ++i)
                listChangeState(h, *s, i, item->state, item->stateMask);
            return 1;
        }
        if (!validRow(w))
            return 0;
        // In a single-selection list the other rows lose the selection before this one gains it,
        // so the owner does not hear of two selected rows in between. The focus is handled the
        // same way below, whatever the style.
        if ((item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED) &&
            (styleOf(h) & LVS_SINGLESEL))
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_SELECTED);
        if ((item->stateMask & LVIS_FOCUSED) && (item->state & LVIS_FOCUSED))
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_FOCUSED);
        listChangeState(h, *s, row, item->state, item->stateMask);
        return 1;
    }
    case LVM_GETITEMSTATE:
        return validRow(w) ? static_cast<LRESULT>(s->rows[w].state & static_cast<UINT>(l)) : 0;
    case LVM_GETITEMRECT: {
        if (!validRow(w))
            return 0;
        auto* r = reinterpret_cast<RECT*>(l);
        int top = rowTop(static_cast<int>(w));
        // The wanted part comes in through the rectangle's left member, read here before the
        // answer replaces it. LVIR_LABEL ends at the first column; any other code gives the full
        // row.
        int right = r->left == LVIR_LABEL ? columnLeft(1) : columnLeft(static_cast<int>(s->columns.size()));
        *r = RECT{columnLeft(0), top, right, top + rowH};
        return 1;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
        return hitTest(*reinterpret_cast<LVHITTESTINFO*>(l));
    case LVM_ENSUREVISIBLE:
        if (!validRow(w))
            return 0;
        showRow(*s, view(), static_cast<int>(w));
        return 1;
    case LVM_GETTOPINDEX:
        return s->top;
    case LVM_REDRAWITEMS:
        return 1;
    case WM_VSCROLL:
    case WM_HSCROLL:
        scrollRows(*s, v, msg == WM_VSCROLL, LOWORD(w), HIWORD(w));
        return 0;
    case WM_MOUSEWHEEL:
        wheelRows(h, *s, v, w);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // A true result means a scroll bar drag used the message; otherwise it gets the common
        // handling.
        if (dragRowBars(h, *s, v, msg, pt))
            return 0;
        return commonProc(h, s.get(), msg, w, l);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        // Read before setFocus, which would make it true for every click. It keeps the click that
        // merely brings the focus to the list from opening the label editor.
        bool hadFocus = getFocus() == h;
        setFocus(h);
        if (msg == WM_LBUTTONDOWN && pressRowBars(h, *s, v, pt))
            return 0;
        LVHITTESTINFO info;
        info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int row = hitTest(info);
        // Also read before the state changes, since the click itself gives the row the focus.
        bool wasFocused = row >= 0 && (s->rows[row].state & LVIS_FOCUSED);
        // A click beside the rows leaves the selection as it is, but the owner still gets the
        // notification, with iItem -1.
        if (row >= 0) {
            LVITEM item;
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_SELECTED);
            listViewProc(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        NMLISTVIEW nm;
        nm.hdr.code = msg == WM_LBUTTONDOWN ? NM_CLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RCLICK;
        nm.iItem = row;
        nm.iSubItem = info.iSubItem;
        nm.ptAction = info.pt;
        // The owner may do anything here, even destroy the list, which is why isWindow is asked
        // before the label is edited.
        notify(h, nm.hdr);
        // A second click on the focused row edits its label.
        if (msg == WM_LBUTTONDOWN && hadFocus && wasFocused && (styleOf(h) & LVS_EDITLABELS) && isWindow(h))
            listViewProc(h, LVM_EDITLABELA, static_cast<WPARAM>(row), 0);
        return 0;
    }
    case WM_KEYDOWN: {
        // Yields -1 when no row has the focus, and rowForKey is given that value as the current
        // row.
        int cur =
            static_cast<int>(listViewBaseProc(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        int next = rowForKey(v, cur, static_cast<UINT>(w));
        if (next >= 0) {
            selectRow(next);
            listViewBaseProc(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), 0);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
        NMHDR nm;
        nm.code = NM_SETFOCUS;
        notify(h, nm);
        return 0;
    }
    case WM_KILLFOCUS: {
        NMHDR nm;
        nm.code = NM_KILLFOCUS;
        notify(h, nm);
        return 0;
    }
    case WM_DESTROY:
        // The editor is a child window and goes with the list, so it is just forgotten here; the
        // owner gets no LVN_ENDLABELEDITA.
        s->labelEditor = 0;
        // Rows go with their notifications, so owners free their item data.
        while (!s->rows.empty())
            listViewProc(h, LVM_DELETEITEM, s->rows.size() - 1, 0);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

LRESULT headerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT)
        return 0; // painted by its list
    return commonProc(h, stateOf(h).get(), msg, w, l);
}

// Lays out header, rows and scroll bars inside the border. It leaves the scroll position alone, so
// callers that use s.top or s.left clamp them with clampRows first.
RowView listViewRows(HWND h, const State& s) {
    RECT c = getClientRect(h);
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    // The right and bottom edges are kept from falling below the left and top ones in a tiny
    // window: with a border of 1 and a client width of 1, right becomes 1 instead of 0.
    RECT area{border, border, std::max(border, c.right - border), std::max(border, c.bottom - border)};
    int width = 0;
    for (const Column& col : s.columns)
        width += col.width;
    return rowView(area, headerHeight(h), rowHeight(h), static_cast<int>(s.rows.size()), width, true, true);
}

// Draws the whole control, header included, from the same layout the messages use, so what is seen
// and what is hit agree.
void paintListView(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    dc.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
    RowView v = listViewRows(h, s);
    clampRows(s, v);
    int headH = headerHeight(h), rowH = rowHeight(h);
    // Saved so that both clips set below can be dropped before the scroll bars and the frame are
    // drawn.
    int saved = dc.SaveDC();
    dc.IntersectClipRect(v.bars.view.left, v.bars.view.top, v.bars.view.right, v.bars.view.bottom);
    dc.SetBkMode(TRANSPARENT);
    // The header starts at the same scrolled position as the cells and so moves sideways with
    // them, while its y stays fixed when rows scroll.
    int x = v.rows.left - s.left;
    for (const Column& col : s.columns) {
        RECT r{x, border, x + col.width, border + headH};
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        raisedFrame(dc, r, false);
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        RECT t{r.left + 4, r.top, r.right - 2, r.bottom};
        dc.DrawText(col.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        x += col.width;
    }
    // After the loop x is the right edge of the last column. The rest of the header strip is
    // filled here, and the selection bar below ends at the same x.
    if (x < v.bars.view.right)
        dc.FillSolidRect(RECT{x, border, v.bars.view.right, border + headH}, GetSysColor(COLOR_BTNFACE));
    // Narrows the clip to the rows, so text cannot run over the header and a partly visible last
    // row is cut off.
    dc.IntersectClipRect(v.rows.left, v.rows.top, v.rows.right, v.rows.bottom);
    for (int row = s.top; row < static_cast<int>(s.rows.size()); ++row) {
        int y = v.rows.top + (row - s.top) * rowH;
        // A row that starts inside the area is still drawn: with a height of 100 and rows of 18,
        // the one at offset 90 is painted and the one at 108 ends the loop.
        if (y >= v.rows.bottom)
            break;
        const Row& r = s.rows[row];
        bool selected = r.state & LVIS_SELECTED;
        if (selected)
            dc.FillSolidRect(RECT{v.rows.left - s.left, y, x, y + rowH}, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        int cx = v.rows.left - s.left;
        for (size_t col = 0; col < s.columns.size(); ++col) {
            // The same insets as in the header, 4 on the left and 2 on the right, line the texts
            // up with their titles. DT_NOPREFIX below makes an ampersand in the data show as
            // typed.
            RECT t{cx + 4, y, cx + s.columns[col].width - 2, y + rowH};
            if (col < r.cells.size())
                dc.DrawText(r.cells[col], t,
                            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            cx += s.columns[col].width;
        }
    }
    dc.RestoreDC(saved);
    paintRowBars(dc, s, v);
    if (border)
        sunkenFrame(dc, c);
}

// Lets other code find the area of the rows, without header, border and scroll bars; a window
// without list state gives an empty rectangle.
RECT listViewRowsRect(HWND h) {
    auto s = stateOf(h);
    return s ? listViewRows(h, *s).rows : RECT{};
}

} // namespace plat::stdctl
