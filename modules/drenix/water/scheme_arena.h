#pragma once
// The memory of one water-supply calculation: its pipes, items, source
// segments, branch nodes, branches and end-item lists are taken from the
// scheme's arena, one after the other, and go with the scheme. A freed
// object's memory waits on a list of its size for the next object of that
// size (the nodes of a rebuilt tree), so rebuilding the branches again and
// again does not grow the arena. Every object the heap kept apart cost a
// quarter of a 99,746-pipe run in the allocator (`malloc`, `free` and their
// consolidation) and scattered neighbours across the address space; the
// arena's larger chunks lie on 2 MB pages where the system offers them, as a
// large network's first touch of fresh 4 KB pages cost more than its
// instructions grew. Main thread only.

#include <cstddef>

namespace drenix {

class SchemeArena {
  public:
    SchemeArena() = default;
    ~SchemeArena();
    SchemeArena(const SchemeArena&) = delete;
    SchemeArena& operator=(const SchemeArena&) = delete;

    // Memory of `size` bytes aligned to 16, until deallocate or the arena's end.
    void* allocate(std::size_t size);
    // Gives back what allocate gave for the same size.
    void deallocate(void* p, std::size_t size) noexcept;

    // Makes a T in the arena; the caller destroys it with destroy (or runs
    // its destructor and lets the memory go with the arena).
    template <class T, class... Args> T* make(Args&&... args) {
        return ::new (allocate(sizeof(T))) T(static_cast<Args&&>(args)...);
    }
    template <class T> void destroy(T* object) noexcept {
        if (object) {
            object->~T();
            deallocate(object, sizeof(T));
        }
    }

    // The bytes the arena holds from the system (its chunks).
    std::size_t reserved() const { return reserved_; }

  private:
    static constexpr std::size_t grain = 16;
    // Sizes up to this many grains are reused; larger blocks stay until the end.
    static constexpr std::size_t pooledClasses = 64;

    struct Chunk;
    void* refill(std::size_t bytes);

    char* cursor_ = nullptr;
    char* end_ = nullptr;
    Chunk* chunks_ = nullptr;
    std::size_t nextChunk_ = 0;
    std::size_t reserved_ = 0;
    struct FreeBlock {
        FreeBlock* next;
    };
    FreeBlock* free_[pooledClasses] = {};
};

// The base of the objects a scheme's arena holds: `new (arena) T(...)` takes
// one from the arena (a null arena: from the heap), a plain `new` from the
// heap, and `delete` gives it back to where it came from. The arena must
// outlive what it holds.
class ArenaObject {
  public:
    // Not inlined: the compiler would otherwise pair the heap's allocation
    // with this class's delete and warn of a mismatch (and of a header not
    // written on a constructor's throw).
    [[gnu::noinline]] static void* operator new(std::size_t size);
    [[gnu::noinline]] static void* operator new(std::size_t size, SchemeArena* arena);
    [[gnu::noinline]] static void operator delete(void* p) noexcept;
    // Used only when a constructor throws.
    [[gnu::noinline]] static void operator delete(void* p, SchemeArena* arena) noexcept;
};

} // namespace drenix
