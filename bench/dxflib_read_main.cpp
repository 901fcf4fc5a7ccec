// One plain dxflib read of a file (no callbacks), the comparison measure of
// dxf_bench, which execs it: a program of its own, so that dxf_bench itself
// never loads dxflib. Prints the seconds the read took; exit 1 when it failed.
// "-" reads nothing: the program's own memory, the baseline of its peak.
//   dxf_bench_dxflib <file.dxf>|-
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dxf_bench_dxflib <file.dxf>|-\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    DL_CreationAdapter adapter;
    DL_Dxf dxf;
    const bool ok = std::strcmp(argv[1], "-") == 0 || dxf.in(argv[1], &adapter);
    std::printf("%.9f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return ok ? 0 : 1;
}
