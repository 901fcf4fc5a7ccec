// Tolerances that follow the magnitude of the coordinates.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/work_tol.h"

namespace {

// Up to this magnitude the tolerances are the ones given; beyond it they grow
// in proportion. A double near 1e6 is 1.2e-10 from its neighbour, so a fixed
// 1e-10 would tell one point from the same point rounded once.
constexpr double kExactUpTo = 1e4;

thread_local int depth = 0;
thread_local GcGeTol current;

void extend(double& m, const GcGeCurve2d& c) {
    GcGeBoundBlock2d box = c.gcOrthoBoundBlock();
    bool any = false;
    for (double v : {box.minPoint().x, box.minPoint().y, box.maxPoint().x, box.maxPoint().y})
        if (std::isfinite(v) && std::fabs(v) < 1e300) {
            m = std::max(m, std::fabs(v));
            any = true;
        }
    if (!any) { // an unbounded curve: where it passes
        GcGePoint2d p = c.evalPoint(0);
        m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    }
}

} // namespace

double coordinateMagnitude(const GcGeCurve2d& curve) {
    double m = 0;
    extend(m, curve);
    return m;
}

GcGeTol toleranceAt(double magnitude, const GcGeTol& base) {
    GcGeTol t = base;
    if (std::isfinite(magnitude) && magnitude > kExactUpTo)
        t.setEqualPoint(base.equalPoint() * (magnitude / kExactUpTo));
    return t;
}

WorkScope::WorkScope(std::initializer_list<const GcGeCurve2d*> inputs) {
    double m = 0;
    if (depth == 0)
        for (const GcGeCurve2d* c : inputs)
            if (c)
                extend(m, *c);
    open(m);
}

WorkScope::WorkScope(const GcGeVoidPointerArray& inputs) {
    double m = 0;
    if (depth == 0)
        for (int i = 0; i < inputs.length(); ++i)
            if (inputs[i])
                extend(m, *static_cast<const GcGeCurve2d*>(inputs[i]));
    open(m);
}

void WorkScope::open(double magnitude) {
    if (depth++ > 0)
        return;
    outermost_ = true;
    savedContext_ = GcGeContext::gTol;
    current = toleranceAt(magnitude);
    GcGeContext::gTol = toleranceAt(magnitude, savedContext_);
}

WorkScope::~WorkScope() {
    --depth;
    if (!outermost_)
        return;
    GcGeContext::gTol = savedContext_;
    current = GcGeTol();
}

const GcGeTol& workTol() {
    return current;
}
