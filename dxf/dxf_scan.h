#pragma once
// What the DXF readers run once or more per group, inline in the files that
// use it (the build has no link-time optimisation): the line and text scanners
// and the blank test. Only for dxf/'s own sources.

#include "dxf/dxf_stream.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dxfScan {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// The first CR or LF at or after p, or end.
inline const unsigned char* lineEnd(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
    // Sixteen bytes at a time: nearly every line of a DXF file ends in the
    // first block.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto hit = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (hit)
            return p + __builtin_ctz(hit);
        p += 16;
    }
#else
    // Eight bytes at a time: a word holds a line end when one of its bytes
    // equals LF or CR (the classic has-zero-byte test on word ^ pattern).
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t lf = w ^ (ones * '\n'), cr = w ^ (ones * '\r');
        uint64_t hit = ((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs);
        if (hit)
            return p + __builtin_ctzll(hit) / 8; // the lowest flagged byte is exact
        p += 8;
    }
#endif
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

} // namespace dxfScan

inline __attribute__((always_inline)) bool dxfReader::nextLine(std::string_view& line) {
    overlong_ = false;
    ensure(dxfMaxLine + 2); // the longest line and its terminator
    if (pos_ >= size_)
        return false;
    const unsigned char* p = base_ + pos_;
    const unsigned char* end = base_ + size_;
    const unsigned char* q = dxfScan::lineEnd(p, end);
    if (static_cast<size_t>(q - p) > dxfMaxLine) {
        overlong_ = true;
        return false;
    }
    line = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
    // One terminator: CR LF, LF or CR. A second one is an (empty) line of its own.
    if (q < end) {
        if (*q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else
            ++q;
    }
    pos_ = static_cast<size_t>(q - base_);
    return true;
}

inline __attribute__((always_inline)) bool dxfReader::nextString(std::string_view& text) {
    overlong_ = false;
    ensure(dxfMaxLine + 1);
    if (pos_ >= size_)
        return false;
    const void* nul = std::memchr(base_ + pos_, 0, size_ - pos_);
    if (!nul)
        return false;
    size_t len = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (base_ + pos_));
    if (len > dxfMaxLine) {
        overlong_ = true;
        return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(base_ + pos_), len);
    pos_ += len + 1;
    return true;
}
