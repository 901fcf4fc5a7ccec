// The folder probe's one export, checked against the signature the companion calls it with.

#include "common/module_export.h"
#include "tests/modules/folder_probe/shared/probe_answer.h"

VX_MODULE_EXPORT int FolderProbeRun() {
    return folderprobe::probeAnswer();
}
VX_CHECK_EXPORT(FolderProbeRun, PlainCommandExport);
