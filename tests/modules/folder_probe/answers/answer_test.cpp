// The folder probe's test program: linked with the core, built after the
// module and its resource module.

#include "platform/resource/resource_module.h"
#include "tests/modules/folder_probe/shared/probe_answer.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderProbe, CoreAndResourceModuleAreBuilt) {
    EXPECT_EQ(folderprobe::probeAnswer(), 4711);
    auto resources = plat::ResourceModule::read(vxtest::buildDir() / "bin" / "VxFolderProbe.vxr");
    ASSERT_TRUE(resources);
    EXPECT_EQ(resources->text(1).value_or(""), "Sonda");
}

} // namespace
