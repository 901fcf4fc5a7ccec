#include "common/resbuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::vector<std::string> seenErrors;
void recordError(const char* text, const char* caption) {
    seenErrors.push_back(std::string(caption) + ": " + text);
}

struct ErrorHook {
    BuildErrorHook old;
    ErrorHook() : old(setBuildErrorHook(recordError)) { seenErrors.clear(); }
    ~ErrorHook() { setBuildErrorHook(old); }
};

std::vector<int> codes(const resbuf_16* l) {
    std::vector<int> v;
    for (; l; l = l->next)
        v.push_back(l->code);
    return v;
}

} // namespace

TEST(GroupType, TableOfCodes) {
    struct Case {
        int code;
        uint32_t word;
    } cases[] = {
        {-5, 0x00100},   {-3, 0x00100},   {-2, 0x00910},   {-1, 0x00910},   {0, 0x00100},    {4, 0x00100},
        {5, 0x10100},    {9, 0x00100},    {10, 0x00608},   {19, 0x00608},   {20, 0x00708},   {49, 0x00708},
        {50, 0x20708},   {58, 0x20708},   {59, 0x00708},   {60, 0x00302},   {79, 0x00302},   {80, 0x00608},
        {90, 0x00204},   {100, 0x00100},  {103, 0x00608},  {105, 0x00100},  {150, 0x00608},  {160, 0x00A08},
        {170, 0x00302},  {210, 0x00608},  {220, 0x00708},  {240, 0x00608},  {270, 0x00402},  {290, 0x00802},
        {300, 0x00100},  {310, 0x00500},  {320, 0x10100},  {369, 0x10100},  {370, 0x00402},  {390, 0x00100},
        {400, 0x00302},  {420, 0x00204},  {440, 0x00204},  {460, 0x00708},  {480, 0x00608},  {999, 0x00100},
        {1004, 0x00500}, {1005, 0x00100}, {1010, 0x00608}, {1040, 0x00708}, {1070, 0x00302}, {1071, 0x00204},
        {1072, 0x00608}, {5000, 0x00608}, {5001, 0x00708}, {5002, 0x00608}, {5003, 0x00302}, {5004, 0x20708},
        {5005, 0x00100}, {5006, 0x00910}, {5008, 0x00608}, {5009, 0x00608}, {5010, 0x00204}, {5023, 0x00608},
        {5024, 0},       {-6, 0},         {-8, 0},         {-9, 0},         {32767, 0},      {-32768, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(dxfGroupType(c.code), c.word) << "code " << c.code;
}

TEST(BuildList, PairsSkipsSplicesAndStores) {
    ErrorHook hook;
    // A text pointer of all ones skips its pair.
    resbuf_16* a = buildList(1, reinterpret_cast<const char*>(~uintptr_t{0}), 8, "0", LIST_END);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(codes(a), (std::vector<int>{8}));
    EXPECT_STREQ(a->value.text, "0");

    resbuf_16* b = buildList(0, "LINE", LIST_SPLICE, a, 62, 1, LIST_END);
    EXPECT_EQ(codes(b), (std::vector<int>{0, 8, 62}));
    EXPECT_EQ(b->next, a); // spliced, not copied
    EXPECT_EQ(findGroup(b, 62)->value.i32, 1);

    double p[3] = {1.5, -2, 3};
    resbuf_16* c = buildList(70, -1, 10, p, 40, 2, 160, int64_t{5000000000}, 290, 1, 5006, 0x1fULL,
                             static_cast<dxfDBase*>(nullptr), 1, nullptr, LIST_SPLICE, nullptr, LIST_END);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(codes(c), (std::vector<int>{70, 10, 40, 160, 290, 5006, 1}));
    EXPECT_EQ(c->value.i32, -1); // sign-extended
    EXPECT_EQ(findGroup(c, 10)->value.point[1], -2.0);
    EXPECT_EQ(findGroup(c, 40)->value.real, 2.0); // an integer given for a real is converted
    EXPECT_EQ(findGroup(c, 160)->value.i64, 5000000000);
    EXPECT_EQ(findGroup(c, 5006)->value.ename.handle, 0x1fu);
    EXPECT_STREQ(findGroup(c, 1)->value.text, ""); // a null text gives an empty text
    EXPECT_TRUE(seenErrors.empty());
    freeResbufList(b);
    freeResbufList(c);

    EXPECT_EQ(buildList(LIST_END), nullptr);
}

TEST(BuildList, RefusesBinaryUnknownAndMistypedValues) {
    ErrorHook hook;
    unsigned char bytes[2] = {1, 2};
    EXPECT_EQ(buildList(0, "LINE", 310, bytes, LIST_END), nullptr);
    EXPECT_EQ(buildList(0, "LINE", 6000, 1, LIST_END), nullptr);
    EXPECT_EQ(buildList(0, "LINE", 62, "red", LIST_END), nullptr); // text for an integer
    EXPECT_EQ(buildList(0, "LINE", 8, "0"), nullptr);              // no LIST_END
    ASSERT_EQ(seenErrors.size(), 4u);
    EXPECT_EQ(seenErrors[0], "error: dxfDBase::buildlist invalid");
}

TEST(BuildList, ArenaVariantAllocatesFromTheArena) {
    ErrorHook hook;
    DxfArenaHead arena = arenaNoBlock;
    resbuf_16* l = buildListArena(&arena, 0, "TEXT", 1,
                                  "\xC8"
                                  "esk\xFD",
                                  LIST_END);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(arena, arenaNoBlock);
    EXPECT_EQ(dxfArena::alloc(10, nullptr), nullptr);
    EXPECT_EQ(buildListArena(&arena, 0, "X", 310, nullptr, LIST_END), nullptr); // nothing freed, no crash
    dxfArena::freeAll(arena);
}

// A build that fails after it spliced in a list of the caller's frees only
// the nodes it made: the caller's list comes back whole and ends where it
// ended, whether it lives on the heap or in an arena, and whichever kind of
// build took it in.
TEST(BuildList, AFailedBuildLeavesSplicedListsToTheirOwner) {
    ErrorHook hook;
    for (bool ownerInArena : {false, true}) {
        for (bool buildInArena : {false, true}) {
            SCOPED_TRACE(std::string(ownerInArena ? "arena" : "heap") + " list in a " +
                         (buildInArena ? "arena" : "heap") + " build");
            DxfArenaHead ownerArena = ownerInArena ? arenaNoBlock : nullptr;
            DxfArenaHead buildArena = buildInArena ? arenaNoBlock : nullptr;
            resbuf_16* mine = buildListArena(&ownerArena, 8, "0", 62, 1, LIST_END);
            resbuf_16* more = buildListArena(&ownerArena, 6, "DASHED", LIST_END);
            ASSERT_NE(mine, nullptr);
            // Made nodes before, between and after the two splices, then a code that fails.
            EXPECT_EQ(buildListArena(&buildArena, 0, "LINE", LIST_SPLICE, mine, 10,
                                     std::vector<double>(3).data(), LIST_SPLICE, more, 40, 1.5, 6000, 1,
                                     LIST_END),
                      nullptr);
            EXPECT_EQ(codes(mine), (std::vector<int>{8, 62}));
            EXPECT_STREQ(mine->value.text, "0");
            EXPECT_EQ(codes(more), (std::vector<int>{6}));
            EXPECT_STREQ(more->value.text, "DASHED");
            if (!ownerInArena) {
                freeResbufList(mine);
                freeResbufList(more);
            }
            dxfArena::freeAll(ownerArena);
            dxfArena::freeAll(buildArena);
        }
    }
    EXPECT_EQ(seenErrors.size(), 4u);
}

TEST(CopyList, DeepCopiesStopAtUnknownCodes) {
    unsigned char bytes[3] = {0xde, 0xad, 0x00};
    double p[3] = {1, 2, 3};
    resbuf_16* src = buildList(0, "LINE", 10, p, 62, -3, LIST_END);
    resbuf_16* bin = newNode(310, nullptr);
    bin->value.bin.count = 3;
    bin->value.bin.bytes = dupBytes(bytes, 3);
    resbuf_16* unknown = newNode(6000, nullptr);
    resbuf_16* after = buildList(8, "L", LIST_END);
    *listTail(&src) = bin;
    bin->next = unknown;
    unknown->next = after;

    resbuf_16* c = copyResbufList(src);
    EXPECT_EQ(codes(c), (std::vector<int>{0, 10, 62, 310}));
    EXPECT_NE(c->value.text, src->value.text);
    EXPECT_STREQ(c->value.text, "LINE");
    EXPECT_EQ(findGroup(c, 10)->value.point[2], 3.0);
    EXPECT_EQ(findGroup(c, 62)->value.i16, -3);
    EXPECT_EQ(findGroup(c, 62)->value.raw[2], 0); // copies keep two bytes of an int16
    EXPECT_EQ(std::memcmp(findGroup(c, 310)->value.bin.bytes, bytes, 3), 0);
    EXPECT_EQ(copyResbufList(unknown), nullptr);

    DxfArenaHead arena = arenaNoBlock;
    resbuf_16* a = copyResbufListArena(src, &arena);
    EXPECT_EQ(codes(a), codes(c));
    dxfArena::freeAll(arena);

    unknown->next = nullptr;
    freeResbufList(after);
    freeResbufList(src);
    freeResbufList(c);
}

TEST(CopyList, WideAndNarrowCopiesConvertTexts) {
    resbuf_16* src = buildList(0, "TEXT", 1, "\\U+0041BC", 8, "\xE8\xE1st", 3, "x\\U+00b2", 62, 1, LIST_END);
    resbuf_16* w = listToWide(src);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(findGroup(w, 1)->value.wtext), u"ABC");
    EXPECT_EQ(std::u16string(findGroup(w, 8)->value.wtext), u"\u010D\u00E1st");
    EXPECT_EQ(std::u16string(findGroup(w, 3)->value.wtext), u"x\u00B2");
    EXPECT_EQ(findGroup(w, 62)->value.i32, 1);
    resbuf_16* n = listToNarrow(w);
    EXPECT_STREQ(findGroup(n, 1)->value.text, "ABC");
    EXPECT_STREQ(findGroup(n, 8)->value.text, "\xE8\xE1st");
    EXPECT_STREQ(findGroup(n, 3)->value.text, "x\\U+00b2");
    freeResbufList(src);
    freeResbufList(w); // wide texts are released the same way
    freeResbufList(n);
}

TEST(ListHelpers, FindTailInsertAndHex) {
    resbuf_16* n = buildList(0, "A", 8, "s", LIST_END);
    resbuf_16* two = buildList(62, 1, 6, "x", LIST_END);
    resbuf_16* s = n->next;
    EXPECT_EQ(insertListAfter(n, two), n);
    EXPECT_EQ(codes(n), (std::vector<int>{0, 62, 6, 8}));
    EXPECT_EQ(n->next->next->next, s);
    EXPECT_EQ(insertListAfter(nullptr, nullptr), nullptr);
    EXPECT_EQ(findGroup(n, 6)->code, 6);
    EXPECT_EQ(findGroup(n, 7), nullptr);
    EXPECT_EQ(findGroup(static_cast<resbuf_16*>(nullptr), 0), nullptr);
    EXPECT_EQ(*listTail(&n), nullptr);
    EXPECT_EQ(listTail(&n), &s->next);
    resbuf_16* empty = nullptr;
    EXPECT_EQ(listTail(&empty), &empty);
    freeResbufList(n);

    struct {
        const char* text;
        uint32_t value;
    } hex[] = {{"1f", 0x1f}, {"1F", 0x1f}, {"ABCdef12", 0xabcdef12}, {"12zz", 0x12}, {"", 0},
               {nullptr, 0}, {"g1", 0}};
    for (auto& h : hex)
        EXPECT_EQ(hexToUInt(h.text), h.value) << (h.text ? h.text : "(null)");

    char* t = dupText(nullptr);
    EXPECT_STREQ(t, "");
    freeIfSet(t);
    freeIfSet(nullptr);
    EXPECT_EQ(dupBytes(nullptr, 4), nullptr);
    char16_t* w = dupWideText(nullptr);
    EXPECT_EQ(w[0], 0);
    freeIfSet(w);
}

TEST(Arena, BlocksFillAndLargeRequestsGetTheirOwn) {
    DxfArenaHead head = arenaNoBlock;
    std::vector<unsigned char*> ps;
    // Enough small requests for several blocks; all must stay readable.
    for (int i = 0; i < 30000; ++i) {
        auto* p = static_cast<unsigned char*>(dxfArena::alloc(17, &head));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, 17);
        ps.push_back(p);
    }
    auto* big = static_cast<unsigned char*>(dxfArena::alloc(300000, &head));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 300000);
    void* small = dxfArena::alloc(8, &head);
    EXPECT_NE(small, nullptr);
    for (int i = 0; i < 30000; i += 997)
        EXPECT_EQ(ps[i][16], i & 0xFF);
    auto* node = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), &head));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 8, 0u);
    dxfArena::freeAll(head);
    dxfArena::freeAll(arenaNoBlock);
    dxfArena::freeAll(nullptr);
}

namespace {
size_t residentBytesNow() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}
} // namespace

// What a reader makes ready is taken without a page fault for every 4 KB, to
// its end, whichever slab the blocks come from first. (A suite of its own: a
// process whose pool has not served before.)
TEST(ArenaReady, IsTakenWithoutAFaultForEveryPage) {
    constexpr size_t mb = size_t{1} << 20;
    dxfArena::prepare(10 * mb);
    struct rusage r0 {};
    getrusage(RUSAGE_SELF, &r0);
    DxfArenaHead head = arenaNoBlock;
    for (size_t taken = 0; taken < 10 * mb; taken += sizeof(resbuf_16)) {
        auto* n = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), &head));
        ASSERT_NE(n, nullptr);
        std::memset(n, 1, sizeof *n);
    }
    struct rusage r1 {};
    getrusage(RUSAGE_SELF, &r1);
    // 2,560 pages of 4 KB; a sanitizer's shadow of them takes a few hundred.
    EXPECT_LT(r1.ru_minflt - r0.ru_minflt, 1024);
    dxfArena::freeAll(head);
}

// A read reserves more than it takes. When its database goes, the slabs it
// only reserved must not push the memory it did take out of the pool: the
// next read in the process would meet fresh pages again.
TEST(ArenaReady, WhatAReadTookStaysForTheNext) {
    constexpr size_t mb = size_t{1} << 20;
    dxfArena::prepare(160 * mb);
    DxfArenaHead head = arenaNoBlock;
    for (size_t taken = 0; taken < 80 * mb; taken += sizeof(resbuf_16)) {
        auto* n = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), &head));
        ASSERT_NE(n, nullptr);
        std::memset(n, 1, sizeof *n);
    }
    const size_t held = residentBytesNow();
    dxfArena::freeAll(head);
    EXPECT_GT(residentBytesNow() + 4 * mb, held);
}

// A reader makes ready more than most drawings take: what it never reaches
// must not become memory of the process.
TEST(Arena, MemoryMadeReadyIsTakenOnlyAsTheReadReachesIt) {
    constexpr size_t mb = size_t{1} << 20;
    const size_t before = residentBytesNow();
    ASSERT_GT(before, 0u);
    dxfArena::prepare(96 * mb);
    const size_t prepared = residentBytesNow();
    EXPECT_LT(prepared, before + 4 * mb);

    DxfArenaHead head = arenaNoBlock;
    size_t taken = 0;
    while (taken < 8 * mb) {
        auto* n = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), &head));
        ASSERT_NE(n, nullptr);
        std::memset(n, 1, sizeof *n);
        taken += sizeof *n;
    }
    // The 8 MB and at most the rest of a huge page ahead.
    EXPECT_LT(residentBytesNow(), prepared + 14 * mb);
    dxfArena::freeAll(head);
}

TEST(ResbufArray, GrowInsertResize) {
    resbufArray a(2);
    resbuf_16* x[5];
    for (auto*& p : x)
        p = reinterpret_cast<resbuf_16*>(&p);
    EXPECT_EQ(a.push(x[0]), 0);
    EXPECT_EQ(a.push(x[1]), 1);
    EXPECT_EQ(a.capacity, 2);
    EXPECT_EQ(a.insert(0, x[2]), 0); // grows by growBy
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ(a.insert(99, x[3]), 3); // past the end appends
    EXPECT_EQ(a[0], x[2]);
    EXPECT_EQ(a[1], x[0]);
    EXPECT_EQ(a[3], x[3]);
    EXPECT_EQ(a.resize(10), 10);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a[9], nullptr);
    EXPECT_EQ(a.resize(2), 2);
    EXPECT_EQ(a[1], x[0]);
    a.free();
    EXPECT_EQ(a.count, 0);
}
