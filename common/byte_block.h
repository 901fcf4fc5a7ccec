#pragma once
// The growable byte array that drenix's Tzb2Manager export fills and the
// building-services database library writes: a plain record, so that the
// library, which links the platform's core alone, can name it without the
// modules' entry kit.

#include <cstdint>

namespace vxmodule {

// Its elements (malloc'd by whoever fills it), capacity, count and growth step.
struct ByteBlock {
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
    std::uint32_t growth = 8;
};

} // namespace vxmodule
