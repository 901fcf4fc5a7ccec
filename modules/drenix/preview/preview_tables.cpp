/*
 * Holds the shared drawing resources of a preview and gathers output before it is drawn. Segments
 * and rings are rounded to device points and collected in runs on their pen or brush; flushing
 * selects that tool and passes the runs to the view in bulk. Items refer to pens, brushes and line
 * types by index, so clearing a table makes earlier indices meaningless, while blocks are found by
 * key. The tables own their entries and delete themselves when the last reference is released.
 */
#include "modules/drenix/preview/preview_tables.h"

#include "modules/drenix/preview/preview_items.h"
#include "modules/drenix/preview/preview_view.h"

#include <cmath>
#include <strings.h>

// --- line patterns ----------------------------------------------------------

LinePattern::LinePattern() : name("CONTINUOUS") {}

// Positive lengths are dashes, negative ones gaps, and zero is a dot. Neighbours of one kind
// merge: 5, 3, -2 is stored as lengths 8 and 2 with a total of 10.
void LinePattern::addDash(double length) {
    char kind = length >= 0 ? 1 : 0;
    double a = std::fabs(length);
    if (!on.empty() && on.back() == kind)
        lengths.back() += a;
    else {
        lengths.push_back(a);
        on.push_back(kind);
    }
    total += a;
}

// Compares the average element with half a pixel. Lengths 8 and 2 average 5, so they are dashable
// at pixel size 8 but not at 12. The empty check also prevents a division by zero.
bool LinePattern::isDashable(double pixel) const {
    return !lengths.empty() && total / static_cast<double>(lengths.size()) > pixel * 0.5;
}

// Appends point pairs, one pair per dash. The distances are measured along the whole curve, which
// keeps the pattern in step from one segment to the next. With lengths 8 and 2, scale 1 and
// distances 5 to 20, the dashes run from 5 to 8 and from 10 to 18.
void LinePattern::dashSegment(const GcGePoint2d& a, const GcGePoint2d& b, double startDist, double endDist,
                              double scale, std::vector<GcGePoint2d>& out) const {
    if (lengths.empty() || total <= 0 || endDist <= startDist || scale == 0)
        return;
    const double s0 = startDist / scale, s1 = endDist / scale;
    // The step in the drawing per pattern unit, so pattern lengths can be applied without further
    // scaling.
    const GcGeVector2d dir = (b - a) / (s1 - s0);
    GcGePoint2d at = a;
    double d = std::fmod(s0, total);
    // fmod keeps the sign of its first operand; a start of -3 in a pattern of 10 must become 7.
    if (d < 0)
        d += total;
    size_t e = 0;
    double sum = 0;
    for (; e < lengths.size(); ++e) {
        sum += lengths[e];
        // The strict comparison makes a start exactly on a boundary belong to the next element.
        if (sum > d)
            break;
    }
    if (e == lengths.size()) // d within rounding of the total: the last element ends here
        e = lengths.size() - 1;
    // The position where the current element ends, cut at the segment's end. In the example above
    // this is 8 + 5 - 5 = 8.
    double f = std::min(sum + s0 - d, s1);
    if (on[e]) {
        out.push_back(at);
        at += dir * (f - s0);
        out.push_back(at);
    } else {
        at += dir * (f - s0);
    }
    // A dot adds nothing to f, but the total is above zero, so each full cycle moves forward and
    // the loop ends.
    while (f < s1) {
        e = (e + 1) % lengths.size();
        double g = lengths[e];
        if (on[e]) {
            out.push_back(at);
            // The last dash is cut at the segment's end. A gap may step past it, since nothing is
            // drawn there.
            at += dir * (f + g >= s1 ? s1 - f : g);
            out.push_back(at);
        } else {
            at += dir * g;
        }
        f += g;
    }
}

namespace GDI {

// --- runs -------------------------------------------------------------------

void pointRuns::addSegment(const GcGePoint2d& p1, const GcGePoint2d& p2) {
    plat::POINT a{roundDevice(p1.x), roundDevice(p1.y)}, b{roundDevice(p2.x), roundDevice(p2.y)};
    // Compared after rounding, so segments that meet within a pixel join into one run and share a
    // point.
    if (!points.empty() && points.back().x == a.x && points.back().y == a.y) {
        points.push_back(b);
        return;
    }
    if (!points.empty())
        closeRun(nullptr);
    points.push_back(a);
    points.push_back(b);
}

// Without a view this only marks where the run ends and keeps the points; with one it draws all
// gathered runs and resets them. closedEnd counts the points already assigned to runs, so a
// repeated close adds no empty run.
void pointRuns::closeRun(previewView* view) {
    auto count = static_cast<std::int64_t>(points.size());
    if (count != closedEnd) {
        lengths.push_back(static_cast<std::uint32_t>(count - closedEnd));
        closedEnd = count;
    }
    if (view && count != 0) {
        view->drawPolylines(*this);
        points.clear();
        lengths.clear();
        closedEnd = 0;
    }
}

int polygonRuns::addPolygon(std::span<const GcGePoint2d> ring) {
    if (ring.size() < 3)
        return 0;
    size_t first = points.size();
    for (const auto& p : ring)
        points.push_back({roundDevice(p.x), roundDevice(p.y)});
    plat::POINT f = points[first];
    // Closure is judged on the rounded points. An open triangle is stored and returned as 4
    // points, a ring already closed on the device gets no extra one.
    if (points.back().x != f.x || points.back().y != f.y)
        points.push_back(f);
    auto n = static_cast<std::uint32_t>(points.size() - first);
    lengths.push_back(n);
    return static_cast<int>(n);
}

// Without a view the polygons are discarded undrawn, unlike the points in pointRuns::closeRun.
void polygonRuns::flush(previewView* view) {
    if (view && !points.empty())
        view->drawPolygons(*this);
    points.clear();
    lengths.clear();
}

// Returns pairs of first run and run count, and never splits a run. Lengths 3, 4, 5 with a limit
// of 8 give (0,2) and (2,1). A run above the limit gets a call of its own, and a limit of 0 puts
// each run in its own call.
std::vector<std::pair<size_t, size_t>> groupRuns(std::span<const std::uint32_t> lengths, size_t maxPoints) {
    std::vector<std::pair<size_t, size_t>> calls;
    size_t all = 0;
    for (auto n : lengths)
        all += n;
    if (lengths.empty())
        return calls;
    if (all <= maxPoints) {
        calls.emplace_back(0, lengths.size());
        return calls;
    }
    size_t first = 0, points = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        points += lengths[i];
        bool last = i + 1 == lengths.size();
        // The test for the last run must come first, as it keeps lengths[i + 1] within range.
        if (last || points + lengths[i + 1] >= maxPoints) {
            calls.emplace_back(first, i + 1 - first);
            first = i + 1;
            points = 0;
        }
    }
    return calls;
}

// --- pens -------------------------------------------------------------------

bool pen::create(COLORREF c, int w) {
    // Width 0 is the key for the dotted highlight pen. In GDI the 0 passed for width 1 means one
    // pixel at any mapping scale.
    if (w == 0) {
        handle = plat::CPen(plat::PS_DOT, 0, c);
    } else if (w == 1) {
        handle = plat::CPen(plat::PS_SOLID, 0, c);
    } else {
        plat::LOGBRUSH lb{plat::BS_SOLID, c, 0};
        if (!plat::ExtCreatePen(plat::PS_GEOMETRIC | plat::PS_SOLID | plat::PS_ENDCAP_ROUND |
                                    plat::PS_JOIN_ROUND,
                                w, lb, handle))
            return false;
    }
    // Stored only after success, because findOrCreate compares these two values to recognise a
    // pen.
    width = w;
    colour = c;
    return true;
}

void pen::flush(previewView& view) {
    if (runs.points.empty())
        return;
    view.selectPen(*this);
    runs.closeRun(&view);
}

int pen::maxPointsPerCall(const previewView& view) const {
    if (width <= 1)
        return 16384;
    // A device that reports brushes draws wide polylines with their joins only run by run.
    return (view.deviceCapsFlags & 1) ? 0 : 1360;
}

int penTable::indexFor(COLORREF colour, int width) {
    int w = std::max(1, width);
    // Flag 4 widens the highlight pen and wins over flag 1, which makes it dotted. With flag 4,
    // extra width 2 and width 3 the highlight pen has width 5.
    int hw = (highlightFlags & 4) ? w + extraWidth : (highlightFlags & 1) ? 0 : w;
    COLORREF hc = (highlightFlags & 2) ? highlightColour : colour;
    int h = findOrCreate(hc, hw, -1);
    if (h < 0)
        return -1;
    // The highlight pen exists first so that its index can be recorded with the normal pens. The
    // one-pixel pen is created even for wide lines, as the fallback when the wide pen fails.
    int n = findOrCreate(colour, 1, h);
    if (n < 0)
        return -1;
    if (w > 1) {
        int r = findOrCreate(colour, w, h);
        return r < 0 ? n : r;
    }
    return n;
}

// An existing pen is returned with the companion it was created with; highlightIndex matters only
// for a new one, and a negative value makes it its own companion.
int penTable::findOrCreate(COLORREF colour, int width, int highlightIndex) {
    for (size_t i = 0; i < pens.size(); ++i)
        if (pens[i]->colour == colour && pens[i]->width == width)
            return static_cast<int>(i);
    auto* p = new pen;
    if (!p->create(colour, width)) {
        delete p;
        return -1;
    }
    // pens and highlight are parallel lists and must grow together.
    pens.push_back(p);
    int index = static_cast<int>(pens.size()) - 1;
    highlight.push_back(highlightIndex < 0 ? index : highlightIndex);
    return index;
}

pen* penTable::penAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < pens.size() ? pens[static_cast<size_t>(index)]
                                                                  : nullptr;
}

pen* penTable::highlightPenAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= highlight.size())
        return nullptr;
    return penAt(highlight[static_cast<size_t>(index)]);
}

// Applies to pens created later; companions already recorded stay as they are.
void penTable::setHighlightStyle(int flags, int extra, COLORREF colour) {
    highlightFlags = flags;
    extraWidth = extra;
    highlightColour = colour;
}

void penTable::flushAll(previewView& view) {
    for (pen* p : pens)
        p->flush(view);
}

// Runs still waiting in the pens are dropped undrawn, so flush first if they are needed.
void penTable::clear() {
    for (pen* p : pens)
        delete p;
    pens.clear();
    highlight.clear();
}

void penTable::release() {
    if (--refCount == 0)
        delete this;
}

// --- brushes ----------------------------------------------------------------

bool brush::create(COLORREF c, int hatch) {
    bool ok = hatch ? handle.CreateHatchBrush(plat::HS_DIAGCROSS, c) : handle.CreateSolidBrush(c);
    if (!ok)
        return false;
    hatched = hatch;
    colour = c;
    return true;
}

void brush::flush(previewView& view) {
    if (polygons.points.empty())
        return;
    view.selectBrush(*this);
    polygons.flush(&view);
}

// Makes the hatched brush first and records it with the solid one. In an empty table the hatched
// brush gets index 0 and the solid one index 1, which is returned; hatchedAt(1) then leads to
// brush 0.
int brushTable::indexFor(COLORREF colour) {
    int h = findOrCreate(colour, 1, -1);
    if (h < 0)
        return -1;
    return findOrCreate(colour, 0, h);
}

int brushTable::findOrCreate(COLORREF colour, int hatched, int companionIndex) {
    for (size_t i = 0; i < brushes.size(); ++i)
        if (brushes[i]->colour == colour && brushes[i]->hatched == hatched)
            return static_cast<int>(i);
    auto* b = new brush;
    if (!b->create(colour, hatched)) {
        delete b;
        return -1;
    }
    brushes.push_back(b);
    int index = static_cast<int>(brushes.size()) - 1;
    hatchedCompanion.push_back(companionIndex < 0 ? index : companionIndex);
    return index;
}

brush* brushTable::brushAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < brushes.size() ? brushes[static_cast<size_t>(index)]
                                                                     : nullptr;
}

brush* brushTable::hatchedAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= hatchedCompanion.size())
        return nullptr;
    return brushAt(hatchedCompanion[static_cast<size_t>(index)]);
}

void brushTable::flushAll(previewView& view) {
    for (brush* b : brushes)
        b->flush(view);
}

void brushTable::clear() {
    for (brush* b : brushes)
        delete b;
    brushes.clear();
    hatchedCompanion.clear();
}

void brushTable::release() {
    if (--refCount == 0)
        delete this;
}

// --- line types and blocks --------------------------------------------------

void lineTypeTable::add(LinePattern* pattern) {
    if (pattern)
        patterns.push_back(pattern);
}

// Ignores case, and the first pattern added wins when names repeat.
int lineTypeTable::find(const char* name) const {
    if (!name)
        return -1;
    for (size_t i = 0; i < patterns.size(); ++i)
        if (strcasecmp(patterns[i]->name.c_str(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

LinePattern* lineTypeTable::at(int index) const {
    return index >= 0 && static_cast<size_t>(index) < patterns.size() ? patterns[static_cast<size_t>(index)]
                                                                      : nullptr;
}

void lineTypeTable::clear() {
    for (LinePattern* p : patterns)
        delete p;
    patterns.clear();
}

void lineTypeTable::release() {
    if (--refCount == 0)
        delete this;
}

blockTable::~blockTable() {
    clear();
}

// On false, for null or a key already present, the block has not been taken over and still belongs
// to the caller.
bool blockTable::add(entity_block* block) {
    if (!block || find(block->id))
        return false;
    blocks.push_back(block);
    return true;
}

entity_block* blockTable::find(std::int64_t key) const {
    for (entity_block* b : blocks)
        if (b->id == key)
            return b;
    return nullptr;
}

// Deletes the block with its members. Inserts that name the key may remain: their lookup then
// finds nothing and they draw nothing.
bool blockTable::remove(std::int64_t key) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]->id == key) {
            delete blocks[i];
            blocks.erase(blocks.begin() + static_cast<long>(i));
            return true;
        }
    return false;
}

void blockTable::clear() {
    for (entity_block* b : blocks)
        delete b;
    blocks.clear();
}

// The table must have been created with new and must not be used by the caller after this.
void blockTable::release() {
    if (--refCount == 0)
        delete this;
}

} // namespace GDI
