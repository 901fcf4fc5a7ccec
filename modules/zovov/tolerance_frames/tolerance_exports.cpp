// The feature-control frame command, called by name by hosts outside the system.
// The command tests its host before it binds it (RunSetToleranceIC).

#include "common/module_export.h"
#include "modules/zovov/shared/zovov_app.h"
#include "modules/zovov/tolerance_frames/tolerance.h"

VX_MODULE_EXPORT int SetToleranceIC(const char* layer, double* point) {
    return vxmodule::runExport(zovov::shell(), {},
                               [&] { return zovov::RunSetToleranceIC(vxmodule::hostTable(), layer, point); });
}
