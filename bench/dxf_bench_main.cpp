// Reads a DXF file into the database and writes it back, and measures the
// same file side by side with `wc -l` and a plain dxflib read (text DXF only).
// A text file is also written as binary DXF beside it, and the binary reader
// measured on that copy. Every measurement runs in a child process of its own
// (a fresh process: the first read there is the case of every exchange), so
// its peak memory is its own; the measures take turns, `runs` rounds, and the
// minimum and the median are shown, on a warm page cache. With --load the
// same rounds run again with a CPU hog on every core.
//   dxf_bench <file.dxf> [runs] [--load]
//   dxf_bench <file.dxf> --once      one read in this process, for a profiler
#include "dxf/dxf_io.h"
#include "dxf/dxf_write.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs `work` in a child; the child reports its time through a pipe, the
// parent takes the child's peak resident memory from wait4.
Result measure(const std::function<bool(double&)>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout); // the child's copy of the buffer must be empty
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double s = 0;
        bool ok = work(s);
        if (!ok)
            s = -1;
        if (write(fds[1], &s, sizeof s) != sizeof s)
            _exit(3);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    double s = -1;
    if (read(fds[0], &s, sizeof s) != sizeof s)
        s = -1;
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Result r;
    r.seconds = s;
    r.peakKb = ru.ru_maxrss;
    r.ok = s >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A child's own baseline: what an empty child holds before it works.
long baselineKb() {
    return measure([](double& s) {
               s = 0;
               return true;
           })
        .peakKb;
}

// One measure's runs.
struct Series {
    const char* name;
    std::function<bool(double&)> work;
    std::vector<Result> runs;
    bool failed = false;

    double min() const {
        double m = runs.empty() ? 0 : runs[0].seconds;
        for (const Result& r : runs)
            m = std::min(m, r.seconds);
        return m;
    }
    double median() const {
        std::vector<double> t;
        for (const Result& r : runs)
            t.push_back(r.seconds);
        std::sort(t.begin(), t.end());
        if (t.empty())
            return 0;
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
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
            Result r = measure(s->work);
            if (r.ok)
                s->runs.push_back(r);
            else
                s->failed = true;
        }
}

void row(const Series& s, long base, double fileMb) {
    if (!s.ok()) {
        std::printf("  %-30s failed\n", s.name);
        return;
    }
    std::printf(
        "  %-30s min %7.3f s  median %7.3f s  %7.1f MB/s  peak %7.1f MB (%+.1f MB over an empty child)\n",
        s.name, s.min(), s.median(), fileMb / s.min(), s.peakKb() / 1024.0, (s.peakKb() - base) / 1024.0);
}

// "a / b" for the minimum and the median.
void ratio(const char* what, const Series& a, const Series& b, const char* goal) {
    if (!a.ok() || !b.ok())
        return;
    std::printf("  %-44s min %5.1f  median %5.1f  (%s)\n", what, a.min() / b.min(), a.median() / b.median(),
                goal);
}

std::string loadAverage() {
    double l[3] = {};
    if (getloadavg(l, 3) != 3)
        return "?";
    char b[64];
    std::snprintf(b, sizeof b, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return b;
}

// A CPU hog on every core (children spinning until killed).
std::vector<pid_t> startHogs() {
    std::vector<pid_t> hogs;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            hogs.push_back(pid);
    }
    return hogs;
}

void stopHogs(const std::vector<pid_t>& hogs) {
    for (pid_t p : hogs)
        kill(p, SIGKILL);
    for (pid_t p : hogs)
        waitpid(p, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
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
    // The binary copy of a text file, written by our binary writer, in a
    // child: this process never reads into the database, so no child starts
    // with arena memory it inherited.
    std::string binPath;
    double binMb = 0;
    if (!binary) {
        binPath = std::string(path) + ".bench-bin.dxf";
        struct stat sb {};
        Result made = measure([&](double& s) {
            dxfDBase db;
            s = 0;
            if (readDxf(&db, path) != 0)
                return false;
            db.prepareForWrite();
            return writeBinaryDxfFile(&db, binPath.c_str()) == 0;
        });
        if (made.ok && stat(binPath.c_str(), &sb) == 0)
            binMb = sb.st_size / 1048576.0;
        else
            binPath.clear();
    }
    std::printf("file %s: %.1f MB, %s DXF", path, fileMb, binary ? "binary" : "text");
    if (!binPath.empty())
        std::printf("; its binary copy %.1f MB", binMb);
    std::printf("; %d rounds\n", runs);
    long base = baselineKb();

    auto firstRead = [](const std::string& file) {
        return [file](double& s) {
            double t0 = now();
            dxfDBase db;
            int rc = readDxf(&db, file.c_str());
            s = now() - t0;
            return rc == 0;
        };
    };
    // The companion reads drawings again and again in one process: a second
    // read reuses the arena memory of the first instead of fresh pages.
    auto readAgain = [](const std::string& file) {
        return [file](double& s) {
            {
                dxfDBase first;
                readDxf(&first, file.c_str());
            }
            double t0 = now();
            dxfDBase db;
            int rc = readDxf(&db, file.c_str());
            s = now() - t0;
            return rc == 0;
        };
    };
    const std::string out = std::string(path) + ".bench-out.dxf";
    Series wc{"wc -l",
              [&](double& s) {
                  double t0 = now();
                  std::string cmd = "wc -l < '" + std::string(path) + "' > /dev/null";
                  int rc = std::system(cmd.c_str());
                  s = now() - t0;
                  return rc == 0;
              },
              {}};
    Series dl{"dxflib read (no callbacks)",
              [&](double& s) {
                  double t0 = now();
                  DL_CreationAdapter adapter;
                  DL_Dxf dxf;
                  bool ok = dxf.in(path, &adapter);
                  s = now() - t0;
                  return ok;
              },
              {}};
    Series rd{"our read, fresh process", firstRead(path), {}};
    Series again{"our read again, same process", readAgain(path), {}};
    Series bin{"binary copy, fresh process", firstRead(binPath), {}};
    Series binAgain{"binary copy again", readAgain(binPath), {}};
    Series wr{"our write (text DXF)",
              [&](double& s) {
                  dxfDBase db;
                  if (readDxf(&db, path) != 0)
                      return false;
                  double t0 = now();
                  int rc = db.writeDxf(out.c_str());
                  s = now() - t0;
                  return rc == 0;
              },
              {}};
    std::vector<Series*> all = {&wc};
    if (!binary)
        all.push_back(&dl);
    all.insert(all.end(), {&rd, &again});
    if (!binPath.empty())
        all.insert(all.end(), {&bin, &binAgain});
    all.push_back(&wr);

    measure([&](double& s) {
        dxfDBase db;
        s = 0;
        readDxf(&db, path);
        sectionDxf* e = db.section("ENTITIES", false);
        std::printf("%ld ENTITIES records\n", e ? long(e->count()) : 0L);
        std::fflush(stdout);
        return true;
    });

    bool ok = true;
    const int phases = load ? 2 : 1;
    for (int phase = 0; phase < phases; ++phase) {
        std::vector<pid_t> hogs;
        std::string before = loadAverage();
        if (phase == 1)
            hogs = startHogs();
        runRounds(all, runs);
        std::string after = loadAverage();
        stopHogs(hogs);
        if (phase == 0)
            std::printf("as the machine is (load average %s before, %s after):\n", before.c_str(),
                        after.c_str());
        else
            std::printf("with a CPU hog on each of %zu cores (load average %s before, %s after):\n",
                        hogs.size(), before.c_str(), after.c_str());
        for (Series* s : all)
            row(*s, base, s == &bin || s == &binAgain ? binMb : fileMb);
        if (!binary) {
            ratio("dxflib / our first read (times as fast)", dl, rd, "goal: at least 10");
            ratio("dxflib / our read again", dl, again, "goal: at least 10");
        }
        ratio("our first read / wc -l (times the time)", rd, wc, "goal: at most 3");
        ratio("our read again / wc -l", again, wc, "goal: at most 3");
        ratio("our first read / our read again", rd, again, "goal: 1");
        if (bin.ok())
            ratio("binary first read / text first read", bin, rd, "goal: below 1");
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
