#include "common/text_conv.h"

#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <cstring>

namespace {

constexpr size_t escapeLength = 7; // "\U+" and four digits

bool isEscapeAt(const char* p, size_t remaining) {
    if (remaining < escapeLength || p[0] != '\\' || p[1] != 'U' || p[2] != '+')
        return false;
    for (size_t k = 3; k < escapeLength; ++k)
        if (plat::text::hexDigitValue(p[k]) < 0)
            return false;
    return true;
}

} // namespace

const char* findUnicodeEscape(const char* text, size_t count) {
    if (!text || count < escapeLength)
        return nullptr;
    // A malformed "\U+" stays as it is and the search goes on behind it, so
    // one bad escape does not leave the well-formed ones after it undecoded.
    for (size_t i = 0; i + escapeLength <= count && text[i]; ++i)
        if (text[i] == '\\' && isEscapeAt(text + i, count - i))
            return text + i;
    return nullptr;
}

char16_t* cp1250ToWide(char16_t* out, const char* text, size_t count) {
    if (!out || !text)
        return nullptr;
    if (count == 0)
        return out; // no room in the output: nothing is written
    out[0] = 0;
    char16_t* o = out;
    const char* p = text;
    size_t remaining = count;
    while (remaining > 0) {
        const char* esc = findUnicodeEscape(p, remaining);
        size_t plain = esc ? static_cast<size_t>(esc - p) : remaining;
        for (size_t k = 0; k < plain; ++k)
            *o++ = plat::text::cp1250ToUnicode(static_cast<unsigned char>(p[k]));
        p += plain;
        remaining -= plain;
        if (!esc)
            break;
        unsigned v = 0;
        for (size_t k = 3; k < escapeLength; ++k)
            v = v * 16 + static_cast<unsigned>(plat::text::hexDigitValue(p[k]));
        *o++ = static_cast<char16_t>(v);
        p += escapeLength;
        remaining -= escapeLength;
    }
    return out;
}

char* wideToCp1250(char* out, const char16_t* text, size_t count) {
    if (!out || !text)
        return nullptr;
    if (count == 0)
        return out; // no room in the output: nothing is written
    out[0] = 0;
    char* o = out;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        char16_t u = text[i];
        // Surrogates are escaped one by one: a lone unit has no byte.
        int b = (u >= 0xD800 && u < 0xE000) ? -1 : plat::text::unicodeToCp1250(u);
        if (b >= 0) {
            *o++ = static_cast<char>(b);
            continue;
        }
        *o++ = '\\';
        *o++ = 'U';
        *o++ = '+';
        *o++ = digits[(u >> 12) & 15];
        *o++ = digits[(u >> 8) & 15];
        *o++ = digits[(u >> 4) & 15];
        *o++ = digits[u & 15];
    }
    return out;
}

std::u16string cp1250ToWideString(std::string_view text) {
    std::string z(text);
    std::u16string out(z.size() + 1, u'\0');
    cp1250ToWide(out.data(), z.c_str(), z.size() + 1);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

std::string wideToCp1250String(std::u16string_view text) {
    std::string out(text.size() * escapeLength + 1, '\0');
    std::u16string z(text);
    wideToCp1250(out.data(), z.c_str(), z.size() + 1);
    out.resize(std::strlen(out.c_str()));
    return out;
}
