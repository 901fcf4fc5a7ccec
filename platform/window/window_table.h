#pragma once
#pragma GCC visibility push(default)
// The table of top-level windows shared by the processes of one runtime root:
// one small file per window in <runtime root>/windows, named by the handle,
// replaced whole (temporary file and rename) when the window changes, so a
// reader never sees half an entry. An entry names its process with the
// process's start time; entries of processes that are gone (or whose id was
// reused) are ignored and removed by the readers.

#include "platform/window/window.h"

#include <optional>
#include <vector>

namespace plat::wintable {

bool publish(const WindowInfo& info);
void remove(HWND h);
// A live entry.
std::optional<WindowInfo> find(HWND h);
// Every live entry, in handle order.
std::vector<WindowInfo> list();
// The start time of a process (clock ticks since boot), 0 when it is gone.
unsigned long long processStartTime(std::uint32_t pid);

} // namespace plat::wintable

#pragma GCC visibility pop
