// The CAD going away in the ways its user can make it go while a command of
// the companion waits for them: the window and then the DDE server gone with
// the process lingering on, a close during a string prompt, two closes, a
// close while the user's own macro pauses, a CAD gone as soon as a menu pick
// stored a command number. The wait must end, the command with it, and the
// companion end as it does when idle, not waiting for the CAD's process;
// nothing the wait used may be freed under it (the sanitizer build reports
// that).
//
// And the stand-in CAD's ROTATE beside ezdxf's transformation of the same
// entities where angles are at their edges: turned blocks whose attributes
// have angles of their own, MTEXT turned by its rotation or its direction,
// stored angles and turns below 0 and beyond a whole turn.

#include "app/mainwnd.h"
#include "app/winmain.h"
#include "cad/cad_drawing.h"
#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "cad/cad_services_testing.h"
#include "common/resbuf.h"
#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "host/config.h"
#include "host/input_services.h"
#include "host/module_api.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace cad_gone_edges {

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
    const int rc = companion.wait(kEndDeadline);
    EXPECT_EQ(rc, 0) << "the companion did not end as it does when idle\n" << e2e::journalText(in);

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

} // namespace cad_gone_edges

namespace vxcad {
namespace rotate_edges {

namespace fs = std::filesystem;

struct RotateFixture {
    Journal journal{""};
    CommandInterpreter* cliPtr = nullptr;
    CadDrawing drawing{journal,
                       [this](const std::string& t, double p[3]) { return cliPtr->parsePoint(t, p); }};
    DrawingServices services{drawing};
    CommandInterpreter cli{services, journal};
    RotateFixture() { cliPtr = &cli; }
};

// Each round's entities: turned blocks with attributes of their own angles,
// MTEXT with a rotation, a direction, both or neither, TEXT; stored angles
// left out or anywhere in two turns either way.
constexpr const char* kMakeEdges = R"PY(
import sys, random, ezdxf
folder, rounds, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
def at():
    return (rnd.uniform(-1000, 1000), rnd.uniform(-1000, 1000))
def angle():
    return rnd.choice([None, 0.0, rnd.uniform(-720, 720), rnd.choice([-360.0, 360.0, 450.0, -90.0])])
def turned(a):
    r = angle()
    if r is not None:
        a['rotation'] = r
    return a
for k in range(rounds):
    doc = ezdxf.new('R2010')
    block = doc.blocks.new('B')
    block.add_line((0, 0), (10, 0))
    msp = doc.modelspace()
    for i in range(count):
        kind = rnd.choice(['INSERT', 'MTEXT', 'TEXT'])
        if kind == 'INSERT':
            ins = msp.add_blockref('B', at(), dxfattribs=turned({}))
            for n in range(rnd.randint(1, 3)):
                ins.add_attrib('T%d' % n, 'a%d' % i, at(), dxfattribs=turned({'height': 2.5}))
        elif kind == 'MTEXT':
            a = {'insert': at(), 'char_height': 2.5, 'width': 20.0}
            how = rnd.choice(['none', 'rotation', 'direction', 'both'])
            if how in ('rotation', 'both'):
                a['rotation'] = rnd.uniform(-720, 720)
            if how in ('direction', 'both'):
                a['text_direction'] = (rnd.uniform(-1, 1), rnd.uniform(-1, 1), 0)
            msp.add_mtext('m%d' % i, dxfattribs=a)
        else:
            msp.add_text('t%d' % i, dxfattribs=turned({'insert': at(), 'height': 2.5}))
    doc.saveas('%s/round%d.dxf' % (folder, k))
)PY";

// ezdxf's transformation beside ours: "kind|x|y|degrees" an entity, the
// MTEXT's angle the one it runs along (its direction before its rotation).
constexpr const char* kCompareEdges = R"PY(
import sys, math, ezdxf
from ezdxf.math import Matrix44
folder, rounds = sys.argv[1], int(sys.argv[2])
bad = []
for k in range(rounds):
    bx, by, a = (float(v) for v in open('%s/round%d.rot' % (folder, k)).read().split())
    m = Matrix44.chain(Matrix44.translate(-bx, -by, 0), Matrix44.z_rotate(math.radians(a)),
                       Matrix44.translate(bx, by, 0))
    doc = ezdxf.readfile('%s/round%d.dxf' % (folder, k))
    expected = []
    for e in doc.modelspace():
        e.transform(m)
        for x in [e] + (list(e.attribs) if e.dxftype() == 'INSERT' else []):
            angle = x.get_rotation() if x.dxftype() == 'MTEXT' else x.dxf.get('rotation', 0.0)
            expected.append((x.dxftype(), x.dxf.insert.x, x.dxf.insert.y, angle))
    ours = [l.split('|') for l in open('%s/round%d.ours' % (folder, k)).read().splitlines()]
    if len(ours) != len(expected):
        bad.append('round %d: %d entities, ezdxf %d' % (k, len(ours), len(expected)))
        continue
    for i, (o, (kind, x, y, angle)) in enumerate(zip(ours, expected)):
        where = 'round %d entity %d %s' % (k, i, kind)
        if o[0] != kind:
            bad.append('%s: ours %s' % (where, o[0]))
            continue
        if abs(float(o[1]) - x) > 1e-6 or abs(float(o[2]) - y) > 1e-6:
            bad.append('%s: at %s,%s, ezdxf %.9g,%.9g' % (where, o[1], o[2], x, y))
        if o[3] == '-' or abs((float(o[3]) - angle + 180) % 360 - 180) > 1e-6:
            bad.append('%s: angle %s, ezdxf %.9g' % (where, o[3], angle))
print('ok' if not bad else '\n'.join(bad[:20]))
)PY";

// Every entity with an angle, turned by ROTATE about random base points by
// angles below 0 and beyond a whole turn, lies and points as ezdxf turns it.
TEST(CadRotateEdges, TurnedBlocksAttributesAndMtextLieAsEzdxfTurnsThem) {
    constexpr int rounds = 8, perRound = 30;
    const auto dir = fs::temp_directory_path() / ("cad-rotate-edges-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "make.py") << kMakeEdges;
    std::ofstream(dir / "compare.py") << kCompareEdges;
    std::mt19937 rng(1215);
    e2e::runPython({(dir / "make.py").string(), dir.string(), std::to_string(rounds),
                    std::to_string(perRound), std::to_string(rng())});
    std::uniform_real_distribution<double> coordinate(-1000, 1000), degrees(-1080, 1080);
    for (int k = 0; k < rounds; ++k) {
        const std::string round = (dir / ("round" + std::to_string(k))).string();
        // Whole turns among the drawn angles.
        const double bx = coordinate(rng), by = coordinate(rng), drawn = degrees(rng),
                     angle = k == 3   ? -720.0
                             : k == 7 ? 360.0
                                      : drawn;
        char rotation[128];
        std::snprintf(rotation, sizeof rotation, "%.17g %.17g %.17g", bx, by, angle);
        std::ofstream(round + ".rot") << rotation << "\n";
        char command[160];
        std::snprintf(command, sizeof command, "_ROTATE _ALL \n%.17g,%.17g %.17g ", bx, by, angle);
        RotateFixture f;
        f.cli.feed("_-INSERT \"*" + round + ".dxf\" 0,0 \n\n" + command);
        std::ofstream ours(round + ".ours");
        for (resbuf_16* r : f.drawing.select({SelectionOp{"ALL", {}}})) {
            const std::string type = recordType(r);
            if (type == "SEQEND")
                continue;
            const resbuf_16* at = findGroup(r, 10);
            ASSERT_NE(at, nullptr) << type;
            char line[256];
            std::snprintf(line, sizeof line, "%s|%.17g|%.17g|", type.c_str(), at->value.point[0],
                          at->value.point[1]);
            ours << line;
            const resbuf_16* turn = findGroup(r, 50);
            const resbuf_16* direction = type == "MTEXT" ? findGroup(r, 11) : nullptr;
            double deg = 0;
            if (direction)
                deg = std::atan2(direction->value.point[1], direction->value.point[0]) * 180.0 / M_PI;
            else if (turn)
                deg = turn->value.real * 180.0 / M_PI;
            else if (type != "MTEXT") {
                ours << "-\n";
                continue;
            }
            std::snprintf(line, sizeof line, "%.17g", deg);
            ours << line << "\n";
        }
    }
    EXPECT_EQ(e2e::runPython({(dir / "compare.py").string(), dir.string(), std::to_string(rounds)}), "ok\n");
    fs::remove_all(dir);
}

} // namespace rotate_edges
} // namespace vxcad
