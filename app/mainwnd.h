#pragma once
// The companion's main window: a 640 x 480 popup that shows the splash while
// the CAD starts and stays hidden afterwards; the receiver of the commands
// that the WATCH poller posts (message 1025); its destruction writes the
// CAD's profile name back, clears what the start-up wrote and posts quit.

#include "host/process_state.h"
#include "platform/window/window.h"

#include <cstdint>
#include <string>
#include <string_view>

// Window class and title of the main window.
inline constexpr const char* mainWindowClassName = "VORNEX 2D RQ 1998";
inline constexpr const char* mainWindowTitle = "VORNEX 2D";
inline constexpr int mainClientWidth = 640;
inline constexpr int mainClientHeight = 480;
// Numbered text shown when a close is refused while a command runs.
inline constexpr unsigned IDS_CLOSE_WHILE_BUSY = 125;

// theMainWindow, hostBusy and the command message WM_VX_IDCMD are process
// state (host/process_state.h).

// The main window procedure.
plat::LRESULT MainWndProc(plat::HWND window, unsigned message, plat::WPARAM wParam, plat::LPARAM lParam);
// The command message's handler: the pair (32-bit values) goes to
// `dispatch`, the dispatcher (dispatchIdCmd; a parameter so tests see the
// pair); a pair it refuses is logged and, for a menu command, the menu
// queue is told that its command ended.
using IdCmdDispatchFn = bool (*)(std::uint32_t idcmd, std::uint32_t cmdn);
void OnCommandMessage(plat::WPARAM wParam, plat::LPARAM lParam, IdCmdDispatchFn dispatch);
// The WM_DESTROY handler: works on whatever the start-up got to set up.
void win_destroy(plat::HWND window);
// The WM_PAINT handler: the splash bitmap at the top-left corner.
void PaintSplash(plat::HWND window);

// Registers the main window class; false when that fails.
bool RegisterMainWindowClass(void* instance);
// Creates the main window centred on the screen; its WM_CREATE runs the start-up
// of the CAD. Null when the creation failed.
plat::HWND CreateMainWindow(void* instance);

namespace mainwnd_detail {
// The CAD profile name written back at the end: a name beginning with "VORNEX" (any case) becomes empty.
std::string profileNameToRestore(std::string_view name);
} // namespace mainwnd_detail
