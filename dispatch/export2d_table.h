#pragma once
// The companion's one module API table (GetExport2D, host/bridge.h), filled
// from the services of host/ and dxf/ once, on the main thread at start-up.

#include "common/export2d.h"

// Fills the table; start-up calls it before any other thread runs (later calls do nothing).
void fillExport2D();
// Whether the table has been filled.
bool export2dFilled();
