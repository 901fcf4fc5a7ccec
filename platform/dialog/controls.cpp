// The standard control classes: the state each keeps beside its window, what
// every class does with the messages it leaves, the dialog and tool-tip
// classes, the painters' dispatch and the shared frames. Each of the other
// classes has a file of its own (see standard_control.h).

#include "platform/dialog/controls.h"

#include "platform/dialog/standard_control.h"

#include "platform/text/ascii.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace plat::stdctl {
namespace {

// Guards the two maps, not the fields of a State. It is not recursive, so nothing that takes it
// again, such as stateOf or windowFont, may be called while it is held.
std::mutex gMutex;
std::map<HWND, std::shared_ptr<State>> gStates;
std::map<HWND, CFont> gFonts; // fonts of windows without a state (dialogs of other classes)

} // namespace

// Null before WM_CREATE has made the state, and again after WM_NCDESTROY has dropped it. The lock
// covers just the lookup; callers keep the returned pointer for as long as they use the state,
// because a message they send may destroy the window.
std::shared_ptr<State> stateOf(HWND h) {
    std::lock_guard lock(gMutex);
    auto it = gStates.find(h);
    return it == gStates.end() ? nullptr : it->second;
}

std::uint32_t styleOf(HWND h) {
    return static_cast<std::uint32_t>(getWindowLongPtr(h, GWL_STYLE));
}

int idOf(HWND h) {
    return static_cast<int>(getWindowLongPtr(h, GWLP_ID));
}

void notifyCommand(HWND h, int code) {
    HWND parent = getParent(h);
    // The id goes in the low word and the code in the high word: id 1001 with CBN_SELCHANGE (1)
    // gives 0x103E9. The call returns after the parent has handled it, so the control's state may
    // have changed by then.
    if (parent)
        sendMessage(parent, WM_COMMAND, MAKEWPARAM(idOf(h), code), static_cast<LPARAM>(h));
}

// The caller sets the code, and may pass the header of a larger structure, since the parent
// receives its address. The result is the parent's answer, or 0 without a parent.
LRESULT notify(HWND h, NMHDR& hdr) {
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(idOf(h));
    HWND parent = getParent(h);
    return parent ? sendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

int textHeight(HWND h) {
    CDC dc;
    dc.SelectObject(windowFont(h));
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return tm.tmHeight;
}

// STM_SETIMAGE and BM_SETIMAGE: a copy of the caller's bitmap replaces the one shown.
LRESULT setImage(State& s, WPARAM kind, LPARAM l) {
    if (kind != IMAGE_BITMAP)
        return 0;
    // A null or empty bitmap leaves copy empty and so removes the image. If copying fails, the
    // function returns before touching s.image and the old picture stays.
    std::unique_ptr<CBitmap> copy;
    if (const auto* b = reinterpret_cast<const CBitmap*>(l); b && !b->isNull()) {
        copy = std::make_unique<CBitmap>();
        if (!copy->CopyFrom(*b))
            return 0;
    }
    bool had = s.image != nullptr;
    s.image = std::move(copy);
    // Tells whether there was an image before instead of returning it, because the old copy has
    // just been destroyed.
    return had ? 1 : 0;
}

LRESULT getImage(const State& s, WPARAM kind) {
    // The pointer is to the control's own copy and goes stale when the image is replaced or the
    // state is freed.
    return kind == IMAGE_BITMAP && s.image ? reinterpret_cast<LRESULT>(s.image.get()) : 0;
}

// Handles what the class procedures leave over. The state may be null, for windows that have none,
// so the code here must test s before using it.
LRESULT commonProc(HWND h, State* s, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SETTEXT:
        setWindowText(h, l ? reinterpret_cast<const char*>(l) : "");
        return 1;
    case WM_GETTEXT: {
        std::string t = getWindowText(h);
        // The size w includes the terminator, and 0 must leave before w - 1 wraps round. "hello"
        // with w = 4 copies "hel" and the zero, and returns 3.
        if (w == 0)
            return 0;
        size_t n = std::min<size_t>(t.size(), w - 1);
        std::memcpy(reinterpret_cast<char*>(l), t.data(), n);
        reinterpret_cast<char*>(l)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(getWindowText(h).size());
    case WM_SETFONT:
        if (l) {
            std::lock_guard lock(gMutex);
            if (s) {
                // The font is copied, so the caller's object need not outlive the message.
                s->font = *reinterpret_cast<const CFont*>(l);
                s->hasFont = true;
            } else {
                gFonts[h] = *reinterpret_cast<const CFont*>(l);
            }
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(&windowFont(h));
    case WM_RBUTTONUP: {
        // The context menu is asked for with the pointer's place on the screen.
        POINT p = clientToScreen(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        // Sent to the control itself first, so that a class with its own menu can answer before
        // the case below passes it to the parent.
        sendMessage(h, WM_CONTEXTMENU, static_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
        // A control without a menu of its own asks its parent.
        if (HWND parent = getParent(h); parent && (styleOf(h) & WS_CHILD))
            return sendMessage(parent, WM_CONTEXTMENU, w, l);
        return 0;
    case WM_PAINT:
        if (CDC* dc = currentPaintDC())
            paintStandardControl(h, *dc);
        return 0;
    // Both maps must forget the handle, or a later window given the same one would inherit its
    // font and state. A procedure still running holds its own pointer to the state.
    case WM_NCDESTROY: {
        std::lock_guard lock(gMutex);
        gStates.erase(h);
        gFonts.erase(h);
        return 0;
    }
    default:
        return defWindowProc(h, msg, w, l);
    }
}

void sunkenFrame(CDC& dc, RECT r) {
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The frame takes two pixels on each side, the inset that paintCombo leaves for its button.
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    dc.Draw3dRect(in, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

// An owner-drawn control: its parent draws the whole item (WM_DRAWITEM).
void askOwnerToDraw(HWND h, CDC& dc, UINT type, UINT state) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = type;
    dis.CtlID = static_cast<UINT>(idOf(h));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = h;
    dis.hDC = &dc;
    dis.rcItem = getClientRect(h);
    // The structure lives on this stack, so the parent has to finish drawing before it returns
    // from the message.
    if (HWND parent = getParent(h))
        sendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

namespace {

LRESULT toolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    // A tool is known by its window and id together. The result points into the vector and must
    // not be kept across an added tool.
    auto find = [&](const TOOLINFO* ti) -> TOOLINFO* {
        for (auto& t : s->tools)
            if (t.hwnd == ti->hwnd && t.uId == ti->uId)
                return &t;
        return nullptr;
    };
    switch (msg) {
    case TTM_ADDTOOLA:
        s->tools.push_back(*reinterpret_cast<const TOOLINFO*>(l));
        return 1;
    case TTM_UPDATETIPTEXTA:
        if (TOOLINFO* t = find(reinterpret_cast<const TOOLINFO*>(l)))
            t->text = reinterpret_cast<const TOOLINFO*>(l)->text;
        return 0;
    case TTM_GETTEXTA:
        // For an unknown tool the caller's text is left as it was.
        if (TOOLINFO* t = find(reinterpret_cast<const TOOLINFO*>(l)))
            reinterpret_cast<TOOLINFO*>(l)->text = t->text;
        return 0;
    case TTM_ACTIVATE:
        s->active = w != 0;
        return 0;
    case TTM_SETDELAYTIME:
    case TTM_RELAYEVENT:
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

LRESULT dialogClassProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    switch (msg) {
    case DM_GETDEFID: {
        // An id set by DM_SETDEFID wins; otherwise the first default push button among the
        // children does, and IDOK if there is none. With buttons 5 (plain), 7 (default) and 9
        // (default) the answer is 7.
        int id = s ? s->defId : 0;
        for (HWND c : getChildWindows(h))
            if (!id && text::asciiLower(getClassName(c)) == "button" &&
                (styleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                id = idOf(c);
        return MAKELPARAM(id ? id : IDOK, 0x534B);
    }
    case DM_SETDEFID:
        if (s)
            s->defId = static_cast<int>(w);
        return 1;
    case WM_NEXTDLGCTL: {
        // With l set, w is the window to go to; otherwise w is a direction, and nonzero means the
        // previous control.
        HWND target = l ? static_cast<HWND>(w) : getNextDlgTabItem(h, getFocus(), w != 0);
        if (target) {
            setFocus(target);
            // Controls that take EM_SETSEL, as edit fields do, get their whole text marked when
            // the focus arrives this way, so that typing replaces it.
            if (sendMessage(target, WM_GETDLGCODE) & DLGC_HASSETSEL)
                sendMessage(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_CLOSE:
        // Closing the window counts as pressing Cancel, which leaves the decision to the dialog's
        // command handler.
        sendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// Creates the state of a new standard control, then runs its procedure.
template <LRESULT (*Proc)(HWND, UINT, WPARAM, LPARAM)>
LRESULT withState(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // The state exists before the class procedure sees WM_CREATE. Messages that come earlier find
    // none, which is why the procedures test for null. Taking Proc as a template argument gives
    // each class a plain function to register.
    if (msg == WM_CREATE) {
        auto s = std::make_shared<State>();
        s->cls = text::asciiLower(getClassName(h));
        {
            // The lock ends with this block because Proc calls stateOf, which takes the same
            // mutex.
            std::lock_guard lock(gMutex);
            gStates[h] = s;
        }
        if (s->cls == "button")
            s->check = BST_UNCHECKED;
    }
    return Proc(h, msg, w, l);
}

} // namespace
} // namespace plat::stdctl

namespace plat {

void raisedFrame(CDC& dc, RECT r, bool pressed) {
    // A pressed button has two rings, each of one dark colour, in place of the light and shadow
    // edges; both forms are two pixels thick, so the face keeps its size.
    if (pressed) {
        dc.FrameRect(r, CBrush(GetSysColor(COLOR_3DDKSHADOW)));
        dc.FrameRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                     CBrush(GetSysColor(COLOR_BTNSHADOW)));
        return;
    }
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    dc.Draw3dRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DLIGHT),
                  GetSysColor(COLOR_BTNSHADOW));
}

void paintArrow(CDC& dc, RECT r, ArrowPoints points, COLORREF c) {
    // Four lines of 7, 5, 3 and 1 pixels from the base to the point.
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        switch (points) {
        case ArrowPoints::down:
            // Around cx = cy = 10 the first row covers x 7 to 13 at y = 9 and the last just x = 10
            // at y = 12.
            dc.FillSolidRect(RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, c);
            break;
        case ArrowPoints::up:
            dc.FillSolidRect(RECT{cx - 3 + i, cy + 1 - i, cx + 4 - i, cy + 2 - i}, c);
            break;
        case ArrowPoints::right:
            dc.FillSolidRect(RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}, c);
            break;
        case ArrowPoints::left:
            dc.FillSolidRect(RECT{cx + 1 - i, cy - 3 + i, cx + 2 - i, cy + 4 - i}, c);
            break;
        }
    }
}

void paintStandardControl(HWND h, CDC& dc) {
    using namespace stdctl;
    // The name comes from the window because static controls and dialogs are painted even without
    // a state. A class that is not listed, such as "ComboBoxEx32", gets nothing here.
    std::string cls = text::asciiLower(getClassName(h));
    auto s = stateOf(h);
    RECT c = getClientRect(h);
    dc.SelectObject(windowFont(h));
    if (cls == "#32770") {
        dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    } else if (cls == "button" && s) {
        paintButton(h, dc, *s);
    } else if (cls == "static") {
        paintStatic(h, dc, s.get());
    } else if (cls == "edit" && s) {
        paintEdit(h, dc);
    } else if (cls == "combobox" && s) {
        paintCombo(h, dc, *s);
    } else if (cls == "listbox" && s) {
        paintListBox(h, dc, *s);
    } else if (cls == "syslistview32" && s) {
        paintListView(h, dc, *s);
    }
}

void registerControlClasses() {
    using namespace stdctl;
    static std::once_flag once;
    // Later or simultaneous calls do not register the classes again, and a simultaneous caller
    // waits until the first is done.
    std::call_once(once, [] {
        registerClass(WNDCLASS{"Button", withState<buttonProc>, 0});
        registerClass(WNDCLASS{"Edit", withState<editProc>, 0});
        registerClass(WNDCLASS{"Static", withState<staticProc>, 0});
        registerClass(WNDCLASS{"ComboBox", withState<comboProc>, 0});
        registerClass(WNDCLASS{"ComboBoxEx32", withState<comboProc>, 0});
        registerClass(WNDCLASS{"ListBox", withState<listBoxProc>, 0});
        registerClass(WNDCLASS{"SysListView32", withState<listViewProc>, 0});
        registerClass(WNDCLASS{"SysHeader32", withState<headerProc>, 0});
        registerClass(WNDCLASS{"tooltips_class32", withState<toolTipProc>, 0});
        registerClass(WNDCLASS{"#32770", withState<dialogClassProc>, 0});
        registerMoreControlClasses();
    });
}

// Looks first for the font in the control's state, then for one kept for a window without a state,
// and falls back to the dialog font. The reference outlives the lock: WM_SETFONT overwrites the
// font in place, and destroying the window can end its life.
const CFont& windowFont(HWND h) {
    using namespace stdctl;
    std::lock_guard lock(gMutex);
    auto it = gStates.find(h);
    if (it != gStates.end() && it->second->hasFont)
        return it->second->font;
    auto f = gFonts.find(h);
    if (f != gFonts.end())
        return f->second;
    return dialogFont();
}

void setWindowFont(HWND h, const CFont& font) {
    // Goes through the window's procedure, so each class can store the font in its own way.
    sendMessage(h, WM_SETFONT, 0, reinterpret_cast<LPARAM>(&font));
}

LRESULT commonControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    using namespace stdctl;
    // For control classes kept elsewhere, which may have no State here; s is then null. The
    // temporary pointer lives until commonProc returns, so even WM_NCDESTROY does not free the
    // state too early.
    return commonProc(h, stateOf(h).get(), msg, w, l);
}

} // namespace plat
