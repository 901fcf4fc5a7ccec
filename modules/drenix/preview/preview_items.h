#pragma once
// The items of a preview view: single-line texts and block inserts at the
// top level, curves and filled solids grouped into blocks that inserts
// place. Every item paints itself through the view's pens and brushes,
// reports its box, offers snap points near a box, answers a box hit test,
// intersects itself with another item and exchanges its cached paint buffer.
// Items are stored in item coordinates; the view's item transform carries
// them into model space, and an insert composes its own transform onto it
// while its block is processed. Live items are counted (GDI::entityCount).
// Single-threaded: the preview window's thread.

#include "modules/drenix/preview/paint_buffers.h"
#include "modules/drenix/preview/preview_geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class previewView;

namespace GDI {

// Snap kinds (bit values).
constexpr int snapEnd = 1, snapMid = 2, snapCentre = 4, snapNode = 8, snapNearest = 16, snapSolidCentre = 32,
              snapQuadrant = 64, snapIntersection = 256, snapPerpendicular = 512;

class entity {
  public:
    entity();
    virtual ~entity();
    entity(const entity&) = delete;
    entity& operator=(const entity&) = delete;

    std::int64_t id = -1;

    // 1 curve, 2 block, 0 the others.
    virtual int kind() const { return 0; }
    virtual bool paint(previewView& view) = 0;
    // In model coordinates under the view's current item transform.
    virtual extents box(previewView& view) = 0;
    virtual void snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                            std::vector<int>& kinds, int flags, const GcGePoint2d* fromPoint) = 0;
    virtual bool hitTest(previewView&, const extents&) { return false; }
    virtual void intersect(previewView&, entity&, std::vector<GcGePoint2d>&) {}
    // Swaps in a new cache and gives the previous one.
    virtual buffer_paint* setCache(buffer_paint* buffer) = 0;
};

class atext : public entity {
  public:
    // Every "%%p" of the text becomes the plus-minus sign.
    atext(const GcGePoint2d& position, const GcGeVector2d& direction, const std::string& text, double height,
          COLORREF colour, double width);
    extents itemBox; // item coordinates
    COLORREF colour;
    double height, width;
    int italic = 0, underline = 0, strikeOut = 0;
    std::string text;
    GcGePoint2d position;
    GcGeVector2d direction;
    int verticalAlignment = 1, horizontalAlignment = 1;

    bool paint(previewView& view) override;
    extents box(previewView& view) override;
    void snapPoints(previewView&, const extents&, std::vector<GcGePoint2d>&, std::vector<int>&, int,
                    const GcGePoint2d*) override {}
    buffer_paint* setCache(buffer_paint*) override { return nullptr; }
};

class curve : public entity {
  public:
    curve(const GcGeCurve2d& geometry, int penIndex, int lineTypeIndex, double scale, std::int64_t id);
    curve(const GcGePoint2d& point, int penIndex, std::int64_t id);
    ~curve() override;
    extents itemBox;
    int penIndex, lineTypeIndex;
    double scale;
    std::unique_ptr<GcGeCurve2d> geometry; // or, for a point,
    std::optional<GcGePoint2d> point;
    buffer_curve* cache = nullptr;

    int kind() const override { return 1; }
    bool paint(previewView& view) override;
    extents box(previewView& view) override;
    void snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                    std::vector<int>& kinds, int flags, const GcGePoint2d* fromPoint) override;
    bool hitTest(previewView& view, const extents& b) override;
    void intersect(previewView& view, entity& other, std::vector<GcGePoint2d>& points) override;
    buffer_paint* setCache(buffer_paint* buffer) override;
};

class solid : public entity {
  public:
    // Takes curve i itself when owned[i] is set, else a copy.
    solid(const std::vector<GcGeCurve2d*>& curves, const std::vector<int>& owned, int brushIndex,
          std::int64_t id);
    ~solid() override;
    extents itemBox;
    int brushIndex;
    std::vector<GcGeCurve2d*> outline;
    buffer_solid* cache = nullptr;

    bool paint(previewView& view) override;
    extents box(previewView& view) override;
    void snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                    std::vector<int>& kinds, int flags, const GcGePoint2d* fromPoint) override;
    buffer_paint* setCache(buffer_paint* buffer) override;
};

class entity_block : public entity {
  public:
    entity_block(const GcGePoint2d& basePoint, std::int64_t key);
    ~entity_block() override;
    std::vector<entity*> members;
    GcGePoint2d basePoint;
    buffer_buffer_paint* cache;

    int kind() const override { return 2; }
    bool paint(previewView& view) override;
    extents box(previewView& view) override;
    void snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                    std::vector<int>& kinds, int flags, const GcGePoint2d* fromPoint) override;
    bool hitTest(previewView& view, const extents& b) override;
    void intersect(previewView& view, entity& other, std::vector<GcGePoint2d>& points) override;
    buffer_paint* setCache(buffer_paint* buffer) override;
};

class entity_insert : public entity {
  public:
    entity_insert(std::int64_t blockKey, const GcGePoint2d& position, const GcGeScale2d& scale,
                  const GcGeVector2d& direction, std::int64_t id);
    ~entity_insert() override;
    std::int64_t blockKey;
    GcGePoint2d position;
    GcGeScale2d scale;
    GcGeVector2d direction;
    buffer_buffer_paint* cache = nullptr;

    bool paint(previewView& view) override;
    extents box(previewView& view) override;
    void snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                    std::vector<int>& kinds, int flags, const GcGePoint2d* fromPoint) override;
    buffer_paint* setCache(buffer_paint* buffer) override;

  private:
    // Runs `work` on the block with this insert's transform current; false when the block is missing.
    template <class F> bool underTransform(previewView& view, F&& work);
};

} // namespace GDI
