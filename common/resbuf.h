#pragma once
// Group-code value lists: the node every entity, table record, header variable
// and value cell travels in, the group-code type table, the list builders,
// copiers and the release function, the block arena that holds the lists of
// a section read from a file, and the growable array of list pointers.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

class dxfDBase;

// Result codes of the module API and the CAD link.
enum : int {
    resultOk = 5100,
    resultError = -5001,
    resultCancel = -5002,
    resultRejected = -5003,
    resultFailed = -5004,
};

// Value-type codes (the `code` of value cells).
enum : int {
    typeReal = 5001,
    typePoint2d = 5002,
    typeShort = 5003,
    typeAngle = 5004,
    typeString = 5005,
    typeEntityName = 5006,
    typeOrientation = 5008,
    typePoint3d = 5009,
    typeLong = 5010,
};

// List-build control codes.
enum : int {
    LIST_END = -9,
    LIST_SPLICE = -8,
};

// Value kinds (bits 8-15 of a type word).
enum : int {
    kindText = 1,
    kindInt32 = 2,
    kindInt16 = 3,
    kindInt16Aux = 4,
    kindBinary = 5,
    kindPoint = 6,
    kindReal = 7,
    kindBool = 8,
    kindEntityName = 9,
    kindInt64 = 10,
};

constexpr uint32_t flagHandleText = 0x10000;
constexpr uint32_t flagAngle = 0x20000;

// The type word of a group code: kind << 8 | value size, plus the handle or
// angle flag; 0 for codes the table does not know.
constexpr size_t dxfGroupTypeCount = 5029; // codes -5 to 5023
extern const uint32_t* const dxfGroupTypeWords;
// Inline: the readers and the writer look up every group.
inline uint32_t dxfGroupType(int code) {
    auto i = static_cast<size_t>(static_cast<int64_t>(code) + 5);
    return i < dxfGroupTypeCount ? dxfGroupTypeWords[i] : 0;
}
inline int dxfGroupKind(int code) {
    return static_cast<int>((dxfGroupType(code) >> 8) & 0xFF);
}

struct resbuf_16 {
    resbuf_16* next;
    int16_t code;
    union Value {
        char* text;      // kindText (CP1250; UTF-16 in a wide copy, see wtext)
        char16_t* wtext; // kindText of a wide copy
        int32_t i32;     // kindInt32; kindInt16/Aux/Bool sign-extended
        int16_t i16;
        int64_t i64;
        double real;
        double point[3];
        struct {
            uint16_t count;
            unsigned char* bytes; // at byte 8
        } bin;
        struct {
            uint64_t handle;
            dxfDBase* db;
        } ename;
        unsigned char raw[24];
    } value;
};
static_assert(sizeof(resbuf_16::Value) == 24);
static_assert(offsetof(resbuf_16::Value, bin.bytes) == 8);

// Chain of 256 KB blocks identified by the address of its head pointer. The
// head is null (heap mode), arenaNoBlock (arena mode without a block yet) or
// the first block.
struct DxfArenaBlock {
    uint64_t fill;         // front end: bytes used by aligned requests, header included
    DxfArenaBlock* next;   // next block of the chain
    DxfArenaBlock* last;   // head block only: the block requests go to
    uint64_t size;         // bytes mapped for this block
    uint64_t top;          // back end: unaligned requests (texts, bytes) lie from here to the block's end
    unsigned char data[1]; // requests
};
using DxfArenaHead = DxfArenaBlock*;
inline DxfArenaHead const arenaNoBlock = reinterpret_cast<DxfArenaHead>(~uintptr_t{0});

namespace dxfArena {
constexpr size_t blockSize = 262144;
constexpr size_t headerSize = 40;
// Memory that lives until freeAll; null when `head` is null (heap mode).
void* alloc(size_t size, DxfArenaHead* head);
// When the newest block has no room: a new block (or null).
void* allocSlow(size_t size, size_t align, DxfArenaHead* head);
// The same as alloc, 8-byte aligned (for nodes, which hold doubles and
// pointers). Inline: a large read makes one per group.
inline void* allocAligned(size_t size, DxfArenaHead* head) {
    if (head && *head && *head != arenaNoBlock) {
        DxfArenaBlock* b = (*head)->last;
        uint64_t start = (b->fill + 7) & ~uint64_t{7};
        if (start + size <= b->top) {
            b->fill = start + size;
            return reinterpret_cast<unsigned char*>(b) + start;
        }
    }
    return allocSlow(size, 8, head);
}
char* dupText(const char* text, DxfArenaHead* head);
unsigned char* dupBytes(const unsigned char* bytes, size_t count, DxfArenaHead* head);
// Frees every block of the chain (null and arenaNoBlock are accepted).
void freeAll(DxfArenaHead head);
// Makes ready the memory that the next `bytes` of arena requests may take
// (a reader that knows the size of its input calls it first): fresh memory
// populated a huge page at a time, as the requests reach it, costs less than
// a page fault for every 4 KB of it. What is never reached costs no memory.
void prepare(size_t bytes);
inline bool isArena(DxfArenaHead head) {
    return head != nullptr;
}
} // namespace dxfArena

// Heap helpers (malloc/free, so lists can be released by any module).
char* dupText(const char* text);                                   // null gives an empty text
char16_t* dupWideText(const char16_t* text);                       // null gives an empty text
unsigned char* dupBytes(const unsigned char* bytes, size_t count); // null gives null
void freeIfSet(void* pointer);
uint32_t hexToUInt(const char* text);

void freeResbufList(resbuf_16* list);
resbuf_16* copyResbufList(const resbuf_16* list);
resbuf_16* copyResbufListArena(const resbuf_16* list, DxfArenaHead* arena);
resbuf_16* listToWide(const resbuf_16* list);
resbuf_16* listToNarrow(const resbuf_16* list);
resbuf_16* findGroup(resbuf_16* list, int code);
inline const resbuf_16* findGroup(const resbuf_16* list, int code) {
    return findGroup(const_cast<resbuf_16*>(list), code);
}
resbuf_16** listTail(resbuf_16** head);
resbuf_16* insertListAfter(resbuf_16* node, resbuf_16* list);
// A fresh node with the code set and the value zeroed, from the arena when
// `head` is not null, else from the heap.
resbuf_16* newNode(int code, DxfArenaHead* head);

// Growable array of list pointers.
struct resbufArray {
    resbuf_16** items = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;
    int64_t growBy = 512;

    resbufArray() = default;
    explicit resbufArray(int64_t grow) : growBy(grow) {}
    ~resbufArray() { free(); }
    resbufArray(const resbufArray&) = delete;
    resbufArray& operator=(const resbufArray&) = delete;

    int64_t push(resbuf_16* list);
    int64_t insert(int64_t index, resbuf_16* list);
    int64_t resize(int64_t newCount);
    // Releases the pointer array (not the lists).
    void free();
    resbuf_16* operator[](int64_t i) const { return items[i]; }
};

// One argument of a list build; buildList converts each argument it is given.
struct BuildArg {
    enum Tag : uint8_t { Int, Real, Text, Point, List, Pointer } tag;
    int64_t i = 0;
    double d = 0;
    const void* p = nullptr;
    BuildArg(int v) : tag(Int), i(v) {}
    BuildArg(long v) : tag(Int), i(v) {}
    BuildArg(long long v) : tag(Int), i(v) {}
    BuildArg(unsigned v) : tag(Int), i(v) {}
    BuildArg(unsigned long v) : tag(Int), i(static_cast<int64_t>(v)) {}
    BuildArg(unsigned long long v) : tag(Int), i(static_cast<int64_t>(v)) {}
    BuildArg(short v) : tag(Int), i(v) {}
    BuildArg(double v) : tag(Real), d(v) {}
    BuildArg(const char* v) : tag(Text), p(v) {}
    BuildArg(char* v) : tag(Text), p(v) {}
    BuildArg(const double* v) : tag(Point), p(v) {}
    BuildArg(double* v) : tag(Point), p(v) {}
    BuildArg(resbuf_16* v) : tag(List), p(v) {}
    BuildArg(const dxfDBase* v) : tag(Pointer), p(v) {}
    BuildArg(dxfDBase* v) : tag(Pointer), p(v) {}
    BuildArg(std::nullptr_t) : tag(Pointer), p(nullptr) {}
    // Bytes cannot be built (binary chunks are refused) but must not be misread.
    BuildArg(const unsigned char* v) : tag(Pointer), p(v) {}
    BuildArg(unsigned char* v) : tag(Pointer), p(v) {}
};

// Builds from converted arguments (the typed front end of dxfDBase::buildlist):
// every value is checked against the kind of its code, so a wrong argument is
// refused like an unknown code instead of being misread.
resbuf_16* buildListArgs(const BuildArg* args, size_t count, DxfArenaHead* arena);

template <class... A> resbuf_16* buildList(A... args) {
    const BuildArg list[] = {BuildArg(args)...};
    return buildListArgs(list, sizeof...(A), nullptr);
}
template <class... A> resbuf_16* buildListArena(DxfArenaHead* arena, A... args) {
    const BuildArg list[] = {BuildArg(args)...};
    return buildListArgs(list, sizeof...(A), arena);
}

// Shows "dxfDBase::buildlist invalid" in an error box; replaceable so tests can see it.
using BuildErrorHook = void (*)(const char* text, const char* caption);
BuildErrorHook setBuildErrorHook(BuildErrorHook hook);
