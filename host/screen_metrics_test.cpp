#include "host/screen_metrics.h"

#include "host/eventlog.h"
#include "platform/window/metrics.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

// Distinct values so every term of the sum is visible in the result.
const std::array<int32_t, screenMetrics::Count> kValues = {
    1920, 1080, // screen
    4,    5,    // sizing frame
    3,    7,    // dialog frame
    1,    2,    // border
    20,   30,   // 3D edge
    18,   19,   // caption button
    23,         // caption
    100,        // menu bar
};

TEST(ScreenMetrics, WindowSizeForClientByFlags) {
    struct Case {
        unsigned flags;
        int width, height;
    } cases[] = {
        {0, 640, 480},
        {wsfCaption, 640, 480 + 23},
        {wsfMenu, 640, 480 + 100},
        {wsfCaption | wsfMenu, 640, 480 + 123},
        {wsfDialogFrame, 640 + 6, 480 + 14},
        {wsfEdge, 640 + 2 * 21, 480 + 2 * 32},
        {wsfSizingFrame, 640 + 8, 480 + 10},
        // the command-line window: caption and edge
        {wsfCaption | wsfEdge, 640 + 42, 480 + 23 + 64},
        // the first frame flag wins
        {wsfDialogFrame | wsfEdge | wsfSizingFrame, 640 + 6, 480 + 14},
        {wsfEdge | wsfSizingFrame, 640 + 42, 480 + 64},
    };
    screenMetrics m(kValues);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        int w = -1, h = -1;
        m.windowSizeForClient(640, 480, c.flags, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(ScreenMetrics, GlobalAccessorsFollowTheProcessMetrics) {
    ASSERT_EQ(theScreenMetrics, nullptr);
    EXPECT_EQ(ScreenWidth(), 0);
    screenMetrics m(kValues);
    theScreenMetrics = &m;
    EXPECT_EQ(ScreenWidth(), 1920);
    EXPECT_EQ(ScreenHeight(), 1080);
    int w = 0, h = 0;
    WindowSizeForClient(100, 50, wsfCaption | wsfEdge, w, h);
    EXPECT_EQ(w, 142);
    EXPECT_EQ(h, 50 + 23 + 64);
    theScreenMetrics = nullptr;
}

} // namespace

namespace {

TEST(ScreenMetrics, ReadOnceFromTheSystemAndLogged) {
    vxtest::TempRuntimeRoot root;
    const std::filesystem::path file = root.path() / "eventlog.bin";
    theEventLog = new eventLog(file.string());
    theEventLog->threshold = 4;
    screenMetrics m;
    CloseEventLog();

    ASSERT_TRUE(m.versionKnown());
    EXPECT_EQ(m.version().name, "Linux");
    EXPECT_GT(m.version().majorVersion, 0u);
    EXPECT_EQ(m.value(screenMetrics::ScreenX), plat::getSystemMetrics(plat::SM_CXSCREEN));
    EXPECT_EQ(m.value(screenMetrics::MenuY), plat::getSystemMetrics(plat::SM_CYMENU));
    EXPECT_EQ(m.value(screenMetrics::EdgeY), plat::getSystemMetrics(plat::SM_CYEDGE));

    auto entries = readEventLog(file);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    const EventLogEntry& e = entries->front();
    EXPECT_EQ(e.severity, 4u);
    EXPECT_EQ(e.category, 3u);
    EXPECT_EQ(e.code, 10u);
    ASSERT_EQ(e.args.size(), 15u);
    EXPECT_EQ(std::get<std::string>(e.args[0]),
              "SCR %0x%1 FRM %2x%3 DLGFRM %4x%5 BORDER %6x%7 EDGE %8x%9 SIZE %10x%11 YCAPT %12 YMENU %13");
    for (int i = 0; i < screenMetrics::Count; ++i)
        EXPECT_EQ(std::get<std::int32_t>(e.args[i + 1]), m.value(screenMetrics::Index(i))) << i;
}

} // namespace
