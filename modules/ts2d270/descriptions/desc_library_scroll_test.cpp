// The library dialog with a library of 200 items, played as a user would:
// the names' list scrolled to its middle by its bar, by the wheel and by the
// keys, item 180 reached by the keys alone and by the wheel alone, and chosen
// by name; each picture shows the bar and the rows the list was scrolled to.
// The pictures go to <build folder>/pictures.

#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/dialog/dialog.h"
#include "platform/dialog/row_pictures_testing.h"
#include "platform/fs/files.h"
#include "platform/text/cp1250.h"
#include "platform/window/metrics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace ts2d270 {
namespace {
namespace descLibraryScrollTest {

using namespace plat;

const char* libPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";
constexpr int itemCount = 200;
using rowpictures::bar;
using rowpictures::inkRight;
// Item k's name (1-based).
const auto itemName = rowpictures::itemText;

// The dialog, noting the names' list as it opens and where it was left when OK was pressed.
struct ObservedLibrary : DlgLibrary {
    ObservedLibrary() : DlgLibrary(nullptr) { SetTypeFilter(0); }
    BOOL OnInitDialog() override {
        BOOL r = DlgLibrary::OnInitDialog();
        getWindowRect(names.m_hWnd, box);
        itemHeight = names.GetItemHeight();
        font = windowFont(names.m_hWnd);
        return r;
    }
    void OnOK() override {
        top = names.GetTopIndex();
        selected = names.GetCurSel();
        DlgLibrary::OnOK();
    }
    RECT box{}; // in the dialog's client coordinates
    int itemHeight = 0, top = -1, selected = -1;
    CFont font;
};

class DescLibraryScroll : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::filesystem::path script = root.path() / "script.txt";

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        plat::fs::createDirectories("C:\\ProgramData\\Vornex\\Library");
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        LibItems items;
        for (int k = 1; k <= itemCount; ++k)
            items.push_back(
                std::make_unique<LibItem>(LibItem{0, itemName(k), {"řádek " + std::to_string(k)}}));
        ASSERT_TRUE(WriteLibrary(items, libPath));
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    // Runs the dialog with the steps (then OK); the dialog as it was left.
    void run(ObservedLibrary& dialog, const std::string& steps) {
        std::ofstream(script) << text::cp1250ToUtf8("dialog 134\n" + steps + "ok\n");
        AFX_MANAGE_STATE(&moduleState());
        ASSERT_EQ(dialog.DoModal(), IDOK);
        for (const auto& r : readDialogRecords())
            EXPECT_NE(r.event, "error") << r.detail;
    }
    static std::string repeat(const std::string& step, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += step;
        return s;
    }
};

// The picture of the dialog shows the names' bar with its thumb where the first row shown puts it, and
// the names from `top` on at their places, the selected one on the highlight.
void expectListPicture(const std::filesystem::path& file, const ObservedLibrary& d, int top, int selected) {
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file)) << file;
    // The list's box in the picture: inside the dialog's frame and caption, inside its own border.
    const int frame = getSystemMetrics(SM_CXDLGFRAME), caption = getSystemMetrics(SM_CYCAPTION);
    const RECT box{frame + d.box.left + 1, frame + caption + d.box.top + 1, frame + d.box.right - 1,
                   frame + caption + d.box.bottom - 1};
    const int height = box.bottom - box.top, rows = height / d.itemHeight, last = itemCount - rows;
    const int barX = box.right - bar / 2;
    EXPECT_EQ(picture.GetPixel(box.right - 4, box.top + 4), GetSysColor(COLOR_BTNFACE)) << "the up button";
    EXPECT_EQ(picture.GetPixel(box.right - 4, box.bottom - 4), GetSysColor(COLOR_BTNFACE))
        << "the down button";
    const auto [thumbTop, thumbBottom] = rowpictures::thumbRun(picture, barX, box.top, box.bottom);
    // The thumb's share of the track is the share of the rows shown; its place, the first row's share.
    // Its face lies inside its raised frame (a pixel above, two below).
    const double track = height - 2 * bar, length = track * rows / itemCount;
    EXPECT_NEAR(thumbBottom - thumbTop + 1 + 3, length, 1);
    EXPECT_NEAR(thumbTop - 1 - (box.top + bar), (track - length) * top / last, 1.5);
    CDC dc;
    dc.SelectObject(d.font);
    for (int i = 0; i < rows; ++i) {
        const int y = box.top + i * d.itemHeight, k = top + i;
        SCOPED_TRACE(itemName(k + 1));
        if (k == selected) {
            EXPECT_EQ(picture.GetPixel(box.right - bar - 3, y + d.itemHeight / 2),
                      GetSysColor(COLOR_HIGHLIGHT));
            continue;
        }
        EXPECT_NEAR(inkRight(picture, box.left, box.right - bar, y, y + d.itemHeight),
                    box.left + 2 + dc.GetTextExtent(itemName(k + 1)).cx, 2);
    }
}

// The names' list scrolled to its middle by the bar, by the wheel and by the keys, and after a choice by
// name far down: each picture shows the bar and the rows scrolled to.
TEST_F(DescLibraryScroll, ScrolledByTheBarTheWheelAndTheKeys) {
    ObservedLibrary probe;
    run(probe, "");
    ASSERT_GT(probe.itemHeight, 0);
    const int rows = (probe.box.bottom - probe.box.top - 2) / probe.itemHeight;
    ASSERT_GT(rows, 5);
    ASSERT_LT(rows, 30);
    struct Case {
        const char* picture;
        std::string steps;
        int top, selected;
    };
    const Case cases[] = {
        // The thumb let go at row 93, after a page down and a line up on the bar's track and arrow.
        {"desc_library_scroll_bar.png", "scroll 202 pagedown\nscroll 202 up\nscroll 202 to 93\n", 93, 0},
        // 31 notches of three rows.
        {"desc_library_scroll_wheel.png", "wheel 202 down 30\nwheel 202 down\n", 93, 0},
        // Down the list a page at a time, then row by row to item 100: the view follows the selection.
        {"desc_library_scroll_keys.png",
         "focus 202\n" + repeat("key PageDown\n", 99 / (rows - 1)) + repeat("key Down\n", 99 % (rows - 1)),
         99 - rows + 1, 99},
        // Chosen by its name: it comes into view at the bottom, as scrolled to by the user.
        {"desc_library_choose_180.png", "choose 202 \"" + itemName(180) + "\"\n", 179 - rows + 1, 179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        std::filesystem::remove(pictures / c.picture);
        ObservedLibrary dialog;
        run(dialog, c.steps + "picture \"" + c.picture + "\"\n");
        EXPECT_EQ(dialog.top, c.top);
        EXPECT_EQ(dialog.selected, c.selected);
        expectListPicture(pictures / c.picture, dialog, c.top, c.selected);
    }
}

// Item 180 reached and taken by the keys alone, and by the wheel alone and a click on the row it brought
// into view: OK hands back that item.
TEST_F(DescLibraryScroll, Item180ReachedByTheKeysAloneAndByTheWheelAlone) {
    ObservedLibrary probe;
    run(probe, "");
    const int rows = (probe.box.bottom - probe.box.top - 2) / probe.itemHeight;
    ASSERT_GT(rows, 5);
    // The wheel scrolls three rows a notch: enough notches to show item 180 (index 179) in the lower half.
    const int notches = (179 - rows / 2) / 3 + 1, top = std::min(3 * notches, itemCount - rows);
    ASSERT_LE(top, 179);
    ASSERT_GT(top + rows, 179);
    const int y = 1 + (179 - top) * probe.itemHeight + probe.itemHeight / 2;
    const std::string keys[] = {
        "focus 202\nkey End\n" + repeat("key Up\n", 20),
        "focus 202\n" + repeat("key PageDown\n", 179 / (rows - 1)) + repeat("key Down\n", 179 % (rows - 1)),
        "focus 202\nkey End\nkey PageUp\nkey Home\n" + repeat("key PageDown\n", 179 / (rows - 1) + 1) +
            repeat("key Up\n", rows - 1 - 179 % (rows - 1)),
        "wheel 202 down " + std::to_string(notches) + "\nclick 202 20 " + std::to_string(y) + "\n",
    };
    for (const std::string& steps : keys) {
        SCOPED_TRACE(steps);
        ObservedLibrary dialog;
        run(dialog, steps);
        ASSERT_NE(dialog.chosen, nullptr);
        EXPECT_EQ(dialog.chosen->NAME, itemName(180));
        EXPECT_EQ(dialog.chosen->rows, (std::vector<std::string>{"řádek 180"}));
        EXPECT_LE(dialog.top, 179);
        EXPECT_GT(dialog.top + rows, 179) << "the item chosen is in view";
    }
}

} // namespace descLibraryScrollTest
} // namespace
} // namespace ts2d270
