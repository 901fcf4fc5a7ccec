// The snap query of the preview view and the glyphs of its snap marks.

#include "modules/drenix/preview/preview_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates run from -1 to 1 about the marked point, so the size passed to drawSnapMark is half
// the mark's width.
struct Glyph {
    std::vector<GcGePoint2d> points; // taken in pairs
};

// The kind is matched as a whole value, not bit by bit, so a combination of bits falls to the
// default cross. Kind 0, carried by the centre record that snapQuery appends, has no strokes.
Glyph glyphOf(int kind) {
    using P = GcGePoint2d;
    switch (kind) {
    case 0:
        return {};
    case 1:
        return {{P(-1, -1), P(-1, 1), P(-1, 1), P(1, 1), P(1, 1), P(1, -1), P(1, -1), P(-1, -1)}};
    case 2:
        return {{P(0, -1), P(-1, 1), P(-1, 1), P(1, 1), P(1, 1), P(0, -1)}};
    case 4:
    case 8: {
        Glyph g;
        for (int i = 0; i < 16; ++i) {
            // Sixteen chords of 22.5 degrees, starting at the leftmost point, close the circle.
            double a = M_PI + i * M_PI / 8, b = a + M_PI / 8;
            g.points.push_back(P(std::cos(a), std::sin(a)));
            g.points.push_back(P(std::cos(b), std::sin(b)));
        }
        if (kind == 8)
            for (P p : {P(-1, -1), P(1, 1), P(-1, 1), P(1, -1)})
                g.points.push_back(p);
        return g;
    }
    case 16:
        return {{P(-1, -1), P(1, -1), P(1, -1), P(-1, 1), P(-1, 1), P(1, 1), P(1, 1), P(-1, -1)}};
    case 32:
        return {{P(-1, -1), P(-1, 0.2), P(-1, 0.2), P(-0.2, 0.2), P(-0.2, 0.2), P(-0.2, 1), P(-0.2, 1),
                 P(1, 1), P(1, 1), P(1, -0.2), P(1, -0.2), P(0.2, -0.2), P(0.2, -0.2), P(0.2, -1), P(0.2, -1),
                 P(-1, -1)}};
    case 64:
        return {{P(-1, 0), P(0, 1), P(0, 1), P(1, 0), P(1, 0), P(0, -1), P(0, -1), P(-1, 0)}};
    case 128:
        return {{P(-1, 0), P(1, 0), P(0, -1), P(0, 1)}};
    case 512:
        return {{P(-1, -1), P(-1, 1), P(1, 1), P(-1, 1), P(-1, 0), P(0, 0), P(0, 1), P(0, 0)}};
    default:
        return {{P(-1, -1), P(1, 1), P(-1, 1), P(1, -1)}};
    }
}

} // namespace

void previewView::drawSnapMark(GDI::pen& p, const GcGePoint2d& at, int kind, double size) {
    Glyph g = glyphOf(kind);
    for (size_t i = 0; i + 1 < g.points.size(); i += 2)
        p.addSegment(at + g.points[i].asVector() * size, at + g.points[i + 1].asVector() * size);
}

// Steps through the records in the order snapQuery left them. The query resets the index to -1, so
// the first call gives record 0, and with three records the calls give 0, 1, 2, 0. With no records
// it returns false and leaves out untouched.
bool previewView::nextSnapPoint(GcGePoint2d& out) {
    if (snapPoints.empty())
        return false;
    ++currentSnap;
    if (currentSnap < 0 || static_cast<size_t>(currentSnap) >= snapPoints.size())
        currentSnap = 0;
    stageFlags |= 64;
    out = snapPoints[static_cast<size_t>(currentSnap)].point;
    return true;
}

// Gathers snap points item by item, drops repeats within each item, then sorts them all by
// distance from the centre of the device box. An invalid box serves as a reset: the old points and
// base line are cleared and nothing is searched.
void previewView::snapQuery(int modes, const GDI::extents& device, const std::vector<std::int64_t>* ids,
                            bool include, const std::vector<GcGePoint2d>* exclude, const GcGePoint2d* base) {
    GDI::ToleranceGuard guard(pointTolerance(), 0);
    // The top bit of modes switches off the time limit, and the clock is then not read.
    const bool timed = !(modes & static_cast<int>(0x80000000u));
    const std::int64_t start = timed ? GDI::clockMicroseconds() : 0;
    GDI::extents query;
    if (device.valid)
        query.set(toModel(device.min), toModel(device.max));
    log(2, 0, "EXT VALID A %i", device.valid ? 1 : 0);
    stageFlags |= 64;
    snapPoints.clear();
    currentSnap = -1;
    baseLine = false;
    log(2, 0, "EXT VALID B %i", device.valid ? 1 : 0);
    if (!device.valid) {
        log(2, 0, "SNAP RESET - INVALID VIEW");
        return;
    }
    log(2, 0, "SNAP QUERY");
    if (base) {
        basePoint = *base;
        baseLine = true;
    }
    std::vector<GDI::entity*> items(firstList);
    items.insert(items.end(), secondList.begin(), secondList.end());
    std::vector<char> hit(items.size(), 0);
    // Hits are worked out for all items beforehand, because item i is later paired with items
    // further down the list.
    if (modes & GDI::snapIntersection)
        for (size_t i = 0; i < items.size(); ++i)
            hit[i] = items[i]->hitTest(*this, query);
    const GcGePoint2d centre = query.center();
    for (size_t i = 0; i < items.size(); ++i) {
        GDI::entity* item = items[i];
        // With include set, only listed ids pass; without it, all but the listed ones do. A null
        // list filters nothing.
        if (ids && (std::find(ids->begin(), ids->end(), item->id) != ids->end()) != include)
            continue;
        std::vector<GcGePoint2d> points;
        std::vector<int> kinds;
        item->snapPoints(*this, query, points, kinds, modes, base);
        if ((modes & GDI::snapIntersection) && hit[i])
            for (size_t k = i + 1; k < items.size(); ++k)
                if (hit[k]) {
                    size_t before = points.size();
                    item->intersect(*this, *items[k], points);
                    // Brings kinds level with the points found before this pair, so the new
                    // crossings get the right tag: 3 points with 2 kinds gain one snapNearest,
                    // then the crossings follow.
                    kinds.resize(before, GDI::snapNearest);
                    kinds.resize(points.size(), GDI::snapIntersection);
                }
        std::vector<snapRecord> mine;
        for (size_t k = 0; k < points.size(); ++k) {
            const GcGePoint2d& p = points[k];
            if (!modelWindow.contains(p))
                continue;
            if (exclude && std::any_of(exclude->begin(), exclude->end(),
                                       [&](const GcGePoint2d& e) { return e.isEqualTo(p); }))
                continue;
            mine.push_back(snapRecord{p, p.distanceTo(centre), k < kinds.size() ? kinds[k] : 16, item->id});
        }
        std::stable_sort(mine.begin(), mine.end(),
                         [](const snapRecord& a, const snapRecord& b) { return a.distance < b.distance; });
        // One record per kind at one point of the item.
        GcGePoint2d reference(0, 0);
        int seen = 0;
        for (const snapRecord& r : mine) {
            if (r.point.isEqualTo(reference)) {
                // Kinds are compared as bits: 1, 1, 4 at one point keeps 1 and 4. Because seen
                // starts at 0, a first point at the origin is kept although it equals the initial
                // reference.
                if (seen & r.kind)
                    continue;
                seen |= r.kind;
            } else {
                reference = r.point;
                seen = r.kind;
            }
            snapPoints.push_back(r);
        }
        // Past 30 ms the search stops, but the points found so far are still sorted and kept.
        if (timed && i % 32 == 0 && GDI::clockMicroseconds() - start > 30000)
            break;
    }
    std::stable_sort(snapPoints.begin(), snapPoints.end(),
                     [](const snapRecord& a, const snapRecord& b) { return a.distance < b.distance; });
    // Appended after the sort, so despite its distance of 0 the centre comes last, behind every
    // real snap point.
    if (!ids)
        snapPoints.push_back(snapRecord{centre, 0, 0, -1});
    double elapsed = timed ? (GDI::clockMicroseconds() - start) / 1000.0 : 0.0;
    log(2, 0, "POINTS FOUND: %i / %.3f ms", static_cast<int>(snapPoints.size()), elapsed);
    if (!snapPoints.empty())
        log(2, 0, "POINTS %.3f, %.3f", snapPoints.front().point.x, snapPoints.front().point.y);
}
