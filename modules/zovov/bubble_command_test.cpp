// The bubble command's pick readers: which picked objects they take, which
// they refuse, and what they set in the bubble's record.

#include "modules/zovov/bubble_command.h"
#include "modules/zovov/bubble_entities.h"
#include "modules/zovov/zovov_app.h"

#include "dxf/resbuf.h"

#include <gtest/gtest.h>
#include <string>

namespace zovov {
namespace {

// Owns a built list and frees it at the end of the scope, also when a failed ASSERT leaves the
// test early.
struct List {
    resbuf_16* head;
    explicit List(resbuf_16* l) : head(l) {}
    ~List() { freeResbufList(head); }
};

// The arguments are pairs of group code and value, closed by LIST_END; the readers need the type
// (group 0) first, as they look for it only in the head node.
resbuf_16* point(const char* handle, double x, double y) {
    double p[3] = {x, y, 0};
    return buildList(0, "POINT", 5, handle, 8, "0", 10, p, LIST_END);
}
resbuf_16* line(const char* type, const char* handle, double x1, double y1, double x2, double y2) {
    double s[3] = {x1, y1, 0}, e[3] = {x2, y2, 0};
    return buildList(0, type, 5, handle, 10, s, 11, e, LIST_END);
}

// theApp() is shared by the tests, so each one sets the mode itself instead of relying on what ran
// before.
class BubblePicks : public ::testing::Test {
  protected:
    // The CAD-resident host: the association id is the handle itself.
    void SetUp() override { theApp().companionMode = false; }
};

TEST_F(BubblePicks, ReadersTakeTheirTypeAndRefuseOthers) {
    struct Case {
        const char* what;
        int (*reader)(BubbleData&, const resbuf_16*);
        resbuf_16* list;
        int result;
    };
    // The lists are built here and freed one by one in the loop below. "no type text" starts with
    // group 5, so its head node names no type; the empty list is a null head.
    Case cases[] = {
        {"point read as point", ReadPickedPoint, point("2A", 1, 2), 1},
        {"line read as point", ReadPickedPoint, line("LINE", "2B", 0, 0, 1, 1), 0},
        {"line read as leader", ReadPickedLine, line("LINE", "2B", 0, 0, 1, 1), 1},
        {"circle read as leader", ReadPickedLine, buildList(0, "CIRCLE", 5, "2C", LIST_END), 0},
        {"lower-case type", ReadPickedLine, line("line", "2B", 0, 0, 1, 1), 0},
        {"no type text", ReadFirstLine, buildList(5, "2D", LIST_END), 0},
        {"empty list", ReadSecondLine, nullptr, 0},
        // A handle that no drawing has (its field holds 99 characters).
        {"handle of 100", ReadPickedPoint, point(std::string(100, 'F').c_str(), 1, 2), 0},
        {"handle of 99", ReadPickedPoint, point(std::string(99, 'F').c_str(), 1, 2), 1},
    };
    for (Case& c : cases) {
        List l(c.list);
        // A fresh record for each case, so nothing read by one reader reaches the next.
        BubbleData b;
        EXPECT_EQ(c.reader(b, l.head), c.result) << c.what;
    }
}

TEST_F(BubblePicks, ReadersSetTheirPointsAndTheAssociation) {
    BubbleData b;
    {
        // The inner scope frees the list before the checks, so the record must hold copies and not
        // pointers into it.
        List p(point("2A", 1, 2));
        ASSERT_EQ(ReadPickedPoint(b, p.head), 1);
    }
    EXPECT_STREQ(b.handle, "2A");
    EXPECT_STREQ(b.associationId, "2A");
    // A picked point places the centre and both numbers alike.
    for (const double* q : {b.centre, b.number1, b.number2}) {
        EXPECT_EQ(q[0], 1);
        EXPECT_EQ(q[1], 2);
    }

    BubbleData leader;
    {
        List l(line("LINE", "3F", 1, 2, 5, 6));
        ASSERT_EQ(ReadPickedLine(leader, l.head), 1);
    }
    EXPECT_EQ(leader.leaderStart[0], 1);
    EXPECT_EQ(leader.leaderEnd[1], 6);
    // Both numbers stand at the leader's end (5, 6), not at its start (1, 2).
    EXPECT_EQ(leader.number1[0], 5);
    EXPECT_EQ(leader.number2[1], 6);
    EXPECT_STREQ(leader.associationId, "3F");
}

// The end of the first line is projected onto the second: (30, 20) lands on (30, 0), inside the
// segment, while (101, 5) would land 1 past its end and is refused.
TEST_F(BubblePicks, SecondLineTakesTheFootOfThePerpendicularOnlyOnTheSegment) {
    struct Case {
        double e1[2];
        int result;
        double foot[2];
    };
    // The second line runs from (0, 0) to (100, 0).
    const Case cases[] = {
        {{30, 20}, 1, {30, 0}},
        {{0, 20}, 1, {0, 0}},
        {{100.00005, 5}, 1, {100.00005, 0}}, // within 0.0001 of the end
        {{101, 5}, 0, {}},                   // beyond the end
        {{-1, 5}, 0, {}},                    // behind the start
    };
    for (const Case& c : cases) {
        BubbleData b;
        // The start (0, 50) plays no part, as ReadFirstLine keeps only the handle and the end.
        List first(line("LINE", "10", 0, 50, c.e1[0], c.e1[1]));
        List second(line("LINE", "11", 0, 0, 100, 0));
        // This must run before ReadSecondLine, which projects the end stored here.
        ASSERT_EQ(ReadFirstLine(b, first.head), 1);
        EXPECT_EQ(ReadSecondLine(b, second.head), c.result) << c.e1[0];
        // A refused line returns before the centre is placed, so there is no foot to compare.
        if (c.result) {
            // The foot is not clamped to the segment: for 100.00005 the centre keeps that x rather
            // than 100.
            EXPECT_NEAR(b.centre[0], c.foot[0], 1e-9);
            EXPECT_NEAR(b.centre[1], c.foot[1], 1e-9);
            EXPECT_EQ(b.centre[2], 0);
            EXPECT_EQ(b.number1[0], b.centre[0]);
        }
        // The first line's handle labels the bubble.
        EXPECT_STREQ(b.handle, "10");
        // Holds for refused cases as well, because the second line's points are stored before the
        // foot is tested.
        EXPECT_EQ(b.secondEnd[0], 100);
    }
}

} // namespace
} // namespace zovov
