#pragma once
#pragma GCC visibility push(default)
// The framework's frames and views, headless: classes made from a runtime
// class (DECLARE_DYNCREATE), the create context that a frame hands to the
// views it creates, CView and its control views, and CFrameWnd, which lays
// its control bars along its top and its first pane over the rest.
//
// Frames, views and bars are created through CWnd::CreateAttached, so their
// OnCreate sees WM_CREATE with the create context in the create parameters.
// A view and a frame delete themselves when their window is gone
// (PostNcDestroy), as on the platform: create them with new.

#include "platform/dialog/afxwin.h"

#include <typeinfo>

namespace plat {

class CView;
class CFrameWnd;

// What DECLARE_DYNCREATE gives a class: its name, a factory and its base.
struct CRuntimeClass {
    const char* m_lpszClassName = "";
    CWnd* (*m_pfnCreateObject)() = nullptr;
    const CRuntimeClass* m_pBaseClass = nullptr;
    const std::type_info* m_type = nullptr;

    // A new object of the class (null for a class without a factory).
    CWnd* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // Whether the object is of exactly this class.
    bool IsClassOf(const CWnd* w) const { return w && m_type && typeid(*w) == *m_type; }
};

#define DECLARE_DYNAMIC(cls)                                                                                 \
  public:                                                                                                    \
    static const ::plat::CRuntimeClass class##cls;
#define DECLARE_DYNCREATE(cls)                                                                               \
    DECLARE_DYNAMIC(cls)                                                                                     \
    static ::plat::CWnd* CreateObject();
#define IMPLEMENT_DYNAMIC(cls, base)                                                                         \
    const ::plat::CRuntimeClass cls::class##cls { #cls, nullptr, &base::class##base, &typeid(cls) };
#define IMPLEMENT_DYNCREATE(cls, base)                                                                       \
    ::plat::CWnd* cls::CreateObject() {                                                                      \
        return new cls;                                                                                      \
    }                                                                                                        \
    const ::plat::CRuntimeClass cls::class##cls {                                                            \
#cls, &cls::CreateObject, &base::class##base, &typeid(cls)                                           \
    };
#define RUNTIME_CLASS(cls) (&cls::class##cls)

// Pane and bar ids, the views' default style.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900, AFX_IDW_PANE_LAST = 0xE9FF, AFX_IDW_TOOLBAR = 0xE800;
constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;
// Class styles.
constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8;

// What a frame tells the view it creates (the create parameters of its WM_CREATE).
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    void* m_pCurrentDoc = nullptr;
    void* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
    // Out of line: the vtable is the platform's, not a copy in each module.
    virtual ~CCreateContext();
};

// Registers (once) a window class that paints its background with `background` (none: nothing) and gives
// its name, which is derived from the arguments.
CString AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = 0, const CBrush* background = nullptr,
                            int icon = 0);

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
  public:
    ~CView() override;
    // Creates the view's window with `context` as its create parameters.
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, CCreateContext* context = nullptr);
    // WS_BORDER becomes WS_EX_CLIENTEDGE; a view without a class gets the framework's.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Default: OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // Default: the view is painted again (nothing to do here).
    virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject);
    virtual void OnDraw(CDC*) {}
    void OnPaint() override;
    // The nearest frame among the parents, or null.
    CFrameWnd* GetParentFrame() const;
    void PostNcDestroy() override;
};

// A view that is a control of a standard class (tree, list, edit).
template <class Ctrl> class CCtrlViewOf : public CView {
  public:
    ~CCtrlViewOf() override { control_.m_hWnd = 0; }
    Ctrl& GetControl() const {
        control_.m_hWnd = m_hWnd;
        return control_;
    }

  protected:
    BOOL PreCreateWindowAs(CREATESTRUCT& cs, const char* className) {
        cs.className = className;
        return CView::PreCreateWindow(cs);
    }
    // The control's own painting instead of OnDraw.
    void OnPaint() override { Default(); }

  private:
    mutable Ctrl control_; // a handle-only alias of this window
};
// Instantiated in the platform (frame.cpp, treeview.cpp): a module that uses a control view shares the
// platform's vtable and type information instead of defining its own.
extern template class CCtrlViewOf<CListCtrl>;
extern template class CCtrlViewOf<CEdit>;

class CListView : public CCtrlViewOf<CListCtrl> {
    DECLARE_DYNCREATE(CListView)
  public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    CListCtrl& GetListCtrl() const { return GetControl(); }
};

class CEditView : public CCtrlViewOf<CEdit> {
    DECLARE_DYNCREATE(CEditView)
  public:
    // A multi-line edit with scroll bars, as the platform's.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    CEdit& GetEditCtrl() const { return GetControl(); }
};

// A view made from a dialog template of the current resource module: its controls are children of the view.
class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
  public:
    explicit CFormView(UINT templateId) : templateId_(templateId) {}
    ~CFormView() override;
    // FALSE when the template is missing or a control cannot be made.
    BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context = nullptr) override;
    // The template's size in pixels (the form's natural size).
    SIZE GetTotalSize() const { return totalSize_; }
    UINT GetTemplateId() const { return templateId_; }
    // The dialog's face, then OnDraw.
    void OnPaint() override;

  private:
    UINT templateId_;
    SIZE totalSize_;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
  public:
    ~CFrameWnd() override;
    static const RECT rectDefault;
    virtual BOOL Create(const char* className, const char* windowName, DWORD style = WS_CHILD,
                        const RECT& rect = rectDefault, CWnd* parent = nullptr,
                        const char* menuName = nullptr, DWORD exStyle = 0, CCreateContext* context = nullptr);
    // WS_EX_CLIENTEDGE is added, as the framework does.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Creates the view of context->m_pNewViewClass as pane `id`; null when it cannot be created.
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    // Control bars (tool bars) along the top at their height, pane AFX_IDW_PANE_FIRST over the rest; with
    // `notify` the pane's size is always sent again.
    virtual void RecalcLayout(BOOL notify = TRUE);
    CView* GetActiveView() const { return activeView_; }
    void SetActiveView(CView* view) { activeView_ = view; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void PostNcDestroy() override;

  private:
    CView* activeView_ = nullptr;
};

// The height a control bar wants in a frame's layout (tool bars answer it).
constexpr UINT WM_VX_BARHEIGHT = WM_USER + 0x3F0;

} // namespace plat

#pragma GCC visibility pop
