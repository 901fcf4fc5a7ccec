// A test module without the export its command names: the host must refuse it.

#include "common/module_export.h"

VX_MODULE_EXPORT int ProbeOther() {
    return 0;
}
