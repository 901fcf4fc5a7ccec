#pragma once
// Connects the layer keys, search paths, linetype library and hatch patterns
// of dxf/ to the companion: the services they need from above (work and
// profile folders, the host link, the command channel, configuration and
// environment values, the event log), the start's steps that fill the search
// paths and load the key tables, and the layer-key step of the command text
// pipeline (host/cmdline_text.h).

#include "host/cad_launch.h"

#include <string>
#include <vector>

// Fills the start's search-path and layer-map steps into `launch` and
// installs the services and the pipeline step.
void installLayerKeys(LaunchLinks& launch);

// `createdLayers`: keys the pipeline has had created in the drawing (lower
// case); emptied after the layer maps change.
extern std::vector<std::string> createdLayers;

// The pipeline's layer step on a lower-case working text (steps 2, 4 and 5 of
// the preparation): keys become layer names, missing layers are defined by
// an inserted DXF. Modes 0 and 1 send the insert and wait for the CAD; a key
// counts as created only when that succeeded. Modes 2 and 3 write the file
// but send nothing.
void applyCommandTextLayerKeys(std::string& working, int mode, bool layerCommandFound);
