// The riser command's selection and output through a host's table.
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"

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

// The pick made but not loaded: nothing left the drawing, so nothing is
// taken back (no U); the message names the exchange file; no prompt follows.
TEST_F(RiserCommand, PickNotLoadedErasesNothing) {
    fake_host::recordSteps();
    export2d::setSlot<export2d::slotSelectObjects>(
        fake_host::table.slots, +[](const void*, int method, int mode, double*) -> int {
            fake_host::steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
            return method == 2 ? resultOk : resultFailed;
        });
    plat::readMessageBoxRecords();
    EXPECT_EQ(runRiserSection(), 0);
    EXPECT_EQ(fake_host::steps, (std::vector<std::string>{"select 2 0", "select 0 5"}));
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("DXFIN.DXF"), std::string::npos) << boxes[0].text;
}

} // namespace
} // namespace drenix
