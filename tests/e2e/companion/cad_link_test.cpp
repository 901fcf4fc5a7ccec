// The companion with the stand-in CAD, end to end: the companion's entry runs
// in a child process of this test program (its configuration read from the
// installed program folder) and starts the CAD installed in the test's
// runtime root.

#include "app/cad_launch.h"
#include "app/winmain.h"
#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/config.h"
#include "host/eventlog.h"
#include "host/hostlink.h"
#include "platform/dialog/controls.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::indexOf;
using e2e::readLines;

constexpr int kTexts = 12;

// A value for text i of a sender: every third one is long (several DDE pieces).
std::string valueOf(char sender, int i) {
    std::string v = std::string(1, sender) + std::to_string(i) + "-";
    v.append(i % 3 == 0 ? 1200 + i : 10, char('a' + i % 26));
    return v;
}

bool waitFor(const std::function<bool()>& done) {
    return e2e::waitUntil(done);
}

// What the companion's other threads do while it runs: send command texts from
// two threads at once, ask the hook, then tell the CAD to close (or to vanish).
void driveSession(const std::string& mode, const fs::path& results) {
    std::ofstream out(results);
    if (mode == "none")
        return;
    if (!waitFor([] { return CommandLineHasClient(); })) {
        out << "no client\n";
        return;
    }
    if (mode == "texts") {
        std::atomic<int> failures{0};
        auto sender = [&](char who) {
            for (int i = 0; i < kTexts; ++i) {
                std::string text =
                    "_setenv\n" + std::string(1, who) + std::to_string(i) + "\n" + valueOf(who, i) + "\n";
                if (who == 'A')
                    alt_send(text.c_str());
                else if (!SendRawCommandText(text))
                    ++failures;
            }
        };
        std::thread a(sender, 'A'), b(sender, 'B');
        a.join();
        b.join();
        out << "failures " << failures << "\n";
        // Everything sent before has been executed once the CAD clears BUSY; the
        // values the CAD set are where the companion reads them.
        out << "handshake " << AcadBusyHandshake() << "\n";
        char value[acadEnvBufferSize] = "";
        GetAcadEnvStr("B11", value);
        out << "B11 " << (value == valueOf('B', 11) ? "as sent" : value) << "\n";
        waitFor([] { return hostLink::isOpen(); });
        char buf[4096] = "";
        // The hook answers once it has been told the key.
        bool answered = waitFor([&] { return hostLink::getVar("DWGNAME", buf); });
        out << "DWGNAME " << (answered ? buf : "<none>") << "\n";
        int idle = -1;
        out << "busy " << (hostLink::queryBusy(idle) ? idle : -1) << "\n";
        // The hook library's filter around a purge (it records the calls).
        PurgeFilter(0);
        PurgeFilter(1);
        // The menu-command engine's sends: a plain one and one with a pause the CAD's user fills.
        out << "aclt " << acltCommandString("_setenv\nVIAACLT\n1\n", acltEnd) << "\n";
        out << "paused " << acltCommandString("_setenv\nPAUSED\n\\", acltEnd) << "\n";
        GetAcadEnvStr("PAUSED", value);
        out << "PAUSED " << value << "\n";
        SendRawCommandText("_setenv\nDONE\n1\n");
    } else if (mode == "focus") {
        // The focus is the HOOK thread's: asked there through the command-line window.
        waitFor([] { return cmdLineWindow != 0; });
        const plat::HWND w = cmdLineWindow;
        constexpr plat::UINT askFocus = plat::WM_APP + 0x77;
        plat::WNDPROC original = plat::getWindowProc(w);
        plat::setWindowProc(w, [original](plat::HWND h, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
            return m == askFocus ? plat::LRESULT(plat::getFocus()) : original(h, m, wp, lp);
        });
        const plat::HWND focus = plat::HWND(plat::sendMessage(w, askFocus));
        out << "focus " << (focus != 0 && focus == acadProcess.window ? "CAD" : std::to_string(focus))
            << "\n";
        SendRawCommandText("_setenv\nFOCUSED\n1\n");
    } else {
        // Only the DDE conversation's end may close the companion: the watch
        // on the CAD's window (timer 4) is stopped before the CAD goes. The
        // HOOK thread sets it after making its window, so after the client.
        if (!waitFor([] {
                const plat::HWND w = cmdLineWindow;
                return w && plat::killTimer(w, cadWatchTimerId);
            }))
            out << "no watch timer\n";
        if (!SendRawCommandText("_setenv\nLOSE\n1\n"))
            out << "LOSE not sent\n";
    }
}

VX_TEST_CHILD(companion_session) {
    // args: installed companion program, mode, results file, the companion's own arguments...
    try {
        theConfig = new ini_config(args[0]);
    } catch (...) {
        return 90;
    }
    // The companion's resource module, as its program loads it before the entry.
    plat::setCurrentResourceModule(plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr"));
    std::vector<std::string> argvText{args[0]};
    argvText.insert(argvText.end(), args.begin() + 3, args.end());
    return e2e::runCompanionEntry(std::move(argvText), std::thread(driveSession, args[1], fs::path(args[2])));
}

TEST(CadLink, CompanionStartsTheCadLinksInOrderAndCommandsArriveWhole) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt",
                                        "waitfor PAUSED\nwaitprompt\npoint 5,6\nwaitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}, {"StartDisabledMs", "400"}, {"CloseGreyedMs", "700"}});
    const fs::path drawing = root.path() / "my drawings" / "plan 1.dxf";
    e2e::writeFile(drawing, "0\nEOF\n");
    // Every record goes to the event log (profile folder: the common data folder).
    const fs::path profile = plat::fs::toNative(
        plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT");
    e2e::writeFile(profile / "DAT" / "VORNEXLT.DAT", "[LOG]\r\nSEVERITY=9\r\n");
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("companion_session",
                                   {in.companion.string(), "texts", results.string(), drawing.string()});
    ASSERT_EQ(companion.wait(), 0); // closing the CAD ends the companion with 0

    auto lines = vxcad::readJournal(in.journal);
    // The CAD got the drawing path in quotes (it holds a blank).
    ASSERT_FALSE(lines.empty());
    std::string quoted(1, '"');
    quoted.append(drawing.string()).push_back('"');
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"start", quoted}));
    EXPECT_NE(indexOf(lines, "drawing"), size_t(-1));
    // The links started only when the window was ready: enabled, close item enabled; DDE before the host
    // link.
    size_t enabled = indexOf(lines, "enabled"), closeItem = indexOf(lines, "close-item");
    size_t dde = indexOf(lines, "dde-client", "+1"), link = indexOf(lines, "link");
    ASSERT_NE(enabled, size_t(-1));
    ASSERT_NE(closeItem, size_t(-1));
    ASSERT_NE(dde, size_t(-1));
    ASSERT_NE(link, size_t(-1));
    EXPECT_GT(dde, enabled);
    EXPECT_GT(dde, closeItem);
    EXPECT_GT(link, enabled);
    EXPECT_GT(link, closeItem);
    // The companion started them in the specified order (its event log).
    fs::path logFile;
    for (auto& e : fs::recursive_directory_iterator(root.path()))
        if (e.path().filename() == "eventlog.bin")
            logFile = e.path();
    ASSERT_FALSE(logFile.empty());
    auto log = readEventLog(logFile);
    ASSERT_TRUE(log);
    std::vector<std::string> links;
    for (const auto& entry : *log) {
        if (entry.args.empty())
            continue;
        const auto* text = std::get_if<std::string>(&entry.args[0]);
        if (text && text->find(" - links: ") != std::string::npos)
            links.push_back(text->substr(text->find("links: ") + 7));
    }
    EXPECT_EQ(links, (std::vector<std::string>{"HOOK", "WATCH", "menuwork", "process guard"}));
    // The hook library was told the CAD's GUI thread.
    auto pidLine = e2e::journal(in, "pid");
    ASSERT_EQ(pidLine.size(), 1u);
    EXPECT_EQ(readLines(root.path() / "vxhook.log"),
              (std::vector<std::string>{"InitHook " + pidLine[0] + " 0", "PurgeFilter 0", "PurgeFilter 1"}));

    // Every text arrived whole and in its sender's order, none lost.
    auto res = readLines(results);
    ASSERT_EQ(res.size(), 8u) << (res.empty() ? "" : res[0]);
    EXPECT_EQ(res[0], "failures 0");
    EXPECT_EQ(res[1], "handshake 1");
    EXPECT_EQ(res[2], "B11 as sent");
    EXPECT_EQ(res[3], "DWGNAME plan 1.dxf");
    EXPECT_EQ(res[4], "busy 1");
    EXPECT_EQ(res[5], "aclt 5100");
    EXPECT_EQ(res[6], "paused 5100");
    EXPECT_EQ(res[7], "PAUSED 5,6,0");
    std::vector<std::string> a, b;
    for (auto& c : e2e::journal(in, "cmd")) {
        bool numbered = c.size() > 9 && c[9] >= '0' && c[9] <= '9';
        if (numbered && c.rfind("_setenv A", 0) == 0)
            a.push_back(c);
        if (numbered && c.rfind("_setenv B", 0) == 0)
            b.push_back(c);
    }
    ASSERT_EQ(a.size(), size_t(kTexts));
    ASSERT_EQ(b.size(), size_t(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        EXPECT_EQ(a[i], "_setenv A" + std::to_string(i) + " " + valueOf('A', i));
        EXPECT_EQ(b[i], "_setenv B" + std::to_string(i) + " " + valueOf('B', i));
    }
    EXPECT_TRUE(e2e::journal(in, "error").empty());
}

TEST(CadLink, LosingTheDdeServerClosesTheCompanion) {
    vxtest::TempRuntimeRoot root;
    // The CAD's process outlives the test (the guard ends it), however long the companion takes to end.
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor LOSE\nvanish 600000\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("companion_session", {in.companion.string(), "lose", results.string()});
    ASSERT_EQ(companion.wait(), 0) << e2e::journalText(in);
    EXPECT_EQ(readLines(results), std::vector<std::string>{});
    // The CAD's process still runs: the companion ended because its DDE server went (its window first).
    auto pidLine = e2e::journal(in, "pid");
    ASSERT_EQ(pidLine.size(), 1u);
    EXPECT_EQ(::kill(std::stoi(pidLine[0]), 0), 0);
    EXPECT_EQ(e2e::journal(in, "user"), std::vector<std::string>{"vanish"});
    // The command-line window kept its placement and visibility in the profile's settings file.
    const std::string dat = plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                            "\\Tessaro\\Vornex LT\\DAT\\VORNEXLT.DAT";
    WindowPlacement44 placement;
    std::int32_t visible = -1;
    EXPECT_TRUE(plat::ini::getStruct(dat, "COMMNDLINE", "COMMNDLINEPLACEMENT",
                                     std::as_writable_bytes(std::span(&placement, 1))));
    EXPECT_EQ(placement.length, 44u);
    EXPECT_GT(placement.right, placement.left);
    EXPECT_TRUE(plat::ini::getStruct(dat, "COMMNDLINE", "VISIBILITY",
                                     std::as_writable_bytes(std::span(&visible, 1))));
    EXPECT_EQ(visible, 1);
}

// Once its DDE conversation stands, the command-line window leaves the focus with the CAD.
TEST(CadLink, FocusGoesToTheCadWindow) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor FOCUSED\nclose\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("companion_session", {in.companion.string(), "focus", results.string()});
    ASSERT_EQ(companion.wait(), 0);
    EXPECT_EQ(readLines(results), std::vector<std::string>{"focus CAD"});
}

TEST(CadLink, ACadThatCannotBeStartedIsReported) {
    vxtest::TempRuntimeRoot root;
    auto in = e2e::install({});
    fs::remove(in.cadProgram);
    const fs::path results = root.path() / "results.txt";
    vxtest::ChildProcess companion("companion_session", {in.companion.string(), "none", results.string()});
    // The main window's creation fails; the companion ends with the code that says so.
    ASSERT_EQ(companion.wait(), exitLaunchFailed);
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "VornexLt.exe");
    EXPECT_EQ(boxes[0].text.rfind(
                  "CreateProcess(C:\\Program Files\\Autodesk\\AutoCAD LT 2013\\ACADLT.EXE) returned "
                  "the error: 2 (GetLastError())",
                  0),
              0u)
        << boxes[0].text;
    EXPECT_FALSE(fs::exists(in.journal));
}

} // namespace
