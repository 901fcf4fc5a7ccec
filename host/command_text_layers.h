#pragma once
// The layer-key step of the command text pipeline (host/cmdline_text.h):
// layer keys in a command text become layer names, and the layers missing
// in the drawing are defined first.

#include <string>
#include <vector>

// Makes applyCommandTextLayerKeys the pipeline's layer step while the layer
// keys are enabled (once at start-up).
void installCommandTextLayerKeys();

// `createdLayers`: keys the pipeline has had created in the drawing (lower
// case); emptied after the layer maps change.
extern std::vector<std::string> createdLayers;

// The pipeline's layer step on a lower-case working text (steps 2, 4 and 5 of
// the preparation): keys become layer names, missing layers are defined by
// an inserted DXF. Modes 0 and 1 send the insert and wait for the CAD; a key
// counts as created only when that succeeded. Modes 2 and 3 write the file
// but send nothing.
void applyCommandTextLayerKeys(std::string& working, int mode, bool layerCommandFound);
