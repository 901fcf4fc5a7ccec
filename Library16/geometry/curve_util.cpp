// Extents, explosion, copies and text control codes of curves.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/piece_tree.h"

namespace {

// With `extend` true the box must already hold valid extents; with false its old content is
// discarded.
void setOrExtend(GcGeBoundBlock2d& box, bool extend, const GcGePoint2d& a, const GcGePoint2d& b) {
    if (extend) {
        box.extend(a);
        box.extend(b);
    } else {
        box.set(a, b);
    }
}

} // namespace

void boundBlockOfPoint(const GcGePoint2d& p, GcGeBoundBlock2d& box, bool extend) {
    setOrExtend(box, extend, p, p);
}

// A segment has its extreme coordinates at its ends, so the two end points are enough.
void boundBlockOfLineSeg(const GcGeLineSeg2d& seg, GcGeBoundBlock2d& box, bool extend) {
    setOrExtend(box, extend, seg.startPoint(), seg.endPoint());
}

bool boundBlockOfArc(const GcGeCircArc2d& arc, GcGeBoundBlock2d& box, bool extend) {
    GcGeBoundBlock2d b(arc.startPoint(), arc.endPoint());
    const GcGeTol tol;
    GcGePoint2d c = arc.center();
    double r = arc.radius();
    // An arc reaches its extreme coordinates at its ends or at the four axis points of its circle,
    // and only those it passes through count. For the upper half of a unit circle (0, -1) is left
    // out and the box is (-1, 0) to (1, 1).
    for (GcGePoint2d p :
         {c + GcGeVector2d(0, r), c + GcGeVector2d(0, -r), c + GcGeVector2d(r, 0), c + GcGeVector2d(-r, 0)})
        if (arc.isOn(p, tol))
            b.extend(p);
    setOrExtend(box, extend, b.minPoint(), b.maxPoint());
    return true;
}

bool boundBlockOfEllipse(const GcGeEllipArc2d& arc, GcGeBoundBlock2d& box, bool extend) {
    GcGeBoundBlock2d o = arc.gcOrthoBoundBlock();
    GcGePoint2d mn = o.minPoint(), mx = o.maxPoint();
    // The arc points closest to the four sides of the library's box, so the box touches the arc.
    GcGeLine2d sides[] = {GcGeLine2d(mn, GcGeVector2d(1, 0)), GcGeLine2d(mn, GcGeVector2d(0, 1)),
                          GcGeLine2d(mx, GcGeVector2d(1, 0)), GcGeLine2d(mx, GcGeVector2d(0, 1))};
    // Without `extend` the point found for the first side replaces the old box; the other three
    // then enlarge it.
    bool first = true;
    for (auto& s : sides) {
        // The arc point nearest a side is the one with the extreme coordinate across it.
        GcGePoint2dArray pts;
        GcGeDoubleArray params;
        arc.getSamplePoints(257, pts, params);
        GcGeVector2d n = s.direction().perpVector();
        int best = 0;
        for (int i = 1; i < pts.length(); ++i)
            if (std::fabs((pts[i] - s.pointOnLine()).dotProduct(n)) <
                std::fabs((pts[best] - s.pointOnLine()).dotProduct(n)))
                best = i;
        // Refine on the tangent condition P'(t) . n = 0 by bisection around the best sample.
        double lo = params[std::max(0, best - 1)], hi = params[std::min(pts.length() - 1, best + 1)];
        auto g = [&](double t) { return std::fabs((arc.evalPoint(t) - s.pointOnLine()).dotProduct(n)); };
        // Each step drops a third of the interval, on the side where the distance is larger. After
        // 100 steps a factor of about 2.5e-18 is left, below double precision. The interval spans
        // the neighbours of the best sample, cut off at the ends of the arc.
        for (int it = 0; it < 100; ++it) {
            double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (g(a) < g(b))
                hi = b;
            else
                lo = a;
        }
        GcGePoint2d p = arc.evalPoint((lo + hi) / 2);
        if (first && !extend)
            box.set(p, p);
        else
            box.extend(p);
        first = false;
    }
    return true;
}

// False only for a composite without pieces; the box is then untouched and boundBlockOfCurve falls
// back on the library's box. Nested composites are handled by the two functions calling each
// other.
bool boundBlockOfComposite(const GcGeCompositeCurve2d& c, GcGeBoundBlock2d& box, bool extend) {
    if (c.numCurves() == 0)
        return false;
    // Only the first piece may reset the box, and only if the caller asked for that; otherwise
    // each piece would wipe out the ones before it.
    for (int i = 0; i < c.numCurves(); ++i)
        boundBlockOfCurve(*c.curveAt(i), box, extend || i > 0);
    return true;
}

bool boundBlockOfCurve(const GcGeCurve2d& c, GcGeBoundBlock2d& box, bool extend) {
    switch (c.gcType()) {
    case GcGe::kCircArc2d:
        return boundBlockOfArc(static_cast<const GcGeCircArc2d&>(c), box, extend);
    case GcGe::kEllipArc2d:
        return boundBlockOfEllipse(static_cast<const GcGeEllipArc2d&>(c), box, extend);
    case GcGe::kLineSeg2d:
        boundBlockOfLineSeg(static_cast<const GcGeLineSeg2d&>(c), box, extend);
        return true;
    case GcGe::kCompositeCrv2d:
        if (boundBlockOfComposite(static_cast<const GcGeCompositeCurve2d&>(c), box, extend))
            return true;
        break;
    default:
        break;
    }
    GcGeBoundBlock2d o = c.gcOrthoBoundBlock();
    setOrExtend(box, extend, o.minPoint(), o.maxPoint());
    return true;
}

// The first curve sets the box and the others enlarge it. An empty array leaves the box as it was
// and still returns true. Entries must not be null.
bool boundBlockOfCurves(const GcGeVoidPointerArray& curves, GcGeBoundBlock2d& box) {
    for (int i = 0; i < curves.length(); ++i)
        boundBlockOfCurve(*static_cast<const GcGeCurve2d*>(curves[i]), box, i > 0);
    return true;
}

bool explodeCurve(const GcGeCurve2d& curve, GcGeVoidPointerArray& pieces, GcGeIntArray& owned) {
    if (curve.gcType() != GcGe::kCompositeCrv2d)
        return curve.explode(pieces, owned);
    // Entries the caller already had in `pieces` stay as they are.
    int from = pieces.length();
    static_cast<const GcGeCompositeCurve2d&>(curve).explode(pieces, owned);
    // The index moves on only when an entry cannot be exploded, so pieces just put in its place
    // are examined too. A segment followed by a composite of two segments takes one replacement at
    // index 1 and ends with three entries.
    for (int i = from; i < pieces.length();)
        if (!explodeCurveAt(i, pieces, owned))
            ++i;
    return true;
}

bool explodeCurveAt(int index, GcGeVoidPointerArray& pieces, GcGeIntArray& owned) {
    auto* c = static_cast<GcGeCurve2d*>(pieces[index]);
    GcGeVoidPointerArray sub;
    GcGeIntArray subOwned;
    if (!c->explode(sub, subOwned))
        return false;
    if (owned[index])
        delete c;
    // The two arrays must change in step, or the flags would describe the wrong curves. Inserting
    // at the same index keeps the order along the curve.
    pieces.removeAt(index);
    owned.removeAt(index);
    for (int k = 0; k < sub.length(); ++k) {
        pieces.insertAt(index + k, sub[k]);
        owned.insertAt(index + k, subOwned[k]);
    }
    return true;
}

void explodeCurves(GcGeVoidPointerArray& curves) {
    GcGeVoidPointerArray collected;
    for (int i = 0; i < curves.length(); ++i) {
        auto* c = static_cast<GcGeCurve2d*>(curves[i]);
        // Null entries are dropped from the result.
        if (!c)
            continue;
        GcGeVoidPointerArray pieces;
        GcGeIntArray owned;
        if (explodeCurve(*c, pieces, owned)) {
            // Must come before the originals are deleted below, since borrowed pieces still belong
            // to them.
            ownCurves(pieces, owned);
            collected.append(pieces);
        } else {
            // A copy, because the original is deleted with the rest of the array.
            collected.append(c->gcCopy());
        }
    }
    deleteCurves(curves);
    curves = collected;
}

// The result is a new heap curve that the caller must delete.
GcGeCurve2d* copyCurve(const GcGeCurve2d& c) {
    switch (c.gcType()) {
    case GcGe::kCircArc2d:
        return new GcGeCircArc2d(static_cast<const GcGeCircArc2d&>(c));
    case GcGe::kEllipArc2d:
        return new GcGeEllipArc2d(static_cast<const GcGeEllipArc2d&>(c));
    case GcGe::kLineSeg2d:
        return new GcGeLineSeg2d(static_cast<const GcGeLineSeg2d&>(c));
    case GcGe::kCompositeCrv2d:
        return new GcGeCompositeCurve2d(static_cast<const GcGeCompositeCurve2d&>(c));
    default:
        return c.gcCopy();
    }
}

void deleteCurves(GcGeVoidPointerArray& curves) {
    for (int i = 0; i < curves.length(); ++i)
        delete static_cast<GcGeCurve2d*>(curves[i]);
    // Emptying the array keeps the deleted pointers from being used again and lets the caller
    // refill it.
    curves.setLogicalLength(0);
}

void deleteOwnedCurves(GcGeVoidPointerArray& curves, GcGeIntArray& owned) {
    // An entry with no flag counts as borrowed and is not deleted.
    for (int i = 0; i < curves.length(); ++i)
        if (i < owned.length() && owned[i])
            delete static_cast<GcGeCurve2d*>(curves[i]);
    curves.setLogicalLength(0);
    owned.setLogicalLength(0);
}

// Borrowed curves are replaced by copies and the old pointer is not deleted, as it belongs to its
// composite. There must be a flag for every curve.
void ownCurves(GcGeVoidPointerArray& curves, GcGeIntArray& owned) {
    for (int i = 0; i < curves.length(); ++i)
        if (!owned[i]) {
            curves[i] = copyCurve(*static_cast<GcGeCurve2d*>(curves[i]));
            owned[i] = 1;
        }
}

std::string expandTextCodes(std::string_view text) {
    static const struct {
        const char* code;
        char replacement;
    } table[] = {{"%%d", static_cast<char>(0xB0)}, {"%%p", static_cast<char>(0xB1)}, {"%%c", 'O'}};
    std::string out;
    // Enough for any input, since a code of three characters shrinks to one.
    out.reserve(text.size());
    // Code page 1250 is a single-byte code page: no lead and trail bytes to keep together.
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        bool replaced = false;
        // Codes are sought at every position: in "%%%d" the first percent sign is copied and the
        // rest becomes the degree sign. Near the end substr returns fewer than three characters,
        // which match nothing.
        if (b == '%')
            for (auto& t : table)
                if (text.substr(i, 3) == t.code) {
                    out.push_back(t.replacement);
                    i += 3;
                    replaced = true;
                    break;
                }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

// Appends borrowed pointers in order along the curve, so the curve must outlive the list. Unlike
// explodeCurve it copies nothing, and a simple curve yields itself.
void simplePiecesOf(const GcGeCurve2d& curve, PieceList& out) {
    if (curve.gcType() != GcGe::kCompositeCrv2d) {
        out.push_back(&curve);
        return;
    }
    auto& comp = static_cast<const GcGeCompositeCurve2d&>(curve);
    const int n = comp.numCurves();
    out.reserve(out.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const GcGeCurve2d* c = comp.curveAt(i);
        if (c->gcType() == GcGe::kCompositeCrv2d)
            simplePiecesOf(*c, out);
        else
            out.push_back(c);
    }
}

double signedArea(const GcGeCurve2d& closedCurve) {
    PieceList pieces;
    simplePiecesOf(closedCurve, pieces);
    return signedAreaOf(pieces);
}

// One sum runs over all pieces, because the area is right only if every piece is measured from the
// same origin and together they form closed loops.
double signedAreaOf(const PieceList& pieces) {
    AreaSum sum;
    for (const GcGeCurve2d* p : pieces)
        sum.add(*p);
    return sum.value();
}

// Adds the integral of (P - origin_) x P', twice the signed area swept from the origin: 18 * pi
// for a full counter-clockwise circle of radius 3.
void AreaSum::addCurved(const GcGeCurve2d& p) {
    // Gauss-Legendre on stretches of at most pi/8 of an arc's parameter
    // integrates a conic's terms to rounding error.
    static const double node[5] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                   0.9061798459386640};
    // The weights add up to 2, the length of the interval from -1 to 1 that the nodes refer to;
    // the factor h / 2 below scales both to a stretch of length h.
    static const double weight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                     0.2369268850561891, 0.2369268850561891};
    GcGeInterval iv;
    p.getInterval(iv);
    // An unbounded curve encloses nothing and is passed over.
    if (!iv.isBounded())
        return;
    // The origin is set once and then kept for the pieces that follow. Being a point of the curve,
    // it makes large coordinates cancel before they are multiplied.
    if (!have_) {
        origin_ = p.evalPoint(iv.lowerBound());
        have_ = true;
    }
    double lo = iv.lowerBound(), hi = iv.upperBound();
    // A full circle gets 2 * pi / (pi / 8) = 16 stretches. At least one is kept, so an empty
    // interval does not divide by zero.
    int parts = std::max(1, static_cast<int>(std::ceil((hi - lo) / (M_PI / 8))));
    double h = (hi - lo) / parts;
    for (int k = 0; k < parts; ++k) {
        double mid = lo + h * (k + 0.5);
        for (int g = 0; g < 5; ++g) {
            double t = mid + node[g] * h / 2;
            sum_ += weight[g] * h / 2 * (p.evalPoint(t) - origin_).crossProduct(p.firstDeriv(t));
        }
    }
}
