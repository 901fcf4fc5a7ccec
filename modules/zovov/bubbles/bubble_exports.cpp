// The position-bubble command, called by name by hosts outside the system.
// The command binds the host itself (RunBubbleCommand).

#include "common/module_export.h"
#include "modules/zovov/bubbles/bubble_command.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstdint>

VX_MODULE_EXPORT int Bubliny(std::uint64_t parent, int units, double scale, int colour, const char* layer,
                             const char* dimStyle, unsigned type) {
    return vxmodule::runExport(zovov::shell(), {}, [&] {
        return zovov::RunBubbleCommand(parent, units, scale, colour, layer, dimStyle, type);
    });
}
