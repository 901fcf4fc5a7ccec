// Starting the CAD (the main window's WM_CREATE) and the launch timer.
#include "app/cad_launch.h"

#include "app/mainwnd_splash.h"
#include "common/text_fill.h"
#include "dispatch/command_registry.h"
#include "dispatch/watch.h"
#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"
#include "host/acad_env.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/library_paths.h"
#include "host/menuwork.h"
#include "host/process_guard.h"
#include "host/user_data_merge.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Numbered text: the CAD's program folder is empty.
constexpr unsigned IDS_NO_ACAD_FOLDER = 120;
// Numbered text: a value the launch needs could not be written ("%s" the key and value).
constexpr unsigned IDS_LAUNCH_REGISTRY_WRITE = 9123;
// Numbered text: the CAD ended before its window was ready.
constexpr unsigned IDS_LAUNCH_CAD_ENDED = 9124;
// Numbered text: a launch step failed ("%s" the step).
constexpr unsigned IDS_LAUNCH_STEP_FAILED = 9125;
constexpr std::uint8_t kLaunchAlpha = 190; // of 255, while the CAD starts

bool hookLoadTried = false;
bool commandRegistryTried = false;
using PurgeFilterFn = void (*)(int);
PurgeFilterFn purgeFilterFn = nullptr;

std::string lastSeparatorCut(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void logLine(const char* text, int line) {
    LogEvent(theEventLog, 4, 3, 6, logText, text, logText, __FILE__, logInt, line, logEnd);
}

void addSearchPath(const char* category, const std::string& folder) {
    supportPaths.addPaths(category, folder.c_str());
}

// A library's path (up to 999 characters) with slashes for backslashes, as
// the CAD's environment value gets it.
std::string libraryValue(int index) {
    char path[1000] = {};
    GetLibraryPath(index, path, sizeof path);
    std::string value = path;
    std::replace(value.begin(), value.end(), '\\', '/');
    return value;
}

std::string resText(unsigned id) {
    if (auto m = plat::currentResourceModule())
        if (auto t = m->text(id))
            return std::string(*t);
    return {};
}

// A numbered text with its "%s" replaced by `detail`.
std::string resTextWith(unsigned id, const std::string& detail) {
    return withDetail(LoadResCString(id), "%s", detail);
}

// A launch step that failed: its box and its log entry, so that the
// companion never ends, or waits, without saying why.
bool launchFailedFlag = false;

void reportLaunchFailure(plat::HWND owner, const std::string& text, const char* caption, int line) {
    launchFailedFlag = true;
    LogEvent(theEventLog, 1, 3, 6, logText, "%0 (%1) - launch failed: %2", logText, __FILE__, logInt, line,
             logText, text.c_str(), logEnd);
    plat::messageBox(owner, text.c_str(), caption, plat::MB_OK | plat::MB_ICONERROR);
}

void reportLaunchFailure(plat::HWND owner, const std::string& text, int line) {
    const std::string caption = QueryAppTitle();
    reportLaunchFailure(owner, text, caption.c_str(), line);
}

// Writes a value of the CAD's environment that the launch needs. A CAD that
// has made no environment key yet makes it at its start (the value is then
// left to it, as before); any other failure (a registry another program
// holds locked past the registry's deadline) fails the launch step.
bool writeLaunchEnv(plat::HWND owner, const char* name, const std::string& value, std::uint32_t view,
                    int line) {
    plat::reg::Key key;
    plat::reg::Error e = plat::reg::Key::open(plat::reg::Hive::CurrentUser, acadEnvKeyPath,
                                              plat::reg::accessSetValue | view, key);
    if (e == plat::reg::errorFileNotFound)
        return true;
    if (e == plat::reg::errorSuccess)
        e = key.setString(name, value);
    if (e == plat::reg::errorSuccess)
        return true;
    reportLaunchFailure(
        owner, resTextWith(IDS_LAUNCH_REGISTRY_WRITE, "HKEY_CURRENT_USER\\" + acadEnvKeyPath + "->" + name),
        line);
    return false;
}

} // namespace

void releaseStartupTexts() {
    exeDir.clear();
    exeDir.shrink_to_fit();
    profilePath.clear();
    acadProfilesKeyPath.clear();
    acadEnvKeyPath.clear();
    acadProgramFolder.clear();
    workFolder.clear();
}

void PurgeFilter(int on) {
    if (purgeFilterFn)
        purgeFilterFn(on);
}

bool AcadWindowReady(plat::HWND window) {
    return plat::isCloseItemEnabled(window) && plat::isWindowEnabled(window) && plat::isWindowVisible(window);
}

void FindAcadWindow(AcadProcessRecord& record, const AcadWindowNames& names) {
    record.nameLength2 = names.name2.size();
    record.nameLength4 = names.name4.size();
    for (const auto& w : plat::enumThreadWindows(record.threadId)) {
        if (AcadWindowMatches(w.title, w.parent != 0, w.owner != 0, names)) {
            record.window = w.hwnd;
            return;
        }
    }
}

bool OnMainCreate(plat::HWND mainWindow) {
    SetLaunchMainWindow(mainWindow);
    ini_config* config = nullptr;
    try {
        config = ensureConfig();
    } catch (const std::exception& e) {
        reportLaunchFailure(mainWindow, e.what(), __LINE__);
        return false;
    }
    const std::uint32_t acadView = config->getAcadKeyAccess();
    const std::string& regPath = config->getAcadRegPath();
    // 1. Half-transparent while the CAD starts.
    plat::setWindowLongPtr(mainWindow, plat::GWL_EXSTYLE,
                           plat::getWindowLongPtr(mainWindow, plat::GWL_EXSTYLE) | plat::WS_EX_LAYERED);
    plat::setLayeredWindowAttributes(mainWindow, 0, kLaunchAlpha, plat::LWA_ALPHA);
    // 2. The search-path store. 3. OLE: none here.
    supportPaths.clear();
    // 4. Folders and the program's own key.
    exeDir = lastSeparatorCut(plat::programPath().string());
    {
        char buf[260] = {};
        GetProfilePath(0, buf, sizeof buf);
        profilePath = buf;
        if (!profilePath.empty() && (profilePath.back() == '\\' || profilePath.back() == '/'))
            profilePath.pop_back();
    }
    {
        // Only other programs look for the folder here: the launch goes on
        // without it (a registry that can only be read still serves the start).
        long e = CreateOwnRegKey(config->getOwnKeyAccess());
        if (e == 0)
            e = WriteRegString("VXLTDir", exeDir.c_str());
        CloseRegKey();
        if (e != 0)
            LogEvent(theEventLog, 2, 3, 6, logText, "%0 (%1) - VXLTDir not written: %2", logText, __FILE__,
                     logInt, __LINE__, logInt, int(e), logEnd);
    }
    // 5. The splash.
    {
        const std::string& install = config->getInstall();
        bool d = install.find_first_of("Dd") != std::string::npos;
        auto res = plat::currentResourceModule();
        std::unique_ptr<SplashBitmap> bmp;
        if (d)
            bmp = LoadPaletteBitmap(res, 207);
        if (!bmp)
            bmp = LoadPaletteBitmap(res, config->getVersionTZB() ? 202 : 201);
        if (!bmp)
            bmp = LoadPaletteBitmap(res, 201);
        theSplashBitmap = std::move(bmp);
    }
    // 6. The CAD's folder in front of PATH (the CAD inherits it).
    char buf[4096] = {};
    if (ReadRegValue(RegHive::LocalMachine, regPath.c_str(), "ACLT", buf, acadView) == 0 && buf[0]) {
        const char* old = std::getenv("PATH");
        std::string path = std::string(buf) + ";" + (old ? old : "");
        ::setenv("PATH", path.c_str(), 1);
    }
    // 7. The CAD's installation folder.
    buf[0] = 0;
    ReadRegValue(RegHive::LocalMachine, regPath.c_str(), "Location", buf, acadView);
    if (!buf[0]) {
        reportLaunchFailure(mainWindow, "Unable to find: HKEY_LOCAL_MACHINE\\" + regPath + "->Location",
                            __LINE__);
        return false;
    }
    // 8. The program and its folder.
    const std::string program =
        std::string(buf) + "\\" + AcadProgramName(config->getHostKind(), config->getHostRelease());
    const std::string programFolder = lastSeparatorCut(program);
    if (programFolder.empty()) {
        reportLaunchFailure(mainWindow, resText(IDS_NO_ACAD_FOLDER), __LINE__);
        return false;
    }
    // 9.-10.
    PrepareWorkFolder();
    DeleteExchangeFiles();
    acadEnvKeyPath = regPath + "\\FixedProfile\\General";
    acadProfilesKeyPath = regPath + "\\Profiles";
    // 11.
    buf[0] = 0;
    ReadRegValue(RegHive::CurrentUser, regPath.c_str(), "RoamableRootFolder", buf, acadView);
    if (buf[0])
        addSearchPath("ACAD_SUPPORT", RoamableSupportFolder(buf));
    // 12. The CAD's current profile, written back at the end.
    buf[0] = 0;
    ReadRegValue(RegHive::CurrentUser, acadProfilesKeyPath.c_str(), "", buf, acadView);
    savedAcadProfileName = buf;
    // 13.
    CheckToolbarFlyouts();
    // 14. The CAD's arguments: the companion's own, the drawing first.
    const std::vector<std::string> args = AcadArguments(theProgramArguments());
    // 15.
    if (config->getUseUserProfiles())
        MergeUserDataFromConfig();
    // 16.
    acadProgramFolder = programFolder;
    addSearchPath("ACAD_SUPPORT", programFolder + "\\Support");
    // 17.
    {
        char common[4096] = {};
        GetProfilePath(1, common, sizeof common);
        addSearchPath("SLB", std::string(common) + "\\Slb");
    }
    addSearchPath("ACAD_SUPPORT", ConfigAcadSupportPath());
    addSearchPath("ACAD_SUPPORT2", ConfigAcadUserSupportFolder());
    // 18.
    loadLinetypeLibrary(0);
    reloadLayerMaps(0);
    // 20.
    if (!writeLaunchEnv(mainWindow, "BUSY", "0", acadView, __LINE__))
        return false;
    // 21. Started by its path with an argument vector, never a command line to re-parse.
    plat::ProcessStart how;
    how.program = plat::fs::resolve(program);
    how.args = args;
    int error = 0;
    ResetAcadProcess();
    acadProcess.process = plat::Process::start(how, &error);
    if (!acadProcess.process) {
        std::string text = "CreateProcess(" + AcadCommandLine(program, args) +
                           ") returned the error: " + std::to_string(error) + " (GetLastError())";
        reportLaunchFailure(0, text, "VornexLt.exe", __LINE__);
        return false;
    }
    acadProcess.processId = acadProcess.process->id();
    acadProcess.threadId = acadProcess.process->mainThreadId();
    // 22.
    if (!plat::setTimer(mainWindow, launchTimerId, launchTimerMs, LaunchTimerProc)) {
        reportLaunchFailure(mainWindow, resTextWith(IDS_LAUNCH_STEP_FAILED, "timer"), __LINE__);
        return false;
    }
    // 23.-24. There are no short forms of paths here: S_LIBRARY stays as it is.
    if (!writeLaunchEnv(mainWindow, "A_LIBRARY", libraryValue(9), acadView, __LINE__) ||
        !writeLaunchEnv(mainWindow, "S_LIBRARY", libraryValue(10), acadView, __LINE__))
        return false;
    // 25.
    char texts[acadEnvBufferSize] = {};
    GetAcadEnvStr("VXLTTEXTS", texts);
    if (!texts[0] && !writeLaunchEnv(mainWindow, "VXLTTEXTS", "2.5,STANDARD,5.0,STANDARD,7.0,STANDARD",
                                     acadView, __LINE__))
        return false;
    return true;
}

void LaunchTimerProc(plat::HWND window, plat::UINT, plat::UINT_PTR, std::uint32_t) {
    // 1.
    if (!commandRegistryTried) {
        commandRegistryTried = true;
        char common[4096] = {};
        GetProfilePath(1, common, sizeof common);
        std::string file = common;
        if (file.empty() || (file.back() != '\\' && file.back() != '/'))
            file += '\\';
        loadCommandRegistry((file + "regCmds.dat").c_str()); // a failure leaves it empty
    }
    acadProcess.window = 0;
    if (!acadProcess.process)
        return;
    std::uint32_t idle = acadProcess.process->waitForInputIdle(plat::INFINITE);
    // The CAD ended before its window was ready (after its input idle too:
    // the timer would otherwise look for the window of a process that is gone).
    if (idle == plat::WAIT_FAILED || acadProcess.process->exitCode()) {
        hostBusy = 0;
        plat::killTimer(window, launchTimerId);
        reportLaunchFailure(window, LoadResCString(IDS_LAUNCH_CAD_ENDED), __LINE__);
        logLine("%0 (%1) - shutdown started", __LINE__);
        plat::postQuitMessage(0);
        return;
    }
    if (idle != plat::WAIT_OBJECT_0)
        return;
    AcadWindowNames names;
    if (ini_config* c = theConfig) {
        names = {c->getAcadWindowName1(), c->getAcadWindowName2(), c->getAcadWindowName3(),
                 c->getAcadWindowName4()};
    }
    FindAcadWindow(acadProcess, names);
    if (!acadProcess.window || !AcadWindowReady(acadProcess.window))
        return;
    if (!plat::isIconic(window)) {
        plat::showWindow(window, plat::SW_MINIMIZE);
        plat::showWindow(window, plat::SW_HIDE);
    }
    plat::killTimer(window, launchTimerId);
    // 7. The hook library, once per process (the flag is set before the attempt).
    if (!hookLoadTried) {
        hookLoadTried = true;
        if (plat::ModuleHandle hook = plat::loadModule("vxHook.DLL")) {
            purgeFilterFn = reinterpret_cast<PurgeFilterFn>(plat::moduleSymbol(hook, "PurgeFilter"));
            using InitHookFn = void (*)(unsigned, int);
            if (auto init = reinterpret_cast<InitHookFn>(plat::moduleSymbol(hook, "InitHook"))) {
                init(acadProcess.threadId, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    // 8.
    acadMainWindow = acadProcess.window;
    // 9.-11. The links, in this order. A link that does not start ends the
    // companion through its main window (which puts back what the start
    // changed): without it the companion would sit beside the CAD doing nothing.
    auto linkFailed = [&](const char* link, int line) {
        hostBusy = 0;
        reportLaunchFailure(window, resTextWith(IDS_LAUNCH_STEP_FAILED, link), line);
        plat::postMessage(window, plat::WM_CLOSE);
    };
    logLine("%0 (%1) - links: HOOK", __LINE__);
    if (!StartCommandLineThread())
        return linkFailed("HOOK", __LINE__);
    logLine("%0 (%1) - links: WATCH", __LINE__);
    if (!startWatchThread())
        return linkFailed("WATCH", __LINE__);
    logLine("%0 (%1) - links: menuwork", __LINE__);
    if (!initMenuWork(acadProcess.threadId)) // opens the host link first (StartHostLink)
        return linkFailed("menuwork", __LINE__);
    logLine("%0 (%1) - links: process guard", __LINE__);
    createProcessGuard(acadProcess.process.get(), plat::currentThreadId());
    // 12.
    hostBusy = 0;
}

bool LaunchFailed() {
    return launchFailedFlag;
}
