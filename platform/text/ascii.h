#pragma once
#pragma GCC visibility push(default)
// ASCII case folding: only A-Z and a-z change; every other byte (the CP1250
// letters above 0x7F included) stays as it is, whatever the locale. For
// names that compare as file systems and the registry do (Czech letters
// too), see plat::fs::foldCase.

#include <string>
#include <string_view>

namespace plat::text {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
void asciiLowerInPlace(std::string& s);
void asciiUpperInPlace(std::string& s);
bool equalsAsciiNoCase(std::string_view a, std::string_view b);
bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit (0-9, A-F, a-f); -1 for any other byte.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace plat::text

#pragma GCC visibility pop
