// The water-supply calculation's export of Drenix.vrx, reached from the
// CAD's menu through the signed command registry.

#include "common/module_export.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/water/calc_sheet.h"
#include "modules/drenix/water/conduit_calc.h"

using namespace drenix;

VX_MODULE_EXPORT int TzbPlumbingCalc() {
    return vxmodule::runExport(shell(), {.bind = bindHost}, [] {
        setCalcSheetRunner(showCalcSheet);
        return runPlumbingCalc();
    });
}
VX_CHECK_EXPORT(TzbPlumbingCalc, PlainCommandExport);
