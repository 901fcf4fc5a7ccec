#pragma once
#pragma GCC visibility push(default)
// Tool bars, headless: the standard control "ToolbarWindow32" (buttons with
// images from an image list, command ids, check and enabled states, separators
// that other controls may sit on, drop-down buttons, tool tips asked from the
// owner) and the framework's CToolBarCtrl and CToolBar around it.
//
// A click on a button sends WM_COMMAND (id, BN_CLICKED; lParam the bar) to the
// bar's parent; a check button changes its checked state first. A click on a
// drop-down button (the whole of a BTNS_WHOLEDROPDOWN one, the arrow part of a
// BTNS_DROPDOWN one when the bar has TBSTYLE_EX_DRAWDDARROWS, else the whole)
// sends TBN_DROPDOWN instead. With TBSTYLE_TOOLTIPS, the pointer resting on a
// button (WM_MOUSEMOVE) asks its text with TTN_NEEDTEXTA, idFrom the button's
// command, sent to the bar itself (a framework object over it answers; else the
// bar passes it to its parent); the tip shown is the text of the bar's tool-tip
// window (TB_GETTOOLTIPS), visible while shown. WM_COMMAND and WM_NOTIFY from
// controls on the bar go on to the bar's parent. The bar answers WM_VX_BARHEIGHT
// (frame.h) with its height: a frame lays it along its top.

#include "platform/dialog/frame.h"
#include "platform/dialog/imagelist.h"

namespace plat {

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_PRESSBUTTON = WM_USER + 3,
               TB_HIDEBUTTON = WM_USER + 4, TB_ISBUTTONENABLED = WM_USER + 9,
               TB_ISBUTTONCHECKED = WM_USER + 10, TB_ISBUTTONPRESSED = WM_USER + 11,
               TB_ISBUTTONHIDDEN = WM_USER + 12, TB_SETSTATE = WM_USER + 17, TB_GETSTATE = WM_USER + 18,
               TB_ADDBUTTONSA = WM_USER + 20, TB_INSERTBUTTONA = WM_USER + 21, TB_DELETEBUTTON = WM_USER + 22,
               TB_GETBUTTON = WM_USER + 23, TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25,
               TB_GETITEMRECT = WM_USER + 29, TB_BUTTONSTRUCTSIZE = WM_USER + 30,
               TB_SETBUTTONSIZE = WM_USER + 31, TB_SETBITMAPSIZE = WM_USER + 32, TB_AUTOSIZE = WM_USER + 33,
               TB_GETTOOLTIPS = WM_USER + 35, TB_SETIMAGELIST = WM_USER + 48, TB_GETIMAGELIST = WM_USER + 49,
               TB_GETBUTTONSIZE = WM_USER + 58, TB_GETBUTTONINFOA = WM_USER + 65,
               TB_SETBUTTONINFOA = WM_USER + 66, TB_HITTEST = WM_USER + 69,
               TB_SETEXTENDEDSTYLE = WM_USER + 84, TB_GETEXTENDEDSTYLE = WM_USER + 85;
// Button states and styles, control styles, extended styles.
constexpr std::uint8_t TBSTATE_CHECKED = 1, TBSTATE_PRESSED = 2, TBSTATE_ENABLED = 4, TBSTATE_HIDDEN = 8;
constexpr std::uint8_t BTNS_BUTTON = 0, BTNS_SEP = 1, BTNS_CHECK = 2, BTNS_GROUP = 4, BTNS_DROPDOWN = 8,
                       BTNS_AUTOSIZE = 0x10, BTNS_WHOLEDROPDOWN = 0x80;
constexpr std::uint32_t TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_WRAPABLE = 0x200, TBSTYLE_FLAT = 0x800,
                        TBSTYLE_LIST = 0x1000, TBSTYLE_EX_DRAWDDARROWS = 0x1;
// TBBUTTONINFO masks.
constexpr UINT TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8, TBIF_LPARAM = 0x10,
               TBIF_COMMAND = 0x20, TBIF_SIZE = 0x40, TBIF_BYINDEX = 0x80000000u;
// Notifications.
constexpr int TBN_FIRST = -700, TBN_DROPDOWN = TBN_FIRST - 10;
constexpr LRESULT TBDDRET_DEFAULT = 0;
constexpr int TTN_FIRST = -520, TTN_NEEDTEXTA = TTN_FIRST - 0, TTN_NEEDTEXTW = TTN_FIRST - 10,
              TTN_GETDISPINFOA = TTN_NEEDTEXTA, TTN_GETDISPINFOW = TTN_NEEDTEXTW;
constexpr UINT TTF_IDISHWND = 0x1;

struct TBBUTTON {
    int iBitmap = 0; // a separator's width
    int idCommand = 0;
    std::uint8_t fsState = TBSTATE_ENABLED, fsStyle = BTNS_BUTTON;
    std::uintptr_t dwData = 0;
    std::string text;
};
struct TBBUTTONINFO {
    UINT cbSize = sizeof(TBBUTTONINFO), dwMask = 0;
    int idCommand = 0, iImage = 0;
    std::uint8_t fsState = 0, fsStyle = 0;
    int cx = 0;
    std::uintptr_t lParam = 0;
    std::string text;
};
struct NMTOOLBAR {
    NMHDR hdr;
    int iItem = 0; // the button's command
    TBBUTTON tbButton;
    RECT rcButton; // in the bar's client coordinates
};
// TTN_NEEDTEXTA: the answer is lpszText when set, else szText.
struct TOOLTIPTEXTA {
    NMHDR hdr;
    const char* lpszText = nullptr;
    char szText[80] = {};
    void* hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
struct TOOLTIPTEXTW {
    NMHDR hdr;
    const wchar_t* lpszText = nullptr;
    wchar_t szText[80] = {};
    void* hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using NMTTDISPINFOA = TOOLTIPTEXTA;

// Asks the tip of whatever is under a point of a window, as the pointer resting there would (for a script's
// "hover"): a tool bar asks its button's text; a control of a window that enabled its tool tips has the text
// asked of that window with TTF_IDISHWND. Gives the text shown, "" for none.
CString requestToolTip(HWND h, POINT p);

class CToolBarCtrl : public CWnd {
  public:
    ~CToolBarCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ToolbarWindow32", "", style, rect, parent, id);
    }
    BOOL EnableButton(int id, BOOL enable = TRUE) { return (BOOL)SendMessage(TB_ENABLEBUTTON, id, enable); }
    BOOL CheckButton(int id, BOOL check = TRUE) { return (BOOL)SendMessage(TB_CHECKBUTTON, id, check); }
    BOOL HideButton(int id, BOOL hide = TRUE) { return (BOOL)SendMessage(TB_HIDEBUTTON, id, hide); }
    BOOL IsButtonEnabled(int id) const { return (BOOL)SendMessage(TB_ISBUTTONENABLED, id); }
    BOOL IsButtonChecked(int id) const { return (BOOL)SendMessage(TB_ISBUTTONCHECKED, id); }
    int GetState(int id) const { return (int)SendMessage(TB_GETSTATE, id); }
    BOOL SetState(int id, UINT state) { return (BOOL)SendMessage(TB_SETSTATE, id, state); }
    BOOL AddButtons(int count, const TBBUTTON* buttons) {
        return (BOOL)SendMessage(TB_ADDBUTTONSA, static_cast<WPARAM>(count),
                                 reinterpret_cast<LPARAM>(buttons));
    }
    BOOL InsertButton(int index, const TBBUTTON* button) {
        return (BOOL)SendMessage(TB_INSERTBUTTONA, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(button));
    }
    BOOL DeleteButton(int index) { return (BOOL)SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index)); }
    BOOL GetButton(int index, TBBUTTON* button) const {
        return (BOOL)SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button));
    }
    int GetButtonCount() const { return (int)SendMessage(TB_BUTTONCOUNT); }
    int CommandToIndex(UINT id) const { return (int)SendMessage(TB_COMMANDTOINDEX, id); }
    BOOL GetItemRect(int index, RECT* r) const {
        return (BOOL)SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r));
    }
    // The button's info by command, or by index with TBIF_BYINDEX; -1 when there is none.
    int GetButtonInfo(int id, TBBUTTONINFO* info) const {
        return (int)SendMessage(TB_GETBUTTONINFOA, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info));
    }
    BOOL SetButtonInfo(int id, const TBBUTTONINFO* info) {
        return (BOOL)SendMessage(TB_SETBUTTONINFOA, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info));
    }
    BOOL SetButtonSize(SIZE s) { return (BOOL)SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(s.cx, s.cy)); }
    BOOL SetBitmapSize(SIZE s) { return (BOOL)SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(s.cx, s.cy)); }
    SIZE GetButtonSize() const;
    CImageList* SetImageList(CImageList* list) {
        return reinterpret_cast<CImageList*>(SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    CImageList* GetImageList() const { return reinterpret_cast<CImageList*>(SendMessage(TB_GETIMAGELIST)); }
    DWORD SetExtendedStyle(DWORD style) { return (DWORD)SendMessage(TB_SETEXTENDEDSTYLE, 0, style); }
    DWORD GetExtendedStyle() const { return (DWORD)SendMessage(TB_GETEXTENDEDSTYLE); }
    CWnd* GetToolTips() const { return FromHandle(static_cast<HWND>(SendMessage(TB_GETTOOLTIPS))); }
    // The button under a point of the client area (its index), or -1.
    int HitTest(POINT p) const { return (int)SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)); }
};

// Control-bar styles (kept by the bar, not in its window style).
constexpr DWORD CBRS_SIZE_FIXED = 0x2, CBRS_TOOLTIPS = 0x10, CBRS_FLYBY = 0x20, CBRS_BORDER_BOTTOM = 0x800,
                CBRS_ALIGN_TOP = 0x2000, CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
                CBRS_GRIPPER = 0x00400000, CBRS_ALL = 0x0040FFFF;
constexpr UINT ID_SEPARATOR = 0;
// The old button styles of CToolBar: the style in the low word, the state in the high one.
constexpr UINT TBBS_BUTTON = BTNS_BUTTON, TBBS_SEPARATOR = BTNS_SEP, TBBS_CHECKBOX = BTNS_CHECK,
               TBBS_CHECKED = TBSTATE_CHECKED << 16, TBBS_DISABLED = 0x40000000u;

class CToolBar : public CWnd {
    DECLARE_DYNAMIC(CToolBar)
  public:
    ~CToolBar() override;
    // The bar styles (CBRS_*) are kept apart; the rest of `style` is the window's. CBRS_TOOLTIPS gives the
    // control TBSTYLE_TOOLTIPS.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                        UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, RECT borders = {},
                  UINT id = AFX_IDW_TOOLBAR);
    CToolBarCtrl& GetToolBarCtrl() const;
    DWORD GetBarStyle() const { return barStyle_; }
    void SetBarStyle(DWORD style) { barStyle_ = style; }
    BOOL EnableToolTips(BOOL enable = TRUE);
    // `count` buttons with these commands (ID_SEPARATOR: a separator); null ids: `count` empty separators.
    BOOL SetButtons(const UINT* ids, int count);
    // A separator's `image` is its width.
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    int CommandToIndex(UINT id) const { return GetToolBarCtrl().CommandToIndex(id); }
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* r) const { GetToolBarCtrl().GetItemRect(index, r); }
    void SetSizes(SIZE button, SIZE image);

  private:
    DWORD barStyle_ = 0;
    mutable CToolBarCtrl control_; // a handle-only alias of this window
};

} // namespace plat

#pragma GCC visibility pop
