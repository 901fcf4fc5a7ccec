// The position-bubble command, called by name by hosts outside the system.

#include "modules/zovov/bubble_command.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int Bubliny(std::uint64_t parent, int units, double scale,
                                                              int colour, const char* layer,
                                                              const char* dimStyle, unsigned type) {
    return zovov::RunBubbleCommand(parent, units, scale, colour, layer, dimStyle, type);
}
