// Trees laid out as parts of the sample catalogue's route: the bends and
// reducers of a stack's offset for each OFF_TYPE and OFF_ELBOW, the top of
// the stack by the kind of its last stand mark, and a stack without holes.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace drenix {
namespace {

class Layout : public SampleCatalogue {
  protected:
    std::unique_ptr<PCutDocument> doc;
    std::unique_ptr<PipeGraph> graph;

    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        fresh();
    }
    void TearDown() override {
        currentDocument = nullptr;
        graph.reset();
        doc.reset();
        SampleCatalogue::TearDown();
    }
    void fresh() {
        graph.reset();
        doc = sampleDocument(db);
        doc->settings->jointAngleType = 0;
        graph = std::make_unique<PipeGraph>(*doc);
    }
    void mark(GcGePoint2d at, const char* floor, int kind = 1) {
        auto m = std::make_unique<PCutStandMark>();
        m->position = at, m->label = "S1", m->floorName = floor, m->kind = kind;
        doc->elements.push_back(std::move(m));
        doc->ensureFloor(floor);
    }
    void bathroom(double x0, const char* floor) {
        mark({x0, 0}, floor);
        for (auto [at, dn] :
             {std::pair{GcGePoint2d{x0 + 1500, 0}, "50"}, {GcGePoint2d{x0 + 500, 800}, "40"}}) {
            auto f = std::make_unique<PCutFixture>();
            f->position = at, f->floorName = floor, f->dischargeUnits = 0.8, f->connectionDn = dn,
            f->doFlag = 1;
            doc->elements.push_back(std::move(f));
        }
        graph->addDrawnLine({x0, 0}, {x0 + 1500, 0});
        graph->addDrawnLine({x0 + 500, 0}, {x0 + 500, 800});
    }
    // Three floors of 3 m; the stack offsets by 2 m on 2.NP.
    void offsetPlan() {
        bathroom(0, "1.NP");
        bathroom(10000, "2.NP");
        mark({12000, 0}, "2.NP", 3);
        graph->addDrawnLine({10000, 0}, {10000, 700});
        graph->addDrawnPolyline({{10000, 700}, {12000, 700}, {12000, 0}});
        bathroom(22000, "3.NP");
    }
    // The plan's first tree, floors of 3 m.
    PCutBranch* assembled() {
        for (PCutFloor& f : doc->floors)
            f.level = 3000.0 * (f.name[0] - '1'), f.height = 3000;
        doc->loadProductId();
        doc->loadPipeSizes();
        LoopWalk walk;
        EXPECT_TRUE(graph->assemble(walk));
        if (graph->networks.empty() || !graph->networks.front()->tree)
            return nullptr;
        return graph->networks.front()->tree.get();
    }
    PCutBranch* laidOut() {
        PCutBranch* tree = assembled();
        if (tree)
            layOutTree(*tree, *doc);
        return tree;
    }
    static std::string describe(const std::vector<PCutPlacedPart*>& parts) {
        std::string out;
        for (const PCutPlacedPart* p : parts) {
            out += out.empty() ? "" : " ";
            if (!p->partDef) {
                out += "?";
                continue;
            }
            out += std::to_string(p->partDef->type);
            if (p->partDef->type == partBend)
                out += "/" + formatNumber("%.1f", p->partDef->angle * 57.29577951308232);
            if (p->partDef->type == partReducer)
                out += "/" + p->partDef->mainSize->dn + "-" + p->partDef->secondSize->dn;
        }
        return out;
    }
};

TEST_F(Layout, OffsetBendsAndReducersByOffsetTypeAndElbow) {
    struct Case {
        int offType, offElbow;
        const char* before;
        const char* after; // from the run outward
    } cases[] = {
        // What joins above the offset needs DN 75 (a fixture's 0.8 l/s), so
        // with OFF_TYPE 0 the stack below is DN 110 and reduces at the top.
        {0, 1, "899/45.0 899/45.0", "899/45.0 899/45.0 4483/110-75"},
        {0, 0, "899/87.5", "899/87.5 4483/110-75"},
        {1, 1, "899/45.0 899/45.0", "899/45.0 387 899/45.0"},
        {1, 0, "899/87.5", "899/45.0 387 899/45.0"},
        {2, 1, "899/45.0 899/45.0", "899/45.0 899/45.0"},
        {2, 0, "899/87.5", "899/87.5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.offType) + " " + std::to_string(k.offElbow));
        fresh();
        doc->settings->offsetType = k.offType, doc->settings->offsetElbow = k.offElbow;
        offsetPlan();
        PCutBranch* laid = laidOut();
        ASSERT_NE(laid, nullptr);
        PCutBranch& tree = *laid;
        ASSERT_EQ(tree.segments.size(), 3u);
        const PCutSegmentParts* set = tree.segments[1]->parts.get();
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(describe(set->before), k.before);
        EXPECT_EQ(describe(set->after), k.after);
        EXPECT_EQ(set->owns, 0) << "handed over to the branch";
        if (k.offType == 1) {
            const PCutPlacedPart& lead = *set->after[1];
            EXPECT_NEAR(lead.a.distanceTo(lead.b), doc->settings->offsetLeadLength, 1e-6);
        }
        // The run rises by the fall from its start to the end group.
        GcGePoint2d start, end;
        ASSERT_TRUE(set->runStart(start) && set->runEnd(end));
        const double x = std::fabs(doc->sectionX(end) - doc->sectionX(start));
        EXPECT_NEAR(doc->sectionLevel(end) - doc->sectionLevel(start), x * doc->settings->descent, 1e-6);
        EXPECT_GT(x, 1000);
    }
}

// On the stack's vertical consecutive parts touch or are joined by a
// straight piece longer than STRAIGHT_LEN, whatever the offset's shape; a
// fixture connection keeps its place at its fitting when the fitting moves.
TEST_F(Layout, TheStackHasNoHoles) {
    struct Case {
        int offType, offElbow;
    } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.offType) + " " + std::to_string(k.offElbow));
        fresh();
        doc->settings->offsetType = k.offType, doc->settings->offsetElbow = k.offElbow;
        offsetPlan();
        PCutBranch* fitted = assembled();
        ASSERT_NE(fitted, nullptr);
        PCutBranch& tree = *fitted;
        fitTree(tree, *doc);
        std::vector<std::pair<const PCutConnection*, GcGeVector2d>> atFitting;
        for (const auto& s : tree.segments)
            for (const auto& c : s->connections)
                if (c->junctionPart)
                    atFitting.emplace_back(c.get(), c->point - c->junctionPart->a);
        ASSERT_FALSE(atFitting.empty());
        tree.layoutParts(*doc);
        for (auto [c, v] : atFitting)
            EXPECT_TRUE((c->point - c->junctionPart->a).isEqualTo(v)) << "a connection left its fitting";

        std::vector<const PCutPlacedPart*> stack;
        for (const auto& p : tree.parts)
            stack.push_back(p.get());
        std::stable_sort(stack.begin(), stack.end(), [&](const PCutPlacedPart* a, const PCutPlacedPart* b) {
            return doc->sectionLevel(a->a) < doc->sectionLevel(b->a);
        });
        int pieces = 0;
        for (size_t i = 1; i < stack.size(); ++i) {
            const PCutPlacedPart& below = *stack[i - 1];
            const PCutPlacedPart& above = *stack[i];
            if (std::fabs(doc->sectionX(above.a) - doc->sectionX(below.b)) > 0.1)
                continue;
            const double gap = doc->sectionLevel(above.a) - doc->sectionLevel(below.b);
            EXPECT_LT(std::fabs(gap), 0.1)
                << "between parts " << i - 1 << " and " << i << " at level " << doc->sectionLevel(below.b)
                << " types " << (below.partDef ? below.partDef->type : -1) << " "
                << (above.partDef ? above.partDef->type : -1);
            if (above.partDef && above.partDef->type == partPipe && !above.filler) {
                ++pieces;
                EXPECT_GT(above.a.distanceTo(above.b), doc->settings->straightLength);
            }
        }
        EXPECT_GT(pieces, 0);
    }
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// A stack from 1.NP to a stand mark on 2.NP with one connection: its top by
// the kind of that stand mark: kinds 1 and 3 reach the floor's top; an open
// top (kind 2) ends at the bend of its connection; a kind-2 stand of a stack
// part type gets that part on top.
TEST_F(Layout, TopOfTheStackByStandKind) {
    struct Case {
        int kind, partType;
        const char* top; // the part reaching highest, and the last one made
        double reach;    // the level it reaches
    } cases[] = {
        {1, 197, "387 387", 6000},
        {3, 197, "387 387", 6000},
        {2, 197, "899/45.0 387", -1},
        {2, partStack, "16771 16771", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " " + std::to_string(k.partType));
        fresh();
        mark({0, 0}, "1.NP");
        auto m = std::make_unique<PCutStandMark>();
        m->position = {10000, 0}, m->label = "S1", m->floorName = "2.NP", m->kind = k.kind;
        m->standPartType = k.partType;
        doc->elements.push_back(std::move(m));
        doc->ensureFloor("2.NP");
        auto f = std::make_unique<PCutFixture>();
        f->position = {11500, 0}, f->floorName = "2.NP", f->connectionDn = "110", f->doFlag = 1;
        doc->elements.push_back(std::move(f));
        graph->addDrawnLine({10000, 0}, {11500, 0});
        PCutBranch* laid = laidOut();
        ASSERT_NE(laid, nullptr);
        const PCutPlacedPart* highest = nullptr;
        for (const auto& p : laid->parts)
            if (!highest || doc->sectionLevel(p->b) > doc->sectionLevel(highest->b))
                highest = p.get();
        ASSERT_NE(highest, nullptr);
        EXPECT_EQ(describe({const_cast<PCutPlacedPart*>(highest), laid->parts.back().get()}), k.top);
        if (k.reach >= 0) {
            EXPECT_NEAR(doc->sectionLevel(highest->b), k.reach, 1e-6);
        }
    }
}

} // namespace
} // namespace drenix
