#pragma once
// The riser section as the host took it, read back for the tests that judge
// its fixture titles: the fixtures (each with the box of its block's lines),
// the texts (each with its box), the lines and the floor levels, and what
// ties a title to its fixture (a leader, or else the nearest box). The
// verdicts stay with each test.
#include "common/resbuf.h"
#include "modules/drenix/section/section_texts.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace drenix::drawn_section_testing {

struct P {
    double x, y;
};

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(P p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    double distance(const Box& o) const {
        const double dx = std::max({0.0, o.x0 - x1, x0 - o.x1}), dy = std::max({0.0, o.y0 - y1, y0 - o.y1});
        return std::hypot(dx, dy);
    }
    double distance(P p) const {
        return std::hypot(std::max({0.0, x0 - p.x, p.x - x1}), std::max({0.0, y0 - p.y, p.y - y1}));
    }
    // Whether the segment passes through the box shrunk by `inset`.
    bool crossedBy(P a, P b, double inset) const {
        const double bx0 = x0 + inset, by0 = y0 + inset, bx1 = x1 - inset, by1 = y1 - inset;
        if (bx0 >= bx1 || by0 >= by1)
            return false;
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        for (const auto& [p, q] : {std::pair{-dx, a.x - bx0}, std::pair{dx, bx1 - a.x},
                                   std::pair{-dy, a.y - by0}, std::pair{dy, by1 - a.y}}) {
            if (p == 0) {
                if (q < 0)
                    return false;
                continue;
            }
            const double r = q / p;
            if (p < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1)
                return false;
        }
        return true;
    }
};

inline std::string textOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g && g->value.text ? g->value.text : "";
}
inline double realOf(const resbuf_16* list, int code, double otherwise = 0) {
    const resbuf_16* g = findGroup(list, code);
    return g ? g->value.real : otherwise;
}
inline P pointOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g ? P{g->value.point[0], g->value.point[1]} : P{0, 0};
}

struct Fixture {
    std::string name;
    Box box;
    double y;
    std::string floor;
};
struct Title {
    std::string text, layer;
    Box box;
    double height;
    P at; // the insertion point, on the baseline
};

struct DrawnSection {
    std::vector<Fixture> fixtures;
    std::vector<Title> texts;
    std::vector<std::pair<P, P>> lines;
    std::vector<std::string> lineLayers; // one for each of lines
    std::vector<double> levels;          // of the floor lines, rising, each once
    std::vector<size_t> titles;          // the texts that name a fixture
};

// What the host took right of `fromX`; the floor lines are those on `floorLayer`.
inline DrawnSection readDrawnSection(double fromX, const std::string& floorLayer) {
    DrawnSection s;
    for (const resbuf_16* l : fake_host::made) {
        const std::string type = textOf(l, 0);
        const P at = pointOf(l, 10);
        if (at.x < fromX)
            continue;
        if (type == "LINE") {
            s.lines.push_back({at, pointOf(l, 11)});
            s.lineLayers.push_back(textOf(l, 8));
            if (textOf(l, 8) == floorLayer)
                s.levels.push_back(std::round(at.y * 10) / 10);
        } else if (type == "TEXT") {
            SectionTextLayout::Text t;
            t.text = textOf(l, 1), t.height = realOf(l, 40), t.widthFactor = realOf(l, 41, 1);
            t.angle = realOf(l, 50);
            Box b;
            for (const GcGePoint2d& c : SectionTextLayout::box(t, GcGePoint2d(at.x, at.y)))
                b.add({c.x, c.y});
            s.texts.push_back({t.text, textOf(l, 8), b, t.height, at});
        } else if (type == "INSERT") {
            std::string code;
            const resbuf_16* pairs = findTzbData(l, &code);
            const char* kind = pairs ? tzbDataValue("_TYPE", pairs) : nullptr;
            if (!kind || std::string(kind) != "129")
                continue;
            Fixture f{tzbDataValue("_NAME", pairs) ? tzbDataValue("_NAME", pairs) : "",
                      {},
                      at.y,
                      tzbDataValue("PD", pairs) ? tzbDataValue("PD", pairs) : ""};
            for (const fake_host::Block& b : fake_host::blocks)
                if (b.name == textOf(l, 2))
                    for (const resbuf_16* e : b.lists)
                        if (textOf(e, 0) == "LINE")
                            for (int c : {10, 11})
                                f.box.add({at.x + pointOf(e, c).x, at.y + pointOf(e, c).y});
            if (f.box.x0 > f.box.x1)
                f.box.add(at);
            s.fixtures.push_back(f);
        }
    }
    std::sort(s.levels.begin(), s.levels.end());
    s.levels.erase(std::unique(s.levels.begin(), s.levels.end()), s.levels.end());
    for (size_t a = 0; a < s.texts.size(); ++a)
        if (std::any_of(s.fixtures.begin(), s.fixtures.end(),
                        [&](const Fixture& f) { return f.name == s.texts[a].text; }))
            s.titles.push_back(a);
    return s;
}

// The title's leader to the fixture, as the indices of its lines; none when untied. A leader: a line on
// the title's layer starting within half a text height of its box, ending on the fixture's; or two such
// lines meeting end to end (a leader with a bend), the first starting by the box, the second ending on
// the fixture.
inline std::optional<std::vector<size_t>> leader(const DrawnSection& s, const Title& t, const Fixture& f) {
    auto joined = [](const P& a, const P& b) { return std::hypot(a.x - b.x, a.y - b.y) <= 0.01; };
    for (size_t i = 0; i < s.lines.size(); ++i) {
        if (s.lineLayers[i] != t.layer)
            continue;
        for (const auto& [p, q] : {s.lines[i], std::pair{s.lines[i].second, s.lines[i].first}}) {
            if (t.box.distance(p) > t.height / 2)
                continue;
            if (f.box.distance(q) <= 1)
                return std::vector<size_t>{i};
            for (size_t k = 0; k < s.lines.size(); ++k) {
                if (k == i || s.lineLayers[k] != t.layer)
                    continue;
                const auto& [r, e] = s.lines[k];
                if ((joined(q, r) && f.box.distance(e) <= 1) || (joined(q, e) && f.box.distance(r) <= 1))
                    return std::vector<size_t>{i, k};
            }
        }
    }
    return std::nullopt;
}

// Each title's own fixture (title index to fixture index): pairs of title and fixture of its name nearest
// first (a leader before any distance, even a box that meets the fixture), each once.
inline std::map<size_t, size_t> owners(const DrawnSection& s) {
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t a : s.titles)
        for (size_t b = 0; b < s.fixtures.size(); ++b)
            if (s.fixtures[b].name == s.texts[a].text)
                pairs.emplace_back(
                    leader(s, s.texts[a], s.fixtures[b]) ? -1 : s.texts[a].box.distance(s.fixtures[b].box), a,
                    b);
    std::sort(pairs.begin(), pairs.end());
    std::map<size_t, size_t> owner;
    std::vector<bool> taken(s.fixtures.size());
    for (const auto& [d, a, b] : pairs)
        if (!owner.count(a) && !taken[b])
            owner[a] = b, taken[b] = true;
    return owner;
}

// The floor levels about the fixture: the highest at or below it and the lowest above it (unbounded
// where there is none).
inline std::pair<double, double> storeyOf(const DrawnSection& s, const Fixture& f) {
    double lo = -1e300, hi = 1e300;
    for (double level : s.levels)
        if (level <= f.y + 0.1)
            lo = std::max(lo, level);
        else
            hi = std::min(hi, level);
    return {lo, hi};
}

} // namespace drenix::drawn_section_testing
