// The steel-profile browser end to end: the outside test host loads
// Ts2D270.vrx beside it and calls `insertS` by name while the stand-in CAD
// plays the user; the catalogue comes from the build's sample database, the
// choice from VX_INSERT_S.DAT, and the drawing the CAD saves is read back by
// ezdxf.

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/ts2d270/profile_catalogue_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/profile_browser_picture.h"

#include <gmock/gmock.h>

#include <map>

namespace {

namespace fs = std::filesystem;

using e2e::profiles::dataFolder;
using e2e::profiles::prepare;
using e2e::profiles::settingsFile;

outside::Run runBrowser(const std::vector<std::pair<std::string, std::string>>& settings,
                        const std::string& user) {
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.before = [&] { prepare(settings); };
    return outside::run({"module Ts2D270.vrx", "call insertS"}, user, o);
}

} // namespace

// An IPE section at a picked point, turned by 30 degrees: the block with its
// outline, the insert on the sections' layer with the profile's extended
// data, the axis lines on theirs, and nothing left of the wrapper insert.
TEST(ProfileBrowserEndToEnd, SectionPlacedAndTurned) {
    vxtest::TempRuntimeRoot root;
    auto run = runBrowser({{"CUR_PROF", "EXT_IPE"}, {"CUR_ITEM", "IPE 200"}, {"CUR_VIEW", "0"}},
                          "point 2000,3000\npoint 2866.0254037844,3500\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"insertS 0", "done"})) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    EXPECT_EQ(
        outside::ezdxf(run.drawing, R"(
ins=[e for e in msp.query('INSERT') if e.dxf.name.startswith('VX_S_')]
for e in ins:
    print(e.dxf.name, e.dxf.layer, [round(v,3) for v in e.dxf.insert][:2], round(e.dxf.rotation,3),
          [tuple(t) for t in e.get_xdata('VX2D_S')] if e.has_xdata('VX2D_S') else None)
b=doc.blocks['VX_S_EXT_IPEIPE 200']
print(sorted(e.dxftype() for e in b))
for e in msp.query('LINE[layer=="PROFILY_OSY"]'):
    print('axis', [round(v,3) for v in e.dxf.start][:2], [round(v,3) for v in e.dxf.end][:2])
)"),
        "VX_S_EXT_IPEIPE 200 PROFILY_REZY [2000.0, 3000.0] 30.0 [(1070, 0), (1000, 'EXT_IPE'), (1070, 1), "
        "(1000, 'IPE 200')]\n"
        "['ARC', 'ARC', 'ARC', 'ARC', 'LINE', 'LINE', 'LINE', 'LINE', 'LINE', 'LINE', 'LINE', 'LINE', "
        "'LINE', "
        "'LINE', 'LINE', 'LINE']\n"
        "axis [1948.038, 2970.0] [2051.962, 3030.0]\n"
        "axis [2055.0, 2904.737] [1945.0, 3095.263]\n")
        << run.output;
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    // The settings were saved after the insertion: the angle the drag started from stays.
    EXPECT_EQ(plat::ini::readValue(settingsFile, "VX_S", "CUR_ITEM").value_or(""), "IPE 200");
}

// An angle's side view of a fixed length, twice: the direction typed as an
// angle, then kept with Enter; a cancelled point ends the repeated insertion,
// and the typed angle is saved.
TEST(ProfileBrowserEndToEnd, ViewRepeatedAtATypedAngle) {
    vxtest::TempRuntimeRoot root;
    auto run = runBrowser({{"CUR_PROF", "EXT_Angle_eq"},
                           {"CUR_ITEM", "L 100x100x10"},
                           {"CUR_VIEW", "1"},
                           {"LENGTH_MODE", "0"},
                           {"LENGTH", "1500"},
                           {"REPEAT_INSERT", "1"}},
                          "point 1000,1000\nstring 30\npoint 5000,1000\nstring \nwaitprompt\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results,
              (std::vector<std::string>{"secondpoint 5005", "secondpoint 5000", "insertS 0", "done"}))
        << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    // Per view: the two outer faces and the leg's inner face, the axis of
    // index 1 (with the profile's data) through the picked point (insertion
    // point 4: the middle), the two ends; all along 30 degrees.
    EXPECT_EQ(outside::ezdxf(run.drawing, R"(
import math
from collections import Counter
lines=[e for e in msp.query('LINE') if e.dxf.layer.startswith('PROFILY')]
print(sorted(Counter(e.dxf.layer for e in lines).items()))
along=[e for e in lines if abs(math.hypot(e.dxf.end.x-e.dxf.start.x, e.dxf.end.y-e.dxf.start.y)-1500)<1e-6]
print(len(along), sorted({round(math.degrees(math.atan2(e.dxf.end.y-e.dxf.start.y, e.dxf.end.x-e.dxf.start.x)),6) for e in along}))
print(sorted({(round(e.dxf.start.x,3), round(e.dxf.start.y,3)) for e in along if e.dxf.layer=='PROFILY_OSY'}))
tagged=[e for e in lines if e.has_xdata('VX2D_S')]
print(len(tagged), sorted({e.dxf.layer for e in tagged}), [tuple(t) for t in tagged[0].get_xdata('VX2D_S')])
)"),
              "[('PROFILY_OSY', 2), ('PROFILY_POHLEDY', 10)]\n"
              "8 [30.0]\n"
              "[(1000.0, 1000.0), (5000.0, 1000.0)]\n"
              "2 ['PROFILY_OSY'] [(1070, 0), (1000, 'EXT_Angle_eq'), (1070, 1), (1000, 'L 100x100x10')]\n")
        << run.output;
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    EXPECT_EQ(plat::ini::readValue(settingsFile, "VX_S", "VIEW_ANGLE").value_or(""), "30.000");
}

// The whole browser walked by a dialog script: a family opened in the tree,
// a size chosen in the list, a side view in the tree, the details shown from
// the tool bar, a fixed length typed, OK; the view is drawn from a picked
// point towards a second one. A second run opens on the layout the first one
// stored (pane sizes, the details shown, the history) and OK stores it unchanged.
TEST(ProfileBrowserEndToEnd, BrowserWalkedAndReopened) {
    vxtest::TempRuntimeRoot root;
    const fs::path pictures = vxtest::buildDir() / "pictures";
    const fs::path script = root.path() / "browser.txt";
    // Pictures an earlier run left prove nothing.
    for (const char* name : {"profile_browser_cad.png", "profile_browser_cad_again.png"})
        fs::remove(pictures / name);
    // Pane ids repeat: the tree is 59648/59648/59648, the list 59648/59649/59648/59648 (row 6: IPE 200);
    // 40000 215 12 is the tool bar's details button.
    e2e::writeFile(script,
                   plat::text::cp1250ToUtf8("dialog 158\n"
                                            "choose 59648/59648/59648 \"Nosníky IPE\"\n"
                                            "choose 59648/59649/59648/59648 6\n"
                                            "choose 59648/59648/59648 \"Nosníky IPE/IPE 200/Pohled z boku\"\n"
                                            "click 40000 215 12\n"
                                            "click 233\n"
                                            "set 229 \"2500\"\n"
                                            "picture \"profile_browser_cad.png\"\n"
                                            "ok\n"));
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.before = [&] { prepare({}); };
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string(), "VORNEX_PICTURE_DIR=" + pictures.string()};
    auto run = outside::run({"module Ts2D270.vrx", "call insertS"}, "point 1000,1000\npoint 1000,4000\n", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"secondpoint 5100", "insertS 0", "done"})) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    // The side view of IPE 200: its four faces and the axis 2500 long, upwards from the picked point
    // towards the second; the two ends across.
    EXPECT_EQ(outside::ezdxf(run.drawing, R"(
import math
lines=[e for e in msp.query('LINE') if e.dxf.layer.startswith('PROFILY')]
along=[e for e in lines if abs(math.hypot(e.dxf.end.x-e.dxf.start.x, e.dxf.end.y-e.dxf.start.y)-2500)<1e-6]
print(len(lines), len(along), sorted({round(math.degrees(math.atan2(e.dxf.end.y-e.dxf.start.y, e.dxf.end.x-e.dxf.start.x)),6) for e in along}))
print(sorted({e.dxf.layer for e in lines}))
)"),
              "7 5 [90.0]\n['PROFILY_OSY', 'PROFILY_POHLEDY']\n")
        << run.output;
    // The side view chosen, its details below the preview, the length in its box.
    const plat::SIZE first = vxtest::pictures::expectProfileBrowser(
        pictures / "profile_browser_cad.png", "Pohled z boku", {"Označení : IPE 200", "2500"});
    std::map<std::string, std::string> layout;
    for (const char* key : {"TREE", "LIST", "PREVIEW", "DETAILS", "FORM", "ISLIST", "ISPREVIEW", "ISDETAILS"})
        layout[key] = plat::ini::readValue(settingsFile, "VX_SIZE", key).value_or("");
    EXPECT_EQ(layout["ISDETAILS"], "1");
    EXPECT_EQ(plat::ini::readValue(settingsFile, "VX_S", "LENGTH").value_or(""), "2500.0");
    EXPECT_EQ(plat::ini::readValue(settingsFile, "VX_HISTORY", "ITEM_0").value_or(""), "IPE 200");

    e2e::writeFile(script, "dialog 158\npicture \"profile_browser_cad_again.png\"\nok\n");
    o.before = nullptr;
    auto again = outside::run({"module Ts2D270.vrx", "call insertS"}, "point 0,0\npoint 0,3000\n", o);
    EXPECT_EQ(again.results, (std::vector<std::string>{"secondpoint 5100", "insertS 0", "done"}))
        << again.output;
    for (const auto& [key, value] : layout)
        EXPECT_EQ(plat::ini::readValue(settingsFile, "VX_SIZE", key.c_str()).value_or(""), value) << key;
    // Reopened at the size the first run left it.
    const plat::SIZE second = vxtest::pictures::expectProfileBrowser(
        pictures / "profile_browser_cad_again.png", "Pohled z boku", {"Označení : IPE 200", "2500.0"});
    EXPECT_EQ(second.cx, first.cx);
    EXPECT_EQ(second.cy, first.cy);
}
