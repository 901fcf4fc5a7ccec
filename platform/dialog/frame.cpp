/*
 * Provides frame windows that stack bars above one view, the views themselves, and the window
 * classes they paint their background with. A frame creates its view from the runtime class in the
 * creation context, then RecalcLayout gives it the space the bars leave. When no class name is
 * given, PreCreateWindow registers one whose background colour is kept in a mutex-guarded map,
 * where the class procedure looks it up while painting. CView and CFrameWnd objects delete
 * themselves after their window is destroyed, so they must be allocated with new.
 */
#include "platform/dialog/frame.h"

#include "platform/dialog/dialog.h"

#include "platform/text/ascii.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

namespace plat {
namespace {

std::mutex gClassMutex;
// An entry without a value is a class registered with no background; erasing then does nothing, as
// for an unknown class.
std::map<std::string, std::optional<COLORREF>> gClassBackgrounds; // lower-case class name -> background

// The procedure of the classes AfxRegisterWndClass makes: the background on WM_ERASEBKGND (wParam: the
// CDC*) and on a paint nobody else handles; the rest as every control.
LRESULT frameworkClassProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Returns a copy, so the lock is released before any drawing starts.
    auto background = [&]() -> std::optional<COLORREF> {
        std::lock_guard lock(gClassMutex);
        auto it = gClassBackgrounds.find(text::asciiLower(getClassName(h)));
        return it == gClassBackgrounds.end() ? std::nullopt : it->second;
    };
    auto erase = [&](CDC* dc) {
        auto colour = background();
        if (!dc || !colour)
            return false;
        dc->FillSolidRect(getClientRect(h), *colour);
        return true;
    };
    switch (msg) {
    case WM_ERASEBKGND:
        return erase(reinterpret_cast<CDC*>(w)) ? 1 : 0;
    case WM_PAINT:
        erase(currentPaintDC());
        return 0;
    default:
        return commonControlProc(h, msg, w, l);
    }
}

// What CreateAttached is given for a window of this class, name, style and place.
CREATESTRUCT createStruct(const char* className, const char* windowName, DWORD style, const RECT& rect,
                          void* context) {
    CREATESTRUCT cs;
    cs.className = className ? className : "";
    cs.name = windowName ? windowName : "";
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.createParams = context;
    return cs;
}

} // namespace

// Compares descriptor addresses up the base chain. A class counts as derived from itself, and a
// null base gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

CString AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, const CBrush* background, int icon) {
    char name[96];
    // The name encodes the parameters, so equal requests share one class. "none" keeps a missing
    // background apart from black, which is plain 000000.
    std::snprintf(name, sizeof name, "Afx:%x:%lx:%s%06x:%x", classStyle, static_cast<unsigned long>(cursor),
                  background && !background->null ? "" : "none", background ? background->color : 0u,
                  static_cast<unsigned>(icon));
    {
        // The colour is stored before the class is registered, so a window's first erase can
        // already find it. For a repeated name emplace keeps the existing entry.
        std::lock_guard lock(gClassMutex);
        std::optional<COLORREF> colour;
        if (background && !background->null)
            colour = background->color;
        gClassBackgrounds.emplace(text::asciiLower(name), colour);
    }
    registerClass(WNDCLASS{name, frameworkClassProc, classStyle}); // false when it exists: the same class
    return name;
}

// --- views ---------------------------------------------------------------------------------

const CRuntimeClass CView::classCView{"CView", nullptr, nullptr, &typeid(CView)};

CView::~CView() = default;

BOOL CView::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, CCreateContext* context) {
    CREATESTRUCT cs = createStruct(className, windowName, style | WS_CHILD, rect, context);
    cs.id = static_cast<LPARAM>(id);
    return CreateAttached(cs, parent);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.className.empty()) {
        // A null class name has become an empty string in createStruct, so CreateView's null
        // arrives here and gets the window colour.
        CBrush window(GetSysColor(COLOR_WINDOW));
        cs.className =
            AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, loadCursor(IDC_ARROW), &window);
    }
    // The plain border is exchanged for the sunken edge; keeping both bits would ask for two
    // borders.
    if (cs.style & WS_BORDER) {
        cs.exStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~WS_BORDER;
    }
    return TRUE;
}

void CView::OnInitialUpdate() {
    // A null sender with no hint stands for a change of everything, and the default OnUpdate
    // repaints the whole view.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, void*) {
    Invalidate(TRUE);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    // Erasing goes by message, so the class procedure fills the background before OnDraw. The cast
    // to CDC* must come first, because the receiver reads wParam back as exactly that type.
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(&dc)));
    OnDraw(&dc);
}

CFrameWnd* CView::GetParentFrame() const {
    // The search starts at the parent and takes the nearest frame; windows without a permanent
    // object are passed over.
    for (HWND h = getParent(m_hWnd); h; h = getParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h)))
            return frame;
    return nullptr;
}

void CView::PostNcDestroy() {
    // No member may be touched after this, nor by callers once the window has been destroyed.
    delete this;
}

template class CCtrlViewOf<CListCtrl>;
template class CCtrlViewOf<CEdit>;

CCreateContext::~CCreateContext() = default;

IMPLEMENT_DYNCREATE(CEditView, CView)

BOOL CEditView::PreCreateWindow(CREATESTRUCT& cs) {
    // These bits are added whatever style the caller passed.
    cs.style |= ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL;
    return PreCreateWindowAs(cs, "Edit");
}

const CRuntimeClass CFormView::classCFormView{"CFormView", nullptr, &CView::classCView, &typeid(CFormView)};

CFormView::~CFormView() = default;

BOOL CFormView::Create(const char*, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, CCreateContext* context) {
    auto t = loadDialogTemplate(nullptr, templateId_);
    if (!t)
        return FALSE;
    // Converts the template's size from dialog units to pixels; with left and top 0, right and
    // bottom are the width and height.
    RECT size = mapDialogRect(*t, RECT{0, 0, t->cx, t->cy});
    totalSize_ = SIZE{size.right, size.bottom};
    // A child of the frame's pane: the template's popup and frame styles do not apply.
    DWORD own = t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                             WS_DLGFRAME | WS_BORDER);
    CREATESTRUCT cs = createStruct("#32770", windowName, own | style | WS_CHILD, rect, context);
    cs.id = static_cast<LPARAM>(id);
    if (!CreateAttached(cs, parent))
        return FALSE;
    CFont font;
    // CreatePointFont takes tenths of a point, so 8 points are passed as 80.
    font.CreatePointFont(t->pointSize * 10, t->face);
    setWindowFont(m_hWnd, font);
    if (!createDialogControls(m_hWnd, *t, font)) {
        DestroyWindow(); // the view deletes itself with its window
        return FALSE;
    }
    return TRUE;
}

// The dialog background is painted first, so that OnDraw draws over it.
void CFormView::OnPaint() {
    CPaintDC dc(this);
    paintStandardControl(m_hWnd, dc);
    OnDraw(&dc);
}

// --- frames --------------------------------------------------------------------------------

CWnd* CFrameWnd::CreateObject() {
    return new CFrameWnd;
}
const CRuntimeClass CFrameWnd::classCFrameWnd{"CFrameWnd", &CFrameWnd::CreateObject, nullptr,
                                              &typeid(CFrameWnd)};
const RECT CFrameWnd::rectDefault{0, 0, 0, 0};

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                       CWnd* parent, const char*, DWORD exStyle, CCreateContext* context) {
    CREATESTRUCT cs = createStruct(className, windowName, style, rect, context);
    cs.exStyle = exStyle;
    return CreateAttached(cs, parent);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.className.empty()) {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        cs.className =
            AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, loadCursor(IDC_ARROW), &face);
    }
    cs.exStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    CWnd* object = context->m_pNewViewClass->CreateObject();
    // The cast also gives null for a null object, and deleting null is harmless, so one branch
    // covers both failures.
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return nullptr;
    }
    // A view whose window was made but refused its creation has deleted itself.
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 0, 0}, this, id, context))
        return nullptr;
    return view;
}

void CFrameWnd::RecalcLayout(BOOL notify) {
    RECT c = getClientRect(m_hWnd);
    int top = 0;
    HWND pane = 0;
    for (HWND child : getChildWindows(m_hWnd)) {
        // The pane is picked out before the visibility test, so a hidden view is laid out too.
        if (static_cast<UINT>(getWindowLongPtr(child, GWLP_ID)) == AFX_IDW_PANE_FIRST) {
            pane = child;
            continue;
        }
        if (!isWindowVisible(child))
            continue;
        int height = static_cast<int>(sendMessage(child, WM_VX_BARHEIGHT));
        // A child that reports no height is not treated as a bar and stays where it is.
        if (height <= 0)
            continue;
        FromHandle(child)->MoveWindow(0, top, c.right, height);
        top += height;
    }
    if (!pane)
        return;
    RECT before;
    getWindowRect(pane, before);
    // Bars of 28 and 22 in a 400 x 300 client leave the pane 400 x 250 at y 50. Bars taller than
    // the frame give height 0, not a negative one.
    int cy = std::max(0, c.bottom - top);
    FromHandle(pane)->MoveWindow(0, top, c.right, cy);
    bool resized = before.right - before.left != c.right || before.bottom - before.top != cy;
    // A caller that passes notify gets a WM_SIZE to the pane even when its size stayed the same.
    if (notify && !resized) {
        RECT pc = getClientRect(pane);
        sendMessage(pane, WM_SIZE, 0, MAKELPARAM(pc.right, pc.bottom));
    }
}

void CFrameWnd::OnSize(UINT, int, int) {
    RecalcLayout(FALSE);
}

void CFrameWnd::OnPaint() {
    // Leaves painting to the window's class, which for the class registered above fills the
    // background.
    Default();
}

void CFrameWnd::PostNcDestroy() {
    delete this;
}

} // namespace plat

namespace plat {

// Declared here without a header, so a changed signature must be repeated here or linking fails.
void registerToolbarClass();
void registerTreeViewClass();

void registerMoreControlClasses() {
    registerToolbarClass();
    registerTreeViewClass();
}

} // namespace plat
