// The description command's loop in the module's process: the host's table
// found through the host lookup, the dialogs played by a script.

#include "modules/ts2d270/descriptions/desc_session.h"

#include "modules/ts2d270/descriptions/desc_give_back.h"

#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/replace_kills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

namespace ts2d270 {
namespace {
namespace descSessionTest {

const char* datPath = "C:\\Users\\user\\Profile\\DAT\\CC270.DAT";

class DescSessionTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";
    void SetUp() override {
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
    void play(const std::string& steps) { std::ofstream(script) << plat::text::cp1250ToUtf8(steps); }
    std::string stored(const char* section, const char* key) {
        auto v = plat::ini::readValue(datPath, section, key);
        return v ? *v : "<none>";
    }
    void runSession() {
        AFX_MANAGE_STATE(&moduleState());
        DescSession();
    }
};

// COLOR_BY_LAYER stored as 1 still starts the command with "0": the colour
// buttons can be clicked. A type stored as 9 reads as 8 and opens its style
// dialog; its OK writes the style into the pair's section, the main dialog's
// OK the common section.
TEST_F(DescSessionTest, StartsWithColoursFreeAndSavesWhatOkConfirms) {
    ASSERT_TRUE(
        plat::fs::writeFileAtomic(datPath, "[COMMON]\r\nCOLOR_BY_LAYER=1\r\nDESC_TYPE=9\r\nMASK=typ2\r\n"));
    play("dialog 76\nclick 75\nok\n"
         "dialog 124\nset 122 \"7\"\nclick 120\nclick 1\n"
         "dialog 129\nset 1022 \"5\"\nfocus 1\nok\n");
    runSession();
    EXPECT_EQ(stored("COMMON", "COLOR_BY_LAYER"), "0");
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "8");
    EXPECT_EQ(stored("MASK1_TYPE8", "HEIGHT_TEXT_SC"), "7");
    EXPECT_EQ(stored("MASK1_TYPE8", "COLOR_TEXT"), "5");
    EXPECT_EQ(stored("MASK1_TYPE8", "POS_TEXT"), "TL"); // the pair's built-in value
    EXPECT_EQ(api(), nullptr);
}

// Cancel of a style dialog gives back the style as it was; Cancel of the main
// dialog writes nothing.
TEST_F(DescSessionTest, CancelKeepsTheStyleAndWritesNothing) {
    play("dialog 76\nclick 75\n"
         "dialog 88\nset 122 \"9\"\ncancel\n"
         "dialog 76\nset 208 \"A\"\nclick 110\n"
         "dialog 76\ncancel\n");
    fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
    runSession();
    // Drawn and stored with the style as it was: 2.5 on paper, 125 at 1:50.
    EXPECT_EQ(stored("MASK0_TYPE0", "HEIGHT_TEXT_SC"), "2.5");
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    EXPECT_EQ(findGroup(fake_host::sessions[0].lists[0], 40)->value.real, 125);
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
}

// What one action of the main dialog saves (the histories with the common
// section on OK, with the type section on Draw) is one replace of the file;
// stopped there, the file keeps the old set whole. Each case's full save
// must hold every part of its set, so a case whose action saved less (an
// Enter caught by a combo saves only the layer and angle) cannot pass.
TEST_F(DescSessionTest, AnActionSavesItsSettingsInOneReplace) {
    struct Case {
        const char* name;
        const char* steps;
        // Section, key and value (null: any) the full save must hold.
        std::vector<std::tuple<const char*, const char*, const char*>> saved;
    };
    const Case cases[] = {
        {"OK",
         "dialog 76\nset 208 \"Řádek\"\nset 209 \"45\"\ncheck 90 1\nset 87 \"POPISY\"\nfocus 1\nok\n",
         {{"HISTORY_LAYER", "#87_CB_HST", nullptr},
          {"HISTORY_ANGLE", "ANGLE_0", "45.00"},
          {"COMMON", "X_INSERT", "1"}}},
        {"Draw",
         "dialog 76\nset 208 \"Řádek\"\nset 209 \"45\"\nset 87 \"POPISY\"\nclick 110\ndialog 76\ncancel\n",
         {{"HISTORY_LAYER", "#87_CB_HST", nullptr},
          {"HISTORY_ANGLE", "ANGLE_0", "45.00"},
          {"MASK0_TYPE0", "LAYER_KEY", "POPISY"},
          {"MASK0_TYPE0", "TEXTROW_NUM", "1"}}},
    };
    const std::string before = "[COMMON]\r\nMASK=typ1\r\nDESC_TYPE=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reset = [&] {
            ASSERT_TRUE(plat::fs::writeFileAtomic(datPath, before));
            play(c.steps);
            fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
        };
        auto save = [&] { runSession(); };
        reset();
        save();
        const auto after = plat::fs::readFile(datPath);
        ASSERT_TRUE(after);
        ASSERT_NE(*after, before);
        for (const auto& [section, key, value] : c.saved) {
            if (value)
                EXPECT_EQ(stored(section, key), value) << section << " " << key << " in\n" << *after;
            else
                EXPECT_NE(stored(section, key), "<none>") << section << " " << key << " in\n" << *after;
        }
        const int replaces = vxtest::stopAtEachReplace(reset, save, [&](int k) {
            EXPECT_EQ(plat::fs::readFile(datPath), before) << "stopped at replace " << k;
        });
        EXPECT_EQ(replaces, 1);
    }
}

// A CAD whose undo groups the module sees: the command's own group open
// (UNDOCTL), the group's end and begin and the U counted, every command text kept.
namespace undo {
inline int depth = 1;
inline std::vector<std::string> sent;
inline bool refuses = false; // a U does nothing
inline bool goes = false;    // the CAD goes away at the U: UNDOCTL is no longer answered
inline const char* getVarStr(const char* name) {
    if (std::strcmp(name, "UNDOCTL") == 0)
        return goes && std::count(sent.begin(), sent.end(), "_u\n") > 0 ? nullptr : depth > 0 ? "13" : "5";
    return fake_host::getVarStrWithSeed(name);
}
inline int send(const char* text) {
    const std::string t = text ? text : "";
    sent.push_back(t);
    if (t == "_UNDO\n_END\n" || (t == "_u\n" && depth > 0 && !refuses))
        --depth;
    else if (t == "_UNDO\n_BEGIN\n")
        ++depth;
    return resultOk;
}
inline void install() {
    depth = 1;
    sent.clear();
    refuses = goes = false;
    export2d::setSlot<export2d::slotGetVarStr>(fake_host::table.slots, getVarStr);
    export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, send);
}
} // namespace undo

// "Přidat texty" as a user does it: nothing leaves the drawing at the pick
// (mode 5), only the TEXTs whose texts a description drew leave it, after
// it was drawn; a window that also caught other objects adds only its TEXTs
// and erases nothing else; a second take adds its rows; Esc or an Enter at
// the pick brings the dialog back as it was, without a word and without
// taking back what was drawn before; OK without drawing leaves the texts
// where they were; "Texty z výkresu" after it replaces the rows, so the
// added TEXT is not handed over.
TEST_F(DescSessionTest, AddedTextsLeaveTheDrawingOnlyWhenADescriptionDrewThem) {
    using Answer = fake_host::selection::Answer;
    double at1[3] = {500, 6500, 0}, at2[3] = {800, 6000, 0}, to[3] = {900, 6500, 0};
    const resbuf_16* title =
        fake_host::keep(buildList(0, "TEXT", 5, "1A", 8, "Texty", 10, at1, 40, 2.5, 1, "Název", LIST_END));
    const resbuf_16* second =
        fake_host::keep(buildList(0, "TEXT", 5, "2B", 8, "Texty", 10, at2, 40, 2.5, 1, "Druhý", LIST_END));
    const resbuf_16* wall =
        fake_host::keep(buildList(0, "LINE", 5, "3C", 8, "Steny", 10, at1, 11, to, LIST_END));
    const resbuf_16* note =
        fake_host::keep(buildList(0, "MTEXT", 5, "4D", 8, "Texty", 10, at2, 1, "Poznámka", LIST_END));
    const resbuf_16* block =
        fake_host::keep(buildList(0, "INSERT", 5, "5E", 8, "0", 2, "ZNACKA", 10, to, LIST_END));
    const Answer picked{}, nothing{resultError}, enter{resultFailed, Answer::cameEmpty},
        unwritten{resultFailed, Answer::dropped};
    auto loaded = [](std::vector<const resbuf_16*> lists) {
        return Answer{resultOk, Answer::replaced, lists};
    };
    char unloaded[1024];
    std::snprintf(unloaded, sizeof unloaded, moduleText(180).c_str(), "DXFIN.DXF");
    struct Case {
        const char* name;
        const char* dialogs;
        std::deque<Answer> answers;
        std::vector<std::string> calls;
        std::vector<std::string> drawn; // the texts of the TEXTs drawn
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"a window with a line, an MTEXT and a block",
         "dialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n",
         {picked, loaded({wall, title, note, block}), picked, loaded({title}), picked},
         {"2 0", "0 5", "6 0 500,6500", "0 5", "0 4"},
         {"Název"},
         {}},
        {"twice",
         "dialog 76\nclick 111\ndialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n",
         {picked, loaded({title}), picked, loaded({second, title}), picked, picked, loaded({title, second}),
          picked},
         {"2 0", "0 5", "2 0", "0 5", "6 0 500,6500", "6 2 800,6000", "0 5", "0 4"},
         {"Název", "Druhý"},
         {}},
        {"Esc after a description",
         "dialog 76\nset 208 \"Popis\"\nclick 110\ndialog 76\nclick 111\ndialog 76\nok\n",
         {nothing},
         {"2 0"},
         {"Popis"},
         {}},
        {"Enter", "dialog 76\nclick 111\ndialog 76\nok\n", {picked, enter}, {"2 0", "0 5"}, {}, {}},
        {"OK without drawing",
         "dialog 76\nclick 111\ndialog 76\nok\n",
         {picked, loaded({title})},
         {"2 0", "0 5"},
         {},
         {}},
        {"then Texty z výkresu",
         "dialog 76\nclick 111\ndialog 76\nclick 139\ndialog 76\nclick 110\ndialog 76\nok\n",
         {picked, loaded({title}), picked, loaded({second})},
         {"2 0", "0 5", "2 0", "0 3"},
         {"Druhý"},
         {}},
        {"the pick not come",
         "dialog 76\nclick 111\ndialog 76\nok\n",
         {picked, unwritten},
         {"2 0", "0 5"},
         {},
         {unloaded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::clearMade();
        fake_host::selection::install();
        undo::install();
        std::filesystem::remove(plat::fs::toNative(datPath)); // the rows a run before stored
        std::filesystem::remove(plat::messageBoxLogPath());
        fake_host::selection::answers = c.answers;
        fake_host::picks = {fake_host::Pick{{100, -2000, 0}}, fake_host::Pick{{100, -4000, 0}}};
        play(c.dialogs);
        runSession();
        fake_host::attach();
        EXPECT_EQ(fake_host::selection::calls, c.calls);
        std::vector<std::string> drawn;
        for (const auto& session : fake_host::sessions)
            for (const resbuf_16* l : session.lists)
                if (const resbuf_16* t = findGroup(l, 1);
                    t && std::strcmp(findGroup(l, 0)->value.text, "TEXT") == 0)
                    drawn.push_back(t->value.text);
        EXPECT_EQ(drawn, c.drawn);
        std::vector<std::string> boxes;
        for (const auto& r : plat::readMessageBoxRecords())
            boxes.push_back(plat::text::utf8ToCp1250(r.text));
        EXPECT_EQ(boxes, c.boxes);
        // Nothing was taken back: the U was never sent.
        EXPECT_EQ(std::count(undo::sent.begin(), undo::sent.end(), "_u\n"), 0);
    }
}

// A part of a description the CAD did not take gives the command back by
// its U where the command's group is the only one open: the user hears
// that it was taken back, that the CAD refused it (the group still open
// after a second U), or that the CAD no longer answers (nothing refused).
TEST_F(DescSessionTest, TheUndoIsToldAsItWent) {
    char inserted[1024];
    std::snprintf(inserted, sizeof inserted, moduleText(147).c_str(), "DXFOUTB.DXF");
    struct Case {
        const char* name;
        bool refuses, goes;
        std::size_t undos;
        std::string box;
    };
    const Case cases[] = {
        {"taken back", false, false, 1, inserted},
        {"refused", true, false, 2, moduleText(144)},
        {"the CAD gone", false, true, 1, moduleText(183)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undo::install();
        undo::refuses = c.refuses, undo::goes = c.goes;
        std::filesystem::remove(plat::messageBoxLogPath());
        DescContext ctx;
        fake_host::attach();
        ctx.groupAlone = onlyTheCommandsGroup();
        EXPECT_TRUE(ctx.groupAlone);
        giveBackPartDrawn(ctx);
        EXPECT_TRUE(ctx.givenBack);
        EXPECT_EQ(std::size_t(std::count(undo::sent.begin(), undo::sent.end(), "_u\n")), c.undos);
        const auto records = plat::readMessageBoxRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(plat::text::utf8ToCp1250(records[0].text), c.box);
    }
}

TEST_F(DescSessionTest, WithoutTheHostsMainWindowNothingIsShown) {
    fake_host::table.slots[export2d::slotGetAcadWindow] = nullptr;
    play("dialog 76\nok\n");
    runSession();
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
    vxmodule::setHostTableFinder([]() -> void** { return nullptr; });
    runSession();
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
}

} // namespace descSessionTest
} // namespace

} // namespace ts2d270
