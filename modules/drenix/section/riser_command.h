#pragma once
// The riser-section command's run inside the export Drenix: the selection,
// the base point, the property sheet with its rain-area picks, and the
// section drawn by drawRiserSection (riser_pipeline.h).

namespace drenix {

// 0 when the section was drawn or nothing was taken from the drawing; -2
// when it was abandoned after the picked objects were taken (they come back).
int runRiserSection();

// The roof's corners picked one after another until Enter: the polygon's
// area in square metres; false (the area kept) for a cancel or fewer than
// three points.
bool pickRainArea(double& squareMetres);

} // namespace drenix
