#pragma once
#pragma GCC visibility push(default)
// Threads with a stack-size hint, a 32-bit id that is unique across processes
// (the kernel's thread id), a waitable handle signalled when the body returns,
// and an exit code.
//
// There is no safe way to kill one thread of a process (it may hold a lock
// that the rest of the process then waits for forever), so terminate() does
// what the callers need of it without that danger: the thread is detached and
// abandoned, its handle is signalled and its exit code becomes the given one.
// An abandoned thread runs on until its body returns (its results are then
// ignored) or the process ends; its state stays alive until then.

#include "platform/sync/waitable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plat {

using ThreadId = std::uint32_t;

// The calling thread's id (the kernel's tid; equal to the process id on the main thread).
ThreadId currentThreadId();
std::uint32_t currentProcessId();

class Thread {
  public:
    using Body = std::function<std::uint32_t()>;

    // Starts `body` at once. A stack size of 0 takes the default; others are
    // raised to a minimum of 256 KiB (on the platform a small size only sets
    // the first commit of a larger reserve) and rounded to pages. Null on failure.
    static std::unique_ptr<Thread> start(Body body, std::size_t stackSize = 0);
    // Joins a thread whose body has returned; abandons one still running (as terminate()).
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    ThreadId id() const;
    // Signalled (manual reset) when the body has returned or the thread was abandoned.
    Waitable& handle();
    // Waits up to timeoutMs for the end; true when it ended.
    bool join(std::uint32_t timeoutMs);
    // The exit code once ended, else nothing (still active).
    std::optional<std::uint32_t> exitCode() const;
    // Abandons a thread that did not end: see the header comment. False when it had ended.
    bool terminate(std::uint32_t exitCode);

    struct State;

  private:
    explicit Thread(std::shared_ptr<State> s) : s_(std::move(s)) {}
    void reap();
    std::shared_ptr<State> s_;
};

} // namespace plat

#pragma GCC visibility pop
