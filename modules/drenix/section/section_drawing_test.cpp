// The section's writers against a fake host: stand labels by bubble mode
// (block, tail, flip, DRENIX data), the auxiliary link, the outside
// programs' stand label, which parts are described together, the network's
// extents and move; and the offset plan of three floors laid out from the
// sample catalogue and drawn: the parts as inserts, floor lines, flow and
// capacity labels, plan labels, and a section whose part blocks the host
// refuses reported as not drawn.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/pcut_branch_draw.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace drenix {
namespace {
namespace sectionDrawingTest {

std::string type(const resbuf_16* list) {
    const resbuf_16* g = findGroup(list, 0);
    return g && g->value.text ? g->value.text : "";
}
std::string textOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g && g->value.text ? g->value.text : "";
}
// The application name and first 1000 of the last extended-data group.
std::string xdataOf(const resbuf_16* list) {
    std::string out;
    for (const resbuf_16* n = list; n; n = n->next)
        if (n->code == 1001)
            out = std::string(n->value.text) + ":" +
                  (n->next && n->next->code == 1000 ? n->next->value.text : "");
    return out;
}
std::string types(const std::vector<resbuf_16*>& lists) {
    std::string out;
    for (const resbuf_16* l : lists)
        out += (out.empty() ? "" : " ") + type(l);
    return out;
}

class Drawing : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    PCutDocument doc;

    void SetUp() override {
        doc.linkTolerance.setEqualPoint(0.1);
        doc.linkTolerance.setEqualVector(0.1);
        doc.settings->riserHeight = 250, doc.settings->riserBubbleDiameter = 800;
    }
};

TEST_F(Drawing, StandLabelsByBubbleMode) {
    struct Case {
        int mode;
        bool flipped;
        const char* block; // the block's entities; "" without one
        double tailEnd;    // y of the tail line's end
    } cases[] = {{0, false, "", 0},
                 {1, false, "ATTDEF CIRCLE", 0},
                 {2, false, "ATTDEF CIRCLE LINE", 800},
                 {2, true, "ATTDEF CIRCLE LINE", -800},
                 {3, false, "ATTDEF LINE", 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.flipped ? " flipped" : ""));
        fake_host::clearMade();
        PCutSettings s = *doc.settings;
        s.riserBubble = c.mode;
        drawStandMark(hostApi, {100, 200}, 0.5, "S7", "TEXTY", "BUBLINY", s, c.flipped,
                      buildList(1001, "DRENIX", 1000, "S7", -9));
        if (c.mode == 0) {
            EXPECT_TRUE(fake_host::blocks.empty());
            ASSERT_EQ(types(fake_host::made), "TEXT");
            EXPECT_EQ(textOf(fake_host::made[0], 1), "S7");
            EXPECT_EQ(textOf(fake_host::made[0], 8), "TEXTY");
            EXPECT_EQ(xdataOf(fake_host::made[0]), "DRENIX:S7");
            continue;
        }
        ASSERT_EQ(fake_host::blocks.size(), 1u);
        const fake_host::Block& b = fake_host::blocks[0];
        EXPECT_EQ(b.name.rfind("*UMSVX9", 0), 0u) << b.name;
        EXPECT_EQ(types(b.lists), c.block);
        for (const resbuf_16* l : b.lists) {
            if (type(l) == "LINE") {
                EXPECT_EQ(findGroup(l, 10)->value.point[1], c.tailEnd / 2);
                EXPECT_EQ(findGroup(l, 11)->value.point[1], c.tailEnd);
            }
            if (type(l) == "CIRCLE") {
                EXPECT_EQ(findGroup(l, 40)->value.real, 400);
            }
            EXPECT_EQ(textOf(l, 8), type(l) == "ATTDEF" ? "TEXTY" : "BUBLINY");
        }
        ASSERT_EQ(types(fake_host::made), "INSERT ATTRIB SEQEND");
        EXPECT_EQ(textOf(fake_host::made[0], 2), b.name);
        EXPECT_EQ(textOf(fake_host::made[0], 8), "BUBLINY");
        EXPECT_EQ(xdataOf(fake_host::made[0]), "DRENIX:S7");
        EXPECT_EQ(textOf(fake_host::made[1], 1), "S7");
        EXPECT_EQ(textOf(fake_host::made[1], 2), "OZN");
        EXPECT_EQ(xdataOf(fake_host::made[1]), "");
    }
}

TEST_F(Drawing, AuxiliaryLinkSegmentsAndCircles) {
    doc.settings->offsetY = 100, doc.settings->offsetCircleRadius = 20;
    auto vertices = [](const resbuf_16* l) {
        std::vector<std::pair<double, double>> out;
        for (const resbuf_16* n = l; n; n = n->next)
            if (n->code == 10)
                out.emplace_back(n->value.point[0], n->value.point[1]);
        return out;
    };
    // No steps, no offset, no circles: the single segment P1 to P2.
    drawAuxLink(doc, hostApi, 0, {0, 0}, {1, 0}, 500, false, false, false, 0);
    ASSERT_EQ(types(fake_host::made), "LWPOLYLINE");
    using V = std::vector<std::pair<double, double>>;
    EXPECT_EQ(vertices(fake_host::made[0]), (V{{0, 0}, {500, 0}}));
    EXPECT_EQ(textOf(fake_host::made[0], 8), doc.settings->auxiliaryLayer);
    fake_host::clearMade();
    // Two lanes and 50 more: down from below the start circle, along, up to below the end circle.
    drawAuxLink(doc, hostApi, 2, {0, 0}, {1, 0}, 500, true, true, true, 50);
    ASSERT_EQ(types(fake_host::made), "LWPOLYLINE CIRCLE CIRCLE");
    EXPECT_EQ(vertices(fake_host::made[0]), (V{{0, -20}, {0, -250}, {500, -250}, {500, -20}}));
    std::string product;
    doc.productCode(product);
    EXPECT_EQ(textOf(fake_host::made[1], 8), product);
    EXPECT_EQ(textOf(fake_host::made[1], 6), "CONTINUOUS");
    EXPECT_EQ(findGroup(fake_host::made[2], 10)->value.point[0], 500);
}

TEST_F(Drawing, OutsideProgramsStandLabelNeedsAHost) {
    const double at[2] = {10, 20};
    flushStandMark(at, 0, "S2", "A", "B", 2, 300, 0.8, "ISO", 600, true, nullptr);
    EXPECT_EQ(types(fake_host::made), "INSERT ATTRIB SEQEND");
    ASSERT_EQ(fake_host::blocks.size(), 1u);
    EXPECT_EQ(findGroup(fake_host::blocks[0].lists.back(), 11)->value.point[1], -600);
    EXPECT_EQ(findGroup(fake_host::made[1], 40)->value.real, 300);
    fake_host::clearMade();
    setExport2DFinder([]() -> void** { return nullptr; });
    flushStandMark(at, 0, "S2", "A", "B", 0, 300, 0.8, "ISO", 600, false, nullptr);
    EXPECT_TRUE(fake_host::made.empty());
}

// A part marked 1 is described with the next marked part; one that no later
// marked part follows is described alone, where it stands.
TEST_F(Drawing, MarkedPartsDescribedInPairsOrAlone) {
    PCutPartDef def;
    struct Case {
        const char* marks; // one digit a part; '-' a part without a definition
        const char* described;
    } cases[] = {{"101", "1 0+2"},       {"10", "0 1"},  {"1", "0"},      {"0110", "0 1+2 3"},
                 {"11101", "0+1 3 2+4"}, {"1-0", "0 2"}, {"111", "0+1 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marks);
        std::vector<PCutPlacedPart> parts(std::strlen(c.marks));
        std::vector<const PCutPlacedPart*> list;
        for (size_t i = 0; i < parts.size(); ++i) {
            parts[i].partDef = c.marks[i] == '-' ? nullptr : &def;
            parts[i].mark = c.marks[i] == '1' ? 1 : 0;
            list.push_back(&parts[i]);
        }
        std::string out;
        for (const PartDescription& d : describedParts(list)) {
            out += (out.empty() ? "" : " ") + std::to_string(d.part - parts.data());
            if (d.other)
                out += "+" + std::to_string(d.other - parts.data());
        }
        EXPECT_EQ(out, c.described);
    }
}

TEST_F(Drawing, NetworkExtentsAndMove) {
    doc.basePoint = {1000, 500};
    doc.xAxis = {0, 1}, doc.yAxis = {-1, 0}; // a section turned by a right angle
    doc.settings->floorExtension = 300;
    PCutNetwork n;
    n.measure(doc);
    EXPECT_TRUE(n.min.isEqualTo({1000, 200}));
    EXPECT_TRUE(n.max.isEqualTo({1000, 800}));
    n.tree = std::make_unique<PCutBranch>();
    n.tree->point = {900, 700}; // x 200, level 100
    auto part = std::make_unique<PCutPlacedPart>();
    part->a = {600, 400}, part->b = {800, 1100}; // (x, level) (-100, 400) and (600, 200)
    n.tree->parts.push_back(std::move(part));
    n.measure(doc);
    EXPECT_NEAR(doc.sectionX(n.min), -400, 1e-9);
    EXPECT_NEAR(doc.sectionLevel(n.min), 100, 1e-9);
    EXPECT_NEAR(doc.sectionX(n.max), 900, 1e-9);
    EXPECT_NEAR(doc.sectionLevel(n.max), 400, 1e-9);
    const GcGePoint2d min = n.min;
    moveNetworkBy(n, {10, 20});
    EXPECT_TRUE(n.min.isEqualTo(min + GcGeVector2d(10, 20)));
    EXPECT_TRUE(n.tree->point.isEqualTo({910, 720}));
    EXPECT_TRUE(n.tree->parts[0]->b.isEqualTo({810, 1120}));
}

} // namespace sectionDrawingTest
} // namespace

} // namespace drenix
