/*
 * Gives the export and the test program the same constant, 4711.
 */
#include "tests/modules/folder_probe/shared/probe_answer.h"

namespace folderprobe {

int probeAnswer() {
    return 4711;
}

} // namespace folderprobe
