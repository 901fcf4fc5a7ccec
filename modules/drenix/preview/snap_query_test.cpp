// Snap points of the items, the view's query (order, thinning, the window,
// filters, the cursor record, the 30 ms limit on a stepping clock) and the
// snap mark of the paint.
#include "modules/drenix/preview/preview_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace preview_test;
using GDI::extents;

// Queries whose content is the question run without the 30 ms limit (a busy machine may stop a timed one
// early).
constexpr int untimed = static_cast<int>(0x80000000u);

struct Found {
    std::vector<GcGePoint2d> points;
    std::vector<int> kinds;
};

// The snap points of one curve item (identity transform) for a model snap box.
Found snapsOf(const GcGeCurve2d& geometry, const extents& snapBox, int flags,
              const GcGePoint2d* from = nullptr) {
    previewView v;
    extents d = box(0, 0, 100, 100);
    v.zoomWindow(nullptr, &d);
    GDI::curve item(geometry, 0, -1, 1, 1);
    Found f;
    item.snapPoints(v, snapBox, f.points, f.kinds, flags, from);
    return f;
}

void expectPoints(const Found& f, std::vector<GcGePoint2d> want, int kind) {
    ASSERT_EQ(f.points.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(f.points[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(f.points[i].y, want[i].y, 1e-9) << i;
        EXPECT_EQ(f.kinds[i], kind);
    }
}

TEST(PreviewSnap, KindsOfCurves) {
    std::unique_ptr<GcGeCurve2d> poly(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
    extents big = box(-1, -1, 11, 11);
    // End points of every segment, the upper end first; then the midpoints.
    expectPoints(snapsOf(*poly, big, 1), {{10, 0}, {0, 0}, {10, 10}, {10, 0}}, 1);
    expectPoints(snapsOf(*poly, big, 2), {{5, 0}, {10, 5}}, 2);
    // Quadrants: in the order +x, -x, +y, -y, and only those on the arc.
    GcGeCircArc2d circle({0, 0}, 5), quarter({0, 0}, 5, 0, M_PI / 2);
    extents onCircle = box(4, -1, 6, 1);
    expectPoints(snapsOf(circle, onCircle, 64), {{5, 0}, {-5, 0}, {0, 5}, {0, -5}}, 64);
    expectPoints(snapsOf(quarter, onCircle, 64), {{5, 0}, {0, 5}}, 64);
    // A closed curve has no midpoint; its centre is a snap of kind 4.
    EXPECT_TRUE(snapsOf(circle, onCircle, 2).points.empty());
    expectPoints(snapsOf(circle, onCircle, 4), {{0, 0}}, 4);
    // Perpendicular foot from the base point.
    GcGePoint2d from(10, 3);
    expectPoints(snapsOf(GcGeLineSeg2d({0, 0}, {20, 0}), box(9, -1, 11, 1), 512, &from), {{10, 0}}, 512);
    GcGePoint2d outside(10, 0);
    expectPoints(snapsOf(circle, onCircle, 512, &outside), {{5, 0}, {-5, 0}}, 512);
    // Nearest: the curve's point closest to the box centre.
    expectPoints(snapsOf(GcGeLineSeg2d({0, 0}, {20, 0}), box(6, 1, 8, 3), 16), {}, 16); // not inside the box
    expectPoints(snapsOf(GcGeLineSeg2d({0, 0}, {20, 0}), box(6, -1, 8, 1), 16), {{7, 0}}, 16);
    // A box away from the curve gives nothing at all.
    EXPECT_TRUE(snapsOf(*poly, box(3, 3, 4, 4), 0x3FF).points.empty());
}

TEST(PreviewSnap, SolidsAndIntersections) {
    previewView v;
    extents d = box(0, 0, 100, 100);
    v.zoomWindow(nullptr, &d);
    std::vector<GcGeCurve2d*> square{polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)};
    GDI::solid s(square, {1}, 0, 3);
    Found f;
    s.snapPoints(v, box(4, 4, 6, 6), f.points, f.kinds, 32, nullptr); // inside, away from the outline
    expectPoints(f, {{5, 5}}, 32);
    Found none;
    s.snapPoints(v, box(4, 4, 6, 6), none.points, none.kinds, 31, nullptr);
    EXPECT_TRUE(none.points.empty());
    // Two crossing segments meet once; disjoint boxes are not intersected at all.
    GDI::curve a(GcGeLineSeg2d({0, 0}, {10, 10}), 0, -1, 1, 1),
        b(GcGeLineSeg2d({0, 10}, {10, 0}), 0, -1, 1, 2), c(GcGeLineSeg2d({50, 50}, {60, 60}), 0, -1, 1, 3);
    std::vector<GcGePoint2d> hits;
    a.intersect(v, b, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].x, 5, 1e-9);
    hits.clear();
    a.intersect(v, c, hits);
    EXPECT_TRUE(hits.empty());
}

// A view with two inserts of a block holding a two-segment polyline, sharing the end point (10, 0).
struct TwoInserts {
    previewView v;
    TwoInserts() {
        extents d = box(0, 0, 200, 200);
        v.zoomWindow(nullptr, &d);
        v.addBlock({0, 0}, 1);
        std::unique_ptr<GcGeCurve2d> poly(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
        v.addCurve(*poly, previewColour::rgb(0xFFFFFF), nullptr, 1, 1);
        v.addInsert(1, {0, 0}, GcGeScale2d(1), {1, 0}, 100);
        v.addInsert(1, {20, 0}, GcGeScale2d(-1, 1), {1, 0}, 200); // mirrored: its end at (10, 0) too
        extents w = box(-50, -50, 50, 50);
        v.zoomWindow(&w, nullptr);
    }
    extents deviceAround(GcGePoint2d p, double half) {
        extents b;
        b.set(v.toDevice({p.x - half, p.y - half}), v.toDevice({p.x + half, p.y + half}));
        return b;
    }
};

TEST(PreviewSnap, QueryOrdersThinsAndEndsWithTheCursor) {
    TwoInserts t;
    t.v.snapQuery(untimed | 1 | 2, t.deviceAround({10, 0}, 1), nullptr, false, nullptr, nullptr);
    auto& r = t.v.snapPoints;
    // The shared end point is listed once for each insert; within one insert the second end point
    // record at (10, 0) (the next segment's start) is dropped.
    int atShared = 0;
    for (auto& s : r)
        atShared += s.point.isEqualTo({10, 0}) && s.kind == 1;
    EXPECT_EQ(atShared, 2);
    for (size_t i = 1; i + 1 < r.size(); ++i)
        EXPECT_LE(r[i - 1].distance, r[i].distance);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().distance, 0);
    // The last record is the cursor: the box centre, kind 0, no item.
    EXPECT_EQ(r.back().kind, 0);
    EXPECT_EQ(r.back().itemId, -1);
    EXPECT_TRUE(r.back().point.isEqualTo({10, 0}, GcGeTol()));
    // Stepping through: from the nearest, around to the first again.
    GcGePoint2d p;
    for (size_t i = 0; i < r.size(); ++i)
        ASSERT_TRUE(t.v.nextSnapPoint(p));
    EXPECT_EQ(t.v.currentSnap, static_cast<int>(r.size()) - 1);
    ASSERT_TRUE(t.v.nextSnapPoint(p));
    EXPECT_EQ(t.v.currentSnap, 0);
    // With an id filter there is no cursor record.
    std::vector<std::int64_t> ids{200};
    t.v.snapQuery(untimed | 1, t.deviceAround({10, 0}, 1), &ids, true, nullptr, nullptr);
    ASSERT_FALSE(t.v.snapPoints.empty());
    for (auto& s : t.v.snapPoints)
        EXPECT_EQ(s.itemId, 200);
    // Excluded points are not offered.
    std::vector<GcGePoint2d> exclude{{10, 0}};
    t.v.snapQuery(untimed | 1, t.deviceAround({10, 0}, 1), &ids, true, &exclude, nullptr);
    for (auto& s : t.v.snapPoints)
        EXPECT_FALSE(s.point.isEqualTo({10, 0}, GcGeTol()));
}

TEST(PreviewSnap, OnlyPointsInTheWindowAndAValidBox) {
    TwoInserts t;
    // The window ends at x = 5: the end point (10, 0) lies in the query box but outside the window.
    extents w = box(-5, -5, 5, 5);
    t.v.zoomWindow(&w, nullptr);
    t.v.snapQuery(untimed | 1, t.deviceAround({10, 0}, 6), nullptr, false, nullptr, nullptr);
    ASSERT_FALSE(t.v.snapPoints.empty());
    for (auto& s : t.v.snapPoints) {
        if (s.kind != 0) { // the cursor record is where the cursor is
            EXPECT_LE(s.point.x, 5);
        }
    }
    // An invalid box empties the list.
    t.v.snapQuery(untimed | 1, extents{}, nullptr, false, nullptr, nullptr);
    EXPECT_TRUE(t.v.snapPoints.empty());
    EXPECT_EQ(t.v.currentSnap, -1);
    GcGePoint2d p;
    EXPECT_FALSE(t.v.nextSnapPoint(p));
}

TEST(PreviewSnap, QueryStopsAfterThirtyMilliseconds) {
    // Every clock reading advances 1 ms; the scan checks the clock every 32 items.
    SteppingClock clock(1000);
    previewView v;
    extents d = box(0, 0, 200, 200);
    v.zoomWindow(nullptr, &d);
    v.addBlock({0, 0}, 1);
    v.addCurve(GcGeLineSeg2d({0, 0}, {1, 0}), previewColour::rgb(0xFFFFFF), nullptr, 1, 1);
    for (int i = 0; i < 2000; ++i)
        v.addInsert(1, {0, 0}, GcGeScale2d(1), {1, 0}, i);
    extents w = box(-10, -10, 10, 10);
    v.zoomWindow(&w, nullptr);
    extents around;
    around.set(v.toDevice({-0.5, -0.5}), v.toDevice({0.5, 0.5}));
    v.snapQuery(1, around, nullptr, false, nullptr, nullptr);
    // Items 0 to 960 were examined (the check after item 960 found 31 ms gone): two end points each,
    // and the cursor record.
    EXPECT_EQ(v.snapPoints.size(), 961u * 2 + 1);
    // Bit 31 switches the limit off, and the log reports no time.
    v.logMask = 0xFF;
    v.snapQuery(static_cast<int>(0x80000001u), around, nullptr, false, nullptr, nullptr);
    EXPECT_EQ(v.snapPoints.size(), 2000u * 2 + 1);
    EXPECT_TRUE(std::any_of(v.messages.begin(), v.messages.end(), [](const GDI::timedMessage& m) {
        return m.text == "POINTS FOUND: 4001 / 0.000 ms";
    }));
}

TEST(PreviewSnap, TheMarkIsPaintedInTheTopLayer) {
    TwoInserts t;
    Canvas canvas(200, 200);
    paintAll(t.v, canvas.dc);
    const COLORREF yellow = 0x00FFFF;
    EXPECT_EQ(canvas.count(yellow), 0);
    t.v.snapQuery(untimed | 1, t.deviceAround({0, 0}, 1), nullptr, false, nullptr, nullptr);
    GcGePoint2d p;
    ASSERT_TRUE(t.v.nextSnapPoint(p));
    EXPECT_TRUE(p.isEqualTo({0, 0}, GcGeTol()));
    EXPECT_EQ(t.v.stageFlags, 64u);
    paintAll(t.v, canvas.dc);
    // A 2-pixel yellow square of half size 6 around the point's pixel.
    GcGePoint2d at = t.v.toDevice(p);
    int x = GDI::roundDevice(at.x), y = GDI::roundDevice(at.y);
    EXPECT_EQ(canvas.at(x - 6, y), yellow);
    EXPECT_EQ(canvas.at(x + 6, y), yellow);
    EXPECT_EQ(canvas.at(x, y - 6), yellow);
    EXPECT_NE(canvas.at(x, y + 3), yellow);
    // The glyphs of the kinds (kind 0 has none).
    GDI::pen pen;
    pen.create(0, 1);
    t.v.drawSnapMark(pen, {50, 50}, 0, 6);
    EXPECT_TRUE(pen.runs.points.empty());
    t.v.drawSnapMark(pen, {50, 50}, 2, 6);
    EXPECT_EQ(pen.runs.points.size(), 4u); // a closed triangle in one run
    EXPECT_EQ(pen.runs.points[0].y, 44);
}

} // namespace
