/*
 * Defines the command's shared drawing and undo state, initially zero.
 */
#include "dxf/command_state.h"

int drawingUnits = 0;
double drawingScale = 0;
bool commandUndoOpen = false;
GroupEndsToTell groupEndsToTell;
