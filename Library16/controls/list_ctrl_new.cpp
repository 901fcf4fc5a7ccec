/*
 * Edits the cells of a report list in place. A click or Tab leads to BeginEdit, which finds the
 * cell's node, shows its drop button and opens the editor; the editor's keys and focus losses come
 * back as messages to PreTranslateMessage. Return and Tab do not write the cell themselves: they
 * set committed and move the focus, and the focus loss that follows runs takeOver, which writes
 * the text and asks the parent. The drop button leads to openPopup, whose choice also returns as a
 * message. These steps share editing, committed, editRow, editColumn and dropColumn, so the order
 * in which they change matters.
 */
#include "Library16/controls/list_ctrl_new.h"

#include <algorithm>
#include <cstdio>

namespace lib16 {
namespace {

// Tallest popup in pixels; openPopup shrinks it when the entries need less.
constexpr int popupHeight = 100;

} // namespace

// Creates just the objects. Their windows come later, in BeginEdit and openPopup, so m_hWnd tells
// whether one exists.
CListCtrlNew::CListCtrlNew()
    : dropButton(new CButtonNew), editor(new CEditNew(0)), popupList(new CListBox), popup(new CWndForward) {}

// The list owns its four helper controls and also contextMenu, which must therefore come from new
// or stay null.
CListCtrlNew::~CListCtrlNew() {
    if (dropButton->m_hWnd)
        dropButton->DestroyWindow();
    delete contextMenu;
    delete popup;
    delete popupList;
    delete editor;
    delete dropButton;
}

// Calls the parent's PreTranslateMessage directly instead of posting, so its return value is the
// answer and pointers to local records in lParam stay valid for the whole call. The time field is
// borrowed as a third argument. Without a parent the answer is 0, which callers take as a refusal.
LRESULT CListCtrlNew::toParent(UINT message, WPARAM wParam, LPARAM lParam, std::uint32_t time) {
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    MSG msg;
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    return parent->PreTranslateMessage(&msg);
}

void CListCtrlNew::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
}

// Finds the node describing a cell: the row's item data is the head node, and nodes for further
// columns hang in its list. Null means the cell has no description and cannot be edited.
CListItemData* CListCtrlNew::cellNode(int row, int column) {
    auto* head = reinterpret_cast<CListItemData*>(GetItemData(row));
    if (!head)
        return nullptr;
    // Unless firstColumnByNode is set, the head stands for column 0 whatever column it names, and
    // it loses its drop button flag.
    if (column == 0 && !firstColumnByNode) {
        head->flags &= ~CListItemData::dropButton;
        return head;
    }
    if (head->column == static_cast<unsigned>(column))
        return head;
    for (CSeznam* e = head->First(); e; e = e->Next())
        if (static_cast<CListItemData*>(e)->column == static_cast<unsigned>(column))
            return static_cast<CListItemData*>(e);
    return nullptr;
}

// Adds up the widths of the preceding columns from the label's left edge: with widths 100, 60 and
// 80, column 2 runs from left + 160 to left + 240.
RECT CListCtrlNew::cellRect(int row, int column) {
    RECT label;
    GetItemRect(row, &label, LVIR_LABEL);
    int x = label.left;
    for (int c = 0; c < column; ++c)
        x += GetColumnWidth(c);
    return RECT{x, label.top, x + GetColumnWidth(column), label.bottom};
}

// Column 0 here means that no button is in use, so placeDropButton will not show it again after a
// scroll.
void CListCtrlNew::HideDropButton() {
    if (dropButton->m_hWnd) {
        dropColumn = 0;
        dropButton->ShowWindow(SW_HIDE);
    }
}

// Ends the edit without writing the cell. The flag editing falls before the window is destroyed,
// so a focus loss reported meanwhile is ignored by PreTranslateMessage.
void CListCtrlNew::closeEditor() {
    editing = false;
    committed = false;
    if (editor->m_hWnd)
        editor->DestroyWindow();
    previousText.clear();
}

// Returns true when the editor has opened or a click on the drop button was passed on. With an
// edit already open it only discards that edit and returns false. A null point skips the button
// test, as for Tab and column 0.
bool CListCtrlNew::BeginEdit(int row, int column, const POINT* point) {
    if (editing) {
        closeEditor();
        return false;
    }
    CListItemData* node = cellNode(row, column);
    if (!node)
        return false;
    // Scrolls first, because the rectangles below depend on where the row ends up.
    EnsureVisible(row);
    RECT label;
    if (!GetItemRect(row, &label, LVIR_LABEL))
        return false;
    RECT cell = cellRect(row, column);
    RECT button{};
    bool hasButton = node->flags & CListItemData::dropButton;
    if (hasButton) {
        // A square as high as the row, one pixel short of the cell's right edge: a right edge of
        // 240 and a height of 17 give 222 to 239.
        int size = cell.bottom - cell.top;
        button = RECT{cell.right - 1 - size, cell.top, cell.right - 1, cell.bottom};
        dropColumn = column;
        editRow = row;
        if (!dropButton->m_hWnd)
            dropButton->Create(this, OBM_COMBO, button, idDropButton);
        else
            dropButton->MoveWindow(button);
        dropButton->ShowWindow(SW_SHOW);
        if (point && point->x >= button.left && point->x < button.right && point->y >= button.top &&
            point->y < button.bottom) {
            // The editor stays closed. The posted command reaches OnCommand, which opens the popup
            // once this click has been handled.
            editColumn = column;
            PostMessage(WM_COMMAND, idDropButton);
            return true;
        }
    } else {
        dropColumn = 0;
    }
    if (!(node->flags & CListItemData::editable))
        return false;
    RECT r{cell.left - 2, cell.top, (hasButton ? button.left : cell.right - 4), cell.bottom};
    if (!(editorStyle & WS_BORDER))
        r.bottom -= 1;
    if (!editor->Create(editorStyle | WS_CHILD, r, this, idEditor))
        return false;
    // Without these two settings Escape, Tab and the loss of focus would not arrive here as
    // messages.
    editor->SetNotifications(true);
    editor->SetTabGoesOn(true);
    editor->SetMode(node->editMode);
    editor->SetFont(GetFont());
    previousText = GetItemText(row, column);
    editor->SetWindowText(previousText.c_str());
    // Clears the flag after filling in the old text, so that a later focus loss counts as a change
    // only if the user typed something.
    editor->SetModify(FALSE);
    editing = true;
    editRow = row;
    editColumn = column;
    editor->SetFocus();
    // Selects the whole text, so the first typed character replaces it.
    editor->SetSel(0, -1);
    return true;
}

// Writes the editor's text to the cell. With confirmEdits the parent is asked first, and a zero
// answer keeps the editor open with the focus and the text selected.
void CListCtrlNew::takeOver() {
    CString text;
    editor->GetWindowText(text);
    if (confirmEdits) {
        CellRecord record{editRow, editColumn, text};
        if (!toParent(WM_LIST_CONFIRM, 0, reinterpret_cast<LPARAM>(&record))) {
            editor->SetFocus();
            editor->SetSel(0, -1);
            return;
        }
    }
    // Cleared before the window goes, as in closeEditor; the text has already been read.
    editing = false;
    if (editor->m_hWnd)
        editor->DestroyWindow();
    if (editRow >= 0 && editColumn >= 0) {
        // The new text is in the cell before the parent is asked, so the parent can read it there.
        // A zero answer restores previousText. The time value 0xFFFFFFFF marks typed text, where a
        // popup choice carries its index.
        SetItemText(editRow, editColumn, text.c_str());
        if (!toParent(WM_LIST_CELL_CHANGED, static_cast<WPARAM>(editColumn), editRow, 0xFFFFFFFFu))
            SetItemText(editRow, editColumn, previousText.c_str());
    }
    previousText.clear();
}

// Opens the popup below the cell given by editRow and dropColumn, so BeginEdit must have set both.
void CListCtrlNew::openPopup() {
    if (popup->m_hWnd)
        popup->Close();
    SetFocus();
    if (editRow < 0)
        return;
    RECT cell = cellRect(editRow, dropColumn);
    RECT button;
    getWindowRect(dropButton->m_hWnd, button);
    RECT r{cell.left, cell.bottom, button.right, cell.bottom + popupHeight};
    if (!popupList->Create(WS_CHILD | WS_VSCROLL | WS_BORDER | (sortedPopup ? LBS_SORT : 0), r, this,
                           idPopupList))
        return;
    if (!popup->Create(this, popupAllowsDelete, 2)) {
        // Takes the list box down again, so that no half of the pair remains.
        popupList->DestroyWindow();
        return;
    }
    popupList->SetFont(GetFont());
    popup->Attach(popupList);
    // The cell's callback supplies the entries; it must run before they are counted and measured.
    if (CListItemData* node = cellNode(editRow, dropColumn); node && node->fill)
        node->fill(popupList, node->fillData);
    int entries = popupList->GetCount();
    if (entries > 0) {
        int h = entries * popupList->GetItemHeight();
        // Three entries of 16 pixels give a list of 48 and a popup of 50; seven would need 112, so
        // the height stays at 100.
        if (h < popupHeight) {
            RECT p;
            getWindowRect(popup->m_hWnd, p);
            popup->MoveWindow(p.left, p.top, p.right - p.left, h + 2);
            popupList->MoveWindow(0, 0, p.right - p.left, h);
        }
        popupList->SelectString(-1, GetItemText(editRow, dropColumn).c_str());
    }
    popup->ShowWindow(SW_SHOW);
    popupList->ShowWindow(SW_SHOW);
    popupList->SetFocus();
}

// Moves the button after a scroll or a column resize, and hides it when the cell's right end
// leaves the client area or its row slides under the header.
void CListCtrlNew::placeDropButton() {
    if (!dropButton->m_hWnd || dropColumn == 0 || editRow < 0)
        return;
    RECT cell = cellRect(editRow, dropColumn);
    int size = cell.bottom - cell.top;
    RECT header;
    CWnd* h = GetHeaderCtrl();
    getWindowRect(h ? h->m_hWnd : 0, header);
    RECT client;
    GetClientRect(&client);
    dropButton->MoveWindow(cell.right - 1 - size, cell.top, size, size);
    bool visible = cell.right - 1 <= client.right && cell.top >= header.bottom;
    dropButton->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void CListCtrlNew::moveByTab() {
    // Copied first, because SetFocus below ends the current edit through the focus loss message.
    int row = editRow, column = editColumn;
    committed = true;
    SetFocus();
    SetItemState(row, 0, LVIS_SELECTED);
    int columns = 0;
    LVCOLUMN col;
    while (GetColumn(columns, &col))
        ++columns;
    // Tries cell after cell until an editor opens. With tabAcross it goes right within the row,
    // otherwise down within the column; it stops at the end without wrapping.
    for (;;) {
        if (tabAcross) {
            if (++column >= columns)
                return;
        } else {
            if (++row >= GetItemCount())
                return;
        }
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (BeginEdit(row, column, nullptr) && editing)
            return;
    }
}

BOOL CListCtrlNew::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
    case WM_EDIT_RETURN:
        if (editing) {
            committed = true;
            SetFocus();
        }
        return TRUE;
    case WM_EDIT_ESCAPE:
        if (editing) {
            // Closed before the focus moves, so the focus loss finds no edit and nothing is
            // written.
            closeEditor();
            SetFocus();
        }
        return TRUE;
    case WM_EDIT_TAB:
        if (editing) {
            if (tabMoves) {
                moveByTab();
            } else {
                committed = true;
                SetFocus();
            }
        }
        return TRUE;
    case WM_EDIT_KILLFOCUS: {
        if (!editing)
            return TRUE;
        // Remembered because closeEditor clears the flag.
        bool wasCommitted = committed;
        // Unchanged text is dropped quietly unless a key committed it; lParam carries the modified
        // flag.
        if (committed || msg->lParam)
            takeOver();
        else
            closeEditor();
        if (!wasCommitted && dropButton->m_hWnd && dropButton->IsWindowVisible()) {
            // The point is in this list's client coordinates (the editor's parent).
            POINT p = editor->killFocusPoint;
            RECT b;
            getWindowRect(dropButton->m_hWnd, b);
            if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom)
                openPopup();
        }
        committed = false;
        // After a refused confirmation editing is still true, and the focus stays in the editor.
        if (!editing)
            SetFocus();
        return TRUE;
    }
    case WM_POPUP_CHOSEN: {

        int index = static_cast<int>(msg->lParam);
        CString text;
        popupList->GetText(index, text);
        SetItemText(editRow, dropColumn, text.c_str());
        toParent(WM_LIST_CELL_CHANGED, static_cast<WPARAM>(dropColumn), editRow,
                 static_cast<std::uint32_t>(index));
        return TRUE;
    }
    case WM_POPUP_DELETE: {
        // The column field holds the index of the popup entry here. The copy keeps its message
        // number, which equals WM_LIST_DELETE; for a whole row, lParam is the row number and
        // wParam is 0.
        CellRecord record{editRow, static_cast<int>(msg->lParam), reinterpret_cast<const char*>(msg->wParam)};
        CWnd* parent = GetParent();
        if (!parent)
            return FALSE;
        MSG ask = *msg;
        ask.lParam = reinterpret_cast<LPARAM>(&record);
        return parent->PreTranslateMessage(&ask);
    }
    case WM_KEYDOWN:
        // The window check keeps a Delete typed in the editor from removing a row.
        if (msg->hwnd == m_hWnd && msg->wParam == VK_DELETE && deleteRows) {
            int row = GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED);
            if (row >= 0 && toParent(WM_LIST_DELETE, 0, row)) {
                DeleteItem(row);
                // The row that moved up gets the selection, or the new last one: deleting row 4 of
                // 0 to 4 selects row 3. An emptied list gives -1 and selects nothing.
                int next = row < GetItemCount() ? row : row - 1;
                if (next >= 0)
                    SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            }
            return TRUE;
        }
        if (msg->hwnd == m_hWnd && msg->wParam == VK_ESCAPE)
            HideDropButton();
        break;
    default:
        break;
    }
    return CListCtrl::PreTranslateMessage(msg);
}

BOOL CListCtrlNew::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Comes from a real click on the button or from the command posted by BeginEdit.
    if (LOWORD(wParam) == static_cast<int>(idDropButton)) {
        openPopup();
        return TRUE;
    }
    return CListCtrl::OnCommand(wParam, lParam);
}

BOOL CListCtrlNew::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr) {
        switch (hdr->code) {
        case HDN_BEGINTRACKA:
        case HDN_BEGINTRACKW:
            // The editor does not follow a column being resized, so the edit is dropped.
            if (editing)
                closeEditor();
            break;
        case HDN_ITEMCHANGINGA:
        case HDN_ITEMCHANGINGW:
        case HDN_ITEMCHANGEDA:
        case HDN_ITEMCHANGEDW: {
            auto* nm = reinterpret_cast<NMHEADER*>(lParam);
            // Columns up to dropColumn shift the button or resize its cell; those to the right
            // leave it in place.
            if (nm->iItem <= dropColumn)
                placeDropButton();
            break;
        }
        default:
            break;
        }
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

BOOL CListCtrlNew::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == LVN_DELETEITEM) {
            // The row owns its node list, so item data must come from new and must not be shared
            // between rows.
            delete reinterpret_cast<CListItemData*>(reinterpret_cast<NMLISTVIEW*>(lParam)->lParam);
            return FALSE;
        }
        if (hdr->code == NM_KILLFOCUS)
            return FALSE;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

void CListCtrlNew::OnLButtonDown(UINT flags, CPoint point) {
    // Taking the focus ends the open edit first, which saves changed text before the new cell is
    // looked up.
    if (editing)
        SetFocus();
    HideDropButton();
    LVHITTESTINFO info;
    info.pt = point;
    int row = SubItemHitTest(&info);
    if (row < 0) {
        CListCtrl::OnLButtonDown(flags, point);
        if (notifyOutsideClicks)
            toParent(WM_LIST_OUTSIDE_CLICK, 0, 0);
        return;
    }
    int column = info.iSubItem;
    if (column == 0) {
        // Read before the base class selects the row: the first click on column 0 only selects,
        // and a further click on the selected row edits. A firstColumnRow other than -1 limits
        // this to that row.
        bool selected = GetItemState(row, LVIS_SELECTED);
        CListCtrl::OnLButtonDown(flags, point);
        if (selected && (firstColumnRow == -1 || firstColumnRow == row))
            BeginEdit(row, 0, nullptr);
        return;
    }
    CListCtrl::OnLButtonDown(flags, point);
    // Any value other than -1 and 1 turns off editing by click outside column 0.
    if (otherColumns == -1 || otherColumns == 1)
        BeginEdit(row, column, &point);
}

void CListCtrlNew::OnRButtonDown(UINT flags, CPoint point) {
    HideDropButton();
    CListCtrl::OnRButtonDown(flags, point);
    if (contextMenu) {
        CMenu* sub = contextMenu->GetSubMenu(submenuIndex);
        if (!sub)
            return;
        // The parent hears of the submenu before it opens and can still adjust it; the chosen
        // command then goes to the parent.
        toParent(WM_LIST_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(sub));
        POINT screen = point;
        ClientToScreen(&screen);
        sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, GetParent());
    }
}

void CListCtrlNew::OnVScroll(UINT code, UINT pos, CWnd* bar) {
    // An edit is dropped on scrolling, not saved, because the editor would no longer lie over its
    // cell.
    if (editing)
        closeEditor();
    CListCtrl::OnVScroll(code, pos, bar);
    // Must follow the base call, since the cell's new place is known only after the scroll.
    placeDropButton();
}

void CListCtrlNew::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (editing)
        closeEditor();
    CListCtrl::OnHScroll(code, pos, bar);
    placeDropButton();
}

} // namespace lib16
