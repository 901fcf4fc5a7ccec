/*
 * Checks the table and block functions of a section at two levels, one without handles and one
 * with them. Each test starts from a new database with an empty TABLES section, makes the table it
 * needs and adds records by the index it got back. The expected indexes follow from the insert
 * rules: a record goes right behind its TABLE record, and later records move up by one. The
 * branches on GetParam() hold what differs between the levels, mainly the handle and owner groups.
 */
#include "dxf/database.h"

#include "dxf/dxf_testing.h"

#include <gtest/gtest.h>

using namespace dxftest;

namespace {

// Walks the table in record order. A record without a name adds "", so the size is still the
// number of records.
std::vector<std::string> namesOf(sectionDxf* s, int64_t table) {
    std::vector<std::string> v;
    int64_t cursor = table;
    while (resbuf_16* r = s->nextTableRecord(&cursor))
        v.push_back(groupText(r, 2) ? groupText(r, 2) : "");
    return v;
}

struct Tables : testing::TestWithParam<int> {
    dxfDBase db;
    sectionDxf* t = nullptr;
    void SetUp() override {
        db.level = GetParam();
        // Set together with the level, so that the level below 1010 runs without handles, as the
        // tests expect.
        db.formatFlags = db.level < 1010 ? 1 : 0;
        t = db.section("TABLES", true);
    }
};

TEST_P(Tables, FindOrCreateTables) {
    EXPECT_EQ(t->findTable("LAYER", false), -1);
    EXPECT_EQ(t->findLayerTable(), -1);
    int64_t layer = t->findTable("LAYER", true);
    EXPECT_EQ(layer, 0);
    // The TABLE record and its ENDTAB.
    EXPECT_EQ(t->count(), 2);
    // Finds the table in other letters, so asking to create it adds no second one.
    EXPECT_EQ(t->findTable("layer", true), 0);
    EXPECT_EQ(t->findLayerTable(), 0);
    int64_t dim = t->findTable("DIMSTYLE", true);
    EXPECT_EQ(dim, 2);
    resbuf_16* table = t->recordAt(dim);
    bool handles = GetParam() > 1009;
    // DIMSTYLE is the exception: its table handle is in 105 and group 5 stays absent. Without
    // handles neither group exists.
    EXPECT_EQ(findGroup(table, 105) != nullptr, handles);
    EXPECT_EQ(findGroup(table, 5), nullptr);
    EXPECT_EQ(findGroup(t->recordAt(layer), 5) != nullptr, handles);
    EXPECT_EQ(groupText(t->recordAt(layer), 330) != nullptr, handles);
    int64_t cursor = layer;
    EXPECT_EQ(t->nextTableRecord(&cursor), nullptr); // empty table
    int64_t none = -1;
    EXPECT_EQ(t->nextTableRecord(&none), nullptr);
}

TEST_P(Tables, AppIdsGoRightBehindTheTable) {
    int64_t app = t->findTable("APPID", true);
    EXPECT_TRUE(t->makeAppId(app, "FIRST"));
    EXPECT_TRUE(t->makeAppId(app, "SECOND"));
    EXPECT_EQ(namesOf(t, app), (std::vector<std::string>{"SECOND", "FIRST"}));
    // Index 99 lies behind the last record. A bad index fails before anything is inserted.
    EXPECT_FALSE(t->makeAppId(99, "X"));
    EXPECT_FALSE(t->makeAppId(-1, "X"));
    resbuf_16* rec = t->recordAt(app + 1);
    if (GetParam() > 1009) {
        EXPECT_STREQ(groupText(rec, 330), groupText(t->recordAt(app), 5));
        EXPECT_NE(groupText(rec, 5), nullptr);
    } else {
        EXPECT_EQ(findGroup(rec, 5), nullptr);
        EXPECT_EQ(findGroup(rec, 330), nullptr);
    }
    // SECOND was inserted later and took app + 1, which moved FIRST to app + 2.
    EXPECT_EQ(t->findTableRecord(app, "first"), app + 2);
    EXPECT_EQ(t->findTableRecord(app, "APPID"), -1); // the TABLE record itself is not a record of it
    EXPECT_EQ(t->findTableRecord(app, nullptr), -1);
    int64_t cursor = app;
    EXPECT_EQ(t->findInTable(&cursor, 2, "first"), t->recordAt(app + 2));
}

TEST_P(Tables, LayerRecordsByLevel) {
    int64_t layer = t->findTable("LAYER", true);
    // Asks for plot flag 1 and mixed case on purpose: the record must still get 0. "Walls" is
    // added later and so ends up in front of it.
    ASSERT_TRUE(makeLayerRecord(t, layer, "Defpoints", 7, "Continuous", 1, -3));
    ASSERT_TRUE(makeLayerRecord(t, layer, "Walls", 1, "DASHED", 1, 25));
    EXPECT_FALSE(makeLayerRecord(t, layer, nullptr, 1, "C", 1, 0));
    EXPECT_FALSE(makeLayerRecord(t, layer, "A", 1, nullptr, 1, 0));
    resbuf_16* walls = t->recordAt(layer + 1);
    resbuf_16* defpoints = t->recordAt(layer + 2);
    EXPECT_EQ(findGroup(walls, 62)->value.i32, 1);
    EXPECT_STREQ(groupText(walls, 6), "DASHED");
    if (GetParam() > 1009) {
        EXPECT_EQ(findGroup(defpoints, 290)->value.i32, 0); // never plotted
        EXPECT_EQ(findGroup(walls, 290)->value.i32, 1);
        EXPECT_EQ(findGroup(walls, 370)->value.i32, 25);
        EXPECT_STREQ(groupText(walls, 390), "0");
    } else {
        for (int code : {290, 370, 390})
            EXPECT_EQ(findGroup(defpoints, code), nullptr);
    }
}

TEST_P(Tables, TextStylesAndLinetypes) {
    int64_t style = t->findTable("STYLE", true);
    EXPECT_EQ(t->makeTextStyle(style, "Standard", 0, 0, 1, 0, 2.5, "txt"), style + 1);
    // A new style goes behind Standard when Standard comes first.
    EXPECT_EQ(t->makeTextStyle(style, "Arial", 0, 0, 1, 0.2, 2.5, "arial.ttf"), style + 2);
    EXPECT_EQ(namesOf(t, style), (std::vector<std::string>{"Standard", "Arial"}));
    // Here 0 means failure; a real record can never have that index.
    EXPECT_EQ(t->makeTextStyle(77, "X", 0, 0, 1, 0, 2.5, "txt"), 0);
    EXPECT_DOUBLE_EQ(findGroup(t->recordAt(style + 2), 50)->value.real, 0.2);

    int64_t ltype = t->findTable("LTYPE", true);
    // The free buildList makes a list that belongs to the test. The linetype takes a copy, so the
    // test frees its own list at the end.
    resbuf_16* elements = buildList(72, 65, 73, 2, 40, 1.5, 49, 1.0, 49, -0.5, LIST_END);
    EXPECT_TRUE(t->makeLinetype(ltype, "DASHED", "Dashed __ __", elements));
    resbuf_16* lt = t->recordAt(ltype + 1);
    EXPECT_STREQ(groupText(lt, 3), "Dashed __ __");
    EXPECT_EQ(findGroup(lt, 73)->value.i32, 2);
    EXPECT_NE(findGroup(lt, 72), elements); // copied
    freeResbufList(elements);
}

TEST_P(Tables, BlockRecordsReplaceAndBlocksBeginAndEnd) {
    int64_t br = t->findTable("BLOCK_RECORD", true);
    char h1[20], h2[20];
    ASSERT_TRUE(t->makeBlockRecord(br, "Door", h1, sizeof h1));
    ASSERT_TRUE(t->makeBlockRecord(br, "DOOR", h2, sizeof h2));
    EXPECT_EQ(namesOf(t, br).size(), 1u); // replaced
    if (GetParam() > 1009) {
        // The second call removed the first record and took a new handle, so h1 no longer belongs
        // to any record in the table.
        EXPECT_STRNE(h1, h2);
        EXPECT_STREQ(groupText(t->recordAt(br + 1), 5), h2);
    } else {
        EXPECT_STREQ(h2, "");
    }

    sectionDxf* b = db.section("BLOCKS", true);
    // Without handles a null owner is accepted; with them beginBlock and endBlock refuse it, as
    // checked below.
    const char* owner = GetParam() > 1009 ? h2 : nullptr;
    // The literal is split because a hex escape takes all hex digits that follow, and the "e"
    // would become part of it.
    ASSERT_TRUE(b->beginBlock("DOOR",
                              "Dve\xF8"
                              "e",
                              owner, 1, 2, 0, 0));
    ASSERT_TRUE(b->endBlock(owner));
    EXPECT_EQ(b->findBlock("door"), 0);
    EXPECT_EQ(b->findBlock(nullptr), -1);
    EXPECT_EQ(b->findBlock("WINDOW"), -1);
    resbuf_16* blk = b->recordAt(0);
    EXPECT_EQ(findGroup(blk, 10)->value.point[1], 2.0);
    EXPECT_STREQ(groupText(blk, 4), "Dve\xF8"
                                    "e");
    if (GetParam() > 1009) {
        EXPECT_STREQ(groupText(blk, 330), h2);
        EXPECT_FALSE(b->beginBlock("X", nullptr, nullptr, 0, 0, 0, 0));
        EXPECT_FALSE(b->endBlock(nullptr));
    }
    EXPECT_FALSE(b->beginBlock(nullptr, nullptr, "1", 0, 0, 0, 0));
}

TEST_P(Tables, CompleteTextStylesAddsWhatEntitiesName) {
    sectionDxf* e = db.section("ENTITIES", true);
    e->append(e->buildList(0, "TEXT", 7, "Arial", 1, "a", LIST_END));
    // The same style in other letters must not give a second record.
    e->append(e->buildList(0, "MTEXT", 7, "ARIAL", LIST_END));
    e->append(e->buildList(0, "text", 7, "Ignored", LIST_END)); // types compare exactly
    e->append(e->buildList(0, "LINE", 1001, "A", 1000, "x", LIST_END));
    int64_t style = t->findTable("STYLE", true);
    // Already present with another font, to show that the pass leaves existing styles alone.
    t->makeTextStyle(style, "Standard", 0, 0, 1, 0, 2.5, "isocp.shx");
    db.completeTextStyles();
    style = t->findTable("STYLE", false);
    EXPECT_EQ(namesOf(t, style), (std::vector<std::string>{"Standard", "Arial"}));
    resbuf_16* arial = t->recordAt(t->findTableRecord(style, "Arial"));
    EXPECT_STREQ(groupText(arial, 3), "TXT");
    EXPECT_EQ(findGroup(arial, 42)->value.real, 2.5);
    EXPECT_STREQ(groupText(t->recordAt(t->findTableRecord(style, "Standard")), 3), "isocp.shx");
    // Looked up only after the pass: the APPID table was made behind the STYLE table at 3, and
    // inserting Arial at 2 moved it to 4.
    int64_t app = t->findTable("APPID", false);
    EXPECT_EQ(namesOf(t, app), (std::vector<std::string>{"A"}));
    db.completeTextStyles(); // a second pass adds nothing
    EXPECT_EQ(namesOf(t, t->findTable("STYLE", false)).size(), 2u);
}

// One value on each side of the limit 1009 that the code tests.
INSTANTIATE_TEST_SUITE_P(Levels, Tables, testing::Values(1009, 1015));

} // namespace
