#pragma once
// For the module's tests: the companion "VORNEXLT.EXE" at /opt/vornexlt.exe
// whose GetExport2D answers the shared fake host's module API table
// (tests/support/fake_host_testing.h), here `fakeCompanionTable`.
// installFakeCompanion empties the table and makes the module (and the
// module kit) find this companion; a test then puts the slots it needs into
// the table, the shared host's answers among them; removeFakeCompanion ends it.
// CompanionHost is the shared host whole, with the module's writers bound to it.

#include "common/export2d.h"
#include "common/module_host.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/module/module.h"
#include "tests/support/fake_host_testing.h"

#include <cstring>
#include <string>
#include <utility>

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

namespace fake_companion_detail {
struct Found {
    Found() { installFakeCompanion(); }
    ~Found() { removeFakeCompanion(); }
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
};
} // namespace fake_companion_detail

// The shared fake host (vxtest::fake_host) as this companion, for one test:
// the module in companion mode, its writers handing their lists to the host's
// two exchanges (recorded in fake_host::made and madeBy, refused as
// fake_host::makeAnswer says), slot 74 answering fake_host::hostKind, and no
// arrowhead block in the drawing.
struct CompanionHost : private fake_companion_detail::Found, vxtest::fake_host::Installed {
    CompanionHost() {
        host = HostFunctions{};
        host.alt_entmake_bin = vxtest::fake_host::entMakeBin;
        host.alt_entmake_txt = vxtest::fake_host::entMakeTxt;
        host.alt_blknext = [](int) -> resbuf_16* { return nullptr; };
        theApp().companionMode = true;
    }
    ~CompanionHost() {
        host = HostFunctions{};
        theApp().companionMode = false;
    }
};

// Frees a list the test built.
struct ListOwner {
    resbuf_16* list;
    ListOwner(resbuf_16* l) : list(l) {}
    ListOwner(ListOwner&& o) noexcept : list(std::exchange(o.list, nullptr)) {}
    ListOwner& operator=(ListOwner&&) = delete;
    ~ListOwner() {
        if (list)
            freeResbufList(list);
    }
};

} // namespace zovov
