// Construction lines and the tolerance frame end to end: the outside test
// host calls the module's exports by name inside a companion session against
// the stand-in CAD, which plays the user; the drawing it saves is read back
// by ezdxf.

#include "tests/outside_host/outside_host_session.h"

namespace {

TEST(OutsideHost, RunsTheSessionCallsByNameAndReportsWhatIsMissing) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"call NoSuchExport", "module NoSuch.vrx", "call CLineFAng 45"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.results.size(), 3u) << run.output;
    EXPECT_EQ(run.results[0], "NoSuchExport -1000");
    EXPECT_EQ(run.results[1].rfind("CLineFAng no module", 0), 0u) << run.results[1];
    EXPECT_EQ(run.results[2], "done");
    // The CAD saved the drawing it opened, and an independent reader accepts it.
    EXPECT_EQ(outside::ezdxf(run.drawing, "print(len(msp.query('LINE')))"), "5\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace
