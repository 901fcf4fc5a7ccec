// libFuzzer target: an entry of the shared window table written by another
// process (the bytes are the entry file).
#include "fuzz/fuzz_support.h"

#include "platform/runtime/runtime.h"
#include "platform/window/window_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = (vxfuzz::privateRoot(), plat::runtimeDir("windows"));
    vxfuzz::writeFile(dir / "0000000000000123", data, size);
    vxfuzz::writeFile(dir / "00000000000000ff", data, size);
    (void)plat::wintable::find(0x123);
    for (const auto& w : plat::wintable::list())
        vxfuzz::require(w.hwnd == 0x123 || w.hwnd == 0xff, "an entry with its file's handle");
    return 0;
}
