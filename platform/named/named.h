#pragma once
#pragma GCC visibility push(default)
// Objects shared by name between the processes of one runtime root, with the
// lifetime the platform gives them: an object exists while some process holds
// it open and vanishes with its last holder, also when that holder dies.
//
// Every named object has a presence file below <runtime root>/named on which
// each holder keeps a shared flock; the kernel drops it with the process, so
// "does anybody hold it" is a non-blocking exclusive flock that fails. Create
// and open steps run under one exclusive guard lock of the folder, so two
// creators never both think they made the object. Files are private (0600,
// folder 0700). The prefix "Local\" names the same object as the bare name.
//
// Named events keep their state in a FIFO: one byte in it is "signalled".
// Waiters poll it (so a wait wakes at once in every process), an auto-reset
// waiter takes the event by reading the byte, which only one reader can do.

#include "platform/sync/waitable.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

namespace named {

// The folder of the presence files and FIFOs (created 0700).
std::filesystem::path objectDir();
// A file-name-safe spelling of an object name (without "Local\"): letters,
// digits, '_', '-' as they are, every other byte as %XX; long names hashed.
std::string encodeName(std::string_view name);
// A 64-bit FNV-1a hash in 16 hex digits (keys system-wide names to one root).
std::string hashHex(std::string_view text);

// The exclusive guard of the folder, held for the life of the object.
class Guard {
  public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A holder's shared lock on a presence file. Use under a Guard.
class Hold {
  public:
    Hold() = default;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // Opens the presence file and takes the shared lock. `existed` tells
    // whether another holder had it; with create false a missing object fails.
    bool take(const std::filesystem::path& presence, bool create, bool& existed);
    // True when no other holder remains (the caller then removes the object).
    // Only for the end of a hold: a failed lock conversion drops the lock.
    bool lastHolder();
    int fd() const { return fd_; }
    void release();

  private:
    int fd_ = -1;
};

} // namespace named

class NamedEvent : public Waitable {
  public:
    // Creates the event, or opens it when it exists (then `alreadyExisted` is
    // set and the reset kind and state given here are ignored). Null on failure.
    static std::unique_ptr<NamedEvent> create(std::string_view name, bool manualReset, bool initialState,
                                              bool* alreadyExisted = nullptr);
    // Opens an existing event; null when no process holds one of that name.
    static std::unique_ptr<NamedEvent> open(std::string_view name);
    ~NamedEvent() override;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool set();
    bool reset();
    bool isSet() const;
    bool manualReset() const { return manual_; }

    int waitFd() const override { return fifo_; }
    bool tryAcquire() override;
    void undoAcquire() override;

  private:
    NamedEvent() = default;
    static std::unique_ptr<NamedEvent> make(std::string_view name, bool create, bool manualReset,
                                            bool initialState, bool* alreadyExisted);
    named::Hold hold_;
    int fifo_ = -1;
    bool manual_ = true;
};

} // namespace plat

#pragma GCC visibility pop
