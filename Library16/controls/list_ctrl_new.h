#pragma once
// Editable list control: a report-view list whose cells can be edited in
// place. A click on an editable cell opens a CEditNew over it; a cell can
// carry a drop-down button that opens a popup list filled by the cell's
// callback. Return, Tab, Escape and the loss of focus end the edit; the
// parent dialog confirms or vetoes edits, choices and deletions through
// private messages handed to its PreTranslateMessage. Every row's item data
// is a CListItemData list (seznam.h), deleted with its row.

#include "Library16/controls/edit_new.h"
#include "Library16/controls/seznam.h"

namespace lib16 {

// Messages to the parent (handed to its PreTranslateMessage).
constexpr UINT WM_LIST_CELL_CHANGED = WM_APP + 201, WM_LIST_DELETE = WM_APP + 202,
               WM_LIST_CONFIRM = WM_APP + 203, WM_LIST_OUTSIDE_CLICK = WM_APP + 204,
               WM_LIST_CONTEXT_MENU = WM_APP + 205;
// Ids of the list's own children.
constexpr UINT idDropButton = 10000, idEditor = 10001, idPopupList = 10002;

// The cell record of WM_LIST_DELETE (popup entries) and WM_LIST_CONFIRM.
struct CellRecord {
    int row, column;
    CString text;
};

class CListCtrlNew : public CListCtrl {
  public:
    CListCtrlNew();
    ~CListCtrlNew() override;

    bool BeginEdit(int row, int column, const POINT* point);
    void HideDropButton();

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

    CString previousText;
    int firstColumnByNode = 0;
    int firstColumnRow = -1;
    int otherColumns = -1;
    bool editing = false;
    bool committed = false;
    bool popupAllowsDelete = false;
    bool sortedPopup = false;
    bool confirmEdits = false;
    bool notifyOutsideClicks = false;
    bool deleteRows = true;
    bool tabMoves = false;
    bool tabAcross = false;
    int editRow = -1, editColumn = -1;
    int dropColumn = 0;
    DWORD editorStyle = WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    CMenu* contextMenu = nullptr;
    int submenuIndex = 0;
    CButtonNew* dropButton;
    CEditNew* editor;
    CListBox* popupList;
    CWndForward* popup;

  private:
    CListItemData* cellNode(int row, int column);
    RECT cellRect(int row, int column);
    void closeEditor();
    void takeOver();
    void openPopup();
    void placeDropButton();
    void moveByTab();
    LRESULT toParent(UINT message, WPARAM wParam, LPARAM lParam, std::uint32_t time = 0);
};

} // namespace lib16
