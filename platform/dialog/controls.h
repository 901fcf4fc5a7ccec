#pragma once
#pragma GCC visibility push(default)
// The standard controls, headless: window classes "Button", "Edit",
// "Static", "ComboBox", "ListBox", "SysListView32", "tooltips_class32" and
// the dialog class "#32770", with the messages, styles and notifications
// the callers use, the keyboard focus, and painting in a plain classic style.
//
// Each control keeps its state beside its window (created on WM_CREATE,
// dropped on WM_NCDESTROY) and answers its messages through its class
// procedure, so a control subclassed by a framework object (see afxwin.h)
// keeps its items. Notifications go to the parent as WM_COMMAND (control id
// and code in wParam, the control in lParam) or WM_NOTIFY (NMHDR*), sent on
// the control's thread.
//
// Rows that do not fit scroll (list boxes, list controls, a combo box's
// dropped list): a list box shows a vertical bar when its style has WS_VSCROLL,
// a horizontal one with WS_HSCROLL when its rows are wider
// (LB_SETHORIZONTALEXTENT); a list control shows the bars its rows and columns
// need. The bars take presses (arrows a line, track a page, the thumb dragged),
// WM_VSCROLL and WM_HSCROLL; the wheel scrolls three rows a notch; Up, Down,
// PgUp, PgDn, Home and End move the selection and keep it in view, and so does
// a selection the program makes (LB_SETCURSEL, LVM_ENSUREVISIBLE). The first row
// shown never leaves empty rows below the last.
//
// Coordinates: a child window's rectangle is in its parent's client
// coordinates; a top-level window's in screen coordinates, its client area
// inside the dialog frame and caption (see clientOrigin). The focus is per
// thread. Painting: paintWindow draws a window and its visible children into
// a DC: WM_PAINT is sent with the DC to paint into reachable through
// currentPaintDC() during the call (CPaintDC takes it).
//
// Threads: every call belongs on the thread that owns the windows.

#include "platform/gdi/gdi.h"
#include "platform/msgbox/msgbox.h"
#include "platform/window/window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Messages.
constexpr UINT WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
               WM_GETTEXTLENGTH = 0x000E, WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024,
               WM_DRAWITEM = 0x002B, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_NOTIFY = 0x004E,
               WM_CONTEXTMENU = 0x007B, WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
               WM_CHAR = 0x0102, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_HSCROLL = 0x0114,
               WM_VSCROLL = 0x0115, WM_ACTIVATE = 0x0006, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
               WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
               WM_RBUTTONUP = 0x0205, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_NEXTDLGCTL = 0x0028,
               WM_PRINTCLIENT = 0x0318, DM_GETDEFID = 0x0400, DM_SETDEFID = 0x0401, WM_ERASEBKGND = 0x0014,
               WM_SYSKEYDOWN = 0x0104, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
               WM_CAPTURECHANGED = 0x0215;
// A top-level window's icon (wParam ICON_SMALL or ICON_BIG): WM_GETICON answers
// a const CBitmap* or 0; a picture shows the small one left of the caption.
constexpr UINT WM_GETICON = 0x007F;
constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;
// Mouse-message key flags (wParam), hit-test codes, the wheel's notch.
constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
constexpr int HTCLIENT = 1, WHEEL_DELTA = 120;
inline int GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return static_cast<std::int16_t>((w >> 16) & 0xFFFF);
}
inline int GET_KEYSTATE_WPARAM(WPARAM w) {
    return static_cast<int>(w & 0xFFFF);
}
// Virtual keys.
constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_DELETE = 0x2E, VK_F4 = 0x73;
// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTMESSAGE = 0x4,
                  DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
                  DLGC_WANTCHARS = 0x80, DLGC_BUTTON = 0x2000;
// Dialog and common styles.
constexpr std::uint32_t WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u, WS_VSCROLL = 0x00200000u,
                        WS_HSCROLL = 0x00100000u, WS_GROUP = 0x00020000u, WS_TABSTOP = 0x00010000u,
                        WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_EX_LEFT = 0,
                        WS_EX_CLIENTEDGE = 0x00000200u, WS_EX_TOOLWINDOW = 0x00000080u, DS_MODALFRAME = 0x80u,
                        DS_SETFONT = 0x40u, DS_CENTER = 0x0800u, DS_3DLOOK = 0x4u;
// Buttons.
constexpr std::uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3,
                        BS_RADIOBUTTON = 4, BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7,
                        BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20,
                        BS_BITMAP = 0x80;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
constexpr int BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
// Edits.
constexpr std::uint32_t ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_UPPERCASE = 8,
                        ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                        ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
               EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
               EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5, EM_LINEFROMCHAR = 0x00C9,
               EM_SETREADONLY = 0x00CF, EM_GETLIMITTEXT = 0x00D5;
constexpr int EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
              EN_MAXTEXT = 0x0501;
// Multi-line edits: lines end at CR LF, CR or LF; Return in one of the style
// ES_WANTRETURN starts a new line (CR LF) on its key-down, and a multi-line
// edit paints its lines one under the other. EM_GETLINE: the first two bytes
// of the buffer give its size; the line is copied without a terminating zero.
// The edit also answers what the callers ask of a rich edit in plain-text
// mode: the event mask, whose ENM_KEYEVENTS sends every WM_KEYDOWN and
// WM_CHAR to the parent first as WM_NOTIFY EN_MSGFILTER (MSGFILTER; a
// nonzero answer means the key was handled and the edit ignores it),
// EM_EXLINEFROMCHAR (the character index in lParam) and EM_SETTEXTMODE.
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54, EM_GETEVENTMASK = WM_USER + 59,
               EM_SETEVENTMASK = WM_USER + 69, EM_SETTEXTMODE = WM_USER + 89;
constexpr std::uint32_t ENM_KEYEVENTS = 0x10000;
constexpr WPARAM TM_PLAINTEXT = 1;
constexpr int EN_MSGFILTER = 0x0700;
// Statics.
constexpr std::uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_BLACKRECT = 4,
                        SS_GRAYRECT = 5, SS_WHITERECT = 6, SS_BLACKFRAME = 7, SS_ETCHEDHORZ = 0x10,
                        SS_BITMAP = 0xE, SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F, SS_NOTIFY = 0x100,
                        SS_CENTERIMAGE = 0x200, SS_SUNKEN = 0x1000;
// An SS_OWNERDRAW static is painted by its parent (WM_DRAWITEM, ODT_STATIC).
constexpr std::uint32_t SS_OWNERDRAW = 0xD;
constexpr UINT STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
// Images of STM_SETIMAGE and BM_SETIMAGE (wParam). lParam is a const CBitmap*
// (null: none); the control keeps a copy of its pixels, so the caller's
// bitmap may go at once, and the image shown before is deleted. The answer
// is 1 when an image was replaced, else 0; *_GETIMAGE gives the control's
// copy (valid until its next image), 0 for none. A static of the style
// SS_BITMAP paints its image at the top-left corner, with SS_CENTERIMAGE in
// the middle on the colour of the image's top-left pixel; a button of the
// style BS_BITMAP paints its image in place of its text.
constexpr WPARAM IMAGE_BITMAP = 0;
// Combo boxes.
constexpr std::uint32_t CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_OWNERDRAWFIXED = 0x10,
                        CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200;
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
               CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
               CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
               CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
               CB_GETDROPPEDCONTROLRECT = 0x0152, CB_GETITEMHEIGHT = 0x0154, CB_FINDSTRINGEXACT = 0x0158,
               CB_GETDROPPEDSTATE = 0x0157, CB_GETDROPPEDWIDTH = 0x015F, CB_SETDROPPEDWIDTH = 0x0160,
               CB_GETTOPINDEX = 0x015B, CB_SETTOPINDEX = 0x015C, CB_GETMINVISIBLE = 0x1702,
               CB_SETMINVISIBLE = 0x1701;
constexpr int CB_ERR = -1;
constexpr int CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
              CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
// List boxes.
constexpr std::uint32_t LBS_NOTIFY = 1, LBS_SORT = 2, LBS_HASSTRINGS = 0x40;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
               LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
               LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
               LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194, LB_SETTOPINDEX = 0x0197,
               LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
               LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F, LB_GETITEMHEIGHT = 0x01A1,
               LB_FINDSTRINGEXACT = 0x01A2, LB_ITEMFROMPOINT = 0x01A9;
constexpr int LB_ERR = -1;
constexpr int LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
// List controls (report view).
constexpr std::uint32_t LVS_REPORT = 1, LVS_SINGLESEL = 4, LVS_SHOWSELALWAYS = 8, LVS_NOSORTHEADER = 0x8000;
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_GETITEMA = LVM_FIRST + 5, LVM_SETITEMA = LVM_FIRST + 6,
               LVM_INSERTITEMA = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8,
               LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_GETITEMRECT = LVM_FIRST + 14, LVM_HITTEST = LVM_FIRST + 18,
               LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_REDRAWITEMS = LVM_FIRST + 21,
               LVM_GETCOLUMNA = LVM_FIRST + 25, LVM_INSERTCOLUMNA = LVM_FIRST + 27,
               LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
               LVM_GETHEADER = LVM_FIRST + 31, LVM_GETTOPINDEX = LVM_FIRST + 39,
               LVM_SETITEMSTATE = LVM_FIRST + 43, LVM_GETITEMSTATE = LVM_FIRST + 44,
               LVM_GETITEMTEXTA = LVM_FIRST + 45, LVM_SETITEMTEXTA = LVM_FIRST + 46,
               LVM_SUBITEMHITTEST = LVM_FIRST + 57, LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVIF_TEXT = 1, LVIF_PARAM = 4, LVIF_STATE = 8, LVIS_FOCUSED = 1, LVIS_SELECTED = 2;
constexpr UINT LVCF_FMT = 1, LVCF_WIDTH = 2, LVCF_TEXT = 4;
constexpr int LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;
constexpr int LVIR_BOUNDS = 0, LVIR_LABEL = 2;
constexpr int LVHT_ONITEM = 0xE, LVHT_NOWHERE = 1;
// Notifications of WM_NOTIFY.
constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_KILLFOCUS = -8, NM_SETFOCUS = -7, NM_RCLICK = -5;
constexpr int LVN_FIRST = -100;
constexpr int LVN_ITEMCHANGED = LVN_FIRST - 1, LVN_DELETEITEM = LVN_FIRST - 3;
constexpr int HDN_FIRST = -300;
constexpr int HDN_ITEMCHANGINGA = HDN_FIRST - 0, HDN_ITEMCHANGEDA = HDN_FIRST - 1,
              HDN_BEGINTRACKA = HDN_FIRST - 6, HDN_ITEMCHANGINGW = HDN_FIRST - 20,
              HDN_ITEMCHANGEDW = HDN_FIRST - 21, HDN_BEGINTRACKW = HDN_FIRST - 26;
// Tool tips.
// List controls: label editing and extended styles. LVM_EDITLABELA opens
// an edit field (the list's child) over the row's label, sends
// LVN_BEGINLABELEDITA (a nonzero answer closes it again) and focuses it;
// with LVS_EDITLABELS a click on the row that was already focused (the list
// having the focus) opens it after NM_CLICK. Return or the loss of the focus
// ends it, Escape cancels it: LVN_ENDLABELEDITA carries the text (pszText
// null when cancelled) and a nonzero answer makes it the label. The editor
// wants every key (WM_GETDLGCODE) and is destroyed after the end notification.
constexpr std::uint32_t LVS_EDITLABELS = 0x200;
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20;
constexpr UINT LVM_EDITLABELA = LVM_FIRST + 23, LVM_GETEDITCONTROL = LVM_FIRST + 24,
               LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54, LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
               LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr int LVN_BEGINLABELEDITA = LVN_FIRST - 5, LVN_ENDLABELEDITA = LVN_FIRST - 6;
constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_SETDELAYTIME = WM_USER + 3, TTM_ADDTOOLA = WM_USER + 4,
               TTM_RELAYEVENT = WM_USER + 7, TTM_POP = WM_USER + 28, TTM_UPDATETIPTEXTA = WM_USER + 12,
               TTM_GETTEXTA = WM_USER + 11;
constexpr WPARAM TTDT_AUTOMATIC = 0;
// Owner drawing.
constexpr UINT ODT_STATIC = 5, ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODS_SELECTED = 1, ODS_FOCUS = 0x10;

inline WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>((static_cast<std::uint32_t>(high) << 16) |
                               (static_cast<std::uint32_t>(low) & 0xFFFF));
}
inline LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) |
                                                         (static_cast<std::uint32_t>(low) & 0xFFFF)));
}
inline int LOWORD(std::uintptr_t v) {
    return static_cast<int>(v & 0xFFFF);
}
inline int HIWORD(std::uintptr_t v) {
    return static_cast<int>((v >> 16) & 0xFFFF);
}
inline int GET_X_LPARAM(LPARAM l) {
    return static_cast<std::int16_t>(l & 0xFFFF);
}
inline int GET_Y_LPARAM(LPARAM l) {
    return static_cast<std::int16_t>((l >> 16) & 0xFFFF);
}

struct NMHDR {
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    int code = 0;
};
struct MSGFILTER {
    NMHDR nmhdr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1, iSubItem = 0;
    UINT uNewState = 0, uOldState = 0, uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
struct NMHEADER {
    NMHDR hdr;
    int iItem = -1, iButton = 0;
    void* pitem = nullptr;
};
struct LVITEM {
    UINT mask = 0;
    int iItem = 0, iSubItem = 0;
    UINT state = 0, stateMask = 0;
    std::string text; // in and out (replaces the platform's pointer and size)
    LPARAM lParam = 0;
    int iImage = 0;            // LVIF_IMAGE (listview.h)
    bool textCallback = false; // LPSTR_TEXTCALLBACK: the owner gives the texts on demand (listview.h)
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
    const char* pszText = nullptr; // the edited text; null when the editing was cancelled
};
struct LVCOLUMN {
    UINT mask = 0;
    int fmt = 0, cx = 0;
    std::string text;
    int iSubItem = 0;
};
struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1, iSubItem = 0;
};
struct DRAWITEMSTRUCT {
    UINT CtlType = 0, CtlID = 0, itemID = 0, itemAction = 0, itemState = 0;
    HWND hwndItem = 0;
    CDC* hDC = nullptr;
    RECT rcItem;
    std::uintptr_t itemData = 0;
};
struct TOOLINFO {
    UINT uFlags = 0;
    HWND hwnd = 0;
    UINT_PTR uId = 0;
    RECT rect;
    std::string text;
};
struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// Registers the classes above once per process (every function here calls it).
void registerControlClasses();

// Keyboard focus of the calling thread (0: none). setFocus sends
// WM_KILLFOCUS to the old window (wParam = the new one) and WM_SETFOCUS to
// the new one (wParam = the old one); gives the old one.
HWND setFocus(HWND h);
HWND getFocus();
// Whether a key is held, as the keyboard messages the thread handled left it (VK_CONTROL, VK_SHIFT).
bool isKeyDown(UINT vk);
// Notes a key going down or up (the modal loop calls it for every keyboard message it takes).
void noteKeyMessage(UINT msg, UINT vk);
// The system beep: only counted here (and written to standard error); true.
bool messageBeep(unsigned type);
// Beeps of this process so far.
int beepCount();
// The pop-up window of this thread that a click elsewhere deactivates
// (WM_ACTIVATE with WA_INACTIVE, lParam the clicked window); 0 for none.
void setActivePopup(HWND h);
HWND activePopup();
// Mouse capture of the calling thread.
HWND setCapture(HWND h);
HWND getCapture();
bool releaseCapture();
// The position of the (scripted) pointer in screen coordinates.
POINT getCursorPos();
void setCursorPos(POINT p);
// The pointer's shape of the calling thread: a handle (0 hides the pointer), kept and answered
// (nothing is drawn). loadCursor gives the system's shapes (IDC_ARROW, ...), the same handle each time.
using HCURSOR = std::uintptr_t;
constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_SIZEALL = 32646;
HCURSOR loadCursor(int systemCursor);
HCURSOR setCursor(HCURSOR cursor);
HCURSOR getCursor();

// Geometry (see the contract above).
RECT getClientRect(HWND h);            // (0, 0, width, height) of the client area
POINT clientOrigin(HWND h);            // the client area's top-left in screen coordinates
POINT clientToScreen(HWND h, POINT p); // and back
POINT screenToClient(HWND h, POINT p);
RECT windowRectOnScreen(HWND h);
// The visible enabled child at a point of the parent's client area, deepest first; 0 for none.
HWND childWindowFromPoint(HWND parent, POINT p);
// Dialog's next or previous tab stop after `from` (visible, enabled, WS_TABSTOP), wrapping around.
HWND getNextDlgTabItem(HWND dialog, HWND from, bool previous = false);
HWND getDlgItem(HWND dialog, int id);

// Font of a control (WM_GETFONT): the dialog font unless set.
const CFont& windowFont(HWND h);
void setWindowFont(HWND h, const CFont& font);

// The DC of the running WM_PAINT (null outside one).
CDC* currentPaintDC();
// Paints the window and its visible children into `dc`, whose origin is the window's top-left corner.
void paintWindow(HWND h, CDC& dc);
// Paints a window into a new image of its size; for a top-level window with the frame and caption.
bool paintWindowToBitmap(HWND h, CBitmap& out);
bool saveWindowPicture(HWND h, const std::filesystem::path& png);

// The classic painting of the standard classes, for a procedure that paints
// part itself and leaves the rest to the class (or paints nothing of its own).
void paintStandardControl(HWND h, CDC& dc);
// What every class here does with the messages it leaves (texts, fonts, context menus, painting),
// for the procedures of classes kept in other files.
LRESULT commonControlProc(HWND h, UINT msg, WPARAM w, LPARAM l);
// Registers the classes of the other files (tree views, tool bars, frames, splitters).
void registerMoreControlClasses();
// What listview.cpp adds to the list control: true when it handled the message (its answer in `result`);
// `base` is the control's own procedure.
bool listViewExtension(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT (*base)(HWND, UINT, WPARAM, LPARAM),
                       LRESULT& result);

} // namespace plat

#pragma GCC visibility pop
