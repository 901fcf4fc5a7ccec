#pragma once
#pragma GCC visibility push(default)
// Cursors of a resource module: the resource type "CURSOR" (cursor/<id>.png
// of a resource folder). Headless, a cursor is only its handle, kept and
// answered (controls.h): a module's cursor is named by the address of its
// bytes in the loaded module, the same for every load while the module stays
// loaded, and never one of the system cursors' numbers.

#include "platform/dialog/controls.h"

namespace plat {

// The cursor resource of that number from the current resource module; 0 when it has none.
HCURSOR loadModuleCursor(unsigned id);

} // namespace plat

#pragma GCC visibility pop
