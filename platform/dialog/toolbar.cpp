/*
 * Implements the toolbar window class and the CToolBar wrapper that drives it through TB_
 * messages. Each window's buttons, sizes and styles sit in a Bar found by its handle; toolbarProc
 * makes it on WM_CREATE and drops it on WM_NCDESTROY. Positions are not stored: painting, hit
 * testing and clicks derive them from the button list through itemRect, so they agree after a
 * change to a button. A click travels from press to release as the pressed index and ends as
 * WM_COMMAND to the parent, while drop-down buttons notify the parent at the press. Tip texts are
 * asked for with TTN_NEEDTEXTA.
 */
#include "platform/dialog/toolbar.h"

#include "platform/dialog/control_states.h"
#include "platform/dialog/dialog.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace plat {
namespace {

constexpr int arrowPart = 14;   // the arrow of a BTNS_DROPDOWN button drawn apart
constexpr int arrowInside = 10; // the arrow of a BTNS_WHOLEDROPDOWN button
constexpr int edge = 2;         // free pixels around the row of buttons

// The image list is a plain pointer that the bar uses but never deletes, so it must outlive its
// use here. The tip window is created on first need and destroyed with the bar. The pressed field
// is the index of the button held down by the mouse, -1 for none.
struct Bar {
    std::vector<TBBUTTON> buttons;
    CImageList* images = nullptr;
    SIZE button{24, 22}, bitmap{16, 15};
    DWORD exStyle = 0;
    HWND tips = 0;
    int pressed = -1;
};

ControlStates<Bar> gBars;

// The order of the tests matters: a separator keeps its width in iBitmap (8 when that is not
// positive), and a whole drop-down wins over a split one. With the default 24 pixel button, a
// plain one is 24 wide, a whole drop-down 34 and a split one 38.
int barButtonWidth(const Bar& b, const TBBUTTON& t) {
    if (t.fsStyle & BTNS_SEP)
        return t.iBitmap > 0 ? t.iBitmap : 8;
    if (t.fsStyle & BTNS_WHOLEDROPDOWN)
        return b.button.cx + arrowInside;
    if ((t.fsStyle & BTNS_DROPDOWN) && (b.exStyle & TBSTYLE_EX_DRAWDDARROWS))
        return b.button.cx + arrowPart;
    return b.button.cx;
}

// Adds up the widths of the visible buttons before this one. After a 24 pixel button and a 6 pixel
// separator, the third starts at 2 + 24 + 6 = 32. A hidden button gets an empty rectangle, so
// hitTest cannot find it. The index must be valid; callers check it first.
RECT itemRect(const Bar& b, int index) {
    int x = edge;
    for (int i = 0; i < index; ++i)
        if (!(b.buttons[i].fsState & TBSTATE_HIDDEN))
            x += barButtonWidth(b, b.buttons[i]);
    const TBBUTTON& t = b.buttons[index];
    int w = (t.fsState & TBSTATE_HIDDEN) ? 0 : barButtonWidth(b, t);
    return RECT{x, edge, x + w, edge + b.button.cy};
}

int hitTest(const Bar& b, POINT p) {
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
        RECT r = itemRect(b, i);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return i;
    }
    return -1;
}

// Separators are skipped because their idCommand names no command and could equal the one sought.
// With duplicate commands the first button wins.
int indexOf(const Bar& b, int command) {
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i)
        if (b.buttons[i].idCommand == command && !(b.buttons[i].fsStyle & BTNS_SEP))
            return i;
    return -1;
}

// Tells whether a press at p asks for the menu rather than the button's command. A split button at
// 2..40 does so from x = 40 - 14 = 26 on; without TBSTYLE_EX_DRAWDDARROWS the whole face of a
// BTNS_DROPDOWN button does.
bool opensMenu(const Bar& b, const TBBUTTON& t, POINT p, const RECT& r) {
    if (t.fsStyle & BTNS_WHOLEDROPDOWN)
        return true;
    if (!(t.fsStyle & BTNS_DROPDOWN))
        return false;
    return !(b.exStyle & TBSTYLE_EX_DRAWDDARROWS) || p.x >= r.right - arrowPart;
}

LRESULT sendToParent(HWND h, UINT msg, WPARAM w, LPARAM l) {
    HWND parent = getParent(h);
    return parent ? sendMessage(parent, msg, w, l) : 0;
}

// A triangle pointing down, in three rows of 5, 3 and 1 pixels centred on cx, with cy as its top
// row.
void arrow(CDC& dc, int cx, int cy) {
    for (int i = 0; i < 3; ++i)
        dc.FillSolidRect(RECT{cx - 2 + i, cy + i, cx + 3 - i, cy + i + 1}, GetSysColor(COLOR_BTNTEXT));
}

void paintBar(HWND h, CDC& dc, Bar& b) {
    RECT c = getClientRect(h);
    dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    dc.FillSolidRect(RECT{0, c.bottom - 2, c.right, c.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
    dc.FillSolidRect(RECT{0, c.bottom - 1, c.right, c.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
        const TBBUTTON& t = b.buttons[i];
        if (t.fsState & TBSTATE_HIDDEN)
            continue;
        RECT r = itemRect(b, i);
        // A separator is a groove of two columns around its middle. One at 2..8 has its middle at
        // 5, which puts shadow in column 4 and highlight in column 5.
        if (t.fsStyle & BTNS_SEP) {
            int x = (r.left + r.right) / 2;
            dc.FillSolidRect(RECT{x - 1, r.top + 2, x, r.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(RECT{x, r.top + 2, x + 1, r.bottom - 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        bool down = (t.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) != 0;
        bool enabled = (t.fsState & TBSTATE_ENABLED) != 0;
        if (t.fsState & TBSTATE_CHECKED) {
            // A checked button: the face lightened by a dither of highlight pixels.
            for (int y = r.top + 1; y < r.bottom - 1; ++y)
                for (int x = r.left + 1 + ((y + r.left) & 1); x < r.right - 1; x += 2)
                    dc.SetPixel(x, y, GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        if (down)
            dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        int imageRight = r.right;
        // These tests must match barButtonWidth, or the arrow would be drawn in space the button
        // was not given. Here the extra 14 pixels hold the arrow; in the branch below a plain
        // BTNS_DROPDOWN gives up 10 pixels of its normal width instead.
        if ((t.fsStyle & BTNS_DROPDOWN) && (b.exStyle & TBSTYLE_EX_DRAWDDARROWS) &&
            !(t.fsStyle & BTNS_WHOLEDROPDOWN)) {
            imageRight = r.right - arrowPart;
            if (down)
                dc.FillSolidRect(RECT{imageRight, r.top + 1, imageRight + 1, r.bottom - 1},
                                 GetSysColor(COLOR_BTNSHADOW));
            arrow(dc, imageRight + arrowPart / 2, (r.top + r.bottom) / 2 - 1);
        } else if (t.fsStyle & (BTNS_WHOLEDROPDOWN | BTNS_DROPDOWN)) {
            imageRight = r.right - arrowInside;
            arrow(dc, imageRight + arrowInside / 2 - 1, (r.top + r.bottom) / 2 - 1);
        }
        int cx = b.bitmap.cx, cy = b.bitmap.cy;
        imageListIconSize(b.images, cx, cy);
        // Centres the icon in the part left of the arrow and shifts it a pixel right and down
        // while the button is down. A 16 x 15 icon in a button at 2..26 by 2..24 lands at 6, 5, or
        // at 7, 6 when pressed.
        int x = (r.left + imageRight - cx) / 2 + (down ? 1 : 0),
            y = (r.top + r.bottom - cy) / 2 + (down ? 1 : 0);
        imageListDraw(b.images, t.iBitmap, dc, x, y, ILD_NORMAL);
        // A disabled button's icon is greyed by painting every other pixel in the face colour,
        // staggered from row to row like a chessboard. It has to follow the drawing of the icon,
        // which would cover it.
        if (!enabled)
            for (int yy = y; yy < y + cy; ++yy)
                for (int xx = x + (yy & 1); xx < x + cx; xx += 2)
                    dc.SetPixel(xx, yy, GetSysColor(COLOR_BTNFACE));
    }
}

// Asks the text of button `index` and shows it in the bar's tip window.
CString showTip(HWND h, Bar& b, int index) {
    // The bar must have TBSTYLE_TOOLTIPS; without it no tip window is created and the text is
    // empty. An index of -1 or a separator also gives an empty text, which hides a tip that was
    // showing.
    if (!(static_cast<DWORD>(getWindowLongPtr(h, GWL_STYLE)) & TBSTYLE_TOOLTIPS))
        return "";
    if (!b.tips)
        b.tips = createWindowEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, h);
    CString text;
    if (index >= 0 && !(b.buttons[index].fsStyle & BTNS_SEP)) {
        TOOLTIPTEXTA tt;
        tt.hdr.hwndFrom = b.tips;
        tt.hdr.idFrom = static_cast<UINT_PTR>(b.buttons[index].idCommand);
        tt.hdr.code = TTN_NEEDTEXTA;
        // The request goes to the bar itself first, and toolbarProc passes an unanswered WM_NOTIFY
        // on to the parent. A pointer in lpszText wins over szText, whose length is bounded by
        // strnlen since a full buffer may lack its terminating zero.
        sendMessage(h, WM_NOTIFY, tt.hdr.idFrom, reinterpret_cast<LPARAM>(&tt));
        text = tt.lpszText ? tt.lpszText : std::string(tt.szText, strnlen(tt.szText, sizeof tt.szText));
    }
    setWindowText(b.tips, text);
    showWindow(b.tips, text.empty() ? SW_HIDE : SW_SHOWNA);
    return text;
}

void setButton(HWND h, Bar& b, int index, const TBBUTTONINFO& info) {
    TBBUTTON& t = b.buttons[index];
    if (info.dwMask & TBIF_COMMAND)
        t.idCommand = info.idCommand;
    if (info.dwMask & TBIF_IMAGE)
        t.iBitmap = info.iImage;
    if (info.dwMask & TBIF_STATE)
        t.fsState = info.fsState;
    if (info.dwMask & TBIF_STYLE)
        t.fsStyle = info.fsStyle;
    // The size applies to separators alone, whose iBitmap is their width, and overrides an image
    // given in the same call. It comes after the style so that a button just turned into a
    // separator takes its width too.
    if (info.dwMask & TBIF_SIZE)
        t.iBitmap = (t.fsStyle & BTNS_SEP) ? info.cx : t.iBitmap;
    if (info.dwMask & TBIF_LPARAM)
        t.dwData = info.lParam;
    if (info.dwMask & TBIF_TEXT)
        t.text = info.text;
    (void)h;
}

LRESULT toolbarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // The state has to exist before the lookup below. A message that arrives before WM_CREATE or
    // after WM_NCDESTROY finds none and gets the common handling.
    if (msg == WM_CREATE)
        gBars.make(h);
    auto b = gBars.find(h);
    if (!b)
        return commonControlProc(h, msg, w, l);
    int count = static_cast<int>(b->buttons.size());
    // Looked up for every message, but it means something only where w carries a command id.
    // Messages that take a position check w against count instead.
    int byCommand = indexOf(*b, static_cast<int>(w));
    // Sets or clears one state bit and leaves the others alone; an unknown command gives 0.
    // TB_SETSTATE, in contrast, replaces the whole state.
    auto setState = [&](std::uint8_t bit, bool on) {
        if (byCommand < 0)
            return LRESULT(0);
        auto& s = b->buttons[byCommand].fsState;
        s = on ? (s | bit) : (s & ~bit);
        return LRESULT(1);
    };
    auto hasState = [&](std::uint8_t bit) {
        return byCommand >= 0 && (b->buttons[byCommand].fsState & bit) ? LRESULT(1) : LRESULT(0);
    };
    switch (msg) {
    case WM_CREATE:
        return 0;
    case TB_BUTTONSTRUCTSIZE:
    case TB_AUTOSIZE:
        return 0;
    case TB_ENABLEBUTTON:
        return setState(TBSTATE_ENABLED, LOWORD(static_cast<std::uintptr_t>(l)) != 0);
    case TB_CHECKBUTTON:
        return setState(TBSTATE_CHECKED, LOWORD(static_cast<std::uintptr_t>(l)) != 0);
    case TB_PRESSBUTTON:
        return setState(TBSTATE_PRESSED, LOWORD(static_cast<std::uintptr_t>(l)) != 0);
    case TB_HIDEBUTTON:
        return setState(TBSTATE_HIDDEN, LOWORD(static_cast<std::uintptr_t>(l)) != 0);
    case TB_ISBUTTONENABLED:
        return hasState(TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED:
        return hasState(TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED:
        return hasState(TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN:
        return hasState(TBSTATE_HIDDEN);
    case TB_GETSTATE:
        return byCommand >= 0 ? b->buttons[byCommand].fsState : -1;
    case TB_SETSTATE:
        if (byCommand < 0)
            return 0;
        b->buttons[byCommand].fsState = static_cast<std::uint8_t>(l);
        return 1;
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        auto* add = reinterpret_cast<const TBBUTTON*>(l);
        int n = msg == TB_ADDBUTTONSA ? static_cast<int>(w) : 1;
        // Adding appends n buttons from the array, while inserting puts in a single one at a
        // position forced into 0..count.
        int at = msg == TB_ADDBUTTONSA ? count : std::clamp(static_cast<int>(w), 0, count);
        if (!add || n < 0)
            return 0;
        b->buttons.insert(b->buttons.begin() + at, add, add + n);
        return 1;
    }
    case TB_DELETEBUTTON:
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count)
            return 0;
        b->buttons.erase(b->buttons.begin() + static_cast<int>(w));
        return 1;
    case TB_GETBUTTON:
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count || !l)
            return 0;
        *reinterpret_cast<TBBUTTON*>(l) = b->buttons[w];
        return 1;
    case TB_BUTTONCOUNT:
        return count;
    case TB_COMMANDTOINDEX:
        return byCommand;
    case TB_GETITEMRECT:
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count || !l)
            return 0;
        *reinterpret_cast<RECT*>(l) = itemRect(*b, static_cast<int>(w));
        return 1;
    case TB_SETBUTTONSIZE:
        b->button = SIZE{LOWORD(static_cast<std::uintptr_t>(l)), HIWORD(static_cast<std::uintptr_t>(l))};
        return 1;
    case TB_GETBUTTONSIZE:
        return MAKELPARAM(b->button.cx, b->button.cy);
    case TB_SETBITMAPSIZE:
        b->bitmap = SIZE{LOWORD(static_cast<std::uintptr_t>(l)), HIWORD(static_cast<std::uintptr_t>(l))};
        return 1;
    case TB_SETIMAGELIST: {
        CImageList* old = b->images;
        b->images = reinterpret_cast<CImageList*>(l);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(b->images);
    case TB_SETEXTENDEDSTYLE: {
        DWORD old = b->exStyle;
        b->exStyle = static_cast<DWORD>(l);
        return old;
    }
    case TB_GETEXTENDEDSTYLE:
        return b->exStyle;
    case TB_GETTOOLTIPS:
        if (!b->tips && (static_cast<DWORD>(getWindowLongPtr(h, GWL_STYLE)) & TBSTYLE_TOOLTIPS))
            b->tips = createWindowEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, h);
        return static_cast<LRESULT>(b->tips);
    case TB_HITTEST:
        return l ? hitTest(*b, *reinterpret_cast<const POINT*>(l)) : -1;
    case TB_GETBUTTONINFOA:
    case TB_SETBUTTONINFOA: {
        auto* info = reinterpret_cast<TBBUTTONINFO*>(l);
        if (!info)
            return msg == TB_GETBUTTONINFOA ? -1 : 0;
        // With TBIF_BYINDEX w is a position, otherwise a command id. Failure is -1 when reading,
        // because 0 is a valid index there, but 0 when writing.
        int index = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(w) : byCommand;
        if (index < 0 || index >= count)
            return msg == TB_GETBUTTONINFOA ? -1 : 0;
        if (msg == TB_SETBUTTONINFOA) {
            setButton(h, *b, index, *info);
            return 1;
        }
        // Reading fills in every field whatever the mask says. The width comes from the layout, so
        // it includes an arrow and is 0 for a hidden button.
        const TBBUTTON& t = b->buttons[index];
        info->idCommand = t.idCommand;
        info->iImage = t.iBitmap;
        info->fsState = t.fsState;
        info->fsStyle = t.fsStyle;
        info->cx = itemRect(*b, index).right - itemRect(*b, index).left;
        info->lParam = t.dwData;
        info->text = t.text;
        return index;
    }
    case WM_VX_BARHEIGHT:
        // The button height, the free edge above and below it, and the two lines paintBar draws at
        // the bottom: 22 + 2 * 2 + 2 = 28 with the default size.
        return b->button.cy + 2 * edge + 2;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int i = hitTest(*b, p);
        if (i < 0)
            return 0;
        TBBUTTON& t = b->buttons[i];
        if ((t.fsStyle & BTNS_SEP) || !(t.fsState & TBSTATE_ENABLED))
            return 0;
        RECT r = itemRect(*b, i);
        if (opensMenu(*b, t, p, r)) {
            NMTOOLBAR nm;
            nm.hdr.code = TBN_DROPDOWN;
            nm.iItem = t.idCommand;
            nm.tbButton = t;
            nm.rcButton = r;
            t.fsState |= TBSTATE_PRESSED;
            notifyParent(h, nm.hdr);
            // The parent may run its menu, change the buttons or destroy the bar while it handles
            // the notification. The bar is therefore looked up again and the index checked before
            // the pressed bit is cleared, instead of using t.
            if (auto again = gBars.find(h); again && i < static_cast<int>(again->buttons.size()))
                again->buttons[i].fsState &= ~TBSTATE_PRESSED;
            return 0;
        }
        t.fsState |= TBSTATE_PRESSED;
        b->pressed = i;
        // With the mouse captured, the release reaches the bar even when it happens outside, so
        // the pressed state is ended there in any case.
        setCapture(h);
        return 0;
    }
    case WM_LBUTTONUP: {
        // The index is taken out and reset before anything else, so a release without a press, or
        // after the button list has shrunk below it, sends no command.
        int i = std::exchange(b->pressed, -1);
        if (getCapture() == h)
            releaseCapture();
        if (i < 0 || i >= count)
            return 0;
        TBBUTTON& t = b->buttons[i];
        t.fsState &= ~TBSTATE_PRESSED;
        // Letting go anywhere but on the pressed button cancels the click: its pressed bit is
        // already cleared, and neither the check state nor the parent hears of it.
        if (hitTest(*b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) != i)
            return 0;
        if (t.fsStyle & BTNS_CHECK) {
            // A click in a group unchecks the bar's buttons that have both bits and then checks
            // this one, so clicking the checked button leaves it checked. A check button outside a
            // group toggles.
            if ((t.fsStyle & BTNS_GROUP)) {
                for (auto& other : b->buttons)
                    if ((other.fsStyle & (BTNS_CHECK | BTNS_GROUP)) == (BTNS_CHECK | BTNS_GROUP))
                        other.fsState &= ~TBSTATE_CHECKED;
                t.fsState |= TBSTATE_CHECKED;
            } else {
                t.fsState ^= TBSTATE_CHECKED;
            }
        }
        // Sent last, with the check state already updated, so the handler can read the new state.
        // Nothing of the bar is touched afterwards, as the handler may change or destroy it.
        sendToParent(h, WM_COMMAND, MAKEWPARAM(t.idCommand, BN_CLICKED), static_cast<LPARAM>(h));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (b->pressed < 0)
            showTip(h, *b, hitTest(*b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}));
        return 0;
    case WM_SCRIPT_CHOOSE: {
        // A script presses the button of that command, as a click in its middle.
        auto* choice = reinterpret_cast<ScriptChoice*>(l);
        // Despite its name, the choice's index is matched against command ids, not positions.
        int i = choice->index >= 0 ? indexOf(*b, choice->index) : -1;
        if (i < 0) {
            choice->why = "no button " + choice->text;
            return 0;
        }
        RECT r = itemRect(*b, i);
        // The middle of a split button lies left of its arrow: at 2..40 it is 21, and the arrow
        // starts at 26. The script thus gets the command there, while a whole drop-down opens its
        // menu.
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        toolbarProc(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        toolbarProc(h, WM_LBUTTONUP, 0, at);
        return 1;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
        // From controls on the bar, or a tip nobody over the bar answered: the parent's.
        return sendToParent(h, msg, w, l);
    case WM_PAINT:
        if (CDC* dc = currentPaintDC())
            paintBar(h, *dc, *b);
        return 0;
    case WM_DESTROY:
        if (b->tips)
            destroyWindow(std::exchange(b->tips, 0));
        return 0;
    case WM_NCDESTROY:
        gBars.drop(h);
        break;
    default:
        break;
    }
    return commonControlProc(h, msg, w, l);
}

} // namespace

void registerToolbarClass() {
    registerClass(WNDCLASS{"ToolbarWindow32", toolbarProc, 0});
}

// On a toolbar this also updates the tip window, as moving the pointer does, and needs p in the
// bar's client coordinates. For other windows p is not used.
CString requestToolTip(HWND h, POINT p) {
    if (text::asciiLower(getClassName(h)) == "toolbarwindow32") {
        auto b = gBars.find(h);
        return b ? showTip(h, *b, hitTest(*b, p)) : CString();
    }
    // A control: the nearest window above it that enabled its tips answers for it.
    for (HWND owner = getParent(h); owner; owner = getParent(owner)) {
        CWnd* w = CWnd::FromHandlePermanent(owner);
        if (!w || !w->ToolTipsEnabled())
            continue;
        TOOLTIPTEXTA tt;
        tt.hdr.hwndFrom = 0;
        tt.hdr.idFrom = static_cast<UINT_PTR>(h);
        tt.hdr.code = TTN_NEEDTEXTA;
        // The sender has no tip window, so hwndFrom is 0, and the flag says that idFrom holds the
        // control's handle rather than its id. The first owner with tips enabled settles the
        // matter, even with an empty text.
        tt.uFlags = TTF_IDISHWND;
        sendMessage(owner, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tt));
        return tt.lpszText ? tt.lpszText : std::string(tt.szText, strnlen(tt.szText, sizeof tt.szText));
    }
    return "";
}

// --- framework classes ------------------------------------------------------------------------

CToolBarCtrl::~CToolBarCtrl() = default;

SIZE CToolBarCtrl::GetButtonSize() const {
    auto v = static_cast<std::uintptr_t>(SendMessage(TB_GETBUTTONSIZE));
    return SIZE{LOWORD(v), HIWORD(v)};
}

const CRuntimeClass CToolBar::classCToolBar{"CToolBar", nullptr, nullptr, &typeid(CToolBar)};

CToolBar::~CToolBar() {
    // control_ just borrows the bar's handle from GetToolBarCtrl. It is cleared here, before the
    // destructor of control_ runs, so that the handle is not taken for its own.
    control_.m_hWnd = 0;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, 0, style, RECT{}, id);
}

// Fails without a parent or when a window already exists. The CBRS_ bits stay in barStyle_ and are
// kept out of the window style; CBRS_TOOLTIPS is translated to TBSTYLE_TOOLTIPS, the bit showTip
// tests. The rectangle is ignored.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, RECT, UINT id) {
    if (m_hWnd || !parent)
        return FALSE;
    barStyle_ = style & CBRS_ALL;
    CREATESTRUCT cs;
    cs.className = "ToolbarWindow32";
    cs.style = (style & ~CBRS_ALL) | controlStyle | WS_CHILD;
    if (barStyle_ & CBRS_TOOLTIPS)
        cs.style |= TBSTYLE_TOOLTIPS;
    cs.id = static_cast<LPARAM>(id);
    return CreateAttached(cs, parent);
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
    // Refreshed at each call, so the returned control follows the bar's window when it is created
    // later.
    control_.m_hWnd = m_hWnd;
    return control_;
}

// Changes the kept bar style and the window's style together, since showTip looks only at the
// latter.
BOOL CToolBar::EnableToolTips(BOOL enable) {
    barStyle_ = enable ? (barStyle_ | CBRS_TOOLTIPS) : (barStyle_ & ~CBRS_TOOLTIPS);
    return ModifyStyle(enable ? 0 : TBSTYLE_TOOLTIPS, enable ? TBSTYLE_TOOLTIPS : 0);
}

// Replaces all buttons. Images are numbered over the real buttons only: two commands with
// ID_SEPARATOR between them get images 0 and 1. A null ids makes count separators, which
// SetButtonInfo can then turn into buttons.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    CToolBarCtrl& bar = GetToolBarCtrl();
    while (bar.GetButtonCount() > 0)
        bar.DeleteButton(0);
    std::vector<TBBUTTON> buttons(static_cast<size_t>(std::max(0, count)));
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON& t = buttons[i];
        if (!ids || ids[i] == ID_SEPARATOR) {
            t.fsStyle = BTNS_SEP;
            t.iBitmap = 6;
        } else {
            t.idCommand = static_cast<int>(ids[i]);
            t.iBitmap = image++;
        }
    }
    return bar.AddButtons(count, buttons.data());
}

// The low byte of style holds the BTNS_ bits and the high word the state. The whole state is
// rewritten, so a hidden or pressed bit is lost. For a separator, image is its width.
void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    TBBUTTONINFO info;
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE | TBIF_IMAGE | TBIF_STATE;
    info.idCommand = static_cast<int>(id);
    info.fsStyle = static_cast<std::uint8_t>(style & 0xFF);
    info.fsState = static_cast<std::uint8_t>((style & TBBS_DISABLED ? 0 : TBSTATE_ENABLED) |
                                             ((style >> 16) & TBSTATE_CHECKED));
    info.iImage = image;
    GetToolBarCtrl().SetButtonInfo(index, &info);
}

// The reverse of SetButtonInfo, with the enabled bit turned back into the absence of
// TBBS_DISABLED. A bad index gives zeros.
void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    TBBUTTONINFO info;
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE | TBIF_IMAGE | TBIF_STATE;
    if (GetToolBarCtrl().GetButtonInfo(index, &info) < 0) {
        id = style = 0;
        image = 0;
        return;
    }
    id = static_cast<UINT>(info.idCommand);
    style = info.fsStyle | (info.fsState & TBSTATE_CHECKED ? TBBS_CHECKED : 0) |
            (info.fsState & TBSTATE_ENABLED ? 0 : TBBS_DISABLED);
    image = info.iImage;
}

UINT CToolBar::GetItemID(int index) const {
    TBBUTTON t;
    if (!GetToolBarCtrl().GetButton(index, &t))
        return 0;
    return (t.fsStyle & BTNS_SEP) ? ID_SEPARATOR : static_cast<UINT>(t.idCommand);
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    GetToolBarCtrl().SetBitmapSize(image);
    GetToolBarCtrl().SetButtonSize(button);
}

} // namespace plat
