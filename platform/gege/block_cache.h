#pragma once
#pragma GCC visibility push(default)
// Large blocks of memory kept for reuse by the curve library: long piece
// lists, the stores of copied composites and the region boolean's working
// arrays. Blocks of 64 KB and more come in power-of-two sizes; freed ones
// are kept (up to 64 MB in all, none under AddressSanitizer) and handed out
// again, so that a boolean repeated on large polygons does not fault in
// fresh pages each time. Smaller blocks are ordinary heap memory; from the
// first block taken on, the system allocator keeps up to as much free memory
// at its heap's top as this cache does (a setting of the process), so small
// blocks too are reused by the next call. Any thread.

#include <cstddef>

namespace plat::gege {

void* takeBlock(std::size_t bytes);
// `bytes` as given to takeBlock.
void giveBlock(void* block, std::size_t bytes);

template <class T> struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U> BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { giveBlock(p, n * sizeof(T)); }
    template <class U> bool operator==(const BlockAllocator<U>&) const { return true; }
};

} // namespace plat::gege

#pragma GCC visibility pop
