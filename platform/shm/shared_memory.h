#pragma once
#pragma GCC visibility push(default)
// Named shared memory between the processes of one runtime root: a file (mode
// 0600) in the root's private folder of named objects, mapped shared, so
// separate runs never meet and no other user can take or open a name (a
// system-wide POSIX shared-memory name could be made first by anyone). Like the platform's named
// mappings it lives while some process holds it (see platform/named/named.h):
// the last holder to close removes it, and a creator that finds no holder
// starts from a fresh, zero-filled object even when a dead holder left one.

#include "platform/named/named.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace plat {

class SharedMemory {
  public:
    // Creates the object of `size` bytes, or opens it when it exists (then
    // `alreadyExisted` is set; an existing object smaller than `size` fails).
    // The whole object is mapped read and write. Null on failure.
    static std::unique_ptr<SharedMemory> create(std::string_view name, std::size_t size,
                                                bool* alreadyExisted = nullptr);
    // Opens an existing object of at least `size` bytes; null when none is held.
    static std::unique_ptr<SharedMemory> open(std::string_view name, std::size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

    // The file that backs `name` under the current runtime root.
    static std::string systemName(std::string_view name);

  private:
    SharedMemory() = default;
    static std::unique_ptr<SharedMemory> make(std::string_view name, std::size_t size, bool create,
                                              bool* alreadyExisted);
    named::Hold hold_;
    std::string sysName_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace plat

#pragma GCC visibility pop
