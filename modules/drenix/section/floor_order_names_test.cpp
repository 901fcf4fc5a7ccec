// The floor order against storey names as engineers write them on real
// plans, one table a behaviour: the storey a name gives (levels in the name,
// capitals without diacritics, wings, ranges and lists, signs, blanks the
// keyboard makes, roman numbers, Czech words that look like them), which
// names are one floor, the keys names are stored under, and whole plans
// where such names meet. A name either gives the storey an engineer reads in
// it or none (then the floor is said); it never gives another.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/fs/path.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with the other floor order tests.
namespace drenix::floor_order_names {
namespace {

constexpr int none = INT_MIN, anyRank = -1;
using floor_plan_testing::noLevel;
using floor_plan_testing::PlanFloor;
using floor_plan_testing::roman;

const std::string longStoreyName = std::string(250, 'x') + " 3.NP";

// The storey a name gives (the ground floor 0; `none`: the name gives no
// storey) and its rank (1 a mezzanine over that storey; `anyRank` leaves it
// open); `why`, where given, what a misreading would be.
struct NameCase {
    const char* name;
    int storey, rank;
    const char* why = "";
};

void expectStoreys(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        const std::optional<FloorStorey> s = floorStorey(c.name);
        if (c.storey == none) {
            EXPECT_FALSE(s) << "\"" << c.name << "\" read as " << s->storey << "/" << s->rank << "; "
                            << c.why;
        } else if (!s) {
            ADD_FAILURE() << "\"" << c.name << "\" read as no storey; " << c.why;
        } else {
            EXPECT_EQ(s->storey, c.storey) << c.name << "; " << c.why;
            if (c.rank != anyRank) {
                EXPECT_EQ(s->rank, c.rank) << c.name << "; " << c.why;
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
        {longStoreyName.c_str(), 2, 0},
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
        // Sections and flats numbered as their storey, object numbers, abbreviations.
        {"Sekce 2 - 2.NP", 1, 0},
        {"Byt č. 3 - 3.NP", 2, 0},
        {"SO 01 - 2.NP", 1, 0},
        {"SO 02 \x96 1.PP", -1, 0},
        {"1. podz. podlaží", -1, 0},
        {"2. nadz. podlaží", 1, 0},
        {"II. nadz. podlaží", 1, 0},
        {"Sekce 3 - 2.NP", none, 0},
        {"2.-2.NP", 1, 0},
        {"SO 01 - 1.-2.NP", none, 0},
        {"nadz. podlaží", none, 0},
        {"1. podz. podlaží - sklepy", -1, 0},
        // Names once read as another storey than they give; `why` says as which.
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
    });
}

// Names that give a storey plainly but are read as none: the floor is said
// though its name fixes its place. Safe, but more floors are said than the
// invariant allows. Left disabled: a level written unlike the drawings'
// (two decimals, a blank after the sign, joined to the count) cannot be told
// from a range without guessing; a flat's number by hundreds or a layout
// ("2+1") from a range neither; "Podlaží 1.PP" names "Podlaží 1" besides.
TEST(FloorOrderNames, DISABLED_NamesSaidThoughTheyGiveAStorey) {
    expectStoreys({
        {"NP 2 +6,30", 1, 0, "a level of two decimals read as a range 2 to 6"},
        {"NP 2 + 6,300", 1, 0, "a level with a blank after its sign read as a range 2 to 6"},
        {"NP2+6,300", 1, 0, "a level joined to the count read as a range 2 to 6"},
        {"Byt 101 - 1.NP", 0, 0, "flats numbered by hundreds (101 on 1.NP) read as a range 101 to 1"},

        {"Byt 2+1 - 3.NP", 2, 0, "a flat's layout (2+1) read as a range 1 to 3"},
        {"Podlaží 1.PP", -1, 0, "\"Podlaží 1\" taken for 1.NP beside 1.PP: two storeys"},
        {"Podlaží 2.PP", -2, 0, "\"Podlaží 2\" taken for 2.NP beside 2.PP: two storeys"},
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

// Over drawn ranges and lists of two storeys in every form the rule reads,
// no storey; the same storey with a wing after it, that storey.
TEST(FloorOrderNames, RangesOfStoreysGiveNone) {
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
TEST(FloorOrderNames, OneFloorOrTwo) {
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

// The storey compare sorts the floors (stable_sort), so it must be a strict
// weak order: never a < a, never both a < b and b < a, and both "less" and
// "one floor" carry over a third name. Names of one storey written alike,
// written two ways and with wings after them ("2. nadzemní podlaží", "2.
// nadzemní podlaží - byt 1", "2. nadzemní podlaží (2.NP)") are drawn on
// purpose, with names of no storey and of words.
TEST(FloorOrderNames, StoreyCompareIsAStrictWeakOrder) {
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
TEST(FloorOrderNames, DistinctFloorsNeverShareAKey) {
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

class FloorOrderNamesPlan : public floor_plan_testing::FloorPlanTest {};

// Whole plans: the order is the storeys the names give (with levels, in any
// form, drawn side by side, in a grid, far apart or overlapping), the plan
// proposes the rest, and exactly the floors no name or typed level places
// are marked and named in the warning; no floor is merged with another
// unless its name is that one's written alike.
TEST_F(FloorOrderNamesPlan, NamesOrderThePlanTheFloorsLeftOpenAreSaid) {
    CUseDrenixRes resources;
    const struct {
        const char* what;
        std::vector<PlanFloor> plan;
        std::vector<std::string> bottomUp, said;
    } cases[] = {
        {"levels in the names, drawn upside down: the names decide",
         {{"3.NP +6,300", 0}, {"2.NP +3,150", 10000}, {"1.NP ±0,000", 20000}},
         {"1.NP ±0,000", "2.NP +3,150", "3.NP +6,300"},
         {}},
        {"levels in the names with a basement, drawn upside down",
         {{"1.PP -3,000", 20000}, {"1.NP ±0,000", 10000}, {"2.NP +3,150", 0}},
         {"1.PP -3,000", "1.NP ±0,000", "2.NP +3,150"},
         {}},
        {"capitals without diacritics and trailing points",
         {{"PODKROVI", 0}, {"2. NP.", 10000}, {"PRIZEMI", 20000}, {"SUTEREN", 30000}},
         {"SUTEREN", "PRIZEMI", "2. NP.", "PODKROVI"},
         {}},
        {"one storey written two ways is said",
         {{"NP2", 0}, {"2.NP", 10000}, {"1.NP", 20000}},
         {"1.NP", "2.NP", "NP2"},
         {"2.NP", "NP2"}},
        {"one storey written two ways, ordered by typed levels",
         {{"NP2", 0, 6000}, {"2.NP", 10000, 3000}, {"1.NP", 20000}},
         {"1.NP", "2.NP", "NP2"},
         {}},
        {"one storey written in roman and arabic numbers is said",
         {{"II.NP", 0}, {"2.NP", 10000}, {"1.NP", 20000}},
         {"1.NP", "2.NP", "II.NP"},
         {"2.NP", "II.NP"}},
        {"wings of one storey written alike are one floor",
         {{"2.NP – byt 3", 10000}, {"2. NP - byt 4", 10000, 0, 5000}, {"1.NP", 0}},
         {"1.NP", "2.NP – byt 3"},
         {}},
        {"a storey the rule cannot read beside a basement word: only it is said",
         {{"Suterén", 0}, {"1.S", 10000}, {"1.NP", 20000}},
         {"Suterén", "1.S", "1.NP"},
         {"1.S"}},
        {"drawn on the roof: the plan places it, and says so",
         {{"Strojovna VZT", 30000}, {"Střecha", 20000}, {"2.NP", 10000}, {"1.NP", 0}},
         {"1.NP", "2.NP", "Střecha", "Strojovna VZT"},
         {"Strojovna VZT"}},
        {"a minus before an above-ground storey: no storey, said, never taken for that storey",
         {{"2.NP", 0}, {"-1.NP", 10000}, {"1.NP", 20000}},
         {"-1.NP", "1.NP", "2.NP"},
         {"-1.NP"}},
        {"a roof word with its level is the roof; a level alone is said among storeys of unknown levels",
         {{"Střecha +12,600", 0}, {"Úroveň +3,150", 10000}, {"NP 2 +6,300", 20000}, {"1.NP", 30000}},
         {"Úroveň +3,150", "1.NP", "NP 2 +6,300", "Střecha +12,600"},
         {"Úroveň +3,150"}},
        {"a flat's number before the storey and points between the letters",
         {{"Byt 3.2 - 3.NP", 0}, {"2.N.P.", 10000}, {"1.NP", 20000}},
         {"1.NP", "2.N.P.", "Byt 3.2 - 3.NP"},
         {}},
        {"bare levels as names: no storey, each said",
         {{"+3,150", 10000}, {"±0,000", 0}, {"+6,300", 20000}},
         {"±0,000", "+3,150", "+6,300"},
         {"±0,000", "+3,150", "+6,300"}},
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
         {{"1.NP", 0}, {longStoreyName.c_str(), -6000}, {"2.NP", 3000}},
         {"1.NP", "2.NP", longStoreyName},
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
        {"the second storey written two ways, one of them misread once: both are said",
         {{"1.NP", 0}, {"2.NP", 3000}, {"Podlaží č. 2", 3000}, {"3.NP", 6000}},
         {"1.NP", "2.NP", "Podlaží č. 2", "3.NP"},
         {"2.NP", "Podlaží č. 2"}},
        {"a garage under ground written \"-1.NP\" is no 1.NP: it is said",
         {{"Garáže -1.NP", -3000}, {"1.NP", 0}, {"2.NP", 3000}},
         {"Garáže -1.NP", "1.NP", "2.NP"},
         {"Garáže -1.NP"}},
        {"a machine room over the top storey is a floor of its own, said",
         {{"1.NP", 0}, {"2.NP", 3000}, {"3.NP", 6000}, {"Strojovna výtahu nad 3.NP", 9000}},
         {"1.NP", "2.NP", "3.NP", "Strojovna výtahu nad 3.NP"},
         {"Strojovna výtahu nad 3.NP"}},
        // A mezzanine named without its storey may lie over any storey.
        {"a bare mezzanine over an upper storey is said, where the plan draws it",
         {{"1.NP", 0}, {"2.NP", 3000}, {"Mezipatro", 5000}, {"3.NP", 7000}},
         {"1.NP", "2.NP", "Mezipatro", "3.NP"},
         {"Mezipatro"}},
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
TEST_F(FloorOrderNamesPlan, FloorsAddedAfterATypedLevel) {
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
TEST_F(FloorOrderNamesPlan, FortyStoreysInMixedFormsOrderByNumber) {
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

// Two wings of one storey are one floor, keyed by the name met first: the
// level typed for it is kept whichever wing the drawing holds first
// (redrawn, copied, its first fixture erased).
TEST_F(FloorOrderNamesPlan, WingLevelKeptWhicheverWingComesFirst) {
    const std::vector<PlanFloor> plans[] = {
        {{"1.NP", 0}, {"2.NP - byt 1", 3000}, {"2.NP - byt 2", 3000, noLevel, 2000}},
        {{"1.NP", 0}, {"2.NP - byt 2", 3000, noLevel, 2000}, {"2.NP - byt 1", 3000}},
    };
    for (const std::vector<PlanFloor>& plan : plans) {
        SCOPED_TRACE(plan[1].name);
        std::filesystem::remove(plat::fs::resolve(drenixDat));
        std::string key;
        ASSERT_TRUE(floorKey("2.NP - byt 1", key));
        plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL").c_str(), "3500");
        plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL_TYPED").c_str(), "1");
        PCutDocument doc;
        load(doc, plan, false);
        const auto wing = std::find_if(doc.floors.begin(), doc.floors.end(), [](const PCutFloor& f) {
            return compareStoreys(f.name.c_str(), "2.NP") == 0;
        });
        ASSERT_NE(wing, doc.floors.end());
        EXPECT_TRUE(wing->levelTyped);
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
