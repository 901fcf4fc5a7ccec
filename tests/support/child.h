#pragma once
// Child processes for tests that need a second process: the test program
// re-executes itself with --vx-child=<name>, which runs a function
// registered with VX_TEST_CHILD instead of the tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest {

// How long a test waits for the event it needs before it calls itself hung:
// far beyond what the slowest run takes on a busy two-core machine, so it
// ends a hung test and never a slow one.
inline constexpr std::chrono::seconds hangLimit{100};
inline constexpr std::uint32_t hangLimitMs = 100000; // the same, for waits in milliseconds

using ChildFn = int (*)(const std::vector<std::string>& args);
bool registerChild(const char* name, ChildFn fn);
// Runs the registered child named by --vx-child=, or returns -1 when argv names none.
int runChildFromArgs(int argc, char** argv, bool& isChild);

class ChildProcess {
  public:
    // Starts this test program as the child `name` with `args`; the child
    // inherits the environment (and so the runtime root).
    ChildProcess(const std::string& name, const std::vector<std::string>& args = {});
    ~ChildProcess(); // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Exit code, or -1 when it did not end in time (or died of a signal: 128 + signal).
    int wait(std::chrono::milliseconds timeout = hangLimit);

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a program (path and arguments, no shell) and returns its exit code
// (-1 on a time-out, after killing it), with its standard output in `out`.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               std::chrono::milliseconds timeout = hangLimit);

// Waits until `file` exists: its folder is watched (inotify), so the wait
// ends when the file comes, at no pace; false when `limit` passed first.
bool waitForFile(const std::filesystem::path& file, std::chrono::milliseconds limit = hangLimit);

// Sanitizer reports of child processes. A child's report does not change
// what the test sees of it (a report at exit may leave the exit code 0), so
// in a sanitizer build the test main sends the reports of every descendant
// (children, the companion, the CAD it starts) into files of one private
// folder (log_path in ASAN_OPTIONS and UBSAN_OPTIONS), and a test fails when
// one of them wrote anything.
//
// Points the descendants' reports into the folder; false when this is no
// sanitizer build (nothing changes then). Called once by the test main.
bool collectChildSanitizerReports();
// The reports written since the last call, each headed by its file name,
// and removes them; empty when there are none.
std::string takeChildSanitizerReports();

} // namespace vxtest

#define VX_TEST_CHILD(name)                                                                                  \
    static int name(const std::vector<std::string>& args);                                                   \
    [[maybe_unused]] static const bool name##_registered = ::vxtest::registerChild(#name, name);             \
    static int name([[maybe_unused]] const std::vector<std::string>& args)
