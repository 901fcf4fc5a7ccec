// Where the riser section's texts go (the rules are section_texts.h's). In
// this order:
//   1. the geometry a place is judged by: convex outlines that overlap or
//      not and their distance, and a text's drawn length from the font's
//      advances (a box only as long as the reader's font draws it);
//   2. the layout the writers fill while a section is drawn: its obstacles,
//      symbols and texts, and a text's box and core;
//   3. the search: a grid of the shapes so a question meets only those about
//      it, the offsets tried nearest first, and TextPlacer, whose places are
//      tried in turn for each text (beside what it names, away from the
//      stack, tied by a straight leader, by a bent one, past what the storey
//      draws, the nearest free place);
//   4. bestPlaces: passes over the texts in several orders, the one a reader
//      would hold least against kept;
//   5. flush, which runs that and writes each text and leader where it went,
//      and the note* functions the drawing code calls.
// Why passes in several orders: one text's place takes room another needed,
// and no single order suits every section, so the orders are compared by
// what a reader would hold against them (texts off what they name, then
// leaders across a body). The search is bounded by each text's reach so the
// texts cost about as much as the lines.

#include "modules/drenix/section/section_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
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
            const double length = std::sqrt(axis.dotProduct(axis));
            if (length < 1e-9)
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
            const double slack = 1e-6 * length;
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

// The point of the segment ab nearest p.
GcGePoint2d nearestOnSegment(const GcGePoint2d& p, const GcGePoint2d& a, const GcGePoint2d& b) {
    const GcGeVector2d ab = b - a;
    const double l2 = ab.dotProduct(ab);
    return a + ab * (l2 > 0 ? std::clamp(ab.dotProduct(p - a) / l2, 0.0, 1.0) : 0.0);
}

// The square of the distance from p to the segment ab.
double pointSegment2(const GcGePoint2d& p, const GcGePoint2d& a, const GcGePoint2d& b) {
    const GcGeVector2d d = p - nearestOnSegment(p, a, b);
    return d.dotProduct(d);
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
                best = std::min(best, pointSegment2(p, to[i], to[(i + 1) % n]));
    };
    edges(a, b);
    edges(b, a);
    return std::sqrt(best);
}

struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    Bounds() = default;
    explicit Bounds(const std::vector<GcGePoint2d>& pts) {
        for (const GcGePoint2d& p : pts)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    bool meets(const Bounds& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    GcGePoint2d centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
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
    if (std::abs(stack_.crossProduct(along.normal())) < 1e-6) {
        const double a = stack_.dotProduct(p.asVector()), b = stack_.dotProduct(q.asVector());
        uprights_.push_back({stack_.perpVector().dotProduct(p.asVector()), std::min(a, b), std::max(a, b)});
    }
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

namespace {

// Convex shapes in square buckets a few text heights wide, so that a query
// meets only the shapes about it; each shape carries a tag.
class ShapeGrid {
  public:
    explicit ShapeGrid(double cell) : cell_(cell) {}
    void clear() {
        shapes_.clear();
        buckets_.clear();
    }
    void add(std::vector<GcGePoint2d> corners, int tag) {
        const Bounds b(corners);
        for (long long i = cellOf(b.x0); i <= cellOf(b.x1); ++i)
            for (long long j = cellOf(b.y0); j <= cellOf(b.y1); ++j)
                buckets_[key(i, j)].push_back(shapes_.size());
        shapes_.push_back({std::move(corners), b, tag});
    }
    // The bounds of every shape held.
    Bounds extent() const {
        Bounds all;
        for (const Entry& e : shapes_)
            all.x0 = std::min(all.x0, e.bounds.x0), all.y0 = std::min(all.y0, e.bounds.y0),
            all.x1 = std::max(all.x1, e.bounds.x1), all.y1 = std::max(all.y1, e.bounds.y1);
        return all;
    }
    // Whether `test` holds for some shape whose bounds meet `b`; a shape in
    // several buckets may be tested more than once.
    template <class Test> bool any(const Bounds& b, Test test) const {
        for (long long i = cellOf(b.x0); i <= cellOf(b.x1); ++i)
            for (long long j = cellOf(b.y0); j <= cellOf(b.y1); ++j) {
                const auto found = buckets_.find(key(i, j));
                if (found == buckets_.end())
                    continue;
                for (size_t n : found->second) {
                    const Entry& e = shapes_[n];
                    if (b.meets(e.bounds) && test(e.corners, e.tag))
                        return true;
                }
            }
        return false;
    }

  private:
    struct Entry {
        std::vector<GcGePoint2d> corners;
        Bounds bounds;
        int tag;
    };
    long long cellOf(double v) const { return static_cast<long long>(std::floor(v / cell_)); }

  public:
    double cell() const { return cell_; }

  private:
    static long long key(long long i, long long j) { return i * 4000037LL + j; }
    double cell_;
    std::vector<Entry> shapes_;
    std::unordered_map<long long, std::vector<size_t>> buckets_;
};

// Shape tags: a drawn line, body or symbol, a placed text, a leader, the
// room about a leader's start; in the symbols' grid a symbol's tag is its
// number.
constexpr int tagLine = -1, tagLeader = -3;
// A placed text n: tagged textTag - n.
constexpr int textTag = -1000000;
// The room about the start of text n's leader: tagged leaderStartTag - n.
constexpr int leaderStartTag = -100;

// The room about a leader's start that no other text of the same words may
// come near: a reader takes a leader that starts within half a text height
// of a text for that text's, and then ties it to the other fixture of the
// name.
std::vector<GcGePoint2d> leaderStart(const GcGePoint2d& from, double height) {
    // An octagon about the circle of a little over half the height.
    const double r = 0.51 * height / std::cos(M_PI / 8);
    std::vector<GcGePoint2d> octagon;
    for (int i = 0; i < 8; ++i)
        octagon.push_back(from + GcGeVector2d(r * std::cos(M_PI / 8 + i * M_PI / 4),
                                              r * std::sin(M_PI / 8 + i * M_PI / 4)));
    return octagon;
}

// Offsets on a grid of steps, along and across the stack, nearest first; the
// same for every section, so made once.
struct Offset {
    double cost;
    int k, j;
};
constexpr int offsetRange = 120;
// How far (in steps) a title may stand from its symbol when a leader ties it there.
constexpr int leaderRange = 40;
// How far (in steps) a title may stand from its symbol when a leader with a bend ties it there.
constexpr int bentRange = 80;
// How far (in steps) about its writer's level a title looks for a place beside its symbol running away from
// the stack.
constexpr int awayBesideRange = 8;
// How much farther (in steps) a leader clear of the parts' bodies may take its text than one across them.
constexpr int spareRange = 4;
const std::vector<Offset>& sortedOffsets() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> o;
        for (int k = -offsetRange; k <= offsetRange; ++k)
            for (int j = -offsetRange; j <= offsetRange; ++j)
                o.push_back({std::hypot(k, j), k, j});
        std::stable_sort(o.begin(), o.end(),
                         [](const Offset& a, const Offset& b) { return a.cost < b.cost; });
        return o;
    }();
    return offsets;
}

// Offsets of a title's place away from the stack: levels within a leader's
// range, a step or a few past its symbol's near edge (one step first: the
// leader then drops onto the symbol, not along its edge).
const std::vector<Offset>& awayOffsets() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> o;
        for (int k = -leaderRange; k <= leaderRange; ++k)
            for (int j = 0; j <= 4; ++j)
                o.push_back({std::hypot(k, j - 1), k, j});
        std::stable_sort(o.begin(), o.end(),
                         [](const Offset& a, const Offset& b) { return a.cost < b.cost; });
        return o;
    }();
    return offsets;
}

// Offsets of a title's place beside its symbol, about its writer's level:
// the levels nearest that first, on each the place farthest from the stack
// first, from a few steps past the symbol's near edge back towards the
// stack (as far as a title's length, cut by the caller).
const std::vector<Offset>& awayBesideOffsets() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> o;
        for (int k = 0; k <= awayBesideRange; ++k)
            for (const int level : {k, -k}) {
                for (int j = 4; j >= -offsetRange; --j)
                    o.push_back({0, level, j});
                if (k == 0)
                    break;
            }
        return o;
    }();
    return offsets;
}

// How far points reach along an axis.
struct Span {
    double lo = 1e300, hi = -1e300;
    double mid() const { return (lo + hi) / 2; }
};
Span span(const std::vector<GcGePoint2d>& pts, const GcGeVector2d& axis) {
    Span r;
    for (const GcGePoint2d& c : pts)
        r.lo = std::min(r.lo, axis.dotProduct(c.asVector())),
        r.hi = std::max(r.hi, axis.dotProduct(c.asVector()));
    return r;
}

// The point of an outline nearest p.
GcGePoint2d nearestOnOutline(const GcGePoint2d& p, const std::vector<GcGePoint2d>& outline) {
    GcGePoint2d best = p;
    double least = 1e300;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const GcGePoint2d q = nearestOnSegment(p, outline[i], outline[(i + 1) % n]);
        if (const double d = (p - q).dotProduct(p - q); d < least)
            least = d, best = q;
    }
    return best;
}

// The nearest points of two convex outlines that do not meet: `from` on a, `to` on b.
void nearestPoints(const std::vector<GcGePoint2d>& a, const std::vector<GcGePoint2d>& b, GcGePoint2d& from,
                   GcGePoint2d& to) {
    double best = 1e300;
    auto scan = [&](const std::vector<GcGePoint2d>& vertices, const std::vector<GcGePoint2d>& edges,
                    bool flip) {
        const size_t n = edges.size();
        for (const GcGePoint2d& p : vertices)
            for (size_t i = 0; i < n; ++i) {
                const GcGePoint2d q = nearestOnSegment(p, edges[i], edges[(i + 1) % n]);
                if (const double d = (p - q).dotProduct(p - q); d < best) {
                    best = d;
                    from = flip ? q : p, to = flip ? p : q;
                }
            }
    };
    scan(a, b, false);
    scan(b, a, true);
}

using Text = SectionTextLayout::Text;

// Where a text goes, and the leader that ties it to its symbol; `across`:
// the leader crosses a part's body (the stack's among them).
struct Place {
    GcGePoint2d at, from, to, elbow;
    bool tied = false, across = false, bent = false;
};

// The places of one pass over the texts, and what a reader would hold
// against them: texts off what they name, leaders across a body, leaders.
struct Outcome {
    std::vector<Place> places;
    // The texts that found no free place beside what they name, in order.
    std::vector<size_t> needy;
    // The texts placed off what they name, in order.
    std::vector<size_t> lost;
    int misplaced = 0, across = 0, tied = 0, bent = 0;
    // Given up part way: not to be compared.
    bool abandoned = false;
    bool betterThan(const Outcome& o) const {
        if (abandoned || o.abandoned)
            return !abandoned && o.abandoned;
        if (misplaced != o.misplaced)
            return misplaced < o.misplaced;
        if (across != o.across)
            return across < o.across;
        if (bent != o.bent)
            return bent < o.bent;
        return tied < o.tied;
    }
};

// Which side of the stack a title's symbol lies on (+1 along the across
// direction, -1 against it, 0: no stack beside it) and how far from it.
struct Side {
    int side = 0;
    double off = 0, stack = 0; // the distance from the stack's axis; that axis across the stack
    // The axis across the stack of the next body along the stack beyond the symbol on its side; none: 1e300
    // times the side.
    double limit = 0;
};

// What a text's search needs: its box and core at its writer's place (a
// candidate's are those moved), the other side, what it names as one box,
// the place that centres the text's box on that, and how far to look.
struct Search {
    bool named, owned, mirrored;
    std::vector<GcGePoint2d> box, core;
    Bounds coreBounds, ownerBounds;
    Bounds reachable;       // none: no reach
    double boxLow, boxHigh; // the box's levels along the stack
    GcGePoint2d other, centred;
    double step, otherCost;
    int radius, sideways;
};

// One layout's texts placed one after another among what is drawn: each
// pass starts from the drawn shapes alone and adds every text (and leader)
// it places, so that passes in other orders can be compared.
class TextPlacer {
  public:
    TextPlacer(const GcGeVector2d& stack, const std::vector<Text>& texts,
               const std::vector<std::vector<GcGePoint2d>>& symbols, const ShapeGrid& drawn,
               const ShapeGrid& symbolGrid, std::vector<Side> sides)
        : stack_(stack), across_(stack.perpVector()), texts_(texts), symbols_(symbols), drawn_(drawn),
          symbolGrid_(symbolGrid), placed_(drawn.cell()), offsets_(sortedOffsets()),
          sides_(std::move(sides)) {}

    // Places the texts in `order`; with `later`, those that find no free
    // place beside what they name only after all the others, so that a
    // leader takes what is left. Gives up (as `abandoned`) once more than
    // `bar` texts are off what they name: such a pass is never the better.
    // With `away`, a title beside a stack takes a place away from it
    // (`awayPlace`) before any beside its symbol.
    Outcome run(const std::vector<size_t>& order, bool later, int bar = -1, bool away = false);
    // The texts as given, those that name no symbol beside a stack first,
    // then the titles by their distance from their stack, farthest first.
    std::vector<size_t> awayOrder() const;
    const Side& side(size_t n) const { return sides_[n]; }

  private:
    Search prepare(const Text& t) const;
    void bound(const Text& t, Search& q) const;
    bool isFree(const std::vector<GcGePoint2d>& corners);
    const std::vector<GcGePoint2d>& moved(int buffer, const std::vector<GcGePoint2d>& corners,
                                          const GcGeVector2d& by);
    bool inStorey(const Text& t, const Search& q, double along) const;
    double ownerDistance(const Text& t, const std::vector<GcGePoint2d>& inner) const;
    bool beside(const Text& t, const Search& q, const GcGeVector2d& by);
    bool leaderClear(const Text& t, const std::vector<GcGePoint2d>& outer, bool strict, GcGePoint2d& from,
                     GcGePoint2d& to);
    bool segmentClear(const Text& t, const std::vector<GcGePoint2d>& outer, bool strict, const GcGePoint2d& a,
                      const GcGePoint2d& b);
    bool bentClear(const Text& t, const std::vector<GcGePoint2d>& outer, Place& p);
    bool besidePlace(const Text& t, const Search& q, GcGePoint2d& at);
    bool leaderPlace(const Text& t, const Search& q, Place& p);
    bool awayPlace(const Text& t, const Search& q, Place& p);
    bool columnPlace(const Text& t, const Search& q, Place& p);
    double farEdge(const Text& t, const Side& side);
    bool awayFrom(const Text& t, const Search& q, GcGeVector2d& away) const;
    GcGeVector2d awayShift(const Text& t, const Search& q, const GcGeVector2d& away) const;
    void nearestFreePlace(const Text& t, const Search& q, Place& p);
    void settle(size_t n, const Place& p, Outcome& out);
    void forgetBlockers() {
        blockers_.clear(); // they point into the shapes, which grow
        leaderBlocker_ = {nullptr, false};
    }

    GcGeVector2d stack_, across_;
    const std::vector<Text>& texts_;
    const std::vector<std::vector<GcGePoint2d>>& symbols_;
    const ShapeGrid& drawn_;
    const ShapeGrid& symbolGrid_;
    // The texts and leaders placed so far in this pass (a pass starts from the drawn shapes without
    // copying them).
    ShapeGrid placed_;
    // Whether `test` holds for a drawn shape or one placed in this pass whose bounds meet `b`.
    template <class Test> bool anyShape(const Bounds& b, Test test) const {
        return drawn_.any(b, test) || placed_.any(b, test);
    }
    const std::vector<Offset>& offsets_;
    // Each text's side of the stack.
    std::vector<Side> sides_;
    // No leader across a body, even where no other ties the title (the pass away from the stacks).
    bool strictOnly_ = false;
    // A leader crosses no drawn line at all, a pipe's or a floor's (those from past everything drawn).
    bool noLines_ = false;
    // The far edge of what each storey draws on each side of a stack (`farEdge`), by the storey's levels,
    // the side, the stack's axis and the next one's.
    std::map<std::array<double, 5>, double> edges_;
    Bounds drawnExtent_;
    bool extentKnown_ = false;

  public:
    // Whether a title may take a leader with a bend where no straight one ties it.
    bool bends = true;
    // The titles (by their number; none: empty) that take a place past everything their storey draws
    // (`columnPlace`) before any other.
    std::vector<char> columnFirst;

  private:
    // The last shapes that barred a place: the next candidates, about the
    // same place, are most often barred by one of them.
    std::vector<const std::vector<GcGePoint2d>*> blockers_;
    // The last shape that barred a leader, and whether it bars a leader that may cross bodies too.
    std::pair<const std::vector<GcGePoint2d>*, bool> leaderBlocker_{nullptr, false};
    // The words of the text being placed.
    const std::string* placing_ = nullptr;
    // Outlines moved to a candidate place (the last for a leader): the
    // candidates are many, their outlines short-lived.
    std::vector<GcGePoint2d> buffers_[4];
};

bool TextPlacer::isFree(const std::vector<GcGePoint2d>& corners) {
    const Bounds b(corners);
    for (const std::vector<GcGePoint2d>* c : blockers_)
        if (b.meets(Bounds(*c)) && convexOverlap(corners, *c))
            return false;
    const std::vector<GcGePoint2d>* hit = nullptr;
    anyShape(b, [&](const std::vector<GcGePoint2d>& c, int tag) {
        if (tag <= leaderStartTag && tag > textTag &&
            (!placing_ || texts_[static_cast<size_t>(leaderStartTag - tag)].text != *placing_))
            return false;
        return convexOverlap(corners, c) ? (hit = &c, true) : false;
    });
    if (!hit)
        return true;
    if (blockers_.size() == 4)
        blockers_.erase(blockers_.begin());
    blockers_.push_back(hit);
    return false;
}

const std::vector<GcGePoint2d>& TextPlacer::moved(int buffer, const std::vector<GcGePoint2d>& corners,
                                                  const GcGeVector2d& by) {
    std::vector<GcGePoint2d>& out = buffers_[buffer];
    out.clear();
    for (const GcGePoint2d& c : corners)
        out.push_back(c + by);
    return out;
}

// The least distance from a placed text to what it names.
double TextPlacer::ownerDistance(const Text& t, const std::vector<GcGePoint2d>& inner) const {
    double best = t.symbol >= 0 ? convexDistance(inner, symbols_[static_cast<size_t>(t.symbol)]) : 1e300;
    for (const auto& o : t.owner)
        best = std::min(best, convexDistance(inner, o));
    return best;
}

Search TextPlacer::prepare(const Text& t) const {
    Search q;
    q.named = t.symbol >= 0 || !t.owner.empty() || t.low < t.high;
    q.owned = t.symbol >= 0 || !t.owner.empty();
    q.box = SectionTextLayout::box(t, t.at);
    q.core = SectionTextLayout::core(t, t.at);
    q.coreBounds = Bounds(q.core);
    q.boxLow = 1e300, q.boxHigh = -1e300;
    for (const GcGePoint2d& c : q.box) {
        const double level = stack_.dotProduct(c.asVector());
        q.boxLow = std::min(q.boxLow, level), q.boxHigh = std::max(q.boxHigh, level);
    }
    q.step = 0.5 * t.height;
    // The other side: the box mirrored across the stack's line through the anchor.
    double lo = 1e300, hi = -1e300;
    for (const GcGePoint2d& c : q.box) {
        const double d = across_.dotProduct(c - t.anchor);
        lo = std::min(lo, d), hi = std::max(hi, d);
    }
    q.other = t.at + across_ * (-(lo + hi));
    q.otherCost = q.step > 0 ? q.other.distanceTo(t.at) / q.step : 0;
    // A text about its anchor (a title over its symbol's middle) has no other side.
    q.mirrored = q.otherCost >= 1;
    std::vector<GcGePoint2d> ownerCorners;
    if (t.symbol >= 0)
        ownerCorners = symbols_[static_cast<size_t>(t.symbol)];
    for (const auto& o : t.owner)
        ownerCorners.insert(ownerCorners.end(), o.begin(), o.end());
    q.ownerBounds = Bounds(ownerCorners);
    const GcGePoint2d boxCentre = Bounds(q.box).centre();
    q.centred = q.owned ? t.at + (q.ownerBounds.centre() - boxCentre) : t.at;
    bound(t, q);
    // Across the stack no farther than the text's own breadth and a step
    // or two, unless what it names keeps it near.
    q.sideways =
        q.named ? offsetRange : std::min(offsetRange, static_cast<int>(std::ceil((hi - lo) / q.step)) + 2);
    return q;
}

// Where a place can lie (as the move from the writer's) and still be beside
// what the text names: the core's box within reach of the owner's; how far
// (in steps) to look for it from either side.
void TextPlacer::bound(const Text& t, Search& q) const {
    q.radius = offsetRange;
    if (!q.owned || t.reach <= 0 || q.step <= 0)
        return;
    const Bounds& c = q.coreBounds;
    const Bounds& o = q.ownerBounds;
    q.reachable.x0 = o.x0 - t.reach - c.x1, q.reachable.x1 = o.x1 + t.reach - c.x0;
    q.reachable.y0 = o.y0 - t.reach - c.y1, q.reachable.y1 = o.y1 + t.reach - c.y0;
    double far = 0;
    for (const GcGeVector2d& from : {GcGeVector2d(), q.other - t.at})
        for (const double x : {q.reachable.x0, q.reachable.x1})
            for (const double y : {q.reachable.y0, q.reachable.y1})
                far = std::max(far, (GcGeVector2d(x, y) - from).length());
    q.radius = std::min(offsetRange, static_cast<int>(std::ceil(far / q.step)) + 1);
}

// Whether the text's box, moved by `along` along the stack, stays in its storey.
bool TextPlacer::inStorey(const Text& t, const Search& q, double along) const {
    return !(t.low < t.high) || (q.boxLow + along >= t.low && q.boxHigh + along <= t.high);
}

// Whether a place (the writer's moved by `by`) keeps the text beside what
// it names: the whole box in the storey; the core, which the drawn text
// surely covers, within reach of the owner; at most half as far from its
// own symbol as from any other, however long the drawn text turns out (its
// core to its own, its box to the others). The cheap questions first.
bool TextPlacer::beside(const Text& t, const Search& q, const GcGeVector2d& by) {
    if (!inStorey(t, q, stack_.dotProduct(by)))
        return false;
    const bool reached = t.reach > 0 && q.owned;
    if (reached &&
        (by.x < q.reachable.x0 || by.x > q.reachable.x1 || by.y < q.reachable.y0 || by.y > q.reachable.y1))
        return false;
    const std::vector<GcGePoint2d>& inner = moved(0, q.core, by);
    const double near = reached || t.symbol >= 0 ? ownerDistance(t, inner) : 0;
    if (reached && near > t.reach)
        return false;
    if (t.symbol < 0)
        return true;
    const double own =
        t.owner.empty() ? near : convexDistance(inner, symbols_[static_cast<size_t>(t.symbol)]);
    const std::vector<GcGePoint2d>& outer = moved(1, q.box, by);
    Bounds about(outer);
    about.x0 -= 2 * own, about.y0 -= 2 * own, about.x1 += 2 * own, about.y1 += 2 * own;
    return !symbolGrid_.any(about, [&](const std::vector<GcGePoint2d>& c, int tag) {
        return tag != t.symbol && convexDistance(outer, c) < 2 * own;
    });
}

// Whether a leader from the text's box to its symbol crosses no other
// symbol, text or leader, and with `strict` no part's body either (the
// stack's among them): one across the stack or another leader seems to tie
// the text to another symbol as readily. Drawn lines (pipes, floor lines) it
// may cross. Tries the shortest leader, then one from each of the two
// corners of the box nearest the symbol.
bool TextPlacer::segmentClear(const Text& t, const std::vector<GcGePoint2d>& outer, bool strict,
                              const GcGePoint2d& a, const GcGePoint2d& b) {
    std::vector<GcGePoint2d>& leader = buffers_[3];
    leader.assign({a, b});
    // Not through the text itself: from a corner whose edges do not face the symbol it would be.
    if (convexOverlap(leader, outer))
        return false;
    const Bounds bounds(leader);
    // The shape that barred the last leader most often bars this one.
    if (leaderBlocker_.first && (leaderBlocker_.second || strict) &&
        bounds.meets(Bounds(*leaderBlocker_.first)) && convexOverlap(leader, *leaderBlocker_.first))
        return false;
    // Starting near another text of the same words, it would seem to be that text's.
    const std::vector<GcGePoint2d> start = leaderStart(a, t.height);
    if (anyShape(Bounds(start), [&](const std::vector<GcGePoint2d>& c, int tag) {
            return tag <= textTag && texts_[static_cast<size_t>(textTag - tag)].text == t.text &&
                   convexOverlap(start, c);
        }))
        return false;
    if (anyShape(bounds, [&](const std::vector<GcGePoint2d>& c, int tag) {
            if (tag <= leaderStartTag && tag > textTag)
                return false; // another leader's start: only texts keep off it
            const bool body = tag == tagLine && (c.size() > 2 || noLines_);
            if ((tag != tagLine || (strict && body)) && convexOverlap(leader, c)) {
                leaderBlocker_ = {&c, !body};
                return true;
            }
            return false;
        }))
        return false;
    return strict || !symbolGrid_.any(bounds, [&](const std::vector<GcGePoint2d>& c, int tag) {
        return tag != t.symbol && convexOverlap(leader, c);
    });
}

bool TextPlacer::leaderClear(const Text& t, const std::vector<GcGePoint2d>& outer, bool strict,
                             GcGePoint2d& from, GcGePoint2d& to) {
    const std::vector<GcGePoint2d>& symbol = symbols_[static_cast<size_t>(t.symbol)];
    auto clear = [&](const GcGePoint2d& a, const GcGePoint2d& b) {
        return segmentClear(t, outer, strict, a, b);
    };
    nearestPoints(outer, symbol, from, to);
    if (clear(from, to))
        return true;
    // The box's corners by their distance to the symbol (a box has four).
    struct Corner {
        double d2 = 1e300;
        GcGePoint2d from, to;
    };
    std::array<Corner, 4> corners{};
    for (size_t i = 0; i < std::min(outer.size(), corners.size()); ++i) {
        const GcGePoint2d on = nearestOnOutline(outer[i], symbol);
        corners[i] = {(on - outer[i]).dotProduct(on - outer[i]), outer[i], on};
    }
    std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.d2 < b.d2; });
    // The two corners nearest the symbol (a leader from the far side would cross the text itself).
    for (size_t i = 0; i < 2; ++i)
        if (corners[i].d2 < 1e300 && clear(corners[i].from, corners[i].to)) {
            from = corners[i].from, to = corners[i].to;
            return true;
        }
    return false;
}

// A leader with one bend, clear of every body, symbol, text and leader:
// out of the box's end straight across the stack's direction to over the
// symbol and down (or up) onto it, or out of the box's bottom (or top)
// along the stack to the symbol's level and across onto its side. It goes
// round what stands between a title and its symbol where no straight one
// can.
bool TextPlacer::bentClear(const Text& t, const std::vector<GcGePoint2d>& outer, Place& p) {
    const std::vector<GcGePoint2d>& symbol = symbols_[static_cast<size_t>(t.symbol)];
    const Span bu = span(outer, across_), bv = span(outer, stack_), su = span(symbol, across_),
               sv = span(symbol, stack_);
    auto at = [&](double u, double v) { return GcGePoint2d(0, 0) + across_ * u + stack_ * v; };
    const double least = 0.1 * t.height;
    auto tryPath = [&](const GcGePoint2d& a, const GcGePoint2d& e, const GcGePoint2d& b) {
        if (a.distanceTo(e) < least || e.distanceTo(b) < least)
            return false;
        if (!segmentClear(t, outer, true, a, e) || !segmentClear(t, outer, true, e, b))
            return false;
        p.from = a, p.elbow = e, p.to = b, p.bent = true;
        return true;
    };
    // Across first: from the box's end facing the symbol, at the box's middle level, then onto the
    // symbol's face towards the box.
    if (bv.mid() > sv.hi || bv.mid() < sv.lo) {
        const double face = bv.mid() > sv.hi ? sv.hi : sv.lo;
        const double inset = std::min(0.25 * t.height, (su.hi - su.lo) / 4);
        for (const double u : {bu.lo, bu.hi}) {
            for (const double x : {su.lo + inset, su.mid(), su.hi - inset})
                if ((u == bu.lo ? x < u : x > u) && tryPath(at(u, bv.mid()), at(x, bv.mid()), at(x, face)))
                    return true;
        }
    }
    // Along first: from the box's face towards the symbol's level, then onto the symbol's side.
    const double v = bv.mid() > sv.mid() ? bv.lo : bv.hi;
    const double inset = std::min(0.25 * t.height, (bu.hi - bu.lo) / 4);
    for (const double u : {bu.lo + inset, bu.mid(), bu.hi - inset}) {
        if (u > su.lo && u < su.hi)
            continue;
        const double face = u > su.hi ? su.hi : su.lo;
        const double rise = std::min(0.25 * t.height, (sv.hi - sv.lo) / 4);
        for (const double y : {sv.mid(), sv.hi - rise, sv.lo + rise})
            if (tryPath(at(u, v), at(u, y), at(face, y)))
                return true;
    }
    return false;
}

// The free place beside what a text names nearest its writer's place (or its other side).
bool TextPlacer::besidePlace(const Text& t, const Search& q, GcGePoint2d& at) {
    at = t.at;
    // Beside a stack, a title's place running away from it first, about its
    // writer's level: it leaves the room above the symbols between it and
    // the stack to their titles' leaders.
    GcGeVector2d away;
    if (q.named && awayFrom(t, q, away)) {
        const GcGeVector2d base = awayShift(t, q, away);
        // Back towards the stack no farther than the box is long.
        const int back = static_cast<int>(
            std::ceil((Bounds(q.box).x1 - Bounds(q.box).x0 + Bounds(q.box).y1 - Bounds(q.box).y0) / q.step));
        for (const Offset& o : awayBesideOffsets()) {
            if (o.j < -back)
                continue;
            const GcGeVector2d by = base + stack_ * (o.k * q.step) + away * (o.j * q.step);
            if (beside(t, q, by) && isFree(moved(2, q.box, by))) {
                at = t.at + by;
                return true;
            }
        }
    }
    if (isFree(q.box) && (!q.named || beside(t, q, {})))
        return true;
    // Both places' offsets merged by cost, this side first on a tie; the
    // other place is as far again from what the text names.
    const GcGeVector2d toOther = q.other - t.at;
    for (size_t a = 0, b = 0; q.step > 0;) {
        const bool aLeft = a < offsets_.size() && offsets_[a].cost <= q.radius;
        const bool bLeft = q.mirrored && b < offsets_.size() && offsets_[b].cost <= q.radius + q.otherCost;
        if (!aLeft && !bLeft)
            break;
        const bool mine = !bLeft || (aLeft && offsets_[a].cost <= offsets_[b].cost + q.otherCost);
        const Offset& o = mine ? offsets_[a++] : offsets_[b++];
        if (std::abs(o.j) > q.sideways)
            continue;
        const GcGeVector2d by =
            (mine ? GcGeVector2d() : toOther) + stack_ * (o.k * q.step) + across_ * (o.j * q.step);
        if (q.named && !beside(t, q, by))
            continue;
        if (isFree(moved(2, q.box, by))) {
            at = t.at + by;
            return true;
        }
    }
    return false;
}

// The free place in the title's storey nearest its symbol that a leader
// clear of other symbols and texts ties to it; one whose leader crosses a
// part's body only where none clear of them lies about as near.
bool TextPlacer::leaderPlace(const Text& t, const Search& q, Place& p) {
    if (t.symbol < 0 || !t.writeLeader)
        return false;
    if (awayPlace(t, q, p))
        return true;
    const GcGeVector2d toCentred = q.centred - t.at;
    Place spare;
    double spareCost = 0;
    for (const Offset& o : offsets_) {
        if (o.cost > leaderRange || (spare.tied && o.cost > spareCost + spareRange))
            break;
        const GcGeVector2d by = toCentred + stack_ * (o.k * q.step) + across_ * (o.j * q.step);
        if (!inStorey(t, q, stack_.dotProduct(by)))
            continue;
        const std::vector<GcGePoint2d>& outer = moved(2, q.box, by);
        if (!isFree(outer))
            continue;
        if (leaderClear(t, outer, true, p.from, p.to)) {
            p.at = t.at + by, p.tied = true, p.across = false;
            return true;
        }
        if (!strictOnly_ && !spare.tied && leaderClear(t, outer, false, spare.from, spare.to))
            spare.at = t.at + by, spare.tied = true, spare.across = true, spareCost = o.cost;
    }
    // None straight clear of the bodies: one with a bend round them, before one across a body.
    for (const Offset& o : offsets_) {
        if (!bends || o.cost > bentRange)
            break;
        const GcGeVector2d by = toCentred + stack_ * (o.k * q.step) + across_ * (o.j * q.step);
        if (!inStorey(t, q, stack_.dotProduct(by)))
            continue;
        const std::vector<GcGePoint2d>& outer = moved(2, q.box, by);
        if (isFree(outer) && bentClear(t, outer, p)) {
            p.at = t.at + by, p.tied = true, p.across = false;
            return true;
        }
    }
    // None with a bend about it either: one from past everything the storey draws, before one across a body.
    if (columnPlace(t, q, p))
        return true;
    if (spare.tied)
        p = spare;
    return spare.tied;
}

// The direction away from the stack beside the title's symbol; false: none.
bool TextPlacer::awayFrom(const Text& t, const Search& q, GcGeVector2d& away) const {
    const Side& side = sides_[static_cast<size_t>(&t - texts_.data())];
    if (t.symbol < 0 || side.side == 0 || q.step <= 0)
        return false;
    away = across_ * side.side;
    return true;
}

// The move across the stack that brings the box's near end over the symbol's near edge.
GcGeVector2d TextPlacer::awayShift(const Text& t, const Search& q, const GcGeVector2d& away) const {
    double symbolNear = 1e300, boxNear = 1e300;
    for (const GcGePoint2d& c : symbols_[static_cast<size_t>(t.symbol)])
        symbolNear = std::min(symbolNear, away.dotProduct(c.asVector()));
    for (const GcGePoint2d& c : q.box)
        boxNear = std::min(boxNear, away.dotProduct(c.asVector()));
    return away * (symbolNear - boxNear);
}

// Places steps away from the stack's side of a title's symbol: the box's
// near end a step past the symbol's near edge, so that the title runs away
// from the stack and a leader drops from that end clear of the titles of
// the symbols between it and the stack, which take the places above. The
// levels nearest the symbol's first; only a leader clear of every body.
bool TextPlacer::awayPlace(const Text& t, const Search& q, Place& p) {
    GcGeVector2d away;
    if (!awayFrom(t, q, away))
        return false;
    const GcGeVector2d base = stack_ * stack_.dotProduct(q.centred - t.at) + awayShift(t, q, away);
    for (const Offset& o : awayOffsets()) {
        const GcGeVector2d by = base + stack_ * (o.k * q.step) + away * (o.j * q.step);
        if (!inStorey(t, q, stack_.dotProduct(by)))
            continue;
        const std::vector<GcGePoint2d>& outer = moved(2, q.box, by);
        if (isFree(outer) && leaderClear(t, outer, true, p.from, p.to)) {
            p.at = t.at + by, p.tied = true, p.across = false;
            return true;
        }
    }
    return false;
}

// How far (along the direction away from the stack) what the title's storey
// draws on its symbol's side reaches: the shapes between the stack's axis
// and the next one's (its floor lines among them).
double TextPlacer::farEdge(const Text& t, const Side& side) {
    const std::array<double, 5> key{t.low, t.high, double(side.side), side.stack, side.limit};
    if (const auto found = edges_.find(key); found != edges_.end())
        return found->second;
    if (!extentKnown_)
        drawnExtent_ = drawn_.extent(), extentKnown_ = true;
    const GcGeVector2d away = across_ * side.side;
    const double nearW = side.side * side.stack, limitW = side.side * side.limit;
    // The storey's band as bounds: its levels along the stack, the whole drawing across it.
    Bounds band;
    for (const double level : {t.low, t.high})
        for (const double x : {drawnExtent_.x0, drawnExtent_.x1})
            for (const double y : {drawnExtent_.y0, drawnExtent_.y1}) {
                const GcGePoint2d c =
                    GcGePoint2d(x, y) + stack_ * (level - stack_.dotProduct(GcGeVector2d(x, y)));
                band.x0 = std::min(band.x0, c.x), band.y0 = std::min(band.y0, c.y);
                band.x1 = std::max(band.x1, c.x), band.y1 = std::max(band.y1, c.y);
            }
    double edge = -1e300;
    drawn_.any(band, [&](const std::vector<GcGePoint2d>& c, int) {
        double low = 1e300, high = -1e300;
        for (const GcGePoint2d& v : c) {
            const double level = stack_.dotProduct(v.asVector());
            low = std::min(low, level), high = std::max(high, level);
        }
        if (high < t.low || low > t.high)
            return false;
        for (const GcGePoint2d& v : c)
            if (const double w = away.dotProduct(v.asVector()); w > nearW && w < limitW)
                edge = std::max(edge, w);
        return false;
    });
    edges_[key] = edge;
    return edge;
}

// A place past everything the title's storey draws on its symbol's side,
// tied by a leader with one bend: across the stack's direction from the
// box's near end to over the symbol, then onto it, clear of every drawn
// line, body, text and leader. The levels from the symbol's up, so that
// the titles of the symbols farthest from the stack (placed first) take the
// lowest and the leaders of those nearer it run above their bends; on each
// level the place nearest what is drawn, the next column out where that one
// is taken (its leader passes between that column's titles).
bool TextPlacer::columnPlace(const Text& t, const Search& q, Place& p) {
    GcGeVector2d away;
    if (!t.writeLeader || !(t.low < t.high) || !awayFrom(t, q, away))
        return false;
    const Side& side = sides_[static_cast<size_t>(&t - texts_.data())];
    const double edge = farEdge(t, side);
    if (edge < -1e299)
        return false;
    const std::vector<GcGePoint2d>& symbol = symbols_[static_cast<size_t>(t.symbol)];
    const Span bw = span(q.box, away), bv = span(q.box, stack_), sw = span(symbol, away),
               sv = span(symbol, stack_);
    // No farther out than a leader's search reaches from the symbol: past that the title would be read
    // as another drawing's.
    if (edge - sw.hi > offsetRange * q.step)
        return false;
    auto at = [&](double w, double v) { return GcGePoint2d(0, 0) + away * w + stack_ * v; };
    const double least = 0.1 * t.height, fine = q.step / 2;
    const double inset = std::min(0.25 * t.height, (sw.hi - sw.lo) / 4);
    const std::array<double, 3> drops{sw.mid(), sw.lo + inset, sw.hi - inset};
    // The box's near end a height past the far edge.
    const double outW = edge + 2 * q.step - bw.lo;
    std::vector<GcGePoint2d> padded = q.box;
    for (GcGePoint2d& c : padded)
        c += away * (away.dotProduct(c.asVector()) < bw.mid() ? -t.height : t.height);
    noLines_ = true;
    forgetBlockers();
    bool found = false;
    for (int k = 0; !found; ++k) {
        const double level = sv.hi + least + k * fine;
        const double alongV = level - bv.mid();
        if (bv.hi + alongV > t.high)
            break;
        if (!inStorey(t, q, alongV))
            continue;
        // The drops onto the symbol clear of everything: they stay whatever column the box takes.
        std::array<double, 3> clear{};
        size_t count = 0;
        for (const double w : drops)
            if (segmentClear(t, {}, true, at(w, level), at(w, sv.hi)))
                clear[count++] = w;
        if (count == 0)
            continue;
        for (int j = 0; j <= offsetRange && !found; ++j) {
            const GcGeVector2d by = away * (outW + j * q.step) + stack_ * alongV;
            // A height clear at either end: titles of two columns end to end would read as one.
            if (!isFree(moved(2, padded, by)))
                continue;
            const std::vector<GcGePoint2d>& outer = moved(2, q.box, by);
            const GcGePoint2d from = at(bw.lo + outW + j * q.step, level);
            for (size_t i = 0; i < count && !found; ++i)
                if (segmentClear(t, outer, true, from, at(clear[i], level))) {
                    p.at = t.at + by, p.from = from, p.elbow = at(clear[i], level),
                    p.to = at(clear[i], sv.hi);
                    p.tied = p.bent = true, p.across = false;
                    found = true;
                }
            // A leader from farther out runs over what barred this one.
            break;
        }
    }
    noLines_ = false;
    forgetBlockers();
    return found;
}

// The free place nearest what the text names, in its storey where one is.
void TextPlacer::nearestFreePlace(const Text& t, const Search& q, Place& p) {
    const GcGeVector2d toCentred = q.centred - t.at;
    const Side& side = sides_[static_cast<size_t>(&t - texts_.data())];
    bool found = false;
    for (const Offset& o : offsets_) {
        const GcGeVector2d by = toCentred + stack_ * (o.k * q.step) + across_ * (o.j * q.step);
        const bool storey = inStorey(t, q, stack_.dotProduct(by));
        if ((found && !storey) || !isFree(moved(2, q.box, by)))
            continue;
        // Beside a stack, on its symbol's side: across it, it would be read as the title of a symbol there.
        if (side.side != 0 && std::any_of(buffers_[2].begin(), buffers_[2].end(), [&](const GcGePoint2d& c) {
                return (across_.dotProduct(c.asVector()) - side.stack) * side.side < 0;
            }))
            continue;
        p.at = t.at + by, found = true;
        if (storey)
            return;
    }
}

void TextPlacer::settle(size_t n, const Place& p, Outcome& out) {
    forgetBlockers();
    placed_.add(SectionTextLayout::box(texts_[n], p.at), textTag - static_cast<int>(n));
    if (p.tied && p.bent) {
        placed_.add({p.from, p.elbow}, tagLeader);
        placed_.add({p.elbow, p.to}, tagLeader);
        placed_.add(leaderStart(p.from, texts_[n].height), leaderStartTag - static_cast<int>(n));
        ++out.tied, ++out.bent;
    } else if (p.tied) {
        placed_.add({p.from, p.to}, tagLeader);
        placed_.add(leaderStart(p.from, texts_[n].height), leaderStartTag - static_cast<int>(n));
        ++out.tied, out.across += p.across ? 1 : 0;
    }
}

std::vector<size_t> TextPlacer::awayOrder() const {
    std::vector<size_t> order(texts_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double x = sides_[a].side == 0 ? 1e300 : sides_[a].off,
                     y = sides_[b].side == 0 ? 1e300 : sides_[b].off;
        return x > y;
    });
    return order;
}

Outcome TextPlacer::run(const std::vector<size_t>& order, bool later, int bar, bool away) {
    strictOnly_ = away;
    placed_.clear();
    forgetBlockers();
    Outcome out;
    out.places.resize(texts_.size());
    // Nothing beside it free: a title takes a place a leader ties to it;
    // failing that, a text takes the free place nearest what it names and is counted.
    auto elsewhere = [&](size_t n, const Search& q) {
        Place& p = out.places[n];
        p.at = texts_[n].at;
        if (!leaderPlace(texts_[n], q, p)) {
            nearestFreePlace(texts_[n], q, p);
            ++out.misplaced;
            out.lost.push_back(n);
        } else if (p.across) {
            // Tied only across a body (a stack's, as like as not): the user is told to check it.
            ++out.misplaced;
            out.lost.push_back(n);
        }
        settle(n, p, out);
    };
    std::vector<size_t> deferred;
    for (size_t n : order) {
        placing_ = &texts_[n].text;
        const Search q = prepare(texts_[n]);
        if ((away && texts_[n].symbol >= 0 && texts_[n].writeLeader &&
             awayPlace(texts_[n], q, out.places[n])) ||
            (!columnFirst.empty() && columnFirst[n] && columnPlace(texts_[n], q, out.places[n]))) {
            settle(n, out.places[n], out);
            continue;
        }
        if (!besidePlace(texts_[n], q, out.places[n].at) && q.named && q.step > 0) {
            out.needy.push_back(n);
            if (later)
                deferred.push_back(n);
            else
                elsewhere(n, q);
            if (bar >= 0 && out.misplaced > bar) {
                out.abandoned = true;
                return out;
            }
            continue;
        }
        settle(n, out.places[n], out);
    }
    // The titles farthest from their stack first: each runs away from the
    // stack, so those nearer it take the places above with their leaders
    // clear of it.
    std::stable_sort(deferred.begin(), deferred.end(),
                     [&](size_t a, size_t b) { return sides_[a].off > sides_[b].off; });
    for (size_t n : deferred) {
        placing_ = &texts_[n].text;
        elsewhere(n, prepare(texts_[n]));
    }
    placing_ = nullptr;
    return out;
}

// The places of the pass a reader would hold least against: the leaders
// last first; where that leaves a text off what it names or a leader across
// a body, also the order given as it is, the texts that needed another place
// first, and then (a few rounds) those still off what they name first, so
// that they take the room near their own before the others crowd it.
Outcome bestPlaces(TextPlacer& placer, const std::vector<Text>& texts,
                   const std::vector<std::vector<GcGePoint2d>>& symbols, const GcGeVector2d& across) {
    const size_t count = texts.size();
    const std::vector<size_t> given = [count] {
        std::vector<size_t> o(count);
        std::iota(o.begin(), o.end(), size_t{0});
        return o;
    }();
    Outcome best = placer.run(given, true);
    if (best.misplaced == 0 && best.across == 0)
        return best;
    // An order with the given texts first, the others after them as given.
    auto first = [&](const std::vector<size_t>& these) {
        std::vector<size_t> order = these;
        for (size_t n : given)
            if (std::find(these.begin(), these.end(), n) == these.end())
                order.push_back(n);
        return order;
    };
    const std::vector<size_t> needyFirst = first(best.needy);
    // The titles away from their stack, farthest first.
    if (best.misplaced > 0) {
        Outcome other = placer.run(placer.awayOrder(), false, best.misplaced, true);
        if (other.betterThan(best))
            best = std::move(other);
        if (best.misplaced == 0 && best.across == 0)
            return best;
    }
    // The titles with no place beside their symbols past everything their storeys draw, farthest from
    // their stack first: their leaders then take only a line each over the symbols.
    if (best.misplaced > 0) {
        // Every title beside the stack on a side of a storey where one is off its symbol, farthest first;
        // a few rounds, each with the sides the round before left a title off as well.
        std::set<std::array<double, 4>> crowded;
        auto group = [&](size_t n) {
            const Side& s = placer.side(n);
            return std::array<double, 4>{texts[n].low, texts[n].high, double(s.side), s.stack};
        };
        std::vector<size_t> lost = best.lost;
        for (int round = 0; round < 3; ++round) {
            const size_t known = crowded.size();
            for (size_t n : lost)
                if (placer.side(n).side != 0)
                    crowded.insert(group(n));
            if (crowded.size() == known)
                break;
            // The descriptions first (those that needed another place before the others): they keep to
            // what they describe, which the leaders pass by.
            std::vector<size_t> order;
            for (size_t n : needyFirst)
                if (texts[n].symbol < 0)
                    order.push_back(n);
            placer.columnFirst.assign(count, 0);
            for (size_t n : placer.awayOrder())
                if (placer.side(n).side != 0 && texts[n].symbol >= 0 && crowded.count(group(n)))
                    order.push_back(n), placer.columnFirst[n] = 1;
            for (size_t n : given)
                if (!placer.columnFirst[n] && texts[n].symbol >= 0)
                    order.push_back(n);
            Outcome other = placer.run(order, true);
            placer.columnFirst.clear();
            lost = other.lost;
            if (other.betterThan(best))
                best = std::move(other);
            if (best.misplaced == 0 && best.across == 0)
                return best;
        }
    }
    // The texts that name no symbol as given, then the titles by their symbols across the stack, from
    // either side.
    std::vector<size_t> byAcross = given;
    auto place = [&](size_t n) {
        return texts[n].symbol < 0
                   ? -1e300
                   : across.dotProduct(
                         Bounds(symbols[static_cast<size_t>(texts[n].symbol)]).centre().asVector());
    };
    std::stable_sort(byAcross.begin(), byAcross.end(),
                     [&](size_t a, size_t b) { return place(a) < place(b); });
    std::vector<size_t> byAcrossBack = byAcross;
    std::stable_sort(byAcrossBack.begin(), byAcrossBack.end(), [&](size_t a, size_t b) {
        return (texts[a].symbol < 0) > (texts[b].symbol < 0) ||
               ((texts[a].symbol < 0) == (texts[b].symbol < 0) && place(a) > place(b));
    });
    // Each pass costs about as much as the first: none once one leaves nothing to mend, and where only
    // leaders across a body are left, none after one that mends nothing.
    for (const std::vector<size_t>* order :
         std::initializer_list<const std::vector<size_t>*>{&given, &byAcross, &byAcrossBack, &needyFirst}) {
        Outcome other = placer.run(*order, false, best.misplaced);
        const bool better = other.betterThan(best);
        if (better)
            best = std::move(other);
        if ((best.misplaced == 0 && best.across == 0) || (best.misplaced == 0 && !better))
            return best;
    }
    // The texts still off what they name first, those of the rounds before after them.
    std::vector<size_t> lost;
    for (int round = 0; round < 4 && best.misplaced > 0; ++round) {
        std::vector<size_t> before = lost;
        lost = best.lost;
        for (size_t n : before)
            if (std::find(lost.begin(), lost.end(), n) == lost.end())
                lost.push_back(n);
        Outcome other = placer.run(first(lost), false, best.misplaced);
        if (!other.betterThan(best))
            break;
        best = std::move(other);
    }
    return best;
}

} // namespace

std::vector<GcGePoint2d> SectionTextLayout::flush() {
    std::vector<GcGePoint2d> chosen;
    if (texts_.empty())
        return chosen;
    double cell = 0;
    for (const Text& t : texts_)
        cell = std::max(cell, 4 * t.height);
    if (!(cell > 0))
        cell = 1;
    // The obstacles (symbols among them); the symbols again, for the question
    // which symbol a place is nearest.
    ShapeGrid drawn(cell), symbols(cell);
    for (const Shape& o : obstacles_)
        drawn.add(o.corners, tagLine);
    for (size_t k = 0; k < symbols_.size(); ++k)
        symbols.add(symbols_[k], static_cast<int>(k));
    // Each title's side of the nearest body along the stack about its symbol's level.
    const GcGeVector2d across = stack_.perpVector();
    std::vector<Side> sides(texts_.size());
    for (size_t n = 0; n < texts_.size(); ++n) {
        if (texts_[n].symbol < 0)
            continue;
        const Bounds b(symbols_[static_cast<size_t>(texts_[n].symbol)]);
        const double level = stack_.dotProduct(b.centre().asVector());
        const double at = across.dotProduct(b.centre().asVector());
        double nearest = 1e300;
        for (const Upright& u : uprights_)
            if (u.low - cell <= level && level <= u.high + cell && std::abs(at - u.across) < nearest) {
                nearest = std::abs(at - u.across);
                sides[n] = {at > u.across ? 1 : -1, nearest, u.across};
            }
        // The next body along the stack farther out on that side, about the symbol's storey.
        Side& side = sides[n];
        side.limit = side.side * 1e300;
        for (const Upright& u : uprights_)
            if (side.side != 0 && u.low - cell <= level && level <= u.high + cell &&
                side.side * (u.across - side.stack) > side.off && side.side * (u.across - side.limit) < 0)
                side.limit = u.across;
    }
    TextPlacer placer(stack_, texts_, symbols_, drawn, symbols, std::move(sides));
    Outcome best = bestPlaces(placer, texts_, symbols_, stack_.perpVector());
    // The leaders with a bend take room the straight ones of other titles might have had: where some
    // title is still off its symbol, the passes with straight leaders only as well.
    if (best.misplaced > 0) {
        placer.bends = false;
        Outcome straight = bestPlaces(placer, texts_, symbols_, stack_.perpVector());
        if (straight.betterThan(best))
            best = std::move(straight);
    }
    std::vector<size_t> lost = best.lost;
    std::sort(lost.begin(), lost.end());
    for (size_t n : lost)
        lost_.push_back({texts_[n].floor, texts_[n].text});
    for (size_t n = 0; n < texts_.size(); ++n) {
        const Place& p = best.places[n];
        chosen.push_back(p.at);
        if (texts_[n].write)
            texts_[n].write(p.at);
        if (p.tied && p.bent) {
            texts_[n].writeLeader(p.from, p.elbow);
            texts_[n].writeLeader(p.elbow, p.to);
        } else if (p.tied) {
            texts_[n].writeLeader(p.from, p.to);
        }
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
