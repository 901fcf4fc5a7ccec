// The floor order against names engineers write that the grammar of the
// other floor order tests does not make: ranges and lists of storeys,
// signs, words beside numbers, long names, and plans drawn side by side,
// in a grid, far apart or overlapping. Expected values are what a Czech
// engineer reads in the name; a name that gives two storeys gives none.
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with the other floor order tests.
namespace drenix::floor_order_break {
namespace {

constexpr int none = INT_MIN;
using floor_plan_testing::noLevel;
using floor_plan_testing::PlanFloor;
using floor_plan_testing::roman;

const std::string longName = std::string(250, 'x') + " 3.NP";

// The storey a name gives (the ground floor 0), `none` when it says none;
// rank 1 a mezzanine over that storey.
TEST(FloorOrderBreak, NamesOutsideTheGrammar) {
    const struct {
        const char* name;
        int storey, rank;
    } cases[] = {
        // Ranges and lists of storeys: two storeys, so none.
        {"1.-2.NP", none, 0},
        {"1. - 2. NP", none, 0},
        {"1.\x96"
         "2.NP",
         none, 0},
        {"1. a 2. NP", none, 0},
        {"1. až 3. NP", none, 0},
        {"1., 2. NP", none, 0},
        {"1./2.NP", none, 0},
        {"1+2.NP", none, 0},
        {"1-2NP", none, 0},
        {"I.-II. NP", none, 0},
        {"NP 1-2", none, 0},
        {"NP 1 a 2", none, 0},
        {"Podlaží 2-3", none, 0},
        {"2.-3. podlaží", none, 0},
        {"1. a 2. nadzemní podlaží", none, 0},
        {"1.-2.PP", none, 0},
        {"1.PP a 2.PP", none, 0},
        {"2.NP/3.NP", none, 0},
        // The ground floor word beside another storey: two storeys.
        {"Přízemí / 2.NP", none, 0},
        {"Přízemí a 1.PP", none, 0},
        // ...beside its own number: one.
        {"Přízemí 1.NP", 0, 0},
        // A sign or a count the rule does not read: none, never a wrong one.
        {"NP+1", none, 0},
        {"NP-1", none, 0},
        {"podlaží -1", none, 0},
        {"0.NP", none, 0},
        {"1000.NP", none, 0},
        {"1.S", none, 0},
        {"2. nadzemní", none, 0},
        // Forms the rule reads.
        {"2NP", 1, 0},
        {"2 .NP", 1, 0},
        {"II.NP", 1, 0},
        {"XL. NP", 39, 0},
        {"2.np", 1, 0},
        {"PŘÍZEMÍ", 0, 0},
        {"1.NP (byt 3)", 0, 0},
        {"Byt 3, 2.NP", 1, 0},
        {"Podlaží 1 - C", 0, 0},
        {"NP 2-D", 1, 0},
        {"Sekce C - 2.NP", 1, 0},
        {"Byty I a 2.NP", 1, 0},
        {"1.NP - 2", 0, 0},
        {"1.NP + mezipatro", 0, 1},
        {"Mezipatro 1.NP/2.NP", none, 0},
        {"2.NP, byt 3", 1, 0},
        {"Podlaží 2, byt 3", 1, 0},
        {"-1.PP", -1, 0},
        {"\x96"
         "1.PP",
         -1, 0},
        {"2.\tNP", 1, 0},
        {"1. PODZEMNÍ PODLAŽÍ", -1, 0},
        {"Podlaží 10", 9, 0},
        {"3. patro", 3, 0},
        {longName.c_str(), 2, 0},
        // Mezzanine words with a storey.
        {"2.NP mezipatro", 1, 1},
        {"MEZANIN 1.PP", -1, 1},
        {"Mezipatro pod 1.PP", -2, 1},
        {"Mezipatro pod +6.NP", 4, 1},
        {"mezipatro  pod +2.np - byt 3", 0, 1},
        {"Mezipatro mezi 1.NP a 2.NP", none, 0},
        {"Mezipatro 1.-2.NP", none, 0},
        // A basement or attic word with a roman count: which one, the rule cannot read.
        {"II. suterén", none, 0},
        {"Suterén II", none, 0},
        {"II. podkroví", none, 0},
        {"XX.\x96XXI. podzemní podlaží", none, 0},
        // ...and the Czech "in" and "and" are no count.
        {"Sklep v suterénu", -1, 2},
        {"Sklep i kotelna", -1, 2},
        {"V. a VI. podlaží", none, 0},
        // A bare "V" ending a list is the fifth: two storeys; before what
        // it is in, the Czech "in".
        {"NP I a V", none, 0},
        {"NP I a V - byt 2", none, 0},
        {"Podlaží I a V", none, 0},
        {"NP I-V", none, 0},
        {"np i + v", none, 0},
        {"NP I a v přístavbě", 0, 0},
        // A basement or attic word listed with a storey: two storeys;
        // beside it without a list word, what that storey holds.
        {"4.NP + podkroví", none, 0},
        {"Podkroví / 4.NP", none, 0},
        {"Suterén a přízemí", none, 0},
        {"1.PP a sklep", none, 0},
        {"1.PP - sklepy", -1, 0},
        {"Sklep a kotelna 1.PP", -1, 0},
        // Words of two places: two storeys; of one place, that place.
        {"Suterén a podkroví", none, 0},
        {"Půda + střecha", none, 0},
        {"Sklep a suterén", -1, 2},
        {"Podkroví / mansarda", storeyAttic, 0},
        // The mezzanine written apart or with a dash, and the count after
        // "nadzemní podlaží".
        {"Mezi patro", 0, 1},
        {"Mezi-patro", 0, 1},
        {"MEZI PATRO nad 2.NP", 1, 1},
        {"Mezi patro 2", none, 0},
        {"Nadzemní podlaží 2", 1, 0},
        {"Podzemní podlaží II", -2, 0},
        {"Nadzemní podlaží 2-3", none, 0},
    };
    int read = 0;
    for (const auto& c : cases) {
        ++read;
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
    EXPECT_GT(read, 40);
}

// Over drawn ranges and lists of two storeys in every form the rule reads,
// no storey; the same storey with a wing after it, that storey.
TEST(FloorOrderBreak, RangesOfStoreysGiveNone) {
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* connectors[] = {"-", "\x96", "/", "+", "&", " a ", " až ", " - ", " \x96 ", " A "};
    const char* wings[] = {" - byt 2", " (sekce B)", ", byt 12", " - křídlo A", " vlevo"};
    const char* blanks[] = {"", " ", "\t", "\xA0"};
    for (int i = 0; i < 600; ++i) {
        const int a = 1 + pick(60), b = a + 1 + pick(5);
        const bool romanForm = pick(3) == 0, basement = pick(4) == 0;
        auto number = [&](int n) { return romanForm ? roman(n) : std::to_string(n); };
        const std::string word = basement ? "PP" : pick(2) ? "NP" : "np";
        const std::string blank = blanks[pick(4)], connector = connectors[pick(10)];
        std::string range, single;
        const int form = pick(3);
        // After the word a bare "V" is the Czech "in", never the fifth, and
        // a bare "L" a wing.
        if (form == 1 && romanForm && (a == 5 || b == 5 || a == 50 || b == 50))
            continue;
        switch (form) {
        case 0: // ordinals before the word
            range = number(a) + "." + connector + number(b) + "." + blank + word;
            single = number(b) + "." + blank + word;
            break;
        case 1: // numbers after the word
            range = word + " " + number(a) + connector + number(b);
            single = word + " " + number(b);
            break;
        default: // "podlaží" after ordinals
            range =
                number(a) + "." + connector + number(b) + ". " + (basement ? "podzemní podlaží" : "podlaží");
            single = number(b) + ". " + (basement ? "podzemní podlaží" : "podlaží");
        }
        const int storey = basement ? -b : b - 1;
        const std::optional<FloorStorey> r = floorStorey(range.c_str());
        EXPECT_FALSE(r) << "\"" << range << "\" read as " << r->storey;
        const std::string wing = single + wings[pick(5)];
        const std::optional<FloorStorey> w = floorStorey(wing.c_str());
        if (!w)
            ADD_FAILURE() << "\"" << wing << "\" read as no storey";
        else
            EXPECT_EQ(w->storey, storey) << wing;
    }
}

// Names the document takes for one floor: case, diacritics and blanks
// aside, but a blank between two words or two numbers parts them.
TEST(FloorOrderBreak, OneFloorOrTwo) {
    const struct {
        const char *a, *b;
        bool one;
    } cases[] = {
        {"Sklad A", "SKLAD  a", true},  {"Kóje", "koje", true},           {"1 NP", "1NP", true},
        {"Sklad\tB", "Sklad B", true},  {"Sklad 1 2", "Sklad 12", false}, {"Mezi patro", "Mezipatro", false},
        {"Sklad\\1", "Sklad 1", false}, {"Dílna 2 1", "Dílna 21", false}, {"I V. NP", "IV. NP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareStoreys(c.a, c.b) == 0, c.one) << c.a << " | " << c.b;
}

class FloorOrderBreakPlan : public floor_plan_testing::FloorPlanTest {};

// Every floor keeps its own place unless its name is another's written
// alike; the floors the names and typed levels leave open, and only they,
// are marked and named in the warning.
TEST_F(FloorOrderBreakPlan, NoFloorMergedOrPlacedSilently) {
    CUseDrenixRes resources;
    const struct {
        const char* what;
        std::vector<PlanFloor> plan;
        std::vector<std::string> bottomUp, said;
    } cases[] = {
        {"a range of storeys beside its upper storey is no wing of it",
         {{"1.NP", 0}, {"1.-2.NP", 3000}, {"2.NP", 6000}},
         {"1.NP", "1.-2.NP", "2.NP"},
         {"1.-2.NP"}},
        {"a list of storeys beside its upper storey",
         {{"1. a 2. NP", 3000}, {"2. NP", 6000}, {"1. NP", 0}},
         {"1. NP", "1. a 2. NP", "2. NP"},
         {"1. a 2. NP"}},
        {"a range written after the word",
         {{"NP 1", 0}, {"NP 1-2", 3000}, {"NP 3", 6000}},
         {"NP 1", "NP 1-2", "NP 3"},
         {"NP 1-2"}},
        {"the ground floor word beside another storey",
         {{"1.NP", 0}, {"Přízemí / 2.NP", 3000}, {"2.NP", 6000}},
         {"1.NP", "Přízemí / 2.NP", "2.NP"},
         {"Přízemí / 2.NP"}},
        {"floors side by side: the names order them",
         {{"3.NP", 0}, {"1.NP", 0, noLevel, 20000}, {"2.NP", 0, noLevel, 40000}, {"1.PP", 0, noLevel, 60000}},
         {"1.PP", "1.NP", "2.NP", "3.NP"},
         {}},
        {"floors in a grid against the names",
         {{"II.NP", 0}, {"4.NP", 0, noLevel, 20000}, {"1.NP", 20000}, {"Podlaží 3", 20000, noLevel, 20000}},
         {"1.NP", "II.NP", "Podlaží 3", "4.NP"},
         {}},
        {"one floor far away", {{"1.NP", 0}, {"2.NP", 3000}, {"10.NP", -1e7}}, {"1.NP", "2.NP", "10.NP"}, {}},
        {"overlapping floors",
         {{"2.NP", 0}, {"1.NP", 100, noLevel, 100}, {"3.NP", 50, noLevel, 50}},
         {"1.NP", "2.NP", "3.NP"},
         {}},
        // The plan says nothing of it, so it goes where the rule puts names of no storey.
        {"a name the rule cannot read, side by side with the rest",
         {{"1.NP", 0}, {"NP+1", 0, noLevel, 20000}, {"2.NP", 0, noLevel, 40000}},
         {"NP+1", "1.NP", "2.NP"},
         {"NP+1"}},
        {"upper and lower case of one name are one floor",
         {{"1.np", 0}, {"1.NP", 100}, {"2.NP", 3000}},
         {"1.np", "2.NP"},
         {}},
        {"a long name with its storey at the end",
         {{"1.NP", 0}, {longName.c_str(), -6000}, {"2.NP", 3000}},
         {"1.NP", "2.NP", longName},
         {}},
        {"a range typed between its storeys is placed",
         {{"1.NP", 0, 0}, {"1.-2.NP", 3000, 1500}, {"2.NP", 6000, 3000}},
         {"1.NP", "1.-2.NP", "2.NP"},
         {}},
        {"a second basement in roman numbers is no first basement under the second",
         {{"1.NP", 6000}, {"2.PP", 0}, {"II. suterén", 3000}},
         {"2.PP", "II. suterén", "1.NP"},
         {"II. suterén"}},
        {"a list of the first and the fifth storey is said",
         {{"1.NP", 0}, {"NP I a V", 3000}, {"2.NP", 6000}},
         {"1.NP", "NP I a V", "2.NP"},
         {"NP I a V"}},
        {"a storey listed with the attic is said",
         {{"1.NP", 0}, {"2.NP + podkroví", 3000}, {"2.NP", 6000}},
         {"1.NP", "2.NP + podkroví", "2.NP"},
         {"2.NP + podkroví"}},
        {"the mezzanine written apart and together: two floors at one place",
         {{"1.NP", 0}, {"Mezi patro", 3000}, {"Mezipatro", 6000}, {"2.NP", 9000}},
         {"1.NP", "Mezi patro", "Mezipatro", "2.NP"},
         {"Mezi patro", "Mezipatro"}},
        {"names one blank apart are two floors",
         {{"1.NP", 0}, {"Sklad 1 2", 3000}, {"Sklad 12", 6000}},
         {"1.NP", "Sklad 1 2", "Sklad 12"},
         {"Sklad 1 2", "Sklad 12"}},
        {"two mezzanines: the one its name places is not said, the bare word is",
         {{"1.NP", 0}, {"Mezipatro", 3000}, {"Mezipatro nad přízemím", 6000}},
         {"1.NP", "Mezipatro", "Mezipatro nad přízemím"},
         {"Mezipatro"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectOrderAndSaid(c.plan, c.bottomUp, c.said);
    }
}

} // namespace
} // namespace drenix::floor_order_break
