// libFuzzer target: the binary DXF reader (see fuzz/run.sh).
#include "fuzz/dxf_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vxfuzz::fuzzBinaryDxf(data, size);
}
