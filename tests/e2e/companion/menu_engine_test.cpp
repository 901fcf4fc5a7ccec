// The menu-command engine and the input services with the stand-in CAD, end
// to end: result codes of plain and paused sends, the collect mode, menu
// strings, a command the CAD's menu names for the companion, and the user's
// points and strings.

#include "cad/cad_journal.h"
#include "host/acltcmd.h"
#include "host/input_services.h"
#include "platform/runtime/runtime.h"
#include "tests/e2e/menu_session_testing.h"
#include "tests/support/child.h"

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::mutex queuedMutex;
std::vector<std::string> queuedNames;

int findCommand(const char* name) {
    std::lock_guard l(queuedMutex);
    queuedNames.push_back(name);
    return std::string(name) == "VXTEST" ? 7 : -1;
}

void driveCommands(std::ostream& out) {
    char value[acadEnvBufferSize] = "";
    out << "plain " << acltCommandString("_setenv\nPLAIN\n1\n", acltEnd) << "\n";
    // The user answers the pause with a point.
    out << "paused " << acltCommandString("_setenv\nPAUSED\n\\", acltEnd) << "\n";
    GetAcadEnvStr("PAUSED", value);
    out << "PAUSED " << value << "\n";
    // The answer leaves LINE running when the tail reads CMDACTIVE: the macro did not finish.
    out << "unfinished " << acltCommandString("_line\n0,0\n\\", acltEnd) << "\n";
    // The user cancels at the pause: the tail never runs.
    out << "cancelled " << acltCommandString("_setenv\nGONE\n\\", acltEnd) << "\n";

    // Collected texts go out with the next send, in front of and behind it.
    SetCollectMode(-1);
    out << "collected " << acltCommandString("_setenv\nFRONT\n1\n", acltEnd) << "\n";
    SetCollectMode(1);
    acltCommandString("_setenv\nBEHIND\n1\n", acltEnd);
    SetCollectMode(0);
    out << "main " << acltCommandString("_setenv\nMAIN\n1\n", acltEnd) << "\n";

    // Menu strings: in an undo group, the CAD's variables read through the host link.
    const char* items[] = {"_setenv;RUN1;1;", "_setenv;RUN2;$M=$(getvar,CLAYER)x;"};
    out << "menustring " << acltRunMenuString(2, items) << "\n";
    const char* noCancel[] = {"NOCANCEL", "_setenv;NC;1;"};
    out << "nocancel " << acltRunMenuString(2, noCancel) << "\n";
    GetAcadEnvStr("RUN2", value);
    out << "RUN2 " << value << "\n";

    // The user's point and strings.
    double p[3] = {-1, -1, -1};
    int r = GetPoint(nullptr, "Bod", p);
    out << "point " << r << " " << p[0] << "," << p[1] << "," << p[2] << "\n";
    char text[64] = "x";
    r = GetString("Delka", "100", text, sizeof text);
    out << "default " << r << " " << text << "\n";
    r = GetString("Nazev", nullptr, text, sizeof text);
    out << "string " << r << " " << text << "\n";

    // The CAD's menu names a command: the queue looks it up and posts it to the
    // main window, whose dispatcher runs it in the command frame (its end tells
    // the queue).
    SendRawCommandText("_setenv\nMENUNOW\n1\n");
    bool queued = e2e::waitUntil([] {
        std::lock_guard l(queuedMutex);
        return queuedNames.size() >= 2;
    });
    {
        std::lock_guard l(queuedMutex);
        out << "queued";
        for (const auto& n : queuedNames)
            out << " " << n;
        out << (queued ? "\n" : " <time-out>\n");
    }
    GetAcadEnvStr("MS_CMDS", value);
    out << "MS_CMDS " << value << "\n";
    // The picked command's frame ends, its undo group closed, before the link goes.
    e2e::waitUntil([] {
        int begun = 0, ended = 0;
        for (const auto& [kind, text] : vxcad::readJournal(plat::runtimeRoot() / "vxcad" / "journal.log"))
            if (kind == "cmd" && text.rfind("_.UNDO _", 0) == 0)
                ++(text.rfind("_.UNDO _BEGIN", 0) == 0 ? begun : ended);
        return begun > 0 && begun == ended;
    });

    // A paused macro the link cannot hand over.
    hostLink::close();
    out << "refused " << acltCommandString("_setenv\nREFUSED\n\\", acltEnd) << "\n";
    GetAcadEnvStr("MS_MNBS", value);
    out << "MS_MNBS " << value << "\n";
}

VX_TEST_CHILD(menu_commands) {
    MenuWorkDispatch d;
    d.findRegisteredCommand = findCommand;
    SetMenuWorkDispatch(d);
    return e2e::runCompanionDriven(args, driveCommands);
}

void driveTimeout(std::ostream& out) {
    auto start = std::chrono::steady_clock::now();
    // Without its newline the text swallows the tail's first word: MS_MNBS never comes back while the CAD
    // idles.
    int r = acltCommand(5005 | acltNeverNewline, "_setenv\nEATEN\n1", acltEnd);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    out << "timeout " << r << "\n";
    out << "took " << (ms < 10s ? "short" : "long") << "\n";
    char value[acadEnvBufferSize] = "";
    GetAcadEnvStr("MS_MNBS", value);
    out << "MS_MNBS " << value << "\n";
    // The engine is usable afterwards.
    out << "after " << acltCommandString("_setenv\nAFTER\n1\n", acltEnd) << "\n";
}

VX_TEST_CHILD(menu_timeout) {
    // 61 cycles of 30 ms instead of 800 ms.
    menuWorkTimings.menuIdleCycle = 20;
    menuWorkTimings.cadIdleCycle = 10;
    return e2e::runCompanionDriven(args, driveTimeout);
}

std::vector<std::string> commandsWith(const vxcad::Installed& in, std::initializer_list<const char*> words) {
    std::vector<std::string> out;
    for (auto& c : e2e::journal(in, "cmd"))
        for (const char* w : words)
            if (c.find(w) != std::string::npos) {
                out.push_back(c);
                break;
            }
    return out;
}

// The user cancels the third pause once the companion has seen the CAD busy
// in it (the macro ran, then no word: -5002), and picks the second name once
// the companion took the first.
TEST(MenuEngine, ResultCodesCollectModeMenuStringsAndUserInput) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt",
                                        "waitprompt\npoint 5,6\n"
                                        "waitprompt\npoint 5,5\n"
                                        "waitprompt\nwaitpolled\ncancel\n"
                                        "waitprompt\npoint 3,4\n"
                                        "waitprompt\nstring \n"
                                        "waitprompt\nstring Stena 1\n"
                                        "waitfor MENUNOW\npick NOSUCH\nwaitenv MS_CMDS\npick VXTEST\n"
                                        "waitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("menu_commands", {in.companion.string(), results.string()});
    EXPECT_EQ(companion.wait(), 0);

    auto res = e2e::readResults(results);
    EXPECT_EQ(res.count("not"), 0u) << "the CAD was never linked";
    EXPECT_EQ(res["plain"], "5100");
    EXPECT_EQ(res["paused"], "5100");
    EXPECT_EQ(res["PAUSED"], "5,6,0");
    EXPECT_EQ(res["unfinished"], "-5001");
    EXPECT_EQ(res["cancelled"], "-5002");
    EXPECT_EQ(res["collected"], "5100");
    EXPECT_EQ(res["main"], "5100");
    EXPECT_EQ(res["menustring"], "5100");
    EXPECT_EQ(res["nocancel"], "5100");
    EXPECT_EQ(res["RUN2"], "0x");
    EXPECT_EQ(res["point"], "5100 3,4,0");
    EXPECT_EQ(res["default"], "5100 100");
    EXPECT_EQ(res["string"], "5100 Stena 1");
    // An unknown name does not stop the queue.
    EXPECT_EQ(res["queued"], "NOSUCH VXTEST");
    EXPECT_EQ(res["MS_CMDS"], ""); // the watcher took it
    EXPECT_EQ(res["refused"], "-5004");
    EXPECT_EQ(res["MS_MNBS"], "0");

    // The collected texts went out in one send around the main one.
    EXPECT_EQ(commandsWith(in, {"FRONT", "MAIN", "BEHIND"}),
              (std::vector<std::string>{"_setenv FRONT 1", "_setenv MAIN 1", "_setenv BEHIND 1"}));
    int together = 0;
    for (auto& e : e2e::journal(in, "exec"))
        if (e.find("FRONT") != std::string::npos && e.find("MAIN") != std::string::npos &&
            e.find("BEHIND") != std::string::npos)
            ++together;
    EXPECT_EQ(together, 1);
    // The menu string in its undo group; with NOCANCEL without one. (The picked
    // command's frame opens a group of its own, "_.UNDO _BEGIN".)
    EXPECT_EQ(commandsWith(in, {"_UNDO _BE", "_UNDO _E", "RUN", "_setenv NC"}),
              (std::vector<std::string>{"_UNDO _BE", "_setenv RUN1 1", "_setenv RUN2 0x", "_UNDO _E",
                                        "_setenv NC 1"}));
    // The paused macro whose command did not finish was cancelled by its own tail.
    auto cancels = e2e::journal(in, "cancel");
    EXPECT_NE(std::find(cancels.begin(), cancels.end(), "_line"), cancels.end());
    EXPECT_TRUE(e2e::journal(in, "error").empty());
    EXPECT_TRUE(e2e::journal(in, "script-timeout").empty());
}

TEST(MenuEngine, ACadThatNeverClearsTheBusyValueTimesOutAfterItsCycles) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("menu_timeout", {in.companion.string(), results.string()});
    EXPECT_EQ(companion.wait(), 0);
    auto res = e2e::readResults(results);
    EXPECT_EQ(res["timeout"], "-5004");
    EXPECT_EQ(res["took"], "short");
    EXPECT_EQ(res["MS_MNBS"], "0");
    EXPECT_EQ(res["after"], "5100");
    // The tail's first word went into the value; the rest were no commands.
    auto unknown = e2e::journal(in, "unknown");
    EXPECT_NE(std::find(unknown.begin(), unknown.end(), "MS_MNBS"), unknown.end());
}

} // namespace
