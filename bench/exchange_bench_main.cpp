// An exchange of many entities from a module's entity lists to the CAD's
// drawing, for the binary and the text exchange, timed by its parts: the
// conversion (entity lists handed to the exchange), the writing of the
// output file, and the insert: the exchange's insert text sent to the
// stand-in CAD over the command channel and its BUSY handshake, as the
// exchanges do in use (the CAD reads the file, merges tables and blocks and
// puts the entities into its drawing).
//
// The program plays both sides. Run plainly it installs a session in a fresh
// runtime root (the stand-in CAD, this program as the companion) and, for
// each round, starts itself there as the companion after a pause: the
// companion's real entry starts the CAD and links to it, and a thread of the
// companion runs the round twice: "first" in the fresh processes, "again"
// once more in them (the CAD inserting into its drawing emptied by an
// untimed erase). A fresh process gets new pages from the system for
// everything it builds, and on this virtual machine memory that has lain
// free for a few seconds has gone back to the host: taking it again costs
// more than the work itself (the pause makes every first pass pay it, as an
// exchange now and then does). "Again" reuses the memory freed by the first.
// Sizes are compared like with like, first with first and again with again.
// Each step shows its wall time, the CPU time (user and system: the system
// time is where new memory shows) and the minor page faults of the process
// that does it: the companion's for the conversion and the writing, the
// CAD's for the insert.
//   exchange_bench [--runs N] [--pause S] [entities...]
//   (default 5 runs, a pause of 3 s, 10000 and 100000 entities)
#include "app/companion_setup.h"
#include "app/winmain.h"
#include "cad/cad_install.h"
#include "cad/cad_journal.h"
#include "dispatch/resource_library.h"
#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/hostlink.h"
#include "host/menuwork.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Lines, arcs, texts and lightweight polylines in turn.
resbuf_16* entity(int i) {
    double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
    std::array<double, 3> a{x, y, 0}, b{x + 5, y + 3, 0}, c{x + 5, y, 0};
    switch (i % 4) {
    case 0:
        return buildList(0, "LINE", 8, "Steny", 10, a.data(), 11, b.data(), LIST_END);
    case 1:
        return buildList(0, "ARC", 8, "Osy", 10, a.data(), 40, 2.5, 50, 0.0, 51, 1.5, LIST_END);
    case 2:
        return buildList(0, "TEXT", 8, "Texty", 10, a.data(), 40, 2.5, 1, "Příčka", LIST_END);
    default:
        return buildList(0, "LWPOLYLINE", 8, "Osy", 70, 1, 10, a.data(), 10, b.data(), 42, 0.4, 10, c.data(),
                         LIST_END);
    }
}

enum Step { Convert, Write, Insert, Steps };
const char* const stepNames[Steps] = {"convert", "write", "insert"};

struct Cost {
    double wall = 0, user = 0, sys = 0;
    long faults = 0;
};
struct Pass {
    Cost step[Steps];
};
struct Round {
    Pass first, again;
};

double seconds(timeval t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// The CPU times and minor faults of a process: this one (pid 0) or another (its /proc entry).
struct Usage {
    double user = 0, sys = 0;
    long faults = 0;
};
Usage usageOf(int pid) {
    Usage u;
    if (pid == 0) {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return {seconds(r.ru_utime), seconds(r.ru_stime), r.ru_minflt};
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks) from the third on.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return u;
    std::vector<std::string> f;
    char* rest = stat.data() + close + 2;
    for (char* t = std::strtok(rest, " "); t; t = std::strtok(nullptr, " "))
        f.emplace_back(t);
    if (f.size() < 13)
        return u;
    const double tick = double(sysconf(_SC_CLK_TCK));
    u.faults = std::atol(f[7].c_str());
    u.user = double(std::atoll(f[11].c_str())) / tick;
    u.sys = double(std::atoll(f[12].c_str())) / tick;
    return u;
}

// Wall time, and the CPU time and minor faults of one process, since the last lap.
class Meter {
  public:
    explicit Meter(int pid = 0) : pid_(pid) { take(); }
    Cost lap() {
        auto wall0 = wall_;
        Usage u0 = usage_;
        take();
        Cost c;
        c.wall = std::chrono::duration<double>(wall_ - wall0).count();
        c.user = usage_.user - u0.user;
        c.sys = usage_.sys - u0.sys;
        c.faults = usage_.faults - u0.faults;
        return c;
    }

  private:
    void take() {
        usage_ = usageOf(pid_);
        wall_ = clock_type::now();
    }
    int pid_;
    clock_type::time_point wall_;
    Usage usage_{};
};

// ---- the companion side

bool closeExchange(bool binary, char* path) {
    return (binary ? CloseDxfBin(path) : CloseDxfTxt(path)) == resultOk;
}

// The CAD's process id, from its journal (the last start's).
int cadPid(const std::filesystem::path& journal) {
    int pid = 0;
    for (const auto& [kind, text] : vxcad::readJournal(journal))
        if (kind == "pid")
            pid = std::atoi(text.c_str());
    return pid;
}

// One pass: the entity lists converted, the file written (the companion's
// process), then the insert text the exchange sends, over the command
// channel, and its BUSY handshake (the CAD's process).
bool pass(bool binary, int count, int cad, Pass& p) {
    // Opening the exchange (the CAD's export of a drawing to start from) is not timed.
    binary ? DXF_HEADER_BIN() : DXF_HEADER();
    Meter m;
    for (int i = 0; i < count; ++i) {
        resbuf_16* e = entity(i);
        binary ? alt_entmake_bin(e) : alt_entmake_txt(e);
        freeResbufList(e);
    }
    p.step[Convert] = m.lap();
    char path[exchangePathSize] = {};
    if (!closeExchange(binary, path))
        return false;
    p.step[Write] = m.lap();
    const DxfCadServices& host = cadServiceTable();
    std::string file = path;
    std::replace(file.begin(), file.end(), '\\', '/');
    const bool unitless = host.insertsUnitless && host.insertsUnitless();
    const std::string command =
        "_undo\n_begin\n" +
        buildInsertCommand(binary ? file.c_str() : nullptr, binary ? nullptr : file.c_str(), !unitless) +
        "_undo\n_end\n";
    Meter c(cad);
    const bool inserted = host.sendCommand && host.busyHandshake &&
                          host.sendCommand(command.c_str()) == resultOk && host.busyHandshake() == 1;
    p.step[Insert] = c.lap();
    // The next pass inserts into an emptied drawing (not timed).
    return inserted && host.sendCommand("_erase\n_all\n\n") == resultOk;
}

void writeCost(std::FILE* f, const char* passName, const Pass& p) {
    for (int k = 0; k < Steps; ++k)
        std::fprintf(f, "%s %d %.6f %.6f %.6f %ld\n", passName, k, p.step[k].wall, p.step[k].user,
                     p.step[k].sys, p.step[k].faults);
}

// Once the companion has linked and ended its start: both passes, their
// costs into the results file, then the CAD told to close.
void drive() {
    using namespace std::chrono_literals;
    const auto until = clock_type::now() + 120s;
    char name[4096] = "";
    while (!(CommandLineHasClient() && hostLink::isOpen() && menuWorkRunning() && !hostBusy &&
             hostLink::getVar("DWGNAME", name)) &&
           clock_type::now() < until)
        std::this_thread::sleep_for(10ms);
    const bool binary = std::strcmp(std::getenv("VX_BENCH_KIND"), "binary") == 0;
    const int count = std::atoi(std::getenv("VX_BENCH_COUNT"));
    const int cad = cadPid(std::getenv("VX_BENCH_JOURNAL"));
    Round r;
    const bool ok = cad > 0 && clock_type::now() < until && pass(binary, count, cad, r.first) &&
                    pass(binary, count, cad, r.again);
    if (std::FILE* f = std::fopen(std::getenv("VX_BENCH_RESULTS"), "w")) {
        if (ok) {
            writeCost(f, "first", r.first);
            writeCost(f, "again", r.again);
        }
        std::fclose(f);
    }
    SendRawCommandText("_setenv\nDONE\n1\n");
}

int companion(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    if (!setUpCompanion())
        return 1;
    std::thread driver(drive);
    const int rc = WinMainFromArgs(argc, argv);
    driver.join();
    return rc;
}

// ---- the measuring side

// One round in a session of its own: false when it failed.
bool runRound(const vxcad::Installed& in, const std::filesystem::path& drawing, bool binary, int count,
              double pause, Round& out) {
    if (pause > 0)
        usleep(useconds_t(pause * 1e6));
    const std::filesystem::path results = in.programFolder.parent_path() / "round.txt";
    std::filesystem::remove(results);
    plat::ProcessStart how;
    how.program = in.companion;
    how.args = {drawing.string()};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& e :
         {"VX_BENCH_RESULTS=" + results.string(), "VX_BENCH_JOURNAL=" + in.journal.string(),
          std::string("VX_BENCH_KIND=") + (binary ? "binary" : "text"),
          "VX_BENCH_COUNT=" + std::to_string(count)})
        env.push_back(e);
    how.environment = env;
    auto cadErrors = [&] {
        size_t n = 0;
        for (const auto& [kind, text] : vxcad::readJournal(in.journal))
            n += kind == "error";
        return n;
    };
    const size_t errorsBefore = cadErrors();
    auto child = plat::Process::start(how);
    if (!child)
        return false;
    while (!child->exitCode())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream f(results);
    int lines = 0;
    for (std::string passName; f >> passName;) {
        int k = 0;
        Cost c;
        f >> k >> c.wall >> c.user >> c.sys >> c.faults;
        if (!f || k < 0 || k >= Steps)
            return false;
        (passName == "first" ? out.first : out.again).step[k] = c;
        ++lines;
    }
    // An insert the CAD could not do (its journal says so) is no measure.
    return lines == 2 * Steps && cadErrors() == errorsBefore;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Medians over the rounds of one pass.
struct Summary {
    Cost step[Steps];
};
Summary summarise(const std::vector<Round>& rounds, Pass Round::*pass) {
    Summary s;
    for (int k = 0; k < Steps; ++k) {
        std::vector<double> wall, user, sys, faults;
        for (const Round& r : rounds) {
            wall.push_back((r.*pass).step[k].wall);
            user.push_back((r.*pass).step[k].user);
            sys.push_back((r.*pass).step[k].sys);
            faults.push_back(double((r.*pass).step[k].faults));
        }
        s.step[k] = {median(wall), median(user), median(sys), long(median(faults))};
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("VX_BENCH_RESULTS"))
        return companion(argc, argv);
    int runs = 5;
    double pause = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pause") == 0 && i + 1 < argc)
            pause = std::max(0.0, std::atof(argv[++i]));
        else if (int n = std::atoi(argv[i]); n > 0)
            sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {10000, 100000};
    char root[] = "/tmp/vx-exchange-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("VORNEX_ROOT", root, 1);
    auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    plat::ResourceHandle resources = plat::loadResourceModule(bin / "vornexlt.vxr");
    plat::setCurrentResourceModule(resources);
    DxfCadServices release;
    release.release = [] { return 2010; };
    setCadServices(release);
    // Without the templates both exchanges would time empty drawings.
    for (unsigned id : {templateDxfId(), oldFormatTemplateId}) {
        dxfDBase probe;
        if (!resources || readDxf(&probe, dxfResourceSource(id)) != 0) {
            std::fprintf(stderr, "exchange_bench: no template drawing %u in %s\n", id,
                         (bin / "vornexlt.vxr").c_str());
            std::filesystem::remove_all(root);
            return 1;
        }
    }
    // A session: the stand-in CAD (its user waits for the companion's note
    // that the round is done, then closes it) and this program as the companion.
    const std::filesystem::path user = std::filesystem::path(root) / "user.txt";
    std::ofstream(user) << "timeout 900000\nwaitfor DONE\nclose\n";
    vxcad::InstallOptions o;
    o.buildBin = bin;
    o.cadSettings = {{"Script", user.string()}};
    std::string error;
    auto in = vxcad::installSession(o, &error);
    std::error_code ec;
    if (in) {
        std::filesystem::remove(in->companion, ec);
        std::filesystem::copy_file("/proc/self/exe", in->companion, ec);
    }
    if (!in || ec) {
        std::fprintf(stderr, "exchange_bench: no session: %s\n", in ? ec.message().c_str() : error.c_str());
        std::filesystem::remove_all(root);
        return 1;
    }
    const std::filesystem::path drawing = std::filesystem::path(root) / "vykres.dxf";
    std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

    std::printf("median of %d runs, a pause of %.1f s before each; CPU = user + system time\n", runs, pause);
    std::printf("%-7s %-6s %9s  %-8s %8s %8s %8s %8s %7s\n", "kind", "pass", "entities", "step", "wall s",
                "CPU s", "user s", "sys s", "faults");
    int failed = 0;
    std::vector<std::string> growth;
    for (bool binary : {true, false}) {
        const char* kind = binary ? "binary" : "text";
        std::vector<std::array<Summary, 2>> bySize;
        for (int n : sizes) {
            std::vector<Round> rounds;
            for (int r = 0; r < runs; ++r) {
                Round round;
                if (runRound(*in, drawing, binary, n, pause, round))
                    rounds.push_back(round);
                else
                    ++failed;
            }
            std::array<Summary, 2> s{summarise(rounds, &Round::first), summarise(rounds, &Round::again)};
            for (int pass = 0; pass < 2; ++pass)
                for (int k = 0; k < Steps; ++k) {
                    const Cost& c = s[size_t(pass)].step[k];
                    std::printf("%-7s %-6s %9d  %-8s %8.3f %8.3f %8.3f %8.3f %7ld\n", kind,
                                pass ? "again" : "first", n, stepNames[k], c.wall, c.user + c.sys, c.user,
                                c.sys, c.faults);
                }
            std::fflush(stdout);
            bySize.push_back(s);
        }
        // Growth of each step from the smallest size to each larger one; linear
        // growth is the ratio of the sizes.
        for (size_t i = 1; i < sizes.size(); ++i)
            for (int pass = 0; pass < 2; ++pass) {
                char line[256];
                int at = std::snprintf(line, sizeof line, "%-7s %-6s %d / %d:", kind,
                                       pass ? "again" : "first", sizes[i], sizes[0]);
                for (int k = 0; k < Steps && at > 0 && size_t(at) < sizeof line; ++k) {
                    const Cost& a = bySize[0][size_t(pass)].step[k];
                    const Cost& b = bySize[i][size_t(pass)].step[k];
                    auto ratio = [](double x, double y) { return x > 0 ? y / x : 0.0; };
                    at += std::snprintf(line + at, sizeof line - size_t(at), "  %s %.1fx (CPU %.1fx)",
                                        stepNames[k], ratio(a.wall, b.wall),
                                        ratio(a.user + a.sys, b.user + b.sys));
                }
                growth.push_back(line);
            }
    }
    std::printf("growth (wall time, in brackets CPU time):\n");
    for (const std::string& g : growth)
        std::printf("%s\n", g.c_str());
    std::filesystem::remove_all(root);
    if (failed)
        std::fprintf(stderr, "exchange_bench: %d runs failed\n", failed);
    return failed ? 1 : 0;
}
