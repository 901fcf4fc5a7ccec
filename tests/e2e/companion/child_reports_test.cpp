// Sanitizer reports of child processes fail the test that started them
// (tests/support/child.h): a report reaches the test even where the child's
// exit code would not tell.

#include "tests/support/child.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Reads an array after freeing it.
VX_TEST_CHILD(read_after_free) {
    int* volatile p = new int[4]{1, 2, 3, 4};
    delete[] p;
    return p[args.size()] == 0 ? 0 : 1;
}

TEST(ChildSanitizerReports, AChildsReportReachesTheTest) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no sanitizer in this build";
#endif
    vxtest::ChildProcess child("read_after_free");
    child.wait();
    // Taken here, so that this test itself does not fail for it.
    const std::string reports = vxtest::takeChildSanitizerReports();
    EXPECT_NE(reports.find("heap-use-after-free"), std::string::npos) << reports;
    EXPECT_EQ(vxtest::takeChildSanitizerReports(), "");
}

// With VX_LATE_CHILD_REPORT set, a child reports after the last test ended
// (in the global tear-down), where no test's end sees it.
class LateChildReport : public testing::Environment {
    void TearDown() override {
        vxtest::ChildProcess child("read_after_free");
        child.wait(30s);
    }
};
[[maybe_unused]] const bool lateChildReportAdded =
    std::getenv("VX_LATE_CHILD_REPORT") && testing::AddGlobalTestEnvironment(new LateChildReport);

TEST(ChildSanitizerReports, NothingHere) {}

TEST(ChildSanitizerReports, AReportAfterTheLastTestFailsTheProgram) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no sanitizer in this build";
#endif
    // A sharded run hands its shard to the rerun, whose one test may then
    // belong to another shard: the rerun runs unsharded.
    std::vector<std::pair<const char*, std::optional<std::string>>> sharding;
    for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"}) {
        const char* value = std::getenv(name);
        sharding.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    ::setenv("VX_LATE_CHILD_REPORT", "1", 1);
    std::string out;
    int rc = vxtest::runProgram({"/proc/self/exe", "--gtest_filter=ChildSanitizerReports.NothingHere"}, &out);
    ::unsetenv("VX_LATE_CHILD_REPORT");
    for (const auto& [name, value] : sharding)
        if (value)
            ::setenv(name, value->c_str(), 1);
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(rc, 1) << out;
}

} // namespace
