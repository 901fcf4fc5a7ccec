#pragma once
// Two services of the module API table that the companion leaves empty and
// only hosts outside it offer (slot numbers and C types as common/export2d.h
// keeps them for the others). Callers test the slot for null first.

#include "common/resbuf.h"

namespace zovov {

// A group-code filter for the next selection (for example {0 "LINE"}); null clears it.
inline constexpr int slotSetSelectionFilter = 80;
using SetSelectionFilterFn = int (*)(const resbuf_16* filter);

// Asks for a real number: 5100 with the typed value stored through `value`,
// 5000 for Enter alone (value unchanged), -5001 for an entry it cannot read
// (value unchanged; the caller asks again with its reason, a few times in a
// row at most), any other code for a cancel.
inline constexpr int slotGetRealInput = 115;
using GetRealInputFn = int (*)(const char* prompt, double* value);

template <typename Fn> inline Fn outsideSlot(void* const* table, int slot) {
    return table ? reinterpret_cast<Fn>(table[slot]) : nullptr;
}

} // namespace zovov
