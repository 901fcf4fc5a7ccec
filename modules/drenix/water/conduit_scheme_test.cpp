// The water-supply network: reading the picked entities, cutting pipes,
// attaching them to items, the branch trees of a house, parallel pipes (the
// limit in millimetres, whatever the drawing's units), riser links made anew
// on every build, the write-back (every drawn pipe once and as drawn,
// attributes after their INSERT, nothing without a source) and the preview
// blocks.
#include "modules/drenix/preview/preview_view.h"
#include "modules/drenix/water/water_testing.h"

#include "Library16/entities/readers.h"
#include "modules/drenix/shared/entity_normaliser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

namespace drenix {
namespace {

// Vectors and the arbitrary-axis rule of DXF written out apart from the
// code's own, for the expectations of the polyline-in-plan tests.
using PlanVector = std::array<double, 3>;
PlanVector planCross(const PlanVector& a, const PlanVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double planDot(const PlanVector& a, const PlanVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
PlanVector planUnit(const PlanVector& a) {
    const double l = std::sqrt(planDot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}
// The x, y and z axes of a normal's own coordinates.
std::array<PlanVector, 3> arbitraryAxesWrittenOut(const PlanVector& normal) {
    const PlanVector n = planUnit(normal);
    const bool nearZ = std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64;
    const PlanVector x = planUnit(planCross(nearZ ? PlanVector{0, 1, 0} : PlanVector{0, 0, 1}, n));
    return {x, planCross(n, x), n};
}

using namespace water_testing;

std::string text(const GcGePoint2d& p) {
    char b[64];
    std::snprintf(b, sizeof b, "(%g,%g)", p.x, p.y);
    return b;
}

std::vector<std::string> pipeTexts(const ConduitScheme& s) {
    std::vector<std::string> out;
    for (const ConduitPipe* p : s.pipes)
        out.push_back(text(p->startPoint()) + "-" + text(p->endPoint()) + " " + std::to_string(p->kind()));
    return out;
}

using Scheme = WaterNet;

// Reading and connecting: what pipes the drawing gives, and what goes back
// to the drawing: every drawn pipe once, as drawn (a LINE as a LINE, a
// polyline whole), whatever the calculation cut it into.
TEST_F(Scheme, ReadingSplitsAndDropsDuplicates) {
    struct Case {
        const char* name;
        std::function<void(Drawing&)> draw;
        std::vector<std::string> pipes;
        int lines, polylines, inserts;
    };
    const Case cases[] = {
        {"two collinear lines, the second going on where the first ends, stay two pipes",
         [](Drawing& d) {
             d.line({0, 0}, {1000, 0});
             d.line({1000, 0}, {2000, 0});
         },
         {"(0,0)-(1000,0) 0", "(1000,0)-(2000,0) 0"},
         2,
         0,
         2},
        {"a line ending within 1 mm on the middle of another cuts it",
         [](Drawing& d) {
             d.line({0, 0}, {2000, 0});
             d.line({1000, 0.5}, {1000, 800});
             d.tap({1000, 800}, "1.NP");
         },
         {"(0,0)-(1000,0) 0", "(1000,0.5)-(1000,800) 0", "(1000,0)-(2000,0) 0"},
         2,
         0,
         3},
        {"a riser's point on the middle of a pipe cuts it",
         [](Drawing& d) {
             d.line({0, 0}, {2000, 0}, 'T');
             d.riser({700, 0}, "1", "1.NP", 1);
         },
         {"(0,0)-(700,0) 1", "(700,0)-(2000,0) 1"},
         1,
         0,
         3},
        {"a second polyline within 0.1 mm of the first is dropped",
         [](Drawing& d) {
             d.polyline({{0, 0}, {1000, 0}, {1000, 500}});
             d.polyline({{0.05, 0}, {1000, 0.05}, {1000, 500}});
         },
         {"(0,0)-(1000,0) 0", "(1000,0)-(1000,500) 0"},
         0,
         1,
         2},
        {"0.2 mm apart both stay",
         [](Drawing& d) {
             d.polyline({{0, 0}, {1000, 0}});
             d.polyline({{0, 0.2}, {1000, 0.2}});
         },
         {"(0,0)-(1000,0) 0", "(0,0.2)-(1000,0.2) 0"},
         0,
         2,
         2},
        {"a polyline of three straight segments gives three pipes; a LINE takes its kind from its code",
         [](Drawing& d) {
             d.polyline({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 'C');
             d.line({0, 0}, {0, -500}, 'T');
             d.other({5, 5}, {50, 5});
         },
         {"(0,0)-(1000,0) 2", "(1000,0)-(1000,1000) 2", "(1000,1000)-(0,1000) 2", "(0,0)-(0,-500) 1"},
         2,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        d.supply({0, 0});
        d.tap({2000, 0}, "1.NP");
        c.draw(d);
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        ConduitScheme s;
        ASSERT_TRUE(s.init(&db));
        ASSERT_TRUE(s.readSelection());
        ASSERT_TRUE(s.connect());
        EXPECT_EQ(pipeTexts(s), c.pipes);
        for (size_t i = 0; i < s.pipes.size(); ++i)
            EXPECT_EQ(s.pipes[i]->index(), static_cast<int>(i));
        ASSERT_TRUE(s.attachPipesToItems());
        fake_host::clearMade();
        ASSERT_TRUE(s.writeBack());
        int lines = 0, polylines = 0, inserts = 0;
        for (const resbuf_16* l : fake_host::made) {
            const std::string type = findGroup(l, 0)->value.text;
            ++(type == "LWPOLYLINE" ? polylines : type == "INSERT" ? inserts : lines);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(polylines, c.polylines);
        EXPECT_EQ(inserts, c.inserts);
    }
}

// A pipe polyline drawn in a plane of its own (under a view's UCS) lies
// where the arbitrary-axis rule puts it in the world; where that is a plan
// it is read there, and it goes back to the drawing as it was drawn.
TEST_F(Scheme, PolylineInAPlaneOfItsOwnIsReadWhereItLies) {
    using V = PlanVector;
    struct Case {
        const char* name;
        V normal;
        V from, to;  // world points of the pipe; the polyline's own coordinates follow from them
        bool inPlan; // read at its world points, else at its own coordinates
    };
    const Case cases[] = {
        {"seen from below, raised", {0, 0, -1}, {1000, 500, 300}, {3000, 500, 300}, true},
        {"under a front view's UCS", {0, 1, 0}, {1000, 10000, 0}, {3000, 10000, 0}, true},
        {"under a side view's UCS", {1, 0, 0}, {2000, 0, 0}, {2000, 1500, 0}, true},
        {"a normal twice unit, back to front", {0, -2, 0}, {1000, 700, 250}, {3000, 700, 250}, true},
        {"tilted", {1, 1, 1}, {2000, 0, 400}, {1000, 1000, 400}, true},
        {"tilted inside the 1/64 square", {0.01, 0.01, 1}, {2000, 0, 0}, {1000, 1000, 0}, true},
        // Off a plan (a riser drawn in a front view): read in its own coordinates, as before.
        {"rising under a front view's UCS", {0, 1, 0}, {1000, 10000, 0}, {1000, 10000, 1500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [ax, ay, n] = arbitraryAxesWrittenOut(c.normal);
        const double elevation = planDot(c.from, n);
        ASSERT_NEAR(planDot(c.to, n), elevation, 1e-9);
        const V a{planDot(c.from, ax), planDot(c.from, ay), 0}, b{planDot(c.to, ax), planDot(c.to, ay), 0};
        const V& start = c.inPlan ? c.from : a;
        const V& end = c.inPlan ? c.to : b;
        Drawing drawing;
        drawing.supply({c.from[0], c.from[1]});
        drawing.tap({c.to[0], c.to[1]}, "1.NP");
        resbuf_16* pipe = drawing.add(buildList(0, "LWPOLYLINE", 8, "ZTI_VODOVOD", 90, 2, 70, 0, 38,
                                                elevation, 10, a.data(), 10, b.data(), 210, c.normal.data(),
                                                1001, "TZB_DATA", 1000, Drawing::pipeCode('S').c_str(), -9));
        fake_host::input.assign(drawing.lists.begin(), drawing.lists.end());
        ConduitScheme s;
        ASSERT_TRUE(s.init(&db));
        ASSERT_TRUE(s.readSelection());
        ASSERT_TRUE(s.connect());
        ASSERT_EQ(s.pipes.size(), 1u);
        EXPECT_NEAR(s.pipes[0]->startPoint().x, start[0], 1e-6);
        EXPECT_NEAR(s.pipes[0]->startPoint().y, start[1], 1e-6);
        EXPECT_NEAR(s.pipes[0]->endPoint().x, end[0], 1e-6);
        EXPECT_NEAR(s.pipes[0]->endPoint().y, end[1], 1e-6);
        ASSERT_TRUE(s.attachPipesToItems());
        for (ConduitItem* item : s.items) {
            if (c.inPlan) {
                EXPECT_EQ(item->connectedPipes().size(), 1u) << item->elementId();
            }
        }
        fake_host::clearMade();
        ASSERT_TRUE(s.writeBack());
        const auto drawn =
            std::find_if(fake_host::made.begin(), fake_host::made.end(), [](const resbuf_16* l) {
                return std::string(findGroup(l, 0)->value.text) == "LWPOLYLINE";
            });
        ASSERT_NE(drawn, fake_host::made.end());
        auto geometry = [](const resbuf_16* l) {
            std::vector<std::string> out;
            for (const resbuf_16* g = l; g; g = g->next) {
                char t[96];
                if (g->code == 10 || g->code == 210)
                    std::snprintf(t, sizeof t, "%d %.17g,%.17g,%.17g", g->code, g->value.point[0],
                                  g->value.point[1], g->value.point[2]);
                else if (g->code == 38)
                    std::snprintf(t, sizeof t, "38 %.17g", g->value.real);
                else
                    continue;
                out.emplace_back(t);
            }
            return out;
        };
        EXPECT_EQ(geometry(*drawn), geometry(pipe));
    }
}

// Polylines with bulges, closed or of one vertex, under any extrusion: read
// at their world points where those lie in one level plane, else as drawn.
TEST(PolylineInPlan, ArcsAndOddExtrusions) {
    using V = PlanVector;
    struct Case {
        const char* name;
        V normal;
        double elevation;
        std::vector<V> vertices; // u, v, bulge
        bool closed;
        bool inPlan; // read at its world points, else at its own coordinates
    };
    const std::vector<V> square = {{0, 0, 0.5}, {1000, 0, 0}, {1000, 1000, -0.3}, {0, 1000, 1}};
    const Case cases[] = {
        {"closed with bulges, seen from below", {0, 0, -1}, 300, square, true, true},
        {"closed with bulges, seen from below, far below", {0, 0, -5}, 1e9, square, true, true},
        {"open with a bulge on its last vertex, seen from below", {0, 0, -1}, 0, square, false, true},
        {"closed with bulges under a front view's UCS", {0, 1, 0}, 500, square, true, false},
        {"closed with a bulge on one level under a front view's UCS",
         {0, 1, 0},
         500,
         {{0, 7, 0.4}, {1000, 7, 0}, {3000, 7, 0}},
         true,
         false},
        {"closed and straight on one level under a front view's UCS",
         {0, 1, 0},
         500,
         {{0, 7, 0}, {1000, 7, 0}, {3000, 7, 0}},
         true,
         true},
        {"on one level, tilted and far off",
         {1, 1, 1},
         1e7,
         {{0, 7, 0}, {1000, 7, 0}, {3000, 7, 0}},
         false,
         true},
        {"up the Z axis five times, raised", {0, 0, 5}, 300, square, true, true},
        {"an extrusion of no length", {0, 0, 0}, 300, square, true, false},
        {"one vertex, seen from below", {0, 0, -1}, 300, {{100, 200, 0}}, false, true},
        {"one vertex with a bulge, closed, seen from below", {0, 0, -1}, 300, {{100, 200, 0.5}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [ax, ay, n] = arbitraryAxesWrittenOut(c.normal);
        // A point of the polyline's own plane, where the test reads it.
        auto seen = [&](double u, double v) {
            if (!c.inPlan)
                return GcGePoint2d(u, v);
            return GcGePoint2d(u * ax[0] + v * ay[0] + c.elevation * n[0],
                               u * ax[1] + v * ay[1] + c.elevation * n[1]);
        };
        resbuf_16* list = buildList(0, "LWPOLYLINE", 8, "0", 90, static_cast<int>(c.vertices.size()), 70,
                                    c.closed ? 1 : 0, 38, c.elevation, -9);
        for (const V& v : c.vertices) {
            const double at[3] = {v[0], v[1], 0};
            *listTail(&list) = buildList(10, at, 42, v[2], -9);
        }
        *listTail(&list) = buildList(210, c.normal.data(), -9);
        // Each piece's start, middle and end; an arc's middle stands off its
        // chord's by the bulge times half the chord, to the right for a positive bulge.
        std::vector<std::array<GcGePoint2d, 3>> expected;
        const size_t pieces = c.closed ? c.vertices.size() : c.vertices.size() - 1;
        for (size_t i = 0; i < pieces && c.vertices.size() > 1; ++i) {
            const V& a = c.vertices[i];
            const V& b = c.vertices[(i + 1) % c.vertices.size()];
            const double du = b[0] - a[0], dv = b[1] - a[1];
            expected.push_back({seen(a[0], a[1]),
                                seen((a[0] + b[0]) / 2 + a[2] / 2 * dv, (a[1] + b[1]) / 2 - a[2] / 2 * du),
                                seen(b[0], b[1])});
        }
        resbuf_16* plan = polylineInPlan(list, 1e-6);
        GcGeCompositeCurve2d curve;
        const bool readable = readPolyline2D(curve, plan ? plan : list, nullptr);
        GcGeCompositeCurve2d unchanged;
        EXPECT_EQ(readable, readPolyline2D(unchanged, list, nullptr));
        std::vector<std::array<GcGePoint2d, 3>> read;
        for (int i = 0; readable && i < curve.numCurves(); ++i) {
            const GcGeCurve2d* k = curve.curveAt(i);
            GcGeInterval t;
            k->getInterval(t);
            read.push_back({k->evalPoint(t.lowerBound()), k->evalPoint((t.lowerBound() + t.upperBound()) / 2),
                            k->evalPoint(t.upperBound())});
        }
        if (readable) {
            ASSERT_EQ(read.size(), expected.size());
            for (size_t i = 0; i < read.size(); ++i)
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(read[i][j].x, expected[i][j].x, 1e-6) << i << ' ' << j;
                    EXPECT_NEAR(read[i][j].y, expected[i][j].y, 1e-6) << i << ' ' << j;
                }
        }
        freeResbufList(plan);
        freeResbufList(list);
    }
}

TEST_F(Scheme, NothingToCalculateWithoutItemsOrPipes) {
    {
        Drawing only;
        only.line({0, 0}, {100, 0});
        only.other({0, 0}, {1, 1});
        fake_host::input.assign(only.lists.begin(), only.lists.end());
        ConduitScheme s;
        ASSERT_TRUE(s.init(&db));
        EXPECT_FALSE(s.readSelection());
        EXPECT_FALSE(s.connect());
        EXPECT_FALSE(s.attachPipesToItems());
        EXPECT_FALSE(s.rebuildBranches());
    }
    Drawing noPipe;
    noPipe.tap({0, 0}, "1.NP");
    fake_host::input.assign(noPipe.lists.begin(), noPipe.lists.end());
    ConduitScheme s;
    EXPECT_FALSE(s.init(nullptr));
    ASSERT_TRUE(s.init(&db));
    EXPECT_FALSE(s.readSelection());
}

TEST_F(Scheme, PipeTouchingAnItemWithBothEndsIsListedTwice) {
    d.item(passThroughItemId, {0, 0}, "1.NP", nullptr, nullptr, {{0, 0}, {500, 0}});
    d.line({0, 0}, {500, 0});
    d.line({500, 0}, {500, 300});
    ASSERT_TRUE(read() && scheme.connect() && scheme.attachPipesToItems());
    ConduitItem* heater = scheme.items[0];
    ASSERT_EQ(heater->connectedPipes().size(), 3u);
    EXPECT_EQ(heater->connectedPipes()[0], scheme.pipes[0]);
    EXPECT_EQ(heater->connectedPipes()[1], scheme.pipes[1]);
    EXPECT_EQ(heater->connectedPipes()[2], scheme.pipes[0]);
}

TEST_F(Scheme, InitTakesTheTolerancesAndDirectionsFromTheDrawing) {
    fake_host::drawingUnits = 1; // metres
    bindHost();
    resbuf_16 x{};
    x.code = typePoint3d;
    x.value.point[0] = 0;
    x.value.point[1] = 2;
    fake_host::vars["UCSXDIR"] = x;
    resbuf_16 twist{};
    twist.code = typeReal;
    twist.value.real = 0.5;
    fake_host::vars["VIEWTWIST"] = twist;
    ASSERT_TRUE(scheme.init(&db));
    EXPECT_DOUBLE_EQ(scheme.duplicateTol.equalPoint(), 0.0001);
    EXPECT_DOUBLE_EQ(scheme.contactTol.equalPoint(), 0.001);
    EXPECT_TRUE(scheme.xDirection.isEqualTo({0, 1}));
    EXPECT_TRUE(scheme.yDirection.isEqualTo({-1, 0}));
    EXPECT_DOUBLE_EQ(scheme.viewTwist, 0.5);
    EXPECT_EQ(scheme.riserTypeTexts[2], moduleText(352));
}

// The house: three branch trees per kind, end items gathered down the
// risers, a circulation input where the circulation meets the hot pipe.
TEST_F(Scheme, HouseGrowsTreesFromTheSupplyAndTheRisers) {
    house(d);
    ASSERT_TRUE(build());
    EXPECT_TRUE(scheme.audit.isEmpty()) << ::testing::PrintToString(codes());
    EXPECT_EQ(scheme.status, schemeBuilt);
    EXPECT_EQ(scheme.floorLabels, (std::vector<std::string>{"1.NP", "2.NP", "3.NP"}));
    EXPECT_EQ(scheme.riserLabels, (std::vector<std::string>{"1"}));
    for (int kind = 0; kind < 3; ++kind) {
        std::string roots;
        for (ConduitBranch* b : scheme.branches[kind]) {
            const BranchNode* r = b->root();
            roots += r && r->asItem() ? r->asItem()->elementId() + "@" + r->floorLabel() + " " : "? ";
        }
        // A start is one junction: the supply's one cold tree goes up the risers and to the heater.
        EXPECT_EQ(scheme.branches[kind].size(), 3u) << "kind " << kind << ": " << roots;
    }

    // Kind 0 starts at the main supply; the root of its tree supplies every
    // cold tap and the heater, through its two pipes.
    BranchNode* supplyRoot = scheme.branches[0][0]->root();
    ASSERT_EQ(supplyRoot->element(), itemWith(mainSupplyItemId));
    EXPECT_EQ(supplyRoot->children().size(), 2u);
    EXPECT_EQ(supplyRoot->endItems().size(), 4u);
    EXPECT_EQ(itemWith(mainSupplyItemId)->nodes().size(), 1u);
    const bool heaterFed =
        std::any_of(supplyRoot->endItems().begin(), supplyRoot->endItems().end(),
                    [&](const BranchNode* n) { return n->element() == itemWith(passThroughItemId); });
    EXPECT_TRUE(heaterFed);
    // The risers above take their floor's taps; the upper floors pass through the lower.
    ConduitRiser* c1 = riserOn("1.NP", 0);
    ConduitRiser* c2 = riserOn("2.NP", 0);
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->riserAbove(), c2);
    EXPECT_EQ(c2->riserBelow(), c1);
    EXPECT_EQ(c2->nodes().front()->endItems().size(), 2u);
    EXPECT_EQ(c2->nodes().front()->crossLink(), c1->nodes().front());
    // Section numbers follow on from branch to branch.
    EXPECT_EQ(supplyRoot->sectionLabel(), "S1");
    EXPECT_EQ(scheme.branches[0][2]->root()->number(), scheme.branches[0][1]->lastSectionNumber() + 1);
    // The hot water starts at the heater.
    EXPECT_EQ(scheme.branches[1][0]->root()->element(), itemWith(passThroughItemId));
    // The circulation gets an input where it meets the top floor's hot pipe.
    auto* input = dynamic_cast<ConduitCiruclationInput*>(scheme.items.back());
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->pipes().size(), 1u);
    EXPECT_EQ(input->pipes()[0]->kind(), 1);
    EXPECT_TRUE(input->pipes()[0]->endPoint().isEqualTo({2200, 20300}));
    EXPECT_EQ(input->index(), static_cast<int>(scheme.items.size()) - 1);
    // The end-item groups: cold taps and the heater; hot sinks.
    ASSERT_EQ(scheme.endItems[0].size(), 2u);
    EXPECT_EQ(scheme.endItems[0][0]->count() + scheme.endItems[0][1]->count(), 4);
    ASSERT_EQ(scheme.endItems[1].size(), 1u);
    EXPECT_EQ(scheme.endItems[1][0]->count(), 3);

    // Built again: the same trees, nothing left over from the first build.
    const size_t itemCount = scheme.items.size();
    ASSERT_TRUE(scheme.rebuildBranches());
    EXPECT_EQ(scheme.items.size(), itemCount + 1) << "a new input for the new circulation tree";
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(scheme.branches[kind].size(), 3u);
    EXPECT_TRUE(scheme.audit.isEmpty());
}

// A piece of pipe shorter than the contact tolerance has both its ends at the
// point the walk reaches: the tap at its far end is fed through it, and so is
// the pipe going on beyond it, whichever way the piece was drawn; at the
// supply too, and after a riser, whose floor pipes are its own.
TEST_F(Scheme, PieceShorterThanTheContactToleranceFeedsWhatItLeadsTo) {
    struct Case {
        const char* name;
        std::vector<std::pair<P, P>> lines;
        std::optional<P> riser = {};            // on the way, where a line ends
        std::vector<std::pair<P, P>> side = {}; // from the supply to a tap of their own
    };
    const Case cases[] = {
        {"a 1 mm piece before the tap", {{{0, 0}, {2999, 0}}, {{2999, 0}, {3000, 0}}}},
        {"a 0.1 mm piece before the tap", {{{0, 0}, {2999.9, 0}}, {{2999.9, 0}, {3000, 0}}}},
        {"a 1 mm piece drawn backwards before the tap", {{{0, 0}, {2999, 0}}, {{3000, 0}, {2999, 0}}}},
        {"a 1 mm piece between two pipes",
         {{{0, 0}, {1500, 0}}, {{1500, 0}, {1501, 0}}, {{1501, 0}, {3000, 0}}}},
        {"a 1 mm piece at the supply", {{{0, 0}, {1, 0}}, {{1, 0}, {3000, 0}}}},
        {"a 1 mm piece drawn backwards at the supply", {{{1, 0}, {0, 0}}, {{1, 0}, {3000, 0}}}},
        // The other pipe's end is as far from the piece's far end as the tolerance: it stays the supply's.
        {"a 1 mm piece at the supply beside another pipe",
         {{{0, 0}, {1, 0}}, {{1, 0}, {3000, 0}}},
         {},
         {{{0, 0}, {0, -1000}}}},
        {"a 0.5 mm piece after a riser",
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {1000.5, 0}}, {{1000.5, 0}, {3000, 0}}},
         P{1000, 0}},
        {"a 0.5 mm piece drawn backwards after a riser",
         {{{0, 0}, {1000, 0}}, {{1000.5, 0}, {1000, 0}}, {{1000.5, 0}, {3000, 0}}},
         P{1000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing g;
        g.supply({0, 0});
        for (const auto& [a, b] : c.lines)
            g.line(a, b);
        g.tap({3000, 0}, "1.NP"); // before the side's taps: the first tap found
        for (const auto& [a, b] : c.side) {
            g.line(a, b);
            g.tap(b, "1.NP");
        }
        if (c.riser)
            g.riser(*c.riser, "1", "1.NP", 0);
        ConduitScheme s;
        fake_host::input.assign(g.lists.begin(), g.lists.end());
        ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems() &&
                    s.rebuildBranches());
        EXPECT_TRUE(s.audit.isEmpty()) << [&] {
            std::string out;
            for (const ConduitAuditNode* n : s.audit.nodeProblems())
                out += std::to_string(n->code()) + " ";
            return out + std::to_string(s.audit.branchProblems().size());
        }();
        const ConduitItem* tap = itemWith(tapId, nullptr, &s);
        ASSERT_TRUE(tap && tap->nodes().size() == 1);
        ASSERT_EQ(s.pipes.size(), c.lines.size() + c.side.size());
        // Every piece, the last one too, lies on the way from the supply to the tap.
        const BranchNode* n = tap->nodes().front();
        for (size_t i = c.lines.size(); i-- > 0;) {
            n = n->parent();
            ASSERT_NE(n, nullptr);
            const double from = std::min(c.lines[i].first.x, c.lines[i].second.x);
            const double to = std::max(c.lines[i].first.x, c.lines[i].second.x);
            if (c.riser && to == c.riser->x) {
                const ConduitItem* riser = n->asItem();
                ASSERT_TRUE(riser && riser->itemType() == itemRiser) << i;
                n = n->parent();
                ASSERT_NE(n, nullptr);
            }
            const ConduitPipe* p = n->asPipe();
            ASSERT_NE(p, nullptr) << i;
            // Drawn either way, the piece is turned to run from the supply to the tap.
            const auto [a, b] = c.lines[i];
            EXPECT_TRUE(p->startPoint().isEqualTo(a.x < b.x ? a : b)) << i;
            EXPECT_TRUE(p->endPoint().isEqualTo(a.x < b.x ? b : a)) << i;
            ASSERT_EQ(n->endItems().size(), 1u) << i;
            if (!c.riser || from >= c.riser->x) {
                EXPECT_EQ(n->endItems().front()->asItem(), tap) << i;
            }
        }
        const ConduitItem* supply = itemWith(mainSupplyItemId, nullptr, &s);
        EXPECT_EQ(n->parent()->asItem(), supply);
        for (const auto& [a, b] : c.side) {
            SCOPED_TRACE(text(b));
            const ConduitItem* end = nullptr;
            for (const ConduitItem* item : s.items)
                if (item != tap && item->touches(b))
                    end = item;
            ASSERT_TRUE(end && end->nodes().size() == 1);
            const BranchNode* pipe = end->nodes().front()->parent();
            ASSERT_TRUE(pipe && pipe->asPipe() && pipe->parent());
            EXPECT_EQ(pipe->parent()->asItem(), supply);
        }
    }
}

// A fix that renames a riser must not leave it linked to the old stack.
TEST_F(Scheme, RebuildLinksRisersAnew) {
    house(d);
    ASSERT_TRUE(build());
    ConduitRiser* c2 = riserOn("2.NP", 0);
    ConduitRiser* c3 = riserOn("3.NP", 0);
    ASSERT_EQ(c2->riserAbove(), c3);
    c3->setRiserLabel("2");
    ASSERT_TRUE(scheme.rebuildBranches());
    EXPECT_EQ(c2->riserAbove(), nullptr);
    EXPECT_EQ(c3->riserBelow(), nullptr);
}

// Items by floor (below ground from the deepest, then other labels, then
// above ground from the lowest; labels the order holds equal keep their
// reading order) and risers by label (the number first, "2" and "02" equal).
TEST(SchemeOrder, ItemsByFloorAndRisersByLabelKeepTheReadingOrderOfEquals) {
    ConduitScheme scheme;
    const std::vector<std::string> floors{"2.NP", "1.PP", "1.np", "", "2.PP", "1.NP", "10.NP", "2.np", "PR"};
    for (const std::string& f : floors) {
        auto* item = new (scheme.arena()) ConduitFitting(&scheme, static_cast<int>(scheme.items.size()));
        item->setElementId(("F" + std::to_string(scheme.items.size())).c_str());
        item->setFloorLabel(f.c_str());
        scheme.items.push_back(item);
    }
    const std::vector<std::string> labels{"10", "2", "", "2a", "02", "1"};
    for (const std::string& l : labels) {
        auto* riser = new (scheme.arena()) ConduitRiser(&scheme, static_cast<int>(scheme.items.size()));
        riser->setElementId(("R" + std::to_string(scheme.risers.size())).c_str());
        riser->setRiserLabel(l.c_str());
        riser->setFloorLabel("1.NP");
        scheme.items.push_back(riser);
        scheme.risers.push_back(riser);
    }
    scheme.finishReading();
    std::vector<std::string> items, risers;
    for (const ConduitItem* i : scheme.items)
        items.push_back(i->elementId());
    for (const ConduitRiser* r : scheme.risers)
        risers.push_back(r->elementId());
    // The risers (all on 1.NP) come after "1.np" and "1.NP" in their own order.
    EXPECT_EQ(items, (std::vector<std::string>{"F3", "F4", "F1", "F8", "F2", "F5", "R0", "R1", "R2", "R3",
                                               "R4", "R5", "F0", "F7", "F6"}));
    EXPECT_EQ(risers, (std::vector<std::string>{"R2", "R5", "R1", "R4", "R3", "R0"}));
    for (size_t i = 0; i < scheme.items.size(); ++i)
        EXPECT_EQ(scheme.items[i]->index(), static_cast<int>(i));
}

// A building of `floors` floors: the supply feeds two cold risers ("1" and
// "2") by pipes of their own; on every floor each riser feeds a tap up a
// pipe and one on a T.
void tallBuilding(Drawing& d, int floors) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.polyline({{0, 0}, {0, -2000}, {6000, -2000}, {6000, 0}, {5000, 0}});
    for (int f = 0; f < floors; ++f) {
        const std::string floor = std::to_string(f + 1) + ".NP";
        const double y = 10000.0 * f;
        for (const double x : {1000.0, 5000.0}) {
            d.riser({x, y}, x < 2000 ? "1" : "2", floor.c_str(), 0);
            d.line({x, y}, {x, y + 3000});
            d.tap({x, y + 3000}, floor.c_str());
            d.line({x, y + 1500}, {x + 500, y + 1500});
            d.tap({x + 500, y + 1500}, floor.c_str());
        }
    }
}

// Every node's end items, tree by tree, node by node.
std::vector<std::vector<const BranchNode*>> endItemLists(const ConduitScheme& s) {
    std::vector<std::vector<const BranchNode*>> out;
    for (int kind = 0; kind < 3; ++kind)
        for (const ConduitBranch* b : s.branches[kind])
            walk(b->root(), [&](BranchNode* n) {
                out.emplace_back(n->endItems().begin(), n->endItems().end());
                return true;
            });
    return out;
}

// The end items handed down by searching every node's list for every item
// that passes it: each end item to every node above it in its tree, then
// each riser tree's whole list (the upper floors first) down its feed.
void handDownBySearch(ConduitScheme& s) {
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* b : s.branches[kind])
            walk(b->root(), [](BranchNode* n) {
                n->clearEndItems();
                return true;
            });
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* b : s.branches[kind]) {
            std::vector<NodePath> paths;
            b->root()->collectItemPaths(paths, {}, {});
            for (const NodePath& path : paths)
                if (path.back()->isEndItemNode())
                    for (BranchNode* n = path.back(); n; n = n->parent())
                        n->addEndItem(path.back());
        }
    for (int kind = 0; kind < 3; ++kind)
        for (auto it = s.branches[kind].rbegin(); it != s.branches[kind].rend(); ++it) {
            BranchNode* root = (*it)->root();
            if (!root->isRiserNode() || !root->crossLink())
                continue;
            std::set<BranchNode*> seen;
            for (BranchNode* n = root->crossLink(); n && seen.insert(n).second;
                 n = n->parent() ? n->parent() : n->crossLink())
                for (size_t i = 0; i < root->endItems().size(); ++i)
                    n->addEndItem(root->endItems()[i]);
        }
}

// A riser's node holds the taps of its stack on its floor and every floor
// above, in the order the search over every list gives, for the tall
// building and the house (hot water, circulation and a heater); a second
// hand-down changes nothing.
TEST_F(Scheme, EndItemsUpTheRisersAsTheSearchOverEveryListGivesThem) {
    constexpr int floors = 9;
    tallBuilding(d, floors);
    ASSERT_TRUE(build());
    EXPECT_TRUE(codes().empty());
    for (const char* label : {"1", "2"})
        for (int f = 1; f <= floors; ++f) {
            const ConduitRiser* riser = nullptr;
            for (const ConduitRiser* r : scheme.risers)
                if (r->riserLabel() == label && r->floorNumber() == f)
                    riser = r;
            ASSERT_TRUE(riser && riser->nodes().size() == 1) << label << " " << f;
            const double x = riser->connectionPoints().front().x;
            std::set<const ConduitItem*> expected, got;
            for (const ConduitItem* i : scheme.items)
                if (i->elementId() == tapId && i->floorNumber() >= f &&
                    std::fabs(i->connectionPoints().front().x - x) <= 500)
                    expected.insert(i);
            for (const BranchNode* e : riser->nodes().front()->endItems())
                got.insert(e->asItem());
            EXPECT_EQ(got.size(), riser->nodes().front()->endItems().size()) << "each once";
            EXPECT_EQ(got, expected) << label << " " << f;
            EXPECT_EQ(expected.size(), 2u * static_cast<size_t>(floors - f + 1));
        }
    // The supply starts a tree per pipe: one per stack.
    size_t supplied = 0;
    for (const BranchNode* n : itemWith(mainSupplyItemId)->nodes())
        supplied += n->endItems().size();
    EXPECT_EQ(supplied, 4u * floors);

    for (const std::function<void(Drawing&)>& draw :
         std::vector<std::function<void(Drawing&)>>{[](Drawing& g) { tallBuilding(g, 9); }, house}) {
        Drawing g;
        draw(g);
        ConduitScheme other;
        fake_host::input.assign(g.lists.begin(), g.lists.end());
        ASSERT_TRUE(other.init(&db) && other.readSelection() && other.connect() &&
                    other.attachPipesToItems() && other.rebuildBranches());
        const auto handedDown = endItemLists(other);
        ASSERT_TRUE(other.propagateEndItems());
        EXPECT_EQ(endItemLists(other), handedDown) << "a second hand-down";
        handDownBySearch(other);
        EXPECT_EQ(endItemLists(other), handedDown);
    }
}

// Cold and hot pipes side by side: the limit is 200 mm in the drawing's units.
TEST_F(Scheme, ParallelPipesWithinTwoHundredMillimetres) {
    struct Case {
        const char* name;
        int units; // per metre
        double gap;
        GcGePoint2d hotFrom, hotTo;
        char hotKind;
        bool parallel;
    };
    const Case cases[] = {
        {"200 mm in millimetres", 1000, 200, {500, 0}, {1500, 0}, 'T', true},
        {"200.01 mm", 1000, 200.01, {500, 0}, {1500, 0}, 'T', false},
        {"opposite directions", 1000, 100, {1500, 0}, {500, 0}, 'T', false},
        {"no overlap", 1000, 100, {1100, 0}, {2000, 0}, 'T', false},
        {"circulation never", 1000, 100, {500, 0}, {1500, 0}, 'C', false},
        {"0.2 m in metres", 1, 0.2, {0.5, 0}, {1.5, 0}, 'T', true},
        {"0.25 m in metres", 1, 0.25, {0.5, 0}, {1.5, 0}, 'T', false},
        {"19 cm in centimetres", 100, 19, {50, 0}, {150, 0}, 'T', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::drawingUnits = c.units;
        bindHost();
        const double l = c.units; // one metre of cold pipe
        Drawing w;
        w.supply({0, 0});
        w.line({0, 0}, {l, 0}, 'S');
        w.line({c.hotFrom.x, c.gap}, {c.hotTo.x, c.gap}, c.hotKind);
        fake_host::input.assign(w.lists.begin(), w.lists.end());
        ConduitScheme s;
        ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems());
        ASSERT_TRUE(s.collectParallelPipes());
        ASSERT_EQ(s.pipes.size(), 2u);
        EXPECT_EQ(s.pipes[0]->parallelPipes().size(), c.parallel ? 1u : 0u);
        EXPECT_EQ(s.pipes[1]->parallelPipes().size(), c.parallel ? 1u : 0u);
        // Run again: no duplicates.
        s.collectParallelPipes();
        EXPECT_EQ(s.pipes[0]->parallelPipes().size(), c.parallel ? 1u : 0u);
    }
}

// The attributes of an item's INSERT come back right after it; a circulation
// input, which has no entity, is not made at all.
TEST_F(Scheme, WriteBackKeepsAttributesAfterTheirInsert) {
    house(d);
    // The tap on 1.NP carries two attributes.
    resbuf_16* tap = d.lists[std::find_if(d.lists.begin(), d.lists.end(),
                                          [](const resbuf_16* l) {
                                              const resbuf_16* id = findGroup(l, 1000);
                                              return id && std::string(id->value.text) == tapId;
                                          }) -
                             d.lists.begin()];
    findGroup(tap, 66)->value.i16 = 1;
    const size_t at = std::find(d.lists.begin(), d.lists.end(), tap) - d.lists.begin();
    d.lists.insert(d.lists.begin() + static_cast<long>(at) + 1,
                   {buildList(0, "ATTRIB", 2, "PD", 1, "1.NP", -9),
                    buildList(0, "ATTRIB", 2, "Qa", 1, "0.2", -9), buildList(0, "SEQEND", -9)});
    ASSERT_TRUE(build());
    fake_host::clearMade();
    ASSERT_TRUE(scheme.writeBack());
    const std::vector<std::string> types = madeTypes();
    const auto first = std::find(types.begin(), types.end(), "ATTRIB") - types.begin();
    ASSERT_LT(static_cast<size_t>(first), types.size());
    ASSERT_GT(first, 0);
    EXPECT_EQ(types[static_cast<size_t>(first) - 1], "INSERT");
    EXPECT_EQ(findGroup(fake_host::made[static_cast<size_t>(first) - 1], 1000)->value.text,
              std::string(tapId));
    EXPECT_EQ(types[static_cast<size_t>(first) + 1], "ATTRIB");
    EXPECT_EQ(types[static_cast<size_t>(first) + 2], "SEQEND");
    // Every list made is a whole entity: no null list, and as many INSERTs as drawn.
    EXPECT_EQ(std::count(types.begin(), types.end(), "INSERT"), 17);
    for (const resbuf_16* l : fake_host::made)
        EXPECT_NE(l, nullptr);
}

TEST_F(Scheme, PreviewDrawsOneBlockPerElement) {
    house(d);
    ASSERT_TRUE(build());
    previewView view;
    CalcPreviewSettings settings;
    settings.previewMode = 0;
    ASSERT_TRUE(scheme.paintPreview(view, settings));
    EXPECT_TRUE(view.firstList.empty()) << "mode 0 draws nothing";
    settings.previewMode = 2;
    ASSERT_TRUE(scheme.paintPreview(view, settings));
    // Every item and every pipe: one insert each, plus the texts of the pipes in branches.
    size_t inserts = 0;
    for (GDI::entity* e : view.firstList)
        inserts += dynamic_cast<GDI::entity_insert*>(e) != nullptr;
    EXPECT_EQ(inserts, scheme.items.size() + scheme.pipes.size());
    // Mode 1 with no floor picked draws every branch; with 3.NP only that floor's trees.
    settings.previewMode = 1;
    ASSERT_TRUE(scheme.paintPreview(view, settings));
    const size_t all = view.firstList.size();
    settings.selectedFloors = {"3.NP"};
    ASSERT_TRUE(scheme.paintPreview(view, settings));
    EXPECT_LT(view.firstList.size(), all);
    EXPECT_GT(view.firstList.size(), 0u);
    // An element without a preview id is left alone.
    ConduitPipe loose(&scheme, 0);
    EXPECT_FALSE(scheme.paintElement(view, settings, &loose, -1));
    EXPECT_EQ(ConduitScheme::kindColour(0), previewColour::rgb(0xFF0000));
    EXPECT_EQ(ConduitScheme::kindColour(2), previewColour::rgb(0xFF00FF));
}

} // namespace
} // namespace drenix
