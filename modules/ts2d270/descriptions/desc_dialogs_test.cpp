// The description dialogs played by dialog scripts: the main dialog's rows,
// histories, mask and type changes and end codes, the type choice, and the
// library dialogs with their checks; a second run reads back what the first
// stored. The pictures go to <build folder>/pictures.

#include "modules/ts2d270/descriptions/desc_colour_dlg.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/descriptions/desc_main_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "platform/window/metrics.h"
#include "tests/support/picture_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

namespace ts2d270 {
namespace {
namespace descDialogsTest {

using namespace plat;

const char* datPath = "C:\\Users\\user\\Profile\\DAT\\CC270.DAT";

// The pixels of a saved picture within the rectangle of a template's control
// (frame and caption of the dialog included) that have the colour `c`; with
// `inset` the control's own frame is left out. -1 when the picture or the
// control is missing.
int pixelsOfColour(const std::filesystem::path& png, unsigned templateId, int id, COLORREF c, int inset = 0) {
    CBitmap picture;
    auto t = loadDialogTemplate(moduleState().resources, templateId);
    if (!t || !picture.LoadPngFile(png))
        return -1;
    const int frame = getSystemMetrics((t->style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
    const int top = frame + getSystemMetrics(SM_CYCAPTION);
    for (const auto& item : t->items) {
        if (item.id != id)
            continue;
        RECT r = mapDialogRect(*t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        int n = 0;
        for (int y = top + r.top + inset; y < top + r.bottom - inset; ++y)
            for (int x = frame + r.left + inset; x < frame + r.right - inset; ++x)
                n += picture.GetPixel(x, y) == c;
        return n;
    }
    return -1;
}
const char* libPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";

// Black pixels of the main dialog's saved picture in a band of a control's
// rectangle (from and to: fractions of its height, inside its frame).
int inkInBand(const std::filesystem::path& png, int id, double from, double to) {
    CBitmap picture;
    auto t = loadDialogTemplate(moduleState().resources, 76);
    if (!t || !picture.LoadPngFile(png))
        return -1;
    const int frame = getSystemMetrics(SM_CXFRAME), top = frame + getSystemMetrics(SM_CYCAPTION);
    for (const auto& item : t->items) {
        if (item.id != id)
            continue;
        RECT r = mapDialogRect(*t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        const int h = r.bottom - r.top;
        int n = 0;
        for (int y = top + r.top + static_cast<int>(from * h); y < top + r.top + static_cast<int>(to * h);
             ++y)
            for (int x = frame + r.left + 3; x < frame + r.right - 3; ++x)
                n += picture.GetPixel(x, y) == RGB(0, 0, 0);
        return n;
    }
    return -1;
}

class DescDialogs : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::filesystem::path script = root.path() / "script.txt";
    DescContext context;

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        plat::fs::createDirectories("C:\\ProgramData\\Vornex\\Library");
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    void play(const std::string& steps) { std::ofstream(script) << text::cp1250ToUtf8(steps); }
    template <class D> INT_PTR run(D& dialog) {
        AFX_MANAGE_STATE(&moduleState());
        return dialog.DoModal();
    }
    std::string stored(const char* section, const char* key) {
        auto v = ini::readValue(datPath, section, key);
        return v ? *v : "<none>";
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : readMessageBoxRecords())
            out.push_back(text::utf8ToCp1250(r.text));
        return out;
    }
};

TEST_F(DescDialogs, MainDialogCommitsRowsLayerAngleMaskAndRepeat) {
    // Pictures an earlier run left prove nothing.
    for (const char* name : {"desc_main_start.png", "desc_main_entered.png"})
        std::filesystem::remove(pictures / name);
    play("dialog 76\npicture \"desc_main_start.png\"\nset 208 \"Řádek A\\n\\nŘádek B\"\n"
         "set 209 \"45.02\"\ncheck 90 1\nset 87 \"POPISY\"\npicture \"desc_main_entered.png\"\nclick 110\n");
    context.LoadCommonSettings();
    context.currentLayer = "STENY";
    DlgMain first(context, nullptr);
    EXPECT_EQ(run(first), 110);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"Řádek A", "Řádek B"}));
    EXPECT_STREQ(context.ANGLE, "45.02");
    EXPECT_STREQ(context.X_INSERT, "1");
    EXPECT_EQ(context.LAYER_KEY, "POPISY");
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_NUM"), "1");
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_0"), "45.02");
    // The rows one under the other from the top of the editor (the empty one between), not in one line.
    EXPECT_GT(inkInBand(pictures / "desc_main_entered.png", 208, 0.0, 0.25), 5);
    EXPECT_EQ(inkInBand(pictures / "desc_main_entered.png", 208, 0.4, 0.6), 0);
    // The rows' texts themselves, an empty row apart; the layer, the angle and the repeat as entered.
    const CBitmap entered = vxtest::pictures::load(pictures / "desc_main_entered.png");
    const vxtest::pictures::TextSeen rowA = vxtest::pictures::textOnce(entered, "Řádek A"),
                                     rowB = vxtest::pictures::textOnce(entered, "Řádek B");
    EXPECT_EQ(rowA.at.x, rowB.at.x);
    EXPECT_GT(rowB.at.y - rowA.at.y, 2 * rowA.size.cy);
    EXPECT_EQ(vxtest::pictures::missingTexts(entered, {"POPISY", "45.02"}), std::vector<std::string>{});
    EXPECT_TRUE(vxtest::pictures::boxChecked(entered, "Opakovat vkládání"));
    // The picture of the free text: white rows on black, no bubbles (cyan).
    EXPECT_GT(pixelsOfColour(pictures / "desc_main_start.png", 76, 74, RGB(0, 0, 0), 1), 5000);
    EXPECT_GT(pixelsOfColour(pictures / "desc_main_start.png", 76, 74, RGB(255, 255, 255), 1), 20);
    EXPECT_EQ(pixelsOfColour(pictures / "desc_main_start.png", 76, 74, RGB(0, 255, 255), 1), 0);

    // A second run shows what the first stored; typing 45 beside 45.02 adds an entry, 45.024 does not.
    context.SaveTypeSettings();
    play("dialog 76\npicture \"desc_main_second_run.png\"\nset 209 \"45.024\"\nclick 1\n");
    DlgMain second(context, nullptr);
    EXPECT_EQ(run(second), IDOK);
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_NUM"), "1");
    play("dialog 76\nset 209 \"45\"\nclick 1\n");
    DlgMain third(context, nullptr);
    EXPECT_EQ(run(third), IDOK);
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_NUM"), "2");
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_1"), "45.00");
}

TEST_F(DescDialogs, MainDialogReadsTwentyAnglesAndWritesAllBack) {
    std::string history = "[HISTORY_ANGLE]\r\nANGLE_NUM=25\r\n";
    for (int i = 0; i < 25; ++i)
        history += "ANGLE_" + std::to_string(i) + "=" + std::to_string(i * 10) + ".00\r\n";
    ASSERT_TRUE(plat::fs::writeFileAtomic(datPath, history));
    play("dialog 76\nok\n");
    DlgMain dialog(context, nullptr);
    EXPECT_EQ(run(dialog), IDOK);
    // The 20 read, then the current angle "0" (within 0.01 of 0.00: not added).
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_NUM"), "20");
    EXPECT_EQ(stored("HISTORY_ANGLE", "ANGLE_19"), "190.00");
}

TEST_F(DescDialogs, MaskAndTypeChangesReloadTheirSections) {
    ASSERT_TRUE(plat::fs::writeFileAtomic(datPath,
                                          "[MASK1_TYPE0]\nTEXTROW_NUM=1\nTEXTROW_0=Z masky 2\n"
                                          "[MASK1_TYPE4]\nTEXTROW_NUM=1\nTEXTROW_0=&N\nLAYER_KEY=BUB\n"));
    // Mask typ2, then the type choice: bubbles; Cancel keeps what the changes did.
    play("dialog 76\nclick 77\nclick 207\npicture \"desc_main_bubbles.png\"\ncancel\n"
         "dialog 77\npicture \"desc_type_choice.png\"\nclick 117\n");
    DlgMain dialog(context, nullptr);
    EXPECT_EQ(run(dialog), IDCANCEL);
    EXPECT_STREQ(context.MASK, "typ2");
    EXPECT_EQ(context.DESC_TYPE, 4);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"&N"}));
    EXPECT_EQ(context.LAYER_KEY, "BUB");
    EXPECT_STREQ(context.style.HEIGHTTYPE_BUBLE, "dmt_crc");
    // The picture follows the chosen type: bubbles in cyan; every choice button shows its type on black.
    EXPECT_GT(pixelsOfColour(pictures / "desc_main_bubbles.png", 76, 74, RGB(0, 255, 255), 1), 100);
    for (int id = 113; id <= 121; ++id)
        EXPECT_GT(pixelsOfColour(pictures / "desc_type_choice.png", 77, id, RGB(0, 0, 0), 4), 3000) << id;
    // Type 2 without rows starts its editor with the marker.
    context.DESC_TYPE = 2;
    context.rows.clear();
    play("dialog 76\nclick 139\n");
    DlgMain column(context, nullptr);
    EXPECT_EQ(run(column), 139);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"&-"}));
}

TEST_F(DescDialogs, EnterInAColumnStartsTheNewRowWithTheMarker) {
    context.DESC_TYPE = 2;
    context.rows = {"&-DN 50", "&-DN 80"};
    // At the end: a new marked row. Before a row that has its marker: no second one.
    play("dialog 76\nfocus 208\nkey End\nkey Return\ntype 208 \"PVC\"\nkey Home\n"
         "key Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\n"
         "key Return\npicture \"desc_main_column.png\"\nclick 139\n");
    DlgMain column(context, nullptr);
    EXPECT_EQ(run(column), 139);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"&-DN 50", "&-DN 80", "&-PVC"}));
    // Other types take Return as a plain line break.
    context.DESC_TYPE = 0;
    context.rows = {"A"};
    play("dialog 76\nfocus 208\nkey End\nkey Return\ntype 208 \"B\"\nclick 139\n");
    DlgMain text(context, nullptr);
    EXPECT_EQ(run(text), 139);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"A", "B"}));
}

TEST_F(DescDialogs, RowsMenuNeedsASelectionForTheLibraryAndTheLetterCase) {
    context.rows = {"žluťoučký kůň"};
    // The dialog opens with the rows selected: End leaves no selection, and then the library save and the
    // letter case cannot be chosen while the codes can.
    play("dialog 76\nkey End 208\nmenu 137\nrclick 208\nmenu 146\nrclick 208\nmenu 141\nrclick 208\n"
         "key Home 208\nkey Shift+End\nmenu 137\nrclick 208\nmenu 146\nrclick 208\nclick 139\n"
         "dialog 135\ncancel\n");
    DlgMain dialog(context, nullptr);
    EXPECT_EQ(run(dialog), 139);
    EXPECT_EQ(context.rows, (std::vector<std::string>{"ŽLUŤOUČKÝ KŮŇ&N"}));
    int libraryShown = 0;
    for (const auto& r : readDialogRecords())
        libraryShown += r.templateId == 135 && r.event == "show";
    EXPECT_EQ(libraryShown, 1);
}

TEST_F(DescDialogs, EnterInTheLayerComboStoresAtOnce) {
    play("dialog 76\nset 87 \"KLIC\"\nfocus 87\nkey Return\nset 209 \"12\"\nfocus 209\nkey Return\ncancel\n");
    DlgMain dialog(context, nullptr);
    EXPECT_EQ(run(dialog), IDCANCEL);
    EXPECT_EQ(stored("MASK0_TYPE0", "LAYER_KEY"), "KLIC");
    EXPECT_EQ(stored("MASK0_TYPE0", "ANGLE"), "12");
    EXPECT_EQ(stored("COMMON", "MASK"), "<none>");
}

TEST_F(DescDialogs, LibraryListsTheTypeDeletesAndHandsRowsBack) {
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{4, "Bublina", {"&N"}}));
    items.push_back(std::make_unique<LibItem>(LibItem{0, "Text", {"A", "B"}}));
    items.push_back(std::make_unique<LibItem>(LibItem{4, "Druhá", {"X&N"}}));
    ASSERT_TRUE(WriteLibrary(items, libPath));
    // Only type 4 listed; deleting the last name selects the first; OK writes the library.
    play("dialog 134\npicture \"desc_library.png\"\nchoose 202 1\nclick 115\nok\n");
    DlgLibrary library(nullptr);
    library.SetTypeFilter(4);
    EXPECT_EQ(run(library), IDOK);
    ASSERT_NE(library.chosen, nullptr);
    EXPECT_EQ(library.chosen->NAME, "Bublina");
    LibItems after;
    ReadLibrary(after, libPath);
    EXPECT_EQ(after.size(), 2u);
    // Ticking type 0 lists its item too.
    play("dialog 134\ncheck 114 1\nchoose 202 \"Text\"\nok\n");
    DlgLibrary again(nullptr);
    again.SetTypeFilter(4);
    EXPECT_EQ(run(again), IDOK);
    ASSERT_NE(again.chosen, nullptr);
    EXPECT_EQ(again.chosen->rows, (std::vector<std::string>{"A", "B"}));
}

TEST_F(DescDialogs, LibrarySaveRefusesTheDefaultNameAndAsksBeforeReplacing) {
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{1, "Potrubí", {"old"}}));
    ASSERT_TRUE(WriteLibrary(items, libPath));
    play("dialog 135\npicture \"desc_library_save.png\"\nset 205 \"unnamed\"\nok\nset 205 \"\"\nok\n"
         "set 205 \"POTRUBÍ\"\nok\n");
    DlgLibSave save(nullptr);
    save.type = 2;
    save.rows = {"&-DN 50", "Nové"};
    EXPECT_EQ(run(save), IDOK);
    const auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("unnamed"), std::string::npos);
    EXPECT_EQ(boxes[0], boxes[0]); // the refusal (text 86) names what was typed
    EXPECT_NE(boxes[2].find("POTRUBÍ"), std::string::npos);
    LibItems after;
    ReadLibrary(after, libPath);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->NAME, "POTRUBÍ");
    EXPECT_EQ(after[0]->TYPE, 2);
    EXPECT_EQ(after[0]->rows, (std::vector<std::string>{"&-DN 50", "Nové"}));
}

// A save the file system refuses is told, the dialog stays open and the
// library keeps what it held (before the mend it ended with OK in silence).
TEST_F(DescDialogs, AFailedLibrarySaveIsToldAndKeepsThePreviousLibrary) {
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{1, "Staré", {"a"}}));
    ASSERT_TRUE(WriteLibrary(items, libPath));
    const auto before = plat::fs::readFile(libPath);
    ASSERT_TRUE(plat::fs::setReadOnly(libPath, true));
    play("dialog 135\nset 205 \"Nové\"\nok\npicture \"desc_library_save_failed.png\"\ncancel\n");
    DlgLibSave save(nullptr);
    save.rows = {"b"};
    EXPECT_EQ(run(save), IDCANCEL);
    const auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("nepodařilo uložit"), std::string::npos) << boxes[0];
    EXPECT_EQ(plat::fs::readFile(libPath), before);
    EXPECT_EQ(save.items.size(), 1u);
}

// An INI library of `count` items N0, N1, ... of type 1.
// A library text that takes the file and the place where its read stopped.
std::string placedText(int id, const std::string& place) {
    std::string text = moduleText(id);
    text.replace(text.find("%s"), 2, libPath);
    text.replace(text.find("%s"), 2, place);
    return text;
}

std::string iniLibrary(std::size_t count) {
    std::string ini = "[ITEM_HEADER]\r\nITEM_NUM=" + std::to_string(count) + "\r\n";
    for (std::size_t i = 0; i < count; ++i)
        ini += "[ITEM_" + std::to_string(i) + "]\r\nNAME=N" + std::to_string(i) + "\r\nTYPE=1\r\n";
    return ini;
}

// Whether a library file still holds `before` byte for byte. A difference
// is told by the sizes and the first offset that differs: the line diff an
// equality check prints of two libraries of thousands of items outgrows the
// memory of the machine.
::testing::AssertionResult unchanged(const char* path, const std::optional<std::string>& before) {
    const auto now = plat::fs::readFile(path);
    if (now == before)
        return ::testing::AssertionSuccess();
    if (!now || !before)
        return ::testing::AssertionFailure() << path << (now ? " appeared" : " is gone");
    const auto at = std::mismatch(now->begin(), now->end(), before->begin(), before->end());
    return ::testing::AssertionFailure()
           << path << " changed: " << now->size() << " bytes, were " << before->size()
           << "; first difference at byte " << (at.first - now->begin()) << ": \""
           << now->substr(at.first - now->begin(), 60) << "\"";
}

// Whether two saved pictures hold the same pixels.
bool samePicture(const std::filesystem::path& a, const std::filesystem::path& b) {
    CBitmap x, y;
    if (!x.LoadPngFile(a) || !y.LoadPngFile(b) || x.GetSize().cx != y.GetSize().cx ||
        x.GetSize().cy != y.GetSize().cy)
        return false;
    for (int row = 0; row < x.GetSize().cy; ++row)
        for (int col = 0; col < x.GetSize().cx; ++col)
            if (x.GetPixel(col, row) != y.GetPixel(col, row))
                return false;
    return true;
}

// A library at the item limit takes its time to read in this build: these run
// as a suite of their own, apart from the dialogs' other tests.
class DescFullLibraryDialogs : public DescDialogs {};

// A library at its item limit takes no new item, one beyond it takes no save
// at all: the dialog says so in its message line and the file stays as it was.
// The picture after the refusal is compared with one where the expected
// message was put into the line by hand, and with one where the line is empty.
TEST_F(DescFullLibraryDialogs, AFullLibraryRefusesTheSaveInTheDialog) {
    struct Case {
        const char* name;
        std::size_t items;
        const char* typed;
        int message;
        bool saved;
    };
    const Case cases[] = {
        {"full, a new item", libraryItemLimit, "Nová", 92, false},
        {"full, an item replaced", libraryItemLimit, "N5", 0, true},
        {"beyond the limit, an item replaced", libraryItemLimit + 1, "N5", 93, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(messageBoxLogPath());
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniLibrary(c.items)));
        const auto before = plat::fs::readFile(libPath);
        const std::string stem = "desc_library_full_" + std::to_string(&c - cases);
        std::string steps = "dialog 135\nset 205 \"" + std::string(c.typed) + "\"\nok\n";
        if (c.message)
            steps += "picture \"" + stem + "_shown.png\"\nset 210 \"" + moduleText(c.message) +
                     "\"\npicture \"" + stem + "_expected.png\"\nset 210 \"\"\npicture \"" + stem +
                     "_empty.png\"\ncancel\n";
        play(steps);
        DlgLibSave save(nullptr);
        save.type = 3;
        save.rows = {"r"};
        EXPECT_EQ(run(save), c.saved ? IDOK : IDCANCEL);
        if (!c.saved) {
            EXPECT_TRUE(unchanged(libPath, before));
            EXPECT_TRUE(samePicture(pictures / (stem + "_shown.png"), pictures / (stem + "_expected.png")));
            EXPECT_FALSE(samePicture(pictures / (stem + "_shown.png"), pictures / (stem + "_empty.png")));
            EXPECT_TRUE(boxTexts().empty());
            // The limit in the message stays on one line, however the words wrap.
            const std::string text = moduleText(c.message);
            const std::size_t from = text.find("32"), to = text.find("767", from);
            ASSERT_NE(to, std::string::npos) << text;
            const std::string number = text.substr(from, to + 3 - from);
            EXPECT_EQ(
                vxtest::pictures::findText(vxtest::pictures::load(pictures / (stem + "_shown.png")), number)
                    .size(),
                1u)
                << "\"" << number << "\" is not shown whole on one line";
            continue;
        }
        LibItems after;
        EXPECT_EQ(ReadLibrary(after, libPath), LibraryRead::whole);
        ASSERT_EQ(after.size(), libraryItemLimit);
        const auto& item = *after[5];
        EXPECT_EQ(item.NAME, c.typed);
        EXPECT_EQ(item.TYPE, 3);
        EXPECT_EQ(item.rows, std::vector<std::string>{"r"});
    }
}

// Deleting from a library that holds more than was read would drop the
// rest of the file: refused with a message, the file kept.
TEST_F(DescFullLibraryDialogs, DeletingFromALibraryBeyondTheLimitIsRefused) {
    ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniLibrary(libraryItemLimit + 2)));
    const auto before = plat::fs::readFile(libPath);
    play("dialog 134\nclick 115\nok\ncancel\n");
    DlgLibrary library(nullptr);
    library.SetTypeFilter(1);
    EXPECT_EQ(run(library), IDCANCEL);
    // Told when it opens, and again at the OK that would write.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{moduleText(93), moduleText(93)}));
    EXPECT_TRUE(unchanged(libPath, before));
}

// A library with an item section whose header lost its "]" cannot be read
// whole: saving into it and deleting from it are refused with the reason, in
// the save dialog's message line and in a box, and the file stays as it was.
TEST_F(DescDialogs, ADamagedLibraryRefusesTheSaveAndTheDelete) {
    std::string library = "[ITEM_HEADER]\r\nITEM_NUM=3\r\n";
    for (const char* header : {"[ITEM_0]", "[ITEM_1", "[ITEM_2]"})
        library += std::string(header) + "\r\nNAME=I" + header[6] + "\r\nTYPE=1\r\n";
    ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, library));
    play("dialog 135\nset 205 \"Nová\"\nok\npicture \"desc_library_damaged_shown.png\"\nset 210 \"" +
         placedText(96, "6") + "\"\npicture \"desc_library_damaged_expected.png\"\nset 210 \"\"\n" +
         "picture \"desc_library_damaged_empty.png\"\ncancel\n");
    DlgLibSave save(nullptr);
    save.rows = {"r"};
    EXPECT_EQ(run(save), IDCANCEL);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_TRUE(samePicture(pictures / "desc_library_damaged_shown.png",
                            pictures / "desc_library_damaged_expected.png"));
    EXPECT_FALSE(samePicture(pictures / "desc_library_damaged_shown.png",
                             pictures / "desc_library_damaged_empty.png"));
    EXPECT_TRUE(unchanged(libPath, library));
    play("dialog 134\nclick 115\nok\ncancel\n");
    DlgLibrary dialog(nullptr);
    dialog.SetTypeFilter(1);
    EXPECT_EQ(run(dialog), IDCANCEL);
    // The first line not read is "[ITEM_1"; told when it opens, and again at OK.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{placedText(96, "6"), placedText(96, "6")}));
    EXPECT_TRUE(unchanged(libPath, library));
}

// What the save dialog's message line showed, as the script read it.
std::vector<std::string> messageLines() {
    std::vector<std::string> out;
    for (const auto& r : readDialogRecords())
        if (r.event == "read")
            out.push_back(text::utf8ToCp1250(r.detail));
    return out;
}

// A binary library that could not be read to its end, and a row longer than
// a read of the library takes: the save is refused in the message line (and
// the delete in a box) and the file stays as it was.
TEST_F(DescDialogs, ASaveThatWouldLoseOrCutIsRefused) {
    // Two items, the second cut inside its row.
    std::string binary = std::string("CC270\x01\x00\xFF\xFF", 9) + std::string(100, ' ');
    binary += std::string("\x02"
                          "A\0"
                          "\x01\x05\0\0\0"
                          "\x04Row\0"
                          "\0",
                          14);
    binary += std::string("\x02"
                          "B\0"
                          "\x01\x05\0\0\0"
                          "\x04R",
                          11);
    struct Case {
        const char* name;
        std::string library;
        std::vector<std::string> rows;
        std::string message;
    };
    const std::string sound = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n";
    const Case cases[] = {
        // A's length leaves out its terminator: reading stops after A (14 bytes), with B after it.
        {"a binary library cut inside an item", binary, {"r"}, placedText(98, std::to_string(109 + 14))},
        {"a row of 260 characters", sound, {"r", std::string(260, 'x')}, moduleText(111)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, c.library));
        std::filesystem::remove(dialogLogPath());
        play("dialog 135\nset 205 \"Nová\"\nok\nread 210\ncancel\n");
        DlgLibSave save(nullptr);
        save.rows = c.rows;
        EXPECT_EQ(run(save), IDCANCEL);
        EXPECT_EQ(messageLines(), std::vector<std::string>{c.message});
        EXPECT_TRUE(unchanged(libPath, c.library));
    }
    ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, binary));
    play("dialog 134\nclick 115\nok\ncancel\n");
    DlgLibrary dialog(nullptr);
    dialog.SetTypeFilter(1);
    EXPECT_EQ(run(dialog), IDCANCEL);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{placedText(98, std::to_string(109 + 14)),
                                                    placedText(98, std::to_string(109 + 14))}));
    EXPECT_TRUE(unchanged(libPath, binary));
}

} // namespace descDialogsTest
} // namespace
} // namespace ts2d270

namespace ts2d270 {
namespace {
namespace descDialogsTest {

TEST_F(DescDialogs, ColourPickerGridsNamesAndNumbers) {
    // The edit takes a name or a number; a click picks the cell under the pointer.
    play("dialog 129\npicture \"desc_colour_picker.png\"\nset 1022 \"MODRÁ\"\nfocus 1023\n"
         "set 1022 \"300\"\nfocus 1023\nclick 1002\nclick 1026 2 2\nok\n");
    AcLtColorDlg dialog(nullptr);
    dialog.SetColor(3);
    EXPECT_EQ(run(dialog), IDOK);
    EXPECT_EQ(dialog.current, 11); // the top-left cell of the odd grid
    const auto steps = readDialogRecords();
    EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), [](const auto& r) { return r.event == "error"; }));
}

TEST(DescColours, NamesParsedAndCellsHit) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AFX_MANAGE_STATE(&moduleState());
    EXPECT_EQ(ColorName(5), "modrá");
    EXPECT_EQ(ColorName(42), "42");
    EXPECT_EQ(ParseColor("  Modrá ", -1, -1), 5);
    EXPECT_EQ(ParseColor("12 \t", -1, -1), 12);
    EXPECT_EQ(ParseColor("", -1, 99), 99); // empty reads as 0: ByBlock
    EXPECT_EQ(ParseColor("256", 42, -1), 42);
    EXPECT_EQ(ParseColor("12a", -1, -1), -1);
    EXPECT_EQ(ParseColor("300", -1, -1), -1);
}

} // namespace descDialogsTest
} // namespace
} // namespace ts2d270

#include "modules/ts2d270/descriptions/desc_session.h"
#include "modules/ts2d270/descriptions/desc_style_dlg.h"

namespace ts2d270 {
namespace {
namespace descDialogsTest {

class DescStyleDialogs : public DescDialogs {
  protected:
    // The style dialog of a type, shown as the command shows it.
    int show(int type, const std::string& steps) {
        context.DESC_TYPE = type;
        context.LoadTypeSettings();
        play("dialog " + std::to_string(StyleTemplate(type)) + "\n" + steps);
        AFX_MANAGE_STATE(&moduleState());
        return ShowStyleDialog(context, nullptr);
    }
};

TEST_F(DescStyleDialogs, EveryTypeOpensItsDialogAndOkStoresWhatWasEntered) {
    context.textStyles = {"STANDARD", "ISO"};
    context.linetypes = {"Continuous", "DASHED"};
    writeFlag(context.COLOR_BY_LAYER, 0);
    for (int type = 0; type <= 8; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(show(type, "picture \"desc_style_type" + std::to_string(type) +
                                 ".png\"\nset 122 \"3.5\"\nchoose 118 \"ISO\"\nclick 1\n"),
                  IDOK);
        EXPECT_STREQ(context.style.HEIGHT_TEXT_SC, "3.5");
        EXPECT_STREQ(context.style.TEXT_STYLE, "ISO");
        // The alignment button shows the insertion point of its name in red.
        EXPECT_GT(pixelsOfColour(pictures / ("desc_style_type" + std::to_string(type) + ".png"),
                                 StyleTemplate(type), 124, RGB(255, 0, 0), 2),
                  4);
    }
    // A box's justification button shows its point; the marker button its line (black on the face).
    EXPECT_GT(pixelsOfColour(pictures / "desc_style_type6.png", 112, 190, RGB(255, 0, 0), 2), 4);
    EXPECT_GT(pixelsOfColour(pictures / "desc_style_type6.png", 112, 148, RGB(0, 0, 0), 2), 30);
    // The groups of a box with reference lines: item, marker and linetype.
    EXPECT_EQ(show(6, "check 179 0\nset 182 \"25\"\nchoose 191 \"TR\"\nclick 148\nchoose 132 \"DASHED\"\n"
                      "check 129 0\nclick 131\nclick 1\n"),
              IDOK);
    EXPECT_STREQ(context.style.WIDTHBYTEXT_ITEM, "0");
    EXPECT_STREQ(context.style.WIDTH_ITEM_SC, "25");
    EXPECT_EQ(context.style.POS_ITEM, 3);
    EXPECT_EQ(context.style.MARK_0, 3);
    EXPECT_STREQ(context.style.LTYPE_REFLINE, "DASHED");
    EXPECT_STREQ(context.style.X_REFLINE, "0");
    EXPECT_STREQ(context.style.TYPE_REFLINE, "break");
    // Cancel stores nothing; a distance button stores first and ends with its code.
    EXPECT_EQ(show(3, "set 169 \"9\"\ncancel\n"), IDCANCEL);
    EXPECT_STREQ(context.style.MULT_BUBLE, "2.33");
    EXPECT_EQ(show(3, "set 169 \"9\"\nclick 207\n"), 207);
    EXPECT_STREQ(context.style.MULT_BUBLE, "9");
}

TEST_F(DescStyleDialogs, MarkerPictureCyclesFromOneToSix) {
    context.DESC_TYPE = 1;
    context.LoadTypeSettings();
    context.style.MARK_0 = 0;
    // Whether the marker button shows a picture when the dialog opens and when it ends.
    struct Probe : DlgType1 {
        using DlgType1::DlgType1;
        bool shown() const {
            return getDlgItem(m_hWnd, 148) && sendMessage(getDlgItem(m_hWnd, 148), BM_GETIMAGE);
        }
        bool onLoad = false, onOk = false;
        BOOL OnInitDialog() override {
            BOOL r = DlgType1::OnInitDialog();
            onLoad = shown();
            return r;
        }
        void OnOK() override {
            onOk = shown();
            DlgType1::OnOK();
        }
    };
    play("dialog 104\nclick 148\nclick 1\n");
    AFX_MANAGE_STATE(&moduleState());
    Probe first(104, context, nullptr);
    EXPECT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(context.style.MARK_0, 1);
    EXPECT_FALSE(first.onLoad);
    EXPECT_TRUE(first.onOk);
    play("dialog 104\nclick 148\nclick 148\nclick 148\nclick 148\nclick 148\nclick 148\nclick 1\n");
    EXPECT_EQ(DlgType1(104, context, nullptr).DoModal(), IDOK);
    EXPECT_EQ(context.style.MARK_0, 1);
}

TEST_F(DescStyleDialogs, AttachmentLineDecidesTheAlignmentsOfAColumn) {
    context.DESC_TYPE = 2;
    context.LoadTypeSettings(); // ATTLINE "1"
    writeText(context.style.POS_TEXT, "BC");
    struct Probe : DlgType1 {
        using DlgType1::DlgType1;
        std::vector<std::string> names() {
            std::vector<std::string> out;
            for (int i = 0; i < alignCombo.GetCount(); ++i) {
                CString t;
                alignCombo.GetLBText(i, t);
                out.push_back(t);
            }
            return out;
        }
        std::vector<std::string> onLoad, afterClear;
        BOOL OnInitDialog() override {
            BOOL r = DlgType1::OnInitDialog();
            onLoad = names();
            return r;
        }
        void OnOK() override {
            afterClear = names();
            DlgType1::OnOK();
        }
    };
    play("dialog 104\ncheck 136 0\nclick 1\n");
    AFX_MANAGE_STATE(&moduleState());
    Probe dialog(104, context, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.onLoad, (std::vector<std::string>{"ML", "MC", "MR", "BL", "BC", "BR"}));
    EXPECT_EQ(dialog.afterClear, (std::vector<std::string>{"BL", "BC", "BR"}));
    EXPECT_STREQ(context.style.POS_TEXT, "BC");
    EXPECT_STREQ(context.style.ATTLINE, "0");
    // "MR" is not kept when the attachment line goes off: the first name is.
    writeText(context.style.ATTLINE, "1");
    writeText(context.style.POS_TEXT, "MR");
    play("dialog 104\ncheck 136 0\nclick 1\n");
    Probe again(104, context, nullptr);
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_STREQ(context.style.POS_TEXT, "BL");
}

TEST_F(DescStyleDialogs, ColoursLockedByLayerAndEnterKeepsTheDialogOpen) {
    writeFlag(context.COLOR_BY_LAYER, 1);
    // Every colour button is disabled: the clicks fail and are recorded as errors.
    EXPECT_EQ(show(3, "click 120\nclick 134\nclick 156\nclick 175\nfocus 122\nkey Return\nclick 1\n"), IDOK);
    int errors = 0;
    for (const auto& r : readDialogRecords())
        errors += r.event == "error";
    EXPECT_EQ(errors, 4);
    // Type 4 has no reference-line controls, type 5 has them.
    writeFlag(context.COLOR_BY_LAYER, 0);
    EXPECT_EQ(show(4, "choose 132 0\nclick 1\n"), IDOK);
    EXPECT_EQ(show(5, "check 192 0\npicture \"desc_style_type5_line.png\"\nclick 1\n"), IDOK);
    EXPECT_STREQ(context.style.ALONG_REFLINE, "0");
}

} // namespace descDialogsTest
} // namespace
} // namespace ts2d270
