#pragma once
// Where a hand-over's small crossings look for an object it replaces, try
// after try: along a straight piece its middle, then a quarter, three
// quarters, an eighth, ... of the way, so that each try lands where no
// earlier one did.

inline constexpr int kCatchTries = 7;
inline constexpr double kCatchFractions[kCatchTries] = {0.5, 0.25, 0.75, 0.125, 0.875, 0.375, 0.625};
