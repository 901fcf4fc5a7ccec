/*
 * Trims band borders and chevrons to the curves that bound them. CutBorder and ClipChevron both
 * extend their segment to an unbounded line, collect its crossings with the curves and build a new
 * segment from the chosen points. Their tolerances come from two shared objects, which TolGuard
 * scales to the drawing units for its lifetime, so a guard should be alive around the calls.
 */
#include "modules/ts2d270/chevrons/chevron_geometry.h"

#include <algorithm>
#include <vector>

namespace ts2d270 {

GcGeTol& geTol() {
    static GcGeTol tol;
    return tol;
}

GcGeTol& geFineTol() {
    static GcGeTol tol;
    return tol;
}

// The old tolerances are copied before the body changes them, so nested guards restore correctly
// in reverse order. For units of 1000 the point tolerance is 0.001 and the fine one 0.000001.
TolGuard::TolGuard(int units) : savedTol_(geTol()), savedFine_(geFineTol()) {
    geTol().setEqualPoint(units * 1e-6);
    geTol().setEqualVector(units * 1e-8);
    geFineTol().setEqualPoint(units * 1e-6 * 0.001);
    geFineTol().setEqualVector(units * 1e-8 * 0.001);
}

TolGuard::~TolGuard() {
    geTol() = savedTol_;
    geFineTol() = savedFine_;
}

namespace {

// The parameters on the line of its crossings with one curve, in the curve's order.
std::vector<double> crossings(const GcGeLine2d& line, const GcGeCurve2d& curve) {
    GcGeCurveCurveInt2d hits(line, curve, geTol());
    std::vector<double> params;
    for (int i = 0; i < hits.numIntPoints(); ++i) {
        double onLine = 0, onCurve = 0;
        hits.getIntParams(i, onLine, onCurve);
        params.push_back(onLine);
    }
    return params;
}

const GcGeCurve2d* curveAt(const GcGeVoidPointerArray& curves, int i) {
    // The array holds untyped pointers, so every entry must be a GcGeCurve2d or null; callers skip
    // the nulls.
    return static_cast<const GcGeCurve2d*>(curves[i]);
}

} // namespace

// Replaces border by the stretch around P, which is expected on its line. With a border from 0 to
// 100, P at 40 and crossings at 20 and 70, the nearest point is 20 and the closest one beyond P is
// 70, so the border becomes 20 to 70.
void CutBorder(GcGeLineSeg2d& border, const GcGeVoidPointerArray& curves, const GcGePoint2d& P) {
    const GcGeLine2d L(border.startPoint(), border.endPoint());
    std::vector<GcGePoint2d> candidates;
    // The border's own ends take slots 0 and 1, so there are always two candidates, even without
    // curves.
    candidates.push_back(L.evalPoint(L.paramOf(border.endPoint(), GcGeContext::gTol)));
    candidates.push_back(L.evalPoint(L.paramOf(border.startPoint(), GcGeContext::gTol)));
    for (int c = 0; c < curves.length(); ++c) {
        if (!curveAt(curves, c))
            continue;
        std::vector<double> params = crossings(L, *curveAt(curves, c));
        for (auto t = params.rbegin(); t != params.rend(); ++t)
            candidates.push_back(L.evalPoint(*t));
    }
    size_t near = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i].distanceTo(P) < candidates[near].distanceTo(P))
            near = i;
    // Starts as a border end, which stays unless a closer candidate is found on the far side of P.
    size_t other = near == 0 ? 1 : 0;
    const GcGePoint2d& n = candidates[near];
    // P lies between two points on its line when their distance is the sum of
    // theirs to P; the point tolerance absorbs the rounding of that sum.
    const double slack = geTol().equalPoint();
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i == near)
            continue;
        const GcGePoint2d& x = candidates[i];
        if (n.distanceTo(x) + slack >= P.distanceTo(n) + P.distanceTo(x) &&
            P.distanceTo(candidates[other]) > P.distanceTo(x))
            other = i;
    }
    // The point nearest to P becomes the start, so the border may now run the opposite way.
    border.set(n, candidates[other]);
}

std::optional<GcGeLineSeg2d> ClipChevron(const GcGeLineSeg2d& chevron, const GcGeLineSeg2d& border1,
                                         const GcGeLineSeg2d& border2, const GcGeVoidPointerArray& curves) {
    const GcGeLine2d L(chevron.startPoint(), chevron.endPoint());
    std::vector<double> params;
    for (int c = 0; c < curves.length(); ++c)
        if (curveAt(curves, c))
            for (double t : crossings(L, *curveAt(curves, c)))
                params.push_back(t);
    GcGePoint2d at1, at2;
    const bool meets1 = L.intersectWith(border1, at1, geTol());
    const bool meets2 = L.intersectWith(border2, at2, geTol());
    // A chevron that no curve crosses is kept whole, but only if its line meets both borders.
    if (params.empty())
        return meets1 && meets2 ? std::optional<GcGeLineSeg2d>(chevron) : std::nullopt;
    if (params.size() == 1) {
        if (!meets1 && !meets2)
            return std::nullopt;
        // A single crossing gives one end; the other is where the line meets a border, the first
        // border being preferred.
        params.push_back(L.paramOf(meets1 ? at1 : at2, geFineTol()));
    }
    // Only the outermost points count: parameters 0.2, 0.5 and 0.9 give one segment from 0.2 to
    // 0.9, with no gap at 0.5. The result may reach past the chevron's original ends.
    double low = params[0], high = params[0];
    for (double t : params)
        low = std::min(low, t), high = std::max(high, t);
    return GcGeLineSeg2d(L.evalPoint(low), L.evalPoint(high));
}

} // namespace ts2d270
