/*
 * Checks the cutting of command texts and runs both clients against a DDE server living in the
 * test process itself. Each client test makes its runtime root first, then the server, then the
 * client, and compares what the server's handlers recorded with what was sent.
 */
#include "host/ddeclient.h"

#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

TEST(DdePieces, SplitAt511Bytes) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    } cases[] = {
        {0, {0}},           {510, {510}},          {511, {511, 0}},
        {1021, {511, 510}}, {1022, {511, 511, 0}}, {1500, {511, 511, 478}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        // A running alphabet makes misplaced pieces visible: 511 % 26 is 17, so the second piece
        // starts with 'r', not 'a'.
        for (size_t i = 0; i < c.length; ++i)
            text[i] = char('a' + i % 26);
        auto pieces = SplitCommandPieces(text);
        std::vector<size_t> sizes;
        std::string joined;
        for (auto& p : pieces) {
            sizes.push_back(p.size());
            joined += p;
        }
        // The sizes check where the cuts fall, the joined text that no character is lost or
        // doubled at them.
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(joined, text);
    }
}

// A server that accepts every execute and records its raw bytes. The handlers capture this, so the
// object has to stay where it was built.
struct CadServer {
    std::mutex m;
    std::vector<std::string> got;
    unsigned connections = 0;
    // Declared last and so destroyed first, while the mutex and the records its handlers use still
    // exist.
    std::unique_ptr<plat::dde::Server> server;
    CadServer() {
        plat::dde::Server::Handlers h;
        h.execute = [this](std::string_view d) {
            std::lock_guard l(m);
            got.emplace_back(d);
            return true;
        };
        h.connected = [this](unsigned) {
            std::lock_guard l(m);
            ++connections;
        };
        server = plat::dde::Server::start("AutoCAD LT.DDE", "SYSTEM", h);
    }
};

TEST(DdeCommandClient, SendsPiecesAsNulTerminatedStrings) {
    vxtest::TempRuntimeRoot root;
    CadServer cad;
    ASSERT_TRUE(cad.server);
    ddeCommandClient c;
    EXPECT_EQ(c.initialize(), 0);
    // The service and topic match, so only the process number can make this fail.
    EXPECT_EQ(c.connect("AutoCAD LT.DDE", getpid() + 1), 0); // not the CAD we started
    ASSERT_EQ(c.connect("AutoCAD LT.DDE", getpid()), 1);
    std::string longText(511, 'x');
    EXPECT_TRUE(c.send(longText));
    EXPECT_TRUE(c.send("_line\n"));
    // Two from the 511 characters, a full piece and an empty one, and one from the short command.
    ASSERT_EQ(cad.got.size(), 3u);
    EXPECT_EQ(cad.got[0], longText + '\0');
    // Built by count, since a string made from the literal would stop at the NUL and be empty.
    EXPECT_EQ(cad.got[1], std::string(1, '\0'));
    EXPECT_EQ(cad.got[2], std::string("_line\n") + '\0');
    EXPECT_EQ(c.pieceCount(), 3u);
}

TEST(DdeCommandClient, DdeHackReconnectsWhenThePieceCountExceedsIt) {
    vxtest::TempRuntimeRoot root;
    CadServer cad;
    ddeCommandClient::ddeHack = 3;
    ddeCommandClient c;
    c.initialize();
    ASSERT_EQ(c.connect("AutoCAD LT.DDE", getpid()), 1);
    // The sends find 0, 1, 2 and 3 pieces counted, and the test is for more than 3.
    for (int i = 0; i < 4; ++i)
        c.send("x");
    EXPECT_EQ(cad.connections, 1u); // the fourth send found 3 pieces: not above the setting
    c.send("x");                    // the fifth finds 4
    // The reconnect set the count to 0 before this piece was sent.
    EXPECT_EQ(c.pieceCount(), 1u);
    // The setting is static and would otherwise carry over into later tests.
    ddeCommandClient::ddeHack = 0;
    std::lock_guard l(cad.m);
    EXPECT_EQ(cad.connections, 2u);
    EXPECT_EQ(cad.got.size(), 5u);
}

TEST(DdeCommandClient, FailureIsReported) {
    vxtest::TempRuntimeRoot root;
    auto cad = std::make_unique<CadServer>();
    ddeClient second;
    // The second instance's client uses the topic "System" (same topic without regard to case).
    ASSERT_TRUE(second.connect("AutoCAD LT.DDE"));
    EXPECT_TRUE(second.execute("[open(\"a.dwg\")]"));
    ddeCommandClient c;
    c.initialize();
    ASSERT_EQ(c.connect("AutoCAD LT.DDE", getpid()), 1);
    // Ends the server while both clients still hold their conversations, so the next calls meet a
    // lost partner rather than a missing connect.
    cad.reset();
    EXPECT_FALSE(c.send("_line\n"));
    EXPECT_FALSE(second.execute("[open(\"a.dwg\")]"));
    EXPECT_FALSE(second.connect("AutoCAD LT.DDE"));
}

} // namespace
