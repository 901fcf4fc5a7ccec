#pragma once
// The menu-command engine's threads and shared objects: the registry watcher
// (the CAD's environment key: MS_CMDS names a command for the companion,
// MS_MNBS tells whether a send is still on its way, MS_EXIT whether a paused
// macro was cancelled), the command-state poller (the hook's busy answer,
// only while a send waits), and the menu queue that hands named commands to
// the dispatcher one at a time.

#include "platform/resource/resource_module.h"
#include "platform/sync/waitable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// ---- the dispatcher seam

// What the engine uses of command dispatch, filled by the companion's set-up
// (app/). Pointers because dispatch/ is built on host/: the engine cannot
// call up into it, and its tests put a fake dispatcher in.
struct MenuWorkDispatch {
    // The id of a registered command by title or name (any case), -1 when none knows it.
    int (*findRegisteredCommand)(const char* name) = nullptr;
    // Clears the dispatcher's command-in-progress guard (the menu-string runner starts).
    void (*clearCommandGuard)() = nullptr;
    // Frees the command registry (the engine's shutdown).
    void (*freeCommandRegistry)() = nullptr;
    // The prompt lines of the command-line window: a new line without the
    // prefix, and text appended to the current line.
    void (*printLine)(const char* text) = nullptr;
    void (*appendLine)(const char* text) = nullptr;
};
void SetMenuWorkDispatch(const MenuWorkDispatch& dispatch);
const MenuWorkDispatch& menuWorkDispatch();

// The prompt lines through the dispatcher (logged when none is registered).
void CmdLinePrintLineMW(const char* text);
void CmdLineAppendMW(const char* text);

// ---- timings

// Waits of the engine in milliseconds (tests shorten them).
struct MenuWorkTimings {
    std::uint32_t settle = 40;         // pauses around the waits of a paused macro
    std::uint32_t menuIdleCycle = 600; // unpaused: one wait for MS_MNBS back at 0
    std::uint32_t cadIdleCycle = 200;  // unpaused: then one wait for the CAD idle
    int idleCycles = 61;               // unpaused: idle cycles before giving up
    std::uint32_t busySeen = 600;      // paused: the CAD must start the macro within this
    std::uint32_t menuIdleAfter = 200; // paused: MS_MNBS back at 0 after the macro
    std::uint32_t pollEnded = 200;     // the poller ends its period
    std::uint32_t pollInterval = 20;   // the poller's period
    std::uint32_t watchInterval = 100; // the watcher reads the values at least this often
    std::uint32_t threadStop = 500;    // each thread's end at shutdown
};
extern MenuWorkTimings menuWorkTimings;

// ---- engine state (valid between initMenuWork and shutdownMenuWork)

// Serialises a send with its wait, on any thread.
extern plat::Mutex* commandMutex;
// Set by the dispatcher when a command it ran for the menu queue ends, and
// when it refuses one: the queue then posts the next name.
extern plat::Event* menuCommandDone;
// What the dispatcher calls for menuCommandDone (nothing while the engine is down).
void SignalMenuCommandDone();
// Poller and watcher results for acltCommand.
extern plat::Event* cadBusySeenEvent;
extern plat::Event* cadIdleEvent;
extern plat::Event* pollEndedEvent;
extern plat::Event* menuIdleEvent;
// Last cancel state read from MS_EXIT.
extern std::atomic<int> menuCancelled;
// The resource module current at start, made current around commands.
extern plat::ResourceHandle resourceModule;

// True while the engine runs.
bool menuWorkRunning();

// What a send holds of the running engine while it waits: the engine's
// objects stay allocated as long as a hold has them, whatever
// shutdownMenuWork does meanwhile (it may run inside the wait, from the
// messages the wait dispatches), and `stopped` is set once the engine stops,
// so that a wait that also waits for it ends when the CAD goes away. An
// empty hold (no engine running) has none of them.
struct MenuWorkEngine;
class MenuWorkHold {
  public:
    MenuWorkHold(); // the running engine's
    explicit operator bool() const { return engine_ != nullptr; }
    plat::Mutex& commandMutex() const;
    plat::Event& cadBusySeen() const;
    plat::Event& cadIdle() const;
    plat::Event& pollEnded() const;
    plat::Event& menuIdle() const;
    plat::Event& stopped() const;

  private:
    std::shared_ptr<MenuWorkEngine> engine_;
};

// Starts the engine: opens the host link, sets LtExecDir, loads its texts,
// opens the CAD's environment key, creates the objects and starts the three
// threads. False (and everything released) on failure.
bool initMenuWork(std::uint32_t cadThreadId);
// Stops the engine: sets its stop event (which ends every send's wait),
// closes the host link it opened (which ends a request waiting for the
// user), ends the threads and frees the objects once no hold has them.
void shutdownMenuWork();
// Ends every wait on the CAD at once (it went while a command waits for it):
// the engine's stop event is set and the host link closed, nothing is freed.
// shutdownMenuWork still follows.
void endMenuWorkWaits();

// Marks a send on its way: MS_MNBS "1", and the engine's menu-idle state
// busy at the same moment, so that an earlier idle state is never taken for
// the CAD's answer to this send.
void MarkMenuBusy();

// Switches the command-state poll on or off; gives the previous state.
// Switched off, the poller ends its period at once (pollEndedEvent), and a
// period that had not started yet counts as ended.
bool SetPollActive(bool on);

// The menu queue: names of at most 31 characters (a longer name is queued
// as unknown). Pop copies into a buffer of at least 32 bytes.
inline constexpr std::size_t menuQueueRecordSize = 32;
void menuQueuePush(const char* name);
bool menuQueuePop(char* buffer);

// Offset of the command ids the queue posts (message 1025, wParam id + offset, lParam offset).
inline constexpr std::int32_t menuCommandIdOffset = 0x10000;
