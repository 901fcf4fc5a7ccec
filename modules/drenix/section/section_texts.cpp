#include "modules/drenix/section/section_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace drenix {

namespace {

SectionTextLayout* openLayout = nullptr;

// Separating-axis test of two convex outlines (a two-point outline is a
// segment); touching counts as apart, so texts may sit edge to edge.
bool convexOverlap(const std::vector<GcGePoint2d>& a, const std::vector<GcGePoint2d>& b) {
    auto separated = [](const std::vector<GcGePoint2d>& edges, const std::vector<GcGePoint2d>& p,
                        const std::vector<GcGePoint2d>& q) {
        const size_t n = edges.size();
        for (size_t i = 0; i < n; ++i) {
            const GcGePoint2d& e0 = edges[i];
            const GcGePoint2d& e1 = edges[(i + 1) % n];
            const GcGeVector2d axis = (e1 - e0).perpVector();
            if (axis.length() < 1e-9)
                continue;
            double pMin = 1e300, pMax = -1e300, qMin = 1e300, qMax = -1e300;
            for (const GcGePoint2d& v : p) {
                const double t = axis.dotProduct(v - e0);
                pMin = std::min(pMin, t), pMax = std::max(pMax, t);
            }
            for (const GcGePoint2d& v : q) {
                const double t = axis.dotProduct(v - e0);
                qMin = std::min(qMin, t), qMax = std::max(qMax, t);
            }
            // A margin of a millionth of the axis' length: edges that only touch are apart.
            const double slack = 1e-6 * axis.length();
            if (pMax <= qMin + slack || qMax <= pMin + slack)
                return true;
        }
        return false;
    };
    return !separated(a, a, b) && !separated(b, a, b);
}

struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    explicit Bounds(const std::vector<GcGePoint2d>& pts) {
        for (const GcGePoint2d& p : pts)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    bool meets(const Bounds& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

} // namespace

SectionTextLayout::SectionTextLayout(const GcGeVector2d& stack) : stack_(stack.normal()), outer_(openLayout) {
    openLayout = this;
}

SectionTextLayout::~SectionTextLayout() {
    flush();
    openLayout = outer_;
}

SectionTextLayout* SectionTextLayout::current() {
    return openLayout;
}

void SectionTextLayout::addLine(const GcGePoint2d& p, const GcGePoint2d& q, double halfWidth) {
    if (halfWidth <= 0) {
        obstacles_.push_back({{p, q}});
        return;
    }
    GcGeVector2d along = q - p;
    if (along.length() < 1e-9)
        along = stack_;
    const GcGeVector2d n = along.normal().perpVector() * halfWidth;
    obstacles_.push_back({{p - n, q - n, q + n, p + n}});
}

void SectionTextLayout::addPolyline(const std::vector<GcGePoint2d>& points) {
    for (size_t i = 1; i < points.size(); ++i)
        addLine(points[i - 1], points[i]);
}

void SectionTextLayout::addCircle(const GcGePoint2d& centre, double radius) {
    // The circle's line as 24 chords: a text inside a bubble does not cross it.
    constexpr int pieces = 24;
    GcGePoint2d last = centre + GcGeVector2d(radius, 0);
    for (int i = 1; i <= pieces; ++i) {
        const double a = 2 * M_PI * i / pieces;
        const GcGePoint2d next = centre + GcGeVector2d(radius * std::cos(a), radius * std::sin(a));
        addLine(last, next);
        last = next;
    }
}

void SectionTextLayout::addText(Text t) {
    texts_.push_back(std::move(t));
}

std::vector<GcGePoint2d> SectionTextLayout::box(const Text& t, const GcGePoint2d& at) {
    const GcGeVector2d u(std::cos(t.angle), std::sin(t.angle));
    const GcGeVector2d v = u.perpVector();
    const double h = t.height;
    // A proportional font's letters are narrower than the height times the
    // width factor, all but the widest capitals; the margins take those.
    const double length = static_cast<double>(t.text.size()) * h * t.widthFactor;
    const double before = 0.05 * h, after = 0.05 * h, below = 0.34 * h, above = 1.02 * h;
    const GcGePoint2d s = at - u * before - v * below;
    const GcGeVector2d l = u * (length + before + after), up = v * (below + above);
    return {s, s + l, s + l + up, s + up};
}

std::vector<GcGePoint2d> SectionTextLayout::flush() {
    std::vector<GcGePoint2d> chosen;
    if (texts_.empty())
        return chosen;
    // The obstacles and the texts placed so far in square buckets a few text
    // heights wide, so that a candidate meets only its neighbours.
    double cell = 0;
    for (const Text& t : texts_)
        cell = std::max(cell, 4 * t.height);
    if (!(cell > 0))
        cell = 1;
    std::vector<std::vector<GcGePoint2d>> shapes;
    std::vector<Bounds> bounds;
    std::unordered_map<long long, std::vector<size_t>> buckets;
    auto cellOf = [&](double v) { return static_cast<long long>(std::floor(v / cell)); };
    auto key = [](long long i, long long j) { return i * 4000037LL + j; };
    auto add = [&](std::vector<GcGePoint2d> corners) {
        const Bounds b(corners);
        for (long long i = cellOf(b.x0); i <= cellOf(b.x1); ++i)
            for (long long j = cellOf(b.y0); j <= cellOf(b.y1); ++j)
                buckets[key(i, j)].push_back(shapes.size());
        shapes.push_back(std::move(corners));
        bounds.push_back(b);
    };
    auto isFree = [&](const std::vector<GcGePoint2d>& corners) {
        const Bounds b(corners);
        for (long long i = cellOf(b.x0); i <= cellOf(b.x1); ++i)
            for (long long j = cellOf(b.y0); j <= cellOf(b.y1); ++j) {
                const auto found = buckets.find(key(i, j));
                if (found == buckets.end())
                    continue;
                for (size_t n : found->second)
                    if (b.meets(bounds[n]) && convexOverlap(corners, shapes[n]))
                        return false;
            }
        return true;
    };
    for (const Shape& o : obstacles_)
        add(o.corners);

    // Offsets on a grid of half text heights, along and across the stack, nearest first.
    constexpr int along = 120;
    struct Offset {
        double cost;
        int k, j;
    };
    std::vector<Offset> offsets;
    for (int k = -along; k <= along; ++k)
        for (int j = -along; j <= along; ++j)
            offsets.push_back({std::hypot(k, j), k, j});
    std::stable_sort(offsets.begin(), offsets.end(),
                     [](const Offset& a, const Offset& b) { return a.cost < b.cost; });

    const GcGeVector2d across = stack_.perpVector();
    for (Text& t : texts_) {
        const std::vector<GcGePoint2d> own = box(t, t.at);
        // The other side: the box mirrored across the stack's line through the anchor.
        double lo = 1e300, hi = -1e300;
        for (const GcGePoint2d& c : own) {
            const double d = across.dotProduct(c - t.anchor);
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        const GcGePoint2d other = t.at + across * (-(lo + hi));
        const double step = 0.5 * t.height;
        // Across the stack no farther than the text's own breadth and a step or two.
        const int sideways = std::min(along, static_cast<int>(std::ceil((hi - lo) / step)) + 2);
        const double otherCost = step > 0 ? other.distanceTo(t.at) / step : 0;
        GcGePoint2d at = t.at;
        bool found = isFree(own);
        // Both places' offsets merged by cost, this side first on a tie.
        for (size_t a = 0, b = 0; !found && step > 0 && (a < offsets.size() || b < offsets.size());) {
            const bool mine =
                b >= offsets.size() || (a < offsets.size() && offsets[a].cost <= offsets[b].cost + otherCost);
            const Offset& o = mine ? offsets[a++] : offsets[b++];
            if (std::abs(o.j) > sideways)
                continue;
            const GcGePoint2d candidate =
                (mine ? t.at : other) + stack_ * (o.k * step) + across * (o.j * step);
            if (isFree(box(t, candidate)))
                at = candidate, found = true;
        }
        add(box(t, at));
        chosen.push_back(at);
        if (t.write)
            t.write(at);
    }
    texts_.clear();
    return chosen;
}

void noteSectionLine(const GcGePoint2d& p, const GcGePoint2d& q, double halfWidth) {
    if (openLayout)
        openLayout->addLine(p, q, halfWidth);
}

void noteSectionPolyline(const std::vector<GcGePoint2d>& points) {
    if (openLayout)
        openLayout->addPolyline(points);
}

void noteSectionCircle(const GcGePoint2d& centre, double radius) {
    if (openLayout)
        openLayout->addCircle(centre, radius);
}

void placeSectionText(SectionTextLayout::Text t) {
    if (openLayout)
        openLayout->addText(std::move(t));
    else if (t.write)
        t.write(t.at);
}

} // namespace drenix
