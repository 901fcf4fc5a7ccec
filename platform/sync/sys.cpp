/*
 * Fixes a time-out as a point on the steady clock, so a poll() retried after an interruption keeps
 * its original end, and empties or signals descriptors.
 */
#include "platform/sync/sys.h"

#include <cstdint>
#include <unistd.h>

namespace plat::sys {

using Clock = std::chrono::steady_clock;

Deadline::Deadline(std::uint32_t timeoutMs) {
    if (timeoutMs == 0xFFFFFFFFu)
        infinite_ = true;
    else
        at_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool Deadline::passed() const {
    return !infinite_ && Clock::now() >= at_;
}

int Deadline::pollMs() const {
    if (infinite_)
        return -1;
    auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Rounded up: 0.3 ms left gives 1, as 0 would make poll() return before the deadline.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

void Deadline::limitTo(Clock::time_point t) {
    // While infinite, at_ is still the epoch, so comparing alone would not take t.
    if (infinite_ || t < at_) {
        infinite_ = false;
        at_ = t;
    }
}

int pollUntil(pollfd* fds, unsigned n, const Deadline& d) {
    // The time left is taken again on every retry.
    return retry([&] { return ::poll(fds, n, d.pollMs()); });
}

bool drainFd(int fd) {
    char buf[64];
    for (;;) {
        ssize_t r = retry([&] { return ::read(fd, buf, sizeof buf); });
        if (r > 0)
            continue;
        // End of file or nothing left to read both count as drained.
        return r == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool signalEventFd(int fd) {
    std::uint64_t one = 1;
    ssize_t r = retry([&] { return ::write(fd, &one, sizeof one); });
    // EAGAIN means the counter is full, so the eventfd is already readable.
    return r == sizeof one || errno == EAGAIN;
}

} // namespace plat::sys
