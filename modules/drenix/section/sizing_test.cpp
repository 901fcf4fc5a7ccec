// Pipe sizing of branch trees built from small plans: the floor of the
// largest fixture connection, sizes that never decrease toward the stack's
// foot, the enlargement below the top offset of a stack (OFF_TYPE 0 only),
// the size beyond the last junction, and the route parts the tree registers.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

class Sizing : public ::testing::Test {
  protected:
    // A fresh document and graph for each plan.
    struct World {
        PCutDocument doc;
        PipeGraph graph{doc};
    };
    std::unique_ptr<World> world;
    PCutDocument* doc = nullptr;
    PipeGraph* graph = nullptr;

    void SetUp() override { fresh(); }
    void fresh() {
        world = std::make_unique<World>();
        doc = &world->doc, graph = &world->graph;
        doc->linkTolerance.setEqualPoint(0.1);
        doc->linkTolerance.setEqualVector(0.1);
        doc->endTolerance.setEqualPoint(0.5);
        doc->endTolerance.setEqualVector(0.5);
        // Waste flow only (Qww = 0.5 sqrt(sum DU)), so that sizes follow the units.
        doc->settings->wasteFlowQc = doc->settings->wasteFlowQp = 0;
        currentDocument = doc;
    }
    void TearDown() override { currentDocument = nullptr; }

    void mark(GcGePoint2d at, const char* label, const char* floor, int kind = 1) {
        auto m = std::make_unique<PCutStandMark>();
        m->position = at, m->label = label, m->floorName = floor, m->kind = kind;
        doc->elements.push_back(std::move(m));
        doc->ensureFloor(floor);
    }
    void fixture(GcGePoint2d at, const char* floor, double du, const char* dn) {
        auto f = std::make_unique<PCutFixture>();
        f->position = at, f->floorName = floor, f->dischargeUnits = du, f->connectionDn = dn, f->doFlag = 1;
        doc->elements.push_back(std::move(f));
    }
    // A stand mark at x0 with a collector to a WC and a basin and a shower off it.
    void bathroom(double x0, const char* floor, const char* label = "S1", double wc = 2.0,
                  const char* wcDn = "110") {
        mark({x0, 0}, label, floor);
        fixture({x0 + 1500, 0}, floor, wc, wcDn);
        fixture({x0 + 500, 800}, floor, 0.5, "40");
        fixture({x0 + 1000, -900}, floor, 0.6, "50");
        graph->addDrawnLine({x0, 0}, {x0 + 1500, 0});
        graph->addDrawnLine({x0 + 500, 0}, {x0 + 500, 800});
        graph->addDrawnPolyline({{x0 + 1000, 0}, {x0 + 1000, -500}, {x0 + 1000, -900}});
    }
    PCutBranch& sized() {
        for (const char* dn : {"40", "50", "75", "110", "125", "160"})
            doc->ensurePipeSize(dn);
        doc->loadPipeSizes();
        LoopWalk walk;
        EXPECT_TRUE(graph->assemble(walk));
        EXPECT_EQ(graph->networks.size(), 1u);
        PCutBranch& tree = *graph->networks.front()->tree;
        tree.assignPipeSizes(*doc);
        tree.adjustPipeSizes(*doc);
        return tree;
    }
    static std::string dn(const PCutPipeSize* s) { return s ? s->dn : "-"; }
    // Per segment: the size coming from below and from its connections.
    std::string stack(const PCutBranch& b) {
        std::string out;
        for (const auto& s : b.segments)
            out += (out.empty() ? "" : " ") + dn(s->sizeAt(0, *doc));
        return out;
    }
    static bool notSmaller(const PCutPipeSize* a, const PCutPipeSize* b) {
        return !a || !b || compareDn(a->dn.c_str(), b->dn.c_str()) >= 0;
    }
    // No pipe is smaller than one it receives, all through the tree.
    void expectNeverDecreasingTowardTheFoot(const PCutBranch& b) {
        for (size_t i = 0; i < b.segments.size(); ++i) {
            const PCutBranchSegment& s = *b.segments[i];
            EXPECT_TRUE(notSmaller(b.mainSize, s.sizeAt(0, *doc)));
            if (i > 0) {
                EXPECT_TRUE(notSmaller(b.segments[i - 1]->sizeAt(0, *doc), s.sizeAt(0, *doc)))
                    << "segment " << i << ": " << stack(b);
            }
            for (const auto& c : s.connections) {
                EXPECT_TRUE(notSmaller(c->downstreamSize, c->upstreamSize));
                EXPECT_TRUE(notSmaller(b.mainSize, c->downstreamSize));
            }
            for (const auto& k : s.children) {
                EXPECT_TRUE(notSmaller(k->downstreamSize, k->upstreamSize));
                EXPECT_TRUE(notSmaller(k->downstreamSize, k->mainSize));
                EXPECT_TRUE(notSmaller(b.mainSize, k->downstreamSize));
                expectNeverDecreasingTowardTheFoot(*k);
            }
        }
    }
};

// One floor, one collector: the stack carries the design flow of its own
// connections, never less than the largest fixture connection size.
TEST_F(Sizing, LargestFixtureSizeIsTheFloor) {
    struct Case {
        double wc;
        const char* wcDn;
        const char* stack;
        const char* connection;
    } cases[] = {
        {2.0, "110", "110", "110"}, // 0.5 sqrt(3.1) = 0.88 l/s would need DN 75, the WC asks 110
        {0.5, "40", "50", "50"},    // 0.5 sqrt(1.6) = 0.63 l/s: DN 50 carries 0.75, no fixture asks more
        {8.0, "40", "125", "125"},  // the largest DU, 8 l/s, is the flow
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.wc);
        fresh();
        bathroom(0, "1.NP", "S1", k.wc, k.wcDn);
        PCutBranch& tree = sized();
        EXPECT_EQ(dn(tree.mainSize), k.stack);
        EXPECT_EQ(dn(tree.computedMainSize), k.stack);
        const PCutConnection& c = *tree.segments.front()->connections.front();
        EXPECT_EQ(dn(c.size), k.connection);
        EXPECT_TRUE(tree.allConnectionsSized());
    }
}

// Three floors and a second stack joined by a collector below the lowest:
// sizes grow toward the foot everywhere; the pipe beyond the last junction
// keeps the size it has before it.
TEST_F(Sizing, SizesNeverDecreaseTowardTheFoot) {
    mark({0, 0}, "S1", "1.PP");
    mark({3000, 0}, "S2", "1.PP");
    graph->addDrawnLine({0, 0}, {3000, 0});
    for (auto [x0, floor] : {std::pair{10000.0, "1.NP"}, {20000.0, "2.NP"}, {30000.0, "3.NP"}}) {
        bathroom(x0, floor, "S1", 2.0, "75");
        bathroom(x0 + 5000, floor, "S2", 2.0, "75");
    }
    PCutBranch& tree = sized();
    ASSERT_EQ(tree.segments.size(), 4u);
    ASSERT_EQ(tree.segments.front()->children.size(), 1u);
    expectNeverDecreasingTowardTheFoot(tree);
    // Two stacks of 3 x 3.1 DU: 0.5 sqrt(18.6) = 2.16 l/s below the junction (DN 75 carries 2.32).
    EXPECT_EQ(dn(tree.mainSize), "75");
    const PCutBranch& collector = *tree.segments.front()->children.front();
    EXPECT_EQ(dn(collector.mainSize), "75");
    EXPECT_EQ(dn(collector.downstreamSize), "75");
    // The top floor's connection is the last junction: beyond it, its own downstream size.
    const PCutConnection& top = *tree.segments.back()->connections.back();
    EXPECT_EQ(top.upstreamSize, top.downstreamSize);
    EXPECT_TRUE(tree.allConnectionsSized());
    std::vector<PCutFloor*> floors;
    std::vector<PCutFixture*> far;
    EXPECT_TRUE(tree.checkConnections(floors, far, *doc));
}

// A stack that offsets on 2.NP with a floor above: with OFF_TYPE 0 the
// stack below the offset is one size larger than what joins above it and
// the offset caps what goes on upward; with OFF_TYPE 1 or 2 nothing changes.
TEST_F(Sizing, EnlargementBelowTheTopOffset) {
    struct Case {
        int offType;
        const char* main;
        const char* stack;
        const char* cap;
    } cases[] = {
        // Per floor, the size after its connection: 1.NP carries 2.NP and 3.NP
        // (0.5 sqrt(3.2) = 0.89 l/s, DN 75), 2.NP only 3.NP (0.63 l/s, DN 50).
        // Below the offset the stack is one size above what joins over it.
        {0, "75", "75 75 50", "50"},
        {1, "75", "75 50 50", "-"},
        {2, "75", "75 50 50", "-"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offType);
        fresh();
        doc->settings->offsetType = k.offType;
        bathroom(0, "1.NP", "S1", 0.5, "40");
        bathroom(10000, "2.NP", "S1", 0.5, "40");
        mark({12000, 0}, "S1", "2.NP", 3);
        graph->addDrawnLine({10000, 0}, {10000, 700});
        graph->addDrawnPolyline({{10000, 700}, {12000, 700}, {12000, 0}});
        bathroom(22000, "3.NP", "S1", 0.5, "40");
        PCutBranch& tree = sized();
        ASSERT_EQ(tree.segments.size(), 3u);
        int index = -1;
        const PCutPipeSize* z = nullptr;
        EXPECT_EQ(tree.topOffsetSegment(index, z, *doc), tree.segments[1].get());
        EXPECT_EQ(index, 1);
        EXPECT_EQ(dn(z), "50");
        EXPECT_EQ(dn(tree.mainSize), k.main);
        EXPECT_EQ(stack(tree), k.stack);
        EXPECT_EQ(dn(tree.segments[1]->capSize), k.cap);
        expectNeverDecreasingTowardTheFoot(tree);
    }
}

TEST_F(Sizing, NoEnlargementWithoutAJunctionAboveTheOffset) {
    doc->settings->offsetType = 0;
    bathroom(0, "1.NP", "S1", 0.5, "40");
    mark({10000, 0}, "S1", "2.NP");
    mark({12000, 0}, "S1", "2.NP", 3);
    graph->addDrawnPolyline({{10000, 0}, {10000, 700}, {12000, 700}, {12000, 0}});
    PCutBranch& tree = sized();
    ASSERT_EQ(tree.segments.size(), 2u);
    int index = -1;
    const PCutPipeSize* z = nullptr;
    EXPECT_EQ(tree.topOffsetSegment(index, z, *doc), nullptr);
    EXPECT_EQ(tree.segments[1]->capSize, nullptr);
    EXPECT_EQ(dn(tree.mainSize), dn(tree.computedMainSize));
}

} // namespace
} // namespace drenix
