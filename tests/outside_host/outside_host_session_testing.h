#pragma once
// End-to-end runs of module exports through the outside test host
// (outside_host_main.cpp): a session installed in the test's runtime root
// with the test host as the companion and the module beside it, the CAD's
// user played from a script, the drawing saved when the CAD closes, and the
// saved drawing judged by ezdxf.
//
//   vxtest::TempRuntimeRoot root;
//   auto run = outside::run({"call CLineFAng 45"}, "point 10,20\n");
//   EXPECT_EQ(run.results, (std::vector<std::string>{"CLineFAng 1", "done"}));
//   EXPECT_EQ(outside::ezdxf(run.drawing, "print(len(msp.query('LINE')))"), "1\n");
//
// The calls are the lines of the test host's calls file; the user script is
// the stand-in CAD's script (cad/cad_script.h) and runs from the start, its
// answers queued until a prompt asks for them; "waitfor DONE" and "close"
// are appended.

#include "platform/runtime/runtime.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace outside {

namespace fs = std::filesystem;

struct Run {
    int exitCode = -1;
    std::vector<std::string> results; // the test host's results file, a line an entry
    fs::path drawing;                 // the drawing the CAD saved on close
    vxcad::Installed installed;
    std::string output; // what the host printed
    // The CAD's journal entries of a kind ("cmd", "error", "prompt", ...).
    std::vector<std::string> journal(const std::string& kind) const { return e2e::journal(installed, kind); }
};

struct Options {
    // The drawing the session opens (copied into the runtime root); empty: data/drawings/plan.dxf
    // (a floor plan of LINEs on "STENY" from (0,0) to (8000,6000), a CIRCLE and a TEXT).
    fs::path drawing;
    // Module files of the build's bin folder put beside the host.
    std::vector<std::string> modules = {"Zovov.vrx", "Zovov.vxr"};
    // Further keys of the CAD's vxcad.ini.
    std::vector<std::pair<std::string, std::string>> cadSettings;
    // Keys of the companion's config.ini added to (or replacing) the install's.
    std::vector<std::pair<std::string, std::string>> configSettings;
    // The CAD's registry installation and product name; empty: the install's (AutoCAD LT 2013).
    std::string acadRegPath, productName;
    // Files put into the runtime root before the run (path relative to the root, content).
    std::vector<std::pair<std::string, std::string>> files;
    // Environment of the host, as NAME=value (a dialog script, ...).
    std::vector<std::string> environment;
    // Run once the session is installed, before the host starts (settings files of the profile, ...).
    std::function<void()> before;
};

// Runs the host with `calls` while the CAD plays `userScript` (the root must be the test's runtime root).
inline Run run(const std::vector<std::string>& calls, const std::string& userScript, const Options& o = {}) {
    using namespace std::chrono_literals;
    Run r;
    const fs::path root = plat::runtimeRoot();
    for (const auto& [path, content] : o.files)
        e2e::writeFile(root / path, content);
    std::string script = userScript;
    if (!script.empty() && script.back() != '\n')
        script += '\n';
    // The calls may take minutes on a loaded machine: the limit only ends a hung run.
    script += "timeout 600000\nwaitfor DONE\nclose\n";
    const std::string scriptFile = e2e::writeFile(root / "outside" / "user.txt", script);
    std::vector<std::pair<std::string, std::string>> cad = {{"Script", scriptFile}, {"SaveOnClose", "1"}};
    cad.insert(cad.end(), o.cadSettings.begin(), o.cadSettings.end());
    vxcad::InstallOptions io;
    io.buildBin = vxtest::buildDir() / "bin";
    io.cadSettings = cad;
    io.configSettings = o.configSettings;
    if (!o.acadRegPath.empty())
        io.acadRegPath = o.acadRegPath;
    if (!o.productName.empty())
        io.productName = o.productName;
    io.copyCompanionProgram = false;
    std::string error;
    auto in = vxcad::installSession(io, &error);
    if (!in) {
        ADD_FAILURE() << "install: " << error;
        return r;
    }
    r.installed = *in;
    std::error_code ec;
    fs::copy_file(io.buildBin / "vx_outside_host", in->companion, fs::copy_options::overwrite_existing, ec);
    if (ec)
        ADD_FAILURE() << "copy host: " << ec.message();
    for (const std::string& f : {std::string("vornexlt.vxr")})
        fs::copy_file(io.buildBin / f, in->programFolder / f, fs::copy_options::overwrite_existing, ec);
    for (const std::string& m : o.modules) {
        fs::copy_file(io.buildBin / m, in->programFolder / m, fs::copy_options::overwrite_existing, ec);
        if (ec)
            ADD_FAILURE() << "copy " << m << ": " << ec.message();
    }
    r.drawing = root / "outside" / "drawing.dxf";
    fs::copy_file(o.drawing.empty() ? vxtest::sourceDir() / "data" / "drawings" / "plan.dxf" : o.drawing,
                  r.drawing, fs::copy_options::overwrite_existing, ec);
    std::string callText;
    for (const auto& c : calls)
        callText += c + "\n";
    const std::string callsFile = e2e::writeFile(root / "outside" / "calls.txt", callText);
    const fs::path resultsFile = root / "outside" / "results.txt";
    if (o.before)
        o.before();
    e2e::SessionCadGuard cadGuard{*in};
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), o.environment.begin(), o.environment.end());
    argv.insert(argv.end(), {in->companion.string(), "--calls=" + callsFile,
                             "--results=" + resultsFile.string(), r.drawing.string()});
    r.exitCode = vxtest::runProgram(argv, &r.output, 600s); // the CAD script's limit above
    r.results = e2e::readLines(resultsFile);
    r.output += e2e::journalText(*in);
    return r;
}

// Runs a Python snippet with ezdxf on a DXF file: `doc` the document, `msp`
// its model space; gives what it printed (errors included).
inline std::string ezdxf(const fs::path& file, const std::string& snippet) {
    const std::string py =
        "import ezdxf,sys\ndoc=ezdxf.readfile(sys.argv[1])\nmsp=doc.modelspace()\n" + snippet;
    std::string out;
    vxtest::runProgram({"/usr/bin/python3", "-c", py, file.string()}, &out);
    return out;
}

// ezdxf's audit of a DXF file: "" when it finds no error, else one line an error.
inline std::string ezdxfAudit(const fs::path& file) {
    return ezdxf(file, "a=doc.audit()\nfor e in a.errors: print(e.code, e.message)\n");
}

} // namespace outside
