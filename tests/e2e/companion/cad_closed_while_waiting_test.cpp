// The user closes the stand-in CAD instead of answering while a command of
// the companion waits for them: a pick (a paused selection macro, waited for
// through the menu-command engine) or a point prompt (an interactive request
// over the host link). The CAD's close reaches the companion's main window
// while the command's wait still dispatches its messages; the wait must end,
// the command with it, and the companion end as it does when idle, with
// nothing the wait used freed under it (the sanitizer build reports that).

#include "app/mainwnd.h"
#include "app/winmain.h"
#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "host/config.h"
#include "host/input_services.h"
#include "host/module_api.h"
#include "host/process_state.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far beyond the second the companion gives a CAD whose command line went
// before it closes its own window: only a wait that never ends reaches it.
constexpr auto kEndDeadline = 30s;
// The command's number behind IDCMD 2000.
constexpr std::uint32_t kCommandNumber = 10;
constexpr plat::WPARAM kIdCmd = 2000;

std::string resultsFile;

void writeResult(const char* what, int result) {
    std::ofstream(resultsFile) << what << " " << result << "\n";
}

// A pick of objects that the user answers in the CAD (the macro pauses).
void pickObjects(CommandContext&) {
    writeResult("pick", SelectObjects(nullptr, 2, 0, nullptr));
}

// A point the user gives in the CAD.
void askPoint(CommandContext&) {
    double point[3] = {0, 0, 0};
    writeResult("point", GetPoint(nullptr, "Bod", point));
}

// The companion's entry with command 10 asking the user: args are the
// program, the results file and "pick" or "point".
VX_TEST_CHILD(companionAskingTheUser) {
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
    (void)overrideCommandBody(kCommandNumber, args.at(2) == "pick" ? pickObjects : askPoint);
    // A slow hook on a loaded machine must not end the request before the user is asked.
    e2e::waitForTheHookAsLongAsItTakes();
    std::vector<std::string> argv{args[0]};
    std::vector<char*> ptrs;
    for (std::string& a : argv)
        ptrs.push_back(a.data());
    return WinMainFromArgs(static_cast<int>(ptrs.size()), ptrs.data());
}

struct Case {
    const char* name;
    const char* ask; // the child's command: "pick" or "point"
    // What the command's wait may give once the CAD is gone. A pick: cancelled
    // while running, or an error when the CAD went before the engine saw it
    // busy in the macro (the race of the user's close and the engine's poll).
    std::vector<std::string> results;
};

class CadClosedWhileWaiting : public ::testing::TestWithParam<Case> {};

TEST_P(CadClosedWhileWaiting, TheWaitEndsAndTheCompanionEnds) {
    const Case& c = GetParam();
    vxtest::TempRuntimeRoot root;
    // The user waits until the CAD asks, then closes it.
    const std::string script = e2e::writeFile(root.path() / "user.txt", "waitprompt\nclose\n");
    vxcad::Installed in = e2e::install({{"Script", script}});
    e2e::SessionCadGuard cadGuard{in};
    const fs::path results = root.path() / "results.txt";
    vxtest::ChildProcess companion("companionAskingTheUser",
                                   {in.companion.string(), results.string(), c.ask});

    // The companion is linked once its command-line window is there and its
    // main window hidden; then the command runs on its main thread.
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
    ASSERT_TRUE(plat::postMessage(main, WM_VX_IDCMD, kIdCmd, 0));

    // From the user's close to the companion's end.
    ASSERT_TRUE(e2e::waitUntil([&] {
        for (const std::string& u : e2e::journal(in, "user"))
            if (u == "close")
                return true;
        return false;
    })) << e2e::journalText(in);
    const auto closed = std::chrono::steady_clock::now();
    const int rc = companion.wait(kEndDeadline);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    RecordProperty("close_to_end_ms", std::to_string(took.count()));
    std::printf("%s: the companion ended %lld ms after the CAD's close\n", c.name,
                static_cast<long long>(took.count()));
    EXPECT_EQ(rc, 0) << "still waiting " << took.count() << " ms after the close\n" << e2e::journalText(in);

    // The command saw its wait end (and then the command ended).
    std::ifstream in2(results);
    std::string word, result;
    in2 >> word >> result;
    EXPECT_EQ(word, c.ask) << "the command did not get past its wait";
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end()) << result;
    // The CAD had asked before it closed.
    EXPECT_TRUE(e2e::journal(in, "script-timeout").empty()) << e2e::journalText(in);
}

INSTANTIATE_TEST_SUITE_P(Waits, CadClosedWhileWaiting,
                         ::testing::Values(Case{"pick", "pick", {"-5002", "-5001"}},
                                           Case{"point prompt", "point", {"-5001"}}),
                         e2e::caseName<Case>);

} // namespace
