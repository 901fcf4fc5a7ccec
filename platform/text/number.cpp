/*
 * Reads and writes numbers without regard to the locale, accepting a decimal comma as well as a
 * point. The parsers of a whole text trim blanks, check the form and leave the conversion to
 * from_chars. Those for a leading number first find how far the number reaches, pass that piece to
 * the whole-text parsers and report its end through `used`. Failure is an empty optional, and
 * `used` is then left untouched.
 */
#include "platform/text/number.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace plat::text {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the grammar [+-] digits [(.|,) digits] [(e|E) [+-] digits] with at
// least one mantissa digit, and returns it with the comma made a point, for
// from_chars. Anything else (a second separator, hex, inf, nan) is refused
// here, before from_chars could accept it.
std::optional<std::string> normalised(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        // A plus is dropped because from_chars accepts only a minus in front of the mantissa.
        if (s[i] == '-')
            out += '-';
        ++i;
    }
    size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        out += s[i++];
        ++mantissaDigits;
    }
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        out += '.';
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            out += s[i++];
            ++mantissaDigits;
        }
    }
    // One digit on either side of the separator is enough: "5." and ",5" pass, a lone "." does
    // not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            out += s[i++];
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            out += s[i++];
            ++expDigits;
        }
        // Here "1e" is refused, whereas parseLeadingNumber reads the 1 and leaves the e.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return out;
}

// The leading number's scan: `start` where its sign or first digit stands,
// the result past the sign.
size_t pastBlanksAndSign(std::string_view s, size_t& start) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // Taken before the sign is skipped, so that the piece cut out later still contains it.
    start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    return i;
}

} // namespace

std::optional<double> parseNumber(std::string_view s, NumberRange range) {
    auto text = normalised(trimmed(s));
    if (!text)
        return std::nullopt;
    double v = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // result_out_of_range: an overflow (1e999) or an underflow; an underflow to
    // zero is a usable value, an overflow is not.
    if (ec == std::errc::result_out_of_range) {
        size_t e = text->find('e');
        // The sign after the e decides: 1e-999 becomes 0 and goes on to the range check, 1e999
        // gives no value. The character exists because normalised() insists on an exponent digit.
        if (e == std::string::npos || (*text)[e + 1] != '-')
            return std::nullopt;
        v = 0;
    } else if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    if (!std::isfinite(v) || v < range.min || v > range.max)
        return std::nullopt;
    return v;
}

std::optional<double> parseLeadingNumber(std::string_view s, size_t* used) {
    size_t start = 0;
    size_t i = pastBlanksAndSign(s, start);
    size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
        ++digits;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        // Looks ahead with j and moves i only if a digit stands on at least one side. For "12,5
        // mm" j stops at 4, so the number is 12.5 and `used` becomes 4.
        size_t j = i + 1, more = 0;
        for (; j < s.size() && isDigit(s[j]); ++j)
            ++more;
        if (digits || more) {
            i = j;
            digits += more;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        // The e belongs to the number only when digits follow: "3em" gives 3 with `used` 1.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    auto v = parseNumber(s.substr(start, i - start));
    // i counts from the beginning of s, so `used` includes the leading blanks and the sign.
    if (v && used)
        *used = i;
    return v;
}

// "3,4" gives 3 with `used` 1, which still fits the uncut text because only its tail was removed.
// Without a comma, find returns npos and substr keeps everything.
std::optional<double> parseLeadingPointNumber(std::string_view s, size_t* used) {
    // The grammar's only comma is the decimal one, so cutting the text there
    // leaves exactly the point form.
    return parseLeadingNumber(s.substr(0, s.find(',')), used);
}

std::optional<long long> parseLeadingInteger(std::string_view s, size_t* used, long long min, long long max) {
    size_t start = 0;
    size_t i = pastBlanksAndSign(s, start);
    const size_t digitsAt = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    // Digits are required after the sign. Scanning stops at the first other character, so "12.7"
    // gives 12 with `used` 2.
    if (i == digitsAt)
        return std::nullopt;
    auto v = parseInteger(s.substr(start, i - start), min, max);
    if (v && used)
        *used = i;
    return v;
}

double parseNumberOr(std::string_view s, double fallback, NumberRange range) {
    // The fallback also replaces a well-formed number outside the range, and is not itself checked
    // against it.
    return parseNumber(s, range).value_or(fallback);
}

std::optional<long long> parseInteger(std::string_view s, long long min, long long max) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // With the plus gone, "+-5" would otherwise be read as -5.
        if (!s.empty() && (s.front() == '+' || s.front() == '-'))
            return std::nullopt;
    }
    if (s.empty())
        return std::nullopt;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // The first test catches a value too large for long long, the second catches trailing text
    // such as the a in "12a".
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

std::string formatNumber(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // always with a point; 64 characters are ample for that.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc())
        return "0";
    return std::string(buf, ptr);
}

} // namespace plat::text
