#include "host/process_guard.h"

#include "host/errors.h"
#include "host/eventlog.h"
#include "platform/window/window.h"

#include <array>

vxProcessGuardThread* theProcessGuard = nullptr;

namespace {
constexpr std::uint32_t kStopGraceMs = 500;
}

vxProcessGuardThread::vxProcessGuardThread(plat::Waitable* process, plat::ThreadId notifyThread)
    : process_(process), notifyThread_(notifyThread) {
    stopEvent_ = std::make_shared<plat::Event>(true, false);
    if (!stopEvent_->valid()) {
        stopEvent_.reset();
        ReportAssertion(__FILE__, __LINE__, __TIME__, "vxProcessGuardThread::vxProcessGuardThread");
    }
    thread_ = plat::Thread::start([this] { return threadEntry(this); });
    if (thread_)
        threadId_ = thread_->id();
    else
        ReportAssertion(__FILE__, __LINE__, __TIME__, "vxProcessGuardThread::vxProcessGuardThread");
}

std::uint32_t vxProcessGuardThread::threadEntry(vxProcessGuardThread* self) {
    return self->run();
}

std::uint32_t vxProcessGuardThread::run() {
    // Everything the wait needs is copied first: a thread abandoned by the
    // destructor must not read the guard after it is gone.
    std::shared_ptr<plat::Event> stopEvent = stopEvent_;
    plat::Waitable* process = process_;
    const plat::ThreadId notify = notifyThread_;
    // Without a stop event the guard still watches the process; it is then
    // only ended by the grace period of the destructor.
    if (!stopEvent)
        stopEvent = std::make_shared<plat::Event>(true, false);
    std::uint32_t r = plat::WAIT_FAILED;
    if (process) {
        std::array<plat::Waitable*, 2> objects{stopEvent.get(), process};
        r = plat::waitForMultipleObjects(objects, false, plat::INFINITE);
    }
    if (r == plat::WAIT_OBJECT_0)
        return 0;
    if (r != plat::WAIT_OBJECT_0 + 1)
        ReportAssertion(__FILE__, __LINE__, __TIME__, "vxProcessGuardThread::run");
    plat::postThreadMessage(notify, plat::WM_QUIT, 0, 0);
    return 0;
}

vxProcessGuardThread::~vxProcessGuardThread() {
    LogEvent(theEventLog, 4, 3, 6, logText, "%0 (%1) - %2 - begin thread shutdown \"PROCESS_GUARD\"", logText,
             __FILE__, logInt, __LINE__, logText, "vxProcessGuardThread::~vxProcessGuardThread", logEnd);
    if (thread_) {
        if (stopEvent_)
            stopEvent_->set();
        if (!thread_->join(kStopGraceMs)) {
            thread_->terminate(0xFFFFFFFFu);
            LogEvent(theEventLog, 2, 3, 9, logText, "thread terminated \"PROCESS_GUARD\"", logEnd);
        }
    }
    thread_.reset();
    stopEvent_.reset();
    threadId_ = 0;
}

void createProcessGuard(plat::Waitable* acadProcess, plat::ThreadId mainThread) {
    deleteProcessGuard();
    theProcessGuard = new vxProcessGuardThread(acadProcess, mainThread);
}

void deleteProcessGuard() {
    delete theProcessGuard;
    theProcessGuard = nullptr;
}
