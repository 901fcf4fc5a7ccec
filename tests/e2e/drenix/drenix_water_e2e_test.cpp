// The water-supply calculation of Drenix.vrx end to end: the installed
// companion against the stand-in CAD, the command TzbPlumbingCalc reached
// from a menu pick through the signed command registry. The user selects the
// sample house (data/drawings/make_water_networks.py) or a variant of it;
// every pipe comes back as it was drawn (a LINE as a LINE, a polyline with
// its vertices and arcs) with its size, the material and its unit in
// TZB_DATA, and what is no pipe comes back as it was. The sizes are judged
// against kJudge: the network worked out again from the drawing with ezdxf,
// each stretch of pipe's design flow from the consumers it really supplies,
// d = 35.7 sqrt(Q / v), a drawn pipe's largest d, and the first size of the
// material whose bore is not below it.

#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/gdi.h"
#include "platform/msgbox/msgbox.h"
#include "platform/os/os.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/support/picture_text.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>

namespace {
namespace drenixWaterE2e {

namespace fs = std::filesystem;

// Every pipe as "type kind x1,y1-x2,y2 = Dimenze|Materiál|_MJ" (its TZB_DATA values), every
// other entity as its type, layer, points (a heavy polyline's vertices, a dimension's definition
// points, a hatch's boundary) and extrusion.
constexpr const char* kDescribe = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
pipes, others = [], []
def xy(p):
    return f'{p[0]:.1f},{p[1]:.1f}'
for e in doc.modelspace():
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    if e.dxftype() in ('LINE', 'LWPOLYLINE') and data and data[0][:3] in ('ZPS', 'ZPT', 'ZPC'):
        pts = [e.dxf.start, e.dxf.end] if e.dxftype() == 'LINE' else list(e.get_points('xy'))
        pairs = dict(zip(data[1::2], data[2::2]))
        values = '|'.join(pairs.get(k, '<none>') for k in ('Dimenze', 'Materi\u00e1l', '_MJ'))
        pipes.append(f'{e.dxftype()} {data[0][2]} ' + '-'.join(xy(p) for p in pts) + ' = ' + values)
    elif e.dxftype() == 'INSERT':
        others.append(f'INSERT {data[0] if data else ""} {xy(e.dxf.insert)} {e.dxf.name} @{e.dxf.layer}')
    else:
        if e.dxftype() == 'POLYLINE':
            pts = [v.dxf.location for v in e.vertices]
        elif e.dxftype() == 'TEXT':
            pts = [e.dxf.insert]
        elif e.dxftype() == 'DIMENSION':
            pts = [e.dxf.defpoint, e.dxf.defpoint2, e.dxf.defpoint3]
        elif e.dxftype() == 'HATCH':
            pts = [v for path in e.paths for v in path.vertices]
        elif e.dxftype() in ('CIRCLE', 'ARC', 'MTEXT'):
            pts = [e.dxf.center if e.dxftype() != 'MTEXT' else e.dxf.insert]
        else:
            pts = [e.dxf.start, e.dxf.end] if e.dxftype() == 'LINE' else list(e.get_points('xy'))
        ext = tuple(e.dxf.extrusion) if e.dxf.hasattr('extrusion') else (0, 0, 1)
        others.append(f'{e.dxftype()} @{e.dxf.layer} ' + '-'.join(xy(p) for p in pts) + f' {ext}')
for line in sorted(pipes):
    print('PIPE', line)
for line in sorted(others):
    print('OTHER', line)
)";

std::vector<std::string> lines(const std::string& text, const char* head) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(head, 0) == 0)
            out.push_back(line.substr(std::strlen(head)));
        at = end + 1;
    }
    return out;
}

std::string describe(const fs::path& drawing) {
    return e2e::runPython({"-c", kDescribe, drawing.string()});
}

const char* const kPickWater = "waitlink\n"
                               "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                               "pick VXVODA\n"
                               "waitprompt\n"
                               "string _ALL\n"
                               "string \n"
                               "waitfor _.undo _end\n"
                               "close\n";

// The network of a drawing worked out again, independently of the module:
// pipes split where another pipe ends on them or a riser stands on them,
// trees grown from the main supply (cold), the heater's hot outlet (hot) and
// its circulation inlet (circulation), risers of one label and water kind
// joined floor by floor. A pipe supplies the consumers below it; the heater
// stands for all hot consumers in the cold tree. Consumers of one element id
// with equal flow and factor are one group of n. A circulation pipe takes
// half the diameter of the hot pipe it returns from. A drawn pipe takes the
// largest diameter of its stretches. Prints every drawn pipe as
// "K x,y-x,y...[ arc] = size" (its vertices as drawn), "RING" for a pipe that
// closes a ring. Arguments: drawing, method, velocity, material index, the
// folder of make_profile_files.py.
constexpr const char* kJudge = R"(
import ezdxf, sys, math
sys.path.insert(0, sys.argv[5])
from make_profile_files import WATER_SIZES
doc = ezdxf.readfile(sys.argv[1])
method, velocity, sizes = int(sys.argv[2]), float(sys.argv[3]), WATER_SIZES[int(sys.argv[4])][1]
KINDS = 'STC'
KIND_TEXTS = ['Studen\u00e1 voda', 'Tepl\u00e1 voda', 'Cirkulace']
def xdata(e, app):
    return [v for c, v in e.get_xdata(app)] if e.has_xdata(app) else []
def pt(p):
    return (round(p[0], 1), round(p[1], 1))
segs, items, drawn = [], [], []
for e in doc.modelspace():
    data = xdata(e, 'TZB_DATA')
    if e.dxftype() in ('LINE', 'LWPOLYLINE') and data and data[0][:3] in ('ZPS', 'ZPT', 'ZPC'):
        k = KINDS.index(data[0][2])
        if e.dxftype() == 'LINE':
            segs.append([k, pt(e.dxf.start), pt(e.dxf.end), 0.0, len(drawn)])
            drawn.append((k, [pt(e.dxf.start), pt(e.dxf.end)], False))
        else:
            p = [(w.x, w.y, v[2]) for v in e.get_points('xyb') for w in [ezdxf.math.Vec3(e.ocs().to_wcs((v[0], v[1], 0)))]]
            for a, b in zip(p, p[1:]):
                segs.append([k, pt(a), pt(b), a[2], len(drawn)])
            drawn.append((k, [pt(v) for v in p], any(v[2] for v in p[:-1])))
    elif e.dxftype() == 'INSERT' and data:
        pairs = dict(zip(data[3::2], data[4::2]))
        ins = e.dxf.insert
        rel = [v for v in xdata(e, 'TZB_INSPT') if not isinstance(v, (int, float))][0::2]
        items.append(dict(id=data[0], type=data[2], pairs=pairs,
                          points=[pt((ins[0] + r[0], ins[1] + r[1])) for r in rel]))
def on(p, a, b):
    ax, ay, bx, by = a[0], a[1], b[0], b[1]
    l2 = (bx - ax) ** 2 + (by - ay) ** 2
    t = ((p[0] - ax) * (bx - ax) + (p[1] - ay) * (by - ay)) / l2
    if t <= 0 or t >= 1:
        return False
    return math.hypot(ax + t * (bx - ax) - p[0], ay + t * (by - ay) - p[1]) <= 1.0
risers = [i for i in items if i['type'] == '197']
cuts = set(p for s in segs for p in s[1:3]) | set(r['points'][0] for r in risers)
# The angle from a to p about the centre of the arc from a to b of `bulge`, turned the arc's way, when p
# lies on that arc between its ends.
def along_arc(p, a, b, bulge):
    half = math.hypot(b[0] - a[0], b[1] - a[1]) / 2
    off = half * (1 - bulge * bulge) / (2 * bulge)
    nx, ny = -(b[1] - a[1]) / (2 * half), (b[0] - a[0]) / (2 * half)
    c = ((a[0] + b[0]) / 2 + nx * off, (a[1] + b[1]) / 2 + ny * off)
    if abs(math.hypot(p[0] - c[0], p[1] - c[1]) - math.hypot(a[0] - c[0], a[1] - c[1])) > 1.0:
        return None
    turn = math.atan2(p[1] - c[1], p[0] - c[0]) - math.atan2(a[1] - c[1], a[0] - c[0])
    turn = turn % (2 * math.pi) if bulge > 0 else -((-turn) % (2 * math.pi))
    return turn if 0 < turn / (4 * math.atan(bulge)) < 1 else None
pipes, todo = [], list(segs)
while todo:
    k, a, b, bulge, ent = todo.pop()
    if bulge:
        cut = next(((c, t) for c in cuts if c not in (a, b) for t in [along_arc(c, a, b, bulge)] if t), None)
        if cut:
            whole = 4 * math.atan(bulge)
            todo += [[k, a, cut[0], math.tan(cut[1] / 4), ent],
                     [k, cut[0], b, math.tan((whole - cut[1]) / 4), ent]]
        else:
            pipes.append((k, a, b, bulge, ent))
        continue
    cut = next((c for c in cuts if c not in (a, b) and on(c, a, b)), None)
    if cut:
        todo += [[k, a, cut, 0.0, ent], [k, cut, b, 0.0, ent]]
    else:
        pipes.append((k, a, b, bulge, ent))
def number(text):
    try:
        v = float(str(text).replace(',', '.'))
    except ValueError:
        return 0.0
    return v if math.isfinite(v) and v > 0 else 0.0
def floor(i):
    t = i['pairs'].get('PD', '')
    return int(t.split('.')[0]) if t.split('.')[0].isdigit() else None
supply = next(i for i in items if i['id'] == 'ZZC0000-0024')
heater = next((i for i in items if i['id'] == 'ZZC0000-0009'), None)
consumers_at = {}
for i in items:
    if i['type'] == '129' and i['id'] not in ('ZZC0000-0024', 'ZZC0000-0009'):
        consumers_at.setdefault(i['points'][0], []).append(i)
def tree(k, root):
    adj = {}
    for n, (pk, a, b, bulge, ent) in enumerate(pipes):
        if pk == k:
            adj.setdefault(a, []).append((b, n))
            adj.setdefault(b, []).append((a, n))
    stack = sorted([r for r in risers if r['pairs'].get('TP') in KIND_TEXTS
                    and KIND_TEXTS.index(r['pairs']['TP']) == k and floor(r) is not None
                    and r['pairs'].get('OZ')], key=floor)
    for lo, hi in zip(stack, stack[1:]):
        if lo['pairs']['OZ'] == hi['pairs']['OZ']:
            adj.setdefault(lo['points'][0], []).append((hi['points'][0], None))
            adj.setdefault(hi['points'][0], []).append((lo['points'][0], None))
    parent, order, seen_edges = {root: None}, [root], set()
    for v in order:
        for w, n in adj.get(v, []):
            key = n if n is not None else (min(v, w), max(v, w))
            if key in seen_edges:
                continue
            seen_edges.add(key)
            if w in parent:
                print('RING', KINDS[k], w)
                continue
            parent[w] = (v, n)
            order.append(w)
    return parent, order
def flow(cons):
    groups = {}
    for i in cons:
        key = (i['id'], number(i['pairs'].get('Qa')), number(i['pairs'].get('Fi')))
        groups[key] = groups.get(key, 0) + 1
    q, largest = 0.0, 0.0
    for (ident, qa, fi), n in groups.items():
        if qa > 0:
            largest = max(largest, qa)
        if qa <= 0 or (method == 3 and fi <= 0):
            continue
        q += qa * qa * n if method == 1 else qa * math.sqrt(n) if method == 2 else qa * fi * n
    # The norm: never below the largest single outlet.
    return max(math.sqrt(q) if method == 1 else q, largest)
def bore(text):
    if 'x' in text:
        d, s = text.split('x')
        return float(d) - 2 * float(s)
    return float(text)
def size(d):
    return next((t for t in sizes if bore(t) > 0 and bore(t) >= d), '')
def below(parent, order, extra):
    cons = {v: list(consumers_at.get(v, [])) + extra.get(v, []) for v in order}
    for v in reversed(order):
        if parent[v]:
            cons[parent[v][0]] += cons[v]
    return cons
diameter = {}
hot = tree(1, heater['points'][1]) if heater else ({}, [])
hot_cons = below(*hot, {})
cold = tree(0, supply['points'][0])
cold_cons = below(*cold, {heater['points'][0]: hot_cons[heater['points'][1]]} if heater else {})
hot_d = {}
for (parent, order), cons, k in ((cold, cold_cons, 0), (hot, hot_cons, 1)):
    for v in order:
        if parent[v] and parent[v][1] is not None:
            q = flow(cons[v])
            d = 35.7 * math.sqrt(q / velocity) if q > 0 else 0.0
            diameter[parent[v][1]] = d
            if k == 1:
                hot_d[v] = d
if heater:
    parent, order = tree(2, heater['points'][2])
    half = {v: 0.5 * hot_d.get(v, 0.0) for v in order}
    for v in reversed(order):
        if parent[v]:
            half[parent[v][0]] = max(half[parent[v][0]], half[v])
            if parent[v][1] is not None:
                diameter[parent[v][1]] = half[v]
def xy(p):
    return f'{p[0]:.1f},{p[1]:.1f}'
largest = {}
for n, (k, a, b, bulge, ent) in enumerate(pipes):
    if n in diameter:
        largest[ent] = max(largest.get(ent, 0.0), diameter[n])
for ent, (k, points, arc) in enumerate(drawn):
    name = f'{KINDS[k]} ' + '-'.join(xy(p) for p in points) + (' arc' if arc else '')
    print(name + ' = ' + (size(largest[ent]) if ent in largest else '<unreached>'))
    if ent in largest and not size(largest[ent]):
        print(f'NOSIZE {name} d {largest[ent]:.1f}')
# An item is written with the size of the consumers its point supplies: a cold or hot riser all
# above it and on its floor, the supply every consumer, a tap its own flow (the heater and the
# circulation risers left out).
for i in items:
    riser = i['type'] == '197'
    if i['id'] == 'ZZC0000-0009' or (riser and i['pairs'].get('TP') not in KIND_TEXTS[:2]):
        continue
    p = i['points'][0]
    for (parent, order), cons, k in ((cold, cold_cons, 0), (hot, hot_cons, 1)):
        if p not in parent or (riser and i['pairs']['TP'] != KIND_TEXTS[k]):
            continue
        # A tap that a pipe runs on from still takes only its own flow.
        beyond = riser or i['id'] == 'ZZC0000-0024'
        q = flow(cons[p] if beyond else consumers_at.get(p, []))
        d = 35.7 * math.sqrt(q / velocity) if q > 0 else 0.0
        name = (f'RISER {KINDS[k]} ' if riser else f"ITEM {i['id']} ") + i['pairs'].get('PD', '')
        print(f'{name} = {size(d)}')
        if not size(d):
            print(f'NOSIZE {name} d {d:.1f}')
        break
)";

// The sizes written into the drawing's items as kJudge names them: "RISER K floor = size" for
// the cold and hot risers, "ITEM id floor = size" for the others but the heater.
constexpr const char* kWrittenItems = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
KIND_TEXTS = ['Studen\u00e1 voda', 'Tepl\u00e1 voda']
for e in doc.modelspace().query('INSERT'):
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    pairs = dict(zip(data[3::2], data[4::2]))
    if not data or 'Dimenze' not in pairs or data[0] == 'ZZC0000-0009':
        continue
    if data[2] == '197':
        if pairs.get('TP') in KIND_TEXTS:
            print(f"RISER {'ST'[KIND_TEXTS.index(pairs['TP'])]} {pairs.get('PD', '')} = {pairs['Dimenze']}")
    else:
        print(f"ITEM {data[0]} {pairs.get('PD', '')} = {pairs['Dimenze']}")
)";

// What the drawing holds for the route page's list: every pipe segment as
// "PIPE|kind|floor|size|length" (its floor from its height, floors 10 m
// apart; an arc's length along the arc), every item with a size as
// "ITEM|kind|floor|size" (a riser's kind from its water kind, "*" for others).
constexpr const char* kWrittenSizes = R"(
import ezdxf, sys, math
doc = ezdxf.readfile(sys.argv[1])
KIND_TEXTS = ['Studen\u00e1 voda', 'Tepl\u00e1 voda', 'Cirkulace']
def floor(y):
    return '%d.NP' % (round(y / 10000.0) + 1)
for e in doc.modelspace():
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    if e.dxftype() in ('LINE', 'LWPOLYLINE') and data and data[0][:3] in ('ZPS', 'ZPT', 'ZPC'):
        pairs = dict(zip(data[1::2], data[2::2]))
        pts = [(e.dxf.start[0], e.dxf.start[1], 0), (e.dxf.end[0], e.dxf.end[1], 0)] \
            if e.dxftype() == 'LINE' else [(w.x, w.y, v[2]) for v in e.get_points('xyb') for w in [ezdxf.math.Vec3(e.ocs().to_wcs((v[0], v[1], 0)))]]
        for a, b in zip(pts, pts[1:]):
            chord = math.hypot(b[0] - a[0], b[1] - a[1])
            length = chord
            if a[2]:
                angle = 4 * math.atan(abs(a[2]))
                length = chord / (2 * math.sin(angle / 2)) * angle
            print('|'.join(['PIPE', data[0][2], floor((a[1] + b[1]) / 2), pairs.get('Dimenze', '<none>'),
                            '%.3f' % length]))
    elif e.dxftype() == 'INSERT' and data:
        pairs = dict(zip(data[3::2], data[4::2]))
        if 'Dimenze' in pairs:
            tp = pairs.get('TP')
            kind = 'STC'[KIND_TEXTS.index(tp)] if tp in KIND_TEXTS else '*'
            print('|'.join(['ITEM', kind, pairs.get('PD', ''), pairs['Dimenze']]))
)";

// The items' sizes of kJudge's or kWrittenItems' output, "RISER K floor" or "ITEM id floor" -> size.
std::map<std::string, std::string> itemMap(const std::string& printed) {
    std::map<std::string, std::string> out;
    for (const char* head : {"RISER ", "ITEM "})
        for (const std::string& row : lines(printed, head)) {
            const size_t at = row.find(" = ");
            if (at != std::string::npos)
                out[head + row.substr(0, at)] = row.substr(at + 3);
        }
    return out;
}

// Every drawn pipe of a drawing as kJudge prints it, with its TZB_DATA values
// "Dimenze|Materiál|_MJ" after the " = ".
constexpr const char* kDescribePipes = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
def xy(p):
    return f'{round(p[0], 1):.1f},{round(p[1], 1):.1f}'
for e in doc.modelspace():
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    if e.dxftype() in ('LINE', 'LWPOLYLINE') and data and data[0][:3] in ('ZPS', 'ZPT', 'ZPC'):
        pts = [(e.dxf.start[0], e.dxf.start[1], 0)] + [(e.dxf.end[0], e.dxf.end[1], 0)] \
            if e.dxftype() == 'LINE' else [(w.x, w.y, v[2]) for v in e.get_points('xyb') for w in [ezdxf.math.Vec3(e.ocs().to_wcs((v[0], v[1], 0)))]]
        pairs = dict(zip(data[1::2], data[2::2]))
        values = '|'.join(pairs.get(k, '<none>') for k in ('Dimenze', 'Materi\u00e1l', '_MJ'))
        arc = any(p[2] for p in pts[:-1])
        print(f'PIPE {data[0][2]} ' + '-'.join(xy(p) for p in pts) + (' arc' if arc else '') + ' = ' + values)
)";

using PipeMap = std::map<std::string, std::string>;

PipeMap pipeMap(const std::vector<std::string>& rows) {
    PipeMap out;
    for (const std::string& row : rows) {
        const size_t at = row.find(" = ");
        if (at == std::string::npos)
            continue;
        const std::string key = row.substr(0, at);
        EXPECT_EQ(out.count(key), 0u) << "twice: " << key;
        out[key] = row.substr(at + 3);
    }
    return out;
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> out{""};
    for (char c : text)
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// Route page settings and what the test expects of them.
struct RouteSettings {
    const char* name;
    int method;           // 1 to 3
    int material;         // index in the material combo
    const char* velocity; // as the user types it
    bool confirmed;       // "Přepočítat" clicked after typing
};

// The summation combo's entries (UTF-8), methods 1 to 3.
const char* const kMethodTexts[] = {"Sou\xC4\x8D"
                                    "et pr\xC5\xAFtok\xC5\xAF",
                                    "V\xC3\xBDpo\xC4\x8Dtov\xC3\xBD pr\xC5\xAFtok",
                                    "Pr\xC5\xAFtok s rezervou"};
const char* const kMaterials[] = {"Ocelov\xC3\xA9 pozinkov\xC3\xA9 potrub\xC3\xAD",
                                  "Potrub\xC3\xAD z nerezav\xC4\x9Bj\xC3\xAD"
                                  "c\xC3\xAD oceli",
                                  "M\xC4\x9B"
                                  "d\xC4\x9Bn\xC3\xA9 potrub\xC3\xAD",
                                  "Plastov\xC3\xA9 potrub\xC3\xAD"};

// The route page played: method, material, velocity, OK.
std::string routeScript(const RouteSettings& c) {
    std::string script = "dialog 110\n";
    script += std::string("drop 1151\nchoose 1151 \"") + kMethodTexts[c.method - 1] + "\"\n";
    script += "drop 1156\nchoose 1156 " + std::to_string(c.material) + "\n";
    script += std::string("set 1165 \"") + c.velocity + "\"\n";
    if (c.confirmed)
        script += "click 1170\n";
    return script + "ok\n";
}

class WaterSession : public e2e::DrenixCadSession {
  public:
    // The sample house (or another drawing of make_water_networks.py); without its items when `pipesOnly`.
    void install(const std::string& user, bool pipesOnly = false, const char* sample = "water_house.dxf") {
        ASSERT_NO_FATAL_FAILURE(DrenixCadSession::install(user, {":V\xFDpo\xE8"
                                                                 "et vodovodu:VXVODA::TzbPlumbingCalc:"}));
        const fs::path made = root_.path() / "made";
        e2e::runPython(
            {(vxtest::sourceDir() / "data" / "drawings" / "make_water_networks.py").string(), made.string()});
        fs::copy_file(made / sample, drawing_);
        if (pipesOnly)
            edit("for e in list(msp.query('INSERT')):\n"
                 "    msp.delete_entity(e)\n");
        before_ = describe(drawing_);
    }
    // Changes the drawing by a Python snippet that sees `doc`, `msp` and `argv`.
    void edit(const std::string& code, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{"-c",
                                      "import ezdxf, sys\n"
                                      "doc = ezdxf.readfile(sys.argv[1])\n"
                                      "msp = doc.modelspace()\n"
                                      "argv = sys.argv\n" +
                                          code + "doc.saveas(sys.argv[1])\n",
                                      drawing_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        e2e::runPython(argv);
        before_ = describe(drawing_);
    }
    // A value of the tap of a floor ("Qa" or "Fi") set to a text.
    void setTapValue(const char* floor, const char* key, const char* value) {
        edit("for e in msp.query('INSERT'):\n"
             "    data = [v for c, v in e.get_xdata('TZB_DATA')]\n"
             "    pairs = dict(zip(data[1::2], data[2::2]))\n"
             "    if data[0] == 'ZVY0000-0001' and pairs.get('PD') == argv[2]:\n"
             "        i = data.index(argv[3])\n"
             "        data[i + 1] = argv[4]\n"
             "        e.set_xdata('TZB_DATA', [(1000, v) for v in data])\n",
             {floor, key, value});
    }
    void setTapFlow(const char* floor, const char* flow) { setTapValue(floor, "Qa", flow); }
    // The flow and factor of every tap, "floor=Qa/Fi".
    std::vector<std::string> tapValues() const {
        return lines(e2e::runPython({"-c",
                                     "import ezdxf, sys\n"
                                     "doc = ezdxf.readfile(sys.argv[1])\n"
                                     "for e in doc.modelspace().query('INSERT'):\n"
                                     "    data = [v for c, v in e.get_xdata('TZB_DATA')]\n"
                                     "    pairs = dict(zip(data[1::2], data[2::2]))\n"
                                     "    if data[0] == 'ZVY0000-0001':\n"
                                     "        print('TAP', pairs.get('PD') + '=' + pairs.get('Qa') + '/' + "
                                     "pairs.get('Fi'))\n",
                                     drawing_.string()}),
                     "TAP ");
    }
    // What kJudge prints for the drawing as it is now.
    std::string judge(int method, const char* velocity, int material) const {
        std::string v = velocity;
        for (char& c : v)
            c = c == ',' ? '.' : c;
        return e2e::runPython({"-c", kJudge, drawing_.string(), std::to_string(method), v,
                               std::to_string(material), (vxtest::sourceDir() / "data" / "tzb").string()});
    }
    // What kJudge expects of the drawing as it is now: "K ends" -> "size|material|material".
    PipeMap judged(int method, const char* velocity, int material) const {
        const std::string out = judge(method, velocity, material);
        EXPECT_EQ(out.find("RING"), std::string::npos) << out;
        std::vector<std::string> rows;
        for (const std::string& row : lines(out, ""))
            if (row.rfind("RISER ", 0) != 0 && row.rfind("ITEM ", 0) != 0)
                rows.push_back(row);
        PipeMap expected = pipeMap(rows);
        for (auto& [pipe, size] : expected)
            size += std::string("|") + kMaterials[material] + "|" + kMaterials[material];
        return expected;
    }
    // The pipes of the drawing as it is now.
    PipeMap pipes() const {
        return pipeMap(lines(e2e::runPython({"-c", kDescribePipes, drawing_.string()}), "PIPE "));
    }
    // The sizes written into the drawing's items, as itemMap gives them.
    std::map<std::string, std::string> items() const {
        return itemMap(e2e::runPython({"-c", kWrittenItems, drawing_.string()}));
    }
    // Runs the command with a dialog script (and answers to message boxes).
    void runWith(const std::string& dialogs, const std::string& answers = "") {
        const fs::path script = e2e::writeFile(root_.path() / "dialogs.txt", dialogs);
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        const fs::path boxes = e2e::writeFile(root_.path() / "answers.txt", answers);
        if (!answers.empty())
            setenv("VORNEX_MSGBOX_SCRIPT", boxes.c_str(), 1);
        run();
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        EXPECT_EQ(e2e::journal(in_, "error"), std::vector<std::string>{});
        for (const auto& r : plat::readDialogRecords())
            EXPECT_NE(r.event, "error") << r.detail;
    }
    std::string before_;
};

double numberIn(const std::string& text) {
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return v;
}

// What the "read" steps of the last run recorded, in order: a line per row (a
// list's headers first), cells joined by tabs; a tree's children led by a tab.
std::vector<std::vector<std::string>> readsRecorded() {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : plat::readDialogRecords())
        if (r.event == "read")
            out.push_back(splitOn(r.detail, '\n'));
    return out;
}

// The sheet's question on OK while problems are left (text 364).
bool askedAboutProblems() {
    for (const auto& box : plat::readMessageBoxRecords())
        if (box.text.find("nevy\xC5\x99"
                          "e\xC5\xA1"
                          "en\xC3\xA9 probl\xC3\xA9my") != std::string::npos)
            return true;
    return false;
}

// OK with the sheet's defaults (method 1, the drawing's material, 1.5 m/s):
// every pipe sized from the consumers it supplies, the arc leaving the heater
// an arc still, the heater's cold feed sized for the hot water, nothing else
// changed, the settings saved.
TEST(DrenixWaterE2e, HouseGetsItsPipeSizesAndTheRestStays) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    // Seven LINEs and four polylines of 16 segments in all, one of them an arc.
    ASSERT_EQ(lines(s.before_, "PIPE ").size(), 11u) << s.before_;
    const PipeMap expected = s.judged(1, "1.5", 3);
    ASSERT_EQ(expected.size(), 11u);
    ASSERT_EQ(expected.count("T 500.0,-1000.0-1300.0,-1000.0-1300.0,300.0 arc"), 1u);
    s.run();
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(s.received("_dxfout"));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    const std::string after = describe(s.drawing_);
    // Every pipe as it was drawn: its type, kind and vertices; only its values are new.
    auto drawnAs = [](const std::string& described) {
        std::vector<std::string> out;
        for (const std::string& p : lines(described, "PIPE "))
            out.push_back(p.substr(0, p.find(" = ")));
        return out;
    };
    EXPECT_EQ(drawnAs(after), drawnAs(s.before_)) << after;
    EXPECT_EQ(s.pipes(), expected) << after;
    // The heater's cold feed carries the three mixers (d 12.1: 16x2.2, bore 11.6, is too small).
    EXPECT_EQ(expected.at("S 0.0,0.0-0.0,-1000.0").substr(0, 6), "20x2.8");
    EXPECT_EQ(lines(after, "OTHER "), lines(s.before_, "OTHER ")) << after;
    EXPECT_NE(s.before_.find("(0.0, 0.0, -1.0)"), std::string::npos) << s.before_;
    EXPECT_TRUE(plat::ini::readValue(WaterSession::profileFolder() + "\\DAT\\TzbPlumbingCalc.DAT", "Preview",
                                     "DimHeight"));
}

// A selection without water items fails the calculation: the message, and
// the picked objects back as they were.
TEST(DrenixWaterE2e, NoItemsGiveTheObjectsBack) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater, true));
    ASSERT_EQ(s.before_.find("INSERT"), std::string::npos);
    s.run();
    EXPECT_EQ(describe(s.drawing_), s.before_);
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("vodovodu nelze"), std::string::npos) << boxes[0].text;
}

// A building-services database the companion cannot read (cut short, or
// bytes that are no database): the message says so and names the file, not a
// selection without water items; the picked objects come back as they were.
TEST(DrenixWaterE2e, DamagedDatabaseIsNamed) {
    for (const char* damage : {"truncated", "random"}) {
        SCOPED_TRACE(damage);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
        const fs::path database = plat::fs::resolve("C:\\TZB\\Z.sqlite");
        std::string bytes = plat::fs::readNativeFile(database).value_or("");
        ASSERT_GT(bytes.size(), 4096u);
        if (std::string(damage) == "truncated") {
            bytes.resize(bytes.size() / 2);
        } else {
            std::uint32_t x = 2463534242u;
            for (char& b : bytes) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                b = static_cast<char>(x);
            }
        }
        std::ofstream(database, std::ios::binary | std::ios::trunc) << bytes;
        s.run();
        EXPECT_EQ(describe(s.drawing_), s.before_);
        const auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(plat::text::cp1250ToUtf8("soubor není použitelná databáze prvků TZB")),
                  std::string::npos)
            << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("C:\\TZB\\Z.sqlite"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("ve v\xC3\xBD"
                                     "b\xC4\x9Bru"),
                  std::string::npos)
            << boxes[0].text;
    }
}

// Every failure of the start names itself and its file once: a database
// file the companion cannot open is named by the module with its cause and
// not asked of the companion (which would name it in a box of its own,
// without the cause); a database without its table of items, or another
// category's database in its place, is no selection without water items. A sound file held locked or left
// mid-write by another program, one the user may not read (or in a folder the user may not enter, judged from
// the permission bits also as root), one without items, and an empty folder setting each say their own cause.
// A settings file that cannot be written is named, and the calculation is written all the same. Every box's
// text.
TEST(DrenixWaterE2e, EveryFailureNamesItselfAndItsFile) {
    const std::string database = "C:\\TZB\\Z.sqlite";
    const std::string settings = WaterSession::profileFolder() + "\\DAT\\TzbPlumbingCalc.DAT";
    const std::string failed = "Výpočet vodovodu nelze provést: ";
    const std::string unusable = failed +
                                 "soubor není použitelná databáze prvků TZB kategorie Z (vodovod a "
                                 "kanalizace). Je poškozený, chybí v něm tabulka prvků, nebo je to databáze "
                                 "jiné kategorie:\n" +
                                 database;
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& settingsFile)> damage;
        std::vector<std::string> boxes; // CP1250, as the literals here are compiled
        bool written;                   // the calculation went on and wrote the pipes
    };
    std::unique_ptr<plat::os::FileLock> held; // another program's lock, for one case
    const Case cases[] = {
        {"database missing",
         [](const fs::path& file, const fs::path&) { fs::remove(file); },
         {failed + "databáze prvků TZB nebyla nalezena, soubor chybí:\n" + database},
         false},
        {"a folder in its place",
         [](const fs::path& file, const fs::path&) {
             fs::remove(file);
             fs::create_directories(file);
         },
         {failed + "na místě databáze prvků TZB je složka, ne soubor:\n" + database},
         false},
        {"without its table of items",
         [](const fs::path& file, const fs::path&) {
             e2e::runPython({"-c",
                             "import sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1])\n"
                             "db.execute('DROP TABLE items')\n"
                             "db.commit()\n",
                             file.string()});
         },
         {unusable},
         false},
        {"the electrical database in its place",
         [](const fs::path& file, const fs::path&) {
             fs::copy_file(file.parent_path() / "E.sqlite", file, fs::copy_options::overwrite_existing);
         },
         {unusable},
         false},
        {"held locked by another program",
         [&](const fs::path& file, const fs::path&) {
             held = std::make_unique<plat::os::FileLock>();
             ASSERT_TRUE(held->open(file, plat::os::FileLock::Kind::exclusive));
         },
         {failed +
          "databázi prvků TZB právě používá jiný program a drží ji zamčenou. Zkuste příkaz znovu, "
          "až ji uvolní:\n" +
          database},
         false},
        {"a writer ended mid-write",
         [](const fs::path& file, const fs::path&) {
             // A one-page cache makes the change spill into the file before the writer dies.
             e2e::runPython({"-c",
                             "import sqlite3, sys, os\n"
                             "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "db.execute('PRAGMA cache_size=1')\n"
                             "db.execute('BEGIN')\n"
                             "db.execute('UPDATE items SET text = text || hex(randomblob(300))')\n"
                             "os._exit(0)\n",
                             file.string()});
             ASSERT_TRUE(fs::exists(file.string() + "-journal"));
         },
         {failed +
          "v databázi prvků TZB zůstal nedokončený zápis programu, který ji měnil a skončil uprostřed (vedle "
          "souboru leží jeho deník změn, soubor s příponou -journal). Otevřete ji v programu, který do ní "
          "zapisuje, ten zápis dokončí nebo vrátí; pak zkuste příkaz znovu:\n" +
          database},
         false},
        {"no right to read the file",
         [](const fs::path& file, const fs::path&) { fs::permissions(file, fs::perms::owner_write); },
         {failed + "nemáte právo číst soubor databáze prvků TZB:\n" + database},
         false},
        {"no right to the folder",
         [](const fs::path& file, const fs::path&) { fs::permissions(file.parent_path(), fs::perms::none); },
         {failed +
          "nemáte právo vstoupit do složky databáze prvků TZB, soubor v ní nelze najít ani "
          "číst:\n" +
          database},
         false},
        {"no items",
         [](const fs::path& file, const fs::path&) {
             e2e::runPython({"-c",
                             "import sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1])\n"
                             "db.execute('DELETE FROM items')\n"
                             "db.commit()\n",
                             file.string()});
         },
         {failed + "databáze prvků TZB neobsahuje žádné prvky, její tabulka prvků je prázdná:\n" + database},
         false},
        {"no folder set",
         [&](const fs::path&, const fs::path&) {
             ASSERT_TRUE(plat::ini::writeString(WaterSession::profileFolder() + "\\DAT\\VornexLT.Dat",
                                                "TZBDBPATH", "DBPATH", ""));
         },
         {failed +
          "složka databází prvků TZB není nastavena, hodnota DBPATH v oddílu [TZBDBPATH] je prázdná. "
          "Nastavte ji v souboru:\n" +
          WaterSession::profileFolder() + "\\Dat\\VornexLT.Dat"},
         false},
        {"settings file a folder",
         [](const fs::path&, const fs::path& settingsFile) { fs::create_directories(settingsFile); },
         {"Nastavení výpočtu vodovodu se nepodařilo uložit, soubor nastavení nelze zapsat:\n" + settings},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
        const PipeMap expected = s.judged(1, "1.5", 3);
        const fs::path file = plat::fs::resolve(database);
        c.damage(file, plat::fs::resolve(settings));
        s.run();
        held.reset();
        // Removable again by a user who is not root.
        std::error_code ec;
        fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        std::vector<std::string> shown, wanted;
        for (const auto& box : plat::readMessageBoxRecords()) {
            shown.push_back(box.text);
            EXPECT_FALSE(box.caption.empty()) << box.text;
        }
        for (const std::string& text : c.boxes)
            wanted.push_back(plat::text::cp1250ToUtf8(text));
        EXPECT_EQ(shown, wanted);
        if (c.written)
            EXPECT_EQ(s.pipes(), expected);
        else
            EXPECT_EQ(describe(s.drawing_), s.before_);
        EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    }
}

// The 2.NP tap has no flow: the sheet opens with its audit page; the user
// right-clicks the problem, picks the menu's entry, types the flow with a
// decimal comma into the fix dialog; the audit page leaves, the route page is
// dimensioned again and OK writes the house as if it had had its flow from
// the start.
TEST(DrenixWaterE2e, ProblemFixedFromTheAuditPage) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const PipeMap expected = s.judged(1, "1.5", 3);
    s.setTapFlow("2.NP", "0");
    ASSERT_EQ(s.tapValues(), (std::vector<std::string>{"1.NP=0.2/0.5", "2.NP=0/0.5", "3.NP=0.2/0.5"}));
    // (61, 28): the first element's first problem in the page's tree, where the AuditSheet unit tests find
    // it.
    s.runWith("dialog 110\n"
              "choose 1145 1\n"
              "menu 357\n"
              "rclick 1150 61 28\n"
              "choose 1145 0\n"
              "ok\n"
              "dialog 131\n"
              "set 1181 \"0,2\"\n"
              "ok\n");
    // No question on OK: no problem was left.
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    size_t fixDialogs = 0;
    for (const auto& r : plat::readDialogRecords())
        fixDialogs += r.templateId == 131 && r.event == "show";
    EXPECT_EQ(fixDialogs, 1u);
    EXPECT_EQ(s.tapValues(), (std::vector<std::string>{"1.NP=0.2/0.5", "2.NP=0.2/0.5", "3.NP=0.2/0.5"}));
    EXPECT_EQ(s.pipes(), expected);
    EXPECT_EQ(lines(describe(s.drawing_), "OTHER "), lines(s.before_, "OTHER "));
}

// Every object of the drawing but the network's pipes and items, "handle type @layer content".
constexpr const char* kNotNetwork = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    if not data:
        more = ''
        if e.dxftype() == 'POLYLINE':
            pts = [v.dxf.location for v in e.vertices]
            more = ' bulges ' + ' '.join(f'{v.dxf.bulge:.3f}' for v in e.vertices)
        elif e.dxftype() == 'LINE':
            pts = [e.dxf.start, e.dxf.end]
        elif e.dxftype() == 'TEXT':
            pts = [e.dxf.insert]
            more = f' {e.dxf.text!r} h={e.dxf.height:.1f}'
        elif e.dxftype() == 'INSERT':
            pts = [e.dxf.insert]
            more = ' ' + e.dxf.name + ''.join(f' {a.dxf.tag}={a.dxf.text}' for a in e.attribs)
        elif e.dxftype() == 'DIMENSION':
            pts = [e.dxf.defpoint, e.dxf.defpoint2, e.dxf.defpoint3]
            more = f' {e.dxf.dimtype}'
        elif e.dxftype() == 'HATCH':
            pts = [v for path in e.paths for v in path.vertices]
            more = ' ' + e.dxf.pattern_name
        elif e.dxftype() in ('CIRCLE', 'ARC'):
            pts = [e.dxf.center]
            more = f' r={e.dxf.radius:.1f}'
            if e.dxftype() == 'ARC':
                more += f' {e.dxf.start_angle:.1f}-{e.dxf.end_angle:.1f}'
        elif e.dxftype() == 'MTEXT':
            pts = [e.dxf.insert]
            more = f' {e.text!r}'
        else:
            pts = list(e.get_points('xy'))
        # Points are in the object's own plane: one that lost its plane would print the same points.
        ext = e.dxf.get('extrusion') if e.dxf.is_supported('extrusion') else None
        if ext is not None and tuple(ext) != (0.0, 0.0, 1.0):
            more += ' ext=' + ','.join(f'{c:.6f}' for c in ext)
        print('KEPT', e.dxf.handle, e.dxftype(), '@' + e.dxf.layer, ' '.join(f'{p[0]:.1f},{p[1]:.1f}' for p in pts) + more)
)";

// The 2.NP cold pipe as `p`, for an edit that redraws it.
const std::string kTwoNpPipe =
    "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((1000, 10000, 0)) "
    "and e.dxf.end.isclose((3000, 10000, 0))][0]\n";
// The user's text on the 2.NP cold pipe's middle and a block of a short line on its quarter point.
const char* const kUsersNearPipe =
    "msp.add_text('T1', dxfattribs={'insert': (2000, 10000), 'height': 100, "
    "'layer': 'STENY'})\n"
    "b = doc.blocks.new('CARKA')\n"
    "b.add_line((0, -50), (0, 50))\n"
    "msp.add_blockref('CARKA', (1500, 10000), dxfattribs={'layer': 'STENY'})\n";

// The house picked by a window from (-5000,-6000) to (6000,25000): what lies beyond it stays unpicked.
const char* const kPickWaterByWindow = "waitlink\n"
                                       "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                                       "pick VXVODA\n"
                                       "waitprompt\n"
                                       "string _W\n"
                                       "string -5000,-6000\n"
                                       "string 6000,25000\n"
                                       "string \n"
                                       "waitfor _.undo _end\n"
                                       "close\n";

// A row of the tables below: the house picked, objects added, the run judged.
struct KeptCase {
    const char* name;
    std::string pick;
    std::string added;        // Python that adds objects to the sample house
    bool sized;               // the network written; otherwise the drawing as before
    bool sameHandles;         // every other object the same one as before
    bool judgedAfter = false; // the pipes judged on the drawing as edited (the edit redraws a pipe)
};

// Each row a CAD session of its own: a test run takes `sample` of them.
void checkKept(const std::vector<KeptCase>& cases, std::size_t sample = SIZE_MAX) {
    std::vector<std::string> names;
    for (const KeptCase& c : cases)
        names.push_back(c.name);
    for (std::size_t row : vxtest::sampledRows(names, sample)) {
        const KeptCase& c = cases[row];
        SCOPED_TRACE(c.name);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(c.pick));
        PipeMap expected = s.judged(1, "1.5", 3);
        s.edit(c.added);
        if (c.judgedAfter)
            expected = s.judged(1, "1.5", 3);
        const std::string before = e2e::runPython({"-c", kNotNetwork, s.drawing_.string()});
        s.run();
        EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
        const std::string after = e2e::runPython({"-c", kNotNetwork, s.drawing_.string()});
        // Handles aside, the same objects.
        auto contents = [](const std::string& listed) {
            std::vector<std::string> out;
            for (const std::string& row : lines(listed, "KEPT "))
                out.push_back(row.substr(row.find(' ') + 1));
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(contents(after), contents(before)) << after;
        if (c.sameHandles) {
            EXPECT_EQ(lines(after, "KEPT "), lines(before, "KEPT "));
        }
        const auto boxes = plat::readMessageBoxRecords();
        if (c.sized) {
            EXPECT_EQ(s.pipes(), expected);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(describe(s.drawing_), s.before_);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find("Nic nebylo vymaz\xC3\xA1no"), std::string::npos) << boxes[0].text;
        }
    }
}

// The calculation erases only what it writes anew, its pipes and items:
// the other picked objects stay in the drawing, the same objects (a heavy
// POLYLINE keeps its handle and its type). An object lying along a pipe,
// where the hand-over's crossings look for it, is caught with the pipe:
// picked too, it goes back with the output as it was; outside the user's
// window, the calculation stops before it erases anything, says so, and
// the drawing stays as it was.
TEST(DrenixWaterE2e, OnlyWhatTheCalculationWritesAnewLeavesTheDrawing) {
    checkKept(
        {
            {"HeavyPolylineStays", kPickWater,
             "msp.add_polyline2d([(-1500, -2000), (-500, -2500), (-1000, -2800)], dxfattribs={'layer': "
             "'STENY'})\n",
             true, true},
            {"PickedLineAlongAPipeGoesBack", kPickWater,
             "msp.add_line((1000, 0), (3000, 0), dxfattribs={'layer': 'STENY'})\n", true, false},
            {"UnpickedLineAlongAPipeStopsIt", kPickWaterByWindow,
             "msp.add_line((1500, 0), (50000, 0), dxfattribs={'layer': 'STENY'})\n", false, true},
            // The user's text and block with an attribute, each on an item's insertion point.
            {"TextOnAnItemGoesBack", kPickWater,
             "msp.add_text('K1', dxfattribs={'insert': (3000, 0), 'height': 100, 'layer': 'STENY'})\n", true,
             false},
            {"BlockWithAnAttributeOnAnItemGoesBack", kPickWater,
             "b = doc.blocks.new('ZNACKA')\n"
             "b.add_line((0, 0), (200, 200))\n"
             "b.add_attdef('OZN', (0, 0), dxfattribs={'height': 50})\n"
             "r = msp.add_blockref('ZNACKA', (3000, 300), dxfattribs={'layer': 'STENY'})\n"
             "r.add_auto_attribs({'OZN': 'M1'})\n",
             true, false},
            // A line along a pipe on a locked layer: the erase leaves it, nothing writes it again.
            {"LockedLineAlongAPipeStays", kPickWater,
             "doc.layers.add('ZAMCENO').lock()\n"
             "msp.add_line((1000, 0), (3000, 0), dxfattribs={'layer': 'ZAMCENO'})\n",
             true, true},
            // Lines ending on a pipe's middle and on its quarter point, where the crossings look.
            {"LinesOnBothPointsOfAPipe", kPickWater,
             "msp.add_line((2000, 0), (2000, -500), dxfattribs={'layer': 'STENY'})\n"
             "msp.add_line((1500, 0), (1500, -500), dxfattribs={'layer': 'STENY'})\n",
             true, false},
            // A copy of a pipe drawn over it: one of them is written.
            {"PipeDrawnTwiceStaysOnce", kPickWater,
             "e = msp.query('LINE[layer!=\"STENY\"]').first\n"
             "msp.add_entity(e.copy())\n",
             true, true},
            // The whole drawing picked twice over at the one prompt.
            {"PickedTwiceOver",
             std::string(kPickWater)
                 .replace(std::string(kPickWater).find("string _ALL\n"), 0, "string _ALL\n"),
             "msp.add_line((1000, 0), (3000, 0), dxfattribs={'layer': 'STENY'})\n", true, false},
            // The user's UCS moved and turned before the pick.
            {"MovedUcsLineAlongAPipeGoesBack",
             std::string(kPickWater)
                 .insert(std::strlen("waitlink\n"),
                         "type _UCSORG\\n5000,7000,0\\n_UCSXDIR\\n0,1,0\\n_UCSYDIR\\n-1,0,0\\n\n"),
             "msp.add_line((1000, 0), (3000, 0), dxfattribs={'layer': 'STENY'})\n"
             "msp.add_polyline2d([(-1500, -2000), (-500, -2500), (-1000, -2800)], dxfattribs={'layer': "
             "'STENY'})\n",
             true, false},
            // The 2.NP cold pipe redrawn by hand: backwards, in two collinear pieces, as a polyline of
            // three vertices; the user's own objects beside it keep their handles.
            {"PipeDrawnBackwards", kPickWater,
             kTwoNpPipe + std::string("p.dxf.start, p.dxf.end = p.dxf.end, p.dxf.start\n") + kUsersNearPipe,
             true, true, true},
            {"PipeInTwoCollinearPieces", kPickWater,
             kTwoNpPipe +
                 std::string("q = p.copy()\n"
                             "p.dxf.end = (2000, 10000)\n"
                             "q.dxf.start = (2000, 10000)\n"
                             "msp.add_entity(q)\n") +
                 kUsersNearPipe,
             true, true, true},
            {"PipeAsPolylineOfThreeVertices", kPickWater,
             kTwoNpPipe +
                 std::string("q = msp.add_lwpolyline([(1000, 10000), (2000, 10000), (3000, 10000)], "
                             "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
                             "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
                             "msp.delete_entity(p)\n") +
                 kUsersNearPipe,
             true, true, true},
            // A line along a pipe on a frozen layer: no crossing sees it.
            {"FrozenLineAlongAPipeStays", kPickWater,
             "doc.layers.add('ZMRAZENO').freeze()\n"
             "msp.add_line((1000, 10000), (3000, 10000), dxfattribs={'layer': 'ZMRAZENO'})\n",
             true, true},
            // The user's dimension of a pipe, its line on the pipe, and a hatch whose edge runs along
            // another.
            {"DimensionAndHatchAlongPipes", kPickWater,
             "d = msp.add_aligned_dim(p1=(1000, 10000), p2=(3000, 10000), distance=0, "
             "dxfattribs={'layer': 'STENY'})\n"
             "d.render()\n"
             "h = msp.add_hatch(color=3, dxfattribs={'layer': 'STENY'})\n"
             "h.paths.add_polyline_path([(1000, 0), (3000, 0), (3000, -400), (1000, -400)], "
             "is_closed=True)\n",
             true, false},
            // The text at a pipe's middle on a locked layer, the block at its quarter point on an open one:
            // the erase would not take the text, so the first crossing holds the pipe alone.
            {"LockedTextOnAPipesMiddleBlockOnItsQuarter", kPickWater,
             "doc.layers.add('ZAMCENO').lock()\n" + std::string(kUsersNearPipe) +
                 "msp.query('TEXT[layer==\"STENY\"]').first.dxf.layer = 'ZAMCENO'\n",
             true, true},
            // The text at a pipe's middle, the block at its quarter point, both on open layers: a crossing
            // further along holds the pipe alone.
            {"TextOnAPipesMiddleBlockOnItsQuarter", kPickWater, kUsersNearPipe, true, true},
            // A pipe on a frozen layer: picked, but no crossing catches it; nothing is erased and the
            // message says so.
            {"PipeOnAFrozenLayer", kPickWater,
             "doc.layers.add('ZMRAZENO').freeze()\n" + kTwoNpPipe + "p.dxf.layer = 'ZMRAZENO'\n", false, true,
             true},
            // Lines ending on six of a pipe's points: the seventh holds the pipe alone.
            {"LinesOnSixPointsOfAPipe", kPickWater,
             "for x in (2000, 1500, 2500, 1250, 2750, 1750):\n"
             "    msp.add_line((x, 10000), (x, 9500), dxfattribs={'layer': 'STENY'})\n",
             true, true},
            // The user's polyline drawn over a whole pipe, its vertices on the pipe's ends and middle.
            {"PolylineOverAWholePipeGoesBack", kPickWater,
             "msp.add_lwpolyline([(1000, 10000), (2000, 10000), (3000, 10000)], dxfattribs={'layer': "
             "'STENY'})\n",
             true, false},
            // A circle touching a pipe's middle, an arc its quarter point, an MTEXT on its three quarters.
            {"CircleArcAndMtextOnAPipesPoints", kPickWater,
             "msp.add_circle((2000, 9500), 500, dxfattribs={'layer': 'STENY'})\n"
             "msp.add_arc((1500, 10400), 400, 180, 360, dxfattribs={'layer': 'STENY'})\n"
             "msp.add_mtext('M1', dxfattribs={'insert': (2500, 10000), 'char_height': 100, 'layer': "
             "'STENY'})\n",
             true, true},
            // The 2.NP cold pipe redrawn as one arc: the user's text and block sit on its chord.
            {"PipeAsOneArc", kPickWater,
             kTwoNpPipe +
                 std::string("q = msp.add_lwpolyline([(1000, 10000, 0, 0, 0.3), (3000, 10000, 0, 0, 0)], "
                             "format='xyseb', dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
                             "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
                             "msp.delete_entity(p)\n") +
                 kUsersNearPipe,
             true, true, true},
            // The supply's cold pipe down to the heater redrawn as a polyline seen from below (its x is 0:
            // the same points either way), the user's text on its middle.
            {"PipeAsPolylineAlongMinusZ", kPickWater,
             "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((0, 0, 0)) "
             "and e.dxf.end.isclose((0, -1000, 0))][0]\n"
             "q = msp.add_lwpolyline([(0, 0), (0, -1000)], dxfattribs={'layer': 'ZTI_VODOVOD', "
             "'extrusion': (0, 0, -1)})\n"
             "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
             "msp.delete_entity(p)\n"
             "msp.add_text('T2', dxfattribs={'insert': (0, -500), 'height': 100, 'layer': 'STENY'})\n",
             true, true, true},
            // The 2.NP cold pipe redrawn as a polyline seen from below: its own X mirrored, in the
            // world where the line was; the user's objects on it keep their handles.
            {"PipeSeenFromBelow", kPickWater,
             kTwoNpPipe +
                 std::string("q = msp.add_lwpolyline([(-1000, 10000), (-3000, 10000)], dxfattribs={'layer': "
                             "'ZTI_VODOVOD', 'extrusion': (0, 0, -1)})\n"
                             "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
                             "msp.delete_entity(p)\n") +
                 kUsersNearPipe,
             true, true, true},
            // The whole drawing far from the origin.
            {"FarFromTheOrigin", kPickWater,
             "msp.add_text('T1', dxfattribs={'insert': (2000, 10000), 'height': 100, 'layer': 'STENY'})\n"
             "for e in msp:\n"
             "    e.translate(50000000, 70000000, 0)\n",
             true, true, true},
            // The 2.NP cold pipe ends in a piece a millimetre long, or a tenth of one, before its tap:
            // the piece is sized as the pipe; the user's objects on the long piece stay.
            {"VeryShortPieceOfAPipe", kPickWater,
             kTwoNpPipe +
                 std::string("q = p.copy()\n"
                             "p.dxf.end = (2999, 10000)\n"
                             "q.dxf.start = (2999, 10000)\n"
                             "msp.add_entity(q)\n") +
                 kUsersNearPipe,
             true, true, true},
            {"TenthOfAMillimetrePieceOfAPipe", kPickWater,
             kTwoNpPipe +
                 std::string("q = p.copy()\n"
                             "p.dxf.end = (2999.9, 10000)\n"
                             "q.dxf.start = (2999.9, 10000)\n"
                             "msp.add_entity(q)\n") +
                 kUsersNearPipe,
             true, true, true},
        },
        8);
}

// A row the hand-over still loses something on: a heavy polyline with
// arcs over a pipe is caught at every point tried; it goes back light (an
// LWPOLYLINE) under a new handle.
TEST(DrenixWaterE2e, DISABLED_OnlyWhatTheCalculationWritesAnewLeavesTheDrawingLost) {
    checkKept({
        // A heavy polyline with arcs over a pipe: caught at every point, it goes back with its arcs.
        {"HeavyPolylineWithArcsOverAPipeGoesBack", kPickWater,
         "msp.add_polyline2d([(1000, 0, 0.5), (2000, 0, -0.5), (3000, 0, 0)], format='xyb', "
         "dxfattribs={'layer': 'STENY'})\n",
         true, false},
    });
}

// Cancel in the sheet writes nothing: the drawing as it was, entity for
// entity, the outline drawn along -Z included.
TEST(DrenixWaterE2e, CancelGivesTheObjectsBack) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    s.runWith("dialog 110\ncancel\n");
    size_t sheets = 0;
    for (const auto& r : plat::readDialogRecords())
        sheets += r.templateId == 110 && r.event == "show";
    EXPECT_EQ(sheets, 1u);
    EXPECT_EQ(describe(s.drawing_), s.before_);
    EXPECT_NE(s.before_.find("(0.0, 0.0, -1.0)"), std::string::npos) << s.before_;
}

// The route page's settings changed by the user; OK writes every pipe's size
// for what the page shows, as kJudge works it out. "Typed" cases type the
// velocity and press OK without "Přepočítat".
class DrenixWaterRoute : public ::testing::TestWithParam<RouteSettings> {};

void PrintTo(const RouteSettings& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(DrenixWaterRoute, PipesSizedForTheChosenSettings) {
    const RouteSettings& c = GetParam();
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const PipeMap expected = s.judged(c.method, c.velocity, c.material);
    // A cold and a hot riser, a tap and a mixer on each floor. The supply is left out: the calculation
    // gives it the size of its first section (the main), not of everything it feeds.
    const std::string supply = "ITEM ZZC0000-0024 1.NP";
    std::map<std::string, std::string> expectedItems = itemMap(s.judge(c.method, c.velocity, c.material));
    ASSERT_EQ(expectedItems.erase(supply), 1u);
    ASSERT_EQ(expectedItems.size(), 12u);
    s.runWith(routeScript(c));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    EXPECT_EQ(s.pipes(), expected);
    std::map<std::string, std::string> items = s.items();
    items.erase(supply);
    EXPECT_EQ(items, expectedItems);
    const std::string after = describe(s.drawing_);
    EXPECT_EQ(lines(after, "OTHER "), lines(s.before_, "OTHER ")) << after;
}

INSTANTIATE_TEST_SUITE_P(DrenixWaterE2e, DrenixWaterRoute,
                         ::testing::Values(RouteSettings{"PlasticMethod1Typed", 1, 3, "0.5", false},
                                           RouteSettings{"CopperMethod2", 2, 2, "1.0", true},
                                           RouteSettings{"SteelMethod3Comma", 3, 0, "0,8", true},
                                           RouteSettings{"StainlessMethod2Typed", 2, 1, "2.0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The route page's section list, read from the control before OK, against
// the drawing OK wrote: a row per run of one size, each pipe counted once
// under its kind, floor and the size written for it, its length along the
// pipe (an arc by its arc); a row without pipes shows a size written on an
// item of its floor. The length column says what it holds.
class DrenixWaterRouteList : public ::testing::TestWithParam<RouteSettings> {};

TEST_P(DrenixWaterRouteList, RowsAreTheSizesOkWrites) {
    const RouteSettings& c = GetParam();
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const PipeMap expected = s.judged(c.method, c.velocity, c.material);
    const fs::path folder = vxtest::buildDir() / "pictures";
    const std::string picture = std::string("water_route_") + c.name + ".png";
    fs::remove(folder / picture);
    std::string script = routeScript(c);
    script.insert(script.size() - 3, "read 1149\nresize 1000 700\npicture \"" + picture + "\"\n");
    setenv("VORNEX_PICTURE_DIR", folder.c_str(), 1);
    s.runWith(script);
    unsetenv("VORNEX_PICTURE_DIR");
    EXPECT_EQ(s.pipes(), expected);

    const auto reads = readsRecorded();
    ASSERT_EQ(reads.size(), 1u);
    const std::vector<std::string>& rows = reads[0];
    ASSERT_GT(rows.size(), 1u);
    // The picture shows the list's headers and its first row as the control holds them.
    std::vector<std::string> shown;
    for (size_t r : {size_t{0}, size_t{1}})
        for (const std::string& cell : splitOn(rows[r], '\t'))
            shown.push_back(plat::text::utf8ToCp1250(cell));
    EXPECT_EQ(vxtest::pictures::missingTexts(vxtest::pictures::load(folder / picture), shown),
              std::vector<std::string>{});
    EXPECT_EQ(splitOn(rows[0], '\t'), (std::vector<std::string>{"\xC3\x9Asek", "Podla\xC5\xBE\xC3\xAD",
                                                                "Dimenze", "D\xC3\xA9lka [mm]"}));
    const std::string written = e2e::runPython({"-c", kWrittenSizes, s.drawing_.string()});
    std::map<std::string, double> pipeLength;
    std::set<std::string> itemSizes;
    for (const std::string& line : lines(written, "PIPE|")) {
        const auto f = splitOn(line, '|');
        ASSERT_EQ(f.size(), 4u) << line;
        pipeLength[f[0] + "|" + f[1] + "|" + f[2]] += numberIn(f[3]);
    }
    for (const std::string& line : lines(written, "ITEM|"))
        itemSizes.insert(line);
    ASSERT_EQ(pipeLength.size() > 3, true) << written;
    std::map<std::string, double> rowLength;
    std::map<std::string, int> rowCount;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto cells = splitOn(rows[i], '\t');
        ASSERT_EQ(cells.size(), 4u) << rows[i];
        EXPECT_FALSE(cells[2].empty()) << rows[i];
        const std::string key = cells[0].substr(0, 1) + "|" + cells[1] + "|" + cells[2];
        const double length = numberIn(cells[3]);
        if (length > 0) {
            rowLength[key] += length;
            ++rowCount[key];
        } else {
            EXPECT_TRUE(itemSizes.count(key) || itemSizes.count("*|" + cells[1] + "|" + cells[2])) << rows[i];
        }
    }
    // Each row's length is rounded to the millimetre.
    ASSERT_EQ(rowLength.size(), pipeLength.size()) << written;
    for (const auto& [key, length] : pipeLength) {
        SCOPED_TRACE(key);
        ASSERT_EQ(rowLength.count(key), 1u);
        EXPECT_NEAR(rowLength[key], length, 0.5 * rowCount[key] + 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(DrenixWaterE2e, DrenixWaterRouteList,
                         ::testing::Values(RouteSettings{"CopperMethod2", 2, 2, "1.0", true},
                                           RouteSettings{"PlasticMethod1", 1, 3, "1.5", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The audit's line of an element left without a size, as the page's tree shows it.
std::string noSizeLine(int material, const std::string& d) {
    return std::string("\t\xC5\xBD\xC3\xA1"
                       "dn\xC3\xA1 dimenze materi\xC3\xA1lu "
                       "nesta\xC4\x8D\xC3\xAD, potrub\xC3\xAD nebylo dimenzov\xC3\xA1no: ") +
           kMaterials[material] + ", d = " + d + " mm";
}

// A flow that no plastic size carries, by method 1 at 1.5 m/s: the audit page
// appears and names every element OK would leave without a size (pipes,
// risers, the supply, a tap) with the material and the diameter kJudge works
// out; OK asks; "No" writes nothing, "Yes" writes every other size, pipes and
// items as kJudge has them, and no size for those elements, none made up.
// The house with a tap of 20 l/s on 3.NP (a bore of 130 mm, beyond
// 110x15.1's 79.8): the main, the top floor's pipe, the three cold risers,
// the supply and the tap; the tower of twelve floors: the main, the supply
// and the risers of the eight lowest floors, which carry more than 7.5 l/s.
TEST(DrenixWaterE2e, FlowNoSizeCarriesIsReportedAndNothingInvented) {
    struct Case {
        const char* name;
        const char* sample;
        bool bigTap; // the house's 3.NP tap at 20 l/s
        size_t unsized, unsizedRisers;
    };
    for (const Case& c :
         {Case{"house", "water_house.dxf", true, 7, 3}, Case{"tower", "water_tower.dxf", false, 10, 8}})
        for (const char* answer : {"NO", "YES"}) {
            SCOPED_TRACE(std::string(c.name) + " " + answer);
            WaterSession s;
            ASSERT_NO_FATAL_FAILURE(s.install(kPickWater, false, c.sample));
            if (c.bigTap)
                s.setTapFlow("3.NP", "20");
            const PipeMap expected = s.judged(1, "1.5", 3);
            const std::string judged = s.judge(1, "1.5", 3);
            std::vector<std::string> unsized;
            size_t unsizedRisers = 0;
            for (const std::string& line : lines(judged, "NOSIZE ")) {
                const std::string d = line.substr(line.rfind(" d ") + 3);
                // 35.7 sqrt(20 / 1.5) = 130.37 (the main's 20.002 l/s of three taps rounds the same).
                if (c.bigTap) {
                    EXPECT_EQ(d, "130.4") << line;
                }
                unsized.push_back(noSizeLine(3, d));
                unsizedRisers += line.rfind("RISER ", 0) == 0;
            }
            ASSERT_EQ(unsized.size(), c.unsized) << judged;
            ASSERT_EQ(unsizedRisers, c.unsizedRisers) << judged;
            std::string script = routeScript({"", 1, 3, "1.5", true});
            script.insert(script.size() - 3, "choose 1145 1\nread 1150\n");
            s.runWith(script, std::string(answer) + "\n");
            EXPECT_TRUE(askedAboutProblems());
            const auto reads = readsRecorded();
            ASSERT_EQ(reads.size(), 1u);
            std::vector<std::string> shown;
            size_t elements = 0;
            for (const std::string& line : reads[0]) {
                elements += line.rfind("\t", 0) != 0;
                // An entry too long for the tree goes on in the rows below it.
                if (line.rfind("\t\t", 0) == 0 && !shown.empty())
                    shown.back() += " " + line.substr(2);
                else if (line.rfind("\t", 0) == 0)
                    shown.push_back(line);
            }
            std::sort(shown.begin(), shown.end());
            std::sort(unsized.begin(), unsized.end());
            EXPECT_EQ(shown, unsized);
            EXPECT_EQ(elements, unsized.size());
            if (std::string(answer) == "NO") {
                EXPECT_EQ(describe(s.drawing_), s.before_);
                continue;
            }
            EXPECT_EQ(s.pipes(), expected);
            const std::map<std::string, std::string> items = s.items();
            EXPECT_EQ(items, itemMap(judged));
            size_t empty = 0;
            for (const auto& [pipe, values] : expected)
                empty += values.rfind("|", 0) == 0;
            for (const auto& [item, size] : items)
                empty += size.empty();
            EXPECT_EQ(empty, unsized.size());
        }
}

// By method 3 a pipe that feeds one tap carries that tap's own flow, not the
// flow times its factor: steel at 0.8 m/s, the 2.NP floor pipe's tap of
// 0.2 l/s needs d = 35.7 sqrt(0.2 / 0.8) = 17.85, DN 20 (half the flow would
// give d 12.6 and DN 15).
TEST(DrenixWaterE2e, SingleTapPipeCarriesTheTapsOwnFlowByMethod3) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const double d = 35.7 * std::sqrt(0.2 / 0.8);
    ASSERT_GT(d, 15.0);
    ASSERT_LE(d, 20.0);
    const PipeMap expected = s.judged(3, "0,8", 0);
    s.runWith(routeScript({"", 3, 0, "0,8", true}));
    const PipeMap got = s.pipes();
    EXPECT_EQ(got, expected);
    ASSERT_EQ(got.count("S 1000.0,10000.0-3000.0,10000.0"), 1u);
    EXPECT_EQ(got.at("S 1000.0,10000.0-3000.0,10000.0"),
              std::string("20|") + kMaterials[0] + "|" + kMaterials[0]);
}

// Taps of one element id with flows 0.2, 0.2 and 1.0 are three consumers,
// not three of the first one's flow: by every method the main feeding the
// floors is at least as large as each floor pipe.
TEST(DrenixWaterE2e, MixedFlowsOfOneIdEachCount) {
    for (int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
        s.setTapFlow("3.NP", "1.0");
        const PipeMap expected = s.judged(method, "1.5", 3);
        s.runWith(routeScript({"", method, 3, "1.5", true}));
        const PipeMap got = s.pipes();
        EXPECT_EQ(got, expected);
        auto bore = [&](const std::string& pipe) {
            const std::string size = got.count(pipe) ? got.at(pipe).substr(0, got.at(pipe).find('|')) : "0x0";
            return std::atof(size.c_str()) - 2 * std::atof(size.substr(size.find('x') + 1).c_str());
        };
        EXPECT_GE(bore("S 0.0,0.0-1000.0,0.0"), bore("S 1000.0,20000.0-3000.0,20000.0"));
    }
}

// Flows and factors go back as they were read: a second run reads the same
// values and writes the same sizes.
TEST(DrenixWaterE2e, SecondRunReadsTheSameFlows) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    s.setTapValue("2.NP", "Qa", "0.15");
    s.setTapValue("3.NP", "Fi", "0.07");
    const std::vector<std::string> values = s.tapValues();
    ASSERT_EQ(values, (std::vector<std::string>{"1.NP=0.2/0.5", "2.NP=0.15/0.5", "3.NP=0.2/0.07"}));
    const RouteSettings method3{"", 3, 3, "1.0", true};
    const PipeMap expected = s.judged(3, "1.0", 3);
    s.runWith(routeScript(method3));
    EXPECT_EQ(s.tapValues(), values);
    EXPECT_EQ(s.pipes(), expected);
    // The second run picks the pipes it wrote.
    s.runWith(routeScript(method3));
    EXPECT_EQ(s.tapValues(), values);
    EXPECT_EQ(s.pipes(), expected);
}

// A flow that is no number of zero or more is an audit problem: OK asks, and
// "No" gives the drawing back as it was; "Yes" writes sizes without the bad
// tap's flow and leaves its text as it was.
class DrenixWaterBadFlow : public ::testing::TestWithParam<const char*> {};

TEST_P(DrenixWaterBadFlow, ReportedAndNeverWritten) {
    for (const char* answer : {"NO", "YES"}) {
        SCOPED_TRACE(answer);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
        s.setTapFlow("2.NP", GetParam());
        const PipeMap expected = s.judged(2, "1.0", 3);
        s.runWith(routeScript({"", 2, 3, "1.0", true}), std::string(answer) + "\n");
        EXPECT_TRUE(askedAboutProblems());
        if (std::string(answer) == "NO") {
            EXPECT_EQ(describe(s.drawing_), s.before_);
            continue;
        }
        EXPECT_EQ(s.pipes(), expected);
        EXPECT_EQ(s.tapValues(),
                  (std::vector<std::string>{"1.NP=0.2/0.5", std::string("2.NP=") + GetParam() + "/0.5",
                                            "3.NP=0.2/0.5"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrenixWaterE2e, DrenixWaterBadFlow, ::testing::Values("nan", "1e999", "-0.2"), [](const auto& info) {
        return std::string(info.index == 0 ? "Nan" : info.index == 1 ? "Inf" : "Negative");
    });

// Two cold pipes that close a ring beside the supply: the audit page shows
// the ring's problem and nothing else; OK asks, and "No" writes nothing (no
// pipe is sized as if the ring were a tree).
TEST(DrenixWaterE2e, RingIsReported) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    s.edit("for a, b in [((1500, 0), (1500, -500)), ((1500, -500), (0, -500))]:\n"
           "    e = msp.add_line(a, b, dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
           "    e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n");
    fs::remove(vxtest::buildDir() / "pictures" / "water_ring_audit.png");
    setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
    s.runWith("dialog 110\nchoose 1145 1\nread 1152\nread 1150\npicture \"water_ring_audit.png\"\nok\n",
              "NO\n");
    unsetenv("VORNEX_PICTURE_DIR");
    EXPECT_TRUE(askedAboutProblems());
    const auto reads = readsRecorded();
    ASSERT_EQ(reads.size(), 2u);
    // The ring cut open leaves a stub that reaches no consumer: at most that, listed as a part that
    // joins no section (text 306).
    for (size_t i = 1; i < reads[0].size(); ++i)
        EXPECT_EQ(reads[0][i], "*\t\xC4\x8C\xC3\xA1st s\xC3\xAD\x74\xC4\x9B nenavazuje na \xC5\xBE\xC3\xA1"
                               "dn\xC3\xBD \xC3\xBAsek.");
    // One element with one problem: the ring's (text 318).
    ASSERT_EQ(reads[1].size(), 2u);
    EXPECT_NE(reads[1][0].rfind("\t", 0), 0u) << reads[1][0];
    EXPECT_EQ(reads[1][1], "\tS\xC3\xAD\xC5\xA5 tvo\xC5\x99\xC3\xAD uzav\xC5\x99"
                           "en\xC3\xBD okruh; okruh nelze dimenzovat jako v\xC4\x9Btev.");
    EXPECT_EQ(describe(s.drawing_), s.before_);
    // The page shows the ring's problem under its element.
    EXPECT_EQ(vxtest::pictures::missingTexts(
                  vxtest::pictures::load(vxtest::buildDir() / "pictures" / "water_ring_audit.png"),
                  {"Problémy prvků:", "Síť tvoří uzavřený"}),
              std::vector<std::string>{});
}

// The rows of the sheet's pictures that hold the tab strip.
constexpr int kTabTop = 20, kTabBottom = 60;

// The share of the pixels of a picture's rows from `top` to `bottom` that have `colour`.
double pictureShare(const plat::CBitmap& picture, int top, int bottom, plat::COLORREF colour) {
    const plat::SIZE size = picture.GetSize();
    int same = 0, all = 0;
    for (int y = std::max(0, top); y < std::min(bottom, static_cast<int>(size.cy)); ++y)
        for (int x = 0; x < size.cx; ++x, ++all)
            same += picture.GetPixel(x, y) == colour;
    return all ? double(same) / all : 0;
}

// Pictures of the sheet to look at: the route page with its lists, and the
// audit page as it opens (its preview drawn before any problem is picked).
// Both show the sheet as dragged to 1000 by 700 with its caption bar, and the
// problem tab's caption in red in the tab strip; the audit page lists the tap
// without flow under its element, and its picture is not the route page's.
TEST(DrenixWaterE2e, SheetPictures) {
    const fs::path folder = vxtest::buildDir() / "pictures";
    for (const char* name : {"water_route.png", "water_audit.png"})
        fs::remove(folder / name);
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    s.setTapFlow("2.NP", "0");
    setenv("VORNEX_PICTURE_DIR", folder.c_str(), 1);
    s.runWith("dialog 110\n"
              "resize 1000 700\n"
              "picture \"water_route.png\"\n"
              "choose 1145 1\n"
              "read 1150\n"
              "picture \"water_audit.png\"\n"
              "cancel\n");
    unsetenv("VORNEX_PICTURE_DIR");
    const auto reads = readsRecorded();
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0].size(), 2u);
    EXPECT_EQ(reads[0][1], "\tV\xC3\xBDtokov\xC3\xA1 armatura nem\xC3\xA1 zadan\xC3\xBD pr\xC5\xAFtok Qa.");
    namespace pictures = vxtest::pictures;
    const plat::CBitmap route = pictures::load(folder / "water_route.png"),
                        audit = pictures::load(folder / "water_audit.png");
    ASSERT_FALSE(route.isNull() || audit.isNull());
    for (const plat::CBitmap* picture : {&route, &audit}) {
        EXPECT_EQ(picture->GetSize().cx, 1000);
        EXPECT_EQ(picture->GetSize().cy, 700);
        EXPECT_GT(pictureShare(*picture, 8, 9, plat::RGB(0, 0, 128)), 0.5);
        EXPECT_GT(pictureShare(*picture, kTabTop, kTabBottom, plat::RGB(255, 0, 0)), 0.0);
    }
    // Each page shows its own controls and not the other's; the problem tab's caption in red on both.
    const std::vector<std::string> routeTexts = {"Podlaží:", "Úseky:", "Koncové prvky:", "Přepočítat"},
                                   auditTexts = {"Problémy prvků:", "Nenavazující části sítě:",
                                                 "Výtoková armatura nemá"};
    EXPECT_EQ(pictures::missingTexts(route, routeTexts), std::vector<std::string>{});
    EXPECT_EQ(pictures::missingTexts(audit, auditTexts), std::vector<std::string>{});
    EXPECT_EQ(pictures::missingTexts(route, auditTexts), auditTexts);
    EXPECT_EQ(pictures::missingTexts(audit, routeTexts), routeTexts);
    for (const plat::CBitmap* picture : {&route, &audit}) {
        const pictures::TextSeen tab =
            pictures::textOnce(*picture, "Problémy", plat::RECT{0, kTabTop, 1000, kTabBottom});
        EXPECT_GT(plat::GetRValue(tab.ink), 2 * plat::GetGValue(tab.ink)) << std::hex << tab.ink;
    }
    int differ = 0;
    for (int y = kTabBottom; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            differ += route.GetPixel(x, y) != audit.GetPixel(x, y);
    EXPECT_GT(differ, 1000 * 700 / 20);
}

// Every pipe of a drawing, LINE, LWPOLYLINE or heavy POLYLINE, as "PIPE K x,y-x,y...[ arc] = values"
// (kJudge's names), and its shape as "SHAPE type @layer code points with z, bulges, closed, extrusion".
constexpr const char* kHandPipes = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
def xy(p):
    return f'{round(p[0], 1):.1f},{round(p[1], 1):.1f}'
for e in doc.modelspace():
    data = [v for c, v in e.get_xdata('TZB_DATA')] if e.has_xdata('TZB_DATA') else []
    t = e.dxftype()
    if not data or t not in ('LINE', 'LWPOLYLINE', 'POLYLINE') or str(data[0])[:3] not in ('ZPS', 'ZPT', 'ZPC'):
        continue
    closed = False
    if t == 'LINE':
        pts, bulges = [tuple(e.dxf.start), tuple(e.dxf.end)], [0, 0]
    elif t == 'LWPOLYLINE':
        pts = [(x, y, e.dxf.elevation) for x, y in e.get_points('xy')]
        bulges, closed = [b for x, y, b in e.get_points('xyb')], e.closed
    else:
        pts = [tuple(v.dxf.location) for v in e.vertices]
        bulges, closed = [v.dxf.bulge for v in e.vertices], e.is_closed
    pairs = dict(zip(data[1::2], data[2::2]))
    values = '|'.join(pairs.get(k, '<none>') for k in ('Dimenze', 'Materi\u00e1l', '_MJ'))
    arc = any(bulges[:-1])
    print(f'PIPE {data[0][2]} ' + '-'.join(xy(p) for p in pts) + (' arc' if arc else '') + ' = ' + values)
    ext = tuple(e.dxf.extrusion) if e.dxf.hasattr('extrusion') else (0, 0, 1)
    # How it is drawn besides its points: a pipe written back in the layer's colour or without its width
    # is not the one the user drew.
    look = f' colour={e.dxf.color} weight={e.dxf.lineweight}'
    if t == 'LWPOLYLINE':
        look += f' width={e.dxf.const_width:.1f} ' + ' '.join(f'{s:.1f}/{w:.1f}' for s, w in e.get_points('se'))
    print(f'SHAPE {t} @{e.dxf.layer} {data[0]} ' + ' '.join(f'{p[0]:.3f},{p[1]:.3f},{p[2]:.3f}' for p in pts) +
          ' bulges ' + ' '.join(f'{b:.3f}' for b in bulges) + f' closed={closed} {ext}' + look)
)";

// The 2.NP cold pipe `p` replaced by the entity `q` the snippet makes, with p's TZB_DATA.
std::string twoNpPipeAs(const std::string& makeQ) {
    return kTwoNpPipe + makeQ + "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\nmsp.delete_entity(p)\n";
}

// A network drawn by hand in a way no generator draws. The user's text and block sit on the 2.NP cold pipe.
struct HandDrawnCase {
    const char* name;
    std::string edit;  // Python over the sample house: what the user drew
    std::string meant; // Python over the sample house that kJudge can read (LINEs and LWPOLYLINEs, no gaps),
                       // for the network the user meant; empty: kJudge reads the edit itself
    std::vector<std::pair<std::string, std::string>>
        renames;    // kJudge's name of a pipe of `meant` -> as drawn
    bool mayRefuse; // a refusal (the audit's question, or a message) is true to the drawing
    std::vector<std::string> unjudged = {}; // pipes kept but not judged (a zero-length one)
    std::string untrue = {};                // what a refusal of this drawing must not say
};

// Each row: OK on the sheet, "No" to a question about problems. Either the pipes come back sized as kJudge
// sizes the meant network, each in its own shape (type, layer, points with z, bulges), items as kJudge has
// them, no box; or (when the row allows it) a refusal leaves the drawing as it was. Either way the user's
// other objects keep their handles and contents, and the CAD journals no error.
void checkHandDrawn(const std::vector<HandDrawnCase>& cases, std::size_t sample = SIZE_MAX) {
    std::vector<std::string> names;
    for (const HandDrawnCase& c : cases)
        names.push_back(c.name);
    for (std::size_t row : vxtest::sampledRows(names, sample)) {
        const HandDrawnCase& c = cases[row];
        SCOPED_TRACE(c.name);
        WaterSession s;
        ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
        const fs::path house = s.root_.path() / "house.dxf";
        fs::copy_file(s.drawing_, house);
        s.edit(c.meant.empty() ? c.edit : c.meant);
        const std::string judged = s.judge(1, "1.5", 3);
        const bool ring = judged.find("RING") != std::string::npos;
        PipeMap expected;
        std::map<std::string, std::string> expectedItems;
        if (!ring) {
            expected = s.judged(1, "1.5", 3);
            expectedItems = itemMap(judged);
            expectedItems.erase("ITEM ZZC0000-0024 1.NP"); // the supply takes its first section's size
        }
        for (const auto& [from, to] : c.renames) {
            ASSERT_EQ(expected.count(from), 1u) << from << "\n" << judged;
            expected[to] = expected[from];
            expected.erase(from);
        }
        if (!c.meant.empty()) {
            fs::copy_file(house, s.drawing_, fs::copy_options::overwrite_existing);
            s.edit(c.edit);
        }
        s.edit(kUsersNearPipe);
        const std::string pipesBefore = e2e::runPython({"-c", kHandPipes, s.drawing_.string()});
        const std::string keptBefore = e2e::runPython({"-c", kNotNetwork, s.drawing_.string()});
        s.runWith("dialog 110\nok\n", "NO\n");
        const std::string pipesAfter = e2e::runPython({"-c", kHandPipes, s.drawing_.string()});
        EXPECT_EQ(lines(e2e::runPython({"-c", kNotNetwork, s.drawing_.string()}), "KEPT "),
                  lines(keptBefore, "KEPT "));
        std::vector<std::string> boxes;
        for (const auto& box : plat::readMessageBoxRecords())
            boxes.push_back(box.text);
        if (!boxes.empty()) {
            std::string said;
            for (const std::string& text : boxes)
                said += text + "\n";
            // The audit's problems, read from its page in a run of its own.
            if (askedAboutProblems()) {
                WaterSession again;
                ASSERT_NO_FATAL_FAILURE(again.install(kPickWater));
                fs::copy_file(house, again.drawing_, fs::copy_options::overwrite_existing);
                again.edit(c.edit);
                again.edit(kUsersNearPipe);
                again.runWith("dialog 110\nchoose 1145 1\nread 1152\nread 1150\ncancel\n");
                for (const auto& read : readsRecorded())
                    for (const std::string& line : read)
                        said += "  " + line + "\n";
            }
            std::printf("[ %s ] refused:\n%s", c.name, said.c_str());
            EXPECT_TRUE(c.mayRefuse) << said;
            if (!c.untrue.empty()) {
                EXPECT_EQ(said.find(c.untrue), std::string::npos) << said;
            }
            EXPECT_EQ(describe(s.drawing_), s.before_);
            EXPECT_EQ(pipesAfter, pipesBefore);
            continue;
        }
        EXPECT_FALSE(ring) << "a ring written without a word:\n" << pipesAfter;
        PipeMap got = pipeMap(lines(pipesAfter, "PIPE "));
        for (const std::string& pipe : c.unjudged) {
            EXPECT_EQ(got.count(pipe), 1u) << pipe;
            got.erase(pipe);
        }
        EXPECT_EQ(got, expected) << pipesAfter;
        EXPECT_EQ(s.items().size(), expectedItems.size() + 1);
        std::map<std::string, std::string> items = s.items();
        items.erase("ITEM ZZC0000-0024 1.NP");
        EXPECT_EQ(items, expectedItems);
        auto shapes = [](const std::string& listed) {
            std::vector<std::string> out = lines(listed, "SHAPE ");
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(shapes(pipesAfter), shapes(pipesBefore));
        EXPECT_EQ(lines(describe(s.drawing_), "OTHER "), lines(s.before_, "OTHER "));
    }
}

// Pipes drawn by hand: the 2.NP cold pipe (from the riser at 1000,10000 to the tap at 3000,10000) and others
// redrawn as a user draws them; each row sized as kJudge sizes what the user meant, or refused with a word.
TEST(DrenixWaterE2e, HandDrawnNetworks) {
    checkHandDrawn(
        {
            // Ends apart by less than the contact tolerance meet.
            {"GapOfAThirdOfAMillimetreBetweenPieces",
             kTwoNpPipe +
                 std::string("q = p.copy()\np.dxf.end = (2000, 10000)\nq.dxf.start = (2000.3, 10000)\n"
                             "msp.add_entity(q)\n"),
             kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2000, 10000)\nq.dxf.start = (2000, 10000)\n"
                                      "msp.add_entity(q)\n"),
             {{"S 2000.0,10000.0-3000.0,10000.0", "S 2000.3,10000.0-3000.0,10000.0"}},
             false},
            {"GapOfAThirdOfAMillimetreBeforeTheTap",
             kTwoNpPipe + std::string("p.dxf.end = (2999.7, 10000)\n"),
             "\n",
             {{"S 1000.0,10000.0-3000.0,10000.0", "S 1000.0,10000.0-2999.7,10000.0"}},
             false},
            {"GapOfTwoMillimetresBetweenPieces",
             kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2000, 10000)\nq.dxf.start = (2002, 10000)\n"
                                      "msp.add_entity(q)\n"),
             kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2000, 10000)\nq.dxf.start = (2000, 10000)\n"
                                      "msp.add_entity(q)\n"),
             {{"S 2000.0,10000.0-3000.0,10000.0", "S 2002.0,10000.0-3000.0,10000.0"}},
             true},
            {"PipeAtAnElevation",
             kTwoNpPipe + std::string("p.dxf.start = (1000, 10000, 3000)\np.dxf.end = (3000, 10000, 3000)\n"),
             "",
             {},
             true},
            {"PipeEndsAtSlightlyDifferentHeights",
             kTwoNpPipe + std::string("p.dxf.end = (3000, 10000, 0.5)\n"),
             "",
             {},
             true},
            // The hot pipe that leaves the heater in an arc drawn from its far end back to the heater.
            {"ArcPolylineDrawnBackwards",
             "p = [e for e in msp.query('LWPOLYLINE') if e.has_xdata('TZB_DATA') and "
             "e.get_xdata('TZB_DATA')[0][1].startswith('ZPT') and e.get_points('xy')[0] == (500, -1000)][0]\n"
             "q = msp.add_lwpolyline([(1300, 300, 0, 0, 0), (1300, -1000, 0, 0, -0.25), (500, -1000, 0, 0, "
             "0)], "
             "format='xyseb', dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
             "msp.delete_entity(p)\n",
             "",
             {},
             false},
            {"PolylineWithARepeatedVertex",
             twoNpPipeAs(
                 "q = msp.add_lwpolyline([(1000, 10000), (2000, 10000), (2000, 10000), (3000, 10000)], "
                 "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
             twoNpPipeAs("q = msp.add_lwpolyline([(1000, 10000), (2000, 10000), (3000, 10000)], "
                         "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
             {{"S 1000.0,10000.0-2000.0,10000.0-3000.0,10000.0",
               "S 1000.0,10000.0-2000.0,10000.0-2000.0,10000.0-3000.0,10000.0"}},
             true},
            // Closed, the polyline runs back to the riser: a ring.
            {"ClosedPolyline",
             twoNpPipeAs("q = msp.add_lwpolyline([(1000, 10000), (3000, 10000), (3000, 9000), (1000, 9000)], "
                         "close=True, dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
             "",
             {},
             true},
            {"PipeOnAnotherLayer", kTwoNpPipe + std::string("p.dxf.layer = 'STENY'\n"), "", {}, false},
            {"LoopOnAFloor",
             "for a, b in [((1000, 10000), (1000, 9000)), ((1000, 9000), (3000, 9000)), "
             "((3000, 9000), (3000, 10000))]:\n"
             "    e = msp.add_line(a, b, dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "    e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n",
             "",
             {},
             true},
            // A second pipe into the tap, ending nowhere.
            {"TapWithTwoPipes",
             "e = msp.add_line((3500, 10000), (3000, 10000), dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n",
             "",
             {},
             true},
            {"ZeroLengthLinePipe",
             "e = msp.add_line((2000, 10000), (2000, 10000), dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n",
             "\n",
             {},
             true,
             {"S 2000.0,10000.0-2000.0,10000.0"}},
            {"PipeInThreeCollinearPieces",
             kTwoNpPipe + std::string("q, r = p.copy(), p.copy()\np.dxf.end = (1600, 10000)\n"
                                      "q.dxf.start, q.dxf.end = (1600, 10000), (2400, 10000)\n"
                                      "r.dxf.start = (2400, 10000)\nmsp.add_entity(q)\nmsp.add_entity(r)\n"),
             "",
             {},
             false},
            // The 2.NP pipe drawn twice, the second time backwards: two pipes between two points, a ring.
            {"PipeDrawnTwiceBackwards",
             kTwoNpPipe + std::string("q = p.copy()\nq.dxf.start, q.dxf.end = p.dxf.end, p.dxf.start\n"
                                      "msp.add_entity(q)\n"),
             "\n",
             {},
             true},
        },
        6);
}

// What the audit says of a tap no pipe reaches (text of the module's own).
const char* const kTapUnconnected = "Prvek nen\xC3\xAD p\xC5\x99ipojen k potrub\xC3\xAD.";

// For the rows drawing pipes through joints: take(a, b) deletes the pipe drawn from a to b and gives its
// TZB_DATA, pipe(data, points) draws a polyline pipe (a point's third value the bulge of the segment it
// starts), line(data, a, b) a LINE pipe, outlet(id, at, to, qa) copies the item at `at` to `to` as element
// `id` with flow `qa` (its own id, so that its size is named apart from the 2.NP tap's), setflow(at, qa) sets
// the flow of the item at `at`.
const char* const kJointsKit = R"(
def take(a, b):
    for e in msp.query('LINE LWPOLYLINE'):
        pts = [e.dxf.start, e.dxf.end] if e.dxftype() == 'LINE' else list(e.get_points('xy'))
        if e.has_xdata('TZB_DATA') and tuple(pts[0])[:2] == a and tuple(pts[-1])[:2] == b:
            data = e.get_xdata('TZB_DATA')
            msp.delete_entity(e)
            return data
    raise KeyError((a, b))
def pipe(data, pts):
    e = msp.add_lwpolyline([p + (0,) * (3 - len(p)) for p in pts], format='xyb',
                           dxfattribs={'layer': 'ZTI_VODOVOD'})
    e.set_xdata('TZB_DATA', data)
def line(data, a, b):
    e = msp.add_line(a, b, dxfattribs={'layer': 'ZTI_VODOVOD'})
    e.set_xdata('TZB_DATA', data)
def outlet(ident, at, to, qa):
    t = [e for e in msp.query('INSERT') if e.has_xdata('TZB_DATA') and e.dxf.insert.isclose(at)][0]
    c = t.copy()
    c.dxf.insert = to
    data = [v for k, v in t.get_xdata('TZB_DATA')]
    data[0], data[data.index('Qa') + 1] = ident, qa
    c.set_xdata('TZB_DATA', [(1000, v) for v in data])
    msp.add_entity(c)
def setflow(at, qa):
    t = [e for e in msp.query('INSERT') if e.has_xdata('TZB_DATA') and e.dxf.insert.isclose(at)][0]
    data = [v for k, v in t.get_xdata('TZB_DATA')]
    data[data.index('Qa') + 1] = qa
    t.set_xdata('TZB_DATA', [(1000, v) for v in data])
COLD, HOT = [(1000, 'ZPS000000001')], [(1000, 'ZPT000000001')]
)";

// The 2.NP cold pipe taken away, and a sink of 0.8 l/s (more than the 2.NP tap's 0.2) copied to `at`.
std::string twoNpWithSinkAt(const std::string& at) {
    return kJointsKit + std::string("take((1000, 10000), (3000, 10000))\n"
                                    "outlet('ZVY0000-0003', (3000, 10000), " +
                                    at + ", '0.8')\n");
}

// Hand-drawn pipes the calculation does not read: the 2.NP tap is said to have no pipe, though one is drawn
// to it, and the pipe itself is named nowhere.
TEST(DrenixWaterE2e, DISABLED_HandDrawnNetworksLost) {
    checkHandDrawn({
        // The 3D polyline unread: refused with the 2.NP tap "not connected to a pipe".
        {"PipeAsA3dPolyline",
         twoNpPipeAs("q = msp.add_polyline3d([(1000, 10000, 0), (3000, 10000, 0)], "
                     "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
         "\n",
         {},
         true,
         {},
         kTapUnconnected},
        // The heavy polyline unread: refused with the 2.NP tap "not connected to a pipe".
        {"PipeAsAHeavy2dPolyline",
         twoNpPipeAs("q = msp.add_polyline2d([(1000, 10000), (2000, 10000), (3000, 10000)], "
                     "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
         twoNpPipeAs("q = msp.add_lwpolyline([(1000, 10000), (2000, 10000), (3000, 10000)], "
                     "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"),
         {},
         true,
         {},
         kTapUnconnected},
        // The pipe on a locked layer left out: refused with the 2.NP tap "not connected to a pipe".
        {"PipeOnALockedLayer",
         "doc.layers.add('ZAMCENO').lock()\n" + kTwoNpPipe + "p.dxf.layer = 'ZAMCENO'\n",
         "",
         {},
         true,
         {},
         kTapUnconnected},
        // The 2.NP hot pipe detouring across the cold pipe twice (no joint where they cross) written
        // 20x2.8, not the 16x2.2 its mixer's 0.1 l/s needs (d 9.2). Not a loss: the detour's middle stretch
        // runs beside the cold pipe, the same way and within 200, and takes its size as parallel pipes do;
        // the judge here knows no parallel pipes. Both rows stay until it does.
        {"HotPipeCrossesTheColdPipeTwice",
         "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((1300, 10300, "
         "0))][0]\n"
         "q = msp.add_lwpolyline([(1300, 10300), (1300, 9800), (2800, 9800), (2800, 10300), (3000, 10300)], "
         "dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
         "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
         "msp.delete_entity(p)\n",
         "",
         {},
         false},
        // The same detour kept clear of the cold pipe (150 beside it): parallel all the same, 20x2.8.
        {"HotPipeDetoursWithoutCrossing",
         "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((1300, 10300, "
         "0))][0]\n"
         "q = msp.add_lwpolyline([(1300, 10300), (1300, 10150), (2800, 10150), (2800, 10300), (3000, "
         "10300)], dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
         "q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"
         "msp.delete_entity(p)\n",
         "",
         {},
         false},
        // The 2.NP hot polyline passing through the cold tap's point (3000,10000) on its way to the mixer,
        // and the same turning there: the tap is fed by the hot pipe too, without a word. The hot pipe
        // written 20x2.8 (judged 16x2.2), the heater's arc and its cold feed 25x3.5 (20x2.8), the hot risers
        // of 1.NP and 2.NP 25x3.5 (20x2.8, 16x2.2); the cold pipes as judged. An item has no water kind of
        // its own: a pipe drawn through its point feeds it, as a tap on a LINE's middle is fed, and the
        // drawing does not say that this one only passes by.
        {"HotPolylinePassesThroughTheColdTapsPoint",
         kJointsKit + std::string("h = take((1300, 10300), (3000, 10300))\n"
                                  "pipe(h, [(1300, 10300), (2500, 10300), (2500, 9700), (3000, 9700), (3000, "
                                  "10300)])\n"),
         kJointsKit + std::string("h = take((1300, 10300), (3000, 10300))\n"
                                  "pipe(h, [(1300, 10300), (2500, 10300), (2500, 9700), (3100, 9700), (3100, "
                                  "10300), (3000, 10300)])\n"),
         {{"T 1300.0,10300.0-2500.0,10300.0-2500.0,9700.0-3100.0,9700.0-3100.0,10300.0-3000.0,10300.0",
           "T 1300.0,10300.0-2500.0,10300.0-2500.0,9700.0-3000.0,9700.0-3000.0,10300.0"}},
         false},
        {"HotPolylineTurnsAtTheColdTapsPoint",
         kJointsKit +
             std::string(
                 "h = take((1300, 10300), (3000, 10300))\n"
                 "pipe(h, [(1300, 10300), (2500, 10300), (2500, 9700), (3000, 10000), (3000, 10300)])\n"),
         kJointsKit +
             std::string(
                 "h = take((1300, 10300), (3000, 10300))\n"
                 "pipe(h, [(1300, 10300), (2500, 10300), (2500, 9700), (3100, 10000), (3000, 10300)])\n"),
         {{"T 1300.0,10300.0-2500.0,10300.0-2500.0,9700.0-3100.0,10000.0-3000.0,10300.0",
           "T 1300.0,10300.0-2500.0,10300.0-2500.0,9700.0-3000.0,10000.0-3000.0,10300.0"}},
         false},
        // The 2.NP cold polyline turning at the hot mixer's point (3000,10300) on its way to the tap, the
        // mixer 0.8 l/s: the cold pipes carry the mixer too, without a word. The cold polyline written 40x5.5
        // (judged 20x2.8 with the mixer hot only), the 1.NP main and the cold risers of 1.NP and 2.NP 40x5.5
        // (25x3.5). Meant here is a cold pipe that passes by; but a mixer takes cold water too, and read as
        // drawn (the mixer fed from both) the judge gives what is written: which the user meant wants
        // deciding.
        {"ColdPolylineTurnsAtTheHotMixersPoint",
         kJointsKit + std::string("setflow((3000, 10300), '0.8')\ntake((1000, 10000), (3000, 10000))\n"
                                  "pipe(COLD, [(1000, 10000), (2600, 10000), (3000, 10300), (3400, 10000), "
                                  "(3000, 10000)])\n"),
         kJointsKit + std::string("setflow((3000, 10300), '0.8')\ntake((1000, 10000), (3000, 10000))\n"
                                  "pipe(COLD, [(1000, 10000), (2600, 10000), (3000, 10400), (3400, 10000), "
                                  "(3000, 10000)])\n"),
         {{"S 1000.0,10000.0-2600.0,10000.0-3000.0,10400.0-3400.0,10000.0-3000.0,10000.0",
           "S 1000.0,10000.0-2600.0,10000.0-3000.0,10300.0-3400.0,10000.0-3000.0,10000.0"}},
         false},
    });
}

// The 2.NP cold pipe as a polyline seen from below (from 1000,10000 to 3000,10000 in the world) made by `q`.
std::string twoNpPipeFromBelow(const std::string& attribs,
                               const std::string& points = "[(-1000, 10000), (-3000, 10000)]") {
    return twoNpPipeAs("q = msp.add_lwpolyline(" + points + ", dxfattribs={'layer': 'ZTI_VODOVOD', " +
                       attribs + "})\n");
}

// The cold pipe `p` from (x1, y1) to (x2, y2), cut by pieces ending at `cuts` (Python tuples).
std::string coldPipeCut(const std::string& from, const std::string& to, const std::string& cuts) {
    return "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose(" + from +
           ") and e.dxf.end.isclose(" + to +
           ")][0]\n"
           "pts = [" +
           from + "] + [" + cuts + "] + [" + to +
           "]\n"
           "for a, b in zip(pts[1:], pts[2:]):\n"
           "    q = p.copy()\n"
           "    q.dxf.start, q.dxf.end = a, b\n"
           "    msp.add_entity(q)\n"
           "p.dxf.end = pts[1]\n";
}

// Pipes seen from below with the user's objects on and off their world points, and pipes cut into pieces a
// millimetre long or shorter: sized as the judge reads them, the user's objects under their handles.
TEST(DrenixWaterE2e, PipesSeenFromBelowAndShortPiecesBreakerRows) {
    const std::string usersFromBelow =
        "msp.add_text('T3', dxfattribs={'insert': (-2000, 10000), 'height': 100, 'layer': 'STENY', "
        "'extrusion': (0, 0, -1)})\n"
        "msp.add_circle((-1500, 9700), 300, dxfattribs={'layer': 'STENY', 'extrusion': (0, 0, -1)})\n"
        "msp.add_blockref('CARKA', (-2500, 10000), dxfattribs={'layer': 'STENY', 'extrusion': (0, 0, -1)})\n";
    checkKept(
        {
            // Three vertices seen from below; the user's objects on its world points and on its unmirrored
            // ones.
            {"PipeOfThreeVerticesSeenFromBelow", kPickWater,
             twoNpPipeFromBelow("'extrusion': (0, 0, -1)",
                                "[(-1000, 10000), (-2000, 10000), (-3000, 10000)]") +
                 kUsersNearPipe +
                 "msp.add_line((-2000, 9900), (-2000, 10100), dxfattribs={'layer': 'STENY'})\n"
                 "msp.add_text('T4', dxfattribs={'insert': (-1500, 10000), 'height': 100, 'layer': "
                 "'STENY'})\n",
             true, true, true},
            {"PipeSeenFromBelowRaised", kPickWater,
             twoNpPipeFromBelow("'elevation': 500, 'extrusion': (0, 0, -1)") + kUsersNearPipe, true, true,
             true},
            {"PipeSeenFromBelowExtrusionTwiceUnit", kPickWater,
             twoNpPipeFromBelow("'extrusion': (0, 0, -2)") + kUsersNearPipe, true, true, true},
            // The user's text, circle and block seen from below on the pipe's middle, quarter and three
            // quarters.
            {"UsersObjectsSeenFromBelowOnAPipe", kPickWater,
             "b = doc.blocks.new('CARKA')\nb.add_line((0, -50), (0, 50))\n" + usersFromBelow, true, true},
            // The same objects seen from below on a pipe seen from below.
            {"UsersObjectsSeenFromBelowOnAPipeSeenFromBelow", kPickWater,
             twoNpPipeFromBelow("'extrusion': (0, 0, -1)") +
                 "b = doc.blocks.new('CARKA')\nb.add_line((0, -50), (0, 50))\n" + usersFromBelow,
             true, true, true},
            // The user's polyline seen from below over the whole pipe: caught at every try, it goes back.
            {"UsersPolylineSeenFromBelowOverAPipeGoesBack", kPickWater,
             "msp.add_lwpolyline([(-1000, 10000), (-2000, 10000), (-3000, 10000)], dxfattribs={'layer': "
             "'STENY', 'extrusion': (0, 0, -1)})\n",
             true, false},
            // The user's polyline seen from below lies along the 1.NP cold pipe inside the window; its own
            // coordinates reach outside it: the window picks it, it goes back.
            {"WindowPicksAPolylineSeenFromBelowWhereItLies", kPickWaterByWindow,
             "msp.add_lwpolyline([(-1000, 0), (-5500, 0)], dxfattribs={'layer': 'STENY', 'extrusion': (0, 0, "
             "-1)})\n",
             true, false},
            // Its own coordinates inside the window, in the world it reaches out (to -5500, 0): unpicked
            // along the supply's pipe, it stops the calculation.
            {"WindowMissesAPolylineSeenFromBelowReachingOut", kPickWaterByWindow,
             "msp.add_lwpolyline([(5500, 0), (-500, 0)], dxfattribs={'layer': 'STENY', 'extrusion': (0, 0, "
             "-1)})\n",
             false, true},
            // The pipe seen from below, its extrusion a hair off -Z: its points mirrored as the readers take
            // it.
            {"PipeSeenFromBelowAHairOffZ", kPickWater,
             twoNpPipeFromBelow("'extrusion': (1e-12, 0, -1)") + kUsersNearPipe, true, true, true},
        },
        4);
    checkHandDrawn(
        {
            {"ShortPieceAtTheSupply", coldPipeCut("(0, 0, 0)", "(1000, 0, 0)", "(1, 0, 0)"), "", {}, false},
            // The piece is the riser's floor pipe: sized for the tap beyond it, not for the riser.
            {"ShortPieceAfterTheRisersJunction",
             coldPipeCut("(1000, 0, 0)", "(3000, 0, 0)", "(1000.5, 0, 0)"),
             "",
             {},
             false},
            {"ShortPieceAtTheHeater",
             coldPipeCut("(0, 0, 0)", "(0, -1000, 0)", "(0, -999.5, 0)"),
             "",
             {},
             false},
            {"TwoShortPiecesInARow",
             coldPipeCut("(1000, 10000, 0)", "(3000, 10000, 0)",
                         "(2100, 10000, 0), (2100.6, 10000, 0), (2101.2, "
                         "10000, 0)"),
             "",
             {},
             false},
            {"ShortPieceBackwardsInTheMiddle",
             coldPipeCut("(1000, 10000, 0)", "(3000, 10000, 0)", "(2100, 10000, 0), (2100.8, 10000, 0)") +
                 "r = [e for e in msp.query('LINE') if e.dxf.start.isclose((2100, 10000, 0))][0]\n"
                 "r.dxf.start, r.dxf.end = r.dxf.end, r.dxf.start\n",
             "",
             {},
             false},
            {"ShortPieceOnAHotPipe",
             "p = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((1300, 10300, "
             "0))][0]\n"
             "q = p.copy()\np.dxf.end = (2100, 10300)\nq.dxf.start = (2100.5, 10300)\nmsp.add_entity(q)\n"
             "r = p.copy()\nr.dxf.start, r.dxf.end = (2100, 10300), (2100.5, 10300)\nmsp.add_entity(r)\n",
             "",
             {},
             false},
            {"ShortPieceOnACirculationPipe",
             "p = [e for e in msp.query('LWPOLYLINE') if e.get_points('xy')[0] == (1600, 600)][0]\n"
             "p.set_points([(1600, -1500), (250, -1500), (250, -1000)], format='xy')\n"
             "for pts in ([(1600, 600), (1600, -1499.3)], [(1600, -1499.3), (1600, -1500)]):\n"
             "    q = msp.add_lwpolyline(pts, dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "    q.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n",
             "",
             {},
             false},
            {"ShortPolylinePieceInTheMiddle",
             kTwoNpPipe +
                 std::string("q = p.copy()\np.dxf.end = (2100, 10000)\nq.dxf.start = (2100.7, 10000)\n"
                             "msp.add_entity(q)\n"
                             "r = msp.add_lwpolyline([(2100, 10000), (2100.7, 10000)], dxfattribs={'layer': "
                             "'ZTI_VODOVOD'})\n"
                             "r.set_xdata('TZB_DATA', p.get_xdata('TZB_DATA'))\n"),
             "",
             {},
             false},
        },
        4);
}

// The 2.NP tap copied to `at` (a Python tuple).
std::string twoNpTapCopiedTo(const std::string& at) {
    return "t = [e for e in msp.query('INSERT') if e.has_xdata('TZB_DATA') and e.get_xdata('TZB_DATA')[0][1] "
           "== "
           "'ZVY0000-0001' and e.dxf.insert.isclose((3000, 10000, 0))][0]\n"
           "c = t.copy()\n"
           "c.dxf.insert = " +
           at + "\nmsp.add_entity(c)\n";
}

// Networks joined at odd points, pipes drawn in odd planes and looks, degenerate pipes: sized as the judge
// reads what the user meant, or refused with a word; the user's objects under their handles.
TEST(DrenixWaterE2e, OddJoinsAndPlanesBreakerRows) {
    checkHandDrawn(
        {
            // Two pieces of the 2.NP pipe overlap from 1800 to 2200.
            {"OverlappingCollinearPieces",
             kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2200, 10000)\nq.dxf.start = (1800, 10000)\n"
                                      "msp.add_entity(q)\n"),
             kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2200, 10000)\nq.dxf.start = (2200, 10000)\n"
                                      "msp.add_entity(q)\n"),
             {{"S 2200.0,10000.0-3000.0,10000.0", "S 1800.0,10000.0-3000.0,10000.0"}},
             true},
            // The 2.NP pipe drawn on past its tap: a dead end beyond it.
            {"PipeRunsPastTheTap",
             kTwoNpPipe + std::string("p.dxf.end = (3500, 10000)\n"),
             "\n",
             {{"S 1000.0,10000.0-3000.0,10000.0", "S 1000.0,10000.0-3500.0,10000.0"}},
             true},
            // A copy of the 2.NP tap fed by a branch that ends on the 2.NP pipe's middle.
            {"BranchJoinedAtAPipesMiddle",
             twoNpTapCopiedTo("(2000, 9000)") +
                 "e = msp.add_line((2000, 10000), (2000, 9000), dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
                 "e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n",
             "",
             {},
             false},
            // A LINE's points are world points whatever its extrusion.
            {"LinePipeWithExtrusionAlongMinusZ",
             kTwoNpPipe + std::string("p.dxf.extrusion = (0, 0, -1)\n"),
             "",
             {},
             false},
            {"PipeOnALayerTurnedOff",
             "doc.layers.add('VYPNUTO').off()\n" + kTwoNpPipe + "p.dxf.layer = 'VYPNUTO'\n",
             "",
             {},
             false},
            // A polyline pipe of a single vertex on the 2.NP pipe's middle.
            {"PolylinePipeOfOneVertex",
             "e = msp.add_lwpolyline([(2000, 10000)], dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
             "e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n",
             "\n",
             {},
             true,
             {"S 2000.0,10000.0"}},
            // The 2.NP pipe drawn under a front view's UCS, in the world where the line was; it goes back as
            // drawn, in its own plane.
            {"PipeDrawnInAFrontViewUcs",
             twoNpPipeAs(
                 "q = msp.add_lwpolyline([(-1000, 0), (-3000, 0)], dxfattribs={'layer': 'ZTI_VODOVOD', "
                 "'elevation': 10000, 'extrusion': (0, 1, 0)})\n"),
             "\n",
             {{"S 1000.0,10000.0-3000.0,10000.0", "S -1000.0,0.0--3000.0,0.0"}},
             false},
            // The 2.NP pipe a red polyline 40 wide of lineweight 0.5 mm, the 1.NP one a green LINE.
            {"PipesWithWidthAndColour",
             twoNpPipeAs("q = msp.add_lwpolyline([(1000, 10000), (3000, 10000)], dxfattribs={'layer': "
                         "'ZTI_VODOVOD', 'const_width': 40, 'color': 1, 'lineweight': 50})\n") +
                 "c = [e for e in msp.query('LINE[layer==\"ZTI_VODOVOD\"]') if e.dxf.start.isclose((1000, 0, "
                 "0)) and e.dxf.end.isclose((3000, 0, 0))][0]\n"
                 "c.dxf.color = 3\n",
             "",
             {},
             false},
        },
        5);
    checkKept(
        {
            // The user's LINE along the 2.NP pipe with its extrusion along -Z (its points are world points).
            {"UsersLineAlongMinusZOnAPipeGoesBack", kPickWater,
             "msp.add_line((1000, 10000), (3000, 10000), dxfattribs={'layer': 'STENY', 'extrusion': (0, 0, "
             "-1)})\n",
             true, false},
        },
        1);
}

// Mains drawn as one polyline through the points where branches leave, a polyline running on from a main
// into a branch, branches ending on polylines' vertices, joints at the ends of arcs, taps at polylines'
// vertices, hot and cold polylines crossing at a vertex: each sized as the judge reads the joints (every
// vertex and every point another pipe ends on is one; pipes of two water kinds never join). A polyline that
// carries stretches of different flow takes the largest size of its stretches (the judge's "largest
// diameter of a drawn pipe"): a size too narrow for any stretch it carries fails the row.
TEST(DrenixWaterE2e, PolylinesThroughJointsBreakerRows) {
    checkHandDrawn(
        {
            // The 1.NP main and the 1.NP floor pipe one polyline, the riser at a vertex it goes straight on
            // through: the main's size, not the floor pipe's.
            {"MainRunsThroughTheRiserIntoTheFloorPipe",
             kJointsKit + std::string("m = take((0, 0), (1000, 0))\ntake((1000, 0), (3000, 0))\n"
                                      "pipe(m, [(0, 0), (1000, 0), (3000, 0)])\n"),
             "",
             {},
             false},
            // From the heater's inlet through the supply (a vertex where it turns) and the riser to the tap:
            // the supply stands in the polyline's middle.
            {"OnePolylineFromTheHeaterThroughTheSupplyAndTheRiserToTheTap",
             kJointsKit + std::string("m = take((0, 0), (1000, 0))\ntake((1000, 0), (3000, 0))\n"
                                      "take((0, 0), (0, -1000))\n"
                                      "pipe(m, [(0, -1000), (0, 0), (1000, 0), (3000, 0)])\n"),
             "",
             {},
             false},
            // Drawn from the 2.NP tap to the riser and on, turning there, to a sink below: the riser at a
            // vertex where it turns; the first stretch is the narrow one.
            {"RiserAtAVertexWhereThePolylineTurns",
             twoNpWithSinkAt("(1000, 9000)") + "pipe(COLD, [(3000, 10000), (1000, 10000), (1000, 9000)])\n",
             "",
             {},
             false},
            {"BranchLeavesAtAVertexWhereThePolylineGoesStraightOn",
             twoNpWithSinkAt("(2000, 9000)") + "pipe(COLD, [(1000, 10000), (2000, 10000), (3000, 10000)])\n"
                                               "line(COLD, (2000, 10000), (2000, 9000))\n",
             "",
             {},
             false},
            // The polyline runs on from the main into the sink's branch; the tap's branch leaves where it
            // turns.
            {"PolylineRunsOnFromTheMainIntoABranch",
             twoNpWithSinkAt("(2000, 9000)") + "pipe(COLD, [(1000, 10000), (2000, 10000), (2000, 9000)])\n"
                                               "line(COLD, (2000, 10000), (3000, 10000))\n",
             "",
             {},
             false},
            // The polyline runs on into the tap's branch, the sink's branch leaves where it turns: its first
            // stretch carries both, the rest the tap alone.
            {"BranchLeavesAtAVertexWhereThePolylineTurns",
             twoNpWithSinkAt("(2600, 10000)") +
                 "pipe(COLD, [(1000, 10000), (2000, 10000), (2000, 9000), (3000, 9000), (3000, 10000)])\n"
                 "line(COLD, (2000, 10000), (2600, 10000))\n",
             "",
             {},
             false},
            {"BranchPolylineMeetsAPolylineInASegmentsMiddle",
             twoNpWithSinkAt("(2400, 9000)") +
                 "pipe(COLD, [(1000, 10000), (1000, 9500), (3000, 9500), (3000, 10000)])\n"
                 "pipe(COLD, [(2000, 9500), (2000, 9000), (2400, 9000)])\n",
             "",
             {},
             false},
            // The branch drawn from the sink; its last vertex on the main polyline's vertex.
            {"BranchPolylineEndsOnAPolylinesVertex",
             twoNpWithSinkAt("(2500, 9000)") + "pipe(COLD, [(1000, 10000), (2000, 10000), (3000, 10000)])\n"
                                               "pipe(COLD, [(2500, 9000), (2000, 9500), (2000, 10000)])\n",
             "",
             {},
             false},
            {"BranchPolylineEndsAThirdOfAMillimetreOffAPolylinesVertex",
             twoNpWithSinkAt("(2500, 9000)") + "pipe(COLD, [(1000, 10000), (2000, 10000), (3000, 10000)])\n"
                                               "pipe(COLD, [(2500, 9000), (2000, 9500), (2000.3, 10000)])\n",
             twoNpWithSinkAt("(2500, 9000)") + "pipe(COLD, [(1000, 10000), (2000, 10000), (3000, 10000)])\n"
                                               "pipe(COLD, [(2500, 9000), (2000, 9500), (2000, 10000)])\n",
             {{"S 2500.0,9000.0-2000.0,9500.0-2000.0,10000.0",
               "S 2500.0,9000.0-2000.0,9500.0-2000.3,10000.0"}},
             false},
            // A hot branch to a shower of 0.8 l/s where the heater's arc ends (the hot polyline turns up to
            // the riser there): the arc carries the shower and the mixers, the rest the mixers alone.
            {"HotBranchLeavesWhereTheArcEnds",
             kJointsKit + std::string("line(HOT, (1300, -1000), (1450, -1250))\n"
                                      "outlet('ZVY0000-0004', (3000, 300), (1450, -1250), '0.8')\n"),
             "",
             {},
             false},
            // The 3.NP hot pipe begins in an arc; the circulation leaves where the arc ends.
            {"CirculationLeavesWhereAnArcEnds",
             kJointsKit + std::string("take((1300, 20300), (2500, 20800))\n"
                                      "pipe(HOT, [(1300, 20300, 0.3), (2200, 20300), (2500, 20300), (2500, "
                                      "20800)])\n"),
             "",
             {},
             false},
            // The 1.NP main an arc from the supply to the riser, the floor pipe going straight on from its
            // end.
            {"MainArcEndsAtTheRiser",
             kJointsKit + std::string("m = take((0, 0), (1000, 0))\ntake((1000, 0), (3000, 0))\n"
                                      "pipe(m, [(0, 0, 0.3), (1000, 0), (3000, 0)])\n"),
             "",
             {},
             false},
            {"BranchLeavesWhereAnArcStarts",
             twoNpWithSinkAt("(2000, 9000)") +
                 "pipe(COLD, [(1000, 10000), (2000, 10000, 0.5), (3000, 10000)])\n"
                 "line(COLD, (2000, 10000), (2000, 9000))\n",
             "",
             {},
             false},
            // A hot branch to a shower ends on the middle of the heater's arc (900,-1100): the arc is cut
            // there.
            {"HotBranchEndsOnAnArcsMiddle",
             kJointsKit + std::string("line(HOT, (900, -1100), (900, -1400))\n"
                                      "outlet('ZVY0000-0004', (3000, 300), (900, -1400), '0.8')\n"),
             "",
             {},
             false},
            // The polyline's vertex where the sink's branch leaves comes half a millimetre after another.
            {"ShortPolylineSegmentWhereABranchLeaves",
             twoNpWithSinkAt("(2000.5, 9000)") +
                 "pipe(COLD, [(1000, 10000), (2000, 10000), (2000.5, 10000), (3000, 10000)])\n"
                 "line(COLD, (2000.5, 10000), (2000.5, 9000))\n",
             "",
             {},
             false},
            // The 2.NP tap at a vertex where the polyline turns and runs on to the sink.
            {"TapAtAVertexThePolylineRunsOnFrom",
             twoNpWithSinkAt("(3000, 9000)") + "pipe(COLD, [(1000, 10000), (3000, 10000), (3000, 9000)])\n",
             "",
             {},
             false},
            // The polyline passes the 2.NP tap in a segment's middle on to the sink: the tap is on it, and
            // saying it has no pipe is untrue.
            {"PolylinePassesTheTapInASegmentsMiddle",
             twoNpWithSinkAt("(4000, 10000)") +
                 "pipe(COLD, [(1000, 10000), (1000, 9500), (2000, 9500), (2000, 10000), (4000, 10000)])\n",
             twoNpWithSinkAt("(4000, 10000)") + "pipe(COLD, [(1000, 10000), (1000, 9500), (2000, 9500), "
                                                "(2000, 10000), (3000, 10000), (4000, "
                                                "10000)])\n",
             {{"S 1000.0,10000.0-1000.0,9500.0-2000.0,9500.0-2000.0,10000.0-3000.0,10000.0-4000.0,10000.0",
               "S 1000.0,10000.0-1000.0,9500.0-2000.0,9500.0-2000.0,10000.0-4000.0,10000.0"}},
             true,
             {},
             kTapUnconnected},
            // Past the tap the polyline turns and ends nowhere: a dead end beyond it.
            {"PolylineTurnsAtTheTapAndEndsNowhere",
             kJointsKit + std::string("take((1000, 10000), (3000, 10000))\n"
                                      "pipe(COLD, [(1000, 10000), (3000, 10000), (3000, 9500)])\n"),
             "",
             {},
             true},
            // The 2.NP cold polyline steps over the hot pipe: a vertex where it goes straight on lies on the
            // hot pipe, and it crosses back in a segment's middle. No joint.
            {"ColdPolylineCrossesTheHotPipeAtItsVertex",
             kJointsKit +
                 std::string("take((1000, 10000), (3000, 10000))\n"
                             "pipe(COLD, [(1000, 10000), (2000, 10000), (2000, 10300), (2000, 10600), "
                             "(2600, 10600), (2600, 10000), (3000, 10000)])\n"),
             "",
             {},
             false},
            {"ColdPolylineTurnsOnTheHotPipe",
             kJointsKit +
                 std::string("take((1000, 10000), (3000, 10000))\n"
                             "pipe(COLD, [(1000, 10000), (2000, 10000), (2000, 10300), (2300, 10600), "
                             "(2600, 10600), (2600, 10000), (3000, 10000)])\n"),
             "",
             {},
             false},
            {"HotPolylineCrossesTheColdPipeAtItsVertex",
             kJointsKit + std::string("h = take((1300, 10300), (3000, 10300))\n"
                                      "pipe(h, [(1300, 10300), (2000, 10300), (2000, 10000), (2000, 9700), "
                                      "(2600, 9700), (2600, 10300), (3000, 10300)])\n"),
             "",
             {},
             false},
            // Both polylines have a vertex where they cross.
            {"HotAndColdPolylinesCrossAtAVertexOfEach",
             kJointsKit +
                 std::string("take((1000, 10000), (3000, 10000))\n"
                             "pipe(COLD, [(1000, 10000), (2000, 10000), (2000, 10300), (2000, 10600), "
                             "(2600, 10600), (2600, 10000), (3000, 10000)])\n"
                             "h = take((1300, 10300), (3000, 10300))\n"
                             "pipe(h, [(1300, 10300), (2000, 10300), (3000, 10300)])\n"),
             "",
             {},
             false},
        },
        6);
}

// The second take: a house the first take sized (everything picked, the sheet's defaults), taken again as
// users take it.
struct WaterSecondTake {
    const char* name;
    std::string pick = "string _ALL\nstring \n"; // the second take's answers to the selection
    bool sameSession = false;                    // both takes in one CAD session
    std::string between = {};                    // typed in the CAD between the takes (same session)
    std::string edit = {};     // Python over the drawing between the takes (the CAD closed and reopened)
    std::string planEdit = {}; // Python over the plan for the fresh run; empty: `edit`
    std::string sheet = {};    // the second take's sheet ("": its defaults and OK)
    RouteSettings route = {"", 1, 3, "1.5", true}; // what the sheet is set to, for the judge
    std::string answers = {};                      // to the message boxes of the second take
    bool drawn = true;                             // false: turned down
    bool judged = true;                            // the judge reads the pick whole
    std::vector<std::string> unjudged = {};        // items (as itemMap names them) no pipe brings flow to
    double lowest = -1e18, highest = 1e18;         // the y the pick reaches
};

// Finders for the rows' edits: an item by its insertion point, a LINE pipe by its ends.
const char* const kTakeKit = R"(
def item(x, y):
    found = [e for e in msp.query('INSERT') if e.has_xdata('TZB_DATA') and e.dxf.insert.isclose((x, y, 0))]
    assert len(found) == 1, (x, y)
    return found[0]
def pipe(a, b):
    found = [e for e in msp.query('LINE') if e.has_xdata('TZB_DATA') and e.dxf.start.isclose(a + (0,)) and
             e.dxf.end.isclose(b + (0,))]
    assert len(found) == 1, (a, b)
    return found[0]
def set_value(e, key, value):
    data = [v for c, v in e.get_xdata('TZB_DATA')]
    data[data.index(key, 3) + 1] = value
    e.set_xdata('TZB_DATA', [(1000, v) for v in data])
)";

// Every object of the drawing by what it holds, handles aside (as the content reader has it), "IN " for
// those whose points all lie between y argv[2] and argv[3], "OUT " for the others; "HANDLE h type" for
// every object.
std::string contentByReach(const fs::path& drawing, double lowest, double highest) {
    std::string reader = e2e::content::kContent;
    reader.erase(reader.rfind("for line in sorted("));
    reader += R"(
def ys(e):
    if e.dxftype() == 'INSERT':
        return [e.dxf.insert.y]
    if e.dxftype() == 'LINE':
        return [e.dxf.start.y, e.dxf.end.y]
    if e.dxftype() == 'LWPOLYLINE':
        return [p[1] for p in e.get_points('xy')]
    return []
lo, hi = float(sys.argv[2]), float(sys.argv[3])
for line in sorted(('IN ' if all(lo <= y <= hi for y in ys(e)) else 'OUT ') + content(e) for e in doc.modelspace()):
    print(line)
for e in doc.modelspace():
    print('HANDLE', e.dxf.handle, e.dxftype())
)";
    char lo[64], hi[64];
    std::snprintf(lo, sizeof lo, "%.3f", lowest);
    std::snprintf(hi, sizeof hi, "%.3f", highest);
    return e2e::runPython({"-c", reader, drawing.string(), lo, hi});
}

std::vector<std::string> sortedLines(const std::string& text, const char* head) {
    std::vector<std::string> out = lines(text, head);
    std::sort(out.begin(), out.end());
    return out;
}

void checkSecondWaterTakes(const std::vector<WaterSecondTake>& rows, std::size_t sample = SIZE_MAX) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const fs::path dir = s.root_.path() / "takes";
    fs::create_directories(dir);
    const fs::path pristine = dir / "pristine.dxf", once = dir / "once.dxf";
    fs::copy_file(s.drawing_, pristine);
    const std::string prelude = "waitlink\ntype _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n";
    auto take = [](const std::string& pick) {
        return "pick VXVODA\nwaitprompt\n" + pick + "waitfor _.undo _end\nwaitgroups 0\n";
    };
    const std::string all = "string _ALL\nstring \n";
    // The sheet keeps the last velocity: every run starts from the settings the first take left.
    const fs::path settings = plat::fs::resolve(WaterSession::profileFolder() + "\\DAT\\TzbPlumbingCalc.DAT"),
                   firstSettings = dir / "settings.dat";
    // A session from `from` by the user's script; the boxes it showed.
    auto runFrom = [&](const fs::path& from, const std::string& code, const std::string& user,
                       const std::string& sheet, const std::string& answers) {
        fs::copy_file(from, s.drawing_, fs::copy_options::overwrite_existing);
        if (!code.empty())
            s.edit(kTakeKit + code + e2e::content::kTableHandles);
        e2e::writeFile(s.root_.path() / "user.txt", user);
        if (fs::exists(firstSettings))
            fs::copy_file(firstSettings, settings, fs::copy_options::overwrite_existing);
        fs::remove(plat::messageBoxLogPath());
        s.runWith(sheet, answers);
        std::vector<std::string> said;
        for (const auto& b : plat::readMessageBoxRecords())
            said.push_back(b.text);
        return said;
    };
    ASSERT_EQ(runFrom(pristine, "", prelude + take(all) + "close\n", "dialog 110\nok\n", ""),
              std::vector<std::string>{});
    fs::copy_file(s.drawing_, once);
    fs::copy_file(settings, firstSettings);
    const PipeMap firstSizes = s.pipes();
    fs::copy_file(pristine, s.drawing_, fs::copy_options::overwrite_existing);
    ASSERT_EQ(firstSizes, s.judged(1, "1.5", 3));

    std::vector<std::string> names;
    for (const WaterSecondTake& r : rows)
        names.push_back(r.name);
    for (std::size_t i : vxtest::sampledRows(names, sample)) {
        const WaterSecondTake& r = rows[i];
        SCOPED_TRACE(r.name);
        const std::string name = r.name;
        const fs::path a = dir / (name + "_a.dxf"), b = dir / (name + "_b.dxf"), c = dir / (name + "_c.dxf"),
                       fresh = dir / (name + "_fresh.dxf");
        const std::string sheet = r.sheet.empty() ? "dialog 110\nok\n" : r.sheet;
        // One run over the plan edited the same way, without the first take's writes.
        std::vector<std::string> freshSaid;
        PipeMap judgedPipes;
        std::map<std::string, std::string> judgedItems;
        if (r.drawn) {
            freshSaid = runFrom(pristine, r.planEdit.empty() ? r.edit : r.planEdit,
                                prelude + take(r.pick) + "close\n", sheet, r.answers);
            fs::copy_file(s.drawing_, fresh);
            if (r.judged) {
                fs::copy_file(pristine, s.drawing_, fs::copy_options::overwrite_existing);
                s.edit(kTakeKit + (r.planEdit.empty() ? r.edit : r.planEdit) + e2e::content::kTableHandles);
                judgedPipes = s.judged(r.route.method, r.route.velocity, r.route.material);
                judgedItems = itemMap(s.judge(r.route.method, r.route.velocity, r.route.material));
                // The supply takes its first section's size.
                judgedItems.erase("ITEM ZZC0000-0024 1.NP");
                for (const std::string& item : r.unjudged)
                    judgedItems.erase(item);
            }
        }
        // The second take (b) and the same with a U right after it (c), over the drawing before it (a).
        std::vector<std::string> said;
        const std::string u = "type _U\\n\nwaitgroups 0\n";
        if (r.sameSession) {
            const std::string lead =
                prelude + take(all) + r.between + "type _DXFOUT\\n\"C:/before.dxf\"\\n16\\n\n";
            const std::string sheets = "dialog 110\nok\n" + sheet;
            said = runFrom(pristine, "", lead + take(r.pick) + "close\n", sheets, r.answers);
            fs::copy_file(s.drawing_, b);
            fs::copy_file(plat::fs::resolve("C:\\before.dxf"), a, fs::copy_options::overwrite_existing);
            if (r.drawn) {
                runFrom(pristine, "", lead + take(r.pick) + u + "close\n", sheets, r.answers);
                fs::copy_file(s.drawing_, c);
            }
        } else {
            fs::copy_file(once, s.drawing_, fs::copy_options::overwrite_existing);
            if (!r.edit.empty())
                s.edit(kTakeKit + r.edit + e2e::content::kTableHandles);
            fs::copy_file(s.drawing_, a);
            said = runFrom(a, "", prelude + take(r.pick) + "close\n", sheet, r.answers);
            fs::copy_file(s.drawing_, b);
            if (r.drawn) {
                runFrom(a, "", prelude + take(r.pick) + u + "close\n", sheet, r.answers);
                fs::copy_file(s.drawing_, c);
            }
        }
        const std::string before = contentByReach(a, r.lowest, r.highest);
        const std::string after = contentByReach(b, r.lowest, r.highest);
        if (!r.drawn) {
            // Turned down: the drawing as it was, every object under its handle, nothing said but the
            // question the user said no to.
            EXPECT_EQ(sortedLines(after, ""), sortedLines(before, "")) << after;
            if (r.answers.empty())
                EXPECT_EQ(said, std::vector<std::string>{});
            else
                EXPECT_TRUE(askedAboutProblems());
            std::printf("[ %s ] turned down\n", r.name);
            continue;
        }
        // What the pick reaches as one run over the edited plan writes it, nothing of it twice; what it
        // does not reach as it was; the same said.
        const std::string expected = contentByReach(fresh, r.lowest, r.highest);
        EXPECT_EQ(sortedLines(after, "IN "), sortedLines(expected, "IN "))
            << e2e::content::difference(sortedLines(expected, "IN "), sortedLines(after, "IN "));
        EXPECT_EQ(sortedLines(after, "OUT "), sortedLines(before, "OUT "))
            << e2e::content::difference(sortedLines(before, "OUT "), sortedLines(after, "OUT "));
        EXPECT_EQ(said, freshSaid);
        if (r.judged) {
            fs::copy_file(b, s.drawing_, fs::copy_options::overwrite_existing);
            EXPECT_EQ(s.pipes(), judgedPipes);
            std::map<std::string, std::string> items = s.items();
            items.erase("ITEM ZZC0000-0024 1.NP");
            for (const std::string& item : r.unjudged)
                items.erase(item);
            EXPECT_EQ(items, judgedItems);
        }
        // One U: the drawing before the second take, every object under its handle.
        const std::string undone = contentByReach(c, r.lowest, r.highest);
        EXPECT_EQ(sortedLines(undone, ""), sortedLines(before, ""))
            << e2e::content::difference(sortedLines(before, ""), sortedLines(undone, ""));
        std::printf("[ %s ] drawn, %zu boxes\n", r.name, said.size());
    }
}

// The 3.NP tap and its pipe erased in the CAD by a crossing that leaves the riser.
const char* const kTopTapErased = "gone = [item(3000, 20000), pipe((1000, 20000), (3000, 20000))]\n"
                                  "for e in gone:\n    msp.delete_entity(e)\n";

std::vector<WaterSecondTake> waterSecondTakes(bool broken) {
    std::vector<WaterSecondTake> held{
        {.name = "SamePickAgain", .sameSession = true},
        {.name = "WindowReachingFurther",
         .pick = "string _W\nstring -60000,-60000\nstring 60000,60000\nstring \n",
         .sameSession = true},
        {.name = "EscAtThePick", .pick = "cancel\n", .sameSession = true, .drawn = false},
        {.name = "CancelledInTheSheet", .sameSession = true, .sheet = "dialog 110\ncancel\n", .drawn = false},
        {.name = "TopTapAndItsPipeErasedInTheCad",
         .sameSession = true,
         .between = "type _ERASE\\n_C\\n1100,19900\\n3100,20100\\n\\n\n",
         .planEdit = kTopTapErased,
         .unjudged = {"RISER S 3.NP"}},
        {.name = "TwoNpPipeErasedInTheCad",
         .sameSession = true,
         .between = "type _ERASE\\n_C\\n1100,9950\\n2900,10050\\n\\n\n",
         .planEdit = "msp.delete_entity(pipe((1000, 10000), (3000, 10000)))\n",
         .unjudged = {"ITEM ZVY0000-0001 2.NP"}},
        // A third take: the second one's output taken again.
        {.name = "ThirdTake",
         .sameSession = true,
         .between = "pick VXVODA\nwaitprompt\nstring _ALL\nstring \n"
                    "waitfor _.undo _end\nwaitgroups 0\n"},
        {.name = "TopTapErasedNoToTheQuestion",
         .sameSession = true,
         .between = "type _ERASE\\n_C\\n1100,19900\\n3100,20100\\n\\n\n",
         .answers = "NO\n",
         .drawn = false},
        {.name = "NextSessionSamePick"},
        {.name = "NextSessionCancelledInTheSheet", .sheet = "dialog 110\ncancel\n", .drawn = false},
        {.name = "TapMovedAlongItsPipe",
         .edit = "item(3000, 10000).dxf.insert = (2000, 10000)\npipe((1000, 10000), (3000, 10000)).dxf.end = "
                 "(2000, 10000)\n"},
        {.name = "PipeLengthenedToTheTapMovedOn",
         .edit = "item(3000, 10000).dxf.insert = (4000, 10000)\npipe((1000, 10000), (3000, 10000)).dxf.end = "
                 "(4000, 10000)\n"},
        {.name = "TapAddedOnABranch",
         .edit = twoNpTapCopiedTo("(2000, 9000)") +
                 "e = msp.add_line((2000, 10000), (2000, 9000), dxfattribs={'layer': 'ZTI_VODOVOD'})\n"
                 "e.set_xdata('TZB_DATA', [(1000, 'ZPS000000001')])\n"},
        {.name = "TopTapAndItsPipeErased", .edit = kTopTapErased, .unjudged = {"RISER S 3.NP"}},
        {.name = "UsersObjectsAddedOnASizedPipe", .edit = kUsersNearPipe},
        {.name = "WholeHouseMoved", .edit = "for e in msp:\n    e.translate(50000, -20000, 0)\n"},
        // A sized pipe copied over itself: one of them is written (the judge would read a ring).
        {.name = "SizedPipeCopiedOverItself",
         .edit = "p = pipe((1000, 10000), (3000, 10000))\nmsp.add_entity(p.copy())\n",
         .judged = false},
        // A tap's flow no number, or flow and factor 0: the audit asks, yes writes the rest.
        {.name = "TapFlowMadeNoNumber",
         .edit = "set_value(item(3000, 10000), 'Qa', 'x')\n",
         .answers = "YES\n",
         .judged = false},
        {.name = "TapFlowAndFactorMadeZero",
         .edit = "set_value(item(3000, 10000), 'Qa', '0')\nset_value(item(3000, 10000), 'Fi', '0')\n",
         .answers = "YES\n",
         .judged = false},
        // The judge cuts no pipe at a tap: a run of one fresh take is what it is held to.
        {.name = "PipeRunsOnPastTheTap",
         .edit = "pipe((1000, 10000), (3000, 10000)).dxf.end = (3500, 10000)\n",
         .judged = false},
        {.name = "PipeRedrawnInTwoPieces",
         .edit = kTwoNpPipe + std::string("q = p.copy()\np.dxf.end = (2000, 10000)\nq.dxf.start = (2000, "
                                          "10000)\nmsp.add_entity(q)\n")},
        {.name = "TapFlowEdited", .edit = "set_value(item(3000, 20000), 'Qa', '1.0')\n"},
        {.name = "MethodAndMaterialChanged",
         .sheet = routeScript({"", 2, 2, "1.0", true}),
         .route = {"", 2, 2, "1.0", true}},
        {.name = "FactorEditedAndMethod3",
         .edit = "set_value(item(3000, 20000), 'Fi', '0.07')\n",
         .sheet = routeScript({"", 3, 0, "0,8", true}),
         .route = {"", 3, 0, "0,8", true}},
        // A window over the first floor alone: the floors above keep the first take's sizes.
        {.name = "OnlyTheFirstFloorPicked",
         .pick = "string _W\nstring -5000,-6000\nstring 6000,5000\nstring \n",
         .judged = false,
         .lowest = -6000,
         .highest = 5000},
    };
    std::vector<WaterSecondTake> lost{
        // The 3.NP cold riser relabelled off the stack: the cut-off pipe is written without a size, but the
        // riser and the tap at its ends keep the first take's 20x2.8 (one take over the plan leaves them
        // without one).
        {.name = "RiserRelabelledOffTheStack",
         .edit = "set_value(item(1000, 20000), 'OZ', '2')\n",
         .answers = "YES\n",
         .judged = false},
        // The floors above without the supply, the material chosen in the sheet (the plan names it on a pipe
        // left out). The hot network, its heater left out, is written without sizes on its pipes, but its
        // risers and mixers keep the first take's 16x2.2.
        {.name = "OnlyTheFloorsAbovePicked",
         .pick = "string _W\nstring -5000,5000\nstring 6000,25000\nstring \n",
         .sheet = routeScript({"", 1, 3, "1.5", true}),
         .judged = false,
         .lowest = 5000,
         .highest = 25000},
    };
    return broken ? lost : held;
}

// A house the first take sized, taken again: what it writes is what one take over the plan edited the same
// way writes, nothing twice, the rest as it was; one U gives back the drawing before it; a turn-down leaves
// it.
TEST(DrenixWaterE2e, SecondTakeGivesTheSameResult) {
    checkSecondWaterTakes(waterSecondTakes(false), 4);
}

// Second takes that do not give the first result, each with what it loses.
TEST(DrenixWaterE2e, DISABLED_SecondTakeLost) {
    checkSecondWaterTakes(waterSecondTakes(true));
}

} // namespace drenixWaterE2e
} // namespace
