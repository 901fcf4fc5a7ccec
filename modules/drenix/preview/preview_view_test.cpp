// The preview view: its window and zoom, the layered paint in time slices
// (driven by a clock that advances a fixed step per reading), the stages a
// change repaints, the highlight operations, device output judged by its
// pixels, and the paint buffers' reuse.
#include "modules/drenix/preview/preview_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using namespace preview_test;
using GDI::extents;

constexpr COLORREF red = 0x0000FF, black = 0;

void installDevice(previewView& v, int w, int h) {
    extents d = box(0, 0, w, h);
    ASSERT_TRUE(v.zoomWindow(nullptr, &d));
}

bool hasMessage(const previewView& v, const char* text) {
    return std::any_of(v.messages.begin(), v.messages.end(),
                       [&](const GDI::timedMessage& m) { return m.text == text; });
}

TEST(PreviewView, ZoomWindowFitsTheDeviceAspect) {
    previewView v;
    extents none = box(0, 0, 10, 10);
    // No device box installed: refused, nothing changes.
    EXPECT_FALSE(v.zoomWindow(&none, nullptr));
    EXPECT_FALSE(v.modelWindow.valid);
    installDevice(v, 200, 200);
    extents wide = box(0, 0, 100, 10);
    ASSERT_TRUE(v.zoomWindow(&wide, nullptr));
    EXPECT_DOUBLE_EQ(v.modelWindow.min.y, -45);
    EXPECT_DOUBLE_EQ(v.modelWindow.max.y, 55);
    EXPECT_DOUBLE_EQ(v.modelWindow.min.x, 0);
    EXPECT_DOUBLE_EQ(v.modelWindow.max.x, 100);
    EXPECT_DOUBLE_EQ(v.requestedWindow.max.y, 10); // as asked, before fitting
    // Model y points up on the screen.
    GcGePoint2d d = v.toDevice({0, 55});
    EXPECT_NEAR(d.x, 0, 1e-9);
    EXPECT_NEAR(d.y, 0, 1e-9);
    EXPECT_NEAR(v.pixelLength, std::sqrt(2.0) / 2, 1e-12);
    // A single point fits the device box itself.
    extents point = box(5, 5, 5, 5);
    ASSERT_TRUE(v.zoomWindow(&point, nullptr));
    EXPECT_DOUBLE_EQ(v.modelWindow.max.x, 200);
    // The clip box is three times the window about its centre.
    EXPECT_DOUBLE_EQ(v.clip.box.min.x, -200);
    EXPECT_DOUBLE_EQ(v.clip.box.max.y, 400);
}

TEST(PreviewView, ExtentsAreClampedToTheItemsSize) {
    previewView v;
    v.logMask = 0xFF;
    installDevice(v, 100, 100);
    addScheme(v, 1, 1, false);
    double r = v.itemExtents.diagonal().length();
    ASSERT_GT(r, 10);
    GcGePoint2d c = v.itemExtents.center();
    extents tiny = box(c.x, c.y, c.x + r * 1e-7, c.y + r * 1e-7);
    ASSERT_TRUE(v.setExtents(&tiny, nullptr));
    EXPECT_NEAR(v.modelWindow.diagonal().length(), r * 1e-5, r * 1e-12);
    EXPECT_NEAR(v.modelWindow.center().x, tiny.center().x, r * 1e-12);
    EXPECT_TRUE(hasMessage(v, "EXTENTS: too small - set to minimum"));
    extents huge = box(-r * 1e6, -r * 1e6, r * 1e6, r * 1e6);
    ASSERT_TRUE(v.setExtents(&huge, nullptr));
    EXPECT_NEAR(v.modelWindow.diagonal().length(), r * 1e4, r * 1e-3);
    EXPECT_TRUE(hasMessage(v, "EXTENTS: too large - set to maximum"));
}

TEST(PreviewView, LogKeepsOnlyItsClassesForTheirLifetime) {
    SteppingClock clock(1000);
    previewView v;
    installDevice(v, 100, 100);
    v.log(2, 10, "never");
    EXPECT_TRUE(v.messages.empty());
    v.log(1, 2, "two seconds %d", 2);
    v.log(8, 0, "once");
    ASSERT_EQ(v.messages.size(), 2u);
    Canvas canvas(100, 100);
    paintAll(v, canvas.dc);
    // The lifetime-0 message was shown once; the other stays until two seconds have passed.
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0].text, "two seconds 2");
    clock.now_ += 2000000;
    paintAll(v, canvas.dc);
    EXPECT_TRUE(v.messages.empty());
}

// However long the copies of the layers take: with the machine's clock, and
// with a clock on which every reading is past the budget.
TEST(PreviewView, EmptyViewPaintsTheBackgroundAtOnce) {
    for (std::int64_t step : {std::int64_t(0), std::int64_t(1), std::int64_t(200000)}) {
        SCOPED_TRACE(step);
        std::optional<SteppingClock> clock;
        if (step)
            clock.emplace(step);
        previewView v;
        installDevice(v, 1024, 768);
        Canvas canvas(1024, 768);
        v.attachDC(&canvas.dc);
        EXPECT_TRUE(v.paint());
        v.attachDC(nullptr);
        EXPECT_EQ(canvas.count(black), 1024 * 768);
    }
}

TEST(PreviewView, PaintRunsInSlicesUntilTheListIsDone) {
    // Every clock reading advances 0.5 ms: a batch ends after eight items, a slice after about fifty batches.
    SteppingClock clock(500);
    previewView v;
    installDevice(v, 320, 240);
    addScheme(v, 20, 20);
    extents all = v.getExtents();
    v.zoomWindow(&all, nullptr);
    Canvas canvas(320, 240);
    std::vector<unsigned> progress;
    std::vector<int> ink;
    for (int slice = 0; slice < 1000; ++slice) {
        v.attachDC(&canvas.dc);
        bool done = v.paint();
        v.attachDC(nullptr);
        progress.push_back(v.firstListIndex);
        ink.push_back(canvas.count(aciToRgb(5, -1, -1, 0)));
        if (done)
            break;
    }
    ASSERT_GT(progress.size(), 2u) << "the work did not need several slices";
    EXPECT_EQ(progress.back(), v.firstList.size());
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], progress[i - 1]); // each slice resumes where the last stopped
        EXPECT_GE(ink[i], ink[i - 1]);           // and shows more of the picture
    }
    EXPECT_LT(progress.front(), v.firstList.size());
    EXPECT_GT(progress.front(), 0u);
    EXPECT_GT(ink.back(), ink.front());
}

// The box of the pixels of a colour on a canvas; left > right when there are none.
plat::RECT inkBox(const Canvas& canvas, COLORREF colour) {
    const plat::SIZE s = canvas.bitmap.GetSize();
    plat::RECT r{s.cx, s.cy, 0, 0};
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            if (canvas.at(x, y) == colour)
                r = plat::RECT{std::min<int>(r.left, x), std::min<int>(r.top, y),
                               std::max<int>(r.right, x + 1), std::max<int>(r.bottom, y + 1)};
    return r;
}

// A window enlarged (or zoomed) after a finished picture: a slice of the
// new picture that cannot finish shows the last one at once, scaled to
// where its model window now lies on the ground, not the new one's ground
// filling up; the finished new picture then takes its place.
TEST(PreviewView, LastPictureShownScaledUntilTheNewOneIsFinished) {
    previewView v;
    installDevice(v, 200, 100);
    addScheme(v, 1, 2, false);
    extents all = v.getExtents();
    v.zoomWindow(&all, nullptr);
    const COLORREF tank = aciToRgb(5, -1, -1, 0);
    Canvas small(200, 100);
    {
        SteppingClock fast(1);
        ASSERT_GT(paintAll(v, small.dc), 0);
    }
    const plat::RECT before = inkBox(small, tank);
    ASSERT_LT(before.left, before.right);
    // Twice the size, as the control's own resize asks.
    const extents twice = box(0, 0, 400, 200);
    v.zoomWindow(&v.requestedWindow, &twice);
    constexpr COLORREF unpainted = 0x808080;
    Canvas big(400, 200, unpainted);
    {
        SteppingClock busy(200000); // every reading past the budget: the slice paints no item
        v.attachDC(&big.dc);
        EXPECT_FALSE(v.paint());
        v.attachDC(nullptr);
    }
    EXPECT_EQ(big.count(unpainted), 0) << "the whole window painted";
    const plat::RECT scaled = inkBox(big, tank);
    ASSERT_LT(scaled.left, scaled.right) << "the last picture shown";
    {
        SteppingClock fast(1);
        ASSERT_GT(paintAll(v, big.dc), 0);
    }
    const plat::RECT finished = inkBox(big, tank);
    // The scaled picture where the finished one lies, within the doubling of a pixel's rounding.
    EXPECT_NEAR(scaled.left, finished.left, 2);
    EXPECT_NEAR(scaled.top, finished.top, 2);
    EXPECT_NEAR(scaled.right, finished.right, 2);
    EXPECT_NEAR(scaled.bottom, finished.bottom, 2);
    EXPECT_NEAR(finished.right - finished.left, 2 * (before.right - before.left), 3);
}

TEST(PreviewView, ChangesRepaintOnlyTheStagesAbove) {
    SteppingClock clock(1); // a paint is one slice, whatever the machine's load
    previewView v;
    installDevice(v, 200, 200);
    addScheme(v, 1, 2);
    Canvas canvas(200, 200);
    ASSERT_EQ(paintAll(v, canvas.dc), 1);
    EXPECT_EQ(v.stageFlags, 0u);
    // A mark in layer A survives a paint that only adds a text (no background fill)...
    plat::CDC& a = *v.layers[0]->dc;
    a.SetPixel(1, 1, red);
    unsigned before = v.firstListIndex;
    v.addText({0, 0}, {1, 0}, "T", previewColour::rgb(0xFFFFFF), 2, 1);
    EXPECT_EQ(v.stageFlags, 2u);
    paintAll(v, canvas.dc);
    EXPECT_EQ(v.firstListIndex, before + 1);
    EXPECT_EQ(v.layers[0]->dc->GetPixel(1, 1), red);
    // ... and highlight changes leave layers A and B alone.
    v.highlightId(11, false);
    EXPECT_EQ(v.stageFlags, 32u);
    v.highlightId(11, true);
    EXPECT_EQ(v.stageFlags, 48u);
    paintAll(v, canvas.dc);
    EXPECT_EQ(v.layers[0]->dc->GetPixel(1, 1), red);
    std::vector<std::int64_t> none;
    v.highlight(1, nullptr, nullptr, false); // on an empty list: nothing to repaint
    EXPECT_EQ(v.stageFlags, 0u);
    // A curve added to a block repaints everything.
    v.addCurve(GcGeLineSeg2d({0, 0}, {1, 1}), previewColour::aci(1), nullptr, 1, valveBlock);
    EXPECT_EQ(v.stageFlags & 1u, 1u);
    paintAll(v, canvas.dc);
    EXPECT_NE(v.layers[0]->dc->GetPixel(1, 1), red);
}

TEST(PreviewView, HighlightOperations) {
    previewView v;
    installDevice(v, 600, 400);
    addScheme(v, 1, 3, false); // ids 2, 3, 1 / 12, 13, 11 / 22, 23, 21
    extents all = v.getExtents();
    v.zoomWindow(&all, nullptr);
    auto deviceBoxOf = [&](double x0, double y0, double x1, double y1) {
        GcGePoint2d a = v.toDevice({x0, y0}), b = v.toDevice({x1, y1});
        extents d;
        d.set(a, b);
        return d;
    };
    auto ids = [&] {
        std::vector<std::int64_t> out;
        v.highlight(10, nullptr, &out, false);
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::int64_t>;
    // The tank of cell 0 at (0, 0), 10 x 10; a box on its outline touches it (and the pipe starting there).
    extents onTank = deviceBoxOf(-6, -1, -4, 1);
    v.highlight(2, &onTank, nullptr, false);
    EXPECT_EQ(ids(), (V{2}));
    v.highlight(3, &onTank, nullptr, false);
    EXPECT_EQ(ids(), V{});
    // A box through the whole first cell: touched are all three; inside lies only what it holds whole.
    extents cell = deviceBoxOf(-6, -6, 44, 12);
    v.highlight(5, &cell, nullptr, false);
    EXPECT_EQ(ids(), (V{1, 2, 3}));
    v.highlight(7, &cell, nullptr, false);
    EXPECT_EQ(ids(), V{});
    extents tankOnly = deviceBoxOf(-6, -6, 6, 6);
    v.highlight(4, &tankOnly, nullptr, false);
    EXPECT_EQ(ids(), (V{2}));
    v.highlight(6, &tankOnly, nullptr, false);
    EXPECT_EQ(ids(), V{});
    // Filters: only the listed ids (include), or all but them.
    V only{3};
    v.highlight(5, &cell, &only, true);
    EXPECT_EQ(ids(), (V{3}));
    v.highlight(5, &cell, &only, false);
    EXPECT_EQ(ids(), (V{1, 2, 3}));
    // Codes 0, 1, 8, 9.
    v.highlight(0, nullptr, nullptr, false);
    EXPECT_EQ(ids(), (V{1, 2, 3, 11, 12, 13, 21, 22, 23}));
    v.highlight(1, nullptr, nullptr, false);
    EXPECT_EQ(ids(), V{});
    V some{5, 6};
    v.highlight(8, nullptr, &some, false);
    EXPECT_EQ(ids(), (V{5, 6}));
    V drop{5};
    v.highlight(9, nullptr, &drop, false);
    EXPECT_EQ(ids(), (V{6}));
    // A box over empty space touches nothing; an invalid box does nothing.
    extents empty = deviceBoxOf(200, 200, 201, 201);
    v.highlight(5, &empty, nullptr, false);
    EXPECT_EQ(ids(), (V{6}));
    v.highlight(5, nullptr, nullptr, false);
    EXPECT_EQ(ids(), (V{6}));
}

TEST(PreviewView, HighlightedItemsUseTheHighlightPen) {
    previewView v;
    installDevice(v, 200, 200);
    addSchemeBlocks(v);
    v.addInsert(pipeBlock, {0, 0}, GcGeScale2d(1), {1, 0}, 7);
    v.addInsert(valveBlock, {0, 20}, GcGeScale2d(1), {1, 0}, 8);
    extents all = v.getExtents();
    v.zoomWindow(&all, nullptr);
    Canvas canvas(200, 200);
    paintAll(v, canvas.dc);
    const COLORREF highlight = 0xAAFFFF, valve = aciToRgb(1, -1, -1, 0);
    EXPECT_EQ(canvas.count(highlight), 0);
    int valveInk = canvas.count(valve);
    EXPECT_GT(valveInk, 50);
    v.highlightId(8, false);
    paintAll(v, canvas.dc);
    // The valve is drawn over with the wider highlight pen in (255, 255, 170).
    EXPECT_GT(canvas.count(highlight), valveInk);
    EXPECT_LT(canvas.count(valve), valveInk / 4);
    v.highlightId(8, true);
    paintAll(v, canvas.dc);
    EXPECT_EQ(canvas.count(highlight), 0);
    EXPECT_EQ(canvas.count(valve), valveInk);
}

TEST(PreviewView, ClippedLineEndsAtTheDeviceBox) {
    previewView v;
    installDevice(v, 100, 80);
    v.colours.loadAci(1, 0);
    v.addBlock({0, 0}, 1);
    // Far longer than the window on both sides, and one wholly outside.
    v.addCurve(GcGeLineSeg2d({-5000, 40}, {5000, 40}), previewColour::aci(1), nullptr, 1, 1);
    v.addCurve(GcGeLineSeg2d({-5000, 500}, {5000, 500}), previewColour::aci(3), nullptr, 1, 1);
    v.addInsert(1, {0, 0}, GcGeScale2d(1), {1, 0}, 1);
    extents window = box(0, 0, 100, 80);
    v.zoomWindow(&window, nullptr);
    Canvas canvas(120, 100, 0x808080);
    paintAll(v, canvas.dc);
    // Model y 40 is device row 40; the line covers the device box's columns exactly.
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(canvas.at(x, 40), red) << x;
    EXPECT_NE(canvas.at(100, 40), red);
    EXPECT_EQ(canvas.at(105, 40), 0x808080u); // outside the device box nothing was drawn
    EXPECT_EQ(canvas.count(aciToRgb(3, -1, -1, 0)), 0);
}

TEST(PreviewView, ThinRunsReachTheirLastPixel) {
    struct Case {
        int x0, y0, x1, y1, lastX, lastY;
    } cases[] = {{10, 10, 20, 10, 20, 10}, {10, 10, 10, 1, 10, 1}, {10, 10, 13, 12, 13, 12}};
    for (auto& c : cases) {
        previewView v;
        installDevice(v, 30, 30);
        Canvas canvas(30, 30, 0);
        v.attachDC(&canvas.dc);
        int index = v.pens->indexFor(0xFFFFFF, 1);
        GDI::pen& p = *v.pens->penAt(index);
        p.addSegment({static_cast<double>(c.x0), static_cast<double>(c.y0)},
                     {static_cast<double>(c.x1), static_cast<double>(c.y1)});
        p.flush(v);
        v.attachDC(nullptr);
        EXPECT_EQ(canvas.at(c.lastX, c.lastY), 0xFFFFFFu) << c.x1 << "," << c.y1;
        EXPECT_EQ(canvas.at(c.x0, c.y0), 0xFFFFFFu);
    }
}

TEST(PreviewView, SolidsFillAndAnswerVisibility) {
    previewView v;
    installDevice(v, 100, 100);
    v.colours.loadAci(1, 0);
    v.addBlock({0, 0}, 1);
    std::vector<GcGeCurve2d*> squares{polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true),
                                      polyline({{60, 60}, {90, 60}, {90, 90}, {60, 90}}, true)};
    v.addSolid(squares, {1, 1}, previewColour::aci(5), 1);
    v.addInsert(1, {0, 0}, GcGeScale2d(1), {1, 0}, 4);
    extents window = box(0, 0, 100, 100);
    v.zoomWindow(&window, nullptr);
    Canvas canvas(100, 100);
    paintAll(v, canvas.dc);
    // Both squares in one polygon, filled with the alternate rule: their areas and nothing between them.
    const COLORREF blue = aciToRgb(5, -1, -1, 0);
    EXPECT_EQ(canvas.at(20, 80), blue);
    EXPECT_EQ(canvas.at(75, 25), blue);
    EXPECT_EQ(canvas.at(50, 50), black);
    EXPECT_NEAR(canvas.count(blue), 400 + 900, 130);
    // Measuring: the window's centre inside either square makes the solid visible.
    previewView scratch;
    scratch.copyDrawingState(v);
    scratch.drawFlags = previewView::measuring;
    GDI::entity* insert = v.firstList[0];
    scratch.modelWindow = box(15, 15, 25, 25);
    EXPECT_TRUE(insert->paint(scratch));
    scratch.modelWindow = box(40, 40, 50, 50);
    EXPECT_FALSE(insert->paint(scratch));
    // Highlighted, it is drawn with the cross-hatched brush.
    v.highlightId(4, false);
    paintAll(v, canvas.dc);
    int hatch = canvas.count(blue);
    EXPECT_GT(hatch, 100);
    EXPECT_LT(hatch, 700);
}

TEST(PreviewView, TextsAreCentredAndTurned) {
    GDI::atext t({0, 0}, {1, 0}, "DN 25 %%p 5", 10, 0xFFFFFF, 1);
    EXPECT_EQ(t.text, "DN 25 \xB1 5");
    EXPECT_DOUBLE_EQ(t.itemBox.min.x, -45);
    EXPECT_DOUBLE_EQ(t.itemBox.min.y, 0);
    EXPECT_DOUBLE_EQ(t.itemBox.max.x, 18);
    EXPECT_DOUBLE_EQ(t.itemBox.max.y, 10);

    previewView v;
    installDevice(v, 200, 200);
    Canvas canvas(200, 200, 0);
    v.attachDC(&canvas.dc);
    // Vertical code 2 moves the point up by half the height and aligns the top: ink starts at row 90.
    v.drawText(v.toModel({100, 100}), {1, 0}, "HHH", 20, 1, 0xFFFFFF, 2, 0, 0, 0, 0);
    int top = 200, left = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (canvas.at(x, y) != 0) {
                top = std::min(top, y);
                left = std::min(left, x);
            }
    EXPECT_GE(top, 90);
    EXPECT_LE(top, 96);
    EXPECT_GE(left, 100);
    EXPECT_LE(left, 104);
    // Turned by 90 degrees (escapement 900): the text runs upwards.
    Canvas turned(200, 200, 0);
    v.attachDC(&turned.dc);
    v.drawText(v.toModel({100, 150}), {0, 1}, "HHHHHH", 10, 1, 0xFFFFFF, 0, 0, 0, 0, 0);
    int minX = 200, maxX = 0, minY = 200, maxY = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (turned.at(x, y) != 0) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_GT(maxY - minY, 3 * (maxX - minX));
    EXPECT_LE(maxY, 151);
    v.attachDC(nullptr);
    // A text left of the window is not drawn.
    GDI::atext away({-1000, 0}, {1, 0}, "X", 10, 0xFFFFFF, 1);
    EXPECT_FALSE(away.paint(v));
}

TEST(PreviewView, BuffersAreReusedWithinTheZoomBand) {
    struct Step {
        double zoom; // > 1 in
        int regen;
    } steps[] = {{1.4, 0}, {1.6, 1}, {1.0 / 1.9, 0}, {1.0 / 2.1, 1}, {1.0, 0}};
    for (auto& s : steps) {
        previewView v;
        installDevice(v, 100, 100);
        GDI::curve circle(GcGeCircArc2d({50, 50}, 30), v.pens->indexFor(0xFFFFFF, 1), -1, 1, 1);
        v.curvesRegenerated = 0;
        circle.paint(v);
        ASSERT_EQ(v.curvesRegenerated, 1);
        extents w = v.modelWindow;
        GcGePoint2d c = w.center();
        GcGeVector2d half = w.diagonal() * (0.5 / s.zoom);
        extents z;
        z.set(c - half, c + half);
        v.zoomWindow(&z, nullptr);
        v.curvesRegenerated = 0;
        circle.paint(v);
        EXPECT_EQ(v.curvesRegenerated, s.regen) << s.zoom;
    }
    // Panning within the enlarged window keeps the samples; beyond it they are made again.
    struct Pan {
        double widths;
        int regen;
    } pans[] = {{0.9, 0}, {-0.9, 0}, {1.2, 1}, {0, 0}};
    for (auto& p : pans) {
        previewView v;
        installDevice(v, 100, 100);
        GDI::curve line(GcGeLineSeg2d({-1000, 50}, {1000, 50}), v.pens->indexFor(0xFFFFFF, 1), -1, 1, 1);
        line.paint(v);
        extents w = v.modelWindow;
        w.moveBy({p.widths * 100, 0});
        v.zoomWindow(&w, nullptr);
        v.curvesRegenerated = 0;
        line.paint(v);
        EXPECT_EQ(v.curvesRegenerated, p.regen) << p.widths;
    }
}

TEST(PreviewView, InsertsResampleWhenDrawingAndReuseWhenMeasuring) {
    previewView v;
    installDevice(v, 100, 100);
    addSchemeBlocks(v);
    v.addInsert(valveBlock, {50, 50}, GcGeScale2d(1), {1, 0}, 1);
    GDI::entity* insert = v.firstList[0];
    v.curvesRegenerated = 0;
    insert->paint(v);
    insert->paint(v);
    EXPECT_EQ(v.curvesRegenerated, 6); // three curves, both times
    v.drawFlags |= previewView::measuring;
    v.curvesRegenerated = 0;
    EXPECT_TRUE(insert->paint(v));
    EXPECT_TRUE(insert->paint(v));
    EXPECT_EQ(v.curvesRegenerated, 0);
    // An insert of a missing block paints nothing and has no box.
    GDI::entity_insert lost(99, {0, 0}, GcGeScale2d(1), {1, 0}, 2);
    EXPECT_FALSE(lost.paint(v));
    EXPECT_FALSE(lost.box(v).valid);
}

TEST(PreviewView, BufferEdgeCases) {
    previewView v;
    installDevice(v, 100, 100);
    // A line wholly outside the enlarged window: an empty buffer that emits nothing.
    GDI::buffer_curve far;
    far.fill(v, GcGeLineSeg2d({1000, 1000}, {2000, 1000}), nullptr, 1);
    EXPECT_TRUE(far.points.empty());
    GDI::pen& p = *v.pens->penAt(v.pens->indexFor(0xFFFFFF, 1));
    EXPECT_FALSE(far.emit(nullptr, v));
    EXPECT_FALSE(far.emit(&p, v));
    EXPECT_TRUE(p.runs.points.empty());
    // Inside the clip box but outside the device box: a pen still answers true, with nothing added.
    GDI::buffer_curve beside;
    beside.fill(v, GcGeLineSeg2d({120, 50}, {150, 50}), nullptr, 1);
    EXPECT_FALSE(beside.points.empty());
    EXPECT_TRUE(beside.emit(&p, v));
    EXPECT_TRUE(p.runs.points.empty());
    EXPECT_FALSE(beside.emit(nullptr, v));
    // A pattern that is not dashable at this zoom draws the curve solid.
    LinePattern fine;
    fine.addDash(0.1);
    fine.addDash(-0.1);
    GDI::buffer_curve solidLine;
    solidLine.fill(v, GcGeLineSeg2d({10, 50}, {90, 50}), &fine, 1);
    EXPECT_TRUE(solidLine.dashPairs.empty());
    LinePattern coarse;
    coarse.addDash(10);
    coarse.addDash(-10);
    GDI::buffer_curve dashed;
    dashed.fill(v, GcGeLineSeg2d({10, 50}, {90, 50}), &coarse, 1);
    EXPECT_EQ(dashed.dashPairs.size(), 8u); // four dashes of 10 in 80
    // The set of an insert's buffers: twice swapped restores both sides.
    GDI::entity_block block({0, 0}, 5);
    block.members.push_back(new GDI::curve(GcGeLineSeg2d({0, 0}, {1, 0}), 0, -1, 1, 5));
    auto* own = new GDI::buffer_curve;
    static_cast<GDI::curve*>(block.members[0])->cache = own;
    GDI::buffer_buffer_paint set;
    set.swapWith(block.members);
    EXPECT_EQ(static_cast<GDI::curve*>(block.members[0])->cache, nullptr);
    ASSERT_EQ(set.buffers.size(), 1u);
    set.swapWith(block.members);
    EXPECT_EQ(static_cast<GDI::curve*>(block.members[0])->cache, own);
}

TEST(PreviewView, ItemsAndBuffersAreCounted) {
    int items = GDI::entityCount(), buffers = GDI::bufferCount();
    {
        previewView v;
        installDevice(v, 100, 100);
        addScheme(v, 2, 2);
        Canvas canvas(100, 100);
        paintAll(v, canvas.dc);
        EXPECT_GT(GDI::entityCount(), items);
        EXPECT_GT(GDI::bufferCount(), buffers);
    }
    EXPECT_EQ(GDI::entityCount(), items);
    EXPECT_EQ(GDI::bufferCount(), buffers);
}

} // namespace
