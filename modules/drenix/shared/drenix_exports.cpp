// The exports of Drenix.vrx, called by name: the riser section (reached from
// the CAD's menu through the signed command registry), the water-supply
// calculation, the building-services manager's byte block, the element
// pipeline check and the stand label for outside programs.

#include "common/module_export.h"
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/entity_normaliser.h"
#include "modules/drenix/water/calc_sheet.h"
#include "modules/drenix/water/conduit_calc.h"

using namespace drenix;

VX_MODULE_EXPORT int Drenix() {
    return vxmodule::runExport(shell(), {.bind = bindHost}, [] { return runRiserSection(); });
}
VX_CHECK_EXPORT(Drenix, PlainCommandExport);

VX_MODULE_EXPORT int TzbPlumbingCalc() {
    return vxmodule::runExport(shell(), {.bind = bindHost}, [] {
        setCalcSheetRunner(showCalcSheet);
        return runPlumbingCalc();
    });
}
VX_CHECK_EXPORT(TzbPlumbingCalc, PlainCommandExport);

// The picked entities in world coordinates, encoded by the database library
// for the building-services manager; 0 with the bytes ready. It shows no
// window, so the framework state stays as it is.
VX_MODULE_EXPORT int Tzb2Manager(tzbDatabase::Database* database, vxmodule::ByteBlock& block) {
    (void)database;
    if (!bindHost())
        return 1;
    return encodePickedForManager(block);
}
VX_CHECK_EXPORT(Tzb2Manager, Tzb2ManagerExport);

// The element pipeline check: one fixed element inserted at the origin.
VX_MODULE_EXPORT int TzbPlumbingTest() {
    return vxmodule::runExport(shell(), {.resources = false, .bind = bindHost}, [] {
        insertPlumbingTestElement();
        return 0;
    });
}
VX_CHECK_EXPORT(TzbPlumbingTest, PlainCommandExport);

// One stand label drawn for an outside program, as the section draws its own.
VX_MODULE_EXPORT void TzbFlushStandMark(const double* point, double angle, const char* label,
                                        const char* labelLayer, const char* bubbleLayer, int bubbleMode,
                                        double textHeight, double widthFactor, const char* textStyle,
                                        double bubbleDiameter, bool flipped, resbuf_16* xdata) {
    flushStandMark(point, angle, label, labelLayer, bubbleLayer, bubbleMode, textHeight, widthFactor,
                   textStyle, bubbleDiameter, flipped, xdata);
}
