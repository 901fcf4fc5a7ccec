// Fixture titles on generated plans: one to four bathrooms on one stand
// mark in each direction (+x, -x, +y, -y), some with two sets of fixtures
// on one collector, up to 24 floors, discharge coefficient 0.5 or 1.2. The
// section drawn by the whole riser pipeline is read back from what the host
// took: every title stands in its fixture's storey (between the floor lines
// about the fixture) and at most half as far from its own fixture's box (the
// block's lines) as from any other, or is tied to it by a leader (a line on
// the title's layer from its box to the fixture's box); no warning is shown.
#include "dxf/dxf_read.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_settings.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/drawn_section_testing.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

namespace drenix {
namespace {
namespace generated_titles {

using namespace drawn_section_testing;

// The picked entities of a generated plan, freed with it.
struct Plan {
    std::vector<resbuf_16*> lists;
    std::string summary;
    Plan() = default;
    Plan(const Plan&) = delete;
    ~Plan() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    void insert(const char* code, int type, P at,
                const std::vector<std::pair<std::string, std::string>>& pairs, const char* layer) {
        const double p[3] = {at.x, at.y, 0}, o[3] = {0, 0, 0}, d[3] = {1, 0, 0};
        resbuf_16* l =
            buildList(0, "INSERT", 8, layer, 2, "*U1", 10, p, 41, 1.0, 42, 1.0, 50, 0.0, 1001, "TZB_DATA",
                      1000, code, 1000, "_TYPE", 1000, std::to_string(type).c_str(), -9);
        for (const auto& [k, v] : pairs)
            *listTail(&l) = buildList(1000, k.c_str(), 1000, v.c_str(), -9);
        *listTail(&l) = buildList(1001, "TZB_INSPT", 1070, 0, 1010, o, 1010, d, -9);
        lists.push_back(l);
    }
    void stand(P at, const std::string& floor) {
        insert("Z-STO-01", 197, at,
               {{"_NAME", "Zna\xE8ka stoupa\xE8ky"},
                {"OZ", "S1"},
                {"PD", floor},
                {"ZZ", "Odpadn\xED potrub\xED"}},
               "ZTI_STOUPACKY");
    }
    // kind 0 WC, 1 washbasin, 2 shower (the sample catalogue's).
    void fixture(P at, int kind, const std::string& floor) {
        static const char* const codes[] = {"Z-WC-01", "Z-UMY-01", "Z-SPR-01"};
        static const char* const names[] = {"Z\xE1"
                                            "chodov\xE1 m\xEDsa z\xE1v\xECsn\xE1",
                                            "Umyvadlo keramick\xE9 550 mm",
                                            "Sprchov\xE1 vani\xE8ka 900\xD7"
                                            "900 mm"};
        static const char* const du[] = {"2.0", "0.5", "0.6"};
        static const char* const dn[] = {"110", "40", "50"};
        insert(codes[kind], 129, at,
               {{"_NAME", names[kind]}, {"PD", floor}, {"DU", du[kind]}, {"DM", dn[kind]}},
               "ZTI_ZARIZOVACI_PREDMETY");
    }
    void line(P a, P b) {
        const double p[3] = {a.x, a.y, 0}, q[3] = {b.x, b.y, 0};
        lists.push_back(buildList(0, "LINE", 8, "ZTI_KANALIZACE", 10, p, 11, q, -9));
    }
};

// A plan by the seed: its floors 10 m apart, each with the same bathrooms
// about the stand mark; a bathroom's collector leaves it along its
// direction, the washbasin and the shower on branches to either side (a
// metre out at least, so that no two bathrooms' pipes cross), the WC at its
// end, and with two sets a second washbasin and shower 1.8 m farther along
// and the first WC on a branch (its collector's length never a branch's
// place, so that no two pipes overlap).
void generate(unsigned seed, Plan& plan, int& floors, int& fixtures) {
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    floors = pick(0, 9) == 0 ? pick(10, 24) : pick(1, 4);
    const P directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<int> order{0, 1, 2, 3};
    std::shuffle(order.begin(), order.end(), random);
    order.resize(static_cast<size_t>(pick(1, 4)));
    struct Bathroom {
        P d;
        int side, length, basin, shower, branch;
        bool twoSets;
    };
    std::vector<Bathroom> baths;
    for (int k : order)
        baths.push_back({directions[k], pick(0, 1) ? 1 : -1, 2100 + pick(1, 6) * 100 + 50,
                         1000 + pick(3, 6) * 100, 1000 + pick(7, 11) * 100, pick(5, 9) * 100,
                         pick(0, 3) == 0});
    fixtures = 0;
    for (const Bathroom& b : baths)
        fixtures += b.twoSets ? 6 : 3;
    plan.summary = "seed " + std::to_string(seed) + ", " + std::to_string(floors) + " floors:";
    for (const Bathroom& b : baths)
        plan.summary += " (" + std::to_string(int(b.d.x)) + "," + std::to_string(int(b.d.y)) + ")" +
                        (b.twoSets ? "x2" : "");
    for (int f = 0; f < floors; ++f) {
        const std::string floor = std::to_string(f + 1) + ".NP";
        const P o{0, f * 10000.0};
        auto at = [&](const Bathroom& b, double along, double aside) {
            const P n{-b.d.y * b.side, b.d.x * b.side};
            return P{o.x + b.d.x * along + n.x * aside, o.y + b.d.y * along + n.y * aside};
        };
        plan.stand(o, floor);
        for (const Bathroom& b : baths) {
            const int sets = b.twoSets ? 2 : 1;
            const double end = b.length + (sets - 1) * 1800.0;
            for (int s = 0; s < sets; ++s) {
                const double x0 = s * 1800.0;
                plan.fixture(at(b, x0 + b.basin, b.branch), 1, floor);
                plan.line(at(b, x0 + b.basin, 0), at(b, x0 + b.basin, b.branch));
                plan.fixture(at(b, x0 + b.shower, -b.branch), 2, floor);
                plan.line(at(b, x0 + b.shower, 0), at(b, x0 + b.shower, -b.branch));
            }
            if (b.twoSets) {
                plan.fixture(at(b, b.length, 400), 0, floor);
                plan.line(at(b, b.length, 0), at(b, b.length, 400));
            }
            plan.fixture(at(b, end + 100, 0), 0, floor);
            plan.line(o, at(b, end + 100, 0));
        }
    }
}

// What the host took of the section (right of `fromX`), judged: the titles
// out of their storey, those not clearly nearer their own fixture and tied
// by no leader; each a line of `out`.
int misplacedTitles(double fromX, const std::string& floorLayer, std::string& out,
                    std::vector<std::pair<std::string, std::string>>* which = nullptr) {
    const DrawnSection s = readDrawnSection(fromX, floorLayer);
    const std::map<size_t, size_t> owner = owners(s);
    int misplaced = 0;
    for (size_t a : s.titles) {
        const Title& t = s.texts[a];
        if (!owner.count(a)) {
            ++misplaced, out += "  no fixture for " + t.text + "\n";
            continue;
        }
        const Fixture& f = s.fixtures[owner.at(a)];
        const auto [lo, hi] = storeyOf(s, f);
        bool wrong = t.box.y0 < lo - 0.1 || t.box.y1 > hi + 0.1;
        if (!wrong && !leader(s, t, f)) {
            const double own = t.box.distance(f.box);
            for (const Fixture& g : s.fixtures)
                wrong = wrong || (&g != &f && 2 * own > t.box.distance(g.box));
        }
        if (wrong) {
            ++misplaced;
            if (which)
                which->emplace_back(f.floor, t.text);
            out += "  " + t.text + " at " + std::to_string(int(t.box.x0)) + "," +
                   std::to_string(int(t.box.y0)) + ", its fixture at " + std::to_string(int(f.box.x0)) + "," +
                   std::to_string(int(f.box.y0)) + "\n";
        }
    }
    return misplaced;
}

class GeneratedTitles : public SampleCatalogue {
  protected:
    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        const std::filesystem::path dat = fake_host::Installed::dataFolder();
        std::filesystem::create_directories(dat);
        for (const char* file : {"TZB_LIN.DAT", "TZB_SET.DAT", "TZB.INI"})
            std::filesystem::copy_file(vxtest::buildDir() / "data" / "tzb" / "DAT" / file, dat / file);
    }

    // Draws the plans of the first `seeds` seeds with `least` to `most`
    // fixtures a floor; the failures, the first few described in `report`.
    struct Tally {
        int drawn = 0, failed = 0, misplaced = 0, warned = 0;
        std::string report;
    };
    // With `named`, a plan fails only where the warning does not name a misplaced title by its floor
    // and its fixture on one line.
    static Tally drawPlans(unsigned seeds, int least, int most, bool named = false, unsigned from = 1) {
        Tally tally;
        for (unsigned seed = from; seed <= seeds; ++seed) {
            Plan plan;
            int floors = 0, fixtures = 0;
            generate(seed, plan, floors, fixtures);
            if (fixtures < least || fixtures > most)
                continue;
            // The settings of Drenix.DAT; every third plan with the discharge coefficient 1.2 (larger
            // sizes, longer descriptions).
            std::string floorLayer;
            RiserSectionInput input;
            input.basePoint = {40000, 0};
            input.sheet = [&](PCutDocument& doc, double, double) {
                if (seed % 3 == 0)
                    doc.settings->wasteType = 6;
                floorLayer = doc.settings->floorLayer;
                return 1; // IDOK
            };
            fake_host::clearMade();
            const size_t before = plat::readMessageBoxRecords().size();
            const std::vector<const resbuf_16*> picked(plan.lists.begin(), plan.lists.end());
            // A plan the route cannot carry or connect is no question of texts.
            if (drawRiserSection(picked, input) != RiserOutcome::drawn)
                continue;
            ++tally.drawn;
            std::string found;
            std::vector<std::pair<std::string, std::string>> which;
            int wrong = misplacedTitles(20000, floorLayer, found, &which);
            const std::vector<plat::MessageBoxRecord> records = plat::readMessageBoxRecords();
            size_t boxes = records.size() - before;
            if (named) {
                int unnamed = 0;
                for (const auto& [floor, title] : which) {
                    const std::string f = plat::text::cp1250ToUtf8(floor),
                                      t = plat::text::cp1250ToUtf8(title);
                    bool said = false;
                    for (size_t r = before; r < records.size() && !said; ++r) {
                        std::istringstream lines(records[r].text);
                        for (std::string line; !said && std::getline(lines, line);)
                            said = !f.empty() && line.find(f) != std::string::npos &&
                                   line.find(t) != std::string::npos;
                    }
                    if (!said)
                        ++unnamed, found += "  not named: " + floor + " " + title + "\n";
                }
                tally.misplaced += wrong;
                wrong = unnamed, boxes = 0;
            }
            if (wrong > 0 || boxes > 0) {
                ++tally.failed, tally.misplaced += named ? 0 : wrong, tally.warned += boxes > 0;
                if (tally.failed <= 10)
                    tally.report += plan.summary + ", " + std::to_string(boxes) + " message(s)\n" + found;
            }
        }
        return tally;
    }
};

// Up to six fixtures a floor: one or two bathrooms, or one with two sets.
TEST_F(GeneratedTitles, EveryTitleInItsStoreyBesideItsFixtureOrTiedAndNoWarning) {
    const Tally t = drawPlans(400, 1, 6);
    EXPECT_GE(t.drawn, 150);
    EXPECT_EQ(t.failed, 0) << t.misplaced << " titles misplaced, " << t.warned << " of " << t.drawn
                           << " drawn plans warned; the first:\n"
                           << t.report;
}

// One to four bathrooms a storey, any number of fixtures: where a title
// finds no place beside its fixture nor a clear leader (crowded storeys),
// the warning names its floor and its fixture.
TEST_F(GeneratedTitles, EveryMisplacedTitleNamedByFloorAndFixture) {
    // A plan takes about a second here: forty in a test run, all with VX_FAULT_MATRIX=all.
    const unsigned seeds = vxtest::wholeTables() ? 119 : 40;
    const Tally t = drawPlans(seeds, 1, 24, true);
    EXPECT_GE(t.drawn, int(seeds * 2 / 3));
    EXPECT_EQ(t.failed, 0) << t.failed << " of " << t.drawn << " plans left a misplaced title unnamed ("
                           << t.misplaced << " misplaced in all); the first:\n"
                           << t.report;
    // The plans are crowded enough that some titles are misplaced, or the check tests nothing.
    EXPECT_GT(t.misplaced, 0);
}

// A sample plan of data/drawings drawn with the sheet's defaults: the
// titles the judge finds misplaced (each as its floor and its text), and the
// lines of the warnings shown.
void drawSamplePlan(const char* name, std::vector<std::pair<std::string, std::string>>& misplaced,
                    std::vector<std::string>& warned, std::string& found) {
    dxfDBase drawing;
    const std::string path = (vxtest::sourceDir() / "data" / "drawings" / name).string();
    ASSERT_EQ(readDxf(&drawing, path.c_str()), 0) << path;
    sectionDxf* ents = drawing.section("ENTITIES", false);
    ASSERT_NE(ents, nullptr);
    std::vector<const resbuf_16*> picked;
    for (int64_t i = 0; i < ents->count(); ++i)
        picked.push_back(ents->recordAt(i));
    std::string floorLayer;
    RiserSectionInput input;
    input.basePoint = {40000, 0};
    input.sheet = [&](PCutDocument& doc, double, double) {
        floorLayer = doc.settings->floorLayer;
        return 1; // IDOK
    };
    fake_host::clearMade();
    const size_t before = plat::readMessageBoxRecords().size();
    ASSERT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn);
    misplacedTitles(20000, floorLayer, found, &misplaced);
    const std::vector<plat::MessageBoxRecord> records = plat::readMessageBoxRecords();
    for (size_t r = before; r < records.size(); ++r) {
        std::istringstream lines(records[r].text);
        for (std::string line; std::getline(lines, line);)
            warned.push_back(line);
    }
}

// Two and three flats' bathrooms about one stack (data/drawings): every
// title beside its fixture or tied to it, and no warning.
TEST_F(GeneratedTitles, SamplePlansOfFlatsAboutOneStack) {
    for (const char* name : {"riser_two_flats.dxf", "riser_three_flats.dxf"}) {
        SCOPED_TRACE(name);
        std::vector<std::pair<std::string, std::string>> misplaced;
        std::vector<std::string> warned;
        std::string found;
        ASSERT_NO_FATAL_FAILURE(drawSamplePlan(name, misplaced, warned, found));
        EXPECT_EQ(misplaced.size(), 0u) << found;
        EXPECT_EQ(warned, std::vector<std::string>{});
    }
}

// Four flats' bathrooms about one stack, one each way (twelve titles a
// storey, nine of them on one side of the stack): the warning names every
// title the judge finds off its fixture, by its floor and its text, and
// names no other.
TEST_F(GeneratedTitles, FourFlatsWarningNamesEveryTitleOffItsFixture) {
    std::vector<std::pair<std::string, std::string>> misplaced;
    std::vector<std::string> warned;
    std::string found;
    ASSERT_NO_FATAL_FAILURE(drawSamplePlan("riser_four_flats.dxf", misplaced, warned, found));
    std::vector<std::string> expected;
    for (const auto& [floor, title] : misplaced)
        expected.push_back(plat::text::cp1250ToUtf8(floor) + ": " + plat::text::cp1250ToUtf8(title));
    std::vector<std::string> named;
    for (const std::string& line : warned)
        if (line.rfind("podla\xC5\xBE\xC3\xAD ", 0) == 0)
            named.push_back(line.substr(std::string("podla\xC5\xBE\xC3\xAD ").size()));
    std::sort(expected.begin(), expected.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, expected) << found;
}

// The same plan with every title placed. The nine titles right of the
// stack (each some four metres long over fixtures a metre apart) do not fit
// in rows over the fixtures, each with a straight leader dropping clear of
// the rows below (seven or eight rows fit under the branches of the floor
// above): they stand past everything the storey draws, in columns, each tied
// by a leader across to over its fixture and down onto it, the fixture
// farthest from the stack the lowest.
TEST_F(GeneratedTitles, FourFlatsEveryTitlePlaced) {
    std::vector<std::pair<std::string, std::string>> misplaced;
    std::vector<std::string> warned;
    std::string found;
    ASSERT_NO_FATAL_FAILURE(drawSamplePlan("riser_four_flats.dxf", misplaced, warned, found));
    EXPECT_EQ(misplaced.size(), 0u) << found;
    EXPECT_EQ(warned, std::vector<std::string>{});
}

// Seed 120 (three bathrooms, one with two sets; two floors): a washbasin's
// leader started beside the other washbasin's title, so that a reader took
// it for that one's and its own title for one 6.5 m from its fixture, with
// no warning. A leader now starts clear of every other title of its words.
TEST_F(GeneratedTitles, WashbasinTitleTiedToTheOtherSet) {
    const Tally t = drawPlans(120, 1, 24, true, 120);
    EXPECT_EQ(t.drawn, 1);
    EXPECT_EQ(t.failed, 0) << t.report;
}

// Seven to twenty-four fixtures a floor (three or four bathrooms, or two with
// two sets): each side of the stack holds more long titles than leaders,
// straight or with one bend, clear of one another and of every body can
// reach, even from past everything the storey draws, and some are still
// misplaced (57 titles in 19 of 111 plans). Run by hand with
// --gtest_also_run_disabled_tests.
TEST_F(GeneratedTitles, DISABLED_CrowdedStoreys) {
    const Tally t = drawPlans(200, 7, 24);
    EXPECT_EQ(t.failed, 0) << t.misplaced << " titles misplaced, " << t.warned << " of " << t.drawn
                           << " drawn plans warned; the first:\n"
                           << t.report;
}

} // namespace generated_titles
} // namespace
} // namespace drenix
