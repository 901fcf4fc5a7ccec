// Where the riser section draws things, end to end: the section drawn by
// the command Drenix from a sample plan (data/drawings/make_riser_plans.py)
// is read by ezdxf. The floors stand in the order the plan draws them, or,
// where the plan draws them side by side, in the order their names give
// (said in a message); every fixture's title lies in its own storey and at
// most half as far from its own fixture as from any other, or is tied to it
// by a leader, on its fixture's side of the stack, its leader through no
// part; every other description lies within three text heights of
// what it describes; every route part meets the next one along the route, on
// the stack's axis and off it; no fitting's outlet leads nowhere; a shifted
// collector's link ends at its fitting's outlet.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drenix_session_testing.h"

#include <algorithm>
#include <set>
#include <sstream>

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

// A plan, the section's floors bottom up when the plan does not draw them
// one above the other (null: as the plan draws them), and what the message
// then says (null: none, the names placing every floor); UTF-8, as the
// reader prints them and the message is recorded.
struct LayoutCase {
    const char* plan;
    const char8_t* floors;
    const char8_t* byName;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.plan;
}

class DrenixSectionLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DrenixSectionLayout, FloorsTextsAndPartsWhereTheyBelong) {
    const LayoutCase& c = GetParam();
    LayoutSession s;
    ASSERT_NO_FATAL_FAILURE(s.run(c.plan));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    std::vector<std::string> boxes;
    for (const auto& b : plat::readMessageBoxRecords())
        boxes.push_back(b.text);
    const std::string& out = s.read_;

    if (!c.floors) {
        // No message: every text found its place beside what it names.
        EXPECT_EQ(boxes, std::vector<std::string>{});
        // The floors bottom up as the plan draws them (an attic above the numbered floors).
        EXPECT_EQ(e2e::printedFacts(out, "floors"), e2e::printedFacts(out, "plan-floors")) << out;
    } else {
        // A message only where the rule had to place a floor: it names those floors and the
        // order; no label warning.
        EXPECT_EQ(boxes.size(), c.byName ? 1u : 0u) << ::testing::PrintToString(boxes);
        if (c.byName && !boxes.empty()) {
            EXPECT_NE(boxes[0].find(reinterpret_cast<const char*>(c.byName)), std::string::npos) << boxes[0];
        }
        EXPECT_EQ(e2e::printedFacts(out, "floors"),
                  std::vector<std::string>{reinterpret_cast<const char*>(c.floors)})
            << out;
    }

    const std::vector<std::string> titles = e2e::printedFacts(out, "titles"),
                                   descriptions = e2e::printedFacts(out, "descriptions");
    ASSERT_EQ(titles.size(), 1u) << out;
    ASSERT_EQ(descriptions.size(), 1u) << out;
    // Three fixtures a bathroom, each titled; the parts described.
    EXPECT_GE(std::stoi(titles[0]), 9) << out;
    EXPECT_GT(std::stoi(descriptions[0]), 5) << out;
    EXPECT_EQ(e2e::printedFacts(out, "storey"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "nearer"), std::vector<std::string>{}) << out;
    // A title stands on its fixture's side of the stack, and no leader runs through a part (the
    // one-bathroom plan's WC titles once stood across the stack, their leaders crossing it).
    EXPECT_EQ(e2e::printedFacts(out, "across"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "leader"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "far"), std::vector<std::string>{}) << out;

    EXPECT_EQ(e2e::printedFacts(out, "gap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "loose"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "link"), std::vector<std::string>{}) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, DrenixSectionLayout,
    ::testing::Values(LayoutCase{"riser_stack.dxf", nullptr, nullptr},
                      LayoutCase{"riser_offset.dxf", nullptr, nullptr},
                      LayoutCase{"riser_two_stacks.dxf", nullptr, nullptr},
                      LayoutCase{"riser_20_floors.dxf", nullptr, nullptr},
                      // The attic over the numbered storeys: its name places it, nothing said.
                      LayoutCase{"riser_attic.dxf", u8"1.NP 2.NP Podkroví", nullptr},
                      // Two flats' bathrooms each side of one stack; two sets of fixtures on one collector.
                      LayoutCase{"riser_two_flats.dxf", nullptr, nullptr},
                      LayoutCase{"riser_two_sets.dxf", nullptr, nullptr},
                      // Three flats' bathrooms about one stack, the third's collector along +y.
                      LayoutCase{"riser_three_flats.dxf", nullptr, nullptr},
                      // Side by side a few centimetres apart along y: every name says its storey, so the
                      // names order them (the attic on top, the basement at the foot); nothing is said.
                      LayoutCase{"riser_side_by_side.dxf", u8"Suterén 1.NP 2.NP Podkroví", nullptr},
                      LayoutCase{"riser_side_by_side_named.dxf", u8"Sklep Přízemí Podkroví", nullptr}),
    [](const auto& info) {
        std::string name = info.param.plan;
        return name.substr(6, name.size() - 10);
    });

// Four flats' bathrooms about one stack, one each way (twelve titles a
// storey, nine right of the stack), drawn and rendered by ezdxf's drawing
// add-on (the section alone, cropped to it) into
// build/test/pictures/drenix_section_four_flats.png: no title
// stands across the stack or ties a leader through a part, and every title
// out of its storey or not clearly nearer its own fixture is named in the
// warning (a line "podlaží <floor>: <title>" each). That the warning names
// exactly those, floor by floor, the unit tests hold (GeneratedTitles).
TEST(DrenixSectionFourFlats, DrawnRenderedAndEveryTitleOffItsFixtureNamed) {
    LayoutSession s;
    ASSERT_NO_FATAL_FAILURE(s.run("riser_four_flats.dxf"));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    const std::string& out = s.read_;
    const std::vector<std::string> titles = e2e::printedFacts(out, "titles");
    ASSERT_EQ(titles.size(), 1u) << out;
    EXPECT_EQ(std::stoi(titles[0]), 36) << out;
    EXPECT_EQ(e2e::printedFacts(out, "across"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "leader"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "far"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "gap"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "loose"), std::vector<std::string>{}) << out;

    // The titles the reader finds off their fixtures, by their text, are among those the warning
    // names. (By their text only: the reader pairs a title with the nearest fixture of its name on
    // any floor, so one title off its fixture can take another floor's fixture from its title.)
    std::set<std::string> off, named;
    for (const char* kind : {"storey", "nearer"})
        for (const std::string& fact : e2e::printedFacts(out, kind))
            off.insert(fact.substr(1, fact.find(']') - 1));
    const std::string floorWord = reinterpret_cast<const char*>(u8"podlaží ");
    for (const auto& b : plat::readMessageBoxRecords()) {
        std::istringstream lines(b.text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(floorWord, 0) == 0 && line.find(": ") != std::string::npos)
                named.insert(line.substr(line.find(": ") + 2));
    }
    for (const std::string& title : off)
        EXPECT_EQ(named.count(title), 1u) << title << "\n" << out;

    const fs::path pictures = vxtest::buildDir() / "pictures";
    fs::create_directories(pictures);
    const fs::path picture = pictures / "drenix_section_four_flats.png";
    fs::remove(picture);
    // The section alone (right of the plan), cropped to it, so that its titles can be read.
    const std::string rendered =
        e2e::runPython({"-c",
                        "import sys\nsys.path.insert(0, sys.argv[1])\nimport ezdxf\nfrom ezdxf import bbox\n"
                        "from ezdxf_render import render\n"
                        "doc = ezdxf.readfile(sys.argv[2])\naudit = doc.audit()\n"
                        "print(f'audit: {len(audit.errors)} errors, {len(audit.fixes)} fixes')\n"
                        "section = [e for e in doc.modelspace() if (b := bbox.extents([e])).has_data and "
                        "b.extmin.x > 30000]\n"
                        "render(doc, doc.modelspace(), sys.argv[3], section, 0.02)\n",
                        (vxtest::sourceDir() / "tools").string(), s.drawing_.string(), picture.string()});
    EXPECT_NE(rendered.find("render: saved"), std::string::npos) << rendered;
    EXPECT_TRUE(fs::exists(picture)) << rendered;
}

// The same plan with every title in its storey and tied to its own fixture
// or clearly nearer it, and no warning (the titles right of the stack stand
// past what the storey draws, their leaders across and down).
TEST(DrenixSectionFourFlats, EveryTitleInItsStoreyTiedOrNearer) {
    LayoutSession s;
    ASSERT_NO_FATAL_FAILURE(s.run("riser_four_flats.dxf"));
    const std::string& out = s.read_;
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    EXPECT_EQ(e2e::printedFacts(out, "storey"), std::vector<std::string>{}) << out;
    EXPECT_EQ(e2e::printedFacts(out, "nearer"), std::vector<std::string>{}) << out;
}

} // namespace section_layout
} // namespace
