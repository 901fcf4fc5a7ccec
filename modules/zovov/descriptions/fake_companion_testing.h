#pragma once
// For the module's tests: the companion "VORNEXLT.EXE" at /opt/vornexlt.exe
// whose GetExport2D answers the shared fake host's module API table
// (tests/support/fake_host_testing.h), here `fakeCompanionTable`.
// installFakeCompanion empties the table and makes the module (and the
// module kit) find this companion; a test then puts the slots it needs into
// the table, the shared host's answers among them; removeFakeCompanion ends it.

#include "common/export2d.h"
#include "common/module_host.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/module/module.h"
#include "tests/support/fake_host_testing.h"

#include <cstring>
#include <string>

namespace zovov {

inline export2d::Table& fakeCompanionTable = vxtest::fake_host::table;

namespace fake_companion_detail {
inline int hostToken;
inline plat::ModuleHandle find(const char* name) {
    return std::strcmp(name, "VORNEXLT.EXE") == 0 ? reinterpret_cast<plat::ModuleHandle>(&hostToken)
                                                  : nullptr;
}
inline void* symbol(plat::ModuleHandle, const char* name) {
    return std::strcmp(name, "GetExport2D") == 0 ? reinterpret_cast<void*>(vxtest::fake_host::findTable)
                                                 : nullptr;
}
inline std::string program() {
    return "/opt/vornexlt.exe";
}
} // namespace fake_companion_detail

inline void installFakeCompanion() {
    fakeCompanionTable = {};
    SetHostLookup(
        {fake_companion_detail::find, fake_companion_detail::symbol, fake_companion_detail::program});
    vxmodule::setHostTableFinder(vxtest::fake_host::findTable);
}

// The real host lookups again.
inline void removeFakeCompanion() {
    SetHostLookup(defaultHostLookup());
    vxmodule::setHostTableFinder(nullptr);
}

} // namespace zovov
