// The curve classes of the 2D geometry library, in this order:
//   the curve base (kinds, points and derivatives, on-curve tests, length,
//     ends, the area by Green's theorem, sample points);
//   lines, segments and rays; circular arcs; elliptical arcs;
//   composite curves (their pieces' store, parameters, splitting, exploding,
//     transforming) and the box tree over their pieces.
#include "platform/gege/curve2d.h"
#include "platform/gege/curve_index.h"

#include <functional>
#include <new>
#include <typeinfo>

namespace {

// Angles here are in radians, and one turn is the period by which arc parameters are shifted.
constexpr double fullTurn = 2 * M_PI;
// Stand-in for infinity in the extents of unbounded curves.
constexpr double huge = 1e12;

// The angle `a` moved by whole turns into [from, from + 2pi).
double intoTurn(double a, double from) {
    // std::fmod keeps the sign of its first argument, so a negative difference needs one more
    // turn. With a = -pi/2 and from = 0 the remainder is -pi/2 and the result 3pi/2.
    double d = std::fmod(a - from, fullTurn);
    if (d < 0)
        d += fullTurn;
    // A tiny negative remainder such as -1e-20 plus a whole turn rounds to the whole turn itself.
    // Setting it to 0 keeps the upper end of the range open.
    if (d >= fullTurn)
        d = 0;
    return from + d;
}

} // namespace

// ---------------------------------------------------------------------------
// Curve base

bool GcGeCurve2d::isKindOf(int type) const {
    // The linear kinds are the one family with a shared intermediate type; other curves answer to
    // their own type and to kCurve2d.
    int t = gcType();
    if (type == t || type == GcGe::kCurve2d)
        return true;
    return type == GcGe::kLinearEnt2d && (t == GcGe::kLine2d || t == GcGe::kLineSeg2d || t == GcGe::kRay2d);
}

// derivs is emptied first, then holds the first derivative at index 0 and the second at index 1.
// Higher orders are not delivered: numDeriv = 3 still gives two entries.
GcGePoint2d GcGeCurve2d::evalPoint(double param, int numDeriv, GcGeVector2dArray& derivs) const {
    derivs.setLogicalLength(0);
    if (numDeriv >= 1)
        derivs.append(firstDeriv(param));
    if (numDeriv >= 2)
        derivs.append(secondDeriv(param));
    return evalPoint(param);
}

// closestParam stays within the curve's interval, so a point beyond an end is measured to that end
// and not to the curve's extension.
bool GcGeCurve2d::isOn(const GcGePoint2d& p, const GcGeTol& tol) const {
    return evalPoint(closestParam(p)).distanceTo(p) <= tol.equalPoint();
}

// The parameter is written on success alone; after false the caller's value is unchanged.
bool GcGeCurve2d::isOn(const GcGePoint2d& p, double& param, const GcGeTol& tol) const {
    double t = closestParam(p);
    if (evalPoint(t).distanceTo(p) > tol.equalPoint())
        return false;
    param = t;
    return true;
}

// A curve open on either side has infinite length and is answered before its bounds are read.
double GcGeCurve2d::length() const {
    GcGeInterval i;
    getInterval(i);
    if (!i.isBounded())
        return HUGE_VAL;
    return length(i.lowerBound(), i.upperBound());
}

// Returns false and leaves p alone when the curve has no lower bound, as with a line or a reversed
// ray.
bool GcGeCurve2d::hasStartPoint(GcGePoint2d& p) const {
    GcGeInterval i;
    getInterval(i);
    if (!i.isBoundedBelow())
        return false;
    p = evalPoint(i.lowerBound());
    return true;
}

bool GcGeCurve2d::hasEndPoint(GcGePoint2d& p) const {
    GcGeInterval i;
    getInterval(i);
    if (!i.isBoundedAbove())
        return false;
    p = evalPoint(i.upperBound());
    return true;
}

// The order of the && terms matters: both points are filled before they are compared. A curve
// unbounded on either side is not closed; an arc of no sweep is, since its ends coincide.
bool GcGeCurve2d::isClosed(const GcGeTol& tol) const {
    GcGePoint2d a, b;
    return hasStartPoint(a) && hasEndPoint(b) && a.isEqualTo(b, tol);
}

namespace {

double cross(const GcGePoint2d& a, const GcGePoint2d& b) {
    return a.x * b.y - a.y * b.x;
}

// The integral of x dy - y dx along a conic arc with centre c and axes
// A = ra * u, B = rb * v from parameter s to e: point P(t) = c + cos t A + sin t B.
double conicGreen(const GcGePoint2d& c, const GcGeVector2d& a, const GcGeVector2d& b, double s, double e) {
    // With P = c + cos t A + sin t B the integrand splits into c x dP, which depends on the end
    // points alone, and A x B dt, because cos^2 + sin^2 = 1. For a full unit circle ds is 0 and
    // the second term gives 2pi, twice the area.
    const GcGeVector2d ds = a * (std::cos(e) - std::cos(s)) + b * (std::sin(e) - std::sin(s));
    return c.x * ds.y - c.y * ds.x + a.crossProduct(b) * (e - s);
}

// The integral of x dy - y dx along the curve from s to e (closed forms for
// lines and conics; composites piece by piece; others by Simpson's rule).
double greenIntegral(const GcGeCurve2d& curve, double s, double e) {
    if (s == e)
        return 0;
    switch (curve.gcType()) {
    case GcGe::kLine2d:
    case GcGe::kLineSeg2d:
    case GcGe::kRay2d:
        // Along a straight line the integral is exactly the cross product of the two end points,
        // whatever the parameter's scale.
        return cross(curve.evalPoint(s), curve.evalPoint(e));
    case GcGe::kCircArc2d: {
        const auto& arc = static_cast<const GcGeCircArc2d&>(curve);
        // perpVec() carries the arc's sense, so a clockwise arc gives A x B a negative sign and
        // its sector counts negatively.
        return conicGreen(arc.center(), arc.refVec() * arc.radius(), arc.perpVec() * arc.radius(), s, e);
    }
    case GcGe::kEllipArc2d: {
        const auto& el = static_cast<const GcGeEllipArc2d&>(curve);
        return conicGreen(el.center(), el.majorAxis() * el.majorRadius(), el.minorAxis() * el.minorRadius(),
                          s, e);
    }
    case GcGe::kCompositeCrv2d: {
        const auto& comp = static_cast<const GcGeCompositeCurve2d&>(curve);
        // The pieces are walked forwards in any case; a range given backwards is put in order and
        // the sum's sign turned instead.
        const double sign = s <= e ? 1 : -1;
        const double lo = std::min(s, e), hi = std::max(s, e);
        double sum = 0;
        for (int i = 0; i < comp.numCurves(); ++i) {
            const GcGeCurve2d* piece = comp.curveAt(i);
            GcGeInterval in;
            piece->getInterval(in);
            // The wanted range is clipped to the piece's share of the composite's parameter, then
            // shifted back to the piece's own. A segment covering 2 to 3, asked for 2.25 to 5, is
            // integrated from 0.25 to 1.
            const double from = std::max(lo, comp.globalParam(i, in.lowerBound()));
            const double to = std::min(hi, comp.globalParam(i, in.upperBound()));
            if (to > from)
                sum += greenIntegral(*piece, in.lowerBound() + (from - comp.globalParam(i, in.lowerBound())),
                                     in.lowerBound() + (to - comp.globalParam(i, in.lowerBound())));
        }
        return sign * sum;
    }
    default: {
        // Simpson's rule needs an even number of intervals. The 1025 samples get weights 1, 4, 2,
        // ..., 4, 1, and a range with e < s makes h negative, so the sign comes out right by
        // itself.
        const int n = 1024;
        const double h = (e - s) / n;
        double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const double t = s + h * k;
            const GcGePoint2d p = curve.evalPoint(t);
            const GcGeVector2d d = curve.firstDeriv(t);
            const double f = p.x * d.y - p.y * d.x;
            sum += f * (k == 0 || k == n ? 1 : k % 2 ? 4 : 2);
        }
        return sum * h / 3;
    }
    }
}

} // namespace

// The integral of x dy - y dx round a closed outline is twice its area. For a unit half circle
// about the origin from 0 to pi the arc gives pi and the chord 0, hence pi/2. Both parameters must
// be finite and within the curve's interval; otherwise value is 0 and the result false.
bool GcGeCurve2d::area(double startParam, double endParam, double& value, const GcGeTol&) const {
    value = 0;
    if (!std::isfinite(startParam) || !std::isfinite(endParam))
        return false;
    GcGeInterval in;
    getInterval(in);
    if (!in.contains(startParam) || !in.contains(endParam))
        return false;
    // The curve's integral closed by the chord from the end back to the start.
    const double twice =
        greenIntegral(*this, startParam, endParam) + cross(evalPoint(endParam), evalPoint(startParam));
    // The absolute value makes the answer independent of the direction of travel. Lobes run
    // through in opposite senses have already been subtracted from each other in the sum.
    value = std::fabs(twice) / 2;
    return std::isfinite(value);
}

// The default for curves without pieces: both arrays are left untouched. The composite overrides
// it.
bool GcGeCurve2d::explode(GcGeVoidPointerArray&, GcGeIntArray&) const {
    return false;
}

void GcGeCurve2d::getSamplePoints(int n, GcGePoint2dArray& points) const {
    GcGeDoubleArray params;
    getSamplePoints(n, points, params);
}

// Fills both arrays in step, with n values evenly spaced in the parameter, not in length. Both are
// emptied first, so n <= 0 yields empty arrays.
void GcGeCurve2d::getSamplePoints(int n, GcGePoint2dArray& points, GcGeDoubleArray& params) const {
    points.setLogicalLength(0);
    params.setLogicalLength(0);
    if (n <= 0)
        return;
    GcGeInterval i;
    getInterval(i);
    // An unbounded side is replaced by a window one unit of parameter wide: a line is sampled over
    // -0.5 to 0.5, a ray over 0 to 1 and a reversed ray over -1 to 0.
    double lo = i.isBoundedBelow() ? i.lowerBound() : (i.isBoundedAbove() ? i.upperBound() - 1 : -0.5);
    double hi = i.isBoundedAbove() ? i.upperBound() : lo + 1;
    for (int k = 0; k < n; ++k) {
        // A single sample is handled apart because n - 1 would divide by zero. The last one takes
        // hi itself, so rounding cannot move it off the curve's end.
        double t = n == 1 ? lo : (k == n - 1 ? hi : lo + (hi - lo) * k / (n - 1));
        params.append(t);
        points.append(evalPoint(t));
    }
}

// ---------------------------------------------------------------------------
// Lines

bool GcGeLinearEnt2d::intersectWith(const GcGeLinearEnt2d& other, GcGePoint2d& p, const GcGeTol& tol) const {
    // The cross product is both lengths times the sine of the angle between the directions, so the
    // tolerance bounds that sine whatever the lengths. Parallel entities, overlapping ones too,
    // and those with a zero direction return false with p unchanged.
    double cr = dir_.crossProduct(other.dir_);
    if (std::fabs(cr) <= tol.equalVector() * dir_.length() * other.dir_.length() || cr == 0)
        return false;
    // Crossing base + t1 dir = other.base + t2 other.dir with one direction removes the other
    // unknown. From (0,0) along (4,0) against (1,-1) along (0,2): cr = 8, t1 = 2/8 = 0.25, t2 =
    // 4/8 = 0.5, meeting at (1,0).
    GcGeVector2d w = other.base_ - base_;
    double t1 = w.crossProduct(other.dir_) / cr;
    double t2 = w.crossProduct(dir_) / cr;
    GcGeInterval i1, i2;
    getInterval(i1);
    other.getInterval(i2);
    // One unit of parameter is one length of dir_, so the distance tolerance is divided by it:
    // 0.01 on a segment of length 10 allows 0.001 beyond the ends.
    double e1 = tol.equalPoint() / dir_.length(), e2 = tol.equalPoint() / other.dir_.length();
    if ((i1.isBoundedBelow() && t1 < i1.lowerBound() - e1) ||
        (i1.isBoundedAbove() && t1 > i1.upperBound() + e1) ||
        (i2.isBoundedBelow() && t2 < i2.lowerBound() - e2) ||
        (i2.isBoundedAbove() && t2 > i2.upperBound() + e2))
        return false;
    // t1 is not pulled back to the interval, so the point may lie beyond an end by up to the
    // tolerance.
    p = evalPoint(t1);
    return true;
}

// Projects onto the direction, then clamps to the interval. For (3,4) against the segment from
// (0,0) to (2,0), t = 6/4 = 1.5 becomes 1, its end. A zero direction gives t = 0, the base point.
double GcGeLinearEnt2d::closestParam(const GcGePoint2d& p) const {
    double l2 = dir_.lengthSqrd();
    double t = l2 > 0 ? (p - base_).dotProduct(dir_) / l2 : 0;
    GcGeInterval i;
    getInterval(i);
    if (i.isBoundedBelow() && t < i.lowerBound())
        t = i.lowerBound();
    if (i.isBoundedAbove() && t > i.upperBound())
        t = i.upperBound();
    return t;
}

// The caller owns both results. A cut at or outside an end gives a copy of the whole on one side
// and null on the other.
void GcGeLinearEnt2d::getSplitCurves(double t, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const {
    // Segments; the line and the ray override the unbounded cases.
    piece1 = piece2 = nullptr;
    if (t <= 0) {
        piece2 = gcCopy();
    } else if (t >= 1) {
        piece1 = gcCopy();
    } else {
        // Both halves run over 0 to 1 again, so a parameter of the original does not carry over to
        // them.
        GcGePoint2d p = evalPoint(t);
        piece1 = new GcGeLineSeg2d(base_, p);
        piece2 = new GcGeLineSeg2d(p, base_ + dir_);
    }
    // A line has no ends, so what was made above is dropped and two rays take its place. The first
    // is built pointing backwards from p and then reversed, so that it travels in the line's
    // direction and arrives at p.
    if (gcType() == GcGe::kLine2d) {
        delete piece1;
        delete piece2;
        GcGePoint2d p = evalPoint(t);
        auto* before = new GcGeRay2d(p, -dir_);
        before->gcReverseParam();
        piece1 = before;
        piece2 = new GcGeRay2d(p, dir_);
    }
}

// dir_ is not normalised, so its new length carries the scale and each parameter still names the
// image of the same point.
GcGeCurve2d& GcGeLinearEnt2d::transformBy(const GcGeMatrix2d& m) {
    base_.transformBy(m);
    dir_.transformBy(m);
    return *this;
}

GcGeBoundBlock2d GcGeLinearEnt2d::gcOrthoBoundBlock() const {
    GcGeInterval i;
    getInterval(i);
    auto far = [&](double sign) {
        GcGePoint2d p = base_;
        if (dir_.x != 0)
            p.x = (dir_.x * sign > 0) ? huge : -huge;
        if (dir_.y != 0)
            p.y = (dir_.y * sign > 0) ? huge : -huge;
        return p;
    };
    GcGePoint2d a = i.isBoundedBelow() ? evalPoint(i.lowerBound()) : far(-1);
    GcGePoint2d b = i.isBoundedAbove() ? evalPoint(i.upperBound()) : far(1);
    return GcGeBoundBlock2d(a, b);
}

void GcGeLine2d::getInterval(GcGeInterval& i) const {
    i = GcGeInterval();
}

void GcGeLineSeg2d::getInterval(GcGeInterval& i) const {
    i = GcGeInterval(0, 1);
}

// A reversed ray comes in from infinity and ends at its base point, at parameter 0; its parameters
// are therefore negative or zero.
void GcGeRay2d::getInterval(GcGeInterval& i) const {
    i = GcGeInterval();
    if (reversed_)
        i.setUpper(0);
    else
        i.setLower(0);
}

// Cutting leaves a bounded part beside the base and an open part beyond p. For a forward ray the
// segment comes first; for a reversed one the incoming ray does. A cut at or past the base returns
// the whole ray on one side.
void GcGeRay2d::getSplitCurves(double t, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const {
    piece1 = piece2 = nullptr;
    GcGePoint2d p = evalPoint(t);
    if (!reversed_) {
        if (t <= 0) {
            piece2 = gcCopy();
            return;
        }
        piece1 = new GcGeLineSeg2d(base_, p);
        piece2 = new GcGeRay2d(p, dir_);
    } else {
        if (t >= 0) {
            piece1 = gcCopy();
            return;
        }
        auto* before = new GcGeRay2d(p, -dir_);
        before->gcReverseParam();
        piece1 = before;
        piece2 = new GcGeLineSeg2d(p, base_);
    }
}

// ---------------------------------------------------------------------------
// Circular arcs

GcGeCircArc2d::GcGeCircArc2d(const GcGePoint2d& start, const GcGePoint2d& end, double bulge, bool bulgeFlag) {
    // The bulge is the tangent of a quarter of the included angle, positive for counterclockwise.
    // With bulgeFlag false the argument is the arc's height over its chord, and is converted once
    // the chord is known.
    GcGeVector2d chord = end - start;
    double d = chord.length();
    if (!bulgeFlag && d > 0)
        bulge = 2 * bulge / d; // height over half the chord is tan(theta/4)
    // Without a chord or a bulge there is no circle to find, and dividing by the chord or by the
    // sine would fail. The result is an arc of radius 0 at the start point, not the straight
    // chord.
    if (d == 0 || bulge == 0) {
        set(start, 0, 0, 0);
        return;
    }
    double theta = 4 * std::atan(std::fabs(bulge)); // included angle, (0, 2pi)
    bool cw = bulge < 0;
    GcGeVector2d u = chord / d;
    GcGeVector2d left = u.perpVector();
    // h is the signed distance from the chord's middle to the centre, to the left for
    // counterclockwise. A quarter arc from (0,0) to (2,0) has theta = pi/2 and h = 1, so the
    // centre is (1,1) and the radius 1/sin(pi/4), about 1.414.
    double h = (d / 2) / std::tan(theta / 2); // negative beyond a half circle
    GcGePoint2d mid = start + chord * 0.5;
    GcGePoint2d c = cw ? mid - left * h : mid + left * h;
    double r = (d / 2) / std::sin(theta / 2);
    GcGeVector2d v = start - c;
    // Angles from the X axis, counted clockwise for a clockwise arc.
    double a = cw ? -std::atan2(v.y, v.x) : std::atan2(v.y, v.x);
    // The start lies in [0, 2pi) and the end is the start plus theta, so the end may pass 2pi but
    // does not fall below the start.
    a = intoTurn(a, 0);
    set(c, r, a, a + theta, GcGeVector2d::kXAxis, cw);
}

// The reference vector is stored with length 1, because evaluation multiplies it by the radius; a
// zero vector falls back to the X axis.
GcGeCircArc2d& GcGeCircArc2d::set(const GcGePoint2d& center, double radius, double startAng, double endAng,
                                  const GcGeVector2d& refVec, bool isClockWise) {
    c_ = center;
    r_ = radius;
    ref_ = refVec.length() > 0 ? refVec / refVec.length() : GcGeVector2d::kXAxis;
    cw_ = isClockWise;
    return setAngles(startAng, endAng);
}

// Keeps s_ <= e_, which the clamping, splitting and box code rely on. From 3pi/2 to pi/2 the
// difference is -pi, so the end becomes 5pi/2. An end a whole turn below the start becomes a full
// turn; an end already above it is kept, even beyond one turn.
GcGeCircArc2d& GcGeCircArc2d::setAngles(double startAng, double endAng) {
    s_ = startAng;
    e_ = endAng;
    if (e_ < s_)
        e_ = s_ + std::fmod(e_ - s_, fullTurn) + fullTurn;
    return *this;
}

// The parameter is the angle from ref_ towards perpVec(), which lies on the side the arc turns to,
// so the same formula serves both senses.
GcGePoint2d GcGeCircArc2d::evalPoint(double t) const {
    return c_ + (ref_ * std::cos(t) + perpVec() * std::sin(t)) * r_;
}

GcGeVector2d GcGeCircArc2d::firstDeriv(double t) const {
    return (ref_ * -std::sin(t) + perpVec() * std::cos(t)) * r_;
}

GcGeVector2d GcGeCircArc2d::secondDeriv(double t) const {
    return (ref_ * std::cos(t) + perpVec() * std::sin(t)) * -r_;
}

// The point's angle about the centre is brought into the turn that begins at s_; if it lies past
// e_, the nearer end wins. From the centre itself all points are equally far, and the start is
// returned.
double GcGeCircArc2d::closestParam(const GcGePoint2d& p) const {
    GcGeVector2d v = p - c_;
    if (v.length() == 0)
        return s_;
    double a = intoTurn(std::atan2(v.dotProduct(perpVec()), v.dotProduct(ref_)), s_);
    if (a <= e_)
        return a;
    return evalPoint(s_).distanceTo(p) <= evalPoint(e_).distanceTo(p) ? s_ : e_;
}

GcGeCurve2d& GcGeCircArc2d::transformBy(const GcGeMatrix2d& m) {
    // Exact for conformal maps; otherwise the radius follows the reference vector.
    GcGeVector2d a1 = ref_ * r_, a2 = perpVec() * r_;
    a1.transformBy(m);
    a2.transformBy(m);
    c_.transformBy(m);
    // Both axis images were taken from the old ref_ and r_, so the fields may change now. If the
    // map shrinks the reference to nothing, the old vector and radius stay, which avoids dividing
    // by zero.
    double r = a1.length();
    if (r > 0) {
        ref_ = a1 / r;
        r_ = r;
    }
    // A mirroring map changes the sign of the cross product and so the sense. The angles count
    // from ref_ in that sense and need no change.
    cw_ = a1.crossProduct(a2) < 0;
    return *this;
}

GcGeCurve2d& GcGeCircArc2d::gcReverseParam() {
    // Same reference vector, opposite sense: the point at t becomes the point at -t.
    cw_ = !cw_;
    // The range [s, e] becomes [-e, -s], and both ends move by the same whole turns, so the sweep
    // is kept. A range of 0 to pi/2 becomes -pi/2 to 0 and then 3pi/2 to 2pi.
    double s = -e_, e = -s_;
    double shift = intoTurn(s, 0) - s;
    s_ = s + shift;
    e_ = e + shift;
    return *this;
}

void GcGeCircArc2d::getSplitCurves(double t, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const {
    piece1 = piece2 = nullptr;
    if (t <= s_) {
        piece2 = gcCopy();
    } else if (t >= e_) {
        piece1 = gcCopy();
    } else {
        // Unlike split segments, both parts keep the parent's centre and reference vector, so a
        // parameter means the same point in the parts as in the whole.
        piece1 = new GcGeCircArc2d(c_, r_, s_, t, ref_, cw_);
        piece2 = new GcGeCircArc2d(c_, r_, t, e_, ref_, cw_);
    }
}

GcGeBoundBlock2d GcGeCircArc2d::gcOrthoBoundBlock() const {
    GcGeBoundBlock2d b(startPoint(), endPoint());
    // The four axis extremes, where the arc passes them.
    const GcGeVector2d dirs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    GcGeVector2d perp = perpVec();
    // Each axis direction is turned into the arc's own angle, which takes care of the reference
    // vector and the sense. A counterclockwise quarter from 0 to pi/2 about the X axis meets right
    // and top; left and bottom, at pi and 3pi/2, lie past e_.
    for (auto& d : dirs) {
        double a = intoTurn(std::atan2(d.dotProduct(perp), d.dotProduct(ref_)), s_);
        if (a <= e_)
            b.extend(c_ + d * r_);
    }
    return b;
}

// ---------------------------------------------------------------------------
// Elliptical arcs

GcGeEllipArc2d::GcGeEllipArc2d(const GcGeCircArc2d& arc) {
    set(arc.center(), arc.refVec(), arc.perpVec(), arc.radius(), arc.radius(), arc.startAng(), arc.endAng());
}

// The axes are normalised separately and are not made perpendicular to each other here. A missing
// minor axis becomes the perpendicular of the major one.
GcGeEllipArc2d& GcGeEllipArc2d::set(const GcGePoint2d& center, const GcGeVector2d& majorAxis,
                                    const GcGeVector2d& minorAxis, double majorRadius, double minorRadius,
                                    double startAng, double endAng) {
    c_ = center;
    maj_ = majorAxis.length() > 0 ? majorAxis / majorAxis.length() : GcGeVector2d::kXAxis;
    min_ = minorAxis.length() > 0 ? minorAxis / minorAxis.length() : maj_.perpVector();
    R_ = majorRadius;
    r_ = minorRadius;
    return setAngles(startAng, endAng);
}

GcGeEllipArc2d& GcGeEllipArc2d::setAngles(double startAng, double endAng) {
    s_ = startAng;
    e_ = endAng;
    if (e_ < s_)
        e_ = s_ + std::fmod(e_ - s_, fullTurn) + fullTurn;
    return *this;
}

// The parameter is not the direction from the centre: with radii 2 and 1, t = pi/4 gives (1.414,
// 0.707), seen at about 26.6 degrees.
GcGePoint2d GcGeEllipArc2d::evalPoint(double t) const {
    return c_ + maj_ * (R_ * std::cos(t)) + min_ * (r_ * std::sin(t));
}

GcGeVector2d GcGeEllipArc2d::firstDeriv(double t) const {
    return maj_ * (-R_ * std::sin(t)) + min_ * (r_ * std::cos(t));
}

GcGeVector2d GcGeEllipArc2d::secondDeriv(double t) const {
    return maj_ * (-R_ * std::cos(t)) + min_ * (-r_ * std::sin(t));
}

double GcGeEllipArc2d::closestParam(const GcGePoint2d& p) const {
    // Coarse sampling picks the basin, Newton steps on f(t) = (P(t) - p) . P'(t) refine it.
    const int n = 64;
    double best = s_, bestD = HUGE_VAL;
    for (int k = 0; k <= n; ++k) {
        double t = s_ + (e_ - s_) * k / n;
        double d = evalPoint(t).distanceTo(p);
        if (d < bestD)
            bestD = d, best = t;
    }
    double t = best;
    // A Newton step may move no farther than one sampling interval, so it cannot jump away from
    // the minimum the sampling found.
    double step = (e_ - s_) / n;
    for (int it = 0; it < 40; ++it) {
        GcGeVector2d w = evalPoint(t) - p, d1 = firstDeriv(t), d2 = secondDeriv(t);
        double f = w.dotProduct(d1);
        // This is f'(t), half the second derivative of the squared distance. Where it is not
        // positive, Newton would head for a maximum or divide by zero, so the current parameter is
        // kept.
        double fp = d1.dotProduct(d1) + w.dotProduct(d2);
        if (fp <= 0)
            break;
        double dt = f / fp;
        dt = std::clamp(dt, -step, step);
        double nt = std::clamp(t - dt, s_, e_);
        if (std::fabs(nt - t) < 1e-16 * (1 + std::fabs(t))) {
            t = nt;
            break;
        }
        t = nt;
    }
    // The ends are compared directly, since the nearest point of an arc may be an end where the
    // derivative is not zero. dt is updated after the start wins, so that the end must beat the
    // better of the two.
    double dt = evalPoint(t).distanceTo(p);
    if (evalPoint(s_).distanceTo(p) < dt)
        t = s_, dt = evalPoint(s_).distanceTo(p);
    if (evalPoint(e_).distanceTo(p) < dt)
        t = e_;
    return t;
}

// Integrates the speed |P'(t)|, since an ellipse's arc length has no elementary closed form. The
// bounds may come in either order and the result is not negative.
double GcGeEllipArc2d::length(double from, double to, double tol) const {
    if (from == to)
        return 0;
    if (to < from)
        std::swap(from, to);
    auto speed = [&](double t) { return firstDeriv(t).length(); };
    // The values at both ends and the middle are passed down, so each level evaluates the speed at
    // just two new points. It is a std::function because the lambda calls itself.
    std::function<double(double, double, double, double, double, double, int)> simpson =
        [&](double a, double b, double fa, double fm, double fb, double whole, int depth) {
            double m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
            double flm = speed(lm), frm = speed(rm);
            double left = (m - a) / 6 * (fa + 4 * flm + fm), right = (b - m) / 6 * (fm + 4 * frm + fb);
            // For Simpson's rule, halving the interval leaves about 1/15 of the change as error.
            // That gives the factor 15 in the test and the correction added to the result. The
            // depth limit ends the recursion where the tolerance cannot be met.
            if (depth <= 0 || std::fabs(left + right - whole) <= 15 * tol)
                return left + right + (left + right - whole) / 15;
            return simpson(a, m, fa, flm, fm, left, depth - 1) + simpson(m, b, fm, frm, fb, right, depth - 1);
        };
    // Start from pieces of at most a quarter turn, so no lobe is skipped.
    int parts = std::max(1, static_cast<int>(std::ceil((to - from) / (M_PI / 2))));
    double total = 0;
    for (int k = 0; k < parts; ++k) {
        double a = from + (to - from) * k / parts, b = from + (to - from) * (k + 1) / parts;
        double fa = speed(a), fb = speed(b), fm = speed((a + b) / 2);
        total += simpson(a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), 40);
    }
    return total;
}

GcGeCurve2d& GcGeEllipArc2d::transformBy(const GcGeMatrix2d& m) {
    GcGeVector2d a = maj_ * R_, b = min_ * r_;
    a.transformBy(m);
    b.transformBy(m);
    c_.transformBy(m);
    // The images a and b of the axes need not be perpendicular, though c + cos t a + sin t b is
    // still an ellipse. Turning the parameter by t0 finds the perpendicular pair. A sheared unit
    // circle with a = (1,0), b = (1,1) has t0 of about 1.017 and radii of about 1.618 and 0.618.
    double dot = a.dotProduct(b);
    double t0 = 0;
    // Images that are still perpendicular keep t0 = 0, and with it their directions and angles.
    // Then nothing swaps the axes, so the minor radius may come out longer than the major one.
    if (std::fabs(dot) > 1e-15 * a.length() * b.length())
        t0 = 0.5 * std::atan2(2 * dot, a.lengthSqrd() - b.lengthSqrd());
    GcGeVector2d A = a * std::cos(t0) + b * std::sin(t0);
    GcGeVector2d B = a * -std::sin(t0) + b * std::cos(t0);
    R_ = A.length();
    r_ = B.length();
    // An axis shrunk to nothing keeps its old direction instead of being divided by zero.
    if (R_ > 0)
        maj_ = A / R_;
    if (r_ > 0)
        min_ = B / r_;
    // The old parameter is the new one plus t0, so the range moves along to cover the same points.
    // Parameters a caller took before the map may therefore name other points after it.
    s_ -= t0;
    e_ -= t0;
    return *this;
}

GcGeCurve2d& GcGeEllipArc2d::gcReverseParam() {
    // Turning the minor axis changes the sign of the sine term, so the point at t is now found at
    // -t; the range is then mirrored and shifted as for circles.
    min_.negate();
    double s = -e_, e = -s_;
    double shift = intoTurn(s, 0) - s;
    s_ = s + shift;
    e_ = e + shift;
    return *this;
}

void GcGeEllipArc2d::getSplitCurves(double t, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const {
    piece1 = piece2 = nullptr;
    if (t <= s_) {
        piece2 = gcCopy();
    } else if (t >= e_) {
        piece1 = gcCopy();
    } else {
        piece1 = new GcGeEllipArc2d(c_, maj_, min_, R_, r_, s_, t);
        piece2 = new GcGeEllipArc2d(c_, maj_, min_, R_, r_, t, e_);
    }
}

GcGeBoundBlock2d GcGeEllipArc2d::gcOrthoBoundBlock() const {
    GcGeBoundBlock2d b(startPoint(), endPoint());
    // x'(t) = 0 at tan t = r min.x / (R maj.x); likewise for y.
    double tx = std::atan2(r_ * min_.x, R_ * maj_.x), ty = std::atan2(r_ * min_.y, R_ * maj_.y);
    // Each condition has two solutions half a turn apart, one for the largest and one for the
    // smallest coordinate. They count only within the sweep, and each is a point of the curve, so
    // none can make the box too large.
    for (double t : {tx, tx + M_PI, ty, ty + M_PI}) {
        double a = intoTurn(t, s_);
        if (a <= e_)
            b.extend(evalPoint(a));
    }
    return b;
}

// ---------------------------------------------------------------------------
// Composite curves

namespace {

// The room a copy of a simple piece takes in a composite's store (0: copied
// to the heap instead).
size_t storedSize(const GcGeCurve2d& c) {
    // The exact class is compared, not gcType(): a class derived from one of these could report
    // the same type yet have more members, and a copy placed as the base class would lose them.
    const std::type_info& t = typeid(c);
    if (t == typeid(GcGeLineSeg2d))
        return sizeof(GcGeLineSeg2d);
    if (t == typeid(GcGeCircArc2d))
        return sizeof(GcGeCircArc2d);
    if (t == typeid(GcGeEllipArc2d))
        return sizeof(GcGeEllipArc2d);
    if (t == typeid(GcGeLine2d))
        return sizeof(GcGeLine2d);
    if (t == typeid(GcGeRay2d))
        return sizeof(GcGeRay2d);
    return 0;
}

// The strictest alignment of the five classes, so that pieces of different classes can follow one
// another in any order.
constexpr size_t storeAlign = std::max({alignof(GcGeLineSeg2d), alignof(GcGeCircArc2d),
                                        alignof(GcGeEllipArc2d), alignof(GcGeLine2d), alignof(GcGeRay2d)});

size_t roundUp(size_t n) {
    // Rounds up to a multiple of the alignment: with 8, a size of 20 becomes 27 / 8 * 8 = 24.
    return (n + storeAlign - 1) / storeAlign * storeAlign;
}

// A copy of `c` placed at `at` (storedSize(c) bytes).
GcGeCurve2d* copyInto(const GcGeCurve2d& c, void* at) {
    // Called only where storedSize(c) is not 0, so the type number matches the exact class and the
    // default case can be the ray alone. The copy has no heap block of its own and must be ended
    // by its destructor, not by delete.
    switch (c.gcType()) {
    case GcGe::kLineSeg2d:
        return new (at) GcGeLineSeg2d(static_cast<const GcGeLineSeg2d&>(c));
    case GcGe::kCircArc2d:
        return new (at) GcGeCircArc2d(static_cast<const GcGeCircArc2d&>(c));
    case GcGe::kEllipArc2d:
        return new (at) GcGeEllipArc2d(static_cast<const GcGeEllipArc2d&>(c));
    case GcGe::kLine2d:
        return new (at) GcGeLine2d(static_cast<const GcGeLine2d&>(c));
    default:
        return new (at) GcGeRay2d(static_cast<const GcGeRay2d&>(c));
    }
}

} // namespace

GcGeCompositeCurve2d::GcGeCompositeCurve2d() = default;

// Takes ownership of the listed curves; they must come from new and must not be deleted by the
// caller.
GcGeCompositeCurve2d::GcGeCompositeCurve2d(const GcGeVoidPointerArray& curves) {
    setCurveList(curves);
}

// A copy owns all its pieces, even those the other composite merely borrows.
GcGeCompositeCurve2d::GcGeCompositeCurve2d(const GcGeCompositeCurve2d& other) : GcGeCurve2d(other) {
    *this = other;
}

// Copies of n curves (curveAt(i)) in place of the pieces: the simple ones
// in one block of the composite's own, not one heap object each. The
// parameters are left for the caller.
template <class Source> void GcGeCompositeCurve2d::storeCopies(size_t n, const Source& curveAt) {
    // The sizes are added up beforehand because the block cannot grow later: the pieces keep
    // pointers into it.
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i)
        bytes += roundUp(storedSize(curveAt(i)));
    char* store = bytes > 0 ? static_cast<char*>(plat::gege::takeBlock(bytes)) : nullptr;
    decltype(pieces_) copies;
    copies.reserve(n);
    char* at = store;
    for (size_t i = 0; i < n; ++i) {
        const GcGeCurve2d& c = curveAt(i);
        const size_t size = storedSize(c);
        // A size of 0 marks curves without a place in the store, such as nested composites; they
        // are cloned on the heap and marked for delete.
        if (size > 0) {
            copies.push_back({copyInto(c, at), 0, 0, kStored});
            at += roundUp(size);
        } else {
            copies.push_back({c.gcCopy(), 0, 0, kOwned});
        }
    }
    // The old pieces go only now: the curves copied may be some of them.
    clear();
    // These fields are set after clear(), which gives back the block they named before.
    // storeBytes_ must stay the size asked for, because giveBlock uses it to choose between the
    // cache and the heap.
    pieces_ = std::move(copies);
    store_ = store;
    storeBytes_ = bytes;
}

// The parameters stay as they were.
GcGeCompositeCurve2d& GcGeCompositeCurve2d::operator=(const GcGeCompositeCurve2d& other) {
    // Assigning to itself would copy each piece for nothing.
    if (this == &other)
        return *this;
    const size_t n = other.pieces_.size();
    storeCopies(n, [&](size_t i) -> const GcGeCurve2d& { return *other.pieces_[i].curve; });
    // `other` may have borrowed pieces of ours, gone now, but its parameters stay.
    for (size_t i = 0; i < n; ++i)
        pieces_[i].offset = other.pieces_[i].offset, pieces_[i].lower = other.pieces_[i].lower;
    // The box tree was dropped by clear() within storeCopies, so the next search builds one for
    // the new pieces.
    total_ = other.total_;
    return *this;
}

// The caller keeps the curves passed in, which may be pieces of this composite. Each entry is
// dereferenced, so null entries are not allowed here, whereas setCurveList skips them.
GcGeCompositeCurve2d& GcGeCompositeCurve2d::setCurveCopies(const GcGeVoidPointerArray& curves) {
    storeCopies(static_cast<size_t>(curves.length()), [&](size_t i) -> const GcGeCurve2d& {
        return *static_cast<const GcGeCurve2d*>(curves[static_cast<int>(i)]);
    });
    changed();
    return *this;
}

GcGeCompositeCurve2d::~GcGeCompositeCurve2d() {
    clear();
}

// std::less orders any two pointers, while the plain operators give no dependable answer for
// pointers into different blocks.
bool GcGeCompositeCurve2d::inStore(const GcGeCurve2d* c) const {
    auto* at = reinterpret_cast<const char*>(c);
    return store_ && std::less_equal<const char*>()(store_, at) &&
           std::less<const char*>()(at, store_ + storeBytes_);
}

// A stored piece is destroyed in place and its memory stays with the store; a borrowed one is left
// alone, as it belongs to someone else.
void GcGeCompositeCurve2d::release(Piece& p) {
    if (p.held == kOwned)
        delete p.curve;
    else if (p.held == kStored)
        p.curve->~GcGeCurve2d();
}

void GcGeCompositeCurve2d::clear() {
    // The pieces are destroyed before the block goes back, since the stored ones live in it.
    // giveBlock accepts a null store.
    for (auto& p : pieces_)
        release(p);
    pieces_.clear();
    plat::gege::giveBlock(store_, storeBytes_);
    store_ = nullptr;
    storeBytes_ = 0;
    changed();
}

// Must follow each change of the pieces or of their geometry, as it rebuilds the offsets and drops
// the box tree. A segment followed by an arc from pi/2 to pi gives offsets 0 and 1, lower bounds 0
// and pi/2 and a total of 1 + pi/2. Unbounded pieces add nothing to the total.
void GcGeCompositeCurve2d::changed() {
    double off = 0;
    for (auto& p : pieces_) {
        GcGeInterval i;
        p.curve->getInterval(i);
        p.offset = off;
        p.lower = i.isBoundedBelow() ? i.lowerBound() : 0;
        off += i.isBounded() ? i.length() : 0;
    }
    total_ = off;
    index_.reset();
}

// Hands out the pieces themselves, not copies; the composite goes on managing them as before.
void GcGeCompositeCurve2d::getCurveList(GcGeVoidPointerArray& curves) const {
    curves.setLogicalLength(0);
    for (auto& p : pieces_)
        curves.append(p.curve);
}

int GcGeCompositeCurve2d::numCurves() const {
    return static_cast<int>(pieces_.size());
}

// The index is not checked and must lie in 0 to numCurves() - 1.
const GcGeCurve2d* GcGeCompositeCurve2d::curveAt(int i) const {
    return pieces_[static_cast<size_t>(i)].curve;
}

GcGeCompositeCurve2d& GcGeCompositeCurve2d::setCurveList(const GcGeVoidPointerArray& curves) {
    return adopt(curves, nullptr);
}

// A nonzero entry in owned passes that curve to the composite; the others stay the caller's.
GcGeCompositeCurve2d& GcGeCompositeCurve2d::setCurveList(const GcGeVoidPointerArray& curves,
                                                         const GcGeIntArray& owned) {
    return adopt(curves, &owned);
}

// Pieces of the store that come back stay in it (the store lives as long as
// the composite); other old pieces that come back are not deleted.
GcGeCompositeCurve2d& GcGeCompositeCurve2d::adopt(const GcGeVoidPointerArray& curves,
                                                  const GcGeIntArray* owned) {
    decltype(pieces_) next;
    next.reserve(static_cast<size_t>(curves.length()));
    for (int i = 0; i < curves.length(); ++i) {
        auto* c = static_cast<GcGeCurve2d*>(curves[i]);
        if (!c)
            continue;
        // The flags are matched by position in the incoming list, before null entries are skipped.
        // Curves past the end of a short flag list are borrowed.
        const bool own = !owned || (i < owned->length() && (*owned)[i] != 0);
        // The new holding follows this call's flags, so a piece formerly owned that comes back
        // with flag 0 belongs to the caller from now on.
        next.push_back({c, 0, 0, inStore(c) ? kStored : own ? kOwned : kBorrowed});
    }
    if (!pieces_.empty()) {
        // Old pieces missing from the new list are released, the rest survive. Sorting the new
        // pointers makes each lookup a binary search instead of a scan of the list. Room left by
        // stored pieces released here is regained when the whole store is given back.
        std::vector<const GcGeCurve2d*> kept;
        kept.reserve(next.size());
        for (auto& n : next)
            kept.push_back(n.curve);
        std::sort(kept.begin(), kept.end(), std::less<const GcGeCurve2d*>());
        for (auto& p : pieces_)
            if (!std::binary_search(kept.begin(), kept.end(), p.curve, std::less<const GcGeCurve2d*>()))
                release(p);
    }
    pieces_ = std::move(next);
    changed();
    return *this;
}

int GcGeCompositeCurve2d::pieceAt(double t, double& local) const {
    if (pieces_.empty()) {
        local = 0;
        return -1;
    }
    // Finds the first piece that starts after t and steps back one, so a parameter shared by two
    // pieces belongs to the later. With offsets 0, 1 and 2.5, t = 1 gives piece 1. Values outside
    // the range go to the first or last piece with a local parameter beyond its bounds; nothing is
    // clamped.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), t,
                               [](double v, const Piece& p) { return v < p.offset; });
    size_t i = it == pieces_.begin() ? 0 : static_cast<size_t>(it - pieces_.begin()) - 1;
    // Pieces of zero extent never hold a parameter that a later piece starts at.
    local = pieces_[i].lower + (t - pieces_[i].offset);
    return static_cast<int>(i);
}

// The inverse of pieceAt for a known piece; neither the piece number nor the local value is
// checked.
double GcGeCompositeCurve2d::globalParam(int piece, double local) const {
    const Piece& p = pieces_[static_cast<size_t>(piece)];
    return p.offset + (local - p.lower);
}

void GcGeCompositeCurve2d::getInterval(GcGeInterval& i) const {
    i = GcGeInterval(0, total_);
}

// An empty composite has no piece to ask, and a default point is returned.
GcGePoint2d GcGeCompositeCurve2d::evalPoint(double t) const {
    double local;
    int i = pieceAt(t, local);
    return i < 0 ? GcGePoint2d() : pieces_[static_cast<size_t>(i)].curve->evalPoint(local);
}

GcGeVector2d GcGeCompositeCurve2d::firstDeriv(double t) const {
    double local;
    int i = pieceAt(t, local);
    return i < 0 ? GcGeVector2d() : pieces_[static_cast<size_t>(i)].curve->firstDeriv(local);
}

GcGeVector2d GcGeCompositeCurve2d::secondDeriv(double t) const {
    double local;
    int i = pieceAt(t, local);
    return i < 0 ? GcGeVector2d() : pieces_[static_cast<size_t>(i)].curve->secondDeriv(local);
}

double GcGeCompositeCurve2d::closestParam(const GcGePoint2d& p) const {
    if (pieces_.empty())
        return 0;
    int best = -1;
    double bestD = HUGE_VAL, bestT = 0;
    // Each visit measures one piece exactly and hands the best distance so far back to the search.
    // On equal distances the piece visited first is kept.
    index().nearest(p, [&](int i) {
        const GcGeCurve2d* c = pieces_[static_cast<size_t>(i)].curve;
        double t = c->closestParam(p);
        double d = c->evalPoint(t).distanceTo(p);
        if (d < bestD)
            bestD = d, best = i, bestT = t;
        return bestD;
    });
    return globalParam(best, bestT);
}

bool GcGeCompositeCurve2d::isOn(const GcGePoint2d& p, const GcGeTol& tol) const {
    bool on = false;
    GcGeBoundBlock2d probe(p, p);
    // The search takes a box of no size and the tolerance as margin; the pieces it reports then
    // get the exact test. The callback returns false once one of them holds the point.
    index().query(probe, tol.equalPoint(), [&](int i) {
        on = on || pieces_[static_cast<size_t>(i)].curve->isOn(p, tol);
        return !on;
    });
    return on;
}

double GcGeCompositeCurve2d::length(double from, double to, double tol) const {
    if (to < from)
        std::swap(from, to);
    double total = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        GcGeInterval iv;
        p.curve->getInterval(iv);
        // The range is cut to each piece's share and moved to its own parameters. Parts of the
        // range outside the composite add nothing.
        double a = std::max(from, p.offset), b = std::min(to, p.offset + iv.length());
        if (b > a)
            total += p.curve->length(p.lower + (a - p.offset), p.lower + (b - p.offset), tol);
    }
    return total;
}

void GcGeCompositeCurve2d::getSplitCurves(double t, GcGeCurve2d*& piece1, GcGeCurve2d*& piece2) const {
    piece1 = piece2 = nullptr;
    if (pieces_.empty())
        return;
    double local;
    int k = pieceAt(t, local);
    // Whole pieces before the cut are copied to the first part and those after it to the second;
    // the piece hit is split by its own method. A cut at a joint falls on the later piece's start,
    // which gives null and a full copy, so no empty piece arises.
    GcGeVoidPointerArray first, second;
    for (int i = 0; i < k; ++i)
        first.append(pieces_[static_cast<size_t>(i)].curve->gcCopy());
    GcGeCurve2d *a = nullptr, *b = nullptr;
    pieces_[static_cast<size_t>(k)].curve->getSplitCurves(local, a, b);
    if (a)
        first.append(a);
    if (b)
        second.append(b);
    for (size_t i = static_cast<size_t>(k) + 1; i < pieces_.size(); ++i)
        second.append(pieces_[i].curve->gcCopy());
    // The new composites own the copies gathered here. A part without pieces stays null, as with a
    // cut at 0.
    if (!first.isEmpty())
        piece1 = new GcGeCompositeCurve2d(first);
    if (!second.isEmpty())
        piece2 = new GcGeCompositeCurve2d(second);
}

// Appends without clearing the arrays. The flag 0 tells the caller that the curves still belong to
// the composite and must not be deleted.
bool GcGeCompositeCurve2d::explode(GcGeVoidPointerArray& curves, GcGeIntArray& isOwnerOfCurves) const {
    for (auto& p : pieces_) {
        curves.append(p.curve);
        isOwnerOfCurves.append(0);
    }
    return true;
}

// The pieces are changed in place, borrowed ones included, so their owner sees the change too.
// Afterwards the boxes in the tree no longer fit, hence changed().
GcGeCurve2d& GcGeCompositeCurve2d::transformBy(const GcGeMatrix2d& m) {
    for (auto& p : pieces_)
        p.curve->transformBy(m);
    changed();
    return *this;
}

GcGeCurve2d& GcGeCompositeCurve2d::gcReverseParam() {
    // Both steps are needed: the pieces change places and each runs backwards, so that the end of
    // one still meets the start of the next. Among bounded pieces the point at t is then found at
    // total_ - t.
    std::reverse(pieces_.begin(), pieces_.end());
    for (auto& p : pieces_)
        p.curve->gcReverseParam();
    changed();
    return *this;
}

GcGeBoundBlock2d GcGeCompositeCurve2d::gcOrthoBoundBlock() const {
    // With no pieces the tree has no root whose box could be returned.
    if (pieces_.empty())
        return {};
    return index().bounds();
}

const GcGeCompositeCurve2d::Index& GcGeCompositeCurve2d::index() const {
    // Built at the first search and kept until changed() drops it, so many queries share one tree.
    // A const call can therefore write index_.
    if (!index_) {
        std::vector<GcGeBoundBlock2d> boxes;
        boxes.reserve(pieces_.size());
        for (auto& p : pieces_)
            boxes.push_back(p.curve->gcOrthoBoundBlock());
        index_ = std::make_shared<Index>(std::move(boxes));
    }
    return *index_;
}

// ---------------------------------------------------------------------------
// Box tree

GcGeCompositeCurve2d::Index::Index(std::vector<GcGeBoundBlock2d> pieceBoxes) : boxes(std::move(pieceBoxes)) {
    // order is a permutation of the piece numbers; the tree sorts it and leaves boxes in piece
    // order, so an entry leads straight back to its piece.
    order.resize(boxes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    if (!boxes.empty()) {
        nodes.reserve(2 * boxes.size() / 4 + 2);
        build(0, static_cast<int>(boxes.size()));
    }
}

// Builds the node for order[begin, end), which must not be empty, and returns its number; the root
// is number 0. Nodes are addressed by number throughout, because the recursive calls append to the
// vector and may move it.
int GcGeCompositeCurve2d::Index::build(int begin, int end) {
    int self = static_cast<int>(nodes.size());
    nodes.push_back({});
    GcGeBoundBlock2d box = boxes[static_cast<size_t>(order[static_cast<size_t>(begin)])];
    for (int k = begin + 1; k < end; ++k) {
        const GcGeBoundBlock2d& b = boxes[static_cast<size_t>(order[static_cast<size_t>(k)])];
        box.extend(b.minPoint());
        box.extend(b.maxPoint());
    }
    nodes[static_cast<size_t>(self)].box = box;
    // Up to four pieces form a leaf, which names its stretch of order instead of children. Ten
    // pieces split into 5 and 5, then each into 2 and 3: four leaves and seven nodes.
    if (end - begin <= 4) {
        nodes[static_cast<size_t>(self)].begin = begin;
        nodes[static_cast<size_t>(self)].end = end;
        return self;
    }
    bool alongX = box.maxPoint().x - box.minPoint().x >= box.maxPoint().y - box.minPoint().y;
    auto centre = [&](int i) {
        const GcGeBoundBlock2d& b = boxes[static_cast<size_t>(i)];
        // The sum is twice the centre, which serves just as well for comparing.
        return alongX ? b.minPoint().x + b.maxPoint().x : b.minPoint().y + b.maxPoint().y;
    };
    int mid = (begin + end) / 2;
    // Partitions about the median without a full sort. The cut is made by count, so both halves
    // shrink even when all centres coincide, and the recursion ends.
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](int a, int b) { return centre(a) < centre(b); });
    int left = build(begin, mid);
    int right = build(mid, end);
    nodes[static_cast<size_t>(self)].left = left;
    nodes[static_cast<size_t>(self)].right = right;
    return self;
}
