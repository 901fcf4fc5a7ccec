#pragma once
#pragma GCC visibility push(default)
// Code page 1250 <-> Unicode. Every std::string of the system holds CP1250
// bytes; these conversions are used only where text meets a UTF-8 or UTF-16
// world (terminal, logs, Cairo, SQLite, wide module services).

#include <string>
#include <string_view>

namespace plat::text {

// The Unicode character of one CP1250 byte (never fails).
char16_t cp1250ToUnicode(unsigned char b);
// The CP1250 byte of a Unicode character, or -1 when the code page lacks it.
int unicodeToCp1250(char32_t c);

std::u16string cp1250ToUtf16(std::string_view s);
// Characters the code page lacks become `replacement`.
std::string utf16ToCp1250(std::u16string_view s, char replacement = '?');
std::string cp1250ToUtf8(std::string_view s);
std::string utf8ToCp1250(std::string_view s, char replacement = '?');
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

// A field of a tab-separated record line (the message-box and dialog records,
// the stand-in CAD's journal): backslash, tab, line feed and carriage return
// written as \\ \t \n \r, other control bytes as \xHH, and back.
std::string escapeRecordField(std::string_view text);
std::string unescapeRecordField(std::string_view field);

} // namespace plat::text

#pragma GCC visibility pop
