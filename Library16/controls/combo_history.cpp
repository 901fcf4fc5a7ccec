/*
 * Text entering the combo by typing, by call or from the store passes ToItem, which yields a
 * display text and a code, and insertDisplay then places it where CompareItems says. The item data
 * holds the entry order and the code together, so position on screen and age in the history stay
 * independent. Going back, GetCurrent and SaveHistory rebuild values from items with ToValue,
 * whose refusal marks an item as not usable as a value. The window messages at the end drive the
 * same calls: focus loss and Return commit text, Delete removes entries, and selection or edit
 * changes refresh the tooltip.
 */
#include "Library16/controls/combo_history.h"

#include <algorithm>
#include <strings.h>

namespace lib16 {

// Still set only if OnDestroy has not run since the tip was made; OnDestroy nulls the pointer, so
// the tip is not deleted twice.
comboHistory::~comboHistory() {
    delete toolTip;
}

bool comboHistory::ToItem(const CString& text, CString& display, int& code, int) {
    display = text;
    code = 0;
    return !text.empty();
}

bool comboHistory::ToValue(const CString& itemText, CString& value, int, int) {
    value = itemText;
    return !itemText.empty();
}

// The sort mode is the second byte of flags: 0x1F7 >> 8 gives 0x01, order by text ignoring case.
// Zero means "same item" to insertDisplay, so with neither sort flag, or with both, a second entry
// counts as a duplicate of the first.
int comboHistory::CompareItems(const CString& a, const CString& b, int, int, int orderA, int orderB) {
    switch ((flags >> 8) & 0xFF) {
    case 0x01:
        return strcasecmp(a.c_str(), b.c_str());
    case 0x02:
        return orderA < orderB ? -1 : orderA > orderB ? 1 : 0;
    default:
        return 0;
    }
}

int comboHistory::findExact(const CString& text) const {
    for (int i = 0; i < GetCount(); ++i)
        if (itemText(i) == text)
            return i;
    return -1;
}

bool comboHistory::insertDisplay(const CString& display, int code, bool select) {
    if (display.empty())
        return false;
    // The number is used up even when the text proves to be a duplicate, so orders can have gaps;
    // only their sequence matters.
    int order = nextOrder++;
    int at = -1;
    bool kept = false;
    // The scan stops at the first item that is not smaller, which is the right place only while
    // the list is already sorted by the same comparison.
    for (int i = 0; i < GetCount(); ++i) {
        int d = CompareItems(display, itemText(i), code, itemCode(i), order, itemOrder(i));
        if (d < 0) {
            at = InsertString(i, display.c_str());
            break;
        }
        // A duplicate leaves the old item untouched, with its text, code and original order; it
        // can still be selected below.
        if (d == 0) {
            at = i;
            kept = true;
            break;
        }
    }
    if (at < 0 && !kept)
        at = InsertString(-1, display.c_str());
    if (at < 0)
        return false;
    // Order goes into the high half and code into the low half: order 3 with code 0x0500 is stored
    // as 0x00030500. Both are cut to 16 bits, the widths itemOrder and itemCode read back.
    if (!kept)
        SetItemData(at, (static_cast<std::uintptr_t>(order & 0xFFFF) << 16) |
                            static_cast<std::uintptr_t>(code & 0xFFFF));
    if (select)
        SetCurSel(at); // also shows its text in the edit field
    return true;
}

bool comboHistory::AddItem(const CString& text, bool select) {
    CString display;
    int code = 0;
    if (!ToItem(text, display, code, 0))
        return false;
    return insertDisplay(display, code, select);
}

// Returns true only when the edit text was taken as an item. A selected item is already in the
// list, so then there is nothing to commit and the result is false.
bool comboHistory::CommitText() {
    if (GetCurSel() >= 0)
        return false;
    CString text;
    GetWindowText(text);
    return AddItem(text, true);
}

bool comboHistory::SetText(const CString& text, bool commit) {
    CString display;
    int code = 0;
    if (!ToItem(text, display, code, 0))
        return false;
    // Clearing the selection comes first because CommitText does nothing while an item is
    // selected; the text must be in the window before it too, since CommitText reads it from
    // there.
    SetCurSel(-1);
    if (!isDropList())
        SetWindowText(text.c_str());
    if (commit) {
        CommitText();
        if (!isDropList())
            SetWindowText(display.c_str());
    }
    UpdateToolTip();
    return true;
}

// Without a selection the typed text is checked with ToItem and returned as typed, not in its
// display form. The 1 passed here marks an interactive query, which lets a derived class show
// messages. Either pointer may be null, and neither target is written on failure.
bool comboHistory::GetCurrent(CString* value, int* code) {
    int sel = GetCurSel();
    CString v;
    int c = 0;
    if (sel < 0) {
        CString text, display;
        GetWindowText(text);
        if (!ToItem(text, display, c, 1))
            return false;
        v = text;
    } else {
        c = itemCode(sel);
        if (!ToValue(itemText(sel), v, c, 1))
            return false;
    }
    if (value)
        *value = v;
    if (code)
        *code = c;
    return true;
}

CString comboHistory::DefaultKey(const char* suffix) const {
    return "#" + std::to_string(GetDlgCtrlID()) + (suffix ? suffix : "");
}

// Saves values in order of entry rather than screen order and keeps the earliest maxCount: with a
// limit of 3, entries d, c, b, a are stored as d, c, b. Because LoadHistory numbers items as it
// reads them, this sequence also restores their relative age.
bool comboHistory::SaveHistory(ini_store& store, const char* name, bool saveCurrent) {
    std::vector<posix> pairs;
    for (int i = 0; i < GetCount(); ++i) {
        CString value;
        if (ToValue(itemText(i), value, itemCode(i), 0))
            pairs.push_back(posix{itemOrder(i), value});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const posix& a, const posix& b) { return a.order < b.order; });
    CString key = name ? CString(name) : DefaultKey("_CB_HST");
    // The list and the current value are one save: never the list of one
    // set with the value of another.
    auto set = store.beginSet();
    bool ok;
    if (!pairs.empty()) {
        // These pointers refer to the strings inside pairs, so pairs must stay unchanged until
        // setStringArray returns.
        std::vector<const char*> items;
        for (const auto& p : pairs)
            items.push_back(p.value.c_str());
        int count = std::min(maxCount, static_cast<int>(items.size()));
        ok = store.setStringArray(key.c_str(), items.data(), count);
    } else {
        // An empty list overwrites the stored history and makes the result false, yet the current
        // value below is still saved.
        store.setString(key.c_str(), "");
        ok = false;
    }
    if (saveCurrent) {
        CString actKey = name ? CString(name) + "_CB_ACT" : DefaultKey("_CB_ACT");
        CString text, value;
        GetWindowText(text);
        // Empty text is stored as an empty value without asking ToValue, which would refuse it.
        bool step = true;
        if (!text.empty()) {
            int sel = GetCurSel();
            step = ToValue(text, value, sel >= 0 ? itemCode(sel) : 0, 0);
        }
        if (step)
            step = store.setString(actKey.c_str(), value.c_str());
        ok = ok && step;
    }
    if (set && !set->commit())
        ok = false;
    return ok;
}

// Items already in the list stay and count towards maxCount. The result is true only if the list
// was read and, when asked for, the current value was read and accepted by ToItem.
bool comboHistory::LoadHistory(ini_store& store, const char* name, bool loadCurrent) {
    CString key = name ? CString(name) : DefaultKey("_CB_HST");
    nextOrder = 1;
    char** items = nullptr;
    int count = 0;
    bool ok = store.getStringArray(key.c_str(), items, count);
    if (ok) {
        // The limit is tested against the list, not the index, so refused or duplicate entries do
        // not use up room.
        for (int i = 0; i < count && GetCount() < maxCount; ++i)
            AddItem(items[i], false);
        delete[] reinterpret_cast<char*>(items);
    }
    if (loadCurrent) {
        CString actKey = name ? CString(name) + "_CB_ACT" : DefaultKey("_CB_ACT");
        char* text = nullptr;
        bool step = store.getString(actKey.c_str(), text);
        CString current = step && text ? CString(text) : CString();
        delete[] text;
        CString display;
        int code = 0;
        if (step && ToItem(current, display, code, 0)) {
            int at = findExact(display);
            if (at >= 0)
                SetCurSel(at);
            else if (isDropList())
                AddItem(display, true);
            else {
                SetCurSel(-1);
                SetWindowText(display.c_str());
            }
        } else {
            step = false;
        }
        UpdateToolTip();
        ok = ok && step;
    }
    return ok;
}

// Creates the tip on first use, since it needs the window. If creation fails the flag is cleared,
// so later calls do not try again.
void comboHistory::UpdateToolTip() {
    if ((flags & showToolTip) && m_hWnd && !toolTip) {
        toolTip = new CToolTipCtrl;
        if (toolTip->Create(GetParent())) {
            toolTip->AddTool(this, "?");
            toolTip->SetDelayTime(250);
            toolTip->Activate(TRUE);
        } else {
            delete toolTip;
            toolTip = nullptr;
            flags &= ~showToolTip;
        }
    }
    if (!toolTip)
        return;
    CString tip;
    int sel = GetCurSel();
    if (sel >= 0) {
        tip = itemText(sel);
    } else {
        CString text, display;
        int code = 0;
        GetWindowText(text);
        // Typed text is shown as it would look as an item, or unchanged if ToItem refuses it; the
        // 0 keeps this check from being interactive.
        tip = ToItem(text, display, code, 0) ? display : text;
    }
    toolTip->UpdateTipText(tip.c_str(), this);
}

int comboHistory::findItemByCode(int code) const {
    for (int i = 0; i < GetCount(); ++i)
        if (itemCode(i) == code)
            return i;
    return -1;
}

// Tries each item once from start, wrapping round: with 3 items and start 2 it visits 2, 0, 1. A
// negative start counts as 0, and an empty list skips the loop, so the modulo never sees zero.
bool comboHistory::selectFirstValid(int start) {
    int n = GetCount();
    for (int k = 0; k < n; ++k) {
        int i = (std::max(0, start) + k) % n;
        CString value;
        if (ToValue(itemText(i), value, itemCode(i), 1)) {
            SetCurSel(i);
            if (!isDropList())
                SetWindowText(itemText(i).c_str());
            UpdateToolTip();
            return true;
        }
    }
    return false;
}

int comboHistory::countValidItems() {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CString value;
        n += ToValue(itemText(i), value, itemCode(i), 0) ? 1 : 0;
    }
    return n;
}

void comboHistory::focusLossCommit() {
    if (flags & commitOnKillFocus)
        CommitText();
}

BOOL comboHistory::PreTranslateMessage(MSG* msg) {
    if ((flags & showToolTip) && toolTip) {
        switch (msg->message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: {
            // The tip was created on the parent, so the point is converted to the parent's client
            // coordinates. A copy is changed because the original message still goes on to the
            // base class.
            MSG relay = *msg;
            POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
            ClientToScreen(&p);
            if (CWnd* parent = GetParent())
                parent->ScreenToClient(&p);
            relay.lParam = MAKELPARAM(p.x, p.y);
            relay.hwnd = m_hWnd;
            toolTip->RelayEvent(&relay);
            break;
        }
        default:
            break;
        }
    }
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        if (msg->wParam == VK_DELETE && GetDroppedState() && (flags & deleteInList)) {
            // Only items that ToValue accepts count here, so entries it refuses cannot stand in
            // for the last real one.
            if ((flags & keepLastEntry) && countValidItems() <= 1)
                return TRUE;
            int sel = GetCurSel();
            if (sel >= 0) {
                CString value;
                if (ToValue(itemText(sel), value, itemCode(sel), 0)) {
                    DeleteString(static_cast<UINT>(sel));
                    // The following item moves into the freed place; after deleting index 2 of 3
                    // there is none, so the search starts at 1.
                    int from = sel < GetCount() ? sel : sel - 1;
                    selectFirstValid(from);
                } else {
                    messageBeep(MB_ICONINFORMATION);
                }
            }
            return TRUE;
        }
        // With the list open, Return is left to the base class. commitOnReturn has effect only
        // together with one of the two flags tested here.
        if (msg->wParam == VK_RETURN && !GetDroppedState() &&
            (flags & (returnMovesOn | returnSendsSelChange))) {
            if (flags & commitOnReturn)
                CommitText();
            CWnd* parent = GetParent();
            if ((flags & returnSendsSelChange) && parent)
                parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CBN_SELCHANGE),
                                    static_cast<LPARAM>(m_hWnd));
            if (parent && !(flags & returnSkipsButtons)) {
                parent->SendMessage(WM_NEXTDLGCTL, 0, 0);
            } else if (parent) {
                // Walk the tab order past push buttons; back at this combo, only commit.
                CWnd* next = parent->GetNextDlgTabItem(this);
                while (next && next->m_hWnd != m_hWnd &&
                       strcasecmp(getClassName(next->m_hWnd).c_str(), "Button") == 0)
                    next = parent->GetNextDlgTabItem(next);
                if (!next || next->m_hWnd == m_hWnd)
                    focusLossCommit();
                else
                    parent->SendMessage(WM_NEXTDLGCTL, static_cast<WPARAM>(next->m_hWnd), 1);
            }
            // Consuming the key keeps Return from reaching the dialog's default button.
            return TRUE;
        }
    }
    return CComboBox::PreTranslateMessage(msg);
}

BOOL comboHistory::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        switch (HIWORD(wParam)) {
        case CBN_DROPDOWN: {
            CDC dc;
            // Without the combo's own font the widths would be measured in the font of a fresh
            // device context.
            dc.SelectObject(*GetFont());
            int widest = 0;
            for (int i = 0; i < GetCount(); ++i)
                widest = std::max(widest, static_cast<int>(dc.GetTextExtent(itemText(i)).cx));
            SetDroppedWidth(static_cast<UINT>(widest + 30));
            break;
        }
        case CBN_SELCHANGE:
        case CBN_EDITCHANGE:
        case CBN_EDITUPDATE:
            UpdateToolTip();
            break;
        default:
            break;
        }
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

void comboHistory::OnKillFocus(CWnd* newWnd) {
    focusLossCommit();
    if (!newWnd || newWnd->m_hWnd != m_hWnd)
        CComboBox::OnKillFocus(newWnd);
}

void comboHistory::OnDestroy() {
    // The tip's window goes before its object, and the null pointer makes later messages and the
    // destructor pass it by.
    CComboBox::OnDestroy();
    if (toolTip) {
        if (toolTip->m_hWnd)
            toolTip->DestroyWindow();
        delete toolTip;
        toolTip = nullptr;
    }
}

} // namespace lib16
