#pragma once
// Shared by the end-to-end tests of the menu-command engine: the companion's
// entry runs in a child process of the test program while a driver thread
// uses the engine against the stand-in CAD and writes what it saw, a line
// "<key> <value>" at a time, into a results file.

#include "app/winmain.h"
#include "host/acad_env.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/config.h"
#include "host/hostlink.h"
#include "host/menuwork.h"
#include "platform/resource/resource_module.h"
#include "tests/e2e/cad_session_testing.h"

#include <fstream>
#include <map>
#include <thread>

namespace e2e {

// The companion's entry with `drive` on a second thread once the CAD is
// linked (DDE client, engine, host link answering). args: the installed
// companion program, the results file, then the companion's own arguments.
// Afterwards "DONE" is set in the CAD, whose user script then closes it.
inline int runCompanionDriven(const std::vector<std::string>& args,
                              const std::function<void(std::ostream&)>& drive) {
    using namespace std::chrono_literals;
    try {
        theConfig = new ini_config(args.at(0));
    } catch (...) {
        return 90;
    }
    plat::setCurrentResourceModule(plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr"));
    waitForTheHookAsLongAsItTakes();
    std::thread driver([&] {
        std::ofstream out(args.at(1));
        bool ready = waitUntil([] { return CommandLineHasClient(); }) &&
                     waitUntil([] { return menuWorkRunning(); }) && waitUntil([] {
                         char buf[4096] = "";
                         return hostLink::isOpen() && hostLink::getVar("DWGNAME", buf);
                     });
        if (!ready) {
            out << "not ready\n";
        } else {
            // An interactive request that is never answered ends when the link closes.
            LinkWatchdog watchdog(vxtest::hangLimit);
            drive(out);
        }
        out.flush();
        SendRawCommandText("_setenv\nDONE\n1\n");
    });
    std::vector<std::string> argvText{args[0]};
    argvText.insert(argvText.end(), args.begin() + 2, args.end());
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = WinMainFromArgs(int(argvText.size()), argv.data());
    driver.join();
    return rc;
}

// The results file as key and value (the first blank separates them).
inline std::map<std::string, std::string> readResults(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::map<std::string, std::string> out;
    for (std::string l; std::getline(in, l);) {
        auto sp = l.find(' ');
        out[l.substr(0, sp)] = sp == std::string::npos ? "" : l.substr(sp + 1);
    }
    return out;
}

} // namespace e2e
