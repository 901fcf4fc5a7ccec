// From a menu pick in the stand-in CAD to a module's entities in its drawing,
// many picks, timed by their parts. The program plays both sides: run plainly
// it installs a session in a fresh runtime root (the stand-in CAD, the
// companion's folder with this program as the companion, the recording test
// module as "ZOVOV.VRX"), starts itself there as the companion and watches
// the CAD's journal; as the companion it runs the real entry with one row of
// its own: the round trip 2024 (every object written and erased, phase-2
// number 1026, command 91) calls the module, which draws a line through each
// exchange, committed into the drawing.
//
// Parts of one pick (the steady clock is shared by the processes):
//   poll 1   the menu's IDCMD stored -> the phase-1 script received by the CAD
//   phase 1  the script received -> its phase-2 number stored
//   poll 2   the phase-2 number stored -> the command's body starts
//   load     body start -> the export called (input loaded, exchanges opened)
//   export   the export's own time
//   insert   the export's return -> both exchanges inserted (BUSY handshakes):
//            the text one (to the CAD's first "BUSY 0"), then the binary one
//   beyond   the total less the two polls
//   module_command_bench [picks]   (default 20)
#include "app/companion_setup.h"
#include "app/winmain.h"
#include "cad/cad_install.h"
#include "cad/cad_journal.h"
#include "dispatch/command_frame.h"
#include "dispatch/module_commands.h"
#include "dispatch/resource_library.h"
#include "platform/process/process.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the companion side

constexpr std::uint32_t kCommand = 91;

void timedBody(CommandContext& context) {
    const long long start = now();
    if (const ModuleCommandRow* row = findModuleCommandRow(context.number))
        runModuleCommand(*row, context);
    if (FILE* f = std::fopen(std::getenv("VX_BENCH_TIMES"), "a")) {
        std::fprintf(f, "%lld %lld\n", start, now());
        std::fclose(f);
    }
}

int companion(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    if (!setUpCompanion())
        return 1;
    ModuleCommandRow row;
    row.first = row.last = kCommand;
    row.module = "ZOVOV.VRX";
    row.exportName = "Zovov";
    row.input = ModuleInput::dxfIn;
    row.sessions = ModuleSessions::both;
    row.args = ModuleArgs::description;
    row.result = ModuleResult::commitOrDrop;
    registerModuleCommandRow(row);
    overrideCommandBody(kCommand, timedBody);
    return WinMainFromArgs(argc, argv);
}

// ---- the watching side

struct stamped {
    long long t;
    std::string kind, text;
};

// Follows the journal file while `running`, stamping each line as it appears.
std::vector<stamped> followJournal(const fs::path& file, const std::function<bool()>& running) {
    std::vector<stamped> out;
    std::string pending;
    std::ifstream in;
    std::streamoff at = 0;
    auto drain = [&] {
        if (!in.is_open()) {
            in.open(file, std::ios::binary);
            if (!in.is_open())
                return;
        }
        in.clear();
        in.seekg(at);
        char buffer[65536];
        while (in.read(buffer, sizeof buffer), in.gcount() > 0) {
            at += in.gcount();
            pending.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        const long long t = now();
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::size_t sp = line.find(' ');
            out.push_back({t, line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1)});
        }
    };
    while (running()) {
        drain();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    drain();
    return out;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<std::string> readLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

int watch(const fs::path& self, int picks) {
    char rootTemplate[] = "/tmp/vxbench-XXXXXX";
    if (!::mkdtemp(rootTemplate))
        return 2;
    const fs::path root = rootTemplate;
    ::setenv("VORNEX_ROOT", root.c_str(), 1);
    const fs::path bin = self.parent_path();

    std::string user = "timeout 30000\nwait 1500\n"
                       "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                       "type _line\\n0,0\\n10,10\\n\\n\n";
    // Spaced unevenly, so that the picks fall at every phase of the 200 ms poll.
    for (int i = 0; i < picks; ++i)
        user += "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2024;\nwait " + std::to_string(1200 + (i * 73) % 200) +
                "\n";
    user += "close\n";
    const fs::path userFile = root / "user.txt";
    std::ofstream(userFile) << user;

    vxcad::InstallOptions o;
    o.buildBin = bin;
    o.cadSettings = {{"Script", userFile.string()}};
    std::string error;
    auto in = vxcad::installSession(o, &error);
    if (!in) {
        std::fprintf(stderr, "install: %s\n", error.c_str());
        return 2;
    }
    // This program is the companion; the recording module stands in for the module.
    fs::remove(in->companion);
    fs::copy_file(self, in->companion);
    fs::copy_file(bin / "testmodules" / "ZOVOV.vrx", in->programFolder / "ZOVOV.VRX");
    const fs::path drawing = root / "vykres.dxf";
    std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

    const fs::path times = root / "times.txt", log = root / "recorder.log";
    plat::ProcessStart how;
    how.program = in->companion;
    how.args = {drawing.string()};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& e : {"VX_BENCH_TIMES=" + times.string(), "VX_RECORDER_LOG=" + log.string(),
                                 std::string("VX_RECORDER_MAKE=both"), std::string("VX_RECORDER_CLOCK=1")})
        env.push_back(e);
    how.environment = env;
    auto child = plat::Process::start(how);
    if (!child) {
        std::fprintf(stderr, "the companion did not start\n");
        return 2;
    }
    auto journal = followJournal(in->journal, [&] { return !child->exitCode(); });

    // Each pick: the journal's stamps, the recorder's clock, the body's times.
    std::vector<long long> stored, script, phase2, busyCleared;
    for (const stamped& s : journal) {
        // The companion sends its texts in lower case; the CAD reads them in any.
        std::string text = s.text;
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (s.kind == "cmd" && text == "_setenv idcmd 2024")
            stored.push_back(s.t);
        else if (s.kind == "exec" && text.find("_dxfout") != std::string::npos)
            script.push_back(s.t);
        else if (s.kind == "cmd" && text == "_setenv idcmd 1026")
            phase2.push_back(s.t);
        else if (s.kind == "cmd" && text == "_setenv busy 0")
            busyCleared.push_back(s.t);
    }
    std::vector<std::pair<long long, long long>> exports, bodies;
    for (const std::string& l : readLines(log)) {
        auto at = l.find(" clock=");
        if (at != std::string::npos)
            exports.emplace_back(std::atoll(l.c_str() + at + 7), std::atoll(l.c_str() + l.find(',', at) + 1));
    }
    for (const std::string& l : readLines(times)) {
        long long a = 0, b = 0;
        if (std::sscanf(l.c_str(), "%lld %lld", &a, &b) == 2)
            bodies.emplace_back(a, b);
    }
    const std::size_t n =
        std::min({stored.size(), script.size(), phase2.size(), exports.size(), bodies.size()});
    std::printf("picks %d, complete %zu (stored %zu, scripts %zu, phase 2 %zu, exports %zu, bodies %zu)\n",
                picks, n, stored.size(), script.size(), phase2.size(), exports.size(), bodies.size());
    std::map<std::string, std::vector<double>> parts;
    const char* order[] = {"poll 1", "phase 1", "poll 2",   "load",  "export",
                           "insert", "  text",  "  binary", "total", "beyond"};
    auto ms = [](long long a, long long b) { return (b - a) / 1e6; };
    for (std::size_t i = 0; i < n; ++i) {
        parts["poll 1"].push_back(ms(stored[i], script[i]));
        parts["phase 1"].push_back(ms(script[i], phase2[i]));
        parts["poll 2"].push_back(ms(phase2[i], bodies[i].first));
        parts["load"].push_back(ms(bodies[i].first, exports[i].first));
        parts["export"].push_back(ms(exports[i].first, exports[i].second));
        parts["insert"].push_back(ms(exports[i].second, bodies[i].second));
        // The text exchange's insert ends with the CAD's first BUSY 0 after the export.
        auto cleared = std::find_if(busyCleared.begin(), busyCleared.end(),
                                    [&](long long t) { return t > exports[i].second; });
        if (cleared != busyCleared.end() && *cleared < bodies[i].second) {
            parts["  text"].push_back(ms(exports[i].second, *cleared));
            parts["  binary"].push_back(ms(*cleared, bodies[i].second));
        }
        parts["total"].push_back(ms(stored[i], bodies[i].second));
        // What the pick costs beyond its two polls, pick by pick (medians of
        // the parts do not add up).
        parts["beyond"].push_back(ms(stored[i], bodies[i].second) - ms(stored[i], script[i]) -
                                  ms(phase2[i], bodies[i].first));
    }
    std::printf("%-8s %9s %9s %9s\n", "part", "median", "min", "max");
    for (const char* p : order) {
        auto& v = parts[p];
        if (v.empty())
            continue;
        std::printf("%-8s %8.1fms %8.1fms %8.1fms\n", p, median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return n == static_cast<std::size_t>(picks) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    if (std::getenv("VX_BENCH_TIMES"))
        return companion(argc, argv);
    return watch(self, argc > 1 ? std::max(1, std::atoi(argv[1])) : 20);
}
