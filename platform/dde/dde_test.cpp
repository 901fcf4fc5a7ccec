#include "platform/dde/dde.h"

#include "platform/runtime/runtime.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using plat::dde::Conversation;
using plat::dde::ExecResult;
using plat::dde::Server;

namespace {

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> got;
    std::vector<std::string> events;

    Server::Handlers handlers(bool accept = true) {
        Server::Handlers h;
        h.execute = [this, accept](std::string_view d) {
            std::lock_guard l(m);
            got.emplace_back(d);
            return accept;
        };
        h.connected = [this](unsigned id) {
            std::lock_guard l(m);
            events.push_back(std::string(1, '+').append(std::to_string(id)));
            cv.notify_all();
        };
        h.disconnected = [this](unsigned id) {
            std::lock_guard l(m);
            events.push_back(std::string(1, '-').append(std::to_string(id)));
            cv.notify_all();
        };
        return h;
    }
    bool waitEvents(size_t n) {
        std::unique_lock l(m);
        return cv.wait_for(l, vxtest::hangLimit, [&] { return events.size() >= n; });
    }
};

// A raw peer on the server's socket, speaking the frames by hand.
class RawPeer {
  public:
    RawPeer() {
        std::filesystem::path sock;
        for (auto& e : std::filesystem::directory_iterator(plat::runtimeDir("dde")))
            sock = e.path(); // tests here run one server at a time
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    static std::string frame(std::uint32_t type, std::uint32_t seq, std::string_view payload) {
        std::uint32_t h[3] = {type, seq, std::uint32_t(payload.size())};
        return std::string(reinterpret_cast<const char*>(h), sizeof h).append(payload);
    }
    // Everything the server sends until it closes the connection (or 2 s pass).
    std::string readToEnd() {
        std::string all;
        timeval tv{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[256];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;)
            all.append(buf, size_t(n));
        return all;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(Dde, ExecutesArriveInOrderAndAnswersAreReported) {
    vxtest::TempRuntimeRoot root;
    Recorder rec;
    auto server = Server::start("AutoCAD LT.DDE", "SYSTEM", rec.handlers());
    ASSERT_TRUE(server);
    // Service and topic names compare without regard to case.
    auto c = Conversation::connect("autocad lt.dde", "System", getpid());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->serverPid(), getpid());
    std::string piece(511, 'x');
    piece.back() = '\0';
    EXPECT_EQ(c->execute("_line\n", vxtest::hangLimit), ExecResult::accepted);
    EXPECT_EQ(c->execute(piece, vxtest::hangLimit), ExecResult::accepted);
    EXPECT_EQ(c->execute(std::string_view("\0", 1), vxtest::hangLimit), ExecResult::accepted);
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_EQ(rec.got[0], "_line\n");
    EXPECT_EQ(rec.got[1], piece); // bytes as sent, the NUL included
    EXPECT_EQ(rec.got[2], std::string(1, '\0'));

    Recorder refusing;
    auto other = Server::start("Other", "SYSTEM", refusing.handlers(false));
    auto c2 = Conversation::connect("Other", "SYSTEM");
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->execute("x", vxtest::hangLimit), ExecResult::refused);
    // A second server of the same name in one process is refused.
    EXPECT_FALSE(Server::start("OTHER", "system", refusing.handlers()));
    // Nobody serves this topic.
    EXPECT_FALSE(Conversation::connect("AutoCAD LT.DDE", "Other topic"));
}

TEST(Dde, ServerExitDropsClientsAndTheyHearOfIt) {
    vxtest::TempRuntimeRoot root;
    Recorder rec;
    auto server = Server::start("svc", "SYSTEM", rec.handlers());
    ASSERT_TRUE(server);
    auto c = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(c);
    ASSERT_TRUE(rec.waitEvents(1));
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    c->onDisconnect([&] {
        std::lock_guard l(m);
        ++calls;
        cv.notify_all();
    });
    server.reset();
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, vxtest::hangLimit, [&] { return calls == 1; }));
    }
    EXPECT_FALSE(c->isConnected());
    EXPECT_EQ(c->execute("x", vxtest::hangLimit), ExecResult::disconnected);
    EXPECT_TRUE(Conversation::servers("svc", "SYSTEM").empty());

    // A client that leaves is announced to the server; our own disconnect runs no handler.
    Recorder rec2;
    auto server2 = Server::start("svc", "SYSTEM", rec2.handlers());
    auto c2 = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(c2);
    bool ran = false;
    c2->onDisconnect([&] { ran = true; });
    c2.reset();
    ASSERT_TRUE(rec2.waitEvents(2));
    EXPECT_EQ(rec2.events, (std::vector<std::string>{"+1", "-1"}));
    EXPECT_FALSE(ran);
}

TEST(Dde, LateAnswerIsNotTakenForTheNextRequest) {
    vxtest::TempRuntimeRoot root;
    std::atomic<int> n{0};
    std::promise<void> gaveUp;
    std::shared_future<void> late = gaveUp.get_future().share();
    Server::Handlers h;
    h.execute = [&](std::string_view d) {
        if (n++ == 0)
            late.wait_for(vxtest::hangLimit); // answers the first request once the client gave up on it
        return d == "second";
    };
    auto server = Server::start("svc", "SYSTEM", h);
    auto c = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(c);
    const ExecResult first = c->execute("first", 50ms);
    gaveUp.set_value();
    EXPECT_EQ(first, ExecResult::timedOut);
    // The late "accepted"-or-not answer of "first" (refused) arrives first and is skipped.
    EXPECT_EQ(c->execute("second", vxtest::hangLimit), ExecResult::accepted);
    EXPECT_EQ(c->execute("third", vxtest::hangLimit), ExecResult::refused);
}

TEST(Dde, StalledClientsDoNotHoldUpAnother) {
    vxtest::TempRuntimeRoot root;
    Recorder rec;
    auto server = Server::start("svc", "SYSTEM", rec.handlers());
    ASSERT_TRUE(server);
    // One stalls inside a hello's header, one inside an execute's payload after its hello, one never speaks.
    RawPeer inHeader, inPayload, silent;
    ASSERT_TRUE(inHeader.connected() && inPayload.connected() && silent.connected());
    inHeader.send("\1\0");
    inPayload.send(RawPeer::frame(1, 0, std::string("svc\0SYSTEM\0", 11)));
    inPayload.send(RawPeer::frame(3, 1, "_line\n").substr(0, 15));
    // The server has taken the hello sent before the stalled payload.
    ASSERT_TRUE(rec.waitEvents(1));
    // How soon it is served beside them (well before the stalled frames time
    // out) is bench/wait_bench's measure; here that it is served and they are not.
    auto c = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->execute("_circle\n", vxtest::hangLimit), ExecResult::accepted);
    // The stalled frames are dropped in time; the idle conversation stays.
    EXPECT_EQ(inHeader.readToEnd().size(), 0u);
    EXPECT_EQ(silent.readToEnd().size(), 0u);
    EXPECT_EQ(inPayload.readToEnd().size(), 12u + 1 + sizeof(pid_t)); // the hello's answer only
    EXPECT_EQ(c->execute("_arc\n", vxtest::hangLimit), ExecResult::accepted);
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.got, (std::vector<std::string>{"_circle\n", "_arc\n"}));
}

TEST(Dde, ExecuteRunsOnlyAfterAGoodHello) {
    vxtest::TempRuntimeRoot root;
    Recorder rec;
    auto server = Server::start("svc", "SYSTEM", rec.handlers());
    ASSERT_TRUE(server);
    struct Case {
        const char* what;
        std::string hello; // empty: none
    };
    const Case cases[] = {
        {"no hello", ""},
        {"hello for another topic", RawPeer::frame(1, 0, std::string("svc\0Other\0", 10))},
        {"hello for another service", RawPeer::frame(1, 0, std::string("other\0SYSTEM\0", 13))},
        {"hello without its zeros", RawPeer::frame(1, 0, "svcSYSTEM")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        RawPeer p;
        ASSERT_TRUE(p.connected());
        p.send(k.hello + RawPeer::frame(3, 7, "_quit\n"));
        std::string got = p.readToEnd();
        // Either a refused hello or a refused execute, then the connection ends.
        ASSERT_GE(got.size(), 13u);
        std::uint32_t h[3];
        std::memcpy(h, got.data(), sizeof h);
        EXPECT_TRUE(h[0] == 2 || h[0] == 4);
        EXPECT_EQ(got[12], '\0');
    }
    EXPECT_TRUE(rec.got.empty());
    EXPECT_TRUE(rec.events.empty()); // no conversation began
    EXPECT_EQ(server->clientCount(), 0u);
}

TEST(Dde, ClientsAreBounded) {
    vxtest::TempRuntimeRoot root;
    Recorder rec;
    auto server = Server::start("svc", "SYSTEM", rec.handlers());
    ASSERT_TRUE(server);
    std::vector<std::unique_ptr<Conversation>> held;
    for (int i = 0; i < 200; ++i) {
        auto c = Conversation::connect("svc", "SYSTEM");
        if (!c)
            break;
        held.push_back(std::move(c));
    }
    EXPECT_GE(held.size(), 8u);
    EXPECT_LT(held.size(), 200u);
    EXPECT_EQ(server->clientCount(), held.size());
    held.pop_back(); // a place comes free
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (server->clientCount() == held.size() + 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    auto again = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->execute("x", vxtest::hangLimit), ExecResult::accepted);
}

// Serves with every descriptor taken, and reports the CPU time the wait used.
VX_TEST_CHILD(dde_server_without_descriptors) {
    Recorder rec;
    auto s = Server::start("svc", "SYSTEM", rec.handlers());
    if (!s)
        return 2;
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    // The sanitizers need descriptors of their own: every one taken is given back before anything else runs.
    std::vector<int> taken;
    taken.reserve(128);
    for (int fd; (fd = ::dup(0)) >= 0;)
        taken.push_back(fd);
    ::close(taken.back()); // one for the ready file, taken again at once
    ::close(::open((args[0] + ".ready").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    taken.back() = ::dup(0);
    vxtest::waitForFile(args[0]);
    auto cpuMs = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };
    auto before = cpuMs();
    std::this_thread::sleep_for(500ms);
    auto used = cpuMs() - before;
    for (int fd : taken)
        ::close(fd);
    // Spinning on the connection it cannot accept would burn the whole half second.
    return used < 150 ? 0 : 3;
}

TEST(Dde, ServerOutOfDescriptorsWaitsInsteadOfSpinning) {
    vxtest::TempRuntimeRoot root;
    auto flag = (root.path() / "go").string();
    vxtest::ChildProcess child("dde_server_without_descriptors", {flag});
    ASSERT_TRUE(vxtest::waitForFile(flag + ".ready"));
    RawPeer waiting; // queued: the server has no descriptor to take it
    ASSERT_TRUE(waiting.connected());
    std::ofstream(flag) << "1";
    EXPECT_EQ(child.wait(), 0);
}

VX_TEST_CHILD(dde_server_child) {
    // Serves until the file named by args[0] appears.
    std::atomic<int> execs{0};
    Server::Handlers h;
    h.execute = [&](std::string_view d) { return d == args[1]; };
    auto s = Server::start("AutoCAD LT.DDE", "SYSTEM", h);
    if (!s)
        return 2;
    std::ofstream(args[0] + ".ready") << "1";
    return vxtest::waitForFile(args[0]) ? 0 : 3;
}

TEST(Dde, ClientChoosesTheServerOfAProcess) {
    vxtest::TempRuntimeRoot root;
    auto flag = (root.path() / "stop").string();
    vxtest::ChildProcess a("dde_server_child", {flag + "a", "for a"});
    vxtest::ChildProcess b("dde_server_child", {flag + "b", "for b"});
    ASSERT_TRUE(vxtest::waitForFile(flag + "a.ready") && vxtest::waitForFile(flag + "b.ready"));
    auto pids = Conversation::servers("AutoCAD LT.DDE", "SYSTEM");
    ASSERT_EQ(pids.size(), 2u);
    auto all = Conversation::connectAll("AutoCAD LT.DDE", "SYSTEM");
    ASSERT_EQ(all.size(), 2u);
    for (auto& c : all) {
        std::string mine = c->serverPid() == a.pid() ? "for a" : "for b";
        EXPECT_EQ(c->execute(mine, vxtest::hangLimit), ExecResult::accepted);
    }
    auto cb = Conversation::connect("AutoCAD LT.DDE", "SYSTEM", b.pid());
    ASSERT_TRUE(cb);
    std::atomic<bool> dropped{false};
    cb->onDisconnect([&] { dropped = true; });
    std::ofstream(flag + "b") << "1";
    EXPECT_EQ(b.wait(), 0);
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (!dropped && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Conversation::servers("AutoCAD LT.DDE", "SYSTEM"), std::vector<pid_t>{a.pid()});
    std::ofstream(flag + "a") << "1";
    EXPECT_EQ(a.wait(), 0);
}

} // namespace
