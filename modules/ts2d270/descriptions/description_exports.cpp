// The multi-row description command and the library merge, called by name by
// hosts outside the system.

#include "common/module_export.h"
#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_session.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace ts2d270;

VX_MODULE_EXPORT int desc270() {
    return vxmodule::runExport(shell(), {}, [] {
        DescSession();
        return 0;
    });
}
VX_CHECK_EXPORT(desc270, PlainCommandExport);

// Copies the items of one library file into another (`reserved` is not read).
VX_MODULE_EXPORT int mergeLibraryFiles(void* reserved, const char* source, const char* target) {
    (void)reserved;
    // Its resources are taken when they can be had; the merge runs without them too.
    return vxmodule::runExport(shell(), {.resources = false}, [&] {
        vxmodule::ResourceSession resources(shell());
        return MergeLibraryFiles(source, target);
    });
}
VX_CHECK_EXPORT(mergeLibraryFiles, LibraryMergeExport);
