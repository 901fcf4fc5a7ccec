#pragma once
// The companion's one module API table, filled on the first call of
// GetExport2D (host/bridge.h) from the services of host/ and dxf/.

#include "dxf/export2d.h"

// The slots this build leaves empty although a service is meant for them
// (their parts are still to come); the table's test keeps this list honest.
extern const int pendingServiceSlots[];
extern const int pendingServiceSlotCount;
