/*
 * Edits paths and short texts in place inside the caller's char buffers, and returns texts
 * shortened to a size or read from the CAD's environment as strings.
 */
#include "dispatch/path_text.h"

#include "host/acad_env.h"

#include <cstring>

char* cutAtLastSlash(char* text) {
    if (!text)
        return nullptr;
    char* p = std::strrchr(text, '\\');
    if (!p)
        p = std::strrchr(text, '/');
    if (p)
        *p = '\0';
    return p;
}

bool appendBackslash(char* text, std::size_t size) {
    if (!text)
        return false;
    std::size_t n = strnlen(text, size);
    if (n == size)
        return false; // not terminated inside the buffer
    if (n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/'))
        return true;
    // Needs room for the backslash and the zero: with size 5, "abc" gives 3 + 2 = 5 and fits,
    // "abcd" gives 6 and is refused.
    if (n + 2 > size)
        return false;
    text[n] = '\\';
    text[n + 1] = '\0';
    return true;
}

int trimBlanks(char* text) {
    if (!text)
        return -1;
    char* begin = text;
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    std::size_t n = std::strlen(begin);
    while (n > 0 && (begin[n - 1] == ' ' || begin[n - 1] == '\t'))
        --n;
    // Source and target overlap when leading blanks are dropped, hence memmove; the zero is not
    // moved with them and follows separately.
    std::memmove(text, begin, n);
    text[n] = '\0';
    return n == 0 ? -1 : static_cast<int>(n);
}

std::string cutToBuffer(std::string s, std::size_t size) {
    if (s.size() > size - 1)
        s.resize(size - 1);
    return s;
}

std::string acadEnvText(const char* name) {
    char buffer[acadEnvBufferSize] = {};
    GetAcadEnvStr(name, buffer);
    return buffer;
}
