// Where the riser section draws things, end to end: the section drawn by
// the command Drenix from a sample plan (data/drawings/make_riser_plans.py)
// is read by ezdxf. The floors stand in the order the plan draws them; every
// fixture's title lies in its own storey and nearer its own fixture than any
// other; every other description lies within three text heights of what it
// describes; every route part meets the parts next to it, on the stack's
// axis and off it; no fitting's outlet leads nowhere.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <algorithm>

namespace {
namespace section_layout {

namespace fs = std::filesystem;

// One fact a line:
//   floors <name> ...              the section's floors bottom up: the floor
//                                  names of the fixtures on each floor line
//   plan-floors <name> ...         the plan's floors with fixtures bottom up,
//                                  each by its lowest stand mark along y
//   titles <n> / descriptions <n>  how many texts of each kind were judged
//   storey [<title>] <lo> <hi>     a title's box reaching out of its storey
//   nearer [<title>] <mm> <mm>     a title nearer another fixture than its own
//                                  (distance to its own, to the other)
//   far [<text>] <heights>         a description farther than three text
//                                  heights from every part it may describe
//   gap <code> <code> <mm>         two route parts' connection points 0.1 to
//                                  20 mm apart: meant to meet, and missing
//   loose <code> <point>           a branch fitting's outlet that meets no part
//                                  and starts no drawn line
// Boxes of texts come from ezdxf's text measurement; a fixture's box from
// its block's drawn lines; a part's body from its block's drawn lines.
constexpr const char* kRead = R"(
import ezdxf, sys, math, logging, re
logging.getLogger('matplotlib.font_manager').setLevel(logging.ERROR)
from ezdxf.tools.text_size import text_size
from ezdxf.math import Vec2
from ezdxf import bbox
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
doc = ezdxf.readfile(sys.argv[1])
base_x = float(sys.argv[2])
msp = doc.modelspace()
def data(e):
    if not e.has_xdata('TZB_DATA'):
        return None, {}
    v = [t[1] for t in e.get_xdata('TZB_DATA')]
    return v[0], dict(zip(v[1::2], v[2::2]))
def in_section(e):
    t = e.dxftype()
    if t == 'LINE':
        return min(e.dxf.start.x, e.dxf.end.x) > base_x - 20000
    if t == 'LWPOLYLINE':
        return min(p[0] for p in e.get_points('xy')) > base_x - 20000
    if e.dxf.hasattr('insert'):
        return e.dxf.insert.x > base_x - 20000
    return False
def text_box(t):
    size = text_size(t)
    descent = max(0.0, size.total_height - size.cap_height)
    a = math.radians(t.dxf.rotation)
    u, v = Vec2(math.cos(a), math.sin(a)), Vec2(-math.sin(a), math.cos(a))
    p = Vec2(t.dxf.insert)
    corners = [p - v * descent, p + u * size.width - v * descent, p + u * size.width + v * size.cap_height,
               p + v * size.cap_height]
    return Polygon([(c.x, c.y) for c in corners])
def drawn(e):
    out = []
    for v in e.virtual_entities():
        k = v.dxftype()
        if k == 'LINE':
            out.append(LineString([v.dxf.start.vec2, v.dxf.end.vec2]))
        elif k == 'LWPOLYLINE':
            pts = [tuple(q) for q in v.get_points('xy')]
            if len(pts) > 1:
                out.append(LineString(pts + ([pts[0]] if v.closed else [])))
        elif k in ('CIRCLE', 'ARC'):
            out.append(Point(v.dxf.center.vec2).buffer(v.dxf.radius).exterior)
        elif k == 'INSERT':
            out.extend(drawn(v))
    return out
def points(e):
    rel = [t[1] for t in e.get_xdata('TZB_INSPT') if t[0] == 1010][0::2]
    a = math.radians(e.dxf.rotation)
    sx, sy = e.dxf.xscale, e.dxf.yscale
    o = e.dxf.insert
    return [Vec2(o.x + math.cos(a) * sx * p[0] - math.sin(a) * sy * p[1],
                 o.y + math.sin(a) * sx * p[0] + math.cos(a) * sy * p[1]) for p in rel]

# The plan's floors with fixtures bottom up, by their lowest stand mark.
plan_floor, with_fixtures = {}, set()
for e in msp.query('INSERT'):
    code, pairs = data(e)
    if code and not in_section(e) and pairs.get('_TYPE') == '197':
        y = e.dxf.insert.y
        plan_floor[pairs['PD']] = min(plan_floor.get(pairs['PD'], y), y)
    if code and not in_section(e) and pairs.get('_TYPE') == '129':
        with_fixtures.add(pairs.get('PD'))
print('plan-floors', ' '.join(sorted((f for f in plan_floor if f in with_fixtures), key=lambda f: plan_floor[f])))

fixtures, parts, texts, lines = [], [], [], []
for e in msp:
    if not in_section(e):
        continue
    t = e.dxftype()
    code, pairs = data(e)
    if t == 'TEXT' and e.dxf.text.strip():
        texts.append(e)
    elif t in ('LINE', 'LWPOLYLINE'):
        lines.append(e)
    elif t == 'INSERT' and code and pairs.get('_TYPE') == '129':
        shape = unary_union(drawn(e))
        fixtures.append(dict(name=pairs.get('_NAME', ''), floor=pairs.get('PD', ''), y=e.dxf.insert.y,
                             box=shape.envelope))
    elif t == 'INSERT' and code and code.startswith('Z-HT-'):
        parts.append(dict(code=code, name=pairs.get('_NAME', ''), dn=pairs.get('DN') or code.split('-')[3],
                          kind=code.split('-')[2], points=points(e), body=unary_union(drawn(e))))

# Floor lines: the levels of the section's floors; each fixture stands on one.
levels = sorted({round(e.dxf.start.y, 1) for e in lines
                 if e.dxftype() == 'LINE' and e.dxf.layer == 'VXREZPODLAZI'})
by_level = {}
for f in fixtures:
    by_level.setdefault(round(f['y'], 1), set()).add(f['floor'])
print('floors', ' '.join('/'.join(sorted(by_level[y])) for y in sorted(by_level)))

def storey(y):
    below = [l for l in levels if l <= y + 0.1]
    above = [l for l in levels if l > y + 0.1]
    return (below[-1] if below else -1e300), (above[0] if above else 1e300)

# Titles: the fixtures' names. A title's own fixture: of the fixtures of its
# name, the pairs of title and fixture taken nearest first, each once.
names = {f['name'] for f in fixtures}
titles = [t for t in texts if t.dxf.text in names]
pairs = sorted(((text_box(t).distance(f['box']), a, b) for a, t in enumerate(titles)
                for b, f in enumerate(fixtures) if f['name'] == t.dxf.text), key=lambda p: p[0])
owner, taken = {}, set()
for d, a, b in pairs:
    if a not in owner and b not in taken:
        owner[a] = b
        taken.add(b)
n_titles = 0
for a, t in enumerate(titles):
    if a not in owner:
        print('storey', f'[{t.dxf.text}]', 'no fixture')
        continue
    f = fixtures[owner[a]]
    name = t.dxf.text
    n_titles += 1
    b = text_box(t)
    lo, hi = storey(f['y'])
    if b.bounds[1] < lo - 0.1 or b.bounds[3] > hi + 0.1:
        print('storey', f'[{name}]', f'{b.bounds[1] - lo:.0f}', f'{b.bounds[3] - hi:.0f}')
    d_own = b.distance(f['box'])
    for g in fixtures:
        if g is not f and b.distance(g['box']) <= d_own:
            print('nearer', f'[{name}]', f'{d_own:.0f}', f'{b.distance(g["box"]):.0f}')
            break
print('titles', n_titles)

# Descriptions: a part's name ("2x" and the name for a pair of bends) or a pipe's DN.
n_desc = 0
for t in texts:
    text = t.dxf.text
    if text in names or re.fullmatch(r'S\d+', text) or text.startswith('Q = ') or text.startswith('Qmax = '):
        continue
    name = text[2:] if text.startswith('2x') else text
    candidates = [p for p in parts if p['name'] == name or (p['kind'] == 'TR' and p['dn'] == name)]
    if not candidates:
        continue
    n_desc += 1
    b = text_box(t)
    near = min(b.distance(p['body']) for p in candidates)
    if near > 3 * t.dxf.height:
        print('far', f'[{text}]', f'{near / t.dxf.height:.1f}')
print('descriptions', n_desc)

# Route parts meet: a connection point 0.1 to 20 mm from another part's was meant to meet it.
ends = [(i, q) for i, p in enumerate(parts) for q in p['points']]
for i, p in enumerate(parts):
    for k, q in enumerate(p['points']):
        near = min(((q - r).magnitude, j) for j, r in ends if j != i) if len(parts) > 1 else (1e300, -1)
        if 0.1 < near[0] <= 20 and i < near[1]:
            print('gap', p['code'], parts[near[1]]['code'], f'{near[0]:.2f}')
        if p['kind'] in ('OD45', 'OD87', 'DO', 'DO67') and k >= 2 and near[0] > 0.1:
            # An outlet that meets no part starts a drawn line (a connection's
            # run, which leaves a socket's gap of some 60 mm, or a link).
            vertices = []
            for e in lines:
                vertices += [e.dxf.start.vec2, e.dxf.end.vec2] if e.dxftype() == 'LINE' else \
                    [Vec2(v) for v in e.get_points('xy')]
            if not any((q - v).magnitude <= 100 for v in vertices):
                print('loose', p['code'], 'ABCD'[k])
)";

class LayoutSession : public e2e::DrenixCadSession {
  public:
    void run(const char* plan) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(e2e::riserSectionUser(), {e2e::kRiserSectionEntry}));
        const fs::path made = root_.path() / "made";
        const fs::path script = vxtest::sourceDir() / "data" / "drawings" / "make_riser_plans.py";
        e2e::runPython({script.string(), made.string()});
        fs::copy_file(made / plan, drawing_);
        DrenixCadSession::run();
        read_ = e2e::runPython({"-c", kRead, drawing_.string(), "40000"});
    }
    std::string read_;
};

class DrenixSectionLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(DrenixSectionLayout, FloorsTextsAndPartsWhereTheyBelong) {
    LayoutSession s;
    ASSERT_NO_FATAL_FAILURE(s.run(GetParam()));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    std::vector<std::string> boxes;
    for (const auto& b : plat::readMessageBoxRecords())
        boxes.push_back(b.text);
    // No message: every text found its place beside what it names.
    EXPECT_EQ(boxes, std::vector<std::string>{});
    const std::string& out = s.read_;

    // The floors bottom up as the plan draws them (an attic above the numbered floors).
    EXPECT_EQ(e2e::printedFacts(out, "floors"), e2e::printedFacts(out, "plan-floors")) << out;

    const std::vector<std::string> titles = e2e::printedFacts(out, "titles"),
                                   descriptions = e2e::printedFacts(out, "descriptions");
    ASSERT_EQ(titles.size(), 1u) << out;
    ASSERT_EQ(descriptions.size(), 1u) << out;
    // Three fixtures a bathroom, each titled; the parts described.
    EXPECT_GE(std::stoi(titles[0]), 9) << out;
    EXPECT_GT(std::stoi(descriptions[0]), 5) << out;
    EXPECT_EQ(e2e::printedFacts(out, "storey"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "nearer"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "far"), std::vector<std::string>{}) << out;

    EXPECT_EQ(e2e::printedFacts(out, "gap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "loose"), std::vector<std::string>{}) << out;
}

INSTANTIATE_TEST_SUITE_P(Plans, DrenixSectionLayout,
                         ::testing::Values("riser_stack.dxf", "riser_offset.dxf", "riser_two_stacks.dxf",
                                           "riser_20_floors.dxf", "riser_attic.dxf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(6, name.size() - 10);
                         });

} // namespace section_layout
} // namespace
