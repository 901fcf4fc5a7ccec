#pragma once
// What the companion's run keeps about itself and the CAD it started: its
// arguments, its main window (the receiver of commands), the busy byte that
// refuses a close, the started CAD's record and the texts the start-up keeps
// for the run. Plain state at the bottom of host/: the start-up writes it,
// the CAD channel, the command-line window, the menu-command engine and the
// shutdown read it, so none of them needs another's header to reach it.
//
// Threads: written on the main thread during the start-up (before the
// threads that read it run), read-only afterwards unless said otherwise.

#include "platform/process/process.h"
#include "platform/window/window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- the companion

// The companion's arguments after the program name, as main() got them but
// in code page 1250 (kept by WinMainFromArgs; the CAD is started with them).
const std::vector<std::string>& theProgramArguments();
void SetProgramArguments(std::vector<std::string> args);

// The main window (null before its creation and after its destruction).
extern plat::HWND theMainWindow;
// Message that runs a command number (WM_USER + 1): what the WATCH poller
// and the menu queue post to the main window.
inline constexpr unsigned WM_VX_IDCMD = 0x0401;
// 1 from the process start until the CAD is ready and while a command runs
// (a plain byte: only the main thread uses it); closing is refused while set.
extern unsigned char hostBusy;

// ---- the started CAD

struct AcadProcessRecord {
    std::unique_ptr<plat::Process> process;  // waitable handle of the CAD's process
    std::uint32_t processId = 0;             // selects the CAD's DDE server
    plat::ThreadId threadId = 0;             // the CAD's GUI thread: keys the hook, the host link, menuwork
    plat::HWND window = 0;                   // the main window once found
    size_t nameLength2 = 0, nameLength4 = 0; // lengths of the window-name prefixes
};
extern AcadProcessRecord acadProcess;
// Clears the record (before the program entry and in tests) and gives it.
AcadProcessRecord& ResetAcadProcess();
// The CAD's main window for the rest of the run (0 until the launch timer finds it ready).
plat::HWND acadMainWindowHandle();
// The companion's main window as the start-up knew it (the links report to it).
plat::HWND launchMainWindow();
void SetLaunchMainWindow(plat::HWND window);

// ---- texts kept by the start-up for the whole run (freed by releaseStartupTexts, app/cad_launch.h)

extern std::string exeDir;               // the companion's program folder
extern std::string profilePath;          // GetProfilePath(0) without a trailing separator
extern std::string acadProfilesKeyPath;  // AcadRegPath + "\Profiles"
extern std::string savedAcadProfileName; // the CAD's current profile when the companion started
