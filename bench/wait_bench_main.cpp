// wait_bench: how soon the platform's and the companion's waits end, the
// speed claims the tests leave out (they only say what a wait gives, so that a
// loaded machine cannot fail them). Each figure is the median of `runs`:
//   dde_stalled   a client's execute answered while three other clients stall
//                 inside frames (they are dropped only after 2 s)
//   registry_wake a change watch woken by another thread's write
//   hostlink_timeout a request the hook never answers (its time-out is 500 ms)
//   busy_timeout  the BUSY wait with a 100 ms time-out while BUSY stays 1
//
//   wait_bench [runs]

#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/hostlink.h"
#include "platform/dde/dde.h"
#include "platform/registry/registry.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const kEnvKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409\\FixedProfile\\General";

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A raw connection to the one DDE server of the runtime root.
int connectRaw() {
    std::filesystem::path sock;
    for (auto& e : std::filesystem::directory_iterator(plat::runtimeDir("dde")))
        sock = e.path();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

double ddeStalled() {
    plat::dde::Server::Handlers h;
    h.execute = [](std::string_view) { return true; };
    auto server = plat::dde::Server::start("svc", "SYSTEM", h);
    if (!server)
        return -1;
    // One inside a hello's header, one inside an execute's payload, one silent.
    int stalled[3] = {connectRaw(), connectRaw(), connectRaw()};
    const std::uint32_t hello[3] = {1, 0, 11}, execute[3] = {3, 1, 6};
    ::send(stalled[0], "\1\0", 2, MSG_NOSIGNAL);
    ::send(stalled[1], hello, sizeof hello, MSG_NOSIGNAL);
    ::send(stalled[1], "svc\0SYSTEM\0", 11, MSG_NOSIGNAL);
    ::send(stalled[1], execute, sizeof execute, MSG_NOSIGNAL);
    ::send(stalled[1], "_li", 3, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    auto t = Clock::now();
    auto c = plat::dde::Conversation::connect("svc", "SYSTEM");
    bool ok = c && c->execute("_circle\n", 10s) == plat::dde::ExecResult::accepted;
    double ms = msSince(t);
    for (int fd : stalled)
        ::close(fd);
    return ok ? ms : -1;
}

double registryWake() {
    plat::reg::Key key;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, kEnvKey, plat::reg::keyAllAccess, key) !=
        plat::reg::errorSuccess)
        return -1;
    plat::reg::ChangeWatch w;
    if (w.arm(key, false, plat::reg::notifyChangeLastSet) != plat::reg::errorSuccess)
        return -1;
    Clock::time_point written;
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        plat::reg::Key k;
        written = Clock::now();
        if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, kEnvKey, plat::reg::keyAllAccess, k) ==
            plat::reg::errorSuccess)
            k.setString("MS_MNBS", "0");
    });
    bool woke = w.wait(10s);
    auto at = Clock::now();
    writer.join();
    return woke ? std::chrono::duration<double, std::milli>(at - written).count() : -1;
}

double hostLinkTimeout() {
    hostLink::init();
    if (!hostLink::open(4242, 4242))
        return -1;
    char buf[4096] = "";
    auto t = Clock::now();
    bool answered = hostLink::getVar("NOBODY", buf); // nobody serves the link
    double ms = msSince(t);
    hostLink::close();
    return answered ? -1 : ms;
}

double busyTimeout() {
    acadEnvKeyPath = kEnvKey;
    WriteAcadEnvStr("BUSY", "1");
    auto t = Clock::now();
    int r = WaitBusyCleared(100);
    double ms = msSince(t);
    return r == busyTimedOut ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    char root[] = "/tmp/vxwaitbench-XXXXXX";
    if (!::mkdtemp(root))
        return 1;
    ::setenv("VORNEX_ROOT", root, 1);
    struct Measure {
        const char* name;
        double (*fn)();
        const char* claim;
    } measures[] = {
        {"dde_stalled", ddeStalled, "well under the 2 s after which stalled frames are dropped"},
        {"registry_wake", registryWake, "milliseconds"},
        {"hostlink_timeout", hostLinkTimeout, "500 ms and little more"},
        {"busy_timeout", busyTimeout, "100 ms and at most one 25 ms poll more"},
    };
    int failed = 0;
    for (const Measure& m : measures) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i)
            ms.push_back(m.fn());
        std::sort(ms.begin(), ms.end());
        if (ms.front() < 0) {
            std::printf("%-17s failed\n", m.name);
            ++failed;
            continue;
        }
        std::printf("%-17s median %8.2f ms  min %8.2f  max %8.2f  (%s)\n", m.name, ms[ms.size() / 2],
                    ms.front(), ms.back(), m.claim);
    }
    std::filesystem::remove_all(root);
    return failed ? 1 : 0;
}
