// The drainage module Drenix.vrx end to end: the installed companion against
// the stand-in CAD, the module reached from a menu pick through the signed
// command registry. The user selects a drawing's building-services elements
// (stand marks and fixtures, INSERTs with TZB_DATA and TZB_INSPT) and a
// line; they travel to the module through the companion's exchanges and come
// back regenerated from the catalogue with their data unchanged, the line as
// it was.

#include "platform/msgbox/msgbox.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/drenix_session_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A drawing in millimetres: a stand mark, a WC and a wall line. Each element
// is an INSERT of a block of its own, with the data the catalogue's element
// carries (values in ASCII, so that nothing depends on the drawing's code page).
constexpr const char* kMakeDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
for app in ('TZB_DATA', 'TZB_INSPT'):
    doc.appids.new(app)
msp = doc.modelspace()
def element(name, at, angle, pairs, inspt):
    b = doc.blocks.new(name)
    b.add_circle((0, 0), 100)
    e = msp.add_blockref(name, at, dxfattribs={'rotation': angle, 'layer': 'ZTI'})
    e.set_xdata('TZB_DATA', [(1000, v) for v in pairs])
    e.set_xdata('TZB_INSPT', [(1070, 0)] + [(1010, p) for p in inspt])
element('STO1', (1000, 2000), 90, ['Z-STO-01', '_TYPE', '197', '_NAME', 'STO', 'OZ', 'S1', 'PD', '1.NP',
        'ZZ', 'X'], [(0, 0, 0), (0, -1, 0)])
element('WC1', (3000, 2500), 0, ['Z-WC-01', '_TYPE', '129', '_NAME', 'WC', 'PD', '1.NP', 'DU', '2.0',
        'DM', '110'], [(0, 0, 0), (0, -1, 0)])
msp.add_line((0, 0), (5000, 0), dxfattribs={'layer': 'STENY'})
doc.saveas(sys.argv[1])
)";

// Every INSERT as "TZB_DATA pairs sorted | TZB_INSPT values | point | rotation", and the other entities.
constexpr const char* kDescribe = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
out, blocks = [], []
for e in doc.modelspace():
    if e.dxftype() != 'INSERT' or not e.has_xdata('TZB_DATA') or not e.has_xdata('TZB_INSPT'):
        out.append(f'{e.dxftype()}@{e.dxf.layer}')
        continue
    data = [v for c, v in e.get_xdata('TZB_DATA')]
    pairs = sorted(f'{k}={v}' for k, v in zip(data[1::2], data[2::2]))
    inspt = [v for c, v in e.get_xdata('TZB_INSPT')]
    pts = ' '.join(f'({p[0]:.3f},{p[1]:.3f})' if not isinstance(p, int) else str(p) for p in inspt)
    out.append(f'{data[0]} {" ".join(pairs)} | {pts} | ({e.dxf.insert.x:.1f},{e.dxf.insert.y:.1f}) '
               f'{e.dxf.rotation % 360:.1f} @{e.dxf.layer}')
    blocks.append(e.dxf.name)
print('\n'.join(sorted(out)))
print('blocks', ' '.join(sorted(blocks)))
)";

std::string python(const std::vector<std::string>& args) {
    std::string out = e2e::runPython(args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class DrenixSession : public e2e::DrenixCadSession {
  public:
    // The session with a registry whose command VXDRENIX runs the export Drenix.
    void install(const std::string& user) {
        ASSERT_NO_FATAL_FAILURE(DrenixCadSession::install(user, {e2e::kRiserSectionEntry}, false));
        python({"-c", kMakeDrawing, drawing_.string()});
        before_ = python({"-c", kDescribe, drawing_.string()});
    }
    void run() {
        DrenixCadSession::run();
        after_ = python({"-c", kDescribe, drawing_.string()});
    }
    std::string before_, after_;
};

const std::string kSelectAll = e2e::riserSectionUser();

TEST(DrenixE2e, ElementsTravelThroughTheExchangesAndComeBackUnchanged) {
    DrenixSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kSelectAll));
    ASSERT_NE(s.before_.find("Z-STO-01"), std::string::npos) << s.before_;
    s.run();
    // No pipe joins the stand mark and the WC, so no stack can be built: the
    // message, and the same elements with the same data in their own blocks
    // and the wall line come back.
    auto lines = [](const std::string& d) {
        std::vector<std::string> out;
        std::istringstream in(d.substr(0, d.find("blocks ")));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    const std::vector<std::string> after = lines(s.after_);
    for (const std::string& line : lines(s.before_))
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line << "\n" << s.after_;
    EXPECT_NE(s.after_.find("STO1"), std::string::npos) << s.after_;
    EXPECT_NE(s.after_.find("WC1"), std::string::npos) << s.after_;
    EXPECT_TRUE(s.received("_dxfout"));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("nelze sestavit"), std::string::npos) << boxes[0].text;
}

// The user cancels the selection: nothing is taken and the drawing stays.
TEST(DrenixE2e, CancelledSelectionLeavesTheDrawing) {
    DrenixSession s;
    ASSERT_NO_FATAL_FAILURE(s.install("waitlink\n"
                                      "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                                      "pick VXDRENIX\n"
                                      "waitprompt\n"
                                      "cancel\n"
                                      "waitfor _.undo _end\n"
                                      "close\n"));
    s.run();
    std::string all;
    for (auto& [k, t] : vxcad::readJournal(s.in_.journal))
        all += k + ": " + t + "\n";
    EXPECT_TRUE(s.received("_select")) << all; // the module asked for the selection
    EXPECT_FALSE(s.received("_dxfout"));
    EXPECT_EQ(s.after_, s.before_);
}

// The user picks only the wall line, on a locked layer: the load of the pick
// finds nothing the command may take, the companion says so in its own text
// (the module's resources are current then) and the command ends there.
TEST(DrenixE2e, APickWhollyOnLockedLayersIsToldInTheCompanionsText) {
    DrenixSession s;
    ASSERT_NO_FATAL_FAILURE(s.install("waitlink\n"
                                      "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                                      "pick VXDRENIX\n"
                                      "waitprompt\n"
                                      "string _W\n"
                                      "string -100,-100\n"
                                      "string 5100,100\n"
                                      "string \n"
                                      "waitfor _.undo _end\n"
                                      "waitgroups 0\n"
                                      "close\n"));
    python({"-c",
            "import sys, ezdxf\nd = ezdxf.readfile(sys.argv[1])\n"
            "(d.layers.get('STENY') if 'STENY' in d.layers else d.layers.add('STENY')).lock()\n"
            "d.saveas(sys.argv[1])\n",
            s.drawing_.string()});
    s.run();
    EXPECT_EQ(s.after_, s.before_);
    EXPECT_FALSE(s.received("_erase"));
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u) << e2e::journalText(s.in_);
    EXPECT_NE(boxes[0].text.find("zam\xC4\x8D"
                                 "en\xC3\xBD"
                                 "ch hladin"),
              std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find('%'), std::string::npos) << boxes[0].text;
}

// The building-services manager link end to end: a building-services
// command has chosen database Z (the recording module stands in for the
// insertion module), the user writes the drawing's objects to the exchange
// file and picks the manager command (command 5007). The companion calls the
// real Tzb2Manager of Drenix.vrx, which reads the objects, brings those whose
// extrusion points down the Z axis into world coordinates and drops the
// tilted one; the stand-in manager program is started with the database's
// path and records the three packets.
constexpr const char* kMakeManagerDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
msp = doc.modelspace()
msp.add_circle((5, 2), 1, dxfattribs={'extrusion': (0, 0, -1), 'layer': 'ZTI'})
msp.add_arc((20, 10), 2, 0, 90, dxfattribs={'extrusion': (0, 0, -1)})
msp.add_circle((7, 7), 3, dxfattribs={'extrusion': (1, 0, 0)})
msp.add_line((0, 0), (50, 0))
doc.saveas(sys.argv[1])
)";

// The packet's fields (the stand-in shows NULs as '~').
std::vector<std::string> fields(const std::string& packet) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = packet.find('~', at)) != std::string::npos; at = end + 1)
        out.push_back(packet.substr(at, end - at));
    return out;
}

// Every stand-in manager ends (it would hold the companion's output open for its minute).
void endManagers() {
    for (const plat::WindowInfo& w : plat::enumWindows())
        if (w.className == "TZBMGR")
            plat::postThreadMessage(w.threadId, plat::WM_QUIT);
}

TEST(DrenixE2e, ManagerCommandHandsThePickedObjectsInWorldCoordinates) {
    vxtest::TempRuntimeRoot root;
    const fs::path managerLog = root.path() / "tzbmgr.log", recorderLog = root.path() / "recorder.log";
    setenv("VX_TZBMGR_LOG", managerLog.c_str(), 1);
    setenv("VX_RECORDER_LOG", recorderLog.c_str(), 1);
    setenv("VX_RECORDER_ANSWER", "0", 1);
    const std::string user =
        "waitlink\n"
        "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
        "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2139;\n"
        "waitfor _undo\\n_end\n"
        "type _dxfout\\nC:/Users/user/AppData/Local/Temp/VXTMP/DXFIN.DXF\\n_O\\n_ALL\\n\\n_B\\n\n"
        "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;1145;\n"
        "waitfor manager-done\n"
        "close\n";
    vxcad::Installed in;
    ASSERT_NO_FATAL_FAILURE(
        e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", user), in));
    ASSERT_NO_FATAL_FAILURE(e2e::DrenixCadSession::installModule(in, {"TZBMGR.EXE"}));
    fs::copy_file(vxtest::buildDir() / "bin" / "testmodules" / "TZB_INS.vrx",
                  in.programFolder / "TZB_INS.VRX");
    const fs::path drawing = root.path() / "sprava.dxf";
    python({"-c", kMakeManagerDrawing, drawing.string()});
    // Once the manager has all three packets the test tells the CAD's user, who closes.
    std::thread watcher([&] {
        e2e::waitUntil([&] { return e2e::readLines(managerLog).size() >= 4; });
        endManagers();
        e2e::tellCad(in, "manager-done");
    });
    e2e::runCompanionProgram(in, drawing);
    watcher.join();
    endManagers();
    for (const char* name : {"VX_TZBMGR_LOG", "VX_RECORDER_LOG", "VX_RECORDER_ANSWER"})
        unsetenv(name);

    std::string all;
    for (auto& [k, t] : vxcad::readJournal(in.journal))
        all += k + ": " + t + "\n";
    const std::vector<std::string> packets = e2e::readLines(managerLog);
    ASSERT_EQ(packets.size(), 4u) << all;
    EXPECT_EQ(packets[0], "start C:\\TZB\\Z.sqlite");
    EXPECT_EQ(packets[1], "7d3e5001 16 C:\\TZB\\Z.sqlite~");
    EXPECT_EQ(packets[3], "7d3e5030 0 ");
    const std::string& data = packets[2];
    ASSERT_EQ(data.rfind("7d3e5010 ", 0), 0u) << data;
    const std::vector<std::string> f = fields(data.substr(data.find(' ', 9) + 1));
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0], "VXRB1");
    // The entities one after another, each up to its empty field.
    std::vector<std::vector<std::string>> entities(1);
    for (size_t i = 1; i < f.size(); ++i)
        if (f[i].empty())
            entities.emplace_back();
        else
            entities.back().push_back(f[i]);
    entities.pop_back();
    auto has = [](const std::vector<std::string>& e, const std::string& group) {
        return std::find(e.begin(), e.end(), group) != e.end();
    };
    std::vector<std::string> types;
    for (const auto& e : entities) {
        types.push_back(e.empty() ? "" : e[0]);
        for (const std::string& group : e)
            EXPECT_NE(group.rfind("410=", 0), 0u) << group; // no layout names
    }
    EXPECT_EQ(types, (std::vector<std::string>{"0=CIRCLE", "0=ARC", "0=LINE"})) << data;
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_TRUE(has(entities[0], "10=-5,2,0")) << data;
    EXPECT_TRUE(has(entities[1], "10=-20,10,0")) << data;
    // The arc's angles went through the file in degrees.
    auto real = [](const std::vector<std::string>& e, const std::string& code) {
        for (const std::string& group : e)
            if (group.rfind(code + "=", 0) == 0)
                return std::strtod(group.c_str() + code.size() + 1, nullptr);
        return -1.0;
    };
    EXPECT_NEAR(real(entities[1], "50"), M_PI / 2, 1e-12) << data;
    EXPECT_NEAR(real(entities[1], "51"), M_PI, 1e-12) << data;
    for (int i : {0, 1})
        for (const std::string& group : entities[static_cast<size_t>(i)])
            EXPECT_NE(group.rfind("210=", 0), 0u) << group;
    EXPECT_EQ(e2e::journal(in, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

} // namespace
