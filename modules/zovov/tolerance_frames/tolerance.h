#pragma once
// The feature-control frame: a TOLERANCE entity whose text the user
// assembles in a grid of ten rows by ten cells (the dialog CTolerance,
// tolerance_dlg.h). The grid and the column widths live in the module's
// settings file between calls, sections TOLTEXT (WCOL1..WCOL10) and
// TOLTEXT0..TOLTEXT9 (TEXT.0..TEXT.9); the dialog's placement in TZB.INI,
// section "Zovov", key "windowPosition". Only the CAD host of kind 3 is
// served. Runs on the caller's thread.

#include "Library16/controls/seznam.h"

#include <cstddef>
#include <string>

struct resbuf_16;

namespace zovov {

inline constexpr int gridRows = 10, gridCells = 10;
// The copy the export makes of the frame text: at most 2047 characters.
inline constexpr std::size_t frameTextSize = 2048;
// Told when the frame text would not fit a text value of the drawing (%d: the most characters).
inline constexpr int textFrameTooLong = 40;
// Told when no cell of the grid holds a text: nothing would be drawn.
inline constexpr int textFrameEmpty = 48;

// Replaces text `index` of an array of `count` owned texts with a copy (null
// leaves it empty); false for an index out of range, no array, or no memory.
bool SetStringSlot(int index, int count, char** slots, const char* text);
// Frees text `index` and leaves it null.
void FreeStringSlot(int index, char** slots);

// The frame text of the rows in list order: for each row with a non-empty
// cell, "%%v" and the text of every non-empty cell, then "\n".
std::string BuildFrameText(const lib16::CSeznam& rows);

// The TOLERANCE entity list (null when it cannot be built).
resbuf_16* WriteTolerance(const char* layer, const double point[3], const char* text);

// The frame command behind the export: 1 when the TOLERANCE was written.
int RunSetToleranceIC(void** table, const char* layer, const double point[3]);

} // namespace zovov
