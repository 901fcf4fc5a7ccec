#pragma once
// Child processes for tests that need a second process: the test program
// re-executes itself with --vx-child=<name>, which runs a function
// registered with VX_TEST_CHILD instead of the tests.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest {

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
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a program (path and arguments, no shell) and returns its exit code
// (-1 on a time-out, after killing it), with its standard output in `out`.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace vxtest

#define VX_TEST_CHILD(name)                                                                                  \
    static int name(const std::vector<std::string>& args);                                                   \
    [[maybe_unused]] static const bool name##_registered = ::vxtest::registerChild(#name, name);             \
    static int name([[maybe_unused]] const std::vector<std::string>& args)
