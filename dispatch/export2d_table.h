#pragma once
// The companion's one module API table, filled on the first call of
// GetExport2D (host/bridge.h) from the services of host/ and dxf/.

#include "common/export2d.h"
