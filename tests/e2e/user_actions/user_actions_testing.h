#pragma once
// What the user-action matrix is made of: the commands of the command tables
// (the signed registry rows the main job signs, the companion's module rows
// and the sibling modules' rows of its resource module, the modules' plain
// exports that run_module.sh runs), the clean runs of the commands, the
// drawing's content as ezdxf reads it, and the objects of every kind added
// on open, locked and frozen layers.

#include "platform/text/ascii.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e::userActions {

namespace fs = std::filesystem;

// ---- the drawing

// Every model-space entity as one sorted line, handles and owners aside:
// its type and DXF attributes (a dimension's or hatch's own block name
// aside: the CAD may number anonymous blocks anew), the points of
// polylines, heavy polylines and hatch boundaries, texts, extended data,
// a block reference's attributes and its block's entities.
inline const std::string kContent = std::string(e2e::content::kReadDrawing) + R"(
def content(e, depth=0):
    attrs = e.dxf.all_existing_dxf_attribs()
    defaults = {'color': 256, 'linetype': 'BYLAYER'}
    out = [e.dxftype()] + [f'{k}={val(v)}' for k, v in sorted(attrs.items())
                           if k not in ('handle', 'owner', 'name', 'geometry') and not (k in defaults and defaults[k] == v)]
    if e.dxftype() == 'LWPOLYLINE':
        out.append('pts=' + val([tuple(p) for p in e.get_points('xyb')]))
    if e.dxftype() == 'POLYLINE':
        out.append('pts=' + val([tuple(v.dxf.location) for v in e.vertices]))
    if e.dxftype() == 'HATCH':
        out.append('paths=' + val([[tuple(v) for v in p.vertices] for p in e.paths if hasattr(p, 'vertices')]))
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

// Objects of every kind the users' drawings hold (LINE, LWPOLYLINE, heavy
// POLYLINE, MTEXT, TEXT, a block with an attribute, HATCH, DIMENSION), a row
// of them on each of the layers <tag>_OPEN, <tag>_LOCKED (locked) and
// <tag>_FROZEN (frozen), inside the rectangle x1 y1 x2 y2. Arguments: the
// drawing, the seed, the rectangle, the layer tag, and the kinds (blank
// separated) left out.
inline constexpr const char* kAddObjects = R"(
import ezdxf, random, sys
doc = ezdxf.readfile(sys.argv[1])
rnd = random.Random(int(sys.argv[2]))
x1, y1, x2, y2 = (float(v) for v in sys.argv[3:7])
tag = sys.argv[7]
left_out = sys.argv[8].split() if len(sys.argv) > 8 else []
msp = doc.modelspace()
layers = [(tag + '_OPEN', ''), (tag + '_LOCKED', 'lock'), (tag + '_FROZEN', 'freeze')]
for name, state in layers:
    if name not in doc.layers:
        layer = doc.layers.add(name)
        if state:
            getattr(layer, state)()
if 'X_TAGGED' not in doc.blocks:
    b = doc.blocks.new('X_TAGGED')
    b.add_circle((0, 0), 20)
    b.add_attdef('CISLO', (0, 30), dxfattribs={'height': 25})
w, h = (x2 - x1) / 8, (y2 - y1) / 3
kinds = ['LINE', 'LWPOLYLINE', 'POLYLINE', 'MTEXT', 'TEXT', 'INSERT', 'HATCH', 'DIMENSION']
for row, (layer, state) in enumerate(layers):
    for col, kind in enumerate(kinds):
        ox, oy = x1 + col * w + 0.2 * w, y1 + row * h + 0.2 * h
        cw, ch = 0.6 * w * rnd.uniform(0.5, 1), 0.6 * h * rnd.uniform(0.5, 1)
        a = {'layer': layer}
        if kind in left_out:
            continue
        if kind == 'LINE':
            msp.add_line((ox, oy), (ox + cw, oy + ch), dxfattribs=a)
        elif kind == 'LWPOLYLINE':
            msp.add_lwpolyline([(ox, oy), (ox + cw, oy), (ox + cw, oy + ch)], dxfattribs=a)
        elif kind == 'POLYLINE':
            msp.add_polyline2d([(ox, oy), (ox + cw / 2, oy + ch), (ox + cw, oy)], dxfattribs=a)
        elif kind == 'MTEXT':
            m = msp.add_mtext(f'{layer} mtext', dxfattribs=dict(a, char_height=ch / 4, width=cw))
            m.dxf.insert = (ox, oy + ch)
        elif kind == 'TEXT':
            msp.add_text(f'{layer} text', dxfattribs=dict(a, height=ch / 4, insert=(ox, oy)))
        elif kind == 'INSERT':
            ref = msp.add_blockref('X_TAGGED', (ox + cw / 2, oy + ch / 2), dxfattribs=a)
            ref.add_attrib('CISLO', f'{layer}-{row}', (ox + cw / 2, oy + ch / 2 + 30), dxfattribs=dict(a, height=25))
        elif kind == 'HATCH':
            hatch = msp.add_hatch(color=3, dxfattribs=a)
            hatch.paths.add_polyline_path([(ox, oy), (ox + cw, oy), (ox + cw, oy + ch), (ox, oy + ch)], is_closed=True)
        else:
            msp.add_linear_dim(base=(ox, oy + ch), p1=(ox, oy), p2=(ox + cw, oy), dxfattribs=a).render()
for name in ('layers', 'linetypes', 'appids', 'dimstyles', 'styles', 'ucs', 'views', 'viewports', 'block_records'):
    head = getattr(getattr(doc.tables, name, None), '_head', None)
    if head is not None and not head.dxf.get('handle'):
        head.dxf.handle = doc.entitydb.next_handle()
doc.saveas(sys.argv[1])
)";

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// The lines of the objects added around the command (layers X_*) and in its pick's area (layers W_*).
inline std::vector<std::string> addedObjects(const std::vector<std::string>& content) {
    std::vector<std::string> out;
    for (const std::string& l : content)
        if (l.find("layer=X_") != std::string::npos || l.find("layer=W_") != std::string::npos)
            out.push_back(l);
    return out;
}

// What `b` has that `a` lacks ("+") and the reverse ("-"), as multisets.
inline std::string difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::multiset<std::string> x(a.begin(), a.end()), y(b.begin(), b.end());
    std::string out;
    for (auto it = x.begin(); it != x.end(); it = x.upper_bound(*it))
        for (std::size_t n = y.count(*it); n < x.count(*it); ++n)
            out += "  - " + it->substr(0, 300) + "\n";
    for (auto it = y.begin(); it != y.end(); it = y.upper_bound(*it))
        for (std::size_t n = x.count(*it); n < y.count(*it); ++n)
            out += "  + " + it->substr(0, 300) + "\n";
    return out;
}

// ---- the command tables

// A command a user can run, as a table lists it.
struct TableCommand {
    std::string key;    // "<module file> <export>" or "<module file> <numbers>"
    std::string source; // the table
    std::string note;   // how it runs, or why the matrix does not run it
};

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows of the command registries the main job signs (tools/main_job.sh):
// "<module file> <export>", each with its menu name.
inline std::vector<std::pair<std::string, std::string>> mainJobRegistryRows() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string job = readText(vxtest::sourceDir() / "tools" / "main_job.sh");
    const std::regex call(R"(sign_registry "[^"]*" \$'([^']*)')");
    for (auto it = std::sregex_iterator(job.begin(), job.end(), call); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[1];
        std::vector<std::string> rows;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find("\\r\\n", at);
            rows.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 4;
        }
        // A comment, the module's file, then ":title:COMMAND:description:export:arguments".
        if (rows.size() < 3)
            continue;
        for (std::size_t i = 2; i < rows.size(); ++i) {
            std::vector<std::string> f;
            std::stringstream fields(rows[i]);
            for (std::string x; std::getline(fields, x, ':');)
                f.push_back(x);
            if (f.size() >= 5)
                out.push_back({rows[1] + " " + f[4], f[2]});
        }
    }
    return out;
}

// Each module folder's module file (its OUTPUT_NAME) and exports: with
// `plain` its plain exports (those checked as plain commands and those that
// take nothing), else the exports a host outside the system calls with
// arguments (taking some, and not checked against a signature of the
// companion's).
inline std::vector<std::string> moduleExports(bool plain) {
    std::vector<std::string> out;
    const std::regex checked(R"(VX_CHECK_EXPORT\((\w+), PlainCommandExport\))");
    const std::regex bare(R"(VX_MODULE_EXPORT int (\w+)\(\))");
    const std::regex anyChecked(R"(VX_CHECK_EXPORT\((\w+),)");
    const std::regex withArguments(R"(VX_MODULE_EXPORT int (\w+)\([^)]+\))");
    const std::regex output(R"(OUTPUT_NAME (\w+))");
    for (const auto& folder : fs::directory_iterator(vxtest::sourceDir() / "modules")) {
        if (!folder.is_directory())
            continue;
        std::smatch m;
        const std::string cmake = readText(folder.path() / "CMakeLists.txt");
        if (!std::regex_search(cmake, m, output))
            continue;
        const std::string module = m[1].str() + ".vrx";
        std::set<std::string> names;
        for (const auto& f : fs::recursive_directory_iterator(folder.path())) {
            const std::string name = f.path().filename().string();
            if (name.size() < 12 || name.substr(name.size() - 12) != "_exports.cpp")
                continue;
            const std::string text = readText(f.path());
            auto each = [&](const std::regex& r, const auto& take) {
                for (auto it = std::sregex_iterator(text.begin(), text.end(), r);
                     it != std::sregex_iterator(); ++it)
                    take((*it)[1].str());
            };
            if (plain) {
                each(checked, [&](const std::string& n) { names.insert(n); });
                each(bare, [&](const std::string& n) { names.insert(n); });
            } else {
                std::set<std::string> companions;
                each(anyChecked, [&](const std::string& n) { companions.insert(n); });
                each(withArguments, [&](const std::string& n) {
                    if (!companions.count(n))
                        names.insert(n);
                });
            }
        }
        for (const std::string& n : names)
            out.push_back(module + " " + n);
    }
    return out;
}

} // namespace e2e::userActions
