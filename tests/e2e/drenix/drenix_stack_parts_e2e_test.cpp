// The riser section's stack as a drawing: every route part the section
// writes is an INSERT of the element library's block, placed by its
// connection points (TZB_INSPT, relative to the insertion point, turned and
// scaled as the INSERT is). Read by ezdxf: on every stack, from the foot up,
// each part's upper end meets the next part's lower end; on 20 floors the
// stack pieces' DN follows the flow each piece carries, computed here from
// the norm's formulas over the plan's fixtures.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The section's route parts by stack, one fact a line:
//   audit <errors>
//   stack <x> <kind>:<DN>:<floors> ...  a vertical axis with two pipe pieces or
//                                       more, its parts from the foot up; floors:
//                                       how many branch fittings lie at or above
//                                       the part's upper end
//   gap <x> <code> <code> <mm>          two consecutive parts of a stack whose
//                                       ends do not meet within 0.1 mm
//   rises <x> <code>                    a stack part whose upper end is not above
//                                       its lower end
constexpr const char* kStackRead = R"(
import ezdxf, sys, math
doc = ezdxf.readfile(sys.argv[1])
base_x = float(sys.argv[2])
print('audit', len(doc.audit().errors))
parts = []
for e in doc.modelspace().query('INSERT'):
    if e.dxf.insert.x < base_x - 20000 or not e.has_xdata('TZB_DATA'):
        continue
    code = e.get_xdata('TZB_DATA')[0][1]
    if not code.startswith('Z-HT-'):
        continue
    pairs = [t[1] for t in e.get_xdata('TZB_DATA')]
    values = dict(zip(pairs[1::2], pairs[2::2]))
    rel = [t[1] for t in e.get_xdata('TZB_INSPT') if t[0] == 1010][0::2]
    a = math.radians(e.dxf.rotation)
    sx, sy = e.dxf.xscale, e.dxf.yscale
    o = e.dxf.insert
    world = [(o.x + math.cos(a) * sx * p[0] - math.sin(a) * sy * p[1],
              o.y + math.sin(a) * sx * p[0] + math.cos(a) * sy * p[1]) for p in rel]
    kind = code.split('-')[2]
    dn = values.get('DN') or code.split('-')[3]
    # The catalogue lists every route part's A point first and its B point second.
    parts.append(dict(code=code, kind=kind, dn=dn, a=world[0], b=world[1]))
vertical = [p for p in parts if abs(p['a'][0] - p['b'][0]) < 0.1]
axes = {}
for p in vertical:
    key = next((k for k in axes if abs(k - p['a'][0]) < 0.1), p['a'][0])
    axes.setdefault(key, []).append(p)
for x, items in sorted(axes.items()):
    if sum(1 for p in items if p['kind'] == 'TR') < 2:
        continue
    items.sort(key=lambda p: (min(p['a'][1], p['b'][1]), max(p['a'][1], p['b'][1])))
    branches = [p['a'][1] for p in items if p['kind'] in ('OD45', 'OD87', 'DO', 'DO67')]
    words = []
    for p in items:
        if not p['b'][1] > p['a'][1]:
            print('rises', round(x - base_x), p['code'])
        top = max(p['a'][1], p['b'][1])
        words.append(f"{p['kind']}:{p['dn']}:{sum(1 for y in branches if y >= top - 0.1)}")
    for p, q in zip(items, items[1:]):
        d = math.dist(p['b'], q['a'])
        if d > 0.1:
            print('gap', round(x - base_x), p['code'], q['code'], f'{d:.2f}')
    print('stack', round(x - base_x), ' '.join(words))
)";

// A plan of `floors` storeys, a bathroom on each (make_riser_plans.py's own).
constexpr const char* kTallPlan = R"(
import sys
sys.path.insert(0, sys.argv[1])
import make_riser_plans as m
p = m.Plan()
for i in range(int(sys.argv[3])):
    p.bathroom(0.0, i * m.FLOOR_STEP, f'{i + 1}.NP')
with open(sys.argv[2], 'w', encoding='cp1250', newline='\r\n') as f:
    f.write(p.text())
)";

class StackSession : public e2e::DrenixCadSession {
  public:
    // The section of a sample plan, or of a plan of `floors` bathrooms.
    void run(const char* plan, int floors = 0) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(e2e::riserSectionUser(), {e2e::kRiserSectionEntry}));
        const fs::path folder = vxtest::sourceDir() / "data" / "drawings";
        if (floors > 0) {
            e2e::runPython({"-c", kTallPlan, folder.string(), drawing_.string(), std::to_string(floors)});
        } else {
            const fs::path made = root_.path() / "made";
            e2e::runPython({(folder / "make_riser_plans.py").string(), made.string()});
            fs::copy_file(made / plan, drawing_);
        }
        DrenixCadSession::run();
        read_ = e2e::runPython({"-c", kStackRead, drawing_.string(), "40000"});
    }
    std::string read_;
};

// Consecutive parts of every stack touch and each rises from its lower end,
// on the three-floor plan, the plan whose stack is offset on 2.NP and the
// plan with two stacks joined under the lowest floor.
TEST(DrenixStackPartsE2e, ConsecutiveStackPartsTouch) {
    const struct {
        const char* plan;
        size_t stacks;
    } cases[] = {{"riser_stack.dxf", 1}, {"riser_offset.dxf", 1}, {"riser_two_stacks.dxf", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        StackSession s;
        ASSERT_NO_FATAL_FAILURE(s.run(c.plan));
        EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        EXPECT_EQ(e2e::printedFacts(s.read_, "audit"), std::vector<std::string>{"0"}) << s.read_;
        EXPECT_EQ(e2e::printedFacts(s.read_, "stack").size(), c.stacks) << s.read_;
        EXPECT_EQ(e2e::printedFacts(s.read_, "gap"), std::vector<std::string>{}) << s.read_;
        EXPECT_EQ(e2e::printedFacts(s.read_, "rises"), std::vector<std::string>{}) << s.read_;
    }
}

// The capacity (l/s) of a pipe of inner diameter d (m) filled to 0.7 at a
// slope of 2 % with roughness 0.4, the sheet's defaults.
double stackCapacity(double d) {
    const double h = 0.7, j = 0.02, k = 0.4, r = d / 4;
    const double area = std::sqrt(h - h * h) * (h - 0.5) * d * d + (M_PI - std::acos(2 * h - 1)) * d * d / 4;
    const double v =
        25 * std::sqrt(j) * std::pow(r, 2.0 / 3) / std::pow(0.025 * std::sqrt(r * j) + 0.001 * k, 1.0 / 6);
    return v * area * 1000;
}

// The DN a stack piece needs that carries the collectors of `floors`
// bathrooms (WC 2.0, washbasin 0.5, shower 0.6 l/s): the design flow with
// K 0.5, Qc 2 and Qp 1 l/s against the HT sizes' capacities, never below the
// WC's DN 110.
std::string neededDn(int floors) {
    const double flow = std::max(0.5 * std::sqrt(3.1 * floors), 2.0) + 2.0 + 1.0;
    const struct {
        const char* dn;
        double inner;
    } sizes[] = {{"110", 0.1046}, {"125", 0.1188}, {"160", 0.1522}};
    for (const auto& s : sizes)
        if (stackCapacity(s.inner) > flow)
            return s.dn;
    return "-";
}

// Twenty floors: the stack touches from the foot to the top, and every pipe
// piece below the top floor's branch has the DN its flow needs.
TEST(DrenixStackPartsE2e, TwentyFloorStackSizedByItsFlow) {
    StackSession s;
    ASSERT_NO_FATAL_FAILURE(s.run(nullptr, 20));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    EXPECT_EQ(e2e::printedFacts(s.read_, "audit"), std::vector<std::string>{"0"}) << s.read_;
    const std::vector<std::string> stacks = e2e::printedFacts(s.read_, "stack");
    ASSERT_EQ(stacks.size(), 1u) << s.read_;
    EXPECT_EQ(e2e::printedFacts(s.read_, "gap"), std::vector<std::string>{}) << s.read_;
    EXPECT_EQ(e2e::printedFacts(s.read_, "rises"), std::vector<std::string>{}) << s.read_;

    std::istringstream in(stacks.front());
    std::string x, word;
    in >> x;
    std::vector<std::string> got, want;
    int branches = 0, larger = 0;
    while (in >> word) {
        const size_t one = word.find(':'), two = word.rfind(':');
        const std::string kind = word.substr(0, one), dn = word.substr(one + 1, two - one - 1);
        const int floors = std::atoi(word.c_str() + two + 1);
        branches += kind == "OD87" || kind == "OD45";
        if (kind != "TR" || floors == 0)
            continue;
        got.push_back(dn);
        want.push_back(neededDn(floors));
        larger += dn == "125";
    }
    EXPECT_EQ(branches, 20) << s.read_;
    EXPECT_EQ(got, want) << s.read_;
    // The pieces over the first five floors' branches carry 19 to 15 bathrooms (6.84 to 6.41 l/s,
    // more than DN 110's 6.36 l/s); the one over the sixth, 14 (6.29 l/s).
    EXPECT_EQ(larger, 5) << s.read_;
}

} // namespace
