#include "dispatch/watch.h"

#include "dispatch/dispatcher.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/eventlog.h"
#include "host/message_thread.h"
#include "host/pick_state.h"
#include "host/process_state.h"
#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char* kWatchClass = "VORNEX WATCH RQ 1996";
constexpr const char* kWatchTitle = "VORNEX WATCH";
constexpr plat::UINT_PTR kPollTimer = 1;
constexpr std::uint32_t kPollMs = 200;
constexpr std::uint32_t kExTransparent = 0x20;

std::atomic<plat::HWND> watchWindow{0};
std::unique_ptr<plat::Thread> watchThread;
StatusDispatchFn statusDispatch = dispatchIdCmd;
void (*startPause)() = nullptr;

plat::LRESULT watchWndProc(plat::HWND w, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
    switch (msg) {
    case plat::WM_CREATE:
        plat::setTimer(w, kPollTimer, kPollMs);
        return 0;
    case plat::WM_TIMER:
        pollIdCmd();
        return 0;
    case plat::WM_DESTROY:
        LogEvent(theEventLog, 4, 3, 6, logText, "%0 (%1) - shutdown started", logText, "Watch", logInt,
                 __LINE__, logEnd);
        plat::postQuitMessage(0);
        return 0;
    case plat::WM_NCDESTROY:
        plat::killTimer(w, kPollTimer);
        watchWindow = 0;
        return 0;
    default:
        return plat::defWindowProc(w, msg, wp, lp);
    }
}

std::uint32_t watchThreadMain(plat::Event& started) {
    // A number left over from an earlier run is not a command of this one.
    WriteAcadEnvStr("IDCMD", "0");
    if (startPause)
        startPause();
    plat::WNDCLASS cls;
    cls.className = kWatchClass;
    cls.proc = watchWndProc;
    if (!plat::registerClass(cls)) {
        started.set();
        return 0;
    }
    watchWindow = plat::createWindowEx(kExTransparent, kWatchClass, kWatchTitle, 0, 0, 0, 0, 0, 0);
    // Only with the window there: a close asked by anyone who saw the start
    // return must reach it, or the thread would go on taking numbers.
    started.set();
    plat::MSG msg;
    while (plat::getMessage(msg) > 0) {
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }
    return 0;
}

} // namespace

void setStatusDispatch(StatusDispatchFn fn) {
    statusDispatch = fn;
}

void setWatchStartPause(void (*pause)()) {
    startPause = pause;
}

void pollIdCmd() {
    if (!pendingToolbarText.empty() && cmdLineWindow.load()) {
        std::string text = std::move(pendingToolbarText);
        pendingToolbarText.clear();
        alt_send(text.c_str());
    }
    // Read and reset in one: a pick stored between the two is not wiped.
    auto id = static_cast<std::uint32_t>(TakeAcadEnvInt("IDCMD"));
    auto cmdn = static_cast<std::uint32_t>(GetAcadEnvInt("CMDN"));
    if (id == 0)
        return;
    if (id >= 3000 && id <= 4000) {
        if (!pickInProgress && statusDispatch)
            statusDispatch(id, cmdn);
        return;
    }
    plat::postMessage(theMainWindow, WM_VX_IDCMD, plat::WPARAM(id), plat::LPARAM(cmdn));
}

bool startWatchThread() {
    if (watchThread)
        return false;
    // Returns once the thread has reset IDCMD, so before the links that follow
    // are up: a reset landing later would wipe a pick the user made once linked.
    // Its window exists by then too.
    watchThread = startReadyThread(watchThreadMain);
    return watchThread != nullptr;
}

void closeWatchWindow() {
    if (plat::HWND w = watchWindow.load())
        plat::sendMessage(w, plat::WM_SYSCOMMAND, plat::SC_CLOSE);
}

bool watchThreadRunning() {
    return watchThread != nullptr;
}

bool stopWatchThread(std::uint32_t ms) {
    if (!watchThread)
        return true;
    bool ended = stopMessageThread(watchThread, ms, 0);
    if (ended)
        plat::unregisterClass(kWatchClass); // a later start registers it anew
    return ended;
}
