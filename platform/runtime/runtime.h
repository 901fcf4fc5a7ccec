#pragma once
#pragma GCC visibility push(default)
// The runtime root: everything a run touches (registry, profile and common
// data folders, program folder, work folder, window table, named objects,
// message-box record) lives below one folder, chosen by the environment
// variable VORNEX_ROOT, so that runs and tests are isolated from each other.
//
// The root decides which program the companion starts (through the registry
// below it), so it is used only when it is safe: a real folder (not a link),
// owned by this user and closed to everybody else. A root that fails this
// check ends the process with a message on standard error saying why, the
// /tmp fallback as well (another user may have made it first).

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// The runtime root. VORNEX_ROOT when set (created when missing), else
// $XDG_RUNTIME_DIR/vornex or /tmp/vornex-<uid> (TMPDIR instead of /tmp when
// set). Separators at the end of VORNEX_ROOT are dropped. Read on every call
// so a test can switch roots.
std::filesystem::path runtimeRoot();

// A folder below the runtime root, created (mode 0700) when missing.
std::filesystem::path runtimeDir(const std::filesystem::path& relative);

// Creates every missing folder of `folder` with mode 0700 (existing ones are
// left as they are); false (errno set) when one cannot be made.
bool createPrivateDirectories(const std::filesystem::path& folder);

// Why an existing folder may not serve as a runtime root (a link, not a
// folder, another user's, open to group or others), or nullopt when it may.
std::optional<std::string> unsafeRootReason(const std::filesystem::path& folder);

// Exit status of a process that refused an unsafe runtime root.
inline constexpr int exitUnsafeRuntimeRoot = 78;

} // namespace plat

#pragma GCC visibility pop
