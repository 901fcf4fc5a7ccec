// The menu-command engine's threads: registry watcher, command-state poller
// and menu queue; its start and stop.
#include "host/menuwork.h"

#include "host/acad_env.h"
#include "host/cad_channel.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/internal.h"
#include "host/process_state.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

MenuWorkTimings menuWorkTimings;
plat::Mutex* commandMutex = nullptr;
plat::Event* menuCommandDone = nullptr;
plat::Event* cadBusySeenEvent = nullptr;
plat::Event* cadIdleEvent = nullptr;
plat::Event* pollEndedEvent = nullptr;
plat::Event* menuIdleEvent = nullptr;
std::atomic<int> menuCancelled{0};
plat::ResourceHandle resourceModule = nullptr;

// The engine: its objects, its threads and what they share.
struct MenuWorkEngine {
    struct QueueRecord {
        char name[menuQueueRecordSize] = {};
        bool tooLong = false; // the name did not fit; it runs as unknown
    };
    plat::reg::Key menuKey;
    std::unique_ptr<plat::Mutex> commandMutex;
    std::mutex queueMutex;
    std::deque<QueueRecord> queue;
    std::unique_ptr<plat::Event> queueEvent, cadBusySeen, cadIdle, pollActive, pollEnded, menuIdle, stop,
        done;
    // Set while polling is off, so that the poller's pause ends when it is
    // switched off. pollPeriod is true while the poller is in a period; both
    // change under pollLock, so a period that never started (switched on and
    // off before the poller woke) counts as ended at once instead of leaving
    // the sender waiting out its time-out.
    std::unique_ptr<plat::Event> pollIdle;
    std::mutex pollLock;
    bool pollPeriod = false;
    std::unique_ptr<plat::Thread> watcher, poller, queueThread;
    std::string text101, text110;
    // MS_MNBS as last seen by the watcher, and the lock under which a send
    // marks it busy, so that the watcher never takes a value read before the
    // mark for the CAD's answer to it.
    std::mutex menuBusyLock;
    bool menuBusy = false;
};

namespace {

// Numbered texts: the command prompt printed after an unknown name, and what is appended to the name.
constexpr unsigned IDS_COMMAND_PROMPT = 101;
constexpr unsigned IDS_UNKNOWN_COMMAND = 110;
constexpr std::uint32_t threadStack = 8192;

MenuWorkDispatch dispatch;

using Engine = MenuWorkEngine;
using QueueRecord = MenuWorkEngine::QueueRecord;

// Published once complete; cleared at shutdown after its threads ended.
std::atomic<Engine*> engine{nullptr};
// The published engine's owner (a send's hold copies it); cleared with `engine`.
// The engine is freed by whoever lets go of it last: the shutdown, or a send
// whose wait the shutdown ended.
std::mutex ownerLock;
std::shared_ptr<Engine> owner;
// Engines left allocated at shutdown for a thread that did not end in time:
// held here so that they stay reachable (a list that no destructor at exit
// takes away) rather than lost.
std::vector<std::shared_ptr<Engine>>& keptEngines() {
    static auto* kept = new std::vector<std::shared_ptr<Engine>>;
    return *kept;
}
std::atomic<bool> pollActiveFlag{false};

void log0(std::uint32_t code) {
    LogEvent(theEventLog, 3, 8, code, logEnd);
}

void logShutdown(const char* what, int line) {
    LogEvent(theEventLog, 4, 3, 6, logText, what, logText, "menuwork", logInt, line, logText,
             "shutdownMenuWork", logEnd);
}

std::string readValue(const plat::reg::Key& key, const char* name) {
    std::string text;
    if (key.getString(name, text) != plat::reg::errorSuccess)
        return {};
    if (text.size() > 8191)
        text.resize(8191); // the watcher's 8192-byte buffer
    return text;
}

// A change notification on the menu key as a waitable object.
class ChangeWaitable : public plat::Waitable {
  public:
    explicit ChangeWaitable(plat::reg::ChangeWatch& w) : w_(w) {}
    int waitFd() const override { return w_.fd(); }
    bool tryAcquire() override { return w_.signalled(); }

  private:
    plat::reg::ChangeWatch& w_;
};

std::uint32_t registryWatchThread(Engine* e) {
    plat::reg::ChangeWatch watch;
    bool armed = watch.arm(e->menuKey, false, plat::reg::notifyChangeLastSet) == plat::reg::errorSuccess;
    ChangeWaitable changed(watch);
    for (;;) {
        plat::Waitable* objects[] = {e->stop.get(), &changed};
        std::uint32_t w = plat::waitForMultipleObjects(std::span(objects, armed ? 2 : 1), false,
                                                       menuWorkTimings.watchInterval);
        if (w == plat::WAIT_OBJECT_0)
            return 0;
        if (w == plat::WAIT_FAILED)
            return 1;
        // Re-armed before the values are read, so a change made while they
        // are read wakes the next round.
        if (w == plat::WAIT_OBJECT_0 + 1)
            watch.rearm();

        std::string name = readValue(e->menuKey, "MS_CMDS");
        if (!name.empty()) {
            e->menuKey.setString("MS_CMDS", "");
            menuQueuePush(name.c_str());
        }
        std::lock_guard lock(e->menuBusyLock);
        int busy = std::atoi(readValue(e->menuKey, "MS_MNBS").c_str());
        int exitValue = std::atoi(readValue(e->menuKey, "MS_EXIT").c_str());
        // The cancel state first: a send woken by the idle event reads it at once.
        menuCancelled = ((exitValue % 10) & 3) == 3;
        if (busy != 0 && !e->menuBusy) {
            e->menuIdle->reset();
            e->menuBusy = true;
        } else if (busy == 0 && e->menuBusy) {
            e->menuIdle->set();
            e->menuBusy = false;
        }
    }
}

std::uint32_t pollThread(Engine* e) {
    for (;;) {
        plat::Waitable* objects[] = {e->stop.get(), e->pollActive.get()};
        std::uint32_t w = plat::waitForMultipleObjects(objects, false, plat::INFINITE);
        if (w == plat::WAIT_OBJECT_0)
            return 0;
        if (w != plat::WAIT_OBJECT_0 + 1)
            return 1;
        {
            std::lock_guard lock(e->pollLock);
            if (!e->pollActive->isSet())
                continue; // switched off before this thread woke: SetPollActive ended it
            e->pollPeriod = true;
        }
        log0(20);
        enum { unknown, idle, busy, noAnswer } state = unknown;
        for (;;) {
            int flag = 0;
            if (cadChannel().linkOpen() && cadChannel().queryBusy(flag)) {
                if (flag != 0) {
                    e->cadIdle->set();
                    if (state != idle)
                        log0(11);
                    state = idle;
                } else {
                    e->cadIdle->reset();
                    e->cadBusySeen->set();
                    if (state != busy)
                        log0(12);
                    state = busy;
                }
            } else {
                if (state != noAnswer)
                    log0(13);
                state = noAnswer;
            }
            if (!e->pollActive->isSet() || e->stop->isSet())
                break;
            plat::Waitable* pause[] = {e->stop.get(), e->pollIdle.get()};
            plat::waitForMultipleObjects(pause, false, menuWorkTimings.pollInterval);
        }
        log0(22);
        std::lock_guard lock(e->pollLock);
        e->cadBusySeen->reset();
        e->cadIdle->reset();
        e->pollPeriod = false;
        e->pollEnded->set();
    }
}

// Takes the next record; resets the queue event under the lock when the
// queue is empty, so that a name pushed meanwhile is never left waiting.
bool popRecord(Engine* e, QueueRecord& out) {
    std::lock_guard lock(e->queueMutex);
    if (e->queue.empty()) {
        e->queueEvent->reset();
        return false;
    }
    out = e->queue.front();
    e->queue.pop_front();
    return true;
}

std::uint32_t menuQueueThread(Engine* e) {
    for (;;) {
        plat::Waitable* objects[] = {e->stop.get(), e->queueEvent.get()};
        std::uint32_t w = plat::waitForMultipleObjects(objects, false, plat::INFINITE);
        if (w == plat::WAIT_OBJECT_0)
            return 0;
        if (w != plat::WAIT_OBJECT_0 + 1)
            return 1;
        QueueRecord r;
        while (popRecord(e, r)) {
            int id = -1;
            if (r.tooLong) {
                LogEvent(theEventLog, 2, 8, 30, logText, "menu command name too long: %0", logText, r.name,
                         logEnd);
            } else if (dispatch.findRegisteredCommand) {
                id = dispatch.findRegisteredCommand(r.name);
            } else {
                LogEvent(theEventLog, 2, 8, 30, logText, "no command registry for %0", logText, r.name,
                         logEnd);
            }
            if (id == -1) {
                CmdLineAppendMW(r.name);
                CmdLineAppendMW(e->text110.c_str());
                CmdLinePrintLineMW(e->text101.c_str());
                continue;
            }
            e->done->reset();
            if (!plat::postMessage(theMainWindow, WM_VX_IDCMD, plat::WPARAM(id + menuCommandIdOffset),
                                   plat::LPARAM(menuCommandIdOffset))) {
                // Nobody will run it, so nobody will say it is done.
                LogEvent(theEventLog, 2, 8, 31, logText, "menu command %0 not posted", logText, r.name,
                         logEnd);
                continue;
            }
            plat::Waitable* waits[] = {e->stop.get(), e->done.get()};
            if (plat::waitForMultipleObjects(waits, false, plat::INFINITE) != plat::WAIT_OBJECT_0 + 1)
                return 0;
        }
    }
}

std::unique_ptr<plat::Event> newEvent(bool initial) {
    auto ev = std::make_unique<plat::Event>(true, initial);
    return ev->valid() ? std::move(ev) : nullptr;
}

void publish(Engine* e) {
    commandMutex = e ? e->commandMutex.get() : nullptr;
    menuCommandDone = e ? e->done.get() : nullptr;
    cadBusySeenEvent = e ? e->cadBusySeen.get() : nullptr;
    cadIdleEvent = e ? e->cadIdle.get() : nullptr;
    pollEndedEvent = e ? e->pollEnded.get() : nullptr;
    menuIdleEvent = e ? e->menuIdle.get() : nullptr;
}

} // namespace

void SetMenuWorkDispatch(const MenuWorkDispatch& d) {
    dispatch = d;
}
const MenuWorkDispatch& menuWorkDispatch() {
    return dispatch;
}

void CmdLinePrintLineMW(const char* text) {
    if (dispatch.printLine)
        dispatch.printLine(text ? text : "");
    else
        LogEvent(theEventLog, 2, 8, 32, logText, "no prompt line: %0", logText, text ? text : "", logEnd);
}

void CmdLineAppendMW(const char* text) {
    if (dispatch.appendLine)
        dispatch.appendLine(text ? text : "");
    else
        LogEvent(theEventLog, 2, 8, 32, logText, "no prompt line: %0", logText, text ? text : "", logEnd);
}

bool menuWorkRunning() {
    return engine != nullptr;
}

void SignalMenuCommandDone() {
    if (plat::Event* done = menuCommandDone)
        done->set();
}

bool SetPollActive(bool on) {
    bool previous = pollActiveFlag.exchange(on);
    if (Engine* e = engine) {
        std::lock_guard lock(e->pollLock);
        if (on) {
            e->pollIdle->reset();
            e->pollActive->set();
        } else {
            e->pollActive->reset();
            e->pollIdle->set();
            if (!e->pollPeriod)
                e->pollEnded->set();
        }
    }
    return previous;
}

void menuQueuePush(const char* name) {
    Engine* e = engine;
    if (!e)
        return;
    QueueRecord r;
    std::size_t n = name ? std::strlen(name) : 0;
    r.tooLong = n > menuQueueRecordSize - 1;
    if (r.tooLong)
        n = menuQueueRecordSize - 1;
    if (n)
        std::memcpy(r.name, name, n);
    std::lock_guard lock(e->queueMutex);
    e->queue.push_back(r);
    e->queueEvent->set();
}

bool menuQueuePop(char* buffer) {
    Engine* e = engine;
    if (!e || !buffer)
        return false;
    std::lock_guard lock(e->queueMutex);
    if (e->queue.empty())
        return false;
    std::memcpy(buffer, e->queue.front().name, menuQueueRecordSize);
    e->queue.pop_front();
    return true;
}

// Marks a send on its way (MS_MNBS "1") together with the watcher's view of it.
void MarkMenuBusy() {
    Engine* e = engine;
    if (!e) {
        WriteAcadEnvStr("MS_MNBS", "1");
        return;
    }
    std::lock_guard lock(e->menuBusyLock);
    WriteAcadEnvStr("MS_MNBS", "1");
    e->menuIdle->reset();
    e->menuBusy = true;
}

bool initMenuWork(std::uint32_t cadThreadId) {
    if (engine)
        return true;
    resourceModule = plat::currentResourceModule();
    cadChannel().openLink(cadThreadId);

    std::string exe = plat::programPath().string();
    std::size_t cut = exe.find_last_of("\\/");
    setenv("LtExecDir", cut == std::string::npos ? "" : exe.substr(0, cut).c_str(), 1);

    auto owned = std::make_shared<Engine>();
    Engine* e = owned.get();
    bool ok = true;
    e->text101 = LoadResCString(IDS_COMMAND_PROMPT);
    e->text110 = LoadResCString(IDS_UNKNOWN_COMMAND);
    if (e->text101.empty()) {
        LogEvent(theEventLog, 2, 8, 33, logText, "text %0 missing", logInt, int(IDS_COMMAND_PROMPT), logEnd);
        ok = false;
    }
    if (ok && plat::reg::Key::open(plat::reg::Hive::CurrentUser, acadEnvKeyPath,
                                   plat::reg::keyAllAccess | hostInternal::acadKeyView(),
                                   e->menuKey) != plat::reg::errorSuccess) {
        LogEvent(theEventLog, 2, 8, 33, logText, "menu key %0 not opened", logText, acadEnvKeyPath.c_str(),
                 logEnd);
        ok = false;
    }
    if (ok) {
        e->commandMutex = std::make_unique<plat::Mutex>();
        e->queueEvent = newEvent(false);
        e->cadBusySeen = newEvent(false);
        e->cadIdle = newEvent(true);
        e->pollActive = newEvent(pollActiveFlag);
        e->pollIdle = newEvent(!pollActiveFlag);
        e->pollEnded = newEvent(false);
        e->menuIdle = newEvent(true);
        e->stop = newEvent(false);
        e->done = newEvent(false);
        ok = e->commandMutex->valid() && e->queueEvent && e->cadBusySeen && e->cadIdle && e->pollActive &&
             e->pollIdle && e->pollEnded && e->menuIdle && e->stop && e->done;
    }
    if (ok) {
        {
            std::lock_guard lock(ownerLock);
            owner = owned;
        }
        engine = e;
        publish(e);
        e->watcher = plat::Thread::start([e] { return registryWatchThread(e); }, threadStack);
        if (e->watcher)
            e->poller = plat::Thread::start([e] { return pollThread(e); }, threadStack);
        if (e->poller)
            e->queueThread = plat::Thread::start([e] { return menuQueueThread(e); }, threadStack);
        ok = e->queueThread != nullptr;
    }
    if (!ok)
        shutdownMenuWork();
    return ok;
}

void shutdownMenuWork() {
    logShutdown("%0 (%1) - %2 - entry", __LINE__);
    Engine* e = engine;
    if (e && e->stop)
        e->stop->set();
    // The link is the engine's: closed, a request still waiting on it (the
    // user's answer, or the poller's reply from a CAD that is gone) ends.
    cadChannel().closeLink();
    if (e) {
        std::uint32_t self = plat::currentThreadId();
        // A thread that did not end (or the calling one) may still touch the
        // engine: its objects are then left allocated.
        bool keep = false;
        for (auto* t : {&e->queueThread, &e->watcher, &e->poller}) {
            if (!*t)
                continue;
            if ((*t)->id() == self) {
                keep = true;
                continue;
            }
            if (!(*t)->join(menuWorkTimings.threadStop)) {
                (*t)->terminate(std::uint32_t(-1));
                LogEvent(theEventLog, 2, 3, 9, logText, "thread terminated \"%0\"", logText,
                         t == &e->queueThread ? "MENUQUEUE"
                         : t == &e->watcher   ? "MENUWATCH"
                                              : "CMDPOLL",
                         logEnd);
                keep = true;
            }
        }
        std::shared_ptr<Engine> owned;
        {
            std::lock_guard lock(ownerLock);
            owned = std::move(owner);
        }
        engine = nullptr;
        publish(nullptr);
        // Otherwise freed here, or by the last send still holding it once its wait has ended.
        // (The key stays open with a kept engine: a thread left running may still watch or read it.)
        if (keep)
            keptEngines().push_back(std::move(owned));
    }
    if (dispatch.freeCommandRegistry)
        dispatch.freeCommandRegistry();
    logShutdown("%0 (%1) - %2 - exit", __LINE__);
}

void endMenuWorkWaits() {
    std::shared_ptr<Engine> e;
    {
        std::lock_guard lock(ownerLock);
        e = owner;
    }
    if (e)
        e->stop->set();
    cadChannel().closeLink();
}

MenuWorkHold::MenuWorkHold() {
    std::lock_guard lock(ownerLock);
    engine_ = owner;
}
plat::Mutex& MenuWorkHold::commandMutex() const {
    return *engine_->commandMutex;
}
plat::Event& MenuWorkHold::cadBusySeen() const {
    return *engine_->cadBusySeen;
}
plat::Event& MenuWorkHold::cadIdle() const {
    return *engine_->cadIdle;
}
plat::Event& MenuWorkHold::pollEnded() const {
    return *engine_->pollEnded;
}
plat::Event& MenuWorkHold::menuIdle() const {
    return *engine_->menuIdle;
}
plat::Event& MenuWorkHold::stopped() const {
    return *engine_->stop;
}
