#pragma once
// What the probe module reports to the test host that called it.

#include <cstdint>

struct ProbeReport {
    int hostFound = 0;               // 1: "VORNEXLT.EXE" found in the process
    char property[256] = {};         // the host's getproperty(1) through the bridge export
    const void* resourceModule = {}; // the platform's current resource module as the module sees it
    std::uint64_t window = 0;        // a window the module created (its own class and procedure)
    // Through the module API table the host's "GetExport2D" gives:
    int tableMarker = 0;    // the first byte of slot 0
    char profile[256] = {}; // GetProfilePath(0) by slot
    int textGroup8 = -1;    // IsStringGroup(8) by slot
};

// ProbeRun(report) -> 0 on success, -1 when no host was found or an export was missing.
using ProbeRunFn = int (*)(ProbeReport*);
