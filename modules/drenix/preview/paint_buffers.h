#pragma once
// Paint buffers: what an item's curve or filled region became at a zoom
// (clipped, sampled, dashed, in model coordinates), kept per item and
// reused while the zoom stays within the view's resampling band and the
// visible window stays inside the clip box the buffer was made for; every
// paint then only converts the points to pixels and hands them to the pen
// or brush. A block insert keeps a buffer per block member
// (buffer_buffer_paint). Live buffers are counted (GDI::bufferCount).

#include "modules/drenix/preview/preview_tables.h"

#include <vector>

class previewView;

namespace GDI {

class entity;

class buffer_paint {
  public:
    buffer_paint();
    virtual ~buffer_paint();
    buffer_paint(const buffer_paint&) = delete;
    buffer_paint& operator=(const buffer_paint&) = delete;
    virtual void reset() = 0;
};

// What a buffer's samples were made for: the chord tolerance and the view's model clip box.
struct sampleStamp {
    double sampledPixel = 0;
    GcGePoint2d clipMin, clipMax;
    bool clipValid = false;
    // The zoom is within the view's resampling band and the window inside the clip box.
    bool stillValid(const previewView& view) const;
    // Records the view's state for new samples (and counts a regeneration).
    void restamp(previewView& view);
};

class buffer_curve : public buffer_paint, public sampleStamp {
  public:
    std::vector<GcGePoint2d> points;    // model coordinates, all runs
    std::vector<int> runEnds;           // per run, one past its last point
    std::vector<GcGePoint2d> dashPairs; // (start, end) of the drawn dash pieces

    void reset() override;
    // Brings the buffer up to date for the view (curve in item coordinates). Always true.
    bool fill(previewView& view, const GcGeCurve2d& curve, const LinePattern* pattern, double scale);
    // With a pen: adds the visible segments; without one (measuring): whether one is visible.
    bool emit(pen* p, previewView& view);
};

class buffer_solid : public buffer_paint, public sampleStamp {
  public:
    ~buffer_solid() override;
    std::vector<GcGePoint2d> points;   // the rings joined into one polygon, model coordinates
    std::vector<GcGeCurve2d*> regions; // closed composites, owned, item coordinates

    void reset() override;
    bool fill(previewView& view, const std::vector<GcGeCurve2d*>& outline);
    bool emit(brush* b, previewView& view);
};

class buffer_buffer_paint : public buffer_paint {
  public:
    ~buffer_buffer_paint() override;
    std::vector<buffer_paint*> buffers;

    void reset() override;
    // Exchanges buffers with the members through their cache slots; twice restores both sides.
    void swapWith(const std::vector<entity*>& members);
};

// Sample points of a bounded simple curve with the given chord tolerance, both ends included.
void sampleCurve(const GcGeCurve2d& curve, double chord, std::vector<GcGePoint2d>& out);

} // namespace GDI
