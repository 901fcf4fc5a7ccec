/*
 * Checks the mapping from combo text or index to arrow block name, and the lookup of a block's
 * handle in both host modes. The mapping tests are plain calls on character buffers. The handle
 * tests put fakes into the global host table, so the same GetArrowBlockHandle call either walks a
 * list of block definitions or asks for a handle by name, depending on companionMode.
 */
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/resbuf.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zovov {
namespace {
namespace arrowheadsTest {

// "Vxline" is absent from the name table, so it reaches "_VXLINE2" through the same fallback as
// unknown or empty text.
TEST(ZovovArrowheads, NamesAndIndexesGiveBlockNames) {
    struct Case {
        const char* text;
        const char* block;
    } cases[] = {
        {"Uzavř. vyplněné", "."},
        {"Žádné", "_NONE"},
        {"Tečky malé", "_DOTSMALL"},
        {"oTEVřené 30", "_OPEN30"},
        {"Vxline", "_VXLINE2"},
        {"cokoli jiného", "_VXLINE2"},
        {"", "_VXLINE2"},
        // Only ASCII letters compare without case: Á is not á.
        {"INTEGRÁL", "_VXLINE2"},
        {"INTEGRáL", "_INTEGRAL"},
    };
    for (const Case& c : cases) {
        char name[100];
        std::strcpy(name, c.text);
        ArrowNameToBlockName(name);
        EXPECT_STREQ(name, c.block) << c.text;
    }
    char name[100] = "Stav. čárky";
    ArrowNameToBlockName(name);
    EXPECT_STREQ(name, "_ARCHTICK");
    // Every index 0-17 maps through its own combo text.
    for (int i = 0; i < 18; ++i) {
        char byName[100], byIndex[100];
        std::strcpy(byName, ArrowComboText(i));
        ArrowNameToBlockName(byName);
        double a[3] = {}, b[3] = {};
        ArrowIndexToBlockName(a, b, i, byIndex);
        EXPECT_STREQ(byName, byIndex) << i;
        // Twelve characters, as in "_CLOSEDBLANK", plus the terminator fill the 13 bytes a caller
        // must provide.
        EXPECT_LE(std::strlen(byIndex), 12u);
    }
}

// "_VXLINE1" results when "arrow right of text" and "text above arrow" agree. With the arrow at
// (5,0) and the text at (0,5) both hold; from (0,0) to (5,5) only the second does, giving
// "_VXLINE2". Equal coordinates make a comparison false, so a level leader to the right has two
// falses and gets "_VXLINE1".
TEST(ZovovArrowheads, VxlineFollowsTheLeaderDirection) {
    struct Case {
        double arrow[2];
        double text[2];
        const char* block;
    } cases[] = {
        {{0, 0}, {0, 5}, "_VXLINE2"}, // vertical, pointing up
        {{0, 5}, {0, 0}, "_VXLINE1"}, // vertical, pointing down
        {{5, 0}, {0, 5}, "_VXLINE1"}, // text up and to the left
        {{0, 0}, {5, 5}, "_VXLINE2"}, // text up and to the right
        {{5, 5}, {0, 0}, "_VXLINE2"}, // text down and to the left
        {{0, 5}, {5, 0}, "_VXLINE1"}, // text down and to the right
        {{0, 0}, {5, 0}, "_VXLINE1"}, // level, to the right
    };
    for (const Case& c : cases) {
        double a[3] = {c.arrow[0], c.arrow[1], 0}, b[3] = {c.text[0], c.text[1], 0};
        char name[100] = "unchanged";
        ArrowIndexToBlockName(a, b, 18, name);
        EXPECT_STREQ(name, c.block) << c.arrow[0] << "," << c.arrow[1];
    }
    double a[3] = {}, b[3] = {};
    char name[100] = "unchanged";
    ArrowIndexToBlockName(a, b, 19, name);
    ArrowIndexToBlockName(a, b, -1, name);
    EXPECT_STREQ(name, "unchanged");
}

std::vector<resbuf_16*> blockDefs;
size_t nextDef = 0;
// A nonzero argument rewinds to the first definition, and null after the last one ends the
// caller's walk. The lists stay owned by blockDefs.
resbuf_16* fakeBlkNext(int restart) {
    if (restart)
        nextDef = 0;
    return nextDef < blockDefs.size() ? blockDefs[nextDef++] : nullptr;
}
// An unknown block is told by an empty handle, not by the return value, which is true either way.
bool fakeBlockHandle(const char* name, char* handle) {
    std::strcpy(handle, std::strcmp(name, "_OPEN") == 0 ? "1A2" : "");
    return true;
}

class ZovovArrowBlockHandle : public ::testing::Test {
  protected:
    void SetUp() override {
        host = HostFunctions{};
        host.alt_blknext = fakeBlkNext;
        host.GetBlockHandle = fakeBlockHandle;
        // The companion's cursor hands a record with its entity name (-1) in front.
        resbuf_16* named = buildList(70, 0, LIST_END);
        // The node is built under another code, then relabelled -1 and chained in front of the
        // definition, so freeing this head frees both.
        named->code = -1;
        named->next = buildList(0, "BLOCK", 330, "1F", 2, "_DOT", LIST_END);
        blockDefs = {
            named,
            buildList(0, "TABLE", 330, "99", 2, "_OPEN", LIST_END),
            // No owner of its own: the previous one is still remembered.
            buildList(0, "BLOCK", 2, "_open", LIST_END),
        };
    }
    void TearDown() override {
        for (resbuf_16* d : blockDefs)
            freeResbufList(d);
        blockDefs.clear();
        host = HostFunctions{};
    }
    vxtest::TempRuntimeRoot root;
};

// "_OPEN" matches "_open" regardless of case and, as that block carries no 330, takes the 1F
// remembered from "_DOT". The 99 of the TABLE record is not remembered, because the walk skips
// that record before reading its owner.
TEST_F(ZovovArrowBlockHandle, CompanionWalksTheBlockDefinitions) {
    CZovovApp app;
    app.companionMode = true;
    struct Case {
        const char* block;
        bool result;
        const char* handle;
    } cases[] = {{"_DOT", true, "1F"},
                 {"_OPEN", true, "1F"},
                 {".", true, ""},
                 {"_NONE", false, ""},
                 {"_DOTSMALL", false, ""}};
    for (const Case& c : cases) {
        char handle[100] = "x";
        EXPECT_EQ(GetArrowBlockHandle(app, 7, c.block, handle), c.result) << c.block;
        EXPECT_STREQ(handle, c.handle) << c.block;
    }
    auto shown = plat::readMessageBoxRecords();
    // Only "_DOTSMALL" brings up a box; "_NONE" returns false before any lookup.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, plat::text::cp1250ToUtf8("Ve výkresu není definován blok _DOTSMALL."));
    EXPECT_EQ(shown[0].owner, 7u);
    EXPECT_EQ(shown[0].caption, "");
}

// "_DOT" is in the walkable list yet fails here: without companionMode only the by-name service is
// asked.
TEST_F(ZovovArrowBlockHandle, CadResidentHostAsksTheHost) {
    CZovovApp app;
    char handle[100];
    EXPECT_TRUE(GetArrowBlockHandle(app, 0, "_OPEN", handle));
    EXPECT_STREQ(handle, "1A2");
    EXPECT_FALSE(GetArrowBlockHandle(app, 0, "_DOT", handle));
    EXPECT_EQ(plat::readMessageBoxRecords().size(), 1u);
}

} // namespace arrowheadsTest
} // namespace

} // namespace zovov
