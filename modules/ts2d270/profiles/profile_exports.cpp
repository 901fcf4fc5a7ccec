// The steel-profile browser, called by name by hosts outside the system.

#include "common/module_export.h"
#include "modules/ts2d270/profiles/profile_command.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace ts2d270;

VX_MODULE_EXPORT int insertS() {
    return vxmodule::runExport(shell(), {}, [] {
        ProfileCommand();
        return 0;
    });
}
VX_CHECK_EXPORT(insertS, PlainCommandExport);
