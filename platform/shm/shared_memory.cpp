/*
 * Maps a file in the named-object folder into memory and ties its life to the processes that hold
 * its name. Creating and opening share one path: take the guard, take the hold, then open the
 * existing file or make a new one, and map it. The hold decides between the two, not the presence
 * of the file, since a dead holder may have left one behind.
 */
#include "platform/shm/shared_memory.h"

#include "platform/sync/sys.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string SharedMemory::systemName(std::string_view name) {
    // A file of the private named-object folder, not a system-wide shm_open
    // name: another local user could make that name first (the names are
    // predictable) and keep every companion from linking to its CAD.
    return (named::objectDir() / ("shm." + named::encodeName(name))).string();
}

std::unique_ptr<SharedMemory> SharedMemory::create(std::string_view name, std::size_t size,
                                                   bool* alreadyExisted) {
    return make(name, size, true, alreadyExisted);
}

std::unique_ptr<SharedMemory> SharedMemory::open(std::string_view name, std::size_t size) {
    return make(name, size, false, nullptr);
}

std::unique_ptr<SharedMemory> SharedMemory::make(std::string_view name, std::size_t size, bool create,
                                                 bool* alreadyExisted) {
    // mmap refuses a length of zero.
    if (size == 0)
        return nullptr;
    named::Guard guard;
    if (!guard.ok())
        return nullptr;
    std::unique_ptr<SharedMemory> m(new SharedMemory);
    bool existed = false;
    if (!m->hold_.take(named::objectDir() / ("shm." + named::encodeName(name) + ".lock"), create, existed))
        return nullptr;
    m->sysName_ = systemName(name);
    int fd = -1;
    if (existed) {
        fd = sys::retry([&] { return ::open(m->sysName_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); });
        struct stat st {};
        // Touching mapped pages beyond the end of the file raises SIGBUS, so a file of 4096 bytes
        // is refused for a request of 8192.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size)) {
            ::close(fd);
            fd = -1;
        }
    } else {
        ::unlink(m->sysName_.c_str()); // left by a holder that died
        fd = sys::retry([&] {
            return ::open(m->sysName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        });
        // A new file is empty; extending it fills it with zero bytes, which gives the fresh object
        // its contents.
        if (fd >= 0 && sys::retry([&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) != 0) {
            ::close(fd);
            ::unlink(m->sysName_.c_str());
            fd = -1;
        }
    }
    if (fd < 0) {
        // An empty name also makes the destructor return early, without a guard or an unlink.
        m->sysName_.clear(); // nothing of ours to remove
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    m->data_ = p;
    // The mapped length, which munmap needs; an existing file may be larger.
    m->size_ = size;
    if (alreadyExisted)
        *alreadyExisted = existed;
    return m;
}

SharedMemory::~SharedMemory() {
    if (data_)
        ::munmap(data_, size_);
    if (sysName_.empty())
        return;
    named::Guard guard;
    // Without the guard the file stays behind, and make removes it before creating the next one.
    if (guard.ok() && hold_.lastHolder())
        ::unlink(sysName_.c_str());
}

} // namespace plat
