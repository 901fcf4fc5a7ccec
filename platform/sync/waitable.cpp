/*
 * Implements events and mutexes as a locked state paired with an eventfd, and the waits that mix
 * them with foreign descriptors. The state under m_ decides who gets an object and the descriptor
 * only wakes threads, so set, reset, take and release update both under one lock. A wait tries to
 * take its objects, polls descriptors when that fails, and then tries again, because another
 * thread may have been quicker.
 */
#include "platform/sync/waitable.h"

#include "platform/sync/sys.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace plat {

Event::Event(bool manualReset, bool initialState) : manual_(manualReset) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (initialState)
        set();
}

Event::~Event() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Event::set() {
    std::lock_guard lock(m_);
    if (state_)
        return;
    state_ = true;
    sys::signalEventFd(fd_);
}

void Event::reset() {
    std::lock_guard lock(m_);
    if (!state_)
        return;
    state_ = false;
    sys::drainFd(fd_);
}

bool Event::isSet() const {
    std::lock_guard lock(m_);
    return state_;
}

bool Event::tryAcquire() {
    std::lock_guard lock(m_);
    if (!state_)
        return false;
    if (!manual_) {
        state_ = false;
        sys::drainFd(fd_);
    }
    return true;
}

void Event::undoAcquire() {
    // A manual-reset event gave nothing up in tryAcquire, so only an auto-reset one has to be set
    // again.
    if (!manual_)
        set();
}

Mutex::Mutex(bool initiallyOwned) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (initiallyOwned) {
        owner_ = std::this_thread::get_id();
        count_ = 1;
    } else {
        // An unowned mutex must start readable; an owned one keeps the eventfd's initial count of
        // 0 and stays unreadable.
        sys::signalEventFd(fd_);
    }
}

Mutex::~Mutex() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool Mutex::tryAcquire() {
    std::lock_guard lock(m_);
    auto me = std::this_thread::get_id();
    if (count_ > 0 && owner_ != me)
        return false;
    // Only the step from 0 to 1 records the owner and drains the descriptor; a second take by the
    // owner just raises count_ to 2, and release() has to undo both.
    if (count_++ == 0) {
        owner_ = me;
        sys::drainFd(fd_);
    }
    return true;
}

bool Mutex::release() {
    std::lock_guard lock(m_);
    if (count_ == 0 || owner_ != std::this_thread::get_id())
        return false;
    if (--count_ == 0) {
        owner_ = {};
        sys::signalEventFd(fd_);
    }
    return true;
}

bool FdWaitable::tryAcquire() {
    pollfd p{fd_, POLLIN, 0};
    // The zero time-out only looks, and no byte is read, so there is nothing for undoAcquire to
    // give back. A hang-up counts as signalled too.
    return sys::retry([&] { return ::poll(&p, 1, 0); }) > 0 && (p.revents & (POLLIN | POLLHUP));
}

uint32_t waitForSingleObject(Waitable& object, std::uint32_t timeoutMs) {
    Waitable* one[] = {&object};
    return waitForMultipleObjects(one, false, timeoutMs);
}

namespace {

// One attempt to take the objects; WAIT_TIMEOUT when they are not signalled.
// For all, the first missing object is reported through `missing`.
std::uint32_t tryTake(std::span<Waitable* const> objects, bool waitAll, std::uint32_t& missing) {
    const auto n = static_cast<std::uint32_t>(objects.size());
    if (waitAll) {
        // Take them in order; when one is missing give back what was taken, so
        // no signal is lost while we wait for the missing one.
        std::uint32_t taken = 0;
        while (taken < n && objects[taken]->tryAcquire())
            ++taken;
        if (taken == n)
            return WAIT_OBJECT_0;
        for (std::uint32_t i = taken; i-- > 0;)
            objects[i]->undoAcquire();
        missing = taken;
        return WAIT_TIMEOUT;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (objects[i]->tryAcquire())
            return WAIT_OBJECT_0 + i;
    return WAIT_TIMEOUT;
}

} // namespace

uint32_t waitForMultipleObjects(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs,
                                const WaitExtra* extra) {
    for (Waitable* o : objects)
        if (!o || o->waitFd() < 0)
            return WAIT_FAILED;
    const sys::Deadline deadline(timeoutMs);
    const auto n = static_cast<std::uint32_t>(objects.size());
    std::vector<pollfd> fds;
    for (;;) {
        // Asked before the objects, so `extra` wins when both are ready.
        if (extra && extra->ready && extra->ready())
            return WAIT_OBJECT_0 + n;
        std::uint32_t missing = 0;
        // Waiting for all of no objects would succeed at once in tryTake; skipping it leaves the
        // end to `extra` or the deadline.
        if (n > 0 || !waitAll) {
            std::uint32_t r = tryTake(objects, waitAll, missing);
            if (r != WAIT_TIMEOUT)
                return r;
        }
        // Checked after the attempt, so a time-out of 0 still tries the objects once.
        if (deadline.passed())
            return WAIT_TIMEOUT;
        fds.clear();
        if (waitAll) {
            // Only the missing object is polled: those already signalled would be readable and
            // make poll return at once, over and over.
            if (n > 0)
                fds.push_back({objects[missing]->waitFd(), POLLIN, 0});
        } else {
            for (Waitable* o : objects)
                fds.push_back({o->waitFd(), POLLIN, 0});
        }
        // wakeAt shortens this one poll only. Reaching it is no time-out: the loop asks ready()
        // again while `deadline` stays as it was.
        sys::Deadline until = deadline;
        if (extra) {
            for (int fd : extra->fds)
                if (fd >= 0)
                    fds.push_back({fd, POLLIN, 0});
            if (extra->wakeAt) {
                auto at = extra->wakeAt();
                if (at != std::chrono::steady_clock::time_point::max())
                    until.limitTo(at);
            }
        }
        if (sys::pollUntil(fds.data(), static_cast<unsigned>(fds.size()), until) < 0)
            return WAIT_FAILED;
    }
}

} // namespace plat
