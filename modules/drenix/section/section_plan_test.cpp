// A plan of three floors, a bathroom each, laid out from the sample
// catalogue's route and drawn into a fake host: every part an INSERT of its
// element, the floor, soffit and slab lines, the flow and capacity under the
// stack, one plan label a stand mark with the DRENIX data; and a host that
// refuses the parts' blocks gives a section reported as not drawn.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace drenix {
namespace {
namespace sectionPlanTest {

class DrawnPlan : public SampleCatalogue {
  protected:
    std::unique_ptr<PCutDocument> doc;
    std::unique_ptr<PipeGraph> graph;

    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        doc = sampleDocument(db);
        graph = std::make_unique<PipeGraph>(*doc);
        for (auto [x, floor] : {std::pair{0.0, "1.NP"}, {10000.0, "2.NP"}, {20000.0, "3.NP"}}) {
            auto m = std::make_unique<PCutStandMark>();
            m->position = {x, 0}, m->label = "S1", m->floorName = floor, m->kind = 1;
            doc->elements.push_back(std::move(m));
            doc->ensureFloor(floor);
            for (auto at : {GcGePoint2d{x + 1500, 0}, GcGePoint2d{x + 500, 800}}) {
                auto f = std::make_unique<PCutFixture>();
                f->position = at, f->floorName = floor, f->dischargeUnits = 0.8, f->connectionDn = "50",
                f->doFlag = 1, f->name = "Z-VAN-01";
                doc->elements.push_back(std::move(f));
            }
            graph->addDrawnLine({x, 0}, {x + 1500, 0});
            graph->addDrawnLine({x + 500, 0}, {x + 500, 800});
        }
        for (PCutFloor& f : doc->floors)
            f.level = 3000.0 * (f.name[0] - '1'), f.height = 3000, f.ceiling = 250, f.soffit = 300;
        doc->loadProductId();
        doc->loadPipeSizes();
        LoopWalk walk;
        ASSERT_TRUE(graph->assemble(walk));
        ASSERT_EQ(graph->networks.size(), 1u);
        layOutTree(*graph->networks.front()->tree, *doc);
        graph->networks.front()->measure(*doc);
        fake_host::clearMade();
    }
    void TearDown() override {
        currentDocument = nullptr;
        graph.reset();
        doc.reset();
        SampleCatalogue::TearDown();
    }
    // Parts with a definition in the tree and its children, with the connections' reducers.
    static int partsToWrite(const PCutBranch& b) {
        int n = 0;
        for (const auto& p : b.parts)
            n += p->partDef != nullptr;
        for (const auto& s : b.segments) {
            for (const auto& c : s->connections)
                for (const auto& r : c->reducers)
                    n += r->partDef != nullptr;
            for (const auto& k : s->children)
                n += partsToWrite(*k);
        }
        return n;
    }
};

std::string textOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g && g->value.text ? g->value.text : "";
}

TEST_F(DrawnPlan, PartsLinesFlowAndPlanLabels) {
    const PCutBranch& tree = *graph->networks.front()->tree;
    const int parts = partsToWrite(tree);
    ASSERT_GT(parts, 3);
    ASSERT_TRUE(drawSection(*doc, graph->networks, hostApi));
    int inserts = 0, fixtures = 0, runs = 0, planLabels = 0, floorLines = 0, soffitLines = 0;
    std::string product;
    doc->productCode(product);
    std::vector<std::string> texts;
    std::vector<double> floorLevels;
    for (const resbuf_16* l : fake_host::made) {
        const std::string type = textOf(l, 0);
        std::string code;
        if (type == "INSERT" && findTzbData(l, &code))
            ++(code == "Z-VAN-0i" ? fixtures : inserts);
        // The connections' runs (their pipes' data needs a product line, which the test has not).
        runs += type == "LWPOLYLINE" && textOf(l, 8) == product;
        const resbuf_16* x = findGroup(l, 1001);
        if (type == "INSERT" && x && std::string(x->value.text) == "DRENIX") {
            ++planLabels;
            EXPECT_EQ(textOf(x, 1000), "S1");
        }
        if (type == "LINE" && textOf(l, 8) == doc->settings->floorLayer) {
            ++floorLines;
            floorLevels.push_back(
                doc->sectionLevel({findGroup(l, 10)->value.point[0], findGroup(l, 10)->value.point[1]}));
        }
        soffitLines += type == "LINE" && textOf(l, 8) == doc->settings->soffitLayer;
        if (type == "TEXT")
            texts.push_back(textOf(l, 1));
    }
    EXPECT_EQ(inserts, parts);
    EXPECT_EQ(fixtures, 6) << "each fixture stands at its connection, its code marked";
    EXPECT_GE(runs, 6);
    EXPECT_EQ(planLabels, 3) << "one a stand mark";
    // Every floor has its stand mark: floor and slab lines, the soffit, and the top of the last floor.
    EXPECT_EQ(floorLines, 7);
    EXPECT_EQ(soffitLines, 3);
    EXPECT_EQ(floorLevels, (std::vector<double>{0, 2750, 3000, 5750, 6000, 8750, 9000}));
    // Six fixtures of 0.8: K sqrt(4.8) with K 0.5 for the default waste type.
    const std::string flow = "Q = " + formatNumber("%.3f", 0.5 * std::sqrt(4.8)) + " l/s";
    EXPECT_NE(std::find(texts.begin(), texts.end(), flow), texts.end()) << flow;
    ASSERT_NE(tree.mainSize, nullptr);
    std::string capacity = doc->sizeLabelFormat;
    capacity.replace(capacity.find("%s"), 2, formatNumber("%.3f", tree.mainSize->capacity));
    EXPECT_NE(std::find(texts.begin(), texts.end(), capacity), texts.end()) << capacity;
}

// The notes through the outside module, in metres, only with DRAW_HDIM.
TEST_F(DrawnPlan, HeightNotesInMetresThroughTheNoteModule) {
    const std::filesystem::path log = root.path() / "hnote.log";
    ASSERT_TRUE(drawSection(*doc, graph->networks, hostApi));
    EXPECT_FALSE(std::filesystem::exists(log));
    doc->settings->drawHeightDimensions = 1;
    ASSERT_TRUE(drawSection(*doc, graph->networks, hostApi));
    std::ifstream in(log);
    std::vector<std::string> notes;
    for (std::string line; std::getline(in, line);)
        notes.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    EXPECT_EQ(notes, (std::vector<std::string>{"0.000|1.NP", "3.000|2.NP", "6.000|3.NP", "9.000|"}));
}

int refuseEntities(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int r = resultFailed;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        r = fake_host::blkMakeBin(0, name, 1, 0.0, 0.0, 0.0);
    } else if (phase == 2) {
        r = fake_host::blkMakeBin(2, va_arg(args, char*));
    }
    va_end(args);
    return r;
}

TEST_F(DrawnPlan, RefusedPartBlocksAreReported) {
    export2d::setSlot<export2d::slotAltBlkMakeBin>(fake_host::table.slots, refuseEntities);
    EXPECT_FALSE(drawSection(*doc, graph->networks, hostApi));
    for (const resbuf_16* l : fake_host::made)
        EXPECT_FALSE(textOf(l, 0) == "INSERT" && findTzbData(l, nullptr)) << "an INSERT of a refused block";
}

} // namespace sectionPlanTest
} // namespace

} // namespace drenix
