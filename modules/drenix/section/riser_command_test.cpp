// The riser command's selection and output through a host's table.
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/shared/fake_host_testing.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

class RiserCommand : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    void SetUp() override {
        db.items["Z-STO-01"] = {11, "ZTI_STOUPACKY", "197\nZnačka stoupačky\n",
                                "OZ|Označení|1\nPD|Podlaží|1\n", "1\n#DN/110\n1\n0\nA\n"};
    }
};

TEST_F(RiserCommand, CancelledSelectionTakesNothing) {
    fake_host::selectResult = resultCancel;
    EXPECT_EQ(runRiserSection(), 0);
    EXPECT_EQ(fake_host::selections, std::vector<std::string>{"2 0"});
    EXPECT_EQ(fake_host::headers, 0);
    EXPECT_TRUE(fake_host::eofs.empty());
}

} // namespace
} // namespace drenix
