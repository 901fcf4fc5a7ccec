// The chevron command, called by name by hosts outside the system.

#include "common/module_export.h"
#include "modules/ts2d270/chevrons/chevron_command.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace ts2d270;

VX_MODULE_EXPORT int chevronPlacing() {
    return vxmodule::runExport(shell(), {}, [] { return ChevronPlacingRun(); });
}
VX_CHECK_EXPORT(chevronPlacing, PlainCommandExport);
