#pragma once
#pragma GCC visibility push(default)
// The one seam for plain operating-system calls on files and descriptors:
// the EINTR retry rule, whole reads and writes, whole-file reads, and a file
// lock that is released when it goes out of scope, so the retry and
// short-read rules live in one place. (Locks with other semantics stay with
// their layers: share modes in fs/share, named objects in named/.)
//
// Results are bools (or optionals); on failure errno tells why. Nothing throws.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat::os {

// Calls f until it does not fail with EINTR; returns its last result (errno kept).
template <class F> auto retry(F f) -> decltype(f()) {
    for (;;) {
        auto r = f();
        if (r == -1 && errno == EINTR)
            continue;
        return r;
    }
}

// Opens a file (O_CLOEXEC added), retrying on EINTR; -1 on failure.
int openFile(const std::filesystem::path& file, int flags, mode_t mode = 0600);

// Reads from the descriptor's position up to end of file, appending to `out`.
bool readAll(int fd, std::string& out);
// Reads from `offset` up to end of file, appending to `out` (the position is not moved).
bool preadAll(int fd, std::string& out, off_t offset = 0);
// Reads exactly `n` bytes at `offset` (short reads continued; the position is
// not moved); false on an error or when the file ends first.
bool preadExact(int fd, void* buf, size_t n, off_t offset);
// Writes every byte (short writes continued).
bool writeAll(int fd, std::string_view bytes);
bool pwriteAll(int fd, std::string_view bytes, off_t offset);
// Appends one record line to a record file (created 0600) in a single write,
// so records of several processes never interleave; false when it fails.
bool appendRecord(const std::filesystem::path& file, std::string_view line);

// A whole regular file's bytes. Anything else (a FIFO, a device, a folder) is
// refused with EINVAL without waiting on it: the open does not block. A file
// larger than maxBytes is refused with EFBIG before it is read.
std::optional<std::string> readFile(const std::filesystem::path& file, size_t maxBytes = SIZE_MAX);

// An exclusive or shared lock on a whole file, held until the object ends.
// These are open-file-description locks: they exclude other processes and
// other opens in this process (other threads) alike.
class FileLock {
  public:
    enum class Kind { shared, exclusive };

    FileLock() = default;
    ~FileLock(); // releases (and closes what open() opened)
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating with mode 0600 when missing) and locks the file, waiting
    // for other holders. The descriptor is readable and writable.
    bool open(const std::filesystem::path& file, Kind kind = Kind::exclusive);
    // Locks a descriptor the caller keeps open (and closes after this object):
    // the whole file, or `length` bytes from `start` (0: to the end, however
    // long the file grows).
    bool lock(int fd, Kind kind = Kind::exclusive, off_t start = 0, off_t length = 0);
    // Releases the lock now.
    void release();

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
};

} // namespace plat::os

#pragma GCC visibility pop
