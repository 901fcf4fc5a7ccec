#pragma once
#pragma GCC visibility push(default)
// Tab controls and the framework's property sheets, headless.
//
// CTabCtrl: window class "SysTabControl32", a row of tabs on top of a
// display area. A left click on a tab that is not the current one sends
// TCN_SELCHANGING to the parent (a nonzero answer keeps the current tab),
// makes it current and sends TCN_SELCHANGE. TCM_SETCURSEL changes the tab
// without notifications. The dialog script's "choose <tab control> <index>"
// clicks that tab. With TCS_OWNERDRAWFIXED the control draws each tab's
// face and frame and leaves the inside to its parent (WM_DRAWITEM, ODT_TAB,
// ODS_SELECTED for the current tab), which a CTabCtrl reflects to DrawItem.
//
// CPropertySheet: a modal dialog built around a tab control (id
// AFX_IDC_TAB_CONTROL) with one tab per page and the buttons OK, Cancel,
// Apply (unless PSH_NOAPPLYNOW) and Help (with PSH_HASHELP). Pages are child
// dialogs made from their templates when their tab is first shown; a tab
// shows the page template's caption. The rules, as the framework keeps them:
// - changing tabs asks the active page's OnKillActive first (FALSE keeps it);
// - OK asks the active page's OnKillActive (FALSE keeps the sheet open), then
//   calls OnApply of every page whose window exists, in page order (OnApply
//   calls OnOK); a page answering FALSE becomes active and the sheet stays;
// - Cancel (the button, Escape or the close box) asks the active page's
//   OnQueryCancel, then calls OnCancel of every created page;
// - Help sends the command ID_HELP to the active page;
// - EndDialog(n) ends the sheet with n whatever the pages say.
// Each DoModal creates the windows anew; m_psh.nStartPage picks the first
// page. The sheet is a dialog script's dialog by its caption; the script
// finds the pages' controls by id anywhere in the sheet.
//
// Icons are bitmaps (a module keeps them as the resource type "ICON",
// icon/<id>.png of its resource folder); the sheet keeps a copy of each and
// answers WM_GETICON, so a picture shows the small one left of the caption.
// Single-threaded per window.

#include "platform/dialog/afxwin.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_DELETEITEM = TCM_FIRST + 8,
               TCM_DELETEALLITEMS = TCM_FIRST + 9, TCM_GETITEMRECT = TCM_FIRST + 10,
               TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12,
               TCM_INSERTITEMA = TCM_FIRST + 7, TCM_GETITEMA = TCM_FIRST + 5, TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr int TCN_FIRST = -550;
constexpr int TCN_SELCHANGE = TCN_FIRST - 1, TCN_SELCHANGING = TCN_FIRST - 2;
constexpr UINT TCIF_TEXT = 1, TCIF_PARAM = 8;
constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
constexpr UINT ODT_TAB = 101;

struct TCITEM {
    UINT mask = 0;
    std::string text; // in and out
    LPARAM lParam = 0;
};

// Registers "SysTabControl32" once per process.
void registerTabControlClass();

class CTabCtrl : public CWnd {
  public:
    ~CTabCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int index, const char* text, LPARAM param = 0);
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
    }
    BOOL GetItemRect(int index, RECT* r) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r)));
    }
    // The display area for a window rectangle (larger FALSE), or the other way.
    void AdjustRect(BOOL larger, RECT* r) const {
        SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(r));
    }
    CString GetItemText(int index) const;
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)));
    }
    // An owner-drawn tab's inside (TCS_OWNERDRAWFIXED).
    virtual void DrawItem(DRAWITEMSTRUCT*) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Sheet and page flags, ids and buttons.
constexpr DWORD PSH_USEHICON = 0x2, PSH_NOAPPLYNOW = 0x80, PSH_HASHELP = 0x200;
constexpr DWORD PSP_HASHELP = 0x20;
constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020, ID_APPLY_NOW = 0x3021, IDHELP = 9, ID_HELP = 0xE146;
constexpr int PSBTN_OK = 1, PSBTN_CANCEL = 2, PSBTN_HELP = 4;

struct PROPSHEETHEADER {
    DWORD dwFlags = 0;
    UINT nStartPage = 0;
};
struct PROPSHEETPAGE {
    DWORD dwFlags = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
  public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    ~CPropertyPage() override;

    PROPSHEETPAGE m_psp;

    virtual BOOL OnSetActive();
    // FALSE keeps the page (and the sheet) where it is.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual BOOL OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;
    void SetModified(BOOL changed = TRUE) { modified_ = changed != 0; }
    bool isModified() const { return modified_; }
    // The tab text: the caption string when one was given, else the template's caption.
    CString tabText() const;
    // The sheet whose page this is (null before AddPage).
    CPropertySheet* sheet() const { return sheet_; }

    // The sheet is the dialog manager: a page leaves keys to it.
    BOOL PreTranslateMessage(MSG* msg) override;

  private:
    friend class CPropertySheet;
    UINT captionId_;
    bool modified_ = false;
    CPropertySheet* sheet_ = nullptr;
};

class CPropertySheet : public CWnd {
  public:
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADER m_psh;
    CWnd* m_pParentWnd = nullptr;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Before DoModal: the start page; while shown: changes tabs as a click would (the kill-active rule
    // holds).
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    CTabCtrl* GetTabControl() { return tab_.m_hWnd ? &tab_ : nullptr; }
    void SetTitle(const char* title) { caption_ = title ? title : ""; }

    // Modal run: IDOK, IDCANCEL, what EndDialog gave, or -1 when it cannot be made.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL PressButton(int button);
    // Small (big FALSE) or big icon; the sheet keeps a copy.
    void SetIcon(const CBitmap* icon, BOOL big);
    const CBitmap* GetIcon(BOOL big) const;

    virtual BOOL OnInitDialog();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnPaint() override;

  private:
    bool showPage(int index);
    bool createPage(int index);
    bool okPressed();
    void cancelPressed();
    RECT pageRect() const;

    std::string caption_;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
    CTabCtrl tab_;
    std::unique_ptr<CBitmap> smallIcon_, bigIcon_;
    SIZE pageSize_{0, 0};
};

} // namespace plat

#pragma GCC visibility pop
