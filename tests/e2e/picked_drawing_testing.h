#pragma once
// The drawing the round-trip tests pick from: a LINE and a TEXT, and a
// two-row MTEXT as its last entity, in a drawing whose dimension style is
// VORNEX$2 (with the argument "block" also a block reference with two
// attributes before the MTEXT); and what an independent reader (ezdxf) sees
// in a drawing.

#include "tests/e2e/cad_session_testing.h"

#include <string>
#include <vector>

namespace e2e {

inline constexpr const char* kMakePickedDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
doc.dimstyles.new('VORNEX$2')
doc.header['$DIMSTYLE'] = 'VORNEX$2'
msp = doc.modelspace()
msp.add_line((0, 0), (100, 0), dxfattribs={'layer': 'Steny'})
msp.add_text('Popis', dxfattribs={'layer': 'Texty', 'height': 2.5}).set_placement((10, 20))
if sys.argv[2:] == ['block']:
    b = doc.blocks.new('ZNACKA')
    b.add_circle((0, 0), 1)
    b.add_attdef('CISLO', (1.5, 0), dxfattribs={'height': 2.5})
    b.add_attdef('NAZEV', (1.5, -3), dxfattribs={'height': 2.5})
    i = msp.add_blockref('ZNACKA', (30, 30), dxfattribs={'layer': 'Znacky'})
    i.add_attrib('CISLO', 'A-42', (31.5, 30), dxfattribs={'layer': 'Znacky', 'height': 2.5})
    i.add_attrib('NAZEV', 'Sachta', (31.5, 27), dxfattribs={'layer': 'Znacky', 'height': 2.5})
m = msp.add_mtext('Prvni\\Pdruhy', dxfattribs={'layer': 'POPISY', 'char_height': 2.5})
m.dxf.insert = (50, 50)
doc.saveas(sys.argv[1])
)";

// The picked drawing's entities, as kDescribeDrawing prints them; with the block.
inline constexpr const char* kPickedEntities = "LINE@Steny MTEXT@POPISY TEXT@Texty";
inline constexpr const char* kPickedEntitiesWithBlock =
    "INSERT@Znacky[CISLO=A-42,NAZEV=Sachta] LINE@Steny MTEXT@POPISY TEXT@Texty";

// The drawing's entities as "TYPE@layer", a block reference's attributes as
// [TAG=value,...] behind it, sorted; then what ezdxf's audit found, if anything.
inline constexpr const char* kDescribeDrawing = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
def attributes(e):
    if e.dxftype() != 'INSERT':
        return ''
    return '[' + ','.join(f'{a.dxf.tag}={a.dxf.text}' for a in e.attribs) + ']'
out = sorted(f'{e.dxftype()}@{e.dxf.layer}{attributes(e)}' for e in doc.modelspace())
audit = doc.audit()
if audit.errors or audit.fixes:
    out.append(f'AUDIT:{len(audit.errors)}/{len(audit.fixes)}')
print(' '.join(out))
)";

// What python3 printed, without the line end.
inline std::string python(const std::vector<std::string>& args) {
    std::string out = runPython(args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace e2e
