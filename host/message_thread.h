#pragma once
// Start and stop of the companion's own message-loop threads (the HOOK
// thread's command-line window, the WATCH poller). A start returns only once
// the thread has made what others reach it by (its window, its client) or
// failed to: a caller that acts on the start's return, or a request that
// comes right after it, must find them. A stop posts the quit message and
// abandons a thread that does not end in time.

#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"

#include <cstdint>
#include <functional>
#include <memory>

// Starts `body` on a thread of its own and waits until it sets `ready` (it
// must, on every way, before its message loop or its end). Null when the
// thread could not be started.
std::unique_ptr<plat::Thread> startReadyThread(std::function<std::uint32_t(plat::Event& ready)> body);

// Posts quit to the thread, waits up to `ms` for its end and abandons it with
// `abandonedCode` when it has not ended; the thread is released either way
// (null stays null: true). True when it ended.
bool stopMessageThread(std::unique_ptr<plat::Thread>& thread, std::uint32_t ms, std::uint32_t abandonedCode);
