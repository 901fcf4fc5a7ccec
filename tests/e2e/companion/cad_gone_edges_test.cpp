// The CAD going away in the ways its user can make it go while a command of
// the companion waits for them (a pick through the menu-command engine, a
// point or string prompt over the host link): a close instead of an answer,
// the window and then the DDE server gone with the process lingering on, two
// closes, a close while the user's own macro pauses, a CAD gone as soon as a
// menu pick stored a command number. The wait must end, the command with it, and the
// companion end as it does when idle, not waiting for the CAD's process;
// nothing the wait used may be freed under it (the sanitizer build reports
// that).

#include "app/mainwnd.h"
#include "app/winmain.h"
#include "common/resbuf.h"
#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "host/config.h"
#include "host/input_services.h"
#include "host/module_api.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace cad_gone_edges {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Only a wait that never ends reaches this.
constexpr auto kEndDeadline = 30s;
constexpr std::uint32_t kCommandNumber = 10;
constexpr plat::WPARAM kIdCmd = 2000;

std::string resultsFile;

void writeResult(const char* what, int result) {
    std::ofstream(resultsFile) << what << " " << result << "\n";
}

void pickObjects(CommandContext&) {
    writeResult("pick", SelectObjects(nullptr, 2, 0, nullptr));
}

void askPoint(CommandContext&) {
    double point[3] = {0, 0, 0};
    writeResult("point", GetPoint(nullptr, "Bod", point));
}

void askString(CommandContext&) {
    char text[64] = "";
    writeResult("string", GetString("Text", "", text, sizeof text));
}

// The companion's entry with command 10 asking the user: args are the
// program, the results file and "pick", "point" or "string".
VX_TEST_CHILD(companionAskingTheGoingUser) {
    plat::ResourceHandle resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    if (!resources)
        return 90;
    plat::setCurrentResourceModule(resources);
    resourceLibraryHandle = resources;
    try {
        theConfig = new ini_config(args.at(0));
    } catch (...) {
        return 91;
    }
    resultsFile = args.at(1);
    setDrawingInitialiser([] { return 1; });
    const std::string& ask = args.at(2);
    (void)overrideCommandBody(kCommandNumber, ask == "pick"    ? pickObjects
                                              : ask == "point" ? askPoint
                                                               : askString);
    e2e::waitForTheHookAsLongAsItTakes();
    std::vector<std::string> argv{args[0]};
    std::vector<char*> ptrs;
    for (std::string& a : argv)
        ptrs.push_back(a.data());
    return WinMainFromArgs(static_cast<int>(ptrs.size()), ptrs.data());
}

struct GoneCase {
    const char* name;
    const char* ask;    // the child's command
    const char* script; // the CAD user's script
    // What the command's wait may give once the CAD is gone (a pick may see
    // the CAD go before the engine saw it busy in the macro: an error; "":
    // the CAD went before the command ran).
    std::vector<std::string> results;
    // The test starts the command; otherwise the user's menu pick stores its
    // number in the CAD for the companion to take.
    bool posted = true;
};

class CadGoneWhileWaiting : public ::testing::TestWithParam<GoneCase> {};

TEST_P(CadGoneWhileWaiting, TheWaitEndsAndTheCompanionEndsWithoutTheCadsProcess) {
    const GoneCase& c = GetParam();
    vxtest::TempRuntimeRoot root;
    const std::string script = e2e::writeFile(root.path() / "user.txt", c.script);
    vxcad::Installed in = e2e::install({{"Script", script}});
    e2e::SessionCadGuard cadGuard{in};
    const fs::path results = root.path() / "results.txt";
    vxtest::ChildProcess companion("companionAskingTheGoingUser",
                                   {in.companion.string(), results.string(), c.ask});

    plat::HWND main = 0;
    ASSERT_TRUE(e2e::waitUntil([&] {
        bool commandLine = false;
        for (const plat::WindowInfo& w : plat::enumWindows()) {
            commandLine = commandLine || w.className == cmdLineClassName;
            if (w.className == mainWindowClassName && !(w.style & plat::WS_VISIBLE))
                main = w.hwnd;
        }
        return commandLine && main != 0;
    }));
    if (c.posted) {
        ASSERT_TRUE(plat::postMessage(main, WM_VX_IDCMD, kIdCmd, 0));
    }

    ASSERT_TRUE(e2e::waitUntil([&] {
        for (const std::string& u : e2e::journal(in, "user"))
            if (u == "close" || u == "vanish")
                return true;
        return false;
    })) << e2e::journalText(in);
    const auto gone = std::chrono::steady_clock::now();
    const int rc = companion.wait(kEndDeadline);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
    RecordProperty("gone_to_end_ms", std::to_string(took.count()));
    std::printf("%s: the companion ended %lld ms after the CAD went\n", c.name,
                static_cast<long long>(took.count()));
    EXPECT_EQ(rc, 0) << "the companion did not end as it does when idle, " << took.count()
                     << " ms after the CAD went\n"
                     << e2e::journalText(in);

    std::ifstream in2(results);
    std::string word, result;
    in2 >> word >> result;
    if (!word.empty() || std::find(c.results.begin(), c.results.end(), "") == c.results.end()) {
        EXPECT_EQ(word, c.ask) << "the command did not get past its wait";
    }
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end()) << result;
    EXPECT_TRUE(e2e::journal(in, "script-timeout").empty()) << e2e::journalText(in);
}

#define kStored "waitlink\nmenu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2000;\n"

// A CAD that vanishes lingers far beyond the companion's deadline: a companion
// that waited for the process would be ended by the deadline.
INSTANTIATE_TEST_SUITE_P(
    Ways, CadGoneWhileWaiting,
    ::testing::Values(
        // The user closes the CAD instead of answering.
        GoneCase{"pick close", "pick", "waitprompt\nclose\n", {"-5002", "-5001"}},
        GoneCase{"point prompt close", "point", "waitprompt\nclose\n", {"-5001"}},
        GoneCase{"point prompt vanish", "point", "waitprompt\nvanish 60000\n", {"-5001"}},
        GoneCase{"pick vanish", "pick", "waitprompt\nvanish 60000\n", {"-5002", "-5001"}},
        GoneCase{"string prompt close", "string", "waitprompt\nclose\n", {"-5001"}},
        GoneCase{"string prompt vanish", "string", "waitprompt\nvanish 60000\n", {"-5001"}},
        GoneCase{"point prompt vanish ending at once", "point", "waitprompt\nvanish 0\n", {"-5001"}},
        GoneCase{"point prompt two closes", "point", "waitprompt\nclose\nclose\n", {"-5001"}},
        GoneCase{"pick two closes", "pick", "waitprompt\nclose\nclose\n", {"-5002", "-5001"}},
        GoneCase{
            "pick closed then vanishing", "pick", "waitprompt\nclose\nvanish 60000\n", {"-5002", "-5001"}},
        // The user's own macro waits in a pause while the companion's pick waits for the CAD.
        GoneCase{"pick behind the users paused macro",
                 "pick",
                 "waitlink\ntimeout 20000\nmenu ^C^C_line;\\\nwaitpolled\nclose\n",
                 {"-5002", "-5001"}},
        // Gone as soon as the number is stored, before the companion polls it.
        GoneCase{"number stored then closed", "point", kStored "close\n", {"", "-5001"}, false},
        GoneCase{
            "number stored then vanishing", "pick", kStored "vanish 60000\n", {"", "-5002", "-5001"}, false}),
    e2e::caseName<GoneCase>);

} // namespace cad_gone_edges
