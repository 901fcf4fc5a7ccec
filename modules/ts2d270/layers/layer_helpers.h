#pragma once
// The layer helpers that hosts outside the system call by name (VxMInit,
// VxMExit, VxMLayer, VxMLFromKey): the folders of the system into the
// caller's VxMInfo record, the current layer set by a command to the CAD, a
// layer key resolved to its layer (created in the drawing when missing).
// Each finds the host and its module API table itself; 5100 on success,
// -5001 for a null record, no host, or a layer name the command could not
// carry (a control character or a blank would end the name and run what
// follows as further commands: refused before anything is sent).
//
// The texts in the record are the module's: only texts it made itself are
// ever freed (a second VxMInit frees those of the first; a pointer the module
// did not make is left alone). Caller's thread; not for concurrent calls.

#include "common/module_export.h"

#include <cstddef>

namespace ts2d270 {

int LayerHelperInit(vxmodule::VxMInfo* info);
int LayerHelperExit(vxmodule::VxMInfo* info);
int LayerHelperSetCurrent(vxmodule::VxMInfo* info);
int LayerHelperFromKey(vxmodule::VxMInfo* info);

// True when the name can go into a command text as one answer.
bool LayerNameFitsCommand(const char* name);
// How many texts the helpers handed out and have not freed yet.
size_t LayerHelperTextsHeld();

} // namespace ts2d270
