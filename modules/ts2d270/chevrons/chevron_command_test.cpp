// The chevron command against the fake host: the LINEs of one pass in one
// committed exchange, boundaries from picked objects and from a point chain,
// the band refused without width, cancel, repeat, and the module's
// tolerances back as they were on every way out.

#include "modules/ts2d270/chevrons/chevron_command.h"
#include "modules/ts2d270/chevrons/chevron_geometry.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "Library16/entities/entbuilder.h"
#include "platform/fs/files.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace ts2d270 {
namespace {

using namespace plat;
using fake_host::Pick;

struct Line {
    double x1, y1, x2, y2;
    std::string layer;
};

// The LINEs of a session, each with its lower end first, sorted by x.
std::vector<Line> linesOf(const fake_host::Session& s) {
    std::vector<Line> out;
    for (const resbuf_16* l : s.lists) {
        const resbuf_16* a = findGroup(l, 10);
        const resbuf_16* b = findGroup(l, 11);
        const resbuf_16* layer = findGroup(l, 8);
        if (!a || !b)
            continue;
        Line line{a->value.point[0], a->value.point[1], b->value.point[0], b->value.point[1],
                  layer ? layer->value.text : ""};
        if (line.y1 > line.y2)
            std::swap(line.x1, line.x2), std::swap(line.y1, line.y2);
        out.push_back(line);
    }
    std::sort(out.begin(), out.end(), [](const Line& p, const Line& q) { return p.x1 < q.x1; });
    return out;
}

class ChevronCommand : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";
    double point = 0, vector = 0;

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        point = geTol().equalPoint(), vector = geTol().equalVector();
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        // The tolerances are back whichever way the command ended.
        EXPECT_EQ(geTol().equalPoint(), point);
        EXPECT_EQ(geTol().equalVector(), vector);
    }
    int run(const std::string& dialogs) {
        std::ofstream(script) << text::cp1250ToUtf8(dialogs);
        AFX_MANAGE_STATE(&moduleState());
        return ChevronPlacingRun();
    }
    // A band 10 m wide along X, the chevrons 5 m up from it.
    static void bandPicks() {
        fake_host::picks = {Pick{{0, 0, 0}}, Pick{{0, 5000, 0}}, Pick{{0, 300, 0}}, Pick{{10000, 700, 0}}};
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : readMessageBoxRecords())
            out.push_back(text::utf8ToCp1250(r.text));
        return out;
    }
};

TEST_F(ChevronCommand, CountModeDrawsBetweenTheBordersInOneExchange) {
    bandPicks();
    EXPECT_EQ(run("dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"3\"\nfocus 1011\nok\n"), 1);
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    EXPECT_TRUE(fake_host::sessions[0].committed);
    auto lines = linesOf(fake_host::sessions[0]);
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].x1, 2500.0 * double(i + 1), 1e-6);
        EXPECT_NEAR(lines[i].x2, lines[i].x1, 1e-6);
        EXPECT_NEAR(lines[i].y1, 0, 1e-6);
        EXPECT_NEAR(lines[i].y2, 5000, 1e-6);
        EXPECT_EQ(lines[i].layer, "SIPKY");
    }
    // The rubber bands: from the first point to the second, from the third to the fourth.
    ASSERT_EQ(fake_host::bases.size(), 4u);
    EXPECT_EQ(fake_host::bases[0], nullptr);
    EXPECT_NE(fake_host::bases[1], nullptr);
    EXPECT_EQ(fake_host::bases[2], nullptr);
    EXPECT_NE(fake_host::bases[3], nullptr);
}

TEST_F(ChevronCommand, OnTheEdgesTheCountStays) {
    bandPicks();
    EXPECT_EQ(
        run("dialog 148\nset 1019 \"SIPKY\"\ncheck 215 1\nfocus 1009\nset 1009 \"3\"\nfocus 1011\nok\n"), 1);
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    auto lines = linesOf(fake_host::sessions[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].x1, 0, 1e-6);
    EXPECT_NEAR(lines[1].x1, 5000, 1e-6);
    EXPECT_NEAR(lines[2].x1, 10000, 1e-6);
}

// Picked objects and a point chain bound the chevrons; an object that is no curve is told.
TEST_F(ChevronCommand, BoundariesFromObjectsAndFromAPointChain) {
    entBuilder2D builder;
    fake_host::input.push_back(
        fake_host::keep(builder.line(GcGeLineSeg2d({-100, 1000}, {10100, 2000}), GcGeMatrix2d(), nullptr)));
    fake_host::input.push_back(fake_host::keep(builder.point({5, 5}, GcGeMatrix2d(), nullptr)));
    bandPicks();
    // The chain after the dialog's second button: a level line at 4000, ended by Enter.
    fake_host::picks.push_back(Pick{{-100, 4000, 0}});
    fake_host::picks.push_back(Pick{{10100, 4000, 0}});
    fake_host::picks.push_back(Pick{{0, 0, 0}, 5000});
    EXPECT_EQ(run("dialog 148\nset 1019 \"SIPKY\"\ncheck 215 1\nfocus 1009\nset 1009 \"3\"\nfocus 1011\n"
                  "click 207\ndialog 148\nclick 208\ndialog 148\nok\n"),
              1);
    EXPECT_EQ(fake_host::selections, (std::vector<std::string>{"2 0", "0 3"}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{moduleText(19)});
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    auto lines = linesOf(fake_host::sessions[0]);
    ASSERT_EQ(lines.size(), 3u);
    // From the slanted picked line to the chain.
    for (const Line& l : lines) {
        EXPECT_NEAR(l.y1, 1000 + (l.x1 + 100) / 10200 * 1000, 1e-6);
        EXPECT_NEAR(l.y2, 4000, 1e-6);
    }
}

// The boundary objects' pick answered with Esc (the host's failed pause) or
// an Enter without a pick (its export came empty): nothing picked, the
// dialog comes back and its OK draws; a pick whose export did not come is
// told and draws nothing.
TEST_F(ChevronCommand, NothingPickedAsBoundaryGoesOn) {
    using Answer = fake_host::selection::Answer;
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        int result;
        std::size_t sessions;
        std::vector<std::string> boxes;
    };
    char unloaded[1024];
    std::snprintf(unloaded, sizeof unloaded, moduleText(149).c_str(), "DXFIN.DXF");
    const Case cases[] = {
        {"Esc", {{resultError}}, 1, 1, {}},
        {"Enter", {{}, {resultFailed, Answer::cameEmpty}}, 1, 1, {}},
        {"not come", {{}, {resultFailed, Answer::dropped}}, -1, 0, {unloaded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::clear();
        fake_host::selection::install();
        std::filesystem::remove(messageBoxLogPath());
        fake_host::selection::answers = c.answers;
        bandPicks();
        EXPECT_EQ(run("dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"3\"\nfocus 1011\nclick 207\n"
                      "dialog 148\nok\n"),
                  c.result);
        EXPECT_EQ(fake_host::sessions.size(), c.sessions);
        EXPECT_EQ(boxTexts(), c.boxes);
    }
}

TEST_F(ChevronCommand, ABandWithoutWidthOrDirectionIsRefused) {
    struct Case {
        const char* name;
        std::deque<Pick> picks;
    };
    const Case cases[] = {
        // C and D on one line along the chevrons: both move to the same point.
        {"no width", {Pick{{0, 0, 0}}, Pick{{0, 5000, 0}}, Pick{{100, 300, 0}}, Pick{{100, 900, 0}}}},
        {"no direction", {Pick{{0, 0, 0}}, Pick{{0, 0, 0}}, Pick{{0, 300, 0}}, Pick{{100, 900, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::clear();
        std::filesystem::remove(messageBoxLogPath());
        fake_host::picks = c.picks;
        EXPECT_EQ(run(""), 1);
        EXPECT_TRUE(fake_host::sessions.empty());
        EXPECT_EQ(boxTexts(), std::vector<std::string>{moduleText(27)});
    }
}

// A count no band can take (an int would overflow) is refused with the
// band's message before anything is written.
TEST_F(ChevronCommand, ACountBeyondWhatABandTakesIsRefused) {
    // A band 25 km long in millimetres at the least spacing: 2.5e9 positions, more than an int holds.
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{0, 5000, 0}}, Pick{{0, 300, 0}}, Pick{{25e6, 700, 0}}};
    EXPECT_EQ(
        run("dialog 148\nset 1019 \"SIPKY\"\nclick 1006\nfocus 1010\nset 1010 \"0,01\"\nfocus 1011\nok\n"),
        1);
    EXPECT_TRUE(fake_host::sessions.empty());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{moduleText(27)});
}

// The limit the message names is the count the user gives: the positions
// left out at the band's edges do not count against it.
TEST_F(ChevronCommand, TheCountLimitIsTheOneTheMessageNames) {
    ASSERT_NE(moduleText(27).find("100 000"), std::string::npos);
    struct Case {
        const char* count;
        bool drawn;
    };
    for (const Case c : {Case{"100000", true}, Case{"100001", false}}) {
        SCOPED_TRACE(c.count);
        fake_host::clear();
        std::filesystem::remove(messageBoxLogPath());
        bandPicks();
        EXPECT_EQ(run(std::string("dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"") + c.count +
                      "\"\nfocus 1011\nok\n"),
                  1);
        if (c.drawn) {
            ASSERT_EQ(fake_host::sessions.size(), 1u);
            EXPECT_EQ(linesOf(fake_host::sessions[0]).size(), 100000u);
            EXPECT_TRUE(boxTexts().empty());
        } else {
            EXPECT_TRUE(fake_host::sessions.empty());
            EXPECT_EQ(boxTexts(), std::vector<std::string>{moduleText(27)});
        }
    }
}

TEST_F(ChevronCommand, CancelRepeatAndMissingPicks) {
    bandPicks();
    EXPECT_EQ(run("dialog 148\nset 1019 \"SIPKY\"\ncancel\n"), 0);
    EXPECT_TRUE(fake_host::sessions.empty());
    // Repeat: a second pass with fresh picks; the third pass's pick is cancelled.
    bandPicks();
    fake_host::picks.insert(fake_host::picks.end(),
                            {Pick{{0, 0, 0}}, Pick{{0, 1000, 0}}, Pick{{0, 0, 0}}, Pick{{4000, 0, 0}}});
    EXPECT_EQ(run("dialog 148\nset 1019 \"SIPKY\"\ncheck 1008 1\nok\ndialog 148\nok\n"), 1);
    ASSERT_EQ(fake_host::sessions.size(), 2u);
    EXPECT_EQ(fake_host::prompts.size(), 4u + 4u + 4u + 1u);
    // A pick cancelled ends the command without a dialog.
    fake_host::clear();
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{0, 1000, 0}, resultCancel}};
    EXPECT_EQ(run(""), 1);
    EXPECT_TRUE(fake_host::sessions.empty());
}

} // namespace
} // namespace ts2d270
