// The DXF readers (text and binary) into the database's arenas, in this
// order:
//   texts shared between equal values (DxfTextShare), nodes and bytes in the
//     arena;
//   numbers: integers, decimals read fast as the C run-time reads them (and
//     the slow way where the fast one cannot), 64-bit integers;
//   group codes and text values; the text reader's groups (TextGroups);
//   the binary reader's groups;
//   the walk over groups shared by both readers (sections, tables, blocks,
//     entities), and the entry points: files and memory, text or binary.

#include "dxf/dxf_read.h"

#include "dxf/dxf_lines.h"
#include "dxf/dxf_scan.h"
#include "dxf/dxf_values.h"
#include "dxf/dxf_version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

using dxfScan::isBlank;

// One slot per hash of a text: the last text stored under that hash. A miss
// only costs a copy, so the table stays small and is never searched.
struct DxfTextShare {
    static constexpr size_t maxLength = 48;
    static constexpr size_t maxSlots = 4096;
    struct Slot {
        const char* text;
        size_t length;
        uint64_t first, last; // the first and the last eight bytes (zero-padded)
    };
    // One slot per 64 bytes of input, 64 to maxSlots: a small file clears a
    // small table. Left uninitialised here; the first text of each arena
    // clears it (a full table zeroed up front was most of an empty read).
    explicit DxfTextShare(size_t inputBytes) {
        size_t n = 64;
        while (n < maxSlots && n * 64 < inputBytes)
            n *= 2;
        slot.reset(new Slot[n]);
        mask = n - 1;
    }
    DxfArenaHead* arena = nullptr;
    std::unique_ptr<Slot[]> slot;
    size_t mask = 0;

    // Bytes up to `limit` may be read (past the text).
    char* get(std::string_view t, DxfArenaHead* a, const char* limit);
};

namespace {

// A text line holds a caret, a zero byte or, above level 1020, a byte with its
// high bit set: then it is not stored as it stands. Bytes up to `limit` may
// be read (past the text: they are masked off).
inline __attribute__((always_inline)) bool needsWork(std::string_view t, int level,
                                                     const char* limit = nullptr) {
    const char* p = t.data();
    const char* e = p + t.size();
#ifdef __SSE2__
    if (limit && limit - p >= static_cast<ptrdiff_t>((t.size() + 15) & ~size_t{15})) {
        const __m128i caret = _mm_set1_epi8('^'), zero = _mm_setzero_si128();
        const unsigned high = level > 1020 ? 0xFFFF : 0;
        for (size_t k = 0; k < t.size(); k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(
                               _mm_or_si128(_mm_cmpeq_epi8(v, caret), _mm_cmpeq_epi8(v, zero)))) |
                           (static_cast<unsigned>(_mm_movemask_epi8(v)) & high);
            if (t.size() - k < 16)
                hit &= (1u << (t.size() - k)) - 1;
            if (hit)
                return true;
        }
        return false;
    }
#endif
    (void)limit;
    // Eight bytes at a time: the has-zero-byte test on the word, on word ^
    // carets, and the high bits.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t highMask = level > 1020 ? highs : 0;
    for (; e - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t c = w ^ (ones * '^');
        if ((((c - ones) & ~c & highs) | ((w - ones) & ~w & highs) | (w & highMask)) != 0)
            return true;
    }
    for (; p < e; ++p)
        if (*p == '^' || *p == 0 || (level > 1020 && static_cast<unsigned char>(*p) >= 0x80))
            return true;
    return false;
}

// trimSpaces, at once for the lines that have no blank at either end.
inline std::string_view trimmedLine(std::string_view t) {
    if (t.empty() || (!isBlank(t.front()) && !isBlank(t.back())))
        return t;
    return trimSpaces(t);
}

inline __attribute__((always_inline)) resbuf_16* makeNode(int code, DxfArenaHead* arena) {
    if (!arena || !*arena)
        return newNode(code, nullptr);
    auto* n = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), arena));
    if (!n)
        return nullptr;
    n->next = nullptr;
    n->code = static_cast<int16_t>(code);
    std::memset(n->value.raw, 0, sizeof n->value.raw);
    return n;
}

// dxfArena::alloc, with its common case inline: bytes off the back of the
// newest block (a large read stores a text for nearly every handle).
inline void* arenaBytes(size_t size, DxfArenaHead* head) {
    if (*head != arenaNoBlock) {
        DxfArenaBlock* b = (*head)->last;
        if (b->top - b->fill >= size) {
            b->top -= size;
            return reinterpret_cast<unsigned char*>(b) + b->top;
        }
    }
    return dxfArena::alloc(size, head);
}

char* storeText(std::string_view t, DxfArenaHead* arena) {
    char* p = arena && *arena ? static_cast<char*>(arenaBytes(t.size() + 1, arena))
                              : static_cast<char*>(std::malloc(t.size() + 1));
    if (!p)
        return nullptr;
    if (!t.empty())
        std::memcpy(p, t.data(), t.size());
    p[t.size()] = 0;
    return p;
}

} // namespace

inline __attribute__((always_inline)) char* DxfTextShare::get(std::string_view t, DxfArenaHead* a,
                                                              const char* limit) {
    // Texts of one arena only: the table starts over with every section.
    if (a != arena) {
        std::memset(slot.get(), 0, (mask + 1) * sizeof(Slot));
        arena = a;
    }
    // The first and the last eight bytes and the length tell the texts of a
    // drawing apart well enough; equal hashes are compared in full.
    uint64_t x = 0, y = 0;
    size_t n = t.size();
    if (n >= 8) {
        std::memcpy(&x, t.data(), 8);
        std::memcpy(&y, t.data() + n - 8, 8);
    } else if (limit - t.data() >= 8) {
        std::memcpy(&x, t.data(), 8);
        x &= (uint64_t{1} << (8 * n)) - 1;
    } else if (n) {
        std::memcpy(&x, t.data(), n);
    }
    uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full) ^ n;
    Slot& s = slot[(h ^ (h >> 29) ^ (h >> 47)) & mask];
    // Up to 16 bytes the two words are the whole text.
    if (s.text && s.length == n && s.first == x && s.last == y &&
        (n <= 16 || std::memcmp(s.text + 8, t.data() + 8, n - 16) == 0))
        return const_cast<char*>(s.text);
    char* p = storeText(t, a);
    if (p)
        s = {p, n, x, y};
    return p;
}

namespace {

// A text of a record read from a file, shared with the records of the same
// arena that hold the same text. Layer names, entity types and subclass
// markers repeat in nearly every record; one copy each kept a large read of
// binary DXF within three times the file size. Arena texts are never freed
// one by one and are only ever replaced, never written into, so sharing them
// is safe; handles are unique and not looked up.
inline __attribute__((always_inline)) char* storeFileText(std::string_view t, uint32_t word,
                                                          DxfArenaHead* arena, DxfTextShare* share,
                                                          const char* limit = nullptr) {
    if (!share || !arena || !*arena || t.size() > DxfTextShare::maxLength || (word & flagHandleText))
        return storeText(t, arena);
    return share->get(t, arena, limit ? limit : t.data() + t.size());
}

unsigned char* storeBytes(const void* b, size_t n, DxfArenaHead* arena) {
    auto* p = arena && *arena ? static_cast<unsigned char*>(dxfArena::alloc(n ? n : 1, arena))
                              : static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (p && n)
        std::memcpy(p, b, n);
    return p;
}

// Releases a node that was made but could not be filled (heap mode only;
// arena memory goes with its arena).
void dropNode(resbuf_16* n, DxfArenaHead* arena) {
    if (n && !(arena && *arena))
        freeResbufList(n);
}

// Decimal integer with optional blanks around it (and a leading "+").
bool parseInt(std::string_view t, int64_t& v) {
    const char* p = t.data();
    const char* e = p + t.size();
    while (p < e && isBlank(*p))
        ++p;
    while (e > p && isBlank(e[-1]))
        --e;
    if (p < e && *p == '+')
        ++p;
    bool negative = p < e && *p == '-';
    if (negative)
        ++p;
    if (p == e || e - p > 18) { // longer numbers take the checked path
        if (p == e)
            return false;
        const char* b = negative ? p - 1 : p;
        auto r = std::from_chars(b, e, v);
        return r.ec == std::errc() && r.ptr == e;
    }
    int64_t n = 0;
    for (; p < e; ++p) {
        unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9)
            return false;
        n = n * 10 + d;
    }
    v = negative ? -n : n;
    return true;
}

// Eight bytes that are all ASCII digits (the first digit in the lowest byte).
inline bool eightDigits(uint64_t w) {
    return ((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull ? false : true;
}

// The value of eight ASCII digits: pairs, then fours, then the eight.
inline uint64_t eightDigitsValue(uint64_t w) {
    w -= 0x3030303030303030ull;
    w = w * 10 + (w >> 8);
    constexpr uint64_t mask = 0x000000FF000000FFull;
    constexpr uint64_t mul1 = 100 + (1000000ull << 32), mul2 = 1 + (10000ull << 32);
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

// The correctly rounded value of m / 10^fraction (m of at most 19 digits,
// fraction at most 22), or false when it is left to from_chars.
inline bool decimalValue(uint64_t m, size_t fraction, bool negative, double& v) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr long double longPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                                 1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
                                                 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L};
    double r;
    if (m <= (uint64_t{1} << 53)) {
        r = static_cast<double>(m) / powers[fraction];
    } else {
        static_assert(std::numeric_limits<long double>::digits == 64);
        long double q = static_cast<long double>(m) / longPowers[fraction];
        uint64_t significand;
        std::memcpy(&significand, &q, 8);
        const uint64_t low = significand & 0x7FF; // the 11 bits a double drops
        if (low >= 0x3FF && low <= 0x401)
            return false;
        r = static_cast<double>(q);
    }
    v = negative ? -r : r;
    return true;
}

// Plain decimals ("-12.375", "0.", ".5") of at most 19 digits with at most 22
// behind the point: the digits as an integer divided by an exact power of
// ten. Up to 2^53 both are exact doubles and the quotient is the correctly
// rounded value, as from_chars gives it. Above (the 17 digits most writers
// give a coordinate), the quotient is taken in the 64-bit significand of
// long double, where both are still exact; rounding that to double gives the
// correctly rounded value unless it lies within one unit of its last place
// of a halfway point between two doubles, which is left to from_chars.
// False for any other form (the caller takes the general path).
bool fastDecimal(const char* p, const char* e, double& v) {
    bool negative = p < e && *p == '-';
    if (negative)
        ++p;
    uint64_t m = 0; // wraps past 19 digits, which are refused below
    const char* start = p;
    for (unsigned d; p < e && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p)
        m = m * 10 + d;
    const size_t whole = static_cast<size_t>(p - start);
    size_t fraction = 0;
    if (p < e && *p == '.') {
        const char* f = ++p;
        while (e - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (!eightDigits(w))
                break;
            m = m * 100000000 + eightDigitsValue(w);
            p += 8;
        }
        for (unsigned d; p < e && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p)
            m = m * 10 + d;
        fraction = static_cast<size_t>(p - f);
    }
    if (p != e || whole + fraction == 0 || whole + fraction > 19 || fraction > 22)
        return false;
    return decimalValue(m, fraction, negative, v);
}

#ifdef __SSE2__
// fastDecimal for a line inside the reader's window [from, limit), read with
// vectors: the 16 bytes that end the line, the point taken out by a blend
// with the same bytes one place earlier, give the last 16 digits in one pass
// of multiply-adds; up to three digits in front of them are added one by one.
// Other forms take fastDecimal; false when a byte of the line is neither a
// digit nor its one point (the caller's general path decides).
inline __attribute__((always_inline)) bool windowDecimal(const char* p, const char* e, const char* from,
                                                         const char* limit, double& v) {
    (void)limit; // the bytes read all lie before the line's end
    const bool negative = *p == '-';
    const char* d = p + negative;
    const auto length = static_cast<unsigned>(e - d); // the digits and the point
    if (e - from < 17 || length < 2 || length > 20)
        return fastDecimal(p, e, v);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16));
    const unsigned inLine = length >= 16 ? 0xFFFF : 0xFFFF & (0xFFFFu << (16 - length));
    const unsigned dots =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) & inLine;
    if (!dots)
        return fastDecimal(p, e, v);
    const unsigned dot = 31 - static_cast<unsigned>(__builtin_clz(dots));
    const unsigned fraction = 15 - dot;
    const unsigned digits = length - 1;
    const unsigned inVector = digits >= 16 ? 16 : digits;
    // Masks as unaligned loads from one table: 16 bytes 00, 16 FF, 16 00.
    alignas(16) static constexpr unsigned char masks[48] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    // The bytes up to the point come from one place earlier: the point goes.
    const __m128i upToDot = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 31 - dot));
    const __m128i earlier = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 17));
    const __m128i joined = _mm_or_si128(_mm_and_si128(upToDot, earlier), _mm_andnot_si128(upToDot, bytes));
    // The last inVector bytes are the digits; the bytes before them count as 0.
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + inVector));
    __m128i n = _mm_and_si128(_mm_sub_epi8(joined, _mm_set1_epi8('0')), keep);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(n, _mm_set1_epi8(9)), n)) != 0xFFFF)
        return false;
    // Digits paired, the pairs paired and so on.
    const __m128i zero = _mm_setzero_si128();
    const __m128i by10 = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(n, zero), by10),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(n, zero), by10));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    uint64_t m = uint64_t{high} * 100000000 + low;
    // 17 to 19 digits: the first ones lie before the point (at most 15 follow it).
    if (digits > 16) {
        uint64_t front = 0;
        for (unsigned k = 0; k < digits - 16; ++k) {
            const unsigned c = static_cast<unsigned char>(d[k]) - '0';
            if (c > 9)
                return false;
            front = front * 10 + c;
        }
        m += front * 10000000000000000ull;
    }
    return decimalValue(m, fraction, negative, v);
}
#else
inline bool windowDecimal(const char* p, const char* e, const char*, const char*, double& v) {
    return fastDecimal(p, e, v);
}
#endif

// Any form from_chars reads, blanks around it allowed.
bool parseRealSlow(std::string_view t, double& v) {
    t = trimmedLine(t);
    if (t.empty())
        return false;
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::result_out_of_range && r.ptr == e) {
        // As the C run-time does: overflow gives infinity, underflow zero.
        const char* x = std::find_if(b, e, [](char c) { return c == 'e' || c == 'E'; });
        bool tiny = x < e - 1 && x[1] == '-';
        bool negative = *b == '-';
        v = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return r.ec == std::errc() && r.ptr == e;
}

// A number; `from` and `limit` bound what may be read around a line of the
// reader's window (null for any other text).
inline __attribute__((always_inline)) bool
parseReal(std::string_view t, double& v, const char* from = nullptr, const char* limit = nullptr) {
    if (!t.empty() && (limit ? windowDecimal(t.data(), t.data() + t.size(), from, limit, v)
                             : fastDecimal(t.data(), t.data() + t.size(), v)))
        return true;
    return parseRealSlow(t, v);
}

bool parseInt64(std::string_view t, int64_t& v) {
    for (char c : t)
        if (!(c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '\t'))
            return false;
    t = trimSpaces(t);
    const char* b = t.data();
    const char* e = b + t.size();
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr == b)
        return false;
    // Digits behind a point are a fraction that an integer drops.
    if (r.ptr < e && *r.ptr == '.') {
        for (const char* p = r.ptr + 1; p < e; ++p)
            if (*p < '0' || *p > '9')
                return false;
        return true;
    }
    return r.ptr == e;
}

// Fills a non-point node from a text value line.
bool textValue(resbuf_16* n, uint32_t word, std::string_view line, DxfArenaHead* arena, int level,
               DxfTextShare* share, const char* from, const char* limit) {
    int kind = static_cast<int>((word >> 8) & 0xFF);
    int64_t i;
    switch (kind) {
    case kindText: {
        if (needsWork(line, level, limit)) {
            // A text ends at a zero byte, as the database keeps it: what follows could
            // never be written back, and the blanks before it are trimmed as at a line end.
            line = line.substr(0, line.find('\0'));
            if (needsWork(line, level)) {
                std::string s = dxfTextIn(line, level);
                n->value.text = storeFileText(s, word, arena, share);
                return n->value.text != nullptr;
            }
        }
        n->value.text = storeFileText(trimmedLine(line), word, arena, share, limit);
        return n->value.text != nullptr;
    }
    case kindInt16:
    case kindInt16Aux:
    case kindBool:
        if (!parseInt(line, i) || i < INT32_MIN || i > INT32_MAX)
            return false;
        n->value.i32 = static_cast<int16_t>(i);
        return true;
    case kindInt32:
        if (!parseInt(line, i) || i < INT32_MIN || i > UINT32_MAX)
            return false;
        n->value.i32 = static_cast<int32_t>(static_cast<uint32_t>(i));
        return true;
    case kindInt64:
        if (!parseInt64(line, i))
            return false;
        n->value.i64 = i;
        return true;
    case kindReal:
        if (!parseReal(line, n->value.real, from, limit))
            return false;
        if (word & flagAngle)
            n->value.real /= dxfDegreesPerRadian;
        return true;
    case kindBinary: {
        std::string bytes;
        std::string_view t = trimSpaces(line);
        if (!hexToBinary(t, bytes) || bytes.size() > 0xFFFF)
            return false;
        n->value.bin.count = static_cast<uint16_t>(bytes.size());
        n->value.bin.bytes = storeBytes(bytes.data(), bytes.size(), arena);
        return n->value.bin.bytes != nullptr;
    }
    default: // entity names and unknown codes are not accepted from files
        return false;
    }
}

// A group code line: most are one to four digits, right-aligned by some
// writers.
inline __attribute__((always_inline)) bool parseCode(std::string_view line, int& code) {
    size_t i = 0, n = line.size();
    if (n == 3) {
        // Three wide, the common form: "  0", " 10", "100".
        const unsigned a = static_cast<unsigned char>(line[0]), b = static_cast<unsigned char>(line[1]);
        const unsigned c = static_cast<unsigned char>(line[2]) - '0';
        if (c <= 9) {
            if (b - '0' <= 9) {
                if (a - '0' <= 9) {
                    code = static_cast<int>((a - '0') * 100 + (b - '0') * 10 + c);
                    return true;
                }
                if (a == ' ') {
                    code = static_cast<int>((b - '0') * 10 + c);
                    return true;
                }
            } else if (a == ' ' && b == ' ') {
                code = static_cast<int>(c);
                return true;
            }
        }
    }
    while (i < n && line[i] == ' ')
        ++i;
    if (n - i - 1 < 4) {
        int v = 0;
        size_t k = i;
        for (; k < n; ++k) {
            unsigned d = static_cast<unsigned char>(line[k]) - '0';
            if (d > 9)
                break;
            v = v * 10 + static_cast<int>(d);
        }
        if (k == n) {
            code = v;
            return true;
        }
    }
    line = trimSpaces(line);
    // An empty code line is group 0.
    if (line.empty()) {
        code = 0;
        return true;
    }
    int64_t v;
    if (!parseInt(line, v) || v < INT16_MIN || v > INT16_MAX)
        return false;
    code = static_cast<int>(v);
    return true;
}

// The text reader's groups, decoded over a table of lines: the table is
// filled from the reader's window a few hundred lines at a time, and a group
// (a point with its look-ahead included) reads its lines from it.
class TextGroups {
  public:
    explicit TextGroups(dxfReader& r) : rd_(r) { table_.begin[0] = 0; }
    bool operator()(dxfReader&, resbuf_16*& node, DxfArenaHead* arena, int level);

  private:
    // Lines at_ to at_ + k - 1 in the table, as far as the data has them.
    bool have(unsigned k) {
        if (count_ - at_ >= k)
            return true;
        return refill(k);
    }
    bool refill(unsigned k);
    // Line at_ + k; false when it is longer than a line may be.
    bool line(unsigned k, std::string_view& text) const {
        const uint32_t b = table_.begin[at_ + k], e = table_.end[at_ + k];
        text = std::string_view(reinterpret_cast<const char*>(base_) + b, e - b);
        return e - b <= dxfMaxLine;
    }
    // The longest group read at once, a point with its y and z: six lines.
    static constexpr unsigned groupLines = 6;
    static_assert(dxfReader::windowSize >= dxfReader::keepBehind + groupLines * (dxfMaxLine + 2));

    dxfReader& rd_;
    const unsigned char* base_ = nullptr;
    const char *from_ = nullptr, *limit_ = nullptr; // what may be read: the table's bytes
    unsigned at_ = 0, count_ = 0;
    bool last_ = false;
    dxfScan::LineTable table_;
};

bool TextGroups::refill(unsigned k) {
    // The lines not yet read are scanned again from their start.
    rd_.advance(table_.begin[at_]);
    size_t avail = 0;
    base_ = rd_.view(groupLines * (dxfMaxLine + 2), avail);
    // The table's offsets are 32-bit: caller's bytes of 4 GB and more are
    // scanned a gigabyte at a time (a longer line is refused as overlong).
    constexpr size_t scanLimit = size_t{1} << 30;
    last_ = rd_.viewReachesEnd() && avail <= scanLimit;
    avail = std::min(avail, scanLimit);
    from_ = reinterpret_cast<const char*>(base_);
    limit_ = from_ + avail;
    count_ = table_.scan(base_, avail, last_);
    at_ = 0;
    return count_ >= k;
}

bool TextGroups::operator()(dxfReader&, resbuf_16*& node, DxfArenaHead* arena, int level) {
    node = nullptr;
    std::string_view codeLine, value;
    int code;
    if (!have(2) || !line(0, codeLine) || !parseCode(codeLine, code))
        return false;
    uint32_t word = dxfGroupType(code);
    if (!word || !line(1, value))
        return false;
    resbuf_16* n = makeNode(code, arena);
    if (!n)
        return false;
    if (((word >> 8) & 0xFF) != kindPoint) {
        if (!textValue(n, word, value, arena, level, rd_.textShare, from_, limit_)) {
            dropNode(n, arena);
            return false;
        }
        at_ += 2;
        node = n;
        return true;
    }
    if (!parseReal(value, n->value.point[0], from_, limit_)) {
        dropNode(n, arena);
        return false;
    }
    at_ += 2;
    n->value.point[1] = rd_.defaultY;
    n->value.point[2] = rd_.defaultZ;
    // y and z are taken only when they follow in that order; a pair that is
    // not taken is read as a group of its own.
    for (int k = 1; k <= 2; ++k) {
        int next;
        if (!have(1) || !line(0, codeLine) || !parseCode(codeLine, next) || next != code + 10 * k ||
            dxfGroupKind(next) != kindReal)
            break;
        if (!have(2) || !line(1, value) || !parseReal(value, n->value.point[k], from_, limit_)) {
            dropNode(n, arena);
            return false;
        }
        at_ += 2;
    }
    node = n;
    return true;
}

} // namespace

namespace {

template <class T> bool readLE(dxfReader& r, T& v) {
    return r.readValue(v);
}

} // namespace

// A group code: two bytes, or with one-byte codes one byte where 255 escapes two.
static bool readBinaryCode(dxfReader& r, int& code) {
    uint8_t first = 0;
    if (r.oneByteCodes) {
        if (!readLE(r, first))
            return false;
        if (first != 255) {
            code = first;
            return true;
        }
    }
    int16_t code16;
    if (!readLE(r, code16))
        return false;
    code = code16;
    return true;
}

bool readBinaryGroup(dxfReader& r, resbuf_16*& node, DxfArenaHead* arena, int level) {
    node = nullptr;
    int code = 0;
    if (!readBinaryCode(r, code))
        return false;
    uint32_t word = dxfGroupType(code);
    int kind = static_cast<int>((word >> 8) & 0xFF);
    if (!word || kind == kindEntityName)
        return false;
    resbuf_16* n = makeNode(code, arena);
    if (!n)
        return false;
    bool ok = true;
    switch (kind) {
    case kindText: {
        std::string_view t;
        ok = r.nextString(t);
        if (ok) {
            bool high = false;
            if (level > 1020)
                for (char c : t)
                    high = high || static_cast<unsigned char>(c) >= 0x80;
            n->value.text = high ? storeFileText(dxfUtf8ToStored(t), word, arena, r.textShare)
                                 : storeFileText(t, word, arena, r.textShare);
            ok = n->value.text != nullptr;
            if (ok && code == 0)
                // Most records are entities: their first letter settles it.
                r.inDimstyle = (n->value.text[0] | 0x20) == 'd' && equalsNoCase(n->value.text, "DIMSTYLE");
        }
        break;
    }
    case kindInt16:
    case kindInt16Aux: {
        int16_t v = 0;
        ok = readLE(r, v);
        n->value.i32 = v;
        break;
    }
    case kindInt32:
        if (code == 90 && r.inDimstyle) {
            int16_t v = 0;
            ok = readLE(r, v);
            n->value.i32 = v;
        } else {
            int32_t v = 0;
            ok = readLE(r, v);
            n->value.i32 = v;
        }
        break;
    case kindInt64:
        ok = readLE(r, n->value.i64);
        break;
    case kindReal:
        ok = readLE(r, n->value.real);
        if (ok && (word & flagAngle))
            n->value.real /= dxfDegreesPerRadian;
        break;
    case kindBool: {
        int8_t v = 0;
        ok = readLE(r, v);
        n->value.i32 = v;
        break;
    }
    case kindBinary: {
        uint8_t len;
        unsigned char buf[256];
        ok = readLE(r, len) && r.readBytes(buf, len);
        if (ok) {
            n->value.bin.count = len;
            n->value.bin.bytes = storeBytes(buf, len, arena);
            ok = n->value.bin.bytes != nullptr;
        }
        break;
    }
    case kindPoint: {
        ok = readLE(r, n->value.point[0]);
        n->value.point[1] = r.defaultY;
        n->value.point[2] = r.defaultZ;
        for (int k = 1; ok && k <= 2; ++k) {
            size_t mark = r.position();
            int next = 0;
            if (!readBinaryCode(r, next) || next != code + 10 * k || dxfGroupKind(next) != kindReal) {
                r.seek(mark);
                break;
            }
            ok = readLE(r, n->value.point[k]);
        }
        break;
    }
    default:
        ok = false;
    }
    if (!ok) {
        dropNode(n, arena);
        return false;
    }
    node = n;
    return true;
}

namespace {

bool isText0(const resbuf_16* g, const char* text) {
    // Most records are entities, which the first letter tells apart.
    return g->code == 0 && g->value.text && g->value.text[0] == text[0] &&
           std::strcmp(g->value.text, text) == 0;
}

// hexToUInt with one test for most digits: nearly every record has a handle.
// (Out of line: inlined, it made the walk around it slower.)
__attribute__((noinline)) uint32_t handleValue(const char* t) {
    uint32_t v = 0;
    for (;; ++t) {
        const unsigned c = static_cast<unsigned char>(*t);
        unsigned d = c - '0';
        if (d > 9) {
            d = (c | 0x20) - 'a'; // 'A' to 'F' as 'a' to 'f'
            if (d > 5)
                break;
            d += 10;
        }
        v = v * 16 + d;
    }
    return v;
}

// The walk over groups shared by both readers.
template <class ReadGroup> int readWalk(dxfDBase* db, dxfReader& rd, ReadGroup& readGroup) {
    DxfArenaHead loose = arenaNoBlock; // groups outside sections
    sectionDxf* cur = nullptr;
    int recordStart = 0;
    resbuf_16** tail = nullptr; // end of the record (or spare list) being read
    bool recordOpen = false;
    DxfVersionTracker lv;
    rd.setPointDefaults(nullptr);
    auto share = std::make_unique<DxfTextShare>(rd.remaining());
    rd.textShare = share.get();
    auto finish = [&](int rc) {
        if (rc != 0 && cur && recordOpen)
            cur->removeAt(cur->count() - 1, true); // incomplete
        dxfArena::freeAll(loose);
        rd.close();
        return rc;
    };
    for (;;) {
        DxfArenaHead* arena = cur ? cur->arena() : &loose;
        DxfArenaHead heap = nullptr;
        if (!arena)
            arena = &heap;
        resbuf_16* g;
        if (!readGroup(rd, g, arena, lv.level))
            return finish(-4);
        lv.see(g);
        if (!cur) {
            if (isText0(g, "SECTION")) {
                resbuf_16* name;
                if (!readGroup(rd, name, &loose, lv.level))
                    return finish(-4);
                lv.see(name);
                if (name->code != 2)
                    return finish(-3);
                const char* n = name->value.text ? name->value.text : "";
                cur = db->section(n, false);
                if (!cur)
                    cur = db->addSection(n, arenaNoBlock);
                rd.setPointDefaults(n);
                recordStart = std::strcmp(n, "HEADER") == 0 ? 9 : 0;
                recordOpen = false;
                tail = nullptr;
                continue;
            }
            if (isText0(g, "EOF")) {
                if (rd.changed())
                    return finish(-4); // the file was cut while it was read
                db->readVersion();
                return finish(0);
            }
            if (g->code == 999)
                continue; // comments that other programs put at the top
            return finish(-4);
        }
        if (isText0(g, "ENDSEC")) {
            if (!cur->isArena())
                freeResbufList(g);
            cur = nullptr;
            recordOpen = false;
            rd.setPointDefaults(nullptr);
            continue;
        }
        if (isText0(g, "SECTION")) {
            // A section opened inside a section: the file is refused.
            if (!cur->isArena())
                freeResbufList(g);
            return finish(-4);
        }
        uint32_t word = dxfGroupType(g->code);
        if ((word & flagHandleText) && g->value.text)
            db->raiseHandleCounter(handleValue(g->value.text));
        if (g->code == recordStart) {
            // The array grows by an eighth while a large section is read, not
            // by 512 entries: hundreds of thousands of records otherwise cost
            // a reallocation every 512.
            int64_t grow = cur->records.growBy;
            if (cur->records.count / 8 > grow)
                cur->records.growBy = cur->records.count / 8;
            cur->records.push(g);
            cur->records.growBy = grow;
            tail = &g->next;
            recordOpen = true;
        } else {
            if (!tail) {
                tail = cur->count() ? listTail(&cur->records.items[cur->count() - 1]) : listTail(&cur->spare);
            }
            *tail = g;
            tail = &g->next;
        }
    }
}

// The database's arena memory made ready before a read, as a multiple of the
// input's size: above what drawings take (text DXF 2.2 to 2.3 times its size,
// binary DXF 2.5 to 3.3 times, measured on drawings of ezdxf's and of ours).
// Only what the read reaches is populated, a huge page at a time, so the
// peak memory stays that of the database.
constexpr size_t arenaPerInputByte = 4;

int readSource(dxfDBase* db, dxfReader& rd, bool binary) {
    if (!db || rd.state != 0)
        return -1;
    if (binary) {
        if (!rd.isBinary()) {
            rd.close();
            return -9;
        }
        // The first group is (0, "SECTION"): 00 'S' with one-byte codes, 00 00 'S' with two.
        const size_t at = rd.position();
        unsigned char head[2] = {};
        rd.oneByteCodes = rd.readBytes(head, 2) && head[0] == 0 && head[1] == 'S';
        rd.seek(at);
        dxfArena::prepare(rd.remaining() * arenaPerInputByte);
        auto binaryGroup = [](dxfReader& r, resbuf_16*& node, DxfArenaHead* arena, int level) {
            return readBinaryGroup(r, node, arena, level);
        };
        return readWalk(db, rd, binaryGroup);
    }
    if (!rd.isText()) {
        rd.close();
        return -9;
    }
    dxfArena::prepare(rd.remaining() * arenaPerInputByte);
    auto textGroups = std::make_unique<TextGroups>(rd);
    return readWalk(db, rd, *textGroups);
}

} // namespace

int readBinaryDxf(dxfDBase* db, const char* source) {
    dxfReader rd;
    if (!rd.open(source))
        return -1;
    return readSource(db, rd, true);
}

int readAsciiDxf(dxfDBase* db, const char* source) {
    dxfReader rd;
    if (!rd.open(source))
        return -1;
    return readSource(db, rd, false);
}

int readBinaryDxfMemory(dxfDBase* db, const void* data, size_t size) {
    dxfReader rd;
    if (!rd.openMemory(data, size))
        return -1;
    return readSource(db, rd, true);
}

int readAsciiDxfMemory(dxfDBase* db, const void* data, size_t size) {
    dxfReader rd;
    if (!rd.openMemory(data, size))
        return -1;
    return readSource(db, rd, false);
}

int readDxf(dxfDBase* db, const char* source) {
    // One open for both: the binary reader's when the sentinel is there.
    dxfReader rd;
    if (!rd.open(source))
        return -1;
    return readSource(db, rd, rd.isBinary());
}
