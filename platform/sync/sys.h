#pragma once
#pragma GCC visibility push(default)
// System calls of the thread, window and process layers: every call that can
// be interrupted goes through retry() (the OS seam's, platform/os), and poll()
// with a deadline that survives interruptions.

#include "platform/os/os.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>

namespace plat::sys {

// The EINTR rule of the OS seam.
using os::retry;

// A point in time to wait until; `infinite` never passes.
class Deadline {
  public:
    // From a time-out in milliseconds; 0xFFFFFFFF is no time-out.
    explicit Deadline(std::uint32_t timeoutMs);
    bool infinite() const { return infinite_; }
    bool passed() const;
    // Milliseconds left for poll(): -1 when infinite, rounded up, never below 0.
    int pollMs() const;
    // Earlier of this and `t`.
    void limitTo(std::chrono::steady_clock::time_point t);

  private:
    bool infinite_ = false;
    std::chrono::steady_clock::time_point at_{};
};

// poll() until an fd is ready or the deadline passes; EINTR is retried with
// the time left. Returns poll's result (0 on time-out, -1 on error).
int pollUntil(pollfd* fds, unsigned n, const Deadline& d);

// Drains a non-blocking eventfd or pipe; returns false on a hard error.
bool drainFd(int fd);
// Makes an eventfd readable (adds 1).
bool signalEventFd(int fd);

} // namespace plat::sys

#pragma GCC visibility pop
