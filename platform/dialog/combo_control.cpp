// The "ComboBox" class (also "ComboBoxEx32"): an edit field or a fixed text over a drop-down list.
#include "platform/dialog/standard_control.h"

#include <algorithm>
#include <optional>

namespace plat::stdctl {

namespace {

// The dropped list's box on the screen, below the box: as wide as the box or its dropped width, as
// many rows high as there are items, at most the visible count (the rest scrolls), in a frame of a pixel.
RECT droppedRect(HWND h, const State& s) {
    const RECT r = windowRectOnScreen(h);
    // An empty list still gets one row, and the inner max keeps the clamp's upper bound from
    // falling below its lower one. With 40 items, a visible count of 30 and text 14 high, the box
    // is 30 * 16 + 2 = 482 pixels high.
    const int rows = std::clamp(static_cast<int>(s.items.size()), 1, std::max(1, s.minVisible));
    return RECT{r.left, r.bottom, r.left + std::max(s.droppedWidth, static_cast<int>(r.right - r.left)),
                r.bottom + rows * (textHeight(h) + 2) + 2};
}

// The dropped list's rows and bar, in the list's box.
RowView droppedView(HWND h, const State& s) {
    const RECT d = droppedRect(h, s);
    // In the list's own coordinates, not the screen's, and one pixel smaller on each side to leave
    // room for the frame that paintDroppedList draws.
    const RECT area{1, 1, d.right - d.left - 1, d.bottom - d.top - 1};
    return rowView(area, 0, textHeight(h) + 2, static_cast<int>(s.items.size()), 0, true, false);
}

void comboShowDrop(HWND h, State& s, bool show) {
    // Asking for the state the list is already in sends no notification.
    if (show == s.dropped)
        return;
    if (show) {
        // The parent hears of the opening first, so that it can fill the list in its handler; the
        // item search and the row layout below then work on the new contents.
        notifyCommand(h, CBN_DROPDOWN);
        s.dropped = true;
        // The opening list shows the item the edit field holds.
        if ((styleOf(h) & 3) != CBS_DROPDOWNLIST) {
            std::string text = getWindowText(h);
            // Looks for the item from the start without asking for an exact match. An empty field
            // is not searched for and leaves no item selected.
            s.cur = text.empty() ? -1 : findItem(s, -1, text.c_str(), false);
        }
        RowView v = droppedView(h, s);
        clampRows(s, v);
        showRow(s, v, s.cur);
    } else {
        // Cleared before the notification, so a handler that asks with CB_GETDROPPEDSTATE finds
        // the list closed.
        s.dropped = false;
        notifyCommand(h, CBN_CLOSEUP);
    }
}

// Makes an item current, copies its text to the field and marks all of that text. An index outside
// the list clears both selection and text. It sends no CBN_SELCHANGE: selections made by message
// stay silent, and the key handler sends the notification itself.
void comboSelect(HWND h, State& s, int index) {
    s.cur = index >= 0 && index < static_cast<int>(s.items.size()) ? index : -1;
    setWindowText(h, s.cur >= 0 ? s.items[s.cur].text : std::string());
    s.selStart = 0;
    s.selEnd = static_cast<int>(getWindowText(h).size());
    showRow(s, droppedView(h, s), s.cur);
}

} // namespace

LRESULT comboProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    bool sorted = styleOf(h) & CBS_SORT;
    // The type is a number in the two low bits, not a flag: CBS_DROPDOWNLIST is 3 and shares a bit
    // with CBS_DROPDOWN, which is 2, so both bits have to be compared.
    bool dropList = (styleOf(h) & 3) == CBS_DROPDOWNLIST;
    // Counted once at the start of the message; code that changes the list must not rely on count
    // or valid afterwards.
    int count = static_cast<int>(s->items.size());
    // An index of -1 arrives as a huge unsigned number; the signed cast makes it negative again,
    // so it is refused.
    auto valid = [&](WPARAM i) { return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count; };
    switch (msg) {
    case WM_SETTEXT:
        if (dropList) {
            // A fixed-text combo can show nothing but one of its items: the text must match one
            // exactly, or the call fails and the selection stays as it was.
            int i = findItem(*s, -1, reinterpret_cast<const char*>(l), true);
            if (i < 0)
                return CB_ERR;
            comboSelect(h, *s, i);
            return 1;
        }
        setWindowText(h, l ? reinterpret_cast<const char*>(l) : "");
        s->selStart = s->selEnd = 0;
        return 1;
    case CB_ADDSTRING:
        return insertItem(*s, -1, l ? reinterpret_cast<const char*>(l) : "", sorted);
    case CB_INSERTSTRING:
        // The caller's position is honoured even with CBS_SORT, hence false for sorted.
        return insertItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                          l ? reinterpret_cast<const char*>(l) : "", false);
    case CB_DELETESTRING:
        return deleteItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)));
    case CB_RESETCONTENT:
        s->items.clear();
        s->cur = -1;
        // An editable field keeps what was typed; a fixed text has no meaning once its item is
        // gone.
        if (dropList)
            setWindowText(h, "");
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s->cur;
    case CB_SETCURSEL:
        // Passing -1 is the way to clear the selection, and that call also answers CB_ERR.
        comboSelect(h, *s, valid(w) ? static_cast<int>(w) : -1);
        return valid(w) ? static_cast<LRESULT>(w) : CB_ERR;
    case CB_GETLBTEXT:
        return valid(w) ? copyText(s->items[w].text, l) : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid(w) ? static_cast<LRESULT>(s->items[w].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
        return valid(w) ? static_cast<LRESULT>(s->items[w].data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(w))
            return CB_ERR;
        s->items[w].data = static_cast<std::uintptr_t>(l);
        return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)), reinterpret_cast<const char*>(l),
                        msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                         reinterpret_cast<const char*>(l), false);
        if (i >= 0)
            comboSelect(h, *s, i);
        return i;
    }
    case CB_GETEDITSEL:
        if (w)
            *reinterpret_cast<std::uint32_t*>(w) = static_cast<std::uint32_t>(s->selStart);
        if (l)
            *reinterpret_cast<std::uint32_t*>(l) = static_cast<std::uint32_t>(s->selEnd);
        // The return value has 16 bits for each position, while the two pointers receive them in
        // full.
        return MAKELPARAM(s->selStart, s->selEnd);
    case CB_SETEDITSEL: {
        if (dropList)
            return CB_ERR;
        int length = static_cast<int>(getWindowText(h).size());
        int a = GET_X_LPARAM(l), b = GET_Y_LPARAM(l);
        // A negative end means the end of the text; a negative start puts the caret there with
        // nothing marked. For "hello", (1, -1) marks 1 to 5 and (-1, 0) gives 5 to 5.
        s->selStart = a < 0 ? length : std::min(a, length);
        s->selEnd = b < 0 ? length : std::min(b, length);
        if (a < 0)
            s->selStart = s->selEnd = length;
        return 1;
    }
    case CB_LIMITTEXT:
        s->limit = static_cast<int>(w);
        return 1;
    case CB_SHOWDROPDOWN:
        comboShowDrop(h, *s, w != 0);
        return 1;
    case CB_GETDROPPEDSTATE:
        return s->dropped;
    case CB_GETDROPPEDWIDTH: {
        RECT r = getClientRect(h);
        return std::max(s->droppedWidth, static_cast<int>(r.right));
    }
    case CB_SETDROPPEDWIDTH:
        s->droppedWidth = static_cast<int>(w);
        return s->droppedWidth;
    case CB_GETITEMHEIGHT:
        return textHeight(h) + 2;
    case CB_GETTOPINDEX:
        return s->top;
    case CB_SETTOPINDEX:
        if (!valid(w))
            return CB_ERR;
        s->top = static_cast<int>(w);
        clampRows(*s, droppedView(h, *s));
        return 0;
    case CB_GETMINVISIBLE:
        return s->minVisible;
    case CB_SETMINVISIBLE:
        if (static_cast<std::intptr_t>(w) < 1)
            return 0;
        s->minVisible = static_cast<int>(w);
        clampRows(*s, droppedView(h, *s));
        return 1;
    case WM_MOUSEWHEEL:
        // The wheel scrolls the open list and leaves a closed combo's selection alone.
        if (s->dropped)
            wheelRows(h, *s, droppedView(h, *s), w);
        return 0;
    case WM_VSCROLL:
        if (s->dropped)
            scrollRows(*s, droppedView(h, *s), true, LOWORD(w), HIWORD(w));
        return 0;
    case CB_GETDROPPEDCONTROLRECT:
        *reinterpret_cast<RECT*>(l) = droppedRect(h, *s);
        return 1;
    case WM_CHAR:
        if (!dropList)
            editChar(h, *s, static_cast<unsigned char>(w));
        return 0;
    case WM_KEYDOWN: {
        UINT vk = static_cast<UINT>(w);
        if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && false)) {
            comboShowDrop(h, *s, !s->dropped);
            return 0;
        }
        // Home and End move through the list when the text is fixed; otherwise they go to editKey
        // for the caret. The page keys move through the list in both cases.
        bool paging = vk == VK_PRIOR || vk == VK_NEXT || ((vk == VK_HOME || vk == VK_END) && dropList);
        if (vk == VK_DOWN || vk == VK_UP || paging) {
            // The selection moves through the list, which keeps it in view when it is dropped.
            int next = rowForKey(droppedView(h, *s), s->cur, vk);
            // At either end of the list the row does not change, and then the parent gets no
            // CBN_SELCHANGE. The selection is made before the notification, so the handler reads
            // the new item.
            if (next >= 0 && next < count && next != s->cur) {
                comboSelect(h, *s, next);
                notifyCommand(h, CBN_SELCHANGE);
            }
            return 0;
        }
        if (s->dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
            // The outcome is reported first and CBN_CLOSEUP follows from comboShowDrop.
            notifyCommand(h, vk == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
            comboShowDrop(h, *s, false);
            return 0;
        }
        if (!dropList)
            editKey(h, *s, vk);
        return 0;
    }
    case WM_GETDLGCODE:
        // While the list is open the combo asks for all keys, so that Enter and Escape close the
        // list instead of working the dialog's default and cancel buttons.
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
        setFocus(h);
        comboShowDrop(h, *s, !s->dropped);
        return 0;
    case WM_SETFOCUS:
        notifyCommand(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus closes the list as a cancel, and the parent hears of that before
        // CBN_KILLFOCUS.
        if (s->dropped) {
            notifyCommand(h, CBN_SELENDCANCEL);
            comboShowDrop(h, *s, false);
        }
        notifyCommand(h, CBN_KILLFOCUS);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

void paintCombo(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    int button = getSystemMetrics(SM_CXVSCROLL);
    dc.FillSolidRect(c, isWindowEnabled(h) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    sunkenFrame(dc, c);
    RECT b{c.right - 2 - button, c.top + 2, c.right - 2, c.bottom - 2};
    dc.FillSolidRect(b, GetSysColor(COLOR_BTNFACE));
    raisedFrame(dc, b, s.dropped);
    paintArrow(dc, b, ArrowPoints::down, GetSysColor(COLOR_BTNTEXT));
    RECT t{c.left + 4, c.top + 2, b.left - 1, c.bottom - 2};
    // With a fixed text there is no caret, so the highlighted bar is what shows the focus.
    if ((styleOf(h) & 3) == CBS_DROPDOWNLIST && getFocus() == h) {
        dc.FillSolidRect(RECT{t.left - 1, t.top + 1, t.right, t.bottom - 1}, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc.DrawText(getWindowText(h), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        paintEditText(h, dc, t, getWindowText(h));
    }
}

std::optional<RECT> droppedListRect(HWND h) {
    const auto s = stateOf(h);
    // The state type is shared by all the control classes, so the class name is tested too;
    // withState stored it in lower case. The rectangle is in screen coordinates.
    if (!s || !s->dropped || (s->cls != "combobox" && s->cls != "comboboxex32"))
        return std::nullopt;
    return droppedRect(h, *s);
}

void paintDroppedList(HWND h, CDC& dc) {
    const auto s = stateOf(h);
    if (!s || !s->dropped)
        return;
    const RECT d = droppedRect(h, *s);
    // The caller's DC has its origin at the list's top left corner, not at the combo's.
    const RECT box{0, 0, d.right - d.left, d.bottom - d.top};
    dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
    dc.SelectObject(windowFont(h));
    const RowView v = droppedView(h, *s);
    // Items may have been removed since the list was opened, so the top row is brought back into
    // range before painting.
    clampRows(*s, v);
    paintRows(dc, *s, v);
    dc.FrameRect(box, CBrush(RGB(0, 0, 0)));
}

} // namespace plat::stdctl
