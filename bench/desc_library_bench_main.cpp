// desc_library_bench: saves of the description library (CC270.LIB, the INI
// form) of 200, 2,000 and 20,000 items, each with three rows, as the library
// dialogs make them: the library read for a change, one item added, the save
// under the library's lock. "save" is such a save of the library as the read
// left it; "changed" one after another wrote the file meanwhile (read again,
// the change applied to it); "read" the dialog's read. Wall and CPU seconds,
// the best of N runs, and the save's CPU time per item so that the growth
// shows. The library lives in a private folder of the runtime root.
//
//   desc_library_bench [runs [items...]]   (default 3 runs of 200, 2,000 and 20,000 items)
#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/fs/files.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Time {
    double wall = 1e9, cpu = 1e9;
    void keepBest(Clock::time_point wallFrom, double cpuFrom) {
        wall = std::min(wall, std::chrono::duration<double>(Clock::now() - wallFrom).count());
        cpu = std::min(cpu, cpuNow() - cpuFrom);
    }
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

// A dialog's read, one new item and its save; false when the save fails.
bool saveOne(const std::string& path, int n, int run, bool changedMeanwhile, Time& save, Time& read) {
    ts2d270::LibItems items;
    ts2d270::LibrarySnapshot snapshot;
    auto wall = Clock::now();
    double cpu = cpuNow();
    ts2d270::ReadLibraryForChange(items, path, snapshot);
    read.keepBest(wall, cpu);
    if (static_cast<int>(items.size()) != n)
        return false;
    if (changedMeanwhile) // another session's save: a comment line more
        plat::fs::writeFileAtomic(path, "; " + std::to_string(run) + "\r\n" + snapshot.bytes.value_or(""));
    const std::string name = "Nova " + std::to_string(run);
    ts2d270::LibraryChange put{ts2d270::LibraryChange::Kind::put, name, 1, {"a", "b"}, {}};
    items.push_back(std::make_unique<ts2d270::LibItem>(ts2d270::LibItem{1, name, {"a", "b"}}));
    wall = Clock::now();
    cpu = cpuNow();
    const bool saved =
        ts2d270::SaveLibraryChanges(items, {put}, snapshot, path) == ts2d270::LibrarySave::saved;
    save.keepBest(wall, cpu);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path folder = plat::runtimeDir("bench/desc_library_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "CC270.LIB").string();
    std::printf("%7s | %8s %8s %8s | %8s %8s | %8s %8s | %7s\n", "items", "save s", "cpu s", "us/item",
                "changed", "cpu s", "read s", "cpu s", "KiB");
    std::vector<int> sizes = {200, 2000, 20000};
    if (argc > 2) {
        sizes.clear();
        for (int a = 2; a < argc; ++a)
            sizes.push_back(
                std::clamp(std::atoi(argv[a]), 1, static_cast<int>(ts2d270::libraryItemLimit) - 1));
    }
    for (int n : sizes) {
        Time save, saveChanged, read, readChanged;
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove(path);
            if (!ts2d270::WriteLibrary(makeItems(n), path) || !saveOne(path, n, run, false, save, read)) {
                std::fprintf(stderr, "desc_library_bench: the save of %d items failed\n", n);
                return 1;
            }
            std::filesystem::remove(path);
            if (!ts2d270::WriteLibrary(makeItems(n), path) ||
                !saveOne(path, n, run, true, saveChanged, readChanged)) {
                std::fprintf(stderr, "desc_library_bench: the save of %d items changed meanwhile failed\n",
                             n);
                return 1;
            }
        }
        std::printf("%7d | %8.4f %8.4f %8.1f | %8.4f %8.4f | %8.4f %8.4f | %7.0f\n", n, save.wall, save.cpu,
                    save.cpu * 1e6 / n, saveChanged.wall, saveChanged.cpu, read.wall, read.cpu,
                    static_cast<double>(std::filesystem::file_size(path)) / 1024);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
