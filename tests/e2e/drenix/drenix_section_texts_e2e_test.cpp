// The texts of the riser section kept apart, end to end: the section drawn
// by the command Drenix from a sample plan (data/drawings/make_riser_plans.py)
// is read by ezdxf; every TEXT of the section gets its box from ezdxf's own
// text measurement, and no two boxes overlap, nor does a box cross a line,
// polyline, circle or arc drawn in the section (blocks' contents included).

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <sstream>

namespace {
namespace section_texts {

namespace fs = std::filesystem;

// Writes into the folder `argv[1]` the plans of the script in `argv[2]`,
// and a 20-floor stack (each floor the script's bathroom).
constexpr const char* kMakePlan = R"(
import os, sys
folder = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import make_riser_plans as m
sys.argv = [sys.argv[0], folder]
m.main()
p = m.Plan()
for i in range(20):
    p.bathroom(0.0, i * m.FLOOR_STEP, f'{i + 1}.NP')
with open(os.path.join(folder, 'riser_20_floors.dxf'), 'w', encoding='cp1250', newline='\r\n') as f:
    f.write(p.text())
)";

// One fact a line:
//   texts <n>                          TEXTs of the section
//   overlap [<a>] [<b>] <area>         two texts whose boxes overlap (mm²)
//   crosses [<a>] <kind> <length>      a text box crossed by a drawn line
//                                      (the length of the line inside it)
// The boxes come from ezdxf's text measurement (font metrics through
// matplotlib when it is there): the width of the text, from the descender
// to the cap height, turned by the text's rotation.
constexpr const char* kCheck = R"(
import ezdxf, sys, math, logging
# A style's font that is not installed is measured with matplotlib's fallback font.
logging.getLogger('matplotlib.font_manager').setLevel(logging.ERROR)
from ezdxf.tools.text_size import text_size
from ezdxf.math import Vec2
from shapely.geometry import Polygon, LineString, Point
doc = ezdxf.readfile(sys.argv[1])
base_x = float(sys.argv[2])
msp = doc.modelspace()
def inside(e):
    if e.dxftype() == 'LINE':
        return min(e.dxf.start.x, e.dxf.end.x) > base_x - 20000
    if e.dxftype() == 'LWPOLYLINE':
        return min(p[0] for p in e.get_points('xy')) > base_x - 20000
    if e.dxftype() == 'POLYLINE':
        return min(v.dxf.location.x for v in e.vertices) > base_x - 20000
    if e.dxf.hasattr('insert'):
        return e.dxf.insert.x > base_x - 20000
    if e.dxf.hasattr('center'):
        return e.dxf.center.x > base_x - 20000
    return False
def box(t):
    size = text_size(t)
    descent = max(0.0, size.total_height - size.cap_height)
    a = math.radians(t.dxf.rotation)
    u, v = Vec2(math.cos(a), math.sin(a)), Vec2(-math.sin(a), math.cos(a))
    p = Vec2(t.dxf.insert)
    corners = [p - v * descent, p + u * size.width - v * descent, p + u * size.width + v * size.cap_height,
               p + v * size.cap_height]
    return Polygon([(c.x, c.y) for c in corners])
def shapes(e, out):
    t = e.dxftype()
    if t == 'LINE':
        out.append(('LINE', LineString([e.dxf.start.vec2, e.dxf.end.vec2])))
    elif t == 'LWPOLYLINE':
        pts = [tuple(q) for q in e.get_points('xy')]
        if e.closed:
            pts.append(pts[0])
        if len(pts) > 1:
            out.append(('LWPOLYLINE', LineString(pts)))
    elif t == 'POLYLINE':
        pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
        if e.is_closed:
            pts.append(pts[0])
        if len(pts) > 1:
            out.append(('POLYLINE', LineString(pts)))
    elif t in ('CIRCLE', 'ARC'):
        c, r = e.dxf.center, e.dxf.radius
        a0, a1 = (e.dxf.start_angle, e.dxf.end_angle) if t == 'ARC' else (0.0, 360.0)
        if a1 <= a0:
            a1 += 360.0
        n = 96
        pts = [(c.x + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                c.y + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
        out.append((t, LineString(pts)))
    elif t == 'INSERT':
        for v in e.virtual_entities():
            shapes(v, out)
texts, drawn = [], []
for e in msp:
    if not inside(e):
        continue
    if e.dxftype() == 'TEXT' and e.dxf.text.strip():
        texts.append((e.dxf.text, box(e)))
    else:
        shapes(e, drawn)
print('texts', len(texts))
for i in range(len(texts)):
    for j in range(i + 1, len(texts)):
        area = texts[i][1].intersection(texts[j][1]).area
        if area > 1.0:
            print('overlap', f'[{texts[i][0]}]', f'[{texts[j][0]}]', f'{area:.0f}')
for text, b in texts:
    for kind, line in drawn:
        length = b.intersection(line).length
        if length > 0.5:
            print('crosses', f'[{text}]', kind, f'{length:.0f}')
)";

class TextsSession : public e2e::DrenixCadSession {
  public:
    void install(const char* plan) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(e2e::riserSectionUser(), {e2e::kRiserSectionEntry}));
        const fs::path made = root_.path() / "made";
        const fs::path scripts = vxtest::sourceDir() / "data" / "drawings";
        e2e::runPython({"-c", kMakePlan, made.string(), scripts.string()});
        fs::copy_file(made / plan, drawing_);
    }
};

class DrenixSectionTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(DrenixSectionTexts, NoTextOverlapsAnotherOrADrawnLine) {
    TextsSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(GetParam()));
    s.run();
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    const std::string out = e2e::runPython({"-c", kCheck, s.drawing_.string(), "40000"});
    const std::vector<std::string> count = e2e::printedFacts(out, "texts");
    ASSERT_EQ(count.size(), 1u) << out;
    // The section was drawn with its descriptions, titles and labels.
    EXPECT_GT(std::atoi(count[0].c_str()), 5) << out;
    EXPECT_EQ(e2e::printedFacts(out, "overlap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "crosses"), std::vector<std::string>{}) << out;
}

INSTANTIATE_TEST_SUITE_P(Plans, DrenixSectionTexts,
                         ::testing::Values("riser_stack.dxf", "riser_offset.dxf", "riser_two_stacks.dxf",
                                           "riser_20_floors.dxf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(6, name.size() - 10);
                         });

} // namespace section_texts
} // namespace
