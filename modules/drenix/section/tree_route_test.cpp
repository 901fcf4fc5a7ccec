// A sized tree against the sample catalogue through the database library:
// the route parts it registers are found among the route's items, and a
// three-way junction of two connections is formed only when the route has a
// three-way branch of the sizes.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_app.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

class TreeRoute : public SampleCatalogue {
  protected:
    std::unique_ptr<PCutDocument> doc;
    std::unique_ptr<PipeGraph> graph;

    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        doc = std::make_unique<PCutDocument>();
        doc->database = db;
        doc->initFromHost();
        doc->linkTolerance.setEqualPoint(0.1);
        doc->linkTolerance.setEqualVector(0.1);
        doc->settings->jointAngleType = 0;
        doc->settings->wasteFlowQc = doc->settings->wasteFlowQp = 0;
        graph = std::make_unique<PipeGraph>(*doc);
        currentDocument = doc.get();
    }
    void TearDown() override {
        currentDocument = nullptr;
        graph.reset();
        doc.reset();
        SampleCatalogue::TearDown();
    }
    PCutFixture* fixture(GcGePoint2d at, double du, const char* dn) {
        auto f = std::make_unique<PCutFixture>();
        f->position = at, f->floorName = "1.NP", f->dischargeUnits = du, f->connectionDn = dn, f->doFlag = 1;
        doc->elements.push_back(std::move(f));
        return static_cast<PCutFixture*>(doc->elements.back().get());
    }
    void route() {
        doc->loadProductId();
        doc->loadPipeSizes();
        ASSERT_NE(doc->routeId, 0u);
    }
};

TEST_F(TreeRoute, ThreeWayJunctionOnlyWhenTheRouteHasIt) {
    route();
    doc->loadRouteParts([](PCutDocument& d) {
        d.ensurePart(partDoubleBranch, 0, d.findPipeSize("110"), d.findPipeSize("75"));
    });
    std::vector<std::unique_ptr<PCutPipe>> pipes;
    std::vector<std::unique_ptr<PCutConnection>> made;
    auto leaving = [&](GcGeVector2d dir, const char* dn) {
        pipes.push_back(std::make_unique<PCutPipe>());
        pipes.back()->addCurve({0, 0}, GcGePoint2d{0, 0} + dir * 1000);
        pipes.back()->endElement = fixture(GcGePoint2d{0, 0} + dir * 1000, 1, dn);
        made.push_back(std::make_unique<PCutConnection>());
        PCutConnection& c = *made.back();
        c.pipes = {pipes.back().get()}, c.ends = {1}, c.side = dir;
        c.size = doc->findPipeSize(dn);
        return &c;
    };
    struct Case {
        const char* stack;
        const char* left;
        const char* right;
        size_t junctions;
    } cases[] = {
        {"110", "75", "75", 1}, // the route's three-way branch 110/75/75
        {"110", "50", "75", 1}, // the larger of the two sizes counts
        {"125", "75", "75", 2}, // none for a DN 125 stack
        {"110", "110", "75", 2},
    };
    for (const Case& k : cases) {
        ConnectionJunctionList list;
        for (auto [dir, dn] : {std::pair{GcGeVector2d{-1, 0}, k.left}, {GcGeVector2d{1, 0}, k.right}})
            addConnectionJunction(list, leaving(dir, dn), doc->findPipeSize(k.stack), false, true, *doc);
        EXPECT_EQ(list.size(), k.junctions) << k.stack << " " << k.left << " " << k.right;
        if (list.size() == 1) {
            EXPECT_EQ(list.front()->partType(), partDoubleBranch);
        }
    }
}

// One floor: a stand mark with a collector to a WC and a basin, sized and
// registered; every part the tree asks for is an item of the route.
TEST_F(TreeRoute, RegisteredPartsAreTheRoutesItems) {
    auto m = std::make_unique<PCutStandMark>();
    m->position = {0, 0}, m->label = "S1", m->floorName = "1.NP", m->kind = 1;
    doc->elements.push_back(std::move(m));
    doc->ensureFloor("1.NP");
    fixture({1500, 0}, 2.0, "110");
    fixture({500, 800}, 0.5, "50");
    graph->addDrawnLine({0, 0}, {1500, 0});
    graph->addDrawnLine({500, 0}, {500, 800});
    route();
    LoopWalk walk;
    ASSERT_TRUE(graph->assemble(walk));
    PCutBranch& tree = *graph->networks.front()->tree;
    tree.assignPipeSizes(*doc);
    tree.adjustPipeSizes(*doc);
    ASSERT_EQ(tree.mainSize, doc->findPipeSize("110"));
    doc->loadRouteParts([&](PCutDocument& d) { tree.collectRouteParts(d); });
    std::vector<std::string> registered;
    for (const auto& def : doc->partDefinitions)
        if (def->type != partReducer)
            registered.push_back(std::to_string(def->type) + " " + (def->mainSize ? def->mainSize->dn : "") +
                                 (def->secondSize ? "/" + def->secondSize->dn : "") + ": " +
                                 (def->element.hasId() ? def->element.id() : "-"));
    // A pipe piece, the stack's bend (OFF_ELBOW 1: 45°) and its branch, which
    // the collector's junction (110 on 110) asks for again.
    ASSERT_EQ(registered.size(), 3u);
    EXPECT_EQ(registered[0].substr(0, 4), "387 ");
    EXPECT_EQ(registered[1], "899 110: Z-HT-KO45-110");
    EXPECT_EQ(registered[2], "1411 110/110: Z-HT-OD87-110-110");
    std::string missing;
    EXPECT_TRUE(doc->listMissingParts(missing)) << missing;
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// One floor where the stack goes straight through: two single connections
// fall to the stack from fixtures at different distances, so their branch
// fittings meet the stack at different levels. Whatever the difference, the
// lower fitting either touches the one above it or leaves at least
// STRAIGHT_LEN for a pipe piece: the stack never has a hole.
TEST_F(TreeRoute, StackedFittingsTouchOrLeaveRoomForAPipe) {
    route();
    const double straight = doc->settings->straightLength;
    int touching = 0, apart = 0, closed = 0;
    for (double far = 1000; far <= 6000; far += 250) {
        SCOPED_TRACE(far);
        graph.reset();
        doc->elements.clear();
        doc->partDefinitions.clear();
        graph = std::make_unique<PipeGraph>(*doc);
        doc->settings->descent = 0.05;
        auto m = std::make_unique<PCutStandMark>();
        m->position = {0, 0}, m->label = "S1", m->floorName = "1.NP", m->kind = 1;
        doc->elements.push_back(std::move(m));
        doc->ensureFloor("1.NP");
        for (auto [x, y] : {std::pair{1000.0, 400.0}, {far, -400.0}}) {
            fixture({x, y}, 1.0, "50")->doFlag = 0;
            graph->addDrawnLine({0, 0}, {x, y});
        }
        doc->loadPipeSizes();
        LoopWalk walk;
        ASSERT_TRUE(graph->assemble(walk));
        PCutBranch& tree = *graph->networks.front()->tree;
        ASSERT_EQ(tree.segments.front()->connections.size(), 2u);
        tree.point = doc->basePoint, tree.direction = tree.firstDirection(*doc);
        tree.measureConnections(*doc);
        tree.chooseSides(*doc);
        tree.placeSegments(*doc);
        tree.assignPipeSizes(*doc);
        tree.adjustPipeSizes(*doc);
        doc->loadRouteParts([&](PCutDocument& d) { tree.collectRouteParts(d); });
        const auto& cons = tree.segments.front()->connections;
        const double before[] = {doc->sectionLevel(cons[0]->point), doc->sectionLevel(cons[1]->point)};
        tree.insertJunctionFittings(*doc);
        // The parts from the top down: the upper fitting, then the lower
        // pair's reducers upward from its fitting, then that fitting.
        ASSERT_GE(tree.parts.size(), 2u);
        const PCutPlacedPart& upper = *tree.parts.front();
        const PCutPlacedPart& lower = *tree.parts.back();
        const PCutPlacedPart& lowerTop = tree.parts.size() > 2 ? *tree.parts[tree.parts.size() - 2] : lower;
        ASSERT_NE(upper.partDef, nullptr);
        ASSERT_NE(lower.partDef, nullptr);
        const double gap = doc->sectionLevel(upper.a) - doc->sectionLevel(lowerTop.b);
        EXPECT_GT(gap, -1e-6) << "no overlap";
        if (gap < 1e-6) {
            ++touching;
        } else {
            ++apart;
            EXPECT_GT(gap, straight - 0.1);
        }
        // A lower pair that would have left a short gap was raised to the upper one.
        for (int i : {0, 1})
            if (doc->sectionLevel(cons[static_cast<size_t>(i)]->point) > before[i] + 1e-6)
                ++closed;
    }
    EXPECT_GT(touching, 0);
    EXPECT_GT(apart, 0);
    EXPECT_GT(closed, 0);
}

} // namespace
} // namespace drenix
