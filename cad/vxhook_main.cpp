// The hook library as the companion loads it ("vxHook.DLL"). Inside the CAD
// the hook serves the host link; that side lives in the stand-in CAD itself
// (cad_hook.cpp). This library only records the companion's calls, one line
// each, in <runtime root>/vxhook.log, so tests can see them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void record(const std::string& line) {
    std::string root;
    if (const char* r = std::getenv("VORNEX_ROOT"); r && *r)
        root = r;
    else
        root = "/tmp/vornex-" + std::to_string(::getuid());
    if (std::FILE* f = std::fopen((root + "/vxhook.log").c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void InitHook(unsigned threadId, int flags) {
    record("InitHook " + std::to_string(threadId) + " " + std::to_string(flags));
}

__attribute__((visibility("default"))) void PurgeFilter(int on) {
    record("PurgeFilter " + std::to_string(on));
}
}
