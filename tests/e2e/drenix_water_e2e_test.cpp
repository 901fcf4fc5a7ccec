// The water-supply calculation of Drenix.vrx end to end: the installed
// companion against the stand-in CAD, the command TzbPlumbingCalc reached
// from a menu pick through the signed command registry. The user selects the
// sample house (data/drawings/make_water_networks.py); every pipe comes back
// as a polyline of its own segment with its nominal size, the material and
// its unit in TZB_DATA, and what is no pipe comes back as it was.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <map>

namespace {

namespace fs = std::filesystem;

// Every pipe as "type kind x1,y1-x2,y2 = Dimenze|Materiál|_MJ" (its TZB_DATA values), every
// other entity as its type, layer, points and extrusion.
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

class WaterSession : public e2e::DrenixCadSession {
  public:
    // The sample house; without its items when `pipesOnly`.
    void install(const std::string& user, bool pipesOnly = false) {
        ASSERT_NO_FATAL_FAILURE(DrenixCadSession::install(user, {":V\xFDpo\xE8"
                                                                 "et vodovodu:VXVODA::TzbPlumbingCalc:"}));
        const fs::path made = root_.path() / "made";
        e2e::runPython(
            {(vxtest::sourceDir() / "data" / "drawings" / "make_water_networks.py").string(), made.string()});
        fs::copy_file(made / "water_house.dxf", drawing_);
        if (pipesOnly)
            e2e::runPython({"-c",
                            "import ezdxf, sys\n"
                            "doc = ezdxf.readfile(sys.argv[1])\n"
                            "for e in list(doc.modelspace().query('INSERT')):\n"
                            "    doc.modelspace().delete_entity(e)\n"
                            "doc.saveas(sys.argv[1])\n",
                            drawing_.string()});
        before_ = describe(drawing_);
    }
    std::string before_;
};

TEST(DrenixWaterE2e, HouseGetsItsPipeSizesAndTheRestStays) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const std::vector<std::string> drawn = lines(s.before_, "PIPE ");
    // Seven LINEs and four polylines of 16 segments in all.
    ASSERT_EQ(drawn.size(), 11u) << s.before_;
    s.run();
    const std::string after = describe(s.drawing_);
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(s.received("_dxfout"));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());

    // Every pipe a one-segment polyline with its size and the drawing's material.
    const std::vector<std::string> pipes = lines(after, "PIPE ");
    EXPECT_EQ(pipes.size(), 17u) << after;
    std::map<std::string, std::string> sizes; // "kind from-to" -> size
    for (const std::string& p : pipes) {
        SCOPED_TRACE(p);
        EXPECT_EQ(p.rfind("LWPOLYLINE ", 0), 0u);
        const size_t values = p.find(" = ");
        ASSERT_NE(values, std::string::npos);
        const std::string v = p.substr(values + 3);
        EXPECT_NE(v.find("|Plastov\xC3\xA9 potrub\xC3\xAD|Plastov\xC3\xA9 potrub\xC3\xAD"),
                  std::string::npos);
        const std::string size = v.substr(0, v.find('|'));
        EXPECT_FALSE(size.empty());
        EXPECT_NE(size, "<none>");
        sizes[p.substr(11, values - 11)] = size;
    }
    // The supply's first section feeds the three cold taps (d 17.2: 20); each
    // floor's cold pipe one tap (d 13.0: 16); the hot pipe from the heater the
    // three mixers (d 12.1: 16).
    EXPECT_EQ(sizes["S 0.0,0.0-1000.0,0.0"], "20");
    EXPECT_EQ(sizes["S 1000.0,0.0-3000.0,0.0"], "16");
    EXPECT_EQ(sizes["S 1000.0,20000.0-3000.0,20000.0"], "16");
    EXPECT_EQ(sizes["T 500.0,-1000.0-1300.0,-1000.0"], "16");
    // Nothing else changed: the wall line and the wall outline drawn along -Z,
    // and the items in their places.
    EXPECT_EQ(lines(after, "OTHER "), lines(s.before_, "OTHER ")) << after;
    EXPECT_NE(s.before_.find("(0.0, 0.0, -1.0)"), std::string::npos) << s.before_;
    // The settings were saved to the profile.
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

} // namespace
