#pragma once
// Starting the CAD and finding its window: the main window's WM_CREATE
// (`OnMainCreate`) finds the CAD's installation, prepares folders and
// registry values and starts the CAD with the companion's arguments; the
// launch timer (timer 1, 100 ms) then waits until the CAD is idle and its
// main window usable, and starts every link to it in a fixed order. On the
// way it fills the search paths, loads the linetype library, the layer maps
// and, on the timer's first tick, the command registry ("regCmds.dat" of the
// common data folder), and starts the WATCH thread after the command-line one.

#include "host/process_state.h"
#include "platform/window/window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The started CAD's record, the launch's main window and the texts the
// start-up keeps are process state (host/process_state.h).

// Clears the start-up texts (host/process_state.h and the CAD environment's:
// acadEnvKeyPath, acadProgramFolder and workFolder, host/acad_env.h).
void releaseStartupTexts();

// The main window's WM_CREATE handler; false makes the creation fail.
bool OnMainCreate(plat::HWND mainWindow);
// True once a launch step has failed (and said so): the program's exit code tells it.
bool LaunchFailed();
// Timer 1 of the main window.
void LaunchTimerProc(plat::HWND window, plat::UINT message, plat::UINT_PTR id, std::uint32_t time);
inline constexpr plat::UINT_PTR launchTimerId = 1;
inline constexpr std::uint32_t launchTimerMs = 100;

// The CAD's window-title patterns (the configuration's AcadWndName_1..4).
struct AcadWindowNames {
    std::string name1, name2, name3, name4;
};
// The window-match rule: the title (at most 199 characters are read; an
// empty title never matches) equals name 1 or 3, or the window has neither
// parent nor owner and its title begins with name 2 or 4 (an empty prefix
// matches every title).
bool AcadWindowMatches(std::string_view title, bool hasParent, bool hasOwner, const AcadWindowNames& names);
// Fills acadProcess.window with the first matching top-level window of the CAD's GUI thread.
void FindAcadWindow(AcadProcessRecord& record, const AcadWindowNames& names);
// The window is ready for the links: enabled, visible, close item of its system menu enabled.
bool AcadWindowReady(plat::HWND window);

// The CAD program's file name for the configured host: "ACAD.EXE" for a host
// other than AutoCAD LT, else "ACADLT.EXE" from release 2007 on and "ACLT.EXE" before.
std::string AcadProgramName(int hostKind, int hostRelease);
// The CAD's arguments from the companion's own (after the program name): the
// first is enclosed in double quotes when it holds a blank and is not enclosed
// already; the others as they stand. The CAD is started with this argument
// vector (never a command line to re-parse).
std::vector<std::string> AcadArguments(const std::vector<std::string>& companionArgs);
// The command line for messages: the program path, then a blank and each argument.
std::string AcadCommandLine(std::string_view programPath, const std::vector<std::string>& args);

// What the start adds to the search paths from the CAD's "RoamableRootFolder":
// the value without the run of backslashes, slashes and blanks at its end,
// and "\Support"; empty for an empty value.
std::string RoamableSupportFolder(std::string_view roamableRoot);
// The hook library: loaded once when the CAD's window is ready; PurgeFilter
// does nothing until the library provides it.
void PurgeFilter(int on);
