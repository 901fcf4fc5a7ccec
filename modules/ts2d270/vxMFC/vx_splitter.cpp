/*
 * Builds a frame of nested splitter panes from a tree of layout nodes and keeps the tree and the
 * windows connected until the frame is destroyed. CreateInDialog passes the root node along in a
 * vxCreateContext; a vxSplitterView finds its node there, makes one cell per visible child and
 * passes the context on with that child's node, so nested splitters build themselves recursively.
 * The nodes carry the sizes and window pointers that the later walks for sizing, updating,
 * searching and teardown work from. The frame owns the tree and deletes it at the end of
 * OnDestroy.
 */
#include "modules/ts2d270/vxMFC/vx_splitter.h"

#include <cstdarg>

using namespace plat;

namespace vxMFC {

// --- layout ------------------------------------------------------------------------------------

vxSplitterLayout::vxSplitterLayout(unsigned char reserved, const CRuntimeClass* paneClass, int reserved2)
    : paneClass(paneClass), reserved_(reserved), reserved2_(reserved2) {}

// Links the children by reading each further argument as the next sibling, until the null that
// ends the list. That null has to be passed as a pointer, or the reading runs past the arguments.
// With a null firstChild no further argument is read.
vxSplitterLayout::vxSplitterLayout(unsigned char orientation, vxSplitterLayout* firstChild, ...)
    : paneClass(RUNTIME_CLASS(vxSplitterView)), child(firstChild), orientation(orientation) {
    va_list args;
    va_start(args, firstChild);
    for (vxSplitterLayout* last = firstChild; last;) {
        auto* following = va_arg(args, vxSplitterLayout*);
        last->next = following;
        last = following;
    }
    va_end(args);
}

// Deletes the chain of children but not this node's own siblings. The next pointer is saved first
// because the child holding it is about to go. Windows are not touched here.
vxSplitterLayout::~vxSplitterLayout() {
    for (vxSplitterLayout* c = child; c;) {
        vxSplitterLayout* following = c->next;
        c->next = nullptr;
        delete c;
        c = following;
    }
}

int vxSplitterLayout::VisibleChildren() const {
    int n = 0;
    for (const vxSplitterLayout* c = child; c; c = c->next)
        n += c->hidden ? 0 : 1;
    return n;
}

namespace {

// A child the sizing walks count: shown, with a window.
bool sized(const vxSplitterLayout* c) {
    return !c->hidden && c->window && c->window->m_hWnd;
}

} // namespace

void vxSplitterLayout::ApplyPaneSizes(CSplitterWnd* splitter, bool rows) {
    int i = 0;
    for (vxSplitterLayout* c = child; c; c = c->next) {
        if (!sized(c))
            continue;
        // A split child is entered with its own splitter and its own orientation. Its size within
        // the present splitter is not set here, yet it still takes up an index, so the siblings
        // after it keep their places.
        if (auto* view = dynamic_cast<vxSplitterView*>(c->window)) {
            c->ApplyPaneSizes(&view->Splitter(), c->orientation == 1);
            view->Splitter().RecalcLayout();
        } else if (splitter) {
            if (rows)
                splitter->SetRowInfo(i, c->size, c->minimum);
            else
                splitter->SetColumnInfo(i, c->size, c->minimum);
        }
        ++i;
    }
}

// Hidden children are passed over, so their nodes keep the sizes they had for the time they are
// shown again.
void vxSplitterLayout::ReadPaneSizes(CSplitterWnd* splitter, bool rows) {
    int i = 0;
    for (vxSplitterLayout* c = child; c; c = c->next) {
        if (!sized(c))
            continue;
        if (auto* view = dynamic_cast<vxSplitterView*>(c->window)) {
            c->ReadPaneSizes(&view->Splitter(), c->orientation == 1);
        } else if (splitter) {
            if (rows)
                splitter->GetRowInfo(i, c->size, c->minimum);
            else
                splitter->GetColumnInfo(i, c->size, c->minimum);
        }
        ++i;
    }
}

void vxSplitterLayout::InitialUpdateAll() {
    for (vxSplitterLayout* n = this; n; n = n->next) {
        if (n->hidden)
            continue;
        if (n->child)
            n->child->InitialUpdateAll();
        if (auto* view = dynamic_cast<CView*>(n->window); view && view->m_hWnd)
            view->OnInitialUpdate();
    }
}

// With a null sender no pane is left out.
void vxSplitterLayout::UpdateAllBut(CView* sender) {
    for (vxSplitterLayout* n = this; n; n = n->next) {
        if (n->hidden)
            continue;
        if (n->child)
            n->child->UpdateAllBut(sender);
        if (auto* view = dynamic_cast<CView*>(n->window); view && view->m_hWnd && view != sender)
            view->OnUpdate(sender, 0, nullptr);
    }
}

void vxSplitterLayout::DestroyPanes() {
    for (vxSplitterLayout* c = child; c; c = c->next) {
        if (c->hidden || !c->window || !c->window->m_hWnd)
            continue;
        CWnd* pane = c->window;
        // Cleared before the call because the pane object is gone when DestroyWindow returns, and
        // nothing should reach it through the node meanwhile.
        c->window = nullptr;
        pane->DestroyWindow(); // a view deletes itself with its window
    }
}

vxSplitterLayout* LayoutOf(const CREATESTRUCT* cs) {
    // The create parameters are an untyped pointer, so they are first cast to the framework's
    // context; only then can dynamic_cast tell whether it is the kit's own. They must therefore be
    // null or point to a CCreateContext.
    auto* context = cs ? static_cast<CCreateContext*>(cs->createParams) : nullptr;
    auto* ours = dynamic_cast<vxCreateContext*>(context);
    return ours ? ours->layout : nullptr;
}

// --- splitter view -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(vxSplitterView, CView)

BOOL vxSplitterView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    cs.exStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

int vxSplitterView::OnCreate(CREATESTRUCT* cs) {
    cs->style &= ~WS_BORDER;
    if (CView::OnCreate(cs) == -1)
        return -1;
    auto* context = dynamic_cast<vxCreateContext*>(static_cast<CCreateContext*>(cs->createParams));
    layout_ = context ? context->layout : nullptr;
    if (!layout_)
        return 0;
    createSplitter(*context);
    return 0;
}

bool vxSplitterView::createSplitter(vxCreateContext& context) {
    // Hidden children get no cell: a node with orientation 1 and four children, two of them
    // hidden, gives n = 2 and a splitter of two rows by one column.
    int n = layout_->VisibleChildren();
    if (n == 0)
        return true; // nothing to show: no splitter
    bool rows = layout_->orientation == 1;
    if (!splitter_.CreateStatic(this, rows ? n : 1, rows ? 1 : n, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return false;
    // All children share this one context, and a split child runs this method on it again during
    // its own creation. The node is therefore remembered here and put back at the end.
    vxSplitterLayout* own = context.layout;
    int i = 0;
    for (vxSplitterLayout* c = layout_->child; c; c = c->next) {
        if (c->hidden)
            continue;
        // Has to be set before CreateView, since the pane looks up its node while it is being
        // created.
        context.layout = c;
        context.m_pNewViewClass = c->paneClass;
        c->frame = layout_->frame;
        int row = rows ? i : 0, col = rows ? 0 : i;
        if (splitter_.CreateView(row, col, c->paneClass, SIZE{c->initialWidth, c->initialHeight}, &context)) {
            if (rows)
                splitter_.SetRowInfo(i, c->size, c->minimum);
            else
                splitter_.SetColumnInfo(i, c->size, c->minimum);
            c->window = splitter_.GetPane(row, col);
        } else {
            c->window = nullptr;
        }
        // Counted even when the pane was not created, so its cell stays empty and the next child
        // goes into its own cell.
        ++i;
    }
    context.layout = own;
    return true;
}

bool vxSplitterView::RecreateSplitter() {
    if (!layout_)
        return false;
    layout_->DestroyPanes();
    // DestroyPanes skips hidden children, so a child hidden since the last build still has its
    // pointer. It is cleared here, and the window itself goes with the splitter.
    for (vxSplitterLayout* c = layout_->child; c; c = c->next)
        c->window = nullptr;
    if (splitter_.m_hWnd)
        splitter_.DestroyWindow();
    vxCreateContext context;
    context.m_pCurrentFrame = layout_->frame;
    context.layout = layout_;
    if (!createSplitter(context))
        return false;
    RECT c = getClientRect(m_hWnd);
    // createSplitter also succeeds when no child is visible, and then there is no splitter window
    // to size.
    if (splitter_.m_hWnd) {
        layout_->ApplyPaneSizes(&splitter_, layout_->orientation == 1);
        splitter_.MoveWindow(0, 0, c.right, c.bottom);
        splitter_.RecalcLayout();
    }
    return true;
}

void vxSplitterView::OnSize(UINT, int cx, int cy) {
    Default();
    // A size message can arrive before the splitter is made, or when the node has no visible
    // child.
    if (splitter_.m_hWnd) {
        splitter_.MoveWindow(0, 0, cx, cy);
        splitter_.RecalcLayout();
    }
}

// --- frame ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(vxSplitterFrame, CFrameWnd)

vxSplitterFrame::~vxSplitterFrame() {
    delete root_; // when the window never existed
}

bool vxSplitterFrame::CreateInDialog(vxSplitterLayout* root, CWnd* host) {
    // Stored before any step that can fail, so the tree belongs to the frame even when false is
    // returned.
    root_ = root;
    host_ = host;
    CBrush white(RGB(255, 255, 255));
    CString cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, loadCursor(IDC_ARROW), &white);
    RECT rect;
    GetPaneRect(&rect);
    if (!Create(cls.c_str(), "", WS_CHILD, rect, host, nullptr))
        return false;
    if (!CreateToolBar())
        return false;
    if (root_) {
        vxCreateContext context;
        context.m_pNewViewClass = root_->paneClass;
        context.m_pCurrentFrame = this;
        context.layout = root_;
        root_->frame = this;
        root_->window = CreateView(&context, AFX_IDW_PANE_FIRST);
    }
    OnPanesCreated();
    // Done after OnPanesCreated, so leaf sizes that an override writes into the nodes there still
    // take effect.
    if (root_ && root_->window) {
        if (auto* view = dynamic_cast<vxSplitterView*>(root_->window)) {
            root_->ApplyPaneSizes(&view->Splitter(), root_->orientation == 1);
            view->Splitter().RecalcLayout();
        }
        RecalcLayout(TRUE);
    }
    return true;
}

void vxSplitterFrame::SetDocument(vxSplitterFrameDoc* document) {
    // Stored first so that the panes find the new document through GetDocument during their
    // initial update. Nothing is deleted here; ownership is settled in OnDestroy for the document
    // held at that time.
    document_ = document;
    if (root_)
        root_->InitialUpdateAll();
}

CWnd* vxSplitterFrame::FindPane(const CRuntimeClass* paneClass) const {
    // The node, then its children's subtrees in order.
    auto find = [&](auto&& self, const vxSplitterLayout* node) -> CWnd* {
        // A hidden node cuts off its whole subtree, even if nodes below it are not marked hidden.
        if (!node || node->hidden)
            return nullptr;
        if (node->window && paneClass->IsClassOf(node->window))
            return node->window;
        for (const vxSplitterLayout* c = node->child; c; c = c->next)
            if (CWnd* w = self(self, c))
                return w;
        return nullptr;
    };
    return paneClass ? find(find, root_) : nullptr;
}

void vxSplitterFrame::ShowFrame(bool show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void vxSplitterFrame::NotifyChange(CView* sender) {
    if (root_)
        root_->UpdateAllBut(sender);
}

// Without a host the rectangle is empty.
void vxSplitterFrame::GetPaneRect(RECT* rect) {
    *rect = host_ ? getClientRect(host_->m_hWnd) : RECT{};
}

BOOL vxSplitterFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.exStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

// The order matters. The document pointer is cleared before the panes are updated, so they let go
// of the document before it is deleted. The child panes are then destroyed while their nodes still
// exist, because a pane may call SetWindow on its node as its window goes. The tree is deleted
// last, and clearing root_ keeps the destructor from deleting it again.
void vxSplitterFrame::OnDestroy() {
    OnFrameDestroy();
    if (vxSplitterFrameDoc* document = document_) {
        document_ = nullptr;
        if (root_)
            root_->InitialUpdateAll(); // the panes see no document
        if (ownsDocument_)
            delete document;
    }
    if (root_)
        root_->DestroyPanes();
    CFrameWnd::OnDestroy();
    delete root_;
    root_ = nullptr;
}

} // namespace vxMFC
