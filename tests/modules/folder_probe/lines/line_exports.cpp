// The folder probe's drawing command, a plain command of the signed command
// registry (tools/run_module.sh runs it).

#include "common/module_export.h"
#include "tests/modules/folder_probe/lines/probe_line.h"
#include "tests/modules/folder_probe/shared/probe_shell.h"

VX_MODULE_EXPORT int FolderProbeLine() {
    return vxmodule::runExport(folderprobe::shell(), {.bind = folderprobe::hostFound, .refused = 0},
                               [] { return folderprobe::drawProbeLine(vxmodule::hostTable()) ? 1 : 0; });
}
VX_CHECK_EXPORT(FolderProbeLine, PlainCommandExport);
