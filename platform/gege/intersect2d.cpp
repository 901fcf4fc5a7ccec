// Curve-curve intersection of the 2D geometry library (methods: see
// GcGeCurveCurveInt2d in curve2d.h).
#include "platform/gege/curve2d.h"
#include "platform/gege/curve_index.h"

namespace {

// Finds where two plane curves meet, as single points and as shared stretches, with parameters on
// both curves. The constructor at the end hands the curves to pair, which splits composites into
// pieces until both sides are lines or arcs, and simplePair then picks a solver by kind. Solvers
// work on the plain forms Lin and Conic and append to a Found, whose parameters pair turns back
// into composite ones on the way up. The constructor then merges repeated points and judges
// afresh, at composite joints, whether the curves touch or cross. Point tolerances are distances,
// so each solver divides them by a length or radius before comparing parameters.
constexpr double fullCircle = 2 * M_PI;
using Hit = GcGeCurveCurveInt2d::Hit;
using Overlap = GcGeCurveCurveInt2d::Overlap;

// Results of one solver run. pair gives each composite piece its own Found, because piece
// parameters must be converted before they join the rest.
struct Found {
    std::vector<Hit> hits;
    std::vector<Overlap> overlaps;
};

// A line, ray or segment: base + t * d over [lo, hi] (infinite bounds allowed).
struct Lin {
    GcGePoint2d b;
    // Need not have unit length: t counts multiples of d, so a distance becomes a parameter step
    // only after division by its length.
    GcGeVector2d d;
    double lo, hi;
};

// A circular or elliptical arc: c + cos t * A1 + sin t * A2 over [s, e].
struct Conic {
    GcGePoint2d c;
    // Centre-to-curve vectors that already include the radii, so the conic is the image of the
    // unit circle under (x, y) -> c + x * a1 + y * a2.
    GcGeVector2d a1, a2;
    double s, e;
    bool circle;
    // Cross product of a1 and a2, the divisor in toUnit. Zero means a collapsed conic, which
    // callers must reject before using toUnit or anything built on it.
    double det;

    // Solves p - c = x * a1 + y * a2 by Cramer's rule. A point of the conic at parameter t comes
    // back as (cos t, sin t), which is why fullParam can read the angle with atan2.
    GcGeVector2d toUnit(const GcGePoint2d& p) const {
        GcGeVector2d w = p - c;
        return {w.crossProduct(a2) / det, a1.crossProduct(w) / det};
    }
    GcGePoint2d at(double t) const { return c + a1 * std::cos(t) + a2 * std::sin(t); }
    double fullParam(const GcGePoint2d& p) const {
        GcGeVector2d u = toUnit(p);
        return std::atan2(u.y, u.x);
    }
    // Distance from the centre to the conic in the unit-frame direction u. At the centre itself
    // there is no direction, so the smaller radius stands in and the division by zero is avoided.
    double radiusToward(const GcGeVector2d& u) const {
        double l = u.length();
        if (l == 0)
            return std::min(a1.length(), a2.length());
        return (a1 * (u.x / l) + a2 * (u.y / l)).length();
    }
    // Signed distance, approximately: positive outside.
    double side(const GcGePoint2d& p) const {
        // Measured along the ray from the centre: with radius 5 and a point 7 away, u has length
        // 1.4 and the result is 0.4 * 5 = 2. That is exact for circles; on an ellipse the nearest
        // point may lie off that ray.
        GcGeVector2d u = toUnit(p);
        return (u.length() - 1) * radiusToward(u);
    }
    double minRadius() const { return std::min(a1.length(), a2.length()); }
    // The parameter of the full-conic angle `a` on the arc, within `eps` of its ends.
    bool accept(double a, double eps, double& t) const {
        // Turns the angle forward from s by less than a full turn, since atan2 angles and arc
        // ranges may differ by whole turns. For an arc from 3π/2 to 5π/2, the angle 0.2 becomes
        // about 6.48 and is accepted.
        double d = std::fmod(a - s, fullCircle);
        if (d < 0)
            d += fullCircle;
        double x = s + d;
        if (x <= e + eps) {
            t = std::min(x, e);
            return true;
        }
        // An angle just before the start has wrapped to almost a full turn ahead, so it is
        // compared with s + 2π and snapped to s.
        if (x >= s + fullCircle - eps) {
            t = s;
            return true;
        }
        return false;
    }
};

bool isLinear(const GcGeCurve2d& c) {
    return c.isKindOf(GcGe::kLinearEnt2d);
}

// Only for curves that pass isLinear, as the cast is unchecked. Missing bounds become infinities,
// which the comparisons and clamps in linAccept handle without a special case.
Lin asLin(const GcGeCurve2d& c) {
    auto& l = static_cast<const GcGeLinearEnt2d&>(c);
    GcGeInterval i;
    c.getInterval(i);
    return {l.pointOnLine(), l.direction(), i.isBoundedBelow() ? i.lowerBound() : -HUGE_VAL,
            i.isBoundedAbove() ? i.upperBound() : HUGE_VAL};
}

// Any kind other than a circular arc is cast to an elliptical one, so callers must have ruled out
// the rest.
Conic asConic(const GcGeCurve2d& c) {
    Conic k{};
    if (c.gcType() == GcGe::kCircArc2d) {
        auto& a = static_cast<const GcGeCircArc2d&>(c);
        k = {a.center(), a.refVec() * a.radius(), a.perpVec() * a.radius(), a.startAng(), a.endAng(), true,
             0};
    } else {
        auto& e = static_cast<const GcGeEllipArc2d&>(c);
        k = {e.center(),
             e.majorAxis() * e.majorRadius(),
             e.minorAxis() * e.minorRadius(),
             e.startAng(),
             e.endAng(),
             false,
             0};
        double l1 = k.a1.length(), l2 = k.a2.length();
        // An ellipse with equal, perpendicular axes counts as a circle, so that simplePair can use
        // the closed-form solution instead of sampling.
        k.circle = std::fabs(l1 - l2) <= 1e-12 * std::max(l1, l2) &&
                   std::fabs(k.a1.dotProduct(k.a2)) <= 1e-12 * l1 * l2;
    }
    k.det = k.a1.crossProduct(k.a2);
    return k;
}

// Accepts t slightly outside the range but returns it clamped, so reported parameters stay on the
// curve. With tol 0.01 and a direction of length 10 the slack is 0.001: on [0, 1], 1.0005 is
// accepted and returned as 1.
bool linAccept(const Lin& l, double t, double tol, double& out) {
    double eps = tol / l.d.length();
    if (t < l.lo - eps || t > l.hi + eps)
        return false;
    out = std::clamp(t, l.lo, l.hi);
    return true;
}

void linLin(const Lin& l1, const Lin& l2, double tol, double tolVec, Found& f) {
    double n1 = l1.d.length(), n2 = l2.d.length();
    if (n1 == 0 || n2 == 0)
        return;
    double cr = l1.d.crossProduct(l2.d);
    GcGeVector2d w = l2.b - l1.b;
    // The cross product over both lengths is the sine of the angle between the lines, so tolVec
    // limits an angle while tol limits a distance.
    if (std::fabs(cr) <= tolVec * n1 * n2) {
        if (std::fabs(l1.d.crossProduct(w)) / n1 > tol)
            return;
        // Collinear: the range of l2 in l1's parameter, intersected with l1's.
        double k = l1.d.dotProduct(l2.d) / (n1 * n1), t0 = w.dotProduct(l1.d) / (n1 * n1);
        double a = t0 + k * l2.lo, b = t0 + k * l2.hi;
        if (std::isnan(a))
            a = k > 0 ? -HUGE_VAL : HUGE_VAL;
        if (std::isnan(b))
            b = k > 0 ? HUGE_VAL : -HUGE_VAL;
        // Opposite directions make k negative and reverse the mapped range.
        if (a > b)
            std::swap(a, b);
        double lo = std::max(a, l1.lo), hi = std::min(b, l1.hi);
        double eps = tol / n1;
        if (lo > hi + eps)
            return;
        auto back = [&](double t) { return (t - t0) / k; };
        // Ranges that meet end to end give a point, not an overlap; lo may even exceed hi by up to
        // eps here. With d = (10, 0) for both, l1 over [0, 1] and l2 starting at (10, 0), lo = hi
        // = 1 and the hit has t = 1, u = 0.
        if ((hi - lo) * n1 <= tol) {
            double t = std::clamp((lo + hi) / 2, l1.lo, l1.hi);
            double u = std::clamp(back(t), l2.lo, l2.hi);
            f.hits.push_back({l1.b + l1.d * t, t, u, false});
            return;
        }
        // The l2 values are paired with lo and hi, so they descend when the lines run in opposite
        // directions.
        f.overlaps.push_back({lo, hi, back(lo), back(hi)});
        return;
    }
    // Crossing b1 + t1 * d1 = b2 + t2 * d2 with d2 removes t2, and with d1 removes t1. The divisor
    // cannot be zero, as the parallel case has returned above.
    double t1 = w.crossProduct(l2.d) / cr, t2 = w.crossProduct(l1.d) / cr;
    double a, b;
    if (linAccept(l1, t1, tol, a) && linAccept(l2, t2, tol, b))
        f.hits.push_back({l1.b + l1.d * a, a, b, false});
}

// Line against conic in the conic's unit-circle frame: |b' + t d'| = 1.
void linConic(const Lin& l, const Conic& k, double tol, Found& f) {
    if (k.det == 0 || l.d.length() == 0)
        return;
    GcGeVector2d b = k.toUnit(l.b);
    // A direction is mapped without subtracting the centre. The mapping is affine, so t means the
    // same in both frames and needs no conversion back.
    GcGeVector2d d{l.d.crossProduct(k.a2) / k.det, k.a1.crossProduct(l.d) / k.det};
    double a = d.dotProduct(d);
    // Parameter of the line's point nearest the centre in the unit frame; its distance h alone
    // decides between touching, two crossings and none.
    double tf = -b.dotProduct(d) / a;
    GcGeVector2d foot = b + d * tf;
    double h = foot.length();
    // Converted back to a real distance, because tol has no fixed meaning in the unit frame.
    double gap = std::fabs(h - 1) * k.radiusToward(foot);
    double eps = tol / k.minRadius();
    auto add = [&](double t, bool tangential) {
        double tl, tk;
        GcGeVector2d u = b + d * t;
        if (linAccept(l, t, tol, tl) && k.accept(std::atan2(u.y, u.x), eps, tk))
            f.hits.push_back({l.b + l.d * tl, tl, tk, tangential});
    };
    if (gap <= tol) {
        add(tf, true);
    } else if (h < 1) {
        // Half the chord, by Pythagoras, in units of t. For radius 5 and the line y = 3 with d =
        // (1, 0), h = 0.6 and a = 0.04, so dt = sqrt(0.64 / 0.04) = 4 and the hits lie at x = -4
        // and 4.
        double dt = std::sqrt((1 - h * h) / a);
        add(tf - dt, false);
        add(tf + dt, false);
    }
}

// Where the arcs of one full conic overlap: the part of k2's arc, expressed
// in k1's full-conic angle, intersected with k1's arc.
void sameConic(const Conic& k1, const Conic& k2, const GcGeCurve2d& c2, double tol, Found& f) {
    double r = k1.minRadius();
    double a, w;
    if (k2.e - k2.s >= fullCircle - tol / r) {
        a = k1.s, w = fullCircle;
    } else {
        double as = k1.fullParam(k2.at(k2.s)), ae = k1.fullParam(k2.at(k2.e));
        // Two end angles leave two possible arcs, and k2 may run the other way round, so its
        // midpoint picks the right one. Ends at 0° and 90° with the midpoint at 225° give a start
        // of 90° and a width of 270°.
        double am = k1.fullParam(k2.at((k2.s + k2.e) / 2));
        auto fwd = [](double from, double to) {
            double d = std::fmod(to - from, fullCircle);
            return d < 0 ? d + fullCircle : d;
        };
        double span = fwd(as, ae);
        if (fwd(as, am) <= span)
            a = as, w = span;
        else
            a = ae, w = fullCircle - span;
    }
    // Reports one common stretch: nothing when it is empty beyond tolerance, a point when it is
    // shorter than tol, otherwise an overlap. Parameters on the second curve come from
    // closestParam, as its angles may start elsewhere or run backwards.
    auto range = [&](double lo, double hi) {
        if (hi < lo - tol / r)
            return;
        GcGePoint2d pa = k1.at(lo), pb = k1.at(hi);
        if ((hi - lo) * r <= tol) {
            double m = std::clamp((lo + hi) / 2, k1.s, k1.e);
            f.hits.push_back({k1.at(m), m, c2.closestParam(k1.at(m)), false});
            return;
        }
        f.overlaps.push_back({lo, hi, c2.closestParam(pa), c2.closestParam(pb)});
    };
    if (w >= fullCircle) {
        range(k1.s, k1.e);
        return;
    }
    // Moves the start of k2's arc to within one turn after k1.s. The arc one turn earlier may
    // still reach k1's start, so two stretches are possible: k1 over 0° to 270° and k2 from 180°
    // with width 270° share 180° to 270° and 0° to 90°.
    double g = std::fmod(a - k1.s, fullCircle);
    if (g < 0)
        g += fullCircle;
    g += k1.s;
    if (g <= k1.e + tol / r)
        range(g, std::min(g + w, k1.e));
    if (g + w - fullCircle >= k1.s - tol / r)
        range(k1.s, std::min(g + w - fullCircle, k1.e));
}

void circleCircle(const Conic& k1, const Conic& k2, double tol, Found& f) {
    double r1 = k1.a1.length(), r2 = k2.a1.length();
    GcGeVector2d cc = k2.c - k1.c;
    double d = cc.length();
    if (d <= tol)
        return; // concentric circles of different radii
    if (d > r1 + r2 + tol || d < std::fabs(r1 - r2) - tol)
        return;
    GcGeVector2d u = cc / d, n = u.perpVector();
    // Distance from k1's centre, along the line of centres, to the chord through both crossings.
    // Radii 13 and 15 with centres 14 apart give a = 5 and h = 12.
    double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    double eps1 = tol / r1, eps2 = tol / r2;
    auto add = [&](const GcGePoint2d& p, bool tangential) {
        double t1, t2;
        if (k1.accept(k1.fullParam(p), eps1, t1) && k2.accept(k2.fullParam(p), eps2, t2))
            f.hits.push_back({p, t1, t2, tangential});
    };
    // Outer or inner touching within tol gives one point instead of two nearly equal ones. For a
    // small circle inside a larger k2, a is negative and the point lies on the side away from k2's
    // centre.
    if (std::fabs(d - (r1 + r2)) <= tol || std::fabs(d - std::fabs(r1 - r2)) <= tol) {
        add(k1.c + u * std::clamp(a, -r1, r1), true);
        return;
    }
    double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    add(k1.c + u * a + n * h, false);
    add(k1.c + u * a - n * h, false);
}

// Sampling of k1's parameter with bracketed roots of k2's signed distance.
void conicNumeric(const Conic& k1, const Conic& k2, double tol, Found& f) {
    const int n = 512;
    double s = k1.s, e = k1.e;
    // Measures against the whole conic of k2; whether a root lies on its arc is checked only at
    // the end.
    auto fn = [&](double t) { return k2.side(k1.at(t)); };
    std::vector<double> ts(n + 1), fs(n + 1);
    for (int i = 0; i <= n; ++i) {
        // The last sample is set to e itself, so rounding cannot move it off the arc's end.
        ts[static_cast<size_t>(i)] = i == n ? e : s + (e - s) * i / n;
        fs[static_cast<size_t>(i)] = fn(ts[static_cast<size_t>(i)]);
    }
    std::vector<std::pair<double, bool>> roots;
    for (int i = 0; i <= n; ++i) {
        size_t k = static_cast<size_t>(i);
        if (std::fabs(fs[k]) <= tol) {
            // On the curve at a sample: touching when both neighbours lie on one side.
            bool touch = i > 0 && i < n && std::fabs(fs[k - 1]) > tol && std::fabs(fs[k + 1]) > tol &&
                         (fs[k - 1] > 0) == (fs[k + 1] > 0);
            roots.push_back({ts[k], touch});
            continue;
        }
        // Runs only when both samples are clearly off the curve. A sample within tol is recorded
        // on its own turn, and bisecting towards it would report the same root again.
        if (i < n && std::fabs(fs[k + 1]) > tol && (fs[k] > 0) != (fs[k + 1] > 0)) {
            double lo = ts[k], hi = ts[k + 1], flo = fs[k];
            // Bisection keeps the sign change between lo and hi. The count limit ends the loop
            // should rounding keep the bracket wider than the length bound.
            for (int it = 0; it < 200 && hi - lo > 1e-15 * (e - s); ++it) {
                double m = (lo + hi) / 2, fm = fn(m);
                if ((fm > 0) == (flo > 0))
                    lo = m, flo = fm;
                else
                    hi = m;
            }
            roots.push_back({(lo + hi) / 2, false});
        }
        // A touching point: a local minimum of |f| without a sign change.
        if (i > 0 && i < n && std::fabs(fs[k]) <= std::fabs(fs[k - 1]) &&
            std::fabs(fs[k]) <= std::fabs(fs[k + 1]) && (fs[k - 1] > 0) == (fs[k] > 0) &&
            (fs[k + 1] > 0) == (fs[k] > 0)) {
            // Golden-section search for the smallest distance between the neighbouring samples;
            // each turn keeps about 0.618 of the bracket. A minimum still above tol is a near miss
            // and is dropped.
            double lo = ts[k - 1], hi = ts[k + 1];
            const double g = (std::sqrt(5.0) - 1) / 2;
            for (int it = 0; it < 120; ++it) {
                double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
                if (std::fabs(fn(x1)) < std::fabs(fn(x2)))
                    hi = x2;
                else
                    lo = x1;
            }
            double m = (lo + hi) / 2;
            if (std::fabs(fn(m)) <= tol)
                roots.push_back({m, true});
        }
    }
    double eps2 = tol / k2.minRadius();
    for (auto [t, tangential] : roots) {
        GcGePoint2d p = k1.at(t);
        double t2;
        if (!k2.accept(k2.fullParam(p), eps2, t2))
            continue;
        bool dup = false;
        // Neighbouring samples can all lie within tol of one meeting point, so the first root kept
        // there stands for them, along with its tangential flag.
        for (auto& h : f.hits)
            dup = dup || h.p.distanceTo(p) <= tol;
        if (!dup)
            f.hits.push_back({p, t, t2, tangential});
    }
}

// Compares whole conics, ignoring arc ranges: the centres must agree and eight points of k2, 45°
// apart, must lie on k1. Axes may differ, as for circles with different start directions.
bool sameFullConic(const Conic& k1, const Conic& k2, double tol) {
    if (k1.c.distanceTo(k2.c) > tol)
        return false;
    for (int i = 0; i < 8; ++i)
        if (std::fabs(k1.side(k2.at(i * fullCircle / 8))) > tol)
            return false;
    return true;
}

// Exchanges the curves' parameters in everything f holds, so f must contain results of this pair
// only. Starts stay matched with starts and ends with ends.
void swapRoles(Found& f) {
    for (auto& h : f.hits)
        std::swap(h.t1, h.t2);
    for (auto& o : f.overlaps)
        std::swap(o.a1, o.a2), std::swap(o.b1, o.b2);
}

void simplePair(const GcGeCurve2d& c1, const GcGeCurve2d& c2, const GcGeTol& tol, Found& f) {
    double tp = tol.equalPoint();
    bool lin1 = isLinear(c1), lin2 = isLinear(c2);
    if (lin1 && lin2) {
        linLin(asLin(c1), asLin(c2), tp, tol.equalVector(), f);
    } else if (lin1) {
        linConic(asLin(c1), asConic(c2), tp, f);
    } else if (lin2) {
        linConic(asLin(c2), asConic(c1), tp, f);
        swapRoles(f);
    } else {
        Conic k1 = asConic(c1), k2 = asConic(c2);
        if (k1.det == 0 || k2.det == 0)
            return;
        // Must come before the circle case, because circleCircle treats a common centre as no
        // intersection.
        if (sameFullConic(k1, k2, tp))
            sameConic(k1, k2, c2, tp, f);
        else if (k1.circle && k2.circle)
            circleCircle(k1, k2, tp, f);
        else
            conicNumeric(k1, k2, tp, f);
    }
    std::sort(f.hits.begin(), f.hits.end(), [](const Hit& a, const Hit& b) { return a.t1 < b.t1; });
}

// The kinds simplePair can solve. pair adds no results for a curve that is neither one of these
// nor a composite.
bool isSimple(const GcGeCurve2d& c) {
    int t = c.gcType();
    return t == GcGe::kLine2d || t == GcGe::kLineSeg2d || t == GcGe::kRay2d || t == GcGe::kCircArc2d ||
           t == GcGe::kEllipArc2d;
}

// The pieces of a composite that may meet `other`, in curve order.
std::vector<int> candidates(const GcGeCompositeCurve2d& comp, const GcGeCurve2d& other, double tol) {
    std::vector<int> out;
    auto add = [&](int i) { return out.push_back(i), true; };
    // A linear curve may be infinite, so the index is asked with its direction and range instead
    // of a bounding box.
    if (isLinear(other)) {
        Lin l = asLin(other);
        comp.index().queryLine(l.b, l.d, l.lo, l.hi, tol, add);
    } else {
        comp.index().query(other.gcOrthoBoundBlock(), tol, add);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Splits c1 first and then c2 by recursion, so two composites end up compared piece by piece. A
// crossing at a joint may be found from both adjoining pieces; the constructor merges such
// repeats.
void pair(const GcGeCurve2d& c1, const GcGeCurve2d& c2, const GcGeTol& tol, Found& f) {
    if (c1.gcType() == GcGe::kCompositeCrv2d) {
        auto& comp = static_cast<const GcGeCompositeCurve2d&>(c1);
        for (int i : candidates(comp, c2, tol.equalPoint())) {
            Found sub;
            pair(*comp.curveAt(i), c2, tol, sub);
            for (auto& h : sub.hits)
                f.hits.push_back({h.p, comp.globalParam(i, h.t1), h.t2, h.tangential});
            for (auto& o : sub.overlaps)
                f.overlaps.push_back({comp.globalParam(i, o.a1), comp.globalParam(i, o.b1), o.a2, o.b2});
        }
    } else if (c2.gcType() == GcGe::kCompositeCrv2d) {
        auto& comp = static_cast<const GcGeCompositeCurve2d&>(c2);
        for (int i : candidates(comp, c1, tol.equalPoint())) {
            Found sub;
            pair(c1, *comp.curveAt(i), tol, sub);
            for (auto& h : sub.hits)
                f.hits.push_back({h.p, h.t1, comp.globalParam(i, h.t2), h.tangential});
            for (auto& o : sub.overlaps)
                f.overlaps.push_back({o.a1, o.b1, comp.globalParam(i, o.a2), comp.globalParam(i, o.b2)});
        }
    } else if (isSimple(c1) && isSimple(c2)) {
        // Bounded curves whose boxes are apart cannot meet (the boxes of
        // unbounded lines only stand in for infinity, so they are not used).
        GcGeInterval i1, i2;
        c1.getInterval(i1);
        c2.getInterval(i2);
        if (i1.isBounded() && i2.isBounded() &&
            c1.gcOrthoBoundBlock().isDisjoint(c2.gcOrthoBoundBlock(), tol.equalPoint()))
            return;
        simplePair(c1, c2, tol, f);
    }
}

// Signed side of a point against a simple curve (0 for other kinds).
double sideOf(const GcGeCurve2d& c, const GcGePoint2d& p) {
    if (isLinear(c)) {
        Lin l = asLin(c);
        return l.d.normal().crossProduct(p - l.b);
    }
    if (c.gcType() == GcGe::kCircArc2d || c.gcType() == GcGe::kEllipArc2d) {
        Conic k = asConic(c);
        return k.det == 0 ? 0 : k.side(p);
    }
    return 0;
}

// At a joint of a composite: whether the composite stays on one side of
// `other` (touching) or passes through it. -1 when `t` is no joint.
int jointTouches(const GcGeCompositeCurve2d& comp, double t, const GcGeCurve2d& other, double tol) {
    int n = comp.numCurves();
    if (n < 2 || !isSimple(other))
        return -1;
    double local;
    int k = comp.pieceAt(t, local);
    GcGePoint2d p = comp.evalPoint(t);
    GcGePoint2d ks, ke;
    comp.curveAt(k)->hasStartPoint(ks);
    comp.curveAt(k)->hasEndPoint(ke);
    bool closed = comp.isClosed(GcGeTol());
    int prev, next;
    // The hit must lie at an end of its piece to be a joint. On a closed composite the neighbours
    // wrap round: the start of piece 0 of 4 pairs piece 3 with piece 0, while the free ends of an
    // open one have no second neighbour.
    if (p.distanceTo(ks) <= tol) {
        prev = k - 1, next = k;
    } else if (p.distanceTo(ke) <= tol) {
        prev = k, next = k + 1;
    } else {
        return -1;
    }
    if (prev < 0)
        prev = closed ? n - 1 : -1;
    if (next >= n)
        next = closed ? 0 : -1;
    if (prev < 0 || next < 0)
        return -1;
    auto near = [&](int i, bool atEnd) {
        const GcGeCurve2d* c = comp.curveAt(i);
        GcGeInterval iv;
        c->getInterval(iv);
        // Looks a ten-thousandth of the parameter range into each piece, since at the joint itself
        // the side is about zero.
        double step = 1e-4 * iv.length();
        return c->evalPoint(atEnd ? iv.upperBound() - step : iv.lowerBound() + step);
    };
    double s1 = sideOf(other, near(prev, true)), s2 = sideOf(other, near(next, false));
    // Too close to `other` to tell a side, as when a piece runs along it; the caller then keeps
    // the solver's flag.
    if (std::fabs(s1) <= tol || std::fabs(s2) <= tol)
        return -1;
    return (s1 > 0) == (s2 > 0) ? 1 : 0;
}

} // namespace

GcGeCurveCurveInt2d::GcGeCurveCurveInt2d(const GcGeCurve2d& curve1, const GcGeCurve2d& curve2,
                                         const GcGeTol& tol) {
    Found f;
    pair(curve1, curve2, tol, f);
    double tp = tol.equalPoint();
    for (auto& h : f.hits) {
        bool dup = false;
        // The first hit at a place is kept with its parameters. A closed curve meeting the other
        // at its seam is thus reported once.
        for (auto& k : points_)
            dup = dup || k.p.distanceTo(h.p) <= tp;
        if (!dup)
            points_.push_back(h);
    }
    // Solvers judge one piece at a time and cannot see a corner. The tip of a V resting on a line
    // is a plain crossing for each leg, yet both legs lie on one side, so the point becomes
    // tangential. The second curve is asked only when the first gives no answer.
    for (auto& h : points_) {
        int touch = -1;
        if (curve1.gcType() == GcGe::kCompositeCrv2d)
            touch = jointTouches(static_cast<const GcGeCompositeCurve2d&>(curve1), h.t1, curve2, tp);
        if (touch < 0 && curve2.gcType() == GcGe::kCompositeCrv2d)
            touch = jointTouches(static_cast<const GcGeCompositeCurve2d&>(curve2), h.t2, curve1, tp);
        if (touch >= 0)
            h.tangential = touch == 1;
    }
    overlaps_ = std::move(f.overlaps);
}

// Orders both ranges ascending, so the relative direction of the curves is lost here: a stretch
// running from 1 to 0 on the second curve becomes [0, 1]. The index is not checked and must be
// valid.
void GcGeCurveCurveInt2d::getOverlapRanges(int i, GcGeInterval& range1, GcGeInterval& range2) const {
    const Overlap& o = overlaps_[static_cast<size_t>(i)];
    range1 = GcGeInterval(std::min(o.a1, o.b1), std::max(o.a1, o.b1));
    range2 = GcGeInterval(std::min(o.a2, o.b2), std::max(o.a2, o.b2));
}
