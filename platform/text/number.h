#pragma once
#pragma GCC visibility push(default)
// The one reader of numbers that users and files give us: a decimal number
// with a point or a Czech decimal comma, an optional sign and decimal
// exponent, blanks around it allowed. "nan", "inf", hex floats, a value that
// overflows a double, trailing garbage and an empty field are refused, so
// nothing non-finite reaches a drawing, a settings file or a computation.
// Always the C locale's digits, whatever the process locale.
//
// Callers turn a refusal into their own default or message; the reader never
// guesses a value.

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace plat::text {

// The closed range a value must lie in; the default admits every finite value.
struct NumberRange {
    double min = -std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::max();
};

// The value of `s`, or nothing when it is not a finite number inside `range`.
std::optional<double> parseNumber(std::string_view s, NumberRange range = {});

// As parseNumber, with `fallback` for a refused field (files whose Part names a
// default for a missing or damaged value).
double parseNumberOr(std::string_view s, double fallback, NumberRange range = {});

// The number at the start of `s` ("12 mm" gives 12, "2,5 m" 2.5), by the same
// grammar and refusals; `used`, when given, is where it stopped (set only on
// success). Settings stores and dimension texts read their values this way.
std::optional<double> parseLeadingNumber(std::string_view s, size_t* used = nullptr);

// As parseLeadingNumber with a point only, for texts where a comma separates
// values (pattern and line type lists, "110,50" size paths): the number ends
// before a comma.
std::optional<double> parseLeadingPointNumber(std::string_view s, size_t* used = nullptr);

// The whole number at the start of `s` ("12 mm" gives 12, "AC1015"'s "1015"
// after its prefix), blanks before it allowed, no fraction; nothing when there
// is no digit or the value leaves [min, max]. `used` as above.
std::optional<long long> parseLeadingInteger(std::string_view s, size_t* used = nullptr,
                                             long long min = std::numeric_limits<long long>::min(),
                                             long long max = std::numeric_limits<long long>::max());

// A whole decimal number (sign allowed, no fraction, no exponent) inside
// [min, max], or nothing.
std::optional<long long> parseInteger(std::string_view s,
                                      long long min = std::numeric_limits<long long>::min(),
                                      long long max = std::numeric_limits<long long>::max());

// `v` for a file or a drawing: the shortest text that reads back as the same
// double (C locale, point), so a value written and read again is unchanged.
std::string formatNumber(double v);

} // namespace plat::text

#pragma GCC visibility pop
