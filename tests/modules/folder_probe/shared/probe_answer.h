#pragma once
// What the folder probe's families share: the number its export answers.

namespace folderprobe {

// The answer of the export, computed in the module's core (not in the export's file).
int probeAnswer();

} // namespace folderprobe
