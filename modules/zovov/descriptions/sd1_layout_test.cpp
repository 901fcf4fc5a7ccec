#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/descriptions/sd1_layout.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "platform/msgbox/msgbox.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zovov {
namespace {
namespace sd1LayoutTest {

namespace fake_host = vxtest::fake_host;

// One TEXT row for fill, given in drawing coordinates even when the text itself is turned.
struct RowSpec {
    double x, y, height;
    // 1 joins the row to the one after it, 0 ends the paragraph: flags 1, 0, 1, 0 give two
    // paragraphs of two rows.
    int continues;
};

// A combined leader as the command fills it: the MTEXT (insertion, width W,
// attachment, optional direction), the picked LINE P1 -> P2 and the rows.
void fill(CSd1Data& d, int attachment, const double P1[2], const double P2[2], std::vector<RowSpec> rows,
          const double* direction = nullptr, double width = 30.0, const double insertion[2] = nullptr) {
    // The default insertion (12, 12.5) is the top left corner of the default rows: the first
    // baseline 10 plus the height 2.5.
    double at[3] = {insertion ? insertion[0] : 12.0, insertion ? insertion[1] : 12.5, 0};
    // Group 11 is either in the list or absent altogether, so a text without a direction differs
    // from one whose direction happens to run along x.
    ListOwner m{direction ? buildList(0, "MTEXT", 5, "2A", 10, at, 11, direction, 40, 2.5, 41, width, 71,
                                      attachment, 1, "Popis", LIST_END)
                          : buildList(0, "MTEXT", 5, "2A", 10, at, 40, 2.5, 41, width, 71, attachment, 1,
                                      "Popis", LIST_END)};
    // ASSERT_EQ needs a function returning void, which is why fill hands back its result through
    // d.
    ASSERT_EQ(d.text.ReadMtext(m.list), 1);
    double a[3] = {P1[0], P1[1], 0}, b[3] = {P2[0], P2[1], 0};
    ListOwner line{buildList(0, "LINE", 5, "51", 8, "POPISY", 10, a, 11, b, LIST_END)};
    d.leader.ReadLine(line.list);
    for (const RowSpec& r : rows) {
        double p[3] = {r.x, r.y, 0};
        ListOwner t{buildList(0, "TEXT", 10, p, 40, r.height, 1, "row", LIST_END)};
        d.TextRows()->AddTextRow(t.list);
        // The list carries no continuation flag, so it is set on lastRow, the row just added,
        // before the next one takes its place.
        d.TextRows()->lastRow->continues = r.continues;
    }
    // The defaults D1 = 1 and D2 = 5 differ, so a wrong choice between them shows in the results.
    // A test that needs other spacings, units or shape sets them after fill and before Layout.
    d.SetFirstSpacing(1.0);
    d.SetSecondSpacing(5.0);
    d.SetUnits(0);
}

// Two rows of height 2.5 at y 10 and 6, x 12, each a paragraph of its own:
// their middles lie at 11.25 and 7.25, their underlines at 9.25 (half the
// gap to the row below) and 6 - 2.5 / 3.
const std::vector<RowSpec> twoRows = {{12, 10, 2.5, 0}, {12, 6, 2.5, 0}};
// The top of the second row is 6 + 2.5 = 8.5, which leaves a gap of 1.5 under the first baseline;
// half of it gives 10 - 0.75 = 9.25. The last row has no row below, so a third of its height is
// used instead: 6 - 0.8333 = 5.1667.
constexpr double under1 = 9.25, under2 = 6 - 2.5 / 3;

// Shapes 1 and 2 put the row lines beside the text, to the right and left of P2; shapes 3 and 4
// put them under the rows, again right and left. With P2 at x 10, shape 1 runs from 10 to 10 + D2
// - D1 = 14 and moves a left attached text by D2 = 5, while shape 3 runs from 10 to 10 + D2 = 15
// and moves it by D1 = 1. Shape 4 must bring the whole width to the other side, so the same text
// moves by -(30 + 1) = -31.
TEST(ZovovCombinedLeaderLayout, ShapesColumnsAndDirections) {
    // W = 30, D1 = 1, D2 = 5; the text was read at (12, 12.5).
    struct Case {
        // Names the case in a failure message. Away and back compare the run from P1 to P2 with
        // the side the text lies on; rising and falling refer to its y.
        const char* what;
        int attachment, shape;
        double P1[2], P2[2];
        bool direction; // a direction along x: turned, but not rotated
        // The start is the smaller x on the left side too: with P2 at x 40, shape 2 gives 36 to
        // 40, so there P2 is at the end of the line.
        double sx, ex;  // row line x
        // Both rows shift by the same amount. For the bottom left text beside a rising leader the
        // last baseline 6 goes up to P2 at 20, a shift of 14, so the middles become 25.25 and
        // 21.25. For the falling one the top of the first row, 12.5, goes to 20, a shift of 7.5,
        // giving 18.75 and 14.75.
        double y1, y2;  // row line y after the vertical shift
        double dx, dy;  // the text's move
        // The expected ends of the main line, compared with mainLineStart and mainLineEnd.
        double P3[2], P4[2];
    } cases[] = {
        {"middle centre, beside, right and up: main line to the last paragraph's start",
         5,
         1,
         {0, 0},
         {10, 20},
         false,
         10,
         12 + 15 + 4,
         11.25,
         7.25,
         5 + 15,
         0,
         {10, 11.25},
         {10, 7.25}},
        {"middle centre, beside, P2 below the last paragraph: main line to P2",
         5,
         1,
         {0, 0},
         {10, 5},
         false,
         10,
         31,
         11.25,
         7.25,
         20,
         0,
         {10, 11.25},
         {10, 5}},
        {"top left, beside, away",
         1,
         1,
         {0, 0},
         {10, 20},
         false,
         10,
         14,
         11.25,
         7.25,
         5,
         0,
         {10, 20},
         {10, 7.25}},
        {"top right, beside on the left, away",
         3,
         2,
         {50, 0},
         {40, 20},
         false,
         36,
         40,
         11.25,
         7.25,
         -5,
         0,
         {40, 20},
         {40, 7.25}},
        {"bottom left, beside, back and rising: raised onto P2",
         7,
         1,
         {20, 0},
         {10, 20},
         false,
         10,
         14,
         25.25,
         21.25,
         5,
         14,
         {10, 25.25},
         {10, 20}},
        {"bottom left, beside, back and falling: first row under P2",
         7,
         1,
         {20, 30},
         {10, 20},
         false,
         10,
         14,
         18.75,
         14.75,
         5,
         7.5,
         {10, 20},
         {10, 14.75}},
        {"bottom left, under, away: last underline onto P2",
         7,
         3,
         {0, 0},
         {10, 20},
         false,
         10,
         15,
         under1 + 20 - under2,
         20,
         1,
         20 - under2,
         {10, under1 + 20 - under2},
         {10, 20}},
        {"top left, under, away: first paragraph's underline onto P2",
         1,
         3,
         {0, 0},
         {10, 20},
         false,
         10,
         15,
         20,
         under2 + 20 - under1,
         1,
         20 - under1,
         {10, 20},
         {10, under2 + 20 - under1}},
        {"middle left, under on the left, away",
         4,
         4,
         {50, 0},
         {40, 8},
         false,
         35,
         40,
         under1,
         under2,
         -31,
         0,
         {40, under1},
         {40, under2}},
        {"under, back, rising, left: a text below P2 is raised",
         7,
         3,
         {50, 0},
         {40, 20},
         false,
         40,
         45,
         under1 + 20 - under2,
         20,
         1,
         20 - under2,
         {40, under1 + 20 - under2},
         {40, 20}},
        {"under, back, rising, left: a text above P2 stays",
         7,
         3,
         {50, 0},
         {40, 3},
         false,
         40,
         45,
         under1,
         under2,
         1,
         0,
         {40, under1},
         {40, under2}},
        {"under on the left, back, rising, left: lowered onto P2",
         7,
         4,
         {30, 0},
         {40, 3},
         false,
         35,
         40,
         under1 + 3 - under2,
         3,
         -31,
         3 - under2,
         {40, under1 + 3 - under2},
         {40, 3}},
        {"under, back, rising, left, with a direction: lowered onto P2",
         7,
         3,
         {50, 0},
         {40, 3},
         true,
         40,
         45,
         under1 + 3 - under2,
         3,
         1,
         3 - under2,
         {40, under1 + 3 - under2},
         {40, 3}},
        {"under, back, rising, centre: never lowered",
         8,
         3,
         {50, 0},
         {40, 3},
         false,
         40,
         45,
         under1,
         under2,
         16,
         0,
         {40, under1},
         {40, under2}},
    };
    // Points the same way as a text without a direction, so the geometry is equal and only the
    // presence of group 11 can change the result. The two cases with P2 at (40, 3), attachment 7
    // and shape 3 show it: without a direction the text stays, with one it is lowered.
    const double alongX[3] = {1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, because Layout changes the insertion point and the rows it
        // works from.
        CSd1Data d;
        fill(d, c.attachment, c.P1, c.P2, twoRows, c.direction ? alongX : nullptr);
        d.SetLeaderShape(c.shape);
        d.Layout();
        const TextRow* r1 = d.TextRows()->firstRow;
        const TextRow* r2 = r1->next;
        for (const TextRow* r : {r1, r2}) {
            EXPECT_NEAR(r->underlineStart[0], c.sx, 1e-9);
            EXPECT_NEAR(r->underlineEnd[0], c.ex, 1e-9);
            // Exact on purpose: both ends of an unrotated row line have the same y, whatever
            // rounding the shift brings.
            EXPECT_EQ(r->underlineStart[1], r->underlineEnd[1]);
        }
        EXPECT_NEAR(r1->underlineStart[1], c.y1, 1e-9);
        EXPECT_NEAR(r2->underlineStart[1], c.y2, 1e-9);
        // Measured from the insertion fill gave, so dx and dy are the move itself and not a
        // position.
        EXPECT_NEAR(d.text.insertion[0], 12 + c.dx, 1e-9);
        EXPECT_NEAR(d.text.insertion[1], 12.5 + c.dy, 1e-9);
        EXPECT_NEAR(d.leader.mainLineStart[0], c.P3[0], 1e-9);
        EXPECT_NEAR(d.leader.mainLineStart[1], c.P3[1], 1e-9);
        EXPECT_NEAR(d.leader.mainLineEnd[0], c.P4[0], 1e-9);
        EXPECT_NEAR(d.leader.mainLineEnd[1], c.P4[1], 1e-9);
    }
}

TEST(ZovovCombinedLeaderLayout, RotatedTextMovesAlongItsOwnAxes) {
    // A text turned by 90 degrees about its insertion point (0, 0), which is
    // where the leader ends. Its rows read (2, -3) and (2, -7) along the text;
    // in the drawing they lie at (3, 2) and (7, 2).
    CSd1Data d;
    // With the text's x along the drawing's y, its own y runs along the drawing's negative x. That
    // is why a row at drawing (3, 2) reads (2, -3) along the text.
    const double up[3] = {0, 1, 0}, at[2] = {0, 0}, P1[2] = {-10, -10}, P2[2] = {0, 0};
    fill(d, 1, P1, P2, {{3, 2, 2.5, 0}, {7, 2, 2.5, 0}}, up, 30.0, at);
    d.SetLeaderShape(1);
    d.Layout();
    // Moved by D2 = 5 along the text's x, which is the drawing's y.
    EXPECT_NEAR(d.text.insertion[0], 0, 1e-9);
    EXPECT_NEAR(d.text.insertion[1], 5, 1e-9);
    // The first row's line runs from P2 for D2 - D1 along the text, through the row's middle.
    const TextRow* r1 = d.TextRows()->firstRow;
    // The middle is half a height above the baseline, and up for this text is towards smaller
    // drawing x: 3 - 1.25 = 1.75.
    EXPECT_NEAR(r1->underlineStart[0], 1.75, 1e-9);
    EXPECT_NEAR(r1->underlineStart[1], 0, 1e-9);
    EXPECT_NEAR(r1->underlineEnd[0], 1.75, 1e-9);
    // The length D2 - D1 = 5 - 1 = 4 now shows in y.
    EXPECT_NEAR(r1->underlineEnd[1], 4, 1e-9);
    // Top aligned: the main line from P2 to the start of the last paragraph's line.
    EXPECT_NEAR(d.leader.mainLineStart[0], 0, 1e-9);
    EXPECT_NEAR(d.leader.mainLineStart[1], 0, 1e-9);
    // The middle of the second row, worked out in the same way: 7 - 1.25 = 5.75.
    EXPECT_NEAR(d.leader.mainLineEnd[0], 5.75, 1e-9);
    EXPECT_NEAR(d.leader.mainLineEnd[1], 0, 1e-9);
}

// Spacings are entered in paper millimetres and multiplied by the scale; units 1 also divides by
// 1000. At 1:100 in metres D1 and D2 become 0.1 and 0.5, so the line is 0.4 long and the text
// moves 0.5. At 1:50 in millimetres they become 50 and 250, giving 200 and 250.
TEST(ZovovCombinedLeaderLayout, SpacingsFollowScaleUnitsAndLengthByText) {
    const double P1[2] = {0, 0}, P2[2] = {10, 20};
    struct Case {
        const char* what;
        int shape, units;
        double scale, width;
        // Asks for row lines as long as the text, D1 included: 30 + 1 = 31 instead of D2 = 5. A
        // text of width 0 has no length to offer, so the line falls back to 5.
        int lengthByText;
        double ex, dx;
        // Layout clears the flag itself when the width is 0, so the record then says what was
        // really drawn.
        int flagAfter;
    } cases[] = {
        {"paper millimetres to metres at 1:100", 1, 1, 100, 30, 0, 10 + 0.4, 0.5, 0},
        {"paper millimetres at 1:50", 1, 0, 50, 30, 0, 10 + 200, 250, 0},
        {"under the rows, length by the line", 3, 0, 1, 30, 0, 15, 1, 0},
        {"under the rows, length by the text", 3, 0, 1, 30, 1, 10 + 31, 1, 1},
        {"length by the text of a text without width", 3, 0, 1, 0, 1, 15, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSd1Data d;
        fill(d, 1, P1, P2, twoRows, nullptr, c.width);
        d.SetLeaderShape(c.shape);
        d.SetUnits(c.units);
        d.SetScale(c.scale);
        d.SetLengthByText(c.lengthByText);
        d.Layout();
        EXPECT_NEAR(d.TextRows()->firstRow->underlineEnd[0], c.ex, 1e-9);
        EXPECT_NEAR(d.text.insertion[0], 12 + c.dx, 1e-9);
        EXPECT_EQ(d.lengthByText, c.flagAfter);
    }
}

// An attachment outside 1 to 9 returns before anything is written. A record without rows gets a
// little further: the z of both main line ends is set to 0 and the rest stays.
TEST(ZovovCombinedLeaderLayout, LeavesTheRecordsWhenItCannotLayOut) {
    const double P1[2] = {0, 0}, P2[2] = {10, 20};
    struct Case {
        const char* what;
        int attachment;
        bool rows;
        double mainLineZ;
    } cases[] = {
        {"attachment 0", 0, true, 7},
        {"attachment 10", 10, true, 7},
        {"no rows: the main line's heights are cleared, nothing else", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSd1Data d;
        fill(d, c.attachment, P1, P2, c.rows ? twoRows : std::vector<RowSpec>{});
        // Marker values that Layout would overwrite if it went on; 7 in z tells the two early
        // exits apart.
        d.leader.mainLineStart[0] = 3;
        d.leader.mainLineStart[2] = d.leader.mainLineEnd[2] = 7;
        // The flag is set together with a zero width, the pair that clears it in a full layout
        // under the rows. That it is still 1 afterwards shows the exit came first.
        d.SetLengthByText(1);
        d.text.width = 0;
        d.Layout();
        // Compared exactly, since an untouched value has no rounding to allow for.
        EXPECT_EQ(d.text.insertion[0], 12);
        EXPECT_EQ(d.text.insertion[1], 12.5);
        EXPECT_EQ(d.leader.mainLineStart[0], 3);
        EXPECT_EQ(d.leader.mainLineStart[2], c.mainLineZ);
        EXPECT_EQ(d.leader.mainLineEnd[2], c.mainLineZ);
        EXPECT_EQ(d.lengthByText, 1);
        if (c.rows) {
            EXPECT_EQ(d.TextRows()->firstRow->underlineEnd[0], 0);
        }
    }
}

// A longer name is cut to 49 characters and still ends with a terminator, and a null pointer
// empties the name instead of keeping the previous one.
TEST(ZovovCombinedLeaderLayout, InitialLayerKeepsFortyNineCharacters) {
    CSd1Data d;
    std::string longName(60, 'H');
    d.SetInitialLayer(longName.c_str());
    EXPECT_EQ(std::string(d.initialLayer), std::string(49, 'H'));
    d.SetInitialLayer(nullptr);
    EXPECT_STREQ(d.initialLayer, "");
}

// Holds a filled record that has not been laid out and has no shape chosen; a test whose result
// depends on either does so itself.
class ZovovCombinedLeaderWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        const double P1[2] = {0, 0}, P2[2] = {10, 20};
        // Two paragraphs of two rows each.
        fill(d, 1, P1, P2, {{12, 10, 2.5, 1}, {12, 6, 2.5, 0}, {12, 2, 2.5, 1}, {12, -2, 2.5, 0}});
        d.SetColour(3);
        // The reader in the leader test has to get this value back from the written entity.
        d.arrowSize = 2.5;
        // A block name WriteLeader accepts, so a failure in a test that keeps it does not come
        // from the arrowhead.
        std::strcpy(d.arrowBlockName, "_NONE");
    }
    // Members are destroyed in reverse order, so the record goes first, then the companion host,
    // and the temporary root last.
    vxtest::TempRuntimeRoot root;
    CompanionHost companion;
    CSd1Data d;
};

TEST_F(ZovovCombinedLeaderWriters, MtextWithAndWithoutDirection) {
    ASSERT_TRUE(d.WriteMText());
    // Set directly on the record, since the fixture's MTEXT was read without group 11.
    d.text.hasDirection = 1;
    d.text.direction[0] = 1;
    ASSERT_TRUE(d.WriteMText());
    ASSERT_EQ(fake_host::made.size(), 2u);
    // The order of the groups is part of the check. From -3 on comes the extended data: the
    // application name, then a braced group holding one string and no numbers.
    const std::vector<int> plain = {0,  5,  100, 8, 62, 100,  10,   40,   41,
                                    71, 72, 1,   7, -3, 1001, 1002, 1000, 1002};
    std::vector<int> turned = plain;
    // Index 7 is where 40 stands, so 11 lands directly after the insertion point 10.
    turned.insert(turned.begin() + 7, 11);
    EXPECT_EQ(fake_host::codesOf(fake_host::made[0]), plain);
    EXPECT_EQ(fake_host::codesOf(fake_host::made[1]), turned);
    EXPECT_EQ(fake_host::madeBy, (std::vector<std::string>{"bin", "bin"}));
    for (const resbuf_16* m : fake_host::made) {
        EXPECT_STREQ(findGroup(m, 8)->value.text, "POPISY");
        EXPECT_EQ(findGroup(m, 62)->value.i32, 256); // the text keeps its own colour
        EXPECT_EQ(findGroup(m, 71)->value.i32, 1);
        AssociationData a = ReadAssociation(m);
        EXPECT_EQ(a.id, d.text.associationId);
        EXPECT_TRUE(a.values.empty());
    }
}

// Only two of the block names are written, with group 71 as 0 for no arrowhead and 1 for the
// default one. Any other name, the empty one included, makes the writer return false without
// calling the host and show a message.
TEST_F(ZovovCombinedLeaderWriters, LeaderForEachArrowKind) {
    d.SetLeaderShape(3);
    d.SetLengthByText(1);
    d.SetFirstSpacing(1.5);
    d.SetSecondSpacing(6.0);
    struct Case {
        const char* arrow;
        bool written;
        int arrowFlag;
    } cases[] = {{"_NONE", true, 0}, {".", true, 1}, {"_DOTSMALL", false, 0}, {"", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        fake_host::clearMade();
        std::strcpy(d.arrowBlockName, c.arrow);
        EXPECT_EQ(d.WriteLeader(0, "ISO-25"), c.written);
        if (!c.written) {
            EXPECT_TRUE(fake_host::made.empty());
            continue;
        }
        ASSERT_EQ(fake_host::made.size(), 1u);
        const resbuf_16* l = fake_host::made[0];
        EXPECT_EQ(fake_host::madeBy[0], "bin");
        EXPECT_STREQ(findGroup(l, 5)->value.text, "51"); // replaces the picked LINE
        EXPECT_EQ(findGroup(l, 71)->value.i32, c.arrowFlag);
        EXPECT_EQ(findGroup(l, 62)->value.i32, 3);
        EXPECT_EQ(findGroup(l, 77)->value.i32, 3);
        // The entity carries two handle groups, and both are still empty at this point.
        int handles = 0;
        for (const resbuf_16* n = l; n; n = n->next)
            if (n->code == 1005) {
                EXPECT_STREQ(n->value.text, "");
                ++handles;
            }
        EXPECT_EQ(handles, 2);
        CZovovLeader back;
        back.Init();
        back.ReadLeader(l);
        EXPECT_EQ(back.arrowSize, 2.5);
        AssociationData a = ReadAssociation(l);
        // The third number is the shape and the fourth the length flag.
        EXPECT_EQ(a.values, (std::vector<short>{0, 1, 3, 1}));
        EXPECT_EQ(a.reals, (std::vector<double>{1.5, 6.0})); // as entered, before scale
    }
    auto shown = plat::readMessageBoxRecords();
    // One message for each refused name, in the order of the cases.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find("_DOTSMALL"), std::string::npos);
}

// The clearing happens in Layout, not in the writer, so the order of these calls matters: the
// fourth number is 0 although 1 was set.
TEST_F(ZovovCombinedLeaderWriters, LengthByTextClearedForATextWithoutWidthReachesTheLeader) {
    d.text.width = 0;
    d.SetLeaderShape(3);
    d.SetLengthByText(1);
    d.Layout();
    ASSERT_TRUE(d.WriteLeader(0, "ISO-25"));
    EXPECT_EQ(ReadAssociation(fake_host::made[0]).values, (std::vector<short>{0, 1, 3, 0}));
}

// With rows 1 and 2 in one paragraph and 3 and 4 in the other, the shapes beside the text draw at
// each paragraph's first row, 1 and 3, and the shapes under it at the last, 2 and 4. The host kind
// decides which companion makes the lines: 0 and 1 go to txt, 3 goes to bin.
TEST_F(ZovovCombinedLeaderWriters, OneRowLinePerParagraphWhereTheShapeDrawsIt) {
    struct Case {
        int shape, kind;
        std::vector<short> numbers;
        const char* to;
    } cases[] = {{1, 0, {1, 3}, "txt"}, {2, 3, {1, 3}, "bin"}, {3, 1, {2, 4}, "txt"}, {4, 3, {2, 4}, "bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        fake_host::clearMade();
        fake_host::hostKind = c.kind;
        d.SetLeaderShape(c.shape);
        d.Layout();
        ASSERT_TRUE(d.WriteLines());
        // The main line comes first, followed by one line per paragraph.
        ASSERT_EQ(fake_host::made.size(), 1 + c.numbers.size());
        EXPECT_EQ(ReadAssociation(fake_host::made[0]).values, (std::vector<short>{1, 1}));
        // Compared with the record's current main line and not with fixed numbers, because the
        // same record is laid out again for each shape.
        EXPECT_EQ(findGroup(fake_host::made[0], 10)->value.point[1], d.leader.mainLineStart[1]);
        EXPECT_EQ(findGroup(fake_host::made[0], 11)->value.point[1], d.leader.mainLineEnd[1]);
        for (size_t i = 0; i < fake_host::made.size(); ++i) {
            EXPECT_EQ(fake_host::madeBy[i], c.to);
            EXPECT_EQ(fake_host::codesOf(fake_host::made[i]),
                      (std::vector<int>{0, 100, 8, 62, 100, 10, 11, -3, 1001, 1002, 1000, 1070, 1070, 1002}));
            EXPECT_EQ(findGroup(fake_host::made[i], 62)->value.i32, 3);
            if (i > 0) {
                // The first number tells a row line, 2, from the main line, 1; the second is the
                // number of the row it belongs to, counted from 1.
                EXPECT_EQ(ReadAssociation(fake_host::made[i]).values,
                          (std::vector<short>{2, c.numbers[i - 1]}));
            }
        }
    }
}

// WriteLines makes three calls here, the main line and two row lines. Refusing the second must
// leave two recorded calls, the accepted one and the refused one, with no attempt at the third.
TEST_F(ZovovCombinedLeaderWriters, AnyOtherHostAnswerStopsTheWriter) {
    d.SetLeaderShape(1);
    d.Layout();
    fake_host::makeAnswer = resultError;
    struct Case {
        size_t failAt, calls;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        fake_host::clearMade();
        fake_host::refuseOnly = c.failAt;
        EXPECT_FALSE(d.WriteLines());
        EXPECT_EQ(fake_host::made.size(), c.calls);
    }
    fake_host::clearMade();
    // With 0 no single call is picked out and each one gets the error answer.
    fake_host::refuseOnly = 0;
    EXPECT_FALSE(d.WriteMText());
    EXPECT_FALSE(d.WriteLeader(0, ""));
    // Each writer made one call and did not try again; a refused call is recorded too.
    EXPECT_EQ(fake_host::made.size(), 2u);
}

} // namespace sd1LayoutTest
} // namespace

} // namespace zovov
