// The companion's process life, end to end: the companion's entry runs in a
// child process of this test program, in a private runtime root.
//
// Last, the CAD going away while a command waits for its user.

#include "app/cad_launch.h"
#include "app/companion_setup.h"
#include "app/mainwnd.h"
#include "app/winmain.h"
#include "common/resbuf.h"
#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "host/cmdline.h"
#include "host/config.h"
#include "host/eventlog.h"
#include "host/input_services.h"
#include "host/module_api.h"
#include "platform/dde/dde.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/named/named.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

constexpr const char* kProductKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405";
constexpr const char* kDdeService = "AutoCAD LT.DDE";
// The versions of the configuration below, packed.
constexpr int kVersion2D = 15 * 65536 + 10;
constexpr int kVersionTZB = 3 * 65536 + 5;
// The one-instance message as the message-box record has it (UTF-8).
constexpr const char* kOneInstanceText = "VORNEX LT m\xC5\xAF\xC5\xBE"
                                         "e b\xC3\xBDt spu\xC5\xA1t\xC4\x9Bn pouze jednou";

// The companion's entry as the program <root>/bin/vornexlt: args[0] is that
// path, the rest are the companion's own arguments.
VX_TEST_CHILD(companion) {
    // What the program's static start-up does before the entry.
    plat::ResourceHandle resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    if (!resources)
        return 90;
    plat::setCurrentResourceModule(resources);
    resourceLibraryHandle = resources; // the dispatcher makes it current around a command
    try {
        theConfig = new ini_config(args.at(0));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "config: %s\n", e.what());
        return 91;
    }
    std::vector<std::string> argv(args);
    std::vector<char*> ptrs;
    for (std::string& a : argv)
        ptrs.push_back(a.data());
    return WinMainFromArgs(static_cast<int>(ptrs.size()), ptrs.data());
}

constexpr const char* kCommandDone = "vx-test-command-done";

// A command that runs while the user closes the companion: it waits with
// the main thread's messages going on (as every wait for the CAD does), and
// a close asked for meanwhile must be refused.
void commandThatWaits(CommandContext&) {
    plat::postMessage(theMainWindow, plat::WM_CLOSE);
    plat::Event never(true, false);
    plat::Waitable* objects[] = {&never};
    plat::waitDispatchingMessages(objects, false, 300);
    if (!plat::isWindow(theMainWindow))
        std::_Exit(92); // the close went through while the command ran
    // Tells the test that the command has ended (held until the process ends).
    static auto done = plat::NamedEvent::create(kCommandDone, true, true);
}

// The companion whose command 10 (IDCMD 2000) is commandThatWaits; every
// drawing counts as initialised, so the command frame runs the body.
VX_TEST_CHILD(companionWithCommand) {
    setDrawingInitialiser([] { return 1; });
    overrideCommandBody(10, commandThatWaits);
    return companion(args);
}

// The companion as the program sets it up before its entry.
VX_TEST_CHILD(companionSetUp) {
    if (!setUpCompanion())
        return 1;
    return companion(args);
}

// The companion in a process where its main window class is taken already.
VX_TEST_CHILD(companionWithoutItsClass) {
    plat::registerClass({mainWindowClassName, plat::defWindowProc, 0});
    return companion(args);
}

// An installation in a private runtime root: the program folder with
// config.ini, the CAD's keys, and a profile whose log keeps every severity.
class ProcessLife : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program_.parent_path());
        fs::copy_file(vxtest::sourceDir() / "tests/fixtures/config/config.ini",
                      program_.parent_path() / "config.ini");
        reg::Key k;
        ASSERT_EQ(
            reg::Key::create(reg::Hive::LocalMachine, kProductKey, reg::keyAllAccess | reg::viewWow64_64, k),
            reg::errorSuccess);
        k.setString("AcadLocation", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013");
        k.setString("ProductName", "AutoCAD LT 2013");
        profile_ = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) + "\\Tessaro\\Vornex LT";
        fs::create_directories(plat::fs::toNative(profile_ + "\\DAT"));
        ASSERT_TRUE(plat::ini::writeString(profile_ + "\\DAT\\VORNEXLT.DAT", "LOG", "SEVERITY", "4"));
    }

    int runCompanion(std::vector<std::string> args = {}) {
        args.insert(args.begin(), program_.string());
        vxtest::ChildProcess child("companion", args);
        return child.wait();
    }

    // Templates (first text argument) of the log records, oldest first.
    std::vector<std::string> logTemplates() {
        std::string error;
        auto entries = readEventLog(plat::fs::resolve(profile_ + "\\eventlog.bin"), &error);
        EXPECT_TRUE(entries) << error;
        std::vector<std::string> out;
        if (entries)
            for (const EventLogEntry& e : *entries)
                out.push_back(!e.args.empty() && std::holds_alternative<std::string>(e.args[0])
                                  ? std::get<std::string>(e.args[0])
                                  : std::string("?"));
        return out;
    }

    vxtest::TempRuntimeRoot root_;
    fs::path program_ = root_.path() / "bin" / "vornexlt";
    std::string profile_;
};

// A DDE server of the CAD's service that records what it is asked to execute.
struct RecordingCad {
    RecordingCad() {
        plat::dde::Server::Handlers h;
        h.execute = [this](std::string_view data) {
            std::lock_guard lock(m);
            executed.emplace_back(data);
            return true;
        };
        server = plat::dde::Server::start(kDdeService, "System", h);
    }
    std::vector<std::string> received() {
        std::lock_guard lock(m);
        return executed;
    }
    std::mutex m;
    std::vector<std::string> executed;
    std::unique_ptr<plat::dde::Server> server;
};

TEST_F(ProcessLife, SecondCompanionHandsItsDrawingOverOrIsRefused) {
    // The running companion of the same version holds the single-instance event.
    auto running = plat::NamedEvent::create(winmain_detail::singleInstanceEventName(kVersion2D, kVersionTZB),
                                            true, false);
    ASSERT_TRUE(running);
    RecordingCad cad;
    ASSERT_TRUE(cad.server);

    struct Case {
        std::vector<std::string> args;
        const char* executed; // what the CAD receives, or null
        const char* box;      // the message box text, or null
    } cases[] = {
        {{"C:\\V\xC3\xBDkresy\\a b.dwg"}, "[open(\"C:\\V\xFDkresy\\a b.dwg\")]", nullptr},
        {{"\"C:\\x.dwg\""}, "[open(\"C:\\x.dwg\")]", nullptr},
        {{}, nullptr, kOneInstanceText},
        // A quote or bracket would end the open command and start another: refused.
        {{"x.dwg\")][close(\""},
         nullptr,
         "Cestu k v\xC3\xBDkresu nelze p\xC5\x99"
         "edat"},
        {{"x[1].dwg"},
         nullptr,
         "Cestu k v\xC3\xBDkresu nelze p\xC5\x99"
         "edat"},
    };
    size_t boxes = 0, executes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(runCompanion(c.args), 0);
        auto got = cad.received();
        auto records = plat::readMessageBoxRecords();
        if (c.executed) {
            ASSERT_EQ(got.size(), ++executes);
            EXPECT_EQ(got.back(), c.executed);
            EXPECT_EQ(records.size(), boxes);
        } else {
            EXPECT_EQ(got.size(), executes);
            ASSERT_EQ(records.size(), ++boxes);
            EXPECT_EQ(records.back().caption, "VORNEX LT");
            EXPECT_EQ(records.back().text.rfind(c.box, 0), 0u) << records.back().text;
        }
    }
    // A second instance never creates a window.
    for (const plat::WindowInfo& w : plat::enumWindows())
        EXPECT_NE(w.title, "VORNEX 2D");
}

TEST_F(ProcessLife, SecondCompanionWithoutARunningCadIsRefused) {
    auto running = plat::NamedEvent::create(winmain_detail::singleInstanceEventName(kVersion2D, kVersionTZB),
                                            true, false);
    EXPECT_EQ(runCompanion({"C:\\x.dwg"}), 0);
    auto records = plat::readMessageBoxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, kOneInstanceText);
    EXPECT_EQ(records[0].icon, "INFORMATION");
}

// A CAD whose DDE table is full of idle conversations takes no more: the
// second companion says the CAD did not answer, not that it may run once.
TEST_F(ProcessLife, SecondCompanionFindingTheCadsChannelFullSaysItDidNotAnswer) {
    auto running = plat::NamedEvent::create(winmain_detail::singleInstanceEventName(kVersion2D, kVersionTZB),
                                            true, false);
    RecordingCad cad;
    ASSERT_TRUE(cad.server);
    std::vector<std::unique_ptr<plat::dde::Conversation>> idle;
    while (auto c = plat::dde::Conversation::connect(kDdeService, "System"))
        idle.push_back(std::move(c));
    ASSERT_GE(idle.size(), 60u);
    EXPECT_EQ(runCompanion({"C:\\x.dwg"}), 0);
    EXPECT_TRUE(cad.received().empty());
    auto records = plat::readMessageBoxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "VORNEX LT");
    EXPECT_EQ(records[0].text.rfind("Spu\xC5\xA1t\xC4\x9Bn\xC3\xBD program CAD neodpov\xC4\x9B"
                                    "d\xC4\x9Bl",
                                    0),
              0u)
        << records[0].text;
}

// Without its window class the companion ends at once with 0: no window, no
// CAD, nothing shown.
TEST_F(ProcessLife, MainWindowClassThatCannotBeRegisteredEndsTheStart) {
    vxtest::ChildProcess child("companionWithoutItsClass", {program_.string()});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    const auto log = logTemplates();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), ""); // the start record, and no shutdown: nothing was started
    EXPECT_EQ(std::count(log.begin(), log.end(), "%0 (%1) - %2"), 0);
}

// A companion whose start-up of the CAD fails ("Location" missing) closes
// its main window at once: the orderly shutdown still runs, in its order.
// Another version's companion running beside it does not stop it.
TEST_F(ProcessLife, FailedStartShutsDownInOrder) {
    auto otherVersion = plat::NamedEvent::create(
        winmain_detail::singleInstanceEventName(kVersion2D + 1, kVersionTZB), true, false);
    EXPECT_EQ(runCompanion(), exitLaunchFailed);
    auto records = plat::readMessageBoxRecords();
    EXPECT_EQ(records.size(), 1u);
    if (!records.empty()) {
        EXPECT_EQ(records[0].text.rfind("Unable to find: HKEY_LOCAL_MACHINE\\", 0), 0u) << records[0].text;
    }

    const std::vector<std::string> expected = {
        "",                           // start record
        "%0 (%1) - %2",               // win_destroy
        "%0 (%1) - shutdown started", // quit posted
        "%0 (%1) - %2 - begin thread shutdown \"HOOK\"",
        "%0 (%1) - %2 - begin thread shutdown \"WATCH\"",
        "%0 (%1) - %2 - terminate DAO",
        "", // stop record
    };
    std::vector<std::string> got;
    for (const std::string& t : logTemplates())
        if (std::find(expected.begin(), expected.end(), t) != expected.end())
            got.push_back(t);
    EXPECT_EQ(got, expected);
}

// A companion with the stand-in CAD, installed in the test's runtime root.
class ProcessLifeWithCad : public ::testing::Test {
  protected:
    void SetUp() override {
        in_ = e2e::install({});
        profile_ = plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT";
        fs::create_directories(plat::fs::toNative(profile_ + "\\DAT"));
        ASSERT_TRUE(plat::ini::writeString(profile_ + "\\DAT\\VORNEXLT.DAT", "LOG", "SEVERITY", "4"));
    }
    std::unique_ptr<vxtest::ChildProcess> start(const char* child) {
        return std::make_unique<vxtest::ChildProcess>(child,
                                                      std::vector<std::string>{in_.companion.string()});
    }
    // A top-level window of this runtime root by class name, once it is there.
    static std::optional<plat::WindowInfo> window(const char* className, bool hidden = false) {
        for (const plat::WindowInfo& w : plat::enumWindows())
            if (w.className == className && (!hidden || !(w.style & plat::WS_VISIBLE)))
                return w;
        return std::nullopt;
    }
    // The CAD is ready and the links started once the main window is hidden
    // (after it was shown) and the HOOK thread's command-line window exists.
    plat::WindowInfo waitLinked() {
        std::optional<plat::WindowInfo> main;
        EXPECT_TRUE(e2e::waitUntil([&] {
            if (!window(cmdLineClassName))
                return false;
            main = window(mainWindowClassName, true);
            return main.has_value();
        }));
        return main.value_or(plat::WindowInfo{});
    }
    // The CAD's main window.
    static std::optional<plat::WindowInfo> cadWindow() {
        for (const plat::WindowInfo& w : plat::enumWindows())
            if (w.title.rfind("AutoCAD LT", 0) == 0)
                return w;
        return std::nullopt;
    }
    // A CAD that a failed test left running is ended with it.
    void TearDown() override {
        for (const plat::WindowInfo& w : plat::enumWindows())
            if (w.processId != 0 && w.processId != plat::currentProcessId())
                ::kill(static_cast<pid_t>(w.processId), SIGKILL);
    }
    std::vector<std::string> logTemplates() {
        auto entries = readEventLog(plat::fs::resolve(profile_ + "\\eventlog.bin"));
        std::vector<std::string> out;
        if (entries)
            for (const EventLogEntry& e : *entries)
                if (!e.args.empty() && std::holds_alternative<std::string>(e.args[0]))
                    out.push_back(std::get<std::string>(e.args[0]));
        return out;
    }
    static size_t indexOf(const std::vector<std::string>& v, const std::string& text) {
        return size_t(std::find(v.begin(), v.end(), text) - v.begin());
    }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    std::string profile_;
};

// Holds the registry's write lock until told to let go, at most 30 s: 0 when
// told within them, 4 when the 30 s ran out first.
VX_TEST_CHILD(registry_write_lock_holder) {
    plat::sqlite::Database db;
    if (!db.open(plat::runtimeDir("registry") / "registry.db", plat::sqlite::OpenOptions{.create = false}) ||
        !db.exec("BEGIN EXCLUSIVE"))
        return 2;
    auto locked = plat::NamedEvent::open("registry locked");
    auto unlocked = plat::NamedEvent::open("registry free");
    if (!locked || !unlocked)
        return 3;
    locked->set();
    return plat::waitForSingleObject(*unlocked, 30000) == plat::WAIT_OBJECT_0 ? 0 : 4;
}

// Whether a child process has ended (it is left to be waited for).
bool ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Another process holds the registry's write lock for 30 s while the
// companion starts: while the lock is held it links to the CAD or shows its
// box (each launch write failing only after the registry's deadline took it
// through the 30 s, with no box), and it ends after a box; its log says why.
TEST_F(ProcessLifeWithCad, ARegistryLockedAtTheStartEndsInTheLinkOrABox) {
    auto locked = plat::NamedEvent::create("registry locked", true, false);
    auto unlocked = plat::NamedEvent::create("registry free", true, false);
    ASSERT_TRUE(locked && unlocked);
    vxtest::ChildProcess holder("registry_write_lock_holder");
    ASSERT_EQ(plat::waitForSingleObject(*locked, vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    auto companion = start("companion");
    bool linked = false;
    EXPECT_TRUE(e2e::waitUntil([&] {
        linked = window(cmdLineClassName) && window(mainWindowClassName, true);
        return linked || !plat::readMessageBoxRecords().empty() || ended(companion->pid());
    }));
    unlocked->set();
    EXPECT_EQ(holder.wait(), 0)
        << "the companion neither linked nor showed a box while the registry was locked";
    if (linked) {
        std::optional<plat::WindowInfo> cad = cadWindow();
        ASSERT_TRUE(cad);
        ASSERT_TRUE(plat::postMessage(cad->hwnd, plat::WM_SYSCOMMAND, plat::SC_CLOSE));
        EXPECT_EQ(companion->wait(), 0);
    } else {
        EXPECT_NE(companion->wait(), -1); // it ends, not waits
        EXPECT_FALSE(plat::readMessageBoxRecords().empty());
        const auto log = logTemplates();
        EXPECT_NE(indexOf(log, "%0 (%1) - launch failed: %2"), log.size());
    }
}

// The CAD's process ends: the process guard ends the companion's loop and
// the threads stop in their order: guard, HOOK, WATCH, then the rest. The
// process is killed rather than its window closed: a CAD slow to exit after
// its window went would lose its DDE server first, and the companion then
// rightly closes through its main window (the lost-server test's way).
TEST_F(ProcessLifeWithCad, CompanionEndsWhenTheCadEnds) {
    auto companion = start("companion");
    waitLinked();
    std::optional<plat::WindowInfo> cad = cadWindow();
    ASSERT_TRUE(cad);
    ASSERT_GT(cad->processId, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(cad->processId), SIGKILL), 0);
    EXPECT_EQ(companion->wait(), 0);

    const auto log = logTemplates();
    const size_t guard = indexOf(log, "%0 (%1) - %2 - begin thread shutdown \"PROCESS_GUARD\"");
    const size_t hook = indexOf(log, "%0 (%1) - %2 - begin thread shutdown \"HOOK\"");
    const size_t watch = indexOf(log, "%0 (%1) - %2 - begin thread shutdown \"WATCH\"");
    const size_t dao = indexOf(log, "%0 (%1) - %2 - terminate DAO");
    ASSERT_LT(guard, log.size());
    EXPECT_LT(guard, hook);
    EXPECT_LT(hook, watch);
    EXPECT_LT(watch, dao);
    ASSERT_LT(dao, log.size());
    EXPECT_EQ(log.back(), ""); // the stop record is the last
    EXPECT_EQ(indexOf(log, "thread terminated \"PROCESS_GUARD\""), log.size());
    // No win_destroy on this way out: the menu-command engine's threads are
    // stopped after the guard all the same, before anything they use goes.
    const size_t engine = indexOf(log, "%0 (%1) - %2 - exit");
    EXPECT_LT(guard, engine);
    EXPECT_LT(engine, hook);
}

// The steps of the start run in the start's order with what the start
// found: the search paths (the CAD's roamable folder, its program folder,
// the common data folder, the configured support folders), linetypes and
// layer maps, the library values the CAD gets, and on the launch timer's
// first tick the command registry. The event log shows the search paths, the
// linetype library's lookup and the registry (a damaged one, refused).
TEST_F(ProcessLifeWithCad, StartRunsItsStepsInOrder) {
    e2e::writeFile(plat::fs::toNative(profile_ + "\\regCmds.dat"), "damaged");
    auto companion = start("companionSetUp");
    waitLinked();
    reg::Key env;
    ASSERT_EQ(reg::Key::open(reg::Hive::CurrentUser,
                             "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409\\FixedProfile\\General",
                             reg::keyRead, env),
              reg::errorSuccess);
    std::string a, s;
    env.getString("A_LIBRARY", a);
    env.getString("S_LIBRARY", s);
    // Both libraries of the test's Library.ini are the data folder, with slashes.
    std::string library = profile_ + "/DAT";
    std::replace(library.begin(), library.end(), '\\', '/');
    EXPECT_EQ(a, library);
    EXPECT_EQ(s, library);
    std::optional<plat::WindowInfo> cad = cadWindow();
    ASSERT_TRUE(cad);
    ASSERT_TRUE(plat::postMessage(cad->hwnd, plat::WM_SYSCOMMAND, plat::SC_CLOSE));
    EXPECT_EQ(companion->wait(), 0);

    const std::string roaming = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) +
                                "\\Autodesk\\AutoCAD LT 2013\\R18\\enu\\Support";
    const std::string install = "C:\\Program Files\\Autodesk\\AutoCAD LT 2013";
    const std::vector<std::string> expected = {
        "path ACAD_SUPPORT " + roaming,           "path ACAD_SUPPORT " + install + "\\Support",
        "path SLB " + profile_ + "\\Slb",         "path ACAD_SUPPORT " + install + "\\support",
        "path ACAD_SUPPORT2 " + roaming,          "linetypes",
        "registry " + profile_ + "\\regCmds.dat",
    };
    auto entries = readEventLog(plat::fs::resolve(profile_ + "\\eventlog.bin"));
    ASSERT_TRUE(entries);
    auto text = [](const EventLogEntry& e, size_t i) {
        return i < e.args.size() && std::holds_alternative<std::string>(e.args[i])
                   ? std::get<std::string>(e.args[i])
                   : std::string();
    };
    auto isLinetypes = [](const std::string& file) {
        return file.size() > 4 && file.compare(file.size() - 4, 4, ".LIN") == 0;
    };
    std::vector<std::string> steps;
    for (const EventLogEntry& e : *entries) {
        const std::string t = text(e, 0);
        // A support lookup: code 5 found ("%0", the path), code 4 not ("%0 / %1", category and file).
        const bool lookup = (e.code == 5 && t == "%0" && isLinetypes(text(e, 1))) ||
                            (e.code == 4 && t == "%0 / %1" && isLinetypes(text(e, 2)));
        if (e.code == 3 && t == "%0 / %1")
            steps.push_back("path " + text(e, 1) + " " + text(e, 2));
        else if (lookup && std::find(steps.begin(), steps.end(), "linetypes") == steps.end())
            steps.push_back("linetypes"); // the library's first lookup, found or not
        else if (t == "command registry %0 refused: %1")
            steps.push_back("registry " + text(e, 1));
    }
    EXPECT_EQ(steps, expected);
}

// A close while a command runs and the CAD's window exists is refused with
// string 125; after the command the same close goes through.
TEST_F(ProcessLifeWithCad, CloseIsRefusedWhileACommandRuns) {
    auto companion = start("companionWithCommand");
    const plat::WindowInfo main = waitLinked();
    ASSERT_NE(main.hwnd, 0u);
    ASSERT_TRUE(plat::postMessage(main.hwnd, WM_VX_IDCMD, 2000, 0));
    ASSERT_TRUE(e2e::waitUntil([] { return !plat::readMessageBoxRecords().empty(); }));
    auto boxes = plat::readMessageBoxRecords();
    EXPECT_EQ(boxes[0].owner, main.hwnd);
    EXPECT_EQ(boxes[0].icon, "INFORMATION");
    EXPECT_EQ(boxes[0].text.rfind("Program nelze ukon\xC4\x8Dit", 0), 0u) << boxes[0].text;

    // The command has ended: now the close goes through and the companion ends.
    ASSERT_TRUE(e2e::waitUntil([] { return plat::NamedEvent::open(kCommandDone) != nullptr; }));
    EXPECT_TRUE(plat::isWindow(main.hwnd));
    ASSERT_TRUE(plat::postMessage(main.hwnd, plat::WM_CLOSE));
    EXPECT_EQ(companion->wait(), 0);
    EXPECT_LT(indexOf(logTemplates(), "%0 (%1) - shutdown started"), logTemplates().size());
}

// A second companion started while the first runs with its CAD hands its
// drawing to that CAD and ends; the first goes on and closes normally.
TEST_F(ProcessLifeWithCad, SecondCompanionOpensItsDrawingInTheRunningCad) {
    auto first = start("companion");
    const plat::WindowInfo main = waitLinked();
    ASSERT_NE(main.hwnd, 0u);

    vxtest::ChildProcess second("companion", {in_.companion.string(), "C:\\V\xC3\xBDkresy\\b c.dxf"});
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(e2e::waitUntil([&] { return !e2e::journal(in_, "open").empty(); }));
    EXPECT_EQ(e2e::journal(in_, "open"), std::vector<std::string>{"C:\\V\xFDkresy\\b c.dxf"});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());

    EXPECT_TRUE(plat::isWindow(main.hwnd));
    ASSERT_TRUE(plat::postMessage(main.hwnd, plat::WM_CLOSE));
    EXPECT_EQ(first->wait(), 0);
}

// Closing the companion gives the CAD back its profile (unless it is one
// of the companion's own, named "VORNEX...") and clears the values that the
// start-up wrote.
TEST_F(ProcessLifeWithCad, ClosingRestoresTheCadProfileAndClearsStartValues) {
    const std::string acadKey = vxcad::InstallOptions{}.acadRegPath;
    auto read = [](const std::string& key, const char* name) {
        reg::Key k;
        std::string text = "<missing>";
        if (reg::Key::open(reg::Hive::CurrentUser, key, reg::keyRead, k) == reg::errorSuccess)
            k.getString(name, text);
        return text;
    };
    struct Case {
        const char* userDatName;
        const char* restored;
    } cases[] = {{"Moje", "Moje"}, {"VORNEX 2D/TZB 15", ""}, {"vornexProfil", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDatName);
        ASSERT_TRUE(plat::ini::writeString(profile_ + "\\DAT\\USER.DAT", "PROFILE", "NAME", c.userDatName));
        auto companion = start("companion");
        const plat::WindowInfo main = waitLinked();
        ASSERT_NE(main.hwnd, 0u);
        EXPECT_NE(read("Software\\Tessaro\\Vornex LT", "VXLTDir"), "<missing>");
        ASSERT_TRUE(plat::postMessage(main.hwnd, plat::WM_CLOSE));
        EXPECT_EQ(companion->wait(), 0);
        EXPECT_EQ(read(acadKey + "\\Profiles", ""), c.restored);
        EXPECT_EQ(read("Software\\Tessaro\\Vornex LT", "VXLTDir"), "<missing>");
        EXPECT_EQ(read(acadKey + "\\FixedProfile\\General", "A_LIBRARY"), "");
        EXPECT_EQ(read(acadKey + "\\FixedProfile\\General", "S_LIBRARY"), "");
        // The next round starts its own CAD: this one goes, asked to or not.
        if (auto cad = cadWindow())
            ::kill(static_cast<pid_t>(cad->processId), SIGKILL);
        EXPECT_TRUE(e2e::waitUntil([] { return !cadWindow(); }));
    }
}

} // namespace

// The CAD going away in the ways its user can make it go while a command of
// the companion waits for them (a pick through the menu-command engine, a
// point or string prompt over the host link): a close instead of an answer,
// the window and then the DDE server gone with the process lingering on, two
// closes, a close while the user's own macro pauses, a CAD gone as soon as a
// menu pick stored a command number. The wait must end, the command with it, and the
// companion end as it does when idle, not waiting for the CAD's process;
// nothing the wait used may be freed under it (the sanitizer build reports
// that).
namespace cad_gone {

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

} // namespace cad_gone
