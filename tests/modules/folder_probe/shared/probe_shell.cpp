/*
 * Builds one shell on the first call and hands out that same object afterwards.
 */
#include "tests/modules/folder_probe/shared/probe_shell.h"

namespace folderprobe {

vxmodule::ModuleShell& shell() {
    // Constructed before the shell that takes its address, so destroyed after it.
    static plat::AFX_MODULE_STATE state = [] {
        plat::AFX_MODULE_STATE s;
        s.appName = "VxFolderProbe";
        return s;
    }();
    static vxmodule::ModuleShell module{
        &state, "VxFolderProbe.vrx", "VxFolderProbe.vxr", vxmodule::ResourceLife::kept, {}};
    return module;
}

bool hostFound() {
    return vxmodule::hostTable() != nullptr;
}

} // namespace folderprobe
