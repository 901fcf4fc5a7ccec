// The boolean of two closed regions.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/point_grid.h"
#include "Library16/geometry/work_tol.h"

namespace {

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
    PointGrid grid{workTol()};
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

// Outer loops counter-clockwise, holes (inside an odd number of the other
// loops) clockwise.
void orientLoops(GcGeVoidPointerArray& loops) {
    const int n = loops.length();
    std::vector<GcGeBoundBlock2d> boxes;
    for (int i = 0; i < n; ++i)
        boxes.push_back(static_cast<GcGeCurve2d*>(loops[i])->gcOrthoBoundBlock());
    auto holds = [](const GcGeBoundBlock2d& outer, const GcGeBoundBlock2d& inner) {
        return outer.contains(inner.minPoint()) && outer.contains(inner.maxPoint());
    };
    std::vector<char> reverse(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto* loop = static_cast<GcGeCurve2d*>(loops[i]);
        int depth = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && holds(boxes[static_cast<size_t>(j)], boxes[static_cast<size_t>(i)]) &&
                curveInCurve(*loop, *static_cast<GcGeCurve2d*>(loops[j])) == 1)
                ++depth;
        reverse[static_cast<size_t>(i)] = (signedArea(*loop) > 0) != (depth % 2 == 0);
    }
    for (int i = 0; i < n; ++i)
        if (reverse[static_cast<size_t>(i)])
            static_cast<GcGeCurve2d*>(loops[i])->gcReverseParam();
}

} // namespace

bool clipRegion(const GcGeCurve2d& a, const GcGeCurve2d& b, GcGeVoidPointerArray& out, bool keepInside,
                bool* changed, bool removeInside) {
    WorkScope work({&a, &b});
    GcGeVoidPointerArray pa, pb, undecided, staying, stayingB;
    std::vector<bool> undecidedOfA; // parallel to `undecided`
    bool removed = false;
    // The senses of the two boundaries, for classifying pieces by their nearest boundary point.
    const double orientA = signedArea(a), orientB = signedArea(b);
    {
        ContextTol scope(workTol());
        splitCurveByCurve(a, b, pa);
        splitCurveByCurve(b, a, pb);
        if (changed)
            *changed = false;
        for (int i = 0; i < pb.length(); ++i) {
            auto* piece = static_cast<GcGeCurve2d*>(pb[i]);
            int c = curveInRegion(*piece, a, orientA);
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
            int c = curveInRegion(*piece, b, orientB);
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
                if (s.isEqualTo(p, workTol()))
                    found = k, other = e;
                else if (e.isEqualTo(p, workTol()))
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
    for (int i = 0; i < staying.length(); ++i)
        if (!static_cast<GcGeCurve2d*>(staying[i])->isClosed(workTol())) {
            // A piece is missing: a straight line in its place would pass for a result.
            deleteCurves(staying);
            if (changed)
                *changed = false;
            return false;
        }
    orientLoops(staying);
    out.append(staying);
    return true;
}
