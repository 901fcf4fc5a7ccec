// Several steel sections into one drawing through the outside test host and
// the stand-in CAD: each comes out as the section chosen, with its axes
// only where they were asked for, and no wrapper block is left behind.

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/ts2d270/profile_catalogue_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"

namespace {
namespace fs = std::filesystem;
} // namespace

// IPE 300 chosen in the browser, HEB 300 in the browser reopened after it
// (the same command), then, in a later command, UPN 200 with both kinds of
// axes switched off and IPE 300 again: three outlines of the chosen sizes,
// whose areas are the published ones, axes at the first two only, the same
// block for the same section, and no wrapper block.
TEST(ProfileSectionsEndToEnd, ThreeSectionsOneAfterAnotherInOneDrawing) {
    vxtest::TempRuntimeRoot root;
    const fs::path script = root.path() / "browser.txt";
    // The tree is the pane 59648/59648/59648; 236 and 237 are the horizontal and vertical axes.
    e2e::writeFile(script,
                   plat::text::cp1250ToUtf8("dialog 158\n"
                                            "choose 59648/59648/59648 \"Nosníky IPE/IPE 300/Řez\"\n"
                                            "picture \"profile_sections_preview.png\"\n"
                                            "ok\n"
                                            "dialog 158\n"
                                            "choose 59648/59648/59648 \"Široké nosníky HEB /HEB 300/Řez\"\n"
                                            "ok\n"
                                            "dialog 158\n"
                                            "cancel\n"
                                            "dialog 158\n"
                                            "choose 59648/59648/59648 \"Průřezy U (UPN)/UPN 200/Řez\"\n"
                                            "check 236 0\n"
                                            "check 237 0\n"
                                            "ok\n"
                                            "dialog 158\n"
                                            "choose 59648/59648/59648 \"Nosníky IPE/IPE 300/Řez\"\n"
                                            "ok\n"
                                            "dialog 158\n"
                                            "cancel\n"));
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.before = [] {
        e2e::profiles::prepare({{"CUR_PROF", "EXT_IPE"},
                                {"CUR_ITEM", "IPE 200"},
                                {"CUR_VIEW", "0"},
                                {"AXIS_CUT_HOR", "1"},
                                {"AXIS_CUT_VERT", "1"},
                                {"REPEAT_DLG", "1"}});
    };
    const fs::path pictures = vxtest::buildDir() / "pictures";
    const fs::path picture = pictures / "profile_sections_preview.png";
    fs::remove(picture);
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string(), "VORNEX_PICTURE_DIR=" + pictures.string()};
    // Each section by its middle at a point, not turned.
    auto run = outside::run({"module Ts2D270.vrx", "call insertS", "call insertS"},
                            "point 10000,0\npoint 11000,0\n"
                            "point 20000,0\npoint 21000,0\n"
                            "point 30000,0\npoint 31000,0\n"
                            "point 40000,0\npoint 41000,0\n",
                            o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"insertS 0", "insertS 0", "done"})) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    // Per section: its block and data, the outline's extents and area (GEOS,
    // in cm2 against the published tables: IPE 300 53.8, HEB 300 149.1,
    // UPN 200 32.2), and the axis lines within 100 of it.
    EXPECT_EQ(outside::ezdxf(run.drawing, R"(
from ezdxf import path as ep
from shapely.geometry import LineString
from shapely.ops import polygonize, unary_union
published={'IPE 300':53.8,'HEB 300':149.1,'UPN 200':32.2}
axes=[e for e in msp.query('LINE') if e.dxf.layer=='PROFILY_OSY']
for e in sorted(msp.query('INSERT'), key=lambda e: e.dxf.insert.x):
    if not e.dxf.name.startswith('VX_S_'):
        print('other insert', e.dxf.name); continue
    data=[t.value for t in e.get_xdata('VX2D_S')] if e.has_xdata('VX2D_S') else []
    segs=[LineString([(round(q.x,6),round(q.y,6)) for q in ep.make_path(v).flattening(0.001)]) for v in e.virtual_entities()]
    outline=unary_union(list(polygonize(unary_union(segs))))
    s=e.dxf.xscale
    x0,y0,x1,y1=outline.bounds
    area=outline.area/s/s/100
    name=data[-1] if data else '?'
    near=[a for a in axes if x0-100<=min(a.dxf.start.x,a.dxf.end.x) and max(a.dxf.start.x,a.dxf.end.x)<=x1+100]
    print(e.dxf.name, e.dxf.layer, name, round((x1-x0)/s,1), round((y1-y0)/s,1),
          abs(area-published.get(name,0))<=0.005*published.get(name,1), len(near))
print(sorted(b.name for b in doc.blocks if b.name.upper().startswith('VX_S_')))
print(len(axes))
)"),
              "VX_S_EXT_IPEIPE 300 PROFILY_REZY IPE 300 150.0 300.0 True 2\n"
              "VX_S_EXT_HEBHEB 300 PROFILY_REZY HEB 300 300.0 300.0 True 2\n"
              "VX_S_EXT_ChannelsUPN 200 PROFILY_REZY UPN 200 75.0 200.0 True 0\n"
              "VX_S_EXT_IPEIPE 300 PROFILY_REZY IPE 300 150.0 300.0 True 0\n"
              "['VX_S_EXT_ChannelsUPN 200', 'VX_S_EXT_HEBHEB 300', 'VX_S_EXT_IPEIPE 300']\n"
              "4\n")
        << run.output;
    // The browser's preview draws the outline and the axes in their layer keys' colours (2 yellow and 4
    // cyan), which the drawing has no key table for: the companion's own keys.
    plat::CBitmap shot;
    ASSERT_TRUE(shot.LoadPngFile(picture));
    int yellow = 0, cyan = 0;
    for (int y = 0; y < shot.GetSize().cy; ++y)
        for (int x = 0; x < shot.GetSize().cx; ++x) {
            const plat::COLORREF c = shot.GetPixel(x, y);
            const int r = plat::GetRValue(c), g = plat::GetGValue(c), b = plat::GetBValue(c);
            yellow += r > 200 && g > 200 && b < 60;
            cyan += r < 60 && g > 200 && b > 200;
        }
    EXPECT_GT(yellow, 50);
    EXPECT_GT(cyan, 20);
}
