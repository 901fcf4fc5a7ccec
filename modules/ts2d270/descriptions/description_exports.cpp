// The multi-row description command and the library merge, called by name by
// hosts outside the system.

#include "common/module_export.h"
#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_session.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace ts2d270;

VX_MODULE_EXPORT int desc270() {
    return runWithResources([] {
        DescSession();
        return 0;
    });
}
VX_CHECK_EXPORT(desc270, PlainCommandExport);

// Copies the items of one library file into another (`reserved` is not read).
VX_MODULE_EXPORT int mergeLibraryFiles(void* reserved, const char* source, const char* target) {
    (void)reserved;
    return vxmodule::runExport(moduleState(), nullptr, [&] {
        ResourceSession resources;
        return MergeLibraryFiles(source, target);
    });
}
VX_CHECK_EXPORT(mergeLibraryFiles, LibraryMergeExport);
