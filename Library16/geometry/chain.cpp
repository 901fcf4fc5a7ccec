// Chaining loose curves end to end, and the boolean of two closed regions.
#include "Library16/geometry/curve_ops.h"

#include <deque>
#include <unordered_map>

namespace {

const GcGeTol defaultTol;

// Points by grid cell, so that finding the points equal to a given one
// (within the default tolerance, far below the cell size) looks at nine
// cells instead of every point: chaining and the endpoint table stay
// linear in the number of pieces.
class PointGrid {
  public:
    void add(const GcGePoint2d& p, int id) { cells_[key(cellOf(p.x), cellOf(p.y))].push_back({p, id}); }
    // Calls fn(id) for the points within the default tolerance of `p`.
    template <class F> void near(const GcGePoint2d& p, F fn) const {
        int64_t cx = cellOf(p.x), cy = cellOf(p.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find(key(cx + dx, cy + dy));
                if (it == cells_.end())
                    continue;
                for (auto& e : it->second)
                    if (e.p.isEqualTo(p, defaultTol))
                        fn(e.id);
            }
    }

  private:
    struct Entry {
        GcGePoint2d p;
        int id;
    };
    static constexpr double cell = 1e-6;
    static int64_t cellOf(double v) {
        double c = std::floor(v / cell);
        return std::isfinite(c) ? static_cast<int64_t>(std::clamp(c, -1e17, 1e17)) : 0;
    }
    static uint64_t key(int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
    }
    std::unordered_map<uint64_t, std::vector<Entry>> cells_;
};

bool endsOf(const GcGeCurve2d* c, GcGePoint2d& s, GcGePoint2d& e) {
    return c->hasStartPoint(s) && c->hasEndPoint(e);
}

// Sets the context tolerance for a scope and restores it.
struct ContextTol {
    GcGeTol saved = GcGeContext::gTol;
    explicit ContextTol(const GcGeTol& t) { GcGeContext::gTol = t; }
    ~ContextTol() { GcGeContext::gTol = saved; }
};

// Endpoint table of the region boolean: points and how many kept pieces end there.
struct EndTable {
    GcGePoint2dArray points;
    std::vector<int> counts;
    PointGrid grid;
    // The first equal point of the table counts, as a search from its start would find it.
    void add(const GcGePoint2d& p) {
        int i = -1;
        grid.near(p, [&](int id) { i = i < 0 ? id : std::min(i, id); });
        if (i >= 0) {
            ++counts[static_cast<size_t>(i)];
        } else {
            grid.add(p, points.length());
            points.append(p);
            counts.push_back(1);
        }
    }
    int firstOdd() const {
        for (size_t i = 0; i < counts.size(); ++i)
            if (counts[i] % 2 == 1)
                return static_cast<int>(i);
        return -1;
    }
};

} // namespace

void chainNext(GcGeVoidPointerArray& curves, GcGeCurve2d*& out, bool linearOnly) {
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
    PointGrid grid;
    int firstUsable = -1;
    for (int i = 0; i < n; ++i) {
        auto* c = static_cast<GcGeCurve2d*>(curves[i]);
        size_t k = static_cast<size_t>(i);
        bool kind = !linearOnly || c->gcType() == GcGe::kLineSeg2d || c->gcType() == GcGe::kCircArc2d;
        usable[k] = kind && endsOf(c, starts[k], ends[k]);
        if (usable[k]) {
            grid.add(starts[k], i);
            grid.add(ends[k], i);
            if (firstUsable < 0)
                firstUsable = i;
        }
    }
    std::deque<GcGeCurve2d*> chain; // in order; fronts are added at the beginning
    GcGePoint2d S, E;
    if (firstUsable >= 0) {
        size_t f = static_cast<size_t>(firstUsable);
        chain.push_back(static_cast<GcGeCurve2d*>(curves[firstUsable]));
        S = starts[f], E = ends[f];
        taken[f] = 1;
    }
    while (!chain.empty()) {
        int best = -1;
        auto consider = [&](int id) {
            if (!taken[static_cast<size_t>(id)] && (best < 0 || id < best))
                best = id;
        };
        grid.near(E, consider);
        grid.near(S, consider);
        if (best < 0)
            break;
        size_t k = static_cast<size_t>(best);
        auto* c = static_cast<GcGeCurve2d*>(curves[best]);
        GcGePoint2d s = starts[k], e = ends[k];
        if (s.isEqualTo(E, defaultTol)) {
            chain.push_back(c), E = e;
        } else if (e.isEqualTo(S, defaultTol)) {
            chain.push_front(c), S = s;
        } else if (e.isEqualTo(E, defaultTol)) {
            c->gcReverseParam();
            chain.push_back(c), E = s;
        } else {
            c->gcReverseParam();
            chain.push_front(c), S = e;
        }
        taken[k] = 1;
    }
    GcGeVoidPointerArray rest;
    for (int i = 0; i < n; ++i)
        if (!taken[static_cast<size_t>(i)])
            rest.append(curves[i]);
    curves = rest;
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

void chainCurves(GcGeVoidPointerArray& curves, bool linearOnly) {
    GcGeVoidPointerArray chains;
    while (!curves.isEmpty()) {
        GcGeCurve2d* c = nullptr;
        chainNext(curves, c, linearOnly);
        if (c)
            chains.append(c);
    }
    curves = chains;
}

void clipRegion(const GcGeCurve2d& a, const GcGeCurve2d& b, GcGeVoidPointerArray& out, bool keepInside,
                bool* changed, bool removeInside) {
    GcGeVoidPointerArray pa, pb, undecided, staying, stayingB;
    std::vector<bool> undecidedOfA; // parallel to `undecided`
    bool removed = false;
    {
        ContextTol scope(defaultTol);
        splitCurveByCurve(a, b, pa);
        splitCurveByCurve(b, a, pb);
        if (changed)
            *changed = false;
        for (int i = 0; i < pb.length(); ++i) {
            auto* piece = static_cast<GcGeCurve2d*>(pb[i]);
            int c = curveInCurve(*piece, a);
            if (c == 2) {
                undecided.append(piece);
                undecidedOfA.push_back(false);
            } else if ((c == 1) == removeInside) {
                delete piece;
                removed = true;
            } else {
                stayingB.append(piece);
            }
        }
        for (int i = 0; i < pa.length(); ++i) {
            auto* piece = static_cast<GcGeCurve2d*>(pa[i]);
            int c = curveInCurve(*piece, b);
            if (c == 2) {
                undecided.append(piece);
                undecidedOfA.push_back(true);
            } else if ((c == 1) == keepInside) {
                staying.append(piece);
            } else {
                delete piece;
                removed = true;
                if (changed)
                    *changed = true;
            }
        }
        staying.append(stayingB);
    }
    EndTable table;
    for (int i = 0; i < staying.length(); ++i) {
        GcGePoint2d s, e;
        if (endsOf(static_cast<GcGeCurve2d*>(staying[i]), s, e))
            table.add(s), table.add(e);
    }
    // Close loose ends with stretches shared by both boundaries.
    if (!staying.isEmpty()) {
        for (int odd = table.firstOdd(); odd >= 0; odd = table.firstOdd()) {
            GcGePoint2d p = table.points[odd];
            int found = -1;
            GcGePoint2d other;
            for (int k = 0; k < undecided.length() && found < 0; ++k) {
                GcGePoint2d s, e;
                if (!endsOf(static_cast<GcGeCurve2d*>(undecided[k]), s, e))
                    continue;
                if (s.isEqualTo(p, defaultTol))
                    found = k, other = e;
                else if (e.isEqualTo(p, defaultTol))
                    found = k, other = s;
            }
            if (found < 0)
                break;
            ++table.counts[static_cast<size_t>(odd)];
            table.add(other);
            staying.append(undecided[found]);
            undecided.removeAt(found);
            undecidedOfA.erase(undecidedOfA.begin() + found);
        }
    } else if ((removeInside && !keepInside) || (!removeInside && keepInside && !removed)) {
        // Every boundary piece is shared: the regions coincide. Their common
        // boundary is taken once (A's pieces), not as two coincident loops.
        GcGeVoidPointerArray fromB;
        for (int k = 0; k < undecided.length(); ++k)
            (undecidedOfA[static_cast<size_t>(k)] ? staying : fromB).append(undecided[k]);
        undecided = fromB;
        if (changed)
            *changed = false;
    }
    chainCurves(staying, false);
    deleteCurves(undecided);
    for (int i = 0; i < staying.length();) {
        auto* c = static_cast<GcGeCurve2d*>(staying[i]);
        if (c->isClosed(defaultTol)) {
            ++i;
            continue;
        }
        if (c->gcType() == GcGe::kCompositeCrv2d) {
            auto* comp = static_cast<GcGeCompositeCurve2d*>(c);
            GcGeVoidPointerArray pieces, copies;
            comp->getCurveList(pieces);
            copyCurves(pieces, copies);
            GcGePoint2d s, e;
            endsOf(comp, s, e);
            copies.append(new GcGeLineSeg2d(e, s));
            comp->setCurveList(copies);
            ++i;
        } else {
            delete c;
            staying.removeAt(i);
        }
    }
    out.append(staying);
}
