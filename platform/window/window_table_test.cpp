#include "platform/window/window_table.h"

#include "platform/runtime/runtime.h"
#include "platform/thread/thread.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plat;

VX_TEST_CHILD(listWindowTable) {
    auto all = wintable::list();
    return all.size() == 1 && all[0].title == "Entry" ? 0 : 1;
}

TEST(WindowTable, AFifoOrFolderInTheTableIsSkippedWithoutBlocking) {
    vxtest::TempRuntimeRoot root;
    WindowInfo w;
    w.hwnd = 0x1234;
    w.className = "Cls";
    w.title = "Entry";
    w.processId = currentProcessId();
    ASSERT_TRUE(wintable::publish(w));
    const auto folder = runtimeDir("windows");
    ASSERT_EQ(::mkfifo((folder / "0000000000000001").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "0000000000000002").c_str(), 0700), 0);
    // In a child: a list that hung on the FIFO would be killed at the time-out.
    vxtest::ChildProcess child("listWindowTable");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(wintable::find(1));
    ASSERT_TRUE(wintable::find(0x1234));
}
