#pragma once
#pragma GCC visibility push(default)
// Headless windows and messages with the platform's meaning.
//
// Windows have a class (registered once per process), a procedure, a title,
// an id, a style (WS_VISIBLE, WS_MINIMIZE and WS_DISABLED carry the state, as
// on the platform), a close item of the system menu, a parent (child windows)
// or an owner (top-level windows). Every window belongs to the thread that
// created it; its procedure runs only there.
//
// Each thread that uses messages gets a queue on first use: posted messages,
// sent messages of other threads, the quit flag and its timers. sendMessage
// to another thread's window waits until that thread has run the procedure
// (when it next gets, peeks or waits for messages) and meanwhile answers the
// sends made to the waiting thread, so two threads sending to each other do
// not deadlock. WM_TIMER is made when the queue has no posted message.
//
// Handles are unique across processes (process id and a serial number).
// Top-level windows are listed in a table below the runtime root (see
// window_table.h), which other processes read: the query functions below
// (isWindow, getWindowText, isWindowVisible, ...) answer for windows of other
// processes from it, and postMessage reaches their thread. Each queue has a
// datagram socket <runtime root>/msgq/<thread id>, so postThreadMessage and
// postMessage reach threads of other processes too; a posted message carries
// the window, the message and its two parameters. sendMessage to a window of
// another process carries WM_COPYDATA only (other messages give 0): the
// datagram takes a sealed copy of the bytes and one end of a reply channel,
// the receiving thread runs the procedure as for a sent message and writes
// the result back; the sender answers sends to itself meanwhile, and a
// receiver that ends (or a thread that is gone) gives 0 at once.

#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/metrics.h"

namespace plat {

using HWND = std::uint64_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using HOOKPROC = std::function<LRESULT(int code, WPARAM, LPARAM)>;
using HHOOK = std::uintptr_t;
using TIMERPROC = std::function<void(HWND, UINT, UINT_PTR, std::uint32_t)>;

// Messages (the platform's numbers).
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SIZE = 0x0005,
               WM_ENABLE = 0x000A, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
               WM_SHOWWINDOW = 0x0018, WM_COPYDATA = 0x004A, WM_NCDESTROY = 0x0082, WM_SYSCOMMAND = 0x0112,
               WM_TIMER = 0x0113, WM_USER = 0x0400, WM_APP = 0x8000;
// WM_SYSCOMMAND commands (wParam; the low four bits are ignored).
constexpr WPARAM SC_MINIMIZE = 0xF020, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
// Styles.
constexpr std::uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_MINIMIZE = 0x20000000u,
                        WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u, WS_CAPTION = 0x00C00000u,
                        WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u,
                        WS_MAXIMIZEBOX = 0x00010000u;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008u, WS_EX_APPWINDOW = 0x00040000u,
                        WS_EX_LAYERED = 0x00080000u;
// Class styles.
constexpr UINT CS_NOCLOSE = 0x0200;
// showWindow commands.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4,
              SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9;
// getWindowLongPtr / setWindowLongPtr indexes.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_ID = -12, GWLP_USERDATA = -21;
// Hooks: the kind and the notification codes given to a CBT hook.
constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;
// setLayeredWindowAttributes flags.
constexpr std::uint32_t LWA_COLORKEY = 0x1, LWA_ALPHA = 0x2;
// sendMessageTimeout flags (the wait is bounded by the time-out whatever they say).
constexpr UINT SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2;
// peekMessage flags.
constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
};

// What WM_COPYDATA's lParam points to. The receiver of another process gets
// its own copy of the bytes, valid while its procedure runs.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    void* lpData = nullptr;
};

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WNDCLASS {
    std::string className; // compared without regard to case
    WNDPROC proc;
    UINT style = 0;
};

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
    void* createParams = nullptr;
    HWND parent = 0; // the parent of a child window, else the owner
    LPARAM id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0, exStyle = 0;
    std::string name, className;
};

// What is known of a window, also of one of another process.
struct WindowInfo {
    HWND hwnd = 0;
    std::string className, title;
    HWND parent = 0, owner = 0;
    std::uint32_t style = 0, exStyle = 0;
    bool closeItemEnabled = false; // the system menu's close item (false without WS_SYSMENU)
    std::uint32_t processId = 0;
    ThreadId threadId = 0;
    RECT rect;
};

// False when a class of that name is registered already (or the class has no procedure).
bool registerClass(const WNDCLASS& cls);
bool unregisterClass(std::string_view className);

// Creates a window on the calling thread. `parentOrOwner` is the parent with
// WS_CHILD, else the owner. WM_CREATE returning -1 refuses the creation: the
// window then gets WM_DESTROY and WM_NCDESTROY and 0 is returned.
HWND createWindowEx(std::uint32_t exStyle, std::string_view className, std::string_view title,
                    std::uint32_t style, int x, int y, int width, int height, HWND parentOrOwner,
                    LPARAM id = 0, void* createParams = nullptr);
// Destroys a window of the calling thread: owned windows first, then
// WM_DESTROY (the window, then its children) and WM_NCDESTROY (children
// first); its timers go. False for a window of another thread or none.
bool destroyWindow(HWND h);

// Queries answer for windows of any process of the runtime root; changes
// (showWindow, enableWindow, setWindowText, ...) apply to windows of this
// process only and fail (or give 0) for others.
bool isWindow(HWND h);
bool isWindowVisible(HWND h);
bool isWindowEnabled(HWND h);
bool isIconic(HWND h);
// Previous visibility. Changes only the state (no activation here); a window whose visibility changed gets
// WM_SHOWWINDOW (wParam 1 shown, 0 hidden).
bool showWindow(HWND h, int command);
// Previous disabled state (true when it was disabled).
bool enableWindow(HWND h, bool enable);
bool setWindowText(HWND h, std::string_view text);
std::string getWindowText(HWND h);
std::string getClassName(HWND h);
LPARAM getWindowLongPtr(HWND h, int index);
// Previous value; 0 for an unknown index or window.
LPARAM setWindowLongPtr(HWND h, int index, LPARAM value);
// Replaces the procedure (subclassing); gives the previous one.
WNDPROC setWindowProc(HWND h, WNDPROC proc);
WNDPROC getWindowProc(HWND h);
HWND getParent(HWND h);
// The child windows of a window of this process, oldest first (the z-order and tab order of dialogs).
std::vector<HWND> getChildWindows(HWND h);
// Moves a child window of this process under another parent; gives the old parent (0 on failure).
HWND setParent(HWND child, HWND parent);
HWND getOwner(HWND h);
// The creating thread's id; its process id in `processId` when given.
ThreadId getWindowThreadProcessId(HWND h, std::uint32_t* processId = nullptr);
bool isCloseItemEnabled(HWND h);
bool enableCloseItem(HWND h, bool enable);
bool getWindowRect(HWND h, RECT& r);
bool moveWindow(HWND h, int x, int y, int width, int height);
std::optional<WindowInfo> getWindowInfo(HWND h);
// The transparency of a layered window (WS_EX_LAYERED) of this process, kept
// in its state (nothing is drawn here). False for other windows.
bool setLayeredWindowAttributes(HWND h, std::uint32_t colorKey, std::uint8_t alpha, std::uint32_t flags);
// What the last set gave; false when none was set (or not a window of this process).
bool getLayeredWindowAttributes(HWND h, std::uint32_t* colorKey, std::uint8_t* alpha, std::uint32_t* flags);
// The foreground window of this runtime root (one for all its processes):
// a top-level window of any process; 0 when none is set or it is gone.
bool setForegroundWindow(HWND h);
HWND getForegroundWindow();
// The top-level windows of a thread of any process of this runtime root, oldest first.
std::vector<WindowInfo> enumThreadWindows(ThreadId threadId);
// Every top-level window of this runtime root, oldest first.
std::vector<WindowInfo> enumWindows();

// Installs a hook for a thread of this process (only WH_CBT; its
// HCBT_CREATEWND comes on that thread for every window it creates, after the
// window exists and before WM_CREATE, with wParam the window and lParam the
// CREATESTRUCT*; a non-zero result refuses the creation without messages).
// The newest hook is called first. 0 on failure.
HHOOK setWindowsHookEx(int kind, HOOKPROC proc, ThreadId threadId);
// Calls the hook after `hook` in its thread's chain; 0 at the end of it.
LRESULT callNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l);
bool unhookWindowsHookEx(HHOOK hook);

// The default procedure: WM_CLOSE destroys, WM_SYSCOMMAND SC_CLOSE sends
// WM_CLOSE, SC_MINIMIZE and SC_RESTORE change the state; else 0.
LRESULT defWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// Calls the window's procedure on its thread and gives its result (0 when
// the window or its thread is gone, or the window belongs to another process).
LRESULT sendMessage(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0);
// sendMessage with a bound wait for a window of another process (only
// WM_COPYDATA gets there): nonzero with the procedure's answer in `result`
// when the receiver answered within `timeoutMs`; 0 when it did not, ended,
// or the window is none. For a window of this process it is sendMessage
// (always answered, nonzero for an existing window).
LRESULT sendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, UINT flags, std::uint32_t timeoutMs,
                           LRESULT* result);
// To the window's thread (any process); h 0 posts to the calling thread.
bool postMessage(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0);
// To a thread with a queue (any process of this runtime root).
bool postThreadMessage(ThreadId threadId, UINT msg, WPARAM w = 0, LPARAM l = 0);
void postQuitMessage(int exitCode);

// Waits for a message for `h` (0: any) in [min, max] (0, 0: all); sent
// messages are answered meanwhile. 1, or 0 for WM_QUIT (its code in wParam).
int getMessage(MSG& msg, HWND h = 0, UINT min = 0, UINT max = 0);
bool peekMessage(MSG& msg, HWND h = 0, UINT min = 0, UINT max = 0, UINT flags = PM_REMOVE);
// No keyboard here: nothing to translate; kept for the usual loop.
bool translateMessage(const MSG& msg);
// Runs the window's procedure, or the timer's procedure for WM_TIMER of a timer that has one.
LRESULT dispatchMessage(const MSG& msg);

// A timer of window h (any thread's window; it fires on the window's thread)
// or, with h 0, of the calling thread with a new id. An existing timer of the
// same window and id is replaced. Gives the id, 0 on failure.
UINT_PTR setTimer(HWND h, UINT_PTR id, std::uint32_t intervalMs, TIMERPROC proc = nullptr);
bool killTimer(HWND h, UINT_PTR id);
// Whether a timer of window h or of a window below it is set (a one-shot
// timer that killed itself at its tick is not).
bool timerSetBelow(HWND h);

// Waits for the objects or for a message of the calling thread's queue
// (WAIT_OBJECT_0 + objects.size()), answering sent messages meanwhile.
std::uint32_t msgWaitForMultipleObjects(std::span<Waitable* const> objects, bool waitAll,
                                        std::uint32_t timeoutMs);
// Waits for the objects while dispatching every message of the calling
// thread; WM_QUIT is left in the queue for the thread's loop. Gives
// WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED.
std::uint32_t waitDispatchingMessages(std::span<Waitable* const> objects, bool waitAll,
                                      std::uint32_t timeoutMs);

// A message number in 0xC000..0xFFFF for a name (compared without regard to
// case), the same in every process of this runtime root; 0 on failure.
UINT registerWindowMessage(std::string_view name);

} // namespace plat

#pragma GCC visibility pop
