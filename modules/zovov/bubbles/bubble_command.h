#pragma once
// The position-bubble command: reads the objects the host picked, fills the
// bubble dialog of the type with them, shows it and on OK hands the bubble to
// the writer of the type. Runs on the host's thread that calls it.

#include "modules/zovov/bubbles/bubble_geometry.h"

#include <cstdint>

struct resbuf_16;

namespace zovov {

// Pick readers, each given a picked object's list from its group 0 node:
// 1 when read, 0 when refused (no type text or the wrong one, a handle too
// long for its field, a foot of the perpendicular off the second line).
int ReadPickedPoint(BubbleData& bubble, const resbuf_16* list);
int ReadPickedLine(BubbleData& bubble, const resbuf_16* list);
int ReadFirstLine(BubbleData& bubble, const resbuf_16* list);
int ReadSecondLine(BubbleData& bubble, const resbuf_16* list);

// The command behind the export `Bubliny`: 1 when the bubble was drawn (and
// for a type outside 1-6, which does nothing), 0 when the module cannot
// start, a pick is refused, the user cancels or a writer fails.
int RunBubbleCommand(std::uint64_t parent, int units, double scale, int colour, const char* layer,
                     const char* dimStyle, unsigned type);

} // namespace zovov
