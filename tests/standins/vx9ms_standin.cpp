// Stand-in of the outside height-note module VX_9_MS.VRX: paintHNote4Iso
// records what it is asked to note, one line "<x> <y> <text>|<floor name>"
// each, in <runtime root>/hnote.log; paramsHNote records "params".

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void record(const std::string& line) {
    const char* root = std::getenv("VORNEX_ROOT");
    if (!root)
        return;
    std::string path = std::string(root) + "/hnote.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void paintHNote4Iso(const double* point, const char* text,
                                                                      const char* floorName) {
    char at[64] = "- -";
    if (point)
        std::snprintf(at, sizeof at, "%.3f %.3f", point[0], point[1]);
    record(std::string(at) + " " + (text ? text : "") + "|" + (floorName ? floorName : ""));
}

extern "C" __attribute__((visibility("default"))) void paramsHNote() {
    record("params");
}
