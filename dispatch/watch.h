#pragma once
// The WATCH poller: a thread of its own that reads IDCMD and CMDN every
// 200 ms, consumes a non-zero IDCMD by writing "0" back, runs status numbers
// (3000 to 4000) itself unless a pick is in progress, and posts every other
// number to the main window (message WM_VX_IDCMD), whose procedure runs the
// dispatcher on the main thread. It also sends, once, the toolbar text that
// the start-up left for it.

#include <cstdint>

// Starts the thread and returns once it has discarded a number left in
// IDCMD and made its window; false when it could not be created. A pick
// stored after this returns is the thread's, and closeWatchWindow reaches it.
bool startWatchThread();
// One tick (the thread's timer runs it; tests call it directly).
void pollIdCmd();
// The thread's window (closed by the main window's destruction) and its end.
void closeWatchWindow();
bool watchThreadRunning();
// Posts quit, waits up to `ms` and abandons the thread when it has not ended; false then.
bool stopWatchThread(std::uint32_t ms);

// What status numbers run on the poller's thread (the dispatcher; tests put their own).
using StatusDispatchFn = bool (*)(std::uint32_t idcmd, std::uint32_t cmdn);
void setStatusDispatch(StatusDispatchFn fn);
// Runs on the thread between its reset of IDCMD and its window's creation (tests hold it there).
void setWatchStartPause(void (*pause)());
