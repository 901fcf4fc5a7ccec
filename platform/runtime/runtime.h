#pragma once
#pragma GCC visibility push(default)
// The runtime root: everything a run touches (registry, profile and common
// data folders, program folder, work folder, window table, named objects,
// message-box record) lives below one folder, chosen by the environment
// variable VORNEX_ROOT, so that runs and tests are isolated from each other.

#include <filesystem>

namespace plat {

// The runtime root. VORNEX_ROOT when set (created when missing), else
// $XDG_RUNTIME_DIR/vornex or /tmp/vornex-<uid>. Read on every call so a test
// can switch roots.
std::filesystem::path runtimeRoot();

// A folder below the runtime root, created (mode 0700) when missing.
std::filesystem::path runtimeDir(const std::filesystem::path& relative);

} // namespace plat

#pragma GCC visibility pop
