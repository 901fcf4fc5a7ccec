// Chaining loose curves end to end.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/point_grid.h"
#include "Library16/geometry/work_tol.h"

#include <deque>

namespace {

// Joins loose curves whose ends meet into composite curves, reversing pieces where needed.
// chainNext takes one chain out of the array and leaves the rest in their order; chainCurves
// repeats this until the array is empty and then refills it with the results. Curves without two
// end points cannot be linked and come out singly. Both functions modify the caller's array, and
// the curves in it may be reversed or deleted on the way.
bool endsOf(const GcGeCurve2d* c, GcGePoint2d& s, GcGePoint2d& e) {
    return c->hasStartPoint(s) && c->hasEndPoint(e);
}

} // namespace

void chainNext(GcGeVoidPointerArray& curves, GcGeCurve2d*& out, bool linearOnly) {
    WorkScope work(curves);
    out = nullptr;
    if (curves.isEmpty())
        return;
    if (curves.length() == 1) {
        out = static_cast<GcGeCurve2d*>(curves[0]);
        curves.removeAt(0);
        return;
    }
    // Every scan of the array from its start takes the first curve that
    // passes one of the tests: the candidate with the lowest index among
    // those whose ends meet the chain's ends, found through a grid.
    int n = curves.length();
    std::vector<GcGePoint2d> starts(static_cast<size_t>(n)), ends(static_cast<size_t>(n));
    std::vector<char> usable(static_cast<size_t>(n)), taken(static_cast<size_t>(n));
    PointGrid grid(workTol());
    int firstUsable = -1;
    for (int i = 0; i < n; ++i) {
        auto* c = static_cast<GcGeCurve2d*>(curves[i]);
        size_t k = static_cast<size_t>(i);
        bool kind = !linearOnly || c->gcType() == GcGe::kLineSeg2d || c->gcType() == GcGe::kCircArc2d;
        // An unusable curve keeps its index but never enters the grid. With linearOnly, an ellipse
        // at index 0 is passed over and the chain starts at the first line or arc.
        usable[k] = kind && endsOf(c, starts[k], ends[k]);
        if (usable[k]) {
            grid.add(starts[k], i);
            grid.add(ends[k], i);
            if (firstUsable < 0)
                firstUsable = i;
        }
    }
    std::deque<GcGeCurve2d*> chain; // in order; fronts are added at the beginning
    if (firstUsable >= 0) {
        size_t f = static_cast<size_t>(firstUsable);
        chain.push_back(static_cast<GcGeCurve2d*>(curves[firstUsable]));
        taken[f] = 1;
        // growChain has to mark in taken each curve it reports, because rest is filled from those
        // marks; otherwise a curve would be in the chain and in the array too.
        growChain(grid, starts, ends, taken, starts[f], ends[f], workTol(),
                  [&](int id, bool atBack, bool turned) {
                      auto* c = static_cast<GcGeCurve2d*>(curves[id]);
                      if (turned)
                          c->gcReverseParam();
                      atBack ? chain.push_back(c) : chain.push_front(c);
                  });
    }
    GcGeVoidPointerArray rest;
    for (int i = 0; i < n; ++i)
        if (!taken[static_cast<size_t>(i)])
            rest.append(curves[i]);
    curves = rest;
    // No usable curve is left, so the first one goes out alone. As every call removes at least one
    // curve, the loop in chainCurves ends.
    if (chain.empty()) {
        out = static_cast<GcGeCurve2d*>(curves[0]);
        curves.removeAt(0);
        return;
    }
    if (chain.size() == 1) {
        out = chain[0];
        return;
    }
    GcGeVoidPointerArray all;
    for (GcGeCurve2d* c : chain) {
        GcGeVoidPointerArray pieces;
        GcGeIntArray owned;
        // Composite members are flattened into their pieces. ownCurves must run before the delete,
        // while pieces that still belong to c exist.
        if (explodeCurve(*c, pieces, owned)) {
            ownCurves(pieces, owned);
            all.append(pieces);
            delete c;
        } else {
            all.append(c);
        }
    }
    out = new GcGeCompositeCurve2d(all);
}

// A curve that meets no other comes back as the same object, not wrapped in a composite.
void chainCurves(GcGeVoidPointerArray& curves, bool linearOnly) {
    WorkScope work(curves);
    GcGeVoidPointerArray chains;
    while (!curves.isEmpty()) {
        GcGeCurve2d* c = nullptr;
        chainNext(curves, c, linearOnly);
        if (c)
            chains.append(c);
    }
    curves = chains;
}
