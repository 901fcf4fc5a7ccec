// The texts of the riser section kept apart, end to end: the section drawn
// by the command Drenix from a sample plan (data/drawings/make_riser_plans.py)
// is read by ezdxf; every TEXT of the section gets its box from ezdxf's own
// text measurement, and no two boxes overlap, nor does a box cross a line,
// polyline, circle or arc drawn in the section (blocks' contents included).

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <sstream>

namespace {
namespace section_texts {

namespace fs = std::filesystem;

// Writes into the folder `argv[1]` the plans of the script in `argv[2]`,
// and a 20-floor stack (each floor the script's bathroom).
constexpr const char* kMakePlan = R"(
import os, sys
folder = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import make_riser_plans as m
sys.argv = [sys.argv[0], folder]
m.main()
p = m.Plan()
for i in range(20):
    p.bathroom(0.0, i * m.FLOOR_STEP, f'{i + 1}.NP')
with open(os.path.join(folder, 'riser_20_floors.dxf'), 'w', encoding='cp1250', newline='\r\n') as f:
    f.write(p.text())
)";

class TextsSession : public e2e::DrenixCadSession {
  public:
    void install(const char* plan) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(e2e::riserSectionUser(), {e2e::kRiserSectionEntry}));
        const fs::path made = root_.path() / "made";
        const fs::path scripts = vxtest::sourceDir() / "data" / "drawings";
        e2e::runPython({"-c", kMakePlan, made.string(), scripts.string()});
        fs::copy_file(made / plan, drawing_);
    }
};

class DrenixSectionTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(DrenixSectionTexts, NoTextOverlapsAnotherOrADrawnLine) {
    TextsSession s;
    ASSERT_NO_FATAL_FAILURE(s.install(GetParam()));
    s.run();
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    // The facts of the section's texts, one a line, as the script prints them for
    // `apart` (its text names them): how many texts, the pairs of texts whose
    // boxes overlap, the boxes a drawn line crosses.
    const std::string out = e2e::runPython({(vxtest::sourceDir() / "tools" / "ezdxf_text_boxes.py").string(),
                                            "apart", s.drawing_.string(), "40000"});
    const std::vector<std::string> count = e2e::printedFacts(out, "texts");
    ASSERT_EQ(count.size(), 1u) << out;
    // The section was drawn with its descriptions, titles and labels.
    EXPECT_GT(std::atoi(count[0].c_str()), 5) << out;
    EXPECT_EQ(e2e::printedFacts(out, "overlap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "crosses"), std::vector<std::string>{}) << out;
}

INSTANTIATE_TEST_SUITE_P(Plans, DrenixSectionTexts,
                         ::testing::Values("riser_stack.dxf", "riser_offset.dxf", "riser_two_stacks.dxf",
                                           "riser_20_floors.dxf", "riser_three_flats.dxf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(6, name.size() - 10);
                         });

} // namespace section_texts
} // namespace
