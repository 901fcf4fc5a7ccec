/*
 * Checks the table of window files from the reader's side. Each test publishes an entry with the
 * table's own writer, then puts foreign or altered files beside it, or ends the process it names,
 * and looks at what find and list still give. File names are spelled out as sixteen hex digits,
 * because readers compare them with the handle inside the text. Entries carry a real process id,
 * since readers drop and delete an entry whose process has another start time.
 */
#include "platform/window/window_table.h"

#include "platform/runtime/runtime.h"
#include "platform/thread/thread.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // Both names have the form of a handle, so list cannot skip them for a leading dot; only their
    // file type tells them from entries.
    ASSERT_EQ(::mkfifo((folder / "0000000000000001").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "0000000000000002").c_str(), 0700), 0);
    // In a child: a list that hung on the FIFO would be killed at the time-out.
    vxtest::ChildProcess child("listWindowTable");
    EXPECT_EQ(child.wait(), 0);
    // This reaches the FIFO by name, past the type check in list, so the read itself must refuse
    // it without waiting.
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
    // withHandle cuts at a fixed place: 7 characters of "vxwin1 " and 4 of the handle make 11, the
    // blank before the parent.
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
    // The files are still there: a wrong handle is refused before the start time check, the step
    // that deletes.
    for (HWND h : {0x77, 0x78, 0x79, 0x7a})
        EXPECT_FALSE(wintable::find(h)) << h;
}

namespace {

char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

} // namespace

// A killed CAD whose parent has not yet reaped it still has its /proc entry,
// with its start time: its windows are gone all the same.
TEST(WindowTable, AWindowOfAnEndedProcessNotYetReapedIsNoWindow) {
    vxtest::TempRuntimeRoot root;
    // The child lives until the last write end of this pipe closes, which lets the test choose
    // when it ends.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(hold[1]); // else its own copy keeps the pipe open
        char c;
        (void)!::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    // Must be read while the child runs; once it has ended the answer is 0.
    const unsigned long long start = wintable::processStartTime(std::uint32_t(pid));
    ASSERT_NE(start, 0u);
    WindowInfo w;
    w.hwnd = 0x4321;
    w.className = "Cls";
    w.title = "Child";
    w.processId = std::uint32_t(pid);
    // publish writes the start time of the calling process, which does not fit the child's id. The
    // text must be corrected before any reader sees it, or the reader deletes the file.
    ASSERT_TRUE(wintable::publish(w));
    // The entry names the child's start, as the child's own publish would.
    const auto file = runtimeDir("windows") / "0000000000004321";
    std::ifstream in(file, std::ios::binary);
    std::istringstream fields{std::string(std::istreambuf_iterator<char>(in), {})};
    in.close();
    std::string tag, hwnd, parent, owner, processId, ownStart, rest;
    fields >> tag >> hwnd >> parent >> owner >> processId >> ownStart;
    // rest keeps its leading blank, so start is written directly before it.
    std::getline(fields, rest);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << tag << ' ' << hwnd << ' ' << parent << ' ' << owner << ' ' << processId << ' ' << start << rest
        << '\n';
    EXPECT_TRUE(wintable::find(0x4321));

    ::close(hold[1]);
    // Until the child has ended; it is reaped only below.
    for (int i = 0; i < 600000 && processState(pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(processState(pid), 'Z');
    EXPECT_EQ(wintable::processStartTime(std::uint32_t(pid)), 0u);
    EXPECT_FALSE(wintable::find(0x4321));
    int status = 0;
    // Reaping comes last because until then the process id cannot be given to another process.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}
