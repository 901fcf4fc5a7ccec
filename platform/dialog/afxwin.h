#pragma once
#pragma GCC visibility push(default)
// The framework's window, dialog and control classes, headless, with the
// class and method names the modules use: CWnd, CDialog, CButton, CEdit,
// CStatic, CComboBox, CListBox, CListCtrl, CToolTipCtrl, CMenu, CPaintDC,
// data exchange (UpdateData, DDX_*, DDV_*), and the module state with its
// resource switch.
//
// A CWnd is attached to a window of the windows layer (Attach, or
// SubclassWindow, which also routes the window's messages through the
// object's virtual WindowProc; Default passes the current message on to the
// procedure the window had before). Messages reach the virtual handlers:
// WM_COMMAND -> OnCommand, WM_NOTIFY -> OnNotify, both first reflected to
// the child that sent them (OnChildNotify; a child that answers TRUE keeps
// the parent from seeing it), WM_DRAWITEM -> the child's DrawItem, and the
// On* handlers below, whose default is Default(). Keyboard and mouse
// messages of a modal dialog pass PreTranslateMessage of every framework
// window from the target up to the dialog first (each may change the
// message; TRUE swallows it); CDialog's runs the dialog manager (Tab,
// Return, Escape).
//
// Data exchange never throws: a DDX/DDV failure shows its message box,
// focuses the control, marks the exchange failed (later DDX calls of the
// same exchange do nothing) and UpdateData answers FALSE.
//
// Texts are CP1250 (CString is std::string). Single-threaded per window.

#include "platform/dialog/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/resource/resource_module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using BOOL = int;
constexpr BOOL TRUE = 1, FALSE = 0;
using DWORD = std::uint32_t;
using INT_PTR = std::intptr_t;
using CString = std::string;
using CStringArray = std::vector<std::string>;
using CByteArray = std::vector<unsigned char>;
template <class T> using CArray = std::vector<T>;

struct CPoint : POINT {
    CPoint() = default;
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT p) : POINT(p) {}
    explicit CPoint(LPARAM l) : POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)} {}
};
struct CRect : RECT {
    CRect() = default;
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
};

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
               SWP_NOACTIVATE = 0x10, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
// TrackPopupMenu flags and menu item flags.
constexpr UINT TPM_LEFTALIGN = 0, TPM_RIGHTBUTTON = 2, TPM_RETURNCMD = 0x100, MF_STRING = 0, MF_ENABLED = 0,
               MF_SEPARATOR = 0x800, MF_POPUP = 0x10, MF_GRAYED = 1, MF_CHECKED = 8, MF_BYCOMMAND = 0,
               MF_BYPOSITION = 0x400;
constexpr UINT WM_MEASUREITEM = 0x002C, ODT_MENU = 1, ODS_CHECKED = 8;
// What WM_MEASUREITEM's lParam points to: the owner sets the item's width and height.
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0;
    std::uintptr_t itemData = 0;
};
constexpr UINT TPM_CENTERALIGN = 4, TPM_RIGHTALIGN = 8, TPM_TOPALIGN = 0, TPM_BOTTOMALIGN = 0x20,
               MF_OWNERDRAW = 0x100, MFT_RADIOCHECK = 0x200, MF_UNCHECKED = 0, TPM_LEFTBUTTON = 0;
// A menu that notifies by position: its pick comes as WM_MENUCOMMAND (wParam the position, lParam the
// CMenu*).
constexpr UINT WM_MENUCOMMAND = 0x0126, MIM_STYLE = 0x10;
constexpr DWORD MNS_NOTIFYBYPOS = 0x08000000;
struct MENUINFO {
    UINT fMask = 0;
    DWORD dwStyle = 0;
};

class CDataExchange;
class CMenu;

class CWnd {
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = 0;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return this ? m_hWnd : 0; }

    // The object attached to a window; FromHandle makes a temporary one for other windows.
    static CWnd* FromHandlePermanent(HWND h);
    static CWnd* FromHandle(HWND h);

    BOOL Attach(HWND h);
    HWND Detach();
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id, void* param = nullptr);
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();
    // Creates the window with this object attached before WM_CREATE, after PreCreateWindow
    // (frames, views and bars need their own OnCreate).
    BOOL CreateAttached(CREATESTRUCT cs, CWnd* parent);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PreSubclassWindow() {}
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void PostNcDestroy() {}
    virtual void DoDataExchange(CDataExchange*) {}
    // Windows made for an object through CreateAttached (frames, views, bars) see these two.
    virtual BOOL PreCreateWindow(CREATESTRUCT&) { return TRUE; }
    virtual int OnCreate(CREATESTRUCT* cs);

    // Handlers (default: Default()).
    virtual void OnPaint();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy();
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);

    // The current message to the window's previous procedure.
    LRESULT Default();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Pre-translation from msg->hwnd up to `stop` (inclusive).
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

    LRESULT SendMessage(UINT message, WPARAM w = 0, LPARAM l = 0) const {
        return sendMessage(m_hWnd, message, w, l);
    }
    BOOL PostMessage(UINT message, WPARAM w = 0, LPARAM l = 0) const {
        return postMessage(m_hWnd, message, w, l);
    }
    int GetDlgCtrlID() const { return static_cast<int>(getWindowLongPtr(m_hWnd, GWLP_ID)); }
    int SetDlgCtrlID(int id) { return static_cast<int>(setWindowLongPtr(m_hWnd, GWLP_ID, id)); }
    CWnd* GetParent() const { return FromHandle(getParent(m_hWnd)); }
    CWnd* GetOwner() const { return FromHandle(getOwner(m_hWnd)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(getDlgItem(m_hWnd, id)); }
    CWnd* GetNextDlgTabItem(CWnd* from, BOOL previous = FALSE) const;
    void GetWindowText(CString& out) const { out = getWindowText(m_hWnd); }
    int GetWindowTextLength() const { return static_cast<int>(getWindowText(m_hWnd).size()); }
    void SetWindowText(const char* text) {
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    }
    BOOL ShowWindow(int command) { return showWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) { return enableWindow(m_hWnd, enable != 0); }
    BOOL IsWindowEnabled() const { return isWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return isWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return isIconic(m_hWnd); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
        MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(RECT* r) const { *r = windowRectOnScreen(m_hWnd); }
    void GetClientRect(RECT* r) const { *r = getClientRect(m_hWnd); }
    void ScreenToClient(POINT* p) const { *p = screenToClient(m_hWnd, *p); }
    void ScreenToClient(RECT* r) const;
    void ClientToScreen(POINT* p) const { *p = clientToScreen(m_hWnd, *p); }
    void ClientToScreen(RECT* r) const;
    CWnd* SetFocus() { return FromHandle(setFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(getFocus()); }
    CWnd* SetCapture() { return FromHandle(setCapture(m_hWnd)); }
    DWORD GetStyle() const { return static_cast<DWORD>(getWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(getWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return setTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return killTimer(m_hWnd, id); }
    void SetFont(const CFont* font, BOOL redraw = TRUE);
    const CFont* GetFont() const { return &windowFont(m_hWnd); }
    // WM_SETICON: a dialog keeps a copy of the icon (null removes it) and shows the small one
    // (else the big one made small) left of its caption.
    void SetIcon(const CBitmap* icon, BOOL big);
    const CBitmap* GetIcon(BOOL big) const;
    // Nothing is on a screen: painting happens when a picture is taken.
    void Invalidate(BOOL = TRUE) {}
    void InvalidateRect(const RECT*, BOOL = TRUE) {}
    void UpdateWindow() {}
    BOOL RedrawWindow(const RECT* = nullptr, void* = nullptr, UINT = 0) { return TRUE; }
    void CenterWindow(CWnd* = nullptr) {}
    BOOL SetForegroundWindow() { return TRUE; }
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    void CheckDlgButton(int id, UINT check) { sendMessage(getDlgItem(m_hWnd, id), BM_SETCHECK, check); }
    UINT IsDlgButtonChecked(int id) const {
        return static_cast<UINT>(sendMessage(getDlgItem(m_hWnd, id), BM_GETCHECK));
    }
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, CString& out) const;
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Whether controls below this window have their tips asked of it (TTN_NEEDTEXTA with TTF_IDISHWND).
    BOOL EnableToolTips(BOOL enable = TRUE) {
        toolTips_ = enable != 0;
        return TRUE;
    }
    bool ToolTipsEnabled() const { return toolTips_; }
    // A picture of the window as it looks (see controls.h).
    bool SavePicture(const std::filesystem::path& png) const { return saveWindowPicture(m_hWnd, png); }

  protected:
    WNDPROC oldProc_;
    bool subclassed_ = false;
    bool temporary_ = false;
    bool toolTips_ = false;

  private:
    friend LRESULT callWindowProcOf(CWnd*, HWND, UINT, WPARAM, LPARAM);
};

class CDialog : public CWnd {
  public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr)
        : m_pParentWnd(parent), templateId_(templateId) {}

    // Runs the dialog modally; IDOK, IDCANCEL, what EndDialog gave, or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    // Uses this template instead of the resource.
    BOOL InitModalIndirect(const DialogTemplate& t, CWnd* parent = nullptr);
    // Modeless.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    void NextDlgCtrl() const { sendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { sendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void GotoDlgCtrl(CWnd* c) {
        sendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c ? c->m_hWnd : 0), 1);
    }
    void SetDefID(UINT id) { sendMessage(m_hWnd, DM_SETDEFID, id); }
    DWORD GetDefID() const { return static_cast<DWORD>(sendMessage(m_hWnd, DM_GETDEFID)); }
    UINT GetTemplateId() const { return templateId_; }

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CWnd* m_pParentWnd = nullptr;

  protected:
    UINT templateId_ = 0;
    bool haveIndirect_ = false;
    DialogTemplate indirect_;
    HWND createFromTemplate(HWND owner);
};

class CButton : public CWnd {
  public:
    BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Button", caption, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    // The image of a BS_BITMAP button (the button keeps a copy, see controls.h).
    BOOL SetBitmap(const CBitmap* bitmap) {
        return static_cast<BOOL>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    const CBitmap* GetBitmap() const {
        return reinterpret_cast<const CBitmap*>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP));
    }
    virtual void DrawItem(DRAWITEMSTRUCT*) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The controls' destructors are defined in the platform library: a class
// without a virtual function defined out of line would have its vtable and
// type information defined again in every module that subclasses it.
class CEdit : public CWnd {
  public:
    ~CEdit() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Edit", "", style, rect, parent, id);
    }
    void SetSel(int start, int end, BOOL = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    void ReplaceSel(const char* text, BOOL undo = FALSE) {
        SendMessage(EM_REPLACESEL, undo, reinterpret_cast<LPARAM>(text));
    }
    void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly));
    }
};

class CStatic : public CWnd {
  public:
    ~CStatic() override;
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create("Static", text, style, rect, parent, id);
    }
    // The image of an SS_BITMAP static (the static keeps a copy, see controls.h).
    BOOL SetBitmap(const CBitmap* bitmap) {
        return static_cast<BOOL>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    const CBitmap* GetBitmap() const {
        return reinterpret_cast<const CBitmap*>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
    }
};

class CComboBox : public CWnd {
  public:
    ~CComboBox() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ComboBox", "", style, rect, parent, id);
    }
    int AddString(const char* s) {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)));
    }
    int InsertString(int index, const char* s) {
        return static_cast<int>(
            SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    void GetLBText(int index, CString& out) const;
    int GetLBTextLen(int index) const {
        return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    }
    int FindString(int after, const char* s) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
    }
    int FindStringExact(int after, const char* s) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
    }
    int SelectString(int after, const char* s) {
        return static_cast<int>(
            SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
    }
    std::uintptr_t GetItemData(int index) const {
        return static_cast<std::uintptr_t>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, std::uintptr_t data) {
        return static_cast<int>(
            SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
    int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
    DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
    BOOL SetEditSel(int start, int end) {
        return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end)));
    }
    BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
    int GetItemHeight(int = 0) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT)); }
};

class CListBox : public CWnd {
  public:
    ~CListBox() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ListBox", "", style, rect, parent, id);
    }
    int AddString(const char* s) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)));
    }
    int InsertString(int index, const char* s) {
        return static_cast<int>(
            SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    void GetText(int index, CString& out) const;
    int GetTextLen(int index) const {
        return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
    }
    int SelectString(int after, const char* s) {
        return static_cast<int>(
            SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
    }
    int FindStringExact(int after, const char* s) const {
        return static_cast<int>(
            SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
    }
    int GetItemHeight(int = 0) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT)); }
    int GetItemRect(int index, RECT* r) const {
        return static_cast<int>(
            SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r)));
    }
    int SetCaretIndex(int index, BOOL = TRUE) {
        return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index)));
    }
    int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    UINT ItemFromPoint(CPoint p, BOOL& outside) const;
};

class CListCtrl : public CWnd {
  public:
    ~CListCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("SysListView32", "", style, rect, parent, id);
    }
    int InsertColumn(int index, const char* heading, int format = 0, int width = -1, int subItem = -1);
    int GetColumnWidth(int column) const {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    BOOL SetColumnWidth(int column, int width) {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
    }
    BOOL GetColumn(int column, LVCOLUMN* col) const {
        return static_cast<BOOL>(
            SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(col)));
    }
    int InsertItem(int index, const char* text);
    int InsertItem(const LVITEM* item) {
        return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItemText(int row, int column, const char* text);
    CString GetItemText(int row, int column) const;
    BOOL DeleteItem(int row) {
        return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(row)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    BOOL SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask));
    }
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
    }
    BOOL GetItemRect(int row, RECT* r, UINT code) const;
    int HitTest(CPoint p, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    BOOL EnsureVisible(int row, BOOL = FALSE) {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row)));
    }
    BOOL SetItemData(int row, std::uintptr_t data);
    std::uintptr_t GetItemData(int row) const;
    CWnd* GetHeaderCtrl() const { return FromHandle(static_cast<HWND>(SendMessage(LVM_GETHEADER))); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    BOOL RedrawItems(int first, int last) {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
    }
    DWORD SetExtendedStyle(DWORD exStyle) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // The label editor (see controls.h); null when none is open.
    CEdit* EditLabel(int row);
    CEdit* GetEditControl() const;
    BOOL GetSubItemRect(int row, int column, int, RECT& r) const {
        r.top = column;
        return static_cast<BOOL>(
            SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    }
};

class CToolTipCtrl : public CWnd {
  public:
    ~CToolTipCtrl() override;
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* tool, const char* text, const RECT* rect = nullptr, UINT_PTR toolId = 0);
    void UpdateTipText(const char* text, CWnd* tool, UINT_PTR toolId = 0);
    CString GetTipText(CWnd* tool, UINT_PTR toolId = 0) const;
    void SetDelayTime(UINT delay) {
        SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(delay));
    }
    void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

// A pop-up menu. TrackPopupMenu has no one to choose: it takes the answer a
// dialog script step "menu <id>" or "menu "<text>"" left (0 when none; also
// when the item is grayed or lies in a grayed pop-up), records the menu, and
// posts WM_COMMAND with the choice to the owner (or returns it with
// TPM_RETURNCMD); a menu with MNS_NOTIFYBYPOS posts WM_MENUCOMMAND with the
// position of its item instead, and must live until the owner has read it.
//
// Menu resources (type "MENU", file menu/<id>.menu of a resource folder,
// UTF-8 in the source, CP1250 in the module), one item a line:
//   POPUP "<text>"  ...  END         a pop-up with the items up to its END
//   MENUITEM "<text>" <command id>
//   MENUITEM SEPARATOR
// LoadMenu gives the menu whose items are the top-level pop-ups.
class CMenu {
  public:
    struct Item {
        UINT flags = 0;
        UINT_PTR id = 0;
        CString text;
        std::shared_ptr<CMenu> popup;
        std::uintptr_t data = 0; // of an MF_OWNERDRAW item
    };
    BOOL CreatePopupMenu();
    // From the current resource module; FALSE when it is missing or damaged.
    BOOL LoadMenu(UINT id);
    // MF_GRAYED or MF_ENABLED, by command (anywhere below) or MF_BYPOSITION; the previous state or -1.
    int EnableMenuItem(UINT item, UINT flags);
    // MF_CHECKED or MF_UNCHECKED, by command (anywhere below) or MF_BYPOSITION; the previous state or -1.
    int CheckMenuItem(UINT item, UINT flags);
    // Only the style (MIM_STYLE) is kept.
    BOOL SetMenuInfo(const MENUINFO* info);
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    BOOL AppendPopup(const char* text, std::shared_ptr<CMenu> popup);
    // An MF_OWNERDRAW item: its owner measures (WM_MEASUREITEM) and draws it (WM_DRAWITEM) with `data`.
    BOOL AppendOwnerDrawItem(UINT flags, UINT_PTR id, std::uintptr_t data);
    CMenu* GetSubMenu(int position) const;
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    const std::vector<Item>& items() const { return items_; }
    BOOL DestroyMenu();
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* = nullptr);
    // The command the next TrackPopupMenu of this thread answers.
    static void SetScriptedChoice(UINT_PTR id);
    // The item of that text (its first at any depth) that the next TrackPopupMenu of this thread answers.
    static void SetScriptedChoiceText(const std::string& text);
    // The picture of the next menu tracked on this thread (the menu as shown, owner-drawn items by their
    // owner).
    static void SetScriptedPicture(const std::filesystem::path& png);
    // Paints the menu as it drops down (items, checks, radio bullets, separators) into a new image.
    bool PaintTo(CBitmap& out, CWnd* owner) const;

  private:
    // Sets the `mask` bit of an item as `flags` has it; the bit's previous state or -1.
    int setItemState(UINT item, UINT flags, UINT mask);

    bool created_ = false;
    DWORD style_ = 0;
    std::vector<Item> items_;
};

// The DC of a running WM_PAINT.
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(CWnd* wnd);
};

// Data exchange.
class CDataExchange {
  public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    bool m_failed = false;
    HWND m_idLastControl = 0;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Marks the exchange failed and focuses the last control.
    void Fail();
};
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);

// Module state: each module (and the companion) keeps one; AFX_MANAGE_STATE
// makes its resources current for the rest of the scope, as every export does.
struct AFX_MODULE_STATE {
    ResourceHandle resources = nullptr;
    CString appName;
    CWnd* mainWnd = nullptr;
};
class AfxManageState {
  public:
    explicit AfxManageState(AFX_MODULE_STATE* state);
    ~AfxManageState();
    AfxManageState(const AfxManageState&) = delete;
    AfxManageState& operator=(const AfxManageState&) = delete;

  private:
    AFX_MODULE_STATE* previous_;
    ResourceHandle previousResources_;
};
#define AFX_MANAGE_STATE(p) ::plat::AfxManageState afxManageStateGuard_(p)
AFX_MODULE_STATE* AfxGetModuleState();
ResourceHandle AfxGetResourceHandle();
void AfxSetResourceHandle(ResourceHandle h);
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* wnd);
const char* AfxGetAppName();
int AfxMessageBox(const char* text, UINT type = MB_OK);
// A text of the current resource module ("" when missing).
CString AfxLoadString(UINT id);

} // namespace plat

#pragma GCC visibility pop
