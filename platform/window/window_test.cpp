/*
 * Drives windows, messages, timers, hooks and WM_COPYDATA through the public functions and
 * compares results, message order and the table entry other processes read. Tests within one
 * process register a class, create windows and pump messages on the test's thread, sometimes with
 * a worker thread as the other side. Tests across processes start a child that creates a window,
 * sets the named event "ready" and then reads messages; the parent creates that event first and
 * waits for it before it looks up the window. Each test makes its temporary runtime root before
 * anything else, as the table, the named events and the message sockets belong to one root.
 */
#include "platform/named/named.h"
#include "platform/runtime/runtime.h"
#include "platform/window/window.h"
#include "platform/window/window_table.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace plat;
using namespace std::chrono;
namespace stdfs = std::filesystem;

namespace {

// A class whose procedure records "<title>:<message>" and lets a test hook in.
struct WindowRecorder {
    // Filled for creation and destruction only, so other messages never disturb an expected list.
    std::vector<std::string> log;
    // Sees each message before the default procedure. 12345 means "not handled, go on"; any other
    // value is the answer, so a test cannot use 12345 as a real result.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> hook;
    std::string name;

    explicit WindowRecorder(std::string cls) : name(std::move(cls)) {
        WNDCLASS c;
        c.className = name;
        // The procedure keeps this object's address: the recorder must stay in place and alive as
        // long as a window of its class can get messages.
        c.proc = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Logged before the hook runs, so a message the hook answers itself is recorded too.
            // The title is asked for during the message, which needs the window to be known still
            // at WM_NCDESTROY.
            if (m == WM_CREATE || m == WM_DESTROY || m == WM_NCDESTROY)
                log.push_back(getWindowText(h) + ":" + std::to_string(m));
            if (hook) {
                LRESULT r = hook(h, m, w, l);
                if (r != 12345)
                    return r;
            }
            return defWindowProc(h, m, w, l);
        };
        EXPECT_TRUE(registerClass(c));
    }
    // Classes belong to the process and not to the runtime root, so a name left registered would
    // make a later registration of it fail.
    ~WindowRecorder() { unregisterClass(name); }
};

} // namespace

TEST(Window, ClassesAreUniqueWithoutRegardToCase) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("VORNEX TEST A");
    // It has a procedure, so the refusal can come only from the name, which differs from the first
    // in case alone.
    WNDCLASS dup{"vornex test a", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0};
    EXPECT_FALSE(registerClass(dup));
    EXPECT_EQ(createWindowEx(0, "no such class", "x", 0, 0, 0, 1, 1, 0), 0u);
}

TEST(Window, CreateRefusedByItsProcedureIsDestroyed) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("VORNEX TEST REFUSE");
    // Only WM_CREATE is answered with -1; the destroy messages that follow take the default path.
    r.hook = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 12345; };
    EXPECT_EQ(createWindowEx(0, "VORNEX TEST REFUSE", "w", WS_POPUP, 0, 0, 10, 10, 0), 0u);
    // The log holds decimal numbers: 1 is WM_CREATE, 2 is WM_DESTROY and 130 is WM_NCDESTROY
    // (0x0082).
    EXPECT_EQ(r.log, (std::vector<std::string>{"w:1", "w:2", "w:130"}));
    EXPECT_TRUE(enumThreadWindows(currentThreadId()).empty());
}

TEST(Window, DestroyOrderOwnedThenParentThenChildren) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("VORNEX TEST TREE");
    HWND top = createWindowEx(0, "VORNEX TEST TREE", "top", WS_POPUP, 0, 0, 10, 10, 0);
    // The last argument is the parent here because of WS_CHILD; for the next window, without that
    // style, the same argument is the owner.
    HWND child = createWindowEx(0, "VORNEX TEST TREE", "child", WS_CHILD, 0, 0, 5, 5, top);
    HWND owned = createWindowEx(0, "VORNEX TEST TREE", "owned", WS_POPUP, 0, 0, 5, 5, top);
    ASSERT_TRUE(top && child && owned);
    EXPECT_EQ(getParent(child), top);
    EXPECT_EQ(getOwner(owned), top);
    EXPECT_EQ(getParent(owned), 0u);
    // Drops the three WM_CREATE lines, so that the list below holds the destruction only.
    r.log.clear();
    // The user's close: SC_CLOSE -> WM_CLOSE -> destroy.
    EXPECT_EQ(sendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    // The owned window is finished completely before top gets its first message. Between top and
    // child the order turns round: WM_DESTROY goes from the parent down, WM_NCDESTROY from the
    // child up.
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"owned:2", "owned:130", "top:2", "child:2", "child:130", "top:130"}));
    EXPECT_FALSE(isWindow(top) || isWindow(child) || isWindow(owned));
    EXPECT_FALSE(destroyWindow(top));
}

TEST(Window, StateTextStyleAndTableEntry) {
    vxtest::TempRuntimeRoot root;
    WNDCLASS c{"VORNEX TEST NOCLOSE",
               [](HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }, CS_NOCLOSE};
    ASSERT_TRUE(registerClass(c));
    HWND h = createWindowEx(WS_EX_TOPMOST, "VORNEX TEST NOCLOSE", "VORNEX COMMAND LINE",
                            WS_CAPTION | WS_SYSMENU, 5, 6, 160, 80, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(isWindowVisible(h));
    // The style has WS_SYSMENU, so it is CS_NOCLOSE of the class that makes the item start
    // disabled.
    EXPECT_FALSE(isCloseItemEnabled(h));
    // The result is the earlier visibility and not success: false as the window was hidden.
    // SW_RESTORE below gives true, because a minimized window counts as visible.
    EXPECT_FALSE(showWindow(h, SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(isWindowVisible(h) && isIconic(h));
    EXPECT_TRUE(showWindow(h, SW_RESTORE));
    EXPECT_FALSE(isIconic(h));
    // False says that the window was not disabled before the call.
    EXPECT_FALSE(enableWindow(h, false));
    EXPECT_FALSE(isWindowEnabled(h));
    enableCloseItem(h, true);
    // The bytes are not valid UTF-8 and must come back unchanged from the hex text of the entry.
    // The letter d is written \x64 because a plain d after \xE1 would be read as one more digit of
    // that escape.
    setWindowText(h, "P\xF8\xEDkazov\xE1 \xF8\xE1\x64ka"); // CP1250 bytes
    auto entry = wintable::find(h);                        // as another process reads it
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "P\xF8\xEDkazov\xE1 \xF8\xE1\x64ka");
    EXPECT_EQ(entry->className, "VORNEX TEST NOCLOSE");
    // The sum of the changes above: shown, restored (so WS_MINIMIZE is gone again) and disabled.
    // Each change must have been published for the entry to show it.
    EXPECT_EQ(entry->style, WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_DISABLED);
    EXPECT_EQ(entry->exStyle, WS_EX_TOPMOST);
    EXPECT_TRUE(entry->closeItemEnabled);
    EXPECT_EQ(entry->threadId, currentThreadId());
    EXPECT_EQ(entry->processId, currentProcessId());
    // The entry stores edges and not sizes: x 5 plus width 160 gives 165.
    EXPECT_EQ(entry->rect.right, 165);
    EXPECT_TRUE(destroyWindow(h));
    EXPECT_FALSE(wintable::find(h));
    unregisterClass("VORNEX TEST NOCLOSE");
}

TEST(Messages, PostedInOrderThenQuitWithItsCode) {
    vxtest::TempRuntimeRoot root;
    postThreadMessage(currentThreadId(), WM_USER + 1, 3000, 7);
    // Window 0 stands for the calling thread, so this lands in the same queue as the post before
    // it.
    postMessage(0, WM_USER + 2, 1, 2);
    postQuitMessage(5);
    postThreadMessage(currentThreadId(), WM_USER + 3, 0, 0); // posted before quit is taken: comes first
    MSG m;
    std::vector<UINT> got;
    // getMessage gives 0 for WM_QUIT but still fills m, which is why the quit and its code can be
    // read after the loop.
    while (getMessage(m) > 0)
        got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
    // Taking the quit clears it; a second one would end the next loop on this thread.
    EXPECT_FALSE(peekMessage(m));
}

TEST(Messages, SendRunsOnTheTargetThreadAndAnswersSendsWhileWaiting) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder here("VORNEX TEST HERE");
    HWND mine = createWindowEx(0, "VORNEX TEST HERE", "mine", WS_POPUP, 0, 0, 1, 1, 0);
    std::atomic<ThreadId> ranOn{0};
    // Runs on the test's thread, which created the window, even though the worker sends the
    // message.
    here.hook = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 9) {
            ranOn = currentThreadId();
            return 99;
        }
        return 12345;
    };
    WindowRecorder there("VORNEX TEST THERE");
    // Atomic because the worker stores the handle and this thread reads it.
    std::atomic<HWND> remote{0};
    there.hook = [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m != WM_USER)
            return 12345;
        // While the main thread waits for this answer it must answer us.
        return static_cast<LRESULT>(w) + sendMessage(mine, WM_USER + 9);
    };
    Event created(true, false);
    auto worker = Thread::start([&] {
        // Created inside the worker, since a window belongs to the thread that creates it and its
        // procedure runs only there.
        remote = createWindowEx(0, "VORNEX TEST THERE", "there", WS_POPUP, 0, 0, 1, 1, 0);
        // Set after the handle is stored, so the waiting thread cannot go on with handle 0.
        created.set();
        MSG m;
        while (getMessage(m) > 0)
            dispatchMessage(m);
        return static_cast<std::uint32_t>(m.wParam);
    });
    ASSERT_EQ(waitForSingleObject(created, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(getWindowThreadProcessId(remote), worker->id());
    // The worker's procedure adds wParam 1 to the 99 it gets from the window of this thread. That
    // inner send is answered from within this very call; without that both threads would wait for
    // each other.
    EXPECT_EQ(sendMessage(remote, WM_USER, 1, 0), 100);
    EXPECT_EQ(ranOn.load(), currentThreadId());
    // A WM_QUIT posted like any message also ends the worker's loop, and its wParam 4 becomes the
    // thread's exit code.
    EXPECT_TRUE(postThreadMessage(worker->id(), WM_QUIT, 4, 0));
    EXPECT_TRUE(worker->join(vxtest::hangLimitMs));
    EXPECT_EQ(worker->exitCode(), 4u);
    // The worker's window went with its thread: sends give 0 and posts fail.
    EXPECT_EQ(sendMessage(remote, WM_USER, 1, 0), 0);
    EXPECT_FALSE(postMessage(remote, WM_USER));
    destroyWindow(mine);
}

TEST(Timers, WindowTimerThroughTheQueueCallbackTimerAndKill) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("VORNEX TEST TIMER");
    std::map<UINT_PTR, int> viaProc;
    r.hook = [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m != WM_TIMER)
            return 12345;
        // Counts the ticks that reach the procedure, by timer id, which WM_TIMER carries in
        // wParam.
        ++viaProc[w];
        return 0;
    };
    HWND h = createWindowEx(0, "VORNEX TEST TIMER", "t", WS_POPUP, 0, 0, 1, 1, 0);
    int callbacks = 0;
    ASSERT_EQ(setTimer(h, 1, 10), 1u);
    ASSERT_EQ(setTimer(h, 4, 10,
                       [&](HWND hw, UINT m, UINT_PTR id, std::uint32_t) {
                           EXPECT_EQ(hw, h);
                           EXPECT_EQ(m, WM_TIMER);
                           EXPECT_EQ(id, 4u);
                           ++callbacks;
                       }),
              4u);
    // Without a window the id passed in is not used: a new one is returned, and it is needed later
    // to kill the timer.
    UINT_PTR threadTimer = setTimer(0, 0, 10, [&](HWND hw, UINT, UINT_PTR, std::uint32_t) {
        EXPECT_EQ(hw, 0u);
        ++callbacks;
    });
    ASSERT_NE(threadTimer, 0u);
    auto until = steady_clock::now() + vxtest::hangLimit;
    MSG m;
    // The deadline is looked at only between messages, as getMessage waits without a limit; the
    // repeating timers are what keep it returning.
    while ((viaProc[1] < 3 || callbacks < 6) && steady_clock::now() < until && getMessage(m) > 0)
        dispatchMessage(m);
    EXPECT_GE(viaProc[1], 3);
    EXPECT_GE(callbacks, 6);
    // count is used because indexing the map would insert the very key that must be missing.
    EXPECT_EQ(viaProc.count(4), 0u); // a timer with a procedure never reaches the window
    EXPECT_TRUE(killTimer(h, 1));
    EXPECT_TRUE(killTimer(h, 4));
    EXPECT_TRUE(killTimer(0, threadTimer));
    EXPECT_FALSE(killTimer(h, 1));
    Event never(true, false);
    Waitable* objs[] = {&never};
    // Four periods of 10 ms pass without a tick. A timer still alive would end the wait with
    // WAIT_OBJECT_0 + 1, the value for a message when there is one object.
    EXPECT_EQ(msgWaitForMultipleObjects(objs, false, 40), WAIT_TIMEOUT);
    destroyWindow(h);
}

TEST(Messages, WaitDispatchingMessagesRunsPostsAndKeepsQuit) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("VORNEX TEST WAIT");
    int handled = 0;
    Event done(true, false);
    r.hook = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_USER + 1)
            return 12345;
        // A plain int is enough: the worker only posts, and the procedure runs on the thread that
        // created the window and reads the count.
        ++handled;
        return 0;
    };
    HWND h = createWindowEx(0, "VORNEX TEST WAIT", "w", WS_POPUP, 0, 0, 1, 1, 0);
    // Queued before the posts, so the wait has to pass over the quit to reach them and still leave
    // it in place.
    postQuitMessage(0);
    auto t = Thread::start([&] {
        postMessage(h, WM_USER + 1);
        postMessage(h, WM_USER + 1);
        done.set();
        return 0u;
    });
    Waitable* objs[] = {&done};
    // The event may be set before the posts are seen; wait until both ran.
    auto until = steady_clock::now() + vxtest::hangLimit;
    while (handled < 2 && steady_clock::now() < until)
        EXPECT_NE(waitDispatchingMessages(objs, false, 1000), WAIT_FAILED);
    EXPECT_EQ(handled, 2);
    t->join(vxtest::hangLimitMs);
    // The event is still set from the worker; without the reset the next wait would end at once
    // for the object and not by time-out.
    done.reset();
    auto t0 = steady_clock::now();
    EXPECT_EQ(waitDispatchingMessages(objs, false, 30), WAIT_TIMEOUT);
    // A quit that stays queued must not cut the wait short.
    EXPECT_GE(steady_clock::now() - t0, milliseconds(30));
    MSG m;
    EXPECT_EQ(getMessage(m), 0); // the quit stayed queued
    destroyWindow(h);
}

TEST(Messages, RegisteredMessagesAreSharedByName) {
    vxtest::TempRuntimeRoot root;
    // Registered numbers start at 0xC000, above the ranges that begin at WM_USER and WM_APP, so
    // they do not meet the fixed ones.
    UINT a = registerWindowMessage("VX_IC_INIT");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(registerWindowMessage("vx_ic_init"), a);
    EXPECT_NE(registerWindowMessage("OTHER"), a);
}

// Shows a window, then answers posts until quit; exits 0 when it got the post.
VX_TEST_CHILD(window_peer) {
    WNDCLASS c{"VORNEX PEER", [](HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); },
               0};
    registerClass(c);
    HWND h = createWindowEx(0, "VORNEX PEER", "AutoCAD LT - Drawing1.dwg", WS_POPUP | WS_SYSMENU | WS_VISIBLE,
                            0, 0, 100, 100, 0);
    // The parent has created the event before starting this child, so a failed open means a broken
    // setup: exit code 2, distinct from 3 for lost posts.
    auto ready = NamedEvent::open("ready");
    if (!h || !ready)
        return 2;
    ready->set();
    MSG m;
    bool gotPost = false;
    WPARAM burst = 0;
    while (getMessage(m) > 0) {
        // The loop inspects messages itself and does not dispatch them. The negative lParam shows
        // that the sign survives the way between processes.
        if (m.message == WM_USER + 5 && m.hwnd == h && m.wParam == 7 && m.lParam == -3)
            gotPost = true;
        // The count moves on only when the number is the one expected next: if post 57 were lost,
        // it would stay at 57 and never reach 200.
        if (m.message == WM_USER + 6 && m.wParam == burst)
            ++burst; // in order, none lost
    }
    return gotPost && burst == 200 && m.wParam == 0 ? 0 : 3;
}

TEST(CrossProcess, WindowTableEntryAndPostsReachAnotherProcess) {
    vxtest::TempRuntimeRoot root;
    auto ready = NamedEvent::create("ready", true, false);
    vxtest::ChildProcess child("window_peer");
    ASSERT_EQ(waitForSingleObject(*ready, 10000), WAIT_OBJECT_0);
    // On Linux the main thread's id equals the process id, so the child's window can be found
    // without asking the child.
    const ThreadId childMain = static_cast<ThreadId>(child.pid());
    auto wins = enumThreadWindows(childMain);
    ASSERT_EQ(wins.size(), 1u);
    const HWND h = wins[0].hwnd;
    EXPECT_EQ(getWindowText(h), "AutoCAD LT - Drawing1.dwg");
    EXPECT_EQ(getClassName(h), "VORNEX PEER");
    EXPECT_TRUE(isWindowVisible(h) && isWindowEnabled(h) && isCloseItemEnabled(h));
    EXPECT_EQ(getParent(h), 0u);
    EXPECT_EQ(getOwner(h), 0u);
    std::uint32_t pid = 0;
    EXPECT_EQ(getWindowThreadProcessId(h, &pid), childMain);
    EXPECT_EQ(pid, static_cast<std::uint32_t>(child.pid()));
    // Handle, message and both parameters must all arrive, as the child compares each of them.
    EXPECT_TRUE(postMessage(h, WM_USER + 5, 7, -3));
    // More than the socket queues at once: the posts wait for the reader.
    for (WPARAM i = 0; i < 200; ++i)
        ASSERT_TRUE(postThreadMessage(childMain, WM_USER + 6, i, 0));
    EXPECT_TRUE(postThreadMessage(childMain, WM_QUIT, 0, 0));
    EXPECT_EQ(child.wait(), 0);
    // The child leaves its loop without calling destroyWindow, and its window must be gone
    // nevertheless.
    EXPECT_FALSE(isWindow(h)); // the child took its entry with it
    EXPECT_FALSE(postThreadMessage(childMain, WM_USER));
}

VX_TEST_CHILD(window_killed) {
    WNDCLASS c{"VORNEX KILLED", [](HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); },
               0};
    registerClass(c);
    HWND h = createWindowEx(0, "VORNEX KILLED", "gone soon", WS_POPUP, 0, 0, 1, 1, 0);
    auto ready = NamedEvent::open("ready");
    if (!h || !ready)
        return 2;
    ready->set();
    MSG m;
    // Nothing posts a quit to this loop; the parent ends the process with a signal.
    while (getMessage(m) > 0) {
    }
    return 0;
}

TEST(CrossProcess, EntriesOfADeadProcessAreIgnoredAndRemoved) {
    vxtest::TempRuntimeRoot root;
    auto ready = NamedEvent::create("ready", true, false);
    vxtest::ChildProcess child("window_killed");
    ASSERT_EQ(waitForSingleObject(*ready, 10000), WAIT_OBJECT_0);
    // The entry is read while the child still runs, to have a valid handle to ask for after its
    // death.
    auto wins = enumThreadWindows(static_cast<ThreadId>(child.pid()));
    ASSERT_EQ(wins.size(), 1u);
    ::kill(child.pid(), SIGKILL);
    // The result is not checked, since a child killed by a signal has no exit code of its own to
    // compare.
    child.wait();
    EXPECT_FALSE(isWindow(wins[0].hwnd));
    EXPECT_TRUE(enumWindows().empty());
    EXPECT_FALSE(postMessage(wins[0].hwnd, WM_USER));
    // SIGKILL leaves the child no chance to remove its file, so an empty folder means that a
    // reader has deleted it.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "windows"));
}

TEST(Hooks, CbtHookSeesCreationFirstChainsAndCanRefuse) {
    vxtest::TempRuntimeRoot root;
    WindowRecorder r("#32770");
    std::vector<std::string> seen;
    // Declared before it is assigned, and captured by reference: the procedure needs its own
    // handle for callNextHookEx, and that handle exists only once setWindowsHookEx has returned.
    HHOOK older = 0;
    older = setWindowsHookEx(
        WH_CBT,
        [&](int code, WPARAM w, LPARAM l) -> LRESULT {
            seen.push_back("older");
            EXPECT_EQ(code, HCBT_CREATEWND);
            auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
            // A non-zero result refuses the window. Otherwise the answer of the next hook is
            // passed on, and at the end of the chain that is 0, which lets the creation go on.
            return cs->name == "refused" ? 1 : callNextHookEx(older, code, w, l);
        },
        currentThreadId());
    HHOOK newer = 0;
    newer = setWindowsHookEx(
        WH_CBT,
        [&](int code, WPARAM w, LPARAM l) -> LRESULT {
            seen.push_back("newer");
            auto h = static_cast<HWND>(w);
            // Subclass before the window's first message.
            WNDPROC previous = getWindowProc(h);
            // The earlier procedure is captured by value, as this one goes on calling it long
            // after the hook has returned.
            setWindowProc(h, [previous, &seen](HWND hw, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == WM_CREATE)
                    seen.push_back("subclassed create");
                if (m == 0x7101)
                    return 1;
                return previous(hw, m, wp, lp);
            });
            return callNextHookEx(newer, code, w, l);
        },
        currentThreadId());
    ASSERT_TRUE(older && newer);
    HWND h = createWindowEx(0, "#32770", "dlg", WS_POPUP, 0, 0, 1, 1, 0);
    ASSERT_NE(h, 0u);
    // The newest hook runs first and calls the older one. The replaced procedure comes last but
    // already gets WM_CREATE, so it was in place before the first message.
    EXPECT_EQ(seen, (std::vector<std::string>{"newer", "older", "subclassed create"}));
    // WM_CREATE also reached the recorder, which shows that the new procedure handed it on.
    EXPECT_EQ(r.log, (std::vector<std::string>{"dlg:1"}));
    EXPECT_EQ(sendMessage(h, 0x7101), 1);
    r.log.clear();
    // The newer hook is still called first; it returns the 1 of the older one, and so the refusal
    // travels up the chain.
    EXPECT_EQ(createWindowEx(0, "#32770", "refused", WS_POPUP, 0, 0, 1, 1, 0), 0u);
    EXPECT_TRUE(r.log.empty()); // refused by a hook: no messages at all
    EXPECT_TRUE(unhookWindowsHookEx(newer));
    EXPECT_TRUE(unhookWindowsHookEx(older));
    EXPECT_FALSE(unhookWindowsHookEx(older));
    destroyWindow(h);
    // Hooks of another thread are not called for this one.
    seen.clear();
    // Any thread id but this one will do. Whether the installation succeeds is not checked, as the
    // hook must not run here in either case.
    HHOOK elsewhere = setWindowsHookEx(
        WH_CBT,
        [&](int, WPARAM, LPARAM) -> LRESULT {
            seen.push_back("x");
            return 0;
        },
        currentThreadId() + 1);
    h = createWindowEx(0, "#32770", "dlg2", WS_POPUP, 0, 0, 1, 1, 0);
    EXPECT_TRUE(seen.empty());
    unhookWindowsHookEx(elsewhere);
    destroyWindow(h);
}

// Answers WM_COPYDATA by its dwData: 1 the byte sum + 1, 2 refuses (0), 3
// dies inside the procedure, 4 sends a packet back to the sender's window
// (wParam) first. With "stall" it waits for the event "go" before it reads messages.
VX_TEST_CHILD(copydata_peer) {
    WNDCLASS c{"VORNEX COPYDATA",
               [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                   if (m != WM_COPYDATA)
                       return defWindowProc(h, m, w, l);
                   const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
                   switch (cds->dwData) {
                   case 1: {
                       // Starts at 1 so that an empty block gives 1 and cannot be confused with
                       // the 0 of a refusal or of a missing answer.
                       LRESULT sum = 1;
                       for (std::uint32_t i = 0; i < cds->cbData; ++i)
                           sum += static_cast<const unsigned char*>(cds->lpData)[i];
                       return sum;
                   }
                   case 3:
                       // Ends the process in the middle of the message, so no answer is written;
                       // the sender can notice only that the reply channel has closed.
                       std::_Exit(0);
                   case 4: {
                       char text[] = "back";
                       // sizeof counts the closing zero, so the block is 5 bytes and the receiver
                       // can read it as a C string.
                       COPYDATASTRUCT back{44, sizeof text, text};
                       // The target is still waiting for the answer to the message handled here,
                       // so this works only if a waiting sender answers sends to itself.
                       return 100 + sendMessage(static_cast<HWND>(w), WM_COPYDATA, h,
                                                reinterpret_cast<LPARAM>(&back));
                   }
                   default:
                       return 0;
                   }
               },
               0};
    registerClass(c);
    HWND h = createWindowEx(0, "VORNEX COPYDATA", "manager", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0);
    auto ready = NamedEvent::open("ready");
    if (!h || !ready)
        return 2;
    ready->set();
    // The pause comes after "ready" is set: the parent can already find the window while its
    // thread does not read messages. Without "go" the child gives up after 30 seconds with exit
    // code 4.
    if (!args.empty() && args[0] == "stall") {
        auto go = NamedEvent::open("go");
        if (!go || waitForSingleObject(*go, 30000) != WAIT_OBJECT_0)
            return 4;
    }
    MSG m;
    while (getMessage(m) > 0)
        dispatchMessage(m);
    return 0;
}

class CopyData : public ::testing::Test {
  protected:
    // Gives the peer's window, or 0 when it does not report within 10 seconds or does not have
    // exactly one top-level window. The event is created before the process, which only opens it.
    HWND startPeer(std::vector<std::string> args = {}) {
        ready = NamedEvent::create("ready", true, false);
        peer = std::make_unique<vxtest::ChildProcess>("copydata_peer", args);
        if (waitForSingleObject(*ready, 10000) != WAIT_OBJECT_0)
            return 0;
        auto wins = enumThreadWindows(static_cast<ThreadId>(peer->pid()));
        return wins.size() == 1 ? wins[0].hwnd : 0;
    }
    // Declared first, so it is made before the event and the child process and destroyed after
    // them.
    vxtest::TempRuntimeRoot root;
    std::unique_ptr<NamedEvent> ready;
    std::unique_ptr<vxtest::ChildProcess> peer;
};

TEST_F(CopyData, ReachesAnotherProcessWithItsBytesAndAnswer) {
    const HWND h = startPeer();
    ASSERT_NE(h, 0u);
    std::string big(3 << 20, '\0'); // more than a datagram could carry
    LRESULT expected = 1;
    for (size_t i = 0; i < big.size(); ++i) {
        // As 7 is odd, i * 7 runs through all 256 byte values before it repeats, so lost or
        // changed bytes are likely to alter the sum. The 3145728 bytes hold 12288 such rounds of
        // 32640 each, which makes the expected answer 401080321.
        big[i] = static_cast<char>(i * 7);
        expected += static_cast<unsigned char>(big[i]);
    }
    struct Case {
        std::uintptr_t kind;
        std::string bytes;
        LRESULT answer;
    };
    // For "abc" the answer is 1 + 97 + 98 + 99 = 295. The last case, kind 2, is answered with 0 on
    // purpose.
    for (Case& c :
         std::vector<Case>{{1, "abc", 1 + 'a' + 'b' + 'c'}, {1, "", 1}, {1, big, expected}, {2, "x", 0}}) {
        COPYDATASTRUCT cds{c.kind, static_cast<std::uint32_t>(c.bytes.size()), c.bytes.data()};
        EXPECT_EQ(sendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.answer) << c.kind;
        // Starts at -1, so a 0 found afterwards was written by the call. The return value says
        // whether an answer came and r says which, so the refusal of kind 2 still returns 1.
        LRESULT r = -1;
        EXPECT_EQ(sendMessageTimeout(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                     10000, &r),
                  1);
        EXPECT_EQ(r, c.answer);
    }
    // Only WM_COPYDATA crosses; a null block is refused here.
    EXPECT_EQ(sendMessage(h, WM_USER, 1, 2), 0);
    EXPECT_EQ(sendMessage(h, WM_COPYDATA, 0, 0), 0);
    // The receiver sends back while we wait for it: we answer meanwhile.
    std::vector<std::string> got;
    WNDCLASS mine{"VORNEX SENDER",
                  [&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      if (m != WM_COPYDATA)
                          return 0;
                      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
                      // Reads the block up to its closing zero, which the peer sends along. The
                      // last part is 1 when wParam names the peer's window as the sender.
                      got.push_back(std::to_string(cds->dwData) + ":" +
                                    std::string(static_cast<const char*>(cds->lpData)) + ":" +
                                    std::to_string(w == h));
                      return 5;
                  },
                  0};
    ASSERT_TRUE(registerClass(mine));
    // Belongs to this thread, so its procedure runs inside the sendMessage below and the list got
    // needs no lock.
    const HWND me = createWindowEx(0, "VORNEX SENDER", "sender", WS_POPUP, 0, 0, 1, 1, 0);
    COPYDATASTRUCT ping{4, 0, nullptr};
    // The peer adds 100 to the 5 returned by the procedure above.
    EXPECT_EQ(sendMessage(h, WM_COPYDATA, me, reinterpret_cast<LPARAM>(&ping)), 105);
    EXPECT_EQ(got, std::vector<std::string>{"44:back:1"});
    destroyWindow(me);
    unregisterClass("VORNEX SENDER");
    // The quit goes to the peer's main thread, which owns the window and runs the loop; the loop
    // then ends with exit code 0.
    postThreadMessage(static_cast<ThreadId>(peer->pid()), WM_QUIT);
    EXPECT_EQ(peer->wait(), 0);
}

TEST_F(CopyData, AStalledOrDeadReceiverCannotHoldTheSender) {
    // Created before the peer starts, because the peer opens it right after it has reported
    // "ready".
    auto go = NamedEvent::create("go", true, false);
    const HWND h = startPeer({"stall"});
    ASSERT_NE(h, 0u);
    char text[] = "path";
    COPYDATASTRUCT cds{1, sizeof text, text};
    LRESULT r = -1;
    const auto t0 = steady_clock::now();
    // The peer is waiting for "go" and reads no messages, so only the limit of 200 ms can end this
    // call.
    EXPECT_EQ(sendMessageTimeout(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 200, &r), 0);
    // A failed send also overwrites the result: the -1 from above has become 0.
    EXPECT_EQ(r, 0);
    EXPECT_LT(steady_clock::now() - t0, seconds(5));
    go->set(); // the stale send is answered into a closed channel
    // Dying inside the procedure ends the wait at once, without a time-out.
    COPYDATASTRUCT die{3, 0, nullptr};
    // sendMessage has no limit of its own here, so the test gets past this line only because the
    // end of the process ends the wait.
    EXPECT_EQ(sendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&die)), 0);
    // The peer leaves through _Exit(0) in its procedure, hence exit code 0 without any quit
    // message.
    EXPECT_EQ(peer->wait(), 0);
    EXPECT_EQ(sendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0); // gone
}

TEST(Window, LayeredAlphaIsKeptInTheWindowsState) {
    vxtest::TempRuntimeRoot root;
    WNDCLASS c{"VORNEX LAYERED", [](HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); },
               0};
    registerClass(c);
    HWND plain = createWindowEx(0, "VORNEX LAYERED", "plain", WS_POPUP, 0, 0, 1, 1, 0);
    HWND layered = createWindowEx(WS_EX_LAYERED, "VORNEX LAYERED", "layered", WS_POPUP, 0, 0, 1, 1, 0);
    std::uint8_t alpha = 0;
    // Start at 9, a value that is never set, so the numbers compared below must come from the
    // window's state.
    std::uint32_t key = 9, flags = 9;
    EXPECT_FALSE(setLayeredWindowAttributes(plain, 0, 190, LWA_ALPHA));      // not layered
    EXPECT_FALSE(getLayeredWindowAttributes(layered, &key, &alpha, &flags)); // none set yet
    EXPECT_TRUE(setLayeredWindowAttributes(layered, 0x00FF00, 190, LWA_ALPHA));
    ASSERT_TRUE(getLayeredWindowAttributes(layered, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 190);
    EXPECT_EQ(key, 0x00FF00u);
    EXPECT_EQ(flags, LWA_ALPHA);
    destroyWindow(layered);
    // The attributes go with the window. The two null pointers stand for values the caller does
    // not want.
    EXPECT_FALSE(getLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
    destroyWindow(plain);
}

TEST(Window, ForegroundWindowIsTopLevelAndGoesWithIt) {
    vxtest::TempRuntimeRoot root;
    WNDCLASS c{"VORNEX FRONT", [](HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); },
               0};
    registerClass(c);
    EXPECT_EQ(getForegroundWindow(), 0u);
    HWND top = createWindowEx(0, "VORNEX FRONT", "top", WS_POPUP, 0, 0, 1, 1, 0);
    HWND child = createWindowEx(0, "VORNEX FRONT", "child", WS_CHILD, 0, 0, 1, 1, top);
    // A child window is refused, and the next call shows that its parent is accepted.
    EXPECT_FALSE(setForegroundWindow(child));
    EXPECT_TRUE(setForegroundWindow(top));
    EXPECT_EQ(getForegroundWindow(), top);
    destroyWindow(top);
    // No other window takes the place of the destroyed one.
    EXPECT_EQ(getForegroundWindow(), 0u);
}

// A WM_COPYDATA datagram written by hand, as a faulty peer might.
TEST_F(CopyData, ABlockThatDoesNotMatchItsCountIsRefusedAndTheReceiverGoesOn) {
    const HWND h = startPeer();
    ASSERT_NE(h, 0u);
    // A queue's socket is named after its thread id, which for the peer's main thread is its
    // process id.
    const stdfs::path socketPath = runtimeDir("msgq") / std::to_string(peer->pid());
    // Sends one datagram whose stated count and actual bytes are chosen separately, and gives the
    // peer's answer, or -1 when the channel closes without one.
    auto sendRaw = [&](std::uint32_t claimed, std::string_view bytes) {
        int data = ::memfd_create("test", MFD_CLOEXEC);
        EXPECT_EQ(::write(data, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        int reply[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reply), 0);
        // The layout has to match what the receiver reads: two 32-bit and three 64-bit fields, 32
        // bytes without padding. dwData 1 asks the peer for the byte sum.
        struct {
            std::uint32_t magic = 0x44435856, cbData;
            std::uint64_t hwnd, w = 0, dwData = 1;
        } wire;
        wire.cbData = claimed;
        wire.hwnd = h;
        iovec iov{&wire, sizeof wire};
        // Aligned because the macros below treat the buffer as a cmsghdr; CMSG_SPACE includes the
        // padding that CMSG_LEN leaves out of the stored length.
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&mh);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(2 * sizeof(int));
        // Two descriptors travel with the datagram: the file with the bytes, then the peer's end
        // of the reply pair.
        const int fds[2] = {data, reply[1]};
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socketPath.c_str());
        int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // The datagram holds its own references to both descriptors, so the copies here can be
        // closed. Closing reply[1] is needed: while this process kept it open, the peer's closing
        // would not be seen at the other end.
        EXPECT_EQ(::sendmsg(s, &mh, 0), static_cast<ssize_t>(sizeof wire));
        ::close(s);
        ::close(data);
        ::close(reply[1]);
        std::int64_t answer = -1;
        pollfd pf{reply[0], POLLIN, 0};
        // poll also returns 1 when the other end closes, so a refusal does not use up the 10
        // seconds.
        EXPECT_EQ(::poll(&pf, 1, 10000), 1);
        // A closed channel gives 0 bytes, which the size check below turns into -1.
        const ssize_t n = ::recv(reply[0], &answer, sizeof answer, 0);
        ::close(reply[0]);
        return n == static_cast<ssize_t>(sizeof answer) ? answer : -1;
    };
    // The count fits the bytes here, which shows that a datagram built this way is accepted and
    // the later refusals come from the count.
    EXPECT_EQ(sendRaw(3, "abc"), 1 + 'a' + 'b' + 'c');
    EXPECT_EQ(sendRaw(1000, "abc"), -1); // more claimed than given: closed unanswered
    EXPECT_EQ(sendRaw(1, "abc"), -1);    // less claimed than given
    // The largest 32-bit count against an empty file.
    EXPECT_EQ(sendRaw(0xFFFFFFFFu, ""), -1);
    char text[] = "x";
    COPYDATASTRUCT cds{1, 1, text};
    // An ordinary send still gets its answer, 1 + 120 = 121, so the refused datagrams have not
    // stopped the peer's loop.
    EXPECT_EQ(sendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1 + 'x');
    postThreadMessage(static_cast<ThreadId>(peer->pid()), WM_QUIT);
    EXPECT_EQ(peer->wait(), 0);
}
