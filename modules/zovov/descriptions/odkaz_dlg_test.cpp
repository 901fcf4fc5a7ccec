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

class ZovovLeaderDialog : public LeaderDialogTest {
  protected:
    ZovovLeaderDialog() : LeaderDialogTest(COdkaz::IDD, "MTEXT_ODKAZ") {}
    // What the command reads into the dialog: an MTEXT 30 wide at (12, 12.5)
    // attached top left on layer POPISY, the LINE (0, 0) to (10, 20), two
    // rows of height 2.5 at y 10 and 6.
    void feed(COdkaz& d, int sizeClass, int lineColour = 256, double width = 30) {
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
};

TEST_F(ZovovLeaderDialog, OkStoresTheClassSettingsAndASecondRunReadsThemBack) {
    // Pictures a previous run left prove nothing.
    for (const char* picture : {"zovov_odkaz_under.png", "zovov_odkaz_second_run.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
    script("set 1003 \"POPISY_NOVE\"\nkey Return 1003\n"
           "drop 1004\nchoose 1004 3\n"  // "Žlutá"
           "drop 1019\nchoose 1019 12\n" // "Tečky malé"
           "set 1002 \"3\"\n"
           "click 1034\n" // shape 7
           "click 1028\n" // shape 3
           "check 1008 1\n"
           "set 1012 \"2,0\"\nfocus 1012\nfocus 1013\n"
           "set 1013 \"6,0\"\nfocus 1013\nfocus 1012\n"
           "picture \"zovov_odkaz_under.png\"\n"
           "ok\n");
    {
        ProbedOdkaz d;
        feed(d, 2);
        ASSERT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.seen.message, "");
        EXPECT_EQ(d.seen.width, "600.00 (mm)"); // 30 m at 1:50
        EXPECT_EQ(d.leaderShape, 3);
        EXPECT_EQ(d.colour, 2);
        EXPECT_STREQ(d.arrowBlockName, "_DOTSMALL");
        EXPECT_STREQ(d.leader.layer, "POPISY_NOVE");
        EXPECT_EQ(d.firstSpacing, 2.0);
        EXPECT_EQ(d.secondSpacing, 6.0);
        EXPECT_EQ(d.lengthByText, 1);
        // 3 paper millimetres at 1:50 in a drawing in metres.
        EXPECT_DOUBLE_EQ(d.arrowSize, 3 * 50 / 1000.0);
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
    EXPECT_EQ(stored("LAYER_M"), "POPISY_NOVE");
    EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
    EXPECT_EQ(stored("Akt_M1"), "Tečky malé");
    EXPECT_EQ(stored("Size_M1"), "3,0");
    EXPECT_EQ(stored("Lenght_M1"), "1");
    EXPECT_EQ(stored("Picture_M1"), "3");
    EXPECT_EQ(stored("Colour_M1"), "3");
    EXPECT_EQ(stored("DIM1_2_3"), "2,0");
    EXPECT_EQ(stored("DIM2_2_3"), "6,0");
    // Leaving shapes 1 and 7 stored their spacings too.
    for (const char* key : {"DIM1_2_1", "DIM1_2_7"})
        EXPECT_EQ(stored(key), "1,0") << key;
    for (const char* key : {"DIM2_2_1", "DIM2_2_7"})
        EXPECT_EQ(stored(key), "5,0") << key;
    EXPECT_EQ(stored("LAYER_S"), "<none>");
    EXPECT_EQ(stored("Akt_S1"), "<none>");

    script("picture \"zovov_odkaz_second_run.png\"\nok\n");
    ProbedOdkaz again;
    feed(again, 2);
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.leaderShape, 3);
    EXPECT_EQ(again.colourIndex, 3);
    EXPECT_EQ(again.colour, 2);
    EXPECT_STREQ(again.arrowBlockName, "_DOTSMALL");
    EXPECT_EQ(again.arrowPreview.arrowIndex, 12);
    EXPECT_STREQ(again.leader.layer, "POPISY_NOVE");
    // The layer's history came back with it.
    EXPECT_NE(std::find(again.seen.layers.begin(), again.seen.layers.end(), "POPISY_NOVE"),
              again.seen.layers.end());
    EXPECT_EQ(again.seen.first, "2,0");
    EXPECT_EQ(again.seen.second, "6,0");
    EXPECT_EQ(again.seen.arrowSize, "3,0");
    EXPECT_EQ(again.lengthByText, 1);
    EXPECT_FALSE(again.seen.secondEnabled); // the text gives the line's length
    for (const char* picture : {"zovov_odkaz_under.png", "zovov_odkaz_second_run.png"})
        expectEnteredLeaderPicture(vxtest::buildDir() / "pictures" / picture);
}

// Layer, history, class keys and spacings: one replace of the settings file.
TEST_F(ZovovLeaderDialog, OkSavesTheClassSettingsInOneReplace) {
    store("KEPT", "1");
    script("set 1003 \"POPISY_NOVE\"\nkey Return 1003\nok\n");
    vxtest::RenamesInto renames(root.path());
    ASSERT_TRUE(renames.watching());
    {
        ProbedOdkaz d;
        feed(d, 2);
        ASSERT_EQ(d.DoModal(), IDOK);
    }
    EXPECT_EQ(renames.count("Zovov.dat"), 1);
    EXPECT_EQ(stored("KEPT"), "1");
    EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
    EXPECT_NE(stored("Picture_M1"), "<none>");
    EXPECT_NE(stored("DIM1_2_1"), "<none>");
}

TEST_F(ZovovLeaderDialog, EntryChecksKeepTheDialogOpen) {
    store("COUNT", "2", "DIM");
    store("0", "1.0", "DIM");
    store("1", "5.0", "DIM");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("Picture_S1", std::to_string(c.shape).c_str());
        script(c.steps + "cancel\n");
        ProbedOdkaz d;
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

TEST_F(ZovovLeaderDialog, ColourChoices) {
    struct Case {
        const char* what;
        int sizeClass, lineColour;
        const char* steps;
        int colour, swatch;
    } cases[] = {
        {"the picked line's by-layer colour", 1, 256, "drop 1004\nchoose 1004 0\n", 256, 0},
        {"the picked line's own colour", 1, 5, "drop 1004\nchoose 1004 0\n", 5, 5},
        {"a stored index is the default", 1, 5, "", 5, 5},
        {"by layer", 1, 5, "drop 1004\nchoose 1004 1\n", 256, 0},
        {"white", 1, 5, "drop 1004\nchoose 1004 8\n", 7, 7},
        {"no class: nothing chosen is by layer", 0, 5, "", 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(std::string(c.steps) + "ok\n");
        ProbedOdkaz d;
        feed(d, c.sizeClass, c.lineColour);
        ASSERT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.Output().colour, c.colour);
        EXPECT_EQ(d.swatch.colourIndex, c.swatch);
    }
}

TEST_F(ZovovLeaderDialog, ShapeGroupsMoveTheGapAndShowTheTextOption) {
    // Template position of combo 1012 in pixels (an under shape leaves it there).
    int templateTop = 0;
    {
        script("cancel\n");
        store("Picture_S1", "3");
        ProbedOdkaz d;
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
        {"5 to 6 moves nothing", 5, 30, "click 1033\n", 6, 20, 0, false, true},
        {"7 to 8 moves nothing", 7, 30, "click 1035\n", 8, 0, 1, true, true},
        {"6 to 7 moves it up", 6, 30, "click 1034\n", 7, 0, 1, true, true},
        {"8 to 5 moves it down", 8, 30, "click 1031\n", 5, 20, 0, false, true},
        {"length by text takes the line's length combo", 4, 30, "check 1008 1\n", 4, 0, 1, true, false},
        {"a text without width hides the option", 3, 0, "click 1035\n", 8, 0, 1, false, true},
        {"a text without width keeps the combo with the option stored on", 7, 0, "", 7, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("Picture_S1", std::to_string(c.startShape).c_str());
        store("Lenght_S1", c.width == 0 ? "1" : "0");
        script(std::string(c.steps) + "picture \"zovov_odkaz_shapes.png\"\ncancel\n");
        ProbedOdkaz d;
        feed(d, 1, 256, c.width);
        d.DoModal();
        EXPECT_EQ(d.leaderShape, c.shape);
        EXPECT_EQ(d.seen.firstTop - templateTop, c.moved);
        EXPECT_EQ(d.sketchSelector, c.sketch);
        EXPECT_EQ(d.seen.checkVisible, c.option);
        EXPECT_EQ(d.seen.widthVisible, c.option);
        EXPECT_EQ(d.seen.secondEnabled, c.secondEnabled);
        int marked = 0;
        for (OButton& b : d.shapeButtons)
            marked += b.selected;
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(d.shapeButtons[c.shape - 1].selected, 1);
        EXPECT_EQ(d.shapeButtons[c.shape - 1].shape, c.shape);
        EXPECT_EQ(d.seen.probe, 1);
    }
}

TEST_F(ZovovLeaderDialog, WithoutSizeClassNoClassKeysAreUsed) {
    store("Akt", "Otevřené");
    store("LAYER_S", "Z_TRIDY");
    store("Akt_S1", "Tečky");
    store("Picture_S1", "4");
    script("picture \"zovov_odkaz_beside.png\"\nok\n");
    ProbedOdkaz d;
    feed(d, 0);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_STREQ(d.arrowBlockName, "_OPEN");
    // The layer of the picked MTEXT.
    EXPECT_STREQ(d.leader.layer, "POPISY");
    EXPECT_EQ(d.leaderShape, 1);
    EXPECT_EQ(stored("LAYER_S"), "Z_TRIDY");
    EXPECT_EQ(stored("Picture_S1"), "4");
    for (const char* key : {"LAYER_M", "LAYER_L", "Akt_M1", "Size_S1", "Picture_M1", "Colour_S1"})
        EXPECT_EQ(stored(key), "<none>") << key;
    EXPECT_EQ(stored("DIM1_0_1"), "1,0");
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
    store("Akt_S1", "Vxline");
    script("click 1032\nok\n");
    ProbedOdkaz d;
    feed(d, 1);
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.arrowPreview.arrowIndex, 0);
    EXPECT_STREQ(d.arrowBlockName, "_NONE");
    EXPECT_EQ(stored("Akt_S1"), "Žádné");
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
    std::string log = helpLogOf([&] {
        ProbedOdkaz d;
        feed(d, 1);
        d.DoModal();
    });
    EXPECT_NE(log.find("vornexlt.hlp|1|68|"), std::string::npos) << log;
}

} // namespace
} // namespace zovov
