// Water networks drawn as users draw them, each size judged over the
// network the drawing was made from. A seeded generator builds buildings from
// a grammar: storeys, risers, on every floor a riser mark with up to three
// floor pipes either way (now and then none: the riser only passes), runs of
// one to four segments with outlets at their ends, on inner vertices (the pipe
// goes on past the tap) and on tees at a vertex or on a segment's middle,
// arcs, a main from the supply with a feed up to each riser. Each building is
// drawn twice in shuffled order, every run as LINEs, as one polyline or as
// polylines in pieces, either way round, and calculated by a method, a
// material and a velocity of 0.5 to 2.5 m/s drawn for it.
//
// The judge works over the generator's own tree, not the module's graph:
// every outlet feeds every pipe on its way to the supply; the design flow of
// the outlets a pipe feeds by the method over groups of one element id
// (1: the root of the sum of q² n, 2: the sum of q √n, 3: the sum of q fi n),
// never below the largest of them; d = 35.7 √(Q / v); the material's first
// size whose bore holds d, none beyond the list. A drawn pipe takes the size
// of the largest flow it carries; a riser mark that of all it feeds (its
// floor and every floor above); an outlet its own; the supply all.
// Every entity comes back once, as it was drawn, with the judge's size, and
// the audit finds nothing but elements beyond the material's sizes.
//
// WATER_NETWORKS=n calculates n buildings (default 40), WATER_SEED another
// sample; the counts are printed.
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/water_testing.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace drenix {
namespace {

using namespace water_testing;

// The outlets: element id, flow and factor as the drawing writes them, and as numbers.
struct OutletKind {
    const char* id;
    const char* qa;
    const char* fi;
    double q, f;
};
const OutletKind kOutlets[] = {
    {tapId, "0.2", "0.5", 0.2, 0.5},
    {sinkId, "0.1", "0.5", 0.1, 0.5},
    {"ZVY0000-0003", "0.15", "1", 0.15, 1.0},
    {"ZVY0000-0004", "0.3", "0.3", 0.3, 0.3},
    {"ZVY0000-0005", "0.07", "0.5", 0.07, 0.5},
};
constexpr int outletKindCount = static_cast<int>(std::size(kOutlets));

// The materials' sizes as the sample profile lists them (data/tzb/make_profile_files.py).
const std::vector<std::string> kSizes[materialCount] = {
    {"15", "20", "25", "32", "40", "50", "65", "80", "100"},
    {"15x1", "18x1", "22x1.2", "28x1.2", "35x1.5", "42x1.5", "54x1.5", "76.1x2", "88.9x2"},
    {"12x1", "15x1", "18x1", "22x1", "28x1.5", "35x1.5", "42x1.5", "54x2", "64x2", "76.1x2"},
    {"16x2.2", "20x2.8", "25x3.5", "32x4.4", "40x5.5", "50x6.9", "63x8.6", "75x10.3", "90x12.3", "110x15.1"},
};

// A size's bore: its whole text a diameter, or outside diameter "x" wall. A
// text the number reader refuses fails the test (a bore of 0 holds nothing).
double bore(const std::string& size) {
    auto number = [&](std::string_view text) {
        const std::optional<double> v = plat::text::parseNumber(text, {0, 1e4});
        EXPECT_TRUE(v) << "size " << size;
        return v.value_or(0);
    };
    const size_t x = size.find('x');
    if (x == std::string::npos)
        return number(size);
    return number(std::string_view(size).substr(0, x)) - 2 * number(std::string_view(size).substr(x + 1));
}

// ---------------------------------------------------------------- the network

// A tree of points from the supply: pipes from upstream to downstream, riser
// marks joined floor by floor, outlets at points, and the runs a user draws.
struct Net {
    std::vector<P> at;
    // A point where a tee meets a run's straight segment: no vertex of that run.
    std::vector<bool> inSegment;
    struct Edge {
        int up, down;
        double bulge; // from up to down
    };
    std::vector<Edge> edges;
    std::vector<std::pair<int, int>> riserLinks; // the mark below, the mark above
    struct Outlet {
        int point, kind, floor;
    };
    std::vector<Outlet> outlets;
    struct Mark {
        int point, riser, floor;
    };
    std::vector<Mark> marks;
    int supply = -1;
    // What a user draws in one go: a path of points, upstream first.
    std::vector<std::vector<int>> runs;

    int point(P p) {
        at.push_back(p);
        inSegment.push_back(false);
        return static_cast<int>(at.size()) - 1;
    }
    int grow(int from, P to, double bulge = 0) {
        const int v = point(to);
        edges.push_back({from, v, bulge});
        return v;
    }
    int edgeOf(int a, int b) const {
        for (size_t e = 0; e < edges.size(); ++e)
            if ((edges[e].up == a && edges[e].down == b) || (edges[e].up == b && edges[e].down == a))
                return static_cast<int>(e);
        return -1;
    }
    // Cuts the straight segment after position i of a run at parameter t: a point in it.
    int cut(std::vector<int>& run, size_t i, double t) {
        const int e = edgeOf(run[i], run[i + 1]);
        const P a = at[static_cast<size_t>(edges[e].up)], b = at[static_cast<size_t>(edges[e].down)];
        const int v = point({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        inSegment[static_cast<size_t>(v)] = true;
        const int down = edges[static_cast<size_t>(e)].down;
        edges[static_cast<size_t>(e)].down = v;
        edges.push_back({v, down, 0});
        run.insert(run.begin() + static_cast<long>(i) + 1, v);
        return v;
    }
    void outlet(int p, int kind, int floor) { outlets.push_back({p, kind, floor}); }
};

std::string floorName(int floor) {
    return std::to_string(floor + 1) + ".NP";
}

// ---------------------------------------------------------------- the judge

struct Judge {
    int method;
    double velocity;
    const std::vector<std::string>* sizes;

    double flow(const std::vector<int>& outletKinds) const {
        std::map<std::string, int> count;
        double largest = 0;
        for (int k : outletKinds)
            ++count[kOutlets[k].id], largest = std::max(largest, kOutlets[k].q);
        double q = 0;
        for (const auto& [id, n] : count) {
            const OutletKind& o = *std::find_if(std::begin(kOutlets), std::end(kOutlets),
                                                [&](const OutletKind& k) { return id == k.id; });
            q += method == 1 ? o.q * o.q * n : method == 2 ? o.q * std::sqrt(n) : o.q * o.f * n;
        }
        return std::max(method == 1 ? std::sqrt(q) : q, largest);
    }
    double diameter(const std::vector<int>& outletKinds) const {
        return outletKinds.empty() ? 0 : 35.7 * std::sqrt(flow(outletKinds) / velocity);
    }
    // The first size whose bore holds d ("" beyond the list); `close` when d
    // lies within rounding of a bore, where either size is right.
    std::string size(double d, bool* close = nullptr) const {
        for (const std::string& s : *sizes) {
            if (close && std::fabs(bore(s) - d) < 1e-7)
                *close = true;
            if (bore(s) >= d)
                return s;
        }
        return "";
    }

    // The outlet kinds every point feeds: its own and all below it.
    static std::vector<std::vector<int>> fedBy(const Net& n) {
        std::vector<std::vector<int>> below(n.at.size());
        for (const Net::Edge& e : n.edges)
            below[static_cast<size_t>(e.up)].push_back(e.down);
        for (const auto& [low, high] : n.riserLinks)
            below[static_cast<size_t>(low)].push_back(high);
        std::vector<std::vector<int>> fed(n.at.size());
        for (const Net::Outlet& o : n.outlets)
            fed[static_cast<size_t>(o.point)].push_back(o.kind);
        std::vector<int> order{n.supply}, parentOf(n.at.size(), -1);
        for (size_t i = 0; i < order.size(); ++i)
            for (int c : below[static_cast<size_t>(order[i])])
                order.push_back(c), parentOf[static_cast<size_t>(c)] = order[i];
        for (auto v = order.rbegin(); v != order.rend(); ++v)
            if (const int p = parentOf[static_cast<size_t>(*v)]; p >= 0) {
                auto& to = fed[static_cast<size_t>(p)];
                const auto& from = fed[static_cast<size_t>(*v)];
                to.insert(to.end(), from.begin(), from.end());
            }
        return fed;
    }
};

// ---------------------------------------------------------------- the drawing

// One drawn entity: the points of its path (upstream first), drawn reversed or not.
struct Drawn {
    std::vector<int> path;
    bool polyline = false, reversed = false;
    std::string marker;
};

// How the runs are drawn: each run as LINEs, one polyline or pieces.
enum class Form { lines, polyline, pieces, any };

struct Sketch {
    std::vector<Drawn> pipes;
    // Item markers: "s" the supply, "m<i>" mark i, "o<i>" outlet i.
    std::vector<resbuf_16*> lists;
    ~Sketch() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    Sketch() = default;
    Sketch(const Sketch&) = delete;
};

// The vertices a user draws of a path: its ends and every point but those in a segment.
std::vector<int> verticesOf(const Net& n, const std::vector<int>& path) {
    std::vector<int> out;
    for (size_t i = 0; i < path.size(); ++i)
        if (i == 0 || i + 1 == path.size() || !n.inSegment[static_cast<size_t>(path[i])])
            out.push_back(path[i]);
    return out;
}

// The drawn vertices with the bulge of each segment after them, as the entity lists them.
void drawnGeometry(const Net& n, const Drawn& d, std::vector<P>& points, std::vector<double>& bulges) {
    const std::vector<int> v = verticesOf(n, d.path);
    points.clear(), bulges.clear();
    // The bulge from path position i to i + 1.
    auto bulgeOf = [&](size_t i) {
        const int e = n.edgeOf(d.path[i], d.path[i + 1]);
        if (e < 0)
            return 0.0;
        const Net::Edge& edge = n.edges[static_cast<size_t>(e)];
        return edge.up == d.path[i] ? edge.bulge : -edge.bulge;
    };
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        points.push_back(n.at[static_cast<size_t>(v[i])]);
        double b = 0;
        if (i + 1 < v.size()) {
            size_t to = from + 1;
            while (d.path[to] != v[i + 1])
                ++to;
            if (to == from + 1) {
                b = bulgeOf(from);
            } else {
                // An arc with a tee inside it: one arc of the pieces' angles together.
                double angle = 0;
                for (size_t k = from; k < to; ++k)
                    angle += 4 * std::atan(bulgeOf(k));
                b = std::tan(angle / 4);
            }
            from = to;
        }
        bulges.push_back(b);
    }
    if (d.reversed) {
        std::reverse(points.begin(), points.end());
        // The bulge of the segment from vertex i to i + 1 was that of i + 1 to i, turned.
        std::vector<double> turned(bulges.size(), 0);
        for (size_t i = 0; i + 1 < bulges.size(); ++i)
            turned[i] = -bulges[bulges.size() - 2 - i];
        bulges = turned;
    }
}

resbuf_16* pipeList(const Net& n, const Drawn& d) {
    std::vector<P> points;
    std::vector<double> bulges;
    drawnGeometry(n, d, points, bulges);
    const char* code = "ZPS000000001";
    resbuf_16* l = nullptr;
    if (!d.polyline) {
        const double a[3] = {points.front().x, points.front().y, 0},
                     b[3] = {points.back().x, points.back().y, 0};
        l = buildList(0, "LINE", 8, "ZTI_VODOVOD", 62, 5, 10, a, 11, b, -9);
    } else {
        l = buildList(0, "LWPOLYLINE", 8, "ZTI_VODOVOD", 62, 5, 90, static_cast<int>(points.size()), 70, 0,
                      -9);
        for (size_t i = 0; i < points.size(); ++i) {
            const double v[3] = {points[i].x, points[i].y, 0};
            *listTail(&l) = buildList(10, v, -9);
            if (bulges[i] != 0)
                *listTail(&l) = buildList(42, bulges[i], -9);
        }
    }
    *listTail(&l) = buildList(1001, "TZB_DATA", 1000, code, 1000, "GEN", 1000, d.marker.c_str(), -9);
    return l;
}

resbuf_16* itemList(const char* id, int type, P at, std::vector<std::pair<std::string, std::string>> pairs,
                    const std::string& marker) {
    pairs.emplace_back("GEN", marker);
    // One connection point, at the insertion point (the points are the block's).
    const double p[3] = {at.x, at.y, 0}, a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    resbuf_16* l =
        buildList(0, "INSERT", 8, "ZTI_VODOVOD", 66, 0, 2, "VODA", 10, p, 41, 1.0, 42, 1.0, 50, 0.0, 1001,
                  "TZB_DATA", 1000, id, 1000, "_TYPE", 1000, std::to_string(type).c_str(), -9);
    for (const auto& [k, v] : pairs)
        *listTail(&l) = buildList(1000, k.c_str(), 1000, v.c_str(), -9);
    *listTail(&l) = buildList(1001, "TZB_INSPT", 1070, 0, 1010, a, 1010, b, -9);
    return l;
}

// Draws the network: every run in the form (any: each its own, drawn by `r`),
// either way round, the entities in shuffled order (or as made when `r` is null).
void draw(const Net& n, Form form, std::mt19937* r, Sketch& out) {
    auto chance = [&](double p) { return r && std::uniform_real_distribution<double>(0, 1)(*r) < p; };
    for (const std::vector<int>& run : n.runs) {
        std::vector<size_t> vertexAt; // positions of the drawn vertices in the run
        for (size_t i = 0; i < run.size(); ++i)
            if (i == 0 || i + 1 == run.size() || !n.inSegment[static_cast<size_t>(run[i])])
                vertexAt.push_back(i);
        Form f = form;
        if (f == Form::any) {
            const int k = r ? std::uniform_int_distribution<int>(0, 2)(*r) : 1;
            f = k == 0 ? Form::lines : k == 1 ? Form::polyline : Form::pieces;
        }
        std::vector<size_t> cuts{0};
        if (f == Form::lines) {
            for (size_t i = 1; i < vertexAt.size(); ++i)
                cuts.push_back(vertexAt[i]);
        } else if (f == Form::pieces && vertexAt.size() > 2) {
            for (size_t i = 1; i + 1 < vertexAt.size(); ++i)
                if (chance(0.5))
                    cuts.push_back(vertexAt[i]);
            cuts.push_back(run.size() - 1);
        } else {
            cuts.push_back(run.size() - 1);
        }
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            Drawn d;
            d.path.assign(run.begin() + static_cast<long>(cuts[c]),
                          run.begin() + static_cast<long>(cuts[c + 1]) + 1);
            const std::vector<int> v = verticesOf(n, d.path);
            const int e = v.size() == 2 ? n.edgeOf(d.path[0], d.path[1]) : -1;
            const bool arc = e >= 0 && n.edges[static_cast<size_t>(e)].bulge != 0;
            // A LINE where one segment is drawn straight; a pieces' segment now and then too.
            d.polyline = v.size() > 2 || arc || (f != Form::lines && !(f == Form::pieces && chance(0.5)));
            d.reversed = chance(0.5);
            d.marker = "p" + std::to_string(out.pipes.size());
            out.pipes.push_back(d);
        }
    }
    for (const Drawn& d : out.pipes)
        out.lists.push_back(pipeList(n, d));
    out.lists.push_back(
        itemList(mainSupplyItemId, itemFitting, n.at[static_cast<size_t>(n.supply)], {{"PD", "1.NP"}}, "s"));
    for (size_t i = 0; i < n.marks.size(); ++i) {
        const Net::Mark& m = n.marks[i];
        out.lists.push_back(itemList(
            riserId, itemRiser, n.at[static_cast<size_t>(m.point)],
            {{"OZ", std::to_string(m.riser + 1)}, {"PD", floorName(m.floor)}, {"TP", moduleText(350)}},
            "m" + std::to_string(i)));
    }
    for (size_t i = 0; i < n.outlets.size(); ++i) {
        const Net::Outlet& o = n.outlets[i];
        const OutletKind& k = kOutlets[o.kind];
        out.lists.push_back(itemList(k.id, itemFitting, n.at[static_cast<size_t>(o.point)],
                                     {{"PD", floorName(o.floor)}, {"Qa", k.qa}, {"Fi", k.fi}},
                                     "o" + std::to_string(i)));
    }
    if (r)
        std::shuffle(out.lists.begin(), out.lists.end(), *r);
}

// ---------------------------------------------------------------- the generator

struct Generator {
    std::mt19937 r;
    Net n;
    explicit Generator(unsigned seed) : r(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
    bool chance(double p) { return real(0, 1) < p; }
    static P ahead(P from, double degrees, double length) {
        const double a = degrees * M_PI / 180;
        return {from.x + length * std::cos(a), from.y + length * std::sin(a)};
    }
    int anyOutlet() { return pick(0, outletKindCount - 1); }

    // A short pipe off a run to an outlet (now and then one on its bend too).
    void stub(int from, double heading, int floor) {
        std::vector<int> run{from};
        const int segments = pick(1, 2);
        for (int i = 0; i < segments; ++i)
            run.push_back(n.grow(run.back(), ahead(n.at[static_cast<size_t>(run.back())],
                                                   heading + real(-10, 10), real(200, 320))));
        n.outlet(run.back(), anyOutlet(), floor);
        if (segments == 2 && chance(0.3))
            n.outlet(run[1], anyOutlet(), floor);
        n.runs.push_back(run);
    }

    // A floor pipe from a riser mark: segments along the heading (straight on
    // or a little off, an arc past the first), outlets at its end, on inner
    // vertices, and tees to outlets at a vertex or on a segment's middle.
    std::vector<int> run(int from, double heading, int floor) {
        std::vector<int> path{from};
        const int segments = pick(1, 4);
        for (int i = 0; i < segments; ++i) {
            const double turn = chance(0.45) ? 0 : real(-10, 10);
            const double bulge = i > 0 && chance(0.2) ? (chance(0.5) ? 1 : -1) * real(0.05, 0.15) : 0;
            path.push_back(n.grow(
                path.back(), ahead(n.at[static_cast<size_t>(path.back())], heading + turn, real(500, 1000)),
                bulge));
        }
        n.outlet(path.back(), anyOutlet(), floor);
        const P start = n.at[static_cast<size_t>(from)];
        auto farEnough = [&](int v) { return n.at[static_cast<size_t>(v)].distanceTo(start) > 900; };
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            if (chance(0.35))
                n.outlet(path[i], anyOutlet(), floor);
            if (farEnough(path[i]) && chance(0.2))
                stub(path[i], heading + (chance(0.5) ? 90 : -90), floor);
        }
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const int e = n.edgeOf(path[i], path[i + 1]);
            if (n.edges[static_cast<size_t>(e)].bulge != 0 || !chance(0.15))
                continue;
            const int v = n.cut(path, i, real(0.35, 0.65));
            if (farEnough(v))
                stub(v, heading + (chance(0.5) ? 90 : -90), floor);
            else
                n.inSegment[static_cast<size_t>(v)] = false; // no tee: a plain vertex then
            ++i;
        }
        return path;
    }

    void building() {
        const int floors = chance(0.15) ? pick(9, 14) : pick(1, 8);
        const int risers = pick(1, 3);
        n.supply = n.point({-5000, -8000});
        // The main along the ground floor, a vertex under each riser, now and then one between with a tap.
        std::vector<int> main{n.supply};
        std::vector<int> under;
        for (int k = 0; k < risers; ++k) {
            if (k > 0 && chance(0.3)) {
                main.push_back(n.grow(main.back(), {12000.0 * k - 6000, -8000}));
                if (chance(0.5))
                    n.outlet(main.back(), anyOutlet(), 0);
            }
            main.push_back(n.grow(main.back(), {12000.0 * k, -8000}));
            under.push_back(main.back());
        }
        n.runs.push_back(main);
        for (int k = 0; k < risers; ++k) {
            std::vector<int> feed{under[static_cast<size_t>(k)]};
            if (chance(0.3))
                feed.push_back(n.grow(feed.back(), {12000.0 * k, -4000}));
            int mark = n.grow(feed.back(), {12000.0 * k, 0});
            feed.push_back(mark);
            n.runs.push_back(feed);
            for (int f = 0; f < floors; ++f) {
                if (f > 0) {
                    const int above = n.point({12000.0 * k, 20000.0 * f});
                    n.riserLinks.emplace_back(mark, above);
                    mark = above;
                }
                n.marks.push_back({mark, k, f});
                if (f > 0 && f + 1 < floors && chance(0.08))
                    continue; // the riser only passes this floor
                int left = pick(0, 3), right = pick(0, 3);
                if (left + right == 0)
                    (chance(0.5) ? left : right) = 1;
                std::vector<double> lefts{180, 135, 225}, rights{0, 45, -45};
                std::shuffle(lefts.begin(), lefts.end(), r);
                std::shuffle(rights.begin(), rights.end(), r);
                std::vector<std::vector<int>> made;
                for (int i = 0; i < left; ++i)
                    made.push_back(run(mark, lefts[static_cast<size_t>(i)], f));
                for (int i = 0; i < right; ++i)
                    made.push_back(run(mark, rights[static_cast<size_t>(i)], f));
                // Two runs straight out either way, now and then drawn as one through the
                // mark: over it as a vertex or over the middle of a segment.
                bool joined = false;
                for (size_t a = 0; a < made.size() && !joined; ++a)
                    for (size_t b = 0; b < made.size() && !joined; ++b) {
                        if (a == b || made[a].size() < 2 || made[b].size() < 2 || !chance(0.5))
                            continue;
                        const P m = n.at[static_cast<size_t>(mark)];
                        const P pa = n.at[static_cast<size_t>(made[a][1])],
                                pb = n.at[static_cast<size_t>(made[b][1])];
                        const double cross = (pa.x - m.x) * (pb.y - m.y) - (pa.y - m.y) * (pb.x - m.x);
                        const double dot = (pa.x - m.x) * (pb.x - m.x) + (pa.y - m.y) * (pb.y - m.y);
                        if (std::fabs(cross) > 1e-6 * pa.distanceTo(m) * pb.distanceTo(m) || dot >= 0)
                            continue;
                        std::vector<int> through(made[a].rbegin(), made[a].rend());
                        through.insert(through.end(), made[b].begin() + 1, made[b].end());
                        made[a] = through;
                        made[b].clear();
                        n.inSegment[static_cast<size_t>(mark)] = chance(0.5);
                        joined = true;
                    }
                for (std::vector<int>& m : made)
                    if (!m.empty())
                        n.runs.push_back(m);
            }
        }
    }
};

// ---------------------------------------------------------------- clean drawings

// Whether the network is drawn as meant: its pipes meet only at their common
// points, no point lies on another's pipe or near another point.
bool drawnCleanly(const Net& n) {
    struct Piece {
        P a, b;
        int edge;
    };
    std::vector<Piece> pieces;
    for (size_t e = 0; e < n.edges.size(); ++e) {
        const P a = n.at[static_cast<size_t>(n.edges[e].up)], b = n.at[static_cast<size_t>(n.edges[e].down)];
        const double bulge = n.edges[e].bulge;
        if (bulge == 0) {
            pieces.push_back({a, b, static_cast<int>(e)});
            continue;
        }
        // The arc by eight chords: its sagitta side by the bulge's sign.
        const double angle = 4 * std::atan(bulge), chord = a.distanceTo(b);
        const double radius = chord / (2 * std::sin(std::fabs(angle) / 2));
        const P mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double towards = radius * std::cos(angle / 2) * (bulge > 0 ? 1 : -1);
        const P centre{mid.x - towards * (b.y - a.y) / chord, mid.y + towards * (b.x - a.x) / chord};
        const double start = std::atan2(a.y - centre.y, a.x - centre.x);
        P last = a;
        for (int i = 1; i <= 8; ++i) {
            const double t = start + angle * i / 8;
            const P p = i == 8 ? b : P{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
            pieces.push_back({last, p, static_cast<int>(e)});
            last = p;
        }
    }
    auto shares = [&](int e, int f) {
        const Net::Edge &x = n.edges[static_cast<size_t>(e)], &y = n.edges[static_cast<size_t>(f)];
        return x.up == y.up || x.up == y.down || x.down == y.up || x.down == y.down;
    };
    auto distance = [](P p, P a, P b) {
        const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        const double t = std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0);
        return p.distanceTo({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    };
    auto crosses = [](P a, P b, P c, P d) {
        auto side = [](P o, P p, P q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
        return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
    };
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& x, const Piece& y) { return std::min(x.a.x, x.b.x) < std::min(y.a.x, y.b.x); });
    constexpr double gap = 20;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Piece& q = pieces[j];
            if (std::min(q.a.x, q.b.x) > std::max(p.a.x, p.b.x) + gap)
                break;
            if (p.edge == q.edge || std::min(q.a.y, q.b.y) > std::max(p.a.y, p.b.y) + gap ||
                std::min(p.a.y, p.b.y) > std::max(q.a.y, q.b.y) + gap)
                continue;
            if (shares(p.edge, q.edge)) {
                if (crosses(p.a, p.b, q.a, q.b))
                    return false;
                continue;
            }
            if (crosses(p.a, p.b, q.a, q.b) || distance(q.a, p.a, p.b) < gap ||
                distance(q.b, p.a, p.b) < gap || distance(p.a, q.a, q.b) < gap ||
                distance(p.b, q.a, q.b) < gap)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- running and judging

struct Tally {
    int networks = 0, drawings = 0, sizes = 0, differ = 0, close = 0, forms = 0, problems = 0;
    std::map<std::string, int> differBy; // "pipe", "riser mark", "outlet", "supply"
    std::vector<std::string> firstDifferences;
    void note(const std::string& what) {
        if (firstDifferences.size() < 12)
            firstDifferences.push_back(what);
    }
};

std::vector<P> pointsOf(const resbuf_16* l, std::vector<double>* bulges = nullptr) {
    std::vector<P> out;
    const bool line = std::string(findGroup(l, 0)->value.text) == "LINE";
    for (const resbuf_16* g = l; g && g->code < 1000; g = g->next) {
        if (g->code == 10 || (line && g->code == 11))
            out.emplace_back(g->value.point[0], g->value.point[1]);
        if (bulges && g->code == 10)
            bulges->push_back(0);
        if (bulges && g->code == 42 && !bulges->empty())
            bulges->back() = g->value.real;
    }
    return out;
}

class GeneratedWater : public WaterNet {
  protected:
    void SetUp() override {
        unsigned idi = 600;
        for (const OutletKind& k : kOutlets)
            if (!db.items.count(k.id))
                db.items[k.id] = {idi++, "ZTI_VODOVOD", "129",
                                  "PD|Podla\x9E\xED|1|\nQa|Pr\xF9tok|1|\nFi|Sou\xE8initel|1|\nDIM|Dimenze|1|",
                                  "1\n#DN/20\n0\n0\nA"};
    }

    // Calculates the drawing and judges what it writes back; `label` names the network in messages.
    void calculate(const Net& n, const Sketch& sketch, int method, int material, double velocity,
                   const std::string& label, Tally& t) {
        ConduitCalc calc;
        fake_host::input.assign(sketch.lists.begin(), sketch.lists.end());
        fake_host::cursor = 0;
        ASSERT_TRUE(calc.scheme.init(&db)) << label;
        ASSERT_TRUE(calc.readNetwork() && calc.buildBranches()) << label;
        for (int m = 0; m < materialCount; ++m)
            calc.materials[m].dimensions = kSizes[m];
        calc.scheme.setMaterialText(calc.materials[material].name);
        calc.dimension(method, material, velocity);
        // The marker of the entity an audit entry points at.
        auto markerOf = [](const BranchNode* node) {
            const ConduitElement* e = node ? node->element() : nullptr;
            const char* m =
                e && e->entity() ? tzbDataValue("GEN", findTzbData(e->entity().get(), nullptr)) : nullptr;
            return std::string(m ? m : "?");
        };
        for (const ConduitAuditBranch* b : calc.scheme.audit.branchProblems())
            ++t.problems, t.note(label + ": audit problem " + std::to_string(b->code()) + " at " +
                                 markerOf(b->branch() ? b->branch()->root() : nullptr));
        for (const ConduitAuditNode* p : calc.scheme.audit.nodeProblems())
            if (p->code() != problemNoSize)
                ++t.problems, t.note(label + ": audit problem " + std::to_string(p->code()) + " at " +
                                     markerOf(p->node()));
        fake_host::clearMade();
        ASSERT_TRUE(calc.writeBack());
        std::map<std::string, std::vector<const resbuf_16*>> written;
        for (const resbuf_16* l : fake_host::made) {
            const char* marker = tzbDataValue("GEN", findTzbData(l, nullptr));
            written[marker ? marker : "?"].push_back(l);
        }
        const Judge judge{method, velocity, &kSizes[material]};
        const std::vector<std::vector<int>> fed = Judge::fedBy(n);
        // Compares the sizes written under the marker (the largest, where a pipe came back in pieces).
        auto check = [&](const std::string& marker, const std::string& what, double d) {
            ++t.sizes;
            bool close = false;
            const std::string expected = judge.size(d, &close);
            std::string got = "<none>";
            double gotBore = -1;
            for (const resbuf_16* l : written[marker]) {
                const char* size = tzbDataValue("Dimenze", findTzbData(l, nullptr));
                // An empty Dimenze is an element written without a size.
                if (size && *size && bore(size) > gotBore)
                    got = size, gotBore = bore(size);
            }
            if (got == expected || (got == "<none>" && expected.empty()))
                return;
            if (close) {
                ++t.close;
                return;
            }
            ++t.differ, ++t.differBy[what];
            t.note(label + ": " + what + " " + marker + " written " + got + ", judged " +
                   (expected.empty() ? "<none>" : expected) + " (d " + std::to_string(d) + ")");
        };
        for (const Drawn& p : sketch.pipes) {
            double largest = 0;
            for (size_t i = 0; i + 1 < p.path.size(); ++i) {
                const int e = n.edgeOf(p.path[i], p.path[i + 1]);
                largest = std::max(largest, judge.diameter(fed[static_cast<size_t>(n.edges[e].down)]));
            }
            check(p.marker, "pipe", largest);
            // Back once, as drawn.
            std::vector<P> points;
            std::vector<double> bulges;
            drawnGeometry(n, p, points, bulges);
            const std::vector<const resbuf_16*>& back = written[p.marker];
            bool same = back.size() == 1 && std::string(findGroup(back[0], 0)->value.text) ==
                                                (p.polyline ? "LWPOLYLINE" : "LINE");
            if (same) {
                std::vector<double> gotBulges;
                const std::vector<P> got = pointsOf(back[0], p.polyline ? &gotBulges : nullptr);
                same = got.size() == points.size();
                for (size_t i = 0; same && i < got.size(); ++i)
                    same = got[i].isEqualTo(points[i], GcGeTol()) &&
                           (!p.polyline || std::fabs(gotBulges[i] - bulges[i]) < 1e-12);
            }
            if (!same) {
                ++t.forms;
                t.note(label + ": pipe " + p.marker + " (" + (p.polyline ? "LWPOLYLINE" : "LINE") + " of " +
                       std::to_string(points.size()) + " vertices) came back as " +
                       std::to_string(back.size()) + " entities");
            }
        }
        for (size_t i = 0; i < n.marks.size(); ++i)
            check("m" + std::to_string(i), "riser mark",
                  judge.diameter(fed[static_cast<size_t>(n.marks[i].point)]));
        for (size_t i = 0; i < n.outlets.size(); ++i)
            check("o" + std::to_string(i), "outlet", judge.diameter({n.outlets[i].kind}));
        check("s", "supply", judge.diameter(fed[static_cast<size_t>(n.supply)]));
        ++t.drawings;
    }
};

std::string summary(const Tally& t) {
    std::string s = std::to_string(t.networks) + " networks, " + std::to_string(t.drawings) + " drawings, " +
                    std::to_string(t.sizes) + " sizes, " + std::to_string(t.differ) + " differ (";
    for (const auto& [what, count] : t.differBy)
        s += what + " " + std::to_string(count) + ", ";
    s += "), " + std::to_string(t.close) + " within rounding of a bore, " + std::to_string(t.forms) +
         " pipes not back as drawn, " + std::to_string(t.problems) + " audit problems";
    for (const std::string& d : t.firstDifferences)
        s += "\n  " + d;
    return s;
}

TEST_F(GeneratedWater, EverySizeAsTheJudgeGivesItAndEveryPipeBackAsDrawn) {
    const char* count = std::getenv("WATER_NETWORKS");
    const char* seedText = std::getenv("WATER_SEED");
    const std::optional<long long> asked = count ? plat::text::parseInteger(count, 1, 100000) : 40;
    const std::optional<long long> seedAsked =
        seedText ? plat::text::parseInteger(seedText, 0, 0xFFFFFFFFll) : 93;
    ASSERT_TRUE(asked) << "WATER_NETWORKS=" << count << ": a number of buildings, 1 to 100000";
    ASSERT_TRUE(seedAsked) << "WATER_SEED=" << seedText << ": a whole number, 0 to 4294967295";
    const int networks = int(*asked);
    std::mt19937 seeds(static_cast<unsigned>(*seedAsked));
    Tally t;
    for (int i = 0; i < networks; ++i) {
        const unsigned seed = seeds();
        Generator g(seed);
        do {
            g.n = Net{};
            g.building();
        } while (!drawnCleanly(g.n));
        ++t.networks;
        for (int drawing = 0; drawing < 2; ++drawing) {
            const int method = g.pick(1, 3), material = g.pick(0, materialCount - 1);
            const double velocity = std::round(g.real(0.5, 2.5) * 100) / 100;
            Sketch d;
            draw(g.n, Form::any, &g.r, d);
            const std::string label = "seed " + std::to_string(seed) + " drawing " + std::to_string(drawing) +
                                      " method " + std::to_string(method) + " material " +
                                      std::to_string(material) + " " + std::to_string(velocity) + " m/s";
            ASSERT_NO_FATAL_FAILURE(calculate(g.n, d, method, material, velocity, label, t));
        }
    }
    std::printf("generated water networks: %s\n", summary(t).c_str());
    EXPECT_EQ(t.differ, 0) << summary(t);
    EXPECT_EQ(t.forms, 0) << summary(t);
    EXPECT_EQ(t.problems, 0) << summary(t);
}

// Networks drawn by hand, each a way users draw that was once sized wrong.
TEST_F(GeneratedWater, HandDrawnNetworksAsTheJudgeGivesThem) {
    struct Row {
        const char* name;
        std::function<void(Net&)> build;
        Form form;
        bool reverseOrder;
        int method, material;
        double velocity;
        // Sizes the judge must give too: marker -> size.
        std::map<std::string, std::string> known;
    };
    // Six storeys, on each a riser mark with a pipe to a 0.2 l/s tap either way.
    auto flats = [](Net& n) {
        n.supply = n.point({-5000, -8000});
        const int under = n.grow(n.supply, {0, -8000});
        n.runs.push_back({n.supply, under});
        int mark = n.grow(under, {0, 0});
        n.runs.push_back({under, mark});
        for (int f = 0; f < 6; ++f) {
            if (f > 0) {
                const int above = n.point({0, 20000.0 * f});
                n.riserLinks.emplace_back(mark, above);
                mark = above;
            }
            n.marks.push_back({mark, 0, f});
            for (double x : {-1500.0, 1500.0}) {
                const int tap = n.grow(mark, {x, 20000.0 * f});
                n.outlet(tap, 0, f);
                n.runs.push_back({mark, tap});
            }
        }
    };
    // A pipe from the supply past a tap on its way to a second one.
    auto pastATap = [](Net& n) {
        n.supply = n.point({0, 0});
        const int first = n.grow(n.supply, {1000, 0});
        const int second = n.grow(first, {2000, 0});
        n.outlet(first, 0, 0);
        n.outlet(second, 1, 0);
        n.runs.push_back({n.supply, first, second});
    };
    // A pipe from the supply to a 0.2 l/s tap with a junction in the middle of
    // its one segment, `off` beside it: a straight one or a half circle.
    enum class Inside { tap, tee, mark };
    auto inside = [](Inside what, bool arc, double off) {
        return [=](Net& n) {
            n.supply = n.point({0, 0});
            const double quarter = arc ? std::tan(M_PI / 8) : 0;
            const int middle = n.grow(n.supply, {1000, (arc ? -1000 : 0) + off}, quarter);
            n.inSegment[static_cast<size_t>(middle)] = true;
            const int end = n.grow(middle, {2000, 0}, quarter);
            n.outlet(end, 0, 0);
            n.runs.push_back({n.supply, middle, end});
            if (what == Inside::tap) {
                n.outlet(middle, 0, 0);
            } else if (what == Inside::tee) {
                const int tee = n.grow(middle, {1000, arc ? -2000.0 : 1000.0});
                n.outlet(tee, 0, 0);
                n.runs.push_back({middle, tee});
            } else {
                n.marks.push_back({middle, 0, 0});
                const int above = n.point({1000, 20000});
                n.riserLinks.emplace_back(middle, above);
                n.marks.push_back({above, 0, 1});
                const int tap = n.grow(above, {2000, 20000});
                n.outlet(tap, 0, 1);
                n.runs.push_back({above, tap});
            }
        };
    };
    const Row rows[] = {
        // 6.NP 25x3.5 and 5.NP 32x4.4 (one tap's 20x2.8 and three taps' 25x3.5 were written).
        {"riser marks with a floor pipe either way",
         flats,
         Form::lines,
         false,
         1,
         3,
         1.5,
         {{"m5", "25x3.5"}, {"m4", "32x4.4"}}},
        {"the same, the second pipe drawn first",
         flats,
         Form::lines,
         true,
         1,
         3,
         1.5,
         {{"m5", "25x3.5"}, {"m4", "32x4.4"}}},
        {"a tap on an inner vertex of a polyline",
         pastATap,
         Form::polyline,
         false,
         1,
         3,
         1.5,
         {{"p0", "20x2.8"}}},
        {"two collinear LINEs meeting at a tap",
         pastATap,
         Form::lines,
         false,
         1,
         3,
         1.5,
         {{"p0", "20x2.8"}, {"p1", "16x2.2"}}},
        {"the same drawn from the far tap", pastATap, Form::lines, true, 2, 2, 0.8, {}},
        // Two taps of 0.2 l/s: 25x3.5, one alone 20x2.8.
        {"a tee in the middle of an arc",
         inside(Inside::tee, true, 0),
         Form::polyline,
         false,
         1,
         3,
         1.5,
         {{"p0", "25x3.5"}}},
        {"a riser mark in the middle of an arc",
         inside(Inside::mark, true, 0),
         Form::polyline,
         false,
         1,
         3,
         1.5,
         {{"p0", "25x3.5"}}},
        {"a tap on a LINE's middle",
         inside(Inside::tap, false, 0),
         Form::lines,
         false,
         1,
         3,
         1.5,
         {{"p0", "25x3.5"}}},
        {"a riser mark half a millimetre beside a LINE's middle",
         inside(Inside::mark, false, 0.5),
         Form::lines,
         false,
         1,
         3,
         1.5,
         {{"p0", "25x3.5"}}},
        // An outlet at the point a branch starts from.
        {"a sink at an upper floor's riser mark",
         [&](Net& n) {
             flats(n);
             n.outlet(n.marks[3].point, 1, 3);
         },
         Form::lines,
         false,
         1,
         3,
         1.5,
         {}},
        {"a tap at the supply",
         [&](Net& n) {
             pastATap(n);
             n.outlet(n.supply, 0, 0);
         },
         Form::polyline,
         false,
         1,
         3,
         1.5,
         {}},
        // Ends within the contact tolerance (1 mm) of each other or of an item meet.
        {"two LINEs meeting end to end half a millimetre apart",
         [](Net& n) {
             n.supply = n.point({0, 0});
             const int a = n.grow(n.supply, {1000, 0});
             const int a2 = n.point({1000, 0.5});
             n.edges.push_back({a, a2, 0});
             const int b = n.grow(a2, {2000, 0});
             n.outlet(b, 0, 0);
             n.runs.push_back({n.supply, a});
             n.runs.push_back({a2, b});
         },
         Form::lines,
         false,
         1,
         3,
         1.5,
         {}},
        {"a tap half a millimetre off where two LINEs meet",
         [](Net& n) {
             n.supply = n.point({0, 0});
             const int a = n.grow(n.supply, {1000, 0});
             const int b = n.grow(a, {2000, 0});
             const int a2 = n.point({1000, 0.5});
             n.edges.push_back({a, a2, 0});
             n.outlet(a2, 0, 0);
             n.outlet(b, 0, 0);
             n.runs.push_back({n.supply, a});
             n.runs.push_back({a, b});
         },
         Form::lines,
         false,
         1,
         3,
         1.5,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Net n;
        row.build(n);
        Sketch d;
        draw(n, row.form, nullptr, d);
        if (row.reverseOrder)
            std::reverse(d.lists.begin(), d.lists.end());
        const Judge judge{row.method, row.velocity, &kSizes[row.material]};
        const std::vector<std::vector<int>> fed = Judge::fedBy(n);
        for (const auto& [marker, size] : row.known) {
            const size_t i = std::stoul(marker.substr(1));
            double d0 = 0;
            if (marker[0] == 'm')
                d0 = judge.diameter(fed[static_cast<size_t>(n.marks[i].point)]);
            else
                for (size_t k = 0; k + 1 < d.pipes[i].path.size(); ++k)
                    d0 = std::max(d0,
                                  judge.diameter(fed[static_cast<size_t>(
                                      n.edges[n.edgeOf(d.pipes[i].path[k], d.pipes[i].path[k + 1])].down)]));
            EXPECT_EQ(judge.size(d0), size) << marker;
        }
        Tally t;
        ASSERT_NO_FATAL_FAILURE(calculate(n, d, row.method, row.material, row.velocity, row.name, t));
        EXPECT_EQ(t.differ, 0) << summary(t);
        EXPECT_EQ(t.forms, 0) << summary(t);
        EXPECT_EQ(t.problems, 0) << summary(t);
    }
}

} // namespace
} // namespace drenix
