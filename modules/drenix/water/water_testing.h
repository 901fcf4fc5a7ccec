#pragma once
// For the water-supply tests: the water items of a catalogue in memory
// (risers, taps, the main supply and a pass-through heater), entity lists
// of pipes and items as the host hands them over, and a scheme read from
// them through the fake host.

#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_scheme.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace drenix::water_testing {

using P = GcGePoint2d;

inline constexpr const char* riserId = "ZST0000-0001";
inline constexpr const char* tapId = "ZVY0000-0001";
inline constexpr const char* sinkId = "ZVY0000-0002";

inline std::string pointSet(int count) {
    std::string s = std::to_string(count);
    for (int i = 0; i < count; ++i)
        s += std::string("\n#DN/20\n0\n0\n") + static_cast<char>('A' + i);
    return s;
}

inline void addWaterItems(fake_host::Catalogue& c) {
    const std::string riserParams = "OZ|Ozna\xE8"
                                    "en\xED|1|\nPD|Podla\x9E\xED|1|\nTP|Druh|1|\nDIM|Dimenze|1|";
    const std::string itemParams =
        "PD|Podla\x9E\xED|1|\nQa|Pr\xF9tok|1|\nFi|Sou\xE8initel|1|\nDIM|Dimenze|1|";
    unsigned idi = 500;
    c.items[riserId] = {idi++, "ZTI_VODOVOD", "197", riserParams, pointSet(1)};
    c.items[tapId] = {idi++, "ZTI_VODOVOD", "129", itemParams, pointSet(1)};
    c.items[sinkId] = {idi++, "ZTI_VODOVOD", "129", itemParams, pointSet(1)};
    c.items[mainSupplyItemId] = {idi++, "ZTI_VODOVOD", "129", itemParams, pointSet(1)};
    c.items[passThroughItemId] = {idi++, "ZTI_VODOVOD", "129", itemParams, pointSet(3)};
}

// Entity lists of a drawing, freed with it.
struct Drawing {
    std::vector<resbuf_16*> lists;
    ~Drawing() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    resbuf_16* add(resbuf_16* l) {
        lists.push_back(l);
        return l;
    }
    static std::string pipeCode(char kind) { return std::string("ZP") + kind + "000000001"; }

    resbuf_16* line(P a, P b, char kind = 'S', const char* material = nullptr) {
        const double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0};
        resbuf_16* l = buildList(0, "LINE", 8, "ZTI_VODOVOD", 62, 5, 10, p, 11, q, 1001, "TZB_DATA", 1000,
                                 pipeCode(kind).c_str(), -9);
        if (material)
            *listTail(&l) = buildList(1000, "Materi\xE1l", 1000, material, -9);
        return add(l);
    }
    resbuf_16* polyline(const std::vector<P>& points, char kind = 'S', double extrusionZ = 1) {
        resbuf_16* l = buildList(0, "LWPOLYLINE", 8, "ZTI_VODOVOD", 62, 5, 90,
                                 static_cast<int>(points.size()), 70, 0, -9);
        for (const P& pt : points) {
            const double v[3] = {pt.x, pt.y, 0};
            *listTail(&l) = buildList(10, v, -9);
        }
        const double e[3] = {0, 0, extrusionZ};
        *listTail(&l) = buildList(210, e, 1001, "TZB_DATA", 1000, pipeCode(kind).c_str(), -9);
        return add(l);
    }
    // A building-services INSERT: TZB_DATA pairs and connection points relative to `at`.
    resbuf_16* insert(const char* id, int type, P at,
                      const std::vector<std::pair<std::string, std::string>>& pairs,
                      const std::vector<P>& points = {{0, 0}}, bool attributesFollow = false) {
        const double p[3] = {at.x, at.y, 0};
        resbuf_16* l = buildList(0, "INSERT", 8, "ZTI_VODOVOD", 66, attributesFollow ? 1 : 0, 2, "VODA", 10,
                                 p, 41, 1.0, 42, 1.0, 50, 0.0, 1001, "TZB_DATA", 1000, id, 1000, "_TYPE",
                                 1000, std::to_string(type).c_str(), -9);
        for (const auto& [k, v] : pairs)
            *listTail(&l) = buildList(1000, k.c_str(), 1000, v.c_str(), -9);
        *listTail(&l) = buildList(1001, "TZB_INSPT", 1070, 0, -9);
        for (const P& c : points) {
            const double a[3] = {c.x, c.y, 0}, d[3] = {c.x + 1, c.y, 0};
            *listTail(&l) = buildList(1010, a, 1010, d, -9);
        }
        return add(l);
    }
    // A riser; kind 0, 1, 2 writes that riser-type text as TP, -1 none.
    resbuf_16* riser(P at, const char* label, const char* floor, int kind) {
        std::vector<std::pair<std::string, std::string>> pairs{{"OZ", label}, {"PD", floor}};
        if (kind >= 0)
            pairs.emplace_back("TP", moduleText(350 + kind));
        return insert(riserId, itemRiser, at, pairs);
    }
    resbuf_16* item(const char* id, P at, const char* floor, const char* qa = "0.2", const char* fi = "0.5",
                    const std::vector<P>& points = {{0, 0}}) {
        std::vector<std::pair<std::string, std::string>> pairs{{"PD", floor}};
        if (qa)
            pairs.emplace_back("Qa", qa);
        if (fi)
            pairs.emplace_back("Fi", fi);
        return insert(id, itemFitting, at, pairs, points);
    }
    resbuf_16* tap(P at, const char* floor, const char* qa = "0.2", const char* fi = "0.5") {
        return item(tapId, at, floor, qa, fi);
    }
    resbuf_16* supply(P at, const char* floor = "1.NP") {
        return item(mainSupplyItemId, at, floor, nullptr, nullptr);
    }
    resbuf_16* other(P a, P b) {
        const double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0};
        return add(buildList(0, "LINE", 8, "STENY", 10, p, 11, q, -9));
    }
};

// A tap fed through a riser labelled "A": a riser label that is no number.
inline void riserLabelledWithNoNumber(Drawing& d) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.riser({1000, 0}, "A", "1.NP", 0);
    d.line({1000, 0}, {1000, 700});
    d.tap({1000, 700}, "1.NP");
}

// A house of three floors 10 m apart: the main supply and a heater on 1.NP,
// on every floor a cold riser with a tap, a hot riser with a sink and a
// circulation riser; the circulation runs from the end of the top floor's
// hot pipe down to the heater. The first pipe names plastic pipes. No
// problem for the audit.
inline void house(Drawing& d) {
    d.supply({0, 0});
    d.item(passThroughItemId, {0, -1000}, "1.NP", nullptr, nullptr, {{0, 0}, {500, 0}, {250, 0}});
    d.line({0, 0}, {1000, 0}, 'S', "Plastov\xE9 potrub\xED");
    d.line({0, 0}, {0, -1000}, 'S');
    d.polyline({{500, -1000}, {1300, -1000}, {1300, 300}}, 'T');
    d.polyline({{1600, 600}, {1600, -1500}, {250, -1500}, {250, -1000}}, 'C');
    const char* floors[] = {"1.NP", "2.NP", "3.NP"};
    for (int f = 0; f < 3; ++f) {
        const double y = 10000.0 * f;
        d.riser({1000, y}, "1", floors[f], 0);
        d.riser({1300, y + 300}, "1", floors[f], 1);
        d.riser({1600, y + 600}, "1", floors[f], 2);
        d.line({1000, y}, {3000, y}, 'S');
        d.tap({3000, y}, floors[f], "0.2", "0.5");
        if (f < 2) {
            d.line({1300, y + 300}, {3000, y + 300}, 'T');
            d.item(sinkId, {3000, y + 300}, floors[f], "0.1", "0.5");
        }
    }
    // The top floor's hot pipe turns to its sink; the circulation starts where it turns.
    d.polyline({{1300, 20300}, {2500, 20300}, {2500, 20800}}, 'T');
    d.item(sinkId, {2500, 20800}, "3.NP", "0.1", "0.5");
    d.polyline({{1600, 20600}, {2200, 20600}, {2200, 20300}}, 'C');
}

// The cold water of a building of `floors` floors 10 m apart: the main
// supply on 1.NP, a cold riser "1" on every floor, and on each floor a pipe
// to a tap of `qa` l/s. The main names plastic pipes.
inline void tower(Drawing& d, int floors, const char* qa = "0.2") {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0}, 'S', "Plastov\xE9 potrub\xED");
    for (int f = 0; f < floors; ++f) {
        const std::string floor = std::to_string(f + 1) + ".NP";
        const double y = 10000.0 * f;
        d.riser({1000, y}, "1", floor.c_str(), 0);
        d.line({1000, y}, {3000, y}, 'S');
        d.tap({3000, y}, floor.c_str(), qa, "0.5");
    }
}

// A scheme read from a drawing through the fake host (units: millimetres).
struct WaterNet : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{(addWaterItems(db), &db)};
    CUseDrenixRes resources;
    Drawing d;
    ConduitScheme scheme;

    bool read() {
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        return scheme.init(&db) && scheme.readSelection();
    }
    // Reading, connecting, attaching and the branch build.
    bool build() {
        return read() && scheme.connect() && scheme.attachPipesToItems() && scheme.rebuildBranches();
    }

    ConduitItem* itemWith(const char* id, const char* floor = nullptr,
                          const ConduitScheme* in = nullptr) const {
        for (ConduitItem* i : (in ? *in : scheme).items)
            if (i->elementId() == id && (!floor || i->floorLabel() == floor))
                return i;
        return nullptr;
    }
    ConduitRiser* riserOn(const char* floor, int kind, const ConduitScheme* in = nullptr) const {
        for (ConduitRiser* r : (in ? *in : scheme).risers)
            if (r->floorLabel() == floor && r->pipeKind() == kind)
                return r;
        return nullptr;
    }
    // The problem codes of the audit, branch problems as 1, in list order.
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const ConduitAuditBranch* b : scheme.audit.branchProblems())
            out.push_back(b->code());
        for (const ConduitAuditNode* n : scheme.audit.nodeProblems())
            out.push_back(n->code());
        return out;
    }
    // The entity types and kinds made by the last write-back.
    std::vector<std::string> madeTypes() const {
        std::vector<std::string> out;
        for (const resbuf_16* l : fake_host::made)
            out.emplace_back(findGroup(l, 0)->value.text);
        return out;
    }
};

} // namespace drenix::water_testing
