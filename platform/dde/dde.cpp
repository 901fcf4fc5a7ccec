/*
 * Carries execute requests between processes on one machine over Unix stream sockets, with servers
 * found by files in a runtime directory. A server binds a socket whose name holds a hash of
 * service and topic plus its pid; a client lists those files, connects and sends a hello that
 * repeats both names, and only then may it send execute requests. On the server, one thread polls,
 * reads, calls the handlers and queues answers, so the handlers run on that thread. On the client,
 * the calling thread sends and waits for the answer, while a watcher thread only looks for the
 * hang-up. Both sides use an eventfd to wake their thread for shutdown, and the thread must end
 * before the descriptors it polls are closed.
 */
#include "platform/dde/dde.h"

#include "platform/os/os.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat::dde {
namespace {

// Frame: u32 type, u32 sequence, u32 payload length, payload (host byte order:
// both ends run on this machine).
enum FrameType : std::uint32_t { hello = 1, helloReply = 2, execRequest = 3, execReply = 4 };
// 1 MiB, that is 1048576 bytes. The length comes from the peer, so both readers check it against
// this limit before they wait for or store the payload.
constexpr std::uint32_t maxPayload = 1u << 20;
constexpr int helloTimeoutMs = 2000;

// Sent as raw memory: three u32 fields, 12 bytes with no padding. A change to the fields changes
// the protocol for both sides.
struct Header {
    std::uint32_t type = 0, seq = 0, len = 0;
};

using os::retry;

// Folds ASCII letters only and ignores the locale, so two processes with different locales still
// get the same file name for the same service.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

// The file-name stem shared by every server of one service and topic.
std::string stem(std::string_view service, std::string_view topic) {
    std::uint64_t h = 1469598103934665603ull;
    // The line feed keeps the two names apart: "ab" with "c" and "a" with "bc" would otherwise
    // feed the same bytes to the hash. Two pairs of names could still share a hash, which is why
    // the hello repeats the names and the server compares them.
    for (char c : lower(service) + '\n' + lower(topic)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // 16 hex digits and the terminating null.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

stdfs::path socketPath(std::string_view service, std::string_view topic, pid_t pid) {
    return plat::runtimeDir("dde") / (stem(service, topic) + "." + std::to_string(pid));
}

// Returns false when the path and its terminating null do not fit in sun_path. On Linux that array
// has 108 bytes, so a path of 107 bytes is the longest accepted.
bool makeAddress(const stdfs::path& p, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = p.string();
    if (s.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// A stream socket may take only part of the data, so this goes on from where the last send
// stopped. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
// end the process.
bool writeAll(int fd, const void* data, size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = retry([&] { return ::send(fd, p, n, MSG_NOSIGNAL); });
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Blocking send for the client side; the server queues its frames with answer() instead. The
// length is narrowed to 32 bits, so callers must keep the payload within maxPayload.
bool sendFrame(int fd, std::uint32_t type, std::uint32_t seq, std::string_view payload) {
    Header h{type, seq, static_cast<std::uint32_t>(payload.size())};
    std::string buf(reinterpret_cast<const char*>(&h), sizeof h);
    buf.append(payload);
    return writeAll(fd, buf.data(), buf.size());
}

// Reads exactly n bytes, waiting at most until `deadline` (-1: no limit) for each part.
enum class ReadResult { ok, closed, timedOut };
ReadResult readAll(int fd, void* data, size_t n, std::chrono::steady_clock::time_point deadline,
                   bool limited) {
    auto p = static_cast<char*>(data);
    while (n > 0) {
        int ms = -1;
        if (limited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The time left is worked out again before each poll, so many small pieces cannot
            // stretch the deadline. Once it has passed the wait is 0, which still picks up data
            // that has already arrived.
            ms = int(std::max<long long>(0, left.count()));
        }
        pollfd pf{fd, POLLIN, 0};
        int r = retry([&] { return ::poll(&pf, 1, ms); });
        if (r < 0)
            return ReadResult::closed;
        if (r == 0)
            return ReadResult::timedOut;
        ssize_t got = retry([&] { return ::recv(fd, p, n, 0); });
        if (got <= 0)
            return ReadResult::closed;
        p += got;
        n -= size_t(got);
    }
    return ReadResult::ok;
}

// Reads one header and its payload. An end of stream, an error and an oversized length all come
// back as closed, since none of them leaves a stream that can be read further.
ReadResult readFrame(int fd, Header& h, std::string& payload, std::chrono::steady_clock::time_point deadline,
                     bool limited) {
    if (auto r = readAll(fd, &h, sizeof h, deadline, limited); r != ReadResult::ok)
        return r;
    if (h.len > maxPayload)
        return ReadResult::closed;
    payload.assign(h.len, '\0');
    // The rest of a frame follows its header at once; a peer that stalls is dropped.
    auto restDeadline = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    if (h.len == 0)
        return ReadResult::ok;
    auto r = readAll(fd, payload.data(), h.len, restDeadline, true);
    // A timeout inside the payload counts as closed: the next read would start in the middle of
    // this frame and take payload bytes for a header.
    return r == ReadResult::timedOut ? ReadResult::closed : r;
}

// Signal 0 delivers nothing and only checks that the process exists. EPERM means that it exists
// but belongs to another user, so it counts as alive.
bool processAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

struct Entry {
    pid_t pid;
    stdfs::file_time_type time;
};

// Finds servers by file name alone, without connecting. Files of dead processes are deleted on the
// way; a live pid does not prove that its server answers, so callers must expect connect to fail.
std::vector<Entry> listServers(std::string_view service, std::string_view topic) {
    std::vector<Entry> out;
    const std::string prefix = stem(service, topic) + ".";
    std::error_code ec;
    for (const auto& de : stdfs::directory_iterator(plat::runtimeDir("dde"), ec)) {
        std::string name = de.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        // Only a positive number that runs to the end of the name counts: with the prefix removed,
        // "4711" passes, while "4711.tmp" and an empty rest are skipped.
        if (!end || *end || pid <= 0)
            continue;
        if (!processAlive(pid_t(pid))) {
            stdfs::remove(de.path(), ec); // left by a server that died
            continue;
        }
        out.push_back({pid_t(pid), stdfs::last_write_time(de.path(), ec)});
    }
    // Oldest file first, with the pid deciding between equal times, so that callers see a
    // repeatable order.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.pid < b.pid;
    });
    return out;
}

} // namespace

// ---------------------------------------------------------------- server

// One thread serves every client with one wait over all of them: each
// socket is non-blocking and keeps its own half-read frame, so a client that
// sends part of a frame and stalls holds up nobody. A started frame must be
// complete within frameTimeout and a new client must say hello within
// helloTimeout, or it is dropped; an idle conversation that said hello stays.
struct Server::Impl {
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t maxClients = 64;
    static constexpr auto helloTimeout = std::chrono::milliseconds(helloTimeoutMs);
    static constexpr auto frameTimeout = std::chrono::seconds(2);
    // Out of descriptors: the pending connection stays queued, so the listening
    // socket stays readable; it is left out of the wait this long instead.
    static constexpr auto acceptPause = std::chrono::milliseconds(100);

    // State of one connection, touched only by the server's thread. Until the hello is accepted
    // the id stays 0, and the client is neither counted nor reported to the handlers.
    struct Client {
        unsigned id = 0;       // from 1, given when the hello is accepted
        bool greeted = false;  // said hello with our service and topic
        bool closing = false;  // drop once `out` is sent
        std::string in;        // bytes of frames not yet served
        std::string out;       // answers not yet sent
        Clock::time_point due; // drop when this passes (Clock::time_point::max(): never)
    };

    std::string service, topic;
    stdfs::path path;
    int listenFd = -1;
    int stopFd = -1;
    Handlers handlers;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<int, Client> clients; // fd -> client (the server's thread only)
    unsigned greetedCount = 0;     // guarded by mutex
    unsigned nextId = 1;
    Clock::time_point acceptAgain{};

    // The thread is stopped and joined first, because it uses the clients and descriptors released
    // below. It must therefore not run from one of the server's own handlers, where the thread
    // would have to join itself. Clients still connected are closed without a call to the
    // disconnected handler.
    ~Impl() {
        if (thread.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto w = ::write(stopFd, &one, sizeof one);
            thread.join();
        }
        for (auto& [fd, c] : clients)
            ::close(fd);
        // listenFd also stands for ownership of the socket file: the file is removed only when
        // this object has bound it.
        if (listenFd >= 0) {
            ::close(listenFd);
            std::error_code ec;
            stdfs::remove(path, ec);
        }
        if (stopFd >= 0)
            ::close(stopFd);
    }

    void dropClient(int fd) {
        auto it = clients.find(fd);
        if (it == clients.end())
            return;
        // Copied before the erase, which destroys the client; any reference to it held by the
        // caller is dead after this call.
        const bool greeted = it->second.greeted;
        const unsigned id = it->second.id;
        clients.erase(it);
        ::close(fd);
        if (!greeted)
            return;
        {
            // The lock ends before the handler is called, so the handler may call clientCount and
            // already sees the lower number.
            std::lock_guard lock(mutex);
            --greetedCount;
        }
        if (handlers.disconnected)
            handlers.disconnected(id);
    }

    // Only queues the frame. writeTo sends it, so a client that does not read cannot block the
    // server's thread.
    void answer(Client& c, std::uint32_t type, std::uint32_t seq, std::string_view payload) {
        Header h{type, seq, static_cast<std::uint32_t>(payload.size())};
        c.out.append(reinterpret_cast<const char*>(&h), sizeof h);
        c.out.append(payload);
    }

    // Serves one whole frame of a client.
    void serveFrame(Client& c, const Header& h, std::string_view payload) {
        // For the payload "app\0sys\0", z is 3, the rest is "sys\0" and z2 is 3. Both nulls must
        // be there, and the names are compared without regard to ASCII case, as in the file name.
        if (h.type == hello && !c.greeted) {
            // "service\0topic\0": refuse a client that meant another name.
            auto z = payload.find('\0');
            bool ok = z != std::string_view::npos && lower(payload.substr(0, z)) == lower(service);
            if (ok) {
                auto rest = payload.substr(z + 1);
                auto z2 = rest.find('\0');
                ok = z2 != std::string_view::npos && lower(rest.substr(0, z2)) == lower(topic);
            }
            pid_t pid = ::getpid();
            // The reply is one status byte followed by the raw pid; connect checks for exactly
            // this size.
            std::string reply(1, ok ? '\1' : '\0');
            reply.append(reinterpret_cast<const char*>(&pid), sizeof pid);
            answer(c, helloReply, h.seq, reply);
            if (!ok) {
                c.closing = true;
                return;
            }
            c.greeted = true;
            c.id = nextId++;
            {
                std::lock_guard lock(mutex);
                ++greetedCount;
            }
            if (handlers.connected)
                handlers.connected(c.id);
            return;
        }
        if (h.type == execRequest && c.greeted) {
            // Runs on the server's thread, so no other client is served until the handler returns.
            // Without a handler the request is refused.
            bool accepted = handlers.execute ? handlers.execute(payload) : false;
            answer(c, execReply, h.seq, std::string(1, accepted ? '\1' : '\0'));
            return;
        }
        // An execute before the hello is refused without reaching the handler;
        // any other frame breaks the protocol. Either way the client goes.
        if (h.type == execRequest)
            answer(c, execReply, h.seq, std::string(1, '\0'));
        // The queued refusal still goes out, because writeTo asks for the drop only once the
        // output is empty.
        c.closing = true;
    }

    // Serves the whole frames in a client's input; false drops the client.
    bool serveInput(Client& c, Clock::time_point now, bool fresh) {
        // Example: 30 bytes are waiting and the first frame has a payload of 4, so it takes 12 + 4
        // = 16. The next header announces 10 bytes but only 2 follow it, so the loop stops, 16
        // bytes are erased and 14 stay for the next read.
        std::size_t used = 0;
        while (!c.closing && c.in.size() - used >= sizeof(Header)) {
            Header h;
            // Copied out because a frame can start at any offset, where a Header might not be
            // aligned.
            std::memcpy(&h, c.in.data() + used, sizeof h);
            if (h.len > maxPayload)
                return false;
            // The loop condition guarantees at least a whole header here, so the unsigned
            // subtraction cannot wrap.
            if (c.in.size() - used - sizeof h < h.len)
                break;
            serveFrame(c, h, std::string_view(c.in).substr(used + sizeof h, h.len));
            used += sizeof h + h.len;
        }
        // Erased only after the loop, because the payload views given to serveFrame point into
        // this buffer.
        c.in.erase(0, used);
        // Before the hello the hello's time runs; after it, each frame has its own.
        if (c.greeted && c.in.empty())
            c.due = Clock::time_point::max();
        else if (c.greeted && (fresh || used > 0))
            c.due = now + frameTimeout;
        return true;
    }

    // Reads what a client sent; false drops the client.
    bool readFrom(int fd, Client& c, Clock::time_point now) {
        // One read per pass of the loop, so a client that sends without pause cannot keep the
        // others waiting.
        char buf[65536];
        ssize_t got = retry([&] { return ::recv(fd, buf, sizeof buf, MSG_DONTWAIT); });
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0)
            return false;
        // Tells serveInput whether these bytes start a new frame. Later pieces of the same frame
        // do not renew its time limit, so sending byte by byte does not keep a frame open.
        const bool fresh = c.in.empty();
        c.in.append(buf, size_t(got));
        return serveInput(c, now, fresh);
    }

    // Sends what is pending for a client; false drops it.
    bool writeTo(int fd, Client& c) {
        while (!c.out.empty()) {
            ssize_t w =
                retry([&] { return ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
            // A full socket buffer keeps the client and its remaining output; run then waits for
            // POLLOUT. Any other error drops it.
            if (w < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            c.out.erase(0, size_t(w));
        }
        return !c.closing;
    }

    // Takes connections until none is left. They start without a greeting, with only the hello's
    // time limit running.
    void acceptClients(Clock::time_point now) {
        for (;;) {
            int fd =
                retry([&] { return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    acceptAgain = now + acceptPause;
                return; // EAGAIN: none left; anything else concerns that one connection only
            }
            if (clients.size() >= maxClients) {
                ::close(fd); // the client's hello fails at once instead of timing out
                continue;
            }
            Client c;
            c.due = now + helloTimeout;
            clients.emplace(fd, std::move(c));
        }
    }

    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            auto now = Clock::now();
            fds.clear();
            // Fixed places: 0 is the stop event, 1 the listening socket, and the clients start at
            // 2. poll ignores a negative descriptor, so a paused listener keeps its place as -1.
            fds.push_back({stopFd, POLLIN, 0});
            const bool listening = now >= acceptAgain;
            fds.push_back({listening ? listenFd : -1, POLLIN, 0});
            auto wake = listening ? Clock::time_point::max() : acceptAgain;
            for (auto& [fd, c] : clients) {
                // A client with answers pending is not read until it takes them.
                fds.push_back({fd, short(c.out.empty() ? POLLIN : POLLOUT), 0});
                wake = std::min(wake, c.due);
            }
            int ms = -1;
            if (wake != Clock::time_point::max()) {
                // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin
                // until the time had come. A wait cut to 60000 ms does no harm, as the next pass
                // works it out again.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
                ms = int(std::clamp<long long>(left, 0, 60000));
            }
            if (retry([&] { return ::poll(fds.data(), fds.size(), ms); }) < 0)
                return;
            if (fds[0].revents)
                return;
            now = Clock::now();
            for (size_t i = 2; i < fds.size(); ++i) {
                const int fd = fds[i].fd;
                auto it = clients.find(fd);
                if (it == clients.end())
                    continue;
                Client& c = it->second;
                bool keep = true;
                if (fds[i].revents & (POLLIN | POLLOUT))
                    keep = c.out.empty() ? readFrom(fd, c, now) : true;
                else if (fds[i].revents)
                    keep = false; // hung up or failed with nothing to read
                // Answers made by the read above are tried at once, without another poll. This
                // also drops a closing client whose output is already empty.
                if (keep && (!c.out.empty() || c.closing))
                    keep = writeTo(fd, c);
                // Checked after reading, so a frame completed in this pass has already renewed or
                // cleared its limit.
                if (keep && c.due <= now)
                    keep = false; // too slow with its hello or a frame
                if (!keep)
                    dropClient(fd);
            }
            // Accepted only after the loop over the clients: a new connection may get the
            // descriptor number of one just dropped, and would otherwise be matched with that
            // one's old poll result.
            if (listening && (fds[1].revents & POLLIN))
                acceptClients(now);
        }
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

// Returns null on failure and puts the reason into error if one was given. On the early returns,
// Impl's destructor releases what has been set up so far.
std::unique_ptr<Server> Server::start(std::string_view service, std::string_view topic, Handlers handlers,
                                      std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<Server>();
    };
    auto impl = std::make_unique<Impl>();
    impl->service = service;
    impl->topic = topic;
    impl->handlers = std::move(handlers);
    impl->path = socketPath(service, topic, ::getpid());
    sockaddr_un addr;
    if (!makeAddress(impl->path, addr))
        return fail("socket path too long: " + impl->path.string());
    impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (impl->listenFd < 0)
        return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        if (e != EADDRINUSE) {
            ::close(impl->listenFd);
            // With -1 the destructor leaves the path alone; the file was not made by this object
            // and may belong to a running server.
            impl->listenFd = -1;
            return fail(std::string("bind: ") + std::strerror(e));
        }
        // Our pid owns the name: either a server of ours still runs, or a dead
        // process with a recycled pid left the file.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A connection succeeds only if somebody still listens, which tells a running server from
        // a file left behind.
        bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(probe);
        if (live) {
            ::close(impl->listenFd);
            impl->listenFd = -1;
            return fail("service already served by this process");
        }
        ::unlink(impl->path.c_str());
        if (::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            e = errno;
            ::close(impl->listenFd);
            impl->listenFd = -1;
            return fail(std::string("bind: ") + std::strerror(e));
        }
    }
    ::chmod(impl->path.c_str(), 0600);
    if (::listen(impl->listenFd, 16) != 0)
        return fail(std::string("listen: ") + std::strerror(errno));
    // Made before the thread starts, since run polls it from its first pass.
    impl->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->stopFd < 0)
        return fail(std::string("eventfd: ") + std::strerror(errno));
    // The pointer stays valid when the unique_ptr moves, because the Impl itself does not move,
    // and its destructor joins the thread before the object goes away.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

unsigned Server::clientCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->greetedCount;
}

// ---------------------------------------------------------------- client

struct Conversation::Impl {
    int fd = -1;
    int stopFd = -1;
    pid_t pid = 0;
    // Held from sending a request until its answer or timeout, so two callers cannot read each
    // other's frames.
    std::mutex txMutex; // one transaction at a time
    std::uint32_t seq = 0;
    std::atomic<bool> connected{false};
    std::mutex handlerMutex;
    std::function<void()> handler;
    std::thread watcher;
    std::atomic<bool> ours{false}; // the disconnect was asked for by our side

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
        if (stopFd >= 0)
            ::close(stopFd);
    }

    void watch() {
        // Waits only for the peer's hang-up, not for POLLIN, and reads nothing: the answers belong
        // to the thread in execute.
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (retry([&] { return ::poll(fds, 2, -1); }) < 0)
                break;
            if (fds[1].revents)
                return;
            if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))
                break;
        }
        connected = false;
        if (ours)
            return;
        std::function<void()> h;
        {
            std::lock_guard lock(handlerMutex);
            // Copied so that the handler runs without the lock and may itself call onDisconnect.
            h = handler;
        }
        if (h)
            h();
    }
};

Conversation::Conversation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Conversation::~Conversation() {
    disconnect();
}

std::vector<pid_t> Conversation::servers(std::string_view service, std::string_view topic) {
    std::vector<pid_t> out;
    for (const auto& e : listServers(service, topic))
        out.push_back(e.pid);
    return out;
}

std::unique_ptr<Conversation> Conversation::connect(std::string_view service, std::string_view topic,
                                                    pid_t pid) {
    // Pid 0 means any server: they are tried oldest first and the first that accepts the hello
    // wins. Listed pids are positive, so the recursion goes one level deep.
    if (pid == 0) {
        auto all = servers(service, topic);
        for (pid_t p : all)
            if (auto c = connect(service, topic, p))
                return c;
        return nullptr;
    }
    sockaddr_un addr;
    if (!makeAddress(socketPath(service, topic, pid), addr))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->fd < 0)
        return nullptr;
    if (retry([&] { return ::connect(impl->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr); }) != 0)
        return nullptr;
    std::string hi(service);
    hi += '\0';
    hi += topic;
    hi += '\0';
    if (!sendFrame(impl->fd, hello, 0, hi))
        return nullptr;
    Header h;
    std::string payload;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helloTimeoutMs);
    if (readFrame(impl->fd, h, payload, deadline, true) != ReadResult::ok)
        return nullptr;
    // Any status byte other than 1 means that the server refused the names, even though the socket
    // itself connected.
    if (h.type != helloReply || payload.size() != 1 + sizeof(pid_t) || payload[0] != '\1')
        return nullptr;
    std::memcpy(&impl->pid, payload.data() + 1, sizeof(pid_t));
    impl->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->stopFd < 0)
        return nullptr;
    // Set before the watcher starts. The other way round, this line could overwrite the false the
    // watcher stores when the server leaves at once.
    impl->connected = true;
    Impl* raw = impl.get();
    impl->watcher = std::thread([raw] { raw->watch(); });
    return std::unique_ptr<Conversation>(new Conversation(std::move(impl)));
}

// Servers that fail to connect or refuse the hello are left out, so the result can be shorter than
// the list of servers, or empty.
std::vector<std::unique_ptr<Conversation>> Conversation::connectAll(std::string_view service,
                                                                    std::string_view topic) {
    std::vector<std::unique_ptr<Conversation>> out;
    for (pid_t p : servers(service, topic))
        if (auto c = connect(service, topic, p))
            out.push_back(std::move(c));
    return out;
}

pid_t Conversation::serverPid() const {
    return impl_->pid;
}

bool Conversation::isConnected() const {
    return impl_->connected;
}

ExecResult Conversation::execute(std::string_view data, std::chrono::milliseconds timeout) {
    // Refused here and not sent, because the server drops a client that announces more than
    // maxPayload; the conversation stays usable.
    if (data.size() > maxPayload)
        return ExecResult::refused;
    std::lock_guard lock(impl_->txMutex);
    if (!impl_->connected)
        return ExecResult::disconnected;
    // The hello used 0, so requests count from 1. If request 5 timed out, its late answer may be
    // the first thing request 6 reads; the number shows that it is stale, and the loop reads on.
    const std::uint32_t seq = ++impl_->seq;
    if (!sendFrame(impl_->fd, execRequest, seq, data))
        return ExecResult::disconnected;
    // One deadline covers the whole wait, stale answers included. It starts after the lock is
    // taken and the request sent, so time spent waiting for another caller's transaction is not
    // counted.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Header h;
        std::string payload;
        switch (readFrame(impl_->fd, h, payload, deadline, true)) {
        case ReadResult::timedOut:
            // The conversation stays connected, and the server may still carry out the request.
            return ExecResult::timedOut;
        case ReadResult::closed:
            impl_->connected = false;
            return ExecResult::disconnected;
        case ReadResult::ok:
            break;
        }
        // An answer to an earlier request that timed out: not ours.
        if (h.type != execReply || h.seq != seq)
            continue;
        return payload.size() == 1 && payload[0] == '\1' ? ExecResult::accepted : ExecResult::refused;
    }
}

// Replaces the earlier handler. It is called on the watcher's thread, and only when the end did
// not come from disconnect. A handler set after the watcher has taken its copy is not called.
void Conversation::onDisconnect(std::function<void()> handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->handler = std::move(handler);
}

void Conversation::disconnect() {
    if (!impl_)
        return;
    // Set before the watcher is woken, so that it finds the flag and does not report our own
    // disconnect to the handler.
    impl_->ours = true;
    impl_->connected = false;
    if (impl_->watcher.joinable()) {
        std::uint64_t one = 1;
        // Nobody reads the event, so it stays signalled and the watcher sees it even if it was not
        // in poll at this moment.
        [[maybe_unused]] auto w = ::write(impl_->stopFd, &one, sizeof one);
        if (impl_->watcher.get_id() == std::this_thread::get_id())
            impl_->watcher.detach(); // asked from inside the disconnect handler
        else
            impl_->watcher.join();
    }
    // Only shut down here, which ends the conversation for the server and wakes a read in
    // progress. The descriptor stays open until Impl is destroyed, so its number cannot be reused
    // under a thread still in execute.
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
    }
}

} // namespace plat::dde
