#include "host/acltcmd.h"

#include "common/resbuf.h"
#include "host/menuwork_cad_testing.h"
#include "platform/msgbox/msgbox.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace mwtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string cancel = "\x03\x03";

TEST(AcltReal, SixteenSignificantDigitsAsTheCommandLineGetsThem) {
    struct Row {
        double value;
        const char* text;
    } rows[] = {
        {2.0, "2."},
        {0.0, "0."},
        {-2.5, "-2.5"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {100.0, "100."},
        {123.456, "123.456"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},                 // the double lies below ...6667
        {1234567890123456.0, "1234567890123456."},       // 16 digits before the point: still fixed
        {12345678901234567.0, "1.234567890123457e+016"}, // 17: exponent form
        {1e17, "1.e+017"},
        {0.05, "5.e-002"}, // below 0.1
        {-0.0123, "-1.23e-002"},
        {1e-300, "1.e-300"},
        {9999999999999999.5, "1.e+016"}, // rounding carries into a 17th digit
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatAcltReal(r.value), r.text) << r.value;
}

class AcltCommandTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(initMenuWork(1));
    }
    std::string lastSent() {
        auto s = cad.sent();
        return s.empty() ? std::string() : s.back();
    }
};

TEST_F(AcltCommandTest, ValueItemsBuildTheText) {
    const double p2[2] = {1.5, -2};
    const double p3[3] = {0, 0, 1e20};
    struct Row {
        std::function<int()> call;
        std::string text;
    } rows[] = {
        {[] { return acltCommand(typeString, "LINE", acltNoWait); }, "LINE\n"},
        {[] { return acltCommand(typeReal, 2.0, typeAngle, 0.5, acltNoWait); }, "2.\n0.5\n"},
        {[&] { return acltCommand(typePoint2d, p2, typePoint3d, p3, acltNoWait); },
         "1.5,-2.\n0.,0.,1.e+020\n"},
        {[] { return acltCommand(typeShort, 70000, typeLong, -7, acltNoWait); }, "4464\n-7\n"}, // short wraps
        {[] { return acltCommand(typeString | acltNeverNewline, "_erase\n_p\n\n", acltNoWait); },
         "_erase\n_p\n\n"},
        {[] { return acltCommand(typeString | acltAlwaysNewline, "a\\", typeString, "", acltNoWait); },
         "a\\\n\n"}, // forced newline after a backslash goes the paused way
        // A string ending in a backslash is a pause: no newline, and the text runs as a paused macro.
        {[] { return acltCommand(typeString, "_-INSERT", typeString, "blok\\", acltNoWait); },
         "_-INSERT\nblok\\"},
    };
    for (auto& r : rows) {
        EXPECT_EQ(r.call(), resultOk) << r.text;
        EXPECT_EQ(lastSent(), r.text);
        EXPECT_EQ(env("MS_MNBS"), "0");
    }
}

TEST_F(AcltCommandTest, RefusedTypesSendNothing) {
    for (int type : {5006, 5007, 5008, 1234}) {
        EXPECT_EQ(acltCommand(typeString, "LINE", type, 1, acltEnd), resultRejected) << type;
    }
    EXPECT_TRUE(cad.sent().empty());
}

TEST_F(AcltCommandTest, TerminatorsTailsAndCancelCharacters) {
    struct Row {
        const char* text;
        int terminator;
        std::string sent;
        bool paused;
    } rows[] = {
        {"ZOOM ", acltEnd, std::string("ZOOM\n") + acltTail + cancel, false},
        {"LINE", acltNoCancel, std::string("LINE\n") + acltTail, false},
        {"LINE", acltWaitForever, std::string("LINE\n") + acltTail + cancel, false},
        {"LINE", acltPausedNoCancel, std::string("LINE\n") + acltPausedTail, true},
        {"_-INSERT\nblok\\", acltEnd, std::string("_-INSERT\nblok\\") + acltPausedTail + cancel, true},
    };
    for (const Row& r : rows) {
        size_t macros = cad.macros.size();
        EXPECT_EQ(acltCommandString(r.text, r.terminator), resultOk) << r.text;
        EXPECT_EQ(lastSent(), r.sent) << r.text;
        EXPECT_EQ(cad.macros.size(), macros + (r.paused ? 1 : 0));
        if (r.paused) {
            EXPECT_EQ(cad.macros.back(), acltValueMacro);
        }
        EXPECT_EQ(env("MS_MNBS"), "0");
    }
    size_t n = cad.sent().size();
    EXPECT_EQ(acltCommandString("", acltEnd), resultOk);
    EXPECT_EQ(cad.sent().size(), n);
}

TEST_F(AcltCommandTest, PausedMacroResultsFollowTheCancelTest) {
    struct Row {
        const char* exitValue;
        int result;
    } rows[] = {
        {"1", resultOk}, {"3", resultError}, {"7", resultError}, {"13", resultError}, {"0", resultOk}};
    for (const Row& r : rows) {
        cad.exitValue = r.exitValue;
        EXPECT_EQ(acltCommand(typeString, "_-INSERT", typeString, "\\", acltEnd), r.result) << r.exitValue;
        EXPECT_EQ(env("MS_CMD1"), "_-INSERT\n");
    }
}

TEST_F(AcltCommandTest, PausedMacroThatNeverReportsBack) {
    cad.runTails = false; // e.g. Esc in the CAD drops the rest of the macro, its tail included
    EXPECT_EQ(acltCommand(typeString, "\\", acltEnd),
              resultCancel); // ran, then no word: cancelled while running
    cad.macroBusyAnswers = 0;
    menuWorkTimings.busySeen = 100;
    EXPECT_EQ(acltCommand(typeString, "\\", acltEnd), resultError); // never seen running, no word
    EXPECT_EQ(env("MS_MNBS"), "0");
}

// On a loaded machine the engine's threads may see the CAD late: the poller's
// first answer after the window for a macro to start, the watcher's view of
// the menu value after the CAD got through. Neither may turn a macro that
// ran into a failure.
TEST_F(AcltCommandTest, PausedMacroWaitingForItsUserWhileThePollerIsLateIsWaitedFor) {
    menuWorkTimings.busySeen = 100;
    // The poller's answers held back past the window: the CAD is asked once more.
    cad.macroBusyAnswers = 3;
    cad.pollerLate = true;
    EXPECT_EQ(acltCommand(typeString, "_-INSERT", typeString, "\\", acltEnd), resultOk);
    EXPECT_EQ(env("MS_MNBS"), "0");
}

TEST_F(AcltCommandTest, PausedMacroThroughBeforeTheWatcherSawItSucceeds) {
    menuWorkTimings.busySeen = 0;
    menuWorkTimings.menuIdleAfter = 0;
    // Through at once, its tail reached just as it is asked, no window left
    // for the watcher: the values themselves say it ran, and how.
    cad.macroBusyAnswers = 0;
    cad.tailsOnQuery = true;
    EXPECT_EQ(acltCommand(typeString, "_-INSERT", typeString, "\\", acltEnd), resultOk);
    cad.exitValue = "3";
    EXPECT_EQ(acltCommand(typeString, "_-INSERT", typeString, "\\", acltEnd), resultError); // cancelled
    EXPECT_EQ(env("MS_MNBS"), "0");
}

TEST_F(AcltCommandTest, PausedMacroTheHookRefusesFails) {
    cad.acceptMacro = false;
    EXPECT_EQ(acltCommand(typeString, "\\", acltEnd), resultFailed);
    EXPECT_EQ(env("MS_MNBS"), "0");
}

TEST_F(AcltCommandTest, UndeliveredTextFailsAtOnce) {
    cad.deliver = false;
    auto start = Clock::now();
    EXPECT_EQ(acltCommandString("LINE", acltEnd), resultFailed);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(env("MS_MNBS"), "0");
}

TEST_F(AcltCommandTest, IdleCadThatNeverClearsTheMenuValueTimesOutAfter61Cycles) {
    menuWorkTimings.menuIdleCycle = 4;
    menuWorkTimings.cadIdleCycle = 2;
    cad.runTails = false;
    auto start = Clock::now();
    EXPECT_EQ(acltCommandString("LINE", acltEnd), resultFailed);
    auto idleOnly = Clock::now() - start;
    EXPECT_GE(idleOnly, 61 * 4ms); // every counted cycle waited for the menu value first
    EXPECT_EQ(env("MS_MNBS"), "0");

    // A busy CAD starts the count again: the busy time comes on top.
    cad.busyPolls = 15; // 15 polls, 20 ms apart
    start = Clock::now();
    EXPECT_EQ(acltCommandString("LINE", acltEnd), resultFailed);
    EXPECT_GE(Clock::now() - start, 14 * 20ms + 61 * 4ms);
    EXPECT_EQ(cad.busyPolls, 0);
}

TEST_F(AcltCommandTest, CollectedTextsGoOutAroundTheNextSend) {
    EXPECT_EQ(SetCollectMode(-1), 0);
    EXPECT_EQ(acltCommand(typeString, "A", acltEnd), resultOk);
    SetCollectMode(1);
    EXPECT_EQ(acltCommand(typeString, "C", acltEnd), resultOk);
    EXPECT_EQ(SetCollectMode(0), 1);
    EXPECT_TRUE(cad.sent().empty());
    EXPECT_EQ(acltCommand(typeString, "B", acltNoWait), resultOk);
    EXPECT_EQ(lastSent(), "A\nB\nC\n");
    EXPECT_EQ(acltCommand(typeString, "D", acltNoWait), resultOk);
    EXPECT_EQ(lastSent(), "D\n"); // used once
}

TEST_F(AcltCommandTest, BuildPauseMacroSplitsAtThePauses) {
    std::string name, menu, value;
    EXPECT_EQ(BuildPauseMacro("_-INSERT\na\\b\\c", name, menu, value), 3);
    EXPECT_EQ(name, "Vornex\\Internal\\*LtEXEC02*");
    EXPECT_EQ(menu, "$M=$(GETENV,MS_CMD1)\\$(GETENV,MS_CMD2)\\$(GETENV,MS_CMD3)^Z");
    EXPECT_EQ(value, "$M=$(GETENV,MS_CMD)^Z");
    EXPECT_EQ(env("MS_CMD"), "_-INSERT\na\\b\\c");
    EXPECT_EQ(env("MS_CMD1"), "_-INSERT\na");
    EXPECT_EQ(env("MS_CMD2"), "b");
    EXPECT_EQ(env("MS_CMD3"), "c");

    EXPECT_EQ(BuildPauseMacro("\\", name, menu, value), 2);
    EXPECT_EQ(env("MS_CMD1"), "");
    EXPECT_EQ(menu, "$M=$(GETENV,MS_CMD1)\\$(GETENV,MS_CMD2)^Z");
}

TEST_F(AcltCommandTest, TooManyPausesAreRefusedNotSent) {
    std::string name, menu, value;
    EXPECT_EQ(BuildPauseMacro(std::string(98, '\\'), name, menu, value), 99);
    std::string tooMany(99, '\\');
    EXPECT_EQ(BuildPauseMacro(tooMany, name, menu, value), -1);
    EXPECT_NE(env("MS_CMD"), tooMany);
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "maximum number of 'waits' exceeded");

    size_t macros = cad.macros.size();
    EXPECT_EQ(acltCommandString(tooMany.c_str(), acltEnd), resultFailed);
    EXPECT_EQ(cad.macros.size(), macros);
    EXPECT_EQ(env("MS_MNBS"), "0");
}

TEST_F(AcltCommandTest, MenuStringsAndTheirOptions) {
    struct Row {
        std::vector<const char*> items;
        std::vector<std::string> sent;
    } rows[] = {
        {{"NOCANCEL", "LINE"}, {std::string("LINE\n") + acltTail}},
        {{"QUERY_NAMES", "LINE"}, {"LINE\n"}},
        {{"LINE"}, {"_UNDO\n_BE\n", std::string("LINE\n") + acltTail + cancel, "_UNDO\n_E\n"}},
    };
    for (const Row& r : rows) {
        size_t before = cad.sent().size();
        EXPECT_EQ(acltRunMenuString(int(r.items.size()), r.items.data()), resultOk);
        auto all = cad.sent();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), r.sent) << r.items.back();
    }
}

TEST_F(AcltCommandTest, MenuStringItemsSeeTheCadsVariablesAndEnvironment) {
    cad.vars["CLAYER"] = "Stena";
    WriteAcadEnvStr("VXTEST", "abc");
    const char* items[] = {"QUERY_NAMES", "$M=$(getvar,CLAYER)$(getenv,VXTEST)"};
    EXPECT_EQ(acltRunMenuString(2, items), resultOk);
    EXPECT_EQ(lastSent(), "Stenaabc\n");
}

TEST_F(AcltCommandTest, RepeatingMenuStringRunsUntilASendFails) {
    cad.deliverLimit = 4;
    const char* items[] = {"*LINE"};
    EXPECT_EQ(acltRunMenuString(1, items), resultFailed);
    auto s = cad.sent();
    ASSERT_EQ(s.size(), 4u); // undo begin once, then LINE again and again
    EXPECT_EQ(s[0], "_UNDO\n_BE\n");
    EXPECT_EQ(s[3], s[1]);
}

TEST_F(AcltCommandTest, MenuStringStopsAtTheFirstFailure) {
    cad.runTails = false;
    menuWorkTimings.menuIdleCycle = 1;
    menuWorkTimings.cadIdleCycle = 1;
    const char* items[] = {"LINE", "CIRCLE"};
    EXPECT_EQ(acltRunMenuString(2, items), resultFailed);
    auto s = cad.sent();
    ASSERT_EQ(s.size(), 3u); // undo begin, LINE, undo end; CIRCLE never sent
    EXPECT_EQ(s.back(), "_UNDO\n_E\n");
}

// The engine stopped by a message that a send's own wait dispatches (the
// CAD's close reaching the main window while the user is asked): the wait
// ends, cancelled, and nothing it waits on is freed under it.
TEST_F(AcltCommandTest, EngineStoppedFromInsideASendsWaitEndsIt) {
    struct Row {
        const char* name;
        const char* text;
        int terminator;
    } rows[] = {
        {"unpaused, waited for without time-outs", "_LINE", acltWaitForever},
        {"paused, the user never answers", "\\", acltEnd}, // the fake's macro stays busy: last
    };
    cad.runTails = false;
    cad.macroBusyAnswers = 1 << 30;
    MainWindowStandIn main;
    main.onCommand = [](plat::WPARAM, plat::LPARAM) { shutdownMenuWork(); };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(initMenuWork(1));
        // Once the CAD has been asked in the wait (busy, or never through), the main window hears of its end.
        const int pollsBefore = cad.polls;
        std::thread closing([&] {
            const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
            while (cad.polls < pollsBefore + 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            plat::postMessage(main.window, WM_VX_IDCMD, 0, 0);
        });
        EXPECT_EQ(acltCommand(typeString, r.text, r.terminator), resultCancel);
        closing.join();
        EXPECT_FALSE(menuWorkRunning());
    }
}

TEST(AcltCommandWithoutEngine, FailsLoudly) {
    vxtest::TempRuntimeRoot root;
    ASSERT_FALSE(menuWorkRunning());
    EXPECT_EQ(acltCommandString("LINE", acltEnd), resultFailed);
}

TEST(WaitWithMessagesTest, DispatchesWhileWaitingAndTimesOut) {
    vxtest::TempRuntimeRoot root;
    MainWindowStandIn main;
    int seen = 0;
    main.onCommand = [&](plat::WPARAM w, plat::LPARAM) { seen = int(w); };
    plat::Event ev(true, false);
    ASSERT_TRUE(plat::postMessage(main.window, WM_VX_IDCMD, 42, 0));
    EXPECT_EQ(WaitWithMessages(ev, 30), plat::WAIT_TIMEOUT);
    EXPECT_EQ(seen, 42);
    ev.set();
    EXPECT_EQ(WaitWithMessages(ev, plat::INFINITE), plat::WAIT_OBJECT_0);
}

} // namespace
