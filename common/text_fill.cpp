/*
 * Fills placeholders by plain text search; withArguments does the work and the other two functions
 * call it with a single value.
 */
#include "common/text_fill.h"

#include <cstring>

std::string withArguments(const std::string& text, const char* placeholder,
                          std::initializer_list<std::string> values) {
    std::string out;
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find(placeholder, from);
        if (at == std::string::npos)
            break;
        out += text.substr(from, at - from) + value;
        // The position counts in text, not in out: "od %s do %s" with the one value "A" leaves it
        // at 5, so " do %s" follows as the rest.
        from = at + std::strlen(placeholder);
    }
    return out + text.substr(from);
}

std::string withArgument(const std::string& text, const char* placeholder, const std::string& value) {
    return withArguments(text, placeholder, {value});
}

std::string withDetail(const std::string& text, const char* placeholder, const std::string& value) {
    if (text.find(placeholder) == std::string::npos)
        return text + "\n" + value;
    return withArgument(text, placeholder, value);
}
