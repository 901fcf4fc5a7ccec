// The dialog framework's classes over the window layer, in this order:
//   module state and the permanent window map (which CWnd a window is);
//   CWnd: attach and subclass, create and destroy, WindowProc's message
//     routing to the On... handlers, command and notification reflection,
//     placement, text and data exchange;
//   CDialog: creation from a template, DoModal, OK / Cancel / EndDialog;
//   the controls' members (CButton, CEdit, CComboBox, CListBox, CListCtrl,
//     CToolTipCtrl);
//   CMenu: menus from resources, items, scripted choices, TrackPopupMenu;
//   CPaintDC, CDataExchange and the DDX_ / DDV_ exchanges and checks;
//   the Afx functions (module state, resource handle, main window, message
//     box, strings).

#include "platform/dialog/afxwin.h"

#include "platform/msgbox/msgbox.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace plat {

// The picture of the next tracked menu, when a script asked for one (menu.cpp).
void takeScriptedMenuPicture(const CMenu& menu, CWnd* owner);

namespace {

// Guards gPermanent, which all threads share. It is held for one map operation at a time, so no
// message handler runs under it.
std::mutex gMapMutex;
std::map<HWND, CWnd*> gPermanent;
// Wrappers handed out by FromHandle for windows without a permanent object. Each thread has its
// own map, so no lock is needed, and a wrapper must not be passed to another thread.
thread_local std::map<HWND, std::unique_ptr<CWnd>> tTemporary;

// The message each running WindowProc call handles, innermost last (for Default).
struct CurrentMessage {
    CWnd* wnd;
    UINT msg;
    WPARAM w;
    LPARAM l;
};
// A stack is needed because a handler can send further messages before it returns. Default must
// then find the message of the innermost running call, and the outer one again once that call is
// popped.
thread_local std::vector<CurrentMessage> tMessages;

// Registering a handle again replaces the earlier object in the map.
void addPermanent(HWND h, CWnd* w) {
    std::lock_guard lock(gMapMutex);
    gPermanent[h] = w;
}

// Erases the entry only while it still points to this object. If another CWnd has since registered
// the same handle, its entry survives.
void removePermanent(HWND h, CWnd* w) {
    std::lock_guard lock(gMapMutex);
    auto it = gPermanent.find(h);
    if (it != gPermanent.end() && it->second == w)
        gPermanent.erase(it);
}

// A function-level static is built on first use, so it is ready even when called during the
// start-up of other static objects.
AFX_MODULE_STATE& processState() {
    static AFX_MODULE_STATE s;
    return s;
}
// Null means that no AfxManageState has switched this thread, and AfxGetModuleState then falls
// back to the process-wide state.
thread_local AFX_MODULE_STATE* tState = nullptr;

// The choice for the next TrackPopupMenu on this thread, by command here or by text below. Setting
// one clears the other, and tracking consumes both.
thread_local UINT_PTR tMenuChoice = 0;
thread_local std::string tMenuChoiceText;

} // namespace

// The entry point for messages of a subclassed window. It records the message for Default, runs
// the virtual WindowProc and, after WM_NCDESTROY, cuts the link between object and window.
LRESULT callWindowProcOf(CWnd* wnd, HWND h, UINT msg, WPARAM w, LPARAM l) {
    tMessages.push_back(CurrentMessage{wnd, msg, w, l});
    LRESULT r = wnd->WindowProc(msg, w, l);
    tMessages.pop_back();
    // The handle is compared again because a handler may have detached the object or attached it
    // elsewhere while the message ran. In that case the cleanup below would hit the wrong window.
    if (msg == WM_NCDESTROY && wnd->m_hWnd == h) {
        // The window is gone: the object forgets it, then may delete itself.
        removePermanent(h, wnd);
        wnd->m_hWnd = 0;
        wnd->subclassed_ = false;
        // This has to be the last use of wnd, since an override may delete the object. The result
        // was saved in a local beforehand.
        wnd->PostNcDestroy();
    }
    return r;
}

// --- the controls' anchors ------------------------------------------------------

CEdit::~CEdit() = default;
CStatic::~CStatic() = default;
CComboBox::~CComboBox() = default;
CListBox::~CListBox() = default;
CListCtrl::~CListCtrl() = default;
CToolTipCtrl::~CToolTipCtrl() = default;

namespace {

// The label editor as a CEdit: its own object when it has one, else a temporary of this thread.
struct TemporaryEdit : CEdit {
    // Marks the wrapper as not owning its window, so ~CWnd neither destroys the editor nor touches
    // the permanent map.
    TemporaryEdit() { temporary_ = true; }
};
thread_local std::map<HWND, std::unique_ptr<TemporaryEdit>> tTemporaryEdits;

// Finds or makes a CEdit for a label editor's handle, or returns null for a zero handle. The
// dynamic_cast matters: a permanent object of some other class is not passed off as a CEdit, and a
// temporary is used instead.
CEdit* editOf(HWND h) {
    if (!h)
        return nullptr;
    if (auto* own = dynamic_cast<CEdit*>(CWnd::FromHandlePermanent(h)))
        return own;
    // Drops wrappers whose editor window has gone. Label editors come and go, so without this
    // sweep the map would grow with each edit, and pointers returned for closed editors end here.
    for (auto it = tTemporaryEdits.begin(); it != tTemporaryEdits.end();)
        it = isWindow(it->first) ? std::next(it) : tTemporaryEdits.erase(it);
    auto& slot = tTemporaryEdits[h];
    if (!slot)
        slot = std::make_unique<TemporaryEdit>();
    slot->m_hWnd = h;
    return slot.get();
}

} // namespace

// The list control answers LVM_EDITLABELA with the handle of the editor it opened. A zero answer
// becomes a null pointer.
CEdit* CListCtrl::EditLabel(int row) {
    return editOf(static_cast<HWND>(SendMessage(LVM_EDITLABELA, static_cast<WPARAM>(row))));
}

CEdit* CListCtrl::GetEditControl() const {
    return editOf(static_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)));
}

// --- CWnd ------------------------------------------------------------------------

CWnd::~CWnd() {
    // A temporary wrapper only borrows its handle, so its destruction leaves the window alone.
    if (m_hWnd && !temporary_) {
        HWND h = m_hWnd;
        // A window is destroyed only from the thread that owns it. For a dead window, or one of
        // another thread, the object merely leaves the map.
        if (isWindow(h) && getWindowThreadProcessId(h) == currentThreadId()) {
            // Destroyed without this object's handlers: it is half gone already.
            if (subclassed_)
                setWindowProc(h, oldProc_);
            // The old procedure is back in place and the object is out of the map before
            // destroyWindow runs. Otherwise the messages of destruction would call into an object
            // whose derived parts have already been destructed.
            removePermanent(h, this);
            m_hWnd = 0;
            destroyWindow(h);
        } else {
            removePermanent(h, this);
        }
    }
}

// Returns null for a window without an attached object. The lock covers only the lookup, so the
// caller must know that the object outlives its use of the pointer.
CWnd* CWnd::FromHandlePermanent(HWND h) {
    std::lock_guard lock(gMapMutex);
    auto it = gPermanent.find(h);
    return it == gPermanent.end() ? nullptr : it->second;
}

// Gives a CWnd for any non-zero handle: the permanent object if there is one, else this thread's
// wrapper. Only the permanent object can be a derived class, so a cast of the result needs care.
CWnd* CWnd::FromHandle(HWND h) {
    if (!h)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(h))
        return w;
    auto& slot = tTemporary[h];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->temporary_ = true;
    }
    // Set on each call, since code that used the wrapper earlier may have cleared its handle.
    slot->m_hWnd = h;
    return slot.get();
}

// Links object and handle without touching the window procedure, so messages do not reach the
// object yet; SubclassWindow adds that. An object that already holds a window is refused and keeps
// it.
BOOL CWnd::Attach(HWND h) {
    if (!h || m_hWnd)
        return FALSE;
    m_hWnd = h;
    addPermanent(h, this);
    return TRUE;
}

// Leaves the window procedure as it is. For a subclassed window use UnsubclassWindow, which
// restores the procedure first; otherwise the window would go on calling this object.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h)
        removePermanent(h, this);
    m_hWnd = 0;
    return h;
}

// Attaches first, so that PreSubclassWindow can already use m_hWnd, and swaps the procedure last.
// Messages caused by PreSubclassWindow therefore still go to the old procedure.
BOOL CWnd::SubclassWindow(HWND h) {
    if (!Attach(h))
        return FALSE;
    PreSubclassWindow();
    if (!m_hWnd)
        return FALSE; // PreSubclassWindow destroyed it
    // Must be read before setWindowProc replaces it. DefWindowProc forwards unhandled messages to
    // it, which keeps the built-in behaviour of a subclassed control.
    oldProc_ = getWindowProc(h);
    subclassed_ = true;
    // The lambda holds a bare pointer to this object, so the object must live until the window is
    // destroyed or unsubclassed. The destructor restores the old procedure for that reason.
    setWindowProc(
        h, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return callWindowProcOf(this, w, m, wp, lp); });
    return TRUE;
}

// A null parent or an id without a control gives FALSE and leaves the object unattached.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND h = parent ? getDlgItem(parent->m_hWnd, static_cast<int>(id)) : 0;
    return h ? SubclassWindow(h) : FALSE;
}

// Returns the handle with its window still alive and running on its former procedure. The caller
// becomes responsible for the window.
HWND CWnd::UnsubclassWindow() {
    if (subclassed_ && m_hWnd)
        setWindowProc(m_hWnd, oldProc_);
    subclassed_ = false;
    return Detach();
}

// Creates the window first and subclasses it afterwards, so messages sent during creation, such as
// WM_CREATE, do not reach this object. CreateAttached is the variant for classes that need them.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
    registerControlClasses();
    if (m_hWnd)
        return FALSE;
    // The rectangle gives edges while the call takes a size: {10, 20, 110, 50} becomes position
    // 10, 20 with width 100 and height 30. Null strings become empty ones.
    HWND h = createWindowEx(exStyle, className ? className : "", windowName ? windowName : "", style,
                            rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                            parent ? parent->m_hWnd : 0, static_cast<LPARAM>(id), param);
    if (!h)
        return FALSE;
    // A new window takes its parent's font, as controls of a dialog do.
    setWindowFont(h, parent ? windowFont(parent->m_hWnd) : dialogFont());
    return SubclassWindow(h);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

// A subclassed object stays attached, because it must see WM_DESTROY and WM_NCDESTROY, and
// callWindowProcOf then clears it. An object that is only attached receives no messages, so it
// lets go of the handle beforehand.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    HWND h = m_hWnd;
    if (!subclassed_)
        Detach();
    return destroyWindow(h);
}

// Takes the structure by value, so PreCreateWindow can change class, style or size without
// affecting the caller's copy.
BOOL CWnd::CreateAttached(CREATESTRUCT cs, CWnd* parent) {
    registerControlClasses();
    if (m_hWnd)
        return FALSE;
    if (parent)
        cs.parent = parent->m_hWnd;
    // An override can refuse the creation here. No hook is installed yet, so nothing has to be
    // undone.
    if (!PreCreateWindow(cs))
        return FALSE;
    // Attach in the creation hook, so that WM_CREATE already reaches this object.
    HHOOK hook = 0;
    bool attached = false;
    // Chosen after PreCreateWindow, which may have changed the parent.
    const CFont& font = cs.parent ? windowFont(cs.parent) : dialogFont();
    hook = setWindowsHookEx(
        WH_CBT,
        [&](int code, WPARAM w, LPARAM l) -> LRESULT {
            // Only the first window created after the hook was set belongs to this object.
            // Anything else is passed down the hook chain.
            if (code != HCBT_CREATEWND || attached)
                return callNextHookEx(hook, code, w, l);
            // The flag is set and the hook removed before SubclassWindow runs. PreSubclassWindow
            // may create windows of its own, and these must not be attached to this object.
            attached = true;
            unhookWindowsHookEx(hook);
            HWND h = static_cast<HWND>(w);
            setWindowFont(h, font);
            SubclassWindow(h);
            // Zero lets the creation go on; by the rules of this hook a non-zero answer would stop
            // it.
            return 0;
        },
        currentThreadId());
    HWND h = createWindowEx(cs.exStyle, cs.className, cs.name, cs.style, cs.x, cs.y, cs.cx, cs.cy, cs.parent,
                            cs.id, cs.createParams);
    // If creation failed before the hook was called, the hook is still installed. It refers to
    // locals of this function, so it has to be removed before the return.
    if (!attached)
        unhookWindowsHookEx(hook);
    return h != 0;
}

// Passes the standard answer back to WindowProc unchanged, since the result of WM_CREATE tells
// whether creation may continue.
int CWnd::OnCreate(CREATESTRUCT*) {
    return static_cast<int>(Default());
}

void CWnd::SetIcon(const CBitmap* icon, BOOL big) {
    sendMessage(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

const CBitmap* CWnd::GetIcon(BOOL big) const {
    return reinterpret_cast<const CBitmap*>(sendMessage(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

// Repeats the message this thread is handling with its original parameters. Arguments that an
// override changed before calling its base handler have no effect here. Outside any message the
// result is 0.
LRESULT CWnd::Default() {
    if (tMessages.empty())
        return 0;
    const CurrentMessage& m = tMessages.back();
    // The three values are copied into the call before it starts, so nested messages may grow the
    // vector and invalidate the reference without harm.
    return DefWindowProc(m.msg, m.w, m.l);
}

// A subclassed window falls back to the procedure it had before, so an edit control still edits.
// Other windows get the system's default.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (subclassed_ && oldProc_)
        return oldProc_(m_hWnd, message, wParam, lParam);
    return defWindowProc(m_hWnd, message, wParam, lParam);
}

// Unpacks a message and calls its handler. Most cases return after the handler, so the default
// action happens only if the handler calls Default. Unclaimed commands, notifications and draw
// requests, and messages not listed, go to DefWindowProc at the end.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Unpacked for each message, but meaningful only in the mouse cases, where lParam carries a
    // position.
    CPoint pt(lParam);
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        break;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Owner drawing is asked of the parent, and it is handed back to the control's own object
        // here. This is how CButton::DrawItem gets called. Only permanent objects are looked up,
        // as a temporary has no override to run.
        CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr;
        LRESULT result = 0;
        if (child && child != this && child->OnChildNotify(message, wParam, lParam, &result))
            return TRUE;
        break;
    }
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(static_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(static_cast<HWND>(wParam)));
        return 0;
    case WM_KEYDOWN:
        // Handlers always see a repeat count of 1 and no flags. The real lParam is not decoded,
        // but Default still forwards it.
        OnKeyDown(static_cast<UINT>(wParam), 1, 0);
        return 0;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), 1, 0);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), pt);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), pt);
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), pt);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), pt);
        return 0;
    case WM_SIZE:
        // Width is in the low word and height in the high word of lParam, so a client area of 640
        // by 480 arrives as nType, 640, 480.
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_VSCROLL:
        // The low word is the scroll code and the high word the position, so the position is
        // limited to 16 bits. lParam names the scroll bar control, and a zero there reaches the
        // handler as null.
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), FromHandle(static_cast<HWND>(lParam)), HIWORD(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

// This and the handlers after it just pass the current message on. An override that wants the
// standard behaviour as well calls its base handler, at the point where that behaviour should
// happen.
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CWnd*) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

// TRUE means the control's object dealt with the notification, and the parent then does nothing
// more. Overrides such as CDialog's call this first and look at the command only after FALSE.
BOOL CWnd::OnCommand(WPARAM, LPARAM lParam) {
    // Reflect a control's notification to the control first.
    HWND control = static_cast<HWND>(lParam);
    // A command without a control handle comes from a menu or similar, so there is nobody to
    // reflect it to.
    if (!control)
        return FALSE;
    CWnd* child = FromHandlePermanent(control);
    // Reflection is limited to direct children. The comparison with this object keeps a window
    // from reflecting a message to itself.
    if (child && child != this && child->m_hWnd && getParent(control) == m_hWnd) {
        // The parameters are taken from the message stack, so this function must run while a
        // message is being handled. The null result pointer means that OnChildNotify overrides
        // must check it before writing.
        const CurrentMessage& m = tMessages.back();
        return child->OnChildNotify(WM_COMMAND, m.w, m.l, nullptr);
    }
    return FALSE;
}

// Works as OnCommand does, but the sender is named in the notification header and the control can
// return a value through result. WindowProc uses that value only when TRUE is returned.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    CWnd* child = FromHandlePermanent(hdr->hwndFrom);
    if (child && child != this && getParent(hdr->hwndFrom) == m_hWnd)
        return child->OnChildNotify(WM_NOTIFY, wParam, lParam, result);
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// Offers a message to its target first and then to each ancestor with a permanent object, until
// one takes it. The stop window is still asked, because the test for it comes after the offer. A
// message without a window is never taken.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND h = msg->hwnd; h; h = getParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg))
            return TRUE;
        if (h == stop)
            break;
    }
    return FALSE;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* from, BOOL previous) const {
    return FromHandle(getNextDlgTabItem(m_hWnd, from ? from->m_hWnd : 0, previous != 0));
}

// Moves the window and sends WM_SIZE only if the outer size really changed, so a pure move does
// not trigger a new layout. The old rectangle has to be read before the move.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
    RECT before;
    getWindowRect(m_hWnd, before);
    moveWindow(m_hWnd, x, y, width, height);
    if (before.right - before.left != width || before.bottom - before.top != height) {
        // WM_SIZE carries the client area, which can be smaller than the outer size given to
        // moveWindow.
        RECT c = getClientRect(m_hWnd);
        SendMessage(WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
    }
}

// Fills in the values the flags say to keep and hands the rest to MoveWindow. With SWP_NOSIZE the
// current outer size is passed, so no WM_SIZE follows. Showing or hiding comes last, when the
// window is in place.
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
    RECT r;
    if (!getWindowRect(m_hWnd, r))
        return FALSE;
    if (flags & SWP_NOMOVE) {
        x = r.left;
        y = r.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = r.right - r.left;
        cy = r.bottom - r.top;
    }
    MoveWindow(x, y, cx, cy);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

// Converts the two corners separately and writes the result over the input rectangle.
void CWnd::ScreenToClient(RECT* r) const {
    POINT a = screenToClient(m_hWnd, POINT{r->left, r->top});
    POINT b = screenToClient(m_hWnd, POINT{r->right, r->bottom});
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(RECT* r) const {
    POINT a = clientToScreen(m_hWnd, POINT{r->left, r->top});
    POINT b = clientToScreen(m_hWnd, POINT{r->right, r->bottom});
    *r = RECT{a.x, a.y, b.x, b.y};
}

// Removal comes before addition, so a bit named in both ends up set: style 5 with remove 1 and add
// 2 gives 6. FALSE means that nothing needed changing, not that something failed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD style = GetStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style)
        return FALSE;
    setWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LPARAM>(next));
    return TRUE;
}

void CWnd::SetFont(const CFont* font, BOOL) {
    if (font)
        setWindowFont(m_hWnd, *font);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    // The copy keeps the title valid while the box is open, even if the application name changes
    // meanwhile. A null caption means the application name.
    std::string title = caption ? caption : AfxGetAppName();
    return messageBox(m_hWnd, text, title.c_str(), type);
}

void CWnd::SetDlgItemText(int id, const char* text) {
    sendMessage(getDlgItem(m_hWnd, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int CWnd::GetDlgItemText(int id, CString& out) const {
    out = getWindowText(getDlgItem(m_hWnd, id));
    return static_cast<int>(out.size());
}

// Runs the window's DoDataExchange in one direction: TRUE reads the controls into the members,
// FALSE fills the controls. After the first failure the DDX_ and DDV_ calls that follow do
// nothing, but members stored before it keep their new values.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_failed ? FALSE : TRUE;
}

// --- CDialog ------------------------------------------------------------------------

HWND CDialog::createFromTemplate(HWND owner) {
    DialogTemplate t;
    // A template given through InitModalIndirect takes precedence over the resource id.
    if (haveIndirect_) {
        t = indirect_;
    } else {
        auto loaded = loadDialogTemplate(AfxGetResourceHandle(), templateId_);
        if (!loaded) {
            std::fprintf(stderr, "dialog: template %u not found\n", templateId_);
            return 0;
        }
        t = std::move(*loaded);
    }
    // The callback attaches this object from within createDialogIndirect, so callers have only the
    // returned handle to check.
    return createDialogIndirect(t, owner, nullptr, 0, templateId_, [this](HWND h) { SubclassWindow(h); });
}

// Shows the dialog and returns the value that ends its loop, or -1 if it could not be created.
// Without a parent object the application's main window becomes the owner.
INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : 0);
    HWND h = createFromTemplate(owner);
    if (!h)
        return -1;
    // Each message is first offered to the objects from its target up to this dialog. The dialog
    // comes last, so a control's PreTranslateMessage can take a key before it is treated as dialog
    // navigation.
    return runModalLoop(h, [this](MSG& msg) { return WalkPreTranslateTree(m_hWnd, &msg) != 0; });
}

// Copies the template, so the caller's may go away before DoModal. A null parent keeps the one
// already set.
BOOL CDialog::InitModalIndirect(const DialogTemplate& t, CWnd* parent) {
    indirect_ = t;
    haveIndirect_ = true;
    if (parent)
        m_pParentWnd = parent;
    return TRUE;
}

// Creates a modeless dialog and returns at once, without a loop of its own. The object therefore
// has to outlive the call for as long as the window exists.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    templateId_ = templateId;
    m_pParentWnd = parent;
    HWND h = createFromTemplate(parent ? parent->m_hWnd : 0);
    if (!h)
        return FALSE;
    // The template decides whether the dialog appears now; without WS_VISIBLE the caller shows it
    // when ready.
    if (GetStyle() & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

// Loads the members into the controls, which also attaches control members through DDX_Control.
// Overrides should call it before they use those members. TRUE leaves the initial focus to the
// dialog code.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// A refused value keeps the dialog open, with the focus already put on the control at fault by
// CDataExchange::Fail.
void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// Closes without UpdateData, so edits still in the controls are not copied to the members.
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
    endDialog(m_hWnd, result);
}

// Handles keyboard navigation, such as Tab and the default button. An override that wants other
// keys should test them first and then call this.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    return isDialogMessage(m_hWnd, *msg) ? TRUE : FALSE;
}

// WM_INITDIALOG is answered here because CWnd's switch has no case for it, and the handler's
// result must go back as it is.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // The low word is the id and the high word the notification code. BN_CLICKED is zero, so a
    // menu command with the id of OK or Cancel is treated like a click.
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code != BN_CLICKED)
        return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// --- controls ------------------------------------------------------------------------

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    // Only drawing is taken over. A reflected click gets FALSE, so it goes on to the parent's
    // OnCommand.
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}

void CEdit::GetSel(int& start, int& end) const {
    // The message writes 32-bit values through the two pointers, so the variables have exactly
    // that width and are converted afterwards.
    std::uint32_t a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = static_cast<int>(a);
    end = static_cast<int>(b);
}

// Asks for the length first and then for the text. A negative length marks an invalid index and
// leaves the output empty.
void CComboBox::GetLBText(int index, CString& out) const {
    int n = GetLBTextLen(index);
    if (n < 0) {
        out.clear();
        return;
    }
    // One byte is added for the terminating zero that the control writes and removed again after
    // the copy: a length of 5 needs 6 bytes and yields 5 characters.
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    out = std::move(buffer);
}

void CListBox::GetText(int index, CString& out) const {
    int n = GetTextLen(index);
    if (n < 0) {
        out.clear();
        return;
    }
    // Sized and trimmed like the buffer in GetLBText, with room for the terminator.
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    out = std::move(buffer);
}

// The reply packs two values: 0x00010003 means that item 3 is nearest but the point lies outside
// it. The index has only 16 bits.
UINT CListBox::ItemFromPoint(CPoint p, BOOL& outside) const {
    LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    outside = HIWORD(static_cast<std::uintptr_t>(r)) != 0;
    return static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(r)));
}

int CListCtrl::InsertColumn(int index, const char* heading, int format, int width, int) {
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = format;
    col.text = heading ? heading : "";
    // A negative width asks for one that fits the heading: its measured width plus 15, so a text
    // 40 wide gives a column of 55.
    col.cx = width < 0 ? CDC().GetTextExtent(col.text).cx + 15 : width;
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int index, const char* text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.text = text ? text : "";
    return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int row, int column, const char* text) {
    LVITEM item;
    item.iSubItem = column;
    item.text = text ? text : "";
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

// The control writes into the text member of the item, so there is no buffer to size here.
CString CListCtrl::GetItemText(int row, int column) const {
    LVITEM item;
    item.iSubItem = column;
    SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return item.text;
}

// Only the bits in mask are changed. To clear a state, name it in mask and leave it out of state.
BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask) {
    LVITEM item;
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int row, RECT* r, UINT code) const {
    // The message reads from the left field which part of the row is wanted and then overwrites
    // the rectangle with the answer. The value must be set before sending.
    r->left = static_cast<int>(code);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(r)));
}

// The row comes back as the result and the part that was hit through flags, which may be null if
// the caller does not need it.
int CListCtrl::HitTest(CPoint p, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = p;
    int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags)
        *flags = info.flags;
    return row;
}

BOOL CListCtrl::SetItemData(int row, std::uintptr_t data) {
    LVITEM item;
    // Only the data field is marked valid, so the row's text and state stay as they are.
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

std::uintptr_t CListCtrl::GetItemData(int row) const {
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<std::uintptr_t>(item.lParam);
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    registerControlClasses();
    return CreateEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP | style, RECT{}, parent, 0);
}

// A tool is known by its window together with its id. UpdateTipText and GetTipText must be given
// the same pair to find it again.
BOOL CToolTipCtrl::AddTool(CWnd* tool, const char* text, const RECT* rect, UINT_PTR toolId) {
    TOOLINFO ti;
    ti.hwnd = tool ? tool->m_hWnd : 0;
    ti.uId = toolId;
    ti.text = text ? text : "";
    // Without a rectangle the field keeps its initial value.
    if (rect)
        ti.rect = *rect;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* tool, UINT_PTR toolId) {
    TOOLINFO ti;
    ti.hwnd = tool ? tool->m_hWnd : 0;
    ti.uId = toolId;
    ti.text = text ? text : "";
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

CString CToolTipCtrl::GetTipText(CWnd* tool, UINT_PTR toolId) const {
    TOOLINFO ti;
    ti.hwnd = tool ? tool->m_hWnd : 0;
    ti.uId = toolId;
    SendMessage(TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    return ti.text;
}

// --- menus ---------------------------------------------------------------------------

BOOL CMenu::CreatePopupMenu() {
    // The append functions, AppendPopup and SetMenuInfo refuse to work until this flag is set.
    // Calling this on a filled menu empties it.
    created_ = true;
    items_.clear();
    return TRUE;
}

// Builds the menu from a text resource, read line by line: POPUP with a quoted text opens a level,
// END closes it, and MENUITEM adds a separator or a command. A malformed line empties the whole
// menu and returns FALSE, so no half-built menu remains.
BOOL CMenu::LoadMenu(UINT id) {
    ResourceHandle module = currentResourceModule();
    auto bytes = module ? module->resource("MENU", id) : std::nullopt;
    if (!bytes)
        return FALSE;
    std::string_view source(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    CreatePopupMenu();
    // The menus still open, innermost last, with this one at the bottom. The raw pointers stay
    // valid because each pop-up is a separate heap object held by its parent's item, even when the
    // parent's item list is reallocated.
    std::vector<CMenu*> open{this};
    while (!source.empty()) {
        size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        // The last line may lack a newline; the source then becomes empty and the loop ends.
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // The outermost quotes are used, so a text may itself contain quotes. With no quote or
        // just one, both positions are equal and the line is not accepted as an item or pop-up.
        size_t q1 = line.find('"'), q2 = line.rfind('"');
        std::string text = q1 != q2 ? std::string(line.substr(q1 + 1, q2 - q1 - 1)) : "";
        if (line == "END") {
            // With only this menu open there is no pop-up to close, so a surplus END is an error.
            if (open.size() < 2)
                return DestroyMenu(), FALSE;
            open.pop_back();
        } else if (line == "MENUITEM SEPARATOR") {
            open.back()->AppendMenu(MF_SEPARATOR);
        } else if (line.rfind("POPUP \"", 0) == 0 && q1 != q2) {
            auto popup = std::make_shared<CMenu>();
            popup->CreatePopupMenu();
            // Appended before its items are known; they are added through the stack until the
            // matching END.
            open.back()->AppendPopup(text.c_str(), popup);
            open.push_back(popup.get());
        } else if (line.rfind("MENUITEM \"", 0) == 0 && q1 != q2) {
            std::string_view rest = line.substr(q2 + 1);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            unsigned command = 0;
            auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), command);
            // The rest of the line must be one decimal number and nothing else. MENUITEM "Open"
            // 101 gives command 101, while 101x stops before the x and is refused.
            if (ec != std::errc() || p != rest.data() + rest.size() || rest.empty())
                return DestroyMenu(), FALSE;
            open.back()->AppendMenu(MF_STRING, command, text.c_str());
        } else {
            return DestroyMenu(), FALSE;
        }
    }
    // More than this menu left open means that a POPUP had no END.
    if (open.size() != 1)
        return DestroyMenu(), FALSE;
    return TRUE;
}

// Replaces the flag bits in mask and returns their previous value, or -1 if there is no such item.
// Enabling and checking share it and differ only in the mask, so greying a checked item leaves its
// check mark.
int CMenu::setItemState(UINT item, UINT flags, UINT mask) {
    auto apply = [&](Item& i) {
        int previous = static_cast<int>(i.flags & mask);
        i.flags = (i.flags & ~mask) | (flags & mask);
        return previous;
    };
    // A position counts only in this menu, separators and pop-ups included. A command id is
    // searched for in the pop-ups too.
    if (flags & MF_BYPOSITION)
        return item < items_.size() ? apply(items_[item]) : -1;
    for (Item& i : items_) {
        // Separators and pop-ups are passed over, since their id is no command. With duplicate ids
        // the first match in menu order is changed.
        if (!(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item)
            return apply(i);
        // The test is for zero or more, because a found item whose bits were clear returns 0 and
        // must end the search too.
        if (i.popup)
            if (int r = i.popup->setItemState(item, flags, mask); r >= 0)
                return r;
    }
    return -1;
}

int CMenu::EnableMenuItem(UINT item, UINT flags) {
    return setItemState(item, flags, MF_GRAYED);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    if (!created_)
        return FALSE;
    items_.push_back(Item{flags, id, text ? text : "", nullptr});
    return TRUE;
}

// The data value is stored with the item for the code that draws it; the text stays empty.
BOOL CMenu::AppendOwnerDrawItem(UINT flags, UINT_PTR id, std::uintptr_t data) {
    if (!created_)
        return FALSE;
    items_.push_back(Item{flags | MF_OWNERDRAW, id, "", nullptr, data});
    return TRUE;
}

// The menu shares ownership of the pop-up, so the pointer returned by GetSubMenu is valid while
// the item or another owner exists.
BOOL CMenu::AppendPopup(const char* text, std::shared_ptr<CMenu> popup) {
    if (!created_ || !popup)
        return FALSE;
    items_.push_back(Item{MF_POPUP, 0, text ? text : "", std::move(popup)});
    return TRUE;
}

// Returns null for a position out of range and also for an item that is no pop-up.
CMenu* CMenu::GetSubMenu(int position) const {
    if (position < 0 || position >= static_cast<int>(items_.size()))
        return nullptr;
    return items_[position].popup.get();
}

// After this the menu accepts no items until it is created or loaded again. Pop-ups held only by
// this menu are destroyed with its items.
BOOL CMenu::DestroyMenu() {
    created_ = false;
    style_ = 0;
    items_.clear();
    return TRUE;
}

// Must be called on the thread that will track the menu, and before it does, since the choice is
// kept per thread.
void CMenu::SetScriptedChoice(UINT_PTR id) {
    tMenuChoice = id;
    tMenuChoiceText.clear();
}

void CMenu::SetScriptedChoiceText(const std::string& text) {
    tMenuChoiceText = text;
    tMenuChoice = 0;
}

int CMenu::CheckMenuItem(UINT item, UINT flags) {
    return setItemState(item, flags, MF_CHECKED);
}

// Only the style is taken over, and only if the mask names it; other fields are ignored.
BOOL CMenu::SetMenuInfo(const MENUINFO* info) {
    if (!created_ || !info)
        return FALSE;
    if (info->fMask & MIM_STYLE)
        style_ = info->dwStyle;
    return TRUE;
}

// Resolves the scripted choice against the menu instead of waiting for the user. The result goes
// back as the return value or is posted to the owner. Without a scripted choice nothing is chosen.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    // Taken and cleared at once, so a choice serves a single menu even when it matches nothing.
    UINT_PTR choice = std::exchange(tMenuChoice, 0);
    const std::string choiceText = std::exchange(tMenuChoiceText, std::string());
    takeScriptedMenuPicture(*this, owner);
    // Only an enabled item reached through enabled pop-ups can be chosen: by its command, or by its text.
    // `position` is the chosen item's place in its own menu, `in` that menu.
    int position = -1;
    const CMenu* in = nullptr;
    // A std::function, because the lambda has to call itself for the pop-ups.
    std::function<bool(const CMenu&)> offers = [&](const CMenu& m) {
        for (size_t k = 0; k < m.items_.size(); ++k) {
            const Item& i = m.items_[k];
            // Tested before the pop-up branch, so a greyed pop-up hides everything below it.
            if (i.flags & MF_GRAYED)
                continue;
            if (i.popup) {
                if (offers(*i.popup))
                    return true;
                continue;
            }
            if (i.flags & MF_SEPARATOR)
                continue;
            // With a text set, only the text counts; otherwise a non-zero command must match. If a
            // pop-up holds Open, a separator and Exit, choosing Exit gives position 2, as the
            // separator is counted.
            if (choiceText.empty() ? choice && i.id == choice : i.text == choiceText) {
                // Needed for a choice by text, where the command is known only once the item is
                // found.
                choice = i.id;
                position = static_cast<int>(k);
                in = &m;
                return true;
            }
        }
        return false;
    };
    if (!offers(*this))
        choice = 0;
    std::fprintf(stderr, "menu: %d items at (%d, %d), chosen %lu (position %d)\n",
                 static_cast<int>(items_.size()), x, y, static_cast<unsigned long>(choice), position);
    // The caller gets the command itself, 0 for none, and no message is posted.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(choice);
    // The style is that of the menu holding the item, not of the one being tracked. The message
    // carries a plain pointer to that menu and is handled after this returns, so the menu must
    // live until then.
    if (in && owner && (in->style_ & MNS_NOTIFYBYPOS))
        owner->PostMessage(WM_MENUCOMMAND, static_cast<WPARAM>(position),
                           reinterpret_cast<LPARAM>(const_cast<CMenu*>(in)));
    else if (choice && owner)
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(choice), 0), 0);
    return TRUE;
}

// Draws as a child of the paint context now in progress, sized to the client area and with the
// window's own font selected. Without a running paint no child is created.
CPaintDC::CPaintDC(CWnd* wnd) {
    CDC* current = currentPaintDC();
    RECT c = wnd ? getClientRect(wnd->m_hWnd) : RECT{};
    if (current)
        CreateChild(*current, 0, 0, c.right, c.bottom);
    if (wnd)
        SelectObject(windowFont(wnd->m_hWnd));
}

// --- data exchange -----------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    HWND h = getDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!h)
        std::fprintf(stderr, "DDX: no control %d\n", id);
    // Stored even when it is zero. Fail and the DDV_ checks refer to this control, and a stale
    // handle would send them to the one exchanged before. A DDV_ call must therefore follow
    // directly after the DDX_ call for its value.
    m_idLastControl = h;
    return h;
}

void CDataExchange::Fail() {
    // Only the first failure counts, so the focus stays at the first control that was refused.
    if (m_failed)
        return;
    m_failed = true;
    if (m_idLastControl && m_bSaveAndValidate) {
        setFocus(m_idLastControl);
        // Only a control that says it supports a selection gets its text selected, so that typing
        // replaces the refused value. The range 0 to -1 means all of it.
        if (sendMessage(m_idLastControl, WM_GETDLGCODE) & DLGC_HASSETSEL)
            sendMessage(m_idLastControl, EM_SETSEL, 0, -1);
    }
}

namespace {

// The framework's texts for refused values, in the system's language.
void failWith(CDataExchange* dx, const std::string& text) {
    // The message comes before Fail, so that the focus is set on the control after the box has
    // closed and not lost to it.
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

} // namespace

// Acts in both directions but only once per control: an object that already has a window is
// skipped, so repeated UpdateData calls do not subclass it again.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (dx->m_failed || control.m_hWnd)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (h)
        control.SubclassWindow(h);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        value = getWindowText(h);
    else
        sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

// Shows the number, or reads it back strictly. The member is assigned only after the whole text
// has passed the checks, so a refused entry leaves it unchanged.
void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (!dx->m_bSaveAndValidate) {
        std::string t = std::to_string(value);
        sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
        return;
    }
    std::string t = getWindowText(h);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise look like
    // a new one.
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Any remaining character fails: "12 " is read as 12, while "12a" is refused. The explicit
    // limits are needed where long is wider than int, as strtol then accepts numbers that would be
    // cut off by the cast.
    if (t.empty() || !end || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        failWith(dx, "Zadejte celé číslo.");
        return;
    }
    value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (!dx->m_bSaveAndValidate) {
        char b[64];
        // Fifteen significant digits show a value such as 0.1 as typed, without the noise of its
        // binary form.
        std::snprintf(b, sizeof b, "%.15g", value);
        sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(b));
        return;
    }
    std::string t = getWindowText(h);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // strtod also accepts words for infinity and not-a-number, and returns infinity on overflow;
    // the finiteness test refuses them all.
    if (t.empty() || !end || *end || !std::isfinite(v)) {
        failWith(dx, "Zadejte číslo.");
        return;
    }
    value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(sendMessage(h, BM_GETCHECK));
    else
        sendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value));
}

// Exchanges the index of the checked button within its group, counted from the button with the
// given id. With three buttons and value 1, the second is checked and the others are cleared.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (dx->m_failed)
        return;
    HWND first = dx->PrepareCtrl(id);
    if (!first)
        return;
    // The group runs from the first button to the next control with WS_GROUP.
    auto siblings = getChildWindows(getParent(first));
    auto it = std::find(siblings.begin(), siblings.end(), first);
    int index = 0;
    // Remains -1 when no button of the group is checked. Loading -1 likewise clears them all.
    if (dx->m_bSaveAndValidate)
        value = -1;
    for (; it != siblings.end(); ++it, ++index) {
        // The first button normally has WS_GROUP itself, so it is exempt from the test; otherwise
        // the loop would end before it began.
        if (it != std::find(siblings.begin(), siblings.end(), first) &&
            (getWindowLongPtr(*it, GWL_STYLE) & WS_GROUP))
            break;
        if (dx->m_bSaveAndValidate) {
            if (sendMessage(*it, BM_GETCHECK) == BST_CHECKED)
                value = index;
        } else {
            sendMessage(*it, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate) {
        value = getWindowText(h);
        return;
    }
    // Selects the item that starts with the value, else shows the value.
    if (sendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str())) < 0)
        sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(sendMessage(h, CB_GETCURSEL));
    else
        sendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index));
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->m_failed)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(sendMessage(h, LB_GETCURSEL));
    else
        sendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index));
}

// Checks only while saving, so a member that is out of range can still be shown. Both limits are
// allowed: with 1 to 10, the value 10 passes and 11 is refused.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
    if (dx->m_failed || !dx->m_bSaveAndValidate)
        return;
    if (value < min || value > max)
        failWith(dx, "Zadejte celé číslo od " + std::to_string(min) + " do " + std::to_string(max) + ".");
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max) {
    if (dx->m_failed || !dx->m_bSaveAndValidate)
        return;
    if (value < min || value > max) {
        char b[160];
        std::snprintf(b, sizeof b, "Zadejte číslo od %g do %g.", min, max);
        failWith(dx, b);
    }
}

// Works in both directions: while loading it makes the control limit its input, and while saving
// it checks the length. The limit goes to the control of the preceding DDX_ call.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
    if (dx->m_failed)
        return;
    if (!dx->m_bSaveAndValidate) {
        if (dx->m_idLastControl)
            sendMessage(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count));
        return;
    }
    if (static_cast<int>(value.size()) > count)
        failWith(dx, "Zadejte nejvýše " + std::to_string(count) + " znaků.");
}

// --- module state ------------------------------------------------------------------------

AfxManageState::AfxManageState(AFX_MODULE_STATE* state)
    : previous_(tState), previousResources_(currentResourceModule()) {
    // Switches this thread to the given state for the lifetime of the object. A state without
    // resources leaves the current resource module in place, and a null state selects the
    // process-wide one.
    tState = state;
    if (state && state->resources)
        setCurrentResourceModule(state->resources);
}

// Puts back both values saved by the constructor, including after an AfxSetResourceHandle in
// between. Nested objects must therefore end in reverse order and on the thread that made them.
AfxManageState::~AfxManageState() {
    tState = previous_;
    setCurrentResourceModule(previousResources_);
}

AFX_MODULE_STATE* AfxGetModuleState() {
    return tState ? tState : &processState();
}

ResourceHandle AfxGetResourceHandle() {
    return currentResourceModule();
}

// Updates the state as well as the current module, so a later AfxManageState for the same state
// selects these resources again.
void AfxSetResourceHandle(ResourceHandle h) {
    AfxGetModuleState()->resources = h;
    setCurrentResourceModule(h);
}

// A module without a main window of its own uses that of the process. The result can still be
// null.
CWnd* AfxGetMainWnd() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    return s->mainWnd ? s->mainWnd : processState().mainWnd;
}

void AfxSetMainWnd(CWnd* wnd) {
    AfxGetModuleState()->mainWnd = wnd;
}

// The pointer leads into the state's own string, so it is valid only until that name is changed.
// The process-wide name and then a built-in one serve as fallbacks.
const char* AfxGetAppName() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (!s->appName.empty())
        return s->appName.c_str();
    return processState().appName.empty() ? "Vornex" : processState().appName.c_str();
}

int AfxMessageBox(const char* text, UINT type) {
    CWnd* main = AfxGetMainWnd();
    // Prefers the window with the focus, so the box blocks the dialog in use instead of the main
    // window behind it. Without either, the owner is zero.
    HWND owner = getFocus() ? getFocus() : (main ? main->m_hWnd : 0);
    // The box belongs to the top-level window of the focus.
    while (owner && getParent(owner))
        owner = getParent(owner);
    return messageBox(owner, text, AfxGetAppName(), type);
}

// A missing module or text gives an empty string, so callers that must tell the difference have to
// test for it.
CString AfxLoadString(UINT id) {
    ResourceHandle h = AfxGetResourceHandle();
    if (!h)
        return {};
    auto t = h->text(id);
    return t ? CString(*t) : CString();
}

} // namespace plat
