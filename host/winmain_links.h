#pragma once
// What the process life calls in code that is not part of host/'s start-up:
// - the command dispatcher and the WATCH poller live in dispatch/, which
//   builds on host/, so they register themselves here at start-up;
// - what later changes add (exchange databases, layer maps, menuwork,
//   autosave, building-services databases, library share locks, ...) has a
//   named place here that does nothing until that change fills it.

#include <cstdint>

namespace processLinks {

// --- Registered by dispatch/ at start-up (null until then) ---

// Runs a command number on the main thread (message 1025: IDCMD, CMDN);
// false when the dispatcher refused it (its command-in-progress guard was set).
using DispatchIdCmdFn = bool (*)(std::int32_t idcmd, std::int32_t cmdn);
void setDispatchIdCmd(DispatchIdCmdFn fn);
// False when nothing is registered or the dispatcher refused the number (the
// command is then dropped and logged).
bool dispatchIdCmd(std::int32_t idcmd, std::int32_t cmdn);

// The WATCH thread: its window closed in the main window's destruction; its
// stop after the message loop (quit, wait up to `ms`, abandon; false when it
// had to be abandoned); `started` tells whether there is a thread to stop.
struct WatchThreadControl {
    void (*closeWindow)() = nullptr;
    bool (*started)() = nullptr;
    bool (*stop)(std::uint32_t ms) = nullptr;
};
void setWatchThreadControl(const WatchThreadControl& control);
void closeWatchWindow();
bool watchThreadStarted();
bool stopWatchThread(std::uint32_t ms);

// --- Places that later changes fill (nothing to do until they exist) ---

// Process-wide entity-transformation contexts: created by the entry, deleted at its end.
void createTransformContexts();
void deleteTransformContexts();
// What the main window's destruction releases, in this order.
void releaseExchangeDatabases(); // filled by the DXF exchange change (input, text and binary output)
void releaseLayerMaps();         // filled by the layer-key change (profile and drawing maps)
void releaseSearchPaths();       // filled by the search-path change (pathStore)
void releaseLinetypeLibrary();   // filled by the linetype change
void releaseAutoSave();          // filled by the autosave change
void releaseModuleApiResults();  // filled by the module API change (kept values and texts)
void releaseTextStyleLists();    // filled by the input-cursor change
void releaseLibraryShareLocks(); // filled by the library-path change
// After the message loop.
void closeBuildingServicesDatabases(); // filled by the building-services database change

} // namespace processLinks
