// The preview buttons: the ACI palette of the swatch, the leader and bubble
// pictures looked at pixel by pixel, and the buttons inside a dialog played
// by a script (clicks reach the parent, Return in the combo never closes it).

#include "modules/zovov/shared/preview_buttons.h"

#include "modules/zovov/shared/picture_testing.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace zovov;
using namespace zovov::picture_test;

// Expected colours are written out by hand, not computed, so a slip in the formula cannot hide in
// the test. The rows sit on both sides of each change of rule: 9 and 10, 249 and 250, 255 and 256.
TEST(AciColour, PaletteRows) {
    struct Case {
        int index;
        int r, g, b;
    };
    // Index 249 exercises the whole formula: offset 239 is hue 23, shade 4, half saturated, with a
    // falling component of 64. That becomes 159, then 159 * 66 / 255 = 41, beside 66 and 33 from
    // the tables.
    const Case cases[] = {
        {1, 255, 0, 0},
        {2, 255, 255, 0},
        {3, 0, 255, 0},
        {4, 0, 255, 255},
        {5, 0, 0, 255},
        {6, 255, 0, 255},
        {7, 255, 255, 255},
        {8, 106, 106, 106},
        {9, 196, 196, 196},
        {10, 255, 0, 0},
        {11, 255, 128, 128},
        {12, 225, 0, 0},
        {19, 66, 33, 33},
        {20, 255, 64, 0},
        {21, 255, 159, 128},
        {26, 126, 31, 0},
        {90, 0, 255, 0},
        {130, 0, 255, 255},
        {170, 0, 0, 255},
        {210, 255, 0, 255},
        {240, 255, 0, 64},
        {249, 66, 33, 41},
        {250, 55, 55, 55},
        {251, 106, 106, 106},
        {252, 154, 154, 154},
        {253, 196, 196, 196},
        {254, 232, 232, 232},
        {255, 255, 255, 255},
        // Outside the palette: black.
        {256, 0, 0, 0},
        {-1, 0, 0, 0},
        {1000, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AciColour(c.index), RGB(c.r, c.g, c.b)) << "index " << c.index;
    // The button face is a system colour, so it is compared with the system's answer and not with
    // fixed numbers.
    EXPECT_EQ(AciColour(0), GetSysColor(COLOR_BTNFACE));
}

TEST(AciColour, EveryShadeKeepsItsHueAndDarkens) {
    // Within one hue the five shades get darker, and the half-saturated
    // variant is never darker than the saturated one.
    for (int hue = 0; hue < 24; ++hue) {
        // One more per component than the brightest sum, 765, so the first shade passes whatever
        // its hue.
        int previous = 256 * 3;
        for (int shade = 0; shade < 5; ++shade) {
            // Even offsets are the saturated colours, odd ones their half-saturated partners. The
            // last pair, hue 23 and shade 4, is 248 and 249, just below the greys.
            COLORREF full = AciColour(10 + hue * 10 + shade * 2), half = AciColour(11 + hue * 10 + shade * 2);
            int sumFull = GetRValue(full) + GetGValue(full) + GetBValue(full);
            int sumHalf = GetRValue(half) + GetGValue(half) + GetBValue(half);
            // Strictly less: two equal shades in a row would fail too.
            EXPECT_LT(sumFull, previous) << hue << " " << shade;
            EXPECT_GE(sumHalf, sumFull) << hue << " " << shade;
            previous = sumFull;
        }
    }
}

TEST(LeaderShapePicture, RowsAppearOnlyWhileTheirTickFits) {
    // Shape 1 ticks at 20, 33 and 46 from the top, each shown while above bottom - 5.
    struct Case {
        int height;
        bool tick[3];
    };
    // 38 and 39 straddle the second tick's limit: 33 is not above 38 - 5 but is above 39 - 5. At
    // 52 the third tick, 46, just clears 47.
    const Case cases[] = {{30, {true, false, false}},
                          {38, {true, false, false}},
                          {39, {true, true, false}},
                          {52, {true, true, true}},
                          {80, {true, true, true}}};
    for (const Case& c : cases) {
        for (int shape : {1, 2}) {
            Canvas canvas(100, c.height);
            paintLeaderShape(canvas.dc, RECT{0, 0, 100, c.height}, shape, 0, 0);
            // A column only a tick can ink. For shape 1 it lies between the leader at 10 and the
            // rows from 25; for shape 2 between the leader at 84 + 6 = 90 and the rows, which end
            // at 75 or before.
            int tickX = shape == 1 ? 16 : 100 - 16;
            int ticks[3] = {20, 33, 46};
            // In the low canvases the later ticks lie below the bitmap, and a pixel out there must
            // not count as ink either.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(canvas.inked(tickX, ticks[i]), c.tick[i])
                    << "shape " << shape << " height " << c.height << " tick " << i;
        }
    }
}

TEST(LeaderShapePicture, UnderlineLengthFollowsLengthByText) {
    // The first underline lies 3 below the first row (10 to 20): y 23.
    struct Case {
        int shape, lengthByText, x;
        bool inked;
    };
    // With a width of 120, shape 3 underlines from 10 to 25, or to 110 by text; shape 4 from 110
    // back to 95, or to 10. Each x lies well inside or outside these spans.
    const Case cases[] = {
        {3, 0, 20, true},  {3, 0, 40, false}, {3, 1, 40, true}, {3, 1, 105, true},
        {4, 0, 100, true}, {4, 0, 80, false}, {4, 1, 80, true}, {4, 1, 12, true},
    };
    for (const Case& c : cases) {
        Canvas canvas(120, 80);
        paintLeaderShape(canvas.dc, RECT{0, 0, 120, 80}, c.shape, c.lengthByText, 0);
        // The second row starts at 29, so between the boxes only the underline and the leader's
        // top can ink y 23.
        EXPECT_EQ(canvas.inked(c.x, 23), c.inked) << c.shape << " " << c.lengthByText << " x " << c.x;
    }
}

TEST(LeaderShapePicture, FrameIsRedOnlyWhenSelected) {
    for (int selected : {0, 1}) {
        Canvas canvas(60, 60);
        paintLeaderShape(canvas.dc, RECT{0, 0, 60, 60}, 1, 0, selected);
        // Both sides are looked at, x 0 and x 59, because the right edge depends on the frame
        // stopping one short of the rectangle.
        EXPECT_EQ(canvas.bitmap.GetPixel(0, 30), selected ? red : ink);
        EXPECT_EQ(canvas.bitmap.GetPixel(59, 30), selected ? red : ink);
    }
}

TEST(BubblePicture, FillsTheControlLessTenPixelsCentredWithTheLeaderFromTheCorner) {
    struct Case {
        int kind;
        double lineLength, textHeight, diameter;
        int w, h;
    };
    // A length of 0 puts the bend on the leader's end, which must not upset the measuring. Wide,
    // tall and square controls take turns, so that either side can be the one that sets the scale.
    const Case cases[] = {
        {5, 10, 2.5, 10, 80, 60}, {5, 0, 2.5, 10, 80, 60},  {6, 10, 2.5, 10, 60, 80},
        {6, 0, 3, 12, 70, 70},    {7, 10, 2.5, 10, 80, 60}, {7, 0, 2.5, 8, 60, 90},
    };
    for (const Case& c : cases) {
        Canvas canvas(c.w, c.h);
        paintBubbleShape(canvas.dc, RECT{0, 0, c.w, c.h}, c.kind, c.lineLength, c.textHeight, c.diameter, 0);
        // The unselected frame has the same ink as the picture; inkBox skips the outermost pixels,
        // or the box would be the whole canvas.
        RECT box = canvas.inkBox();
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " length " << c.lineLength);
        int larger = std::max(box.right - box.left, box.bottom - box.top);
        // Two pixels of slack cover the rounding of each end to whole pixels.
        EXPECT_NEAR(larger, std::max(c.w, c.h) - 10, 2);
        EXPECT_NEAR((box.left + box.right) / 2.0, c.w / 2.0, 2);
        EXPECT_NEAR((box.top + box.bottom) / 2.0, c.h / 2.0, 2);
        // The leader starts in the drawing's bottom-left corner.
        bool cornerInked = false;
        // The corner and the box are rounded separately from the line's other pixels, so a
        // neighbour one pixel inwards counts as well.
        for (int dx = 0; dx <= 1; ++dx)
            for (int dy = 0; dy <= 1; ++dy)
                cornerInked = cornerInked || canvas.inked(box.left + dx, box.bottom - dy);
        EXPECT_TRUE(cornerInked);
    }
}

// A dialog holding one of each button, answering their clicks.
class PreviewDialog : public CDialog, public LeaderShapeTarget, public BubbleShapeTarget {
  public:
    PreviewDialog() { InitModalIndirect(makeTemplate()); }
    static DialogTemplate makeTemplate() {
        // The script addresses the dialog by this caption and the controls by the ids below, so
        // both have to change together with the test at the end.
        TemplateBuilder b(260, 110, "Náhledy");
        b.add("Button", 10, "", 5, 5, 20, 12, BS_OWNERDRAW);
        b.add("Button", 11, "", 30, 5, 50, 40, BS_OWNERDRAW);
        b.add("Button", 12, "", 85, 5, 50, 40, BS_OWNERDRAW);
        b.add("Button", 13, "", 140, 5, 50, 40, BS_OWNERDRAW);
        b.add("Button", 14, "", 195, 5, 50, 40, BS_OWNERDRAW);
        b.add("ComboBox", 15, "", 5, 55, 80, 60, CBS_DROPDOWN | WS_TABSTOP);
        // The default button is what a plain Return would press; without it the combo's handling
        // of the key would prove nothing.
        b.add("Button", IDOK, "OK", 150, 90, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
        b.add("Button", IDCANCEL, "Storno", 200, 90, 45, 14, WS_TABSTOP);
        return b.t;
    }
    Barva1 swatch;
    Button shape;
    Button5 bubble5;
    Button6 bubble6;
    Button7 bubble7;
    CComboNew combo;
    std::vector<std::string> calls;
    int returnsSeen = 0;

    // Ties the members to the template's controls, so that their own OnPaint, OnLButtonDown and
    // PreTranslateMessage run instead of the plain control's.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 10, swatch);
        DDX_Control(dx, 11, shape);
        DDX_Control(dx, 12, bubble5);
        DDX_Control(dx, 13, bubble6);
        DDX_Control(dx, 14, bubble7);
        DDX_Control(dx, 15, combo);
    }
    BOOL OnInitDialog() override {
        // The base class runs the data exchange, so the controls are attached from here on.
        CDialog::OnInitDialog();
        // Colour 30 is hue 2 at full saturation: f is 0.5, the rising component 128, and the
        // swatch 255, 128, 0, which the picture is checked for.
        swatch.colourIndex = 30;
        shape.shape = 3;
        shape.Update(1, 5, 1);
        bubble5.SetSizes(10, 2.5, 10);
        bubble6.SetSizes(10, 2.5, 10);
        bubble7.SetSizes(10, 2.5, 10);
        bubble6.selected = 1;
        return TRUE;
    }
    // Counts both arrivals of the combo's Return, told from other WM_USER messages by the handle
    // in lParam. TRUE ends each of them here; everything else keeps the dialog's normal key
    // handling.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_USER && msg->lParam == static_cast<LPARAM>(combo.m_hWnd)) {
            ++returnsSeen;
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
    // The four answers write to one list, so the test sees the order of the clicks as well as
    // their targets.
    void SelectShape(int s) override { calls.push_back("shape " + std::to_string(s)); }
    void OnShape1() override { calls.push_back("bubble 1"); }
    void OnShape2() override { calls.push_back("bubble 2"); }
    void OnShape3() override { calls.push_back("bubble 3"); }
};

TEST(PreviewButtonsInADialog, ClicksReachTheParentAndReturnInTheComboNeverCloses) {
    // A picture a previous run left proves nothing.
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "zovov_preview_buttons.png");
    vxtest::TempRuntimeRoot root;
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::filesystem::path script = root.path() / "script.txt";
    // Both variables have to be set, and the script written, before DoModal runs the dialog.
    setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    // The stream is a temporary: it closes at the end of this statement, so the script is complete
    // on disk when the dialog starts.
    std::ofstream(script) << text::cp1250ToUtf8("dialog \"Náhledy\"\n"
                                                "click 11\nclick 12\nclick 13\nclick 14\nclick 10\n"
                                                "type 15 \"abc\"\nkey Return 15\n"
                                                "picture \"zovov_preview_buttons.png\"\ncancel\n");
    PreviewDialog dlg;
    // Return did not press OK: the script's Cancel ended the dialog.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Five clicks, four calls: the swatch, clicked last, has no click handler of its own and
    // reports nothing.
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"shape 3", "bubble 1", "bubble 2", "bubble 3"}));
    // Once as the key message turned into WM_USER, once more as the message posted to the dialog.
    EXPECT_EQ(dlg.returnsSeen, 2);
    // The swatch shows colour 30's orange whole, and the combo box the text typed into it.
    const plat::CBitmap picture = vxtest::pictures::load(pictures / "zovov_preview_buttons.png");
    // A share of exactly 1 also proves that the swatch has no frame or text over its colour.
    EXPECT_EQ(vxtest::pictures::shareOf(picture, {12, 31, 47, 52}, RGB(255, 128, 0)), 1.0);
    const vxtest::pictures::TextSeen typed = vxtest::pictures::textOnce(picture, "abc");
    EXPECT_NEAR(typed.at.x, 16, 3);
    EXPECT_NEAR(typed.at.y, 124, 4);
    // The environment belongs to the whole process, so tests that run later would otherwise find
    // this script.
    unsetenv("VORNEX_PICTURE_DIR");
    unsetenv("VORNEX_DIALOG_SCRIPT");
}

} // namespace
