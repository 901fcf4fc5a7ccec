#include "platform/window/window_table.h"

#include "platform/runtime/runtime.h"
#include "platform/thread/thread.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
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

TEST(WindowTable, AnEntryWhoseHandleIsNoneOrNotItsFileNameIsNoWindow) {
    vxtest::TempRuntimeRoot root;
    WindowInfo w;
    w.hwnd = 0x1234;
    w.className = "Cls";
    w.title = "Entry";
    w.processId = currentProcessId();
    ASSERT_TRUE(wintable::publish(w));
    const auto folder = runtimeDir("windows");
    std::ifstream good(folder / "0000000000001234", std::ios::binary);
    const std::string entry{std::istreambuf_iterator<char>(good), {}};
    ASSERT_EQ(entry.rfind("vxwin1 1234 ", 0), 0u) << entry;
    auto withHandle = [&](const std::string& handle) { return "vxwin1 " + handle + entry.substr(11); };
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"0000000000000000", withHandle("0")},    // no handle at all
        {"0000000000000077", withHandle("0")},    // parses to 0
        {"0000000000000078", withHandle("000")},  // parses to 0
        {"0000000000000079", withHandle("1234")}, // another window's handle
        {"000000000000007a", withHandle("7b")},
    };
    for (const Case& c : cases)
        std::ofstream(folder / c.file, std::ios::binary) << c.text;
    auto all = wintable::list();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].hwnd, 0x1234u);
    for (HWND h : {0x77, 0x78, 0x79, 0x7a})
        EXPECT_FALSE(wintable::find(h)) << h;
}
