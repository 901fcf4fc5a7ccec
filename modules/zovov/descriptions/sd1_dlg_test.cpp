// The combined leader dialog played by dialog scripts: what OK stores and a
// second run reads back, the entry checks of the spacings and the arrow
// size, the colour choices, the shape groups, and pictures of the dialog
// with its previews (see the README for where they go).

#include "modules/zovov/descriptions/sd1_dlg.h"

#include "modules/zovov/descriptions/leader_dialog_testing.h"

#include "tests/support/renames_into.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zovov {
namespace {

using namespace plat;
using namespace leader_dialog_test;

using ProbedSd1 = Probed<CSd1>;

class ZovovCombinedLeaderDialog : public LeaderDialogCases<CSd1> {
  protected:
    ZovovCombinedLeaderDialog() : LeaderDialogCases(CSd1::templateId, CSd1::settingsSection) {}
    // The combined-leader command hands over the initial layer PREDANA.
    void feedDialog(CSd1& d, int sizeClass, int lineColour, double width) override {
        d.SetUnits(1);
        d.SetScale(50);
        d.SetSizeClass(sizeClass);
        d.SetInitialLayer("PREDANA");
        double at[3] = {12, 12.5, 0};
        ListOwner m{buildList(0, "MTEXT", 5, "2A", 10, at, 40, 2.5, 41, width, 71, 1, 1, "Popis", LIST_END)};
        ASSERT_EQ(d.Text().ReadMtext(m.list), 1);
        feedLineAndRows(d.Leader(), *d.TextRows(), lineColour);
    }
};

TEST_F(ZovovCombinedLeaderDialog, OkStoresTheClassSettingsAndASecondRunReadsThemBack) {
    // Pictures a previous run left prove nothing.
    for (const char* picture : {"zovov_sd1_under.png", "zovov_sd1_second_run.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
    {
        ProbedSd1 d;
        enterSettings(d, "click 1028\n", "zovov_sd1_under.png"); // shape 3
        // The layout ran: the text moved by the first spacing (0.1 m) beside P2.
        EXPECT_DOUBLE_EQ(d.text.insertion[0], 12 + 0.1);
    }
    // Leaving shape 1 stored its spacings too.
    expectEnteredSettingsStored({1});
    expectSecondRunReadsThemBack("zovov_sd1_second_run.png");
    for (const char* picture : {"zovov_sd1_under.png", "zovov_sd1_second_run.png"})
        expectEnteredLeaderPicture(vxtest::buildDir() / "pictures" / picture);
}

TEST_F(ZovovCombinedLeaderDialog, OkSavesTheClassSettingsInOneReplace) {
    expectOkSavesInOneReplace();
}

TEST_F(ZovovCombinedLeaderDialog, EntryChecksKeepTheDialogOpen) {
    // The lists offered while no history is stored.
    for (const char* section : {"DIM", "DIM1"}) {
        store("COUNT", "3", section);
        store("0", "0.0", section);
        store("1", "1.0", section);
        store("2", "5.0", section);
    }
    const EntryCase cases[] = {
        {"shape 1: a gap as large as the offset", 1, "set 1012 \"5,0\"\nfocus 1012\nfocus 1013\n",
         "Hodnota musí být menší než 5,0.", "1,0", "5,0"},
        {"shape 2: the same gap chosen from the list", 2, "drop 1012\nchoose 1012 \"5,0\"\n",
         "Hodnota musí být menší než 5,0.", "1,0", "5,0"},
        {"shape 1: an offset below the gap", 1, "set 1013 \"0,5\"\nfocus 1013\nfocus 1012\n",
         "Hodnota musí být větší než 1,0.", "1,0", "5,0"},
        {"shape 1: Return in the offset checks it and keeps the dialog", 1,
         "set 1013 \"0,5\"\nfocus 1013\nkey Return 1013\n", "Hodnota musí být větší než 1,0.", "1,0", "5,0"},
        {"shape 3: a typed gap of nothing", 3, "set 1012 \"0\"\nfocus 1012\nfocus 1013\n",
         "Odsazení textu od vynášecí čáry musí být větší než 0.", nullptr, "5,0"},
        {"shape 4: a line of no length", 4, "set 1013 \"0\"\nfocus 1013\nfocus 1012\n",
         "Délka připojovací čáry musí být větší než 0.", "1,0", nullptr},
        // From the list, the combo itself refuses what lies outside its range and keeps its value.
        {"shape 3: a gap of nothing from the list", 3, "drop 1012\nchoose 1012 \"0,0\"\n", "", "1,0", "5,0"},
        {"an empty arrow size", 1, "set 1002 \"\"\nfocus 1002\nfocus 1013\n", "Nesprávné zadání.", "1,0",
         "5,0"},
        {"Return in an empty arrow size", 1, "set 1002 \"\"\nfocus 1002\nkey Return 1002\n",
         "Nesprávné zadání.", "1,0", "5,0"},
        {"a valid gap clears the line and takes one decimal", 1,
         "set 1002 \"\"\nfocus 1002\nfocus 1013\nset 1002 \"2\"\nset 1012 \"2\"\nfocus 1012\nfocus 1013\n",
         "", "2,0", "5,0"},
    };
    expectEntryChecks(cases);
}

TEST_F(ZovovCombinedLeaderDialog, ARefusedLayerKeepsTheDialogOpen) {
    script("set 1003 \"A<B\"\nok\ncancel\n");
    ProbedSd1 d;
    feed(d, 1);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_STREQ(d.leader.layer, "PREDANA"); // the class's default: the layer handed over
    EXPECT_EQ(stored("LAYER_S"), "<none>");
    EXPECT_EQ(stored("Akt_S1"), "<none>");
}

TEST_F(ZovovCombinedLeaderDialog, ColourChoices) {
    const ColourCase cases[] = {
        {"the picked line's by-layer colour", 1, 256, "2", "drop 1004\nchoose 1004 0\n", 256, 0},
        {"the picked line's own colour", 1, 5, "2", "drop 1004\nchoose 1004 0\n", 5, 5},
        {"by layer", 1, 5, "2", "drop 1004\nchoose 1004 1\n", 256, 0},
        {"green", 1, 5, "2", "drop 1004\nchoose 1004 4\n", 3, 3},
        {"the stored index is the default", 1, 5, "6", "", 5, 5},
        {"the picked colour by default", 1, 5, "0", "", 5, 5},
        {"a stored index beyond the list is by layer", 1, 5, "12", "", 256, 0},
        {"no class: nothing chosen is by layer", 0, 5, "0", "", 256, 0},
    };
    expectColourChoices(cases);
}

TEST_F(ZovovCombinedLeaderDialog, ShapeGroupsMoveTheGapAndShowTheTextOption) {
    const ShapeCase cases[] = {
        {"shape 1 opens with the gap moved down", 1, 30, "", 1, 20, 0, false, true},
        {"1 to 3 moves it up again", 1, 30, "click 1028\n", 3, 0, 1, true, true},
        {"3 to 1 moves it down", 3, 30, "click 1026\n", 1, 20, 0, false, true},
        {"1 to 2 moves nothing", 1, 30, "click 1027\n", 2, 20, 0, false, true},
        {"3 to 4 moves nothing", 3, 30, "click 1029\n", 4, 0, 1, true, true},
        {"length by text takes the offset combo", 3, 30, "check 1008 1\n", 3, 0, 1, true, false},
        {"a text without width hides the option", 3, 0, "click 1029\n", 4, 0, 1, false, true},
        // The settings file is outside input: a shape it cannot mean is the first.
        {"a stored shape out of range", 9, 30, "", 1, 20, 0, false, true},
    };
    expectShapeGroups(cases, "zovov_sd1_shapes.png");
}

TEST_F(ZovovCombinedLeaderDialog, WithoutSizeClassNoClassKeysAreUsed) {
    ProbedSd1 d;
    expectNoClassKeysUsed(d, "zovov_sd1_beside.png");
    // The layer of the picked LINE.
    EXPECT_STREQ(d.leader.layer, "ZVOLENA");
}

TEST_F(ZovovCombinedLeaderDialog, AnUnknownStoredArrowheadSelectsNothing) {
    store("Akt_S1", "Neznámá");
    script("ok\n");
    ProbedSd1 d;
    feed(d, 1);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_STREQ(d.arrowBlockName, "");
}

TEST_F(ZovovCombinedLeaderDialog, ArrowPreviewClickSelectsTheNextArrowhead) {
    expectArrowPreviewClickSelectsTheNext();
}

TEST_F(ZovovCombinedLeaderDialog, HelpOpensItsTopic) {
    expectHelpTopic(69);
}

} // namespace
} // namespace zovov
