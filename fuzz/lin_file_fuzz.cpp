// libFuzzer target: lin file reader (see fuzz/run.sh).
#include "fuzz/support_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vxfuzz::fuzzLinFile(data, size);
}
