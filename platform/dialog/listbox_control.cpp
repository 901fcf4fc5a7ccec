// The "ListBox" class, and the list items that the combo boxes share.
#include "platform/dialog/standard_control.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace plat::stdctl {

namespace {

// The rows and bars of a list box: a bar shows only where the style allows it.
RowView listBoxView(HWND h, const State& s) {
    RECT c = getClientRect(h);
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    // The max calls keep the area from turning inside out when the window is smaller than its
    // border.
    RECT area{border, border, std::max(border, c.right - border), std::max(border, c.bottom - border)};
    return rowView(area, 0, textHeight(h), static_cast<int>(s.items.size()), s.horizontalExtent,
                   styleOf(h) & WS_VSCROLL, styleOf(h) & WS_HSCROLL);
}

} // namespace

// Paints from row s.top down to the bottom of the view, then the bars. The caller clamps the
// scroll position first, as paintListBox does.
void paintRows(CDC& dc, State& s, const RowView& v) {
    int itemHeight = v.rowHeight;
    int saved = dc.SaveDC();
    dc.IntersectClipRect(v.rows.left, v.rows.top, v.rows.right, v.rows.bottom);
    dc.SetBkMode(TRANSPARENT);
    // With horizontal scrolling a row may reach past the view, and its highlight must cover that
    // too: rows.left 1, s.left 30 and a content width of 200 give 171, against a view that ends at
    // 100.
    int right = std::max(v.rows.right, v.rows.left - s.left + v.contentWidth);
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        int y = v.rows.top + (i - s.top) * itemHeight;
        if (y >= v.rows.bottom)
            break;
        RECT r{v.rows.left - s.left, y, right, y + itemHeight};
        bool selected = i == s.cur;
        if (selected)
            dc.FillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        RECT t{r.left + 2, r.top, r.right, r.bottom};
        dc.DrawText(s.items[i].text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The clip to the rows ends here, since it would cut off anything the bars paint outside them.
    dc.RestoreDC(saved);
    paintRowBars(dc, s, v);
}

// Gives the index of the new row, or -1 for an index past the end. A negative index appends; with
// `sorted` the index is ignored and the row goes before the first text that is greater without
// regard to case, so equal texts stay in the order they came.
int insertItem(State& s, int index, std::string text, bool sorted) {
    if (sorted) {
        index = 0;
        while (index < static_cast<int>(s.items.size()) &&
               strcasecmp(s.items[index].text.c_str(), text.c_str()) <= 0)
            ++index;
    } else if (index < 0 || index > static_cast<int>(s.items.size())) {
        if (index >= 0)
            return -1;
        index = static_cast<int>(s.items.size());
    }
    s.items.insert(s.items.begin() + index, Item{std::move(text), 0});
    // The selection stays with its row: with row 2 selected, an insertion at 2 makes it 3. No
    // selection (-1) is below any index and stays.
    if (s.cur >= index)
        ++s.cur;
    return index;
}

// Gives the number of rows left, or -1 for a bad index. Deleting the selected row leaves no
// selection; deleting one above it moves the selection up with its row.
int deleteItem(State& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.items.size()))
        return -1;
    s.items.erase(s.items.begin() + index);
    if (s.cur == index)
        s.cur = -1;
    else if (s.cur > index)
        --s.cur;
    // Deleting the last row pulls the caret back to the new last one, or to -1 when the list is
    // empty.
    if (s.caret >= static_cast<int>(s.items.size()))
        s.caret = static_cast<int>(s.items.size()) - 1;
    return static_cast<int>(s.items.size());
}

// Looks at the rows after `after`, wraps round and ends with `after` itself: with 4 rows and after
// = 2 the order is 3, 0, 1, 2. An index out of range starts at row 0.
int findItem(const State& s, int after, const char* text, bool exact) {
    int n = static_cast<int>(s.items.size());
    if (!text || n == 0)
        return -1;
    int start = after < -1 || after >= n ? -1 : after;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (exact ? text::equalsAsciiNoCase(s.items[i].text, text)
                  : text::startsWithAsciiNoCase(s.items[i].text, text))
            return i;
    }
    return -1;
}

// The buffer must hold the text and its terminating zero; the length returned leaves the zero out.
// Without a buffer only the length is given.
LRESULT copyText(const std::string& text, LPARAM buffer) {
    if (buffer)
        std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

LRESULT listBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    bool sorted = styleOf(h) & LBS_SORT;
    int count = static_cast<int>(s->items.size());
    // The signed cast makes a WPARAM of -1 negative, so it is refused. `count` dates from the
    // start of the message, so the test holds only until rows are added or removed.
    auto valid = [&](WPARAM i) { return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count; };
    int itemHeight = textHeight(h);
    // Rows added or removed may leave the first row shown past the end.
    auto view = [&] {
        RowView v = listBoxView(h, *s);
        clampRows(*s, v);
        return v;
    };
    // The user's way to select, by click or key. `changed` is worked out before s->cur is
    // overwritten; `always` lets a click on the row already selected notify the parent again,
    // while a key must move the selection to do so.
    auto select = [&](int index, bool always) {
        bool changed = always || index != s->cur;
        s->cur = s->caret = index;
        showRow(*s, view(), index);
        if (changed && (styleOf(h) & LBS_NOTIFY))
            notifyCommand(h, LBN_SELCHANGE);
    };
    POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (msg) {
    case LB_ADDSTRING:
        return insertItem(*s, -1, l ? reinterpret_cast<const char*>(l) : "", sorted);
    case LB_INSERTSTRING:
        // The row goes where the caller says even in a sorted list; an index of -1 appends.
        return insertItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                          l ? reinterpret_cast<const char*>(l) : "", false);
    case LB_DELETESTRING: {
        LRESULT r = deleteItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)));
        // Called for its clamping alone; the returned view is not needed.
        view();
        return r;
    }
    case LB_RESETCONTENT:
        s->items.clear();
        s->cur = s->caret = -1;
        s->top = s->left = 0;
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return s->cur;
    case LB_SETCURSEL:
        // An index that is not valid, such as -1, clears the selection and answers LB_ERR. The
        // parent gets no LBN_SELCHANGE, because the choice is the program's and does not go
        // through `select`.
        s->cur = valid(w) ? static_cast<int>(w) : -1;
        if (s->cur >= 0) {
            s->caret = s->cur;
            // The program's choice comes into view, as the user's would.
            showRow(*s, view(), s->cur);
        }
        return valid(w) ? static_cast<LRESULT>(w) : LB_ERR;
    case LB_GETSEL:
        return valid(w) ? static_cast<int>(w) == s->cur : LB_ERR;
    case LB_GETTEXT:
        return valid(w) ? copyText(s->items[w].text, l) : LB_ERR;
    case LB_GETTEXTLEN:
        return valid(w) ? static_cast<LRESULT>(s->items[w].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
        return valid(w) ? static_cast<LRESULT>(s->items[w].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(w))
            return LB_ERR;
        s->items[w].data = static_cast<std::uintptr_t>(l);
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)), reinterpret_cast<const char*>(l),
                        msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                         reinterpret_cast<const char*>(l), false);
        if (i >= 0) {
            s->cur = s->caret = i;
            showRow(*s, view(), i);
        }
        return i;
    }
    case LB_GETTOPINDEX:
        // Clamps first, so the answer is the row that painting would start with.
        view();
        return s->top;
    case LB_SETTOPINDEX:
        if (!valid(w))
            return LB_ERR;
        s->top = static_cast<int>(w);
        view();
        return 0;
    case LB_SETCARETINDEX:
        if (!valid(w))
            return LB_ERR;
        s->caret = static_cast<int>(w);
        showRow(*s, view(), s->caret);
        return 0;
    case LB_GETCARETINDEX:
        return s->caret;
    case LB_GETITEMHEIGHT:
        return itemHeight;
    case LB_SETHORIZONTALEXTENT:
        s->horizontalExtent = std::max(0, static_cast<int>(w));
        view();
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return s->horizontalExtent;
    case LB_GETITEMRECT: {
        if (!valid(w))
            return LB_ERR;
        RowView v = view();
        // A row above the first one shown gets a rectangle above the view: row 1 with top 3 and a
        // height of 16 starts 32 pixels above rows.top.
        int y = v.rows.top + (static_cast<int>(w) - s->top) * itemHeight;
        *reinterpret_cast<RECT*>(l) = RECT{v.rows.left, y, v.rows.right, y + itemHeight};
        return 0;
    }
    // The low word is the nearest row and the high word is 1 when the point is on none. With
    // rows.top 1, a height of 16 and top 3, y = 40 gives 39 / 16 = 2 and so row 5. An empty list
    // answers row 0, outside.
    case LB_ITEMFROMPOINT: {
        RowView v = view();
        int y = pt.y - v.rows.top;
        int index = y < 0 ? s->top : s->top + y / itemHeight;
        bool outside =
            y < 0 || pt.y >= v.rows.bottom || pt.x < v.rows.left || pt.x >= v.rows.right || index >= count;
        index = std::clamp(index, 0, std::max(0, count - 1));
        return MAKELPARAM(index, outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
        setFocus(h);
        // The bars see the press before the rows, so a press they take selects nothing.
        if (pressRowBars(h, *s, view(), pt))
            return 0;
        LRESULT hit = listBoxProc(h, LB_ITEMFROMPOINT, 0, l);
        if (HIWORD(static_cast<std::uintptr_t>(hit)) == 0 && count > 0)
            select(LOWORD(static_cast<std::uintptr_t>(hit)), true);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        dragRowBars(h, *s, view(), msg, pt);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        scrollRows(*s, view(), msg == WM_VSCROLL, LOWORD(w), HIWORD(w));
        return 0;
    case WM_MOUSEWHEEL:
        wheelRows(h, *s, view(), w);
        return 0;
    case WM_KEYDOWN: {
        int next = rowForKey(view(), s->cur, static_cast<UINT>(w));
        // A negative row means that the key moves nothing.
        if (next >= 0)
            select(next, false);
        return 0;
    }
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        if (styleOf(h) & LBS_NOTIFY)
            notifyCommand(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (styleOf(h) & LBS_NOTIFY)
            notifyCommand(h, LBN_KILLFOCUS);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

void paintListBox(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    dc.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    RowView v = listBoxView(h, s);
    clampRows(s, v);
    paintRows(dc, s, v);
    // The frame comes last, so that the background and the rows cannot cover it.
    if (border)
        dc.FrameRect(c, CBrush(RGB(0, 0, 0)));
}

} // namespace plat::stdctl
