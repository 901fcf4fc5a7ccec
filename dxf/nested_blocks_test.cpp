/*
 * Builds small BLOCKS sections in memory, runs the text variant of the rebuild over them and
 * checks the resulting record order, points and flags. The line() helper makes entities with or
 * without a marker, Db wraps them into definitions, and outline() turns the section into
 * comparable text. Block names come from a process-wide counter, so expected names are computed
 * from a number drawn at the start of the test and not written as constants.
 */
#include "dxf/nested_blocks.h"

#include "dxf/dxf_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {
namespace nestedBlocksTest {

using dxftest::pt;

// A line in BLOCKS, with a marker of the given levels (number, has point) when any.
resbuf_16* line(sectionDxf* s, const char* layer, std::vector<std::pair<int, bool>> levels, double px = 0) {
    // The marker point has y 5, which no line end has, so a test can tell it from the fallback
    // point.
    auto a = pt(px, 0), b = pt(px + 1, 1), p = pt(px, 5);
    resbuf_16* r = s->buildList(0, "LINE", 100, "AcDbEntity", 8, layer, 10, a.data(), 11, b.data(), LIST_END);
    if (!levels.empty()) {
        resbuf_16** tail = listTail(&r);
        *tail = s->buildList(1001, "VX_NESTED_BLOCK", LIST_END);
        // All levels hang behind one 1001, in the order in which the rebuild consumes them.
        for (auto [number, withPoint] : levels) {
            tail = listTail(tail);
            *tail = withPoint ? s->buildList(1071, number, 1010, p.data(), LIST_END)
                              : s->buildList(1071, number, LIST_END);
        }
    }
    return r;
}

// The database has to be declared first: members are initialised in declaration order and both
// section pointers come from it.
struct Db {
    dxfDBase db;
    sectionDxf* blocks = db.section("BLOCKS", true);
    sectionDxf* tables = db.section("TABLES", true);
    // Without flags the BLOCK lacks group 70, which exercises the rebuild's default.
    void block(const char* name, const std::vector<resbuf_16*>& entities, bool withFlags = true) {
        auto base = pt(0, 0);
        resbuf_16* b = withFlags
                           ? blocks->buildList(0, "BLOCK", 8, "0", 2, name, 70, 0, 10, base.data(), LIST_END)
                           : blocks->buildList(0, "BLOCK", 8, "0", 2, name, 10, base.data(), LIST_END);
        blocks->append(b);
        for (resbuf_16* e : entities)
            blocks->append(e);
        blocks->append(blocks->buildList(0, "ENDBLK", 8, "0", LIST_END));
    }
    // "BLOCK name" / type lines of BLOCKS.
    std::vector<std::string> outline() {
        std::vector<std::string> out;
        for (int64_t i = 0; i < blocks->count(); ++i) {
            const resbuf_16* r = blocks->recordAt(i);
            std::string t = recordType(r);
            if (t == "BLOCK" || t == "INSERT")
                t += std::string(" ") + groupText(r, 2);
            out.push_back(t);
        }
        return out;
    }
};

// Tests for a 1001 of any application, which suffices because line() is the only source of
// extended data here.
bool marked(const resbuf_16* r) {
    for (; r; r = r->next)
        if (r->code == 1001)
            return true;
    return false;
}

TEST(NestedBlocks, MarkedGroupsBecomeNestedInsertsInOrder) {
    Db d;
    d.db.readVersion();
    std::string first = nextNestedBlockName();
    // The probe call used up a number itself, hence the + 1: if it returned ..._5, name(0) is
    // ..._6.
    unsigned n0 = std::stoul(first.substr(std::string("*U_NESTED_BLOCK_").size())) + 1;
    auto name = [&](unsigned k) { return "*U_NESTED_BLOCK_" + std::to_string(n0 + k); };
    d.block("Plain", {line(d.blocks, "0", {})});
    // The two members of group 7 are separated by group 8, so grouping has to go by number and not
    // by adjacency.
    d.block("Outer",
            {line(d.blocks, "A", {}), line(d.blocks, "B", {{7, true}}), line(d.blocks, "C", {{8, false}}, 3),
             line(d.blocks, "D", {{7, true}}), line(d.blocks, "E", {})},
            false);
    EXPECT_TRUE(tzbBlockRebuildLT_txt(&d.db).rebuild());
    EXPECT_EQ(d.outline(), (std::vector<std::string>{"BLOCK Plain", "LINE", "ENDBLK", // untouched, in place
                                                     "BLOCK " + name(0), "LINE", "LINE", "ENDBLK", // group 7
                                                     "BLOCK " + name(1), "LINE", "ENDBLK",         // group 8
                                                     "BLOCK Outer", "LINE", "LINE", "INSERT " + name(0),
                                                     "INSERT " + name(1), "ENDBLK"}));
    // Group 7's base point is its 1010; group 8 has none: the last point of its member.
    const resbuf_16* nested7 = d.blocks->recordAt(3);
    // Record 3 is the first behind the three records of Plain, which stay at 0 to 2.
    EXPECT_DOUBLE_EQ(findGroup(nested7, 10)->value.point[1], 5.0);
    EXPECT_EQ(findGroup(nested7, 70)->value.i32, 1);
    const resbuf_16* insert8 = d.blocks->recordAt(14);
    // Line C runs from x 3 to x 4, and its group 11 is read after its group 10.
    EXPECT_DOUBLE_EQ(findGroup(insert8, 10)->value.point[0], 4.0);
    EXPECT_EQ(findGroup(insert8, 62)->value.i32, 0);
    EXPECT_STREQ(groupText(insert8, 6), "BYBLOCK");
    EXPECT_EQ(findGroup(insert8, 370), nullptr);                    // not in the old format
    EXPECT_EQ(findGroup(d.blocks->recordAt(10), 70)->value.i32, 1); // no flags: 1
    for (int64_t i = 0; i < d.blocks->count(); ++i)
        EXPECT_FALSE(marked(d.blocks->recordAt(i))) << i;
    // The re-made Outer keeps its own name but has drawn a number too, so name(2) is used up.
    EXPECT_EQ(nextNestedBlockName(), name(3)); // two nested blocks and one re-made definition
}

TEST(NestedBlocks, DeeperLevelsAreRebuiltToo) {
    Db d;
    d.db.readVersion(); // the old format: no handles
    // Two levels: the entity goes into an inner block, which goes into a middle one.
    d.block("Deep", {line(d.blocks, "A", {{1, true}, {2, true}}), line(d.blocks, "B", {})});
    // The first regrouping moves A into a block inserted in Deep; A is still marked there, so that
    // block is regrouped as well and A ends up in a second one.
    EXPECT_TRUE(tzbBlockRebuildLT_txt(&d.db).rebuild());
    int inserts = 0;
    for (int64_t i = 0; i < d.blocks->count(); ++i) {
        EXPECT_FALSE(marked(d.blocks->recordAt(i))) << i;
        inserts += std::string(recordType(d.blocks->recordAt(i))) == "INSERT";
    }
    // One INSERT stands in Deep and one in the block it refers to.
    EXPECT_EQ(inserts, 2) << ::testing::PrintToString(d.outline());
}

} // namespace nestedBlocksTest
} // namespace
