#pragma once
// The line ends of a stretch of text DXF, found in one pass: 64 bytes are
// compared with LF and CR at once and every line end of them goes into a
// table, so the group decoder runs over ready lines instead of searching for
// each line's end on its own. Only for dxf/'s own sources (inline: the text
// reader fills a table for every few hundred lines).

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dxfScan {

// Lines of the bytes from p on. Line i is [begin[i], end[i]) without its
// terminator (exactly one of CR LF, LF, CR); begin[count] is where the next
// line starts, the offset a further scan goes on from.
struct LineTable {
    static constexpr unsigned capacity = 512;
    uint32_t begin[capacity + 1];
    uint32_t end[capacity];

    // Fills the table from p over `avail` bytes (fewer than 4 GB) and returns
    // the count of lines: a line is taken when its terminator lies within
    // them, and when `last` (the data ends there) the unterminated rest too.
    // A CR as the last byte is taken only when `last`: the LF of a CR LF may
    // follow it.
    unsigned scan(const unsigned char* p, size_t avail, bool last);
};

namespace detail {

// Bits of the 64 bytes at p that equal LF, and those that equal CR.
inline void lineEndMasks(const unsigned char* p, uint64_t& lf, uint64_t& cr) {
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const auto bits = [](__m128i v) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    lf = bits(_mm_cmpeq_epi8(a, nl)) | bits(_mm_cmpeq_epi8(b, nl)) << 16 | bits(_mm_cmpeq_epi8(c, nl)) << 32 |
         bits(_mm_cmpeq_epi8(d, nl)) << 48;
    // Most files have no CR at all: one test for the 64 bytes.
    const __m128i anyCr = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, ret), _mm_cmpeq_epi8(b, ret)),
                                       _mm_or_si128(_mm_cmpeq_epi8(c, ret), _mm_cmpeq_epi8(d, ret)));
    if (!_mm_movemask_epi8(anyCr)) {
        cr = 0;
        return;
    }
    cr = bits(_mm_cmpeq_epi8(a, ret)) | bits(_mm_cmpeq_epi8(b, ret)) << 16 |
         bits(_mm_cmpeq_epi8(c, ret)) << 32 | bits(_mm_cmpeq_epi8(d, ret)) << 48;
#else
    lf = cr = 0;
    for (unsigned k = 0; k < 64; ++k) {
        lf |= static_cast<uint64_t>(p[k] == '\n') << k;
        cr |= static_cast<uint64_t>(p[k] == '\r') << k;
    }
#endif
}

} // namespace detail

inline unsigned LineTable::scan(const unsigned char* p, size_t avail, bool last) {
    unsigned n = 0;
    size_t i = 0;
    uint64_t crBefore = 0; // the byte before the block is a CR
    begin[0] = 0;
    // Whole blocks while a block's last byte has a byte after it (a CR's LF)
    // and the table has room for a block full of line ends.
    while (avail - i > 64 && n <= capacity - 64) {
        uint64_t lf, cr;
        detail::lineEndMasks(p + i, lf, cr);
        if (!(cr | crBefore)) {
            for (uint64_t ends = lf; ends; ends &= ends - 1) {
                const auto t = static_cast<uint32_t>(i + static_cast<unsigned>(__builtin_ctzll(ends)));
                end[n] = t;
                begin[++n] = t + 1;
            }
        } else {
            // A line ends at a CR, or at an LF that no CR stands before.
            for (uint64_t ends = cr | (lf & ~(cr << 1 | crBefore)); ends; ends &= ends - 1) {
                const auto t = static_cast<uint32_t>(i + static_cast<unsigned>(__builtin_ctzll(ends)));
                end[n] = t;
                begin[++n] = t + 1 + (p[t] == '\r' && p[t + 1] == '\n');
            }
        }
        crBefore = cr >> 63;
        i += 64;
    }
    if (avail - i > 64)
        return n; // the table is full
    // The last bytes one at a time, from the next line's start (past the LF
    // of a CR LF that straddles the last block).
    if (i < begin[n])
        i = begin[n];
    while (i < avail && n < capacity) {
        const unsigned char c = p[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        size_t next = i + 1;
        if (c == '\r') {
            if (next < avail)
                next += p[next] == '\n';
            else if (!last)
                break;
        }
        end[n] = static_cast<uint32_t>(i);
        begin[++n] = static_cast<uint32_t>(next);
        i = next;
    }
    if (last && i >= avail && n < capacity && begin[n] < avail) {
        end[n] = static_cast<uint32_t>(avail);
        begin[++n] = static_cast<uint32_t>(avail);
    }
    return n;
}

} // namespace dxfScan
