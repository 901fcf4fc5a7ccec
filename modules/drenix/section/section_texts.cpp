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

// The advance of each code page 1250 character from the blank on, in
// thousandths of the text height at width factor 1: DejaVu Sans as ezdxf
// measures it (a run of twenty of each character; the blank between two
// letters), the font every reader here draws the section's texts with; 0
// where the code page has no character.
constexpr int advances[224] = {
    436,  539,  624,  1144, 867,  1169, 1067, 370, 529, 529,  683,  1142, 429,  491,  428,  462,  868,  866,
    865,  867,  868,  866,  868,  866,  868,  867, 454, 454,  1142, 1142, 1142, 723,  1366, 973,  936,  954,
    1052, 862,  785,  1057, 1024, 398,  398,  901, 763, 1176, 1019, 1075, 824,  1075, 951,  866,  815,  998,
    937,  1353, 937,  838,  936,  528,  462,  529, 0,   686,  673,  834,  867,  750,  864,  840,  484,  864,
    863,  374,  374,  794,  374,  1330, 863,  835, 867, 864,  541,  711,  536,  863,  809,  1118, 809,  809,
    717,  864,  453,  864,  1142, 0,    868,  0,   430, 0,    704,  1363, 684,  684,  0,    1836, 866,  542,
    866,  815,  936,  936,  0,    430,  430,  704, 704, 798,  682,  1368, 0,    1356, 711,  543,  711,  536,
    717,  717,  0,    679,  679,  770,  869,  975, 453, 682,  678,  1362, 866,  832,  1142, 0,    1362, 936,
    679,  1142, 675,  390,  680,  871,  865,  428, 675, 837,  711,  834,  763,  683,  514,  717,  951,  973,
    973,  973,  973,  763,  954,  954,  954,  862, 862, 862,  862,  402,  404,  1052, 1058, 1019, 1019, 1075,
    1075, 1075, 1075, 1139, 951,  998,  998,  998, 998, 838,  838,  860,  543,  834,  834,  834,  834,  381,
    750,  750,  750,  840,  840,  840,  840,  383, 382, 877,  869,  863,  863,  835,  835,  835,  835,  1142,
    541,  863,  863,  863,  863,  809,  536,  672,
};

// The drawn length of a text: its advances, trailing blanks left out, the
// last character's bearing kept (within a tenth of the height).
double drawnLength(const std::string& text, double height, double widthFactor) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    double sum = 0;
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        sum += c >= 32 && advances[c - 32] > 0 ? advances[c - 32] : 870;
    }
    return sum / 1000 * height * widthFactor;
}

double pointSegment(const GcGePoint2d& p, const GcGePoint2d& a, const GcGePoint2d& b) {
    const GcGeVector2d ab = b - a;
    const double l2 = ab.dotProduct(ab);
    const double t = l2 > 0 ? std::clamp(ab.dotProduct(p - a) / l2, 0.0, 1.0) : 0.0;
    return p.distanceTo(a + ab * t);
}

// The distance between two convex outlines (two points for a segment); 0 when they meet.
double convexDistance(const std::vector<GcGePoint2d>& a, const std::vector<GcGePoint2d>& b) {
    if (a.empty() || b.empty())
        return 1e300;
    if (convexOverlap(a, b))
        return 0;
    // Apart, so the nearest points lie on the edges: the least of each vertex against the other's edges.
    double best = 1e300;
    auto edges = [&](const std::vector<GcGePoint2d>& from, const std::vector<GcGePoint2d>& to) {
        const size_t n = to.size();
        for (const GcGePoint2d& p : from)
            for (size_t i = 0; i < n; ++i)
                best = std::min(best, pointSegment(p, to[i], to[(i + 1) % n]));
    };
    edges(a, b);
    edges(b, a);
    return best;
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

int SectionTextLayout::addSymbol(const std::vector<GcGePoint2d>& corners) {
    obstacles_.push_back({corners});
    symbols_.push_back(corners);
    return static_cast<int>(symbols_.size()) - 1;
}

void SectionTextLayout::addText(Text t) {
    texts_.push_back(std::move(t));
}

std::vector<GcGePoint2d> SectionTextLayout::box(const Text& t, const GcGePoint2d& at) {
    const GcGeVector2d u(std::cos(t.angle), std::sin(t.angle));
    const GcGeVector2d v = u.perpVector();
    const double h = t.height;
    // The drawn length and a little more: kerning and the last bearing are within a tenth of the height.
    const double length = 1.02 * drawnLength(t.text, h, t.widthFactor);
    const double before = 0.05 * h, after = 0.1 * h, below = 0.34 * h, above = 1.02 * h;
    const GcGePoint2d s = at - u * before - v * below;
    const GcGeVector2d l = u * (length + before + after), up = v * (below + above);
    return {s, s + l, s + l + up, s + up};
}

std::vector<GcGePoint2d> SectionTextLayout::core(const Text& t, const GcGePoint2d& at) {
    const GcGeVector2d u(std::cos(t.angle), std::sin(t.angle));
    const GcGeVector2d v = u.perpVector();
    const double length = std::max(0.0, drawnLength(t.text, t.height, t.widthFactor) - 0.3 * t.height);
    const GcGeVector2d l = u * length, up = v * (t.height / 2);
    return {at, at + l, at + l + up, at + up};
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
    // The least distance from a placed text to what it names.
    auto ownerDistance = [&](const Text& t, const std::vector<GcGePoint2d>& inner) {
        double best = t.symbol >= 0 ? convexDistance(inner, symbols_[static_cast<size_t>(t.symbol)]) : 1e300;
        for (const auto& o : t.owner)
            best = std::min(best, convexDistance(inner, o));
        return best;
    };
    // Whether a place keeps the text beside what it names: the whole box in
    // the storey; the core, which the drawn text surely covers, within reach
    // of the owner; nearer its own symbol than any other, however long the
    // drawn text turns out (its core to its own, its box to the others).
    auto beside = [&](const Text& t, const GcGePoint2d& at) {
        if (t.low < t.high)
            for (const GcGePoint2d& c : box(t, at)) {
                const double level = stack_.dotProduct(c.asVector());
                if (level < t.low || level > t.high)
                    return false;
            }
        if (t.reach > 0 && !t.owner.empty() && ownerDistance(t, core(t, at)) > t.reach)
            return false;
        if (t.symbol >= 0) {
            const double own = convexDistance(core(t, at), symbols_[static_cast<size_t>(t.symbol)]);
            const std::vector<GcGePoint2d> outer = box(t, at);
            const Bounds b(outer);
            for (size_t k = 0; k < symbols_.size(); ++k) {
                if (static_cast<int>(k) == t.symbol)
                    continue;
                const Bounds o(symbols_[k]);
                // Farther than `own` along either axis: cannot be nearer.
                if (o.x0 - b.x1 > own || b.x0 - o.x1 > own || o.y0 - b.y1 > own || b.y0 - o.y1 > own)
                    continue;
                if (convexDistance(outer, symbols_[k]) <= own)
                    return false;
            }
        }
        return true;
    };
    for (Text& t : texts_) {
        const bool named = t.symbol >= 0 || !t.owner.empty() || t.low < t.high;
        const std::vector<GcGePoint2d> own = box(t, t.at);
        // The other side: the box mirrored across the stack's line through the anchor.
        double lo = 1e300, hi = -1e300;
        for (const GcGePoint2d& c : own) {
            const double d = across.dotProduct(c - t.anchor);
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        const GcGePoint2d other = t.at + across * (-(lo + hi));
        const double step = 0.5 * t.height;
        // Across the stack no farther than the text's own breadth and a step
        // or two, unless what it names keeps it near.
        const int sideways =
            named ? along : std::min(along, static_cast<int>(std::ceil((hi - lo) / step)) + 2);
        const double otherCost = step > 0 ? other.distanceTo(t.at) / step : 0;
        GcGePoint2d at = t.at;
        bool found = isFree(own) && (!named || beside(t, t.at));
        // Where nothing beside the owner is free: the free place nearest it.
        bool fallback = false;
        GcGePoint2d nearest = t.at;
        double nearestDistance = 1e300;
        if (named && !found && isFree(own))
            fallback = true, nearestDistance = ownerDistance(t, core(t, t.at));
        // Both places' offsets merged by cost, this side first on a tie.
        for (size_t a = 0, b = 0; !found && step > 0 && (a < offsets.size() || b < offsets.size());) {
            const bool mine =
                b >= offsets.size() || (a < offsets.size() && offsets[a].cost <= offsets[b].cost + otherCost);
            const Offset& o = mine ? offsets[a++] : offsets[b++];
            if (std::abs(o.j) > sideways)
                continue;
            const GcGePoint2d candidate =
                (mine ? t.at : other) + stack_ * (o.k * step) + across * (o.j * step);
            if (!isFree(box(t, candidate)))
                continue;
            if (!named || beside(t, candidate)) {
                at = candidate, found = true;
                break;
            }
            if (const double d = ownerDistance(t, core(t, candidate)); d < nearestDistance)
                nearest = candidate, nearestDistance = d, fallback = true;
        }
        if (!found && fallback)
            at = nearest;
        if (named && !found)
            ++misplaced_;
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

int noteSectionSymbol(const std::vector<GcGePoint2d>& corners) {
    return openLayout ? openLayout->addSymbol(corners) : -1;
}

void placeSectionText(SectionTextLayout::Text t) {
    if (openLayout)
        openLayout->addText(std::move(t));
    else if (t.write)
        t.write(t.at);
}

} // namespace drenix
