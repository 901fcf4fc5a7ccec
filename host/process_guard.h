#pragma once
// The process guard: a thread that waits for the CAD's process and ends the
// companion's message loop (quit posted to the main thread) when it ends.

#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"

#include <cstdint>
#include <memory>

class vxProcessGuardThread {
  public:
    // Watches `process` (not owned: it must outlive the guard) and posts quit
    // to `notifyThread` when it ends. Starts the thread at once.
    vxProcessGuardThread(plat::Waitable* process, plat::ThreadId notifyThread);
    // Stops the thread (stop event, 500 ms grace, then it is abandoned and that is logged).
    ~vxProcessGuardThread();
    vxProcessGuardThread(const vxProcessGuardThread&) = delete;
    vxProcessGuardThread& operator=(const vxProcessGuardThread&) = delete;

    static std::uint32_t threadEntry(vxProcessGuardThread* self);
    // The thread body: 0.
    std::uint32_t run();

    plat::ThreadId threadId() const { return threadId_; }
    bool running() const { return thread_ && !thread_->exitCode(); }

  private:
    std::unique_ptr<plat::Thread> thread_;
    plat::ThreadId threadId_ = 0;
    std::shared_ptr<plat::Event> stopEvent_; // shared with the thread, which may outlive an abandon
    plat::Waitable* process_;
    plat::ThreadId notifyThread_;
};

// The process's guard: created by the launch timer when the CAD is ready,
// deleted after the message loop (null outside).
extern vxProcessGuardThread* theProcessGuard;

// Creates theProcessGuard for the CAD's process, notifying `mainThread`
// (replaces and deletes an earlier one).
void createProcessGuard(plat::Waitable* acadProcess, plat::ThreadId mainThread);
// Deletes theProcessGuard (nothing when there is none).
void deleteProcessGuard();
