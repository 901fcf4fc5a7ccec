// The folder probe's line command against the shared fake host: what a
// module's unit test of a drawing command looks like. The host answers
// through its table (found by the module kit) and records each list the
// command hands over, by exchange and output session.

#include "tests/modules/folder_probe/lines/probe_line.h"

#include "common/module_host.h"
#include "common/resbuf.h"
#include "tests/support/fake_host_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace fake_host = vxtest::fake_host;

std::array<double, 3> pointOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g ? std::array<double, 3>{g->value.point[0], g->value.point[1], g->value.point[2]}
             : std::array<double, 3>{};
}

TEST(FolderProbeLine, DrawsOneLineThroughTheTextExchange) {
    fake_host::Installed host;
    ASSERT_TRUE(folderprobe::drawProbeLine(vxmodule::hostTable()));

    // One session of the text exchange, committed, holding the line.
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    const fake_host::Session& session = fake_host::sessions[0];
    EXPECT_EQ(session.exchange, fake_host::textExchange);
    EXPECT_TRUE(session.committed);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
    ASSERT_EQ(session.lists.size(), 1u);
    const resbuf_16* line = session.lists[0];
    EXPECT_EQ(fake_host::codesOf(line), (std::vector<int>{0, 8, 10, 11}));
    EXPECT_STREQ(findGroup(line, 0)->value.text, "LINE");
    EXPECT_STREQ(findGroup(line, 8)->value.text, "SONDA");
    EXPECT_EQ(pointOf(line, 10), (std::array<double, 3>{1000, 1000, 0}));
    EXPECT_EQ(pointOf(line, 11), (std::array<double, 3>{4000, 2500, 0}));
}

// The host refusing every list, or every entity of one kind: a refused line
// is handed over once, taken by no session, and the exchange ends giving the
// picked objects back; a line of a kind the host takes is committed.
TEST(FolderProbeLine, ARefusedLineIsNotCommitted) {
    struct Case {
        const char* what;
        const char* refusedKind; // null: the host refuses every list
        bool taken;
    } cases[] = {
        {"every list refused", nullptr, false},
        {"every LINE refused", "LINE", false},
        {"the kind in other case", "line", false},
        {"only TEXT refused", "TEXT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_host::Installed host;
        if (c.refusedKind)
            fake_host::refuseKind(c.refusedKind);
        else
            fake_host::makeAnswer = resultRejected;
        EXPECT_EQ(folderprobe::drawProbeLine(vxmodule::hostTable()), c.taken);

        EXPECT_EQ(fake_host::made.size(), 1u);
        ASSERT_EQ(fake_host::sessions.size(), 1u);
        EXPECT_EQ(fake_host::sessions[0].lists.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(fake_host::sessions[0].committed, c.taken);
        EXPECT_EQ(fake_host::eofs, std::vector<int>{c.taken ? 1 : -1});
    }
}

TEST(FolderProbeLine, AHostWithoutTheTextExchangeIsNotWritten) {
    fake_host::Installed host;
    fake_host::table.slots[export2d::slotAltEntMakeTxt] = nullptr;
    EXPECT_FALSE(folderprobe::drawProbeLine(vxmodule::hostTable()));
    EXPECT_EQ(fake_host::headers, 0);
    EXPECT_TRUE(fake_host::made.empty());
}

} // namespace
