// The riser section's exports of Drenix.vrx, called by name: the command
// (reached from the CAD's menu through the signed command registry) and the
// stand label for outside programs.

#include "common/module_export.h"
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/drenix_app.h"

using namespace drenix;

VX_MODULE_EXPORT int Drenix() {
    return vxmodule::runExport(shell(), {.bind = bindHost}, [] { return runRiserSection(); });
}
VX_CHECK_EXPORT(Drenix, PlainCommandExport);

// One stand label drawn for an outside program, as the section draws its own.
VX_MODULE_EXPORT void TzbFlushStandMark(const double* point, double angle, const char* label,
                                        const char* labelLayer, const char* bubbleLayer, int bubbleMode,
                                        double textHeight, double widthFactor, const char* textStyle,
                                        double bubbleDiameter, bool flipped, resbuf_16* xdata) {
    flushStandMark(point, angle, label, labelLayer, bubbleLayer, bubbleMode, textHeight, widthFactor,
                   textStyle, bubbleDiameter, flipped, xdata);
}
