// Networks and branch trees from small plans: floors side by side in the
// plan, a stand mark per floor with the fixtures' pipes, an offset of the
// stack, two stacks joined by a collector under the lowest floor, and the
// classification's stubs.
#include "modules/drenix/section/pipe_graph.h"

#include <gtest/gtest.h>
#include <map>

namespace drenix {
namespace {

class Trees : public ::testing::Test {
  protected:
    PCutDocument doc;
    PipeGraph graph{doc};

    void SetUp() override {
        doc.linkTolerance.setEqualPoint(0.1);
        doc.linkTolerance.setEqualVector(0.1);
        doc.endTolerance.setEqualPoint(0.5);
        doc.endTolerance.setEqualVector(0.5);
    }
    PCutStandMark* mark(GcGePoint2d at, const char* label, const char* floor, int kind = 1) {
        auto m = std::make_unique<PCutStandMark>();
        m->position = at, m->label = label, m->floorName = floor, m->kind = kind;
        doc.elements.push_back(std::move(m));
        doc.ensureFloor(floor);
        return static_cast<PCutStandMark*>(doc.elements.back().get());
    }
    void fixture(GcGePoint2d at, const char* floor) {
        auto f = std::make_unique<PCutFixture>();
        f->position = at, f->floorName = floor;
        doc.elements.push_back(std::move(f));
    }
    // A floor drawn at x0: the stand mark, a collector to a WC with a
    // washbasin and a shower on branches off it.
    void bathroomFloor(double x0, const char* floor, const char* label = "S1") {
        mark({x0, 0}, label, floor);
        fixture({x0 + 1500, 0}, floor);
        fixture({x0 + 500, 800}, floor);
        fixture({x0 + 1000, -900}, floor);
        graph.addDrawnLine({x0, 0}, {x0 + 1500, 0});
        graph.addDrawnLine({x0 + 500, 0}, {x0 + 500, 800});
        graph.addDrawnPolyline({{x0 + 1000, 0}, {x0 + 1000, -500}, {x0 + 1000, -900}});
    }
    PCutNetwork& assembled(size_t networks = 1) {
        LoopWalk walk;
        EXPECT_TRUE(graph.assemble(walk));
        EXPECT_EQ(graph.networks.size(), networks);
        return *graph.networks.front();
    }
    static std::string floors(const PCutBranch& b) {
        std::string out;
        for (const auto& s : b.segments)
            out += (out.empty() ? "" : " ") + (s->floor ? s->floor->name : "?") + ":" +
                   std::to_string(s->pipes.size());
        return out;
    }
};

TEST_F(Trees, StackThroughThreeFloors) {
    bathroomFloor(0, "1.NP");
    bathroomFloor(10000, "2.NP");
    bathroomFloor(20000, "3.NP");
    PCutNetwork& n = assembled();
    ASSERT_EQ(n.groups.size(), 3u);
    for (const auto& g : n.groups) {
        // The stand mark's stub and the WC's collector with its two branches.
        int stacks = 0, connections = 0;
        for (const PCutPipe* p : g->pipes)
            (p->role == PCutPipe::roleStack ? stacks : connections) += 1;
        EXPECT_EQ(stacks, 1) << g->floor->name;
        EXPECT_EQ(connections, 3) << g->floor->name;
    }
    ASSERT_TRUE(n.tree);
    EXPECT_EQ(floors(*n.tree), "1.NP:1 2.NP:1 3.NP:1");
    for (const auto& s : n.tree->segments) {
        EXPECT_TRUE(s->pipes.front()->curves.empty()) << "the stand mark's stub";
        EXPECT_TRUE(s->children.empty());
    }
    EXPECT_STREQ(n.tree->stackLabel(), "S1");
}

TEST_F(Trees, OffsetStackKeepsItsOffsetPipe) {
    bathroomFloor(0, "1.NP");
    bathroomFloor(10000, "2.NP");
    mark({12000, 0}, "S1", "2.NP", 3);
    graph.addDrawnLine({10000, 0}, {10000, 700});
    graph.addDrawnPolyline({{10000, 700}, {12000, 700}, {12000, 0}});
    bathroomFloor(22000, "3.NP");
    PCutNetwork& n = assembled();
    ASSERT_TRUE(n.tree);
    EXPECT_EQ(floors(*n.tree), "1.NP:1 2.NP:1 3.NP:1");
    const PCutPipe* offset = n.tree->segments[1]->pipes.front();
    EXPECT_EQ(offset->role, PCutPipe::roleStack);
    EXPECT_EQ(offset->curves.size(), 4u) << "the two drawn runs merged into one offset pipe";
    EXPECT_EQ(offset->startElementType() + offset->endElementType(), 2);
}

TEST_F(Trees, TwoStacksJoinedByACollectorBelow) {
    mark({0, 0}, "S1", "1.PP");
    mark({3000, 0}, "S2", "1.PP");
    graph.addDrawnLine({0, 0}, {3000, 0});
    for (auto [x0, floor] : {std::pair{10000.0, "1.NP"}, {20000.0, "2.NP"}}) {
        bathroomFloor(x0, floor, "S1");
        bathroomFloor(x0 + 3000 + 2000, floor, "S2");
        // The second stack's plan is beside the first one's on the same sheet.
    }
    PCutNetwork& n = assembled(1);
    ASSERT_EQ(n.groups.size(), 3u);
    EXPECT_EQ(n.groups.front()->floor->name, "1.PP");
    ASSERT_TRUE(n.tree);
    // The stack goes up at S1 from a stub; the collector to S2 hangs on it
    // and goes on through the floors at S2.
    EXPECT_EQ(floors(*n.tree), "1.PP:1 1.NP:1 2.NP:1");
    const auto& bottom = *n.tree->segments.front();
    EXPECT_TRUE(bottom.pipes.front()->curves.empty());
    ASSERT_EQ(bottom.children.size(), 1u);
    EXPECT_EQ(floors(*bottom.children.front()), "1.PP:1 1.NP:1 2.NP:1");
    EXPECT_STREQ(bottom.children.front()->segments.back()->endStandLabel(), "S2");
}

TEST_F(Trees, PlanWithALoopIsRefused) {
    bathroomFloor(0, "1.NP");
    graph.addDrawnPolyline({{500, 800}, {1500, 800}, {1500, 0}});
    LoopWalk walk;
    EXPECT_FALSE(graph.assemble(walk));
    EXPECT_GE(walk.loop.size(), 2u);
    EXPECT_TRUE(graph.networks.empty());
}

// A fixture on a stack pipe comes first in the group; the stand marks whose
// pipes run to other fixtures still get their stubs afterwards.
TEST_F(Trees, EveryLeftoverStandMarkGetsItsStub) {
    PCutStandMark* a = mark({0, 0}, "S1", "1.NP");
    mark({0, 3000}, "S1", "1.NP");
    PCutStandMark* c = mark({5000, 0}, "S2", "1.NP");
    fixture({1000, 1500}, "1.NP");
    fixture({3000, 0}, "1.NP");
    fixture({6000, 0}, "1.NP");
    graph.addDrawnLine({0, 0}, {0, 3000});       // stack pipe between two S1 marks
    graph.addDrawnLine({1000, 1500}, {0, 1500}); // fixture onto the stack pipe's run
    graph.addDrawnLine({0, 0}, {3000, 0});
    graph.addDrawnLine({3000, 0}, {5000, 0});
    graph.addDrawnLine({5000, 0}, {6000, 0});
    LoopWalk walk;
    ASSERT_TRUE(graph.assemble(walk));
    std::map<const PCutElement*, int> stubs;
    for (const auto& p : graph.pipes)
        if (p->curves.empty()) {
            ++stubs[p->startElement];
            EXPECT_EQ(p->role, PCutPipe::roleStack);
            EXPECT_EQ(p->alongLinks.size(), 2u);
        }
    // S1's collector starts where the stack pipe does: a connection pipe, no stub.
    EXPECT_EQ(stubs.count(a), 0u);
    EXPECT_EQ(stubs[c], 1);
    EXPECT_EQ(stubs.size(), 1u);
}

// Floors drawn one above the other: the stack offsets on 2.NP, and 3.NP has
// a stand under each end of the offset. Both runs of 3.NP stay in the stack.
TEST_F(Trees, BothRunsAfterAnOffsetStayInTheStack) {
    mark({0, 0}, "S1", "1.NP");
    mark({0, 10000}, "S1", "2.NP");
    mark({2000, 10000}, "S1", "2.NP", 3);
    graph.addDrawnLine({0, 10000}, {2000, 10000});
    mark({0, 20000}, "S1", "3.NP");
    mark({2000, 20000}, "S1", "3.NP");
    mark({2000, 30000}, "S1", "4.NP");
    PCutNetwork& n = assembled();
    ASSERT_TRUE(n.tree);
    EXPECT_EQ(floors(*n.tree), "1.NP:1 2.NP:1 3.NP:1 3.NP:1 4.NP:1");
    GcGePoint2d p;
    ASSERT_TRUE(n.tree->segments[2]->startPoint(p));
    EXPECT_EQ(p.x, 0);
    ASSERT_TRUE(n.tree->segments[3]->startPoint(p));
    EXPECT_EQ(p.x, 2000);
    for (const auto& seg : n.tree->segments)
        for (const auto& child : seg->children)
            EXPECT_FALSE(child->segments.empty());
}

TEST_F(Trees, OrdersAreStrictAndTotal) {
    GcGeTol tol;
    tol.setEqualPoint(0.1);
    const std::vector<StackCandidate> cands = {
        {nullptr, 1, 2, 500, false}, {nullptr, 1, 2, 500.05, false}, {nullptr, 1, 2, 500.12, false},
        {nullptr, 4, 0, 10, true},   {nullptr, 1, 0, 10, false},     {nullptr, 4, 3, 900, false},
    };
    for (const auto& a : cands) {
        EXPECT_FALSE(stackCandidateBefore(a, a, tol));
        for (const auto& b : cands) {
            if (stackCandidateBefore(a, b, tol)) {
                EXPECT_FALSE(stackCandidateBefore(b, a, tol));
            }
            for (const auto& c : cands) {
                if (stackCandidateBefore(a, b, tol) && stackCandidateBefore(b, c, tol)) {
                    EXPECT_TRUE(stackCandidateBefore(a, c, tol));
                }
            }
        }
    }
    PCutNetwork none, s2, s10;
    for (auto [net, label] : {std::pair{&s2, "2"}, {&s10, "10"}}) {
        net->tree = std::make_unique<PCutBranch>();
        auto seg = std::make_unique<PCutBranchSegment>();
        auto* pipe = new PCutPipe; // held by the test below
        static std::vector<std::unique_ptr<PCutPipe>> keep;
        static std::vector<std::unique_ptr<PCutStandMark>> marks;
        keep.emplace_back(pipe);
        marks.push_back(std::make_unique<PCutStandMark>());
        marks.back()->label = label;
        pipe->startElement = pipe->endElement = marks.back().get();
        seg->pipes = {pipe}, seg->orientations = {1};
        net->tree->addSegment(std::move(seg));
    }
    EXPECT_TRUE(networkBefore(s2, s10));
    EXPECT_FALSE(networkBefore(s10, s2));
    EXPECT_TRUE(networkBefore(s10, none));
    EXPECT_FALSE(networkBefore(none, s2));
    EXPECT_FALSE(networkBefore(none, none));
}

} // namespace
} // namespace drenix
