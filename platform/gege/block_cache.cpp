// Large blocks of memory kept for reuse.
#include "platform/gege/block_cache.h"

#include <array>
#include <malloc.h>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A region boolean's result of 110,000 pieces and its working arrays need
// some 15 MB; the system allocator gives freed memory back to the system
// between calls, and fresh pages for it took five times as long as the
// boolean itself (a page fault each 4 KB, about 10 microseconds on a virtual
// machine). Under AddressSanitizer nothing is kept, so that memory used after
// it was given back is still caught.
class BlockCache {
  public:
    static constexpr size_t smallest = size_t{64} << 10;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_HWADDRESS__)
    static constexpr size_t keep = 0;
#else
    static constexpr size_t keep = size_t{64} << 20;
#endif

    static int sizeClass(size_t bytes) {
        int k = 16;
        while ((size_t{1} << k) < bytes)
            ++k;
        return k;
    }
    void* take(int k) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& list = idle_[static_cast<size_t>(k)];
            if (!list.empty()) {
                void* b = list.back();
                list.pop_back();
                idleBytes_ -= size_t{1} << k;
                return b;
            }
        }
        return ::operator new (size_t{1} << k);
    }
    void give(void* block, int k) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idleBytes_ + (size_t{1} << k) <= keep) {
                idle_[static_cast<size_t>(k)].push_back(block);
                idleBytes_ += size_t{1} << k;
                return;
            }
        }
        ::operator delete(block);
    }

  private:
    std::mutex mutex_;
    std::array<std::vector<void*>, 64> idle_;
    size_t idleBytes_ = 0;
};

// The small blocks of a boolean (its lists of crossings, units and loops,
// the point grid's cells, the result's pieces) are the system allocator's.
// After a call had freed them, glibc gave the top of its heap back to the
// system (a `brk` shrink, page tables flushed) and the next call faulted the
// same pages in again: a boolean of 4,000 vertices took ten times as long in
// a process that had run smaller ones before as in a fresh one. The heap
// keeps as much free memory at its top as this cache keeps blocks, and
// requests below 32 MB come from it (not each from a mapping of its own that
// goes back when freed). The setting is the process's; it is made once, by
// the first boolean.
void keepHeapMemory() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (BlockCache::keep > 0) {
            mallopt(M_TRIM_THRESHOLD, static_cast<int>(BlockCache::keep));
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
        }
    });
}

BlockCache& blockCache() {
    static BlockCache* cache = [] {
        keepHeapMemory();
        return new BlockCache; // lives to the end of the process
    }();
    return *cache;
}

} // namespace

namespace plat::gege {

void* takeBlock(std::size_t bytes) {
    if (bytes < BlockCache::smallest) {
        blockCache(); // the heap's setting made
        return ::operator new(bytes);
    }
    return blockCache().take(BlockCache::sizeClass(bytes));
}

void giveBlock(void* block, std::size_t bytes) {
    if (!block)
        return;
    if (bytes < BlockCache::smallest)
        return ::operator delete(block);
    blockCache().give(block, BlockCache::sizeClass(bytes));
}

} // namespace plat::gege
