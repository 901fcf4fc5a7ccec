// Test main shared by every test program: runs a registered child when the
// program was started as one (see child.h), else the tests (the costly
// tables a sample of their rows, see row_sample.h); a test fails when a
// process it started wrote a sanitizer report.
#include "tests/support/child.h"
#include "tests/support/row_sample.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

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
    vxtest::applyRowSamples();
    const bool collecting = vxtest::collectChildSanitizerReports();
    if (collecting)
        testing::UnitTest::GetInstance()->listeners().Append(new ChildReportCheck);
    rc = RUN_ALL_TESTS();
    if (collecting) {
        // A descendant that outlived its test (a CAD a companion started, a
        // process a test left behind) may report after that test ended.
        const std::string late = vxtest::takeChildSanitizerReports();
        if (!late.empty()) {
            std::fprintf(stderr, "a child process wrote sanitizer reports after its test ended:\n%s\n",
                         late.c_str());
            rc = 1;
        }
    }
    return rc;
}
