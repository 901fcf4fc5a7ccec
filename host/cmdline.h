#pragma once
// The HOOK thread and its command-line window: the mailbox through which
// every other thread hands command texts to the DDE conversation with the
// CAD, and the watcher that closes the companion when the CAD goes.

#include <cstdint>
#include <string_view>

// Starts the HOOK thread (once, from the launch timer when the CAD's window
// is ready). False when the thread cannot be started.
bool StartCommandLineThread();
// The HOOK thread's id (0 when it is not running) and a wait for its end,
// for the shutdown after the companion's message loop.
std::uint32_t commandLineThreadId();
// Posts quit to the HOOK thread, waits up to `ms` for its end; false when it did not end.
bool StopCommandLineThread(std::uint32_t ms);

// True while the command-line window has a DDE client.
bool CommandLineHasClient();
// Hands a text to the HOOK thread, which executes it on the CAD's DDE server
// before this returns. False when there is no window or client, or a piece
// was not accepted. Callers serialise (SendRawCommandText).
bool HandOverCommandText(std::string_view text);
