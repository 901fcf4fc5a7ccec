// The scheme's arena: blocks of every size aligned and apart, a freed block
// taken again by the next of its size, objects given back to where they came
// from (arena or heap), and a scheme whose branches are rebuilt again and
// again holding no more memory than after its first build.
#include "modules/drenix/water/scheme_arena.h"
#include "modules/drenix/water/water_testing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace drenix {
namespace {

using namespace water_testing;

TEST(SchemeArena, BlocksAreAlignedApartAndTakenAgainBySize) {
    struct Case {
        std::size_t size, count;
        bool reused; // a freed block goes to the next of its size, else never again
    };
    const Case cases[] = {
        {1, 700, true},       // the smallest class
        {24, 5000, true},     // rounded up to 32; spans several chunks
        {1008, 300, true},    // the largest size kept for reuse
        {1100, 200, false},   // larger: stays until the arena's end
        {300000, 3, false},   // beyond half a chunk: a chunk of its own
        {3u << 20, 1, false}, // beyond a huge page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SchemeArena arena;
        std::vector<unsigned char*> blocks;
        for (std::size_t i = 0; i < c.count; ++i) {
            auto* p = static_cast<unsigned char*>(arena.allocate(c.size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            std::memset(p, static_cast<int>(i & 0xFF), c.size);
            blocks.push_back(p);
        }
        // Every block kept what was written into it: none overlaps another.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(
                std::all_of(blocks[i], blocks[i] + c.size,
                            [i](unsigned char b) { return b == static_cast<unsigned char>(i & 0xFF); }))
                << "block " << i;
        const std::size_t reserved = arena.reserved();
        EXPECT_GE(reserved, c.size * c.count);
        for (unsigned char* p : blocks)
            arena.deallocate(p, c.size);
        std::set<unsigned char*> again;
        for (std::size_t i = 0; i < c.count; ++i)
            again.insert(static_cast<unsigned char*>(arena.allocate(c.size)));
        EXPECT_EQ(again.size(), c.count);
        if (c.reused) {
            EXPECT_EQ(again, std::set<unsigned char*>(blocks.begin(), blocks.end()));
            EXPECT_EQ(arena.reserved(), reserved);
        } else {
            for (unsigned char* p : blocks)
                EXPECT_EQ(again.count(p), 0u) << "a block too large to keep came back";
        }
    }
}

struct Probe : ArenaObject {
    static int live;
    explicit Probe(int v) : value(v) { ++live; }
    virtual ~Probe() { --live; }
    int value;
};
int Probe::live = 0;

struct BigProbe : Probe {
    using Probe::Probe;
    char payload[200] = {};
};

TEST(SchemeArena, ObjectsGoBackWhereTheyCameFrom) {
    SchemeArena arena;
    // Deleted through the base: the memory goes back to the arena, the
    // derived object's size with it, and the next object of that size takes it.
    Probe* a = new (&arena) BigProbe(1);
    Probe* b = new (&arena) Probe(2);
    const std::size_t reserved = arena.reserved();
    delete a;
    delete b;
    EXPECT_EQ(Probe::live, 0);
    Probe* c = new (&arena) BigProbe(3);
    Probe* d = new (&arena) Probe(4);
    EXPECT_EQ(c, a);
    EXPECT_EQ(d, b);
    EXPECT_EQ(arena.reserved(), reserved);
    // From the heap (a plain new or a null arena): back to the heap, which
    // the sanitizers hold to its own allocations.
    Probe* e = new Probe(5);
    Probe* f = new (static_cast<SchemeArena*>(nullptr)) BigProbe(6);
    EXPECT_EQ(e->value + f->value, 11);
    delete e;
    delete f;
    delete c;
    delete d;
    EXPECT_EQ(Probe::live, 0);
    EXPECT_EQ(arena.reserved(), reserved);
}

// The nodes and branches of a rebuild take the memory the previous build's
// gave back: a user who fixes the drawing and rebuilds many times does not
// grow the scheme.
TEST_F(WaterNet, RebuildingTheBranchesReusesTheirMemory) {
    house(d);
    ASSERT_TRUE(build());
    ASSERT_TRUE(scheme.rebuildBranches());
    const std::size_t afterTwo = scheme.arena()->reserved();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(scheme.rebuildBranches());
    EXPECT_EQ(scheme.arena()->reserved(), afterTwo);
    EXPECT_TRUE(scheme.audit.isEmpty());
}

} // namespace
} // namespace drenix
