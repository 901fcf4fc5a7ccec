#include "modules/ts2d270/descriptions/desc_context.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ts2d270 {
namespace {

using fake_host::Pick;

resbuf_16* textEntity(const char* text, double height, double rotation, double width, const char* style,
                      int colour) {
    double at[3] = {0, 0, 0};
    return buildList(0, "TEXT", 8, "0", 62, colour, 10, at, 40, height, 1, text, 50, rotation, 41, width, 7,
                     style, LIST_END);
}
resbuf_16* lineEntity() {
    double a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
    return buildList(0, "LINE", 8, "0", 10, a, 11, b, LIST_END);
}

struct DescPicks : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    DescContext c;
    void SetUp() override { fake_host::attach(); }
};

TEST_F(DescPicks, DrawingSettingsFromTheHost) {
    struct Case {
        const char* name;
        double scale;
        int units;
        fake_host::Point ucsX;
        bool withUcs;
        std::vector<std::string> linetypes;
        double wantScale;
        int wantUnits;
        GcGeVector2d wantX;
        std::vector<std::string> wantLinetypes;
    };
    const Case cases[] = {
        {"the host's values",
         100,
         1,
         {0, 2, 0},
         true,
         {"CONTINUOUS", "DASHED"},
         100,
         1,
         {0, 1},
         {"CONTINUOUS", "DASHED"}},
        {"zero and negative keep the defaults", 0, 0, {0, 0, 0}, true, {}, 50, 1000, {1, 0}, {"Continuous"}},
        {"negative scale, no UCS", -5, -2, {}, false, {"DASHED"}, 50, 1000, {1, 0}, {"DASHED", "Continuous"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DescContext ctx;
        fake_host::attach();
        fake_host::drawingScale = k.scale;
        fake_host::drawingUnits = k.units;
        fake_host::vars.clear();
        if (k.withUcs)
            fake_host::setPointVar("UCSXDIR", k.ucsX);
        fake_host::linetypes = k.linetypes;
        fake_host::clayer = "STENY";
        fake_host::textStyles = {"Standard", "ISO"};
        ctx.InitFromHost();
        EXPECT_EQ(ctx.scale, k.wantScale);
        EXPECT_EQ(ctx.units, k.wantUnits);
        EXPECT_NEAR(ctx.ucsXDir.x, k.wantX.x, 1e-12);
        EXPECT_NEAR(ctx.ucsXDir.y, k.wantX.y, 1e-12);
        EXPECT_EQ(ctx.linetypes, k.wantLinetypes);
        EXPECT_EQ(ctx.currentLayer, "STENY");
        EXPECT_EQ(ctx.textStyles, (std::vector<std::string>{"Standard", "ISO"}));
    }
}

TEST_F(DescPicks, AngleAndDistancesFromTwoPoints) {
    fake_host::picks = {Pick{{10, 10, 0}}, Pick{{10, 0, 0}}};
    EXPECT_EQ(c.PickAngle(), resultOk);
    EXPECT_STREQ(c.ANGLE, "270.00");
    EXPECT_EQ(fake_host::bases[1] != nullptr, true); // rubber band from the first point
    // Two equal points leave the angle.
    fake_host::picks = {Pick{{5, 5, 0}}, Pick{{5, 5, 0}}};
    EXPECT_EQ(c.PickAngle(), resultCancel);
    EXPECT_STREQ(c.ANGLE, "270.00");
    // A cancelled second point ends with the host's answer.
    fake_host::picks = {Pick{{5, 5, 0}}, Pick{{9, 5, 0}, resultCancel}};
    EXPECT_EQ(c.PickAngle(), resultCancel);
    EXPECT_STREQ(c.ANGLE, "270.00");

    // 1234.5 in drawing units at 1:1 and units 1000 is 1234.5 on paper, nine characters.
    c.scale = 1, c.units = 1000;
    fake_host::picks = {Pick{{0, 0, 7}}, Pick{{1234.5, 0, -3}}};
    EXPECT_TRUE(c.TypeDialogPick(115));
    EXPECT_STREQ(c.style.SPACE_TEXT_SC, "1234.5000");
    c.scale = 50;
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{30, 40, 0}}};
    EXPECT_TRUE(c.TypeDialogPick(185));
    EXPECT_STREQ(c.style.HEIGHT_ITEM_SC, "1.000000");
    EXPECT_FALSE(c.TypeDialogPick(116));
}

TEST_F(DescPicks, CurrentTextStyleAddedOnceWhateverItsCase) {
    c.textStyles = {"Standard", "iso"};
    fake_host::currentTextStyle = "ISO";
    EXPECT_TRUE(c.TypeDialogPick(207));
    EXPECT_STREQ(c.style.TEXT_STYLE, "ISO");
    EXPECT_EQ(c.textStyles.size(), 2u);
    fake_host::currentTextStyle = "Popisy";
    EXPECT_EQ(c.PickCurrentTextStyle(), resultOk);
    EXPECT_EQ(c.textStyles.back(), "Popisy");
    fake_host::currentTextStyle = "";
    EXPECT_EQ(c.PickCurrentTextStyle(), resultError);
}

// The exchange carries a TEXT's rotation (group 50) in radians; the angle
// field holds degrees, so a matched text's rotation reads as its angle.
TEST_F(DescPicks, MatchTextTakesTheFirstTextsPropertiesItsAngleInDegrees) {
    fake_host::input = fake_host::keep(
        {lineEntity(), textEntity("A", 250, pi / 6, 0.7, "ISO", 3), textEntity("B", 1, 0, 1, "X", 1)});
    c.scale = 50, c.units = 1000;
    EXPECT_EQ(c.MatchText(), resultOk);
    EXPECT_STREQ(c.ANGLE, "30.000000");
    EXPECT_STREQ(c.style.HEIGHT_TEXT_SC, "5.000000");
    EXPECT_STREQ(c.style.WIDTH_TEXT, "0.700000");
    EXPECT_STREQ(c.style.TEXT_STYLE, "ISO");
    EXPECT_EQ(c.style.COLOR_TEXT, 3);
    EXPECT_EQ(fake_host::selections, (std::vector<std::string>{"2 0", "0 3"}));
    // Drawn at the matched text's angle.
    EXPECT_NEAR(c.DrawAngle(), pi / 6, 1e-9);
}

TEST_F(DescPicks, MatchTextWithoutTextOrSelectionChangesNothing) {
    fake_host::input = fake_host::keep({lineEntity()});
    writeText(c.ANGLE, "15");
    EXPECT_EQ(c.MatchText(), resultCancel);
    EXPECT_STREQ(c.ANGLE, "15");
    fake_host::selectResult = resultCancel;
    EXPECT_EQ(c.MatchText(), resultCancel);
    EXPECT_EQ(fake_host::selections.back(), "2 0");
}

// "Texty z výkresu" replaces the picked rows, "Přidat texty" appends the
// rows of the TEXTs it has not taken yet and keeps those TEXTs to be handed over;
// neither erases anything at the pick (modes 3 and 5). Nothing picked and
// a pick that did not come leave the rows.
TEST_F(DescPicks, TextRowsFromSelectedTextsTakenAndAdded) {
    using Answer = fake_host::selection::Answer;
    fake_host::selection::install();
    double at[3] = {10, 20, 0};
    const resbuf_16* first = fake_host::keep(textEntity("Řádek 1", 1, 0, 1, "S", 1));
    const resbuf_16* empty = fake_host::keep(textEntity("", 1, 0, 1, "S", 1));
    const resbuf_16* third =
        fake_host::keep(buildList(0, "TEXT", 5, "2a", 8, "0", 10, at, 40, 1.0, 1, "Třetí", LIST_END));
    const resbuf_16* fourth =
        fake_host::keep(buildList(0, "TEXT", 5, "2B", 8, "0", 10, at, 40, 1.0, 1, "Čtvrtý", LIST_END));
    const resbuf_16* line = fake_host::keep(lineEntity());
    fake_host::selection::answers = {{}, {resultOk, Answer::replaced, {first, line, empty}}};
    EXPECT_EQ(c.TakeTextRows(), resultOk);
    EXPECT_EQ(c.rows, (std::vector<std::string>{"Řádek 1", ""}));
    EXPECT_TRUE(c.takenTexts.empty());
    fake_host::selection::answers = {{}, {resultOk, Answer::replaced, {line, third}}};
    EXPECT_EQ(c.AddTextRows(), resultOk);
    EXPECT_EQ(c.rows, (std::vector<std::string>{"Řádek 1", "", "Třetí"}));
    // A second take adds what it did not take before; the rows are the
    // picked ones again (a row typed meanwhile goes, as the picks replace the rows).
    c.rows.push_back("napsáno");
    fake_host::selection::answers = {{}, {resultOk, Answer::replaced, {third, fourth}}};
    EXPECT_EQ(c.AddTextRows(), resultOk);
    EXPECT_EQ(c.rows, (std::vector<std::string>{"Řádek 1", "", "Třetí", "Čtvrtý"}));
    ASSERT_EQ(c.takenTexts.size(), 2u);
    EXPECT_EQ(c.takenTexts[0].handle, "2A");
    EXPECT_EQ(c.takenTexts[1].text, "Čtvrtý");
    EXPECT_EQ(c.takenTexts[1].at[1], 20);
    EXPECT_EQ(fake_host::selections, (std::vector<std::string>{"2 0", "0 3", "2 0", "0 5", "2 0", "0 5"}));
    // Esc at the pick (a failed pause), an Enter without a pick (its export
    // came empty), a pick whose export did not come: the rows stay.
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        int result;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"Esc", {{resultError}}, resultCancel, 0},
        {"Enter", {{}, {resultFailed, Answer::cameEmpty}}, resultCancel, 0},
        {"not come", {{}, {resultFailed, Answer::dropped}}, resultFailed, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::remove(plat::messageBoxLogPath());
        fake_host::input = {line};
        fake_host::selection::answers = k.answers;
        EXPECT_EQ(c.AddTextRows(), k.result);
        fake_host::selection::answers = k.answers;
        EXPECT_EQ(c.TakeTextRows(), k.result);
        EXPECT_EQ(c.rows.size(), 4u);
        EXPECT_EQ(c.takenTexts.size(), 2u);
        EXPECT_EQ(plat::readMessageBoxRecords().size(), 2 * k.boxes);
    }
    // Texty z výkresu: the rows replaced, nothing taken kept; no TEXT among the objects leaves no rows.
    fake_host::selection::answers = {{}, {resultOk, Answer::replaced, {line}}};
    EXPECT_EQ(c.TakeTextRows(), resultOk);
    EXPECT_TRUE(c.rows.empty());
    EXPECT_TRUE(c.takenTexts.empty());
}

} // namespace
} // namespace ts2d270
