#include "Library16/controls/resize_wnd.h"
#include "platform/dialog/frame.h"

#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace lib16;

const char* const splitTemplate = R"(
DIALOG 0 0 200 120
CAPTION "Rozdělení"
STYLE WS_POPUP | WS_CAPTION | WS_THICKFRAME
CONTROL ListBox 801 "" 5 5 90 100 WS_BORDER
CONTROL ListBox 802 "" 100 5 95 100 WS_BORDER
CONTROL Button 1 "OK" 145 105 50 12 BS_DEFPUSHBUTTON
)";

// A dialog made on the spot (no modal loop): the layout is driven directly.
class SplitDialog : public CDialog {
  public:
    SplitDialog() {
        auto t = parseDialogTemplate(splitTemplate);
        HWND h = createDialogIndirect(*t, 0, nullptr, 0, 0, [this](HWND w) { SubclassWindow(w); });
        EXPECT_NE(h, 0u);
        left.SubclassDlgItem(801, this);
        right.SubclassDlgItem(802, this);
        layout.InitFromWindow(this);
        layout.AddControl(&left, resizeWnd::anchorTop | resizeWnd::anchorLeft | resizeWnd::anchorBottom,
                          false);
        layout.AddControl(&right, 0xF, false);
        // The gap between the two lists: the right one's left edge faces the left one.
        layout.AddSplitter(&right, &left, 2);
        layout.AddSplitter(&left, &right, 4);
        layout.SetMinSize(&left, 40, -1);
        layout.SetMinSize(&right, 50, -1);
    }
    ~SplitDialog() override { DestroyWindow(); }
    CListBox left, right;
    resizeWnd layout;
    RECT rectOf(CWnd& w) {
        RECT r;
        getWindowRect(w.m_hWnd, r);
        return r;
    }
};

TEST(ResizeWnd, AnchorsAndTheMinimumTrackingSize) {
    vxtest::TempRuntimeRoot root;
    SplitDialog d;
    RECT before = d.rectOf(d.right), ok = d.rectOf(*d.GetDlgItem(1));
    RECT c = getClientRect(d.m_hWnd);
    d.layout.OnSize(&d, c.right + 40, c.bottom + 30, true);
    RECT after = d.rectOf(d.right), okAfter = d.rectOf(*d.GetDlgItem(1));
    EXPECT_EQ(after.right - before.right, 40); // stretched
    EXPECT_EQ(after.bottom - before.bottom, 30);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(okAfter.top, ok.top); // OK is not registered: it stays
    MINMAXINFO mmi;
    d.layout.OnGetMinMaxInfo(&mmi);
    RECT w;
    getWindowRect(d.m_hWnd, w);
    EXPECT_EQ(mmi.ptMinTrackSize.x, d.layout.minWidth);
    EXPECT_GT(d.layout.minWidth, 0);
}

// A pane with a layout of its own, as a property page has: it hands its WM_SIZE to that layout.
class LaidOutPane : public CWnd {
  public:
    void OnSize(UINT, int cx, int cy) override { layout.OnSize(this, cx, cy, true); }
    resizeWnd layout;
    CListBox inner;
};

// A pane the dialog's layout stretches lays out its own children in turn; one it only moves keeps them.
TEST(ResizeWnd, APaneTheLayoutStretchesLaysOutItsOwnChildren) {
    vxtest::TempRuntimeRoot root;
    SplitDialog d;
    CBrush face(GetSysColor(COLOR_BTNFACE));
    const CString cls = AfxRegisterWndClass(0, 0, &face);
    LaidOutPane stretched, moved;
    ASSERT_TRUE(stretched.Create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, &d, 900));
    ASSERT_TRUE(moved.Create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{120, 10, 170, 60}, &d, 901));
    for (LaidOutPane* p : {&stretched, &moved}) {
        ASSERT_TRUE(p->inner.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{5, 5, 45, 45}, p, 902));
        p->layout.InitFromWindow(p);
        p->layout.AddControl(&p->inner, 0xF, false);
    }
    d.layout.AddControl(&stretched, 0xF, false);
    d.layout.AddControl(&moved, 0xC, false);
    RECT c = getClientRect(d.m_hWnd);
    d.layout.OnSize(&d, c.right + 40, c.bottom + 30, true);
    // Stretched by (40, 30): the inner list, anchored on all four sides, grows by as much.
    EXPECT_EQ(d.rectOf(stretched).right, 150);
    EXPECT_EQ(d.rectOf(stretched.inner).right, 85);
    EXPECT_EQ(d.rectOf(stretched.inner).bottom, 75);
    // Moved by (40, 30) at its size: the inner list stays where it sat in the pane.
    EXPECT_EQ(d.rectOf(moved).left, 160);
    EXPECT_EQ(d.rectOf(moved.inner).right, 45);
    EXPECT_EQ(d.rectOf(moved.inner).bottom, 45);
}

TEST(ResizeWnd, DraggingASplitterStopsAtTheMinimum) {
    vxtest::TempRuntimeRoot root;
    SplitDialog d;
    RECT l = d.rectOf(d.left), r = d.rectOf(d.right);
    POINT gap{(l.right + r.left) / 2, (r.top + r.bottom) / 2};
    resizeCtrl* entry = nullptr;
    EXPECT_EQ(d.layout.HitTest(&d, &gap, &entry), 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(d.layout.OnSetCursor(&d, &gap));
    EXPECT_EQ(d.layout.lastCursor, 30980);
    POINT elsewhere{l.left + 5, l.top + 5};
    EXPECT_EQ(d.layout.HitTest(&d, &elsewhere, nullptr), 0);
    // Drag far to the left: the left list keeps 40 pixels.
    d.layout.dragEntry = entry;
    d.layout.dragKind = 2;
    d.layout.lastX = gap.x;
    d.layout.lastY = gap.y;
    EXPECT_TRUE(d.layout.OnMouseMove(&d, POINT{gap.x - 500, gap.y}));
    RECT l2 = d.rectOf(d.left), r2 = d.rectOf(d.right);
    EXPECT_EQ(l2.right - l2.left, 40);
    EXPECT_EQ(r2.left - l2.right, r.left - l.right); // the gap moved with both edges
    EXPECT_EQ(d.layout.lastX, gap.x - (l.right - l.left - 40));
    d.layout.dragKind = 0;
    EXPECT_FALSE(d.layout.OnMouseMove(&d, gap));
}

TEST(ResizeWnd, WindowSizeRecords) {
    vxtest::TempRuntimeRoot root;
    std::string file = (root.path() / "host.ini").string();
    prf_store store;
    ASSERT_TRUE(store.open(file.c_str(), "Dlg"));
    const char* key = "windowPosition";
    struct Case {
        std::vector<int> record;
        bool loads;
        int width, height; // expected window size (0: the first size)
    } cases[] = {
        {{100, 50, 500, 400, 96, 8}, true, 500, 400},
        {{100, 50, 500, 400, 120, 8}, false, 0, 0}, // another font scaling
        {{100, 50, 500, 400, 96}, true, 500, 400},  // five values: no show state
        {{100, 50, 500, 10, 96, 8}, true, 0, 0},    // too low: both become the first size
        {{1800, 900, 500, 400, 96, 8}, true, 500, 400},
    };
    for (const auto& c : cases) {
        SplitDialog d;
        RECT first;
        getWindowRect(d.m_hWnd, first);
        store.setIntArray(key, c.record.data(), static_cast<int>(c.record.size()));
        EXPECT_EQ(d.layout.LoadWindowSize(&d, store, key, true), c.loads);
        RECT w;
        getWindowRect(d.m_hWnd, w);
        int width = c.width ? c.width : first.right - first.left,
            height = c.height ? c.height : first.bottom - first.top;
        EXPECT_EQ(w.right - w.left, width);
        EXPECT_EQ(w.bottom - w.top, height);
        // Never beyond the screen.
        EXPECT_LE(w.right, getSystemMetrics(SM_CXSCREEN));
        EXPECT_LE(w.bottom, getSystemMetrics(SM_CYSCREEN));
    }
    // Saved partly off screen: the placement of the last resize is stored.
    SplitDialog d;
    RECT c = getClientRect(d.m_hWnd);
    d.layout.OnSize(&d, c.right, c.bottom, true);
    RECT kept;
    getWindowRect(d.m_hWnd, kept);
    d.MoveWindow(1900, 10, 300, 200);
    ASSERT_TRUE(d.layout.SaveWindowSize(&d, store, reinterpret_cast<const char*>(std::uintptr_t{801})));
    int* values = nullptr;
    int count = 0;
    ASSERT_TRUE(store.getIntArray("#801_WINDOW_SIZE", values, count));
    std::vector<int> saved(values, values + count);
    delete[] values;
    ASSERT_GE(saved.size(), 6u);
    EXPECT_EQ(saved[0], kept.left);
    EXPECT_EQ(saved[2], kept.right - kept.left);
    EXPECT_EQ(saved[4], 96);
    // One splitter edge of kind 2 follows: its id and its width beyond the minimum.
    ASSERT_EQ(saved.size(), 8u);
    EXPECT_EQ(saved[6], 802);
}

} // namespace
