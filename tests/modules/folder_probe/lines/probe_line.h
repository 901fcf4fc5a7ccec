#pragma once
// The folder probe's drawing: one line, made through the host's text
// exchange, the smallest command that shows a module drawing.

namespace folderprobe {

// The line's layer and its ends (drawing units).
inline constexpr const char* lineLayer = "SONDA";
inline constexpr double lineFrom[3] = {1000, 1000, 0};
inline constexpr double lineTo[3] = {4000, 2500, 0};

// Draws the line through the host table `table`: the exchange opened, the
// line made, the exchange committed (the CAD inserts it). True when the host
// took the line.
bool drawProbeLine(void** table);

} // namespace folderprobe
