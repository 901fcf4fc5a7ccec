// libFuzzer target: resource modules parsed from outside bytes.
#include "fuzz/fuzz_support.h"

#include "platform/resource/resource_module.h"

#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::byte> copy(reinterpret_cast<const std::byte*>(data),
                                reinterpret_cast<const std::byte*>(data) + size); // exact size
    auto m = plat::ResourceModule::parse(copy);
    if (!m)
        return 0;
    // What parsed writes out and parses again to the same entries.
    auto bytes = m->serialize();
    auto again = plat::ResourceModule::parse(bytes);
    vxfuzz::require(again.has_value(), "re-parse of our own output");
    vxfuzz::require(again->serialize() == bytes, "stable after one round trip");
    for (unsigned id : m->ids("STRING"))
        (void)m->text(id);
    (void)m->text(0);
    (void)m->resource("DIALOG", 100);
    return 0;
}
