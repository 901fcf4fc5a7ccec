#pragma once
// What a description takes out of the drawing, handed over (erased) only in
// the step that draws what replaces it, in the command's undo group: the
// user's picks are read without erasing them (desc_picks.cpp), and nothing
// is erased before an export shows that the selection to erase holds the
// objects to go and nothing else.

#include "modules/ts2d270/descriptions/desc_context.h"

#include <string>
#include <vector>

struct resbuf_16;

namespace ts2d270 {

// After a description was drawn (`drawn`: the texts of its TEXTs): the TEXTs
// "Přidat texty" took whose texts it drew leave the drawing, each drawn text
// standing for one of them; the others stay taken. Selected by crossings at
// their insertion points; where that selection holds any other object (seen
// twice), or the erase fails, they stay in the drawing beside the
// description (told).
void handOverTakenTexts(DescContext& c, const std::vector<std::string>& drawn);

// The last object of the drawing, when it is `made` (as sameObject tells),
// erased by the selection service's hand-over; false, erasing nothing, when
// twice the last object is another or the selection or its export fails,
// and false also when the erase fails.
bool eraseLastIf(const resbuf_16* made);

} // namespace ts2d270
