// The drainage module Drenix.vrx end to end: the installed companion against
// the stand-in CAD, the module reached from a menu pick through the signed
// command registry. The user selects a drawing's building-services elements
// (stand marks and fixtures, INSERTs with TZB_DATA and TZB_INSPT) and a
// line; they travel to the module through the companion's exchanges and come
// back regenerated from the catalogue with their data unchanged, the line as
// it was.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;

// A drawing in millimetres: a stand mark, a WC and a wall line. Each element
// is an INSERT of a block of its own, with the data the catalogue's element
// carries (values in ASCII, so that nothing depends on the drawing's code page).
constexpr const char* kMakeDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
for app in ('TZB_DATA', 'TZB_INSPT'):
    doc.appids.new(app)
msp = doc.modelspace()
def element(name, at, angle, pairs, inspt):
    b = doc.blocks.new(name)
    b.add_circle((0, 0), 100)
    e = msp.add_blockref(name, at, dxfattribs={'rotation': angle, 'layer': 'ZTI'})
    e.set_xdata('TZB_DATA', [(1000, v) for v in pairs])
    e.set_xdata('TZB_INSPT', [(1070, 0)] + [(1010, p) for p in inspt])
element('STO1', (1000, 2000), 90, ['Z-STO-01', '_TYPE', '197', '_NAME', 'STO', 'OZ', 'S1', 'PD', '1.NP',
        'ZZ', 'X'], [(0, 0, 0), (0, -1, 0)])
element('WC1', (3000, 2500), 0, ['Z-WC-01', '_TYPE', '129', '_NAME', 'WC', 'PD', '1.NP', 'DU', '2.0',
        'DM', '110'], [(0, 0, 0), (0, -1, 0)])
msp.add_line((0, 0), (5000, 0), dxfattribs={'layer': 'STENY'})
doc.saveas(sys.argv[1])
)";

// Every INSERT as "TZB_DATA pairs sorted | TZB_INSPT values | point | rotation", and the other entities.
constexpr const char* kDescribe = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
out, blocks = [], []
for e in doc.modelspace():
    if e.dxftype() != 'INSERT':
        out.append(f'{e.dxftype()}@{e.dxf.layer}')
        continue
    data = [v for c, v in e.get_xdata('TZB_DATA')]
    pairs = sorted(f'{k}={v}' for k, v in zip(data[1::2], data[2::2]))
    inspt = [v for c, v in e.get_xdata('TZB_INSPT')]
    pts = ' '.join(f'({p[0]:.3f},{p[1]:.3f})' if not isinstance(p, int) else str(p) for p in inspt)
    out.append(f'{data[0]} {" ".join(pairs)} | {pts} | ({e.dxf.insert.x:.1f},{e.dxf.insert.y:.1f}) '
               f'{e.dxf.rotation % 360:.1f} @{e.dxf.layer}')
    blocks.append(e.dxf.name)
print('\n'.join(sorted(out)))
print('blocks', ' '.join(sorted(blocks)))
)";

std::string python(const std::vector<std::string>& args) {
    std::string out = e2e::runPython(args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class DrenixSession : public e2e::DrenixCadSession {
  public:
    // The session with a registry whose command VXDRENIX runs the export Drenix.
    void install(const std::string& user) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(user, {":\xD8\x65z kanalizac\xED:VXDRENIX::Drenix:"}, false));
        python({"-c", kMakeDrawing, drawing_.string()});
        before_ = python({"-c", kDescribe, drawing_.string()});
    }
    void run() {
        DrenixCadSession::run();
        after_ = python({"-c", kDescribe, drawing_.string()});
    }
    std::string before_, after_;
};

// Stamped as initialised in millimetres at 1:50; the registry command picked;
// the selection's pause answered with everything.
const char* const kSelectAll = "waitlink\n"
                               "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                               "pick VXDRENIX\n"
                               "waitprompt\n"
                               "string _ALL\n"
                               "string \n"
                               "waitfor _.undo _end\n"
                               "close\n";

TEST(DrenixE2e, ElementsTravelThroughTheExchangesAndComeBackUnchanged) {
    DrenixSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kSelectAll));
    ASSERT_NE(s.before_.find("Z-STO-01"), std::string::npos) << s.before_;
    s.run();
    // The same elements with the same data, in blocks the module made anew.
    auto elements = [](const std::string& d) { return d.substr(0, d.find("blocks ")); };
    EXPECT_EQ(elements(s.after_), elements(s.before_)) << s.after_;
    EXPECT_NE(s.before_.find("blocks STO1 WC1"), std::string::npos) << s.before_;
    EXPECT_EQ(s.after_.find("STO1"), std::string::npos) << s.after_;
    EXPECT_EQ(s.after_.find("WC1"), std::string::npos) << s.after_;
    EXPECT_TRUE(s.received("_dxfout"));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// The user cancels the selection: nothing is taken and the drawing stays.
TEST(DrenixE2e, CancelledSelectionLeavesTheDrawing) {
    DrenixSession s;
    ASSERT_NO_FATAL_FAILURE(s.install("waitlink\n"
                                      "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                                      "pick VXDRENIX\n"
                                      "waitprompt\n"
                                      "cancel\n"
                                      "waitfor _.undo _end\n"
                                      "close\n"));
    s.run();
    std::string all;
    for (auto& [k, t] : vxcad::readJournal(s.in_.journal))
        all += k + ": " + t + "\n";
    EXPECT_TRUE(s.received("_select")) << all; // the module asked for the selection
    EXPECT_FALSE(s.received("_dxfout"));
    EXPECT_EQ(s.after_, s.before_);
}

} // namespace
