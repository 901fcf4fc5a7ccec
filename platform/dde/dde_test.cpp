#include "platform/dde/dde.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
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
        return cv.wait_for(l, 2s, [&] { return events.size() >= n; });
    }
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
    EXPECT_EQ(c->execute("_line\n", 1s), ExecResult::accepted);
    EXPECT_EQ(c->execute(piece, 1s), ExecResult::accepted);
    EXPECT_EQ(c->execute(std::string_view("\0", 1), 1s), ExecResult::accepted);
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_EQ(rec.got[0], "_line\n");
    EXPECT_EQ(rec.got[1], piece); // bytes as sent, the NUL included
    EXPECT_EQ(rec.got[2], std::string(1, '\0'));

    Recorder refusing;
    auto other = Server::start("Other", "SYSTEM", refusing.handlers(false));
    auto c2 = Conversation::connect("Other", "SYSTEM");
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->execute("x", 1s), ExecResult::refused);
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
        ASSERT_TRUE(cv.wait_for(l, 2s, [&] { return calls == 1; }));
    }
    EXPECT_FALSE(c->isConnected());
    EXPECT_EQ(c->execute("x", 1s), ExecResult::disconnected);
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
    Server::Handlers h;
    h.execute = [&](std::string_view d) {
        if (n++ == 0)
            std::this_thread::sleep_for(300ms); // answers the first request late
        return d == "second";
    };
    auto server = Server::start("svc", "SYSTEM", h);
    auto c = Conversation::connect("svc", "SYSTEM");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->execute("first", 50ms), ExecResult::timedOut);
    // The late "accepted"-or-not answer of "first" (refused) arrives first and is skipped.
    EXPECT_EQ(c->execute("second", 2s), ExecResult::accepted);
    EXPECT_EQ(c->execute("third", 2s), ExecResult::refused);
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
    for (int i = 0; i < 1000 && !std::filesystem::exists(args[0]); ++i)
        std::this_thread::sleep_for(10ms);
    return 0;
}

TEST(Dde, ClientChoosesTheServerOfAProcess) {
    vxtest::TempRuntimeRoot root;
    auto flag = (root.path() / "stop").string();
    vxtest::ChildProcess a("dde_server_child", {flag + "a", "for a"});
    vxtest::ChildProcess b("dde_server_child", {flag + "b", "for b"});
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(flag + "a.ready") && std::filesystem::exists(flag + "b.ready"))
            break;
        std::this_thread::sleep_for(10ms);
    }
    auto pids = Conversation::servers("AutoCAD LT.DDE", "SYSTEM");
    ASSERT_EQ(pids.size(), 2u);
    auto all = Conversation::connectAll("AutoCAD LT.DDE", "SYSTEM");
    ASSERT_EQ(all.size(), 2u);
    for (auto& c : all) {
        std::string mine = c->serverPid() == a.pid() ? "for a" : "for b";
        EXPECT_EQ(c->execute(mine, 2s), ExecResult::accepted);
    }
    auto cb = Conversation::connect("AutoCAD LT.DDE", "SYSTEM", b.pid());
    ASSERT_TRUE(cb);
    std::atomic<bool> dropped{false};
    cb->onDisconnect([&] { dropped = true; });
    std::ofstream(flag + "b") << "1";
    EXPECT_EQ(b.wait(5s), 0);
    for (int i = 0; i < 200 && !dropped; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Conversation::servers("AutoCAD LT.DDE", "SYSTEM"), std::vector<pid_t>{a.pid()});
    std::ofstream(flag + "a") << "1";
    EXPECT_EQ(a.wait(5s), 0);
}

} // namespace
