/*
 * Asks the loaded host program, the companion first, for its service table; without host or export
 * the result is null.
 */
#include "common/export2d.h"

#include "platform/module/module.h"

namespace export2d {

void** hostTable() {
    plat::ModuleHandle host = plat::findModule("VORNEXLT.EXE");
    if (!host)
        host = plat::findModule("VORNEX2D.ARX");
    auto get = host ? reinterpret_cast<void** (*)()>(plat::moduleSymbol(host, "GetExport2D")) : nullptr;
    return get ? get() : nullptr;
}

} // namespace export2d
