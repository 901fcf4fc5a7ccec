// desc_library_bench: the description library (CC270.LIB, the INI form) of
// 200, 2,000 and 20,000 items, each with three rows, met as a user meets it:
// every run is a fresh process (this program started again) that opens the
// library as the library dialogs do (the read for a change), then finds it
// changed by another session (an item added after its read) and saves one
// item of its own (the file read again under the lock, the change applied).
// Wall and CPU seconds of the open and of that save in the fresh process, and
// the CPU of the whole process; the best and the worst of N runs. Beside them,
// warm, "save" is a save of a library as the read left it in a process that
// has read before. The library lives in a private folder of the runtime root.
//
//   desc_library_bench [runs [items...]]   (default 3 runs of 200, 2,000 and 20,000 items)
#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/fs/files.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best and the worst of the runs.
struct Span {
    double best = 1e9, worst = 0;
    void add(double v) {
        best = std::min(best, v);
        worst = std::max(worst, v);
    }
};

struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = cpuNow();
    double wallSeconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
    double cpuSeconds() const { return cpuNow() - cpu; }
};

ts2d270::LibItems makeItems(int n) {
    ts2d270::LibItems items;
    for (int i = 0; i < n; ++i)
        items.push_back(std::make_unique<ts2d270::LibItem>(
            ts2d270::LibItem{i % 9,
                             "Polozka " + std::to_string(i),
                             {"Radek A " + std::to_string(i), "Radek B", "DN 100 - 2,5 %"}}));
    return items;
}

// A dialog's read and its save of one new item; `another` runs between them.
// False when the save fails or the read lacks items.
template <class Between> bool openAndSave(const std::string& path, int n, Between another, double times[4]) {
    ts2d270::LibItems items;
    ts2d270::LibrarySnapshot snapshot;
    const Stopwatch open;
    ts2d270::ReadLibraryForChange(items, path, snapshot);
    times[0] = open.wallSeconds();
    times[1] = open.cpuSeconds();
    if (static_cast<int>(items.size()) != n)
        return false;
    another(snapshot);
    const std::string name = "Nova polozka";
    ts2d270::LibraryChange put{ts2d270::LibraryChange::Kind::put, name, 1, {"a", "b"}, {}};
    items.push_back(std::make_unique<ts2d270::LibItem>(ts2d270::LibItem{1, name, {"a", "b"}}));
    const Stopwatch save;
    const bool saved =
        ts2d270::SaveLibraryChanges(items, {put}, snapshot, path) == ts2d270::LibrarySave::saved;
    times[2] = save.wallSeconds();
    times[3] = save.cpuSeconds();
    return saved;
}

// The fresh process: the open, another's item added, the save; prints the four times.
int coldChild(const std::string& path, int n) {
    double times[4];
    const bool saved = openAndSave(
        path, n,
        [&](const ts2d270::LibrarySnapshot& snapshot) {
            // Another session's save: an item more at the end of the file.
            std::string bytes = snapshot.bytes.value_or("");
            bytes +=
                "[ITEM_" + std::to_string(n) + "]\r\nNAME=Jina\r\nTYPE=2\r\nTEXTROW_NUM=1\r\nTEXTROW_0=j\r\n";
            plat::fs::writeFileAtomic(path, bytes);
        },
        times);
    if (!saved)
        return 1;
    std::printf("%.6f %.6f %.6f %.6f\n", times[0], times[1], times[2], times[3]);
    return 0;
}

// Runs this program as a fresh process on the library; its four times and
// the whole process's CPU seconds. False when it failed.
bool runCold(const std::string& path, int n, double times[4], double& processCpu) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const std::string count = std::to_string(n);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/proc/self/exe", "desc_library_bench", "--cold", path.c_str(), count.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    processCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return std::sscanf(text.c_str(), "%lf %lf %lf %lf", &times[0], &times[1], &times[2], &times[3]) == 4;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--cold") == 0)
        return coldChild(argv[2], std::atoi(argv[3]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path folder = plat::runtimeDir("bench/desc_library_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "CC270.LIB").string();
    std::vector<int> sizes = {200, 2000, 20000};
    if (argc > 2) {
        sizes.clear();
        for (int a = 2; a < argc; ++a)
            sizes.push_back(
                std::clamp(std::atoi(argv[a]), 1, static_cast<int>(ts2d270::libraryItemLimit) - 2));
    }
    std::printf("fresh process: open (the dialog's read) and a save after another's change; "
                "warm: a save as read; best-worst of %d\n",
                runs);
    std::printf("%7s | %15s %15s | %15s %15s | %15s | %15s | %6s\n", "items", "open s", "open cpu s",
                "changed s", "changed cpu s", "process cpu s", "warm save cpu s", "KiB");
    for (int n : sizes) {
        Span openWall, openCpu, saveWall, saveCpu, process, warm;
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove(path);
            double times[4], processCpu = 0;
            if (!ts2d270::WriteLibrary(makeItems(n), path) || !runCold(path, n, times, processCpu)) {
                std::fprintf(stderr, "desc_library_bench: the fresh process's save of %d items failed\n", n);
                return 1;
            }
            openWall.add(times[0]);
            openCpu.add(times[1]);
            saveWall.add(times[2]);
            saveCpu.add(times[3]);
            process.add(processCpu);
            std::filesystem::remove(path);
            if (!ts2d270::WriteLibrary(makeItems(n), path) ||
                !openAndSave(
                    path, n, [](const ts2d270::LibrarySnapshot&) {}, times)) {
                std::fprintf(stderr, "desc_library_bench: the save of %d items failed\n", n);
                return 1;
            }
            warm.add(times[3]);
        }
        auto span = [](const Span& s) {
            char text[32];
            std::snprintf(text, sizeof text, "%.4f-%.4f", s.best, s.worst);
            return std::string(text);
        };
        std::printf("%7d | %15s %15s | %15s %15s | %15s | %15s | %6.0f\n", n, span(openWall).c_str(),
                    span(openCpu).c_str(), span(saveWall).c_str(), span(saveCpu).c_str(),
                    span(process).c_str(), span(warm).c_str(),
                    static_cast<double>(std::filesystem::file_size(path)) / 1024);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
