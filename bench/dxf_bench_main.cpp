// Reads a DXF file into the database and writes it back, and measures the
// same file side by side with `wc -l` and a plain dxflib read (text DXF only;
// dxf_bench_dxflib beside this program, so this one never loads dxflib).
// A text file is also written as binary DXF beside it, and the binary reader
// measured on that copy. Every measurement is a process of its own started
// with exec (this program again in a measuring mode, or `wc` itself), so a
// first read meets what a freshly started program meets, and its peak memory
// is its own. Two times a measure: the process from fork to its end (what a
// user waits for, `wc -l` included) and the work inside it. The measures
// take turns, `runs` rounds, and the minimum and the median are shown, on a
// warm page cache. With --load the same rounds run again with a CPU hog on
// every core the process may run on.
//   dxf_bench <file.dxf> [runs] [--load]
//   dxf_bench <file.dxf> --once      one read in this process, for a profiler
//   dxf_bench --measure <what> <file> [out]   one measure (what the rounds exec)
#include "bench/cpu_hogs.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_write.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

struct Result {
    double seconds = 0; // the process, from fork to its end
    double inside = 0;  // the work, timed by the process itself (the process's time for `wc`)
    double cpu = 0;     // the process's CPU time, user and system
    long peakKb = 0;
    bool ok = false;
};

std::string selfPath;

double now();

// Runs argv as a process of its own; the time its work took comes back on its
// standard output (a number), unless `silent` (then stdout goes to /dev/null
// and the process's time stands for both); the peak resident memory from wait4.
Result runProcess(const std::vector<std::string>& args, bool silent) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    double t0 = now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int out = silent ? open("/dev/null", O_WRONLY) : fds[1];
        dup2(out, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char text[64] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0;)
        got += size_t(n);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Result r;
    r.seconds = now() - t0;
    r.inside = silent ? r.seconds : std::strtod(text, nullptr);
    r.cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.peakKb = ru.ru_maxrss;
    r.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && (silent || got > 0);
    return r;
}

Result measure(const std::string& what, const std::string& file, const std::string& out = {}) {
    std::vector<std::string> args{selfPath, "--measure", what, file};
    if (!out.empty())
        args.push_back(out);
    return runProcess(args, false);
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What an exec'd measuring process holds before it works.
long baselineKb() {
    return measure("none", "-").peakKb;
}

// One measure's runs.
struct Series {
    const char* name;
    std::function<Result()> run;
    std::vector<Result> runs;
    bool failed = false;
    long baseKb = -1; // what its process holds before it works, when not the common one

    static double medianOf(std::vector<double> t) {
        std::sort(t.begin(), t.end());
        if (t.empty())
            return 0;
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
    // Which time: the process's, the work's inside it, the process's CPU time.
    enum Kind { process, work, cpu };
    std::vector<double> times(Kind kind) const {
        std::vector<double> t;
        for (const Result& r : runs)
            t.push_back(kind == work ? r.inside : kind == cpu ? r.cpu : r.seconds);
        return t;
    }
    double min(Kind kind = process) const {
        std::vector<double> t = times(kind);
        return t.empty() ? 0 : *std::min_element(t.begin(), t.end());
    }
    double median(Kind kind = process) const { return medianOf(times(kind)); }
    long peakKb() const {
        long p = 0;
        for (const Result& r : runs)
            p = std::max(p, r.peakKb);
        return p;
    }
    bool ok() const { return !failed && !runs.empty(); }
};

// The measures take turns, so that a change of the machine's load meets them all alike.
void runRounds(std::vector<Series*>& all, int runs) {
    for (Series* s : all)
        s->runs.clear(), s->failed = false;
    for (int i = 0; i < runs; ++i)
        for (Series* s : all) {
            if (s->failed)
                continue;
            Result r = s->run();
            if (r.ok)
                s->runs.push_back(r);
            else
                s->failed = true;
        }
}

void row(const Series& s, long base) {
    if (s.baseKb >= 0)
        base = s.baseKb;
    if (!s.ok()) {
        std::printf("  %-30s failed\n", s.name);
        return;
    }
    std::printf("  %-30s process min %7.3f median %7.3f s, work min %7.3f median %7.3f s, CPU min %7.3f "
                "median %7.3f s, peak %7.1f MB (%+.1f MB over an empty one)\n",
                s.name, s.min(), s.median(), s.min(Series::work), s.median(Series::work), s.min(Series::cpu),
                s.median(Series::cpu), s.peakKb() / 1024.0, (s.peakKb() - base) / 1024.0);
}

// "a / b" for the minimum and the median, of the processes or of the work inside them.
void ratio(const char* what, const Series& a, const Series& b, Series::Kind kind, const char* goal) {
    if (!a.ok() || !b.ok())
        return;
    std::printf("  %-56s min %5.1f  median %5.1f  (%s)\n", what, a.min(kind) / b.min(kind),
                a.median(kind) / b.median(kind), goal);
}

std::string loadAverage() {
    double l[3] = {};
    if (getloadavg(l, 3) != 3)
        return "?";
    char b[64];
    std::snprintf(b, sizeof b, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return b;
}

} // namespace

// One measure in this process, started by the rounds with exec: prints the seconds its work took.
int measureMode(const std::string& what, const char* path, const char* out) {
    double t0 = now();
    bool ok = true;
    if (what == "none") {
    } else if (what == "first") {
        dxfDBase db;
        ok = readDxf(&db, path) == 0;
    } else if (what == "again") {
        // The companion reads drawings again and again in one process: a second
        // read reuses the arena memory of the first instead of fresh pages.
        {
            dxfDBase first;
            readDxf(&first, path);
        }
        t0 = now();
        dxfDBase db;
        ok = readDxf(&db, path) == 0;
    } else if (what == "write" && out) {
        dxfDBase db;
        ok = readDxf(&db, path) == 0;
        t0 = now();
        ok = ok && db.writeDxf(out) == 0;
    } else if (what == "binary-copy" && out) {
        dxfDBase db;
        ok = readDxf(&db, path) == 0;
        db.prepareForWrite();
        ok = ok && writeBinaryDxfFile(&db, out) == 0;
    } else if (what == "count") {
        dxfDBase db;
        ok = readDxf(&db, path) == 0;
        sectionDxf* e = db.section("ENTITIES", false);
        std::fprintf(stderr, "%ld ENTITIES records\n", e ? long(e->count()) : 0L);
        // Where the database's memory goes: the nodes, the texts (each copy
        // once, shared ones once), the records' arrays and the arena blocks.
        size_t nodes = 0, records = 0, textBytes = 0, mapped = 0, front = 0, back = 0;
        std::unordered_set<const char*> texts;
        for (size_t i = 0; i < db.sectionCount(); ++i) {
            sectionDxf* s = db.sectionAt(i);
            records += size_t(s->count());
            for (int64_t r = -1; r < s->count(); ++r)
                for (const resbuf_16* g = r < 0 ? s->spare : s->recordAt(r); g; g = g->next) {
                    ++nodes;
                    if (dxfGroupKind(g->code) == kindText && g->value.text &&
                        texts.insert(g->value.text).second)
                        textBytes += std::strlen(g->value.text) + 1;
                }
            if (DxfArenaHead* a = s->arena(); a && *a && *a != arenaNoBlock)
                for (const DxfArenaBlock* b = *a; b; b = b->next) {
                    mapped += b->size;
                    front += b->fill;
                    back += b->size - b->top;
                }
        }
        std::fprintf(stderr,
                     "%zu records, %zu nodes of %zu bytes (%.1f MB), %zu texts of %.1f MB; arena %.1f MB "
                     "(front %.1f MB, back %.1f MB)\n",
                     records, nodes, sizeof(resbuf_16), nodes * sizeof(resbuf_16) / 1048576.0, texts.size(),
                     textBytes / 1048576.0, mapped / 1048576.0, front / 1048576.0, back / 1048576.0);
    } else {
        return 2;
    }
    std::printf("%.9f\n", now() - t0);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0)
        return measureMode(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_bench <file.dxf> [runs] [--load] | <file.dxf> --once\n");
        return 2;
    }
    const char* path = argv[1];
    if (argc > 2 && std::strcmp(argv[2], "--once") == 0) {
        double t0 = now();
        dxfDBase db;
        int rc = readDxf(&db, path);
        std::printf("read once: %.3f s (%d)\n", now() - t0, rc);
        return rc == 0 ? 0 : 1;
    }
    {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        selfPath = n > 0 ? std::string(buffer, size_t(n)) : std::string(argv[0]);
    }
    int runs = 5;
    bool load = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0)
            load = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        std::perror(path);
        return 1;
    }
    double fileMb = st.st_size / 1048576.0;
    bool binary = false;
    {
        dxfReader r;
        binary = r.open(path) && r.isBinary();
    }
    // The binary copy of a text file, written by our binary writer in a
    // process of its own: this one never reads into the database.
    std::string binPath;
    double binMb = 0;
    if (!binary) {
        binPath = std::string(path) + ".bench-bin.dxf";
        struct stat sb {};
        if (measure("binary-copy", path, binPath).ok && stat(binPath.c_str(), &sb) == 0)
            binMb = sb.st_size / 1048576.0;
        else
            binPath.clear();
    }
    std::printf("file %s: %.1f MB, %s DXF", path, fileMb, binary ? "binary" : "text");
    if (!binPath.empty())
        std::printf("; its binary copy %.1f MB", binMb);
    std::printf("; %d rounds\n", runs);
    long base = baselineKb();

    const std::string file = path;
    const std::string out = file + ".bench-out.dxf";
    Series wc{"wc -l", [&] { return runProcess({"wc", "-l", file}, true); }, {}};
    // dxflib's read: its own program beside this one.
    const std::string dxflibPath = selfPath.substr(0, selfPath.rfind('/') + 1) + "dxf_bench_dxflib";
    Series dl{"dxflib read (no callbacks)", [&] { return runProcess({dxflibPath, file}, false); }, {}};
    if (!binary)
        dl.baseKb = runProcess({dxflibPath, "-"}, false).peakKb;
    Series rd{"our first read", [&] { return measure("first", file); }, {}};
    Series again{"our read again, same process", [&] { return measure("again", file); }, {}};
    Series bin{"binary copy, first read", [&] { return measure("first", binPath); }, {}};
    Series binAgain{"binary copy again", [&] { return measure("again", binPath); }, {}};
    Series wr{"our write (text DXF)", [&] { return measure("write", file, out); }, {}};
    std::vector<Series*> all = {&wc};
    if (!binary)
        all.push_back(&dl);
    all.insert(all.end(), {&rd, &again});
    if (!binPath.empty())
        all.insert(all.end(), {&bin, &binAgain});
    all.push_back(&wr);
    std::fflush(stdout);
    measure("count", file);

    bool ok = true;
    const int phases = load ? 2 : 1;
    for (int phase = 0; phase < phases; ++phase) {
        std::vector<pid_t> hogs;
        std::string before = loadAverage();
        if (phase == 1)
            hogs = vxbench::startCpuHogs();
        runRounds(all, runs);
        std::string after = loadAverage();
        vxbench::stopCpuHogs(hogs);
        if (phase == 0)
            std::printf("as the machine is (load average %s before, %s after):\n", before.c_str(),
                        after.c_str());
        else
            std::printf("with a CPU hog on each of %zu cores (load average %s before, %s after):\n",
                        hogs.size(), before.c_str(), after.c_str());
        for (Series* s : all)
            row(*s, base);
        if (!binary) {
            ratio("dxflib / our first read, processes (times as fast)", dl, rd, Series::process,
                  "goal: at least 10");
            ratio("dxflib / our first read, the reads", dl, rd, Series::work, "goal: at least 10");
            ratio("dxflib / our first read, CPU time of the processes", dl, rd, Series::cpu,
                  "goal: at least 10");
            ratio("dxflib / our read again, the reads", dl, again, Series::work, "goal: at least 10");
        }
        ratio("our first read / wc -l, processes (times the time)", rd, wc, Series::process,
              "goal: at most 3");
        ratio("our first read / wc -l, CPU time of the processes", rd, wc, Series::cpu, "goal: at most 3");
        ratio("our first read / our read again, the reads", rd, again, Series::work, "goal: 1");
        if (bin.ok())
            ratio("binary first read / text first read, the reads", bin, rd, Series::work, "goal: below 1");
        if (rd.ok())
            std::printf("  read peak memory: %.2f x the file size (goal: at most 2.5)\n",
                        (rd.peakKb() - base) / 1024.0 / fileMb);
        if (bin.ok())
            std::printf("  binary read peak memory: %.2f x its file size\n",
                        (bin.peakKb() - base) / 1024.0 / binMb);
        ok = ok && rd.ok() && wr.ok();
    }
    unlink(out.c_str());
    if (!binPath.empty())
        unlink(binPath.c_str());
    return ok ? 0 : 1;
}
