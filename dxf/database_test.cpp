/*
 * Checks the in-memory database without touching the disk: each test builds sections and records,
 * or reads a short DXF text, then looks at the group codes and values left in the lists. Handles,
 * levels, HEADER variables, linetype scale, copies between databases and the move of arena storage
 * are covered. A list from a section's own buildList lives in that section's storage, while a list
 * from the free buildList or dxfDBase::buildlist is freed by the test. Several tests set
 * formatFlags to 1 so that no generated group 5 appears among the codes they compare.
 */
#include "dxf/database.h"

#include "dxf/dxf_testing.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dxftest;

namespace {

// A db at a level with handles and the sections an exchange uses.
struct HandleDb : testing::Test {
    // gtest makes a new fixture for each TEST_F, so the counter starts at 0x1E every time and the
    // first handle given out is 1f.
    dxfDBase db;
    void SetUp() override {
        ASSERT_EQ(readText(db, dxfFrom({{0, "SECTION"},
                                        {2, "HEADER"},
                                        {9, "$ACADVER"},
                                        {1, "AC1015"},
                                        {9, "$HANDSEED"},
                                        {5, "1E"},
                                        {0, "ENDSEC"},
                                        {0, "EOF"}})),
                  0);
    }
};

// Reduces a list to its group codes, so that one comparison checks both which groups are there and
// in what order. A null list gives an empty vector.
std::vector<int> codes(const resbuf_16* l) {
    std::vector<int> v;
    for (; l; l = l->next)
        v.push_back(l->code);
    return v;
}

TEST_F(HandleDb, HandlesComeFromTheSeedAndGoBackIntoIt) {
    EXPECT_EQ(db.level, 1015);
    EXPECT_FALSE(db.noHandles());
    EXPECT_EQ(db.handleCounter, 0x1Eu);
    // The counter is raised before it becomes text, so the seed 1E itself is not handed out: 0x1E
    // becomes 0x1F and the text is 1f.
    EXPECT_STREQ(db.nextHandle(), "1f");
    db.prepareForWrite();
    const resbuf_16* seed = db.section("HEADER", false)->getHeaderVar("$HANDSEED");
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->code, 5);
    // The seed stored for the file is one past the counter, 0x1F + 1 = 0x20.
    EXPECT_STREQ(seed->value.text, "20");
    EXPECT_EQ(db.handleCounter, 0x1Fu); // the counter itself is not changed
}

TEST_F(HandleDb, AppendGivesHandlesAndOwners) {
    sectionDxf* e = db.section("ENTITIES", true);
    resbuf_16* line = e->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", LIST_END);
    EXPECT_EQ(e->append(line), 0);
    // The new handle goes in as group 5 right behind group 0, ahead of the groups the caller gave.
    EXPECT_EQ(codes(line), (std::vector<int>{0, 5, 100, 8}));
    EXPECT_STREQ(line->next->value.text, "1f");

    resbuf_16* owned = e->buildList(0, "CIRCLE", 8, "0", 100, "AcDbEntity", LIST_END);
    EXPECT_TRUE(e->appendOwned("1A", owned));
    // The owner goes in as group 330 in front of the first group 100, here behind the 8, while the
    // handle still sits right behind group 0.
    EXPECT_EQ(codes(owned), (std::vector<int>{0, 5, 8, 330, 100}));
    resbuf_16* again = e->buildList(0, "ARC", 330, "old", LIST_END);
    EXPECT_TRUE(e->appendOwned("2B", again));
    // An owner already in the record does not win: the first group 330 now reads 2B instead of
    // old.
    EXPECT_STREQ(findGroup(again, 330)->value.text, "2B");
    // Where handles are in use, a null owner is refused and the record is not stored.
    EXPECT_FALSE(e->appendOwned(nullptr, e->buildList(0, "X", LIST_END)));
    EXPECT_FALSE(e->appendOwned("1", nullptr));
    // A null record gives 0, the same result as the first successful append above, so only count()
    // tells that nothing was added.
    EXPECT_EQ(e->append(nullptr), 0);
    // LINE, CIRCLE and ARC; the two refused calls and the null record left no entry.
    EXPECT_EQ(e->count(), 3);

    // ENDTAB records and CLASSES never get handles.
    sectionDxf* t = db.section("TABLES", true);
    resbuf_16* end = t->buildList(0, "ENDTAB", LIST_END);
    t->append(end);
    EXPECT_EQ(end->next, nullptr);
    sectionDxf* c = db.section("CLASSES", true);
    resbuf_16* cls = c->buildList(0, "CLASS", 1, "X", LIST_END);
    c->append(cls);
    EXPECT_EQ(findGroup(cls, 5), nullptr);
}

TEST(Database, OldLevelMakesNoHandles) {
    dxfDBase db;
    ASSERT_EQ(readText(db, dxfFrom({{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}})), 0);
    // The text has no $ACADVER, so reading it leaves level 1009 and sets the bit that turns
    // handles off.
    EXPECT_EQ(db.level, 1009);
    EXPECT_TRUE(db.noHandles());
    sectionDxf* e = db.section("ENTITIES", false);
    resbuf_16* line = e->buildList(0, "LINE", 100, "AcDbEntity", LIST_END);
    // The same null owner that is refused with handles is accepted here, since neither a group 5
    // nor a group 330 is added.
    EXPECT_TRUE(e->appendOwned(nullptr, line));
    EXPECT_EQ(codes(line), (std::vector<int>{0, 100}));
    db.prepareForWrite();
    // Without handles prepareForWrite stores no seed, although it does make the HEADER section.
    EXPECT_EQ(db.section("HEADER", false)->getHeaderVar("$HANDSEED"), nullptr);
    EXPECT_EQ(db.sectionAt(0), db.section("HEADER", false)); // made in front
}

// The level is the number after "AC"; one that overflows is no level.
TEST(Database, LevelFromTheVersionText) {
    struct Case {
        const char* version;
        int32_t level;
    };
    // ACxyz has no digits to read, and the two long numbers leave the int32 range upwards and
    // downwards. All three give level 0 while the read itself still succeeds.
    for (const Case& c : std::vector<Case>{
             {"AC1015", 1015}, {"AC1009", 1009}, {"ACxyz", 0}, {"AC99999999999", 0}, {"AC-99999999999", 0}}) {
        // A new database for each case, so that no level carries over from the one before.
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom({{0, "SECTION"},
                                        {2, "HEADER"},
                                        {9, "$ACADVER"},
                                        {1, c.version},
                                        {0, "ENDSEC"},
                                        {0, "EOF"}})),
                  0);
        EXPECT_EQ(db.level, c.level) << c.version;
    }
}

// The C-style list builder reads its values by the kinds of their codes.
TEST(Database, BuildlistReadsValuesByTheKindsOfTheirCodes) {
    double p[3] = {1, 2, 3};
    // The values pass through C varargs, so each must have the very type its code asks for: a
    // pointer to three doubles for 10, a double for 40, an int for 62 and an int64_t for 160. A
    // plain -7 behind 160 would be passed as an int and read with the wrong width. LIST_END stops
    // the reading.
    resbuf_16* v = dxfDBase::buildlist(0, "CIRCLE", 10, p, 40, 2.5, 62, 3, 160, int64_t{-7}, LIST_END);
    EXPECT_EQ(codes(v), (std::vector<int>{0, 10, 40, 62, 160}));
    EXPECT_EQ(findGroup(v, 40)->value.real, 2.5);
    EXPECT_EQ(findGroup(v, 160)->value.i64, -7);
    freeResbufList(v);
}

TEST(Database, SectionNamesCompareExactly) {
    dxfDBase db;
    sectionDxf* e = db.section("ENTITIES", true);
    EXPECT_EQ(db.section("ENTITIES", false), e);
    EXPECT_EQ(db.section("entities", false), nullptr);
    // Even with create set, a null name makes no section.
    EXPECT_EQ(db.section(nullptr, true), nullptr);
    EXPECT_TRUE(e->isArena());
}

TEST(Database, HeaderVariablesAreSetAndReplaced) {
    dxfDBase db;
    sectionDxf* h = db.section("HEADER", true);
    // setHeaderVar stores a copy, so v and w stay with the test and are freed below.
    resbuf_16* v = buildList(70, 4, LIST_END);
    h->setHeaderVar("$INSUNITS", v);
    // The lookup ignores case, unlike that of section names, and returns the node with the value,
    // not the group 9 node with the name.
    EXPECT_EQ(h->getHeaderVar("$insunits")->value.i32, 4);
    resbuf_16* w = buildList(70, 6, LIST_END);
    h->setHeaderVar("$INSUNITS", w);
    // Setting a variable a second time replaces its value and adds no second record.
    EXPECT_EQ(h->count(), 1);
    EXPECT_EQ(h->getHeaderVar("$INSUNITS")->value.i32, 6);
    EXPECT_EQ(h->getHeaderVar("$NONE"), nullptr);
    freeResbufList(v);
    freeResbufList(w);

    // Heap-mode sections free the values they replace (the sanitizer checks it).
    sectionDxf heap(&db, "HEADER", nullptr);
    resbuf_16* x = buildList(1, "a", LIST_END);
    heap.setHeaderVar("$A", x);
    // The second call makes the section free its first copy, and its destructor frees the second.
    // x itself belongs to the test throughout.
    heap.setHeaderVar("$A", x);
    freeResbufList(x);
}

TEST(Database, RecordsRemoveInsertAndNames) {
    dxfDBase db;
    db.level = 1015;
    sectionDxf* s = db.section("ENTITIES", true);
    for (const char* h : {"A", "B", "C"})
        s->append(s->buildList(0, "LINE", 5, h, LIST_END));
    // Pushed straight into the array, because append would give it a handle and the naming step
    // below needs a record without one.
    s->records.push(s->buildList(0, "NOHANDLE", LIST_END));
    // With free false the record leaves the array but can still be read through the returned
    // pointer.
    resbuf_16* b = s->removeAt(1, false);
    EXPECT_STREQ(findGroup(b, 5)->value.text, "B");
    EXPECT_EQ(s->count(), 3);
    // An index outside the array, on either side, gives null and removes nothing.
    EXPECT_EQ(s->removeAt(7, false), nullptr);
    EXPECT_EQ(s->removeAt(-1, true), nullptr);

    sectionDxf* other = db.section("OTHER", true);
    other->append(other->buildList(0, "P", 5, "10", LIST_END));
    other->append(other->buildList(0, "Q", 5, "11", LIST_END));
    s->insertCopiesAtFront(other);
    // Three records were left and two copies came in. The copies keep their own order, P before Q,
    // in front of the old records.
    ASSERT_EQ(s->count(), 5);
    EXPECT_STREQ(recordType(s->recordAt(0)), "P");
    EXPECT_STREQ(recordType(s->recordAt(1)), "Q");
    EXPECT_STREQ(recordType(s->recordAt(2)), "LINE");

    s->assignEntityNames();
    // The entity name becomes a new first node with code -1, so the array entry now points to that
    // node and not to the group 0. Its handle is the text of group 5 read as hexadecimal: "10"
    // gives 0x10.
    EXPECT_EQ(s->recordAt(0)->code, -1);
    EXPECT_EQ(s->recordAt(0)->value.ename.handle, 0x10u);
    EXPECT_EQ(s->recordAt(0)->value.ename.db, &db);
    EXPECT_EQ(s->recordAt(4)->code, 0); // no handle, no name
    s->removeAll();
    EXPECT_EQ(s->count(), 0);
}

TEST(Database, LinetypeScale) {
    dxfDBase db;
    db.formatFlags = 1; // no handles in the way
    sectionDxf* e = db.section("ENTITIES", true);
    resbuf_16* withScale = e->buildList(0, "LINE", 100, "AcDbEntity", 48, 1.5, LIST_END);
    resbuf_16* without =
        e->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", 370, 25, 100, "AcDbLine", LIST_END);
    resbuf_16* bare = e->buildList(0, "SEQEND", 8, "0", LIST_END);
    for (auto* r : {withScale, without, bare})
        e->append(r);
    std::string before = dump(db);
    // A factor of 1 must leave the records exactly as they were, with no group 48 added.
    db.scaleLtScale(1.0);
    EXPECT_EQ(dump(db), before);
    db.scaleLtScale(2.0);
    // A scale already present is multiplied: 1.5 * 2.0 = 3.0.
    EXPECT_EQ(findGroup(withScale, 48)->value.real, 3.0);
    // A missing scale counts as 1, so 2.0 is added. It goes at the end of the AcDbEntity part, in
    // front of the second group 100.
    EXPECT_EQ(codes(without), (std::vector<int>{0, 100, 8, 370, 48, 100}));
    EXPECT_EQ(findGroup(without, 48)->value.real, 2.0);
    // A record without a group 100 gets no scale.
    EXPECT_EQ(codes(bare), (std::vector<int>{0, 8}));
}

TEST(Database, CopyFromReplacesSectionsItHasAndKeepsOthers) {
    dxfDBase src, dst;
    src.level = 1015;
    src.handleCounter = 0x40;
    sectionDxf* se = src.section("ENTITIES", true);
    se->records.push(se->buildList(0, "LINE", 5, "3F", LIST_END));
    // Pushed directly, since append would give it a handle at once.
    se->records.push(se->buildList(0, "CIRCLE", LIST_END)); // no handle yet
    dst.level = 1015;
    sectionDxf* de = dst.section("ENTITIES", true);
    de->append(de->buildList(0, "OLD", LIST_END));
    sectionDxf* objects = dst.section("OBJECTS", true);
    objects->append(objects->buildList(0, "DICTIONARY", LIST_END));

    dst.copyFrom(&src);
    ASSERT_EQ(de->count(), 2);
    EXPECT_STREQ(recordType(de->recordAt(0)), "LINE");
    // The counter has to arrive before the records are appended: 0x40 then gives 41, past the 3F
    // in use. Counting on from the target's own low counter could in time repeat a handle of the
    // source.
    EXPECT_STREQ(groupText(de->recordAt(1), 5), "41"); // from the copied counter
    EXPECT_EQ(dst.section("OBJECTS", false)->count(), 1);
    EXPECT_EQ(dst.level, 1015);
    // The source keeps its own records, so either database can go first.
    EXPECT_NE(de->recordAt(0), se->recordAt(0)); // copies
}

TEST(Database, PrepareForWriteCleansObjectsAndOldBlocks) {
    for (int level : {1014, 1015}) {
        dxfDBase db;
        db.level = level;
        db.formatFlags = 1; // keep handles out of the comparison
        sectionDxf* b = db.section("BLOCKS", true);
        b->append(b->buildList(0, "BLOCK", LIST_END));
        b->append(b->buildList(0, "wipeout", LIST_END));
        b->append(b->buildList(0, "ENDBLK", LIST_END));
        sectionDxf* o = db.section("OBJECTS", true);
        resbuf_16* reactor = o->buildList(0, "IMAGEDEF_REACTOR", 330, "A1", 100, "X", 330, "B2", LIST_END);
        resbuf_16* sort = o->buildList(0, "SORTENTSTABLE", 100, "AcDbSortentsTable", 330, "1", 331, "2", 5,
                                       "3", 331, "4", 5, "5", LIST_END);
        o->append(reactor);
        o->append(sort);
        db.prepareForWrite();
        // At level 1014 the wipeout is dropped and three records become two; at 1015 it stays. The
        // type is recognised although its text is in lower case.
        EXPECT_EQ(b->count(), level == 1014 ? 2 : 3) << level;
        EXPECT_STREQ(reactor->next->value.text, "0");
        // The search starts behind the first group 330, so this checks the second one.
        EXPECT_STREQ(findGroup(reactor->next->next, 330)->value.text, "0");
        // Of the two pairs 331 and 5 only a single 331 is left: seven groups become four.
        EXPECT_EQ(codes(sort), (std::vector<int>{0, 100, 330, 331}));
    }
}

// Records handed from one section to another with their storage, as the CAD
// inserts a file's entities: they must outlive the section they were read
// into, and what either section allocates afterwards must not disturb them.
TEST(Database, TakenStorageOutlivesTheSectionItCameFrom) {
    struct Case {
        const char* what;
        bool targetHasBlocks, sourceHasBlocks, bigText;
    };
    // The rows vary which side has blocks when the two are joined, since an empty side is an edge
    // case of its own.
    const Case cases[] = {
        {"both with blocks", true, true, false},
        {"target without a block yet", false, true, false},
        {"source without a block", true, false, false},
        {"a text larger than a block", true, true, true},
    };
    // Longer than a whole block, so it cannot share an ordinary one with other records.
    const std::string big(dxfArena::blockSize + 100, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dxfDBase drawing;
        drawing.formatFlags = 1;
        sectionDxf* into = drawing.section("ENTITIES", true);
        if (c.targetHasBlocks)
            into->append(into->buildList(0, "LINE", 8, "Steny", LIST_END));
        std::vector<resbuf_16*> moved;
        {
            dxfDBase file;
            file.formatFlags = 1;
            sectionDxf* from = file.section("ENTITIES", true);
            // Enough records to fill several blocks.
            for (int i = 0; c.sourceHasBlocks && i < 20000; ++i)
                from->append(from->buildList(0, "TEXT", 8, "Texty", 1, std::to_string(i).c_str(), LIST_END));
            if (c.bigText)
                from->append(from->buildList(0, "MTEXT", 1, big.c_str(), LIST_END));
            // Only the storage moves here. The record pointers stay in `from` and are collected
            // next, while that section still exists.
            ASSERT_TRUE(into->takeStorage(from));
            for (int64_t i = 0; i < from->count(); ++i)
                moved.push_back(from->recordAt(i));
            // What the emptied section makes now is its own again.
            from->append(from->buildList(0, "POINT", 8, "0", LIST_END));
        }
        // Storage given back since is taken by others; the moved records stay.
        dxfDBase later;
        // These records write over blocks that were given back. A moved record still lying in one
        // of them would show ARC or Osy in the checks below.
        sectionDxf* other = later.section("ENTITIES", true);
        for (int i = 0; i < 20000; ++i)
            other->append(other->buildList(0, "ARC", 8, "Osy", LIST_END));
        for (resbuf_16* r : moved) {
            // No copy is needed, because the blocks now belong to `into`. The new LINE after each
            // one checks that fresh allocations do not land on moved records.
            into->append(r);
            into->append(into->buildList(0, "LINE", 8, "Steny", LIST_END));
        }
        int64_t texts = 0;
        for (int64_t i = 0; i < into->count(); ++i) {
            resbuf_16* r = into->recordAt(i);
            ASSERT_NE(recordType(r), nullptr);
            if (std::strcmp(recordType(r), "TEXT") == 0) {
                // The texts were numbered from 0 as they were made, so the running count also
                // proves that the order is kept.
                EXPECT_STREQ(groupText(r, 1), std::to_string(texts).c_str());
                EXPECT_STREQ(groupText(r, 8), "Texty");
                ++texts;
            } else if (std::strcmp(recordType(r), "MTEXT") == 0) {
                EXPECT_EQ(groupText(r, 1), big);
            } else {
                // The POINT would fail here, but it was made after the pointers were collected and
                // went away with `file`.
                EXPECT_STREQ(recordType(r), "LINE");
                EXPECT_STREQ(groupText(r, 8), "Steny");
            }
        }
        EXPECT_EQ(texts, c.sourceHasBlocks ? 20000 : 0);
    }
}

TEST(Database, TakeStorageRefusesHeapSections) {
    dxfDBase db;
    db.formatFlags = 1;
    sectionDxf* arena = db.section("ENTITIES", true);
    // A null arena means heap mode. This section is not in db's list, and being declared later it
    // is destroyed before the db it points to.
    sectionDxf heap(&db, "BLOCKS", nullptr);
    resbuf_16* kept = heap.buildList(0, "LINE", 8, "0", LIST_END);
    heap.append(kept);
    arena->append(arena->buildList(0, "ARC", LIST_END));
    EXPECT_FALSE(arena->takeStorage(&heap)); // heap lists have no blocks to move
    EXPECT_FALSE(heap.takeStorage(arena));
    // A section cannot take its own storage.
    EXPECT_FALSE(arena->takeStorage(arena));
    EXPECT_FALSE(arena->takeStorage(nullptr));
    EXPECT_TRUE(heap.isArena() == false && arena->isArena());
    EXPECT_STREQ(recordType(arena->recordAt(0)), "ARC"); // nothing moved
    EXPECT_EQ(heap.recordAt(0), kept);                   // freed by its own section (the sanitizer checks it)
}

} // namespace
