#pragma once
// The one give-back of the description command: the CAD's undo of the
// command's group. Nothing the user picked leaves the drawing before a
// description that replaces it is drawn (desc_hand_over.h), so what fails
// after that (a part of a description the host could not insert, the
// bubble's own line that could not be taken out) is taken back by a U when
// the command's group is the only one open; otherwise the user is told what
// may stand. Either way the command draws nothing more and ends.

#include "modules/ts2d270/descriptions/desc_context.h"

namespace ts2d270 {

// Whether the command's undo group is the only one open, so that a U takes
// back exactly the command; asked at its start (it ends and begins the group).
bool onlyTheCommandsGroup();

// A part of a description the host could not insert: the rest of it would
// stand alone, so the command is given back and ends (the description drew
// nothing after that part).
void giveBackPartDrawn(DescContext& c);

// The bubble's line, drawn for the picks, could not be taken out of the
// drawing: the bubble is not drawn on it, and the command is given back and ends.
void giveBackLineNotTaken(DescContext& c);

} // namespace ts2d270
