#pragma once
// The service of the module API table that the companion leaves empty and the
// steel-profile browser's outside hosts offer (slot number and C type as
// common/export2d.h keeps them for the others). Callers test the slot first.

namespace ts2d270 {

// Asks for a second point from `start` (UCS): 5100 a point was given (in
// `out`, UCS), 5000 nothing was entered, 5005 a text was typed into `text`
// (of `textSize` bytes); any other code is a cancel. `unused` is not read.
inline constexpr int slotGetSecondPoint = 119;
using GetSecondPointFn = int (*)(const double* start, const char* prompt, double* out, int reserved,
                                 int* unused, char* text, int textSize);

} // namespace ts2d270
