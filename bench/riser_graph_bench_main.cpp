// riser_graph_bench: the riser section of a generated plan of F floors with
// 10 stacks, each stack with a WC and a washbasin on one collector per floor
// (20 fixtures a floor), from the picked objects to the drawn section through
// the command's pipeline (drawRiserSection) on the sample catalogue, with a
// host that keeps the output session in memory. Prints, for 2 to 20 floors
// (or the floor counts given as arguments: the tests run it at 2), the
// stages as the host sees them: the model (elements read, pipe graph, trees,
// sizes, route parts, layout) up to the output session's header, the
// picked objects made again, and the section drawn; the best of five runs;
// how often a run loaded the element library, and the time per entity made
// (flat when the run grows linearly with what it draws): of the whole run,
// and of the model alone, as the clock and as the thread's processor time
// (which other loads of a shared machine leave alone).
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/fs/files.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace drenix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int stacks = 10;
constexpr double floorStep = 10000, stackStep = 5000;

// The picked objects of the plan, as the host hands them over.
struct Plan {
    std::vector<resbuf_16*> lists;
    ~Plan() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    std::vector<const resbuf_16*> picked() const { return {lists.begin(), lists.end()}; }

    // A building-services element inserted at `at` with its TZB_DATA pairs
    // and one connection point at its insertion point.
    void element(GcGePoint2d at, const char* layer, const char* code, const char* type,
                 std::initializer_list<std::pair<const char*, std::string>> pairs) {
        double p[3] = {at.x, at.y, 0}, origin[3] = {0, 0, 0}, along[3] = {1, 0, 0};
        resbuf_16* l = buildList(0, "INSERT", 8, layer, 2, "*U1", 10, p, 1001, "TZB_DATA", 1000, code, 1000,
                                 "_TYPE", 1000, type, LIST_END);
        for (const auto& [key, value] : pairs)
            *listTail(&l) = buildList(1000, key, 1000, value.c_str(), LIST_END);
        *listTail(&l) = buildList(1001, "TZB_INSPT", 1070, 0, 1010, origin, 1010, along, LIST_END);
        lists.push_back(l);
    }
    void line(GcGePoint2d a, GcGePoint2d b) {
        double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0};
        lists.push_back(buildList(0, "LINE", 8, "ZTI_KANALIZACE", 10, p, 11, q, LIST_END));
    }
    void polyline(GcGePoint2d a, GcGePoint2d b, GcGePoint2d c) {
        double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0}, r[3] = {c.x, c.y, 0};
        lists.push_back(
            buildList(0, "LWPOLYLINE", 8, "ZTI_KANALIZACE", 90, 3, 70, 0, 10, p, 10, q, 10, r, LIST_END));
    }
};

void makePlan(Plan& plan, int floors) {
    for (int f = 0; f < floors; ++f) {
        const std::string floor = std::to_string(f + 1) + ".NP";
        for (int s = 0; s < stacks; ++s) {
            const double x0 = s * stackStep, y0 = f * floorStep;
            plan.element({x0, y0}, "ZTI_STOUPACKY", "Z-STO-01", "197",
                         {{"_NAME", "Značka stoupačky"},
                          {"OZ", "S" + std::to_string(s + 1)},
                          {"PD", floor},
                          {"ZZ", "Odpadní potrubí"}});
            plan.element({x0 + 1500, y0}, "ZTI_ZARIZOVACI_PREDMETY", "Z-WC-01", "129",
                         {{"_NAME", "Záchodová mísa závěsná"}, {"PD", floor}, {"DU", "2.0"}, {"DM", "110"}});
            plan.element(
                {x0 + 500, y0 + 800}, "ZTI_ZARIZOVACI_PREDMETY", "Z-UMY-01", "129",
                {{"_NAME", "Umyvadlo keramické 550 mm"}, {"PD", floor}, {"DU", "0.5"}, {"DM", "40"}});
            plan.line({x0, y0}, {x0 + 1500, y0});
            plan.polyline({x0 + 500, y0}, {x0 + 500, y0 + 400}, {x0 + 500, y0 + 800});
        }
    }
}

// What the host sees of a run: when the output session opened, when the
// last picked object was made again, when the session ended and how.
// The calling thread's processor time, in seconds.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Seen {
    Clock::time_point header, keptDone, end;
    double cpuHeader = 0;
    size_t kept = 0, made = 0, blocks = 0;
    int eof = 0;
} seen;

void header() {
    seen.header = Clock::now();
    seen.cpuHeader = cpuSeconds();
    fake_host::dxfHeaderBin();
}
int make(const resbuf_16* list) {
    const int r = fake_host::entMakeBin(list);
    if (++seen.made == seen.kept)
        seen.keptDone = Clock::now();
    return r;
}
int makeBlock(int phase, ...) {
    // Only the calls the section's blocks make: the name and base, their entities, the name back.
    va_list args;
    va_start(args, phase);
    int r;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        const int flags = va_arg(args, int);
        const double x = va_arg(args, double), y = va_arg(args, double), z = va_arg(args, double);
        r = fake_host::blkMakeBin(0, name, flags, x, y, z);
        ++seen.blocks;
    } else if (phase == 1) {
        r = fake_host::blkMakeBin(1, va_arg(args, const resbuf_16*));
    } else if (phase == 2) {
        r = fake_host::blkMakeBin(2, va_arg(args, char*));
    } else {
        r = fake_host::blkMakeBin(phase);
    }
    va_end(args);
    return r;
}
int eof(int mode) {
    seen.end = Clock::now();
    seen.eof = mode;
    return fake_host::dxfEofBin(mode);
}

// The stand labels drawn into the plan (extended data "DRENIX"): one by each stand mark.
size_t standLabels() {
    size_t n = 0;
    for (const resbuf_16* l : fake_host::made)
        if (const resbuf_16* x = findGroup(l, 1001);
            x && x->value.text && std::string(x->value.text) == "DRENIX")
            ++n;
    return n;
}

struct Times {
    double model = 0, kept = 0, section = 0, total = 0, modelCpu = 0;
};

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int floors = std::atoi(argv[i]);
        if (floors < 1 || floors > 200) {
            std::fprintf(stderr, "usage: %s [floors 1-200 ...]\n", argv[0]);
            return 2;
        }
        sizes.push_back(floors);
    }
    if (sizes.empty())
        sizes = {2, 5, 10, 15, 20};
    vxtest::TempRuntimeRoot root;
    plat::ModuleHandle lib = plat::loadModule((vxtest::buildDir() / "bin" / "varnadb.dll").string());
    if (!lib) {
        std::fprintf(stderr, "varnadb.dll: %s\n", plat::lastModuleError().c_str());
        return 1;
    }
    auto open = reinterpret_cast<tzbDatabase::Database* (*)(const char*, bool)>(
        plat::moduleSymbol(lib, openDatabaseSymbol));
    auto del =
        reinterpret_cast<void (*)(tzbDatabase::Database*)>(plat::moduleSymbol(lib, deleteDatabaseSymbol));
    const fs::path data = vxtest::buildDir() / "data" / "tzb";
    plat::fs::createDirectories("C:\\TZB");
    fs::copy_file(data / "Z.sqlite", plat::fs::resolve("C:\\TZB\\Z.sqlite"));
    static tzbDatabase::Database* db = open ? open("C:\\TZB\\Z.sqlite", true) : nullptr;
    if (!db || db->Open() != 0 || !del) {
        std::fprintf(stderr, "the sample catalogue does not open\n");
        return 1;
    }
    {
        fake_host::Installed host(nullptr);
        const fs::path dat = fake_host::Installed::dataFolder();
        fs::create_directories(dat);
        for (const char* file : {"TZB_LIN.DAT", "TZB_SET.DAT", "TZB.INI"})
            fs::copy_file(data / "DAT" / file, dat / file);
        using namespace export2d;
        setSlot<slotGetDatabase>(fake_host::table.slots, [](int c) { return c == 'Z' ? db : nullptr; });
        setSlot<slotDxfHeaderBin>(fake_host::table.slots, header);
        setSlot<slotAltEntMakeBin>(fake_host::table.slots, make);
        setSlot<slotAltBlkMakeBin>(fake_host::table.slots, makeBlock);
        setSlot<slotDxfEofBin>(fake_host::table.slots, eof);

        RiserSectionInput input;
        input.basePoint = {stacks * stackStep + 10000, 0};
        input.handOver = [](const std::vector<const resbuf_16*>&) { return true; };
        std::printf("%6s %8s %7s %8s %8s %6s %9s %9s %9s %9s %6s %8s %8s %8s\n", "floors", "fixtures",
                    "picked", "made", "blocks", "loads", "model s", "plan s", "section s", "total s", "ratio",
                    "us/made", "model us", "cpu us");
        double previous = 0;
        for (int floors : sizes) {
            Plan plan;
            makePlan(plan, floors);
            const std::vector<const resbuf_16*> picked = plan.picked();
            Times best;
            double bestModelCpu = 0;
            long loads = 0;
            for (int run = 0; run < 5; ++run) {
                const long loadsBefore = wizardLoadCount();
                fake_host::clearMade();
                seen = {};
                seen.kept = picked.size();
                const auto from = Clock::now();
                const double cpuFrom = cpuSeconds();
                const RiserOutcome outcome = drawRiserSection(picked, input);
                // A message (shown on standard error as it is recorded) fails the run.
                if (outcome != RiserOutcome::drawn || seen.eof != 1 ||
                    !plat::readMessageBoxRecords().empty()) {
                    std::fprintf(stderr, "%d floors: not drawn cleanly (outcome %d)\n", floors,
                                 static_cast<int>(outcome));
                    return 1;
                }
                if (run == 0 && standLabels() != static_cast<size_t>(stacks * floors)) {
                    std::fprintf(stderr, "%d floors: %zu stand labels in the plan\n", floors, standLabels());
                    return 1;
                }
                loads = wizardLoadCount() - loadsBefore;
                const Times t{seconds(from, seen.header), seconds(seen.header, seen.keptDone),
                              seconds(seen.keptDone, seen.end), seconds(from, seen.end),
                              seen.cpuHeader - cpuFrom};
                if (run == 0 || t.total < best.total)
                    best = t;
                if (run == 0 || t.modelCpu < bestModelCpu)
                    bestModelCpu = t.modelCpu;
            }
            const double made = seen.made ? static_cast<double>(seen.made) : 1.0;
            std::printf("%6d %8d %7zu %8zu %8zu %6ld %9.4f %9.4f %9.4f %9.4f %6.1f %8.1f %8.1f %8.1f\n",
                        floors, floors * stacks * 2, picked.size(), seen.made, seen.blocks, loads, best.model,
                        best.kept, best.section, best.total, previous > 0 ? best.total / previous : 0.0,
                        best.total * 1e6 / made, best.model * 1e6 / made, bestModelCpu * 1e6 / made);
            std::fflush(stdout);
            previous = best.total;
        }
        fake_host::clearMade();
    }
    del(db);
    plat::freeModule(lib);
    return 0;
}
