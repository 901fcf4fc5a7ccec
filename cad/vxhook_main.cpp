// The hook library as the companion loads it ("vxHook.DLL"). Inside the CAD
// the hook serves the host link; that side lives in the stand-in CAD itself
// (cad_hook.cpp). This library only records the companion's calls, one line
// each, in <runtime root>/vxhook.log, so tests can see them.
#include "platform/runtime/runtime.h"

#include <cstdio>
#include <string>

namespace {

void record(const std::string& line) {
    // The runtime root as every program of the system checks and uses it.
    const std::string log = (plat::runtimeRoot() / "vxhook.log").string();
    if (std::FILE* f = std::fopen(log.c_str(), "ab")) {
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
