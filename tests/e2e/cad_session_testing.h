#pragma once
// Shared by the end-to-end tests of the CAD link: a session installed in the
// test's runtime root, the CAD's journal, and small waits with a bound.

#include "app/companion_setup.h"
#include "app/winmain.h"
#include "cad/cad_install.h"
#include "cad/cad_journal.h"
#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "host/cmdline.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/hostlink.h"
#include "host/input_services.h"
#include "host/menuwork.h"
#include "platform/dde/dde.h"
#include "platform/process/process.h"
#include "platform/resource/resource_module.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace e2e {

inline vxcad::Installed install(std::vector<std::pair<std::string, std::string>> cadSettings,
                                bool withCompanion = true) {
    vxcad::InstallOptions o;
    o.buildBin = vxtest::buildDir() / "bin";
    o.cadSettings = std::move(cadSettings);
    o.withCompanion = withCompanion;
    // The companion's entry runs in a child of the test program: only its folder and config.ini are
    // needed.
    o.copyCompanionProgram = false;
    std::string error;
    auto in = vxcad::installSession(o, &error);
    if (!in)
        ADD_FAILURE() << "install: " << error;
    return in ? *in : vxcad::Installed{};
}

// Waits up to `limit` for `done`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = vxtest::hangLimit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits until the companion has linked: the CAD's command line, the host link
// and the menu-command engine that every typed command goes through.
inline bool waitForCompanionLink() {
    return waitUntil([] { return CommandLineHasClient() && hostLink::isOpen() && menuWorkRunning(); });
}

// What the CAD went through, for the messages of failed expectations.
inline std::string journalText(const vxcad::Installed& in) {
    std::string out = "the CAD's journal:\n";
    for (const auto& [kind, text] : vxcad::readJournal(in.journal))
        out += "  " + kind + ": " + vxcad::Journal::escape(text) + "\n";
    return out;
}

inline std::vector<std::string> journal(const vxcad::Installed& in, const std::string& kind) {
    std::vector<std::string> out;
    for (auto& [k, t] : vxcad::readJournal(in.journal))
        if (k == kind)
            out.push_back(t);
    return out;
}

// Hands the stand-in CAD of process `pid` a command text over a DDE
// conversation of its own, as a note to its user script ("waitfor <text>"
// goes on once the text arrived): how a test tells the CAD's user that it saw
// what it waited for. A CAD in a modal dialog takes the text and runs it after.
inline bool tellCad(std::uint32_t pid, const std::string& text) {
    auto c = plat::dde::Conversation::connect("AutoCAD LT.DDE", "SYSTEM", pid_t(pid));
    return c && c->execute(text + '\0', vxtest::hangLimit) == plat::dde::ExecResult::accepted;
}
// The same for the CAD a session started (its process id from its journal).
inline bool tellCad(const vxcad::Installed& in, const std::string& text) {
    auto pids = journal(in, "pid");
    return !pids.empty() && tellCad(std::uint32_t(std::atoi(pids[0].c_str())), text);
}

inline std::string writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

// Ends a CAD still running when the test leaves: a failed test leaves nothing behind.
struct ProcessGuard {
    plat::Process* process;
    ~ProcessGuard() {
        if (process && !process->exitCode())
            process->terminate(137);
    }
};

// Ends the CAD a session started (its process id is in its journal) when the test leaves.
struct SessionCadGuard {
    const vxcad::Installed& in;
    ~SessionCadGuard() {
        for (const auto& pid : journal(in, "pid")) {
            int p = std::atoi(pid.c_str());
            if (p > 0)
                ::kill(p, SIGKILL);
        }
    }
};

// Closes the host link once `limit` has passed, so that a request waiting for
// an answer that never comes (an interactive one waits without time-out) ends.
class LinkWatchdog {
  public:
    explicit LinkWatchdog(std::chrono::milliseconds limit)
        : thread_([this, limit] {
              std::unique_lock l(m_);
              if (!cv_.wait_for(l, limit, [this] { return done_; }))
                  hostLink::close();
          }) {}
    ~LinkWatchdog() {
        {
            std::lock_guard l(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The lines of a text file.
inline std::vector<std::string> readLines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The first (kind, text) pair of `lines` (any text when `text` is empty); -1 when none.
inline size_t indexOf(const std::vector<std::pair<std::string, std::string>>& lines, const std::string& kind,
                      const std::string& text = {}) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].first == kind && (text.empty() || lines[i].second == text))
            return i;
    return size_t(-1);
}

// The host link gives the hook 500 ms for a reply, the companion's guard
// against a hung CAD; on a loaded test machine the stand-in CAD's hook can
// take longer, and these sessions are about what the requests carry: a
// companion run in a child of the test program waits up to the hang limit.
inline void waitForTheHookAsLongAsItTakes() {
    hostLink::replyTimeoutMs = vxtest::hangLimitMs;
}

// Runs the companion's entry in this (child) process with `args` while
// `driver` plays the test's side; gives the entry's result once both ended.
inline int runCompanionEntry(std::vector<std::string> args, std::thread driver) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = WinMainFromArgs(int(args.size()), argv.data());
    driver.join();
    return rc;
}

// The companion's entry in a child process as its program starts it: the
// configuration of the installed program `args[0]`, its resource module and
// CAD release, the layer keys and (with `exchanges`) the drawing exchanges
// linked in; `drive` plays the test's side with the results file `args[1]`;
// the entry gets the drawing `args[2]`. 90 when the configuration is unreadable,
// 91 when the commands cannot be set up.
inline int runLinkedCompanion(const std::vector<std::string>& args,
                              void (*drive)(const std::filesystem::path&), bool exchanges) {
    try {
        theConfig = new ini_config(args[0]);
    } catch (...) {
        return 90;
    }
    plat::setCurrentResourceModule(plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr"));
    if (!setUpCompanion())
        return 91;
    if (!exchanges) {
        // Without the drawing exchanges: the CAD's table keeps only what the layer keys use.
        DxfCadServices cad = cadServiceTable();
        cad.getVar = nullptr;
        cad.getVarText = nullptr;
        cad.sendPointCommand = nullptr;
        cad.altSend = nullptr;
        cad.busyHandshake = nullptr;
        cad.messageBox = nullptr;
        cad.showHelp = nullptr;
        cad.insertsUnitless = nullptr;
        cad.requestTextStyles = nullptr;
        cad.printLine = nullptr;
        setCadServices(cad);
        SetLoadDxfIn(nullptr);
    }
    waitForTheHookAsLongAsItTakes();
    std::vector<std::string> argvText{args[0], args[2]};
    return runCompanionEntry(std::move(argvText), std::thread(drive, std::filesystem::path(args[1])));
}

// The name of a parameterised test's case: its `name` field with letters and
// digits kept and every other run of characters made one "_".
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string out;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            out += *p;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    return out;
}

// Runs /usr/bin/python3 with `args` (a failed run fails the test): what it printed.
inline std::string runPython(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = vxtest::runProgram(argv, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// A session whose companion runs as its own program, the CAD playing the
// user's script `userScript` and saving the drawing as it closes, into `in`
// (a fatal failure when it cannot be installed).
inline void
installForCompanionProgram(const std::filesystem::path& userScript, vxcad::Installed& in,
                           const std::vector<std::pair<std::string, std::string>>& cadSettings = {}) {
    vxcad::InstallOptions o;
    o.buildBin = vxtest::buildDir() / "bin";
    o.cadSettings = {{"Script", userScript.string()}, {"SaveOnClose", "1"}};
    for (const auto& setting : cadSettings)
        o.cadSettings.push_back(setting);
    std::string error;
    auto installed = vxcad::installSession(o, &error);
    ASSERT_TRUE(installed) << error;
    in = *installed;
}

// Runs the installed companion program on `drawing` until the CAD has closed
// (a CAD left running is ended); its exit code must be 0.
inline void runCompanionProgram(const vxcad::Installed& in, const std::filesystem::path& drawing) {
    SessionCadGuard guard{in};
    std::string out;
    int rc = vxtest::runProgram({in.companion.string(), drawing.string()}, &out);
    EXPECT_EQ(rc, 0) << out;
}

} // namespace e2e
