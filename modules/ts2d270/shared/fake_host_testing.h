#pragma once
// For the module's unit tests: the shared fake host
// (tests/support/fake_host_testing.h) with the module bound to it and its
// resource module loaded from the build tree.
//
//   vxtest::TempRuntimeRoot root;
//   fake_host::Installed host;
//   fake_host::picks = {{{10, 20, 0}}, {{30, 20, 0}}};
//   ... the code under test ...
//   EXPECT_EQ(fake_host::sessions.size(), 1u);

#include "modules/ts2d270/shared/ts2d270_app.h"
#include "tests/support/fake_host_testing.h"
#include "tests/support/temp_root.h"

#include <cstring>

namespace ts2d270::fake_host {

using namespace vxtest::fake_host;

// Points the module at the table again (a new DescContext clears the pointer).
inline void attach() {
    setApi(table.slots);
}

// The fake's variables, and a handle seed: a CAD whose inserts the host sees
// (the module looks for its objects in the drawing only where it does not).
inline const char* getVarStrWithSeed(const char* name) {
    return std::strcmp(name, "HANDSEED") == 0 ? "20000" : getVarStr(name);
}

// The fake host for one test with the module bound to it.
struct Installed : vxtest::fake_host::Installed {
    Installed() {
        export2d::setSlot<export2d::slotGetVarStr>(table.slots, getVarStrWithSeed);
        setApi(table.slots);
        shell().resourceOverride = vxtest::buildDir() / "bin" / "Ts2D270.vxr";
        moduleState().resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "Ts2D270.vxr");
    }
    ~Installed() {
        setApi(nullptr);
        shell().resourceOverride.clear();
    }
};

} // namespace ts2d270::fake_host
