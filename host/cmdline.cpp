// The HOOK thread: the command-line window, its DDE client and the watch on the CAD.
#include "host/cmdline.h"

#include "host/config.h"
#include "host/ddeclient.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/message_thread.h"
#include "host/process_state.h"
#include "host/screen_metrics.h"
#include "platform/dialog/controls.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

std::atomic<plat::HWND> cmdLineWindow{0};
const char* pendingCommandText = nullptr;

namespace {

constexpr std::uint32_t cadWatchMs = 1000;
constexpr plat::UINT_PTR mirrorTimer = 0x1010;
constexpr std::uint32_t mirrorMs = 50;
constexpr plat::UINT msgShow = plat::WM_USER + 1; // 1025: show with wParam as show command

std::unique_ptr<plat::Thread> hookThread;
std::atomic<std::uint32_t> hookThreadId{0};
int visibleFlag = 1;
int dispatchFlag = 1;
int mirrorState = 0; // 0 none, 1 minimised with the CAD, 2 was minimised already

// Captured by the last connect for the DDE callback.
std::mutex captureMutex;
plat::HWND capturedMainWindow = 0;

std::string placementFile() {
    return profilePath + "\\DAT\\VORNEXLT.DAT";
}

ini_config* cmdlineConfig() {
    try {
        return ensureConfig();
    } catch (...) {
        return nullptr;
    }
}

void logCmdlineText(std::uint32_t sev, std::uint32_t cat, std::uint32_t code, const char* text) {
    LogEvent(theEventLog, sev, cat, code, ::logText, text, logEnd);
}

// The CAD went away: restore the main window, hide ours and close the main window soon.
void closeMainSoon(plat::HWND main, std::uint32_t delayMs) {
    if (!main)
        return;
    plat::postMessage(main, plat::WM_SYSCOMMAND, plat::SC_RESTORE);
    if (cmdLineWindow)
        plat::showWindow(cmdLineWindow, plat::SW_HIDE);
    plat::setTimer(main, closeMainTimerId, delayMs, CloseMainTimerProc);
}

// The DDE disconnect notification (on the DDE layer's watcher thread).
void onDdeServerLost() {
    plat::HWND main;
    {
        std::lock_guard l(captureMutex);
        main = capturedMainWindow;
        if (!main || !theDdeCommandClient)
            return;
        plat::HWND cad = acadProcess.window;
        if (plat::isWindow(cad) || plat::isWindowVisible(cad))
            return;
        capturedMainWindow = 0;
    }
    plat::setWindowLongPtr(main, plat::GWL_STYLE, plat::WS_CAPTION);
    closeMainSoon(main, 1000);
    if (ddeCommandClient* client = theDdeCommandClient)
        client->clearConnected();
}

void applyDefaultPlacement(plat::HWND w) {
    // Courier 15: 8 pixels average width, 15 high, no external leading.
    const int charWidth = 8, charHeight = 15, leading = 0;
    int width = 0, height = 0;
    WindowSizeForClient(50 * charWidth, 4 * charHeight + 5 * leading, 9, width, height);
    plat::moveWindow(w, ScreenWidth() - width - 18, ScreenHeight() - height - 3, width, height);
}

bool LoadCommandLinePlacement(plat::HWND w, int& visible) {
    const std::string file = placementFile();
    WindowPlacement44 p;
    std::int32_t vis = 1;
    bool haveVis =
        plat::ini::getStruct(file, "COMMNDLINE", "VISIBILITY", std::as_writable_bytes(std::span(&vis, 1)));
    if (!plat::ini::getStruct(file, "COMMNDLINE", "COMMNDLINEPLACEMENT",
                              std::as_writable_bytes(std::span(&p, 1)))) {
        visible = haveVis ? vis : 1;
        return false;
    }
    LogEvent(theEventLog, 4, 3, 1, ::logText, "LOAD PLACEMENT: %0", logBytes, 44, &p, logEnd);
    visible = haveVis ? vis : 1;
    plat::moveWindow(w, p.left, p.top, p.right - p.left, p.bottom - p.top);
    plat::showWindow(w, plat::SW_SHOW);
    const int left = 0, top = 0, width = ScreenWidth(), height = ScreenHeight();
    LogEvent(theEventLog, 4, 3, 10, ::logText, "VSCREEN %0x%1 %2x%3", logInt, left, logInt, top, logInt,
             left + width, logInt, top + height, logEnd);
    if (PlacementOffScreen(p, left, top, width, height)) {
        logCmdlineText(4, 3, 1, "PLACEMENT: RESET");
        return false;
    }
    plat::postMessage(w, msgShow, visible ? plat::SW_SHOW : plat::SW_HIDE);
    return true;
}

void SaveCommandLinePlacement(plat::HWND w) {
    WindowPlacement44 p;
    plat::RECT r;
    plat::getWindowRect(w, r);
    p.showCmd = plat::isIconic(w) ? plat::SW_SHOWMINIMIZED : plat::SW_SHOWNORMAL;
    p.left = r.left;
    p.top = r.top;
    p.right = r.right;
    p.bottom = r.bottom;
    const std::string file = placementFile();
    std::int32_t vis = visibleFlag;
    plat::ini::writeStruct(file, "COMMNDLINE", "COMMNDLINEPLACEMENT", std::as_bytes(std::span(&p, 1)));
    plat::ini::writeStruct(file, "COMMNDLINE", "VISIBILITY", std::as_bytes(std::span(&vis, 1)));
    LogEvent(theEventLog, 4, 3, 1, ::logText, "SAVE PLACEMENT: %0", logBytes, 44, &p, logEnd);
}

bool CommandLineCreate(plat::HWND w) {
    plat::setTimer(w, mirrorTimer, mirrorMs);
    // Placement: the saved one when the settings file has the section.
    if (!plat::ini::sectionLines(placementFile(), "COMMNDLINE").empty()) {
        int visible = 1;
        if (!LoadCommandLinePlacement(w, visible)) {
            applyDefaultPlacement(w);
            plat::postMessage(w, msgShow, visible ? plat::SW_SHOW : plat::SW_HIDE);
        }
    } else {
        applyDefaultPlacement(w);
    }
    // The DDE conversation with the CAD we started.
    delete theDdeCommandClient.exchange(nullptr);
    auto* client = new ddeCommandClient();
    if (ini_config* c = cmdlineConfig())
        ddeCommandClient::ddeHack = c->getDdeHack();
    if (client->initialize() != 0) {
        delete client;
        return false;
    }
    {
        std::lock_guard l(captureMutex);
        capturedMainWindow = launchMainWindow();
    }
    client->onServerLost(onDdeServerLost);
    if (client->connect(GetAcadDdeService(), pid_t(acadProcess.processId)) != 1) {
        delete client;
        return false;
    }
    // Senders test only for the client: the window they hand texts to is known first.
    cmdLineWindow = w;
    theDdeCommandClient = client;
    // The user goes on typing in the CAD.
    plat::setFocus(acadProcess.window);
    return true;
}

void CommandLineDestroy(plat::HWND w) {
    SaveCommandLinePlacement(w);
    if (ddeCommandClient* client = theDdeCommandClient; client && client->isConnected()) {
        std::string text = LoadResCString(IDS_CLOSE_CAD_TOO);
        std::string caption = QueryAppTitle();
        int answer =
            plat::messageBox(w, text.c_str(), caption.c_str(), plat::MB_YESNO | plat::MB_ICONQUESTION);
        if (answer == plat::IDYES)
            plat::postMessage(acadProcess.window, plat::WM_SYSCOMMAND, plat::SC_CLOSE);
    }
    {
        std::lock_guard l(captureMutex);
        capturedMainWindow = 0;
    }
    delete theDdeCommandClient.exchange(nullptr);
    plat::killTimer(w, mirrorTimer);
    LogEvent(theEventLog, 4, 3, 6, ::logText, "%0 (%1) - shutdown started", ::logText, "HOOK", logInt,
             __LINE__, logEnd);
    plat::postQuitMessage(0);
}

// Mirrors the CAD window's minimised state (timer 0x1010).
void mirrorMinimised(plat::HWND w) {
    plat::HWND cad = acadProcess.window;
    if (plat::isIconic(cad)) {
        if (plat::isWindowVisible(w) && mirrorState == 0) {
            if (plat::isIconic(w)) {
                mirrorState = 2;
            } else {
                plat::showWindow(w, plat::SW_MINIMIZE);
                mirrorState = 1;
            }
        }
    } else {
        // Restored without taking the focus (the headless layer has no activation: SW_SHOWNORMAL),
        // which stays with the CAD.
        if (plat::isIconic(w) && mirrorState == 1 && plat::isWindowVisible(w)) {
            plat::showWindow(w, plat::SW_SHOWNORMAL);
            plat::setFocus(cad);
        }
        mirrorState = 0;
    }
}

plat::LRESULT CommandLineWndProc(plat::HWND w, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
    switch (msg) {
    case plat::WM_CREATE:
        return CommandLineCreate(w) ? 0 : -1;
    case plat::WM_DESTROY:
        CommandLineDestroy(w);
        return 0;
    case plat::WM_SIZE:
    case plat::WM_PAINT:
        // Headless: the prompt history is painted by nobody.
        return 0;
    case plat::WM_NCDESTROY:
        cmdLineWindow = 0;
        dispatchFlag = 0;
        return 0;
    case plat::WM_TIMER:
        if (wp == mirrorTimer)
            mirrorMinimised(w);
        return 0;
    case plat::WM_USER:
        if (ddeCommandClient* client = theDdeCommandClient; client && pendingCommandText)
            return client->send(pendingCommandText) ? 1 : 0;
        return 0;
    case msgShow:
        plat::showWindow(w, int(wp));
        visibleFlag = wp != 0;
        return 0;
    default:
        return plat::defWindowProc(w, msg, wp, lp);
    }
}

// Timer 4: the CAD's main window is gone.
void checkCad() {
    static plat::HWND reported = 0;
    plat::HWND cad = acadProcess.window;
    if (!cad || cad == reported || plat::isWindow(cad))
        return;
    reported = cad; // the main window is closed once
    closeMainSoon(launchMainWindow(), 10);
    if (ddeCommandClient* client = theDdeCommandClient)
        client->clearConnected();
}

std::uint32_t CommandLineThread(plat::Event& created) {
    hookThreadId = plat::currentThreadId();
    dispatchFlag = 1;
    plat::HWND w =
        plat::createWindowEx(plat::WS_EX_TOPMOST, cmdLineClassName, cmdLineTitle,
                             plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_THICKFRAME | plat::WS_MINIMIZEBOX,
                             ScreenWidth() - 178, 36, 160, 80, 0);
    if (!w) {
        hookThreadId = 0;
        created.set();
        return 0;
    }
    cmdLineWindow = w;
    plat::setTimer(w, cadWatchTimerId, cadWatchMs);
    created.set();
    plat::MSG m;
    while (cmdLineWindow) {
        if (plat::getMessage(m) == 0)
            break;
        if (!dispatchFlag)
            continue;
        if (m.message == plat::WM_TIMER && m.hwnd == w && m.wParam == cadWatchTimerId) {
            checkCad();
            continue;
        }
        plat::translateMessage(m);
        plat::dispatchMessage(m);
    }
    // Quit before the window's end (the shutdown after the main loop): the
    // conversation ends quietly with the thread; the window is left as it is.
    if (cmdLineWindow) {
        plat::killTimer(w, cadWatchTimerId);
        plat::killTimer(w, mirrorTimer);
        {
            std::lock_guard l(captureMutex);
            capturedMainWindow = 0;
        }
        ddeCommandClient* client = theDdeCommandClient;
        theDdeCommandClient = nullptr;
        delete client;
    }
    cmdLineWindow = 0;
    hookThreadId = 0;
    return 0;
}

} // namespace

bool PlacementOffScreen(const WindowPlacement44& p, int left, int top, int width, int height) {
    return p.left > left + width || p.bottom < top || p.right < left || p.top > top + height;
}

std::string GetAcadDdeService() {
    ini_config* c = cmdlineConfig();
    return c ? c->getAcadDde() : std::string();
}

bool StartCommandLineThread() {
    plat::WNDCLASS cls;
    cls.className = cmdLineClassName;
    cls.style = plat::CS_NOCLOSE;
    cls.proc = CommandLineWndProc;
    if (!plat::registerClass(cls))
        return false;
    // Returns once the window and its DDE client are made (or failed), so
    // before the links that follow are up: the CAD's user may pick a command
    // as soon as it sees the host link, and its text must find the client.
    hookThread = startReadyThread(CommandLineThread);
    return hookThread != nullptr;
}

std::uint32_t commandLineThreadId() {
    return hookThread ? hookThread->id() : 0;
}

bool StopCommandLineThread(std::uint32_t ms) {
    return stopMessageThread(hookThread, ms, std::uint32_t(-1));
}

bool CommandLineHasClient() {
    return theDdeCommandClient != nullptr;
}

bool HandOverCommandText(std::string_view text) {
    plat::HWND w = cmdLineWindow;
    if (!w || !theDdeCommandClient)
        return false;
    std::string copy(text);
    pendingCommandText = copy.c_str();
    plat::LRESULT r = plat::sendMessage(w, plat::WM_USER);
    pendingCommandText = nullptr;
    return r != 0;
}

void CloseMainTimerProc(plat::HWND window, plat::UINT, plat::UINT_PTR, std::uint32_t) {
    plat::killTimer(window, closeMainTimerId);
    plat::postMessage(window, plat::WM_SYSCOMMAND, plat::SC_CLOSE);
}
