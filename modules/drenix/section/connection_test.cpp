// Fixture connections and their junctions on small plans: the connection
// tree built from the plan's pipes, measured, checked for length, given
// lanes; the TZB_DATA of its pipes; the compares; the pairing of connections
// into branch and three-way junctions; the segment part sets.
#include "common/resbuf.h"
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_app.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

// Builds small plans in memory and checks the connections that the graph derives from them. Marks
// and fixtures go into the document's elements and curves into the graph; assemble then turns both
// into networks, whose trees hold segments with their connections. Measuring has to follow
// assembly, and sides, lanes, length checks and placement build on the measured distances and
// drops. Some tests skip the plan and wire pipes, connections or branches by hand to reach one
// rule directly. The document, the graph and the global currentDocument are shared state, set up
// afresh for each test.
class Connections : public ::testing::Test {
  protected:
    PCutDocument doc;
    // Bound to doc by its initializer, so doc has to be declared first: members are built in
    // declaration order and destroyed in reverse, which keeps the document alive for as long as
    // the graph.
    PipeGraph graph{doc};

    void SetUp() override {
        doc.linkTolerance.setEqualPoint(0.1);
        doc.linkTolerance.setEqualVector(0.1);
        doc.endTolerance.setEqualPoint(0.5);
        doc.endTolerance.setEqualVector(0.5);
        // A program-wide pointer to a member of this test object. A test that builds a second
        // document has to point it there and back itself.
        currentDocument = &doc;
    }
    // Runs before the members are destroyed, so the global does not point at a dead document
    // between tests.
    void TearDown() override { currentDocument = nullptr; }

    void mark(GcGePoint2d at, const char* label, const char* floor, int kind = 1) {
        auto m = std::make_unique<PCutStandMark>();
        m->position = at, m->label = label, m->floorName = floor, m->kind = kind;
        doc.elements.push_back(std::move(m));
        // The floor is registered here and not in fixture(), so a plan gets its floor from its
        // stand mark. A test that uses doc.floors has to place a mark first.
        doc.ensureFloor(floor);
    }
    // The document owns the fixture and the caller gets a plain pointer. It stays valid while more
    // elements are added, because growing the list moves the owning pointers and not the fixtures.
    PCutFixture* fixture(GcGePoint2d at, const char* floor, double du = 2.0, bool flagged = true) {
        auto f = std::make_unique<PCutFixture>();
        f->position = at, f->floorName = floor, f->dischargeUnits = du, f->doFlag = flagged;
        doc.elements.push_back(std::move(f));
        return static_cast<PCutFixture*>(doc.elements.back().get());
    }
    // Assembles the plan and returns the first segment of its one stack. Call it once the marks,
    // fixtures and lines are in place. The plan must give a network with a tree: a function that
    // returns a value can use EXPECT but not ASSERT, so a failed check does not stop the lines
    // after it.
    PCutBranchSegment& stackSegment() {
        LoopWalk walk;
        EXPECT_TRUE(graph.assemble(walk));
        EXPECT_EQ(graph.networks.size(), 1u);
        EXPECT_TRUE(graph.networks.front()->tree);
        return *graph.networks.front()->tree->segments.front();
    }
};

// The graph's lookups over its networks: a connection found by the drawn
// curve it was built from, none for a curve of the stack or for null, and
// the connection check run on every tree.
TEST_F(Connections, FoundByTheirDrawnCurveAndCheckedOverTheNetworks) {
    EXPECT_FALSE(graph.hasConnections());
    mark({0, 0}, "S1", "1.NP");
    fixture({1500, 0}, "1.NP", 2.5);
    // The returned address is the key for the lookup below, so it has to be kept from the time of
    // drawing.
    const GcGeLineSeg2d* run = graph.addDrawnLine({0, 0}, {1500, 0});
    PCutBranchSegment& s = stackSegment();
    ASSERT_EQ(s.connections.size(), 1u);
    EXPECT_TRUE(graph.hasConnections());
    EXPECT_EQ(graph.findConnectionFor(run), s.connections.front().get());
    // Starts at the stand mark like the drawn run but was never added to the graph, so no
    // connection was built from it.
    GcGeLineSeg2d elsewhere({0, 0}, {0, 100});
    EXPECT_EQ(graph.findConnectionFor(&elsewhere), nullptr);
    EXPECT_EQ(graph.findConnectionFor(nullptr), nullptr);
    std::vector<PCutFloor*> floors;
    std::vector<PCutFixture*> fixtures;
    EXPECT_TRUE(graph.checkConnections(floors, fixtures));
    EXPECT_TRUE(floors.empty());
}

// A collector from the stand mark to a WC with a washbasin and a shower on
// pipes off it (T junctions along the collector, which stays one pipe).
TEST_F(Connections, TreeBuiltAndMeasuredFromThePlan) {
    mark({0, 0}, "S1", "1.NP");
    PCutFixture* wc = fixture({1500, 0}, "1.NP", 2.5);
    PCutFixture* basin = fixture({500, 800}, "1.NP", 0.5);
    PCutFixture* shower = fixture({1000, -900}, "1.NP", 0.6);
    graph.addDrawnLine({0, 0}, {1500, 0});
    graph.addDrawnLine({500, 0}, {500, 800});
    // Two pieces of 500 and 400 that form one pipe of 900. It starts inside the collector's run,
    // as the basin's pipe does, and so becomes a child connection.
    graph.addDrawnPolyline({{1000, 0}, {1000, -500}, {1000, -900}});
    PCutBranchSegment& s = stackSegment();
    ASSERT_EQ(s.connections.size(), 1u);
    PCutConnection& c = *s.connections.front();
    EXPECT_EQ(c.fixture(), wc);
    EXPECT_DOUBLE_EQ(c.length(doc.linkTolerance), 1500);
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[0]->fixture(), basin);
    EXPECT_EQ(c.children[1]->fixture(), shower);

    // Has to be set before measure, which turns lengths into drops: at 0.02 the basin's 800 falls
    // 16 and the shower's 900 falls 18. The basin would need 500 * 0.02 + 16 = 26 of the
    // collector, less than the shower.
    doc.settings->descent = 0.02;
    c.measure(doc);
    EXPECT_DOUBLE_EQ(c.children[0]->distanceAlong, 500);
    EXPECT_DOUBLE_EQ(c.children[1]->distanceAlong, 1000);
    EXPECT_DOUBLE_EQ(c.children[0]->drop, 800 * 0.02);
    EXPECT_DOUBLE_EQ(c.children[1]->drop, 900 * 0.02);
    // The shower's need (20 + 18) beats the run's own fall (30).
    EXPECT_DOUBLE_EQ(c.drop, 1000 * 0.02 + 900 * 0.02);
    double maxDu = 0;
    // The sum takes in the children: 2.5 + 0.5 + 0.6 = 3.6. The largest single value comes back
    // through the argument, which starts at 0.
    EXPECT_DOUBLE_EQ(c.sumDischargeUnits(maxDu), 3.6);
    EXPECT_DOUBLE_EQ(maxDu, 2.5);
    GcGePoint2d p;
    ASSERT_TRUE(c.startPoint(p));
    EXPECT_TRUE(p.isEqualTo({0, 0}));
    EXPECT_TRUE(c.endsAt({1000, -900}, doc.linkTolerance)) << "through a sub-connection";
    // The distance is counted along the connection's own pipes. On the shower's bent pipe the
    // point at -700 lies 500 + 200 = 700 from the start, and a point on none of the pipes gives 0.
    EXPECT_DOUBLE_EQ(c.distanceTo({1000, 0}, doc.linkTolerance), 1000);
    EXPECT_DOUBLE_EQ(c.children[1]->distanceTo({1000, -700}, doc.linkTolerance), 700);
    EXPECT_DOUBLE_EQ(c.distanceTo({3000, 3000}, doc.linkTolerance), 0);
    EXPECT_TRUE(c.direction(doc).isEqualTo({1, 0}));
    EXPECT_TRUE(c.allFixturesFlagged());
    // The basin hangs on a child, so the answer changes only if the check goes down into the
    // sub-connections.
    basin->doFlag = 0;
    EXPECT_FALSE(c.allFixturesFlagged());
    EXPECT_TRUE(s.containsPipe(c.children[0]->pipes.front()));
}

// Sub-connections from hand-made pipes along a run: a pipe with an element
// at each end gives none, a pipe listed twice gives one, and a pipe the
// segment already holds is dropped.
TEST_F(Connections, SubConnectionPaths) {
    PCutFixture* end = fixture({3000, 0}, "1.NP");
    // Makes a connection pipe with the given end elements, null standing for an open end. The
    // graph owns it, and the returned pointer survives later additions because the list holds
    // owning pointers.
    auto pipe = [&](GcGePoint2d a, GcGePoint2d b, PCutElement* s, PCutElement* e) {
        graph.pipes.push_back(std::make_unique<PCutPipe>());
        PCutPipe* p = graph.pipes.back().get();
        p->addCurve(a, b), p->startElement = s, p->endElement = e, p->role = PCutPipe::roleConnection;
        return p;
    };
    PCutPipe* run = pipe({0, 0}, {3000, 0}, nullptr, end);
    PCutPipe* twoEnds = pipe({500, 0}, {500, 500}, fixture({500, 0}, "1.NP"), fixture({500, 500}, "1.NP"));
    PCutPipe* open = pipe({1000, 0}, {1000, 500}, nullptr, fixture({1000, 500}, "1.NP"));
    // Drawn towards the run, so its open end on the run is its end point and not its start.
    PCutPipe* openEnd = pipe({2000, 500}, {2000, 0}, fixture({2000, 500}, "1.NP"), nullptr);
    PCutPipe* held = pipe({2500, 0}, {2500, 500}, nullptr, fixture({2500, 500}, "1.NP"));
    // The children come out in the order of this list. The open pipe is listed twice on purpose,
    // and the held one also belongs to the segment.
    run->alongLinks = {twoEnds, open, openEnd, open, held};
    PCutBranch branch;
    branch.addSegment(std::make_unique<PCutBranchSegment>());
    PCutBranchSegment& s = *branch.segments.front();
    s.pipes = {held}, s.orientations = {1};
    auto c = std::make_unique<PCutConnection>();
    c->pipes = {run}, c->ends = {1};
    // Taken before the move below, which leaves c empty; the connection itself stays at the same
    // address inside the segment.
    PCutConnection& con = *c;
    s.connections.push_back(std::move(c));
    con.build(s, doc);
    ASSERT_EQ(con.children.size(), 2u);
    EXPECT_EQ(con.children[0]->pipes, PipeList{open});
    EXPECT_EQ(con.children[0]->ends, EndList{1});
    EXPECT_EQ(con.children[1]->pipes, PipeList{openEnd});
    // An end value of 1 means the connection leaves from the pipe's start, 4 that it leaves from
    // the pipe's end. The start point is therefore the drawn end, {2000, 0}.
    EXPECT_EQ(con.children[1]->ends, EndList{4});
    GcGePoint2d p;
    ASSERT_TRUE(con.children[1]->startPoint(p));
    EXPECT_TRUE(p.isEqualTo({2000, 0}));
}

// ATT_LINE_LEN 5 m: 4 m starting 1 m along passes; a 2 m sub-connection
// 3 m along it fails and only its fixture is collected.
TEST_F(Connections, LengthCheckAgainstTheAttachLength) {
    mark({0, 0}, "S1", "1.NP");
    PCutFixture* far = fixture({4000, 0}, "1.NP");
    PCutFixture* near = fixture({1000, 2000}, "1.NP");
    PCutFixture* sub = fixture({3000, 2000}, "1.NP");
    graph.addDrawnLine({0, 0}, {4000, 0});
    graph.addDrawnLine({1000, 0}, {1000, 2000});
    graph.addDrawnLine({3000, 0}, {3000, 2000});
    PCutBranchSegment& s = stackSegment();
    ASSERT_EQ(s.connections.size(), 1u);
    PCutConnection& c = *s.connections.front();
    // Sets the children's distances along the run, 1000 and 3000, which the length check adds to
    // the start. Without it the totals below would not come out.
    c.measure(doc);
    ASSERT_EQ(c.children.size(), 2u);
    doc.settings->attachLineLength = 5000;
    // The start is how far along the connection itself begins, and the collected fixtures are in
    // the order found: its own, then the children's. With 2500 the totals are 2500 + 4000 = 6500,
    // 2500 + 1000 + 2000 = 5500 and 2500 + 3000 + 2000 = 7500, each above 5000.
    struct Case {
        double start;
        bool passes;
        std::vector<PCutFixture*> collected;
    } cases[] = {
        {0, true, {}},                   // 3 + 0 + 2 is not above 5
        {1000, false, {sub}},            // 4 + 1 passes, 2 + 1 + 3 does not
        {1000.05, false, {sub}},         // within the tolerance
        {1000.2, false, {far, sub}},     // the first-level one fails too
        {2500, false, {far, near, sub}}, // all three
    };
    for (const Case& k : cases) {
        c.distanceAlong = k.start;
        // A fresh list for each case, since the check adds to what the list already holds.
        std::vector<PCutFixture*> fixtures;
        EXPECT_EQ(c.checkLength(0, fixtures, doc), k.passes) << k.start;
        EXPECT_EQ(fixtures, k.collected) << k.start;
    }
    std::vector<PCutFixture*> once{sub};
    c.distanceAlong = 1000;
    c.checkLength(0, once, doc);
    EXPECT_EQ(once.size(), 1u) << "a fixture already listed is not listed again";
    // The longest total from start 1000 is 1000 + 3000 + 2000 = 6000, so under a limit of 10000
    // nothing is collected.
    doc.settings->attachLineLength = 10000;
    std::vector<PCutFixture*> none;
    EXPECT_TRUE(c.checkLength(0, none, doc));
    EXPECT_TRUE(none.empty());
}

// Two stacks on one floor: one whose connection has three children, one whose connection has none.
// Lanes keep runs apart, so they depend on the sides and on the order of the children.
TEST_F(Connections, LanesOfSubConnections) {
    mark({0, 0}, "S1", "1.NP");
    fixture({3000, 0}, "1.NP");
    for (double x : {500.0, 1000.0, 1500.0}) {
        fixture({x, 700}, "1.NP");
        graph.addDrawnLine({x, 0}, {x, 700});
    }
    mark({0, 5000}, "S2", "1.NP");
    fixture({2000, 5000}, "1.NP");
    graph.addDrawnLine({0, 0}, {3000, 0});
    graph.addDrawnLine({0, 5000}, {2000, 5000});
    // Assembled here and not through stackSegment, which expects a single network.
    LoopWalk walk;
    ASSERT_TRUE(graph.assemble(walk));
    ASSERT_EQ(graph.networks.size(), 2u);
    std::vector<PCutConnection*> firsts;
    for (auto& n : graph.networks)
        firsts.push_back(n->tree->segments.front()->connections.front().get());
    // The connection is picked by its number of children, so the test does not depend on the order
    // in which the graph lists its networks.
    PCutConnection& three = firsts[0]->children.size() == 3 ? *firsts[0] : *firsts[1];
    PCutConnection& alone = &three == firsts[0] ? *firsts[1] : *firsts[0];
    three.measure(doc);
    three.orderChildren(doc);
    // With no child on the opposite side there is no lane to clear, and the result is 1 both for
    // the lone connection and for the one with three children on its own side. Those children
    // count down to the last: 3, 2, 1.
    EXPECT_EQ(alone.assignLanes(nullptr), 1);
    EXPECT_EQ(three.assignLanes(nullptr), 1);
    EXPECT_EQ(three.children[0]->lane, 3);
    EXPECT_EQ(three.children[1]->lane, 2);
    EXPECT_EQ(three.children[2]->lane, 1);
    // The first and the last to the other side: each counts the ones of its
    // side before it; the middle one is no longer followed by a same-side one.
    three.children[0]->side = three.children[2]->side = {-1, 0};
    // Lanes do not follow a changed side by themselves and have to be assigned again. The two
    // moved children now hold lanes 1 and 2, so the parent goes to 1 + 2 = 3.
    three.assignLanes(nullptr);
    EXPECT_EQ(three.children[0]->lane, 1);
    EXPECT_EQ(three.children[1]->lane, 2);
    EXPECT_EQ(three.children[2]->lane, 2);
    EXPECT_EQ(three.lane, 3) << "1 + the largest opposite lane";
}

// The list is built from the product line, the document's key names and the settings. The slope is
// written in percent, so a descent of 0.02 gives the text 2.
TEST_F(Connections, TzbDataOfTheConnectionPipes) {
    PCutConnection c;
    EXPECT_EQ(c.buildTzbData(true, doc), nullptr) << "no product line";
    ProductLine line{"Z-ABC-1", "HT Systém", "HT"};
    doc.selectedProductLine = &line;
    doc.productKey = "Výrobek", doc.materialKey = "Materiál", doc.unitText = "m", doc.dnKey = "DN";
    doc.settings->connectionMaterial = "PP";
    doc.settings->descent = 0.02;
    doc.ensurePipeSize("50");
    // The caller owns the returned list. The texts are copied into strings first, because freeing
    // the list takes them with it; every node is read as text, so the list must hold nothing else.
    auto values = [&](bool section) {
        std::vector<std::string> out;
        resbuf_16* list = c.buildTzbData(section, doc);
        for (const resbuf_16* n = list; n; n = n->next)
            out.emplace_back(n->value.text);
        EXPECT_EQ(list->code, 1001);
        freeResbufList(list);
        return out;
    };
    using V = std::vector<std::string>;
    // No size is set on the connection yet, and there is no DN pair. In this section form the
    // hyphens of the product key come out as the letter i.
    EXPECT_EQ(values(true), (V{"TZB_DATA", "ZiABCi1", "Výrobek", "HT Systém", "Materiál", "PP", "_MJ", "m",
                               "_TYPE", "128", "_SLOPE", "2"}));
    // The size is held by address, so it has to be in the document's list before it is taken.
    c.size = &doc.pipeSizes.front();
    EXPECT_EQ(values(false), (V{"TZB_DATA", "Z-ABC-1", "Výrobek", "HT Systém", "Materiál", "PP", "_MJ", "m",
                                "DN", "50", "_TYPE", "128", "_SLOPE", "2"}));
}

TEST_F(Connections, ComparesWithinTheTolerance) {
    PCutConnection a, b;
    // The distances 100 and 100.05 differ by less than the tolerance of 0.1 and count as equal,
    // which leaves the drop to decide. Drops of 10 and 10.05 are equal in the same way, so the
    // full compare gives 0.
    struct Case {
        double da, dropA, db, dropB;
        int byDistance, full;
    } cases[] = {
        {100, 10, 100.05, 20, 0, 1}, // equal distances: the larger drop first
        {100, 20, 100.05, 10, 0, -1}, {100, 10, 100.05, 10.05, 0, 0},
        {100, 10, 101, 50, -1, -1}, // distance before drop
        {101, 10, 100, 50, 1, 1},
    };
    for (const Case& k : cases) {
        a.distanceAlong = k.da, a.drop = k.dropA, b.distanceAlong = k.db, b.drop = k.dropB;
        EXPECT_EQ(compareConnectionsByDistance(&a, &b), k.byDistance) << k.da << " " << k.db;
        EXPECT_EQ(compareConnections(&a, &b), k.full) << k.da << " " << k.db;
    }
    // A missing operand compares as equal and is not read.
    EXPECT_EQ(compareConnections(&a, nullptr), 0);
}

// Hand-made connections leaving one point: a pipe from the origin along a
// direction, to a fixture that is DO-flagged or not.
class Junctions : public Connections {
  protected:
    // These two lists own what leaving() makes. Junction lists and connections hold plain pointers
    // into them, so the entries have to stay for the whole test.
    std::vector<std::unique_ptr<PCutPipe>> pipes;
    std::vector<std::unique_ptr<PCutConnection>> made;

    // The direction must have length 1 for the pipe to be 1000 long. The level is the y of the
    // starting point, and a direction with x of 0 counts as the right side.
    PCutConnection* leaving(GcGeVector2d dir, double level, bool flagged = true) {
        auto pipe = std::make_unique<PCutPipe>();
        pipe->addCurve({0, level}, GcGePoint2d{0, level} + dir * 1000);
        pipe->endElement = fixture(GcGePoint2d{0, level} + dir * 1000, "1.NP", 1, flagged);
        auto c = std::make_unique<PCutConnection>();
        c->pipes = {pipe.get()}, c->ends = {1};
        c->side = dir.x < 0 ? GcGeVector2d{-1, 0} : GcGeVector2d{1, 0};
        c->point = {0, level};
        pipes.push_back(std::move(pipe));
        made.push_back(std::move(c));
        return made.back().get();
    }
    // Writes the list as text, naming connections by the order they were made: [ba] is a junction
    // with the second one made as its first member, and a star marks a bend. A connection not
    // among the names shows as a question mark.
    static std::string shape(const ConnectionJunctionList& list, const std::vector<PCutConnection*>& names) {
        auto name = [&](const PCutConnection* c) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == c)
                    return std::string(1, static_cast<char>('a' + i));
            return std::string("?");
        };
        std::string out;
        for (const auto& j : list)
            out += "[" + name(j->first) + (j->second ? name(j->second) : "") + (j->bend ? "*" : "") + "]";
        return out;
    }
};

// Each case adds its steps in order to an empty list. How opposite two directions are shows in
// their dot product: {-0.8, 0.6} with {1, 0} gives -0.8, while {-1, 0} gives -1 and wins. That is
// why a later connection can break up a pair, and the one displaced stays in the list as a single.
TEST_F(Junctions, PairingTable) {
    struct Step {
        GcGeVector2d dir;
        double level;
        bool flagged, bend;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool needThreeWay;
        const char* expected;
    } cases[] = {
        {"opposite flagged pair, the lower first",
         {{{-1, 0}, 0, true, false}, {{1, 0}, -100, true, false}},
         false,
         "[ba]"},
        {"same side stays single", {{{1, 0}, 0, true, false}, {{1, 0}, 0, true, false}}, false, "[a][b]"},
        {"not flagged: alone, appended",
         {{{-1, 0}, 0, true, false}, {{1, 0}, 0, false, false}},
         false,
         "[a][b]"},
        {"a flagged one does not join a non-flagged one",
         {{{-1, 0}, 0, false, false}, {{1, 0}, 0, true, false}},
         false,
         "[a][b]"},
        {"the stack-top bend is alone",
         {{{-1, 0}, 0, true, false}, {{1, 0}, 0, true, true}},
         false,
         "[a][b*]"},
        {"a third, more nearly opposite to the second, takes the first's place",
         {{{-0.8, 0.6}, 0, true, false}, {{1, 0}, 0, true, false}, {{-1, 0}, 0, true, false}},
         false,
         "[a][cb]"},
        {"a third, less opposite, goes alone",
         {{{-1, 0}, 0, true, false}, {{1, 0}, 0, true, false}, {{-0.8, 0.6}, 0, true, false}},
         false,
         "[ab][c]"},
        {"the most opposite of two singles is chosen",
         {{{0.8, 0.6}, 0, true, false}, {{1, 0}, 0, true, false}, {{-1, 0}, 0, true, false}},
         false,
         "[a][bc]"},
        {"without a three-way part of the sizes every one stays single",
         {{{-1, 0}, 0, true, false}, {{1, 0}, 0, true, false}},
         true,
         "[a][b]"},
    };
    for (const Case& k : cases) {
        ConnectionJunctionList list;
        std::vector<PCutConnection*> names;
        for (const Step& s : k.steps) {
            names.push_back(leaving(s.dir.normal(), s.level, s.flagged));
            EXPECT_GE(addConnectionJunction(list, names.back(), nullptr, s.bend, k.needThreeWay, doc), 0);
        }
        EXPECT_EQ(shape(list, names), k.expected) << k.what;
    }
    ConnectionJunctionList list;
    // A null connection is refused with -1 and leaves the list as it was; the additions above
    // return zero or more.
    EXPECT_EQ(addConnectionJunction(list, nullptr, nullptr, false, false, doc), -1);
    EXPECT_TRUE(list.empty());
}

TEST_F(Junctions, SizesOfAJunction) {
    // All three sizes are added before any address is taken, so the list does not grow under the
    // pointers. The checks below compare sizes by address.
    doc.ensurePipeSize("50"), doc.ensurePipeSize("75"), doc.ensurePipeSize("110");
    const PCutPipeSize *s50 = &doc.pipeSizes[0], *s75 = &doc.pipeSizes[1], *s110 = &doc.pipeSizes[2];
    PCutConnection* a = leaving({-1, 0}, 0);
    PCutConnection* b = leaving({1, 0}, 0);
    PCutConnectionJunction j;
    j.first = a, j.second = b;
    a->size = s50, b->size = s75;
    // The larger of the two members' sizes, 75 over 50, whichever side it is on.
    EXPECT_EQ(j.pairSize(), s75);
    EXPECT_EQ(j.partType(), partDoubleBranch);
    a->downstreamSize = s110, a->upstreamSize = s75;
    const PCutPipeSize *down = nullptr, *up = nullptr;
    EXPECT_TRUE(j.sizesDiffer(down, up));
    EXPECT_EQ(down, s110);
    EXPECT_EQ(up, s75);
    // The upstream size is now the larger of 75 and 110, which equals the downstream 110.
    b->upstreamSize = s110;
    EXPECT_FALSE(j.sizesDiffer(down, up)) << "the second's upstream size counts";
    j.bend = 1;
    // Back to the sizes that differed at first, so it is the bend alone that makes the answer
    // false.
    b->upstreamSize = nullptr;
    EXPECT_FALSE(j.sizesDiffer(down, up)) << "never for a bend";
    EXPECT_EQ(j.partType(), partBend);
    EXPECT_EQ(j.sizeAfter(s50), s110);
    // Writes the common size into both members, even into the second's unset one. This differs
    // from raiseSizes below, which leaves an unset size alone.
    EXPECT_EQ(j.alignUpstream(), s110);
    EXPECT_EQ(a->upstreamSize, s110);
    EXPECT_EQ(b->upstreamSize, s110);
    // Raising never touches an unset size.
    PCutConnection c;
    c.raiseSizes(s110);
    EXPECT_EQ(c.downstreamSize, nullptr);
    c.downstreamSize = s50, c.upstreamSize = s110;
    // The downstream 50 goes up to 75, while the upstream 110 is already larger and is not
    // lowered.
    c.raiseSizes(s75);
    EXPECT_EQ(c.downstreamSize, s75);
    EXPECT_EQ(c.upstreamSize, s110);
}

TEST_F(Junctions, SegmentPartSets) {
    // Returns a bare new part; the set that it is put into takes over the ownership.
    auto part = [](GcGePoint2d a, GcGePoint2d b) {
        auto* p = new PCutPlacedPart;
        p->a = a, p->b = b;
        return p;
    };
    {
        PCutSegmentParts set;
        GcGePoint2d p{5, 5};
        EXPECT_FALSE(set.runStart(p));
        EXPECT_TRUE(set.firstPoint().isEqualTo({0, 0}));
        EXPECT_TRUE(set.lastPoint().isEqualTo({0, 0}));
        // With nothing in the middle the run has no length: it starts and ends where the after
        // parts begin, at {1, 2}.
        set.after.push_back(part({1, 2}, {3, 4}));
        ASSERT_TRUE(set.runStart(p));
        EXPECT_TRUE(p.isEqualTo({1, 2}));
        ASSERT_TRUE(set.runEnd(p));
        EXPECT_TRUE(p.isEqualTo({1, 2}));
        set.before.push_back(part({0, 0}, {0, 1}));
        set.middle.push_back(part({0, 1}, {2, 1}));
        EXPECT_TRUE(set.firstPoint().isEqualTo({0, 0}));
        EXPECT_TRUE(set.lastPoint().isEqualTo({3, 4}));
        // Once there is a middle part the run ends at that part's end and no longer at the start
        // of the after parts.
        ASSERT_TRUE(set.runEnd(p));
        EXPECT_TRUE(p.isEqualTo({2, 1}));
        set.moveBy({10, 0});
        EXPECT_TRUE(set.lastPoint().isEqualTo({13, 4}));
    } // the owning set frees its parts (the sanitizer build sees a leak otherwise)
    // Declared outside the inner block so that the parts handed over outlive the set they came
    // from.
    PlacedPartList taken;
    {
        PCutSegmentParts set;
        set.middle.push_back(part({0, 0}, {1, 0}));
        set.junction = part({0, 0}, {0, 1});
        // Moves the ownership, the middle part first and the junction last. The set still knows
        // the parts afterwards but no longer frees them.
        set.handOver(taken);
        EXPECT_EQ(set.owns, 0);
        EXPECT_TRUE(set.contains(taken.back().get()));
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken.front()->b.isEqualTo({1, 0})) << "still alive after the set went";
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// Connections leaving the stack's point of one floor on both sides, placed:
// a side never shifts the other; on a side the last handled keeps shift 0
// and each earlier one starts OFFSET_FITTING beyond the end of the one
// handled before it; the far ends come to the fixtures' connection height.
TEST_F(Connections, SidesAndShifts) {
    mark({0, 0}, "S1", "1.NP");
    // Three runs to the right, about 1118, 2062 and 1803 long, and one of 1200 to the left.
    const std::pair<double, double> ends[] = {{1000, 500}, {2000, -500}, {1500, 1000}, {-1200, 0}};
    for (auto [x, y] : ends) {
        fixture({x, y}, "1.NP");
        graph.addDrawnLine({0, 0}, {x, y});
    }
    doc.floors.front().level = 3000;
    PCutBranchSegment& s = stackSegment();
    PCutBranch& tree = *s.branch;
    ASSERT_EQ(s.connections.size(), 4u);
    // Each step uses the one before: measuring gives the lengths, drops and order, the sides split
    // the connections into two groups, and the placement computes the shifts within a group.
    tree.point = doc.basePoint, tree.direction = tree.firstDirection(doc);
    tree.measureConnections(doc);
    tree.chooseSides(doc);
    tree.placeSegments(doc);
    const double gap = doc.settings->offsetFitting;
    // Sorted: none raised (no definitions), all at distance 0, the larger drop first.
    std::vector<double> lengths;
    int minus = 0;
    for (const auto& c : s.connections) {
        lengths.push_back(c->length(doc.linkTolerance));
        minus += c->side.x < 0;
    }
    EXPECT_TRUE(std::is_sorted(lengths.rbegin(), lengths.rend()));
    EXPECT_EQ(minus, 1);
    const PCutConnection* previous = nullptr;
    for (auto it = s.connections.rbegin(); it != s.connections.rend(); ++it) {
        const PCutConnection& c = **it;
        const double len = c.length(doc.linkTolerance);
        if (c.side.x < 0) {
            EXPECT_EQ(c.shift, 0) << "alone on its side";
        } else if (!previous) {
            EXPECT_EQ(c.shift, 0) << "the last one";
            previous = &c;
        } else {
            // Its run (end minimum = end maximum = its length, no fixture
            // extents) starts OFFSET_FITTING beyond the end of the previous one.
            const double prevEnd = previous->shift + previous->length(doc.linkTolerance);
            // The shift is what is missing for the end to lie past the previous one, and never
            // below 0. After the run of 1118 the one of 1803 moves only if the gap is more than
            // about 685.
            EXPECT_NEAR(c.shift + len, std::max(len, prevEnd + gap), 1e-9);
            previous = &c;
        }
        // Without a definition the connection height is 0: the run ends at
        // the floor level and its junction lies its fall below.
        EXPECT_NEAR(doc.sectionLevel(c.point), 3000 - len * doc.settings->descent, 1e-9);
        // Counted from the junction upwards, so the junction's level and this rise add up to the
        // floor level of 3000.
        EXPECT_NEAR(c.endLevel, len * doc.settings->descent, 1e-9);
    }
}

TEST_F(Connections, TwoFromOnePointLeaveToOppositeSides) {
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged);
        // A new document for each pass, declared before its graph because the graph refers to it.
        // It takes over only the link tolerance from the shared one.
        PCutDocument d2;
        d2.linkTolerance = doc.linkTolerance;
        PipeGraph g2{d2};
        auto m = std::make_unique<PCutStandMark>();
        m->position = {0, 0}, m->label = "S1", m->floorName = "1.NP", m->kind = 1;
        d2.elements.push_back(std::move(m));
        d2.ensureFloor("1.NP");
        for (double x : {1000.0, 2500.0}) {
            auto f = std::make_unique<PCutFixture>();
            f->position = {x, 300}, f->floorName = "1.NP", f->doFlag = flagged;
            d2.elements.push_back(std::move(f));
            g2.addDrawnLine({0, 0}, {x, 300});
        }
        LoopWalk walk;
        ASSERT_TRUE(g2.assemble(walk));
        PCutBranch& tree = *g2.networks.front()->tree;
        currentDocument = &d2;
        tree.measureConnections(d2);
        tree.chooseSides(d2);
        const auto& cons = tree.segments.front()->connections;
        ASSERT_EQ(cons.size(), 2u);
        // Both fixtures lie to the right in the plan, so opposite sides can come only from the DO
        // flag; without it the two keep to one side.
        EXPECT_EQ(cons[0]->side.dotProduct(cons[1]->side) < 0, flagged);
        // Has to be put back before d2 goes out of scope at the end of the pass.
        currentDocument = &doc;
    }
}

TEST_F(Connections, ChildBranchesOrderedAndDirected) {
    PCutBranch parent, empty;
    EXPECT_TRUE(empty.firstDirection(doc).isEqualTo(doc.xAxis)) << "no segments: X";
    // Makes a branch of one segment with one pipe between two labelled marks. The marks belong to
    // the document and the pipe to the graph, so the branch only points to them.
    auto child = [&](const char* start, const char* end) {
        auto b = std::make_unique<PCutBranch>();
        auto s = std::make_unique<PCutBranchSegment>();
        auto* a = new PCutStandMark;
        a->label = start;
        auto* z = new PCutStandMark;
        z->label = end;
        doc.elements.emplace_back(a), doc.elements.emplace_back(z);
        graph.pipes.push_back(std::make_unique<PCutPipe>());
        graph.pipes.back()->startElement = a, graph.pipes.back()->endElement = z;
        s->pipes = {graph.pipes.back().get()}, s->orientations = {1};
        b->addSegment(std::move(s));
        return b;
    };
    PCutBranch* order[4];
    auto b1 = child("10", "2"), b2 = child("2", "9"), b3 = child("2", "3"), b4 = child("1", "1");
    // The expected order, kept as addresses before the branches are moved into the list; moving an
    // owning pointer does not move the branch. Label 10 comes after 2 here, where a compare as
    // text would put it first.
    order[0] = b4.get(), order[1] = b3.get(), order[2] = b2.get(), order[3] = b1.get();
    // Three at one distance, by start label (numerically), then end label; one nearer.
    b1->distanceAlong = b2->distanceAlong = b3->distanceAlong = 500.2;
    b4->distanceAlong = 100;
    std::vector<std::unique_ptr<PCutBranch>> kids;
    kids.push_back(std::move(b1)), kids.push_back(std::move(b2)), kids.push_back(std::move(b3));
    kids.push_back(std::move(b4));
    sortByCompare(kids, [](const auto& a, const auto& b) { return compareBranches(a.get(), b.get()); });
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(kids[i].get(), order[i]) << i;
    // Now 0.05 farther than its neighbour, which by distance alone would put it second; the end
    // labels 3 and 9 still decide.
    kids[1]->distanceAlong = 500.25;
    EXPECT_EQ(compareBranches(kids[1].get(), kids[2].get()), -1) << "within the tolerance: by labels";
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// A fixture whose connection point lies 400 above its reference point, and
// one given an explicit level: the connection runs end at that height above
// the junction level the segment placement gave, unless the connection is
// the stack's top one.
TEST_F(Connections, RunsEndAtTheFixturesConnectionHeight) {
    PCutPartDef def;
    def.element.connectionPoints.resize(2);
    def.element.connectionPoints[0].kind = 'V', def.element.connectionPoints[0].point = {0, 0};
    def.element.connectionPoints[1].kind = 'P', def.element.connectionPoints[1].point = {100, 400};
    mark({0, 0}, "S1", "1.NP");
    PCutFixture* wc = fixture({2000, 0}, "1.NP");
    PCutFixture* basin = fixture({-1000, 0}, "1.NP");
    wc->partDef = basin->partDef = &def;
    // The explicit level replaces the 400 that the shared definition would give, so the two
    // fixtures end at different heights.
    basin->setLevel(250);
    graph.addDrawnLine({0, 0}, {2000, 0});
    graph.addDrawnLine({0, 0}, {-1000, 0});
    EXPECT_DOUBLE_EQ(wc->connectionHeight(), 400);
    EXPECT_DOUBLE_EQ(wc->connectionDrop(), 0);
    EXPECT_DOUBLE_EQ(basin->connectionHeight(), 250);
    EXPECT_DOUBLE_EQ(basin->connectionDrop(), -250) << "an explicit level above the reference point";
    PCutBranchSegment& s = stackSegment();
    PCutBranch& tree = *s.branch;
    tree.point = doc.basePoint, tree.direction = tree.firstDirection(doc);
    tree.measureConnections(doc);
    tree.chooseSides(doc);
    tree.placeSegments(doc);
    ASSERT_EQ(s.connections.size(), 2u);
    double height = -1;
    // No connection is the top one here, which the loop below relies on: it expects every run to
    // end at its own fixture's height.
    EXPECT_EQ(tree.topConnection(height, doc), nullptr);
    for (const auto& c : s.connections) {
        const double h = c->fixture()->connectionHeight();
        // The junction's level plus the fall over the whole run: 400 for the run of 2000 and 250
        // for the run of 1000.
        const double end = doc.sectionLevel(c->point) + c->length(doc.linkTolerance) * doc.settings->descent;
        EXPECT_NEAR(end, h, 1e-9);
        EXPECT_TRUE(c->allFixturesRaised(doc));
    }
    EXPECT_LT(s.connections[0]->side.dotProduct(s.connections[1]->side), 0);
}

} // namespace
} // namespace drenix
