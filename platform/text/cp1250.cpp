/*
 * Converts between CP1250, UTF-8 and UTF-16 and escapes the fields of record lines. Each
 * conversion goes through single code points: a byte is looked up in kHigh, a code point in the
 * reverse table built from it, and UTF-8 is read by nextUtf8 and written by appendUtf8. Input that
 * cannot be converted does not stop a conversion; it turns into the replacement character or
 * U+FFFD. The escaping is separate and works on bytes alone.
 */
#include "platform/text/cp1250.h"

#include "platform/text/ascii.h"

#include <array>

namespace plat::text {
namespace {

// Bytes 0x80..0xFF of code page 1250 (the public mapping). The five bytes the
// code page leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) map to the C1
// control of the same number, as the system's own converter does, so every
// byte survives a round trip through UTF-16.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// The inverse of kHigh, indexed by code point. The highest value in kHigh is 0x2122, hence 0x2123
// entries. Zero can mark a gap because every stored byte is 0x80 or more.
struct Reverse {
    // Unicode code points up to U+2122 that the code page holds; 0 = none.
    std::array<unsigned char, 0x2123> byCode{};
    Reverse() {
        for (int i = 0; i < 128; ++i)
            byCode[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse& reverse() {
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even when several threads arrive together.
    static const Reverse r;
    return r;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+010D, for example, gives 0xC0 | 4 = 0xC4 and then 0x80 | 0x0D = 0x8D.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; malformed bytes give U+FFFD and advance by one.
char32_t nextUtf8(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    // The second test keeps the loop below inside the text when a sequence is cut off at the end.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Strips the length bits from the lead byte: the mask is 0x1F for two bytes, 0x0F for three
    // and 0x07 for four.
    char32_t c = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read afresh:
            // C3 followed by "(x" gives U+FFFD, "(" and "x".
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += len;
    return c;
}

} // namespace

char16_t cp1250ToUnicode(unsigned char b) {
    // Byte 0xE8 reads kHigh[0x68], which is U+010D.
    return b < 0x80 ? b : kHigh[b - 0x80];
}

int unicodeToCp1250(char32_t c) {
    if (c < 0x80)
        return static_cast<int>(c);
    // The size test must come first, as code points may lie far beyond the table. U+FFFD does too,
    // so malformed UTF-8 ends up as the replacement in utf8ToCp1250.
    if (c < reverse().byCode.size() && reverse().byCode[c] != 0)
        return reverse().byCode[c];
    return -1;
}

std::u16string cp1250ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char ch : s)
        out += cp1250ToUnicode(static_cast<unsigned char>(ch));
    return out;
}

std::string utf16ToCp1250(std::u16string_view s, char replacement) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A surrogate pair is joined first so that it yields one replacement character, not two. A
        // lone surrogate is not in the table and is replaced as well.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        int b = unicodeToCp1250(c);
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

std::string cp1250ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s)
        appendUtf8(out, cp1250ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string utf8ToCp1250(std::string_view s, char replacement) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // nextUtf8 moves i on by at least one byte, even on malformed input, so the loop ends.
        int b = unicodeToCp1250(nextUtf8(s, i));
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = nextUtf8(s, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper bits give 0xD800 + 0x3D = 0xD83D and its lower
            // ten 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // The reverse of the split in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner is no character and has no valid UTF-8 form.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string escapeRecordField(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Unsigned, because a plain char may be negative: 0xE8 would then pass the test for
        // control bytes below and index `digits` out of range.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            // The backslash itself must be doubled, or unescapeRecordField would take it for the
            // start of an escape.
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 32 || c == 127) {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

std::string unescapeRecordField(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        char e = field[++i];
        // i stands on the x here, so both digits must lie at i + 1 and i + 2 inside the field.
        // Otherwise the x is kept as a letter and what follows is read normally.
        if (e == 'x' && i + 2 < field.size() && hexDigitValue(field[i + 1]) >= 0 &&
            hexDigitValue(field[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(field[i + 1]) * 16 + hexDigitValue(field[i + 2]));
            i += 2;
            continue;
        }
        // Any other escaped character stands for itself, which also turns a doubled backslash back
        // into one.
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return out;
}

} // namespace plat::text
