/*
 * Folds and compares whole strings byte by byte with the single-character functions of the header;
 * the copying forms work on their own copy through the in-place ones.
 */
#include "platform/text/ascii.h"

namespace plat::text {

std::string asciiLower(std::string_view s) {
    std::string out(s);
    asciiLowerInPlace(out);
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    asciiUpperInPlace(out);
    return out;
}

void asciiLowerInPlace(std::string& s) {
    for (char& c : s)
        c = asciiLower(c);
}

void asciiUpperInPlace(std::string& s) {
    for (char& c : s)
        c = asciiUpper(c);
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    // Folding never changes a length, so strings of different sizes cannot match, and the loop may
    // index both with i.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace plat::text
