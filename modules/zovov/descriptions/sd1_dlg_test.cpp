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

class ZovovCombinedLeaderDialog : public LeaderDialogTest {
  protected:
    ZovovCombinedLeaderDialog() : LeaderDialogTest(CSd1::templateId, CSd1::settingsSection) {}
    // What the command reads into the dialog: an MTEXT 30 wide at (12, 12.5)
    // attached top left, the LINE (0, 0) to (10, 20), two rows.
    void feed(CSd1& d, int sizeClass, int lineColour = 256, double width = 30) {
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
    script("set 1003 \"POPISY_NOVE\"\nkey Return 1003\n"
           "drop 1004\nchoose 1004 3\n"  // "Žlutá"
           "drop 1019\nchoose 1019 12\n" // "Tečky malé"
           "set 1002 \"3\"\n"
           "click 1028\n" // shape 3
           "check 1008 1\n"
           "set 1012 \"2,0\"\nfocus 1012\nfocus 1013\n"
           "set 1013 \"6,0\"\nfocus 1013\nfocus 1012\n"
           "picture \"zovov_sd1_under.png\"\n"
           "ok\n");
    {
        ProbedSd1 d;
        feed(d, 2);
        ASSERT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.seen.message, "");
        EXPECT_EQ(d.leaderShape, 3);
        EXPECT_EQ(d.colour, 2);
        EXPECT_STREQ(d.arrowBlockName, "_DOTSMALL");
        EXPECT_STREQ(d.leader.layer, "POPISY_NOVE");
        EXPECT_EQ(d.firstSpacing, 2.0);
        EXPECT_EQ(d.secondSpacing, 6.0);
        EXPECT_EQ(d.lengthByText, 1);
        // 3 paper millimetres at 1:50 in a drawing in metres.
        EXPECT_DOUBLE_EQ(d.arrowSize, 3 * 50 / 1000.0);
        // The layout ran: the text moved by the first spacing (0.1 m) beside P2.
        EXPECT_DOUBLE_EQ(d.text.insertion[0], 12 + 0.1);
    }
    EXPECT_EQ(stored("LAYER_M"), "POPISY_NOVE");
    EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
    EXPECT_EQ(stored("Akt_M1"), "Tečky malé");
    EXPECT_EQ(stored("Size_M1"), "3,0");
    EXPECT_EQ(stored("Lenght_M1"), "1");
    EXPECT_EQ(stored("Picture_M1"), "3");
    EXPECT_EQ(stored("Colour_M1"), "3");
    EXPECT_EQ(stored("DIM1_2_3"), "2,0");
    EXPECT_EQ(stored("DIM2_2_3"), "6,0");
    // Leaving shape 1 stored its spacings too.
    EXPECT_EQ(stored("DIM1_2_1"), "1,0");
    EXPECT_EQ(stored("DIM2_2_1"), "5,0");
    // Nothing of another class.
    EXPECT_EQ(stored("LAYER_S"), "<none>");
    EXPECT_EQ(stored("Akt_S1"), "<none>");

    // The second run takes its defaults and OK.
    script("picture \"zovov_sd1_second_run.png\"\nok\n");
    ProbedSd1 again;
    feed(again, 2);
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.leaderShape, 3);
    EXPECT_EQ(again.colourIndex, 3);
    EXPECT_EQ(again.colour, 2);
    EXPECT_STREQ(again.arrowBlockName, "_DOTSMALL");
    EXPECT_EQ(again.arrowPreview.arrowIndex, 12);
    EXPECT_STREQ(again.leader.layer, "POPISY_NOVE");
    // The history read back (the layer extension, when built beside the program, adds its own items after
    // it).
    ASSERT_FALSE(again.seen.layers.empty());
    EXPECT_EQ(again.seen.layers.front(), "POPISY_NOVE");
    EXPECT_EQ(std::count(again.seen.layers.begin(), again.seen.layers.end(), "POPISY_NOVE"), 1);
    EXPECT_EQ(again.seen.first, "2,0");
    EXPECT_EQ(again.seen.second, "6,0");
    EXPECT_EQ(again.seen.arrowSize, "3,0");
    EXPECT_EQ(again.lengthByText, 1);
    EXPECT_FALSE(again.seen.secondEnabled); // the text gives the line's length
    for (const char* picture : {"zovov_sd1_under.png", "zovov_sd1_second_run.png"})
        expectEnteredLeaderPicture(vxtest::buildDir() / "pictures" / picture);
}

// Layer, history, class keys and spacings: one replace of the settings file.
TEST_F(ZovovCombinedLeaderDialog, OkSavesTheClassSettingsInOneReplace) {
    store("KEPT", "1");
    script("set 1003 \"POPISY_NOVE\"\nkey Return 1003\nok\n");
    vxtest::RenamesInto renames(root.path());
    ASSERT_TRUE(renames.watching());
    {
        ProbedSd1 d;
        feed(d, 2);
        ASSERT_EQ(d.DoModal(), IDOK);
    }
    EXPECT_EQ(renames.count("Zovov.dat"), 1);
    EXPECT_EQ(stored("KEPT"), "1");
    EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
    EXPECT_NE(stored("Picture_M1"), "<none>");
    EXPECT_NE(stored("DIM1_2_1"), "<none>");
}

TEST_F(ZovovCombinedLeaderDialog, EntryChecksKeepTheDialogOpen) {
    // The lists offered while no history is stored.
    for (const char* section : {"DIM", "DIM1"}) {
        store("COUNT", "3", section);
        store("0", "0.0", section);
        store("1", "1.0", section);
        store("2", "5.0", section);
    }
    struct Case {
        const char* what;
        int shape;
        std::string steps;
        const char* message;
        const char* first;
        const char* second;
    } cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("Picture_S1", std::to_string(c.shape).c_str());
        script(c.steps + "cancel\n");
        ProbedSd1 d;
        feed(d, 1);
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(d.seen.message, c.message);
        if (c.first) {
            EXPECT_EQ(d.seen.first, c.first);
        }
        if (c.second) {
            EXPECT_EQ(d.seen.second, c.second);
        }
    }
    // Cancel stored nothing of the class.
    EXPECT_EQ(stored("Akt_S1"), "<none>");
    EXPECT_EQ(stored("DIM1_1_1"), "<none>");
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
    struct Case {
        const char* what;
        int sizeClass, lineColour;
        const char* stored;
        const char* steps;
        int colour, swatch;
    } cases[] = {
        {"the picked line's by-layer colour", 1, 256, "2", "drop 1004\nchoose 1004 0\n", 256, 0},
        {"the picked line's own colour", 1, 5, "2", "drop 1004\nchoose 1004 0\n", 5, 5},
        {"by layer", 1, 5, "2", "drop 1004\nchoose 1004 1\n", 256, 0},
        {"green", 1, 5, "2", "drop 1004\nchoose 1004 4\n", 3, 3},
        {"the stored index is the default", 1, 5, "6", "", 5, 5},
        {"the picked colour by default", 1, 5, "0", "", 5, 5},
        {"a stored index beyond the list is by layer", 1, 5, "12", "", 256, 0},
        {"no class: nothing chosen is by layer", 0, 5, "0", "", 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("Colour_S1", c.stored);
        script(std::string(c.steps) + "ok\n");
        ProbedSd1 d;
        feed(d, c.sizeClass, c.lineColour);
        ASSERT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.colour, c.colour);
        EXPECT_EQ(d.swatch.colourIndex, c.swatch);
    }
}

TEST_F(ZovovCombinedLeaderDialog, ShapeGroupsMoveTheGapAndShowTheTextOption) {
    // Template position of combo 1012 in pixels.
    int templateTop = 0;
    {
        script("cancel\n");
        store("Picture_S1", "3");
        ProbedSd1 d;
        feed(d, 1);
        d.DoModal();
        templateTop = d.seen.firstTop;
        EXPECT_EQ(d.sketchSelector, 1);
    }
    struct Case {
        const char* what;
        int startShape;
        double width;
        const char* steps;
        int shape, moved, sketch;
        bool option, secondEnabled;
    } cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("Picture_S1", std::to_string(c.startShape).c_str());
        store("Lenght_S1", "0");
        script(std::string(c.steps) + "picture \"zovov_sd1_shapes.png\"\ncancel\n");
        ProbedSd1 d;
        feed(d, 1, 256, c.width);
        d.DoModal();
        EXPECT_EQ(d.leaderShape, c.shape);
        EXPECT_EQ(d.seen.firstTop - templateTop, c.moved);
        EXPECT_EQ(d.sketchSelector, c.sketch);
        EXPECT_EQ(d.seen.checkVisible, c.option);
        EXPECT_EQ(d.seen.widthVisible, c.option);
        EXPECT_EQ(d.seen.secondEnabled, c.secondEnabled);
        int marked = 0;
        for (Button& b : d.shapeButtons)
            marked += b.selected;
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(d.shapeButtons[c.shape - 1].selected, 1);
        EXPECT_EQ(d.seen.probe, 1);
    }
}

TEST_F(ZovovCombinedLeaderDialog, WithoutSizeClassNoClassKeysAreUsed) {
    store("Akt", "Otevřené");
    store("LAYER_S", "Z_TRIDY");
    store("Akt_S1", "Tečky");
    store("Picture_S1", "4");
    script("picture \"zovov_sd1_beside.png\"\nok\n");
    ProbedSd1 d;
    feed(d, 0);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_STREQ(d.arrowBlockName, "_OPEN");
    EXPECT_STREQ(d.leader.layer, "ZVOLENA");
    EXPECT_EQ(d.leaderShape, 1);
    EXPECT_EQ(stored("LAYER_S"), "Z_TRIDY");
    EXPECT_EQ(stored("Picture_S1"), "4");
    for (const char* key : {"LAYER_M", "LAYER_L", "Akt_M1", "Size_S1", "Picture_M1", "Colour_S1"})
        EXPECT_EQ(stored(key), "<none>") << key;
    // The spacings of class 0 are kept as any other.
    EXPECT_EQ(stored("DIM1_0_1"), "1,0");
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
    store("Akt_S1", "Vxline");
    script("click 1032\nok\n");
    ProbedSd1 d;
    feed(d, 1);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.arrowPreview.arrowIndex, 0);
    EXPECT_STREQ(d.arrowBlockName, "_NONE");
    EXPECT_EQ(stored("Akt_S1"), "Žádné");
}

TEST_F(ZovovCombinedLeaderDialog, HelpOpensItsTopic) {
    std::string log = helpLogOf([&] {
        ProbedSd1 d;
        feed(d, 1);
        d.DoModal();
    });
    EXPECT_NE(log.find("vornexlt.hlp|1|69|"), std::string::npos) << log;
}

} // namespace
} // namespace zovov
