#pragma once
// A drawing by what it holds, as an independent reader (ezdxf) sees it, for
// tests that compare a drawing before and after a command: every model-space
// entity as one sorted line, handles aside; objects of every kind added by a
// seed on layers X_OPEN and X_LOCKED (locked); and what two such contents
// differ in.

#include <set>
#include <string>
#include <vector>

namespace e2e::content {

// The head of every drawing reader of the tests: the drawing opened, and
// `val`, a value as they print it (reals to 4 places, points as tuples).
inline constexpr const char* kReadDrawing = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
def val(v):
    if isinstance(v, float):
        return f'{round(v, 4) + 0.0:.4f}'
    if isinstance(v, (tuple, list)) or hasattr(v, 'x'):
        return '(' + ','.join(val(x) for x in v) + ')'
    return str(v)
)";

// Every model-space entity by what it holds: its type and every DXF
// attribute but its handle, owner and its own anonymous block's name (a
// dimension's, which the CAD numbers anew as it writes it back), its points,
// its extended data, a block reference's attributes and its block's entities,
// sorted. Reals to 4 places.
inline const std::string kContent = std::string(kReadDrawing) + R"(
def content(e, depth=0):
    attrs = e.dxf.all_existing_dxf_attribs()
    defaults = {'color': 256, 'linetype': 'BYLAYER'}
    out = [e.dxftype()] + [f'{k}={val(v)}' for k, v in sorted(attrs.items())
                           if k not in ('handle', 'owner', 'name', 'geometry') and not (k in defaults and defaults[k] == v)]
    if e.dxftype() == 'LWPOLYLINE':
        out.append('pts=' + val([tuple(p) for p in e.get_points('xyb')]))
    if e.dxftype() == 'MTEXT':
        out.append('text=' + e.text)
    if e.xdata:
        for app in sorted(e.xdata.data.keys()):
            out.append(app + '=' + val([v for c, v in e.get_xdata(app)]))
    if e.dxftype() == 'INSERT':
        out.append('attribs=' + '|'.join(sorted(content(a, depth) for a in e.attribs)))
        if depth < 3 and e.dxf.name in doc.blocks:
            out.append('block=' + '|'.join(sorted(content(b, depth + 1) for b in doc.blocks[e.dxf.name])))
    return ' '.join(out)
for line in sorted(content(e) for e in doc.modelspace()):
    print(line)
)";

// Python lines for a script that read a drawing into `doc`: a drawing
// without handles (as R12 writes it) gives its tables none, and a table
// needs one to be written back.
inline constexpr const char* kTableHandles = R"(
for name in ('layers', 'linetypes', 'appids', 'dimstyles', 'styles', 'ucs', 'views', 'viewports', 'block_records'):
    head = getattr(getattr(doc.tables, name, None), '_head', None)
    if head is not None and not head.dxf.get('handle'):
        head.dxf.handle = doc.entitydb.next_handle()
)";

// Adds `count` objects the commands do not work on, drawn by seed: block
// references with attributes, nested blocks, texts, circles, polylines and
// lines, on a layer that is locked and on one that is not (names X_*). A
// drawing without handles comes back with them. With a fourth argument
// "mixed" the seed also puts each of them before or after the drawing's own
// objects in drawing order (its handle still the newest).
inline const std::string kAddExtras = std::string(R"(
import ezdxf, random, sys
doc = ezdxf.readfile(sys.argv[1])
rnd = random.Random(int(sys.argv[2]))
msp = doc.modelspace()
own = len(msp.entity_space)
for name, locked in (('X_OPEN', False), ('X_LOCKED', True)):
    if name not in doc.layers:
        layer = doc.layers.add(name)
        if locked:
            layer.lock()
if 'X_INNER' not in doc.blocks:
    inner = doc.blocks.new('X_INNER')
    inner.add_circle((0, 0), 50)
    outer = doc.blocks.new('X_OUTER')
    outer.add_blockref('X_INNER', (100, 0))
    outer.add_line((0, 0), (100, 100))
    tagged = doc.blocks.new('X_TAGGED')
    tagged.add_line((0, 0), (200, 0))
    tagged.add_attdef('CISLO', (0, 50), dxfattribs={'height': 100})
def at():
    return (rnd.uniform(-20000, 20000), rnd.uniform(-20000, 20000))
for i in range(int(sys.argv[3])):
    layer = rnd.choice(['X_OPEN', 'X_LOCKED'])
    kind = rnd.choice(['tagged', 'nested', 'text', 'mtext', 'circle', 'polyline', 'line'])
    if kind == 'tagged':
        ref = msp.add_blockref('X_TAGGED', at(), dxfattribs={'layer': layer})
        ref.add_attrib('CISLO', f'X{i}', at(), dxfattribs={'height': 100, 'layer': layer})
    elif kind == 'nested':
        msp.add_blockref('X_OUTER', at(), dxfattribs={'layer': layer})
    elif kind == 'text':
        msp.add_text(f'extra {i}', dxfattribs={'layer': layer, 'height': 250, 'insert': at()})
    elif kind == 'mtext':
        msp.add_mtext(f'extra {i}', dxfattribs={'layer': layer, 'char_height': 250, 'insert': at()})
    elif kind == 'circle':
        msp.add_circle(at(), rnd.uniform(10, 500), dxfattribs={'layer': layer})
    elif kind == 'polyline':
        msp.add_lwpolyline([at(), at(), at()], dxfattribs={'layer': layer})
    else:
        msp.add_line(at(), at(), dxfattribs={'layer': layer})
if len(sys.argv) > 4 and sys.argv[4] == 'mixed':
    space = msp.entity_space.entities
    added = space[own:]
    first = [e for e in added if rnd.random() < 0.5]
    space[:] = first + space[:own] + [e for e in added if e not in first])") +
                                      kTableHandles + "doc.saveas(sys.argv[1])\n";

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text)
        if (c == '\n')
            out.push_back(line), line.clear();
        else if (c != '\r')
            line += c;
    if (!line.empty())
        out.push_back(line);
    return out;
}

// The lines of the objects the commands do not work on.
inline std::vector<std::string> extras(const std::vector<std::string>& content) {
    std::vector<std::string> out;
    for (const std::string& l : content)
        if (l.find("layer=X_") != std::string::npos)
            out.push_back(l);
    return out;
}

// The lines one drawing has and the other lacks.
inline std::string difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::multiset<std::string> x(a.begin(), a.end()), y(b.begin(), b.end());
    std::string out;
    for (const std::string& l : x)
        if (!y.count(l))
            out += "  - " + l + "\n";
    for (const std::string& l : y)
        if (!x.count(l))
            out += "  + " + l + "\n";
    return out;
}

} // namespace e2e::content
