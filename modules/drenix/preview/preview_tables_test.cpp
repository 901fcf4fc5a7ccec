// Pens and their highlight pens, brushes, point runs and their rounding,
// polygons, the grouping of runs into polyline calls, line patterns and
// their dash walk, and the block table.
#include "modules/drenix/preview/preview_items.h"
#include "modules/drenix/preview/preview_view.h"

#include <gtest/gtest.h>

namespace {

using GDI::penTable;

struct Tables {
    previewView view; // owns the tables
};

TEST(PreviewTables, PensAndTheirHighlights) {
    Tables t;
    penTable& pens = *t.view.pens;
    const COLORREF red = 0x0000FF;
    // Width 0 is a width-1 cosmetic pen; its highlight is dotted (width 0) of the same colour.
    int a = pens.indexFor(red, 0);
    int b = pens.indexFor(red, 1);
    EXPECT_EQ(a, b);
    ASSERT_EQ(pens.pens.size(), 2u);
    EXPECT_EQ(pens.penAt(a)->handle.style, plat::PS_SOLID);
    GDI::pen* h = pens.highlightPenAt(a);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->width, 0);
    EXPECT_EQ(h->handle.style, plat::PS_DOT);
    EXPECT_EQ(h->colour, red);
    EXPECT_EQ(pens.highlightPenAt(static_cast<int>(pens.highlight[0])), h); // a highlight pen is its own

    // The calculation pages' style: 3-pixel geometric highlight pens in (255, 255, 170).
    pens.setHighlightStyle(6, 2, 0xAAFFFF);
    int g = pens.indexFor(0x00FF00, 1);
    GDI::pen* gh = pens.highlightPenAt(g);
    EXPECT_EQ(gh->width, 3);
    EXPECT_EQ(gh->colour, 0xAAFFFFu);
    EXPECT_TRUE(gh->handle.geometric);
    EXPECT_EQ(pens.penAt(-1), nullptr);
    EXPECT_EQ(pens.highlightPenAt(99), nullptr);
}

TEST(PreviewTables, WidePenMakesThreePensInOrder) {
    Tables t;
    penTable& pens = *t.view.pens;
    EXPECT_EQ(pens.indexFor(0x123456, 2), 2);
    ASSERT_EQ(pens.pens.size(), 3u);
    EXPECT_EQ(pens.pens[0]->width, 0); // the highlight pen
    EXPECT_EQ(pens.pens[1]->width, 1);
    EXPECT_EQ(pens.pens[2]->width, 2);
    EXPECT_TRUE(pens.pens[2]->handle.geometric);
    EXPECT_EQ(pens.highlight[1], 0);
    EXPECT_EQ(pens.highlight[2], 0);
    // Asking again makes nothing new.
    EXPECT_EQ(pens.indexFor(0x123456, 2), 2);
    EXPECT_EQ(pens.indexFor(0x123456, 1), 1);
    EXPECT_EQ(pens.pens.size(), 3u);
}

TEST(PreviewTables, BrushesHaveHatchedCompanions) {
    Tables t;
    GDI::brushTable& brushes = *t.view.brushes;
    int n = brushes.indexFor(0x00FF00);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(brushes.brushAt(n)->handle.hatch, -1);
    GDI::brush* h = brushes.hatchedAt(n);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->handle.hatch, plat::HS_DIAGCROSS);
    EXPECT_EQ(brushes.hatchedAt(0), h);
    EXPECT_EQ(brushes.indexFor(0x00FF00), n);
    EXPECT_EQ(brushes.brushAt(5), nullptr);
}

TEST(PreviewTables, RunsJoinAndRound) {
    GDI::pointRuns runs;
    runs.addSegment({0.4, 0.4}, {10.6, 0});
    runs.addSegment({10.6, 0.2}, {20, 0});
    ASSERT_EQ(runs.points.size(), 3u);
    EXPECT_EQ(runs.points[0].x, 0);
    EXPECT_EQ(runs.points[1].x, 11);
    EXPECT_EQ(runs.points[2].x, 20);
    runs.addSegment({50, 50}, {60, 50});
    runs.closeRun(nullptr);
    ASSERT_EQ(runs.lengths.size(), 2u);
    EXPECT_EQ(runs.lengths[0], 3u);
    EXPECT_EQ(runs.lengths[1], 2u);
    // Rounding is the integer part of v + 0.5.
    struct Case {
        double v;
        int r;
    } cases[] = {{-0.7, 0}, {-1.7, -1}, {0.5, 1}, {0.49, 0}, {2.5, 3}, {-0.4, 0}};
    for (auto& c : cases)
        EXPECT_EQ(GDI::roundDevice(c.v), c.r) << c.v;
}

TEST(PreviewTables, PolygonsCloseTheirRings) {
    GDI::polygonRuns rings;
    std::vector<GcGePoint2d> two{{0, 0}, {5, 5}};
    EXPECT_EQ(rings.addPolygon(two), 0);
    EXPECT_TRUE(rings.points.empty());
    std::vector<GcGePoint2d> open{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(rings.addPolygon(open), 4);
    std::vector<GcGePoint2d> closed{{0, 0}, {10, 0}, {10, 10}, {0.2, 0.3}}; // ends meet after rounding
    EXPECT_EQ(rings.addPolygon(closed), 4);
    EXPECT_EQ(rings.lengths.size(), 2u);
}

TEST(PreviewTables, RunsGroupIntoCalls) {
    // 20000 points of thin pens in runs of 100: groups of 163 runs, then the rest.
    std::vector<std::uint32_t> runs(200, 100);
    auto calls = GDI::groupRuns(runs, 16384);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 0u);
    EXPECT_EQ(calls[0].second, 163u);
    EXPECT_EQ(calls[1].first, 163u);
    EXPECT_EQ(calls[1].second, 37u);
    // Everything in one call when it fits; a wide pen on a device with brushes: a call per run.
    EXPECT_EQ(GDI::groupRuns(std::vector<std::uint32_t>(10, 100), 16384).size(), 1u);
    auto single = GDI::groupRuns(std::vector<std::uint32_t>{3, 4, 5}, 0);
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[2].first, 2u);
    EXPECT_EQ(single[2].second, 1u);
    // Wide pens elsewhere: 1360 points a call.
    auto wide = GDI::groupRuns(std::vector<std::uint32_t>(30, 100), 1360);
    EXPECT_EQ(wide[0].second, 13u);
}

TEST(PreviewTables, DashWalk) {
    LinePattern p;
    p.addDash(2);
    p.addDash(-2);
    EXPECT_EQ(p.total, 4);
    struct Case {
        double start, end;
        std::vector<double> xs; // pairs of x
    } cases[] = {
        {0, 10, {0, 2, 4, 6, 8, 10}},
        {3, 13, {1, 3, 5, 7, 9, 10}},
    };
    for (auto& c : cases) {
        std::vector<GcGePoint2d> out;
        p.dashSegment({0, 0}, {10, 0}, c.start, c.end, 1, out);
        ASSERT_EQ(out.size(), c.xs.size()) << c.start;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].x, c.xs[i], 1e-12);
            EXPECT_EQ(out[i].y, 0);
        }
    }
    // The scale divides distances into pattern units.
    std::vector<GcGePoint2d> scaled;
    p.dashSegment({0, 0}, {10, 0}, 0, 10, 2.5, scaled);
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_NEAR(scaled[1].x, 5, 1e-12);
}

TEST(PreviewTables, PatternsAndLineTypes) {
    LinePattern dash;
    dash.name = "DASH";
    for (double d : {10.0, -10.0, 0.0, -10.0})
        dash.addDash(d);
    // A drawn piece of length 0 stays an element of its own; the gaps around it do not merge.
    EXPECT_EQ(dash.lengths.size(), 4u);
    EXPECT_EQ(dash.total, 30);
    // Dashable while the mean element (7.5) is more than half a pixel diagonal.
    EXPECT_TRUE(dash.isDashable(14.9));
    EXPECT_FALSE(dash.isDashable(15));
    LinePattern merged;
    merged.addDash(1);
    merged.addDash(2);
    merged.addDash(-1);
    merged.addDash(-1);
    EXPECT_EQ(merged.lengths, (std::vector<double>{3, 2}));
    EXPECT_EQ(LinePattern().name, "CONTINUOUS");

    previewView view;
    auto* dot = new LinePattern;
    dot->name = "DOT";
    view.lineTypes->add(dot);
    EXPECT_EQ(view.lineTypes->find("dot"), 0);
    EXPECT_EQ(view.lineTypes->find(nullptr), -1);
    EXPECT_EQ(view.lineTypes->find("DASHDOT"), -1);
    EXPECT_EQ(view.lineTypes->at(-1), nullptr);
    EXPECT_EQ(view.lineTypes->at(0), dot);
}

TEST(PreviewTables, BlocksByKey) {
    previewView view;
    EXPECT_TRUE(view.addBlock({0, 0}, 7));
    EXPECT_FALSE(view.addBlock({1, 1}, 7));
    EXPECT_EQ(view.blocks->blocks.size(), 1u);
    EXPECT_EQ(view.blocks->find(7)->basePoint.x, 0);
    EXPECT_FALSE(view.removeBlock(8));
    EXPECT_TRUE(view.removeBlock(7));
    EXPECT_EQ(view.blocks->find(7), nullptr);
    // A curve for a missing block is refused (and deleted).
    int before = GDI::entityCount();
    EXPECT_FALSE(view.addCurve(GcGeLineSeg2d({0, 0}, {1, 1}), previewColour::rgb(0xFF), nullptr, 1, 7));
    EXPECT_EQ(GDI::entityCount(), before);
}

} // namespace
