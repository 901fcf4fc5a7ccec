// The riser section of Drenix.vrx end to end: the installed companion
// against the stand-in CAD, the command Drenix reached from a menu pick
// through the signed command registry. The user selects a sample plan
// (data/drawings/make_riser_plans.py), gives the base point and accepts
// the property sheet; the drawing the CAD saves is read by ezdxf: floors at
// their levels, per stack the parts from the foot up, the flow and
// capacity under the stack, the stand labels in the section and in the
// plan, the plan's pipes with their DN. Cancel in the sheet, a refused base
// point and the plan with a loop give the picked objects back unchanged.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What ezdxf reads of the drawing, one fact a line:
//   audit <errors>
//   floor <level>                 a floor line's level over the base point (section, x > 20 m)
//   stack <x> <code>:<DN> ...     the section's parts on one vertical axis, from the foot up
//   flow <text> / capacity <text> the labels under the stack
//   section-label <text>          a stand label of the section (its attribute or text)
//   plan-label <x>,<y> <label>    an entity with the DRENIX data
//   pipe <type> <x1,y1-...> <DN>  a plan pipe with its TZB_DATA DN ("-" without)
//   fixture <floor> <DU>          a plan fixture's discharge units
//   entity <description>          every entity of the plan as it stands (for the before/after compare)
constexpr const char* kRead = R"(
import ezdxf, sys, math
doc = ezdxf.readfile(sys.argv[1])
base_x, base_y = float(sys.argv[2]), float(sys.argv[3])
auditor = doc.audit()
print('audit', len(auditor.errors))
msp = doc.modelspace()
TYPES = {'TR': 387, 'KO45': 899, 'KO87': 899, 'OD45': 1411, 'OD87': 1411, 'DO': 3459, 'DO67': 3459,
         'RE': 4483, 'CT': 65825, 'ST': 16771, 'SV': 2162689}
def data(e):
    if not e.has_xdata('TZB_DATA'):
        return None, {}
    v = [t[1] for t in e.get_xdata('TZB_DATA')]
    return v[0], dict(zip(v[1::2], v[2::2]))
def r(x):
    return f'{x:.1f}'
plan, parts, floors = [], {}, set()
for e in msp:
    t = e.dxftype()
    code, pairs = data(e)
    in_section = False
    if t in ('LINE',):
        in_section = min(e.dxf.start.x, e.dxf.end.x) > base_x - 20000
    elif t == 'LWPOLYLINE':
        in_section = min(p[0] for p in e.get_points('xy')) > base_x - 20000
    elif e.dxf.hasattr('insert'):
        in_section = e.dxf.insert.x > base_x - 20000
    if e.has_xdata('DRENIX'):
        label = [v for c, v in e.get_xdata('DRENIX') if c == 1000]
        print('plan-label', f'{r(e.dxf.insert.x)},{r(e.dxf.insert.y)}', label[0] if label else '')
    if not in_section:
        if t == 'INSERT':
            desc = f'INSERT {e.dxf.name} {r(e.dxf.insert.x)},{r(e.dxf.insert.y)} {code} ' + \
                   ' '.join(f'{k}={v}' for k, v in sorted(pairs.items()))
            if code and pairs.get('_TYPE') == '129':
                print('fixture', pairs.get('PD'), pairs.get('DU'))
        elif t in ('LINE', 'LWPOLYLINE'):
            pts = [e.dxf.start, e.dxf.end] if t == 'LINE' else list(e.get_points('xy'))
            where = '-'.join(f'{r(p[0])},{r(p[1])}' for p in pts)
            desc = f'{t} {e.dxf.layer} {where}'
            if code:
                print('pipe', t, where, pairs.get('DN', '-'))
        else:
            desc = f'{t} {e.dxf.layer}'
        print('entity', desc)
        continue
    if t == 'LINE' and e.dxf.layer == 'VXREZPODLAZI':
        floors.add(round(e.dxf.start.y - base_y, 1))
    if t == 'TEXT':
        text = e.dxf.text
        if text.startswith('Q = '):
            print('flow', text)
        elif text.startswith('Qmax = '):
            print('capacity', text)
        elif text.startswith('S'):
            print('section-label', text)
    if t == 'INSERT':
        for a in e.attribs:
            if a.dxf.tag == 'OZN':
                print('section-label', a.dxf.text)
        if code and code.startswith('Z-HT-'):
            kind = code.split('-')[2]
            dn = pairs.get('DN') or code.split('-')[3]
            parts.setdefault(round(e.dxf.insert.x), []).append((e.dxf.insert.y, TYPES.get(kind, kind), dn))
for level in sorted(floors):
    print('floor', level)
# Parts on one vertical axis (within 1 mm), the axes with a stack's pipe pieces only.
axes = {}
for x in sorted(parts):
    key = next((k for k in axes if abs(k - x) <= 1), x)
    axes.setdefault(key, []).extend(parts[x])
for x, items in sorted(axes.items()):
    if sum(1 for i in items if i[1] == 387) < 3:
        continue
    items.sort()
    print('stack', x - round(base_x), ' '.join(f'{c}:{d}' for y, c, d in items))
)";

std::vector<std::string> facts(const std::string& text, const std::string& kind) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + " ", 0) == 0)
            out.push_back(line.substr(kind.size() + 1));
    return out;
}

class SectionSession : public e2e::DrenixCadSession {
  public:
    void install(const std::string& user, const char* plan, const std::string& sheet = "") {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(user, {":\xD8\x65z kanalizac\xED:VXDRENIX::Drenix:"}));
        const fs::path made = root_.path() / "made";
        e2e::runPython(
            {(vxtest::sourceDir() / "data" / "drawings" / "make_riser_plans.py").string(), made.string()});
        fs::copy_file(made / plan, drawing_);
        if (!sheet.empty())
            setenv("VORNEX_DIALOG_SCRIPT", e2e::writeFile(root_.path() / "dialogs.txt", sheet).c_str(), 1);
        before_ = read();
    }
    ~SectionSession() { unsetenv("VORNEX_DIALOG_SCRIPT"); }
    std::string read() const { return e2e::runPython({"-c", kRead, drawing_.string(), "40000", "0"}); }
    std::string story() const {
        std::string all;
        for (auto& [k, t] : vxcad::readJournal(in_.journal))
            all += k + ": " + t + "\n";
        return all;
    }
    std::string before_;
};

// Stamped as initialised in millimetres at 1:50; the registry command picked;
// everything selected; the base point 40 m right of the plan; the sheet's defaults.
std::string user(const std::string& basePoint) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
           "pick VXDRENIX\n"
           "waitprompt\n"
           "string _ALL\n"
           "string \n"
           "waitprompt\n" +
           basePoint +
           "waitfor _.undo _end\n"
           "close\n";
}

// The design flow of the plan's fixtures as the formulas give it with the
// sheet's defaults: K 0.5 (housing), Qc 2 and Qp 1 l/s.
std::string designFlow(const std::vector<std::string>& fixtures) {
    double sum = 0, largest = 0;
    for (const std::string& f : fixtures) {
        const double du = std::atof(f.substr(f.find(' ') + 1).c_str());
        sum += du, largest = std::max(largest, du);
    }
    const double qww = std::max(0.5 * std::sqrt(sum), largest);
    char text[64];
    std::snprintf(text, sizeof text, "Q = %.3f l/s", qww + 2.0 + 1.0);
    return text;
}

TEST(DrenixSectionE2e, ThreeFloorPlanDrawnBesideThePlan) {
    SectionSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(user("point 40000,0\n"), "riser_stack.dxf"));
    s.run();
    const std::string after = s.read();
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{}) << s.story();
    std::vector<std::string> boxes;
    for (const auto& b : plat::readMessageBoxRecords())
        boxes.push_back(b.text);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(facts(after, "audit"), std::vector<std::string>{"0"}) << after;

    // Floors 3.6 m apart (the sheet's default height), the top of the last one above.
    const std::vector<std::string> floors = facts(after, "floor");
    for (const char* level : {"0.0", "3600.0", "7200.0"})
        EXPECT_NE(std::find(floors.begin(), floors.end(), level), floors.end()) << level << "\n" << after;

    // One stack, from its foot up: its sizes never grow upwards, pipe pieces and
    // branches in DN 110 where the WCs join.
    const std::vector<std::string> stacks = facts(after, "stack");
    ASSERT_EQ(stacks.size(), 1u) << after;
    std::istringstream parts(stacks[0].substr(stacks[0].find(' ') + 1));
    std::vector<std::pair<int, int>> sequence;
    for (std::string p; parts >> p;)
        sequence.push_back({std::atoi(p.c_str()), std::atoi(p.substr(p.find(':') + 1).c_str())});
    ASSERT_GE(sequence.size(), 6u) << stacks[0];
    for (size_t i = 1; i < sequence.size(); ++i)
        EXPECT_LE(sequence[i].second, sequence[i - 1].second) << stacks[0];
    EXPECT_EQ(std::count_if(sequence.begin(), sequence.end(), [](auto p) { return p.first == 1411; }), 3)
        << "a branch a floor: " << stacks[0];
    EXPECT_EQ(sequence.front().second, 110) << stacks[0];

    // Flow and capacity under the stack.
    const std::vector<std::string> fixtures = facts(s.before_, "fixture");
    ASSERT_EQ(fixtures.size(), 9u) << s.before_;
    EXPECT_EQ(facts(after, "flow"), std::vector<std::string>{designFlow(fixtures)}) << after;
    const std::vector<std::string> capacity = facts(after, "capacity");
    ASSERT_EQ(capacity.size(), 1u) << after;
    EXPECT_GT(std::atof(capacity[0].c_str() + 7), std::atof(designFlow(fixtures).c_str() + 4));

    // Stand labels: in the section, and one by each of the plan's three stand marks.
    const std::vector<std::string> sectionLabels = facts(after, "section-label");
    EXPECT_FALSE(sectionLabels.empty()) << after;
    for (const std::string& l : sectionLabels)
        EXPECT_EQ(l, "S1");
    const std::vector<std::string> planLabels = facts(after, "plan-label");
    EXPECT_EQ(planLabels.size(), 3u) << after;
    for (const std::string& l : planLabels)
        EXPECT_EQ(l.substr(l.find(' ') + 1), "S1");

    // The plan's nine pipes carry a DN; before, none did.
    for (const std::string& p : facts(s.before_, "pipe"))
        EXPECT_EQ(p.substr(p.rfind(' ') + 1), "-") << p;
    const std::vector<std::string> pipes = facts(after, "pipe");
    EXPECT_EQ(pipes.size(), 9u) << after;
    for (const std::string& p : pipes) {
        const std::string dn = p.substr(p.rfind(' ') + 1);
        EXPECT_TRUE(dn == "40" || dn == "50" || dn == "75" || dn == "110") << p;
    }
    // The plan's elements as they were.
    auto inserts = [](const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& e : facts(text, "entity"))
            if (e.rfind("INSERT", 0) == 0)
                out.push_back(e);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(inserts(after), inserts(s.before_));
}

struct GiveBack {
    const char* name;
    const char* plan;
    std::string basePoint; // the user's answer to the base point's prompt
    std::string sheet;     // the dialog script ("": defaults and OK)
    const char* message;   // a piece of the one message (UTF-8); null: none
};

class DrenixSectionGiveBack : public ::testing::TestWithParam<GiveBack> {};

TEST_P(DrenixSectionGiveBack, PickedObjectsComeBackUnchanged) {
    const GiveBack& c = GetParam();
    SectionSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(user(c.basePoint), c.plan, c.sheet));
    s.run();
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{}) << s.story();
    EXPECT_TRUE(s.received("_dxfout")) << "the objects were taken: " << s.story();
    const std::string after = s.read();
    EXPECT_EQ(facts(after, "entity"), facts(s.before_, "entity"));
    EXPECT_EQ(facts(after, "plan-label"), std::vector<std::string>{});
    EXPECT_EQ(facts(after, "stack"), std::vector<std::string>{});
    const auto boxes = plat::readMessageBoxRecords();
    if (!c.message) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrenixSectionGiveBack,
    ::testing::Values(GiveBack{"SheetCancelled", "riser_stack.dxf", "point 40000,0\n",
                               "dialog \"\xC5\x98"
                               "ez kanalizac\xC3\xAD\"\ncancel\n",
                               nullptr},
                      GiveBack{"BasePointRefused", "riser_stack.dxf", "cancel\n", "", nullptr},
                      GiveBack{"LoopPlan", "riser_loop.dxf", "point 40000,0\n", "", "smy\xC4\x8Dku"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
