// Point and curve classification against closed curves.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/work_tol.h"
#include "platform/gege/curve_index.h"

int pointInCurve(const GcGePoint2d& point, const GcGeCurve2d& closedCurve) {
    WorkScope work({&closedCurve});
    if (closedCurve.isOn(point, workTol()))
        return 2;
    GcGeVector2d dir(1, 0);
    GcGeRay2d ray(point, dir);
    auto hits = std::make_unique<GcGeCurveCurveInt2d>(ray, closedCurve, GcGeContext::gTol);
    // A ray along the curve says nothing: turn it by one degree and try again.
    for (int turns = 0; hits->gcOverlapCount() != 0 && turns < 359; ++turns) {
        dir.rotateBy(0.017453292519943295);
        ray.set(point, dir);
        hits = std::make_unique<GcGeCurveCurveInt2d>(ray, closedCurve, GcGeContext::gTol);
    }
    int count = 0;
    for (int i = 0; i < hits->numIntPoints(); ++i)
        if (!hits->gcIsTangential(i))
            ++count;
    return count % 2 == 1 ? 1 : 0;
}

int pointInRegion(const GcGePoint2d& point, const GcGeCurve2d& closedCurve, double orientation) {
    // Nothing of the boundary lies between `point` and its nearest boundary
    // point, so the side of the boundary there decides: one nearest-piece
    // search through the box tree, where a ray may cross the boundary many
    // times. At a joint, or too close to call, the ray decides.
    if (orientation == 0)
        return pointInCurve(point, closedCurve);
    WorkScope work({&closedCurve});
    if (closedCurve.gcType() == GcGe::kCompositeCrv2d) {
        // Far from the boundary (nothing within a few pieces' size) a nearest
        // search visits much of the tree and the ray crosses little: the ray decides.
        auto& comp = static_cast<const GcGeCompositeCurve2d&>(closedCurve);
        const GcGeBoundBlock2d all = comp.index().bounds();
        const double reach = 4 * (all.maxPoint().x - all.minPoint().x + all.maxPoint().y - all.minPoint().y) /
                             std::max(1, comp.numCurves());
        bool near = false;
        comp.index().query(GcGeBoundBlock2d(point, point), reach, [&](int) { return !(near = true); });
        if (!near)
            return pointInCurve(point, closedCurve);
    }
    const double t = closedCurve.closestParam(point);
    const GcGePoint2d q = closedCurve.evalPoint(t);
    const double tol = workTol().equalPoint();
    if (q.distanceTo(point) <= tol)
        return 2;
    const GcGeCurve2d* piece = &closedCurve;
    double local = t;
    if (closedCurve.gcType() == GcGe::kCompositeCrv2d) {
        auto& comp = static_cast<const GcGeCompositeCurve2d&>(closedCurve);
        const int i = comp.pieceAt(t, local);
        if (i < 0)
            return pointInCurve(point, closedCurve);
        piece = comp.curveAt(i);
    }
    GcGePoint2d s, e;
    if ((piece->hasStartPoint(s) && s.distanceTo(q) <= tol) ||
        (piece->hasEndPoint(e) && e.distanceTo(q) <= tol))
        return pointInCurve(point, closedCurve);
    const GcGeVector2d tangent = piece->firstDeriv(local);
    const double side = tangent.crossProduct(point - q);
    if (std::fabs(side) <= tangent.length() * tol)
        return pointInCurve(point, closedCurve);
    return (side > 0) == (orientation > 0) ? 1 : 0;
}

int curveInCurve(const GcGeCurve2d& curve, const GcGeCurve2d& closedCurve) {
    return curveInRegion(curve, closedCurve, 0);
}

int curveInRegion(const GcGeCurve2d& curve, const GcGeCurve2d& closedCurve, double orientation) {
    WorkScope work({&curve, &closedCurve});
    for (int pass = 0; pass < 2; ++pass) {
        GcGePoint2dArray samples;
        curve.getSamplePoints(pass == 0 ? 5 : 6, samples);
        int inside = 0, outside = 0;
        for (int i = pass == 0 ? 0 : 1; i < samples.length(); ++i) {
            if (closedCurve.isOn(samples[i], GcGeContext::gTol))
                continue;
            int c = pointInRegion(samples[i], closedCurve, orientation);
            if (c == 1 && ++inside >= 3)
                return 1;
            if (c == 0 && ++outside >= 3)
                return 0;
        }
    }
    return 2;
}
