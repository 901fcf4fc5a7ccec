/*
 * Draws, measures and queries the items of a preview view. Geometry stays in item coordinates; the
 * view's current item transform carries boxes and snap points to model space, and its inverse
 * brings snap input back. An insert finds its shared block by key, makes its own transform
 * current, lends the block its paint buffers and lets it walk its members. Buffers are owned
 * through raw pointers that setCache exchanges, so the block must get its own set back after the
 * walk, just as the earlier transform must be restored.
 */
#include "modules/drenix/preview/preview_items.h"

#include "modules/drenix/preview/preview_view.h"

#include <cmath>

namespace GDI {
namespace {

// Blocks and their members count too, since the base class constructor and destructor do the
// counting.
int liveEntities = 0;

GcGePoint2d toModel(const previewView& view, GcGePoint2d p) {
    return p.transformBy(view.itemTransform.forward);
}

GcGePoint2d toItem(const previewView& view, GcGePoint2d p) {
    return p.transformBy(view.itemTransform.inverse);
}

// An empty box is handed on untransformed and still invalid, so callers test valid before they
// compare it with anything.
extents carried(const extents& stored, const previewView& view) {
    extents b = stored;
    if (b.valid)
        b.transformBy(view.itemTransform.forward);
    return b;
}

bool isLinear(int type) {
    return type == GcGe::kLineSeg2d || type == GcGe::kLine2d || type == GcGe::kRay2d;
}

// The snap points of one simple curve (item coordinates in, model coordinates out).
void simpleCurveSnaps(previewView& view, const GcGeCurve2d& c, const GcGePoint2d& centre,
                      const extents& snapBox, std::vector<GcGePoint2d>& points, std::vector<int>& kinds,
                      int flags, const GcGePoint2d* from) {
    // This gate decides for the curve as a whole: its point nearest the box centre must lie in the
    // box. Single snaps are not tested again, so with the box over the middle of a long line both
    // far ends are still offered.
    GcGePoint2d q = c.closestPointTo(centre);
    if (!snapBox.contains(toModel(view, q)))
        return;
    auto add = [&](const GcGePoint2d& p, int kind) {
        points.push_back(toModel(view, p));
        kinds.push_back(kind);
    };
    GcGeInterval interval(1e-12);
    c.getInterval(interval);
    const int type = c.gcType();
    // Both bounds are required, so a ray gives no end snap although it has a start.
    if ((flags & snapEnd) && interval.isBounded()) {
        add(c.evalPoint(interval.upperBound()), snapEnd);
        add(c.evalPoint(interval.lowerBound()), snapEnd);
    }
    if ((flags & snapPerpendicular) && from) {
        double t = view.pointTolerance();
        ToleranceGuard guard(t, t);
        // The start point arrives in model coordinates while the curve is in item coordinates, so
        // the foot is worked out in item space and add() carries it back.
        GcGePoint2d f = toItem(view, *from);
        if (type == GcGe::kCircArc2d) {
            const auto& arc = static_cast<const GcGeCircArc2d&>(c);
            GcGeVector2d d = f - arc.center();
            // A start point at the centre has no single direction towards the circle, so it gives
            // no foot.
            if (!d.isZeroLength()) {
                d = d.normal() * arc.radius();
                // The line through the start point and the centre meets the full circle twice.
                // With centre (0,0), radius 5 and start (10,0) the candidates are (5,0) and
                // (-5,0); an arc keeps just those that lie on it.
                for (GcGePoint2d p : {arc.center() + d, arc.center() - d})
                    if (arc.isOn(p))
                        add(p, snapPerpendicular);
            }
        } else if (isLinear(type)) {
            const auto& line = static_cast<const GcGeLinearEnt2d&>(c);
            GcGeVector2d d = line.direction();
            if (d.lengthSqrd() > 0) {
                // Dividing by the squared length lets the direction have any length. For a line
                // through (0,0) with direction (2,0) and start (3,4) the factor is 6 / 4 = 1.5,
                // which puts the foot at (3,0).
                GcGePoint2d foot =
                    line.pointOnLine() + d * ((f - line.pointOnLine()).dotProduct(d) / d.lengthSqrd());
                // The foot was found on the endless line, so a segment or ray must still contain
                // it.
                if (c.isOn(foot))
                    add(foot, snapPerpendicular);
            }
        }
    }
    // The middle is taken in the curve's parameter, not measured along its length. A closed curve
    // is left out because its middle would depend on where the parameter happens to start.
    if ((flags & snapMid) && interval.isBounded() && !c.isClosed())
        add(c.evalPoint((interval.lowerBound() + interval.upperBound()) / 2), snapMid);
    if (flags & snapCentre) {
        if (type == GcGe::kCircArc2d)
            add(static_cast<const GcGeCircArc2d&>(c).center(), snapCentre);
        else if (type == GcGe::kEllipArc2d)
            add(static_cast<const GcGeEllipArc2d&>(c).center(), snapCentre);
    }
    // A circle uses the item's x and y axes, an ellipse its own axes, so under a rotated insert
    // the quadrant points turn with the item. Partial arcs keep the points that lie on them.
    if (flags & snapQuadrant) {
        GcGePoint2d centreOfArc;
        GcGeVector2d a, b;
        if (type == GcGe::kCircArc2d) {
            const auto& arc = static_cast<const GcGeCircArc2d&>(c);
            centreOfArc = arc.center();
            a = GcGeVector2d(arc.radius(), 0);
            b = GcGeVector2d(0, arc.radius());
        } else if (type == GcGe::kEllipArc2d) {
            const auto& e = static_cast<const GcGeEllipArc2d&>(c);
            centreOfArc = e.center();
            a = e.majorAxis() * e.majorRadius();
            b = e.minorAxis() * e.minorRadius();
        }
        if (type == GcGe::kCircArc2d || type == GcGe::kEllipArc2d)
            for (GcGePoint2d p : {centreOfArc + a, centreOfArc - a, centreOfArc + b, centreOfArc - b})
                if (c.isOn(p))
                    add(p, snapQuadrant);
    }
    // q has already passed the box test at the top, so it needs no further check.
    if (flags & snapNearest)
        add(q, snapNearest);
}

} // namespace

int entityCount() {
    return liveEntities;
}

entity::entity() {
    ++liveEntities;
}

entity::~entity() {
    --liveEntities;
}

// --- texts ------------------------------------------------------------------

atext::atext(const GcGePoint2d& at, const GcGeVector2d& dir, const std::string& t, double h, COLORREF c,
             double w)
    : colour(c), height(h), width(w), text(t), position(at), direction(dir) {
    // "%%p" is the CAD's code of the plus-minus sign (0xB1 in code page 1250).
    for (size_t i = text.find("%%p"); i != std::string::npos; i = text.find("%%p", i + 1))
        text.replace(i, 3, "\xB1");
    // Counted after the replacement, so a plus-minus sign widens the box by one character rather
    // than three. The box is an estimate from height and character count; no font is measured.
    double n = static_cast<double>(text.size());
    GcGeVector2d u = direction.normal(), v = u.perpVector();
    GcGePoint2d p = position - u * (h * n * 0.5);
    GcGePoint2d q = p + u * (h * n * 0.7) + v * h;
    itemBox.set(p, q);
}

extents atext::box(previewView& view) {
    return carried(itemBox, view);
}

bool atext::paint(previewView& view) {
    extents b = box(view);
    if (!b.valid || !b.overlaps(view.modelWindow))
        return false;
    const GcGeMatrix2d& m = view.itemTransform.forward;
    GcGePoint2d p = position;
    p.transformBy(m);
    // Height and width are carried as vectors so that their transformed lengths include the
    // insert's scale but not its shift. Under a scale of (2,3) a height of 2 becomes 6 and a width
    // of 1 becomes 2.
    GcGeVector2d d = direction, hv(0, height), wv(width, 0);
    d.transformBy(m);
    hv.transformBy(m);
    wv.transformBy(m);
    view.drawText(p, d, text, hv.length(), wv.length(), colour, verticalAlignment, horizontalAlignment,
                  italic, underline, strikeOut);
    return true;
}

// --- curves -----------------------------------------------------------------

curve::curve(const GcGeCurve2d& g, int pen, int lineType, double s, std::int64_t key)
    : penIndex(pen), lineTypeIndex(lineType), scale(s), geometry(g.gcCopy()) {
    id = key;
    curveExtents(*geometry, itemBox, false);
}

// A point has a box of zero size and no geometry. Code that reads geometry must therefore check it
// or handle the point first.
curve::curve(const GcGePoint2d& p, int pen, std::int64_t key)
    : penIndex(pen), lineTypeIndex(-1), scale(1), point(p) {
    id = key;
    itemBox.set(p, p);
}

curve::~curve() {
    delete cache;
}

extents curve::box(previewView& view) {
    return carried(itemBox, view);
}

bool curve::paint(previewView& view) {
    extents b = box(view);
    // Testing the box first means that a curve outside the window neither allocates a buffer nor
    // fills one.
    if (!b.valid || !b.overlaps(view.modelWindow))
        return false;
    if (geometry) {
        if (!cache)
            cache = new buffer_curve;
        // A line type index outside the table, such as -1, makes at() return null, so fill must be
        // given a pattern pointer that may be null.
        cache->fill(view, *geometry, view.lineTypes->at(lineTypeIndex), scale);
        return cache->emit(view.penFor(penIndex), view);
    }
    // From here on the item is a point. It reports true once it is in the window, even if there is
    // no pen or its marker is not shown.
    pen* p = view.penFor(penIndex);
    if (!p)
        return true;
    GcGePoint2d device = view.toDevice(toModel(view, *point));
    // Points with id -1, the default of entity, are marked even while point markers are switched
    // off.
    if (view.showPointMarkers || id == -1)
        view.drawSnapMark(*p, device, snapIntersection, view.pointMarkerSize);
    return true;
}

void curve::snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                       std::vector<int>& kinds, int flags, const GcGePoint2d* from) {
    extents b = box(view);
    if (!b.valid || !b.overlaps(snapBox))
        return;
    if (point) {
        GcGePoint2d p = toModel(view, *point);
        if (!snapBox.contains(p))
            return;
        // A point is its own nearest point, so one position may be added twice under different
        // kinds. The points and kinds lists must grow together.
        for (int kind : {snapNode, snapNearest})
            if (flags & kind) {
                points.push_back(p);
                kinds.push_back(kind);
            }
        return;
    }
    GcGePoint2d centre = toItem(view, snapBox.center());
    if (geometry->gcType() == GcGe::kCompositeCrv2d) {
        const auto& c = static_cast<const GcGeCompositeCurve2d&>(*geometry);
        // The composite is tested as a whole first, which saves visiting its pieces when it is
        // nowhere near. Each piece then passes the same test alone, so a polyline offers snaps
        // just from the pieces that reach into the box.
        if (!snapBox.contains(toModel(view, c.closestPointTo(centre))))
            return;
        for (int i = 0; i < c.numCurves(); ++i)
            simpleCurveSnaps(view, *c.curveAt(i), centre, snapBox, points, kinds, flags, from);
        return;
    }
    simpleCurveSnaps(view, *geometry, centre, snapBox, points, kinds, flags, from);
}

// The boxes decide, not the shape: a diagonal line is hit by a box that touches an empty corner of
// its own box.
bool curve::hitTest(previewView& view, const extents& b) {
    extents mine = box(view);
    return mine.valid && mine.overlaps(b);
}

void curve::intersect(previewView& view, entity& other, std::vector<GcGePoint2d>& points) {
    // A block is handed the curve instead, so that it can walk its members. Each member curve then
    // meets this curve as kind 1, which ends the exchange.
    if (other.kind() == 2) {
        other.intersect(view, *this, points);
        return;
    }
    if (other.kind() != 1)
        return;
    auto& c = static_cast<curve&>(other);
    if (!geometry || !c.geometry)
        return;
    extents a = box(view), b = c.box(view);
    // Boxes may rule a pair out only when both are valid; otherwise the geometry decides.
    if (a.valid && b.valid && !a.overlaps(b))
        return;
    GcGeTol tol;
    tol.setEqualPoint(view.pointTolerance());
    tol.setEqualVector(view.pointTolerance());
    GcGeCurveCurveInt2d hits(*geometry, *c.geometry, tol);
    for (int i = 0; i < hits.numIntPoints(); ++i)
        points.push_back(hits.intPoint(i));
}

// The caller becomes the owner of the returned buffer. The cast is unchecked, so the argument must
// be null or a buffer_curve.
buffer_paint* curve::setCache(buffer_paint* buffer) {
    buffer_paint* previous = cache;
    cache = static_cast<buffer_curve*>(buffer);
    return previous;
}

// --- solids -----------------------------------------------------------------

solid::solid(const std::vector<GcGeCurve2d*>& curves, const std::vector<int>& owned, int brush,
             std::int64_t key)
    : brushIndex(brush) {
    id = key;
    for (size_t i = 0; i < curves.size(); ++i) {
        // A flag list shorter than the curve list is allowed: curves beyond its end are copied.
        // Taken curves and copies alike are deleted by the destructor.
        bool take = i < owned.size() && owned[i] != 0;
        outline.push_back(take ? curves[i] : curves[i]->gcCopy());
        GcGeInterval interval(1e-12);
        outline.back()->getInterval(interval);
        // Unbounded curves stay in the outline but do not stretch the box. The last argument is
        // false until the box holds something, then true so that later curves extend it.
        if (interval.isBounded())
            curveExtents(*outline.back(), itemBox, itemBox.valid);
    }
}

solid::~solid() {
    for (GcGeCurve2d* c : outline)
        delete c;
    delete cache;
}

extents solid::box(previewView& view) {
    return carried(itemBox, view);
}

bool solid::paint(previewView& view) {
    extents b = box(view);
    if (!b.valid || !b.overlaps(view.modelWindow))
        return false;
    if (!cache)
        cache = new buffer_solid;
    cache->fill(view, outline);
    return cache->emit(view.brushFor(brushIndex), view);
}

void solid::snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                       std::vector<int>& kinds, int flags, const GcGePoint2d*) {
    if (!(flags & snapSolidCentre))
        return;
    extents b = box(view);
    if (!b.valid || !b.overlaps(snapBox))
        return;
    GcGePoint2d centre = toItem(view, snapBox.center());
    bool qualifies = false;
    int inside = 0;
    // An outline passing through the snap box qualifies at once. Otherwise the even-odd rule
    // applies to the box centre: inside the outer ring alone the count is 1 and the solid
    // qualifies, inside a hole as well it is 2 and it does not.
    for (GcGeCurve2d* c : outline) {
        if (snapBox.contains(toModel(view, c->closestPointTo(centre)))) {
            qualifies = true;
            break;
        }
        if (pointInside(centre, *c))
            ++inside;
    }
    if (qualifies || inside % 2 == 1) {
        // The snap is the centre of the solid's box, which may lie outside the snap box or in a
        // hole.
        points.push_back(toModel(view, itemBox.center()));
        kinds.push_back(snapSolidCentre);
    }
}

buffer_paint* solid::setCache(buffer_paint* buffer) {
    buffer_paint* previous = cache;
    cache = static_cast<buffer_solid*>(buffer);
    return previous;
}

// --- blocks -----------------------------------------------------------------

entity_block::entity_block(const GcGePoint2d& base, std::int64_t key)
    : basePoint(base), cache(new buffer_buffer_paint) {
    id = key;
}

// The block owns its members, so an item must not be put into two blocks or deleted elsewhere.
entity_block::~entity_block() {
    for (entity* m : members)
        delete m;
    delete cache;
}

bool entity_block::paint(previewView& view) {
    if (!cache)
        cache = new buffer_buffer_paint;
    // Trades the members' buffers for those kept in this cache, so that one set of members can
    // serve many inserts. The second swap below must run on every path, or the members would keep
    // the buffers of the wrong insert.
    cache->swapWith(members);
    bool result = false;
    // Measuring needs to know only whether something paints, so it stops at the first member that
    // does.
    if (view.drawFlags & previewView::measuring) {
        for (entity* m : members)
            if ((result = m->paint(view)))
                break;
    } else {
        // Drawing rebuilds the members' buffers; measuring keeps them.
        for (entity* m : members) {
            // Deleting the old buffer forces the member to build a new one. A text returns null
            // here, which delete accepts.
            delete m->setCache(nullptr);
            result = m->paint(view);
        }
    }
    cache->swapWith(members);
    return result;
}

// The union under whatever item transform is current. A block without a valid member box gives an
// invalid result.
extents entity_block::box(previewView& view) {
    extents all;
    for (entity* m : members) {
        extents b = m->box(view);
        if (!b.valid)
            continue;
        all.addPoint(b.min);
        all.addPoint(b.max);
    }
    return all;
}

void entity_block::snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                              std::vector<int>& kinds, int flags, const GcGePoint2d* from) {
    for (entity* m : members)
        m->snapPoints(view, snapBox, points, kinds, flags, from);
}

bool entity_block::hitTest(previewView& view, const extents& b) {
    for (entity* m : members)
        if (m->hitTest(view, b))
            return true;
    return false;
}

void entity_block::intersect(previewView& view, entity& other, std::vector<GcGePoint2d>& points) {
    extents a = box(view), b = other.box(view);
    if (a.valid && b.valid && !a.overlaps(b))
        return;
    for (entity* m : members)
        m->intersect(view, other, points);
}

buffer_paint* entity_block::setCache(buffer_paint* buffer) {
    buffer_paint* previous = cache;
    cache = static_cast<buffer_buffer_paint*>(buffer);
    return previous;
}

// --- inserts ----------------------------------------------------------------

entity_insert::entity_insert(std::int64_t key, const GcGePoint2d& at, const GcGeScale2d& s,
                             const GcGeVector2d& dir, std::int64_t itemId)
    : blockKey(key), position(at), scale(s), direction(dir) {
    id = itemId;
}

entity_insert::~entity_insert() {
    delete cache;
}

// The earlier transform is saved and put back so that the next sibling is not drawn under this
// insert's placement. With nested inserts the saved copies unwind in reverse order.
template <class F> bool entity_insert::underTransform(previewView& view, F&& work) {
    entity_block* block = view.blocks->find(blockKey);
    if (!block)
        return false;
    itemTransform mine, saved;
    mine.setInsert(block->basePoint, position, scale, direction);
    view.setItemTransform(&mine, saved);
    work(*block);
    view.restoreItemTransform(saved);
    return true;
}

bool entity_insert::paint(previewView& view) {
    bool result = false;
    entity_block* block = view.blocks->find(blockKey);
    if (!block)
        return false;
    // The block is shared, so this insert lends it its own buffers and afterwards puts the block's
    // set back. On the first paint the lent cache is null; the block then allocates one, which the
    // second setCache hands to this insert to own.
    buffer_paint* blocksOwn = block->setCache(cache);
    underTransform(view, [&](entity_block& b) { result = b.paint(view); });
    cache = static_cast<buffer_buffer_paint*>(block->setCache(blocksOwn));
    return result;
}

// A missing block leaves the box invalid.
extents entity_insert::box(previewView& view) {
    extents result;
    underTransform(view, [&](entity_block& b) { result = b.box(view); });
    return result;
}

void entity_insert::snapPoints(previewView& view, const extents& snapBox, std::vector<GcGePoint2d>& points,
                               std::vector<int>& kinds, int flags, const GcGePoint2d* from) {
    underTransform(view, [&](entity_block& b) { b.snapPoints(view, snapBox, points, kinds, flags, from); });
}

buffer_paint* entity_insert::setCache(buffer_paint* buffer) {
    buffer_paint* previous = cache;
    cache = static_cast<buffer_buffer_paint*>(buffer);
    return previous;
}

} // namespace GDI
