// water_network_bench: generated water-supply networks of about 1,000,
// 10,000 and 100,000 pipes: a site of 1, 11 and 106 buildings side by side,
// each of 10 stacks on 5 floors, each stack with a cold and a hot riser per
// floor, a cold main with four branches to five taps and a hot main 100 mm
// beside it with four branches to five mixers (the branches start on the
// mains, so every main is split at four T-junctions); on each building's
// first floor its main supply and heater feed the risers through two
// headers. Then one building of 5 to 55 floors (10,000 pipes), whose risers
// carry the end items of every floor above them: that data grows with the
// square of the height whatever the searches cost. The pipes are read from
// their entity lists (LINEs with TZB_DATA codes); the items, whose reading
// is the catalogue's, are made directly. Prints the time of each step: read,
// connect (joins and splits), attach, branch trees, parallel pipes, end
// items, audit, dimensioning, and the ratio of the whole to the previous size;
// with --runs N each size runs N times and the rows give the best and the median;
// --size B F runs only B buildings of F floors (one size for a profiler).
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_calc.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace drenix;
using Clock = std::chrono::steady_clock;

struct Generated {
    std::vector<resbuf_16*> lists;
    ~Generated() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    void line(GcGePoint2d a, GcGePoint2d b, char kind) {
        const double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0};
        const std::string code = std::string("ZP") + kind + "000000001";
        lists.push_back(buildList(0, "LINE", 8, "ZTI_VODOVOD", 62, 5, 10, p, 11, q, 1001, "TZB_DATA", 1000,
                                  code.c_str(), -9));
    }
};

struct Timing {
    double read = 0, connect = 0, attach = 0, trees = 0, parallel = 0, endItems = 0, audit = 0, dimension = 0;
    // The thread's CPU time over the steps: at a high load the wall time counts other processes' turns.
    double cpu = 0;
    size_t pipes = 0, items = 0, branches = 0, problems = 0;
    // A hash of the result (the items' and risers' order, every tree's
    // nodes with their numbers, sizes and end items): a change that should
    // only be faster must leave it as it was.
    std::uint64_t result = 0;
    double total() const { return read + connect + attach + trees + parallel + endItems + audit + dimension; }
};

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double since(Clock::time_point& from) {
    const auto now = Clock::now();
    const double s = std::chrono::duration<double>(now - from).count();
    from = now;
    return s;
}

struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    }
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }
    void text(const std::string& t) { value(t.size()), bytes(t.data(), t.size()); }
};

std::uint64_t fingerprint(const ConduitScheme& s) {
    Fingerprint f;
    for (const ConduitItem* i : s.items)
        f.value(i->index()), f.text(i->elementId()), f.text(i->floorLabel());
    for (const ConduitRiser* r : s.risers)
        f.value(r->index()), f.text(r->riserLabel()),
            f.value(r->riserAbove() ? r->riserAbove()->index() : -1);
    auto elementOf = [](const BranchNode* n) {
        const ConduitElement* e = n ? n->element() : nullptr;
        return e ? e->index() * 2 + (n->asPipe() ? 1 : 0) : -1;
    };
    for (int kind = 0; kind < 3; ++kind)
        for (const ConduitBranch* b : s.branches[kind])
            walk(b->root(), [&](BranchNode* n) {
                f.value(elementOf(n)), f.value(n->number()), f.value(n->diameter()), f.text(n->dimension());
                f.value(n->endItems().size());
                for (const BranchNode* e : n->endItems())
                    f.value(elementOf(e));
                return true;
            });
    return f.h;
}

Timing run(int buildings, int floors) {
    constexpr int stacks = 10;
    constexpr double buildingStep = 80000.0;
    ConduitCalc calc;
    ConduitScheme& s = calc.scheme;
    s.duplicateTol.setEqualPoint(0.1);
    s.duplicateTol.setEqualVector(0.1);
    s.contactTol.setEqualPoint(1);
    s.contactTol.setEqualVector(1);
    calc.materials[3].dimensions = {"16", "20", "25", "32", "40", "50", "63", "75", "90", "110"};

    auto fitting = [&](const char* id, GcGePoint2d at, const std::string& floor, const char* qa) {
        auto* f = new (s.arena()) ConduitFitting(&s, static_cast<int>(s.items.size()));
        f->setElementId(id);
        f->setQa(qa);
        f->setFi("0.5");
        f->setFloorLabel(floor.c_str());
        f->connectionPoints().push_back(at);
        s.items.push_back(f);
        return f;
    };
    auto riser = [&](GcGePoint2d at, int stack, const std::string& floor, int kind) {
        auto* r = new (s.arena()) ConduitRiser(&s, static_cast<int>(s.items.size()));
        r->setRiserLabel(std::to_string(stack + 1).c_str());
        r->setFloorLabel(floor.c_str());
        r->setPipeKind(kind);
        r->connectionPoints().push_back(at);
        s.items.push_back(r);
        s.risers.push_back(r);
    };

    Generated g;
    for (int b = 0; b < buildings; ++b) {
        const double bx = b * buildingStep;
        const double lastStack = bx + (stacks - 1) * 6000.0;
        fitting(mainSupplyItemId, {bx - 1000, -1000}, "1.NP", "0");
        auto* heater = fitting(passThroughItemId, {bx - 1000, -2000}, "1.NP", "0");
        heater->connectionPoints().push_back({bx - 900, -2000});
        g.line({bx - 1000, -1000}, {lastStack, -1000}, 'S');
        g.line({bx - 1000, -1000}, {bx - 1000, -2000}, 'S');
        g.line({bx - 900, -2000}, {lastStack + 200, -2000}, 'T');
        for (int f = 0; f < floors; ++f) {
            const std::string floor = std::to_string(f + 1) + ".NP";
            for (int st = 0; st < stacks; ++st) {
                // Every building's stacks have labels of their own: risers link by label.
                const int label = b * stacks + st;
                const double x0 = bx + st * 6000.0, y0 = f * 10000.0;
                riser({x0, y0}, label, floor, 0);
                riser({x0 + 200, y0 + 100}, label, floor, 1);
                if (f == 0) {
                    g.line({x0, -1000}, {x0, y0}, 'S');
                    g.line({x0 + 200, -2000}, {x0 + 200, y0 + 100}, 'T');
                }
                g.line({x0, y0}, {x0 + 5000, y0}, 'S');
                g.line({x0 + 200, y0 + 100}, {x0 + 5000, y0 + 100}, 'T');
                fitting("ZVY0000-0001", {x0 + 5000, y0}, floor, "0.2");
                fitting("ZVY0000-0002", {x0 + 5000, y0 + 100}, floor, "0.1");
                for (int k = 1; k <= 4; ++k) {
                    const double x = x0 + 1000.0 * k;
                    g.line({x, y0}, {x, y0 - 500}, 'S');
                    fitting("ZVY0000-0001", {x, y0 - 500}, floor, "0.2");
                    g.line({x, y0 + 100}, {x, y0 + 600}, 'T');
                    fitting("ZVY0000-0002", {x, y0 + 600}, floor, "0.1");
                }
            }
        }
    }

    Timing t;
    const double cpuFrom = threadCpu();
    auto from = Clock::now();
    for (const resbuf_16* l : g.lists)
        s.readEntity(l);
    s.finishReading();
    t.read = since(from);
    s.connect();
    t.connect = since(from);
    s.attachPipesToItems();
    t.attach = since(from);
    s.prepareRisers();
    s.buildBranches();
    t.trees = since(from);
    s.collectParallelPipes();
    t.parallel = since(from);
    s.propagateEndItems();
    t.endItems = since(from);
    s.auditElements();
    t.audit = since(from);
    calc.dimension(sumSquares, 3, 1.5);
    t.dimension = since(from);
    t.cpu = threadCpu() - cpuFrom;
    t.pipes = s.pipes.size();
    t.items = s.items.size();
    for (const auto& b : s.branches)
        t.branches += b.size();
    t.problems = s.audit.branchProblems().size() + s.audit.nodeProblems().size();
    t.result = fingerprint(s);
    return t;
}

// Each size `runs` times, the sizes in turn (so no size runs warm after
// itself); a row gives the stages of the size's fastest run, the best and
// median whole times, wall and CPU, and their ratios to the previous size's.
void table(const char* title, const std::vector<std::pair<int, int>>& sizes, int runs) {
    std::vector<std::vector<Timing>> times(sizes.size());
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < sizes.size(); ++i)
            times[i].push_back(run(sizes[i].first, sizes[i].second));
    std::printf(
        "%s, best of %d; wall: best (ratio) median (ratio); CPU: the same\n%9s %6s %7s %6s %5s %5s | %7s "
        "%7s %7s %7s %7s %7s %7s %7s | %-27s | %-27s | %s\n",
        title, runs, "buildings", "floors", "pipes", "items", "trees", "audit", "read", "connect", "attach",
        "trees", "parall", "ends", "audit", "dim", "wall", "CPU", "result");
    double previous[4] = {};
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<Timing>& all = times[i];
        std::vector<double> cpu;
        for (const Timing& t : all)
            cpu.push_back(t.cpu);
        std::sort(cpu.begin(), cpu.end());
        std::sort(all.begin(), all.end(),
                  [](const Timing& a, const Timing& b) { return a.total() < b.total(); });
        const Timing& t = all.front();
        const double now[4] = {t.total(), all[all.size() / 2].total(), cpu.front(), cpu[cpu.size() / 2]};
        double ratio[4];
        for (int k = 0; k < 4; ++k)
            ratio[k] = previous[k] > 0 ? now[k] / previous[k] : 0.0, previous[k] = now[k];
        std::printf(
            "%9d %6d %7zu %6zu %5zu %5zu | %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f | %6.3f (%4.1f) "
            "%6.3f (%4.1f) | %6.3f (%4.1f) %6.3f (%4.1f) | %016llx%s\n",
            sizes[i].first, sizes[i].second, t.pipes, t.items, t.branches, t.problems, t.read, t.connect,
            t.attach, t.trees, t.parallel, t.endItems, t.audit, t.dimension, now[0], ratio[0], now[1],
            ratio[1], now[2], ratio[2], now[3], ratio[3], static_cast<unsigned long long>(t.result),
            std::all_of(all.begin(), all.end(), [&](const Timing& o) { return o.result == t.result; })
                ? ""
                : " (the runs differ)");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // "--site" or "--tall" runs one table only; "--runs N" runs each size N times (1 by default);
    // "--size B F" runs B buildings of F floors alone.
    std::string only;
    int runs = 1, buildings = 0, floors = 0;
    auto count = [&](int& i, int high, int& out) {
        const char* v = i + 1 < argc ? argv[++i] : "";
        int n = 0;
        if (std::from_chars(v, v + std::strlen(v), n).ec != std::errc() || n < 1 || n > high)
            return false;
        out = n;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs") {
            if (!count(i, 1000, runs)) {
                std::fprintf(stderr, "water_network_bench: --runs takes 1 to 1000\n");
                return 2;
            }
        } else if (a == "--size") {
            if (!count(i, 1000, buildings) || !count(i, 1000, floors)) {
                std::fprintf(stderr, "water_network_bench: --size takes buildings and floors, 1 to 1000\n");
                return 2;
            }
        } else {
            only = a;
        }
    }
    if (buildings > 0) {
        table("One size", {{buildings, floors}}, runs);
        return 0;
    }
    if (only != "--tall")
        table("A site of buildings of 5 floors (growth per tenfold)", {{1, 5}, {11, 5}, {106, 5}}, runs);
    if (only != "--site")
        table("One building, taller", {{1, 5}, {1, 11}, {1, 22}, {1, 55}}, runs);
    return 0;
}
