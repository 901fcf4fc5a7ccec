#pragma once
// Reference lines: the interactive loop that picks chains of vertices from
// a description's start points, and the drawing of one chain with the
// marker block of the style at its end.

#include "modules/ts2d270/descriptions/desc_objects.h"

#include <vector>

namespace ts2d270 {

// Picks and draws reference lines from the object's start points (round and
// round when it cycles) while the style repeats them (X_REFLINE).
void PickReferenceLines(TsText1& object);
// One reference line (world points; nothing for fewer than two) in its own session.
void DrawReferenceLine(const TsText1& object, const std::vector<GcGePoint2d>& points);

} // namespace ts2d270
