/*
 * Checks the leader record's readers and the writers that send the text, the leader and the
 * underline to the host. The reader tests build entity lists by hand and compare the fields filled
 * from them. The writer tests share a fixture whose fake host keeps each entity handed to it in
 * fake_host::made, with the route it took in madeBy. That record grows with every write, so a test
 * that loops over cases clears it before each one.
 */
#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"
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
namespace leaderTest {

namespace fake_host = vxtest::fake_host;

// Several values have a rival in the list, to pin down which one counts. The arrow size is the
// second 1040 of the ACAD block (3.5, not 1.0) and the arrow block is its first 1005 (1F, not 20).
// The 9.0, 9.5 and 77 under OTHER must change nothing.
TEST(ZovovLeaderRecord, ReadsTheLeaderAndItsAcadBlock) {
    double a[3] = {1, 2, 0}, b[3] = {3, 4, 0}, c[3] = {5, 6, 0};
    ListOwner l{buildList(0, "LEADER", 5, "4B", 8, "KOTY", 3, "ISO-25", 62, 5, 71, 0, 72, 1, 75, 1, 77, -2,
                          10, a, 10, b, 10, c, -3, "", 1001, "ACAD", 1000, "DSTYLE", 1002, "{", 1070, 40,
                          1040, 1.0, 1070, 41, 1040, 3.5, 1070, 341, 1005, "1F", 1070, 342, 1005, "20", 1000,
                          "VX", 1002, "}", 1001, "OTHER", 1040, 9.0, 1040, 9.5, 1005, "77", LIST_END)};
    CZovovLeader r;
    r.Init();
    r.ReadLeader(l.list);
    EXPECT_EQ(r.sourceList, l.list);
    EXPECT_STREQ(r.handle, "4B");
    EXPECT_STREQ(r.layer, "KOTY");
    EXPECT_STREQ(r.dimensionStyle, "VX"); // the second 1000 of the ACAD block
    EXPECT_EQ(r.colour, 5);
    EXPECT_EQ(r.arrowFlag, 0);
    EXPECT_EQ(r.pathType, 1);
    EXPECT_EQ(r.hookLineFlag, 1);
    EXPECT_EQ(leaderByBlockColour, -2);
    // Only the first two vertices.
    EXPECT_EQ(r.firstVertex[0], 1);
    EXPECT_EQ(r.secondVertex[0], 3);
    EXPECT_EQ(r.arrowSize, 3.5);
    EXPECT_STREQ(r.arrowBlockHandle, "1F");
}

// The only real present sits where the full block has its first one, so it must not be taken for
// the arrow size. With no 62 or 71 in the list, the colour stays 256 (by layer) and the arrow flag
// 1.
TEST(ZovovLeaderRecord, ASingleAcadRealLeavesTheArrowSize) {
    ListOwner l{buildList(0, "LEADER", 1001, "ACAD", 1040, 2.0, LIST_END)};
    CZovovLeader r;
    r.Init();
    r.ReadLeader(l.list);
    EXPECT_EQ(r.arrowSize, 0);
    EXPECT_EQ(r.colour, 256);
    EXPECT_EQ(r.arrowFlag, 1);
}

// The ARC goes first on the same record: its handle A must not get in, which shows that the entity
// type is checked before fields are filled. For the LINE, group 11 becomes the second vertex.
TEST(ZovovLeaderRecord, ReadsOnlyLines) {
    double a[3] = {1, 2, 0}, b[3] = {3, 4, 0};
    ListOwner line{buildList(0, "LINE", 5, "9", 8, "L", 10, a, 11, b, 62, 3, LIST_END)};
    ListOwner arc{buildList(0, "ARC", 5, "A", 8, "X", LIST_END)};
    CZovovLeader r;
    r.Init();
    r.ReadLine(arc.list);
    EXPECT_STREQ(r.handle, "");
    r.ReadLine(line.list);
    EXPECT_STREQ(r.handle, "9");
    EXPECT_STREQ(r.layer, "L");
    EXPECT_EQ(r.secondVertex[1], 4);
    EXPECT_EQ(r.colour, 3);
}

// Sets up a text, a leader and an empty row list, with out pointing at all three. Tests may
// therefore change these members after SetUp and the writers see the change, as when rows are
// added for the underline.
class ZovovSingleLeaderWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        text.Init();
        double at[3] = {10, 20, 0};
        // The list has no layer group and its colour 4 differs from the 1 in out, so a test can
        // tell which record a written value came from.
        ListOwner m{buildList(0, "MTEXT", 5, "2A", 62, 4, 10, at, 40, 2.5, 41, 30.0, 1, "Popis", LIST_END)};
        ASSERT_EQ(text.ReadMtext(m.list), 1);
        leader.Init();
        std::strcpy(leader.layer, "POPISY");
        std::strcpy(leader.handle, "51");
        out = {&text, &leader, 1, 1, 2.5, &rows};
    }
    void TearDown() override { text.Release(); }
    vxtest::TempRuntimeRoot root;
    CompanionHost companion;
    CZovovText text;
    CZovovLeader leader;
    CTextRowList rows;
    SingleLeaderOutput out;
};

// The layer written is the leader's, POPISY, while the colour is the text's own 4 and not the 1
// chosen in out. The marker's id has to equal the text's associationId.
TEST_F(ZovovSingleLeaderWriters, MtextKeepsItsColourAndCarriesTheMarker) {
    ASSERT_TRUE(WriteMText(out));
    ASSERT_EQ(fake_host::made.size(), 1u);
    EXPECT_EQ(fake_host::madeBy[0], "bin");
    EXPECT_EQ(fake_host::codesOf(fake_host::made[0]),
              (std::vector<int>{0, 5, 100, 8, 62, 100, 10, 40, 41, 71, 72, 1, 7, -3, 1001, 1002, 1000, 1070,
                                1002}));
    EXPECT_EQ(findGroup(fake_host::made[0], 62)->value.i32, 4);
    EXPECT_STREQ(findGroup(fake_host::made[0], 8)->value.text, "POPISY");
    EXPECT_STREQ(findGroup(fake_host::made[0], 7)->value.text, "STANDARD");
    AssociationData d = ReadAssociation(fake_host::made[0]);
    EXPECT_EQ(d.id, text.associationId);
    EXPECT_EQ(d.values, std::vector<short>{10});
}

TEST_F(ZovovSingleLeaderWriters, LeaderOverridesForEachArrowKind) {
    struct Case {
        const char* arrow;
        bool written;
        int arrowFlag;
    } cases[] = {{"_NONE", true, 0}, {".", true, 1}, {"_DOTSMALL", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        // Without this the entity from the case before would still be counted below.
        fake_host::clearMade();
        EXPECT_EQ(WriteLeader(out, 0, c.arrow, "ISO-25"), c.written);
        if (!c.written) {
            EXPECT_TRUE(fake_host::made.empty());
            continue;
        }
        // Stops here if nothing was recorded, because made[0] is read next.
        ASSERT_EQ(fake_host::made.size(), 1u);
        const resbuf_16* l = fake_host::made[0];
        EXPECT_EQ(findGroup(l, 71)->value.i32, c.arrowFlag);
        EXPECT_EQ(findGroup(l, 62)->value.i32, 1);
        EXPECT_EQ(findGroup(l, 77)->value.i32, 1);
        EXPECT_STREQ(findGroup(l, 3)->value.text, "ISO-25");
        int handles = 0;
        for (const resbuf_16* n = l; n; n = n->next)
            if (n->code == 1005) {
                EXPECT_STREQ(n->value.text, "");
                ++handles;
            }
        EXPECT_EQ(handles, 2);
        // The record's reader finds the arrow size in what the writer wrote.
        CZovovLeader back;
        back.Init();
        back.ReadLeader(l);
        EXPECT_EQ(back.arrowSize, 2.5);
        EXPECT_STREQ(back.dimensionStyle, "ISO-25");
        // The first number is 0 on a leader and 2 on an underline; the MTEXT's marker holds just
        // the 10.
        EXPECT_EQ(ReadAssociation(l).values, (std::vector<short>{0, 1, 10}));
    }
    // One message for three cases: only the refused arrowhead is reported, and by its name.
    auto shown = plat::readMessageBoxRecords();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("_DOTSMALL"), std::string::npos);
}

TEST_F(ZovovSingleLeaderWriters, UnderlineFromTheRowTheShapeJoins) {
    EXPECT_FALSE(WriteUnderline(out)); // no rows: nothing written
    EXPECT_TRUE(fake_host::made.empty());
    double p1[3] = {0, 10, 0}, p2[3] = {0, 6, 0};
    ListOwner r1{buildList(0, "TEXT", 10, p1, 40, 2.5, 1, "a", LIST_END)};
    ListOwner r2{buildList(0, "TEXT", 10, p2, 40, 2.5, 1, "b", LIST_END)};
    rows.AddTextRow(r1.list);
    rows.AddTextRow(r2.list);
    // Has to follow both additions, because the first row's underline depends on the row after it.
    rows.PlaceUnderlines();
    struct Case {
        int shape;
        int kind;
        const char* to;
        double y;
    } cases[] = {
        {1, 0, "txt", 9.25}, {4, 3, "bin", 9.25}, {5, 3, "bin", 6 - 2.5 / 3}, {8, 1, "txt", 6 - 2.5 / 3}};
    for (const Case& c : cases) {
        fake_host::clearMade();
        out.shape = c.shape;
        // The host kind decides the route: 0 and 1 give txt, 3 gives bin, whichever row is joined.
        fake_host::hostKind = c.kind;
        ASSERT_TRUE(WriteUnderline(out));
        ASSERT_EQ(fake_host::made.size(), 1u);
        EXPECT_EQ(fake_host::madeBy[0], c.to);
        EXPECT_EQ(
            fake_host::codesOf(fake_host::made[0]),
            (std::vector<int>{0, 100, 8, 62, 100, 10, 11, -3, 1001, 1002, 1000, 1070, 1070, 1070, 1002}));
        EXPECT_NEAR(findGroup(fake_host::made[0], 10)->value.point[1], c.y, 1e-12);
        EXPECT_EQ(ReadAssociation(fake_host::made[0]).values, (std::vector<short>{2, 1, 10}));
    }
}

// The arrow is one that is otherwise accepted, so the failure can only come from the host's
// answer. Two recorded entities mean each writer tried exactly once.
TEST_F(ZovovSingleLeaderWriters, AnyOtherHostAnswerIsFailure) {
    fake_host::makeAnswer = resultError;
    EXPECT_FALSE(WriteMText(out));
    EXPECT_FALSE(WriteLeader(out, 0, "_NONE", ""));
    EXPECT_EQ(fake_host::made.size(), 2u);
}

} // namespace leaderTest
} // namespace

} // namespace zovov
