#pragma once
#pragma GCC visibility push(default)
// Child processes: started from a program path and an argument vector (never
// a command line to re-parse), with a working folder and an environment; a
// waitable handle (a pidfd, signalled when the process ends), its exit code,
// termination, and the input-idle signal.
//
// Input idle: the parent hands the child the write end of a pipe (descriptor
// number in the environment variable VX_INPUT_IDLE_FD). The child's window
// layer writes one byte the first time one of its threads waits for messages
// with an empty queue (signalInputIdle). The parent's waitForInputIdle sees
// the byte; a pipe closed without it (the child ended, or never waits for
// messages) is a failed wait, as for a process without a message queue.

#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct ProcessStart {
    std::filesystem::path program;                       // run as it is (no search of PATH)
    std::vector<std::string> args;                       // argv[1...]; argv[0] is the program path
    std::filesystem::path workDir;                       // empty: the caller's
    std::optional<std::vector<std::string>> environment; // "NAME=value"; none: the caller's
};

class Process : public Waitable {
  public:
    // Starts the program; null on failure with the errno value in `error`.
    static std::unique_ptr<Process> start(const ProcessStart& how, int* error = nullptr);
    // A handle of a running process that is not our child: waitable, no exit code.
    static std::unique_ptr<Process> open(std::uint32_t pid);
    ~Process() override; // the process runs on
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    std::uint32_t id() const { return pid_; }
    // The main thread's id (on Linux the main thread's tid is the process id).
    ThreadId mainThreadId() const { return pid_; }
    // WAIT_OBJECT_0 once the child waits for messages, WAIT_TIMEOUT, or
    // WAIT_FAILED (no signal possible: not started by us, or it ended first).
    std::uint32_t waitForInputIdle(std::uint32_t timeoutMs);
    // The exit code once ended (128 + signal when killed by one; the code
    // given to terminate() when we ended it), else nothing (still active).
    std::optional<std::uint32_t> exitCode();
    // Kills the process (SIGKILL); its exit code becomes `code`. False when it had ended.
    bool terminate(std::uint32_t code);

    int waitFd() const override { return pidfd_; }
    bool tryAcquire() override;

  private:
    Process() = default;
    bool reap(bool block);
    std::uint32_t pid_ = 0;
    int pidfd_ = -1;
    int idleFd_ = -1;
    bool child_ = false;
    bool idle_ = false;
    std::optional<std::uint32_t> exit_;
    std::optional<std::uint32_t> terminatedWith_;
};

// Called by the window layer when a thread is about to wait for messages with
// an empty queue: tells a waiting parent once that this process is idle.
void signalInputIdle();

} // namespace plat

#pragma GCC visibility pop
