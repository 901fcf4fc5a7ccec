#pragma once
#pragma GCC visibility push(default)
// Objects a thread can wait for, and the waits on one or several of them.
//
// Every waitable object owns (or names) one file descriptor that poll()
// reports readable while the object may be signalled; a wait polls the
// descriptors and then tries to take the object (an auto-reset event is
// reset, a mutex becomes owned). So objects of every kind (events, mutexes,
// threads, processes through their pidfd, named events of other processes,
// foreign descriptors such as a change notification) mix in one wait.
//
// Results follow the platform's wait calls: WAIT_OBJECT_0 + index,
// WAIT_TIMEOUT, WAIT_FAILED; time-outs in milliseconds, INFINITE for none.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace plat {

constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_ABANDONED_0 = 0x80;
constexpr std::uint32_t WAIT_IO_COMPLETION = 0xC0;
constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;

class Waitable {
  public:
    virtual ~Waitable() = default;
    // Readable while the object may be signalled; -1 when the object is unusable.
    virtual int waitFd() const = 0;
    // Takes the object when it is signalled (auto-reset events are reset,
    // mutexes become owned by the calling thread); false when not signalled.
    virtual bool tryAcquire() = 0;
    // Gives back what tryAcquire took (a wait for all that could not take
    // every object); nothing for objects that stay signalled.
    virtual void undoAcquire() {}
};

// An event of this process: manual reset (stays signalled until reset) or
// auto reset (one waiter takes it and resets it).
class Event : public Waitable {
  public:
    Event(bool manualReset, bool initialState);
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const { return fd_ >= 0; }
    void set();
    void reset();
    bool isSet() const;

    int waitFd() const override { return fd_; }
    bool tryAcquire() override;
    void undoAcquire() override;

  private:
    mutable std::mutex m_;
    bool manual_;
    bool state_ = false;
    int fd_ = -1; // eventfd, readable while state_
};

// A mutex of this process with an owner, taken again by its owner without
// blocking (recursive); each wait that takes it needs one release(). A mutex
// whose owner ended without releasing it stays taken (no WAIT_ABANDONED_0).
class Mutex : public Waitable {
  public:
    explicit Mutex(bool initiallyOwned = false);
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool valid() const { return fd_ >= 0; }
    // False when the calling thread does not own it.
    bool release();

    int waitFd() const override { return fd_; }
    bool tryAcquire() override;
    void undoAcquire() override { release(); }

  private:
    std::mutex m_;
    std::thread::id owner_{};
    unsigned count_ = 0;
    int fd_ = -1; // readable while unowned
};

// A lock for sections of code, taken again by its owner (recursive); not waitable.
class CriticalSection {
  public:
    void enter() { m_.lock(); }
    bool tryEnter() { return m_.try_lock(); }
    void leave() { m_.unlock(); }
    // Scoped enter and leave.
    class Lock {
      public:
        explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
        ~Lock() { cs_.leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        CriticalSection& cs_;
    };

  private:
    std::recursive_mutex m_;
};

// A descriptor of someone else (not owned): signalled while it is readable.
class FdWaitable : public Waitable {
  public:
    explicit FdWaitable(int fd) : fd_(fd) {}
    int waitFd() const override { return fd_; }
    bool tryAcquire() override;

  private:
    int fd_;
};

// Something besides the objects that ends a wait (the message queue of the
// calling thread): one of `fds` becomes readable when `ready` may turn true,
// and `wakeAt` (when set) names the next moment it turns true by itself.
struct WaitExtra {
    std::vector<int> fds;
    std::function<bool()> ready;
    std::function<std::chrono::steady_clock::time_point()> wakeAt;
};

uint32_t waitForSingleObject(Waitable& object, std::uint32_t timeoutMs);
// Wait for any (first signalled index wins, lowest first) or for all objects.
// With `extra`, its readiness ends the wait with WAIT_OBJECT_0 + objects.size().
uint32_t waitForMultipleObjects(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs,
                                const WaitExtra* extra = nullptr);

} // namespace plat

#pragma GCC visibility pop
