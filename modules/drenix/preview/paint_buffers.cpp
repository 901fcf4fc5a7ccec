/*
 * Keeps sampled points of curves and filled outlines between paints, so a small pan or zoom needs
 * no new sampling. A fill call clips the geometry unless the view forbids it, samples it at about
 * one pixel of error and transforms the points by the item's forward transform. The emit call that
 * follows maps them to device coordinates for a pen or brush or, given null, answers a hit test.
 * Both buffer kinds decide on reuse by the same stamp of pixel size and clip box. A further class
 * holds one cache per entity of a set.
 */
#include "modules/drenix/preview/paint_buffers.h"

#include "modules/drenix/preview/preview_items.h"
#include "modules/drenix/preview/preview_view.h"

#include <algorithm>
#include <cmath>

namespace GDI {
namespace {
// Raised by the constructor and lowered by the destructor of buffer_paint, so a count that stays
// up points to a cache that was not deleted.
int liveBuffers = 0;

} // namespace

// Reuse needs a pixel size still within the band and a window wholly inside the box stamped
// earlier. With factors 0.5 and 2 and a pixel of 1, restamp stores 1.25, which stays good for
// pixels from 0.625 to 2.5. The 0 set by a reset fails for any positive pixel and low factor.
bool sampleStamp::stillValid(const previewView& view) const {
    double px = view.itemTransform.pixel;
    const extents& w = view.modelWindow;
    return clipValid && px * view.resampleLow <= sampledPixel && sampledPixel <= px * view.resampleHigh &&
           clipMin.x <= w.min.x && w.max.x <= clipMax.x && clipMin.y <= w.min.y && w.max.y <= clipMax.y;
}

void sampleStamp::restamp(previewView& view) {
    sampledPixel = (view.resampleLow + view.resampleHigh) / 2 * view.itemTransform.pixel;
    clipMin = view.clip.box.min;
    clipMax = view.clip.box.max;
    clipValid = view.clip.box.valid;
    ++view.curvesRegenerated;
}

int bufferCount() {
    return liveBuffers;
}

buffer_paint::buffer_paint() {
    ++liveBuffers;
}

buffer_paint::~buffer_paint() {
    --liveBuffers;
}

// Appends to out and leaves what is there; an unbounded curve adds nothing.
void sampleCurve(const GcGeCurve2d& c, double chord, std::vector<GcGePoint2d>& out) {
    GcGeInterval i(1e-12);
    c.getInterval(i);
    if (!i.isBounded())
        return;
    // Points per unit of parameter so that no chord strays more than `chord` from the arc.
    double radius = 0;
    if (c.gcType() == GcGe::kCircArc2d)
        radius = static_cast<const GcGeCircArc2d&>(c).radius();
    else if (c.gcType() == GcGe::kEllipArc2d)
        radius = std::max(static_cast<const GcGeEllipArc2d&>(c).majorRadius(),
                          static_cast<const GcGeEllipArc2d&>(c).minorRadius());
    int n = 2;
    if (c.gcType() == GcGe::kLineSeg2d || c.gcType() == GcGe::kLine2d || c.gcType() == GcGe::kRay2d) {
        n = 2;
    } else if (radius > 0 && chord > 0) {
        // A chord spanning the angle step strays radius * (1 - cos(step / 2)) from the arc; this
        // solves for the step. Radius 100 and chord 1 give 0.283, so a full circle needs 23 spans
        // and 24 points. A tolerance as large as the radius uses quarter turns, as acos would
        // leave its domain for larger ones.
        double step = chord >= radius ? M_PI / 2 : 2 * std::acos(1 - chord / radius);
        n = static_cast<int>(std::ceil(i.length() / std::max(step, 1e-6))) + 1;
    } else {
        // Other curves, such as splines, get a fixed 64 spans whatever the tolerance.
        n = 65;
    }
    n = std::clamp(n, 2, 100000);
    GcGePoint2dArray points;
    c.getSamplePoints(n, points);
    out.insert(out.end(), points.begin(), points.end());
}

// --- curves -----------------------------------------------------------------

void buffer_curve::reset() {
    points.clear();
    runEnds.clear();
    dashPairs.clear();
    sampledPixel = 0;
}

bool buffer_curve::fill(previewView& view, const GcGeCurve2d& curve, const LinePattern* pattern,
                        double scale) {
    // Only the view is compared, so a changed curve, pattern or scale needs a reset first.
    if (stillValid(view))
        return true;
    reset();
    restamp(view);
    const double px = view.itemTransform.pixel;
    std::vector<GcGeCurve2d*> pieces;
    // The copy makes the pieces owned here in both branches, which the delete below relies on.
    if (view.noClip)
        pieces.push_back(curve.gcCopy());
    else
        clipCurve(curve, view.itemTransform.outline(), pieces, true);
    for (GcGeCurve2d* piece : pieces) {
        if (piece->gcType() == GcGe::kLineSeg2d) {
            const auto& s = static_cast<const GcGeLineSeg2d&>(*piece);
            points.push_back(s.startPoint());
            points.push_back(s.endPoint());
        } else if (piece->gcType() == GcGe::kCompositeCrv2d) {
            const auto& cc = static_cast<const GcGeCompositeCurve2d&>(*piece);
            for (int k = 0; k < cc.numCurves(); ++k) {
                std::vector<GcGePoint2d> part;
                sampleCurve(*cc.curveAt(k), px, part);
                if (k > 0 && !part.empty())
                    part.erase(part.begin()); // it starts where the previous segment ended
                points.insert(points.end(), part.begin(), part.end());
            }
        } else {
            sampleCurve(*piece, px, points);
        }
        // Each entry is one past the last point of its run: runs of 2 and 5 points give 2 and 7.
        // Without it emit would draw a line between separate pieces.
        runEnds.push_back(static_cast<int>(points.size()));
        delete piece;
    }
    for (auto& p : points)
        p.transformBy(view.itemTransform.forward);
    if (pattern && pattern->isDashable(view.pixelLength)) {
        int from = 0;
        for (int end : runEnds) {
            // The distance carries on across the chords of a run, so the pattern does not start
            // anew at each sampled point.
            double distance = 0;
            for (int k = from; k + 1 < end; ++k) {
                double step = points[static_cast<size_t>(k + 1)].distanceTo(points[static_cast<size_t>(k)]);
                if (step > 0)
                    pattern->dashSegment(points[static_cast<size_t>(k)], points[static_cast<size_t>(k + 1)],
                                         distance, distance + step, scale, dashPairs);
                distance += step;
            }
            from = end;
        }
    }
    return true;
}

// With a pen the result is true whenever there are points, even if all were clipped away. Without
// one the first visible segment ends the search with true.
bool buffer_curve::emit(pen* p, previewView& view) {
    if (points.empty())
        return false;
    auto one = [&](const GcGePoint2d& a, const GcGePoint2d& b) {
        GcGePoint2d da = view.toDevice(a), db = view.toDevice(b);
        ++view.verticesProcessed;
        if (!view.noClip && !clipSegment(view.deviceBox, da, db))
            return false;
        if (p)
            p->addSegment(da, db);
        return true;
    };
    // Dashes, when present, replace the solid runs; they are stored as start and end pairs.
    if (!dashPairs.empty()) {
        for (size_t k = 0; k + 1 < dashPairs.size(); k += 2)
            if (one(dashPairs[k], dashPairs[k + 1]) && !p)
                return true;
    } else {
        int from = 0;
        for (int end : runEnds) {
            for (int k = from; k + 1 < end; ++k)
                if (one(points[static_cast<size_t>(k)], points[static_cast<size_t>(k + 1)]) && !p)
                    return true;
            from = end;
        }
    }
    return p != nullptr;
}

// --- solids -----------------------------------------------------------------

buffer_solid::~buffer_solid() {
    for (GcGeCurve2d* r : regions)
        delete r;
}

// The regions are owned copies and must be freed before the list is cleared.
void buffer_solid::reset() {
    sampledPixel = 0;
    clipValid = false;
    points.clear();
    for (GcGeCurve2d* r : regions)
        delete r;
    regions.clear();
}

bool buffer_solid::fill(previewView& view, const std::vector<GcGeCurve2d*>& outline) {
    if (stillValid(view))
        return true;
    reset();
    restamp(view);
    const double px = view.itemTransform.pixel;
    for (GcGeCurve2d* c : outline) {
        // Unlike the pieces of a curve, the regions are kept after sampling, because the hit test
        // in emit needs the exact outlines.
        if (view.noClip)
            regions.push_back(c->gcCopy());
        else
            clipCurve(*c, view.itemTransform.outline(), regions, false);
    }
    for (size_t r = 0; r < regions.size(); ++r) {
        std::vector<GcGePoint2d> ring;
        const GcGeCurve2d* region = regions[r];
        if (region->gcType() == GcGe::kCompositeCrv2d) {
            const auto& cc = static_cast<const GcGeCompositeCurve2d&>(*region);
            for (int k = 0; k < cc.numCurves(); ++k) {
                sampleCurve(*cc.curveAt(k), px, ring);
                if (k + 1 < cc.numCurves() && !ring.empty())
                    ring.pop_back(); // the next segment starts there
            }
        } else {
            sampleCurve(*region, px, ring);
        }
        // Has to be read before the ring is added. Rings ABCA and DEFD become ABCADEFDA: the edge
        // between A and D is run both ways and encloses no area.
        GcGePoint2d joint = points.empty() ? GcGePoint2d() : points.back();
        bool later = r > 0 && !points.empty();
        points.insert(points.end(), ring.begin(), ring.end());
        // Back along the connecting edge, so the joined rings fill as they would one by one.
        if (later)
            points.push_back(joint);
    }
    for (auto& p : points)
        p.transformBy(view.itemTransform.forward);
    return true;
}

bool buffer_solid::emit(brush* b, previewView& view) {
    if (b) {
        std::vector<GcGePoint2d> device;
        device.reserve(points.size());
        for (const auto& p : points)
            device.push_back(view.toDevice(p));
        b->polygons.addPolygon(device);
        return true;
    }
    if (regions.empty())
        return false;
    // The centre of the window is the picked point. An outline passing through the window is a hit
    // at once; otherwise an odd number of enclosing regions is, so a point in a hole is not.
    GcGePoint2d centre = view.modelWindow.center();
    GcGePoint2d inItem = centre;
    inItem.transformBy(view.itemTransform.inverse);
    int inside = 0;
    for (GcGeCurve2d* r : regions) {
        GcGePoint2d q = r->closestPointTo(inItem);
        q.transformBy(view.itemTransform.forward);
        if (view.modelWindow.contains(q))
            return true;
        if (pointInside(inItem, *r))
            ++inside;
    }
    return inside % 2 == 1;
}

// --- sets -------------------------------------------------------------------

buffer_buffer_paint::~buffer_buffer_paint() {
    reset();
}

void buffer_buffer_paint::reset() {
    for (buffer_paint* b : buffers)
        delete b;
    buffers.clear();
}

// Gives each entity the buffer kept at its position and stores what it hands back in the same
// slot. Members must therefore come in the same order on each call; slots beyond the list stay as
// they are.
void buffer_buffer_paint::swapWith(const std::vector<entity*>& members) {
    size_t own = buffers.size();
    for (size_t i = 0; i < members.size(); ++i) {
        if (i < own)
            buffers[i] = members[i]->setCache(buffers[i]);
        else
            buffers.push_back(members[i]->setCache(nullptr));
    }
}

} // namespace GDI
