#pragma once
// The HOOK thread and its command-line window: the mailbox through which
// every other thread hands command texts to the DDE conversation with the
// CAD, and the watcher that closes the companion when the CAD goes.

#include "platform/window/window.h"

#include <atomic>
#include <cstdint>
#include <string_view>

inline constexpr const char* cmdLineClassName = "VORNEX 2D COMMAND RQ 1996";
inline constexpr const char* cmdLineTitle = "VORNEX COMMAND LINE";
// Numbered texts: the question whether to close the CAD as well.
inline constexpr unsigned IDS_CLOSE_CAD_TOO = 116;

// The command-line window (0 before its creation and after WM_NCDESTROY).
extern std::atomic<plat::HWND> cmdLineWindow;
// The text a sender hands over with WM_USER (set and cleared around the send).
extern const char* pendingCommandText;

// Starts the HOOK thread (once, from the launch timer when the CAD's window
// is ready) and returns once it has made its window and DDE client, or
// failed to. False when the class cannot be registered or the thread started.
bool StartCommandLineThread();
// The HOOK thread's id (0 when it is not running).
std::uint32_t commandLineThreadId();
// Posts quit to the HOOK thread, waits up to `ms` for its end, abandons it
// when it did not end; false then.
bool StopCommandLineThread(std::uint32_t ms);

// True while the command-line window has a DDE client.
bool CommandLineHasClient();
// Hands a text to the HOOK thread, which executes it on the CAD's DDE server
// before this returns. False when there is no window or client, or a piece
// was not accepted. Callers serialise (SendRawCommandText).
bool HandOverCommandText(std::string_view text);

// The DDE service of the CAD (configuration key AcadDDE).
std::string GetAcadDdeService();

// Timer 4 of the command-line window: every second, whether the CAD's main window is gone.
inline constexpr plat::UINT_PTR cadWatchTimerId = 4;

// Timer 2 of the main window: closes it.
void CloseMainTimerProc(plat::HWND window, plat::UINT message, plat::UINT_PTR id, std::uint32_t time);
inline constexpr plat::UINT_PTR closeMainTimerId = 2;

// The 44-byte window placement kept in VORNEXLT.DAT, section "COMMNDLINE".
struct WindowPlacement44 {
    std::uint32_t length = 44, flags = 0, showCmd = 1;
    std::int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(WindowPlacement44) == 44);
// A saved normal rectangle wholly outside the virtual screen (left, top, width, height).
bool PlacementOffScreen(const WindowPlacement44& p, int left, int top, int width, int height);
