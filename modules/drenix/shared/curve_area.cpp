// The area of a closed curve picked by the user (the rain catchment area):
// arcs split at their extremes, every piece split at the x of all piece
// ends, then the strips between neighbouring stations summed level by level
// over a common baseline. Curved pieces add or take away the area between
// them and their chord, so arcs count exactly.
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace drenix {

namespace {

using Piece = std::unique_ptr<GcGeCurve2d>;
using Pieces = std::vector<Piece>;

GcGePoint2d startOf(const GcGeCurve2d& c) {
    GcGeInterval in;
    c.getInterval(in);
    return c.evalPoint(in.lowerBound());
}

GcGePoint2d endOf(const GcGeCurve2d& c) {
    GcGeInterval in;
    c.getInterval(in);
    return c.evalPoint(in.upperBound());
}

bool isArc(const GcGeCurve2d& c) {
    return c.gcType() == GcGe::kCircArc2d || c.gcType() == GcGe::kEllipArc2d;
}

// Sorted values merged within tol into the first of each run.
std::vector<double> merged(std::vector<double> values, double tol) {
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || v - out.back() > tol)
            out.push_back(v);
    return out;
}

// The index of the value within tol (binary search); -1 when none.
int indexWithin(const std::vector<double>& values, double v, double tol) {
    auto it = std::lower_bound(values.begin(), values.end(), v - tol);
    if (it == values.end() || std::fabs(*it - v) > tol)
        return -1;
    return static_cast<int>(it - values.begin());
}

std::vector<double> stationsOf(const Pieces& pieces, double tol) {
    std::vector<double> xs;
    for (const Piece& p : pieces)
        xs.push_back(startOf(*p).x), xs.push_back(endOf(*p).x);
    return merged(std::move(xs), tol);
}

// The arc's point farthest along `d` (its point nearest a guide line 2r out
// that way): the conic's extreme when it lies on the arc, else an end.
GcGePoint2d extremeAlong(const GcGeCurve2d& arc, const GcGeVector2d& d) {
    GcGePoint2d c;
    GcGeVector2d a, b;
    if (arc.gcType() == GcGe::kCircArc2d) {
        const auto& ca = static_cast<const GcGeCircArc2d&>(arc);
        c = ca.center(), a = ca.refVec() * ca.radius(), b = ca.perpVec() * ca.radius();
    } else {
        const auto& e = static_cast<const GcGeEllipArc2d&>(arc);
        c = e.center(), a = e.majorAxis() * e.majorRadius(), b = e.minorAxis() * e.minorRadius();
    }
    GcGeInterval in;
    arc.getInterval(in);
    double t = std::atan2(d.dotProduct(b), d.dotProduct(a));
    t = in.lowerBound() + std::fmod(std::fmod(t - in.lowerBound(), 2 * M_PI) + 2 * M_PI, 2 * M_PI);
    if (t <= in.upperBound())
        return arc.evalPoint(t);
    const GcGePoint2d s = startOf(arc), e = endOf(arc);
    return d.dotProduct(s - c) >= d.dotProduct(e - c) ? s : e;
}

// Replaces every arc by its pieces between its lowest, highest, leftmost and
// rightmost points, chained from the arc's start.
bool splitArcsAtExtremes(Pieces& pieces, double tol) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        const GcGeCurve2d& arc = *pieces[i];
        if (!isArc(arc))
            continue;
        const GcGePoint2d s = startOf(arc), e = endOf(arc);
        // A closed arc has no start to chain from.
        if (s.isEqualTo(e, GcGeTol()))
            return false;
        Pieces parts;
        parts.emplace_back(arc.gcCopy());
        for (const GcGeVector2d& d :
             {GcGeVector2d(0, -1), GcGeVector2d(0, 1), GcGeVector2d(-1, 0), GcGeVector2d(1, 0)}) {
            const GcGePoint2d p = extremeAlong(arc, d);
            if (p.distanceTo(s) <= tol || p.distanceTo(e) <= tol)
                continue;
            for (size_t k = 0; k < parts.size(); ++k) {
                GcGeCurve2d& part = *parts[k];
                if (p.distanceTo(startOf(part)) <= tol || p.distanceTo(endOf(part)) <= tol ||
                    part.distanceTo(p) > 1e3 * tol)
                    continue;
                GcGeCurve2d *first = nullptr, *second = nullptr;
                part.getSplitCurves(part.paramOf(p), first, second);
                if (first && second) {
                    parts[k].reset(first);
                    parts.emplace(parts.begin() + static_cast<long>(k) + 1, second);
                } else {
                    delete first;
                    delete second;
                }
                break;
            }
        }
        // In chain order from the arc's start.
        Pieces chain;
        GcGePoint2d at = s;
        while (!parts.empty()) {
            auto next = std::find_if(parts.begin(), parts.end(),
                                     [&](const Piece& p) { return startOf(*p).distanceTo(at) <= 1e3 * tol; });
            if (next == parts.end())
                return false;
            at = endOf(**next);
            chain.push_back(std::move(*next));
            parts.erase(next);
        }
        const size_t n = chain.size();
        pieces.erase(pieces.begin() + static_cast<long>(i));
        for (size_t k = 0; k < n; ++k)
            pieces.insert(pieces.begin() + static_cast<long>(i + k), std::move(chain[k]));
        i += n - 1;
    }
    return true;
}

// The parameter where the piece crosses the vertical line at x; false when it does not.
bool paramAtX(const GcGeCurve2d& piece, double x, double& t) {
    if (piece.isKindOf(GcGe::kLinearEnt2d)) {
        GcGePoint2d p;
        if (!static_cast<const GcGeLinearEnt2d&>(piece).intersectWith(
                GcGeLine2d(GcGePoint2d(x, 0), GcGeVector2d(0, 1)), p))
            return false;
        t = piece.paramOf(p);
        return true;
    }
    // Curved pieces run monotonically in x once arcs are split at their extremes.
    GcGeInterval in;
    piece.getInterval(in);
    double lo = in.lowerBound(), hi = in.upperBound();
    const bool rising = piece.evalPoint(hi).x >= piece.evalPoint(lo).x;
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
        const double mid = (lo + hi) / 2;
        ((piece.evalPoint(mid).x < x) == rising ? lo : hi) = mid;
    }
    t = (lo + hi) / 2;
    return true;
}

// Splits every piece at the stations strictly inside its x range, so that
// each piece runs from one station to the next or is vertical.
void splitAtStations(Pieces& pieces, double tol) {
    GcGeContext::gTol = GcGeTol();
    const std::vector<double> stations = stationsOf(pieces, tol);
    for (bool split = true; split;) {
        split = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (double x : stations) {
                const GcGePoint2d a = startOf(*pieces[i]), b = endOf(*pieces[i]);
                const bool endIsRight = a.x <= b.x;
                const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
                if (!(x > left + tol && x < right - tol))
                    continue;
                double t;
                if (!paramAtX(*pieces[i], x, t))
                    continue;
                GcGeCurve2d *first = nullptr, *second = nullptr;
                pieces[i]->getSplitCurves(t, first, second);
                if (!first || !second) {
                    delete first;
                    delete second;
                    continue;
                }
                // The half that holds the right end stays and meets the further stations.
                pieces[i].reset(endIsRight ? second : first);
                pieces.emplace_back(endIsRight ? first : second);
                split = true;
            }
        }
    }
}

bool sumStrips(const Pieces& pieces, double baseline, double tol, double& area) {
    const std::vector<double> stations = stationsOf(pieces, tol);
    std::vector<double> mids;
    for (const Piece& p : pieces)
        mids.push_back((startOf(*p).y + endOf(*p).y) / 2);
    const std::vector<double> levels = merged(std::move(mids), tol);
    struct Strip {
        int strip, level;
        double area;
    };
    std::vector<Strip> strips;
    for (const Piece& piece : pieces) {
        GcGePoint2d p = startOf(*piece), q = endOf(*piece);
        if (p.y > q.y)
            std::swap(p, q);
        const int n = indexWithin(stations, p.x, tol), k = indexWithin(stations, q.x, tol);
        const int level = indexWithin(levels, (p.y + q.y) / 2, tol);
        if (n < 0 || k < 0 || level < 0)
            return false;
        if (n == k)
            continue;
        double a = std::fabs(((p.y + q.y) / 2 - baseline) * (q.x - p.x));
        if (!piece->isKindOf(GcGe::kLinearEnt2d)) {
            GcGeInterval in;
            piece->getInterval(in);
            const GcGePoint2d m = piece->evalPoint((in.lowerBound() + in.upperBound()) / 2);
            if (p.distanceTo(q) >= 10 * tol || p.distanceTo(m) >= 10 * tol) {
                double segment = 0;
                if (!piece->area(in.lowerBound(), in.upperBound(), segment))
                    return false;
                const GcGeVector2d chord = q - p;
                const bool above =
                    (GcGeVector2d(0, 1).crossProduct(chord) < 0) == ((m - p).crossProduct(chord) < 0);
                a += above ? segment : -segment;
            }
        }
        if (std::abs(n - k) != 1)
            return false;
        strips.push_back({std::min(n, k), level, a});
    }
    std::sort(strips.begin(), strips.end(), [](const Strip& a, const Strip& b) {
        return a.strip != b.strip ? a.strip < b.strip : a.level < b.level;
    });
    double sum = 0, sign = 1;
    for (size_t i = 0; i < strips.size(); ++i) {
        sign = i == 0 || strips[i].strip != strips[i - 1].strip ? 1 : -sign;
        sum += sign * strips[i].area;
    }
    area = std::fabs(sum);
    return true;
}

} // namespace

bool closedCurveArea(const GcGeCurve2d& curve, double& area) {
    area = 0;
    const double tol = GcGeTol().equalPoint();
    if (!curve.isClosed(GcGeTol()))
        return false;
    Pieces pieces;
    GcGeVoidPointerArray parts;
    GcGeIntArray owned;
    if (curve.explode(parts, owned)) {
        for (int i = 0; i < parts.length(); ++i) {
            auto* part = static_cast<GcGeCurve2d*>(parts[i]);
            pieces.emplace_back(owned[i] ? part : part->gcCopy());
        }
    } else {
        pieces.emplace_back(curve.gcCopy());
    }
    double baseline = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        GcGePoint2d lo, hi;
        pieces[i]->gcOrthoBoundBlock().getMinMaxPoints(lo, hi);
        baseline = i == 0 ? lo.y : std::min(baseline, lo.y);
    }
    if (splitArcsAtExtremes(pieces, tol)) {
        splitAtStations(pieces, tol);
        if (sumStrips(pieces, baseline, tol, area))
            return true;
    }
    GcGeInterval in(1e-12);
    curve.getInterval(in);
    in.setTolerance(1e-12);
    if (curve.area(in.lowerBound(), in.upperBound(), area))
        return true;
    area = 0;
    return false;
}

double polygonArea(const GcGePoint2dArray& points) {
    const int n = points.length();
    if (n < 3)
        return 0;
    GcGeVoidPointerArray segments;
    for (int i = 0; i < n; ++i)
        segments.append(new GcGeLineSeg2d(points[i], points[(i + 1) % n]));
    GcGeCompositeCurve2d outline(segments);
    double area = 0;
    return closedCurveArea(outline, area) ? area : 0;
}

} // namespace drenix
