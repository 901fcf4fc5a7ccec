#pragma once
// The splitter-frame kit: a frame window inside a dialog, filled with panes
// arranged by a layout tree. An inner node of the tree is a pane holding a
// static splitter whose cells are its children (side by side or stacked), a
// leaf is a view created from its runtime class. The kit creates the panes,
// hides those the layout marks hidden, applies pane sizes from the layout and
// reads the current ones back into it, broadcasts updates to every pane and
// tears the panes down with the frame.

#include "modules/ts2d270/vxMFC/vx_tree_handle.h"
#include "platform/dialog/splitter.h"

namespace vxMFC {

class vxSplitterFrame;

// One node of the layout tree. Deleting a node deletes its children (and so
// theirs): deleting the root deletes the whole tree.
class vxSplitterLayout {
  public:
    // A leaf: the pane's class (the byte and the int are kept, unused; callers pass 0).
    vxSplitterLayout(unsigned char reserved, const plat::CRuntimeClass* paneClass, int reserved2);
    // An inner node: 0 lays its children side by side, 1 one above the other; the children follow in
    // order, ended by a null.
    vxSplitterLayout(unsigned char orientation, vxSplitterLayout* firstChild, ...);
    virtual ~vxSplitterLayout();
    vxSplitterLayout(const vxSplitterLayout&) = delete;
    vxSplitterLayout& operator=(const vxSplitterLayout&) = delete;

    // Sizes of the children's rows (rows) or columns into the splitter of this node's pane; a child that is
    // itself split gets its own splitter's sizes. Hidden children and those without a window are skipped.
    void ApplyPaneSizes(plat::CSplitterWnd* splitter, bool rows);
    // The splitter's current sizes and minimums back into the children, the same walk.
    void ReadPaneSizes(plat::CSplitterWnd* splitter, bool rows);
    // OnInitialUpdate of every pane of this node's chain (the node and its following siblings) and of
    // their subtrees, children first; hidden nodes are skipped.
    void InitialUpdateAll();
    // OnUpdate(sender, 0, null) of the same panes except `sender`.
    void UpdateAllBut(plat::CView* sender);
    // A pane calls it with null when its window goes.
    void SetWindow(plat::CWnd* window) { this->window = window; }
    // Destroys the panes of the direct children.
    void DestroyPanes();
    // Children that are not hidden.
    int VisibleChildren() const;

    const plat::CRuntimeClass* paneClass = nullptr;
    vxSplitterLayout* next = nullptr;
    vxSplitterLayout* child = nullptr;
    unsigned char orientation = 0;
    int initialWidth = 0, initialHeight = 0;
    int size = 50;   // the width side by side, the height one above the other
    int minimum = 0; // the splitter's minimum of that row or column
    unsigned char hidden = 0;
    vxSplitterFrame* frame = nullptr;
    plat::CWnd* window = nullptr;

  private:
    unsigned char reserved_ = 0;
    int reserved2_ = 0;
};

// The framework's create context and the layout node being created.
struct vxCreateContext : plat::CCreateContext {
    vxSplitterLayout* layout = nullptr;
};
// The layout node a pane is being created for (null when the create parameters are not the kit's).
vxSplitterLayout* LayoutOf(const plat::CREATESTRUCT* cs);

// The pane of an inner node: a static splitter whose cells are the node's visible children.
class vxSplitterView : public plat::CView {
    DECLARE_DYNCREATE(vxSplitterView)
  public:
    plat::BOOL PreCreateWindow(plat::CREATESTRUCT& cs) override;
    int OnCreate(plat::CREATESTRUCT* cs) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnInitialUpdate() override {}
    void OnUpdate(plat::CView*, plat::LPARAM, void*) override {}
    void OnDraw(plat::CDC*) override {}
    // Destroys the splitter with its panes and creates it again with the children now shown (after a
    // child's hidden flag changed); the sizes are the nodes'. False when the splitter cannot be made.
    bool RecreateSplitter();
    plat::CSplitterWnd& Splitter() { return splitter_; }
    vxSplitterLayout* Layout() const { return layout_; }

  private:
    bool createSplitter(vxCreateContext& context);
    vxSplitterLayout* layout_ = nullptr;
    plat::CSplitterWnd splitter_;
};

// A frame inside a dialog holding the panes of a layout tree.
class vxSplitterFrame : public plat::CFrameWnd {
    DECLARE_DYNCREATE(vxSplitterFrame)
  public:
    ~vxSplitterFrame() override;
    // Creates the frame (hidden) in the rectangle of GetPaneRect, its tool bar and every pane of `root`,
    // which the frame owns from now on. False when the frame or its tool bar cannot be made.
    bool CreateInDialog(vxSplitterLayout* root, plat::CWnd* host);
    // Stores the document and gives every pane its initial update.
    void SetDocument(vxSplitterFrameDoc* document);
    vxSplitterFrameDoc* GetDocument() const { return document_; }
    void SetOwnsDocument(bool owns) { ownsDocument_ = owns; }
    // The first pane of exactly that class (the root, then depth first); null for none or a hidden one.
    plat::CWnd* FindPane(const plat::CRuntimeClass* paneClass) const;
    void ShowFrame(bool show);
    vxSplitterLayout* GetLayout() const { return root_; }
    plat::CWnd* GetHost() const { return host_; }

    // A change broadcast to the panes; default: UpdateAllBut(sender) on the layout.
    virtual void NotifyChange(plat::CView* sender);
    // Right after the frame window exists; default true.
    virtual bool CreateToolBar() { return true; }
    // After the root pane exists.
    virtual void OnPanesCreated() {}
    // The frame's place in the host's client area; default the whole client area.
    virtual void GetPaneRect(plat::RECT* rect);
    // First thing in WM_DESTROY.
    virtual void OnFrameDestroy() {}

    plat::BOOL PreCreateWindow(plat::CREATESTRUCT& cs) override;
    void OnDestroy() override;

  private:
    plat::CWnd* host_ = nullptr;
    vxSplitterLayout* root_ = nullptr;
    vxSplitterFrameDoc* document_ = nullptr;
    bool ownsDocument_ = true;
};

} // namespace vxMFC
