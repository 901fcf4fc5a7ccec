// The feature-control frame command, called by name by hosts outside the system.
// The command tests its host before it starts the module (RunSetToleranceIC).

#include "common/module_export.h"
#include "modules/zovov/shared/zovov_app.h"
#include "modules/zovov/tolerance_frames/tolerance.h"

VX_MODULE_EXPORT int SetToleranceIC(const char* layer, double* point) {
    return zovov::RunInState([&] { return zovov::RunSetToleranceIC(zovov::ZovovExport2D(), layer, point); });
}
