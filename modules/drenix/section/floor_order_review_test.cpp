// A review of the floor order against names from outside the grammar of the
// other floor order tests: list words and signs the rule does not know,
// letters that read as roman numbers, minus signs inside a name, and the
// stored level of a storey of two wings. Rows that hold are checked; rows
// the rule gets wrong are kept apart, disabled, each with why.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/fs/path.h"

#include <climits>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with the other floor order tests.
namespace drenix::floor_order_review {
namespace {

constexpr int none = INT_MIN;
using floor_plan_testing::noLevel;
using floor_plan_testing::PlanFloor;

struct Row {
    const char* name;
    int storey, rank; // `none`: the name says no storey, so the floor is said
    const char* why = "";
};

void expectRead(const Row& c) {
    const std::optional<FloorStorey> s = floorStorey(c.name);
    if (c.storey == none) {
        EXPECT_FALSE(s) << "\"" << c.name << "\" read as " << s->storey << "/" << s->rank << "; " << c.why;
        return;
    }
    if (!s) {
        ADD_FAILURE() << "\"" << c.name << "\" read as no storey; " << c.why;
        return;
    }
    EXPECT_EQ(s->storey, c.storey) << c.name << "; " << c.why;
    EXPECT_EQ(s->rank, c.rank) << c.name << "; " << c.why;
}

// The storey a name gives (the ground floor 0); rank 1 a mezzanine over it.
TEST(FloorOrderReview, NamesThatHold) {
    const Row cases[] = {
        // Level marks beside the storey, in every sign and bracket.
        {"NP 2 +6.300", 1, 0},
        {"2.NP+6,300", 1, 0},
        {"NP 2 (\x96"
         "0,150)",
         1, 0},
        {"1.NP \xB1"
         "0,000",
         0, 0},
        {"Podlaží 3 (+6,300 m)", 2, 0},
        {"Střecha +106,300", storeyAttic, 2},
        {"Suterén \x96"
         "3,000",
         -1, 2},
        {"Mezipatro 2.NP +4,500", 1, 1},
        // Sections and flats before the storey.
        {"Sekce A - 2.NP", 1, 0},
        {"Sekce A \x96 2.NP", 1, 0},
        {"Sekce II - 2.NP", 1, 0},
        {"Dům 2, 3.NP", 2, 0},
        {"Byt 3.12 - 3.NP", 2, 0},
        {"Byt 3.2 \x96 3.NP", 2, 0},
        {"Byt 3.2 / 3.NP", 2, 0},
        {"Byt 3.2 - 3. nadzemní podlaží", 2, 0},
        {"Byt 3.2 - NP 3", 2, 0},
        {"Byty 2.1\x96"
         "2.4, 2.NP",
         1, 0},
        // Ranges the rule knows, with the storey written out twice.
        {"1.NP až 3.NP", none, 0},
        {"1.NP - 3.NP", none, 0},
        {"1 až 3 NP", none, 0},
        {"1.,2.,3.NP", none, 0},
        // Mezzanines, basements and attics beside storeys and levels.
        {"Mezipatro nad přízemím", 0, 1},
        {"Mezipatro pod přízemím", -1, 1},
        {"Mezipatro pod střechou", none, 0},
        {"Mezipatro mezi 2. a 3.NP", none, 0},
        {"Mezaninové podlaží 2", none, 0},
        {"2. mezipatro", none, 0},
        {"Podkroví (3.NP)", 2, 0},
        {"Podkroví + 3.NP", none, 0},
        {"1.PP - suterén", -1, 0},
        // Numbers past 99, and letters with points between them.
        {"100.NP", 99, 0},
        {"NP 120", 119, 0},
        {"C. NP", 99, 0},
        {"999.NP", 998, 0},
        {"1000. NP", none, 0},
        {"2. N. P.", 1, 0},
        {"N.P. 2", 1, 0},
        {"1.P. P.", -1, 0},
    };
    for (const Row& c : cases)
        expectRead(c);
}

// Names the rule reads as a storey other than the one the name gives: the
// floor is ordered there silently. For the lead to decide.
TEST(FloorOrderReview, NamesReadAsAnotherStorey) {
    const Row cases[] = {
        // The division sign is the usual Czech range mark in drawings.
        {"1.\xF7"
         "3.NP",
         none, 0, "a range by the division sign, read as 3.NP"},
        {"1. \xF7 3. NP", none, 0, "a range by the division sign, read as 3.NP"},
        {"I.\xF7III. NP", none, 0, "a range by the division sign, read as III.NP"},
        {"NP 1\xF7"
         "2",
         none, 0, "a range by the division sign, read as 1.NP"},
        {"1.\x97"
         "3.NP",
         none, 0, "a range by an em dash, read as 3.NP"},
        {"od 1. do 3. NP", none, 0, "a range written \"od ... do\", read as 3.NP"},
        // A minus before the count inside the name: the README says such a
        // floor is said, never taken for 1.NP; only a minus first in the name is seen.
        {"Garáže -1.NP", none, 0, "\"-1.NP\" after a word is read as 1.NP"},
        {"Garáže \x96"
         "1.NP",
         none, 0, "\"-1.NP\" after a word is read as 1.NP"},
        {"Sklepy (-1.NP)", none, 0, "\"-1.NP\" in brackets is read as 1.NP"},
        {"Garáže -1. podlaží", none, 0, "\"-1. podlaží\" after a word is read as 1.NP"},
        // "č." (číslo) folds to "c", which reads as the roman hundred.
        {"Podlaží č. 2", 1, 0, "\"č.\" read as the roman 100: 100.NP"},
        {"NP č. 1", 0, 0, "\"č.\" read as the roman 100: 100.NP"},
        {"Patro č. 3", 3, 0, "\"č.\" read as the roman 100: the 100th patro"},
        {"Nadzemní podlaží č. 2", 1, 0, "\"č.\" read as the roman 100: 100.NP"},
        // A single letter (a wing, a building) beside the word reads as a roman number.
        {"Podlaží C", none, 0, "wing C read as the roman 100: 100.NP"},
        {"Patro D", none, 0, "wing D read as the roman 500: the 500th patro"},
        {"Budova C NP 2", 1, 0, "building C read as the roman 100: 100.NP"},
        {"Blok I NP 2", 1, 0, "block I read as the roman 1: 1.NP"},
        {"Objekt D NP 1", 0, 0, "building D read as the roman 500: 500.NP"},
        // A room over or under a storey is read as that storey, so it is
        // joined with it into one floor.
        {"Strojovna výtahu nad 5.NP", none, 0, "a machine room over 5.NP read as 5.NP"},
        {"Instalační prostor pod 1.NP", none, 0, "a crawl space under 1.NP read as 1.NP"},
        {"Suterén pod 1.NP", -1, 2, "a basement under 1.NP read as 1.NP"},
        {"Půda nad 3.NP", storeyAttic, 1, "a loft over 3.NP read as 3.NP"},
        {"Střecha nad 4.NP", storeyAttic, 2, "the roof over 4.NP read as 4.NP"},
        // An adjective before "patro" makes it a kind of floor, as it does before "podlaží".
        {"Technické patro 7", none, 0, "a technical floor's number read as the seventh patro"},
        {"TECHNICKÉ PATRO 2", none, 0, "a technical floor's number read as the second patro"},
    };
    for (const Row& c : cases)
        expectRead(c);
}

// Names that give a storey plainly, read so: a section or a flat numbered
// as its storey, a building object's number, the usual abbreviations.
TEST(FloorOrderReview, NamesThatGiveAStoreyAreRead) {
    const Row cases[] = {
        {"Sekce 2 - 2.NP", 1, 0},     {"Byt č. 3 - 3.NP", 2, 0},   {"SO 01 - 2.NP", 1, 0},
        {"SO 02 \x96 1.PP", -1, 0},   {"1. podz. podlaží", -1, 0}, {"2. nadz. podlaží", 1, 0},
        {"II. nadz. podlaží", 1, 0},  {"Sekce 3 - 2.NP", none, 0}, {"2.-2.NP", 1, 0},
        {"SO 01 - 1.-2.NP", none, 0}, {"nadz. podlaží", none, 0},  {"1. podz. podlaží - sklepy", -1, 0},
    };
    for (const Row& c : cases)
        expectRead(c);
}

// Names that give a storey plainly but are read as none: the floor is said
// though its name fixes its place. Safe, but more floors are said than the
// invariant allows. Left disabled: a level written unlike the drawings'
// (two decimals, a blank after the sign, joined to the count) cannot be told
// from a range without guessing; a flat's number by hundreds or a layout
// ("2+1") from a range neither; "Podlaží 1.PP" names "Podlaží 1" besides.
TEST(FloorOrderReview, DISABLED_NamesSaidThoughTheyGiveAStorey) {
    const Row cases[] = {
        {"NP 2 +6,30", 1, 0, "a level of two decimals read as a range 2 to 6"},
        {"NP 2 + 6,300", 1, 0, "a level with a blank after its sign read as a range 2 to 6"},
        {"NP2+6,300", 1, 0, "a level joined to the count read as a range 2 to 6"},
        {"Byt 101 - 1.NP", 0, 0, "flats numbered by hundreds (101 on 1.NP) read as a range 101 to 1"},

        {"Byt 2+1 - 3.NP", 2, 0, "a flat's layout (2+1) read as a range 1 to 3"},
        {"Podlaží 1.PP", -1, 0, "\"Podlaží 1\" taken for 1.NP beside 1.PP: two storeys"},
        {"Podlaží 2.PP", -2, 0, "\"Podlaží 2\" taken for 2.NP beside 2.PP: two storeys"},
    };
    for (const Row& c : cases)
        expectRead(c);
}

// The storey compare sorts the floors (stable_sort), so it must be a strict
// weak order: never a < a, never both a < b and b < a, and both "less" and
// "one floor" carry over a third name. Names of one storey written alike,
// written two ways and with wings after them ("2. nadzemní podlaží", "2.
// nadzemní podlaží - byt 1", "2. nadzemní podlaží (2.NP)") are drawn on
// purpose, with names of no storey and of words.
TEST(FloorOrderReview, StoreyCompareIsAStrictWeakOrder) {
    const char* storeys[] = {"2. nadzemní podlaží",
                             "2.NP",
                             "NP 2",
                             "II. NP",
                             "Podlaží 2",
                             "1. patro",
                             "Přízemí",
                             "1.NP",
                             "1. podlaží",
                             "1.PP",
                             "Mezipatro 1.NP",
                             "Sklep",
                             "Podkroví",
                             "Střecha",
                             "Sklad",
                             "Sklad 01",
                             "Sklad 1",
                             "Dílna 2 1",
                             "Garáže -1.NP",
                             "Mezipatro"};
    const char* after[] = {"",           " - byt 1", " - byt 2", " (2.NP)",     " (1.NP)",
                           " (sekce B)", " +3,150",  "-sklady",  " - křídlo A", " 2"};
    std::mt19937 random(20261217);
    auto name = [&] {
        std::string n = storeys[random() % std::size(storeys)];
        return n + after[random() % std::size(after)];
    };
    auto sign = [](int c) { return (c > 0) - (c < 0); };
    int triples = 0, ties = 0;
    for (int set = 0; set < 12; ++set) {
        std::vector<std::string> names;
        for (int i = 0; i < 24; ++i)
            names.push_back(name());
        for (const std::string& a : names) {
            EXPECT_EQ(compareStoreys(a.c_str(), a.c_str()), 0) << a;
            for (const std::string& b : names) {
                const int ab = sign(compareStoreys(a.c_str(), b.c_str()));
                EXPECT_EQ(ab, -sign(compareStoreys(b.c_str(), a.c_str()))) << a << " | " << b;
                ties += a != b && ab == 0;
                for (const std::string& c : names) {
                    ++triples;
                    const int bc = sign(compareStoreys(b.c_str(), c.c_str()));
                    if (ab > 0 || bc > 0 || (ab == 0 && bc == 0 && a == c))
                        continue;
                    // a <= b <= c, not both ties: a < c; both ties: a ties c.
                    const int ac = sign(compareStoreys(a.c_str(), c.c_str()));
                    EXPECT_EQ(ac, ab == 0 && bc == 0 ? 0 : -1) << a << " | " << b << " | " << c;
                }
            }
        }
    }
    EXPECT_GT(ties, 100); // names of one floor drawn often enough to test the ties
    EXPECT_EQ(triples, 12 * 24 * 24 * 24);
}

// Distinct floors never share a key in Drenix.DAT, whose keys are one in
// any case: names drawn from pieces that fold, part or escape alike.
TEST(FloorOrderReview, DistinctFloorsNeverShareAKey) {
    const char* pieces[] = {"Sklad", "sklad", "SKLÁD", " ",   "  ", "\t", "\xA0", "1",     "2",   "12",
                            "01",    "-",     "\\",    "\\_", "_",  "=",  "[",    ";",     "x3D", "\\x3D",
                            "Č",     "č",     "c",     ".",   "NP", "np", "Mezi", "patro", "Ł",   "ł"};
    std::mt19937 random(20261215);
    std::map<std::string, std::string> byKey; // folded key -> first name
    int keyed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n)
            name += pieces[random() % std::size(pieces)];
        std::string key;
        if (!floorKey(name.c_str(), key))
            continue;
        ++keyed;
        const auto [at, fresh] = byKey.emplace(plat::fs::foldCase(key), name);
        if (!fresh) {
            EXPECT_EQ(compareStoreys(at->second.c_str(), name.c_str()), 0)
                << "\"" << at->second << "\" and \"" << name << "\" share the key " << key;
        }
    }
    EXPECT_GT(keyed, 2000);
}

class FloorOrderReviewPlan : public floor_plan_testing::FloorPlanTest {};

// A name the rule misreads is ordered silently: "Podlaží č. 2" (the second
// storey, written another way than "2.NP") goes on top unsaid.
TEST_F(FloorOrderReviewPlan, MisreadNameIsOrderedSilently) {
    // The second storey written two ways: the names do not order them, both are said.
    expectOrderAndSaid({{"1.NP", 0}, {"2.NP", 3000}, {"Podlaží č. 2", 3000}, {"3.NP", 6000}},
                       {"1.NP", "2.NP", "Podlaží č. 2", "3.NP"}, {"2.NP", "Podlaží č. 2"});
    // A garage under ground written "-1.NP" is no 1.NP: it is said. The
    // rule joins it with 1.NP into one floor.
    expectOrderAndSaid({{"Garáže -1.NP", -3000}, {"1.NP", 0}, {"2.NP", 3000}},
                       {"Garáže -1.NP", "1.NP", "2.NP"}, {"Garáže -1.NP"});
    // A machine room over the top storey is a floor of its own; the rule
    // joins it with 3.NP.
    expectOrderAndSaid({{"1.NP", 0}, {"2.NP", 3000}, {"3.NP", 6000}, {"Strojovna výtahu nad 3.NP", 9000}},
                       {"1.NP", "2.NP", "3.NP", "Strojovna výtahu nad 3.NP"}, {"Strojovna výtahu nad 3.NP"});
}

// A mezzanine named without its storey may lie over any storey: in a house
// of three storeys the name does not fix which, so it is said, where the
// plan draws it (over 2.NP).
TEST_F(FloorOrderReviewPlan, BareMezzanineOverAnUpperStoreyIsSaid) {
    expectOrderAndSaid({{"1.NP", 0}, {"2.NP", 3000}, {"Mezipatro", 5000}, {"3.NP", 7000}},
                       {"1.NP", "2.NP", "Mezipatro", "3.NP"}, {"Mezipatro"});
}

// Two wings of one storey are one floor, keyed by the name met first.
void storeWingLevel(const std::string& drenixDat, const char* name) {
    std::string key;
    ASSERT_TRUE(floorKey(name, key));
    plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL").c_str(), "3500");
    plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL_TYPED").c_str(), "1");
}

bool wingFloorTyped(const PCutDocument& doc) {
    for (const PCutFloor& f : doc.floors)
        if (compareStoreys(f.name.c_str(), "2.NP") == 0)
            return f.levelTyped;
    return false;
}

TEST_F(FloorOrderReviewPlan, WingLevelKeptInTheSameDrawingOrder) {
    std::filesystem::remove(plat::fs::resolve(drenixDat));
    storeWingLevel(drenixDat, "2.NP - byt 1");
    PCutDocument doc;
    load(doc, {{"1.NP", 0}, {"2.NP - byt 1", 3000}, {"2.NP - byt 2", 3000, noLevel, 2000}}, false);
    EXPECT_TRUE(wingFloorTyped(doc));
}

// The level typed for the storey of two wings is lost when the other wing
// comes first in the drawing (redrawn, copied, its first fixture erased).
TEST_F(FloorOrderReviewPlan, WingLevelKeptWhenTheOtherWingComesFirst) {
    std::filesystem::remove(plat::fs::resolve(drenixDat));
    storeWingLevel(drenixDat, "2.NP - byt 1");
    PCutDocument doc;
    load(doc, {{"1.NP", 0}, {"2.NP - byt 2", 3000, noLevel, 2000}, {"2.NP - byt 1", 3000}}, false);
    EXPECT_TRUE(wingFloorTyped(doc));
}

} // namespace
} // namespace drenix::floor_order_review
