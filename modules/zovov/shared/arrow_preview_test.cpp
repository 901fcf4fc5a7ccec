// Arrowhead previews: the nineteen drawings looked at pixel by pixel, and the
// three preview kinds inside a dialog played by a script (what a click, a
// double click and the wrap after the last arrowhead tell the dialog).

#include "modules/zovov/shared/arrow_preview.h"

#include "modules/zovov/shared/picture_testing.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {
namespace arrowPreviewTest {

using namespace plat;
using namespace zovov;
using picture_test::TemplateBuilder;

// An 80 x 20 preview: x0 = 10, x1 = 70, ym = 10, q = 15, h = 7, s = 3.
struct Canvas {
    CBitmap bitmap;
    CDC dc;
    Canvas(int w, int h) {
        bitmap.CreateBitmap(w, h, RGB(128, 0, 128));
        dc.Attach(bitmap);
    }
    // White pen and brush, possibly smoothed at the edges.
    bool lit(int x, int y) const { return GetRValue(bitmap.GetPixel(x, y)) > 128; }
    bool black(int x, int y) const { return bitmap.GetPixel(x, y) == RGB(0, 0, 0); }
};

TEST(ArrowheadPicture, BackgroundAndBaseLineOfEveryIndex) {
    for (int index = -1; index <= 19; ++index) {
        SCOPED_TRACE(index);
        Canvas c(80, 20);
        PaintArrowhead(c.dc, RECT{0, 0, 80, 20}, index);
        for (POINT p : {POINT{0, 0}, POINT{79, 0}, POINT{0, 19}, POINT{79, 19}, POINT{5, 10}})
            EXPECT_TRUE(c.black(p.x, p.y)) << p.x << "," << p.y;
        // Every arrowhead starts with a line from x0; other indices draw nothing.
        bool known = index >= 0 && index <= 18;
        EXPECT_EQ(c.lit(30, 10), known);
        EXPECT_EQ(c.lit(45, 10), known);
    }
}

TEST(ArrowheadPicture, HeadsDifferWhereTheirShapesDo) {
    struct Case {
        const char* what;
        int x, y;
        std::vector<int> lit; // indices lighting the pixel; every other index leaves it black
    } cases[] = {
        // Inside the triangle (55, 7), (55, 13), (70, 10): the filled one lights it, the two outlines
        // of the same triangle (1, 4) leave it dark; so do the heads drawn over the same spot.
        {"inside the closed triangle", 57, 11, {2, 3, 13, 15, 16}},
        // Inside the box (55, 3) to (70, 17), clear of every outline: only what is filled.
        {"inside the head's box, off the base line", 62, 6, {2, 13}},
        {"top of the head's box", 62, 3, {2, 8, 11, 13, 14}},
        // The hollow heads stop the base line before their outline; the origin mark runs to x1 - h.
        {"base line inside the head", 60, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 17, 18}},
        {"the oblique tick beyond x1", 73, 7, {5, 6}},
        {"the Vxline stroke up from the tip", 67, 7, {2, 9, 12, 13, 15, 16, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int index = 0; index <= 18; ++index) {
            Canvas canvas(80, 20);
            PaintArrowhead(canvas.dc, RECT{0, 0, 80, 20}, index);
            bool expected = std::find(c.lit.begin(), c.lit.end(), index) != c.lit.end();
            EXPECT_EQ(canvas.lit(c.x, c.y), expected) << "index " << index;
        }
    }
}

TEST(ArrowheadPicture, NarrowButtonDrawsDotsWithoutSize) {
    // 15 pixels between x0 and x1: h = 1 and s = 0, so the small dot has no size.
    for (int index : {2, 8, 11, 12, 13, 14}) {
        SCOPED_TRACE(index);
        Canvas c(35, 12);
        PaintArrowhead(c.dc, RECT{0, 0, 35, 12}, index);
        EXPECT_TRUE(c.black(0, 0));
        EXPECT_TRUE(c.lit(11, 6));
    }
}

TEST(ArrowheadIndex, StepsAndWraps) {
    EXPECT_EQ(NextArrowIndex(0), 1);
    EXPECT_EQ(NextArrowIndex(17), 18);
    EXPECT_EQ(NextArrowIndex(18), 0);
}

std::vector<std::pair<std::string, int>> hookCalls;
void bubbleHook(CWnd* dialog, int index) {
    hookCalls.push_back({dialog ? "dialog" : "none", index});
}

// Every arrowhead in a preview of its own, plus the three kinds to click.
class ArrowDialog : public CDialog, public ArrowheadChooser {
  public:
    ArrowDialog() : leaderPreview(1), settingsPreview(0) { InitModalIndirect(makeTemplate()); }
    static DialogTemplate makeTemplate() {
        TemplateBuilder b(290, 150, "Hraniční značky");
        for (int i = 0; i < 19; ++i)
            b.add("Button", 100 + i, "", 5 + (i % 5) * 56, 5 + (i / 5) * 22, 50, 16, BS_OWNERDRAW);
        b.add("Button", 200, "", 5, 100, 50, 16, BS_OWNERDRAW);
        b.add("Button", 201, "", 61, 100, 50, 16, BS_OWNERDRAW);
        b.add("Button", 202, "", 117, 100, 50, 16, BS_OWNERDRAW);
        b.add("Button", IDOK, "OK", 180, 130, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
        b.add("Button", IDCANCEL, "Storno", 235, 130, 45, 14, WS_TABSTOP);
        return b.t;
    }
    CStyl all[19];
    CStyl2 leaderPreview, settingsPreview;
    CStyl1 bubblePreview;
    std::vector<int> told;
    std::vector<int> notified;

    void DoDataExchange(CDataExchange* dx) override {
        for (int i = 0; i < 19; ++i)
            DDX_Control(dx, 100 + i, all[i]);
        DDX_Control(dx, 200, leaderPreview);
        DDX_Control(dx, 201, settingsPreview);
        DDX_Control(dx, 202, bubblePreview);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int i = 0; i < 19; ++i)
            all[i].arrowIndex = i;
        bubblePreview.selectArrowhead = bubbleHook;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        int id = LOWORD(wParam);
        if (id >= 100 && id <= 202)
            notified.push_back(id);
        return CDialog::OnCommand(wParam, lParam);
    }
    void SetArrowIndex(int index) override { told.push_back(index); }
};

TEST(ArrowPreviewsInADialog, ClicksStepAndTellTheDialog) {
    // A picture a previous run left proves nothing.
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "zovov_arrowheads.png");
    vxtest::TempRuntimeRoot root;
    hookCalls.clear();
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::filesystem::path script = root.path() / "script.txt";
    setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    std::ofstream(script) << text::cp1250ToUtf8("dialog \"Hraniční značky\"\n"
                                                "picture \"zovov_arrowheads.png\"\n"
                                                "click 118\n"        // 18 wraps to 0
                                                "dblclick 100 5 5\n" // 0 to 1
                                                "click 200\n"        // 1 to 2
                                                "dblclick 201 5 5\n" // 1, then 2 to 3
                                                "click 202\n"        // 0 to 1 through the hook
                                                "dblclick 202 5 5\n" // 1 to 2
                                                "ok\n");
    ArrowDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.told, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(dlg.all[18].arrowIndex, 0);
    EXPECT_EQ(dlg.all[0].arrowIndex, 1);
    EXPECT_EQ(dlg.leaderPreview.arrowIndex, 2);
    EXPECT_EQ(dlg.settingsPreview.arrowIndex, 3);
    EXPECT_EQ(dlg.bubblePreview.arrowIndex, 2);
    EXPECT_EQ(hookCalls, (std::vector<std::pair<std::string, int>>{{"dialog", 1}, {"dialog", 2}}));
    // Pressing and releasing never made the buttons notify the dialog.
    EXPECT_TRUE(dlg.notified.empty());
    // The picture, taken before the clicks, shows every preview's arrowhead in white on black: the
    // three at the bottom show the ones of their starting indices (1, 1 and 0) as the first row does.
    const plat::CBitmap picture = vxtest::pictures::load(pictures / "zovov_arrowheads.png");
    const auto preview = [](int left, int top) { return plat::RECT{left, top, left + 87, top + 28}; };
    std::vector<plat::RECT> places;
    for (int i = 0; i < 19; ++i)
        places.push_back(preview(12 + 98 * (i % 5), std::vector<int>{31, 69, 108, 146}[i / 5]));
    const auto white = [&](const plat::RECT& r) {
        return vxtest::pictures::shareOf(picture, r, RGB(255, 255, 255));
    };
    for (int i = 0; i < 19; ++i) {
        EXPECT_GT(vxtest::pictures::shareOf(picture, places[i], RGB(0, 0, 0)), 0.85) << i;
        EXPECT_GT(white(places[i]), 0.02) << i;
    }
    // The dot and the square fill more of theirs than a plain line does.
    EXPECT_GT(white(places[2]), 3 * white(places[0]));
    EXPECT_GT(white(places[13]), 3 * white(places[0]));
    const struct { int left, index; } bottom[] = {{12, 1}, {110, 1}, {208, 0}};
    for (const auto& b : bottom)
        EXPECT_NEAR(white(preview(b.left, 197)), white(places[b.index]), 0.002) << b.left;
    unsetenv("VORNEX_PICTURE_DIR");
    unsetenv("VORNEX_DIALOG_SCRIPT");
}

TEST(ArrowPreviewsInADialog, StartingIndices) {
    EXPECT_EQ(CStyl().arrowIndex, 0);
    EXPECT_EQ(CStyl1().arrowIndex, 0);
    EXPECT_EQ(CStyl2(1).arrowIndex, 1);
    EXPECT_EQ(CStyl2(0).arrowIndex, 1);
}

} // namespace arrowPreviewTest
} // namespace
