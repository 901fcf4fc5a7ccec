// The feature-control frame command, called by name by hosts outside the system.

#include "modules/zovov/tolerance.h"
#include "modules/zovov/zovov_app.h"

extern "C" __attribute__((visibility("default"))) int SetToleranceIC(const char* layer, double* point) {
    return zovov::RunSetToleranceIC(zovov::ZovovExport2D(), layer, point);
}
