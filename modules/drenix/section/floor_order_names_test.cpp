// The floor order against storey names as engineers write them on real
// plans: levels in the name ("2.NP +3,150", "±0,000"), capitals without
// diacritics, trailing points, wings before and after the storey, bare
// numbers. A name either gives the storey an engineer reads in it or none
// (then the floor is said); it never gives another.
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with the other floor order tests.
namespace drenix::floor_order_names {
namespace {

constexpr int none = INT_MIN, anyRank = -1;
using floor_plan_testing::noLevel;
using floor_plan_testing::PlanFloor;

struct NameCase {
    const char* name;
    int storey, rank; // the ground floor 0; `none`: the name gives no storey
};

void expectStoreys(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        const std::optional<FloorStorey> s = floorStorey(c.name);
        if (c.storey == none) {
            EXPECT_FALSE(s) << "\"" << c.name << "\" read as " << s->storey << "/" << s->rank;
        } else if (!s) {
            ADD_FAILURE() << "\"" << c.name << "\" read as no storey";
        } else {
            EXPECT_EQ(s->storey, c.storey) << c.name;
            if (c.rank != anyRank) {
                EXPECT_EQ(s->rank, c.rank) << c.name;
            }
        }
    }
}

TEST(FloorOrderNames, StoreysAsEngineersWriteThem) {
    expectStoreys({
        // Forms of the number and the word.
        {"2.NP – byt 3", 1, 0},
        {"NP2", 1, 0},
        {"2NP", 1, 0},
        {"II.NP", 1, 0},
        {"2. np.", 1, 0},
        {"2.NP.", 1, 0},
        {"II. NP.", 1, 0},
        {"NP 02", 1, 0},
        {"1.np - byt 1", 0, 0},
        {"Podlaží 1", 0, 0},
        {"Podlaží 01", 0, 0},
        {"3. patro", 3, 0},
        // Capitals without diacritics.
        {"PRIZEMI", 0, 0},
        {"1. NADZEMNI PODLAZI", 0, 0},
        {"2. PODZEMNI PODLAZI", -2, 0},
        {"SUTEREN", -1, anyRank},
        {"PODKROVI", storeyAttic, anyRank},
        {"STRECHA", storeyAttic, anyRank},
        {"Střecha", storeyAttic, anyRank},
        // Levels in the name: a level is no storey and no count.
        {"1.NP ±0,000", 0, 0},
        {"2.NP +3,150", 1, 0},
        {"2.NP (+3,150)", 1, 0},
        {"2.NP, +3.150", 1, 0},
        {"2.NP (kóta +3,150)", 1, 0},
        {"1.PP -3,000", -1, 0},
        {"1.PP (-3,000 m)", -1, 0},
        {"+3,150 2.NP", 1, 0},
        {"2.NP / +3,150", 1, 0},
        {"2.NP +3,150 - byt 4", 1, 0},
        // Wings before and after the storey.
        {"2.NP-A", 1, 0},
        {"2.NP A", 1, 0},
        {"A-2.NP", 1, 0},
        {"A - 2.NP", 1, 0},
        {"2.NP sekce B", 1, 0},
        {"Sekce B 2.NP", 1, 0},
        {"Blok A, 3.NP, byt 7", 2, 0},
        {"5.NP ustupující", 4, 0},
        {"Ustupující podlaží 5.NP", 4, 0},
        {"3.NP – střecha", 2, 0},
        // Names that give no storey an engineer could be sure of.
        {"1.S", none, 0},
        {"Suterén 2", none, 0},
        {"Strojovna VZT", none, 0},
        {"Technické podlaží", none, 0},
        {"-1", none, 0},
        {"0", none, 0},
        {"+1", none, 0},
        {"±0,000", none, 0},
        {"+3,150", none, 0},
        {"-3,000", none, 0},
        {"Podlaží -1", none, 0},
        // Signs, points between the letters, roman numbers with wings.
        {"-1.NP", none, 0},
        {"-2.NP", none, 0},
        {"– 2.NP", none, 0},
        {"-1. nadzemní podlaží", none, 0},
        {"-2. podlaží", none, 0},
        {"-1.PP", -1, 0},
        // A minus before the count anywhere: the sign of a count the rule cannot read.
        {"A -2.NP", none, 0},
        {"Podlaží 1.NP", 0, 0},
        {"1.NP=+0,000", 0, 0},
        {"2.np;byt 3", 1, 0},
        {"2.NP kóta +3,150 m n. m.", 1, 0},
        {"2.NP (+3,150) – byt 3", 1, 0},
        {"II. NP - byt V", 1, 0},
        {"IV.NP", 3, 0},
        {"XI.NP", 10, 0},
        {"PP1", -1, 0},
        {"I.PP", -1, 0},
        {"1.podzemní podlaží", -1, 0},
        {"1.PP – garáže", -1, 0},
        {"3.NP mezonet", 2, 0},
        {"Mezonet 3.-4.NP", none, 0},
        {"Suterén - technická místnost", -1, anyRank},
        {"1.NP / byt 2", 0, 0},
        {"2.NP, 3,150", 1, 0},
        {"3.NP (byt 3.2)", 2, 0},
        {"2.NP - 3,150", 1, 0},
    });
}

// A level mark after the storey ("NP 2 +6,300": metres with three
// decimals, after a sign that follows no digit) is a level, no second
// storey; points between the letters of NP and PP ("2.N.P.") are the word;
// a flat's number with a point inside, before a dash ("Byt 3.2 - 3.NP"), is
// no storey, the one after the dash is.
TEST(FloorOrderNames, StoreysWithLevelsDottedWordsAndFlatNumbers) {
    expectStoreys({
        {"NP 2 +6,300", 1, 0},
        {"Podlaží 2 +3,150", 1, 0},
        {"Podlaží 2 (+3,150)", 1, 0},
        {"NP 2 +6.300 - byt 4", 1, 0},
        {"NP IV +9,450", 3, 0},
        {"PP 1 -3,000", -1, 0},
        {"PP 2 –6,000", -2, 0},
        {"Patro 2 +6,300", 2, 0},
        {"Nadzemní podlaží 1 ±0,000", 0, 0},
        {"2.N.P.", 1, 0},
        {"2. N. P.", 1, 0},
        {"II.N.P.", 1, 0},
        {"N.P. 2", 1, 0},
        {"1.P.P.", -1, 0},
        {"2.N.P. +3,150", 1, 0},
        {"Byt 3.2 - 3.NP", 2, 0},
        {"Byt 3.2 – 3. podlaží", 2, 0},
        {"Byt 3.2-3.NP", 2, 0},
        {"Byt 12.3 - 12. NP", 11, 0},
        {"Byt 1.2 - Přízemí", 0, 0},
        // A roof, attic or basement word beside a level: the word's place,
        // whatever the level.
        {"Střecha +12,600", storeyAttic, 2},
        {"Podkroví +9,450", storeyAttic, 0},
        {"Suterén -3,000", -1, rankBasementWord},
        // Still two storeys: numbers joined, not a level.
        {"NP 2 + 6", none, 0},
        {"NP 1-2", none, 0},
        {"Byt 2 - 3.NP", none, 0},
        {"Mezonet 3.-4.NP", none, 0},
    });
}

// Names an engineer may read a storey in that the rule says none for, so
// the floor is said, never misplaced; each with why the rule cannot be sure.
TEST(FloorOrderNames, NamesSaidRatherThanRead) {
    const struct {
        const char *name, *why;
    } cases[] = {
        {"Úroveň +3,150", "a level alone: the storeys' own levels are unknown, so it orders nothing"},
        {"+3,150", "a level alone"},
        {"Mezipatro +4,500", "a mezzanine at a level: over which storey, the unknown levels decide"},
        {"Podlaží +1", "a signed count: from the ground floor (-1, 0, +1) +1 is 2.NP, else 1.NP"},
        {"Podlaží -1", "a signed count: 1.PP, or the storey under the ground floor counted from 0"},
        {"NP 2+6,300", "a sign right after the count joins numbers: 2 and 6, or a level"},
        {"Podlaží 2 +3,15", "two decimals: no level as drawings write it, so 2 and 3"},
        {"Střecha 12,600", "no sign: a count beside the roof word as much as a level"},
        {"2. suterén", "which basement, the rule cannot read"},
    };
    for (const auto& c : cases) {
        const std::optional<FloorStorey> s = floorStorey(c.name);
        EXPECT_FALSE(s) << "\"" << c.name << "\" read as " << s->storey << "/" << s->rank << " (" << c.why
                        << ")";
    }
}

class FloorOrderNamesPlan : public floor_plan_testing::FloorPlanTest {};

// Whole plans: the names with levels fix the order however the plan draws
// them; two ways of one storey are said.
TEST_F(FloorOrderNamesPlan, LevelsInNamesOrderAndSay) {
    CUseDrenixRes resources;
    const struct {
        std::vector<PlanFloor> plan;
        std::vector<std::string> bottomUp, said;
    } cases[] = {
        // Levels in the names, drawn upside down: the names decide.
        {{{"3.NP +6,300", 0}, {"2.NP +3,150", 10000}, {"1.NP ±0,000", 20000}},
         {"1.NP ±0,000", "2.NP +3,150", "3.NP +6,300"},
         {}},
        {{{"1.PP -3,000", 20000}, {"1.NP ±0,000", 10000}, {"2.NP +3,150", 0}},
         {"1.PP -3,000", "1.NP ±0,000", "2.NP +3,150"},
         {}},
        // Capitals without diacritics and trailing points.
        {{{"PODKROVI", 0}, {"2. NP.", 10000}, {"PRIZEMI", 20000}, {"SUTEREN", 30000}},
         {"SUTEREN", "PRIZEMI", "2. NP.", "PODKROVI"},
         {}},
        // One storey written two ways: said unless typed levels order them.
        {{{"NP2", 0}, {"2.NP", 10000}, {"1.NP", 20000}}, {"1.NP", "2.NP", "NP2"}, {"2.NP", "NP2"}},
        {{{"NP2", 0, 6000}, {"2.NP", 10000, 3000}, {"1.NP", 20000}}, {"1.NP", "2.NP", "NP2"}, {}},
        {{{"II.NP", 0}, {"2.NP", 10000}, {"1.NP", 20000}}, {"1.NP", "2.NP", "II.NP"}, {"2.NP", "II.NP"}},
        // Wings of one storey written alike are one floor.
        {{{"2.NP – byt 3", 10000}, {"2. NP - byt 4", 10000, 0, 5000}, {"1.NP", 0}},
         {"1.NP", "2.NP – byt 3"},
         {}},
        // A storey the rule cannot read beside a basement word: only it is said.
        {{{"Suterén", 0}, {"1.S", 10000}, {"1.NP", 20000}}, {"Suterén", "1.S", "1.NP"}, {"1.S"}},
        // Drawn on the roof: the plan places it, and says so.
        {{{"Strojovna VZT", 30000}, {"Střecha", 20000}, {"2.NP", 10000}, {"1.NP", 0}},
         {"1.NP", "2.NP", "Střecha", "Strojovna VZT"},
         {"Strojovna VZT"}},
        // A minus before an above-ground storey: no storey, said, never
        // taken for that storey (and joined with its floor).
        {{{"2.NP", 0}, {"-1.NP", 10000}, {"1.NP", 20000}}, {"-1.NP", "1.NP", "2.NP"}, {"-1.NP"}},
        // A roof word with its level is the roof; a level alone is said
        // among storeys of unknown levels.
        {{{"Střecha +12,600", 0}, {"Úroveň +3,150", 10000}, {"NP 2 +6,300", 20000}, {"1.NP", 30000}},
         {"Úroveň +3,150", "1.NP", "NP 2 +6,300", "Střecha +12,600"},
         {"Úroveň +3,150"}},
        {{{"Byt 3.2 - 3.NP", 0}, {"2.N.P.", 10000}, {"1.NP", 20000}},
         {"1.NP", "2.N.P.", "Byt 3.2 - 3.NP"},
         {}},
        // Bare levels as names: no storey, each said.
        {{{"+3,150", 10000}, {"±0,000", 0}, {"+6,300", 20000}},
         {"±0,000", "+3,150", "+6,300"},
         {"±0,000", "+3,150", "+6,300"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bottomUp.back());
        expectOrderAndSaid(c.plan, c.bottomUp, c.said);
    }
}

// Plans of the names given, one floor a name: every floor with a key gets
// a typed level, 3 m apart bottom up, saved and read back for it alone;
// FLOOR_INFO holds five keys a floor, in no other section. `allKeyed`: every
// floor must have a key.
class FloorOrderNamesKeys : public floor_plan_testing::FloorPlanTest {
  protected:
    void expectLevelsKept(const std::vector<std::vector<const char*>>& plans, bool allKeyed) {
        CUseDrenixRes resources;
        std::vector<std::string> sections; // what a save of a plain name leaves
        {
            PCutDocument doc;
            load(doc, {{"Sklad", 0}});
            doc.saveFloors();
            sections = plat::ini::sectionNames(drenixDat);
        }
        for (const auto& names : plans) {
            SCOPED_TRACE(names.front());
            std::vector<PlanFloor> plan;
            for (size_t i = 0; i < names.size(); ++i)
                plan.push_back({names[i], 10000.0 * static_cast<double>(i)});
            std::vector<std::pair<std::string, double>> typed;
            {
                PCutDocument doc;
                load(doc, plan);
                ASSERT_EQ(doc.floors.size(), names.size());
                for (size_t i = 0; i < doc.floors.size(); ++i) {
                    PCutFloor& f = doc.floors[i];
                    if (std::string key; !floorKey(f.name.c_str(), key)) {
                        EXPECT_FALSE(allKeyed) << f.name << " has no key";
                        continue;
                    }
                    f.level = millimetresToUnits(3000.0 * static_cast<double>(i));
                    f.levelTyped = true;
                    typed.emplace_back(f.name, f.level);
                }
                doc.saveFloors();
            }
            EXPECT_EQ(plat::ini::sectionNames(drenixDat), sections);
            EXPECT_EQ(plat::ini::keyNames(drenixDat, "FLOOR_INFO").size(), 5 * typed.size());
            PCutDocument doc;
            load(doc, plan, false);
            for (const auto& [name, level] : typed) {
                const auto f = std::find_if(doc.floors.begin(), doc.floors.end(),
                                            [&](const PCutFloor& g) { return g.name == name; });
                ASSERT_NE(f, doc.floors.end()) << name;
                EXPECT_TRUE(f->levelTyped) << name;
                EXPECT_DOUBLE_EQ(f->level, level) << name;
            }
        }
    }
};

// Names a user can type, each beside the floors its key could be taken for.
TEST_F(FloorOrderNamesKeys, AnyNameKeepsItsOwnLevels) {
    const std::string longName = std::string(300, 'y') + "=Sklad";
    expectLevelsKept(
        {
            {"A=B", "A", "A=B_LEVEL", "B"},
            {"X_LEVEL=7000", "X", "X_LEVEL"},
            {"[Sekce A]", "Sekce A", "2.NP"},
            {";poznámka", "poznámka", "[", ";"},
            {"\t[X", "X", "\t;Y", "Y"},
            {"\tDílna", "Sklad", "\t\t2"},
            {"Sklad\nbyt 2", "Sklad", "byt 2"},
            {"Sklad\r\nbyt 2", "Sklad\nbyt 2", "Sklad\r"},
            {"\"Sklad\"", "Sklad", "'Sklad'"},
            {"Łódź", "Straße", "Ärger 2", "Škoda"},
            {longName.c_str(), "Sklad", "yyy"},
            {"A\\=B", "A=\\B", "\\=", "=\\"},
            {"   ", "Sklad", "Dílna"},
            {"=", "==", "x\\x3D", "x="},
        },
        false);
}

// A name of backslashes only never had a key, so its escaped one takes no
// stored values: a level typed for such a floor is kept like any other.
TEST_F(FloorOrderNamesKeys, NamesOfBackslashesOnlyKeepTheirLevels) {
    expectLevelsKept({{"\\", "\\\\", "Sklad"}}, true);
}

} // namespace
} // namespace drenix::floor_order_names
