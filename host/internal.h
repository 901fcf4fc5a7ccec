#pragma once
// Small helpers several files of host/ share (kept out of their anonymous
// namespaces so that a unity batch sees one definition).

#include "host/config.h"

#include <cstdint>
#include <exception>
#include <string>

namespace hostInternal {

inline bool endsInSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// The path without its trailing backslashes and slashes.
inline std::string trimSeparators(std::string s) {
    while (endsInSeparator(s))
        s.pop_back();
    return s;
}

// The CAD key's registry view; 0 (the default view) when the settings cannot be read.
inline std::uint32_t acadKeyView() {
    try {
        return ConfigAcadKeyAccess();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace hostInternal
