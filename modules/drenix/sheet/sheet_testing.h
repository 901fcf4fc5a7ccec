#pragma once
// A test of the riser section's property sheet: a runtime root and an
// installed fake host with the module's data folder, the host bound, the
// sheet's pictures written under the build folder and no colour module, so
// the colour combos list the plain colours.

#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/sheet/dialog_controls.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace drenix {

class SheetTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::string dat = fake_host::profile + "\\DAT\\Drenix.DAT";

    void SetUp() override {
        std::filesystem::create_directories(fake_host::Installed::dataFolder());
        fake_host::textStyles = {"STANDARD", "ISOCP"};
        bindHost();
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
        setColorModuleName("NO_SUCH_COLOUR_MODULE.VRX");
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_PICTURE_DIR");
        setColorModuleName(nullptr);
    }
};

} // namespace drenix
