// The floor order at the edges of how names are typed: blanks the keyboard
// makes (tab, non-breaking space), dashes and signs, leading zeros, numbers
// too long to be a storey, roman numbers written the unusual way, Czech
// words that look like roman numbers, names that give two storeys, and
// plans where such names meet. Expected values are what a Czech engineer
// reads in the name.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace drenix {
namespace {

constexpr int none = INT_MIN;

// The storey a name gives (the ground floor 0), `none` when it says none or
// the rule cannot read it; rank 1 a mezzanine over that storey.
TEST(FloorOrderEdges, NamesReadAsAnEngineerReadsThem) {
    const struct {
        const char* name;
        int storey, rank;
    } cases[] = {
        // Blanks and punctuation around the number.
        {"1.NP.", 0, 0},
        {"1 . NP", 0, 0},
        {"1NP", 0, 0},
        {"1.\tNP", 0, 0},
        {"\t2.NP\t", 1, 0},
        {"1.\xA0NP", 0, 0},
        {"\xA0"
         "3.NP\xA0",
         2, 0},
        {"Podlaží\xA0"
         "4",
         3, 0},
        // Leading zeros and signs: numbers as numbers.
        {"01.NP", 0, 0},
        {"+01.NP", 0, 0},
        {"0001.NP", 0, 0},
        {"NP 0002", 1, 0},
        {"-1.PP", -1, 0},
        {"\x96"
         "2.PP",
         -2, 0},
        {"- 1. PP", -1, 0},
        // Numbers no storey has.
        {"99999999999.NP", none, 0},
        {"NP99999999999", none, 0},
        {"0.NP", none, 0},
        {"-0.PP", none, 0},
        {"00.NP", none, 0},
        {"0. podlaží", none, 0},
        {"1000.NP", none, 0},
        // Roman numbers.
        {"XL. NP", 39, 0},
        {"XL.NP", 39, 0},
        {"NP XL", 39, 0},
        {"MMMM. NP", none, 0},
        {"IIII.NP", none, 0},
        {"VV. NP", none, 0},
        {"IL. NP", none, 0},
        {"CMXCIX. NP", 998, 0},
        // The storey inside a longer name.
        {"Byt 2.NP vlevo", 1, 0},
        {"Kancelář ve 3.NP", 2, 0},
        {"Sklepy v 1.PP", -1, 0},
        // Czech "v" (in) is no roman five: "in the basement", "above ground".
        {"Garáže v PP", none, 0},
        {"Kóje v PP", none, 0},
        {"Sklad v NP", none, 0},
        {"Byty v V. NP", 4, 0},
        // ...nor after the storey word: "in" or nothing.
        {"Podlaží v přístavbě", none, 0},
        {"Patro v", none, 0},
        {"NP v", none, 0},
        {"Sklady NP v", none, 0},
        {"Podlaží v 3.NP", 2, 0},
        // A basement or attic word with a count: which one, the rule cannot read.
        {"2. suterén", none, 0},
        {"Suterén 2", none, 0},
        {"2. podkroví", none, 0},
        // A name of two storeys says no one storey.
        {"2.NP/3.NP", none, 0},
        {"1.NP - 3.NP", none, 0},
        {"Schodiště 1.PP-4.NP", none, 0},
        // ...unless both name one storey.
        {"2.NP / II. NP", 1, 0},
        // Mezzanines: the storey they follow, or the one under the storey they stand under.
        {"Mezipatro nad 2.NP", 1, 1},
        {"Mezipatro pod 2.NP", 0, 1},
        {"Mezanin pod 1.NP", -1, 1},
        {"Mezipatro pod II. NP", 0, 1},
        {"Mezipatro pod NP 3", 1, 1},
        {"Mezanin pod přízemím", -1, 1},
        {"Mezipatro 2.NP pod schodištěm", 1, 1},
        {"Mezipatro\xA0"
         "2.NP",
         1, 1},
        // Blanks only say nothing.
        {"   ", none, 0},
        {"\t", none, 0},
    };
    for (const auto& c : cases) {
        const std::optional<FloorStorey> s = floorStorey(c.name);
        if (c.storey == none) {
            EXPECT_FALSE(s) << "\"" << c.name << "\" read as " << s->storey << "/" << s->rank;
            continue;
        }
        if (!s) {
            ADD_FAILURE() << "\"" << c.name << "\" read as no storey";
            continue;
        }
        EXPECT_EQ(s->storey, c.storey) << c.name;
        EXPECT_EQ(s->rank, c.rank) << c.name;
    }
}

using floor_plan_testing::PlanFloor;
class FloorOrderEdgesPlan : public floor_plan_testing::FloorPlanTest {};

// Plans whose names the rule reads wrong or not at all: the order is the
// storeys the names give, the plan proposes the rest, and exactly the floors
// no name or typed level places are marked and named in the warning.
TEST_F(FloorOrderEdgesPlan, EveryFloorTheNamesLeaveOpenIsSaid) {
    CUseDrenixRes resources;
    const struct {
        const char* what;
        std::vector<PlanFloor> plan;
        std::vector<std::string> bottomUp, said;
    } cases[] = {
        {"\"v PP\" is no fifth basement",
         {{"1.NP", 6000}, {"Garáže v PP", 3000}, {"1.PP", 0}},
         {"1.PP", "Garáže v PP", "1.NP"},
         {"Garáže v PP"}},
        {"a mezzanine under the storey it names",
         {{"2.NP", 6000}, {"Mezipatro pod 2.NP", 3000}, {"1.NP", 0}},
         {"1.NP", "Mezipatro pod 2.NP", "2.NP"},
         {}},
        {"a second basement under the first",
         {{"1.NP", 6000}, {"1.PP", 3000}, {"2. suterén", 0}},
         {"2. suterén", "1.PP", "1.NP"},
         {"2. suterén"}},
        {"a floor of two storeys is its own floor",
         {{"1.NP", 0}, {"2.NP", 3000}, {"2.NP/3.NP", 6000}, {"4.NP", 9000}},
         {"1.NP", "2.NP", "2.NP/3.NP", "4.NP"},
         {"2.NP/3.NP"}},
        {"a non-breaking space is a blank", {{"2.NP", 0}, {"1.\xA0NP", 3000}}, {"1.\xA0NP", "2.NP"}, {}},
        {"an en dash before a basement",
         {{"\x96"
           "1.PP",
           3000},
          {"1.NP", 0}},
         {"\x96"
          "1.PP",
          "1.NP"},
         {}},
        {"a mezzanine under the ground floor, over the basement",
         {{"1.NP", 0}, {"Mezanin pod 1.NP", 3000}, {"1.PP", 6000}},
         {"1.PP", "Mezanin pod 1.NP", "1.NP"},
         {}},
        {"a name of blanks only says no storey", {{"1.NP", 0}, {"\t  ", 3000}}, {"1.NP", "\t  "}, {"\t  "}},
        {"a second attic over the first",
         {{"Podkroví", 3000}, {"2. podkroví", 6000}, {"1.NP", 0}},
         {"1.NP", "Podkroví", "2. podkroví"},
         {"2. podkroví"}},
        // Two floors on one level: the upper's level is set aside, and its
        // place, which the names leave open, is said.
        {"two basement words at one typed level",
         {{"Sklep", 0, 0}, {"Suterén", 3000, 0}, {"1.NP", 6000}},
         {"Sklep", "Suterén", "1.NP"},
         {"Suterén"}},
        // One storey written two ways: two floors, neither placed by its name.
        {"the ground floor written two ways",
         {{"1.NP", 0}, {"Přízemí", 3000}, {"2.NP", 6000}},
         {"1.NP", "Přízemí", "2.NP"},
         {"1.NP", "Přízemí"}},
        {"the ground floor written four ways, drawn against the names: the rule places them",
         {{"I. NP", 0}, {"1. nadzemní podlaží", 3000}, {"Přízemí", 6000}, {"1.NP", 9000}, {"2.NP", -3000}},
         {"1. nadzemní podlaží", "1.NP", "I. NP", "Přízemí", "2.NP"},
         {"I. NP", "1. nadzemní podlaží", "Přízemí", "1.NP"}},
        {"wings of one storey written alike stay one floor",
         {{"1.NP - byt 1", 0}, {"1. NP - byt 2", 3000}, {"2.NP", 6000}},
         {"1.NP - byt 1", "2.NP"},
         {}},
        {"typed levels order one storey written two ways",
         {{"1.NP", 0, 3000}, {"Přízemí", 3000, 0}},
         {"Přízemí", "1.NP"},
         {}},
        {"one of them typed: the other is still a guess",
         {{"1.NP", 0, 0}, {"Přízemí", 3000}, {"2.NP", 6000}},
         {"1.NP", "Přízemí", "2.NP"},
         {"Přízemí"}},
        {"a basement word may be the first basement",
         {{"Suterén", 0}, {"1.PP", 3000}, {"2.PP", -3000}, {"1.NP", 6000}},
         {"2.PP", "Suterén", "1.PP", "1.NP"},
         {"Suterén", "1.PP"}},
        {"an attic word is over the top storey",
         {{"1.NP", 0}, {"2.NP", 3000}, {"Podkroví", 6000}, {"Střecha", 9000}},
         {"1.NP", "2.NP", "Podkroví", "Střecha"},
         {}},
        {"an attic word drawn under the top storey is still over it",
         {{"1.NP", 0}, {"Podkroví", 3000}, {"2.NP", 6000}},
         {"1.NP", "2.NP", "Podkroví"},
         {}},
        {"an attic word on a ground floor alone is over it",
         {{"Přízemí", 3000}, {"Podkroví", 0}},
         {"Přízemí", "Podkroví"},
         {}},
        {"\"v\" after the storey word is no fifth storey",
         {{"1.NP", 0}, {"Podlaží v přístavbě", 3000}, {"5.NP", 6000}},
         {"1.NP", "Podlaží v přístavbě", "5.NP"},
         {"Podlaží v přístavbě"}},
        {"typed levels against the names: the levels decide, both said",
         {{"2.NP", 0, 0}, {"1.NP", 3000, 3000}},
         {"2.NP", "1.NP"},
         {"1.NP", "2.NP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectOrderAndSaid(c.plan, c.bottomUp, c.said);
    }
}

// A level typed in an earlier run (the page saved every floor's level and
// its storey up to the next floor, the typed one marked), then floors added
// to the plan: a floor the names put under the typed one that its storeys
// stack over it, and the typed floor, are both said; a floor whose name
// says no storey is said wherever the plan draws it.
TEST_F(FloorOrderEdgesPlan, FloorsAddedAfterATypedLevel) {
    CUseDrenixRes resources;
    const struct {
        const char* what;
        std::vector<PlanFloor> before; // the earlier run's plan, its typed levels
        std::vector<PlanFloor> added;
        std::vector<std::string> bottomUp, said;
    } cases[] = {
        {"a mezzanine of 2.NP under 3.NP typed where 2.NP's storey ends",
         {{"1.NP", 0}, {"2.NP", 3000}, {"3.NP", 6000, 6000}},
         {{"Mezipatro 2.NP", 4500}},
         {"1.NP", "2.NP", "3.NP", "Mezipatro 2.NP"},
         {"3.NP", "Mezipatro 2.NP"}},
        {"a mezzanine of the ground floor under 2.NP typed",
         {{"1.NP", 0}, {"2.NP", 3000, 3000}},
         {{"Mezipatro 1.NP", 1500}},
         {"1.NP", "2.NP", "Mezipatro 1.NP"},
         {"2.NP", "Mezipatro 1.NP"}},
        {"a bare mezzanine drawn over a typed 2.NP",
         {{"1.NP", 0}, {"2.NP", 3000, 3600}, {"3.NP", 6000}},
         {{"Mezipatro", 4500}},
         {"1.NP", "2.NP", "Mezipatro", "3.NP"},
         {"Mezipatro"}},
        {"a basement under a typed ground floor",
         {{"1.NP", 0, 0}, {"2.NP", 3000}},
         {{"1.PP", -3000}},
         {"1.PP", "1.NP", "2.NP"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The earlier run, saved as the page saves its rows.
            PCutDocument doc;
            std::vector<PlanFloor> untyped = c.before;
            for (PlanFloor& f : untyped)
                f.typed = floor_plan_testing::noLevel;
            load(doc, untyped);
            for (const PlanFloor& f : c.before)
                if (f.typed != floor_plan_testing::noLevel)
                    for (PCutFloor& g : doc.floors)
                        if (g.name == f.name)
                            g.level = f.typed, g.levelTyped = true;
            std::stable_sort(doc.floors.begin(), doc.floors.end(),
                             [](const PCutFloor& a, const PCutFloor& b) { return a.level < b.level; });
            for (size_t i = 1; i < doc.floors.size(); ++i)
                doc.floors[i - 1].height = doc.floors[i].level - doc.floors[i - 1].level;
            doc.saveFloors();
        }
        std::vector<PlanFloor> now = c.before;
        for (PlanFloor& f : now)
            f.typed = floor_plan_testing::noLevel;
        now.insert(now.end(), c.added.begin(), c.added.end());
        expectOrderAndSaid(now, c.bottomUp, c.said, false);
    }
}

// Forty storeys in every form the rule reads, drawn top down: the names
// place every one, so the order is theirs and nothing is said. (After the
// word a bare "V" is the Czech "in": the fifth is written in digits there.)
TEST_F(FloorOrderEdgesPlan, FortyStoreysInMixedFormsOrderByNumber) {
    CUseDrenixRes resources;
    using floor_plan_testing::roman;
    std::vector<std::string> names;
    for (int n = 1; n <= 40; ++n) {
        const std::string arabic = std::to_string(n);
        const std::string forms[] = {arabic + ".NP",    "Podlaží " + arabic,
                                     roman(n) + ". NP", "0" + arabic + ". podlaží",
                                     "NP\t" + arabic,   "Podlaží " + (n == 5 ? arabic : roman(n))};
        names.push_back(forms[(n * 7) % 6]);
    }
    std::vector<PlanFloor> plan;
    for (size_t i = 0; i < names.size(); ++i)
        plan.push_back({names[i].c_str(), -3000.0 * static_cast<double>(i)});
    PCutDocument doc;
    load(doc, plan);
    std::vector<std::string> got;
    for (const PCutFloor& f : doc.floors) {
        got.push_back(f.name);
        EXPECT_FALSE(f.placedByName) << f.name;
    }
    EXPECT_EQ(got, names);
    EXPECT_EQ(floorOrderMessage(doc), "");
}

} // namespace
} // namespace drenix
