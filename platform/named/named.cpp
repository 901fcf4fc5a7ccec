/*
 * Keeps events shared between processes as pairs of files: a presence file whose flock tells
 * whether anybody holds the name, and a FIFO whose single byte is the signalled state.
 * NamedEvent::make() does the work of create() and open(): under the folder's Guard it takes the
 * Hold, opens the FIFO, then either reads the reset kind from the presence file or writes it as
 * the first holder. The files stay on disk afterwards, so existence is judged by locks and not by
 * files. set() and reset() take the Guard too, so they must not be called while the same thread
 * holds one.
 */
#include "platform/named/named.h"

#include "platform/runtime/runtime.h"
#include "platform/sync/sys.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat {
namespace named {

stdfs::path objectDir() {
    return runtimeDir("named");
}

// The result becomes part of file names, so processes sharing a folder must compute it alike.
// Multiplication wraps modulo 2^64, and zero padding keeps the length at 16 digits.
std::string hashHex(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string encodeName(std::string_view name) {
    if (name.substr(0, 6) == "Local\\")
        name.remove_prefix(6);
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-') {
            out += static_cast<char>(c);
        } else {
            // "../x/y" becomes "%2E%2E%2Fx%2Fy", which cannot leave the folder. A percent sign is
            // itself written as %25, so two different names never get the same spelling here.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // Room for the suffixes within a file name of 255 bytes.
    if (out.size() > 180)
        out = out.substr(0, 100) + "~" + hashHex(name);
    // A lone "%" cannot come from a non-empty name, where two hex digits always follow it.
    if (out.empty())
        out = "%";
    return out;
}

Guard::Guard() {
    // Each Guard opens the file anew and flock belongs to that open, so threads of one process
    // exclude each other as well.
    fd_ = sys::retry(
        [&] { return ::open((objectDir() / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
    if (fd_ >= 0 && sys::retry([&] { return ::flock(fd_, LOCK_EX); }) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Guard::~Guard() {
    if (fd_ >= 0)
        ::close(fd_); // closing drops the lock
}

Hold::~Hold() {
    release();
}

void Hold::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Hold::take(const stdfs::path& presence, bool create, bool& existed) {
    release();
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    fd_ = sys::retry([&] { return ::open(presence.c_str(), flags, 0600); });
    if (fd_ < 0)
        return false;
    // Winning the exclusive lock proves that no other holder exists, even if the presence file was
    // left behind. With create false that means there is nothing to open.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        existed = false;
        if (!create) {
            release();
            return false;
        }
    } else if (errno == EWOULDBLOCK) {
        existed = true;
    } else {
        release();
        return false;
    }
    // Converts an exclusive lock or joins the other holders.
    if (sys::retry([&] { return ::flock(fd_, LOCK_SH); }) != 0) {
        release();
        return false;
    }
    return true;
}

bool Hold::lastHolder() {
    return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

} // namespace named

std::unique_ptr<NamedEvent> NamedEvent::create(std::string_view name, bool manualReset, bool initialState,
                                               bool* alreadyExisted) {
    return make(name, true, manualReset, initialState, alreadyExisted);
}

std::unique_ptr<NamedEvent> NamedEvent::open(std::string_view name) {
    // The reset kind and state passed here are never used: without create, take() succeeds only
    // for an existing object.
    return make(name, false, true, false, nullptr);
}

std::unique_ptr<NamedEvent> NamedEvent::make(std::string_view name, bool create, bool manualReset,
                                             bool initialState, bool* alreadyExisted) {
    named::Guard guard;
    if (!guard.ok())
        return nullptr;
    const stdfs::path base = named::objectDir() / ("event." + named::encodeName(name));
    std::unique_ptr<NamedEvent> ev(new NamedEvent);
    bool existed = false;
    // From here on an early return destroys ev, which closes the FIFO and gives up the hold.
    if (!ev->hold_.take(base.string() + ".lock", create, existed))
        return nullptr;
    const stdfs::path fifo = base.string() + ".fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST)
        return nullptr;
    // O_RDWR keeps the FIFO's buffer (the state) alive and never blocks the open.
    ev->fifo_ = sys::retry([&] { return ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); });
    if (ev->fifo_ < 0)
        return nullptr;
    char kind = 0;
    if (existed) {
        // The first holder wrote this byte before it let go of the Guard, so an opener finds it in
        // place.
        if (sys::retry([&] { return ::pread(ev->hold_.fd(), &kind, 1, 0); }) != 1)
            return nullptr;
        ev->manual_ = kind == 'M';
    } else {
        ev->manual_ = manualReset;
        kind = manualReset ? 'M' : 'A';
        if (sys::retry([&] { return ::pwrite(ev->hold_.fd(), &kind, 1, 0); }) != 1)
            return nullptr;
        sys::drainFd(ev->fifo_); // a FIFO left by a dead holder starts clear
        if (initialState) {
            char one = 1;
            // Written directly because set() would wait for the Guard this function already holds.
            if (sys::retry([&] { return ::write(ev->fifo_, &one, 1); }) != 1)
                return nullptr;
        }
    }
    if (alreadyExisted)
        *alreadyExisted = existed;
    return ev;
}

NamedEvent::~NamedEvent() {
    // The FIFO goes before the hold: a holder-free name never has it open.
    if (fifo_ >= 0)
        ::close(fifo_);
}

bool NamedEvent::set() {
    // The Guard joins the check and the write. Two setters that both saw an empty FIFO would leave
    // two bytes, and an auto-reset event would then release two waiters.
    named::Guard guard;
    if (!guard.ok())
        return false;
    int n = 0;
    if (::ioctl(fifo_, FIONREAD, &n) != 0)
        return false;
    if (n > 0)
        return true;
    char one = 1;
    return sys::retry([&] { return ::write(fifo_, &one, 1); }) == 1;
}

bool NamedEvent::reset() {
    named::Guard guard;
    if (!guard.ok())
        return false;
    return sys::drainFd(fifo_);
}

bool NamedEvent::isSet() const {
    int n = 0;
    return ::ioctl(fifo_, FIONREAD, &n) == 0 && n > 0;
}

bool NamedEvent::tryAcquire() {
    // A manual-reset event is only looked at, so its byte stays for other waiters. Otherwise the
    // read takes the byte, and on an empty FIFO it fails at once because the descriptor is
    // non-blocking.
    if (manual_)
        return isSet();
    char b;
    return sys::retry([&] { return ::read(fifo_, &b, 1); }) == 1;
}

void NamedEvent::undoAcquire() {
    // Gives back the byte tryAcquire() read; if another set() came in between, the two merge into
    // one signal.
    if (!manual_)
        set();
}

} // namespace plat
