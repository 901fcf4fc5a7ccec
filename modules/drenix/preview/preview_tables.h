#pragma once
// The four tables a preview view draws through: pens by colour and width
// (each with its highlight pen, each collecting the device-space polylines
// drawn with it), brushes by colour (each with a cross-hatched companion,
// collecting polygons), named dash patterns (`LinePattern`) and blocks of
// items by key. Items never draw themselves: they add integer device points
// to the pen or brush their index selects, and the view flushes all pens and
// brushes in batches (GDI::groupRuns says how a pen's runs become calls).
//
// The tables are reference counted so that a view's layers share one set; a
// table is freed when its count reaches 0 (release). Indexes stay valid until
// a table is cleared. Single-threaded: the preview window's thread.

#include "Library16/palette/aci_palette.h"
#include "platform/gdi/gdi.h"
#include "platform/gege/curve2d.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class previewView;

// A dash pattern: drawn pieces and gaps, each stored positive.
class LinePattern {
  public:
    LinePattern();
    double total = 0;
    std::vector<double> lengths;
    std::vector<char> on; // 1 drawn, 0 gap
    std::string name;

    // Zero or more: a drawn piece; negative: a gap of its absolute length; a
    // piece of the same kind as the last one lengthens it.
    void addDash(double length);
    // The mean element is longer than half a pixel diagonal (model units).
    bool isDashable(double pixel) const;
    // Appends (start, end) pairs of the drawn pieces of the segment a-b, which
    // covers the run distances startDist to endDist (> startDist); scale
    // divides distances into pattern units.
    void dashSegment(const GcGePoint2d& a, const GcGePoint2d& b, double startDist, double endDist,
                     double scale, std::vector<GcGePoint2d>& out) const;
};

namespace GDI {

// Rounding of device coordinates: the integer part of v + 0.5 (toward zero).
inline int roundDevice(double v) {
    return static_cast<int>(v + 0.5);
}

// Polylines in device pixels: points and the length of every closed run.
struct pointRuns {
    std::vector<plat::POINT> points;
    std::vector<std::uint32_t> lengths;
    std::int64_t closedEnd = 0;

    void addSegment(const GcGePoint2d& p1, const GcGePoint2d& p2);
    // Closes the open run; with a view, draws all runs into it and empties.
    void closeRun(previewView* view);
};

// Polygons in device pixels, one length per ring.
struct polygonRuns {
    std::vector<plat::POINT> points;
    std::vector<std::uint32_t> lengths;

    // Fewer than three points add nothing; the ring is closed when its rounded ends differ. Gives its length.
    int addPolygon(std::span<const GcGePoint2d> points);
    void flush(previewView* view);
};

// Consecutive runs grouped into polyline calls of fewer than maxPoints
// points: (first run, run count) per call. All runs in one call when their
// points are at most maxPoints; maxPoints 0: a call per run.
std::vector<std::pair<std::size_t, std::size_t>> groupRuns(std::span<const std::uint32_t> lengths,
                                                           std::size_t maxPoints);

struct pen {
    plat::CPen handle;
    int width = 1;
    COLORREF colour = 0;
    pointRuns runs;

    // 0 dotted cosmetic, 1 solid cosmetic, wider geometric with round ends and joins.
    bool create(COLORREF c, int w);
    void addSegment(const GcGePoint2d& p1, const GcGePoint2d& p2) { runs.addSegment(p1, p2); }
    void flush(previewView& view);
    int maxPointsPerCall(const previewView& view) const;
    bool isThin() const { return width <= 1; }
};

class penTable {
  public:
    int refCount = 1;
    std::vector<pen*> pens;
    std::vector<int> highlight;
    int highlightFlags = 1; // 1 dotted, 2 highlightColour, 4 extraWidth wider
    COLORREF highlightColour = 0;
    int extraWidth = 0;

    int indexFor(COLORREF colour, int width);
    int findOrCreate(COLORREF colour, int width, int highlightIndex);
    pen* penAt(int index) const;
    pen* highlightPenAt(int index) const;
    void setHighlightStyle(int flags, int extra, COLORREF colour);
    void flushAll(previewView& view);
    void clear();
    void release();

  private:
    ~penTable() { clear(); }
    friend class ::previewView;
};

struct brush {
    plat::CBrush handle;
    int hatched = 0;
    COLORREF colour = 0;
    polygonRuns polygons;

    bool create(COLORREF c, int hatch);
    void flush(previewView& view);
};

class brushTable {
  public:
    int refCount = 1;
    std::vector<brush*> brushes;
    std::vector<int> hatchedCompanion;

    int indexFor(COLORREF colour);
    int findOrCreate(COLORREF colour, int hatched, int companionIndex);
    brush* brushAt(int index) const;
    brush* hatchedAt(int index) const;
    void flushAll(previewView& view);
    void clear();
    void release();

  private:
    ~brushTable() { clear(); }
    friend class ::previewView;
};

class lineTypeTable {
  public:
    std::vector<LinePattern*> patterns;
    int refCount = 1;

    // Takes ownership; equal names may repeat.
    void add(LinePattern* pattern);
    // The first pattern of that name (case ignored); -1 for none or a null name.
    int find(const char* name) const;
    LinePattern* at(int index) const;
    void clear();
    void release();

  private:
    ~lineTypeTable() { clear(); }
    friend class ::previewView;
};

class entity_block;

class blockTable {
  public:
    std::vector<entity_block*> blocks;
    int refCount = 1;

    // False (the table unchanged) when the key exists; the caller then deletes its block.
    bool add(entity_block* block);
    entity_block* find(std::int64_t key) const;
    bool remove(std::int64_t key);
    void clear();
    void release();

  private:
    ~blockTable();
    friend class ::previewView;
};

} // namespace GDI
