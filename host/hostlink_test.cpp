#include "host/hostlink.h"

#include "platform/named/named.h"
#include "platform/shm/shared_memory.h"
#include "tests/support/child.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_root.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A hook in a thread of the test: serves the link's named objects with its own
// view of the page. `answer` gives (result, payload) for a request.
class FakeHook {
  public:
    struct Answer {
        std::uint32_t result = hostLinkWire::resultOk;
        std::string payload;
        bool silent = false;     // never answers
        bool acceptOnly = false; // a prompt accepted, the user never answers
    };
    std::function<Answer(std::uint32_t opcode, const std::string& payload)> answer;
    std::atomic<int> served{0};
    std::atomic<int> answered{0}; // replies written
    // Runs before a reply is written (waits for what the test wants to happen first).
    std::function<void()> beforeReply;

    explicit FakeHook(std::uint32_t key) {
        request_ = plat::NamedEvent::open(hostLinkWire::requestEventName(key));
        reply_ = plat::NamedEvent::open(hostLinkWire::replyEventName(key));
        done_ = plat::NamedEvent::open(hostLinkWire::doneEventName(key));
        page_ = plat::SharedMemory::open(hostLinkWire::mappingName(key), hostLinkWire::pageSize);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeHook() {
        stop_ = true;
        thread_.join();
    }
    bool ok() const { return request_ && reply_ && done_ && page_; }

  private:
    void run() {
        while (!stop_) {
            if (plat::waitForSingleObject(*request_, 20) != plat::WAIT_OBJECT_0)
                continue;
            request_->reset();
            auto* page = static_cast<unsigned char*>(page_->data());
            std::uint64_t len;
            std::uint32_t opcode, seq;
            std::memcpy(&len, page, 8);
            std::memcpy(&opcode, page + 8, 4);
            std::memcpy(&seq, page + 12, 4);
            std::string payload(reinterpret_cast<char*>(page + 16), size_t(len - 8));
            Answer a = answer(opcode, payload);
            ++served;
            if (a.silent)
                continue;
            if (beforeReply)
                beforeReply();
            if (opcode == hostLinkWire::opGetString || opcode == hostLinkWire::opGetPoint)
                reply_->set(); // accepted, asking the user
            if (a.acceptOnly)
                continue;
            hostLinkWire::writeReply(page, opcode, seq, a.result, a.payload);
            ++answered;
            (opcode == hostLinkWire::opGetString || opcode == hostLinkWire::opGetPoint ? done_ : reply_)
                ->set();
        }
    }
    std::unique_ptr<plat::NamedEvent> request_, reply_, done_;
    std::unique_ptr<plat::SharedMemory> page_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string u32(std::uint32_t v) {
    return std::string(reinterpret_cast<char*>(&v), 4);
}

class HostLinkTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    void SetUp() override {
        hostLink::init();
        ASSERT_TRUE(hostLink::open(4242, 4242));
        hook = std::make_unique<FakeHook>(4242);
        ASSERT_TRUE(hook->ok());
    }
    void TearDown() override {
        hook.reset();
        hostLink::close();
    }
    std::unique_ptr<FakeHook> hook;
};

TEST_F(HostLinkTest, RequestsGetTheirAnswers) {
    std::vector<std::pair<std::uint32_t, std::string>> seen;
    hook->answer = [&](std::uint32_t op, const std::string& p) -> FakeHook::Answer {
        seen.emplace_back(op, p);
        switch (op) {
        case hostLinkWire::opQueryBusy:
            return {hostLinkWire::resultOk, u32(1)};
        case hostLinkWire::opGetVar:
            if (p == std::string("CLAYER\0", 7))
                return {hostLinkWire::resultOk, std::string("Stena\0", 6)};
            return {5001, ""};
        case hostLinkWire::opGetString:
            return {hostLinkWire::resultOk, std::string("Ano\0", 4)};
        case hostLinkWire::opGetPoint:
            return {hostLinkWire::resultOk, std::string("1.5,2,3\0", 8)};
        case hostLinkWire::opTextStyles:
            return {hostLinkWire::resultOk, std::string("Standard\ntxt\n\nNadpis\narial.ttf\n\nx\0", 34)};
        default:
            return {hostLinkWire::resultOk, ""};
        }
    };
    int flag = -1;
    ASSERT_TRUE(hostLink::queryBusy(flag));
    EXPECT_EQ(flag, 1);
    char buf[4096] = "untouched";
    ASSERT_TRUE(hostLink::getVar("CLAYER", buf));
    EXPECT_STREQ(buf, "Stena");
    std::strcpy(buf, "untouched");
    EXPECT_FALSE(hostLink::getVar("NOSUCHVAR", buf)); // result other than 5100
    EXPECT_STREQ(buf, "untouched");
    EXPECT_TRUE(hostLink::runCommand("$M=$(GETENV,MS_CMD)^Z"));
    int result = 0;
    char answer[3];
    ASSERT_TRUE(hostLink::getString("Jméno:", answer, sizeof answer, result));
    EXPECT_EQ(result, 5100);
    EXPECT_STREQ(answer, "An"); // cut to the buffer
    double p[3] = {};
    ASSERT_TRUE(hostLink::getPoint(nullptr, "\nBod:", p, result));
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[2], 3);
    char **names = nullptr, **fonts = nullptr, **big = nullptr;
    EXPECT_EQ(requestTextStyles(names, fonts, big), 2); // 7 lines: 2 styles
    EXPECT_STREQ(names[1], "Nadpis");
    EXPECT_STREQ(fonts[1], "arial.ttf");
    EXPECT_STREQ(big[0], "");
    EXPECT_EQ(names[2], nullptr);
    FreeStringList(names);
    FreeStringList(fonts);
    FreeStringList(big);
    int code = 0;
    EXPECT_TRUE(requestLayerKeysFile("/tmp/x.DXF", code));
    EXPECT_EQ(code, 5100);

    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].second, "");                             // opcode 1: no payload
    EXPECT_EQ(seen[5].second, std::string("\nBod:\0\0\0", 8)); // three NULs after the prompt
    EXPECT_EQ(seen[7].first, std::uint32_t(hostLinkWire::opLayerKeysFile));
}

TEST_F(HostLinkTest, WrongReplyShapesAreRefused) {
    hook->answer = [](std::uint32_t op, const std::string&) -> FakeHook::Answer {
        if (op == hostLinkWire::opQueryBusy)
            return {hostLinkWire::resultOk, u32(1) + u32(0)}; // length 20: not a kind-1 reply
        return {5001, ""};
    };
    int flag = -1;
    EXPECT_FALSE(hostLink::queryBusy(flag));
    EXPECT_EQ(flag, -1);
    EXPECT_FALSE(hostLink::runCommand("x"));
    int result = 0;
    char buf[16] = "keep";
    EXPECT_TRUE(hostLink::getString("?", buf, sizeof buf, result)); // answered, with another code
    EXPECT_EQ(result, 5001);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(HostLinkTest, TimeOutAndALateReplyIsNotTakenForTheNext) {
    // The hook answers "FIRST" only after the request gave up on it.
    std::atomic<bool> firstEnded{false};
    hook->beforeReply = [&] {
        auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
        while (hook->answered == 0 && !firstEnded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    };
    std::atomic<int> n{0};
    hook->answer = [&](std::uint32_t, const std::string& p) -> FakeHook::Answer {
        if (n++ == 0)
            return {hostLinkWire::resultOk, std::string("late\0", 5)};
        return {hostLinkWire::resultOk, p};
    };
    char buf[4096] = "";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(hostLink::getVar("FIRST", buf));
    // It waited out its time-out (how closely is bench/wait_bench's measure).
    EXPECT_GE(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(hostLink::replyTimeoutMs - 50));
    firstEnded = true;
    // The hook answers "FIRST" while this request waits; its sequence gives it away.
    // (The late reply overwrites this request in the page, so it fails rather than misleads.)
    bool second = hostLink::getVar("SECOND", buf);
    if (second)
        EXPECT_STREQ(buf, "SECOND");
    else
        EXPECT_STRNE(buf, "late");
    // Once the hook is through both, the next request gets its own answer,
    // however long the hook takes on a loaded machine.
    auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (hook->answered < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    const unsigned timeout = hostLink::replyTimeoutMs;
    hostLink::replyTimeoutMs = vxtest::hangLimitMs;
    const bool third = hostLink::getVar("THIRD", buf);
    hostLink::replyTimeoutMs = timeout;
    ASSERT_TRUE(third);
    EXPECT_STREQ(buf, "THIRD");
}

TEST_F(HostLinkTest, NamedObjectsArePrivateToTheUser) {
    struct stat st;
    const std::string shm = plat::SharedMemory::systemName(hostLinkWire::mappingName(4242));
    ASSERT_EQ(::stat(shm.c_str(), &st), 0) << shm;
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(plat::named::objectDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(HostLinkTest, ClosingTheLinkEndsAPromptThatGetsNoAnswer) {
    // The link is closed once the hook has the prompt (accepted, no answer coming).
    std::promise<void> asked;
    std::atomic<bool> told{false};
    hook->answer = [&](std::uint32_t, const std::string&) -> FakeHook::Answer {
        if (!told.exchange(true))
            asked.set_value();
        FakeHook::Answer a;
        a.acceptOnly = true;
        return a;
    };
    std::thread closer([prompted = asked.get_future()] {
        prompted.wait_for(vxtest::hangLimit);
        hostLink::close();
    });
    int result = 0;
    char buf[16] = "";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(hostLink::getString("?", buf, sizeof buf, result)); // accepted, then the link closed
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    closer.join();
    EXPECT_FALSE(hostLink::isOpen());
}

TEST_F(HostLinkTest, ClosedLinkAndSilentHook) {
    hook->answer = [](std::uint32_t, const std::string&) -> FakeHook::Answer {
        return {hostLinkWire::resultOk, "", true};
    };
    int flag = 0;
    EXPECT_FALSE(hostLink::queryBusy(flag));
    int before = hook->served;
    hostLink::close();
    EXPECT_FALSE(hostLink::queryBusy(flag));
    EXPECT_FALSE(hostLink::isOpen());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hook->served, before); // nothing reached the hook
    EXPECT_FALSE(hostLink::open(0, 0));
}

} // namespace

// What another local user can do with the name of the link's mapping: make it
// first (a system-wide name), or not reach it at all (a file of the private root).
TEST(HostLinkAndOtherUsers, AnotherLocalUserCannotTakeTheMappingName) {
    vxtest::OtherUser other;
    if (!other.made())
        GTEST_SKIP() << other.skipReason();
    vxtest::TempRuntimeRoot root;
    hostLink::init();
    const std::string name = plat::SharedMemory::systemName(hostLinkWire::mappingName(4243));
    const bool systemWide = name.find('/', 1) == std::string::npos;
    int taken = other.runAs([&] {
        int fd = systemWide ? ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666)
                            : ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 ? 0 : 1;
    });
    EXPECT_EQ(taken, 1) << "the other user made " << name;
    ASSERT_TRUE(hostLink::open(4243, 4243));
    struct stat st {};
    ASSERT_EQ(::stat(systemWide ? ("/dev/shm" + name).c_str() : name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0077, 0u);
    hostLink::close();
    if (systemWide)
        ::shm_unlink(name.c_str());
}
