#pragma once
// Texts with their placeholders filled by values, for numbered texts from a
// resource module: such a text is never used as a format, so a "%" in it or
// in a value (a path, a registry key, a user's name) stays as it is.

#include <initializer_list>
#include <string>

// The text with its placeholders replaced in turn by `values`; a value is
// never searched for a placeholder. Placeholders beyond the values stay;
// values beyond the placeholders are dropped.
std::string withArguments(const std::string& text, const char* placeholder,
                          std::initializer_list<std::string> values);
// The text with its first placeholder replaced by `value`.
std::string withArgument(const std::string& text, const char* placeholder, const std::string& value);
// For a message box: as withArgument, but a text without the placeholder (a
// resource module of another version) still shows the value, on a line of its own.
std::string withDetail(const std::string& text, const char* placeholder, const std::string& value);
