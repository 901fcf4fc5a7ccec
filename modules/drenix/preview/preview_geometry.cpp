/*
 * Computes boxes, transforms, clipped curves and time for the preview painter. setInsert and
 * compose build a matrix pair, and setClip then uses the inverse to carry the clip box into item
 * coordinates, so the matrices must be final before it runs. clipCurve splits both curves at their
 * crossings, sorts the pieces with the parity test of pointInside and chains the survivors into
 * loops; without crossings a single test point decides. Pieces travel as raw pointers in vectors,
 * and each helper that rejects one deletes it. The clock reads one process-wide source that
 * setClockSource replaces.
 */
#include "modules/drenix/preview/preview_geometry.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace GDI {

// --- boxes ------------------------------------------------------------------

void extents::set(const GcGePoint2d& p, const GcGePoint2d& q) {
    // The arguments are any two opposite corners: (5, 1) and (2, 7) give min (2, 1) and max (5,
    // 7).
    min = {std::min(p.x, q.x), std::min(p.y, q.y)};
    max = {std::max(p.x, q.x), std::max(p.y, q.y)};
    valid = true;
}

void extents::addPoint(const GcGePoint2d& p) {
    if (!valid) {
        min = max = p;
        valid = true;
        return;
    }
    // With min <= max, a coordinate below min cannot also lie above max, so one branch per axis is
    // enough.
    if (p.x < min.x)
        min.x = p.x;
    else if (p.x > max.x)
        max.x = p.x;
    if (p.y < min.y)
        min.y = p.y;
    else if (p.y > max.y)
        max.y = p.y;
}

void extents::inflate(const GcGeVector2d& v) {
    // set() marks the box valid, so the flag is saved here and put back; an invalid box stays
    // invalid.
    bool keep = valid;
    set(min - v, max + v);
    valid = keep;
}

void extents::moveBy(const GcGeVector2d& v) {
    min += v;
    max += v;
}

void extents::transformBy(const GcGeMatrix2d& m) {
    // The corners are copied before addPoint overwrites min and max. All four are needed since a
    // rotation can make any of them extreme: the box (0, 0)-(2, 1) turned by 90 degrees becomes
    // (-1, 0)-(0, 2).
    GcGePoint2d corners[4] = {min, max, topLeft(), bottomRight()};
    bool keep = valid;
    // Clearing the flag makes the first addPoint start a new box instead of growing the old one.
    valid = false;
    for (auto& c : corners)
        addPoint(c.transformBy(m));
    valid = keep;
}

bool extents::overlaps(const extents& o) const {
    auto axis = [](double a0, double a1, double b0, double b1) {
        // The last clause covers b lying within a, where neither end of a falls in b, as with [0,
        // 10] and [2, 3].
        return (a0 >= b0 && a0 <= b1) || (a1 >= b0 && a1 <= b1) || (b0 >= a0 && b1 <= a1);
    };
    return axis(min.x, max.x, o.min.x, o.max.x) && axis(min.y, max.y, o.min.y, o.max.y);
}

// --- item transform ---------------------------------------------------------

itemTransform::itemTransform() {
    // The unit square, each side starting where the previous one ends, so outline() is closed even
    // before setClip. setClip keeps the same order of corners.
    sides[0].set({0, 1}, {0, 0});
    sides[1].set({0, 0}, {1, 0});
    sides[2].set({1, 0}, {1, 1});
    sides[3].set({1, 1}, {0, 1});
}

const GcGeCompositeCurve2d& itemTransform::outline() const {
    if (outlineStale_) {
        GcGeVoidPointerArray curves;
        GcGeIntArray owned;
        for (auto& s : sides) {
            // The curve holds pointers to this object's own sides, and the zero flags mark them as
            // borrowed. The object must therefore outlive any use of the returned reference.
            curves.append(const_cast<GcGeLineSeg2d*>(&s));
            owned.append(0);
        }
        outline_.setCurveList(curves, owned);
        outlineStale_ = false;
    }
    return outline_;
}

void itemTransform::assign(const itemTransform& o) {
    forward = o.forward;
    inverse = o.inverse;
    for (int i = 0; i < 4; ++i)
        sides[i] = o.sides[i];
    clipMin = o.clipMin;
    clipMax = o.clipMax;
    clipValid = o.clipValid;
    pixel = o.pixel;
    // outline_ is not copied because it would point at the other object's sides; it is rebuilt
    // from these on the next request.
    outlineStale_ = true;
}

void itemTransform::compose(const itemTransform& o) {
    // The inverse of a product is the product of the inverses in reverse order. With a shift by
    // 100 in x here and a scale of 3 in the other, (1, 1) goes to (3, 3) and then to (103, 3). The
    // clip fields are left as they were, so a setClip made earlier no longer matches.
    forward = forward * o.forward;
    inverse = o.inverse * inverse;
}

void itemTransform::setInsert(const GcGePoint2d& base, const GcGePoint2d& at, const GcGeScale2d& scale,
                              const GcGeVector2d& direction) {
    // Read from right to left: base to origin, scale, rotate, move to the insertion point. With
    // base (1, 0), scale 2, direction (0, 1) and insertion point (10, 10), the point (2, 0) passes
    // through (1, 0), (2, 0) and (0, 2) to (10, 12). The length of direction has no influence.
    forward = GcGeMatrix2d::translation(at.asVector()) * GcGeMatrix2d::rotation(direction.angle()) *
              GcGeMatrix2d::scaling(scale.sx, scale.sy) * GcGeMatrix2d::translation(-base.asVector());
    inverse = forward.inverse();
}

void itemTransform::setClip(const extents& box, double modelPixel) {
    GcGePoint2d tl = box.topLeft(), tr = box.max, bl = box.min, br = box.bottomRight();
    tl.transformBy(inverse);
    tr.transformBy(inverse);
    bl.transformBy(inverse);
    br.transformBy(inverse);
    // Under a rotation the transformed corners form a tilted figure. clipMin and clipMax hold its
    // axis-aligned box, which may be larger, while the sides keep the exact outline.
    extents b;
    b.set(tl, tr);
    b.addPoint(bl);
    b.addPoint(br);
    clipMin = b.min;
    clipMax = b.max;
    clipValid = true;
    sides[0].set(tl, bl);
    sides[1].set(bl, br);
    sides[2].set(br, tr);
    sides[3].set(tr, tl);
    outlineStale_ = true;
    // A diagonal of length modelPixel is carried through the inverse; as a vector it ignores the
    // translation. For an insert of scale 2, a modelPixel of 1 gives 0.5.
    GcGeVector2d unit = GcGeVector2d(1, 1).normal() * modelPixel;
    pixel = unit.transformBy(inverse).length();
}

// --- curves and regions -----------------------------------------------------

void curveExtents(const GcGeCurve2d& curve, extents& box, bool extend) {
    GcGeInterval interval(1e-12);
    curve.getInterval(interval);
    if (!interval.isBounded()) {
        box.valid = false;
        return;
    }
    GcGePoint2d m, M;
    if (curve.gcType() == GcGe::kCompositeCrv2d) {
        const auto& c = static_cast<const GcGeCompositeCurve2d&>(curve);
        // The first piece follows the caller's choice of replacing or extending; the later ones
        // must extend, or each would wipe out the box of those before it.
        for (int i = 0; i < c.numCurves(); ++i)
            curveExtents(*c.curveAt(i), box, extend || i > 0);
        return;
    }
    curve.gcOrthoBoundBlock().getMinMaxPoints(m, M);
    if (extend && box.valid) {
        box.addPoint(m);
        box.addPoint(M);
    } else {
        box.set(m, M);
    }
}

bool pointInside(const GcGePoint2d& point, const GcGeCurve2d& closedCurve) {
    GcGeRay2d ray(point, GcGeVector2d(1, 0));
    GcGeCurveCurveInt2d hits(ray, closedCurve);
    // A ray running along an edge has no clear crossing there, hence the second direction. From
    // (-5, 0), +X runs along the bottom of the square (0, 0)-(10, 10), while +Y meets nothing:
    // count 0, outside.
    if (hits.overlapCount() > 0) {
        ray.set(point, GcGeVector2d(0, 1));
        hits = GcGeCurveCurveInt2d(ray, closedCurve);
    }
    int count = hits.overlapCount();
    // A tangential touch does not change sides, so it is left out of the parity.
    for (int i = 0; i < hits.numIntPoints(); ++i)
        if (!hits.isTangential(i))
            ++count;
    return count % 2 == 1;
}

namespace {

double curveLength(const GcGeCurve2d& c) {
    GcGeInterval i(1e-12);
    c.getInterval(i);
    // An infinite length keeps unbounded curves from being taken for degenerate ones in clipCurve.
    if (!i.isBounded())
        return HUGE_VAL;
    return c.length(i.lowerBound(), i.upperBound());
}

// A composite's pieces (copies), or a copy of the curve itself.
void piecesOf(const GcGeCurve2d& c, std::vector<GcGeCurve2d*>& out) {
    if (c.gcType() == GcGe::kCompositeCrv2d) {
        const auto& cc = static_cast<const GcGeCompositeCurve2d&>(c);
        for (int i = 0; i < cc.numCurves(); ++i)
            out.push_back(cc.curveAt(i)->gcCopy());
    } else {
        out.push_back(c.gcCopy());
    }
}

GcGePoint2d midPoint(const GcGeCurve2d& c) {
    GcGeInterval i(1e-12);
    c.getInterval(i);
    return c.evalPoint((i.lowerBound() + i.upperBound()) / 2);
}

// Splits every piece on which p lies at p (both halves replace it).
void splitAt(std::vector<GcGeCurve2d*>& pieces, const GcGePoint2d& p) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        double t;
        if (!pieces[i]->isOn(p, t))
            continue;
        GcGeCurve2d *a = nullptr, *b = nullptr;
        pieces[i]->getSplitCurves(t, a, b);
        // The piece is replaced only when both halves exist; otherwise it stays whole and whatever
        // was returned is deleted.
        if (a && b) {
            delete pieces[i];
            pieces[i] = a;
            pieces.insert(pieces.begin() + static_cast<long>(i) + 1, b);
            // Skips the second half, which begins at p and would otherwise be tested against it
            // again.
            ++i;
        } else {
            delete a;
            delete b;
        }
    }
}

// Keeps the bounded pieces whose midpoint lies inside `region`.
void keepInside(std::vector<GcGeCurve2d*>& pieces, const GcGeCurve2d& region) {
    // Takes over the pieces: the rejected ones are deleted, so the caller must not hold other
    // pointers to them. One midpoint can speak for a piece because the callers have already split
    // it at the crossings.
    std::vector<GcGeCurve2d*> kept;
    for (GcGeCurve2d* p : pieces) {
        GcGeInterval i(1e-12);
        p->getInterval(i);
        if (i.isBounded() && pointInside(midPoint(*p), region))
            kept.push_back(p);
        else
            delete p;
    }
    pieces.swap(kept);
}

// Chains the pieces into closed loops; open chains are dropped.
void chainLoops(std::vector<GcGeCurve2d*>& pieces, std::vector<GcGeCurve2d*>& out) {
    while (!pieces.empty()) {
        std::vector<GcGeCurve2d*> chain{pieces.front()};
        pieces.erase(pieces.begin());
        bool found = true;
        while (found) {
            found = false;
            for (size_t i = 0; i < pieces.size(); ++i) {
                GcGePoint2d cs, ce, ps, pe;
                chain.front()->hasStartPoint(cs);
                chain.back()->hasEndPoint(ce);
                GcGeCurve2d* p = pieces[i];
                p->hasStartPoint(ps);
                p->hasEndPoint(pe);
                // A piece may join at either end of the chain and in either direction. It is
                // reversed when its end meets the chain's end or its start meets the chain's
                // start, so the whole chain runs one way.
                if (ps.isEqualTo(ce)) {
                    chain.push_back(p);
                } else if (pe.isEqualTo(ce)) {
                    chain.push_back(&p->gcReverseParam());
                } else if (pe.isEqualTo(cs)) {
                    chain.insert(chain.begin(), p);
                } else if (ps.isEqualTo(cs)) {
                    chain.insert(chain.begin(), &p->gcReverseParam());
                } else {
                    continue;
                }
                pieces.erase(pieces.begin() + static_cast<long>(i));
                found = true;
                // The erase has shifted the indices and the chain has a new end, so the scan
                // starts over from the first remaining piece.
                break;
            }
        }
        GcGeVoidPointerArray list;
        for (GcGeCurve2d* c : chain)
            list.append(c);
        auto* loop = new GcGeCompositeCurve2d(list);
        if (loop->isClosed())
            out.push_back(loop);
        else
            delete loop;
    }
}

// A point of `c` to classify it by: beside the overlaps with the other curve when there are some.
bool testPoint(const GcGeCurve2d& c, const GcGeCurveCurveInt2d& hits, bool first, GcGePoint2d& p) {
    GcGeInterval whole(1e-12);
    c.getInterval(whole);
    // Points on a shared stretch lie on the other curve and cannot be classified, so a parameter
    // outside it is chosen. On a curve over [0, 4], an overlap [1, 2] gives 0.5, a single overlap
    // [0, 1] gives 2.5, and overlaps [0, 1] and [3, 4] give 2.
    if (hits.overlapCount() > 0) {
        GcGeInterval r1, r2, s1, s2;
        hits.getOverlapRanges(0, r1, r2);
        const GcGeInterval& r = first ? r1 : r2;
        double lo = whole.lowerBound(), t;
        if (r.lowerBound() > lo + 1e-12) {
            t = (lo + r.lowerBound()) / 2;
        } else if (hits.overlapCount() > 1) {
            hits.getOverlapRanges(1, s1, s2);
            t = (r.upperBound() + (first ? s1 : s2).lowerBound()) / 2;
        } else {
            t = (r.upperBound() + whole.upperBound()) / 2;
        }
        p = c.evalPoint(t);
        return true;
    }
    return c.hasStartPoint(p);
}

GcGeCurve2d* asComposite(const GcGeCurve2d& c) {
    if (c.gcType() == GcGe::kCompositeCrv2d)
        return c.gcCopy();
    GcGeVoidPointerArray list;
    list.append(c.gcCopy());
    return new GcGeCompositeCurve2d(list);
}

} // namespace

void clipCurve(const GcGeCurve2d& input, const GcGeCurve2d& boundary, std::vector<GcGeCurve2d*>& out,
               bool keepOpen) {
    const double tol = GcGeContext::gTol.equalPoint();
    // Degenerate segments go first, so the core sees clean curves.
    std::unique_ptr<GcGeCurve2d> cleaned;
    const GcGeCurve2d* curve = &input;
    if (input.gcType() == GcGe::kCompositeCrv2d) {
        const auto& c = static_cast<const GcGeCompositeCurve2d&>(input);
        GcGeVoidPointerArray keep;
        bool dropped = false;
        for (int i = 0; i < c.numCurves(); ++i) {
            if (curveLength(*c.curveAt(i)) > tol)
                keep.append(c.curveAt(i)->gcCopy());
            else
                dropped = true;
        }
        if (keep.isEmpty())
            return;
        if (dropped) {
            cleaned = std::make_unique<GcGeCompositeCurve2d>(keep);
            curve = cleaned.get();
        } else {
            // Nothing was dropped, so the input itself is used and the copies are released.
            for (void* p : keep)
                delete static_cast<GcGeCurve2d*>(p);
        }
    } else if (curveLength(input) <= tol) {
        return;
    }

    // The boundary is the first curve of the intersection; the true and false passed to testPoint
    // below depend on this order.
    GcGeCurveCurveInt2d hits(boundary, *curve);
    if (hits.numIntPoints() > 0) {
        std::vector<GcGeCurve2d*> pieces, sides;
        piecesOf(*curve, pieces);
        if (!keepOpen)
            piecesOf(boundary, sides);
        for (int i = 0; i < hits.numIntPoints(); ++i) {
            splitAt(pieces, hits.intPoint(i));
            if (!keepOpen)
                splitAt(sides, hits.intPoint(i));
        }
        keepInside(pieces, boundary);
        if (keepOpen) {
            out.insert(out.end(), pieces.begin(), pieces.end());
            return;
        }
        // The common region is bounded by the curve's parts inside the boundary and the boundary's
        // parts inside the curve. For squares (5, 5)-(15, 15) and (0, 0)-(10, 10), split at (10,
        // 5) and (5, 10), two pieces of each remain and chain into the square (5, 5)-(10, 10).
        keepInside(sides, *curve);
        pieces.insert(pieces.end(), sides.begin(), sides.end());
        chainLoops(pieces, out);
        return;
    }
    // Without crossings the curve does not change sides, so one point classifies all of it.
    GcGePoint2d p;
    if (!testPoint(*curve, hits, false, p))
        return;
    if (pointInside(p, boundary)) {
        if (keepOpen)
            piecesOf(*curve, out);
        else if (curve->isClosed())
            out.push_back(asComposite(*curve));
        return;
    }
    // The curve's point is outside, but the curve may still surround the boundary, in which case
    // the common region is the whole boundary. If neither holds the other, nothing is appended.
    if (!keepOpen && testPoint(boundary, hits, true, p) && curve->isClosed() && pointInside(p, *curve))
        out.push_back(asComposite(boundary));
}

bool clipSegment(const extents& box, GcGePoint2d& p, GcGePoint2d& q) {
    const double x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y;
    // These are references to p and q, so clipping through them keeps the direction of the
    // segment.
    GcGePoint2d& L = p.x < q.x ? p : q;
    GcGePoint2d& R = p.x < q.x ? q : p;
    GcGePoint2d& B = p.y < q.y ? p : q;
    GcGePoint2d& T = p.y < q.y ? q : p;
    // Touching the border counts as outside. This test also ensures that the ends differ in x when
    // atX divides by their distance.
    if (L.x >= x1 || x0 >= R.x || B.y >= y1 || y0 >= T.y)
        return false;
    auto atX = [](GcGePoint2d& a, const GcGePoint2d& b, double x) {
        // The other coordinate is computed first because the formula still needs the old a.x.
        a.y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        a.x = x;
    };
    auto atY = [](GcGePoint2d& a, const GcGePoint2d& b, double y) {
        a.x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        a.y = y;
    };
    if (L.x < x0)
        atX(L, R, x0);
    if (R.x > x1)
        atX(R, L, x1);
    if (B.y < y0) {
        atY(B, T, y0);
        // A segment can pass a corner without entering the box. In the box (0, 0)-(10, 10), (-1,
        // 9)-(1, 12) is first cut to (0, 10.5) at the left edge; its top end then lands at x =
        // -0.33 and is refused below. On false, p and q may already have moved.
        if (B.x > x1 || B.x < x0)
            return false;
    }
    if (T.y > y1) {
        atY(T, B, y1);
        if (T.x > x1 || T.x < x0)
            return false;
    }
    return true;
}

// --- clock ------------------------------------------------------------------

namespace {
std::function<std::int64_t()>& clockSource() {
    // A function-local static is constructed on first use, so the source can be set or read even
    // during static initialization.
    static std::function<std::int64_t()> source;
    return source;
}
} // namespace

std::int64_t clockMicroseconds() {
    if (clockSource())
        return clockSource()();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast comes before the multiplication so that it is done in 64 bits. The nanoseconds are
    // cut, not rounded: 2 s and 1999 ns give 2000001.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void setClockSource(std::function<std::int64_t()> source) {
    clockSource() = std::move(source);
}

} // namespace GDI
