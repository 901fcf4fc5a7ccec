/*
 * Checks the reading of MTEXT records and the association blocks that tie the parts of a
 * description together. The record tests build a group-code list, read it and compare fields,
 * rotation and chunks; the association tests format time stamps and read blocks back from a list.
 * Companion mode and the host's message hook are global, so the fixture resets them after each
 * record test.
 */
#include "modules/zovov/descriptions/zovov_text.h"

#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/resbuf.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace zovov {
namespace {
namespace zovovTextTest {

// The fixture's record goes through Init and Release around each test; tests that need a fresh
// record make their own and pair the two calls themselves.
class ZovovTextRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        text.Init();
        theApp().companionMode = false;
    }
    void TearDown() override {
        text.Release();
        theApp().companionMode = false;
        // The hook set by one test must not be called from the next.
        host.err_message = nullptr;
    }
    CZovovText text;
    vxtest::TempRuntimeRoot root;
};

TEST_F(ZovovTextRecord, ReadsTheGroupsOfAnMtext) {
    double at[3] = {10, 20, 0};
    ListOwner l{buildList(0, "MTEXT", 5, "2A", 8, "POPIS", 7, "ISO", 10, at, 40, 2.5, 41, 30.0, 43, 6.0, 44,
                          1.2, 62, 3, 71, 7, 72, 1, 73, 2, 3, "{\\Lab", 1, "cd}\\Pef", LIST_END)};
    ASSERT_EQ(text.ReadMtext(l.list), 1);
    EXPECT_EQ(text.isMtext, 1);
    EXPECT_STREQ(text.handle, "2A");
    EXPECT_STREQ(text.associationId, "2A"); // the CAD-resident host takes the handle
    EXPECT_STREQ(text.layer, "POPIS");
    EXPECT_STREQ(text.style, "ISO");
    EXPECT_EQ(text.hasStyle, 1);
    EXPECT_EQ(text.insertion[1], 20);
    EXPECT_EQ(text.height, 2.5);
    EXPECT_EQ(text.width, 30.0);
    EXPECT_EQ(text.extentsHeight, 6.0);
    EXPECT_EQ(text.lineSpacingFactor, 1.2);
    EXPECT_EQ(text.colour, 3);
    EXPECT_EQ(text.attachment, 7);
    EXPECT_EQ(text.drawingDirection, 1);
    EXPECT_EQ(text.lineSpacingStyle, 2);
    // Without a direction: no rotation.
    EXPECT_EQ(text.angle, 0);
    EXPECT_EQ(text.hasDirection, 0);
    // An unchanged point shows that toWorld is still the identity.
    double p[3] = {1, 2, 3};
    Matrix4TransformPoint(text.toWorld, p);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    ASSERT_EQ(text.Lines()->Count(), 2);
    EXPECT_STREQ(static_cast<CStrData*>(text.Lines()->First())->Text(), "{\\Lab");
    auto* second = static_cast<CStrData*>(text.Lines()->At(1));
    EXPECT_EQ(second->code, 1);
    // "cd}\Pef" holds one break, so it splits into "cd" and "ef".
    ASSERT_EQ(second->Count(), 2);
}

// A wrong type gives 0, an MTEXT without a text group -1. An empty group 1 still counts as text
// and gives 1.
TEST_F(ZovovTextRecord, ResultsForOtherTypesAndEmptyTexts) {
    struct Case {
        resbuf_16* list;
        int result;
    } cases[] = {
        {buildList(0, "TEXT", 1, "x", LIST_END), 0},
        {buildList(0, "MTEXT", 8, "0", LIST_END), -1},
        {buildList(0, "MTEXT", 1, "", LIST_END), 1},
    };
    // The expectation here doesn't end the test on failure, so Release is reached for each case.
    for (Case& c : cases) {
        ListOwner l{c.list};
        CZovovText t;
        t.Init();
        EXPECT_EQ(t.ReadMtext(l.list), c.result);
        t.Release();
    }
    // No group 5: the id stays empty.
    ListOwner l{buildList(0, "MTEXT", 1, "a", LIST_END)};
    ASSERT_EQ(text.ReadMtext(l.list), 1);
    EXPECT_STREQ(text.associationId, "");
}

// The direction (0,-1) is a turn of 270 degrees about (5,5). The point (6,5) lies at offset (1,0),
// which turns to (0,-1) and lands on (5,4); toLocal brings it back.
TEST_F(ZovovTextRecord, DirectionDownwardsTurnsThreeQuarters) {
    double at[3] = {5, 5, 0};
    double down[3] = {0, -1, 0};
    ListOwner l{buildList(0, "MTEXT", 10, at, 11, down, 1, "a", LIST_END)};
    ASSERT_EQ(text.ReadMtext(l.list), 1);
    EXPECT_NEAR(text.angle, 3 * M_PI / 2, 1e-12);
    double p[3] = {6, 5, 0};
    Matrix4TransformPoint(text.toWorld, p);
    EXPECT_NEAR(p[0], 5, 1e-12);
    EXPECT_NEAR(p[1], 4, 1e-12);
    Matrix4TransformPoint(text.toLocal, p);
    EXPECT_NEAR(p[0], 6, 1e-12);
    EXPECT_NEAR(p[1], 5, 1e-12);
}

// The three reads can fall within one second and share the handle "2A", yet the ids must differ.
// The handle itself is still read as given.
TEST_F(ZovovTextRecord, CompanionIdsAreStampsAndNeverRepeat) {
    theApp().companionMode = true;
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        CZovovText t;
        t.Init();
        ListOwner l{buildList(0, "MTEXT", 5, "2A", 1, "a", LIST_END)};
        ASSERT_EQ(t.ReadMtext(l.list), 1);
        EXPECT_STREQ(t.handle, "2A");
        ids.insert(t.associationId);
        t.Release();
    }
    EXPECT_EQ(ids.size(), 3u);
    // Two slashes are the mark of the day/month/year part of a stamp.
    for (const std::string& id : ids)
        EXPECT_EQ(std::count(id.begin(), id.end(), '/'), 2) << id;
}

TEST_F(ZovovTextRecord, OverlongTextsAreCutAndTheUserTold) {
    // Static, so the hook can be a lambda without a capture.
    static std::string told;
    told.clear();
    host.err_message = [](const char* t) { told = t; };
    std::string longLayer(150, 'L');
    ListOwner l{buildList(0, "MTEXT", 8, longLayer.c_str(), 1, "a", LIST_END)};
    ASSERT_EQ(text.ReadMtext(l.list), 1);
    // The field holds 100 bytes, one of them for the terminator, so 99 of the 150 characters
    // remain.
    EXPECT_EQ(std::string(text.layer), std::string(99, 'L'));
    // Looks just for the limit in the message, which leaves its wording free.
    EXPECT_NE(told.find("99"), std::string::npos);
}

// The second read replaces the layer but adds its chunk to the first one. The first chunk is split
// twice on the way and must still have two paragraphs, not four.
TEST_F(ZovovTextRecord, ASecondMtextAddsItsChunksWithoutRepeatingParagraphs) {
    ListOwner a{buildList(0, "MTEXT", 8, "A", 1, "one\\Ptwo", LIST_END)};
    ListOwner b{buildList(0, "MTEXT", 8, "B", 1, "three", LIST_END)};
    ASSERT_EQ(text.ReadMtext(a.list), 1);
    ASSERT_EQ(text.ReadMtext(b.list), 1);
    EXPECT_STREQ(text.layer, "B");
    ASSERT_EQ(text.Lines()->Count(), 2);
    EXPECT_EQ(text.Lines()->First()->Count(), 2);
}

// A LINE is accepted here and its layer taken, while isMtext stays 0 because only the checked
// reading sets it.
TEST_F(ZovovTextRecord, EditReadingSkipsTheTypeTest) {
    ListOwner l{buildList(0, "LINE", 8, "X", LIST_END)};
    text.ReadMtextForEdit(l.list);
    EXPECT_STREQ(text.layer, "X");
    EXPECT_EQ(text.isMtext, 0);
}

// std::tm counts months from 0 and years from 1900, so 2 and 114 become 3 and 2014. Numbers are
// not padded with zeros, and a null time gives a fixed text.
TEST(ZovovAssociation, StampFormat) {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 114;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 2;
    char out[100];
    FormatTimeStamp(&t, out, sizeof out);
    EXPECT_STREQ(out, "5/3/2014 9:7:2");
    FormatTimeStamp(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "0/0/0 -1:-1:-1");
}

// Writes a block behind a LEADER and reads it back with the same id, values and reals. An empty id
// or an empty set of values still counts as a found block.
TEST(ZovovAssociation, BlocksOfEachVariantReadBack) {
    struct Case {
        std::initializer_list<short> values;
        std::initializer_list<double> reals;
        const char* id;
    } cases[] = {
        {{singleLeaderMarker}, {}, "5/3/2014 9:7:2"},
        {{roleLeader, 1, singleLeaderMarker}, {}, "1F"},
        {{roleRowLine, 1, singleLeaderMarker}, {}, ""},
        {{roleLeader, 1, 3, 1}, {2.5, 0.8}, "x-2"},
        {{roleRowLine, 4}, {}, "x"},
        {{}, {}, "x"},
    };
    for (const Case& c : cases) {
        ListOwner l{buildList(0, "LEADER", 8, "0", LIST_END)};
        // The list has two nodes, so this is its last one and the block is linked behind it.
        resbuf_16* tail = l.list->next;
        ASSERT_TRUE(AppendAssociationBlock(&tail, c.id, c.values, c.reals));
        // The tail has moved on to the closing brace, ready for further groups.
        EXPECT_EQ(tail->code, 1002);
        EXPECT_STREQ(tail->value.text, "}");
        AssociationData d = ReadAssociation(l.list);
        EXPECT_TRUE(d.found);
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.values, std::vector<short>(c.values));
        EXPECT_EQ(d.reals, std::vector<double>(c.reals));
        // The name lacks its last letter, so a match on the beginning of the name is not enough.
        EXPECT_FALSE(ReadAssociation(l.list, "VX_ASSOCDES").found);
    }
}

// The ACAD block in front carries the same group codes. Its "DSTYLE", 41 and 2.5 must not end up
// in the id, values or reals, and repeated zeros of the right block must be kept in order.
TEST(ZovovAssociation, ReaderTakesTheBlockAfterTheAcadOne) {
    ListOwner l{buildList(0, "LEADER", -3, "", 1001, "ACAD", 1000, "DSTYLE", 1002, "{", 1070, 41, 1040, 2.5,
                          1002, "}", 1001, "VX_ASSOCDESC", 1002, "{", 1000, "id", 1070, 0, 1070, 1, 1070, 2,
                          1070, 0, 1040, 1.0, 1040, 2.0, 1002, "}", LIST_END)};
    ASSERT_NE(l.list, nullptr);
    AssociationData d = ReadAssociation(l.list);
    EXPECT_EQ(d.id, "id");
    EXPECT_EQ(d.values, (std::vector<short>{0, 1, 2, 0}));
    EXPECT_EQ(d.reals, (std::vector<double>{1.0, 2.0}));
}

} // namespace zovovTextTest
} // namespace

} // namespace zovov
