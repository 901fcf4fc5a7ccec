#include "modules/zovov/descriptions/edit_engine.h"

#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/descriptions/sd1_layout.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "platform/dialog/dialog.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zovov {
namespace {

namespace fake_host = vxtest::fake_host;
using fake_host::codesOf;

// An entity of `type` with the association block of `id` (none for a null id).
resbuf_16* entity(const char* type, const char* id, std::initializer_list<short> values,
                  std::initializer_list<double> reals = {}, const char* app = assocApp) {
    resbuf_16* list = buildList(0, type, 8, "POPISY", -3, "", LIST_END);
    resbuf_16* tail = list;
    while (tail->next)
        tail = tail->next;
    if (id) {
        EXPECT_TRUE(AppendAssociationBlock(&tail, id, values, reals, app));
    }
    return list;
}

TEST(ZovovEditEngine, ClassifiesByTheFirstAssociationIdMet) {
    struct Case {
        const char* what;
        const char* type;
        const char* id;
        std::initializer_list<short> values;
        std::initializer_list<double> reals;
        const char* app;
        int result;
    } cases[] = {
        {"no block", "TEXT", nullptr, {}, {}, assocApp, 0},
        {"fixes the id", "LINE", "A", {2, 1}, {}, assocApp, 4},
        {"empty id after it", "LINE", "", {1, 1}, {}, assocApp, 0},
        {"other description", "MTEXT", "B", {}, {}, assocApp, 0},
        {"the LEADER", "LEADER", "A", {0, 1, 3, 1}, {2.0, 5.0}, assocApp, 3},
        {"a row", "TEXT", "A", {}, {}, assocApp, 1},
        {"the MTEXT", "MTEXT", "A", {}, {}, assocApp, 2},
        {"a row line", "LINE", "A", {2, 3}, {}, assocApp, 4},
        {"other leader", "LEADER", "B", {0, 1, 1, 0}, {1.0, 1.0}, assocApp, 0},
        {"bubble application", "LINE", "A", {}, {}, assocAppNoLeader, 0},
        {"single-leader marker", "LINE", "A", {2, 1, 10}, {}, assocApp, 0},
        // Not the description's: it goes back.
        {"other kind with the id", "CIRCLE", "A", {}, {}, assocApp, 0},
    };
    CTestDlg engine;
    std::vector<ListOwner> lists;
    lists.reserve(std::size(cases));
    for (const Case& c : cases) {
        lists.push_back({entity(c.type, c.id, c.values, c.reals, c.app)});
        EXPECT_EQ(engine.Classify(lists.back().list), c.result) << c.what;
    }
    EXPECT_EQ(engine.Classify(nullptr), -1);
    EXPECT_EQ(engine.editId, "A");
    EXPECT_TRUE(engine.CanEdit());
    EXPECT_EQ(engine.leaderShape, 3);
    EXPECT_EQ(engine.lengthByText, 1);
    EXPECT_EQ(engine.firstSpacing, 2.0);
    EXPECT_EQ(engine.secondSpacing, 5.0);
}

TEST(ZovovEditEngine, SelectionsThatCannotBeEdited) {
    {
        // A single-leader description met first fixes the id: nothing is edited.
        CTestDlg engine;
        ListOwner m{entity("MTEXT", "S", {10})}, l{entity("LEADER", "S", {0, 1, 10})},
            line{entity("LINE", "S", {2, 1, 10})}, t{entity("TEXT", "S", {10})},
            other{entity("LEADER", "A", {0, 1, 1, 0})};
        for (const resbuf_16* list : {m.list, l.list, line.list, t.list, other.list})
            EXPECT_EQ(engine.Classify(list), 0);
        EXPECT_EQ(engine.editId, "S");
        EXPECT_FALSE(engine.CanEdit());
    }
    {
        // No row: the MTEXT and LEADER alone cannot be edited.
        CTestDlg engine;
        ListOwner m{entity("MTEXT", "A", {})}, l{entity("LEADER", "A", {0, 1, 2, 0})};
        EXPECT_EQ(engine.Classify(m.list), 2);
        EXPECT_EQ(engine.Classify(l.list), 3);
        EXPECT_FALSE(engine.CanEdit());
    }
    {
        // The spacings keep their places when the first one is 0.
        CTestDlg engine;
        ListOwner l{entity("LEADER", "A", {0, 1, 4, 0}, {0.0, 4.0})};
        EXPECT_EQ(engine.Classify(l.list), 3);
        EXPECT_EQ(engine.firstSpacing, 0.0);
        EXPECT_EQ(engine.secondSpacing, 4.0);
        EXPECT_EQ(engine.leaderShape, 4);
        EXPECT_EQ(engine.lengthByText, 0);
    }
}

// A description text at I = (100, 50), 40 wide, with three rows (x 100, 104,
// 100; y 47.5, 43.5, 39.5; height 2.5) in two paragraphs: the first row, then
// the second and third. Spacings 2 and 5 at scale 1.
class ZovovEditLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.SetTextRows(new CTextRowList);
        engine.SetScale(1);
        engine.SetUnits(2);
        engine.firstSpacing = 2;
        engine.secondSpacing = 5;
        engine.text.insertion[0] = 100;
        engine.text.insertion[1] = 50;
        engine.text.width = 40;
        const double xs[] = {100, 104, 100}, ys[] = {47.5, 43.5, 39.5};
        const int continues[] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            TextRow* r = engine.TextRows()->AppendRow();
            r->position[0] = xs[i];
            r->position[1] = ys[i];
            r->height = 2.5;
            r->continues = continues[i];
        }
    }
    void run(int attachment, int shape, double p1x, double p1y, int lengthByText = 0) {
        engine.text.attachment = static_cast<short>(attachment);
        engine.leaderShape = shape;
        engine.lengthByText = lengthByText;
        engine.leader.firstVertex[0] = p1x;
        engine.leader.firstVertex[1] = p1y;
        EXPECT_EQ(engine.Recompute(), 1);
    }
    const TextRow& row(int n) {
        TextRow* r = engine.TextRows()->firstRow;
        while (n-- > 0)
            r = r->next;
        return *r;
    }
    CTestDlg engine;
};

TEST_F(ZovovEditLayout, RowLinesFollowTheTextByShapeColumnAndOption) {
    struct Case {
        int attachment, shape, byText;
        double s, e; // of the second row (x 104)
    } cases[] = {
        {1, 1, 0, 95, 98},   {2, 1, 0, 75, 102},
        {3, 1, 0, 55, 102}, // the right column ends D1 before the row
        {4, 2, 0, 142, 145}, {5, 2, 0, 122, 125},
        {6, 2, 0, 102, 105}, //
        {7, 3, 0, 98, 103},  {8, 3, 0, 78, 83},
        {9, 3, 0, 58, 63}, //
        {1, 3, 1, 98, 140},  {2, 3, 1, 78, 120},
        {3, 3, 1, 58, 100}, //
        {4, 4, 0, 137, 142}, {5, 4, 0, 117, 122},
        {6, 4, 0, 97, 102}, //
        {7, 4, 1, 100, 142}, {8, 4, 1, 80, 122},
        {9, 4, 1, 60, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attachment " << c.attachment << " shape " << c.shape);
        run(c.attachment, c.shape, 0, 0, c.byText);
        EXPECT_DOUBLE_EQ(row(1).underlineStart[0], c.s);
        EXPECT_DOUBLE_EQ(row(1).underlineEnd[0], c.e);
    }
    // Shapes 1 and 2 run through the middle of the rows, 3 and 4 under them.
    run(1, 1, 0, 0);
    EXPECT_DOUBLE_EQ(row(0).underlineStart[1], 48.75);
    EXPECT_DOUBLE_EQ(row(2).underlineEnd[1], 40.75);
    run(1, 3, 0, 0);
    EXPECT_DOUBLE_EQ(row(0).underlineStart[1], 46.75);
    EXPECT_NEAR(row(2).underlineEnd[1], 39.5 - 2.5 / 3, 1e-12);
    // Spacings the wrong way round: the line does not run backwards.
    engine.firstSpacing = 5;
    engine.secondSpacing = 2;
    run(1, 1, 0, 0);
    EXPECT_DOUBLE_EQ(row(1).underlineStart[0], 98);
    EXPECT_DOUBLE_EQ(row(1).underlineEnd[0], 98);
    // Units code 1: millimetres of a drawing in metres.
    engine.firstSpacing = 2000;
    engine.secondSpacing = 5000;
    engine.SetUnits(1);
    run(1, 1, 0, 0);
    EXPECT_DOUBLE_EQ(row(1).underlineStart[0], 95);
    EXPECT_DOUBLE_EQ(row(1).underlineEnd[0], 98);
}

TEST_F(ZovovEditLayout, TheLeaderEndsOnTheMainLineByColumnShapeAndAlignment) {
    // Shape 1 lines start at 95 (left), 75 (centre), 55 (right); shape 2
    // lines end at 145, 125, 105. Row lines at y 48.75, 44.75, 40.75.
    struct Case {
        const char* why;
        int attachment, shape;
        double p1x, p1y;
        double p2x, p2y;
        double p4y;
    } cases[] = {
        {"A t1: arrow left of the line", 1, 1, 60, 30, 95, 48.75, 40.75},
        {"A t2: the midpoint", 4, 1, 60, 30, 95, 44.75, 40.75},
        {"A t2, arrow right and below: P4", 4, 1, 120, 30, 95, 40.75, 40.75},
        {"A t2, arrow right and above: P3; P4 at the last paragraph", 4, 1, 120, 70, 95, 48.75, 44.75},
        {"A t3: P4", 7, 1, 60, 30, 95, 40.75, 40.75},
        {"B t1", 1, 2, 160, 30, 145, 48.75, 40.75},
        {"B t2: the midpoint", 4, 2, 160, 30, 145, 44.75, 40.75},
        {"B t3, above: P3", 7, 2, 160, 70, 145, 48.75, 44.75},
        {"B t3, below: P4", 7, 2, 160, 30, 145, 40.75, 40.75},
        {"C t1", 2, 1, 60, 30, 75, 48.75, 40.75},
        {"C t2: by up", 5, 1, 60, 30, 75, 40.75, 40.75},
        {"C t1, right column", 3, 1, 40, 70, 55, 48.75, 44.75},
        {"D t2: P4, never the midpoint", 5, 2, 160, 30, 125, 40.75, 40.75},
        {"D t2, arrow left and above: P3", 5, 2, 100, 70, 125, 48.75, 44.75},
        {"D t3", 9, 2, 110, 30, 105, 40.75, 40.75},
        {"D t1, arrow left: by up", 3, 2, 90, 30, 105, 40.75, 40.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine.leader.firstVertex[2] = 7;
        engine.leader.mainLineStart[2] = engine.leader.mainLineEnd[2] = 3;
        run(c.attachment, c.shape, c.p1x, c.p1y);
        const CZovovLeader& l = engine.leader;
        EXPECT_DOUBLE_EQ(l.mainLineStart[0], l.mainLineEnd[0]);
        EXPECT_DOUBLE_EQ(l.mainLineStart[1], 48.75);
        EXPECT_DOUBLE_EQ(l.mainLineEnd[1], c.p4y);
        EXPECT_EQ(l.mainLineStart[2], 0);
        EXPECT_EQ(l.mainLineEnd[2], 0);
        EXPECT_DOUBLE_EQ(l.secondVertex[0], c.p2x);
        EXPECT_DOUBLE_EQ(l.secondVertex[1], c.p2y);
        // P1 stays.
        EXPECT_EQ(l.firstVertex[0], c.p1x);
        EXPECT_EQ(l.firstVertex[2], 7);
    }
}

TEST_F(ZovovEditLayout, UnderRowShapesJoinTheParagraphEnds) {
    // Shapes 3 and 4: the main line from the first row that ends a paragraph
    // to the last one.
    run(1, 3, 60, 70);
    EXPECT_DOUBLE_EQ(engine.leader.mainLineStart[1], 46.75);
    EXPECT_NEAR(engine.leader.mainLineEnd[1], 39.5 - 2.5 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(engine.leader.mainLineStart[0], 98);
    run(1, 4, 160, 70);
    EXPECT_DOUBLE_EQ(engine.leader.mainLineStart[0], 142);
    // Rule B, t = 1, arrow right of the line: P3.
    EXPECT_DOUBLE_EQ(engine.leader.secondVertex[0], 142);
    EXPECT_DOUBLE_EQ(engine.leader.secondVertex[1], 46.75);
    // No row ends a paragraph: P3 keeps its value.
    for (TextRow* r = engine.TextRows()->firstRow; r; r = r->next)
        r->continues = 1;
    engine.leader.mainLineStart[0] = -1;
    engine.leader.mainLineStart[1] = -2;
    run(1, 3, 60, 70);
    EXPECT_EQ(engine.leader.mainLineStart[0], -1);
    EXPECT_EQ(engine.leader.mainLineStart[1], -2);
    EXPECT_NEAR(engine.leader.mainLineEnd[1], 39.5 - 2.5 / 3, 1e-12);
}

TEST_F(ZovovEditLayout, NothingMovesWithoutRowsOrWithAnOddAttachment) {
    engine.leader.secondVertex[0] = 11;
    engine.leader.mainLineStart[2] = 5;
    run(0, 1, 60, 30);
    EXPECT_EQ(engine.leader.secondVertex[0], 11);
    EXPECT_EQ(engine.leader.mainLineStart[2], 5);
    EXPECT_EQ(row(0).underlineStart[0], 0);
    run(10, 1, 60, 30);
    EXPECT_EQ(engine.leader.secondVertex[0], 11);
    engine.TextRows()->Clear();
    run(1, 1, 60, 30);
    EXPECT_EQ(engine.leader.mainLineStart[2], 0);
    EXPECT_EQ(engine.leader.secondVertex[0], 11);
    EXPECT_EQ(engine.leader.mainLineStart[0], 0);
}

TEST_F(ZovovEditLayout, ARotatedTextGetsTheSameLayoutTurnedWithIt) {
    // The same description turned by 30 degrees about its insertion point
    // must come out as the unturned layout turned the same way.
    struct Case {
        int attachment, shape, byText;
        double p1x, p1y;
    } cases[] = {{1, 1, 0, 60, 30}, {4, 2, 0, 160, 30}, {8, 3, 1, 120, 70}, {6, 4, 0, 90, 20}};
    const double at[3] = {100, 50, 0}, direction[3] = {std::cos(M_PI / 6), std::sin(M_PI / 6), 0};
    ListOwner m{buildList(0, "MTEXT", 10, at, 11, direction, 41, 40.0, 1, "a", LIST_END)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attachment " << c.attachment << " shape " << c.shape);
        SetUp();
        run(c.attachment, c.shape, c.p1x, c.p1y, c.byText);
        std::vector<std::vector<double>> expected;
        for (int i = 0; i < 3; ++i) {
            double s[3], e[3];
            std::memcpy(s, row(i).underlineStart, sizeof s);
            std::memcpy(e, row(i).underlineEnd, sizeof e);
            expected.push_back({s[0], s[1], e[0], e[1]});
        }
        double p2[3] = {engine.leader.secondVertex[0], engine.leader.secondVertex[1], 0};

        CTestDlg turned;
        turned.SetTextRows(new CTextRowList);
        turned.SetScale(1);
        turned.SetUnits(2);
        turned.firstSpacing = 2;
        turned.secondSpacing = 5;
        turned.text.ReadMtextForEdit(m.list);
        turned.text.attachment = static_cast<short>(c.attachment);
        turned.leaderShape = c.shape;
        turned.lengthByText = c.byText;
        for (int i = 0; i < 3; ++i) {
            TextRow* r = turned.TextRows()->AppendRow();
            std::memcpy(r->position, row(i).position, sizeof r->position);
            Matrix4TransformPoint(turned.text.toWorld, r->position);
            r->height = 2.5;
            r->continues = row(i).continues;
        }
        // The arrow where the unturned one would be, turned.
        double p1[3] = {c.p1x, c.p1y, 0};
        Matrix4TransformPoint(turned.text.toWorld, p1);
        std::memcpy(turned.leader.firstVertex, p1, sizeof p1);
        turned.Recompute();
        int i = 0;
        for (const TextRow* r = turned.TextRows()->firstRow; r; r = r->next, ++i) {
            double s[3] = {expected[i][0], expected[i][1], 0}, e[3] = {expected[i][2], expected[i][3], 0};
            Matrix4TransformPoint(turned.text.toWorld, s);
            Matrix4TransformPoint(turned.text.toWorld, e);
            EXPECT_NEAR(r->underlineStart[0], s[0], 1e-9);
            EXPECT_NEAR(r->underlineStart[1], s[1], 1e-9);
            EXPECT_NEAR(r->underlineEnd[0], e[0], 1e-9);
            EXPECT_NEAR(r->underlineEnd[1], e[1], 1e-9);
        }
        // The leader end follows when the rule does not compare across the
        // turn (shape 1 at the top left takes P3 either way here).
        if (c.shape == 1) {
            Matrix4TransformPoint(turned.text.toWorld, p2);
            EXPECT_NEAR(turned.leader.secondVertex[0], p2[0], 1e-9);
            EXPECT_NEAR(turned.leader.secondVertex[1], p2[1], 1e-9);
        }
    }
}

TEST(ZovovEditAgainstCombinedLeader, AnUnchangedTextKeepsTheRowLinesItWasDrawnWith) {
    // A combined leader laid out from a text read at the leader's end; the
    // CAD then shows its rows where the text went. The edit of that unchanged
    // text must draw the row lines the combined leader drew.
    const double xs[] = {100, 104, 100}, ys[] = {47.5, 43.5, 39.5};
    const int continues[] = {0, 1, 0};
    const double arrows[][2] = {{60, 30}, {140, 30}, {60, 70}, {140, 70}};
    for (int attachment = 1; attachment <= 9; ++attachment)
        for (int shape = 1; shape <= 4; ++shape)
            for (int byText = 0; byText <= 1; ++byText)
                for (const auto& arrow : arrows) {
                    SCOPED_TRACE(testing::Message()
                                 << "attachment " << attachment << " shape " << shape << " by text " << byText
                                 << " arrow " << arrow[0] << "," << arrow[1]);
                    CSd1Data drawn;
                    drawn.SetUnits(2);
                    drawn.SetScale(1);
                    drawn.SetFirstSpacing(2);
                    drawn.SetSecondSpacing(5);
                    drawn.SetLeaderShape(shape);
                    drawn.SetLengthByText(byText);
                    drawn.Text().insertion[0] = 100;
                    drawn.Text().insertion[1] = 50;
                    drawn.Text().width = 40;
                    drawn.Text().attachment = static_cast<short>(attachment);
                    drawn.Leader().firstVertex[0] = arrow[0];
                    drawn.Leader().firstVertex[1] = arrow[1];
                    drawn.Leader().secondVertex[0] = 100;
                    drawn.Leader().secondVertex[1] = 50;
                    for (int i = 0; i < 3; ++i) {
                        TextRow* r = drawn.TextRows()->AppendRow();
                        r->position[0] = xs[i];
                        r->position[1] = ys[i];
                        r->height = 2.5;
                        r->continues = continues[i];
                    }
                    drawn.Layout();
                    const double dx = drawn.Text().insertion[0] - 100, dy = drawn.Text().insertion[1] - 50;

                    CTestDlg edit;
                    edit.SetTextRows(new CTextRowList);
                    edit.SetUnits(2);
                    edit.SetScale(1);
                    edit.firstSpacing = 2;
                    edit.secondSpacing = 5;
                    edit.leaderShape = shape;
                    edit.lengthByText = byText;
                    edit.text.insertion[0] = drawn.Text().insertion[0];
                    edit.text.insertion[1] = drawn.Text().insertion[1];
                    edit.text.width = 40;
                    edit.text.attachment = static_cast<short>(attachment);
                    edit.leader.firstVertex[0] = arrow[0];
                    edit.leader.firstVertex[1] = arrow[1];
                    for (int i = 0; i < 3; ++i) {
                        TextRow* r = edit.TextRows()->AppendRow();
                        r->position[0] = xs[i] + dx;
                        r->position[1] = ys[i] + dy;
                        r->height = 2.5;
                        r->continues = continues[i];
                    }
                    edit.Recompute();
                    const TextRow* a = drawn.TextRows()->firstRow;
                    const TextRow* b = edit.TextRows()->firstRow;
                    for (; a && b; a = a->next, b = b->next) {
                        EXPECT_NEAR(b->underlineStart[0], a->underlineStart[0], 1e-9);
                        EXPECT_NEAR(b->underlineEnd[0], a->underlineEnd[0], 1e-9);
                        EXPECT_NEAR(b->underlineStart[1], a->underlineStart[1], 1e-9);
                    }
                }
}

// The sample drawing's description: its text read at (5500, 3500), 50 right
// of and 50 above the leader's end (5450, 3450), top left, 1500 wide, rows
// of 250 in two paragraphs (two rows, then one). The combined leader lays
// its lines from the leader's end and moves the text by D2; the edit lays
// them from the text. So an edit that changes nothing moves every line by
// the 50 the text was read off the leader's end, the main line starts at
// the first row's middle instead of the leader's end, and the leader's end
// goes onto it.
TEST(ZovovEditAgainstCombinedLeader, ATextReadOffTheLeadersEndMovesItsLinesOnTheFirstEdit) {
    const double ys[] = {3250, 3250 - 1250.0 / 3, 3250 - 2500.0 / 3};
    const int continues[] = {1, 0, 0};
    const double middles[] = {3375, 3250 - 2500.0 / 3 + 125};
    struct Case {
        const char* what;
        double scale;   // spacings 1 and 5
        double drawnE;  // row line end x as drawn
        double drawnIx; // the text's x as drawn
        double editedE; // row line end x after the edit
    } cases[] = {
        // The end to end session's drawing carries no scale.
        {"scale 0: the lines of no length seen at 5450, then 5500", 0, 5450, 5500, 5500},
        {"scale 10: D1 10, D2 50", 10, 5450 + 50 - 10, 5500 + 50, 5500 + 50 - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSd1Data drawn;
        drawn.SetUnits(2);
        drawn.SetScale(c.scale);
        drawn.SetFirstSpacing(1);
        drawn.SetSecondSpacing(5);
        drawn.SetLeaderShape(1);
        drawn.Text().insertion[0] = 5500;
        drawn.Text().insertion[1] = 3500;
        drawn.Text().width = 1500;
        drawn.Text().attachment = 1;
        drawn.Leader().firstVertex[0] = 4600;
        drawn.Leader().firstVertex[1] = 1500;
        drawn.Leader().secondVertex[0] = 5450;
        drawn.Leader().secondVertex[1] = 3450;
        for (int i = 0; i < 3; ++i) {
            TextRow* r = drawn.TextRows()->AppendRow();
            r->position[0] = 5500;
            r->position[1] = ys[i];
            r->height = 250;
            r->continues = continues[i];
        }
        drawn.Layout();
        EXPECT_DOUBLE_EQ(drawn.Text().insertion[0], c.drawnIx);
        EXPECT_DOUBLE_EQ(drawn.Text().insertion[1], 3500);
        EXPECT_DOUBLE_EQ(drawn.Leader().mainLineStart[0], 5450);
        EXPECT_DOUBLE_EQ(drawn.Leader().mainLineStart[1], 3450);
        EXPECT_DOUBLE_EQ(drawn.Leader().mainLineEnd[0], 5450);
        EXPECT_NEAR(drawn.Leader().mainLineEnd[1], middles[1], 1e-9);

        // The CAD shows the rows where the text went; the edit reads them back.
        CTestDlg edit;
        edit.SetTextRows(new CTextRowList);
        edit.SetUnits(2);
        edit.SetScale(c.scale);
        edit.firstSpacing = 1;
        edit.secondSpacing = 5;
        edit.leaderShape = 1;
        edit.text.insertion[0] = c.drawnIx;
        edit.text.insertion[1] = 3500;
        edit.text.width = 1500;
        edit.text.attachment = 1;
        edit.leader.firstVertex[0] = 4600;
        edit.leader.firstVertex[1] = 1500;
        edit.leader.secondVertex[0] = 5450;
        edit.leader.secondVertex[1] = 3450;
        for (int i = 0; i < 3; ++i) {
            TextRow* r = edit.TextRows()->AppendRow();
            r->position[0] = c.drawnIx;
            r->position[1] = ys[i];
            r->height = 250;
            r->continues = continues[i];
        }
        edit.Recompute();
        const TextRow* a = drawn.TextRows()->firstRow;
        const TextRow* b = edit.TextRows()->firstRow;
        for (; a && b; a = a->next, b = b->next) {
            EXPECT_DOUBLE_EQ(a->underlineStart[0], 5450);
            EXPECT_DOUBLE_EQ(a->underlineEnd[0], c.drawnE);
            EXPECT_DOUBLE_EQ(b->underlineStart[0], 5500);
            EXPECT_DOUBLE_EQ(b->underlineEnd[0], c.editedE);
            EXPECT_DOUBLE_EQ(b->underlineStart[1], a->underlineStart[1]);
        }
        EXPECT_DOUBLE_EQ(edit.leader.mainLineStart[0], 5500);
        EXPECT_DOUBLE_EQ(edit.leader.mainLineStart[1], middles[0]);
        EXPECT_DOUBLE_EQ(edit.leader.mainLineEnd[0], 5500);
        EXPECT_NEAR(edit.leader.mainLineEnd[1], middles[1], 1e-9);
        // The arrowhead lies left of the main line: the leader ends at its start.
        EXPECT_DOUBLE_EQ(edit.leader.secondVertex[0], 5500);
        EXPECT_DOUBLE_EQ(edit.leader.secondVertex[1], 3375);
        EXPECT_DOUBLE_EQ(edit.leader.firstVertex[0], 4600);
    }
}

const char* appTitle = nullptr;
const char* fakeAppTitle() {
    return appTitle;
}

// An edited combined leader as the command hands it over: MTEXT, LEADER,
// four TEXT rows in two paragraphs of two rows.
class ZovovEditOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        export2d::setSlot<94>(fakeCompanionTable.slots, fakeAppTitle);

        engine = std::make_unique<CTestDlg>();
        const double at[3] = {100, 50, 0}, p1[3] = {60, 30, 0}, p2[3] = {95, 48, 0};
        // Two paragraphs of two rows: "první řádek" over "první a druhý", "třetí" over "čtvrtý".
        lists.push_back({buildList(0, "MTEXT", 5, "2A", 8, "STARY", 62, 4, 10, at, 40, 2.5, 41, 40.0, 71, 1,
                                   1, "první řádek první a druhý\\Ptřetí čtvrtý", -3, "", LIST_END)});
        appendBlock(lists.back().list, {});
        lists.push_back(
            {buildList(0, "LEADER", 5, "2B", 8, "POPISY", 3, "ISO-25", 71, 1, 72, 0, 75, 0, 10, p1, 10, p2,
                       -3, "", 1001, "ACAD", 1000, "DSTYLE", 1002, "{", 1070, 40, 1040, 1.0, 1070, 41, 1040,
                       2.5, 1070, 341, 1005, "1F", 1070, 342, 1005, "1F", 1002, "}", LIST_END)});
        appendBlock(lists.back().list, {roleLeader, 1, 1, 0}, {2.0, 5.0});
        // The CAD's rows keep the blank where a paragraph was broken.
        const char* rows[] = {"první řádek ", "první a druhý", "třetí ", "čtvrtý"};
        for (int i = 0; i < 4; ++i) {
            const double pos[3] = {100, 47.5 - 4 * i, 0};
            lists.push_back({buildList(0, "TEXT", 10, pos, 40, 2.5, 1, rows[i], -3, "", LIST_END)});
            appendBlock(lists.back().list, {});
        }
        feed(*engine);
        ASSERT_TRUE(engine->CanEdit());
    }
    // What the command does: its values, then each picked entity.
    void feed(CTestDlg& e) {
        e.SetTextRows(new CTextRowList);
        e.SetScale(1);
        e.SetUnits(2);
        e.SetColour(3);
        for (const ListOwner& l : lists) {
            switch (e.Classify(l.list)) {
            case CTestDlg::classRow:
                e.TextRows()->AddEditRow(l.list);
                break;
            case CTestDlg::classMtext:
                e.text.ReadMtextForEdit(l.list);
                break;
            case CTestDlg::classLeader:
                e.leader.ReadLeader(l.list);
                break;
            default:
                break;
            }
        }
    }
    void TearDown() override { engine.reset(); }
    static void appendBlock(resbuf_16* list, std::initializer_list<short> values,
                            std::initializer_list<double> reals = {}) {
        while (list->next)
            list = list->next;
        ASSERT_TRUE(AppendAssociationBlock(&list, "7/3/2014 9:7:2", values, reals));
    }
    std::vector<short> rowNumbers() {
        std::vector<short> numbers;
        for (const resbuf_16* m : fake_host::made) {
            AssociationData d = ReadAssociation(m);
            if (d.values.size() == 2 && d.values[0] == roleRowLine)
                numbers.push_back(d.values[1]);
        }
        return numbers;
    }
    vxtest::TempRuntimeRoot root;
    CompanionHost companion;
    std::vector<ListOwner> lists;
    std::unique_ptr<CTestDlg> engine;
};

TEST_F(ZovovEditOutput, WritesTheDescriptionBackWithWhatWasRead) {
    engine->RunDirect();
    ASSERT_TRUE(engine->WriteMText());
    ASSERT_TRUE(engine->WriteLeader());
    ASSERT_EQ(fake_host::made.size(), 2u);
    const resbuf_16* mtext = fake_host::made[0];
    EXPECT_EQ(fake_host::madeBy[0], "bin");
    EXPECT_EQ(codesOf(mtext), (std::vector<int>{0, 5, 100, 8, 62, 100, 10, 40, 41, 71, 72, 1, 7, -3, 1001,
                                                1002, 1000, 1002}));
    // The layer is the edited LEADER's; the colour the MTEXT's own.
    EXPECT_STREQ(findGroup(mtext, 8)->value.text, "POPISY");
    EXPECT_EQ(findGroup(mtext, 62)->value.i32, 4);
    EXPECT_STREQ(findGroup(mtext, 5)->value.text, "2A");
    // Companion mode: the rebuilt description gets a fresh id of its own.
    const std::string id = engine->text.associationId;
    EXPECT_NE(id, "7/3/2014 9:7:2");
    EXPECT_EQ(ReadAssociation(mtext).id, id);
    EXPECT_TRUE(ReadAssociation(mtext).values.empty());

    const resbuf_16* leader = fake_host::made[1];
    EXPECT_EQ(fake_host::madeBy[1], "bin");
    EXPECT_EQ(codesOf(leader),
              (std::vector<int>{0,    5,    100,  8,    100,  3,    62,   76,   10,   10,   77,   71,   72,
                                75,   -3,   1001, 1000, 1002, 1070, 1040, 1070, 1040, 1070, 1040, 1070, 1070,
                                1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070, 1005, 1070, 1005, 1070,
                                1070, 1002, 1001, 1002, 1000, 1070, 1070, 1070, 1070, 1040, 1040, 1002}));
    EXPECT_STREQ(findGroup(leader, 5)->value.text, "2B");
    EXPECT_STREQ(findGroup(leader, 3)->value.text, "ISO-25");
    // No 62 on the LEADER: the command's colour, in 62 and 77.
    EXPECT_EQ(findGroup(leader, 62)->value.i32, 3);
    EXPECT_EQ(findGroup(leader, 77)->value.i32, 3);
    // The second vertex moved onto the main line (shape 1, top left, arrow left: P3).
    const resbuf_16* v = findGroup(leader, 10);
    EXPECT_EQ(v->value.point[0], 60);
    v = findGroup(v->next, 10);
    EXPECT_DOUBLE_EQ(v->value.point[0], 95);
    EXPECT_DOUBLE_EQ(v->value.point[1], 48.75);
    // Read back as the next edit would read it.
    CZovovLeader back;
    back.Init();
    back.ReadLeader(leader);
    EXPECT_EQ(back.arrowSize, 2.5);
    EXPECT_STREQ(back.arrowBlockHandle, "1F");
    CTestDlg again;
    EXPECT_EQ(again.Classify(leader), CTestDlg::classLeader);
    EXPECT_EQ(again.editId, id);
    EXPECT_EQ(again.leaderShape, 1);
    EXPECT_EQ(again.firstSpacing, 2.0);
    EXPECT_EQ(again.secondSpacing, 5.0);
    int handles = 0;
    for (const resbuf_16* n = leader; n; n = n->next)
        if (n->code == 1005 && std::strcmp(n->value.text, "1F") == 0)
            ++handles;
    EXPECT_EQ(handles, 2);
}

TEST_F(ZovovEditOutput, LinesGoToTheTextOutputNumberedOverAllRows) {
    struct Case {
        int shape;
        std::vector<short> numbers;
    } cases[] = {{1, {1, 3}}, {2, {1, 3}}, {3, {2, 4}}, {4, {2, 4}}};
    fake_host::hostKind = 3; // even there
    engine->RunDirect();     // marks the paragraphs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        fake_host::clearMade();
        engine->leaderShape = c.shape;
        engine->Recompute();
        ASSERT_TRUE(engine->WriteLines());
        ASSERT_EQ(fake_host::made.size(), 3u);
        EXPECT_EQ(fake_host::madeBy, std::vector<std::string>(3, "txt"));
        for (const resbuf_16* m : fake_host::made) {
            EXPECT_EQ(codesOf(m),
                      (std::vector<int>{0, 100, 8, 62, 100, 10, 11, -3, 1001, 1002, 1000, 1070, 1070, 1002}));
            EXPECT_EQ(findGroup(m, 62)->value.i32, 3);
            EXPECT_STREQ(findGroup(m, 8)->value.text, "POPISY");
            EXPECT_EQ(ReadAssociation(m).id, engine->text.associationId);
        }
        EXPECT_EQ(ReadAssociation(fake_host::made[0]).values, (std::vector<short>{roleMainLine, 1}));
        EXPECT_EQ(rowNumbers(), c.numbers);
        // The main line as laid out.
        const resbuf_16* start = findGroup(fake_host::made[0], 10);
        EXPECT_EQ(start->value.point[0], engine->leader.mainLineStart[0]);
        EXPECT_EQ(start->value.point[1], engine->leader.mainLineStart[1]);
    }
}

TEST_F(ZovovEditOutput, ATextThatGainedAParagraphGetsOneMoreRowLine) {
    // The user split the second paragraph: three paragraphs now.
    engine->text.Release();
    engine->text.Init();
    ListOwner m{
        buildList(0, "MTEXT", 5, "2A", 41, 40.0, 1, "první řádek první a druhý\\Ptřetí\\Pčtvrtý", LIST_END)};
    engine->text.ReadMtextForEdit(m.list);
    engine->TextRows()->firstRow->next->next->SetText("třetí");
    engine->RunDirect();
    ASSERT_TRUE(engine->WriteLines());
    EXPECT_EQ(rowNumbers(), (std::vector<short>{1, 3, 4}));
}

TEST_F(ZovovEditOutput, AHostRefusalStopsTheWriter) {
    engine->RunDirect();
    fake_host::makeAnswer = resultError;
    EXPECT_FALSE(engine->WriteMText());
    EXPECT_FALSE(engine->WriteLeader());
    EXPECT_FALSE(engine->WriteLines());
    // The LINE writer stopped at the main line.
    EXPECT_EQ(fake_host::made.size(), 3u);
}

// The wait box: the module's template 131, played without anyone answering it.
class ZovovEditWaitBox : public ZovovEditOutput {
  protected:
    void SetUp() override {
        ZovovEditOutput::SetUp();
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "script.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
        ZovovEditOutput::TearDown();
    }
    void script(const std::string& text) { std::ofstream(root.path() / "script.txt") << text; }
};

// Asks the box the host's question from inside it, and saves its picture
// there when asked: a scripted picture step races the box's own 10 ms timer.
class ProbedWaitBox : public CTestDlg {
  public:
    plat::BOOL OnInitDialog() override {
        plat::BOOL r = CTestDlg::OnInitDialog();
        probeAnswer = SendMessage(hostProbeMessage);
        if (!picture.empty())
            pictureSaved = SavePicture(picture);
        return r;
    }
    plat::LRESULT probeAnswer = 0;
    std::filesystem::path picture;
    bool pictureSaved = false;
};

TEST_F(ZovovEditWaitBox, TheBoxLaysTheDescriptionOutHoweverItEnds) {
    struct Case {
        const char* script;
        const char* title;
        const char* caption;
    } cases[] = {
        // Its own timer ends it (the wait's length only ends a hung test).
        {"dialog 131\nwait 100000\n", "Vornex LT", "Vornex LT"},
        {"", nullptr, "ERROR"},                                           // nobody answers: the default OK
        {"dialog 131\ncancel\n", "Vornex LT (edit)", "Vornex LT (edit)"}, // Escape before the timer
    };
    const std::filesystem::path picturePath = vxtest::buildDir() / "pictures" / "zovov_edit_wait.png";
    std::filesystem::remove(picturePath);
    AFX_MANAGE_STATE(&theApp().moduleState);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        script(c.script);
        appTitle = c.title;
        // A fresh box for each run, fed as the command feeds it.
        ProbedWaitBox box;
        if (c.title && std::string(c.title) == "Vornex LT")
            box.picture = picturePath;
        feed(box);
        ASSERT_TRUE(box.CanEdit());
        const auto pressedOk = [] {
            const auto records = plat::readDialogRecords();
            return std::count_if(records.begin(), records.end(),
                                 [](const plat::DialogRecord& r) { return r.event == "default"; });
        };
        const auto okBefore = pressedOk();
        EXPECT_EQ(box.DoModal(), CTestDlg::waitBoxResult);
        // Only where nobody answers may the script's end press OK; on a busy
        // machine the box's own timer can end it first, the same way.
        EXPECT_LE(pressedOk() - okBefore, c.title ? 0 : 1);
        EXPECT_EQ(box.probeAnswer, 1);
        EXPECT_EQ(box.pictureSaved, !box.picture.empty());
        // The rows were marked and the layout ran: P2 on the main line.
        EXPECT_EQ(box.TextRows()->firstRow->continues, 1);
        EXPECT_DOUBLE_EQ(box.leader.secondVertex[0], 95);
        EXPECT_DOUBLE_EQ(box.leader.secondVertex[1], 48.75);
        auto records = plat::readDialogRecords();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().event, "end");
        EXPECT_EQ(records.back().templateId, 131u);
        EXPECT_EQ(records.back().caption, c.caption);
        EXPECT_EQ(records.back().detail, "255");
    }
    // The box tells the user to wait.
    EXPECT_EQ(vxtest::pictures::missingTexts(vxtest::pictures::load(picturePath), {"Chvíli strpení..."}),
              std::vector<std::string>{});
}

} // namespace
} // namespace zovov
