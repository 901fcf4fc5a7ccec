#pragma once
// Whether the CAD's layer command takes `name` as itself: no blank, and no
// wildcard or list character it would read as a pattern or a second name.

#include <string_view>

inline bool layerCommandTakes(std::string_view name) {
    return name.find_first_of(" \t\r\n*?#@.~[],`;") == std::string_view::npos;
}
