#include "app/mainwnd.h"

#include "app/cad_launch.h"
#include "app/mainwnd_splash.h"
#include "dispatch/dispatcher.h"
#include "dispatch/watch.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"
#include "host/acad_env.h"
#include "host/autosave.h"
#include "host/cmdline.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/library_paths.h"
#include "host/menuwork.h"
#include "host/screen_metrics.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"

#include <cstring>
#include <strings.h>

namespace {

// The program's own registry key.
constexpr const char* ownRegKeyPath = "Software\\Tessaro\\Vornex LT";

// The sibling module whose dialogs are closed with the main window.
constexpr const char* kTzbInsModule = "TZB_INS.VRX";

void destroyTzbInsDialogs() {
    plat::ModuleHandle m = plat::findModule(kTzbInsModule);
    if (!m)
        return;
    using DestroyDlgFn = void (*)();
    if (auto fn = reinterpret_cast<DestroyDlgFn>(plat::moduleSymbol(m, "DestroyDlg")))
        fn();
}

// Writes the CAD's current profile name back as the default value of its Profiles key.
void restoreAcadProfileName() {
    if (acadProfilesKeyPath.empty() || !theConfig)
        return;
    if (OpenRegKey(acadProfilesKeyPath.c_str(), theConfig->getAcadKeyAccess()) == 0) {
        const std::string userDat = profilePath + "\\DAT\\USER.DAT";
        char name[1025] = {};
        plat::ini::getString(userDat, "PROFILE", "NAME", savedAcadProfileName.c_str(), name, sizeof name);
        WriteRegString("", mainwnd_detail::profileNameToRestore(name).c_str());
    }
    savedAcadProfileName.clear();
    CloseRegKey();
}

// Deletes "VXLTDir" from the program's own key (written by the start-up).
void deleteExeDirValue() {
    if (!theConfig)
        return;
    if (OpenRegKey(ownRegKeyPath, theConfig->getOwnKeyAccess()) == 0)
        DeleteExeDirValue();
    CloseRegKey();
}

// The CAD's main window as found at start, when it still exists.
bool acadWindowAlive() {
    return acadMainWindow != 0 && plat::isWindow(acadMainWindow);
}

// A close that waits for the running command to end (the CAD went while it waited).
constexpr plat::UINT_PTR closeAfterCommandTimerId = 0x1020;
constexpr std::uint32_t closeAfterCommandMs = 100;

void closeAfterCommand(plat::HWND window, plat::UINT, plat::UINT_PTR, std::uint32_t) {
    if (hostBusy)
        return;
    plat::killTimer(window, closeAfterCommandTimerId);
    plat::postMessage(window, plat::WM_CLOSE);
}

} // namespace

namespace mainwnd_detail {
std::string profileNameToRestore(std::string_view name) {
    // Profiles the companion made for itself are not left as the CAD's current one.
    if (name.size() >= 6 && strncasecmp(name.data(), "VORNEX", 6) == 0)
        return {};
    return std::string(name);
}
} // namespace mainwnd_detail

void PaintSplash(plat::HWND) {
    // The headless window layer has no surface to paint on: the splash stays
    // loaded (theSplashBitmap) for the life of the window and is not drawn.
}

plat::LRESULT MainWndProc(plat::HWND window, unsigned message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_CREATE:
        theMainWindow = window;
        return OnMainCreate(window) ? 0 : -1;
    case plat::WM_DESTROY:
        win_destroy(window);
        return 0;
    case plat::WM_NCDESTROY:
        if (theMainWindow == window)
            theMainWindow = 0;
        return plat::defWindowProc(window, message, wParam, lParam);
    case plat::WM_PAINT:
        PaintSplash(window);
        return 0;
    case plat::WM_CLOSE:
        if (hostBusy && acadWindowAlive()) {
            std::string text = LoadResCString(IDS_CLOSE_WHILE_BUSY);
            std::string caption = QueryAppTitle();
            plat::messageBox(window, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONINFORMATION);
            return 0;
        }
        if (hostBusy && acadMainWindow != 0) {
            // The CAD went while a command waits for it: its waits end now
            // (the engine stops, the host link closes), and the window goes
            // once the command is over, since the command still uses what
            // the window's end frees.
            endMenuWorkWaits();
            plat::setTimer(window, closeAfterCommandTimerId, closeAfterCommandMs, closeAfterCommand);
            return 0;
        }
        destroyTzbInsDialogs();
        return plat::defWindowProc(window, message, wParam, lParam);
    case WM_VX_IDCMD:
        OnCommandMessage(wParam, lParam, dispatchIdCmd);
        return 0;
    default:
        return plat::defWindowProc(window, message, wParam, lParam);
    }
}

void OnCommandMessage(plat::WPARAM wParam, plat::LPARAM lParam, IdCmdDispatchFn dispatch) {
    // Both are 32-bit values in the message.
    const auto idcmd = static_cast<std::int32_t>(wParam);
    if (!dispatch(static_cast<std::uint32_t>(idcmd), static_cast<std::uint32_t>(lParam))) {
        LogEvent(theEventLog, 2, 3, 6, logText, "%0 (%1) - command %2 not run", logText, __FILE__, logInt,
                 __LINE__, logInt, static_cast<int>(wParam), logEnd);
        // The menu queue waits for the end of the command it posted: one
        // that never runs must not hold up the names behind it.
        if (idcmd >= menuCommandIdOffset)
            SignalMenuCommandDone();
    }
}

bool RegisterMainWindowClass(void*) {
    plat::WNDCLASS cls;
    cls.className = mainWindowClassName;
    cls.proc = MainWndProc;
    cls.style = 0;
    return plat::registerClass(cls);
}

plat::HWND CreateMainWindow(void*) {
    int width = 0, height = 0;
    WindowSizeForClient(mainClientWidth, mainClientHeight, 0, width, height);
    const int left = ScreenWidth() / 2 - mainClientWidth / 2;
    const int top = ScreenHeight() / 2 - mainClientHeight / 2;
    return plat::createWindowEx(0, mainWindowClassName, mainWindowTitle,
                                plat::WS_POPUP | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX, left, top, width,
                                height, 0);
}

void win_destroy(plat::HWND window) {
    (void)window;
    LogEvent(theEventLog, 4, 3, 6, logText, "%0 (%1) - %2", logText, __FILE__, logInt, __LINE__, logText,
             "win_destroy", logEnd);
    restoreAcadProfileName();
    if (!acadEnvKeyPath.empty()) {
        WriteAcadEnvStr("A_LIBRARY", "");
        WriteAcadEnvStr("S_LIBRARY", "");
    }
    // The exchange databases (input, text and binary output).
    releaseDxfIn();
    textOutDb.reset();
    binaryOutDb.reset();
    releaseLayerMaps();
    supportPaths.clear();
    linetypeLibrary.reset();
    deleteAutoSave();
    freeTextStyleLists();
    freeCurrentTextStyle();
    shutdownMenuWork();
    FreeLibraryShareLocks();
    deleteExeDirValue();
    if (const plat::HWND cmd = cmdLineWindow)
        plat::sendMessage(cmd, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
    closeWatchWindow();
    releaseSplash();
    if (workFolderCreated)
        RemoveWorkFolder();
    releaseStartupTexts();
    delete theScreenMetrics;
    theScreenMetrics = nullptr;
    destroyTzbInsDialogs();
    LogEvent(theEventLog, 4, 3, 6, logText, "%0 (%1) - shutdown started", logText, __FILE__, logInt, __LINE__,
             logEnd);
    plat::postQuitMessage(0);
}
