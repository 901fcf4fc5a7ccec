// WaterSizing the sample house and its variants through the fake host: each pipe
// from the consumers it supplies (a floor pipe its own floor's, the heater's
// cold feed the hot water's), groups of one id only where their values
// agree, flows and factors read through the number reader and written back
// as read, rings and unreached pipes reported, arcs kept, sizes taken by
// their bore, and an item's outline read from its block through the module's
// API table. Expected figures are worked out here from the consumers.
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/spatial_grid.h"
#include "modules/drenix/water/water_testing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace drenix {
namespace {

using namespace water_testing;

struct WaterConsumer {
    const char* id;
    double qa, fi;
};

// The design flow of consumers by the method, each one counted with its own
// values; never below the largest single flow (the norm's floor for every method).
double expectedFlow(const std::vector<WaterConsumer>& cs, int method) {
    double q = 0, largest = 0;
    for (const WaterConsumer& c : cs)
        largest = std::max(largest, c.qa);
    std::vector<std::pair<const WaterConsumer*, int>> groups;
    for (const WaterConsumer& c : cs) {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) {
            return std::string(x.first->id) == c.id && x.first->qa == c.qa && x.first->fi == c.fi;
        });
        if (g == groups.end())
            groups.emplace_back(&c, 1);
        else
            ++g->second;
    }
    for (auto [c, n] : groups)
        q += method == 1 ? c->qa * c->qa * n : method == 2 ? c->qa * std::sqrt(n) : c->qa * c->fi * n;
    return std::max(method == 1 ? std::sqrt(q) : q, largest);
}

double expectedDiameter(const std::vector<WaterConsumer>& cs, int method, double v) {
    return 35.7 * std::sqrt(expectedFlow(cs, method) / v);
}

struct WaterSizing : WaterNet {
    // The node of the pipe from a to b (either way round).
    BranchNode* pipeNode(P a, P b) {
        for (ConduitPipe* p : scheme.pipes) {
            const bool same = (p->startPoint().isEqualTo(a) && p->endPoint().isEqualTo(b)) ||
                              (p->startPoint().isEqualTo(b) && p->endPoint().isEqualTo(a));
            if (same && !p->nodes().empty())
                return p->nodes().front();
        }
        ADD_FAILURE() << "no pipe " << a.x << "," << a.y << " - " << b.x << "," << b.y;
        return nullptr;
    }
    int count(int code) const {
        const std::vector<int> all = codes();
        return static_cast<int>(std::count(all.begin(), all.end(), code));
    }
};

const WaterConsumer kTap{tapId, 0.2, 0.5}, kSink{sinkId, 0.1, 0.5};

TEST_F(WaterSizing, EachPipeFromTheConsumersItSupplies) {
    house(d);
    ASSERT_TRUE(build());
    ASSERT_EQ(codes(), std::vector<int>{});
    struct Case {
        P a, b;
        std::vector<WaterConsumer> supplied;
    };
    const Case cases[] = {
        {{0, 0}, {1000, 0}, {kTap, kTap, kTap}},
        // The riser and its floor pipe share a section, not their consumers.
        {{1000, 10000}, {3000, 10000}, {kTap}},
        {{1000, 0}, {3000, 0}, {kTap}},
        // The heater's cold feed carries the hot water it makes.
        {{0, 0}, {0, -1000}, {kSink, kSink, kSink}},
        {{1300, 10300}, {3000, 10300}, {kSink}},
        {{500, -1000}, {1300, -1000}, {kSink, kSink, kSink}},
    };
    for (int method : {1, 2, 3})
        for (double v : {0.8, 1.5})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << method << " " << v << " " << c.a.x << "," << c.a.y);
                BranchNode* n = pipeNode(c.a, c.b);
                ASSERT_NE(n, nullptr);
                EXPECT_NEAR(requiredDiameter(n, method, v), expectedDiameter(c.supplied, method, v), 1e-9);
            }
}

TEST_F(WaterSizing, MixedFlowsOfOneIdAreConsumersOfTheirOwn) {
    // Three taps of one id on one pipe, one with another flow: 0.2, 0.2 and 1.0.
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.line({1000, 0}, {1000, 500});
    d.line({1000, 0}, {2000, 0});
    d.line({2000, 0}, {2000, 500});
    d.line({2000, 0}, {3000, 0});
    d.tap({1000, 500}, "1.NP", "0.2");
    d.tap({2000, 500}, "1.NP", "0.2");
    d.tap({3000, 0}, "1.NP", "1.0");
    ASSERT_TRUE(build());
    const std::vector<WaterConsumer> all{kTap, kTap, {tapId, 1.0, 0.5}};
    for (int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        const double d1 = requiredDiameter(pipeNode({0, 0}, {1000, 0}), method, 1.0);
        EXPECT_NEAR(d1, expectedDiameter(all, method, 1.0), 1e-9);
        // Never smaller than the branch it feeds.
        EXPECT_GE(d1, requiredDiameter(pipeNode({2000, 0}, {3000, 0}), method, 1.0));
    }
    // Method 1 from the figures: 1.039 l/s.
    EXPECT_NEAR(expectedFlow(all, 1), 1.0392, 1e-4);
}

TEST_F(WaterSizing, FloorPipeUnderARiserIsSizedForItsFloorThroughTheCalculation) {
    ConduitCalc calc;
    fake_host::input.clear();
    house(d);
    fake_host::input.assign(d.lists.begin(), d.lists.end());
    ASSERT_TRUE(calc.scheme.init(&db));
    ASSERT_TRUE(calc.readNetwork() && calc.buildBranches());
    calc.materials[2].dimensions = {"12x1", "15x1", "18x1", "22x1", "28x1.5"};
    calc.dimension(2, 2, 1.0);
    auto sizeOf = [&](P a, P b) {
        for (ConduitPipe* p : calc.scheme.pipes)
            if ((p->startPoint().isEqualTo(a) && p->endPoint().isEqualTo(b)) ||
                (p->startPoint().isEqualTo(b) && p->endPoint().isEqualTo(a)))
                return p->writtenDimension();
        return std::string("<none>");
    };
    // One tap, method 2, 1.0 m/s: d 15.97, bore of 18x1 is 16.
    EXPECT_EQ(sizeOf({1000, 10000}, {3000, 10000}), "18x1");
    // The heater's feed, three sinks: Q 0.173, d 14.86: 18x1.
    EXPECT_EQ(sizeOf({0, 0}, {0, -1000}), "18x1");
    // The main, three taps: Q 0.346, d 21.0: 28x1.5 (bore 25).
    EXPECT_EQ(sizeOf({0, 0}, {1000, 0}), "28x1.5");
}

TEST_F(WaterSizing, BadFlowsAndFactorsAreProblemsAndCountNothing) {
    struct Case {
        const char* qa;
        const char* fi;
        int problem;
    } const cases[] = {
        {"nan", "0.5", problemBadFlow},   {"1e999", "0.5", problemBadFlow}, {"-0.2", "0.5", problemBadFlow},
        {"abc", "0.5", problemBadFlow},   {"inf", "0.5", problemBadFlow},   {"0.2", "-1", problemBadFactor},
        {"0.2", "nan", problemBadFactor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qa) + " " + c.fi);
        Drawing local;
        local.supply({0, 0});
        local.line({0, 0}, {1000, 0});
        local.tap({1000, 0}, "1.NP", c.qa, c.fi);
        ConduitScheme s;
        fake_host::input.assign(local.lists.begin(), local.lists.end());
        ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems() &&
                    s.rebuildBranches());
        std::vector<int> found;
        for (const ConduitAuditNode* n : s.audit.nodeProblems())
            found.push_back(n->code());
        EXPECT_EQ(found, std::vector<int>{c.problem});
        // Every diameter finite, whatever the method.
        for (ConduitPipe* p : s.pipes)
            for (int method : {1, 2, 3})
                EXPECT_TRUE(std::isfinite(requiredDiameter(p->nodes().front(), method, 1.0)));
        // The bad text is never replaced by a number of ours.
        ASSERT_TRUE(s.writeBack());
        const ConduitItem* tap = nullptr;
        for (ConduitItem* i : s.items)
            if (i->elementId() == tapId)
                tap = i;
        ASSERT_NE(tap, nullptr);
        const resbuf_16* out = tap->output() ? tap->output() : tap->entity().get();
        EXPECT_EQ(std::string(tzbDataValue("Qa", findTzbData(out, nullptr))), c.qa);
        EXPECT_EQ(std::string(tzbDataValue("Fi", findTzbData(out, nullptr))), c.fi);
        fake_host::clearMade();
    }
}

TEST_F(WaterSizing, ValuesGoBackAsReadAndFixesTakeADecimalComma) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.tap({1000, 0}, "1.NP", "0.15", "0.07");
    ASSERT_TRUE(build());
    ConduitItem* tap = itemWith(tapId);
    ASSERT_NE(tap, nullptr);
    EXPECT_DOUBLE_EQ(tap->qa(), 0.15);
    EXPECT_DOUBLE_EQ(tap->fi(), 0.07);
    ASSERT_TRUE(scheme.writeBack());
    const resbuf_16* out = tap->output();
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(tzbDataValue("Qa", findTzbData(out, nullptr)), "0.15");
    EXPECT_STREQ(tzbDataValue("Fi", findTzbData(out, nullptr)), "0.07");
    // The fix dialog's values: a decimal comma reads; what is no number changes nothing.
    EXPECT_TRUE(tap->setQa("0,2"));
    EXPECT_DOUBLE_EQ(tap->qa(), 0.2);
    for (const char* bad : {"nan", "-0,1", "1e999", "x", ""}) {
        EXPECT_FALSE(tap->setQa(bad)) << bad;
        EXPECT_DOUBLE_EQ(tap->qa(), 0.2) << bad;
    }
    EXPECT_TRUE(tap->setFi("0,35"));
    EXPECT_DOUBLE_EQ(tap->fi(), 0.35);
    ASSERT_TRUE(scheme.writeBack());
    EXPECT_STREQ(tzbDataValue("Qa", findTzbData(tap->output(), nullptr)), "0.2");
    EXPECT_STREQ(tzbDataValue("Fi", findTzbData(tap->output(), nullptr)), "0.35");
}

TEST_F(WaterSizing, RingIsReportedOnce) {
    house(d);
    // Two cold pipes from the floor pipe back to the heater's feed close a ring.
    d.line({1500, 0}, {1500, -500});
    d.line({1500, -500}, {0, -500});
    ASSERT_TRUE(build());
    EXPECT_EQ(count(problemLoop), 1);
}

TEST_F(WaterSizing, RingsOfRisersAndItemsAreFound) {
    // Two risers on each of two floors, the floors' pipes joining both: a ring through the floors.
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.line({1000, 0}, {2000, 0});
    d.riser({1000, 0}, "1", "1.NP", 0);
    d.riser({2000, 0}, "2", "1.NP", 0);
    d.riser({1000, 10000}, "1", "2.NP", 0);
    d.riser({2000, 10000}, "2", "2.NP", 0);
    d.line({1000, 10000}, {2000, 10000});
    d.line({2000, 10000}, {2000, 11000});
    d.tap({2000, 11000}, "2.NP");
    ASSERT_TRUE(build());
    EXPECT_EQ(count(problemLoop), 1);
}

TEST_F(WaterSizing, TreesHaveNoRingAndUnreachedPipesAreReported) {
    house(d);
    ASSERT_TRUE(build());
    EXPECT_EQ(count(problemLoop), 0);
    EXPECT_EQ(count(problemPipeUnreached), 0);
    Drawing more;
    house(more);
    more.line({5000, 5000}, {6000, 5000}, 'T');
    ConduitScheme s;
    fake_host::input.assign(more.lists.begin(), more.lists.end());
    ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems() &&
                s.rebuildBranches());
    int unreached = 0;
    for (const ConduitAuditNode* n : s.audit.nodeProblems())
        unreached += n->code() == problemPipeUnreached;
    EXPECT_EQ(unreached, 1);
}

// The middle of the arc from a to b with a bulge (positive: counter-clockwise).
P arcMiddle(P a, P b, double bulge) {
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy), sagitta = bulge * chord / 2;
    return {(a.x + b.x) / 2 + sagitta * dy / chord, (a.y + b.y) / 2 - sagitta * dx / chord};
}

// The hot pipe leaves the heater in a half circle instead of a straight line,
// drawn with the flow (from the heater, bulge 1) or against it (towards the
// heater, bulge -1): the same arc either way, sized along its length and
// written back as drawn, bowing to the same side.
TEST_F(WaterSizing, ArcPipeIsCalculatedAlongItsLengthAndWrittenBackAsAnArc) {
    const P heaterOutlet{500, -1000}, corner{1300, -1000}, riser{1300, 300};
    const P middle = arcMiddle(heaterOutlet, corner, 1.0);
    ASSERT_NEAR(middle.x, 900, 1e-9);
    ASSERT_NEAR(middle.y, -1400, 1e-9); // to the right of the way from the heater
    for (const bool againstFlow : {false, true}) {
        SCOPED_TRACE(againstFlow ? "against the flow" : "with the flow");
        Drawing local;
        house(local);
        resbuf_16* hot = nullptr;
        for (resbuf_16* l : local.lists)
            if (std::string(findGroup(l, 0)->value.text) == "LWPOLYLINE" &&
                findGroup(l, 10)->value.point[0] == 500)
                hot = l;
        ASSERT_NE(hot, nullptr);
        std::vector<resbuf_16*> vertices;
        for (resbuf_16* g = hot; g; g = g->next)
            if (g->code == 10)
                vertices.push_back(g);
        ASSERT_EQ(vertices.size(), 3u);
        const P drawn[3] = {againstFlow ? riser : heaterOutlet, corner, againstFlow ? heaterOutlet : riser};
        for (size_t i = 0; i < 3; ++i) {
            vertices[i]->value.point[0] = drawn[i].x;
            vertices[i]->value.point[1] = drawn[i].y;
        }
        // The bulge belongs to the segment between the heater's outlet and the corner.
        resbuf_16* before = againstFlow ? vertices[1] : vertices[0];
        resbuf_16* bulge = buildList(42, againstFlow ? -1.0 : 1.0, -9);
        bulge->next = before->next;
        before->next = bulge;
        ConduitScheme s;
        fake_host::input.assign(local.lists.begin(), local.lists.end());
        ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems() &&
                    s.rebuildBranches());
        EXPECT_TRUE(s.audit.isEmpty());
        ConduitPipe* arc = nullptr;
        for (ConduitPipe* p : s.pipes)
            if (p->isArc())
                arc = p;
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->length(), M_PI * 400, 1e-6);
        ASSERT_FALSE(arc->nodes().empty());
        EXPECT_NEAR(requiredDiameter(arc->nodes().front(), 1, 1.5),
                    expectedDiameter({kSink, kSink, kSink}, 1, 1.5), 1e-9);
        const resbuf_16* out = arc->writeBack();
        ASSERT_NE(out, nullptr);
        // The polyline comes back whole, its vertices and its arc as drawn.
        std::vector<P> points;
        std::vector<double> bulges;
        for (const resbuf_16* g = out; g && g->code < 1000; g = g->next) {
            if (g->code == 10)
                points.emplace_back(g->value.point[0], g->value.point[1]), bulges.push_back(0);
            if (g->code == 42 && !bulges.empty())
                bulges.back() = g->value.real;
        }
        ASSERT_EQ(points.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(points[i].isEqualTo(drawn[i])) << i;
        const size_t at = againstFlow ? 1 : 0; // the segment between the heater's outlet and the corner
        EXPECT_NEAR(std::fabs(bulges[at]), 1.0, 1e-9);
        const P got = arcMiddle(points[at], points[at + 1], bulges[at]);
        EXPECT_NEAR(got.x, middle.x, 1e-6);
        EXPECT_NEAR(got.y, middle.y, 1e-6);
        EXPECT_NE(tzbDataValue("Dimenze", findTzbData(out, nullptr)), nullptr);
        fake_host::clearMade();
    }
}

TEST(PipeSizes, TakenByTheirBore) {
    const struct {
        const char* text;
        double bore;
    } bores[] = {{"15", 15}, {"16x2.2", 11.6}, {"76.1x2", 72.1}, {"22X1", 20}, {"16x8", 0},
                 {"abc", 0}, {"nanx1", 0},     {"", 0},          {"0", 0}};
    for (const auto& b : bores)
        EXPECT_NEAR(boreOfSize(b.text), b.bore, 1e-9) << b.text;
    ConduitCalc calc;
    calc.materials[3].dimensions = {"16x2.2", "20x2.8", "25x3.5"};
    EXPECT_EQ(calc.pickDimension(3, 11.6), "16x2.2");
    EXPECT_EQ(calc.pickDimension(3, 13.04), "20x2.8"); // 16x2.2 has a bore of 11.6 only
    EXPECT_EQ(calc.pickDimension(3, 30), "");
}

// The host's block cursor over one block section, as the module API's entry 22 gives it.
std::vector<resbuf_16*> blockSection;
size_t blockCursor = 0;
resbuf_16* nextBlockList(int restart) {
    if (restart)
        blockCursor = 0;
    return blockCursor < blockSection.size() ? blockSection[blockCursor++] : nullptr;
}

TEST_F(WaterSizing, OutlineIsTheItemsBlockPlaced) {
    const double centre[3] = {0, 0, 0}, base[3] = {0, 0, 0}, a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
    blockSection = {buildList(0, "BLOCK", 2, "VODA", 10, base, -9),
                    buildList(0, "CIRCLE", 10, centre, 40, 30.0, -9), buildList(0, "LINE", 10, a, 11, b, -9),
                    buildList(0, "ENDBLK", -9)};
    export2d::setSlot<export2d::slotAltBlkNext>(fake_host::table.slots, nextBlockList);
    d.supply({0, 0});
    // A pipe ending on the tap's circle, not at its connection point, still reaches it.
    d.line({0, 0}, {970, 500});
    resbuf_16* tap = d.tap({1000, 500}, "1.NP");
    findGroup(tap, 50)->value.real = M_PI / 2; // radians, as the host hands lists over
    ASSERT_TRUE(build());
    ConduitItem* item = itemWith(tapId);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->outline().size(), 2u);
    auto* circle = dynamic_cast<const GcGeCircArc2d*>(item->outline()[0]);
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->center().isEqualTo({1000, 500}));
    EXPECT_NEAR(circle->radius(), 30, 1e-9);
    auto* line = dynamic_cast<const GcGeLineSeg2d*>(item->outline()[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo({1000, 500}));
    EXPECT_TRUE(line->endPoint().isEqualTo({1000, 540}));
    EXPECT_TRUE(item->touches({970, 500}));
    EXPECT_EQ(item->connectedPipes().size(), 1u);
    for (resbuf_16* l : blockSection)
        freeResbufList(l);
    blockSection.clear();
}

TEST(WaterGrid, FindsWhatLiesWithinReach) {
    SpatialGrid<int> grid(10);
    grid.insert({0, 0}, 1);
    grid.insert({25, 25}, 2);
    grid.insert({-5, -5}, {15, 15}, 3);
    grid.insert({-1e9, -1e9}, {1e9, 1e9}, 4); // a huge box: visited by every query
    grid.insert({1e300, -1e300}, 5);          // far away: kept, found near its own place only
    auto near = [&](GcGePoint2d p, double reach) {
        std::set<int> found;
        grid.query(p, reach, [&](int v) { found.insert(v); });
        return found;
    };
    EXPECT_EQ(near({1, 1}, 1), (std::set<int>{1, 3, 4}));
    EXPECT_EQ(near({24, 24}, 1), (std::set<int>{2, 4}));
    EXPECT_EQ(near({1e300, -1e300}, 1), (std::set<int>{4, 5}));
}

// Thousands of cells, so the cell table grows several times while values come
// in: every query must still give what a plain scan of the cells finds, each
// value as often as it lies in the cells visited.
TEST(WaterGrid, ManyCellsGiveWhatAScanOfTheCellsGives) {
    constexpr double cell = 10;
    struct Box {
        GcGePoint2d low, high;
    };
    std::vector<Box> boxes;
    SpatialGrid<int> grid(cell);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-3000, 3000), size(0, 25);
    for (int i = 0; i < 6000; ++i) {
        const GcGePoint2d low{at(random), at(random)};
        const GcGePoint2d high = i % 3 ? low : GcGePoint2d{low.x + size(random), low.y + size(random)};
        boxes.push_back({low, high});
        grid.insert(low, high, i);
    }
    auto cellOf = [&](double v) { return static_cast<long long>(std::floor(v / cell)); };
    // How often value i lies in the cells from (x0, y0) to (x1, y1).
    auto expected = [&](long long x0, long long x1, long long y0, long long y1) {
        std::map<int, int> count;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const long long bx0 = std::max(x0, cellOf(boxes[i].low.x)),
                            bx1 = std::min(x1, cellOf(boxes[i].high.x));
            const long long by0 = std::max(y0, cellOf(boxes[i].low.y)),
                            by1 = std::min(y1, cellOf(boxes[i].high.y));
            if (bx0 <= bx1 && by0 <= by1)
                count[i] = static_cast<int>((bx1 - bx0 + 1) * (by1 - by0 + 1));
        }
        return count;
    };
    for (int q = 0; q < 200; ++q) {
        const GcGePoint2d p{at(random), at(random)};
        const double reach = q % 2 ? 1 : 35;
        std::map<int, int> found;
        grid.query(p, reach, [&](int v) { ++found[v]; });
        EXPECT_EQ(found, expected(cellOf(p.x - reach), cellOf(p.x + reach), cellOf(p.y - reach),
                                  cellOf(p.y + reach)))
            << "query " << q;
        std::map<int, int> inBox;
        const GcGePoint2d high{p.x + 60, p.y + 40};
        grid.queryBox(p, high, [&](int v) { ++inBox[v]; });
        EXPECT_EQ(inBox, expected(cellOf(p.x), cellOf(high.x), cellOf(p.y), cellOf(high.y))) << "box " << q;
    }
    // A box over the whole site walks every list once.
    std::map<int, int> all;
    grid.queryBox({-1e7, -1e7}, {1e7, 1e7}, [&](int v) { ++all[v]; });
    EXPECT_EQ(all, expected(cellOf(-1e7), cellOf(1e7), cellOf(-1e7), cellOf(1e7)));
    grid.clear();
    int left = 0;
    grid.query({0, 0}, 1e4, [&](int) { ++left; });
    EXPECT_EQ(left, 0);
}

} // namespace
} // namespace drenix
