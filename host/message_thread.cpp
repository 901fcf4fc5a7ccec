/*
 * Starts threads that signal readiness through an event, and stops them by quit message, bounded
 * join and, on timeout, termination.
 */
#include "host/message_thread.h"

#include "platform/window/window.h"

std::unique_ptr<plat::Thread> startReadyThread(std::function<std::uint32_t(plat::Event& ready)> body) {
    // Shared: the thread may still be inside set() when the wait below ends.
    auto ready = std::make_shared<plat::Event>(true, false);
    auto thread = plat::Thread::start([ready, body = std::move(body)] { return body(*ready); });
    // Without a thread nothing would set the event, and this unbounded wait would never end.
    if (thread)
        plat::waitForSingleObject(*ready, plat::INFINITE);
    return thread;
}

bool stopMessageThread(std::unique_ptr<plat::Thread>& thread, std::uint32_t ms, std::uint32_t abandonedCode) {
    if (!thread)
        return true;
    plat::postThreadMessage(thread->id(), plat::WM_QUIT);
    bool ended = thread->join(ms);
    if (!ended)
        thread->terminate(abandonedCode);
    // Empties the caller's pointer, so a repeated stop returns true at once.
    thread.reset();
    return ended;
}
