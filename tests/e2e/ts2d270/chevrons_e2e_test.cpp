// Chevrons and the layer helpers end to end: the outside test host loads
// Ts2D270.vrx beside it and calls `chevronPlacing`, `VxMInit`, `VxMLFromKey`,
// `VxMLayer` and `VxMExit` by name while the stand-in CAD plays the user; the
// drawing the CAD saves is read by ezdxf and its LINEs judged by shapely.

#include "dxf/layer_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/cp1250.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/picture_text.h"

namespace {

namespace fs = std::filesystem;

// Runs chevronPlacing on a drawing with the dialogs' script and the CAD's user.
outside::Run runChevrons(const fs::path& folder, const fs::path& drawing, const std::string& dialogs,
                         const std::string& user) {
    const fs::path script = folder / "chevron_dialogs.txt";
    e2e::writeFile(script, plat::text::cp1250ToUtf8(dialogs));
    outside::Options o;
    o.drawing = drawing;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr", "LURANO.vrx"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string(),
                     "VORNEX_PICTURE_DIR=" + (vxtest::buildDir() / "pictures").string()};
    return outside::run({"module Ts2D270.vrx", "units 1000 1", "call chevronPlacing"}, user, o);
}

// The saved drawing's chevrons, judged by a Python snippet that gets `lines`
// (the LINEs on the layer as shapely LineStrings) and shapely's names; "ok"
// when every check of it holds.
std::string judge(const fs::path& drawing, const std::string& checks, const std::string& layer = "SIPKY") {
    const std::string py = "from shapely.geometry import LineString, Point, Polygon\n"
                           "import math\n"
                           "lines=[LineString([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]) "
                           "for e in msp.query('LINE') "
                           "if e.dxf.layer=='" +
                           layer +
                           "']\n"
                           "problems=[]\n"
                           "def check(ok, what):\n"
                           "    if not ok: problems.append(what)\n" +
                           checks + "print('ok' if not problems else problems)\n";
    return outside::ezdxf(drawing, py);
}

// Two arcs about (5000,-10000), radii 12 and 16 m, over the band from x 1 to 9 m.
const char* arcsDrawing = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
msp=doc.modelspace()
msp.add_arc((5000,-10000), 12000, 60, 120)
msp.add_arc((5000,-10000), 16000, 60, 120)
msp.add_line((0,-500), (10000,-500))
doc.saveas(sys.argv[1])
)";

TEST(ChevronEndToEnd, BetweenTwoPickedCurvedBorders) {
    vxtest::TempRuntimeRoot root;
    fs::remove(vxtest::buildDir() / "pictures" / "chevron_e2e.png");
    const fs::path drawing = root.path() / "arcs.dxf";
    std::string out;
    ASSERT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", arcsDrawing, drawing.string()}, &out), 0) << out;
    // The band: chevrons upwards from (1000,0) 9 m long, 8 m wide to the right;
    // 5 chevrons with the edges left free, the boundaries picked on the arcs' tops.
    auto run = runChevrons(root.path(), drawing,
                           "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\n"
                           "click 207\ndialog 148\npicture \"chevron_e2e.png\"\nok\n",
                           "point 1000,0\npoint 1000,9000\npoint 1000,0\npoint 9000,0\n"
                           "point 5000,2000\npoint 5000,6000\nstring\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"chevronPlacing 1", "done"})) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    // The dialog shown again after the picks: the band's width between the picked borders, the count
    // typed, the spacing it gives, the layer.
    EXPECT_EQ(vxtest::pictures::missingTexts(
                  vxtest::pictures::load(vxtest::buildDir() / "pictures" / "chevron_e2e.png"),
                  {"8000", "1333,33", "SIPKY"}),
              std::vector<std::string>{});
    EXPECT_EQ(judge(run.drawing,
                    "lines.sort(key=lambda l: l.coords[0][0])\n"
                    "check(len(lines)==5, ('count', len(lines)))\n"
                    "band=Polygon([(1000,0),(9000,0),(9000,9000),(1000,9000)])\n"
                    "inner=LineString([(5000+12000*math.cos(math.radians(a/10)),"
                    "-10000+12000*math.sin(math.radians(a/10))) for a in range(600,1201)])\n"
                    "def onCircle(p, r): return abs(math.hypot(p[0]-5000, p[1]+10000)-r) < 1e-6\n"
                    "for l in lines:\n"
                    "    a,b=sorted(l.coords, key=lambda p: p[1])\n"
                    "    check(band.contains(l), ('outside the band', a, b))\n"
                    "    check(onCircle(a,12000) and onCircle(b,16000), ('not on the arcs', a, b))\n"
                    "    check(inner.distance(Point(a)) < 0.5, ('shapely: off the inner arc', a))\n"
                    "    check(abs(a[0]-b[0]) < 1e-6, ('not along the band', a, b))\n"
                    "xs=[l.coords[0][0] for l in lines]\n"
                    "for i,x in enumerate(xs):\n"
                    "    check(abs(x-(1000+8000/6*(i+1))) < 1e-6, ('position', i, x))\n"
                    "for p,q in zip(lines, lines[1:]):\n"
                    "    check(abs(p.distance(q)-8000/6) < 1e-6, ('spacing', p.distance(q)))\n"),
              "ok\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

TEST(ChevronEndToEnd, BetweenFourPickedPointsWithSpacingFromTheStart) {
    vxtest::TempRuntimeRoot root;
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    // Chevrons 5 m long along (3,4), the band 10 m wide along (4,-3); spacing
    // 2 m from 1 m after the start: 5 chevrons, the last 1 m before the end;
    // on the current layer (the layer combo's first choice), "0".
    auto run = runChevrons(root.path(), plan,
                           "dialog 148\nclick 1006\nfocus 1010\nset 1010 \"2000\"\n"
                           "focus 1011\nset 1011 \"1000\"\nfocus 1019\nok\n",
                           "point 0,0\npoint 3000,4000\npoint -300,-400\npoint 8000,-6000\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"chevronPlacing 1", "done"})) << run.output;
    EXPECT_EQ(judge(run.drawing,
                    "u=(0.8,-0.6)\n"
                    "lines.sort(key=lambda l: l.coords[0][0]*u[0]+l.coords[0][1]*u[1])\n"
                    "check(len(lines)==5, ('count', len(lines)))\n"
                    "band=Polygon([(0,0),(8000,-6000),(11000,-2000),(3000,4000)])\n"
                    "edgeA=LineString([(0,0),(8000,-6000)]); edgeB=LineString([(3000,4000),(11000,-2000)])\n"
                    "for i,l in enumerate(lines):\n"
                    "    a,b=sorted(l.coords, key=lambda p: p[0]*0.6+p[1]*0.8)\n"
                    "    check(band.buffer(1e-6).contains(l), ('outside the band', a, b))\n"
                    "    check(edgeA.distance(Point(a)) < 1e-6 and edgeB.distance(Point(b)) < 1e-6, "
                    "('not on the borders', a, b))\n"
                    "    check(abs(l.length-5000) < 1e-6, ('length', l.length))\n"
                    "    check(abs(a[0]*u[0]+a[1]*u[1]-(1000+2000*i)) < 1e-6, ('position', i, a))\n"
                    "for p,q in zip(lines, lines[1:]):\n"
                    "    check(abs(p.distance(q)-2000) < 1e-6, ('spacing', p.distance(q)))\n",
                    "0"),
              "ok\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

// The layer helpers: the folders, a keyed layer created and made current, and
// a name with a line break refused with nothing sent to the CAD.
TEST(LayerHelpersEndToEnd, KeyedLayerMadeCurrentAndALineBreakRefused) {
    vxtest::TempRuntimeRoot root;
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    const std::string common =
        "C:\\ProgramData\\Tessaro\\Vornex LT"; // the profile folder of both kinds in the install
    o.before = [&] {
        layerMap keys;
        layerInfo wall;
        wall.name = "Stena";
        wall.colour = 3;
        keys.set("W1", wall);
        ASSERT_TRUE(plat::fs::createDirectories(common + "\\DAT"));
        ASSERT_TRUE(keys.writeFile(common + "\\DAT\\LayerMap.cfg", 0x10000, 0x10000));
        e2e::writeFile(plat::fs::resolve(common + "\\Dat\\Library.ini"),
                       "[LIBRARY_PATHS]\r\nA_LIBRARY=C:\\Knihovny\\A\\\r\n");
    };
    auto run = outside::run({"module Ts2D270.vrx", "call VxMInit", "call VxMLFromKey W1",
                             "call VxMLayer Stena", "getvar CLAYER", "call VxMLayer Zed\\n_ERASE\\n_ALL\\n",
                             "call VxMLayer Zed\\s_ERASE", "getvar CLAYER", "call VxMExit"},
                            "", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.results.size(), 15u) << run.output;
    EXPECT_EQ(run.results[0].rfind("VxMInit record C:\\Knihovny\\A|", 0), 0u) << run.results[0];
    EXPECT_EQ(run.results[1], "VxMInit 5100");
    const std::string folders = run.results[0].substr(std::string("VxMInit record ").size());
    const std::string userFolder =
        folders.substr(folders.find('|') + 1, folders.rfind('|') - folders.find('|') - 1);
    EXPECT_EQ(run.results[2], "VxMLFromKey record C:\\Knihovny\\A|" + userFolder + "|Stena");
    EXPECT_EQ(run.results[3], "VxMLFromKey 5100");
    EXPECT_EQ(run.results[5], "VxMLayer 5100");
    // The companion sends command texts in lower case; layer names do not heed case.
    EXPECT_EQ(run.results[6], "getvar CLAYER stena");
    EXPECT_EQ(run.results[8], "VxMLayer -5001");
    EXPECT_EQ(run.results[10], "VxMLayer -5001");
    EXPECT_EQ(run.results[11], "getvar CLAYER stena");
    EXPECT_EQ(run.results[12], "VxMExit record (null)|(null)|(null)");
    EXPECT_EQ(run.results[13], "VxMExit 5100");
    EXPECT_EQ(run.results[14], "done");
    // The CAD got the layer command once, and nothing of the refused names.
    int clayer = 0;
    for (const std::string& c : run.journal("cmd")) {
        EXPECT_EQ(c.find("zed"), std::string::npos) << c;
        EXPECT_EQ(c.find("erase"), std::string::npos) << c;
        clayer += c == "_clayer stena";
    }
    EXPECT_EQ(clayer, 1) << run.output;
    EXPECT_EQ(outside::ezdxf(run.drawing, "print(doc.layers.get('Stena').dxf.color, len(msp))"),
              outside::ezdxf(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", "print(3, len(msp))"));
}

} // namespace
