// A stand-in of the start module: answers `Start` with the units and scale
// named by VX_START_ANSWER ("units,scale"; "0" cancels) and records each call
// in the file VX_START_LOG names.

#include "common/module_export.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

VX_MODULE_EXPORT int Start(std::uint64_t window, int* units, double* scale) {
    if (const char* log = std::getenv("VX_START_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "Start %llu %d %g\n", static_cast<unsigned long long>(window), *units, *scale);
            std::fclose(f);
        }
    const char* answer = std::getenv("VX_START_ANSWER");
    if (!answer || std::strcmp(answer, "0") == 0)
        return 0;
    std::sscanf(answer, "%d,%lf", units, scale);
    return 1;
}
VX_CHECK_EXPORT(Start, StartExport);
