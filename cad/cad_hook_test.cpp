// The hook's side of the host link against a companion that gave up on a
// request and asked the next one while the hook was still answering.
#include "cad/cad_hook.h"

#include "cad/cad_journal.h"
#include "platform/text/endian.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kKey = 4711;
constexpr std::uint32_t kGetVar = 2;

std::string name(const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, kKey);
    return buf;
}

// The companion's end of the link: its named objects and the requests it writes.
struct CompanionEnd {
    std::unique_ptr<plat::NamedEvent> request =
        plat::NamedEvent::create(name("Local\\VX_IC_IN_EVENT_%u"), true, false);
    std::unique_ptr<plat::NamedEvent> reply =
        plat::NamedEvent::create(name("Local\\VX_IC_OUT_EVENT_%u"), true, false);
    std::unique_ptr<plat::NamedEvent> done =
        plat::NamedEvent::create(name("Local\\VX_IC_WAIT_EVENT_%u"), true, false);
    std::unique_ptr<plat::SharedMemory> page =
        plat::SharedMemory::create(name("Local\\VX_IC_MAPPING_%u"), 4096);

    unsigned char* bytes() { return static_cast<unsigned char*>(page->data()); }
    // A request as the companion writes it: length from offset 8, opcode, sequence, text and its NUL.
    void ask(std::uint32_t sequence, const std::string& text) {
        std::uint64_t length = 8 + text.size() + 1;
        std::memcpy(bytes(), &length, 8);
        plat::text::storeLe32(bytes() + 8, kGetVar);
        plat::text::storeLe32(bytes() + 12, sequence);
        std::memcpy(bytes() + 16, text.c_str(), text.size() + 1);
    }
    std::uint32_t replySequence() { return plat::text::loadLe32(bytes() + 12); }
    std::string replyText() { return reinterpret_cast<const char*>(bytes() + 20); }
};

// Answers every variable with "=" and its name; `whileAnswering` runs inside the answer.
struct Host : vxcad::HookHost {
    std::vector<std::string> asked;
    std::function<void()> whileAnswering;
    bool commandActive() override { return false; }
    bool getVar(const std::string& name, std::string& value) override {
        asked.push_back(name);
        if (whileAnswering)
            whileAnswering();
        value = "=" + name;
        return true;
    }
    bool runMacro(const std::string&) override { return true; }
    std::string textStyles() override { return {}; }
    std::uint32_t writeLayerKeys(const std::string&) override { return 0; }
    void promptAccepted(bool, const std::string&) override {}
};

// The hook answers FIRST late: the companion has given up on it and written
// SECOND into the page meanwhile. Its request event comes either before the
// late answer (the hook must leave SECOND whole and serve it next) or just
// after it (SECOND is gone; the page then holds the hook's own answer, which
// it must not serve as a request).
TEST(HookServer, ALateAnswerIsNeitherWrittenOverTheNextRequestNorServedAsOne) {
    struct Case {
        const char* what;
        bool signalledBeforeTheAnswer;
        std::vector<std::string> asked;
    } cases[] = {
        {"asked again before the late answer", true, {"FIRST", "SECOND"}},
        {"asked again just after it", false, {"FIRST"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::TempRuntimeRoot root;
        CompanionEnd companion;
        ASSERT_TRUE(companion.request && companion.reply && companion.done && companion.page);
        vxcad::Journal journal(root.path() / "journal.txt");
        Host host;
        vxcad::HookServer server(host, journal);
        ASSERT_TRUE(server.link(kKey));

        companion.ask(1, "FIRST");
        companion.request->set();
        host.whileAnswering = [&] {
            // The companion's time-out ran out on FIRST: it asks the next.
            companion.reply->reset();
            companion.ask(2, "SECOND");
            if (c.signalledBeforeTheAnswer)
                companion.request->set();
        };
        server.serve();
        host.whileAnswering = nullptr;
        if (!c.signalledBeforeTheAnswer)
            companion.request->set();
        // The CAD serves whatever its request event says is there.
        ASSERT_TRUE(companion.request->isSet());
        server.serve();
        EXPECT_EQ(host.asked, c.asked);
        if (c.signalledBeforeTheAnswer) {
            EXPECT_TRUE(companion.reply->isSet());
            EXPECT_EQ(companion.replySequence(), 2u);
            EXPECT_EQ(companion.replyText(), "=SECOND");
        }
    }
}

} // namespace
