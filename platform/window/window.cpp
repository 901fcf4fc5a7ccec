// Windows, message queues and hooks shared by threads and processes, in this
// order:
//   the window world (every window of this process) and its lookups;
//   the post channel between processes (a socket a queue) and WM_COPYDATA's
//     sealed memory files;
//   queues: sent messages answered first, posts from other processes, taking
//     and waiting for messages;
//   hooks;
//   classes and windows: create and destroy, state (visible, enabled,
//     iconic, foreground, text, long values, parent and owner), rectangles
//     and enumeration, DefWindowProc;
//   messages: send (also to another process), post, the message loop,
//     timers and waits, registered messages.

#include "platform/window/window.h"

#include "platform/os/os.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "platform/sync/sys.h"
#include "platform/text/ascii.h"
#include "platform/window/window_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;
// setTimer raises shorter intervals to this: a request for 1 ms ticks at 10 ms.
constexpr std::uint32_t kTimerMinimumMs = 10;
constexpr std::uint32_t kWireMagic = 0x4D505856; // "VXPM"
// The longest a sender waits for room in a full socket queue of another process. It does not bound
// the wait for a WM_COPYDATA answer.
constexpr std::uint32_t kPostWaitMs = 2000;
constexpr std::uint32_t kCopyMagic = 0x44435856; // "VXCD"
// A WM_COPYDATA block larger than this is refused by the receiver.
constexpr std::uint32_t kCopyDataLimit = 256u << 20;

// One window of this process. Its fields are changed under the world's mutex. Name, style and
// procedure are copied from the class at creation, so the window keeps working after the class is
// unregistered.
struct Wnd {
    HWND h = 0;
    std::string cls;
    UINT classStyle = 0;
    WNDPROC proc;
    std::string text;
    std::uint32_t style = 0, exStyle = 0;
    LPARAM id = 0, userData = 0;
    HWND parent = 0, owner = 0;
    ThreadId tid = 0;
    // Only half of the answer: infoOf reports the close item as enabled when the style has
    // WS_SYSMENU as well.
    bool closeEnabled = false;
    RECT rect;
    // Set once destruction has begun. It makes destroyWindow refuse a second call, for instance
    // from the window's own WM_DESTROY handler.
    bool destroying = false;
    bool layered = false; // setLayeredWindowAttributes was called
    std::uint32_t colorKey = 0, layeredFlags = 0;
    std::uint8_t alpha = 255;
};

// A timer is known by h and id together, so two windows may use the same id. No message is queued
// when it falls due; takeMessage makes the WM_TIMER from `due` at the moment somebody looks.
struct Timer {
    HWND h = 0;
    UINT_PTR id = 0;
    std::uint32_t interval = 0;
    Clock::time_point due;
    TIMERPROC proc;
};

// A sent message, shared by the waiting sender and the receiving thread. The receiver writes
// `result` before it sets `done`, and the sender reads it only after that wait. It cannot be
// copied, because `l` may point into the object itself and the descriptor has one owner.
struct Sent {
    HWND h;
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT result = 0;
    Event done{true, false};
    // A WM_COPYDATA of another process: its bytes, what l points to, and the
    // reply channel (closed unanswered when the send is dropped: the sender then gets 0).
    std::string payload;
    COPYDATASTRUCT cds;
    int replyFd = -1;
    Sent() = default;
    Sent(const Sent&) = delete;
    Sent& operator=(const Sent&) = delete;
    ~Sent() {
        if (replyFd >= 0)
            ::close(replyFd);
    }
};

// The message queue of one thread, made by myQueue and ended by QueueHolder. Other threads reach
// it through the world's map and under its mutex, and signal `wake` after adding something.
struct Queue {
    ThreadId tid = 0;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<Sent>> sent;
    // A flag and not a queued message, so that takeMessage can hand out what was posted first,
    // before the quit.
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    int wake = -1; // eventfd: something arrived
    // Touched by the owning thread only.
    int sock = -1;
    stdfs::path sockPath;
    // The root at the last attempt to bind, successful or not. myQueue compares it with the
    // current one to decide whether to bind again.
    std::string boundRoot;
};

// A posted message as it travels between processes.
struct Wire {
    // Wire and CopyWire are both 32 bytes long, so the size cannot tell them apart; receiveWire
    // decides by this first field.
    std::uint32_t magic;
    std::uint32_t msg;
    std::uint64_t hwnd;
    std::uint64_t w;
    std::int64_t l;
};

// A WM_COPYDATA between processes; its datagram carries two descriptors: a
// sealed memory file with the bytes and the receiver's end of the reply channel.
struct CopyWire {
    std::uint32_t magic;
    std::uint32_t cbData;
    std::uint64_t hwnd;
    std::uint64_t w;
    std::uint64_t dwData;
};

// A hook belongs to one thread. Its id is what callNextHookEx uses to find its place in the chain.
struct Hook {
    HHOOK id;
    ThreadId tid;
    HOOKPROC proc;
};

// The shared state of all threads' windows in this process, under one mutex that cannot be locked
// twice by a thread. Window procedures, hooks and timer procedures call back into these functions,
// so they have to be copied out and run with the mutex released.
struct WindowWorld {
    std::mutex m;
    std::vector<Hook> hooks; // newest first
    HHOOK hookIds = 0;
    std::map<HWND, std::shared_ptr<Wnd>> windows;
    std::unordered_map<ThreadId, std::shared_ptr<Queue>> queues;
    std::map<std::string, WNDCLASS> classes; // by lower-case name
    // The low half of each new handle. It is raised before use, so the first window gets 1.
    std::uint32_t serial = 0;
    UINT_PTR threadTimerIds = 0;
};

// Never destroyed: thread-local queues of the main thread end after statics.
WindowWorld& windowWorld() {
    static WindowWorld* r = new WindowWorld;
    return *r;
}

using text::asciiLower;

std::uint32_t tickMs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The upper 32 bits of a handle are the process id. In process 1234 (0x4D2) window 5 is
// 0x000004D200000005. Handle 0 is not local.
bool isLocal(HWND h) {
    return (h >> 32) == currentProcessId();
}

// Both ends belong to the range, and 0, 0 means no limit.
bool inRange(UINT msg, UINT min, UINT max) {
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

// What a caller wants to take from a queue. The window must match exactly: messages of its
// children are not accepted.
struct Filter {
    HWND h = 0;
    UINT min = 0, max = 0;
    bool excludeQuit = false;
    bool accepts(HWND mh, UINT msg) const {
        if (excludeQuit && msg == WM_QUIT)
            return false;
        // Quit belongs to the thread, so a window filter does not hold it back. The message range
        // below still can.
        if (msg != WM_QUIT && h != 0 && mh != h)
            return false;
        return inRange(msg, min, max);
    }
};

// A snapshot that stays valid after the mutex is released. The caller holds the mutex while it is
// taken.
WindowInfo infoOf(const Wnd& w) {
    WindowInfo i;
    i.hwnd = w.h;
    i.className = w.cls;
    i.title = w.text;
    i.parent = w.parent;
    i.owner = w.owner;
    i.style = w.style;
    i.exStyle = w.exStyle;
    i.closeItemEnabled = w.closeEnabled && (w.style & WS_SYSMENU);
    i.processId = currentProcessId();
    i.threadId = w.tid;
    i.rect = w.rect;
    return i;
}

bool isTopLevel(const Wnd& w) {
    return !(w.style & WS_CHILD);
}

// --- the post channel between processes -----------------------------------

stdfs::path socketPath(ThreadId tid) {
    // The name is the thread id alone. That is enough for a sender in another process, since
    // kernel thread ids are unique across processes.
    return runtimeDir("msgq") / std::to_string(tid);
}

bool makeAddress(const stdfs::path& p, sockaddr_un& a) {
    const std::string s = p.string();
    // Equal length is refused too, because the terminating zero needs a place: in a field of 108
    // bytes the longest path has 107.
    if (s.size() >= sizeof a.sun_path)
        return false;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, s.c_str(), s.size() + 1);
    return true;
}

std::string currentRootEnv() {
    const char* e = std::getenv("VORNEX_ROOT");
    return e ? e : "";
}

void unbindSocket(Queue& q) {
    // Closing does not remove the socket's name from the file system, so both have to go. On a
    // queue that was not bound this does nothing.
    if (q.sock >= 0)
        ::close(q.sock);
    if (!q.sockPath.empty())
        ::unlink(q.sockPath.c_str());
    q.sock = -1;
    q.sockPath.clear();
}

void bindSocket(Queue& q) {
    unbindSocket(q);
    // Recorded before anything can fail. After a failed bind myQueue therefore does not try again
    // at each call, but only when the root changes; until then the queue works for this process
    // alone.
    q.boundRoot = currentRootEnv();
    sockaddr_un a;
    const stdfs::path p = socketPath(q.tid);
    if (!makeAddress(p, a)) {
        std::fprintf(stderr, "vornex: message socket path too long, no posts from other processes: %s\n",
                     p.c_str());
        return;
    }
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    ::unlink(p.c_str()); // a socket of a dead thread with our id
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "vornex: cannot bind message socket %s\n", p.c_str());
        ::close(s);
        return;
    }
    ::chmod(p.c_str(), 0600);
    q.sock = s;
    q.sockPath = p;
}

// Posts to a thread of another process by one datagram to its socket, over a socket opened for
// this one post. True means that the datagram lies in the receiver's socket queue, not that the
// message was handled.
bool sendWire(ThreadId tid, HWND h, UINT msg, WPARAM w, LPARAM l) {
    sockaddr_un a;
    const stdfs::path p = socketPath(tid);
    if (!makeAddress(p, a))
        return false;
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    if (sys::retry([&] { return ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a); }) != 0) {
        // Kept before close, which may change errno.
        int e = errno;
        ::close(s);
        if (e == ECONNREFUSED)
            ::unlink(p.c_str()); // nobody reads it any more
        return false;
    }
    Wire wire{kWireMagic, msg, h, static_cast<std::uint64_t>(w), static_cast<std::int64_t>(l)};
    // A full queue (the receiver does not read) holds us up for a bounded
    // time only, then the post fails as it does on a full platform queue.
    const sys::Deadline deadline(kPostWaitMs);
    ssize_t r = -1;
    for (;;) {
        // Does not block in send, so the deadline stays in force: when there is no room, the loop
        // waits in poll for at most the time left and tries again.
        r = sys::retry([&] { return ::send(s, &wire, sizeof wire, MSG_DONTWAIT); });
        if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || deadline.passed())
            break;
        pollfd pf{s, POLLOUT, 0};
        sys::pollUntil(&pf, 1, deadline);
    }
    ::close(s);
    return r == static_cast<ssize_t>(sizeof wire);
}

// --- queues ----------------------------------------------------------------

void wake(Queue& q) {
    sys::signalEventFd(q.wake);
}

// Ends the thread's queue when the thread ends, as the destructor of a thread-local object.
struct QueueHolder {
    std::shared_ptr<Queue> q;
    ~QueueHolder();
};

thread_local QueueHolder tlsQueue;

QueueHolder::~QueueHolder() {
    if (!q)
        return;
    // Collected under the mutex and dealt with after it is released, so that neither the waiting
    // senders nor the window table are touched while it is held.
    std::vector<std::shared_ptr<Sent>> pending;
    std::vector<HWND> published;
    {
        std::lock_guard lock(windowWorld().m);
        // From here on nobody can add to the queue: posting, sending and setting timers look it up
        // and wake it under this mutex. That is why `wake` can be closed below without another
        // thread still signalling it.
        q->alive = false;
        windowWorld().queues.erase(q->tid);
        for (auto it = windowWorld().windows.begin(); it != windowWorld().windows.end();) {
            // Windows the thread left behind go without WM_DESTROY or WM_NCDESTROY, as the thread
            // that would run their procedures is ending.
            if (it->second->tid == q->tid) {
                if (isTopLevel(*it->second))
                    published.push_back(it->first);
                it = windowWorld().windows.erase(it);
            } else {
                ++it;
            }
        }
        pending.assign(q->sent.begin(), q->sent.end());
        q->sent.clear();
        q->timers.clear();
    }
    for (auto& s : pending)
        s->done.set(); // their senders get 0
    for (HWND h : published)
        wintable::remove(h);
    unbindSocket(*q);
    if (q->wake >= 0)
        ::close(q->wake);
    q->wake = -1;
}

// The calling thread's queue, made at the first use. It takes the world's mutex when it makes one,
// so it must not be called with the mutex held.
std::shared_ptr<Queue> myQueue() {
    auto& q = tlsQueue.q;
    if (!q) {
        auto nq = std::make_shared<Queue>();
        nq->tid = currentThreadId();
        nq->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The socket and the eventfd are ready before the queue enters the map, since other
        // threads can find and wake it from then on.
        bindSocket(*nq);
        std::lock_guard lock(windowWorld().m);
        windowWorld().queues[nq->tid] = nq;
        q = nq;
    } else if (q->boundRoot != currentRootEnv()) {
        bindSocket(*q); // the runtime root changed (tests switch roots)
    }
    return q;
}

std::shared_ptr<Wnd> findLocked(HWND h) {
    auto it = windowWorld().windows.find(h);
    return it == windowWorld().windows.end() ? nullptr : it->second;
}

// The result keeps the Wnd alive even if the window is destroyed meanwhile, but its fields may
// change, so reading them needs the mutex again.
std::shared_ptr<Wnd> find(HWND h) {
    std::lock_guard lock(windowWorld().m);
    return findLocked(h);
}

// Runs the window's procedure on the calling thread. A window that no longer exists answers 0.
LRESULT callProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    WNDPROC proc;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        if (!wnd)
            return 0;
        // Copied, so the call below runs without the mutex and is not disturbed when setWindowProc
        // replaces the procedure during it.
        proc = wnd->proc;
    }
    return proc ? proc(h, msg, w, l) : 0;
}

// Runs the procedures for messages other threads sent to this one.
void answerSent(Queue& q) {
    for (;;) {
        std::shared_ptr<Sent> s;
        WNDPROC proc;
        {
            std::lock_guard lock(windowWorld().m);
            if (q.sent.empty())
                return;
            s = q.sent.front();
            // Taken off before its procedure runs. That procedure may itself send or fetch
            // messages and so enter this function again, and the entry must not be answered twice.
            q.sent.pop_front();
            auto wnd = findLocked(s->h);
            if (wnd && wnd->tid == q.tid)
                proc = wnd->proc;
        }
        // The window may have been destroyed since the message was sent; the sender then gets 0
        // instead of waiting on.
        s->result = proc ? proc(s->h, s->msg, s->w, s->l) : 0;
        if (s->replyFd >= 0) {
            const std::int64_t r = s->result;
            // The sender may have given up and closed its end, so the send must not raise SIGPIPE,
            // nor block this thread.
            sys::retry([&] { return ::send(s->replyFd, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT); });
        }
        s->done.set();
    }
}

// A WM_COPYDATA from another process as a sent message of this queue; false
// (the descriptors closed) when the bytes cannot be had.
std::shared_ptr<Sent> copyDataFromWire(const CopyWire& wire, int dataFd, int replyFd) {
    auto s = std::make_shared<Sent>();
    // Handed over first, so that every return below leaves the closing of the reply channel to the
    // destructor of Sent.
    s->replyFd = replyFd;
    s->h = wire.hwnd;
    s->msg = WM_COPYDATA;
    s->w = static_cast<WPARAM>(wire.w);
    struct stat st {};
    // The announced size is checked against the limit and against the real file before any byte is
    // read. A block of exactly 268435456 bytes still passes.
    bool ok = wire.cbData <= kCopyDataLimit && ::fstat(dataFd, &st) == 0 &&
              static_cast<std::uint64_t>(st.st_size) == wire.cbData;
    if (ok && wire.cbData > 0)
        ok = os::preadAll(dataFd, s->payload, 0) && s->payload.size() == wire.cbData;
    ::close(dataFd);
    if (!ok)
        return nullptr; // the reply end goes with s: the sender gets 0
    s->cds.dwData = static_cast<std::uintptr_t>(wire.dwData);
    s->cds.cbData = wire.cbData;
    s->cds.lpData = wire.cbData > 0 ? s->payload.data() : nullptr;
    // Points into the same Sent, so the procedure may use the data only during the call; it has to
    // copy what it wants to keep.
    s->l = reinterpret_cast<LPARAM>(&s->cds);
    return s;
}

// Moves posts from other processes into the queue, and their WM_COPYDATA
// sends among the sent messages.
void receiveWire(Queue& q) {
    // Without a bound socket there is nothing to read, and the queue still serves this process.
    if (q.sock < 0)
        return;
    for (;;) {
        // The buffer is larger than either record, so a longer datagram shows its excess in the
        // length and is dropped. With 32 bytes of room a 40-byte one would be cut and look right.
        union {
            Wire post;
            CopyWire copy;
            char bytes[64];
        } wire;
        // Room for more descriptors than the two expected: a third one is then received, counted
        // and closed with the others.
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        iovec iov{&wire, sizeof wire};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        ssize_t r = sys::retry([&] { return ::recvmsg(q.sock, &mh, MSG_DONTWAIT | MSG_CMSG_CLOEXEC); });
        // The usual way out: nothing more to read. Other errors end the loop too.
        if (r < 0)
            return;
        // Received descriptors are open in this process at once, so every path below has to close
        // them or hand them on.
        std::vector<int> fds;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < n; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    fds.push_back(fd);
                }
            }
        if (r == static_cast<ssize_t>(sizeof wire.copy) && wire.copy.magic == kCopyMagic && fds.size() == 2 &&
            !(mh.msg_flags & MSG_CTRUNC)) {
            // Takes over both descriptors, also when it fails. This is why the branch continues
            // without reaching the loop that closes them.
            if (auto s = copyDataFromWire(wire.copy, fds[0], fds[1])) {
                std::lock_guard lock(windowWorld().m);
                q.sent.push_back(std::move(s));
            }
            continue;
        }
        for (int fd : fds)
            ::close(fd);
        if (r != static_cast<ssize_t>(sizeof wire.post) || wire.post.magic != kWireMagic)
            continue;
        std::lock_guard lock(windowWorld().m);
        // The time stamp is that of the receipt, since the record carries none.
        q.posted.push_back(MSG{wire.post.hwnd, wire.post.msg, static_cast<WPARAM>(wire.post.w),
                               static_cast<LPARAM>(wire.post.l), tickMs()});
    }
}

// A memory file holding `bytes`, sealed against change; -1 on failure.
int sealedCopy(const void* bytes, std::uint32_t size) {
    // The bytes are written first and sealed after that, because the write seal would refuse them.
    // An empty block still gets a file, as the receiver insists on two descriptors.
    int fd = ::memfd_create("vx-copydata", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (size > 0 && !os::writeAll(fd, std::string_view(static_cast<const char*>(bytes), size))) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

// Takes (or only looks at) the next message the filter accepts: posted
// messages first, then quit, then a due timer. Sent messages are answered first.
bool takeMessage(Queue& q, MSG& out, const Filter& f, bool remove) {
    // Read before the sent messages are answered, so that a WM_COPYDATA that has just arrived from
    // another process is answered in this same call. Both steps run without the mutex and also
    // when the caller only looks.
    receiveWire(q);
    answerSent(q);
    std::lock_guard lock(windowWorld().m);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!f.accepts(it->hwnd, it->message))
            continue;
        // Copied before the erase, which invalidates the iterator.
        out = *it;
        if (remove)
            q.posted.erase(it);
        return true;
    }
    // Asked with window 0, but the message range still counts: a call for timer messages only
    // leaves the quit in place.
    if (q.quit && f.accepts(0, WM_QUIT)) {
        out = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tickMs()};
        if (remove)
            q.quit = false;
        return true;
    }
    const auto now = Clock::now();
    for (auto& t : q.timers) {
        if (t.due > now || !f.accepts(t.h, WM_TIMER))
            continue;
        out = MSG{t.h, WM_TIMER, t.id, 0, tickMs()};
        // Counted from now and not from the missed time, so late ticks merge into one. With an
        // interval of 100 due at 1000 and taken at 1350, the next is due at 1450. A mere look
        // leaves `due` alone.
        if (remove)
            t.due = now + std::chrono::milliseconds(t.interval);
        return true;
    }
    return false;
}

// Waits until the queue may hold a message the filter accepts.
std::uint32_t waitForInput(Queue& q, std::span<Waitable* const> objects, bool waitAll,
                           std::uint32_t timeoutMs, const Filter& f) {
    // Adds the queue to a wait for objects: the descriptors end the sleep when something arrives,
    // `ready` decides whether it matters, and `wakeAt` names the next timer. The message is only
    // looked at, so the caller still has to take it.
    WaitExtra extra;
    extra.fds = {q.wake, q.sock};
    extra.ready = [&] {
        sys::drainFd(q.wake); // before looking, so a later arrival wakes the poll again
        MSG m;
        return takeMessage(q, m, f, false);
    };
    extra.wakeAt = [&] {
        // Computed from the current list, so a timer set or killed meanwhile counts. With no
        // accepted timer the result is the far end of the clock.
        std::lock_guard lock(windowWorld().m);
        auto at = Clock::time_point::max();
        for (auto& t : q.timers)
            if (f.accepts(t.h, WM_TIMER))
                at = std::min(at, t.due);
        return at;
    };
    return waitForMultipleObjects(objects, waitAll, timeoutMs, &extra);
}

// The caller holds the world's mutex, which keeps the queue from ending between the check and the
// wake.
bool postToQueueLocked(Queue& q, HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (!q.alive)
        return false;
    q.posted.push_back(MSG{h, msg, w, l, tickMs()});
    wake(q);
    return true;
}

// Changes a window of this process and republishes a top-level one.
template <class F> bool changeWindow(HWND h, F f) {
    WindowInfo info;
    bool publish = false;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        if (!wnd)
            return false;
        // Runs under the mutex: the function passed in may only change fields, and must not call
        // anything that locks the world again or runs a procedure.
        f(*wnd);
        publish = isTopLevel(*wnd);
        // Taken after the change and under the same lock, then published without it.
        info = infoOf(*wnd);
    }
    if (publish)
        wintable::publish(info);
    return true;
}

// Direct children only, as a list of handles. Procedures may create or destroy windows while a
// caller walks through it, so a handle in it can be stale by the time it is used.
std::vector<HWND> childrenOf(HWND h) {
    std::vector<HWND> out;
    std::lock_guard lock(windowWorld().m);
    for (auto& [k, w] : windowWorld().windows)
        if (w->parent == h)
            out.push_back(k);
    return out;
}

// WM_DESTROY goes from the top down. For A with child B and grandchild C the order is A, B, C,
// while sendNcDestroy goes C, B, A.
void sendDestroy(HWND h) {
    callProc(h, WM_DESTROY, 0, 0);
    // Listed after the parent's handler has run, so children it created or destroyed there are
    // accounted for.
    for (HWND c : childrenOf(h)) {
        {
            std::lock_guard lock(windowWorld().m);
            if (auto w = findLocked(c))
                w->destroying = true;
        }
        sendDestroy(c);
    }
}

void sendNcDestroy(HWND h) {
    for (HWND c : childrenOf(h))
        sendNcDestroy(c);
    // The window is still in the map here, so its procedure can use the handle one last time. The
    // entry goes only after the call.
    callProc(h, WM_NCDESTROY, 0, 0);
    bool top = false;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        // The procedure ran without the mutex, so the window is looked up anew and may be gone by
        // now.
        if (!wnd)
            return;
        top = isTopLevel(*wnd);
        if (auto qi = windowWorld().queues.find(wnd->tid); qi != windowWorld().queues.end())
            std::erase_if(qi->second->timers, [h](const Timer& t) { return t.h == h; });
        windowWorld().windows.erase(h);
    }
    if (top)
        wintable::remove(h);
}

// The first hook of the thread's chain after `after` (0: from the start).
HOOKPROC nextHook(ThreadId tid, HHOOK after, HHOOK& id) {
    std::lock_guard lock(windowWorld().m);
    // Hooks installed as 1, 2, 3 on one thread stand as 3, 2, 1: after 3 comes 2, and after 1
    // nothing. An `after` that is no longer in the list gives nothing as well.
    bool passed = after == 0;
    for (auto& hk : windowWorld().hooks) {
        if (hk.tid != tid)
            continue;
        if (passed) {
            id = hk.id;
            return hk.proc;
        }
        passed = hk.id == after;
    }
    return nullptr;
}

// Calls only the newest hook of the thread. Older ones run only if it passes the call on through
// callNextHookEx.
LRESULT callHooks(ThreadId tid, int code, WPARAM w, LPARAM l) {
    HHOOK id = 0;
    HOOKPROC proc = nextHook(tid, 0, id);
    return proc ? proc(code, w, l) : 0;
}

} // namespace

HHOOK setWindowsHookEx(int kind, HOOKPROC proc, ThreadId threadId) {
    if (kind != WH_CBT || !proc || threadId == 0)
        return 0;
    std::lock_guard lock(windowWorld().m);
    // Raised before use, so an id is not 0 and 0 can mean failure.
    HHOOK id = ++windowWorld().hookIds;
    windowWorld().hooks.insert(windowWorld().hooks.begin(), Hook{id, threadId, std::move(proc)});
    return id;
}

LRESULT callNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l) {
    ThreadId tid = 0;
    {
        std::lock_guard lock(windowWorld().m);
        for (auto& hk : windowWorld().hooks)
            if (hk.id == hook)
                tid = hk.tid;
    }
    // The hook was removed, perhaps while it was running; the chain ends here with 0.
    if (tid == 0)
        return 0;
    HHOOK id = 0;
    HOOKPROC proc = nextHook(tid, hook, id);
    return proc ? proc(code, w, l) : 0;
}

bool unhookWindowsHookEx(HHOOK hook) {
    std::lock_guard lock(windowWorld().m);
    return std::erase_if(windowWorld().hooks, [hook](const Hook& hk) { return hk.id == hook; }) > 0;
}

// --- classes and windows ---------------------------------------------------

bool registerClass(const WNDCLASS& cls) {
    if (cls.className.empty() || !cls.proc)
        return false;
    std::lock_guard lock(windowWorld().m);
    // An existing class is kept and the call returns false. Names differing only in ASCII case are
    // the same class.
    return windowWorld().classes.emplace(asciiLower(cls.className), cls).second;
}

bool unregisterClass(std::string_view className) {
    std::lock_guard lock(windowWorld().m);
    return windowWorld().classes.erase(asciiLower(className)) == 1;
}

HWND createWindowEx(std::uint32_t exStyle, std::string_view className, std::string_view title,
                    std::uint32_t style, int x, int y, int width, int height, HWND parentOrOwner, LPARAM id,
                    void* createParams) {
    // Called before the mutex is taken, as it locks it too. It also makes sure that the thread has
    // a queue before a window refers to it.
    auto q = myQueue();
    auto wnd = std::make_shared<Wnd>();
    WindowInfo info;
    {
        std::lock_guard lock(windowWorld().m);
        auto ci = windowWorld().classes.find(asciiLower(className));
        if (ci == windowWorld().classes.end())
            return 0;
        // A child needs an existing parent in this process. For other windows the same argument is
        // the owner and is stored without a check.
        if (style & WS_CHILD) {
            if (!findLocked(parentOrOwner))
                return 0;
            wnd->parent = parentOrOwner;
        } else {
            wnd->owner = parentOrOwner;
        }
        // Process id above, serial number below, the form that isLocal takes apart.
        wnd->h = (static_cast<HWND>(currentProcessId()) << 32) | ++windowWorld().serial;
        wnd->cls = ci->second.className;
        wnd->classStyle = ci->second.style;
        wnd->proc = ci->second.proc;
        wnd->text = std::string(title);
        wnd->style = style;
        wnd->exStyle = exStyle;
        wnd->id = id;
        wnd->tid = q->tid;
        wnd->closeEnabled = !(wnd->classStyle & CS_NOCLOSE);
        wnd->rect = RECT{x, y, x + width, y + height};
        // Entered before the hook and WM_CREATE run, so that both can already use the handle.
        windowWorld().windows[wnd->h] = wnd;
        info = infoOf(*wnd);
    }
    const HWND h = wnd->h;
    CREATESTRUCT cs;
    cs.createParams = createParams;
    cs.parent = parentOrOwner;
    cs.id = id;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.exStyle = exStyle;
    cs.name = std::string(title);
    cs.className = std::string(className);
    // A hook that answers nonzero refuses the window. It has had no message and has not been
    // published yet, so dropping the entry is enough.
    if (callHooks(q->tid, HCBT_CREATEWND, h, reinterpret_cast<LPARAM>(&cs)) != 0) {
        std::lock_guard lock(windowWorld().m);
        windowWorld().windows.erase(h);
        return 0;
    }
    if (isTopLevel(*wnd)) {
        std::lock_guard lock(windowWorld().m);
        info = infoOf(*wnd); // as the hook may have left it
    }
    if (isTopLevel(*wnd))
        wintable::publish(info);
    // The procedure may refuse as well, with -1. By now the window is published and may have
    // children or timers, so it goes through the full destruction.
    if (callProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        destroyWindow(h);
        return 0;
    }
    return h;
}

bool destroyWindow(HWND h) {
    std::vector<HWND> owned;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        // Only the thread that owns the window may destroy it, and only once.
        if (!wnd || wnd->tid != currentThreadId() || wnd->destroying)
            return false;
        wnd->destroying = true;
        wnd->style &= ~WS_VISIBLE;
        // Owned windows are destroyed before the window itself gets WM_DESTROY. They are collected
        // first, because destroying them locks the mutex and changes the map.
        for (auto& [k, w] : windowWorld().windows)
            if (w->owner == h && w->tid == wnd->tid && !w->destroying)
                owned.push_back(k);
    }
    for (HWND o : owned)
        destroyWindow(o);
    sendDestroy(h);
    sendNcDestroy(h);
    return true;
}

std::optional<WindowInfo> getWindowInfo(HWND h) {
    if (h == 0)
        return std::nullopt;
    // Windows of this process are read from their live state, others from the published table.
    // Only top-level windows are published, so a child window of another process is not found.
    if (isLocal(h)) {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        if (!wnd)
            return std::nullopt;
        return infoOf(*wnd);
    }
    return wintable::find(h);
}

bool isWindow(HWND h) {
    return getWindowInfo(h).has_value();
}

bool setLayeredWindowAttributes(HWND h, std::uint32_t colorKey, std::uint8_t alpha, std::uint32_t flags) {
    std::lock_guard lock(windowWorld().m);
    auto wnd = findLocked(h);
    // The style must be there first. Later getLayeredWindowAttributes succeeds only because this
    // call has set `layered`.
    if (!wnd || !(wnd->exStyle & WS_EX_LAYERED))
        return false;
    wnd->layered = true;
    wnd->colorKey = colorKey;
    wnd->alpha = alpha;
    wnd->layeredFlags = flags;
    return true;
}

bool getLayeredWindowAttributes(HWND h, std::uint32_t* colorKey, std::uint8_t* alpha, std::uint32_t* flags) {
    std::lock_guard lock(windowWorld().m);
    auto wnd = findLocked(h);
    if (!wnd || !wnd->layered)
        return false;
    if (colorKey)
        *colorKey = wnd->colorKey;
    if (alpha)
        *alpha = wnd->alpha;
    if (flags)
        *flags = wnd->layeredFlags;
    return true;
}

namespace {

stdfs::path foregroundFile() {
    return runtimeDir("desktop") / "foreground";
}

} // namespace

bool setForegroundWindow(HWND h) {
    auto info = getWindowInfo(h);
    if (!info || (info->style & WS_CHILD))
        return false;
    // Sixteen hexadecimal digits and the terminating zero. getForegroundWindow relies on exactly
    // this length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    // Replaced whole, so a reader never sees half a handle.
    const stdfs::path file = foregroundFile();
    // The thread id keeps the temporary files of two simultaneous callers apart, also across
    // processes. It lies beside the target, as rename works only within one file system.
    const stdfs::path temp = file.string() + "." + std::to_string(currentThreadId());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = os::writeAll(fd, text);
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

HWND getForegroundWindow() {
    const int fd = ::open(foregroundFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string text;
    const bool ok = os::readAll(fd, text);
    ::close(fd);
    // Anything but the sixteen digits written by setForegroundWindow counts as no foreground
    // window.
    if (!ok || text.size() != 16)
        return 0;
    const HWND h = std::strtoull(text.c_str(), nullptr, 16);
    // The file outlives the window it names, so a handle whose window has gone gives 0.
    return isWindow(h) ? h : 0;
}

bool isWindowVisible(HWND h) {
    auto i = getWindowInfo(h);
    return i && (i->style & WS_VISIBLE);
}

bool isWindowEnabled(HWND h) {
    auto i = getWindowInfo(h);
    return i && !(i->style & WS_DISABLED);
}

bool isIconic(HWND h) {
    auto i = getWindowInfo(h);
    return i && (i->style & WS_MINIMIZE);
}

// Returns whether the window was visible before, not whether the call succeeded. WM_SHOWWINDOW is
// sent after the change and outside the mutex, and only if the visibility differs, so minimizing a
// visible window sends none.
bool showWindow(HWND h, int command) {
    bool was = false;
    const bool changed = changeWindow(h, [&](Wnd& w) {
        was = (w.style & WS_VISIBLE) != 0;
        switch (command) {
        case SW_HIDE:
            // The minimized bit stays, so a hidden window remembers that it was minimized.
            w.style &= ~WS_VISIBLE;
            break;
        case SW_SHOWNORMAL:
        case SW_MAXIMIZE:
        case SW_RESTORE:
            w.style = (w.style | WS_VISIBLE) & ~WS_MINIMIZE;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w.style |= WS_VISIBLE | WS_MINIMIZE;
            break;
        default:
            w.style |= WS_VISIBLE;
            break; // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
        }
    });
    // As on the platform, the window hears of a change of its visibility (wParam: shown).
    const bool now = isWindowVisible(h);
    if (changed && now != was)
        sendMessage(h, WM_SHOWWINDOW, now ? 1 : 0, 0);
    return was;
}

// Returns whether the window was disabled before. An unknown window gives false, the same as one
// that was enabled.
bool enableWindow(HWND h, bool enable) {
    bool wasDisabled = false;
    changeWindow(h, [&](Wnd& w) {
        wasDisabled = (w.style & WS_DISABLED) != 0;
        if (enable)
            w.style &= ~WS_DISABLED;
        else
            w.style |= WS_DISABLED;
    });
    return wasDisabled;
}

bool setWindowText(HWND h, std::string_view text) {
    return changeWindow(h, [&](Wnd& w) { w.text = std::string(text); });
}

std::string getWindowText(HWND h) {
    auto i = getWindowInfo(h);
    return i ? i->title : std::string();
}

std::string getClassName(HWND h) {
    auto i = getWindowInfo(h);
    return i ? i->className : std::string();
}

LPARAM getWindowLongPtr(HWND h, int index) {
    // These two are not part of WindowInfo, so they can be read only for windows of this process.
    // The styles below can also come from the published table.
    if (index == GWLP_ID || index == GWLP_USERDATA) {
        auto wnd = find(h);
        if (!wnd)
            return 0;
        std::lock_guard lock(windowWorld().m);
        return index == GWLP_ID ? wnd->id : wnd->userData;
    }
    auto i = getWindowInfo(h);
    if (!i)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LPARAM>(i->style);
    if (index == GWL_EXSTYLE)
        return static_cast<LPARAM>(i->exStyle);
    return 0;
}

LPARAM setWindowLongPtr(HWND h, int index, LPARAM value) {
    // Stays 0 for an unknown window or index, which a caller cannot tell from an old value of 0.
    LPARAM old = 0;
    changeWindow(h, [&](Wnd& w) {
        switch (index) {
        case GWL_STYLE:
            old = static_cast<LPARAM>(w.style);
            // Replaces the whole style. A caller that wants to change one bit has to read the
            // style first and pass the rest back.
            w.style = static_cast<std::uint32_t>(value);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LPARAM>(w.exStyle);
            w.exStyle = static_cast<std::uint32_t>(value);
            break;
        case GWLP_ID:
            old = w.id;
            w.id = value;
            break;
        case GWLP_USERDATA:
            old = w.userData;
            w.userData = value;
            break;
        default:
            break;
        }
    });
    return old;
}

WNDPROC setWindowProc(HWND h, WNDPROC proc) {
    std::lock_guard lock(windowWorld().m);
    auto wnd = findLocked(h);
    if (!wnd || !proc)
        return nullptr;
    // After the swap `proc` holds the old procedure, which the caller needs to pass messages on.
    // The new one serves from the next message.
    std::swap(wnd->proc, proc);
    return proc;
}

WNDPROC getWindowProc(HWND h) {
    std::lock_guard lock(windowWorld().m);
    auto wnd = findLocked(h);
    return wnd ? wnd->proc : nullptr;
}

std::vector<HWND> getChildWindows(HWND h) {
    return childrenOf(h);
}

HWND setParent(HWND child, HWND parent) {
    HWND old = 0;
    // Checked before the child is touched; only a window of this process can become a parent.
    if (!find(parent))
        return 0;
    bool ok = changeWindow(child, [&](Wnd& w) {
        old = w.parent;
        if (w.style & WS_CHILD)
            w.parent = parent;
        else
            old = 0;
    });
    return ok ? old : 0;
}

HWND getParent(HWND h) {
    auto i = getWindowInfo(h);
    return i ? i->parent : 0;
}

HWND getOwner(HWND h) {
    auto i = getWindowInfo(h);
    return i ? i->owner : 0;
}

ThreadId getWindowThreadProcessId(HWND h, std::uint32_t* processId) {
    auto i = getWindowInfo(h);
    if (processId)
        *processId = i ? i->processId : 0;
    return i ? i->threadId : 0;
}

bool isCloseItemEnabled(HWND h) {
    auto i = getWindowInfo(h);
    return i && i->closeItemEnabled;
}

bool enableCloseItem(HWND h, bool enable) {
    return changeWindow(h, [&](Wnd& w) { w.closeEnabled = enable; });
}

bool getWindowRect(HWND h, RECT& r) {
    auto i = getWindowInfo(h);
    if (!i)
        return false;
    r = i->rect;
    return true;
}

bool moveWindow(HWND h, int x, int y, int width, int height) {
    return changeWindow(h, [&](Wnd& w) { w.rect = RECT{x, y, x + width, y + height}; });
}

std::vector<WindowInfo> enumThreadWindows(ThreadId threadId) {
    std::vector<WindowInfo> out;
    {
        std::lock_guard lock(windowWorld().m);
        // A thread with a queue here belongs to this process, so an empty list is already the
        // answer and the shared table need not be read.
        bool ours = windowWorld().queues.count(threadId) != 0;
        for (auto& [k, w] : windowWorld().windows)
            if (w->tid == threadId && isTopLevel(*w))
                out.push_back(infoOf(*w));
        if (ours || !out.empty())
            return out;
    }
    for (auto& i : wintable::list())
        if (i.threadId == threadId)
            out.push_back(i);
    return out;
}

std::vector<WindowInfo> enumWindows() {
    return wintable::list();
}

LRESULT defWindowProc(HWND h, UINT msg, WPARAM w, LPARAM) {
    switch (msg) {
    case WM_CLOSE:
        destroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF063 is treated as 0xF060.
        switch (w & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message instead of destroying the window here, so that its own procedure
            // can refuse to close.
            sendMessage(h, WM_CLOSE);
            break;
        case SC_MINIMIZE:
            showWindow(h, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            showWindow(h, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// --- messages ----------------------------------------------------------------

namespace {

// WM_COPYDATA to a window of another process: nothing when it was not answered.
std::optional<LRESULT> sendCopyDataRemote(HWND h, WPARAM w, LPARAM l, std::uint32_t timeoutMs) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    auto info = wintable::find(h);
    if (!info || !cds || (cds->cbData > 0 && !cds->lpData))
        return std::nullopt;
    sockaddr_un a;
    if (!makeAddress(socketPath(info->threadId), a))
        return std::nullopt;
    // The reply channel: the receiver gets one end with the data. If it drops the message or dies,
    // that end closes and the wait here finishes without an answer.
    int reply[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reply) != 0)
        return std::nullopt;
    const int data = sealedCopy(cds->lpData, cds->cbData);
    const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool sent = false;
    if (data >= 0 && s >= 0 &&
        sys::retry([&] { return ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a); }) == 0) {
        CopyWire wire{kCopyMagic, cds->cbData, h, static_cast<std::uint64_t>(w),
                      static_cast<std::uint64_t>(cds->dwData)};
        iovec iov{&wire, sizeof wire};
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
        // The order matters: the receiver takes the first as the data file and the second as the
        // reply end.
        const int fds[2] = {data, reply[1]};
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
        // A full queue holds us up for the post's bounded time only.
        const sys::Deadline deadline(std::min(timeoutMs, kPostWaitMs));
        for (;;) {
            ssize_t r = sys::retry([&] { return ::sendmsg(s, &mh, MSG_DONTWAIT | MSG_NOSIGNAL); });
            if (r == static_cast<ssize_t>(sizeof wire)) {
                sent = true;
                break;
            }
            if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || deadline.passed())
                break;
            pollfd pf{s, POLLOUT, 0};
            sys::pollUntil(&pf, 1, deadline);
        }
    }
    if (s >= 0)
        ::close(s);
    if (data >= 0)
        ::close(data);
    ::close(reply[1]); // the receiver holds its own copy now; if it dies, the reply end closes
    std::optional<LRESULT> result;
    if (sent) {
        auto me = myQueue();
        bool ended = false;
        // The wait has no objects, so it ends when `ready` reports the reply or the closed
        // channel, or at the timeout.
        WaitExtra extra;
        extra.fds = {me->wake, me->sock, reply[0]};
        extra.ready = [&] {
            // Answer sends to this thread meanwhile; what was posted stays queued.
            sys::drainFd(me->wake);
            receiveWire(*me);
            answerSent(*me);
            std::int64_t r = 0;
            ssize_t n = sys::retry([&] { return ::recv(reply[0], &r, sizeof r, MSG_DONTWAIT); });
            if (n == static_cast<ssize_t>(sizeof r))
                result = static_cast<LRESULT>(r);
            // Zero bytes mean that the other end was closed unanswered: the wait is over but
            // `result` stays empty. Only "nothing there yet" keeps it going.
            ended = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return ended;
        };
        waitForMultipleObjects({}, false, timeoutMs, &extra);
    }
    ::close(reply[0]);
    return result;
}

} // namespace

// Takes one of three ways: a window of the calling thread has its procedure called directly, one
// of another thread gets a Sent in its queue, and another process can be reached with WM_COPYDATA
// only.
LRESULT sendMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (h != 0 && !isLocal(h)) {
        if (msg != WM_COPYDATA)
            return 0;
        return sendCopyDataRemote(h, w, l, INFINITE).value_or(0);
    }
    std::shared_ptr<Sent> s;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        if (!wnd)
            return 0;
        if (wnd->tid != currentThreadId()) {
            auto qi = windowWorld().queues.find(wnd->tid);
            // Checked under the mutex that QueueHolder uses to end a queue. A message added here
            // is either answered or released by that destructor with the result 0.
            if (qi == windowWorld().queues.end() || !qi->second->alive)
                return 0;
            s = std::make_shared<Sent>();
            s->h = h;
            s->msg = msg;
            s->w = w;
            s->l = l;
            qi->second->sent.push_back(s);
            wake(*qi->second);
        }
    }
    // No Sent was made, so the window belongs to this thread. The mutex is released by now, as the
    // procedure needs it free.
    if (!s)
        return callProc(h, msg, w, l);
    auto me = myQueue();
    Waitable* objs[] = {&s->done};
    WaitExtra extra;
    extra.fds = {me->wake, me->sock};
    // Keeps this thread answering while it waits. Without it, two threads sending to each other
    // would both wait forever. It returns false, so only `done` ends the wait.
    extra.ready = [&] {
        // Answer sends to this thread meanwhile; what was posted stays queued.
        sys::drainFd(me->wake);
        receiveWire(*me);
        answerSent(*me);
        return false;
    };
    waitForMultipleObjects(objs, false, INFINITE, &extra);
    return s->result;
}

LRESULT sendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, UINT, std::uint32_t timeoutMs,
                           LRESULT* result) {
    // Set before anything can fail, so the caller finds a defined value when the call returns 0.
    if (result)
        *result = 0;
    std::optional<LRESULT> r;
    if (h != 0 && !isLocal(h)) {
        if (msg == WM_COPYDATA)
            r = sendCopyDataRemote(h, w, l, timeoutMs);
    } else if (find(h)) {
        r = sendMessage(h, msg, w, l);
    }
    if (r && result)
        *result = *r;
    return r ? 1 : 0;
}

bool postThreadMessage(ThreadId threadId, UINT msg, WPARAM w, LPARAM l) {
    if (threadId == currentThreadId())
        myQueue(); // a thread posting to itself gets its queue
    {
        std::lock_guard lock(windowWorld().m);
        // Thread ids are unique across processes, so an id found here is surely the right thread.
        // Any other is tried through its socket.
        auto qi = windowWorld().queues.find(threadId);
        if (qi != windowWorld().queues.end())
            return postToQueueLocked(*qi->second, 0, msg, w, l);
    }
    return sendWire(threadId, 0, msg, w, l);
}

bool postMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (h == 0)
        return postThreadMessage(currentThreadId(), msg, w, l);
    if (isLocal(h)) {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(h);
        if (!wnd)
            return false;
        auto qi = windowWorld().queues.find(wnd->tid);
        return qi != windowWorld().queues.end() && postToQueueLocked(*qi->second, h, msg, w, l);
    }
    // The published table gives the thread whose socket receives the post; the handle travels
    // along so that the receiver can dispatch it.
    auto info = wintable::find(h);
    return info && sendWire(info->threadId, h, msg, w, l);
}

void postQuitMessage(int exitCode) {
    auto q = myQueue();
    std::lock_guard lock(windowWorld().m);
    // A second call before the quit is taken replaces the exit code and does not lead to a second
    // WM_QUIT.
    q->quit = true;
    q->quitCode = exitCode;
    wake(*q);
}

int getMessage(MSG& msg, HWND h, UINT min, UINT max) {
    auto q = myQueue();
    const Filter f{h, min, max, false};
    for (;;) {
        // WM_QUIT gives 0, which ends the usual loop; its exit code is in wParam.
        if (takeMessage(*q, msg, f, true))
            return msg.message == WM_QUIT ? 0 : 1;
        // Reached only when no accepted message was there, just before the thread goes to sleep.
        signalInputIdle();
        if (waitForInput(*q, {}, false, INFINITE, f) == WAIT_FAILED)
            return -1;
    }
}

bool peekMessage(MSG& msg, HWND h, UINT min, UINT max, UINT flags) {
    auto q = myQueue();
    // Does not wait. Even without PM_REMOVE it runs the procedures of messages sent to this
    // thread.
    return takeMessage(*q, msg, Filter{h, min, max, false}, (flags & PM_REMOVE) != 0);
}

bool translateMessage(const MSG&) {
    return false;
}

LRESULT dispatchMessage(const MSG& msg) {
    if (msg.message == WM_TIMER) {
        TIMERPROC proc;
        {
            std::lock_guard lock(windowWorld().m);
            auto qi = windowWorld().queues.find(currentThreadId());
            if (qi != windowWorld().queues.end())
                for (auto& t : qi->second->timers)
                    if (t.h == msg.hwnd && t.id == msg.wParam)
                        proc = t.proc;
        }
        // A timer with its own procedure does not reach the window. One without goes on to the
        // window procedure as an ordinary WM_TIMER. The mutex is free here, so the procedure may
        // set or kill timers.
        if (proc) {
            proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
            return 0;
        }
    }
    if (msg.hwnd == 0)
        return 0;
    WNDPROC proc;
    {
        std::lock_guard lock(windowWorld().m);
        auto wnd = findLocked(msg.hwnd);
        // The window may have been destroyed after the message was taken, and a message for
        // another thread's window is not run here.
        if (!wnd || wnd->tid != currentThreadId())
            return 0;
        proc = wnd->proc;
    }
    return proc ? proc(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0;
}

UINT_PTR setTimer(HWND h, UINT_PTR id, std::uint32_t intervalMs, TIMERPROC proc) {
    // A timer without a window lives in the caller's queue, which may not exist yet.
    if (h == 0)
        myQueue();
    intervalMs = std::max(intervalMs, kTimerMinimumMs);
    std::lock_guard lock(windowWorld().m);
    ThreadId tid = currentThreadId();
    if (h != 0) {
        auto wnd = findLocked(h);
        if (!wnd)
            return 0;
        // The timer goes to the thread that owns the window, whichever thread sets it, as that is
        // where WM_TIMER has to appear.
        tid = wnd->tid;
    } else {
        // The id passed in is ignored for a timer without a window; the caller needs the returned
        // one to kill it.
        id = ++windowWorld().threadTimerIds;
    }
    auto qi = windowWorld().queues.find(tid);
    if (qi == windowWorld().queues.end() || !qi->second->alive)
        return 0;
    Queue& q = *qi->second;
    Timer t{h, id, intervalMs, Clock::now() + std::chrono::milliseconds(intervalMs), std::move(proc)};
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& x) { return x.h == h && x.id == id; });
    // Setting the same window and id again replaces the timer and starts its interval anew.
    if (it != q.timers.end())
        *it = std::move(t);
    else
        q.timers.push_back(std::move(t));
    // The owner may be asleep until an older due time, so it has to wake and compute it again.
    wake(q);
    return id;
}

bool killTimer(HWND h, UINT_PTR id) {
    std::lock_guard lock(windowWorld().m);
    ThreadId tid = currentThreadId();
    if (h != 0) {
        auto wnd = findLocked(h);
        if (!wnd)
            return false;
        tid = wnd->tid;
    }
    auto qi = windowWorld().queues.find(tid);
    if (qi == windowWorld().queues.end())
        return false;
    // No tick waits in the queue to be removed, because WM_TIMER is made only when a message is
    // taken.
    return std::erase_if(qi->second->timers, [&](const Timer& t) { return t.h == h && t.id == id; }) > 0;
}

bool timerSetBelow(HWND h) {
    std::lock_guard lock(windowWorld().m);
    auto wnd = findLocked(h);
    if (!wnd)
        return false;
    auto qi = windowWorld().queues.find(wnd->tid);
    if (qi == windowWorld().queues.end())
        return false;
    for (const Timer& t : qi->second->timers) {
        HWND p = t.h;
        // Climbs from the timer's window through its parents. With a timer on C, child of B, child
        // of A, the answer for A is true by C, B, A. Owners are not followed, and a timer without
        // a window matches nothing.
        while (p && p != h) {
            auto w = findLocked(p);
            p = w ? w->parent : 0;
        }
        if (p)
            return true;
    }
    return false;
}

std::uint32_t msgWaitForMultipleObjects(std::span<Waitable* const> objects, bool waitAll,
                                        std::uint32_t timeoutMs) {
    auto q = myQueue();
    const Filter f{};
    MSG m;
    // Only a look: the message stays for the caller, and the wait below then reports it at once.
    if (!takeMessage(*q, m, f, false))
        signalInputIdle();
    return waitForInput(*q, objects, waitAll, timeoutMs, f);
}

std::uint32_t waitDispatchingMessages(std::span<Waitable* const> objects, bool waitAll,
                                      std::uint32_t timeoutMs) {
    auto q = myQueue();
    // Quit is left in the queue, so the caller's own message loop still sees it after this wait.
    const Filter f{0, 0, 0, true};
    // One deadline for the whole call, so a steady flow of messages does not extend the timeout.
    // Each round waits only for what is left.
    const sys::Deadline deadline(timeoutMs);
    const auto n = static_cast<std::uint32_t>(objects.size());
    for (;;) {
        const int left = deadline.pollMs();
        std::uint32_t r =
            waitForInput(*q, objects, waitAll, left < 0 ? INFINITE : static_cast<std::uint32_t>(left), f);
        // The index after the last object means that a message is waiting. With three objects that
        // is WAIT_OBJECT_0 + 3; everything else is a signalled object, a timeout or a failure and
        // goes to the caller.
        if (r != WAIT_OBJECT_0 + n)
            return r;
        MSG m;
        // Takes all waiting messages before the next wait. Their procedures run here, so they may
        // enter this function again.
        while (takeMessage(*q, m, f, true))
            dispatchMessage(m);
    }
}

UINT registerWindowMessage(std::string_view name) {
    if (name.empty())
        return 0;
    // A shared file with one lower-case name a line; the line's position gives the number, so
    // processes agree on it. Lines must therefore not be removed or reordered. For lines "a" and
    // "b", the name "B" has index 1 and gives 0xC001.
    const stdfs::path file = runtimeDir("named") / "window-messages";
    // Held from the reading to the append, so that two processes do not give one new position to
    // different names.
    os::FileLock lock;
    if (!lock.open(file))
        return 0;
    const int fd = lock.fd();
    UINT result = 0;
    if (std::string all; os::readAll(fd, all)) {
        const std::string key = asciiLower(name);
        UINT index = 0;
        bool found = false;
        for (size_t pos = 0; pos < all.size();) {
            size_t nl = all.find('\n', pos);
            if (nl == std::string::npos)
                break;
            if (all.compare(pos, nl - pos, key) == 0) {
                found = true;
                break;
            }
            ++index;
            pos = nl + 1;
        }
        // The last index, 0x3FFF, gives 0xFFFF, the end of the 16-bit range. A name with a line
        // break would take two lines and shift every later number, so it is refused.
        if (!found && index <= 0x3FFF && key.find('\n') == std::string::npos) {
            const std::string line = key + "\n";
            // A failed write leaves `found` false and the result 0, so no number is given out that
            // other processes could not find.
            found = os::pwriteAll(fd, line, static_cast<off_t>(all.size()));
        }
        if (found && index <= 0x3FFF)
            result = 0xC000 + index;
    }
    return result;
}

} // namespace plat
