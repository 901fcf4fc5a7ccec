// Stand marks and fixtures: a fixture's reference and connection points
// with the heights between them, where its description goes, a stand mark's
// stack offset in a floor group; and the lookups of part definitions and
// network trees.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/riser/pcut_pipe.h"
#include "modules/drenix/section/pipe_graph.h"

#include <cmath>
#include <gtest/gtest.h>

namespace drenix {
namespace {

// Builds a connection point; in the table below 'V' marks a fixture's reference point and 'P' its
// connection point.
TzbConnPoint point(char kind, double x, double y) {
    TzbConnPoint p;
    p.kind = kind;
    p.point = {x, y};
    return p;
}

// Drawing units 1000 a metre (the module's value before binding): definition millimetres are units.
TEST(FixtureRecords, PointsAndHeightsAsOneTable) {
    // Expected index is the reference point's position in the list of points. Height is measured
    // from the reference point, up to the given level or, without one, to the connection point.
    struct Case {
        const char* name;
        std::vector<TzbConnPoint> points;
        bool levelGiven;
        double level;
        GcGePoint2d reference, connection;
        int index;
        double height, drop;
    };
    // With only one of the two kinds, that point serves as both. Without a level, a connection at
    // 260 under a reference at 300 gives height -40 and drop 40, while one 50 above gives drop 0,
    // not -50. With a level the drop is simply the height negated: 320 over 300 gives 20 and -20,
    // and 100 gives -200 and 200.
    const Case cases[] = {
        {"P only: both points, no height", {point('P', 10, 300)}, false, 0, {10, 300}, {10, 300}, 0, 0, 0},
        {"P only with a level", {point('P', 10, 300)}, true, 450, {10, 300}, {10, 300}, 0, 150, -150},
        {"connection 40 below",
         {point('P', 0, 260), point('V', 0, 300)},
         false,
         0,
         {0, 300},
         {0, 260},
         1,
         -40,
         40},
        {"connection above",
         {point('V', 0, 300), point('P', 5, 350)},
         false,
         0,
         {0, 300},
         {5, 350},
         0,
         50,
         0},
        {"level above the reference: drop negative",
         {point('V', 0, 300), point('P', 0, 260)},
         true,
         320,
         {0, 300},
         {0, 260},
         0,
         20,
         -20},
        {"level below the reference",
         {point('V', 0, 300), point('P', 0, 260)},
         true,
         100,
         {0, 300},
         {0, 260},
         0,
         -200,
         200},
        {"V only", {point('A', 1, 1), point('V', 7, 8)}, false, 0, {7, 8}, {7, 8}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PCutPartDef def;
        def.element.connectionPoints = c.points;
        PCutFixture f;
        f.partDef = &def;
        // The level is left unset rather than set to 0, since a given level of 0 would replace the
        // height taken from the points.
        if (c.levelGiven)
            f.setLevel(c.level);
        EXPECT_TRUE(f.referencePoint().isEqualTo(c.reference)) << c.name;
        EXPECT_TRUE(f.connectionPoint().isEqualTo(c.connection)) << c.name;
        EXPECT_EQ(f.referencePointIndex(), c.index) << c.name;
        EXPECT_DOUBLE_EQ(f.connectionHeight(), c.height) << c.name;
        EXPECT_DOUBLE_EQ(f.connectionDrop(), c.drop) << c.name;
    }
    // A fixture without a definition answers with the origin and zeros, so callers need no check
    // of their own.
    PCutFixture bare;
    EXPECT_TRUE(bare.referencePoint().isEqualTo(GcGePoint2d::kOrigin));
    EXPECT_TRUE(bare.connectionPoint().isEqualTo(GcGePoint2d::kOrigin));
    EXPECT_EQ(bare.referencePointIndex(), 0);
    EXPECT_EQ(bare.connectionHeight(), 0);
    EXPECT_EQ(bare.connectionDrop(), 0);
}

TEST(FixtureRecords, LabelAboveTheSymbol) {
    PCutDocument doc;
    doc.settings->titleHeight = 2.5;
    doc.settings->titleWidth = 0.8;
    doc.settings->titleGap = 5;
    // A section turned by 90 degrees: X up the drawing, Y to its left.
    doc.xAxis = {0, 1};
    doc.yAxis = {-1, 0};
    // The box is 600 wide and centred on 0 while the reference point lies at 100, so the title's
    // middle must come out 100 back along X from the insertion point.
    PCutPartDef def;
    // The name is the second property line, which is why the definition cut to one line further
    // down has no title left.
    def.propertyLines = {"129", "Umyvadlo"};
    def.extentsMin = {-300, 0};
    def.extentsMax = {300, 800};
    def.element.connectionPoints = {point('V', 100, 200)};
    PCutFixture f;
    strPair name, label;
    name.setFirst("_NAME");
    name.setSecond("U1");
    label.setFirst("_LABEL");
    label.setSecond("UM-1");
    f.parameters = {name, label};

    GcGePoint2d at;
    double angle = -1;
    std::string text;
    EXPECT_FALSE(f.labelPlacement({1000, 2000}, doc, at, angle, text)); // no definition
    f.partDef = &def;
    struct Case {
        int labelIndex;
        const char* text;
    };
    // Index 0 and 1 choose the fixture's parameter of that position; -1 and 2 lie outside the list
    // of two and fall back to the definition's name.
    for (const Case& c : {Case{-1, "Umyvadlo"}, Case{2, "Umyvadlo"}, Case{1, "UM-1"}, Case{0, "U1"}}) {
        doc.labelIndex = c.labelIndex;
        ASSERT_TRUE(f.labelPlacement({1000, 2000}, doc, at, angle, text)) << c.labelIndex;
        EXPECT_EQ(text, c.text) << c.labelIndex;
        EXPECT_DOUBLE_EQ(angle, M_PI / 2);
        // h = 0 - 100, t = 800 - 200, w = 2.5 * 0.8 * length.
        const double w = 2.5 * 0.8 * static_cast<double>(text.size());
        // For "U1" the width is 4, so the title starts 102 back along X and 605 up along Y; in
        // this turned section that is (395, 1898).
        const GcGePoint2d expected =
            GcGePoint2d(1000, 2000) + doc.xAxis * (-100 - w / 2) + doc.yAxis * (600 + 5);
        EXPECT_TRUE(at.isEqualTo(expected, GcGeTol())) << c.labelIndex << " " << at.x << "," << at.y;
    }
    // An empty label keeps the definition's name: no title is an empty text.
    f.parameters[1].setSecond("");
    doc.labelIndex = 1;
    ASSERT_TRUE(f.labelPlacement({0, 0}, doc, at, angle, text));
    EXPECT_EQ(text, "Umyvadlo");
    // Without either there is nothing to write.
    def.propertyLines = {"129"};
    EXPECT_FALSE(f.labelPlacement({0, 0}, doc, at, angle, text));
    doc.labelIndex = -1;
    EXPECT_FALSE(f.labelPlacement({0, 0}, doc, at, angle, text));
}

// The offset is the distance along X to the nearest mark of the same label that starts a pipe of
// the group.
TEST(StandMarkRecords, StackOffsetWithinTheGroup) {
    PCutDocument doc;
    doc.xAxis = {1, 0};
    auto mark = [](const char* label, double x, double y) {
        auto m = std::make_unique<PCutStandMark>();
        m->setName(label);
        m->position = {x, y};
        return m;
    };
    // S2 stands only 1 away from the mark under test, so a search that ignored labels would give 1
    // instead of 60.
    auto self = mark("S1", 100, 0), near = mark("01", 130, 500), far = mark("S1", 40, 0),
         other = mark("S2", 101, 0);
    PCutPipe a, b, c, d;
    // The pipes point at the marks without owning them, so the marks above have to live until the
    // end of the test.
    a.startElement = far.get();
    b.startElement = near.get(); // "01" is not "S1"
    b.endElement = self.get();
    c.startElement = other.get();
    d.endElement = near.get(); // ends count for nothing
    FloorGroup group;
    group.pipes = {&a, &b, &c, &d};
    self->updateStackOffset(&group, doc);
    EXPECT_DOUBLE_EQ(self->stackOffset, 60); // |100 - 40|

    // Lies 900 away in Y but only 10 in X, so it must replace the earlier 60.
    auto nearer = mark("s1", 90, 900);
    PCutPipe e;
    e.startElement = nearer.get();
    group.pipes.push_back(&e);
    self->updateStackOffset(&group, doc);
    EXPECT_DOUBLE_EQ(self->stackOffset, 10); // along X only, the label's case ignored

    // An offset of -1 stands for no partner, both when no label matches and when there is no
    // group.
    auto lone = mark("S9", 0, 0);
    lone->updateStackOffset(&group, doc);
    EXPECT_EQ(lone->stackOffset, -1.0);
    lone->updateStackOffset(nullptr, doc);
    EXPECT_EQ(lone->stackOffset, -1.0);
    // Labels compare as numbers with their rests: "1" and "01" match.
    auto one = mark("1", 125, 0);
    one->updateStackOffset(&group, doc);
    EXPECT_DOUBLE_EQ(one->stackOffset, 5);
}

TEST(DocumentLookups, PartDefinitionsByIdAndNetworkTrees) {
    PCutDocument doc;
    // The last two ids differ only in case, so the search below can tell the first match from an
    // exact one.
    for (const char* id : {"Z-HT-TR-110", "z-ht-ko87-110", "Z-HT-KO87-110"}) {
        auto def = std::make_unique<PCutPartDef>();
        def->elementId = id;
        doc.partDefinitions.push_back(std::move(def));
    }
    int index = -1;
    EXPECT_EQ(doc.findPartDefById("Z-HT-KO87-110", &index),
              doc.partDefinitions[1].get()); // the first, any case
    EXPECT_EQ(index, 1);
    // Also run without an index pointer, which the lookup must accept.
    EXPECT_EQ(doc.findPartDefById("Z-HT-TR-50"), nullptr);
    EXPECT_EQ(doc.findPartDefById(nullptr), nullptr);

    PipeGraph graph(doc);
    // The first network is left without a tree, so the null lookup at the end would find it if
    // null were not refused.
    graph.networks.push_back(std::make_unique<PCutNetwork>());
    graph.networks.push_back(std::make_unique<PCutNetwork>());
    graph.networks[1]->tree = std::make_unique<PCutBranch>();
    PCutBranch stray;
    EXPECT_TRUE(graph.networkOfTree(graph.networks[1]->tree.get()));
    EXPECT_FALSE(graph.networkOfTree(&stray));
    EXPECT_FALSE(graph.networkOfTree(nullptr));
}

} // namespace
} // namespace drenix
