#pragma once
// The folder probe as its exports see it: its framework state and its
// resource module VxFolderProbe.vxr beside the module, kept once loaded.

#include "common/module_host.h"

namespace folderprobe {

vxmodule::ModuleShell& shell();

// Binds nothing of its own: the host's table is found, else the call is refused.
bool hostFound();

} // namespace folderprobe
