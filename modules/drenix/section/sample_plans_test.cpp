// The sample plans of data/drawings (make_riser_plans.py) read by the
// companion's DXF reader: drawn pipes through the graph's entity intake,
// stand marks and fixtures from their building-services data; the trees'
// shapes, and the plan with a loop refused.
#include "dxf/dxf_read.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/msgbox/msgbox.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

// Each test gets its own document, graph and drawing. read() sorts a plan's entities: stand marks
// and fixtures go into doc.elements, the rest into the graph. assemble() runs only once the whole
// plan has been read.
class SamplePlans : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    // Members are built from top to bottom. The host takes the address of db and the graph is
    // built on doc, so both must stay declared above their users.
    fake_host::Installed host{&db};
    PCutDocument doc;
    PipeGraph graph{doc};
    dxfDBase drawing;

    void SetUp() override { doc.initFromHost(); }

    // Elements and drawn pipes of the plan; the number of entities read.
    int read(const char* name) {
        const std::string path = (vxtest::sourceDir() / "data" / "drawings" / name).string();
        // An ASSERT macro needs a void function, so a failed read is only recorded here. Without
        // an ENTITIES section the loop below makes no turn and the count is 0.
        EXPECT_EQ(readDxf(&drawing, path.c_str()), 0) << path;
        sectionDxf* ents = drawing.section("ENTITIES", false);
        int n = 0;
        for (int64_t i = 0; ents && i < ents->count(); ++i, ++n)
            take(ents->recordAt(i));
        return n;
    }
    // The building-services number decides: 197 is a stand mark, 129 a fixture, and whatever is
    // neither goes to the graph as a drawn pipe.
    void take(const resbuf_16* entity) {
        const bool stand = isTzbElement(entity, 'Z', 197, true);
        if (!stand && !isTzbElement(entity, 'Z', 129, true)) {
            graph.addDrawnPipe(entity);
            return;
        }
        const resbuf_16* pairs = findTzbData(entity, nullptr);
        GcGePoint2d at;
        // A failure here leaves take() only; read() still goes on to the next entity.
        ASSERT_TRUE(readInsertionData(entity, nullptr, nullptr, &at, nullptr));
        if (stand) {
            auto m = std::make_unique<PCutStandMark>();
            m->position = at;
            m->kind = doc.standMarkKind(tzbDataValue("_NAME", pairs));
            m->setName(tzbDataValue("OZ", pairs));
            m->setFloorName(tzbDataValue("PD", pairs));
            // Stand marks make sure their floor exists in the document. A fixture just records its
            // floor's name and adds no floor here.
            doc.ensureFloor(m->floorName.c_str());
            doc.elements.push_back(std::move(m));
        } else {
            auto f = std::make_unique<PCutFixture>();
            f->position = at;
            f->setFloorName(tzbDataValue("PD", pairs));
            f->dischargeUnits = atof(tzbDataValue("DU", pairs));
            doc.elements.push_back(std::move(f));
        }
    }
    // One entry per segment, as floor:pipes, with +children where branches join. "1.PP:1+1 1.NP:1"
    // is one pipe and one child branch on 1.PP, then one pipe on 1.NP. Children are counted, not
    // descended into, so a child's shape needs its own call.
    static std::string shape(const PCutBranch& b) {
        std::string out;
        for (const auto& s : b.segments) {
            out += (out.empty() ? "" : " ") + s->floor->name + ":" + std::to_string(s->pipes.size());
            if (!s->children.empty())
                out += "+" + std::to_string(s->children.size());
        }
        return out;
    }
    // A stub is a stack pipe with no curves in the plan, so it does not come from a drawn line.
    int stubs(const FloorGroup& g) {
        int n = 0;
        for (const PCutPipe* p : g.pipes)
            n += p->curves.empty() && p->role == PCutPipe::roleStack;
        return n;
    }
};

TEST_F(SamplePlans, StackThroughThreeFloors) {
    EXPECT_EQ(read("riser_stack.dxf"), 21);
    // Counted before assemble(). The 12 drawn pieces are not the 12 pipes checked below, which are
    // three drawn pipes and one stub on each of three floors.
    EXPECT_EQ(graph.drawnPipes.size(), 12u) << "a line per run, two segments per shower's polyline";
    LoopWalk walk;
    ASSERT_TRUE(graph.assemble(walk));
    // Fatal on purpose: front() on an empty list below would be undefined behaviour.
    ASSERT_EQ(graph.networks.size(), 1u);
    const PCutNetwork& n = *graph.networks.front();
    ASSERT_EQ(n.groups.size(), 3u);
    for (const auto& g : n.groups) {
        EXPECT_EQ(stubs(*g), 1) << g->floor->name;
        EXPECT_EQ(g->pipes.size(), 4u) << "the stub, the collector and its two branches";
    }
    ASSERT_TRUE(n.tree);
    EXPECT_EQ(shape(*n.tree), "1.NP:1 2.NP:1 3.NP:1");
    EXPECT_STREQ(n.tree->stackLabel(), "S1");
}

TEST_F(SamplePlans, OffsetStack) {
    read("riser_offset.dxf");
    LoopWalk walk;
    ASSERT_TRUE(graph.assemble(walk));
    ASSERT_EQ(graph.networks.size(), 1u);
    const PCutNetwork& n = *graph.networks.front();
    ASSERT_TRUE(n.tree);
    EXPECT_EQ(shape(*n.tree), "1.NP:1 2.NP:1 3.NP:1");
    // The middle floor's segment holds the offset. Its pipe has curves in the plan, which is why
    // that floor's group has no stub.
    const PCutPipe* offset = n.tree->segments[1]->pipes.front();
    EXPECT_EQ(offset->curves.size(), 2u) << "the offset's two lines merged";
    EXPECT_EQ(offset->endStandKind(), 3);
    EXPECT_EQ(stubs(*n.groups[1]), 0);
}

TEST_F(SamplePlans, TwoStacksJoinedByACollector) {
    read("riser_two_stacks.dxf");
    LoopWalk walk;
    ASSERT_TRUE(graph.assemble(walk));
    ASSERT_EQ(graph.networks.size(), 1u);
    const PCutNetwork& n = *graph.networks.front();
    ASSERT_EQ(n.groups.size(), 3u);
    EXPECT_EQ(n.groups[0]->floor->name, "1.PP");
    ASSERT_TRUE(n.tree);
    // The tree runs down one stack to 1.PP, where the single child is the other stack: it starts
    // with the collector's pipe and climbs to the stand labelled S2.
    EXPECT_EQ(shape(*n.tree), "1.PP:1+1 1.NP:1 2.NP:1");
    const PCutBranch& collector = *n.tree->segments[0]->children.front();
    EXPECT_EQ(shape(collector), "1.PP:1 1.NP:1 2.NP:1");
    EXPECT_EQ(collector.segments[0]->pipes.front()->curves.size(), 2u);
    EXPECT_STREQ(collector.segments.back()->endStandLabel(), "S2");
}

TEST_F(SamplePlans, PlanWithALoopIsRefused) {
    read("riser_loop.dxf");
    LoopWalk walk;
    // Refusal has to leave two things behind: the loop's members in the walk, and no half-built
    // network in the graph.
    EXPECT_FALSE(graph.assemble(walk));
    EXPECT_GE(walk.loop.size(), 3u);
    EXPECT_TRUE(graph.networks.empty());
}

// The riser-section command picks the loop plan: the message about the loop,
// and the session is cancelled so that the picked objects come back.
TEST_F(SamplePlans, CommandRefusesTheLoopPlan) {
    const std::string points = "1\n#DN/110\n1\n0\nA\n";
    // The catalogue texts carry the same numbers, 197 and 129, and the same OZ, PD and DU keys
    // that take() relies on, so the command can recognise the plan's elements by itself.
    db.items["Z-STO-01"] = {11, "ZTI_STOUPACKY", "197\nZnačka stoupačky\n", "OZ|Označení|1\nPD|Podlaží|1\n",
                            points};
    for (const char* id : {"Z-WC-01", "Z-UMY-01", "Z-SPR-01"})
        db.items[id] = {21, "ZTI_ZARIZOVACI_PREDMETY", "129\nPředmět\n", "PD|Podlaží|1\nDU|Výtok|1\n",
                        points};
    const std::string path = (vxtest::sourceDir() / "data" / "drawings" / "riser_loop.dxf").string();
    // The drawing is read directly, not through read(): its entities become the host's picked
    // input, and the fixture's own graph stays empty.
    ASSERT_EQ(readDxf(&drawing, path.c_str()), 0);
    sectionDxf* ents = drawing.section("ENTITIES", false);
    ASSERT_NE(ents, nullptr);
    for (int64_t i = 0; i < ents->count(); ++i)
        fake_host::input.push_back(ents->recordAt(i));
    fake_host::picks.push_back({{40000, 0, 0}});
    EXPECT_EQ(runRiserSection(), -2);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{}); // given back by the CAD's undo, nothing written
    const auto boxes = plat::readMessageBoxRecords();
    // The expected text below is split before "ez" and "enou" because a hex escape swallows every
    // hex digit after it: \x99 followed directly by e would be read as \x99e, too large for a
    // char.
    ASSERT_EQ(boxes.size(), 1u);
    // The record is UTF-8: "Potrubí vybraná pro řez tvoří uzavřenou smyčku."
    EXPECT_EQ(boxes[0].text, "Potrub\xC3\xAD vybran\xC3\xA1 pro \xC5\x99"
                             "ez tvo\xC5\x99\xC3\xAD uzav\xC5\x99"
                             "enou smy\xC4\x8Dku.");
    EXPECT_EQ(boxes[0].icon, "ERROR");
}

} // namespace
} // namespace drenix
