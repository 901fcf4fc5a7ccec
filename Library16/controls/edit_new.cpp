/*
 * Filters the keys typed into an edit field, draws a picture button and runs a popup that takes
 * over a list box. The edit field and the popup report by rewriting a message, or by building one
 * on the stack and handing it straight to PreTranslateMessage, so it is handled before the call
 * returns; the button posts its command instead. The popup needs Create before Attach, and Close
 * takes down the list box's window, then its own, and last drops the link to the owner.
 */
#include "Library16/controls/edit_new.h"

#include <cstring>

namespace lib16 {

// --- CEditNew --------------------------------------------------------------------------

bool CEditNew::accepts(int m, unsigned char c) {
    // Judges one character without looking at the text; the length limit and the second decimal
    // point are checked in PreTranslateMessage.
    auto digit = [&] { return c >= '0' && c <= '9'; };
    auto letter = [&] { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Backspace also arrives as WM_CHAR, so without this the strict modes could not delete.
    if (c == VK_BACK)
        return true;
    switch (m) {
    case 0:
        return true;
    case 1:
        return digit();
    case 2:
        return digit() || c == '.' || c == ',';
    case 3:
        return digit() || c == '-';
    case 4:
        return digit() || c == '-' || c == '.' || c == ',';
    case 5:
        return digit() || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    case 6:
        return digit() || c == 'U' || c == 'u';
    case 7:
        return letter();
    case 8:
        // strchr also finds the closing null of the string, so a zero character has to be let
        // through separately.
        return !std::strchr("\"'*,/:<=>?\\|", c) || c == 0;
    case 9:
        return letter() || digit() || c == '-';
    default:
        return true;
    }
}

BOOL CEditNew::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        UINT key = static_cast<UINT>(msg->wParam);
        if (key == VK_TAB && notifications) {
            // The message goes on up the chain as the notification.
            msg->message = tabGoesOn ? WM_EDIT_TAB : WM_EDIT_ESCAPE;
            return CEdit::PreTranslateMessage(msg);
        }
        // Return becomes its notification even when notifications is off, unlike Tab and Escape.
        if (key == VK_RETURN && msg->hwnd == m_hWnd) {
            msg->message = WM_EDIT_RETURN;
            return CEdit::PreTranslateMessage(msg);
        }
        if (key == VK_ESCAPE && notifications) {
            msg->message = WM_EDIT_ESCAPE;
            return CEdit::PreTranslateMessage(msg);
        }
        if (key == VK_CONTROL)
            controlDown = true;
    } else if (msg->message == WM_KEYUP && msg->wParam == VK_CONTROL) {
        controlDown = false;
    } else if (msg->message == WM_CHAR && msg->hwnd == m_hWnd) {
        unsigned char c = static_cast<unsigned char>(msg->wParam);
        // Copy, paste and cut pass whatever the mode.
        if (controlDown && (c == 3 || c == 22 || c == 24))
            return CEdit::PreTranslateMessage(msg);
        int start = 0, end = 0;
        GetSel(start, end);
        CString text;
        GetWindowText(text);
        // A negative maxLength means no limit. A full field still takes a character while
        // something is selected, since that text is replaced.
        if (maxLength >= 0 && c != VK_BACK && static_cast<int>(text.size()) >= maxLength && start == end) {
            messageBeep(0xFFFFFFFFu);
            return TRUE;
        }
        if (!accepts(mode, c)) {
            messageBeep(0xFFFFFFFFu);
            return TRUE;
        }
        if ((mode == 2 || mode == 4) && c == ',')
            msg->wParam = c = '.';
        if ((mode == 2 || mode == 4) && c == '.' && text.find('.') != CString::npos) {
            // With 1.5 in the field and the caret at its end, start and end are both 3, so a
            // second point is refused. With all of it selected, 0 to 3, the point passes and
            // replaces the text.
            int length = static_cast<int>(text.size());
            if (std::min(start, end) != 0 || std::max(start, end) == length - 1) {
                messageBeep(0xFFFFFFFFu);
                return TRUE;
            }
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

void CEditNew::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    if (!notifications || !m_hWnd)
        return;
    CWnd* parent = GetParent();
    if (!parent)
        return;
    MSG msg;
    msg.hwnd = m_hWnd;
    msg.message = WM_EDIT_KILLFOCUS;
    msg.wParam = 0;
    msg.lParam = GetModify();
    POINT cursor = getCursorPos();
    parent->ScreenToClient(&cursor);
    msg.time = 0;
    // The point travels in the message as on the platform: x and y of the parent's client area.
    killFocusPoint = cursor;
    // A direct call, so the parent has dealt with the message before this returns; msg lives only
    // that long.
    parent->PreTranslateMessage(&msg);
}

// --- CButtonNew ------------------------------------------------------------------------

namespace {

// The combo box arrow as the system draws it: a black triangle on the button face.
void makeComboArrow(CBitmap& b) {
    b.CreateBitmap(16, 15, GetSysColor(COLOR_BTNFACE));
    CDC dc;
    dc.Attach(b);
    // Rows 6 to 9 are 7, 5, 3 and 1 pixels wide: for i = 0 the row runs from x 4 up to 11, for i =
    // 3 from 7 up to 8.
    for (int i = 0; i < 4; ++i)
        dc.FillSolidRect(RECT{4 + i, 6 + i, 11 - i, 7 + i}, RGB(0, 0, 0));
}

} // namespace

CButtonNew::~CButtonNew() {
    delete bitmap;
}

BOOL CButtonNew::Create(CWnd* parent, UINT bitmapId, const RECT& rect, UINT id) {
    // The new bitmap stays local until the window exists, so a failure on the way leaves the
    // button's present bitmap untouched.
    auto* b = new CBitmap;
    if (bitmapId == OBM_COMBO) {
        makeComboArrow(*b);
    } else if (ResourceHandle module = AfxGetResourceHandle()) {
        if (auto png = module->resource("BITMAP", bitmapId))
            b->LoadPng(*png);
    }
    if (b->isNull()) {
        delete b;
        return FALSE;
    }
    SIZE size = b->GetSize();
    if (!CButton::Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id)) {
        delete b;
        return FALSE;
    }
    delete bitmap;
    bitmap = b;
    bitmapWidth = size.cx;
    bitmapHeight = size.cy;
    return TRUE;
}

void CButtonNew::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || dis->CtlType != ODT_BUTTON || !bitmap)
        return;
    CDC& dc = *dis->hDC;
    const RECT& r = dis->rcItem;
    bool pressed = dis->itemState & ODS_SELECTED;
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    // The + 1 gives an odd spare pixel to the left: in a width of 20 a picture 15 wide starts at 3
    // and leaves 2 on the right.
    int x = (r.left + r.right - bitmapWidth + 1) / 2 + (pressed ? 1 : 0);
    int y = (r.top + r.bottom - bitmapHeight + 1) / 2 + (pressed ? 1 : 0);
    dc.DrawBitmap(*bitmap, x, y);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
    // Swapping light and dark makes the edge look sunken while the button is pressed.
    dc.Draw3dRect(r, pressed ? dark : light, pressed ? light : dark);
}

BOOL CButtonNew::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The click is replaced by a posted WM_COMMAND with only the control id in wParam, so the
    // parent acts on it after the present message has been handled.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        CWnd* parent = GetParent();
        if (parent)
            parent->PostMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()),
                                static_cast<LPARAM>(parent->m_hWnd));
        return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// --- CWndForward -----------------------------------------------------------------------

BOOL CWndForward::Create(CWnd* ownerList, bool allow, LPARAM param) {
    static const bool registered = [] {
        registerControlClasses();
        return registerClass(
            WNDCLASS{"VxForwardPopup", defWindowProc, 0x1000 | 0x0008}); // CS_BYTEALIGNCLIENT | CS_DBLCLKS
    }();
    (void)registered;
    allowDelete = allow;
    owner = ownerList;
    // The rectangle is empty because Attach gives the popup its place and size.
    if (!CreateEx(WS_EX_LEFT, "VxForwardPopup", "", WS_POPUP | WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, RECT{},
                  ownerList, 0, reinterpret_cast<void*>(param)))
        return FALSE;
    setActivePopup(m_hWnd);
    return TRUE;
}

void CWndForward::Attach(CListBox* list) {
    listBox = list;
    if (!list || !m_hWnd)
        return;
    // The popup takes the list box's place; the list box moves into it.
    RECT r;
    getWindowRect(list->m_hWnd, r);
    MoveWindow(r);
    list->MoveWindow(0, 0, r.right - r.left, r.bottom - r.top);
    setParent(list->m_hWnd, m_hWnd);
}

void CWndForward::Close() {
    if (listBox && listBox->m_hWnd)
        listBox->DestroyWindow();
    // Cleared before the popup's DestroyWindow, so that an OnActivate arriving during it does not
    // call Close again.
    listBox = nullptr;
    if (activePopup() == m_hWnd)
        setActivePopup(0);
    if (m_hWnd)
        DestroyWindow();
    if (owner)
        owner->RedrawWindow();
    owner = nullptr;
}

BOOL CWndForward::PreTranslateMessage(MSG* msg) {
    bool haveEntries = listBox && listBox->m_hWnd && listBox->GetCount() > 0;
    auto entryUnderPointer = [&]() -> int {
        if (!haveEntries)
            return -1;
        POINT p = getCursorPos();
        listBox->ScreenToClient(&p);
        BOOL outside = FALSE;
        UINT index = listBox->ItemFromPoint(CPoint(p), outside);
        return outside ? -1 : static_cast<int>(index);
    };
    switch (msg->message) {
    case WM_KEYDOWN:
        // Both keys only close the popup; a choice is reported by a mouse click alone.
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) {
            Close();
            return TRUE;
        }
        if (msg->wParam == VK_DELETE && allowDelete && haveEntries) {
            // The entry under the pointer goes before the selected one.
            int index = entryUnderPointer();
            if (index < 0)
                index = listBox->GetCurSel();
            if (index >= 0 && owner) {
                CString text;
                listBox->GetText(index, text);
                MSG ask;
                ask.hwnd = listBox->m_hWnd;
                ask.message = WM_POPUP_DELETE;
                // Points into the local text, so the owner can read it only during the call.
                ask.wParam = reinterpret_cast<WPARAM>(text.c_str());
                ask.lParam = index;
                if (owner->PreTranslateMessage(&ask)) {
                    listBox->DeleteString(static_cast<UINT>(index));
                    int count = listBox->GetCount();
                    // Deleting index 2 of three entries leaves a count of 2, so the selection
                    // falls back to 1; deleting the only entry gives -1, no selection.
                    listBox->SetCurSel(index < count ? index : count - 1);
                }
            }
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE: {
        int index = entryUnderPointer();
        if (index >= 0 && listBox->GetCurSel() != index) {
            listBox->SetCaretIndex(index);
            listBox->SetCurSel(index);
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (haveEntries) {
            int index = entryUnderPointer();
            // The owner hears of the choice before Close, while the list still has its entries and
            // owner is still set.
            if (owner && index >= 0) {
                MSG chosen;
                chosen.hwnd = m_hWnd;
                chosen.message = WM_POPUP_CHOSEN;
                chosen.lParam = index;
                owner->PreTranslateMessage(&chosen);
            }
            // A click beside the entries closes the popup too, without a choice.
            Close();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CWndForward::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    // State 0 is WA_INACTIVE: the popup closes when it loses activation, but only once a list box
    // is attached.
    if (state == 0 && owner && listBox)
        Close();
}

} // namespace lib16
