// The water-supply calculation of Drenix.vrx end to end: the installed
// companion against the stand-in CAD, the command TzbPlumbingCalc reached
// from a menu pick through the signed command registry. The user selects the
// sample house (data/drawings/make_water_networks.py); every pipe comes back
// as a polyline of its own segment with its nominal size, the material and
// its unit in TZB_DATA, and what is no pipe comes back as it was. With a tap
// whose flow is missing, the user fixes it from the sheet's audit page.

#include "platform/dialog/dialog.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>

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
    // The tap of a floor with its flow "Qa" set to a text.
    void setTapFlow(const char* floor, const char* flow) {
        e2e::runPython({"-c",
                        "import ezdxf, sys\n"
                        "doc = ezdxf.readfile(sys.argv[1])\n"
                        "for e in doc.modelspace().query('INSERT'):\n"
                        "    data = [v for c, v in e.get_xdata('TZB_DATA')]\n"
                        "    pairs = dict(zip(data[1::2], data[2::2]))\n"
                        "    if data[0] == 'ZVY0000-0001' and pairs.get('PD') == sys.argv[2]:\n"
                        "        i = data.index('Qa')\n"
                        "        data[i + 1] = sys.argv[3]\n"
                        "        e.set_xdata('TZB_DATA', [(1000, v) for v in data])\n"
                        "doc.saveas(sys.argv[1])\n",
                        drawing_.string(), floor, flow});
        before_ = describe(drawing_);
    }
    // The flow of every tap, "floor=Qa".
    std::vector<std::string> tapFlows() const {
        return lines(e2e::runPython({"-c",
                                     "import ezdxf, sys\n"
                                     "doc = ezdxf.readfile(sys.argv[1])\n"
                                     "for e in doc.modelspace().query('INSERT'):\n"
                                     "    data = [v for c, v in e.get_xdata('TZB_DATA')]\n"
                                     "    pairs = dict(zip(data[1::2], data[2::2]))\n"
                                     "    if data[0] == 'ZVY0000-0001':\n"
                                     "        print('TAP', pairs.get('PD') + '=' + pairs.get('Qa'))\n",
                                     drawing_.string()}),
                     "TAP ");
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

// The 2.NP tap has no flow: the sheet opens with its audit page; the user
// right-clicks the problem, picks the menu's entry, types the flow into the
// fix dialog; the audit page leaves, the route page is dimensioned again and
// OK writes the house as if it had had its flow from the start.
TEST(DrenixWaterE2e, ProblemFixedFromTheAuditPage) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    s.setTapFlow("2.NP", "0");
    ASSERT_EQ(s.tapFlows(), (std::vector<std::string>{"1.NP=0.2", "2.NP=0", "3.NP=0.2"}));
    // (61, 28): the first element's first problem in the page's tree, where the AuditSheet unit tests find
    // it.
    const fs::path script = e2e::writeFile(s.root_.path() / "dialogs.txt", "dialog 110\n"
                                                                           "choose 1145 1\n"
                                                                           "menu 357\n"
                                                                           "rclick 1150 61 28\n"
                                                                           "choose 1145 0\n"
                                                                           "ok\n"
                                                                           "dialog 131\n"
                                                                           "set 1181 \"0.2\"\n"
                                                                           "ok\n");
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    // No question on OK: no problem was left.
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    size_t fixDialogs = 0, scriptErrors = 0;
    for (const auto& r : plat::readDialogRecords()) {
        fixDialogs += r.templateId == 131 && r.event == "show";
        scriptErrors += r.event == "error";
    }
    EXPECT_EQ(fixDialogs, 1u);
    EXPECT_EQ(scriptErrors, 0u);
    EXPECT_EQ(s.tapFlows(), (std::vector<std::string>{"1.NP=0.2", "2.NP=0.2", "3.NP=0.2"}));
    // Every pipe sized as in the healthy house.
    const std::string after = describe(s.drawing_);
    std::map<std::string, std::string> sizes;
    for (const std::string& p : lines(after, "PIPE ")) {
        const size_t values = p.find(" = ");
        ASSERT_NE(values, std::string::npos) << p;
        const std::string size = p.substr(values + 3, p.find('|', values) - values - 3);
        EXPECT_FALSE(size.empty()) << p;
        EXPECT_NE(size, "<none>") << p;
        sizes[p.substr(11, values - 11)] = size;
    }
    EXPECT_EQ(sizes.size(), 17u) << after;
    EXPECT_EQ(sizes["S 0.0,0.0-1000.0,0.0"], "20");
    EXPECT_EQ(sizes["S 1000.0,10000.0-3000.0,10000.0"], "16");
    EXPECT_EQ(sizes["T 500.0,-1000.0-1300.0,-1000.0"], "16");
    EXPECT_EQ(lines(after, "OTHER "), lines(s.before_, "OTHER "));
}

// Cancel in the sheet writes nothing: the drawing as it was, entity for
// entity, the outline drawn along -Z included.
TEST(DrenixWaterE2e, CancelGivesTheObjectsBack) {
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const fs::path script = e2e::writeFile(s.root_.path() / "dialogs.txt", "dialog 110\n"
                                                                           "cancel\n");
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    size_t sheets = 0, scriptErrors = 0;
    for (const auto& r : plat::readDialogRecords()) {
        sheets += r.templateId == 110 && r.event == "show";
        scriptErrors += r.event == "error";
    }
    EXPECT_EQ(sheets, 1u);
    EXPECT_EQ(scriptErrors, 0u);
    EXPECT_EQ(describe(s.drawing_), s.before_);
    EXPECT_NE(s.before_.find("(0.0, 0.0, -1.0)"), std::string::npos) << s.before_;
}

// The route page's settings changed by the user, each change recalculating;
// OK writes every pipe's size for those settings, as the test works it out
// from the taps (Qa 0.2) and mixers (Qa 0.1), all with Fi 0.5, that each
// pipe's section supplies.
struct RouteSettings {
    const char* name;
    int method;             // 1 to 3
    const char* methodText; // its entry in the summation combo (UTF-8)
    int material;           // index in the material combo
    const char* velocity;
};

// The sizes of TZB_LIN.DAT (data/tzb/make_profile_files.py), in the material combo's order.
const std::vector<std::vector<double>> kSizes = {
    {15, 20, 25, 32, 40, 50, 65, 80, 100},
    {15, 18, 22, 28, 35, 42, 54, 76.1, 88.9},
    {12, 15, 18, 22, 28, 35, 42, 54, 64, 76.1},
    {16, 20, 25, 32, 40, 50, 63, 75, 90, 110},
};
const char* const kMaterials[] = {"Ocelov\xC3\xA9 pozinkov\xC3\xA9 potrub\xC3\xAD",
                                  "Potrub\xC3\xAD z nerezav\xC4\x9Bj\xC3\xAD"
                                  "c\xC3\xAD oceli",
                                  "M\xC4\x9B"
                                  "d\xC4\x9Bn\xC3\xA9 potrub\xC3\xAD",
                                  "Plastov\xC3\xA9 potrub\xC3\xAD"};

std::string expectedSize(const RouteSettings& c, int taps, int mixers) {
    double q = 0;
    for (auto [qa, n] : {std::pair{0.2, taps}, std::pair{0.1, mixers}}) {
        if (n == 0)
            continue;
        q += c.method == 1 ? qa * qa * n : c.method == 2 ? qa * std::sqrt(double(n)) : qa * 0.5 * n;
    }
    if (c.method == 1)
        q = std::sqrt(q);
    const double d = 35.7 * std::sqrt(q / std::atof(c.velocity));
    for (double size : kSizes[c.material])
        if (size >= d) {
            char text[16];
            std::snprintf(text, sizeof text, "%g", size);
            return text;
        }
    return "beyond the sizes";
}

// The case's name, not its bytes, in the test's listing.
void PrintTo(const RouteSettings& c, std::ostream* os) {
    *os << c.name;
}

class DrenixWaterRoute : public ::testing::TestWithParam<RouteSettings> {};

TEST_P(DrenixWaterRoute, PipesSizedForTheChosenSettings) {
    const RouteSettings& c = GetParam();
    WaterSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(kPickWater));
    const std::string script = std::string("dialog 110\n") + "drop 1151\n" + "choose 1151 \"" + c.methodText +
                               "\"\n" + "drop 1156\n" + "choose 1156 " + std::to_string(c.material) + "\n" +
                               "set 1165 \"" + c.velocity + "\"\n" + "click 1170\n" + "ok\n";
    const fs::path file = e2e::writeFile(s.root_.path() / "dialogs.txt", script);
    setenv("VORNEX_DIALOG_SCRIPT", file.c_str(), 1);
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    for (const auto& r : plat::readDialogRecords())
        EXPECT_NE(r.event, "error") << r.detail;
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());

    // Pipe -> (taps, mixers) its section supplies. The supply's first pipe feeds the three taps;
    // the floors' cold pipes hang in the sections of their risers, the 2.NP riser's feeding 2.NP
    // and 3.NP; the heater's pipe and the circulation supply none (the smallest size).
    const std::map<std::string, std::pair<int, int>> supplied = {
        {"S 0.0,0.0-1000.0,0.0", {3, 0}},
        {"S 0.0,0.0-0.0,-1000.0", {0, 0}},
        {"S 1000.0,0.0-3000.0,0.0", {1, 0}},
        {"S 1000.0,10000.0-3000.0,10000.0", {2, 0}},
        {"S 1000.0,20000.0-3000.0,20000.0", {1, 0}},
        {"T 500.0,-1000.0-1300.0,-1000.0", {0, 3}},
        {"T 1300.0,-1000.0-1300.0,300.0", {0, 3}},
        {"T 1300.0,300.0-3000.0,300.0", {0, 1}},
        {"T 1300.0,10300.0-3000.0,10300.0", {0, 2}},
        {"T 1300.0,20300.0-2200.0,20300.0", {0, 1}},
        {"T 2200.0,20300.0-2500.0,20300.0", {0, 1}},
        {"T 2500.0,20300.0-2500.0,20800.0", {0, 1}},
        {"C 1600.0,600.0-1600.0,-1500.0", {0, 0}},
        {"C 1600.0,-1500.0-250.0,-1500.0", {0, 0}},
        {"C 250.0,-1500.0-250.0,-1000.0", {0, 0}},
        {"C 2200.0,20300.0-2200.0,20600.0", {0, 0}},
        {"C 2200.0,20600.0-1600.0,20600.0", {0, 0}},
    };
    std::map<std::string, std::string> expected, got;
    for (const auto& [pipe, feeds] : supplied) {
        const std::string size = expectedSize(c, feeds.first, feeds.second);
        expected[pipe] = size + "|" + kMaterials[c.material] + "|" + kMaterials[c.material];
    }
    const std::string after = describe(s.drawing_);
    for (const std::string& p : lines(after, "PIPE ")) {
        const size_t values = p.find(" = ");
        ASSERT_NE(values, std::string::npos) << p;
        EXPECT_EQ(p.rfind("LWPOLYLINE ", 0), 0u) << p;
        got[p.substr(11, values - 11)] = p.substr(values + 3);
    }
    EXPECT_EQ(got, expected) << after;
    // Nothing else changed, the outline drawn along -Z included.
    EXPECT_EQ(lines(after, "OTHER "), lines(s.before_, "OTHER ")) << after;
    EXPECT_NE(s.before_.find("(0.0, 0.0, -1.0)"), std::string::npos) << s.before_;
}

INSTANTIATE_TEST_SUITE_P(
    DrenixWaterE2e, DrenixWaterRoute,
    ::testing::Values(RouteSettings{"CopperMethod2", 2, "V\xC3\xBDpo\xC4\x8Dtov\xC3\xBD pr\xC5\xAFtok", 2,
                                    "1.0"},
                      RouteSettings{"SteelMethod3", 3, "Pr\xC5\xAFtok s rezervou", 0, "0.8"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
