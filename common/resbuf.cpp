// The group-code value lists, in this order:
//   the group-code type table;
//   the arena of the database's lists (the block pool and its allocations);
//   heap helpers (texts, wide texts, bytes, hexadecimal handles);
//   lists: nodes, freeing, copying, wide and narrow texts, finding, splicing;
//   building a list from typed arguments (va_list or an array), with its
//     error hook;
//   the array of lists (resbufArray).

#include "common/resbuf.h"

#include "common/text_conv.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Group-code type table

namespace {

constexpr int firstCode = -5;
constexpr int lastCode = 5023;

constexpr uint32_t wText = 0x00100, wHandle = 0x10100, wEname = 0x00910, wPoint = 0x00608, wReal = 0x00708,
                   wAngle = 0x20708, wInt16 = 0x00302, wInt16Aux = 0x00402, wInt32 = 0x00204,
                   wInt64 = 0x00A08, wBool = 0x00802, wBinary = 0x00500;

struct TypeTable {
    uint32_t words[lastCode - firstCode + 1]{};
    constexpr void set(int from, int to, uint32_t w) {
        for (int c = from; c <= to; ++c)
            words[c - firstCode] = w;
    }
    constexpr TypeTable() {
        // The point row is the default: every code no other row names.
        set(firstCode, lastCode, wPoint);
        set(-5, -3, wText);
        set(0, 4, wText);
        set(6, 9, wText);
        set(100, 102, wText);
        set(105, 105, wText);
        set(300, 309, wText);
        set(390, 399, wText);
        set(410, 419, wText);
        set(430, 439, wText);
        set(470, 479, wText);
        set(999, 1003, wText);
        set(1005, 1009, wText);
        set(5005, 5005, wText);
        set(5, 5, wHandle);
        set(320, 369, wHandle);
        set(-2, -1, wEname);
        set(5006, 5006, wEname);
        set(20, 49, wReal);
        set(59, 59, wReal);
        set(120, 149, wReal);
        set(220, 239, wReal);
        set(460, 469, wReal);
        set(1020, 1059, wReal);
        set(5001, 5001, wReal);
        set(50, 58, wAngle);
        set(5004, 5004, wAngle);
        set(60, 79, wInt16);
        set(170, 179, wInt16);
        set(400, 409, wInt16);
        set(1060, 1070, wInt16);
        set(5003, 5003, wInt16);
        set(270, 289, wInt16Aux);
        set(370, 389, wInt16Aux);
        set(90, 99, wInt32);
        set(420, 429, wInt32);
        set(440, 459, wInt32);
        set(1071, 1071, wInt32);
        set(5010, 5010, wInt32);
        set(160, 169, wInt64);
        set(290, 299, wBool);
        set(310, 319, wBinary);
        set(1004, 1004, wBinary);
    }
};

constexpr TypeTable typeTable{};

} // namespace

static_assert(firstCode == -5 && lastCode - firstCode + 1 == dxfGroupTypeCount);
const uint32_t* const dxfGroupTypeWords = typeTable.words;

// ---------------------------------------------------------------------------
// Arena

static_assert(offsetof(DxfArenaBlock, data) == dxfArena::headerSize);

namespace dxfArena {

namespace {

// Blocks come from 8 MB slabs and go back to them when freed, so memory is
// reused across reads: pages the process has touched once cost nothing again.
// Fresh pages are what costs: a first read spent most of its time in the
// first stores into 4 KB pages. What a large read makes ready ahead goes on
// huge pages where the system offers them (whole 2 MB pages inside the range);
// elsewhere, or when the system has none to give, on its own pages. The range
// is populated as the read reaches it, one huge page's worth per call: the
// peak memory stays the database's, and no page fault is taken per 4 KB.
class BlockPool {
  public:
    static constexpr size_t slabSize = 8u << 20;
    static constexpr size_t perSlab = slabSize / dxfArena::blockSize;
    static constexpr size_t maxIdle = 16; // 128 MB kept for reuse at most

    void* get() {
        char* ahead = nullptr;
        size_t aheadSize = 0;
        void* b = take(ahead, aheadSize);
        // Outside the lock: populating changes no byte.
        if (aheadSize)
            madvise(ahead, aheadSize, MADV_POPULATE_WRITE);
        return b;
    }

    // Reserves the blocks that the next `bytes` of requests will get, beyond
    // those already touched that wait in the free lists: get() populates them
    // a huge page at a time, not with a page fault per 4 KB.
    void prepare(size_t bytes) {
        std::vector<std::pair<void*, size_t>> ranges;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            size_t ready = 0;
            for (auto& [base, s] : slabs_)
                ready += s.freeBlocks.size() * dxfArena::blockSize;
            auto populate = [&](uintptr_t base, Slab& s) {
                const size_t from = std::max(s.carved, s.populated);
                ready += (from - s.carved) * dxfArena::blockSize;
                if (ready >= bytes)
                    return;
                // A small read makes nothing ready. Otherwise the whole rest of
                // the slab: nothing is populated before the read reaches it, and
                // a slab taken first must not run out into unprepared blocks.
                const size_t count = bytes - ready >= dxfArena::blockSize ? perSlab - from : 0;
                if (count) {
                    ranges.emplace_back(reinterpret_cast<char*>(base) + from * dxfArena::blockSize,
                                        count * dxfArena::blockSize);
                    s.populated = from + count;
                    ready += count * dxfArena::blockSize;
                }
            };
            for (auto& [base, s] : slabs_)
                if (ready < bytes)
                    populate(base, s);
            while (ready < bytes && bytes - ready >= dxfArena::blockSize) {
                void* base = newSlab();
                if (!base)
                    break;
                auto key = reinterpret_cast<uintptr_t>(base);
                populate(key, slabs_[key]);
            }
        }
        // Outside the lock: populating changes no byte, and a slab let go
        // meanwhile only makes the call fail.
        for (auto [at, size] : ranges)
            adviseHugePages(at, size);
    }

    void put(void* block) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto key = reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{slabSize} - 1);
        auto it = slabs_.find(key);
        if (it == slabs_.end())
            return;
        Slab& s = it->second;
        s.freeBlocks.push_back(block);
        if (--s.used == 0 && ++idle_ > maxIdle) {
            // Idle slabs beyond the cap go back to the system; those kept
            // serve the next read without fresh (zeroed) pages.
            munmap(reinterpret_cast<void*>(key), slabSize);
            slabs_.erase(it);
            --idle_;
        }
    }

    static constexpr size_t hugePage = 2u << 20;
    static constexpr size_t blocksPerHugePage = hugePage / dxfArena::blockSize;

  private:
    // A block, and the range to populate ahead of it (none: size 0).
    void* take(char*& ahead, size_t& aheadSize) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Blocks that a read has freed first: their pages are there.
        for (auto& [base, s] : slabs_) {
            if (s.freeBlocks.empty())
                continue;
            if (s.used++ == 0)
                --idle_;
            void* b = s.freeBlocks.back();
            s.freeBlocks.pop_back();
            return b;
        }
        for (auto it = slabs_.begin(); it != slabs_.end(); ++it) {
            Slab& s = it->second;
            if (s.carved == perSlab)
                continue;
            // A slab counts as idle once it has served and has nothing in use.
            if (s.used++ == 0 && s.carved > 0)
                --idle_;
            char* b = reinterpret_cast<char*>(it->first) + dxfArena::blockSize * s.carved;
            if (s.carved >= s.filled && s.carved < s.populated) {
                // The next huge page's worth of what a read made ready, filled
                // now rather than all at the start: the pages the kernel has
                // just cleared are still in the cache when the nodes go in.
                s.filled = std::min(s.populated, (s.carved / blocksPerHugePage + 1) * blocksPerHugePage);
                ahead = b;
                aheadSize = (s.filled - s.carved) * dxfArena::blockSize;
            }
            ++s.carved;
            return b;
        }
        void* base = newSlab();
        if (!base)
            return nullptr;
        Slab& s = slabs_[reinterpret_cast<uintptr_t>(base)];
        s.used = 1;
        s.carved = 1;
        return base;
    }

    // The whole huge pages of a range. An advice the system refuses (no
    // transparent huge pages) leaves the range on the system's pages.
    static void adviseHugePages(void* at, size_t size) {
        auto from = (reinterpret_cast<uintptr_t>(at) + hugePage - 1) & ~(uintptr_t{hugePage} - 1);
        auto to = (reinterpret_cast<uintptr_t>(at) + size) & ~(uintptr_t{hugePage} - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    struct Slab {
        // Blocks in use, handed out ever, to be populated as they are reached, populated.
        size_t used = 0, carved = 0, populated = 0, filled = 0;
        std::vector<void*> freeBlocks;
    };
    // A slab aligned to its size, so a block finds its slab by masking.
    static void* newSlab() {
        void* raw = mmap(nullptr, 2 * slabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        auto r = reinterpret_cast<uintptr_t>(raw);
        uintptr_t a = (r + slabSize - 1) & ~(uintptr_t{slabSize} - 1);
        if (a > r)
            munmap(raw, a - r);
        if (r + 2 * slabSize > a + slabSize)
            munmap(reinterpret_cast<void*>(a + slabSize), r + 2 * slabSize - a - slabSize);
        return reinterpret_cast<void*>(a);
    }
    std::mutex mutex_;
    std::map<uintptr_t, Slab> slabs_;
    // Slabs that have served and have no block in use (a slab only reserved
    // holds no memory and does not count against the cap).
    size_t idle_ = 0;
};

BlockPool& pool() {
    static BlockPool* p = new BlockPool; // lives to the end of the process
    return *p;
}

DxfArenaBlock* newBlock(size_t bytes) {
    void* p = bytes == dxfArena::blockSize
                  ? pool().get()
                  : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!p || p == MAP_FAILED)
        return nullptr;
    auto* b = static_cast<DxfArenaBlock*>(p);
    b->size = bytes;
    return b;
}

} // namespace

void prepare(size_t bytes) {
    pool().prepare(bytes);
}

namespace {

void releaseBlock(DxfArenaBlock* b) {
    if (b->size == dxfArena::blockSize)
        pool().put(b);
    else
        munmap(b, b->size);
}

// Nodes (aligned) fill a block from the front, texts and bytes (unaligned)
// from the back, so no request pays alignment padding: a read of a large file
// otherwise lost some 6 % of its memory to the padding behind odd-length texts.
void* allocImpl(size_t size, size_t align, DxfArenaHead* head) {
    if (!head || !*head)
        return nullptr;
    DxfArenaBlock* first = *head == arenaNoBlock ? nullptr : *head;
    // Requests go to the newest block only: earlier blocks are nearly full,
    // and walking the chain per request would make large reads quadratic.
    if (first) {
        DxfArenaBlock* b = first->last;
        if (align > 1) {
            uint64_t start = (b->fill + align - 1) & ~uint64_t(align - 1);
            if (start + size <= b->top) {
                b->fill = start + size;
                return reinterpret_cast<unsigned char*>(b) + start;
            }
        } else if (b->top - b->fill >= size) {
            b->top -= size;
            return reinterpret_cast<unsigned char*>(b) + b->top;
        }
    }
    // A request larger than a block gets a block of its own, sized to fit.
    size_t bytes = headerSize + size > blockSize ? headerSize + size : blockSize;
    auto* nb = newBlock(bytes);
    if (!nb)
        return nullptr;
    nb->next = nullptr;
    nb->last = nb;
    void* p;
    if (bytes > blockSize) {
        nb->fill = nb->top = bytes; // an own block is never reused
        p = nb->data;
    } else if (align > 1) {
        nb->fill = headerSize + size;
        nb->top = blockSize;
        p = nb->data;
    } else {
        nb->fill = headerSize;
        nb->top = blockSize - size;
        p = reinterpret_cast<unsigned char*>(nb) + nb->top;
    }
    if (!first) {
        *head = nb;
    } else {
        first->last->next = nb;
        first->last = nb;
    }
    return p;
}

} // namespace

void* alloc(size_t size, DxfArenaHead* head) {
    return allocImpl(size, 1, head);
}
void* allocSlow(size_t size, size_t align, DxfArenaHead* head) {
    return allocImpl(size, align, head);
}

char* dupText(const char* text, DxfArenaHead* head) {
    size_t n = text ? std::strlen(text) : 0;
    auto* p = static_cast<char*>(alloc(n + 1, head));
    if (!p)
        return nullptr;
    if (n)
        std::memcpy(p, text, n);
    p[n] = 0;
    return p;
}

unsigned char* dupBytes(const unsigned char* bytes, size_t count, DxfArenaHead* head) {
    if (!bytes)
        return nullptr;
    auto* p = static_cast<unsigned char*>(alloc(count ? count : 1, head));
    if (p && count)
        std::memcpy(p, bytes, count);
    return p;
}

void freeAll(DxfArenaHead head) {
    if (head == arenaNoBlock)
        return;
    while (head) {
        DxfArenaBlock* next = head->next;
        releaseBlock(head);
        head = next;
    }
}

} // namespace dxfArena

// ---------------------------------------------------------------------------
// Heap helpers

char* dupText(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    auto* p = static_cast<char*>(std::malloc(n + 1));
    if (!p)
        return nullptr;
    if (n)
        std::memcpy(p, text, n);
    p[n] = 0;
    return p;
}

char16_t* dupWideText(const char16_t* text) {
    size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
    auto* p = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (!p)
        return nullptr;
    if (n)
        std::memcpy(p, text, n * sizeof(char16_t));
    p[n] = 0;
    return p;
}

unsigned char* dupBytes(const unsigned char* bytes, size_t count) {
    if (!bytes)
        return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(count ? count : 1));
    if (p && count)
        std::memcpy(p, bytes, count);
    return p;
}

void freeIfSet(void* pointer) {
    if (pointer)
        std::free(pointer);
}

uint32_t hexToUInt(const char* text) {
    uint32_t v = 0;
    if (!text)
        return 0;
    for (; *text; ++text) {
        char c = *text;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

// ---------------------------------------------------------------------------
// Lists

resbuf_16* newNode(int code, DxfArenaHead* head) {
    void* p =
        head && *head ? dxfArena::allocAligned(sizeof(resbuf_16), head) : std::malloc(sizeof(resbuf_16));
    if (!p)
        return nullptr;
    auto* n = static_cast<resbuf_16*>(p);
    n->next = nullptr;
    n->code = static_cast<int16_t>(code);
    std::memset(n->value.raw, 0, sizeof n->value.raw);
    return n;
}

void freeResbufList(resbuf_16* list) {
    while (list) {
        resbuf_16* next = list->next;
        int kind = dxfGroupKind(list->code);
        if (kind == kindText)
            freeIfSet(list->value.text);
        else if (kind == kindBinary)
            freeIfSet(list->value.bin.bytes);
        std::free(list);
        list = next;
    }
}

namespace {

enum class TextMode { Same, ToWide, ToNarrow };

char* copyText(const char* t, DxfArenaHead* arena) {
    return arena ? dxfArena::dupText(t, arena) : dupText(t);
}

resbuf_16* copyList(const resbuf_16* list, DxfArenaHead* arena, TextMode mode) {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    for (const resbuf_16* s = list; s; s = s->next) {
        uint32_t word = dxfGroupType(s->code);
        int kind = static_cast<int>((word >> 8) & 0xFF);
        if (kind == 0)
            break;
        resbuf_16* n = newNode(s->code, arena);
        if (!n)
            break;
        if (kind == kindText) {
            if (mode == TextMode::ToWide) {
                const char* t = s->value.text ? s->value.text : "";
                size_t len = std::strlen(t) + 1;
                auto* w = static_cast<char16_t*>(std::malloc(len * sizeof(char16_t)));
                if (w)
                    cp1250ToWide(w, t, len);
                n->value.wtext = w;
            } else if (mode == TextMode::ToNarrow) {
                const char16_t* w = s->value.wtext ? s->value.wtext : u"";
                size_t len = std::char_traits<char16_t>::length(w) + 1;
                auto* t = static_cast<char*>(std::malloc(len * 7));
                if (t)
                    wideToCp1250(t, w, len);
                n->value.text = t;
            } else {
                n->value.text = copyText(s->value.text, arena);
            }
        } else if (kind == kindBinary) {
            n->value.bin.count = s->value.bin.count;
            n->value.bin.bytes = arena ? dxfArena::dupBytes(s->value.bin.bytes, s->value.bin.count, arena)
                                       : dupBytes(s->value.bin.bytes, s->value.bin.count);
        } else {
            size_t size = kind == kindEntityName ? 16 : kind == kindPoint ? 24 : (word & 0xFF);
            std::memcpy(n->value.raw, s->value.raw, size);
        }
        *tail = n;
        tail = &n->next;
    }
    return head;
}

} // namespace

resbuf_16* copyResbufList(const resbuf_16* list) {
    return copyList(list, nullptr, TextMode::Same);
}
resbuf_16* copyResbufListArena(const resbuf_16* list, DxfArenaHead* arena) {
    return copyList(list, arena && *arena ? arena : nullptr, TextMode::Same);
}
resbuf_16* listToWide(const resbuf_16* list) {
    return copyList(list, nullptr, TextMode::ToWide);
}
resbuf_16* listToNarrow(const resbuf_16* list) {
    return copyList(list, nullptr, TextMode::ToNarrow);
}

resbuf_16* findGroup(resbuf_16* list, int code) {
    auto c = static_cast<int16_t>(code);
    for (; list; list = list->next)
        if (list->code == c)
            return list;
    return nullptr;
}

resbuf_16** listTail(resbuf_16** head) {
    resbuf_16** t = head;
    while (*t)
        t = &(*t)->next;
    return t;
}

resbuf_16* insertListAfter(resbuf_16* node, resbuf_16* list) {
    if (!node)
        return nullptr;
    if (!list)
        return node;
    resbuf_16* rest = node->next;
    node->next = list;
    *listTail(&list->next) = rest;
    return node;
}

// ---------------------------------------------------------------------------
// List build

namespace {

void defaultBuildError(const char* text, const char* caption) {
    plat::messageBox(0, text, caption, plat::MB_OK | plat::MB_ICONERROR);
}
BuildErrorHook theBuildErrorHook = defaultBuildError;

// Source of build arguments: C varargs or checked converted arguments.
struct ArgSource {
    virtual ~ArgSource() = default;
    virtual bool code(int& c) = 0;
    virtual bool text(const char*& t) = 0;
    virtual bool integer(int64_t& v, bool wide) = 0;
    virtual bool real(double& v) = 0;
    virtual bool point(const double*& p) = 0;
    virtual bool ename(uint64_t& h, dxfDBase*& db) = 0;
    virtual bool list(resbuf_16*& l) = 0;
};

struct VaSource : ArgSource {
    va_list& ap;
    explicit VaSource(va_list& a) : ap(a) {}
    bool code(int& c) override { return c = va_arg(ap, int), true; }
    bool text(const char*& t) override { return t = va_arg(ap, const char*), true; }
    bool integer(int64_t& v, bool wide) override {
        v = wide ? va_arg(ap, int64_t) : va_arg(ap, int);
        return true;
    }
    bool real(double& v) override { return v = va_arg(ap, double), true; }
    bool point(const double*& p) override { return p = va_arg(ap, const double*), true; }
    bool ename(uint64_t& h, dxfDBase*& db) override {
        h = va_arg(ap, uint64_t);
        db = reinterpret_cast<dxfDBase*>(va_arg(ap, uint64_t));
        return true;
    }
    bool list(resbuf_16*& l) override { return l = va_arg(ap, resbuf_16*), true; }
};

struct ArgsSource : ArgSource {
    const BuildArg* a;
    size_t n, i = 0;
    ArgsSource(const BuildArg* args, size_t count) : a(args), n(count) {}
    const BuildArg* take() { return i < n ? &a[i++] : nullptr; }
    bool code(int& c) override {
        auto* x = take();
        if (!x || x->tag != BuildArg::Int)
            return false;
        c = static_cast<int>(x->i);
        return true;
    }
    bool text(const char*& t) override {
        auto* x = take();
        if (!x || (x->tag != BuildArg::Text && !(x->tag == BuildArg::Pointer && !x->p)))
            return false;
        t = static_cast<const char*>(x->p);
        return true;
    }
    bool integer(int64_t& v, bool) override {
        auto* x = take();
        if (!x || x->tag != BuildArg::Int)
            return false;
        v = x->i;
        return true;
    }
    bool real(double& v) override {
        auto* x = take();
        if (!x || (x->tag != BuildArg::Real && x->tag != BuildArg::Int))
            return false;
        v = x->tag == BuildArg::Real ? x->d : static_cast<double>(x->i);
        return true;
    }
    bool point(const double*& p) override {
        auto* x = take();
        if (!x || x->tag != BuildArg::Point || !x->p)
            return false;
        p = static_cast<const double*>(x->p);
        return true;
    }
    bool ename(uint64_t& h, dxfDBase*& db) override {
        auto* x = take();
        auto* y = take();
        if (!x || !y || x->tag != BuildArg::Int || y->tag != BuildArg::Pointer)
            return false;
        h = static_cast<uint64_t>(x->i);
        db = const_cast<dxfDBase*>(static_cast<const dxfDBase*>(y->p));
        return true;
    }
    bool list(resbuf_16*& l) override {
        auto* x = take();
        if (!x || (x->tag != BuildArg::List && !(x->tag == BuildArg::Pointer && !x->p)))
            return false;
        l = const_cast<resbuf_16*>(static_cast<const resbuf_16*>(x->p));
        return true;
    }
};

resbuf_16* build(ArgSource& src, DxfArenaHead* arena) {
    if (arena && !*arena)
        arena = nullptr;
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    // Lists spliced in belong to the caller: a failed build unlinks them again
    // and frees only the nodes it made (arena nodes go with their arena).
    std::vector<std::pair<resbuf_16*, resbuf_16*>> spliced; // first and last node
    auto fail = [&] {
        theBuildErrorHook("dxfDBase::buildlist invalid", "error");
        size_t next = 0;
        for (resbuf_16* n = head; n;) {
            if (next < spliced.size() && n == spliced[next].first) {
                resbuf_16* last = spliced[next++].second;
                n = last->next;
                last->next = nullptr;
                continue;
            }
            resbuf_16* after = n->next;
            n->next = nullptr;
            if (!arena)
                freeResbufList(n);
            n = after;
        }
        return nullptr;
    };
    int code;
    if (!src.code(code))
        return fail();
    while (code != LIST_END) {
        if (code == LIST_SPLICE) {
            resbuf_16* l;
            if (!src.list(l))
                return fail();
            if (l) {
                *tail = l;
                resbuf_16* last = l;
                while (last->next)
                    last = last->next;
                spliced.emplace_back(l, last);
                tail = &last->next;
            }
        } else {
            int kind = dxfGroupKind(code);
            resbuf_16* n = nullptr;
            bool ok = true;
            switch (kind) {
            case kindText: {
                const char* t;
                ok = src.text(t);
                if (ok && t != reinterpret_cast<const char*>(~uintptr_t{0})) {
                    n = newNode(code, arena);
                    if (n)
                        n->value.text = arena ? dxfArena::dupText(t, arena) : dupText(t);
                }
                break;
            }
            case kindPoint: {
                const double* p;
                ok = src.point(p);
                if (ok && (n = newNode(code, arena)))
                    std::memcpy(n->value.point, p, 3 * sizeof(double));
                break;
            }
            case kindReal: {
                double d;
                ok = src.real(d);
                if (ok && (n = newNode(code, arena)))
                    n->value.real = d;
                break;
            }
            case kindInt64: {
                int64_t v;
                ok = src.integer(v, true);
                if (ok && (n = newNode(code, arena)))
                    n->value.i64 = v;
                break;
            }
            case kindInt16:
            case kindInt16Aux:
            case kindBool: {
                int64_t v;
                ok = src.integer(v, false);
                if (ok && (n = newNode(code, arena)))
                    n->value.i32 = static_cast<int16_t>(v);
                break;
            }
            case kindInt32: {
                int64_t v;
                ok = src.integer(v, false);
                if (ok && (n = newNode(code, arena)))
                    n->value.i32 = static_cast<int32_t>(v);
                break;
            }
            case kindEntityName: {
                uint64_t h;
                dxfDBase* db;
                ok = src.ename(h, db);
                if (ok && (n = newNode(code, arena))) {
                    n->value.ename.handle = h;
                    n->value.ename.db = db;
                }
                break;
            }
            default: // unknown codes and binary chunks cannot be built
                ok = false;
            }
            if (!ok)
                return fail();
            if (n) {
                *tail = n;
                tail = &n->next;
            }
        }
        if (!src.code(code))
            return fail();
    }
    *tail = nullptr;
    return head;
}

} // namespace

BuildErrorHook setBuildErrorHook(BuildErrorHook hook) {
    BuildErrorHook old = theBuildErrorHook;
    theBuildErrorHook = hook ? hook : defaultBuildError;
    return old;
}

resbuf_16* buildListArgs(const BuildArg* args, size_t count, DxfArenaHead* arena) {
    ArgsSource src(args, count);
    return build(src, arena);
}

resbuf_16* buildListVa(int firstCode, va_list ap, DxfArenaHead* arena);
resbuf_16* buildListVa(int first, va_list ap, DxfArenaHead* arena) {
    struct FirstThenVa : VaSource {
        int first;
        bool used = false;
        FirstThenVa(va_list& a, int f) : VaSource(a), first(f) {}
        bool code(int& c) override {
            if (!used)
                return used = true, c = first, true;
            return VaSource::code(c);
        }
    };
    va_list copy;
    va_copy(copy, ap);
    FirstThenVa src(copy, first);
    resbuf_16* r = build(src, arena);
    va_end(copy);
    return r;
}

// ---------------------------------------------------------------------------
// Array

int64_t resbufArray::push(resbuf_16* list) {
    return insert(count, list);
}

int64_t resbufArray::insert(int64_t index, resbuf_16* list) {
    if (count + 1 > capacity) {
        int64_t cap = capacity + (growBy > 0 ? growBy : 512);
        if (cap < count + 1)
            cap = count + 1;
        auto* p =
            static_cast<resbuf_16**>(std::realloc(items, static_cast<size_t>(cap) * sizeof(resbuf_16*)));
        if (!p)
            return -1;
        items = p;
        capacity = cap;
    }
    if (index < 0)
        index = 0;
    if (index >= count) {
        index = count;
    } else {
        std::memmove(items + index + 1, items + index,
                     static_cast<size_t>(count - index) * sizeof(resbuf_16*));
    }
    items[index] = list;
    ++count;
    return index;
}

int64_t resbufArray::resize(int64_t newCount) {
    if (newCount < 0)
        return -1;
    if (newCount > capacity) {
        auto* p =
            static_cast<resbuf_16**>(std::realloc(items, static_cast<size_t>(newCount) * sizeof(resbuf_16*)));
        if (!p)
            return -1;
        for (int64_t i = count; i < newCount; ++i)
            p[i] = nullptr;
        items = p;
        capacity = newCount;
    } else {
        for (int64_t i = count; i < newCount; ++i)
            items[i] = nullptr;
    }
    count = newCount;
    return count;
}

void resbufArray::free() {
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}
