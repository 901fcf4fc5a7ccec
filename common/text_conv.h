#pragma once
// Code page 1250 text with "\U+XXXX" escapes <-> UTF-16. A character the code
// page cannot hold travels as a backslash, "U+" and four hexadecimal digits of
// its UTF-16 unit (two escapes for a character beyond the BMP).

#include <cstddef>
#include <string>
#include <string_view>

// Converts `count` bytes of `text` (callers pass length + 1 to include the
// NUL); `out` holds `count` units. Null when `out` or `text` is null. A count
// of 0 leaves no room in `out` and writes nothing (as for wideToCp1250).
char16_t* cp1250ToWide(char16_t* out, const char* text, size_t count);
// Converts `count` UTF-16 units; `out` holds 7 x `count` bytes. Null when
// either is null.
char* wideToCp1250(char* out, const char16_t* text, size_t count);
// The first well-formed "\U+" escape within `count` bytes of `text`, or null.
const char* findUnicodeEscape(const char* text, size_t count);

// String forms of the same conversions.
std::u16string cp1250ToWideString(std::string_view text);
std::string wideToCp1250String(std::u16string_view text);
