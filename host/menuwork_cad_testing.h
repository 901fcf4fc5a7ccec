#pragma once
// Test support for the menu-command engine: an in-process CAD behind the CAD
// channel (it answers the host link and executes command texts by writing
// the environment values the real CAD's tails write), a runtime root with the
// CAD's environment key and the companion's texts, and a main window whose
// message 1025 plays the dispatcher.

#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/cad_channel.h"
#include "host/menuwork.h"
#include "host/process_state.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace mwtest {

inline constexpr const char* envKey =
    "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409\\FixedProfile\\General";

inline std::string env(const char* name) {
    char buf[acadEnvBufferSize] = "";
    GetAcadEnvStr(name, buf);
    return buf;
}

// The CAD: executes what it is sent at once (the DDE hand-over returns when
// the CAD has run the text), answers the host link from its state.
class FakeCad : public CadChannel {
  public:
    // Behaviour.
    std::atomic<bool> deliver{true};     // command texts reach the CAD
    std::atomic<int> deliverLimit{-1};   // texts delivered before the channel breaks (-1 no limit)
    std::atomic<bool> runTails{true};    // the CAD reaches the tails (clears MS_MNBS)
    std::atomic<bool> link{true};        // the host link answers
    std::atomic<bool> acceptMacro{true}; // the hook starts paused macros
    std::atomic<bool> idle{true};        // command state answered by the hook
    std::atomic<int> busyPolls{0};       // answer "busy" to this many polls first
    // A paused macro keeps the CAD busy (as a macro waits for its user) until
    // the hook has answered "busy" this many times; 0: it runs through at once.
    std::atomic<int> macroBusyAnswers{1};
    // The tails of a macro that ran through are written only when the hook is
    // next asked for the command state (the CAD gets there just then).
    std::atomic<bool> tailsOnQuery{false};
    // What the CAD does with a paused macro's text as it runs (writes a file, say).
    std::function<void(const std::string&)> onMacro;
    // The hook answers the engine's poller only once the thread that ran the
    // macro has asked itself (or the macro ended): the poller's answers come late.
    std::atomic<bool> pollerLate{false};
    std::string exitValue = "1";             // CMDACTIVE when a paused macro ends
    std::map<std::string, std::string> vars; // system variables
    std::vector<int> stringResults{5100};    // results of user input, one per request (last repeats)
    std::vector<std::string> strings;
    double pickedPoint[3] = {1, 2, 3};
    // What happened.
    std::mutex m;
    std::vector<std::string> texts, macros, prompts;
    std::atomic<int> polls{0};

    ~FakeCad() override { endMacro(); }

    bool sendText(std::string_view text) override {
        if (!deliver || deliverLimit == 0)
            return false;
        if (deliverLimit > 0)
            --deliverLimit;
        {
            std::lock_guard lock(m);
            texts.emplace_back(text);
        }
        execute(std::string(text));
        return true;
    }
    bool openLink(std::uint32_t) override { return true; }
    bool linkOpen() override { return link; }
    bool queryBusy(int& flag) override {
        if (!link)
            return false;
        ++polls;
        if (busyPolls > 0) {
            --busyPolls;
            flag = 0;
            return true;
        }
        std::unique_lock lock(busyMutex);
        if (std::this_thread::get_id() == macroCaller)
            callerAsked = true;
        else if (pollerLate)
            busyChanged.wait_for(lock, vxtest::hangLimit, [this] { return callerAsked || released; });
        if (tailsPending) {
            tailsPending = false;
            writeTails();
        }
        flag = idle ? 1 : 0;
        if (!idle) {
            ++busyAnswered;
            busyChanged.notify_all();
        }
        return true;
    }
    bool runMacro(const char* macro) override {
        if (!link || !acceptMacro)
            return false;
        std::string text = env("MS_CMD");
        {
            std::lock_guard lock(m);
            macros.emplace_back(macro);
            texts.push_back(text);
        }
        if (onMacro)
            onMacro(text);
        endMacro();
        const int answers = macroBusyAnswers;
        const bool tails = runTails && text.find("'_.SETENV\nMS_EXIT\n") != std::string::npos;
        {
            std::lock_guard lock(busyMutex);
            busyAnswered = 0;
            released = callerAsked = false;
            macroCaller = std::this_thread::get_id();
            if (answers > 0)
                idle = false;
            else if (tails && tailsOnQuery) {
                tailsPending = true;
                return true;
            }
        }
        // The macro runs in the CAD while the user answers its pauses; its
        // tail, the last thing it runs, comes before the CAD is idle again.
        macroThread = std::thread([this, tails, answers] {
            if (answers > 0) {
                std::unique_lock lock(busyMutex);
                busyChanged.wait_for(lock, vxtest::hangLimit,
                                     [&] { return released || busyAnswered >= answers; });
            }
            if (tails)
                writeTails();
            idle = true;
        });
        return true;
    }
    bool getVar(const char* name, char* buffer) override {
        std::lock_guard lock(m);
        auto it = vars.find(name);
        if (!link || it == vars.end())
            return false;
        std::strcpy(buffer, it->second.c_str());
        return true;
    }
    bool getString(const char* prompt, char* buffer, std::size_t size, int& result) override {
        if (!link)
            return false;
        std::lock_guard lock(m);
        prompts.emplace_back(prompt);
        result = nextResult();
        if (result == 5100 && size > 0) {
            std::string s = strings.empty() ? "" : strings.front();
            std::size_t n = std::min(s.size(), size - 1);
            std::memcpy(buffer, s.data(), n);
            buffer[n] = '\0';
        }
        return true;
    }
    bool getPoint(const double*, const char* prompt, double point[3], int& result) override {
        if (!link)
            return false;
        std::lock_guard lock(m);
        prompts.emplace_back(prompt);
        result = nextResult();
        if (result == 5100)
            std::memcpy(point, pickedPoint, sizeof pickedPoint);
        return true;
    }

    std::vector<std::string> sent() {
        std::lock_guard lock(m);
        return texts;
    }

    // What the CAD does with a plain text: "_.SETENV" commands it understands, the rest it runs.
    void execute(const std::string& text) {
        if (runTails && text.find(acltTail) != std::string::npos)
            WriteAcadEnvStr("MS_MNBS", "0");
    }

  private:
    // Ends a macro still waiting to be seen busy (one sent without a wait).
    void endMacro() {
        {
            std::lock_guard lock(busyMutex);
            released = true;
        }
        busyChanged.notify_all();
        if (macroThread.joinable())
            macroThread.join();
    }
    void writeTails() {
        WriteAcadEnvStr("MS_EXIT", exitValue.c_str());
        WriteAcadEnvStr("MS_MNBS", "0");
    }
    int nextResult() {
        int r = stringResults.front();
        if (stringResults.size() > 1)
            stringResults.erase(stringResults.begin());
        return r;
    }
    std::thread macroThread;
    std::mutex busyMutex;
    std::condition_variable busyChanged;
    int busyAnswered = 0;
    bool released = false, tailsPending = false, callerAsked = false;
    std::thread::id macroCaller;
};

// A runtime root with the CAD's environment key, the companion's texts
// current and the fake CAD behind the channel; the engine's waits shortened.
class EngineTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    FakeCad cad;
    plat::ResourceHandle texts = nullptr, savedTexts = nullptr;
    MenuWorkTimings savedTimings = menuWorkTimings;

    void SetUp() override {
        plat::reg::Key k;
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, envKey, plat::reg::keyAllAccess, k),
                  plat::reg::errorSuccess);
        acadEnvKeyPath = envKey;
        texts = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
        ASSERT_NE(texts, nullptr);
        savedTexts = plat::setCurrentResourceModule(texts);
        SetCadChannel(&cad);
        menuWorkTimings.settle = 5;
    }
    void TearDown() override {
        shutdownMenuWork();
        SetCadChannel(nullptr);
        SetMenuWorkDispatch({});
        menuWorkTimings = savedTimings;
        plat::setCurrentResourceModule(savedTexts);
        acadEnvKeyPath.clear();
    }
};

// A window of the test thread standing for the main window: message 1025
// goes to `onCommand`.
class MainWindowStandIn {
  public:
    std::function<void(plat::WPARAM, plat::LPARAM)> onCommand;

    MainWindowStandIn() {
        static bool registered = [] {
            plat::WNDCLASS cls{};
            cls.className = "MENUWORK TEST MAIN";
            cls.proc = [](plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
                if (msg == WM_VX_IDCMD && current && current->onCommand) {
                    current->onCommand(w, l);
                    return 0;
                }
                return plat::defWindowProc(h, msg, w, l);
            };
            return plat::registerClass(cls);
        }();
        EXPECT_TRUE(registered);
        current = this;
        window = plat::createWindowEx(0, "MENUWORK TEST MAIN", "main", 0, 0, 0, 10, 10, 0, 0, nullptr);
        saved = theMainWindow;
        theMainWindow = window;
    }
    ~MainWindowStandIn() {
        theMainWindow = saved;
        plat::destroyWindow(window);
        current = nullptr;
    }
    // Dispatches this thread's messages until `done` or the time-out.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        plat::Event never(true, false);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitWithMessages(never, 10);
        }
        return true;
    }
    plat::HWND window = 0;

  private:
    plat::HWND saved = 0;
    static inline MainWindowStandIn* current = nullptr;
};

// The registered commands of the fake dispatcher, and the prompt lines.
inline std::mutex linesLock;
inline std::vector<std::string> lines;
inline int findCommand(const char* name) {
    if (strcasecmp(name, "ZOVOV") == 0)
        return 7;
    if (strcasecmp(name, "BUBLINA") == 0)
        return 8;
    return -1;
}
inline void printLine(const char* t) {
    std::lock_guard lock(linesLock);
    lines.push_back(std::string("print:") + t);
}
inline void appendLine(const char* t) {
    std::lock_guard lock(linesLock);
    lines.push_back(std::string("append:") + t);
}

// The menu-command engine started against the fake CAD with the fake
// dispatcher, and a main window stand-in.
class MenuQueueTest : public EngineTest {
  protected:
    MainWindowStandIn main;
    std::vector<plat::WPARAM> ran;
    void SetUp() override {
        EngineTest::SetUp();
        {
            std::lock_guard lock(linesLock);
            lines.clear();
        }
        MenuWorkDispatch d;
        d.findRegisteredCommand = findCommand;
        d.printLine = printLine;
        d.appendLine = appendLine;
        SetMenuWorkDispatch(d);
        ASSERT_TRUE(initMenuWork(1));
    }
};

} // namespace mwtest
