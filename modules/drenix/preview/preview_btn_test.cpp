// The preview control on a window of its own, driven by synthesised mouse,
// wheel and key messages: picks, rectangle selections, zoom and pan, the
// notifications to its parent, deferred mouse moves, cursors; and pictures
// of a scheme painted by it (whole, zoomed, panned, highlighted, with a snap
// mark and with a rubber band), saved in <build>/pictures.
#include "modules/drenix/preview/preview_btn.h"
#include "modules/drenix/preview/preview_testing.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace plat;
using namespace preview_test;
using GDI::extents;

struct Note {
    UINT message;
    WPARAM w;
    LPARAM l;
    GcGePoint2d point; // what lParam pointed to
};

std::vector<Note>* gNotes = nullptr;

int pixelsOf(const CBitmap& b, COLORREF c) {
    SIZE s = b.GetSize();
    int n = 0;
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            n += b.GetPixel(x, y) == c;
    return n;
}

LRESULT parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (gNotes && ((m >= previewSnapClicked && m <= previewToolTipTexts) || m == WM_COMMAND)) {
        Note n{m, w, l, {}};
        if ((m == previewSnapClicked || m == previewPickEnded) && l)
            n.point = *reinterpret_cast<const GcGePoint2d*>(l);
        if (m == previewToolTipTexts) {
            *reinterpret_cast<CString*>(w) = "Ventil";
            *reinterpret_cast<CString*>(l) = "DN 25";
        }
        gNotes->push_back(n);
        return 1;
    }
    return defWindowProc(h, m, w, l);
}

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerControlClasses();
        static bool registered = registerClass(WNDCLASS{"PreviewTestParent", parentProc, 0});
        (void)registered;
        gNotes = &notes;
        parent =
            createWindowEx(0, "PreviewTestParent", "Náhled", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, 0);
        HWND child = createWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 320, 240,
                                    parent, 1001);
        ASSERT_TRUE(btn.SubclassWindow(child));
        // As the calculation pages set it up.
        btn.view.colours.loadAci(1, 0);
        btn.view.pens->setHighlightStyle(6, 2, 0xAAFFFF);
        btn.resetPick();
        btn.enableSnap(true);
        btn.enableHoverFocus();
        btn.setPickTolerance(10.0);
        btn.selectionRules = 0x1A3;
        addScheme(btn.view, 3, 3);
        ASSERT_TRUE(btn.zoomExtents(0.05));
        paintFully();
    }
    void TearDown() override {
        btn.UnsubclassWindow();
        destroyWindow(parent);
        gNotes = nullptr;
    }

    // Paints slices until the picture is complete; the last picture.
    CBitmap& paintFully() {
        for (int i = 0; i < 1000; ++i) {
            paintWindowToBitmap(btn.m_hWnd, picture);
            if (btn.paintComplete())
                break;
        }
        EXPECT_TRUE(btn.paintComplete());
        return picture;
    }
    void save(const char* name) {
        std::filesystem::path dir = vxtest::buildDir() / "pictures";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(picture.SavePng(dir / name));
    }
    // The scripted pointer moves there, then the message goes to the control.
    void mouse(UINT message, POINT p, WPARAM flags = 0) {
        setCursorPos(clientToScreen(btn.m_hWnd, p));
        sendMessage(btn.m_hWnd, message, flags, MAKELPARAM(p.x, p.y));
    }
    void key(UINT vk) {
        MSG m{btn.m_hWnd, WM_KEYDOWN, vk, 0, 0};
        if (!btn.PreTranslateMessage(&m))
            sendMessage(btn.m_hWnd, WM_KEYDOWN, vk, 0);
    }
    POINT deviceOf(GcGePoint2d model) {
        GcGePoint2d d = btn.view.toDevice(model);
        return POINT{GDI::roundDevice(d.x), GDI::roundDevice(d.y)};
    }
    std::vector<std::int64_t> highlighted() {
        std::vector<std::int64_t> ids;
        btn.view.highlight(10, nullptr, &ids, false);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int count(UINT message) {
        return static_cast<int>(
            std::count_if(notes.begin(), notes.end(), [&](const Note& n) { return n.message == message; }));
    }

    std::vector<Note> notes;
    HWND parent = 0;
    previewBtn btn;
    CBitmap picture;
};

using V = std::vector<std::int64_t>;

// Cell 0: the tank (id 2) at (0, 0), the pipe (3) from (5, 0), the valve (1) at (35, 5).
const GcGePoint2d tankEdge(-5, 0), valveCentre(35, 5), emptySpot(25, 25);

TEST_F(ControlTest, ClickPicksTheItemUnderTheCursor) {
    mouse(WM_LBUTTONDOWN, deviceOf(tankEdge));
    EXPECT_EQ(highlighted(), (V{2}));
    ASSERT_EQ(count(previewSelectionChanged), 1);
    EXPECT_EQ(notes.back().w, 0u);
    EXPECT_EQ(notes.back().l, 0);
    // Ctrl adds (and leaves a highlighted item highlighted), a plain click replaces, Shift removes.
    mouse(WM_LBUTTONDOWN, deviceOf(tankEdge), MK_CONTROL);
    EXPECT_EQ(highlighted(), (V{2}));
    mouse(WM_LBUTTONDOWN, deviceOf(valveCentre), MK_CONTROL);
    EXPECT_EQ(highlighted(), (V{1, 2}));
    mouse(WM_LBUTTONDOWN, deviceOf(valveCentre));
    EXPECT_EQ(highlighted(), (V{1}));
    mouse(WM_LBUTTONDOWN, deviceOf(valveCentre), MK_SHIFT);
    EXPECT_EQ(highlighted(), V{});
    EXPECT_EQ(count(previewSelectionChanged), 5);
    // With the construction's rules a click adds and Ctrl toggles.
    btn.selectionRules = 0x1F3;
    mouse(WM_LBUTTONDOWN, deviceOf(tankEdge));
    mouse(WM_LBUTTONDOWN, deviceOf(valveCentre));
    EXPECT_EQ(highlighted(), (V{1, 2}));
    mouse(WM_LBUTTONDOWN, deviceOf(valveCentre), MK_CONTROL);
    EXPECT_EQ(highlighted(), (V{2}));
}

TEST_F(ControlTest, DragSelectsByWindowAndByCrossing) {
    // A press on empty space starts a rubber band, without a notification.
    POINT start = deviceOf({44, 14});
    mouse(WM_LBUTTONDOWN, start);
    EXPECT_EQ(count(previewSelectionChanged), 0);
    EXPECT_EQ(btn.capturedMode(), 6);
    EXPECT_EQ(getCapture(), btn.m_hWnd);
    // Leftwards to the cell's lower left: crossing, every item the rectangle touches.
    POINT end = deviceOf({-8, -8});
    mouse(WM_MOUSEMOVE, end);
    paintFully();
    save("preview_rubber_band.png");
    mouse(WM_LBUTTONDOWN, end);
    EXPECT_EQ(btn.capturedMode(), 0);
    EXPECT_EQ(highlighted(), (V{1, 2, 3}));
    EXPECT_EQ(count(previewSelectionChanged), 1);
    // Rightwards over the same area: only what lies inside (the tank; the pipe's arc and the valve stick
    // out).
    mouse(WM_LBUTTONDOWN, deviceOf({-12, -10})); // empty space: a new band
    ASSERT_EQ(btn.capturedMode(), 6);
    mouse(WM_MOUSEMOVE, deviceOf({7, 8}));
    mouse(WM_LBUTTONDOWN, deviceOf({7, 8}));
    EXPECT_EQ(highlighted(), (V{2}));
    // A window over nothing keeps the selection as it was, and still notifies.
    mouse(WM_LBUTTONDOWN, deviceOf(emptySpot));
    mouse(WM_MOUSEMOVE, deviceOf({26, 26}));
    mouse(WM_LBUTTONDOWN, deviceOf({26, 26}));
    EXPECT_EQ(highlighted(), (V{2}));
    EXPECT_EQ(count(previewSelectionChanged), 3);
}

TEST_F(ControlTest, WheelZoomsFivePercentPerNotchAboutTheCursor) {
    POINT at{80, 60};
    GcGePoint2d under = btn.view.toModel({80, 60});
    double width = btn.view.modelWindow.max.x - btn.view.modelWindow.min.x;
    setCursorPos(clientToScreen(btn.m_hWnd, at));
    sendMessage(btn.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(0, 0));
    EXPECT_NEAR(btn.view.modelWindow.max.x - btn.view.modelWindow.min.x, width * 0.9, width * 1e-9);
    GcGePoint2d still = btn.view.toModel({80, 60});
    EXPECT_NEAR(still.x, under.x, width * 1e-9);
    EXPECT_NEAR(still.y, under.y, width * 1e-9);
    sendMessage(btn.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(0, 0));
    EXPECT_NEAR(btn.view.modelWindow.max.x - btn.view.modelWindow.min.x, width * 0.9 * 1.1, width * 1e-9);
    paintFully();
    save("preview_zoomed.png");
}

TEST_F(ControlTest, MiddleDragPansAndEscapeEndsTheCapture) {
    POINT from{100, 100}, to{160, 130};
    GcGePoint2d grabbed = btn.view.toModel({100, 100});
    mouse(WM_MBUTTONDOWN, from);
    EXPECT_EQ(btn.capturedMode(), 3);
    mouse(WM_MOUSEMOVE, to);
    GcGePoint2d now = btn.view.toModel({160, 130});
    EXPECT_NEAR(now.x, grabbed.x, 1e-9);
    EXPECT_NEAR(now.y, grabbed.y, 1e-9);
    paintFully();
    save("preview_panned.png");
    key(VK_ESCAPE);
    EXPECT_EQ(btn.capturedMode(), 0);
    EXPECT_EQ(getCapture(), 0u);
    EXPECT_EQ(btn.cursor.mode(), 2);
    // The middle button's release ends a pan as well.
    mouse(WM_MBUTTONDOWN, from);
    mouse(WM_MBUTTONUP, from);
    EXPECT_EQ(btn.capturedMode(), 0);
    // A left drag with the zoom action: downwards zooms out.
    btn.leftButtonAction = 2;
    double width = btn.view.modelWindow.max.x - btn.view.modelWindow.min.x;
    mouse(WM_LBUTTONDOWN, from);
    EXPECT_EQ(btn.capturedMode(), 4);
    mouse(WM_MOUSEMOVE, POINT{100, 200});
    EXPECT_GT(btn.view.modelWindow.max.x - btn.view.modelWindow.min.x, width * 1.1);
    mouse(WM_LBUTTONUP, POINT{100, 200});
    EXPECT_EQ(btn.capturedMode(), 0);
}

TEST_F(ControlTest, MiddleDoubleClickAndResizeFitTheItems) {
    extents items = btn.view.getExtents();
    mouse(WM_MBUTTONDBLCLK, POINT{5, 5});
    extents want = items;
    want.inflate(items.diagonal() * 0.05);
    EXPECT_NEAR(btn.view.requestedWindow.min.x, want.min.x, 1e-9);
    EXPECT_NEAR(btn.view.requestedWindow.max.y, want.max.y, 1e-9);
    // A resized control fits the last requested box to its new client area.
    btn.MoveWindow(10, 10, 200, 300);
    EXPECT_DOUBLE_EQ(btn.view.deviceBox.max.x, 200);
    EXPECT_DOUBLE_EQ(btn.view.deviceBox.max.y, 300);
    EXPECT_NEAR(btn.view.modelWindow.min.x, want.min.x, 1e-6);
    EXPECT_NEAR(btn.view.modelWindow.max.x, want.max.x, 1e-6);
    // A left double-click reaches the parent as BN_DOUBLECLICKED.
    mouse(WM_LBUTTONDBLCLK, POINT{5, 5});
    ASSERT_EQ(count(WM_COMMAND), 1);
    EXPECT_EQ(notes.back().w, MAKEWPARAM(1001, BN_DOUBLECLICKED));
    EXPECT_EQ(notes.back().l, static_cast<LPARAM>(btn.m_hWnd));
    // Without items the extents are the device box: one model unit per pixel.
    btn.view.clearItems();
    EXPECT_TRUE(btn.zoomExtents(0.05));
    EXPECT_DOUBLE_EQ(btn.view.modelWindow.min.x, 0);
    EXPECT_DOUBLE_EQ(btn.view.modelWindow.max.x, 200);
    EXPECT_DOUBLE_EQ(btn.view.modelWindow.max.y, 300);
}

TEST_F(ControlTest, PickEndsWithItsPointOrByEscape) {
    btn.pickRunning = true;
    POINT at{120, 90};
    mouse(WM_LBUTTONDOWN, at);
    EXPECT_FALSE(btn.pickRunning);
    ASSERT_EQ(count(previewPickEnded), 1);
    GcGePoint2d want = btn.view.toModel({120, 90});
    EXPECT_NEAR(notes.back().point.x, want.x, 1e-9);
    EXPECT_NEAR(notes.back().point.y, want.y, 1e-9);
    btn.pickRunning = true;
    key(VK_ESCAPE);
    EXPECT_FALSE(btn.pickRunning);
    ASSERT_EQ(count(previewPickEnded), 2);
    EXPECT_EQ(notes.back().l, 0); // cancelled
}

TEST_F(ControlTest, SnapPointsAreClickedAndMarked) {
    btn.modeWord = (btn.modeWord & ~0xFu) | 5; // hover, select and snap
    btn.snapModes =
        static_cast<int>(0x80000000u) | 1 | 4 | 64; // untimed: a busy machine may stop a timed query early
    POINT near = deviceOf({-4.6, -5.3});            // a few pixels from the tank's corner (-5, -5)
    mouse(WM_MOUSEMOVE, near);
    ASSERT_TRUE(btn.snapped);
    EXPECT_TRUE(btn.snapPoint.isEqualTo({-5, -5}, GcGeTol()));
    paintFully();
    save("preview_snap_mark.png");
    // The yellow snap square at the corner's pixel.
    POINT corner = deviceOf({-5, -5});
    EXPECT_EQ(picture.GetPixel(corner.x - 6, corner.y), 0x00FFFFu);
    mouse(WM_LBUTTONDOWN, near);
    ASSERT_EQ(count(previewSnapClicked), 1);
    EXPECT_TRUE(notes.back().point.isEqualTo({-5, -5}, GcGeTol()));
    // Tab steps to the next snap point while a pick runs.
    btn.pickRunning = true;
    key(VK_TAB);
    EXPECT_TRUE(btn.snapped);
}

TEST_F(ControlTest, MouseMovesDuringAnUnfinishedPaintWaitForIt) {
    SteppingClock clock(500); // a paint of the whole scheme needs several slices
    btn.view.clearItems();
    addScheme(btn.view, 20, 20);
    btn.zoomExtents(0.05);
    paintWindowToBitmap(btn.m_hWnd, picture);
    ASSERT_FALSE(btn.paintComplete());
    mouse(WM_MOUSEMOVE, POINT{3, 3});
    mouse(WM_MOUSEMOVE, deviceOf(tankEdge)); // only this, the latest, is answered
    ASSERT_EQ(btn.deferredMessages.size(), 1u);
    EXPECT_FALSE(btn.hoverHit);
    int slices = 1;
    while (!btn.paintComplete() && slices < 1000) {
        paintWindowToBitmap(btn.m_hWnd, picture);
        ++slices;
    }
    EXPECT_GT(slices, 2);
    EXPECT_TRUE(btn.deferredMessages.empty());
    MSG m;
    int handled = 0;
    while (peekMessage(m, btn.m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
        dispatchMessage(m);
        ++handled;
    }
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(btn.hoverHit);
}

TEST_F(ControlTest, CursorShowsWhereItemsAre) {
    HCURSOR zoom = 4242;
    btn.cursor.setCursor(4, zoom);
    mouse(WM_MOUSEMOVE, deviceOf(emptySpot));
    EXPECT_FALSE(btn.hoverHit);
    sendMessage(btn.m_hWnd, WM_SETCURSOR, btn.m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(btn.cursor.mode(), 0); // the normal cursor (the parent's) over empty space
    mouse(WM_MOUSEMOVE, deviceOf(tankEdge));
    EXPECT_TRUE(btn.hoverHit);
    sendMessage(btn.m_hWnd, WM_SETCURSOR, btn.m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(btn.cursor.mode(), 2); // the pick box replaces the pointer
    EXPECT_EQ(getCursor(), 0u);
    btn.leftButtonAction = 2;
    mouse(WM_LBUTTONDOWN, deviceOf(tankEdge));
    EXPECT_EQ(getCursor(), zoom);
    // The tool tip asks the parent for its texts over items.
    std::string label, description;
    EXPECT_TRUE(btn.toolTip.fetchTexts(label, description));
    EXPECT_EQ(label, "Ventil");
    EXPECT_EQ(description, "DN 25");
    ASSERT_EQ(count(previewToolTipTexts), 1);
}

TEST_F(ControlTest, PicturesOfTheScheme) {
    save("preview_scheme.png");
    // The items are on a black ground in their colours.
    EXPECT_GT(pixelsOf(picture, aciToRgb(5, -1, -1, 0)), 9 * 50);
    EXPECT_GT(pixelsOf(picture, aciToRgb(1, -1, -1, 0)), 9 * 20);
    std::vector<std::int64_t> ids{1, 11, 21, 2};
    btn.view.highlight(8, nullptr, &ids, false);
    paintFully();
    save("preview_highlighted.png");
    EXPECT_GT(pixelsOf(picture, 0xAAFFFF), 4 * 20);
}

} // namespace
