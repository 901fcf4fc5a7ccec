#pragma once
// The drawing the round-trip tests pick from: a LINE and a TEXT, and a
// two-row MTEXT as its last entity, in a drawing whose dimension style is
// VORNEX$2; and what an independent reader (ezdxf) sees in a drawing.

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
m = msp.add_mtext('Prvni\\Pdruhy', dxfattribs={'layer': 'POPISY', 'char_height': 2.5})
m.dxf.insert = (50, 50)
doc.saveas(sys.argv[1])
)";

// The picked drawing's entities, as kDescribeDrawing prints them.
inline constexpr const char* kPickedEntities = "LINE@Steny MTEXT@POPISY TEXT@Texty";

// The drawing's entities as "TYPE@layer", sorted.
inline constexpr const char* kDescribeDrawing = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
print(' '.join(sorted(f'{e.dxftype()}@{e.dxf.layer}' for e in doc.modelspace())))
)";

// What python3 printed, without the line end.
inline std::string python(const std::vector<std::string>& args) {
    std::string out = runPython(args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace e2e
