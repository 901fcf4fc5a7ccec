// Reads a DXF file into the database and writes it back, and measures the
// same file side by side with `wc -l` and a plain dxflib read (text DXF only).
// Every measurement runs in a child process of its own, so its peak memory is
// its own; times are the best of a few runs on a warm page cache.
//   dxf_bench <file.dxf> [runs]
#include "dxf/dxf_io.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

Result best(int runs, const std::function<bool(double&)>& work) {
    Result b;
    for (int i = 0; i < runs; ++i) {
        Result r = measure(work);
        if (!r.ok)
            return r;
        if (!b.ok || r.seconds < b.seconds)
            b = r;
    }
    return b;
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

void row(const char* what, const Result& r, long base, double fileMb) {
    if (!r.ok) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %9.3f s %9.1f MB/s  peak %8.1f MB (%+.1f MB over an empty child)\n", what, r.seconds,
                fileMb / r.seconds, r.peakKb / 1024.0, (r.peakKb - base) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_bench <file.dxf> [runs]\n");
        return 2;
    }
    const char* path = argv[1];
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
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
    std::printf("file %s: %.1f MB, %s DXF\n", path, fileMb, binary ? "binary" : "text");
    long base = baselineKb();

    Result wc = best(runs, [&](double& s) {
        double t0 = now();
        std::string cmd = "wc -l < '" + std::string(path) + "' > /dev/null";
        int rc = std::system(cmd.c_str());
        s = now() - t0;
        return rc == 0;
    });
    Result dl;
    if (!binary) {
        dl = best(runs, [&](double& s) {
            double t0 = now();
            DL_CreationAdapter adapter;
            DL_Dxf dxf;
            bool ok = dxf.in(path, &adapter);
            s = now() - t0;
            return ok;
        });
    }
    long records = 0;
    Result rd = best(runs, [&](double& s) {
        double t0 = now();
        dxfDBase db;
        int rc = readDxf(&db, path);
        s = now() - t0;
        return rc == 0;
    });
    // The companion reads drawings again and again in one process: a second
    // read reuses the arena memory of the first instead of fresh pages.
    Result again = best(runs, [&](double& s) {
        {
            dxfDBase first;
            readDxf(&first, path);
        }
        double t0 = now();
        dxfDBase db;
        int rc = readDxf(&db, path);
        s = now() - t0;
        return rc == 0;
    });
    {
        dxfDBase db;
        readDxf(&db, path);
        if (sectionDxf* e = db.section("ENTITIES", false))
            records = e->count();
    }
    std::string out = std::string(path) + ".bench-out.dxf";
    Result wr = best(runs, [&](double& s) {
        dxfDBase db;
        if (readDxf(&db, path) != 0)
            return false;
        double t0 = now();
        int rc = db.writeDxf(out.c_str());
        s = now() - t0;
        return rc == 0;
    });
    struct stat so {};
    stat(out.c_str(), &so);
    unlink(out.c_str());

    std::printf("%ld ENTITIES records; written back as %.1f MB of text DXF\n", records,
                so.st_size / 1048576.0);
    row("wc -l", wc, base, fileMb);
    if (!binary)
        row("dxflib read (no callbacks)", dl, base, fileMb);
    row("our read into the database", rd, base, fileMb);
    row("our read again, same process", again, base, fileMb);
    row("our write (text DXF)", wr, base, fileMb);
    if (rd.ok) {
        if (!binary && dl.ok)
            std::printf("read vs dxflib: %.1f x as fast, %.1f x again (goal: at least 5)\n",
                        dl.seconds / rd.seconds, dl.seconds / again.seconds);
        if (wc.ok)
            std::printf("read vs wc -l: %.1f x the time, %.1f x again (goal: at most 10)\n",
                        rd.seconds / wc.seconds, again.seconds / wc.seconds);
        std::printf("read peak memory: %.2f x the file size (goal: at most 3)\n",
                    (rd.peakKb - base) / 1024.0 / fileMb);
        if (wr.ok)
            std::printf("write vs read: %.2f x the read speed (goal: at least 1)\n", rd.seconds / wr.seconds);
    }
    return rd.ok && wr.ok ? 0 : 1;
}
