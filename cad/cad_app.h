#pragma once
// The stand-in CAD program: started by the companion with its arguments (a
// drawing first), it opens the drawing, shows its main window on its main
// thread, serves the DDE command channel and the hook's side of the host
// link, runs every command text through its command interpreter, keeps its
// environment values in the shared registry and plays its user from a script.
// A drawing it cannot open (missing, or not a whole DXF file) is told in a
// message box, and the CAD ends with exit code 4 without writing anything.
//
// Its installation is described by "vxcad.ini" beside the program, section
// "CAD" (every key optional):
//   RegPath         the product key below HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE
//                   (default "Software\Autodesk\AutoCAD LT\R18\ACLT-8001:409");
//                   environment values live in <RegPath>\FixedProfile\General
//   RegView         registry view flag for those keys (0, 256 or 512)
//   DdeService      DDE service name (default "AutoCAD LT.DDE"), topic "SYSTEM"
//   Title           product name in the window title (default "AutoCAD LT 2013");
//                   the title is "<Title> - [<drawing file name>]"
//   Journal         journal file (default <runtime root>\vxcad\journal.log)
//   Script          the user's script (see cad_script.h); none: the user does nothing
//   StartBusyMs     time before the main window appears (the CAD is starting)
//   StartDisabledMs time the main window stays disabled after it appeared
//   CloseGreyedMs   time the close item of its system menu stays greyed
//   DdeHelloDelayMs time its DDE server takes to answer a client's connect
//   SaveOnClose     1: the drawing is written back (text DXF) when the CAD closes
//   FailWrite       k: the k-th file the CAD writes (DXFOUT) fails and is not written
//   FailRead        k: the k-th drawing file it reads (INSERT of a file) fails
//   RefuseCommand   k: the k-th command it would run is refused and does nothing
//                   (k,m,...: each of them)
//   CloseAtPrompt   k: the k-th prompt a command opens closes the CAD instead
//                   (each fault is journalled as "fault"; counts start at 1)

#include <string>
#include <vector>

namespace vxcad {

// Runs the CAD; the exit code of the process.
int runCad(const std::vector<std::string>& args);

} // namespace vxcad
