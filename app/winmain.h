#pragma once
// The companion's process entry: start-up of the process-wide services, the
// single-instance check (a second companion hands its drawing to the running
// CAD or is refused), the main window, the message loop and the orderly
// shutdown after it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program instance handle (the program's module).
using VxInstance = void*;

// The process entry. `cmdLine` is the command-line text after the program
// name; `showCmd` how to show the main window. Returns 0 when a second
// instance hands over or is refused, or when the main window class cannot be
// registered; otherwise the exit code carried by the quit message, except
// that a session whose launch of the CAD failed ends with exitLaunchFailed.
constexpr int exitLaunchFailed = 3;
int WinMain(VxInstance instance, VxInstance previous, const char* cmdLine, int showCmd);

// Keeps the arguments (theProgramArguments, host/process_state.h) and runs WinMain with their command-line
// text; what main() of the program calls.
int WinMainFromArgs(int argc, char** argv);

// The program instance kept by WinMain for later window classes.
extern VxInstance theProgramInstance;

// Pieces of the start-up that tests check on their own.
namespace winmain_detail {
// "TESSARO_VORNEX_2D_%i_TZB_%i" with the two packed versions.
std::string singleInstanceEventName(int version2D, int versionTZB);
// The drawing path of a second instance: the command-line text of two or more characters without its
// enclosing quotes (a leading and a trailing double quote each go; the other end stays).
std::string handOverPath(std::string_view cmdLine);
// Whether the path can go into the open command unchanged: a double quote, a square bracket or a
// control character would end the quoted argument or the command and is refused.
bool isHandOverPathSafe(std::string_view path);
// The DDE execute that opens `path` in the CAD ("[open(\"%s\")]").
std::string openCommand(std::string_view path);
} // namespace winmain_detail
