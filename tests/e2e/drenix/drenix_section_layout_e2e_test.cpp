// Where the riser section draws things, end to end: the section drawn by
// the command Drenix from a sample plan (data/drawings/make_riser_plans.py)
// is read by ezdxf. The floors stand in the order the plan draws them; every
// fixture's title lies in its own storey and at most half as far from its
// own fixture as from any other, or is tied to it by a leader; every other
// description lies within three text heights of what it describes; every
// route part meets the parts next to it, on the stack's axis and off it; no
// fitting's outlet leads nowhere.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <algorithm>

namespace {
namespace section_layout {

namespace fs = std::filesystem;

class LayoutSession : public e2e::DrenixCadSession {
  public:
    void run(const char* plan) {
        ASSERT_NO_FATAL_FAILURE(
            DrenixCadSession::install(e2e::riserSectionUser(), {e2e::kRiserSectionEntry}));
        const fs::path made = root_.path() / "made";
        const fs::path script = vxtest::sourceDir() / "data" / "drawings" / "make_riser_plans.py";
        e2e::runPython({script.string(), made.string()});
        fs::copy_file(made / plan, drawing_);
        DrenixCadSession::run();
        // The facts the section shows, one a line, as the script prints them for
        // `layout` (its text names them): boxes of texts from ezdxf's text
        // measurement, a fixture's box and a part's body from its block's lines.
        read_ = e2e::runPython({(vxtest::sourceDir() / "tools" / "ezdxf_text_boxes.py").string(), "layout",
                                drawing_.string(), "40000"});
    }
    std::string read_;
};

class DrenixSectionLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(DrenixSectionLayout, FloorsTextsAndPartsWhereTheyBelong) {
    LayoutSession s;
    ASSERT_NO_FATAL_FAILURE(s.run(GetParam()));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    std::vector<std::string> boxes;
    for (const auto& b : plat::readMessageBoxRecords())
        boxes.push_back(b.text);
    // No message: every text found its place beside what it names.
    EXPECT_EQ(boxes, std::vector<std::string>{});
    const std::string& out = s.read_;

    // The floors bottom up as the plan draws them (an attic above the numbered floors).
    EXPECT_EQ(e2e::printedFacts(out, "floors"), e2e::printedFacts(out, "plan-floors")) << out;

    const std::vector<std::string> titles = e2e::printedFacts(out, "titles"),
                                   descriptions = e2e::printedFacts(out, "descriptions");
    ASSERT_EQ(titles.size(), 1u) << out;
    ASSERT_EQ(descriptions.size(), 1u) << out;
    // Three fixtures a bathroom, each titled; the parts described.
    EXPECT_GE(std::stoi(titles[0]), 9) << out;
    EXPECT_GT(std::stoi(descriptions[0]), 5) << out;
    EXPECT_EQ(e2e::printedFacts(out, "storey"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "nearer"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "far"), std::vector<std::string>{}) << out;

    EXPECT_EQ(e2e::printedFacts(out, "gap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "loose"), std::vector<std::string>{}) << out;
}

INSTANTIATE_TEST_SUITE_P(Plans, DrenixSectionLayout,
                         ::testing::Values("riser_stack.dxf", "riser_offset.dxf", "riser_two_stacks.dxf",
                                           "riser_20_floors.dxf", "riser_attic.dxf", "riser_two_flats.dxf",
                                           "riser_two_sets.dxf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(6, name.size() - 10);
                         });

} // namespace section_layout
} // namespace
