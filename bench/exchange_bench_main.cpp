// An exchange of many entities from a module's entity lists to the CAD's
// drawing, for the binary and the text exchange, timed by its parts: the
// conversion (entity lists handed to the exchange), the writing of the
// output file, and the insert by the stand-in CAD (its INSERT of the file,
// exploded: the file read, tables and blocks merged, the entities copied into
// its drawing).
//
// The companion (conversion and writing) and the CAD (the insert) run in
// child processes of their own, as they do in use, each twice: "first" is the
// part in a fresh process started after a pause, "again" the same part once
// more in that process (the CAD inserting into a fresh drawing), after the
// first has given its memory back. A fresh process gets new pages from the
// system for everything it builds, and on this virtual machine memory that
// has lain free for a few seconds has gone back to the host: taking it again
// costs more than the work itself (the pause makes every first pass pay it,
// as an exchange now and then does). "Again" reuses the memory freed by the
// first. Sizes are compared like with like, first with first and again with
// again. Each step shows its wall time, its CPU time (user and system: the
// system time is where new memory shows) and its minor page faults.
//   exchange_bench [--runs N] [--pause S] [entities...]
//   (default 5 runs, a pause of 3 s, 10000 and 100000 entities)
#include "cad/cad_drawing.h"
#include "cad/cad_journal.h"
#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/exchange.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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
    char path[exchangePathSize] = {}; // the file written, for the CAD
};

// Wall time, CPU time and minor faults since the last lap.
class Meter {
  public:
    Meter() { take(); }
    Cost lap() {
        auto wall0 = wall_;
        rusage u0 = usage_;
        take();
        Cost c;
        c.wall = std::chrono::duration<double>(wall_ - wall0).count();
        c.user = seconds(usage_.ru_utime) - seconds(u0.ru_utime);
        c.sys = seconds(usage_.ru_stime) - seconds(u0.ru_stime);
        c.faults = usage_.ru_minflt - u0.ru_minflt;
        return c;
    }

  private:
    static double seconds(timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }
    void take() {
        getrusage(RUSAGE_SELF, &usage_);
        wall_ = clock_type::now();
    }
    clock_type::time_point wall_;
    rusage usage_{};
};

bool closeExchange(bool binary, char* path) {
    return (binary ? CloseDxfBin(path) : CloseDxfTxt(path)) == resultOk;
}

// A drawing for the CAD to insert into: the binary exchange's drawing
// (tables, model space and handles, as a CAD drawing has) with one line.
bool makeDrawing(const std::string& to) {
    DXF_HEADER_BIN();
    resbuf_16* line = entity(0);
    alt_entmake_bin(line);
    freeResbufList(line);
    char path[exchangePathSize];
    if (!closeExchange(true, path))
        return false;
    std::error_code ec;
    std::filesystem::copy_file(plat::fs::resolve(path), plat::fs::resolve(to),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

// The companion's part: the entity lists converted and the file written.
bool companion(bool binary, int count, Pass& p, char* path) {
    Meter m;
    binary ? DXF_HEADER_BIN() : DXF_HEADER();
    for (int i = 0; i < count; ++i) {
        resbuf_16* e = entity(i);
        binary ? alt_entmake_bin(e) : alt_entmake_txt(e);
        freeResbufList(e);
    }
    p.step[Convert] = m.lap();
    bool ok = closeExchange(binary, path);
    p.step[Write] = m.lap();
    return ok;
}

// The CAD's part: its INSERT of the file, exploded, into a drawing just opened.
bool cad(const std::string& drawingPath, const char* path, Pass& p) {
    vxcad::Journal journal{""};
    vxcad::CadDrawing drawing{journal, nullptr};
    if (!drawing.open(drawingPath))
        return false;
    const double origin[3] = {0, 0, 0};
    Meter m;
    bool ok = drawing.insertDrawing(path, origin, true);
    p.step[Insert] = m.lap();
    return ok;
}

// Runs `body` in a child process of its own after the pause; false when the
// child failed.
template <class Body> bool inChild(double pause, Round& out, Body body) {
    if (pause > 0)
        usleep(useconds_t(pause * 1e6));
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        Round r = out;
        bool ok = body(r);
        bool written = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        _exit(ok && written ? 0 : 1);
    }
    close(fds[1]);
    bool got = read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One round: the companion and the CAD are processes of their own, as they
// are in use; each does its part twice.
bool runRound(bool binary, int count, const std::string& drawingPath, double pause, Round& out) {
    return inChild(pause, out,
                   [&](Round& r) {
                       return companion(binary, count, r.first, r.path) &&
                              companion(binary, count, r.again, r.path);
                   }) &&
           inChild(pause, out, [&](Round& r) {
               return cad(drawingPath, r.path, r.first) && cad(drawingPath, r.path, r.again);
           });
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
    plat::fs::createDirectories("C:\\Work");
    auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    plat::setCurrentResourceModule(plat::loadResourceModule(bin / "vornexlt.vxr"));
    cadServices host;
    host.release = [] { return 2010; };
    host.workFolder = [] { return std::string("C:\\Work"); };
    setCadServices(host);
    // Made in a child too: the parent keeps none of the pool's memory for the
    // children to share copy-on-write.
    const std::string drawingPath = "C:\\Work\\drawing.dxf";
    pid_t maker = fork();
    if (maker == 0)
        _exit(makeDrawing(drawingPath) ? 0 : 1);
    int status = 1;
    if (maker < 0 || waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "exchange_bench: no drawing to insert into\n");
        std::filesystem::remove_all(root);
        return 1;
    }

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
                if (runRound(binary, n, drawingPath, pause, round))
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
