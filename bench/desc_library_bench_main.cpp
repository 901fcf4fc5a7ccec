// desc_library_bench: the description library (CC270.LIB, the INI form) of
// 100, 1,000 and 10,000 items read whole and saved whole, with the time per
// item so that the growth shows: each item has three rows. Best of N runs;
// the library lives in a private folder of the runtime root.
//
//   desc_library_bench [runs]   (default 3)
#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

ts2d270::LibItems makeItems(int n) {
    ts2d270::LibItems items;
    for (int i = 0; i < n; ++i)
        items.push_back(std::make_unique<ts2d270::LibItem>(
            ts2d270::LibItem{i % 9,
                             "Polozka " + std::to_string(i),
                             {"Radek A " + std::to_string(i), "Radek B", "DN 100 - 2,5 %"}}));
    return items;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path folder = plat::runtimeDir("bench/desc_library_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "CC270.LIB").string();
    std::printf("%8s %10s %12s %10s %12s %10s\n", "items", "save s", "save us/item", "read s", "read us/item",
                "file KiB");
    for (int n : {100, 1000, 10000}) {
        const ts2d270::LibItems items = makeItems(n);
        double save = 1e9, read = 1e9;
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove(path);
            auto t = Clock::now();
            if (!ts2d270::WriteLibrary(items, path)) {
                std::fprintf(stderr, "desc_library_bench: the save failed\n");
                return 1;
            }
            // A second save replaces an existing library of the same size (the usual case).
            t = Clock::now();
            if (!ts2d270::WriteLibrary(items, path))
                return 1;
            save = std::min(save, secondsSince(t));
            t = Clock::now();
            ts2d270::LibItems back;
            ts2d270::ReadLibrary(back, path);
            read = std::min(read, secondsSince(t));
            if (static_cast<int>(back.size()) != n) {
                std::fprintf(stderr, "desc_library_bench: read %zu of %d items\n", back.size(), n);
                return 1;
            }
        }
        std::printf("%8d %10.4f %12.1f %10.4f %12.1f %10.0f\n", n, save, save * 1e6 / n, read, read * 1e6 / n,
                    static_cast<double>(std::filesystem::file_size(path)) / 1024);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
