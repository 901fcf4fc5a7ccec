#pragma once
// The objects a description takes out of the drawing (the selection
// service's mode 4: exported to the module, then erased, the erase seen by a
// check export). When that fails the erase may have taken the objects or
// not, and the command may have drawn part of its work: the command's undo
// group is taken back by the CAD's U (when it is the only group open), the
// user is told, and the command ends.

#include "modules/ts2d270/descriptions/desc_context.h"

namespace ts2d270 {

// Whether the command's undo group is the only one open, so that a U takes
// back exactly the command; asked at its start (it ends and begins the group).
bool onlyTheCommandsGroup();

// Selects with `method` (mode 0), then hands the selection over with `mode`
// (3 loads it, 4 loads and erases it). With mode 4 a failure of either
// (not a cancel) gives the command back as above and sets `c.givenBack` (also when the give-back could not
// be done: the user was told); the service's result. Where no U can give
// it back, the objects the user picked (and texts taken before that no
// description drew) that the drawing no longer holds are written back instead.
// With `only`, a hand-over is good only when the input holds that object and
// nothing else; any other fails as above.
int selectIntoInput(DescContext& c, const char* prompt, int method, int mode,
                    const resbuf_16* only = nullptr);

// At the command's end: texts it took out of the drawing (`c.takenUndrawn`)
// that no description drew since would be lost, so the command is given
// back as above and the user told.
void giveBackTakenUndrawn(DescContext& c);

// A part of a description the host could not insert: the rest of it would
// stand alone, so the command is given back as above and ends (the
// description drew nothing after that part).
void giveBackPartDrawn(DescContext& c);

} // namespace ts2d270
