// The splitter-frame kit: panes made from a layout tree inside a host window,
// hidden panes without a cell, sizes applied and read back after a drag,
// updates broadcast, and teardown with the frame.

#include "modules/ts2d270/vxMFC/vx_splitter.h"
#include "modules/ts2d270/vxMFC/vx_toolbar.h"

#include "tests/support/temp_root.h"

#include "platform/dialog/dialog.h"
#include "platform/dialog/toolbar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <map>
#include <string>
#include <vector>

using namespace plat;
using namespace vxMFC;

namespace {
namespace vxSplitterTest {

// What the test panes saw, by their layout node.
struct Seen {
    int initial = 0, updates = 0;
    CView* lastSender = nullptr;
};
std::map<const vxSplitterLayout*, Seen> gSeen;
int gAlive = 0;

class TestPane : public CView {
  public:
    TestPane() { ++gAlive; }
    ~TestPane() override { --gAlive; }
    int OnCreate(CREATESTRUCT* cs) override {
        if (CView::OnCreate(cs) == -1)
            return -1;
        node = LayoutOf(cs);
        return 0;
    }
    void OnInitialUpdate() override { ++gSeen[node].initial; }
    void OnUpdate(CView* sender, LPARAM, void*) override {
        ++gSeen[node].updates;
        gSeen[node].lastSender = sender;
    }
    void OnDestroy() override {
        if (node)
            node->SetWindow(nullptr);
        CView::OnDestroy();
    }
    vxSplitterLayout* node = nullptr;
};

#define TEST_PANE(name)                                                                                      \
    class name : public TestPane {                                                                           \
        DECLARE_DYNCREATE(name)                                                                              \
    };                                                                                                       \
    IMPLEMENT_DYNCREATE(name, CView)
TEST_PANE(TreePane)
TEST_PANE(ListPane)
TEST_PANE(PreviewPane)
TEST_PANE(DetailsPane)
TEST_PANE(FormPane)

// A pane whose window refuses to be created.
class RefusingPane : public CView {
    DECLARE_DYNCREATE(RefusingPane)
  public:
    int OnCreate(CREATESTRUCT*) override { return -1; }
};
IMPLEMENT_DYNCREATE(RefusingPane, CView)

class Doc : public vxSplitterFrameDoc {
  public:
    explicit Doc(bool* deleted) : deleted_(deleted) {}
    ~Doc() override { *deleted_ = true; }

  private:
    bool* deleted_;
};

// The browser's shape: a tree beside a column of four, two of them hidden as asked.
struct Layout {
    vxSplitterLayout *tree, *list, *preview, *details, *form, *column, *whole;
    Layout(bool hideList, bool hideDetails, const CRuntimeClass* formClass = RUNTIME_CLASS(FormPane)) {
        tree = new vxSplitterLayout(0, RUNTIME_CLASS(TreePane), 0);
        list = new vxSplitterLayout(0, RUNTIME_CLASS(ListPane), 0);
        preview = new vxSplitterLayout(0, RUNTIME_CLASS(PreviewPane), 0);
        details = new vxSplitterLayout(0, RUNTIME_CLASS(DetailsPane), 0);
        form = new vxSplitterLayout(0, formClass, 0);
        column = new vxSplitterLayout(1, list, preview, details, form, nullptr);
        whole = new vxSplitterLayout(0, tree, column, nullptr);
        list->hidden = hideList;
        details->hidden = hideDetails;
        tree->size = 150;
        list->size = 60;
        preview->size = 120;
        details->size = 40;
        form->size = 80;
        list->minimum = 10;
    }
};

class Host {
  public:
    Host() {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        CString cls = AfxRegisterWndClass(0, 0, &face);
        wnd.CreateEx(0, cls.c_str(), "host", WS_POPUP, RECT{0, 0, 600, 400}, nullptr, 0);
    }
    CWnd wnd;
};

CSplitterWnd& splitterOf(CWnd* pane) {
    auto* view = dynamic_cast<vxSplitterView*>(pane);
    EXPECT_NE(view, nullptr);
    return view->Splitter();
}

// A host window with a frame of the browser's layout in it.
struct Kit {
    vxtest::TempRuntimeRoot root;
    Host host;
    Layout l;
    vxSplitterFrame* frame;
    bool created;
    Kit(bool hideList, bool hideDetails, const CRuntimeClass* formClass = RUNTIME_CLASS(FormPane),
        vxSplitterFrame* frame = new vxSplitterFrame)
        : l(hideList, hideDetails, formClass), frame(frame) {
        gSeen.clear();
        created = frame->CreateInDialog(l.whole, &host.wnd);
    }
};

std::vector<int> rowSizes(CSplitterWnd& s) {
    std::vector<int> out;
    for (int r = 0; r < s.GetRowCount(); ++r) {
        int cur = 0, min = 0;
        s.GetRowInfo(r, cur, min);
        out.push_back(cur);
    }
    return out;
}

// A column of four with two hidden gets a splitter of two rows, which take the visible children's sizes;
// the panes know their nodes, the frame and the layout find them, and a hidden class is not found.
TEST(SplitterKit, HiddenPanesGetNoCell) {
    Kit kit(true, true);
    ASSERT_TRUE(kit.created);
    Layout& l = kit.l;
    [[maybe_unused]] auto* frame = kit.frame;
    [[maybe_unused]] Host& host = kit.host;
    EXPECT_FALSE(frame->IsWindowVisible());
    frame->ShowFrame(true);
    EXPECT_TRUE(frame->IsWindowVisible());

    CSplitterWnd& outer = splitterOf(l.whole->window);
    EXPECT_EQ(outer.GetRowCount(), 1);
    EXPECT_EQ(outer.GetColumnCount(), 2);
    CSplitterWnd& column = splitterOf(l.column->window);
    ASSERT_EQ(column.GetRowCount(), 2);
    EXPECT_EQ(column.GetColumnCount(), 1);
    EXPECT_EQ(column.GetPane(0, 0), l.preview->window);
    EXPECT_EQ(column.GetPane(1, 0), l.form->window);
    EXPECT_EQ(l.list->window, nullptr);
    EXPECT_EQ(l.details->window, nullptr);
    // The visible rows: the preview its 120, the form the rest of the 400 - 2 * 2 - 7.
    EXPECT_EQ(rowSizes(column), (std::vector<int>{120, 400 - 4 - 4 - 7 - 120}));
    int width = 0, min = 0;
    outer.GetColumnInfo(0, width, min);
    EXPECT_EQ(width, 150);

    EXPECT_EQ(frame->FindPane(RUNTIME_CLASS(TreePane)), l.tree->window);
    EXPECT_EQ(frame->FindPane(RUNTIME_CLASS(FormPane)), l.form->window);
    EXPECT_EQ(frame->FindPane(RUNTIME_CLASS(ListPane)), nullptr);
    EXPECT_EQ(frame->FindPane(RUNTIME_CLASS(vxSplitterView)), l.whole->window);
    EXPECT_EQ(dynamic_cast<TestPane*>(l.form->window)->node, l.form);
    EXPECT_EQ(l.form->frame, frame);
    EXPECT_EQ(l.preview->frame, frame);
    host.wnd.DestroyWindow();
    EXPECT_EQ(gAlive, 0);
}

// Every pane gets its initial update from SetDocument, an update from every other pane's change but not
// from its own, and no document when the frame goes; the frame deletes the document it owns.
TEST(SplitterKit, UpdatesAndTeardown) {
    Kit kit(false, false);
    ASSERT_TRUE(kit.created);
    Layout& l = kit.l;
    [[maybe_unused]] auto* frame = kit.frame;
    [[maybe_unused]] Host& host = kit.host;
    bool deleted = false;
    frame->SetDocument(new Doc(&deleted));
    for (auto* n : {l.tree, l.list, l.preview, l.details, l.form})
        EXPECT_EQ(gSeen[n].initial, 1);
    auto* sender = dynamic_cast<CView*>(l.list->window);
    frame->NotifyChange(sender);
    EXPECT_EQ(gSeen[l.list].updates, 0);
    for (auto* n : {l.tree, l.preview, l.details, l.form}) {
        EXPECT_EQ(gSeen[n].updates, 1);
        EXPECT_EQ(gSeen[n].lastSender, sender);
    }
    EXPECT_EQ(gAlive, 5);
    host.wnd.DestroyWindow(); // the frame, its panes and the document go with the host
    EXPECT_TRUE(deleted);
    EXPECT_EQ(gSeen[l.tree].initial, 2); // once more, without a document
    EXPECT_EQ(gAlive, 0);
}

// A document the frame does not own outlives it.
TEST(SplitterKit, DocumentNotOwnedStays) {
    vxtest::TempRuntimeRoot root;
    Host host;
    auto* frame = new vxSplitterFrame;
    ASSERT_TRUE(frame->CreateInDialog(Layout(false, false).whole, &host.wnd));
    bool deleted = false;
    Doc doc(&deleted);
    frame->SetOwnsDocument(false);
    frame->SetDocument(&doc);
    EXPECT_EQ(frame->GetDocument(), &doc);
    host.wnd.DestroyWindow();
    EXPECT_FALSE(deleted);
}

// A bar dragged by the mouse changes the sizes that ReadPaneSizes returns; ApplyPaneSizes with those
// nodes in a new frame restores them.
TEST(SplitterKit, DraggedSizesReadAndRestored) {
    Kit kit(false, true);
    ASSERT_TRUE(kit.created);
    Layout& l = kit.l;
    [[maybe_unused]] auto* frame = kit.frame;
    [[maybe_unused]] Host& host = kit.host;
    CSplitterWnd& column = splitterOf(l.column->window);
    CSplitterWnd& outer = splitterOf(l.whole->window);
    ASSERT_EQ(rowSizes(column).size(), 3u);
    EXPECT_EQ(rowSizes(column)[0], 60);
    // The bar under the list (rows 2..62, bar 62..69) dragged 25 down, the tree's bar 30 left.
    column.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 64));
    column.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 89));
    column.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 89));
    outer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(154, 100));
    outer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(124, 100));
    EXPECT_EQ(rowSizes(column)[0], 85);
    l.whole->ReadPaneSizes(&outer, false);
    EXPECT_EQ(l.tree->size, 120);
    EXPECT_EQ(l.list->size, 85);
    EXPECT_EQ(l.list->minimum, 10);
    EXPECT_EQ(l.preview->size, 120);
    int keptList = l.list->size, keptPreview = l.preview->size, keptTree = l.tree->size;
    host.wnd.DestroyWindow();

    // A dragged bar below a row's minimum collapses that row.
    Host again;
    Layout m(false, true);
    m.tree->size = keptTree;
    m.list->size = keptList;
    m.preview->size = keptPreview;
    auto* second = new vxSplitterFrame;
    ASSERT_TRUE(second->CreateInDialog(m.whole, &again.wnd));
    CSplitterWnd& column2 = splitterOf(m.column->window);
    EXPECT_EQ(rowSizes(column2)[0], 85);
    EXPECT_EQ(rowSizes(column2)[1], 120);
    int tree = 0, min = 0;
    splitterOf(m.whole->window).GetColumnInfo(0, tree, min);
    EXPECT_EQ(tree, 120);
    column2.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 88));
    column2.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 10));
    EXPECT_EQ(rowSizes(column2)[0], 0);
    again.wnd.DestroyWindow();
}

// A pane that refuses its creation leaves its cell empty and its node without a window; the sizing walks
// skip it, so the next pane's size goes to the next row.
TEST(SplitterKit, RefusedPaneLeavesItsCellEmpty) {
    vxtest::TempRuntimeRoot root;
    Host host;
    Layout l(false, true, RUNTIME_CLASS(RefusingPane));
    std::swap(l.form->paneClass, l.list->paneClass); // the list refuses, the form is a test pane
    auto* frame = new vxSplitterFrame;
    ASSERT_TRUE(frame->CreateInDialog(l.whole, &host.wnd));
    CSplitterWnd& column = splitterOf(l.column->window);
    ASSERT_EQ(column.GetRowCount(), 3);
    EXPECT_EQ(column.GetPane(0, 0), nullptr);
    EXPECT_EQ(l.list->window, nullptr);
    EXPECT_EQ(column.GetPane(1, 0), l.preview->window);
    l.preview->size = 33;
    l.column->ApplyPaneSizes(&column, true);
    column.RecalcLayout();
    EXPECT_EQ(rowSizes(column)[0], 33); // the walk's index counts only panes that exist
    host.wnd.DestroyWindow();
}

// Showing a hidden pane: the column's splitter is made again with one row more.
TEST(SplitterKit, RecreatedColumnShowsAHiddenPane) {
    Kit kit(true, true);
    ASSERT_TRUE(kit.created);
    Layout& l = kit.l;
    [[maybe_unused]] auto* frame = kit.frame;
    [[maybe_unused]] Host& host = kit.host;
    auto* column = dynamic_cast<vxSplitterView*>(l.column->window);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Splitter().GetRowCount(), 2);
    l.details->hidden = 0;
    ASSERT_TRUE(column->RecreateSplitter());
    EXPECT_EQ(column->Splitter().GetRowCount(), 3);
    EXPECT_EQ(column->Splitter().GetPane(1, 0), l.details->window);
    EXPECT_NE(l.details->window, nullptr);
    EXPECT_EQ(rowSizes(column->Splitter())[1], 40);
    EXPECT_EQ(gAlive, 4);
    host.wnd.DestroyWindow();
    EXPECT_EQ(gAlive, 0);
}

// A form pane on a template of the current resource module; it answers the tips of its controls.
class FormOnTemplate : public CFormView {
    DECLARE_DYNCREATE(FormOnTemplate)
  public:
    FormOnTemplate() : CFormView(163) {}
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFormView::OnCreate(cs) == -1)
            return -1;
        node = LayoutOf(cs);
        EnableToolTips(TRUE);
        return 0;
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        auto* tt = reinterpret_cast<TOOLTIPTEXTA*>(l);
        if (tt->hdr.code != TTN_NEEDTEXTA || !(tt->uFlags & TTF_IDISHWND))
            return CFormView::OnNotify(w, l, result);
        int id = static_cast<int>(getWindowLongPtr(static_cast<HWND>(tt->hdr.idFrom), GWLP_ID));
        std::snprintf(tt->szText, sizeof tt->szText, "tip of %d", id);
        return TRUE;
    }
    vxSplitterLayout* node = nullptr;
};
IMPLEMENT_DYNCREATE(FormOnTemplate, CFormView)

// A form pane made from its dialog template: the controls are the pane's children, its natural size is the
// template's, it knows its node, and the tips of its controls are asked of it.
TEST(SplitterKit, FormPaneFromItsTemplate) {
    vxtest::TempRuntimeRoot root;
    ResourceModule module;
    std::string form = "DIALOG 0 0 120 60\nSTYLE WS_CHILD\nFONT 8 \"MS Shell Dlg\"\n"
                       "CONTROL Button 216 \"\" 5 5 10 10 BS_AUTORADIOBUTTON\n"
                       "CONTROL Edit 229 \"\" 20 30 60 12 WS_BORDER\n";
    std::vector<std::byte> bytes(form.size());
    std::memcpy(bytes.data(), form.data(), form.size());
    module.add("DIALOG", 163, std::move(bytes));
    ResourceHandle previous = setCurrentResourceModule(&module);
    {
        Host host;
        Layout l(true, true, RUNTIME_CLASS(FormOnTemplate));
        auto* frame = new vxSplitterFrame;
        ASSERT_TRUE(frame->CreateInDialog(l.whole, &host.wnd));
        auto* pane = dynamic_cast<FormOnTemplate*>(l.form->window);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->node, l.form);
        HWND edit = getDlgItem(pane->m_hWnd, 229);
        ASSERT_NE(edit, 0u);
        EXPECT_NE(getDlgItem(pane->m_hWnd, 216), 0u);
        DialogTemplate t = *loadDialogTemplate(nullptr, 163);
        RECT natural = mapDialogRect(t, RECT{0, 0, 120, 60});
        EXPECT_EQ(pane->GetTotalSize().cx, natural.right);
        EXPECT_EQ(pane->GetTotalSize().cy, natural.bottom);
        EXPECT_EQ(requestToolTip(edit, POINT{1, 1}), "tip of 229");
        host.wnd.DestroyWindow();
    }
    setCurrentResourceModule(previous);
}

// A frame with a tool bar of two check buttons above its panes.
class BarFrame : public vxSplitterFrame {
  public:
    bool CreateToolBar() override {
        auto* a = new vxToolBar::buttonNormal(nullptr, 30004, "a");
        a->style = 2;
        a->checked = 1;
        auto* b = new vxToolBar::buttonNormal(nullptr, 30005, "b");
        b->style = 2;
        return bar.CreateBar(this, 0x50402812, 0x800, 40000,
                             vxToolBar::MakeButtonList(new vxToolBar::buttonSeparator(100), a, b, nullptr),
                             SIZE{16, 16});
    }
    vxToolBar bar;
};

// The frame lays its tool bar along its top and the panes below; the picture shows the bar, the splitter's
// bars and the panes' edges where the sizes put them.
TEST(SplitterKit, FramePictureWithToolBar) {
    Kit kit(false, true, RUNTIME_CLASS(FormPane), new BarFrame);
    ASSERT_TRUE(kit.created);
    Layout& l = kit.l;
    auto* frame = static_cast<BarFrame*>(kit.frame);
    [[maybe_unused]] Host& host = kit.host;
    frame->ShowFrame(true);
    RECT bar;
    getWindowRect(frame->bar.m_hWnd, bar);
    EXPECT_EQ(bar.top, 0);
    int barHeight = bar.bottom - bar.top;
    EXPECT_EQ(barHeight, 23 + 6);
    RECT pane;
    getWindowRect(l.whole->window->m_hWnd, pane);
    EXPECT_EQ(pane.top, barHeight);
    EXPECT_EQ(pane.bottom, 400);
    auto file = vxtest::buildDir() / "pictures" / "vx_splitter_frame.png";
    ASSERT_TRUE(saveWindowPicture(host.wnd.m_hWnd, file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    // The bar between the tree (2 + 150) and the column: face; the panes: white.
    int y = barHeight + 100;
    EXPECT_EQ(picture.GetPixel(2 + 150 + 3, y), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(picture.GetPixel(60, y), RGB(255, 255, 255));
    EXPECT_EQ(picture.GetPixel(300, y), RGB(255, 255, 255));
    // The sunken edge left of the tree, the checked button's dither.
    EXPECT_EQ(picture.GetPixel(0, y), GetSysColor(COLOR_BTNSHADOW));
    RECT checked;
    frame->bar.GetItemRect(1, &checked);
    EXPECT_EQ(picture.GetPixel(checked.left, checked.top), GetSysColor(COLOR_BTNSHADOW));
    host.wnd.DestroyWindow();
}

} // namespace vxSplitterTest
} // namespace
