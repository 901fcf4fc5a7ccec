#include "app/winmain.h"

#include "app/cad_launch.h"

#include "app/mainwnd.h"
#include "app/winmain_registry.h"
#include "common/text_fill.h"
#include "dispatch/watch.h"
#include "dxf/transform.h"
#include "host/acad_env.h"
#include "host/cmdline.h"
#include "host/config.h"
#include "host/db_store.h"
#include "host/ddeclient.h"
#include "host/dialog_hook.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/menuwork.h"
#include "host/process_guard.h"
#include "host/process_state.h"
#include "host/screen_metrics.h"
#include "platform/dde/dde.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/named/named.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "platform/window/window.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

VxInstance theProgramInstance = nullptr;

namespace {

constexpr std::uint32_t kThreadGraceMs = 500;
constexpr const char* kOneInstanceText = "VORNEX LT může být spuštěn pouze jednou";
constexpr const char* kOneInstanceCaption = "VORNEX LT";
// Numbered text: a drawing path that cannot be handed to the running CAD.
constexpr unsigned IDS_HANDOVER_PATH_REFUSED = 9120;
// Numbered text: the running CAD serves its channel but did not take the conversation.
constexpr unsigned IDS_HANDOVER_NO_ANSWER = 9122;
// Numbered text: the configuration cannot be read ("%s" the path of config.ini).
constexpr unsigned IDS_CONFIG_UNREADABLE = 1101;

// A second companion of the same version: hands its drawing to the running CAD, else says that only one may
// run.
void secondInstance(const char* cmdLine) {
    ddeClient client;
    if (client.connect(GetAcadDdeService())) {
        std::string path = winmain_detail::handOverPath(cmdLine ? cmdLine : "");
        if (!path.empty()) {
            if (!winmain_detail::isHandOverPathSafe(path)) {
                // The path is shown after the text, never used as a format.
                std::string text = LoadResCString(IDS_HANDOVER_PATH_REFUSED) + "\n" + path;
                plat::messageBox(0, text.c_str(), kOneInstanceCaption, plat::MB_OK | plat::MB_ICONERROR);
                client.close();
                return;
            }
            if (client.execute(winmain_detail::openCommand(path))) {
                client.close();
                return;
            }
        }
    } else if (!plat::dde::Conversation::servers(GetAcadDdeService(), "System").empty()) {
        // The CAD is there (its channel full or stuck): not the one-instance rule's fault.
        std::string text = LoadResCString(IDS_HANDOVER_NO_ANSWER);
        plat::messageBox(0, text.c_str(), kOneInstanceCaption, plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    plat::messageBox(0, kOneInstanceText, kOneInstanceCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
    client.close();
}

// Logs a step of the shutdown after the loop (source file, line, "WinMain").
void logShutdownStep(const char* text, int line) {
    LogEvent(theEventLog, 4, 3, 6, logText, text, logText, __FILE__, logInt, line, logText, "WinMain",
             logEnd);
}

// Frees a module found loaded, at most `times` times, sleeping `pause` after each free.
void freeLoadedModule(const char* name, int times, std::chrono::milliseconds pause) {
    for (int i = 0; i < times; ++i) {
        plat::ModuleHandle m = plat::findModule(name);
        if (!m || !plat::freeModule(m))
            return;
        if (pause.count())
            std::this_thread::sleep_for(pause);
    }
}

// What the entry set up before the main window, released on the early ways out.
void releaseEarlyServices() {
    deleteTransformContexts();
    deleteConfig();
    CloseEventLog();
}

} // namespace

namespace winmain_detail {

std::string singleInstanceEventName(int version2D, int versionTZB) {
    char name[64];
    std::snprintf(name, sizeof name, "TESSARO_VORNEX_2D_%i_TZB_%i", version2D, versionTZB);
    return name;
}

std::string handOverPath(std::string_view cmdLine) {
    if (cmdLine.size() < 2)
        return std::string(cmdLine);
    // Only the quotes go: a path with one of the pair keeps its other end.
    if (cmdLine.front() == '"')
        cmdLine.remove_prefix(1);
    if (!cmdLine.empty() && cmdLine.back() == '"')
        cmdLine.remove_suffix(1);
    return std::string(cmdLine);
}

bool isHandOverPathSafe(std::string_view path) {
    for (unsigned char c : path)
        if (c == '"' || c == '[' || c == ']' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string openCommand(std::string_view path) {
    return "[open(\"" + std::string(path) + "\")]";
}

} // namespace winmain_detail

int WinMainFromArgs(int argc, char** argv) {
    // Arguments come from the UTF-8 world; the system's texts are code page 1250.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(plat::text::utf8ToCp1250(argv[i]));
    SetProgramArguments(args);
    std::string cmdLine;
    for (const std::string& a : args) {
        if (!cmdLine.empty())
            cmdLine += ' ';
        cmdLine += a;
    }
    return WinMain(plat::programModule(), nullptr, cmdLine.c_str(), plat::SW_SHOWNORMAL);
}

int WinMain(VxInstance instance, VxInstance, const char* cmdLine, int showCmd) {
    // The resource module that the static start-up loaded and made current.
    const plat::ResourceHandle resources = plat::currentResourceModule();

    char profile[4096] = {};
    GetProfilePath(0, profile, sizeof profile);
    OpenEventLog(profile);
    try {
        ensureConfig();
    } catch (const configFileError& e) {
        if (e.cause() == configFileError::registry) {
            reportRegistryFailure(e); // config.ini is intact: the box must not blame it
            return -1;
        }
        // Nothing can start without the configuration: say so instead of ending by an exception.
        const std::string text = withDetail(LoadResCString(IDS_CONFIG_UNREADABLE), "%s", e.path());
        plat::messageBox(0, text.c_str(), kOneInstanceCaption, plat::MB_OK | plat::MB_ICONERROR);
        LogEvent(theEventLog, 2, 3, 6, logText, "%0 (%1) - %2", logText, __FILE__, logInt, __LINE__, logText,
                 e.what(), logEnd);
        CloseEventLog();
        return -1;
    }
    PreloadBrenzaDlls();
    createTransformContexts();
    InstallDialogHook();
    GrabForeground();

    const std::string eventName = winmain_detail::singleInstanceEventName(
        static_cast<int>(theConfig->getVersion2D()), static_cast<int>(theConfig->getVersionTZB()));
    if (plat::NamedEvent::open(eventName)) {
        secondInstance(cmdLine);
        releaseEarlyServices();
        return 0;
    }
    std::unique_ptr<plat::NamedEvent> instanceEvent = plat::NamedEvent::create(eventName, true, false);

    plat::setCurrentResourceModule(resources);
    theProgramInstance = instance;
    theScreenMetrics = new screenMetrics();

    if (!RegisterMainWindowClass(instance)) {
        delete theScreenMetrics;
        theScreenMetrics = nullptr;
        releaseEarlyServices();
        return 0;
    }
    // A failed creation has already run win_destroy, which posted quit: the loop ends at once.
    if (plat::HWND w = CreateMainWindow(instance)) {
        plat::showWindow(w, showCmd);
    }

    plat::MSG msg{};
    while (plat::getMessage(msg) > 0) {
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }

    deleteProcessGuard();
    // The loop also ends without win_destroy (the CAD's process ended, or
    // waiting for it failed): the engine's threads stop here then, before
    // anything they use goes away.
    if (menuWorkRunning())
        shutdownMenuWork();

    logShutdownStep("%0 (%1) - %2 - begin thread shutdown \"HOOK\"", __LINE__);
    if (commandLineThreadId() != 0 && !StopCommandLineThread(kThreadGraceMs))
        LogEvent(theEventLog, 2, 3, 9, logText, "thread terminated \"HOOK\"", logEnd);

    logShutdownStep("%0 (%1) - %2 - begin thread shutdown \"WATCH\"", __LINE__);
    if (watchThreadRunning() && !stopWatchThread(kThreadGraceMs))
        LogEvent(theEventLog, 2, 3, 9, logText, "thread terminated \"WATCH\"", logEnd);

    instanceEvent.reset();

    logShutdownStep("%0 (%1) - %2 - terminate DAO", __LINE__);
    DBPointerStore::closeAll();

    freeLoadedModule("TZB_INS.VRX", 10, std::chrono::milliseconds(0));
    freeLoadedModule("VARNADB.DLL", 10, std::chrono::milliseconds(100));

    LogEvent(theEventLog, 3, 3, 6, logText, "", logEnd);

    delete theScreenMetrics;
    theScreenMetrics = nullptr;
    CloseEventLog();
    deleteTransformContexts();
    deleteConfig();
    // A script must tell a failed launch from a normal end.
    if (LaunchFailed() && msg.wParam == 0)
        return exitLaunchFailed;
    return static_cast<int>(msg.wParam);
}
