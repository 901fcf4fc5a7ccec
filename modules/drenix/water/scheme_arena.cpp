#include "modules/drenix/water/scheme_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace drenix {

namespace {

// A small scheme (a building or two) stays in a few chunks off the heap;
// from a megabyte on, chunks are 2 MB pages of their own.
constexpr std::size_t firstChunk = 64u << 10;
constexpr std::size_t heapChunks = 1u << 20;
constexpr std::size_t hugePage = 2u << 20;

// A chunk aligned to its 2 MB, so the system can back it by one huge page;
// null when the system gives no memory.
void* mapHugeChunk() {
    void* raw = mmap(nullptr, 2 * hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto r = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t a = (r + hugePage - 1) & ~(std::uintptr_t{hugePage} - 1);
    if (a > r)
        munmap(raw, a - r);
    if (r + 2 * hugePage > a + hugePage)
        munmap(reinterpret_cast<void*>(a + hugePage), r + hugePage - a);
    // Refused without transparent huge pages: the chunk keeps the system's pages.
    madvise(reinterpret_cast<void*>(a), hugePage, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(a);
}

} // namespace

struct SchemeArena::Chunk {
    Chunk* next;
    std::size_t size;
    bool mapped;
};

SchemeArena::~SchemeArena() {
    for (Chunk* c = chunks_; c;) {
        Chunk* next = c->next;
        if (c->mapped)
            munmap(c, c->size);
        else
            ::operator delete(c);
        c = next;
    }
}

void* SchemeArena::allocate(std::size_t size) {
    const std::size_t cls = size ? (size + grain - 1) / grain : 1;
    if (cls < pooledClasses)
        if (FreeBlock* b = free_[cls]) {
            free_[cls] = b->next;
            return b;
        }
    const std::size_t bytes = cls * grain;
    if (static_cast<std::size_t>(end_ - cursor_) < bytes)
        return refill(bytes);
    void* p = cursor_;
    cursor_ += bytes;
    return p;
}

void* SchemeArena::refill(std::size_t bytes) {
    constexpr std::size_t head = (sizeof(Chunk) + grain - 1) / grain * grain;
    const std::size_t planned = nextChunk_ ? nextChunk_ : firstChunk;
    auto link = [&](void* p, std::size_t size, bool mapped) {
        auto* c = static_cast<Chunk*>(p);
        *c = {chunks_, size, mapped};
        chunks_ = c;
        reserved_ += size;
        return static_cast<char*>(p) + head;
    };
    // A large block gets a chunk of its own; the current chunk goes on.
    if (bytes + head > planned / 2)
        return link(::operator new(bytes + head), bytes + head, false);
    void* p = planned >= hugePage ? mapHugeChunk() : nullptr;
    const bool mapped = p != nullptr;
    if (!p)
        p = ::operator new(planned);
    char* data = link(p, planned, mapped);
    nextChunk_ = planned < heapChunks ? planned * 2 : hugePage;
    cursor_ = data + bytes;
    end_ = static_cast<char*>(p) + planned;
    return data;
}

void SchemeArena::deallocate(void* p, std::size_t size) noexcept {
    const std::size_t cls = size ? (size + grain - 1) / grain : 1;
    if (!p || cls >= pooledClasses)
        return;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_[cls];
    free_[cls] = b;
}

namespace {

// Before each object: where it came from and how large it is, so that
// delete needs neither the scheme nor the dynamic type.
struct alignas(16) Header {
    SchemeArena* arena;
    std::size_t size;
};

} // namespace

void* ArenaObject::operator new(std::size_t size) {
    return operator new(size, nullptr);
}

void* ArenaObject::operator new(std::size_t size, SchemeArena* arena) {
    const std::size_t whole = size + sizeof(Header);
    void* p = arena ? arena->allocate(whole) : ::operator new(whole);
    auto* h = static_cast<Header*>(p);
    h->arena = arena;
    h->size = whole;
    return h + 1;
}

void ArenaObject::operator delete(void* p) noexcept {
    if (!p)
        return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->arena)
        h->arena->deallocate(h, h->size);
    else
        ::operator delete(h);
}

void ArenaObject::operator delete(void* p, SchemeArena*) noexcept {
    operator delete(p);
}

} // namespace drenix
