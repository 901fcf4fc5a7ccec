#pragma once
// The answer every dialog of the module gives to window message 0x7101: a
// host asks with it whether a window is one of the module's dialogs.

#include "platform/window/window.h"

namespace zovov {

inline constexpr plat::UINT hostProbeMessage = 0x7101;

// The handler the module's dialogs route message 0x7101 to: 1.
plat::LRESULT onHostProbe(plat::WPARAM wParam, plat::LPARAM lParam);

} // namespace zovov
