#pragma once
// The riser-section command's run inside the export Drenix.

namespace drenix {

// Takes the user's selection, reads its building-services elements into a
// document and gives the picked objects back through the binary output
// session. 0, or -2 when it was abandoned after the objects were taken.
int runRiserSection();

} // namespace drenix
