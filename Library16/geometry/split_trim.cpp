// Splitting and trimming curves by curves, and cutting regions by open curves.
#include "Library16/geometry/curve_ops.h"

#include "Library16/geometry/work_tol.h"
#include "platform/gege/curve_index.h"

#include <memory>

namespace {

// The frame rectangle: the box grown by 10 % on every side, counter-clockwise from its lower left corner.
GcGeCompositeCurve2d* frameRectangle(const GcGeBoundBlock2d& box) {
    GcGeVector2d d1 = box.getDirection1(), d2 = box.getDirection2();
    GcGePoint2d base = box.getBasePoint() - d1 * 0.1 - d2 * 0.1;
    // The base corner has moved back by a tenth of each side, so the sides grow by two tenths to
    // leave the same margin at the far end. A box from (0, 0) to (10, 5) gives a frame from (-1,
    // -0.5) to (11, 5.5).
    d1 *= 1.2;
    d2 *= 1.2;
    GcGePoint2d p[] = {base, base + d1, base + d1 + d2, base + d2};
    GcGeVoidPointerArray c;
    for (int i = 0; i < 4; ++i)
        c.append(new GcGeLineSeg2d(p[i], p[(i + 1) % 4]));
    return new GcGeCompositeCurve2d(c);
}

// The answer of hasStartPoint is dropped, so the point means something only for a curve that has a
// start. The path and boundary walks in splitRegionByCurve match pieces by it.
GcGePoint2d startOf(const GcGeCurve2d* c) {
    GcGePoint2d p;
    c->hasStartPoint(p);
    return p;
}

GcGePoint2d endOf(const GcGeCurve2d* c) {
    GcGePoint2d p;
    c->hasEndPoint(p);
    return p;
}

} // namespace

// Appends new curves to out and leaves the entries already there alone; the caller has to delete
// the new ones. A simple curve that nothing cuts still comes out, as one copy. The pieces need not
// follow the curve's order: cutting 0..10 first at 7 and then at 3 leaves 7..10, 0..3, 3..7, so
// callers have to find pieces by their ends or position.
void splitCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out) {
    WorkScope work({&curve, &cutter});
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    // A composite is split piece by piece through recursion, so the code below deals with simple
    // curves. What reaches out are copies or split parts, so the exploded pieces that are owned
    // can be deleted straight after.
    if (explodeCurve(curve, pieces, owned)) {
        for (int i = 0; i < pieces.length(); ++i)
            splitCurveByCurve(*static_cast<GcGeCurve2d*>(pieces[i]), cutter, out);
        deleteOwnedCurves(pieces, owned);
        return;
    }
    GcGeInterval iv(1e-12);
    curve.getInterval(iv);
    // A curve moving at its middle has a length; only a still one needs measuring.
    if (iv.isBounded() && curve.firstDeriv((iv.lowerBound() + iv.upperBound()) / 2).length() == 0 &&
        curve.length(iv.lowerBound(), iv.upperBound(), GcGeContext::gTol.equalPoint()) == 0) {
        out.append(copyCurve(curve));
        return;
    }
    GcGePoint2dArray points;
    GcGeCurveCurveInt2d hits(curve, cutter, workTol());
    for (int i = 0; i < hits.numIntPoints(); ++i)
        points.append(hits.intPoint(i));
    // Ends of the cutter's pieces that touch the curve cut it too.
    // Only pieces whose boxes meet the curve's can have an end on it: the
    // composite's box tree finds them (in piece order) without a visit to every piece.
    GcGeVoidPointerArray cutterPieces;
    if (cutter.gcType() == GcGe::kCompositeCrv2d) {
        auto& comp = static_cast<const GcGeCompositeCurve2d&>(cutter);
        std::vector<int> ids;
        comp.index().query(curve.gcOrthoBoundBlock(), workTol().equalPoint(), [&](int i) {
            ids.push_back(i);
            return true;
        });
        // The order of the ids decides the order in which end points join the list, and so the
        // order of the cuts and of the pieces in out. Sorting ties it to the composite rather than
        // to the tree's visits.
        std::sort(ids.begin(), ids.end());
        for (int i : ids)
            cutterPieces.append(const_cast<GcGeCurve2d*>(comp.curveAt(i)));
    } else {
        cutterPieces.append(const_cast<GcGeCurve2d*>(&cutter));
    }
    // A cutter's end on the curve is often an intersection already listed; equal points within the
    // working tolerance are taken once.
    auto addIfOn = [&](const GcGePoint2d& p) {
        if (!curve.isOn(p, workTol()))
            return;
        for (auto& q : points)
            if (q.isEqualTo(p, workTol()))
                return;
        points.append(p);
    };
    for (int i = 0; i < cutterPieces.length(); ++i) {
        auto* c = static_cast<const GcGeCurve2d*>(cutterPieces[i]);
        GcGePoint2d p;
        if (c->hasStartPoint(p))
            addIfOn(p);
        if (c->hasEndPoint(p))
            addIfOn(p);
    }
    // Cutting starts at this index, so results of earlier calls, including those for the other
    // pieces of a composite, are not cut again.
    int first = out.length();
    out.append(copyCurve(curve));
    for (auto& p : points) {
        // The index stays put after a split, because removeAt moves the next piece into its place.
        // The two parts go to the end and are visited in the same pass, where the end test below
        // skips them, since the point is now one of their ends.
        for (int k = first; k < out.length();) {
            auto* piece = static_cast<GcGeCurve2d*>(out[k]);
            double t;
            GcGePoint2d s, e;
            // A cut at an existing end would only part off a piece of no length, so such a point
            // counts as done.
            if (!piece->isOn(p, t, GcGeContext::gTol) ||
                (piece->hasStartPoint(s) && s.isEqualTo(p, workTol())) ||
                (piece->hasEndPoint(e) && e.isEqualTo(p, workTol()))) {
                ++k;
                continue;
            }
            GcGeCurve2d *a = nullptr, *b = nullptr;
            piece->getSplitCurves(t, a, b);
            if (!a && !b) {
                ++k;
                continue;
            }
            delete piece;
            out.removeAt(k);
            if (a)
                out.append(a);
            if (b)
                out.append(b);
        }
    }
}

// Splits the curve at the boundary first, so that each piece can be judged as a whole, then
// deletes the pieces on the unwanted side. Without a pick point the cutter itself is the boundary
// and the caller's keepInside holds. With one, trimBoundary supplies both the region and
// keepInside; if it finds no region, out stays as it was and changed is false.
void trimCurveByCurve(const GcGeCurve2d& curve, const GcGeCurve2d& cutter, GcGeVoidPointerArray& out,
                      bool keepInside, bool* changed, const GcGePoint2d* pickPoint,
                      const GcGeBoundBlock2d* box) {
    WorkScope work({&curve, &cutter});
    if (changed)
        *changed = false;
    std::unique_ptr<GcGeCurve2d> region;
    const GcGeCurve2d* side = &cutter;
    if (pickPoint) {
        GcGeBoundBlock2d b;
        if (box) {
            b = *box;
        } else {
            boundBlockOfCurve(curve, b, false);
            boundBlockOfCurve(cutter, b, true);
        }
        GcGeCurve2d* r = nullptr;
        trimBoundary(cutter, b, *pickPoint, r, keepInside);
        if (!r)
            return;
        // The region must outlive the split and the tests below, which reach it through the bare
        // pointer side.
        region.reset(r);
        side = r;
    }
    int first = out.length();
    splitCurveByCurve(curve, *side, out);
    for (int k = first; k < out.length();) {
        auto* piece = static_cast<GcGeCurve2d*>(out[k]);
        int c = curveInCurve(*piece, *side);
        // A piece rated 2 stays with the inside and goes with the outside, so trimming the same
        // curve both ways does not keep it twice.
        bool stay = keepInside ? (c == 1 || c == 2) : c == 0;
        if (stay) {
            ++k;
            continue;
        }
        delete piece;
        out.removeAt(k);
        if (changed)
            *changed = true;
    }
}

// Builds a closed region out of the cutter. A closed cutter is copied; an open one is lengthened
// at its ends until it closes on itself or divides the frame around the box. On failure region is
// null and keepInside is left unchanged, so callers must test region first.
void trimBoundary(const GcGeCurve2d& cutter, const GcGeBoundBlock2d& box, const GcGePoint2d& pickPoint,
                  GcGeCurve2d*& region, bool& keepInside) {
    WorkScope work({&cutter});
    region = nullptr;
    if (cutter.isClosed(GcGeContext::gTol)) {
        region = cutter.gcCopy();
        keepInside = pointInCurve(pickPoint, *region) == 1;
        return;
    }
    std::unique_ptr<GcGeCompositeCurve2d> frame(frameRectangle(box));
    std::unique_ptr<GcGeCurve2d> working;
    GcGeInterval iv(1e-12);
    cutter.getInterval(iv);
    if (iv.isBounded()) {
        working.reset(cutter.gcCopy());
    } else {
        GcGeVoidPointerArray pieces;
        // An endless cutter gets ends by trimming it to the frame. No pick point is passed, so
        // this call does not come back into trimBoundary. More than one piece, or none, gives no
        // single curve to extend.
        trimCurveByCurve(cutter, *frame, pieces, true, nullptr, nullptr, nullptr);
        chainCurves(pieces, false);
        if (pieces.length() != 1) {
            deleteCurves(pieces);
            return;
        }
        working.reset(static_cast<GcGeCurve2d*>(pieces[0]));
    }
    GcGeBoundBlock2d fb = frame->gcOrthoBoundBlock();
    // Width plus height exceeds the frame's diagonal: 12 by 6 gives 18 against about 13.4. An
    // extension at least this long leaves the frame from any point in it; its real length is L
    // times that of the derivative.
    double L = (fb.maxPoint().x - fb.minPoint().x) + (fb.maxPoint().y - fb.minPoint().y);
    working->getInterval(iv);
    GcGeLineSeg2d *startExt = nullptr, *endExt = nullptr;
    GcGePoint2d s0, s1;
    if (iv.isBoundedBelow()) {
        s0 = working->evalPoint(iv.lowerBound());
        GcGeVector2d t0 = working->firstDeriv(iv.lowerBound());
        startExt = new GcGeLineSeg2d(s0, s0 - t0 * L);
    }
    if (iv.isBoundedAbove()) {
        s1 = working->evalPoint(iv.upperBound());
        GcGeVector2d t1 = working->firstDeriv(iv.upperBound());
        endExt = new GcGeLineSeg2d(s1, s1 + t1 * L);
    }
    GcGeVoidPointerArray pieces;
    // Ownership passes to the array here, since the cutter's pieces are about to be chained with
    // the extensions.
    pieces.append(working.release());
    explodeCurves(pieces);
    bool selfClosed = false;
    GcGePoint2d x;
    // Both extensions are shortened to the meeting point x and the first is turned, so the loop
    // runs x, s0, along the cutter, s1, x.
    if (startExt && endExt && startExt->intersectWith(*endExt, x, workTol())) {
        // The extensions meet: the cutter closes on itself through that point.
        startExt->set(x, s0);
        endExt->set(s1, x);
        selfClosed = true;
    }
    if (startExt)
        pieces.insertAt(0, startExt);
    if (endExt)
        pieces.append(endExt);
    GcGeCurve2d* chain = nullptr;
    chainNext(pieces, chain, false);
    // Anything left over did not join the chain, so the cutter and its extensions do not form one
    // curve and no region is given.
    if (!pieces.isEmpty()) {
        deleteCurves(pieces);
        delete chain;
        return;
    }
    if (!chain)
        return;
    if (selfClosed) {
        region = chain;
        keepInside = pointInCurve(pickPoint, *chain) != 1;
        return;
    }
    GcGeVoidPointerArray regions;
    // The chain divides the frame in two. The first part that holds the pick point becomes the
    // region and passes to the caller; the other is deleted.
    if (splitRegionByCurve(*chain, *frame, regions)) {
        for (int i = 0; i < regions.length(); ++i) {
            auto* r = static_cast<GcGeCurve2d*>(regions[i]);
            if (!region && pointInCurve(pickPoint, *r) == 1) {
                region = r;
                keepInside = false;
            } else {
                delete r;
            }
        }
    }
    delete chain;
}

// Divides a closed region along an open cutter that meets its boundary in exactly two distinct
// points, Pa and Pb. The cutter's path between them closes both the boundary part B and the rest.
// Every false return comes before out is touched.
bool splitRegionByCurve(const GcGeCurve2d& cutter, const GcGeCurve2d& region, GcGeVoidPointerArray& out) {
    WorkScope work({&cutter, &region});
    GcGeCurveCurveInt2d hits(cutter, region, GcGeContext::gTol);
    if (hits.numIntPoints() < 2)
        return false;
    // Hits are compared by place, because a cutter through a corner can be reported once for each
    // edge there. Hits P, P, Q give ia = 0 and ib = 2 and pass; P, Q, R are refused.
    int ia = 0, ib = -1;
    for (int i = 1; i < hits.numIntPoints(); ++i) {
        if (hits.intPoint(i).isEqualTo(hits.intPoint(ia), GcGeContext::gTol))
            continue;
        if (ib < 0)
            ib = i;
        else if (!hits.intPoint(i).isEqualTo(hits.intPoint(ib), GcGeContext::gTol))
            return false; // a third distinct point
    }
    if (ib < 0)
        return false;
    if (cutter.isClosed(workTol()) || !region.isClosed(workTol()))
        return false;
    double ta, tb, dummy;
    hits.getIntParams(ia, ta, dummy);
    hits.getIntParams(ib, tb, dummy);
    GcGePoint2d pa = cutter.evalPoint(ta), pb = cutter.evalPoint(tb);

    // The path along the cutter from Pa to Pb.
    GcGeVoidPointerArray cut;
    splitCurveByCurve(cutter, region, cut);
    GcGeVoidPointerArray path;
    GcGePoint2d cur = pa;
    // The path runs along the cutter from Pa towards Pb: forward when Pb lies
    // further along the cutter, backward otherwise (so a piece that ends at Pa
    // outside the region is never taken first).
    int direction = tb >= ta ? 1 : -1;
    // Each round takes one piece out of cut, so the walk ends at Pb or when no piece continues it.
    while (!cur.isEqualTo(pb, workTol())) {
        int found = -1;
        for (int k = 0; k < cut.length() && found < 0; ++k) {
            auto* c = static_cast<GcGeCurve2d*>(cut[k]);
            if ((direction > 0 ? startOf(c) : endOf(c)).isEqualTo(cur, workTol()))
                found = k;
        }
        if (found < 0) {
            // The path cannot go on: no sound result.
            deleteCurves(cut);
            deleteCurves(path);
            return false;
        }
        auto* c = static_cast<GcGeCurve2d*>(cut[found]);
        cut.removeAt(found);
        cur = direction > 0 ? endOf(c) : startOf(c);
        path.append(c);
    }
    // What remains are the cutter's stretches off the path, such as its tails outside the region.
    deleteCurves(cut);
    if (path.isEmpty())
        return false;
    GcGeCompositeCurve2d s(path);

    // The boundary part B between Pa and Pb, and the rest of the region.
    GcGeVoidPointerArray rest;
    splitCurveByCurve(region, cutter, rest);
    GcGeVoidPointerArray bPart;
    // With two pieces, each runs between Pa and Pb, so either can serve as B.
    if (rest.length() < 3) {
        bPart.append(rest.last());
        rest.removeLast();
    } else {
        // A single piece touching both points is B by itself. A circle cut into seam to Pa, Pa to
        // Pb and Pb to seam gives the middle one.
        int onBoth = -1;
        for (int k = 0; k < rest.length() && onBoth < 0; ++k) {
            auto* c = static_cast<GcGeCurve2d*>(rest[k]);
            if (c->isOn(pa, workTol()) && c->isOn(pb, workTol()))
                onBoth = k;
        }
        if (onBoth >= 0) {
            bPart.append(rest[onBoth]);
            rest.removeAt(onBoth);
        } else {
            // Otherwise B is gathered by walking the boundary from Pa to Pb. For a
            // counter-clockwise rectangle cut from bottom to top there are six pieces: B takes the
            // right part of the bottom, the right edge and the right part of the top, and three
            // stay in rest.
            GcGePoint2d at = pa;
            for (int guard = rest.length(); guard > 0; --guard) {
                int found = -1;
                for (int k = 0; k < rest.length() && found < 0; ++k)
                    if (startOf(static_cast<GcGeCurve2d*>(rest[k])).isEqualTo(at, workTol()))
                        found = k;
                if (found < 0)
                    break;
                auto* c = static_cast<GcGeCurve2d*>(rest[found]);
                rest.removeAt(found);
                bPart.append(c);
                at = endOf(c);
                if (at.isEqualTo(pb, workTol()))
                    break;
            }
        }
    }
    GcGeVoidPointerArray one = rest, two = bPart;
    // Each side gets its own copy of the path, because the two results are exploded, chained and
    // later deleted independently.
    one.append(s.gcCopy());
    two.append(s.gcCopy());
    explodeCurves(one);
    explodeCurves(two);
    chainCurves(one, false);
    chainCurves(two, false);
    out.append(one);
    out.append(two);
    return true;
}
