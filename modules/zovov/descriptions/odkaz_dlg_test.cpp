// The single-leader dialog played by dialog scripts: what OK stores and a
// second run reads back, the layout and the values the writers take, the
// entry checks, the colour choices, the eight shapes and their groups, and
// pictures of the dialog with its previews (see the README for where they go).

#include "modules/zovov/descriptions/odkaz_dlg.h"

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

using ProbedOdkaz = Probed<COdkaz>;

class ZovovLeaderDialog : public LeaderDialogCases<COdkaz> {
  protected:
    ZovovLeaderDialog() : LeaderDialogCases(COdkaz::IDD, "MTEXT_ODKAZ") {}
    // The single-leader command hands over the layer PREDANA; its MTEXT is on layer POPISY.
    void feedDialog(COdkaz& d, int sizeClass, int lineColour, double width) override {
        d.SetUnits(1);
        d.SetScale(50);
        d.SetSizeClass(sizeClass);
        d.SetLayer("PREDANA");
        double at[3] = {12, 12.5, 0};
        ListOwner m{buildList(0, "MTEXT", 5, "2A", 8, "POPISY", 10, at, 40, 2.5, 41, width, 71, 1, 1, "Popis",
                              LIST_END)};
        ASSERT_EQ(d.Text().ReadMtext(m.list), 1);
        feedLineAndRows(d.Leader(), d.Rows(), lineColour);
    }
    int colourTaken(const COdkaz& d) const override { return d.Output().colour; }
};

TEST_F(ZovovLeaderDialog, OkStoresTheClassSettingsAndASecondRunReadsThemBack) {
    // Pictures a previous run left prove nothing.
    for (const char* picture : {"zovov_odkaz_under.png", "zovov_odkaz_second_run.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
    {
        ProbedOdkaz d;
        // Through shape 7 to shape 3.
        enterSettings(d, "click 1034\nclick 1028\n", "zovov_odkaz_under.png");
        // The left layout ran: the text 0.1 m right of the leader's end, its
        // first row's underline (half the 1.5 gap below the row) at the end's height.
        EXPECT_DOUBLE_EQ(d.text.insertion[0], 12 + 0.1);
        EXPECT_DOUBLE_EQ(d.text.insertion[1], 12.5 + (20 - 9.25));
        EXPECT_DOUBLE_EQ(d.Rows().firstRow->underlineStart[0], 10);
        EXPECT_DOUBLE_EQ(d.Rows().firstRow->underlineEnd[0], 10 + 30 + 0.1);
        EXPECT_DOUBLE_EQ(d.Rows().firstRow->underlineEnd[1], 20);
        // What the writers take.
        SingleLeaderOutput out = d.Output();
        EXPECT_EQ(out.colour, 2);
        EXPECT_EQ(out.shape, 3);
        EXPECT_EQ(out.rows, &d.Rows());
        EXPECT_DOUBLE_EQ(out.arrowSize, 0.15);
    }
    // Leaving shapes 1 and 7 stored their spacings too.
    expectEnteredSettingsStored({1, 7});
    expectSecondRunReadsThemBack("zovov_odkaz_second_run.png");
    for (const char* picture : {"zovov_odkaz_under.png", "zovov_odkaz_second_run.png"})
        expectEnteredLeaderPicture(vxtest::buildDir() / "pictures" / picture);
}

TEST_F(ZovovLeaderDialog, OkSavesTheClassSettingsInOneReplace) {
    expectOkSavesInOneReplace();
}

TEST_F(ZovovLeaderDialog, EntryChecksKeepTheDialogOpen) {
    store("COUNT", "2", "DIM");
    store("0", "1.0", "DIM");
    store("1", "5.0", "DIM");
    const EntryCase cases[] = {
        {"shape 1: a gap as large as the offset", 1, "set 1012 \"5,0\"\nfocus 1012\nfocus 1013\n",
         "Hodnota musí být menší než 5,0.", "1,0", "5,0"},
        {"shape 6: the same gap chosen from the list", 6, "drop 1012\nchoose 1012 \"5,0\"\n",
         "Hodnota musí být menší než 5,0.", "1,0", "5,0"},
        {"shape 5: an offset below the gap", 5, "set 1013 \"0,5\"\nfocus 1013\nfocus 1012\n",
         "Hodnota musí být větší než 1,0.", "1,0", "5,0"},
        {"shape 2: Return in the offset checks it and keeps the dialog", 2,
         "set 1013 \"0,5\"\nfocus 1013\nkey Return 1013\n", "Hodnota musí být větší než 1,0.", "1,0", "5,0"},
        {"shape 3: a text offset of nothing", 3, "set 1012 \"0\"\nfocus 1012\nfocus 1013\n",
         "Odsazení textu od vynášecí čáry musí být větší než 0.", nullptr, "5,0"},
        {"shape 8: a line of no length", 8, "set 1013 \"0\"\nfocus 1013\nfocus 1012\n",
         "Délka připojovací čáry musí být větší než 0.", "1,0", nullptr},
        {"an empty arrow size", 1, "set 1002 \"\"\nfocus 1002\nfocus 1013\n", "Nesprávné zadání.", "1,0",
         "5,0"},
        {"Return in the arrow size checks it", 1, "set 1002 \"\"\nkey Return 1002\n", "Nesprávné zadání.",
         "1,0", "5,0"},
        {"a valid gap after a refused one clears the line and takes one decimal", 1,
         "set 1012 \"5,0\"\nfocus 1012\nfocus 1013\nset 1012 \"2\"\nfocus 1013\n", "", "2,0", "5,0"},
        {"Return in the colour and arrowhead lists is swallowed", 1, "key Return 1004\nkey Return 1019\n", "",
         "1,0", "5,0"},
    };
    expectEntryChecks(cases);
}

// Without a stored index a case reads what the OK before it stored.
TEST_F(ZovovLeaderDialog, ColourChoices) {
    const ColourCase cases[] = {
        {"the picked line's by-layer colour", 1, 256, nullptr, "drop 1004\nchoose 1004 0\n", 256, 0},
        {"the picked line's own colour", 1, 5, nullptr, "drop 1004\nchoose 1004 0\n", 5, 5},
        {"a stored index is the default", 1, 5, nullptr, "", 5, 5},
        {"by layer", 1, 5, nullptr, "drop 1004\nchoose 1004 1\n", 256, 0},
        {"white", 1, 5, nullptr, "drop 1004\nchoose 1004 8\n", 7, 7},
        {"no class: nothing chosen is by layer", 0, 5, nullptr, "", 256, 0},
    };
    expectColourChoices(cases);
}

TEST_F(ZovovLeaderDialog, ShapeGroupsMoveTheGapAndShowTheTextOption) {
    const ShapeCase cases[] = {
        {"shape 1 opens with the gap moved down", 1, 30, "", 1, 20, 0, false, true},
        {"1 to 3 moves it up again", 1, 30, "click 1028\n", 3, 0, 1, true, true},
        {"3 to 1 moves it down", 3, 30, "click 1026\n", 1, 20, 0, false, true},
        {"5 to 6 moves nothing", 5, 30, "click 1033\n", 6, 20, 0, false, true},
        {"7 to 8 moves nothing", 7, 30, "click 1035\n", 8, 0, 1, true, true},
        {"6 to 7 moves it up", 6, 30, "click 1034\n", 7, 0, 1, true, true},
        {"8 to 5 moves it down", 8, 30, "click 1031\n", 5, 20, 0, false, true},
        {"length by text takes the line's length combo", 4, 30, "check 1008 1\n", 4, 0, 1, true, false},
        {"a text without width hides the option", 3, 0, "click 1035\n", 8, 0, 1, false, true},
        {"a text without width keeps the combo with the option stored on", 7, 0, "", 7, 0, 1, false, true},
    };
    expectShapeGroups(cases, "zovov_odkaz_shapes.png");
}

TEST_F(ZovovLeaderDialog, WithoutSizeClassNoClassKeysAreUsed) {
    ProbedOdkaz d;
    expectNoClassKeysUsed(d, "zovov_odkaz_beside.png");
    // The layer of the picked MTEXT.
    EXPECT_STREQ(d.leader.layer, "POPISY");
    // Shape 1, left layout: the text 0.25 m (5 mm at 1:50) right of the leader's end.
    EXPECT_DOUBLE_EQ(d.text.insertion[0], 12 + 0.25);
    EXPECT_DOUBLE_EQ(d.Rows().firstRow->underlineEnd[0], 10 + 0.2);
}

TEST_F(ZovovLeaderDialog, StoredValuesOutsideTheirRangeFallBack) {
    store("Picture_S1", "12");
    store("Colour_S1", "40");
    script("ok\n");
    ProbedOdkaz d;
    feed(d, 1, 5);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.leaderShape, 1);
    EXPECT_EQ(d.Output().colour, 256);
}

TEST_F(ZovovLeaderDialog, ArrowPreviewClickSelectsTheNextArrowhead) {
    expectArrowPreviewClickSelectsTheNext();
}

TEST_F(ZovovLeaderDialog, WithoutItsTemplateTheDialogIsNotCreated) {
    ResourceHandle kept = AfxGetResourceHandle();
    AfxSetResourceHandle(nullptr);
    ProbedOdkaz d;
    feed(d, 1);
    EXPECT_EQ(d.DoModal(), -1);
    AfxSetResourceHandle(kept);
    // Nothing was stored.
    EXPECT_EQ(stored("Picture_S1"), "<none>");
}

TEST_F(ZovovLeaderDialog, HandedOverLayerIsCutToItsField) {
    ProbedOdkaz d;
    std::string longName(150, 'H');
    d.SetLayer(longName.c_str());
    EXPECT_EQ(std::string(d.layer), longName.substr(0, 99));
    d.SetLayer("KRATKA");
    EXPECT_STREQ(d.layer, "KRATKA");
}

TEST_F(ZovovLeaderDialog, HelpOpensItsTopic) {
    expectHelpTopic(68);
}

} // namespace
} // namespace zovov
