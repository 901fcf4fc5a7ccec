// Test main shared by every test program: runs a registered child when the
// program was started as one (see child.h), else the tests; a test fails
// when a process it started wrote a sanitizer report.
#include "tests/support/child.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

class ChildReportCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        const std::string reports = vxtest::takeChildSanitizerReports();
        if (!reports.empty())
            ADD_FAILURE() << "a child process wrote sanitizer reports:\n" << reports;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    bool isChild = false;
    int rc = vxtest::runChildFromArgs(argc, argv, isChild);
    if (isChild)
        return rc;
    testing::InitGoogleTest(&argc, argv);
    if (vxtest::collectChildSanitizerReports())
        testing::UnitTest::GetInstance()->listeners().Append(new ChildReportCheck);
    return RUN_ALL_TESTS();
}
