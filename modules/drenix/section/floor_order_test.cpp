// The floor order over generated plans. Each plan is a building drawn from a
// grammar of Czech floor names: numbered storeys (arabic and roman numbers
// with NP and PP, "podlaží", "patro", "Přízemí"), basement, attic,
// mezzanine and technical words, and names that say no storey, each written
// in any case, with or without diacritics, extra blanks and a described
// part after a dash. The plan draws the floors where the building has them
// in one of seven layouts, the file's elements shuffled; now and then a
// floor carries a typed level, and FLOOR_INFO holds storey heights, slabs
// and soffits, some of them outside the floor rule. A second run of one
// layout reads what the first saved, with a floor added to the plan or one
// renamed. What each name means is the generator's own (it wrote the name),
// never what the storey rule reads. Properties: the order puts every two
// floors their names place at different places in the names' order, typed
// floors by their levels, and follows the plan wherever the plan agrees
// with the names; where a typed level stands against the names' order,
// both floors are marked and said; the floor page's mark and the warning
// name exactly the floors neither a name nor a typed level fixes; a stored
// value outside the floor rule is set aside and named, one inside it never,
// and the floors as placed keep the rule. Names leave the order open where
// one storey is written two ways ("1.NP" and "Přízemí", "I. NP", "1.
// nadzemní podlaží") and where a basement word may be the first basement
// ("Suterén", "1.PP"); such floors stay apart, and are said. A mezzanine
// word alone ("Mezipatro") says no storey; an attic word stands over every
// numbered storey.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/floor_plan_testing.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace drenix {
namespace generated_floors {

using Random = std::mt19937;

int draw(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}
template <class T> const T& oneOf(Random& random, const std::vector<T>& items) {
    return items[static_cast<size_t>(draw(random, 0, static_cast<int>(items.size()) - 1))];
}

// Where a name puts its floor, bottom up: storey s at 10 s, its mezzanine at
// 10 s + 3, the basement words anywhere from the first basement up to the
// ground floor, the attic words above everything in their own order, those
// of an attic storey ("Podkroví", "Mansarda") from the top numbered storey
// above the ground floor up. `none`: the name says no place.
constexpr long none = LONG_MIN;
constexpr long basementWordPlace = -4, atticPlace = 1000000;

// Letters of the code page with their capitals and their plain letters.
constexpr char lowerAccented[] = "áčďéěíňóřšťúůýž";
constexpr char upperAccented[] = "ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ";
constexpr char plainLetters[] = "acdeeinorstuuyz";
static_assert(sizeof lowerAccented == sizeof plainLetters && sizeof upperAccented == sizeof plainLetters);

using floor_plan_testing::roman;

// A number as a Czech engineer may write it. After the storey word a bare
// "V" would be the Czech "in" ("Podlaží v přístavbě"): the fifth is written
// in digits there.
std::string number(Random& random, int n, bool romanAllowed = true, bool afterWord = false) {
    switch (draw(random, 0, romanAllowed && !(afterWord && n == 5) ? 3 : 2)) {
    case 0:
        return "0" + std::to_string(n);
    case 3:
        return roman(n);
    default:
        return std::to_string(n);
    }
}

// A name of storey s (the ground floor 0), one of the forms Czech plans use,
// with how it writes the storey: names written alike (the same word on the
// same side of the same kind of number) are wings of one floor.
struct StoreyName {
    std::string name, written;
};
StoreyName storeyName(Random& random, int s, bool wider = false) {
    auto form = [&](std::string name, const std::string& word, bool before, int n, const std::string& text) {
        const bool roman = text.find_first_not_of("0123456789") != std::string::npos;
        return StoreyName{std::move(name),
                          word + (before ? "<" : ">") + (roman ? "r" : "") + std::to_string(n)};
    };
    if (s < 0 && !wider) {
        const int m = -s;
        const std::string n = number(random, m), a = number(random, m, false),
                          after = number(random, m, true, true);
        return oneOf<StoreyName>(
            random,
            {form(n + ".PP", "pp", true, m, n), form(n + ". PP", "pp", true, m, n),
             form("PP" + std::to_string(m), "pp", false, m, "1"), form("PP " + after, "pp", false, m, after),
             form(n + " PP", "pp", true, m, n), form("-" + std::to_string(m) + ".PP", "pp", true, m, "1"),
             form(a + ". podzemní podlaží", "podzemni", true, m, a)});
    }
    if (s < 0 && wider) {
        const int m = -s;
        const std::string r = roman(m), after = number(random, m, true, true);
        return oneOf<StoreyName>(random, {form(r + ". podzemní podlaží", "podzemni", true, m, r),
                                          form("Podzemní podlaží " + after, "podzemni", false, m, after),
                                          form(r + ".\tPP", "pp", true, m, r),
                                          form(std::to_string(m) + ".\xA0PP", "pp", true, m, "1"),
                                          form(std::to_string(m) + ".P.P.", "pp", true, m, "1"),
                                          form("P. P. " + after, "pp", false, m, after)});
    }
    const int m = s + 1;
    const std::string n = number(random, m), a = number(random, m, false),
                      after = number(random, m, true, true);
    std::vector<StoreyName> forms = {form(n + ".NP", "np", true, m, n),
                                     form(n + ". NP", "np", true, m, n),
                                     form("NP" + a, "np", false, m, a),
                                     form("NP " + after, "np", false, m, after),
                                     form("+" + std::to_string(m) + ".NP", "np", true, m, "1"),
                                     form(a + ". nadzemní podlaží", "nadzemni", true, m, a),
                                     form(n + ". podlaží", "podlazi", true, m, n),
                                     form("Podlaží " + after, "podlazi", false, m, after)};
    if (s == 0) {
        forms.push_back({"Přízemí", "prizemi"});
    } else {
        const std::string p = number(random, s), q = number(random, s, true, true);
        forms.push_back(form(p + ". patro", "patro", true, s, p));
        forms.push_back(form("Patro " + q, "patro", false, s, q));
    }
    if (wider) {
        // Roman numbers with every word, the count after "nadzemní podlaží",
        // the keyboard's other blanks.
        const std::string r = roman(m), after = number(random, m, true, true);
        forms = {form(r + ". podlaží", "podlazi", true, m, r),
                 form(r + ". nadzemní podlaží", "nadzemni", true, m, r),
                 form("Nadzemní podlaží " + after, "nadzemni", false, m, after),
                 form(r + ".\xA0NP", "np", true, m, r), form(std::to_string(m) + ".\tNP", "np", true, m, "1"),
                 form("NP\xA0" + std::to_string(m), "np", false, m, "1"), form(r + ".N.P.", "np", true, m, r),
                 form(std::to_string(m) + ". N. P.", "np", true, m, "1"),
                 form("N.P. " + after, "np", false, m, after),
                 // "č." (the Czech "number") before the count, a building's or
                 // a block's letter before the word.
                 form("Podlaží č. " + std::to_string(m), "podlazi", false, m, "1"),
                 form("NP č. " + std::to_string(m), "np", false, m, "1"),
                 form(oneOf<std::string>(random, {"Budova C ", "Blok I ", "Objekt D ", "Objekt M "}) + "NP " +
                          std::to_string(m),
                      "np", false, m, "1")};
        if (s > 0)
            forms.push_back(form(roman(s) + ". patro", "patro", true, s, roman(s)));
    }
    return oneOf(random, forms);
}

// A level as drawings write it, in metres with three decimals after a
// sign: "+6,300", "-3,000", "±0,000", now and then with a point.
std::string levelMark(Random& random, int millimetres) {
    const int size = std::abs(millimetres);
    const std::string decimals = std::to_string(1000 + size % 1000).substr(1);
    return (millimetres > 0   ? "+"
            : millimetres < 0 ? "-"
                              : "±") +
           std::to_string(size / 1000) + (draw(random, 0, 3) ? "," : ".") + decimals;
}

// Storey s's name as plans of flats and sections write it besides: a level
// after it ("NP 2 +6,300", "2.NP (+3,150)"), or a flat's number before it,
// the storey and the flat with a point between, then a dash ("Byt 3.2 -
// 3.NP"). Neither changes the storey.
std::string withLevelOrFlat(Random& random, int s, std::string name) {
    const int level = s * draw(random, 28, 42) * 100;
    switch (draw(random, 0, 5)) {
    case 0:
        return name + " " + levelMark(random, level);
    case 1:
        return name + " (" + levelMark(random, level) + ")";
    case 2:
        return name + ", " + levelMark(random, level) + " m";
    case 3:
        if (s >= 0)
            return oneOf<std::string>(random, {"Byt ", "BYT ", "Byt č. "}) + std::to_string(s + 1) + "." +
                   std::to_string(draw(random, 1, 12)) + oneOf<std::string>(random, {" - ", " – ", "-"}) +
                   name;
        return name;
    default:
        return name;
    }
}

// Writes a name the ways people type it: capitals or not, diacritics or
// not, blanks doubled or around it; `wider`: now and then a tab or a
// non-breaking space for a blank.
std::string written(Random& random, std::string name, bool wider = false) {
    const int letterCase = draw(random, 0, 3), plain = draw(random, 0, 2) == 0;
    for (char& c : name) {
        const char* at = c ? std::strchr(lowerAccented, c) : nullptr;
        const char* atUpper = c ? std::strchr(upperAccented, c) : nullptr;
        if (plain && (at || atUpper))
            c = plainLetters[at ? at - lowerAccented : atUpper - upperAccented];
        if (letterCase == 1) {
            if (const char* l = std::strchr(lowerAccented, c); l && c)
                c = upperAccented[l - lowerAccented];
            else if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        } else if (letterCase == 2) {
            if (const char* u = std::strchr(upperAccented, c); u && c)
                c = lowerAccented[u - upperAccented];
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (draw(random, 0, 3) == 0)
        if (const size_t blank = name.find(' '); blank != std::string::npos)
            name.insert(blank, " ");
    if (draw(random, 0, 5) == 0)
        name = " " + name + " ";
    if (wider && draw(random, 0, 4) == 0)
        if (const size_t blank = name.find(' ', 1); blank != std::string::npos && blank + 1 < name.size())
            name[blank] = draw(random, 0, 1) ? '\t' : '\xA0';
    return name;
}

// Which names are one floor, as an engineer sees it: case, diacritics and
// blanks aside, except a blank between two letters or two digits, which
// parts two words or numbers ("Sklad 1 2" is not "Sklad 12").
std::string oneFloor(const std::string& name) {
    std::string folded;
    for (char c : name) {
        if (const char* at = c ? std::strchr(lowerAccented, c) : nullptr)
            c = plainLetters[at - lowerAccented];
        if (const char* at = c ? std::strchr(upperAccented, c) : nullptr)
            c = plainLetters[at - upperAccented];
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto kind = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c))   ? 'a'
               : std::isdigit(static_cast<unsigned char>(c)) ? '0'
                                                             : 0;
    };
    std::string key;
    bool blank = false;
    for (const char c : folded) {
        if (c == ' ' || c == '\t' || c == '\xA0') {
            blank = true;
            continue;
        }
        if (blank && !key.empty() && kind(c) && kind(c) == kind(key.back()))
            key += '|';
        key += c, blank = false;
    }
    return key;
}

// What a part of the building holds, after a dash.
std::string described(Random& random, std::string name, bool wider = false) {
    if (draw(random, 0, 3) != 0)
        return name;
    if (wider)
        return name + oneOf<std::string>(random, {" - byt 2", " – byt 12", " (sekce B)", "\\byt 3",
                                                  " - křídlo A", "-sklady"});
    return name + oneOf<std::string>(random, {" - byty", " – kanceláře", " -sklady", " — obchod"});
}

struct Floor {
    std::string name;
    long place = none; // what the name says: its lowest place, and its highest
    long highest = none;
    double building = 0; // where the building has it, bottom up
    double x = 0, y = 0;
    std::optional<int> typedLevel;
    bool numbered = false; // a storey by number or "Přízemí"
};

// A building of floors bottom up, each named from the grammar.
std::vector<Floor> makeBuilding(Random& random, bool wider = false) {
    std::vector<Floor> floors;
    // Names the document would take for one floor, written once: a storey
    // written alike, or the same name.
    std::set<std::string> keys;
    auto add = [&](std::string name, long place, double building, const std::string& storeyKey = "") -> bool {
        if (!keys.insert(storeyKey.empty() ? oneFloor(name) : storeyKey).second)
            return false;
        Floor f;
        f.name = written(random, std::move(name), wider);
        f.place = f.highest = place;
        f.numbered = !storeyKey.empty();
        f.building = building;
        floors.push_back(f);
        return true;
    };
    const int basements = draw(random, 0, 2), above = draw(random, 1, 12);
    auto addStorey = [&](int s, double building) {
        StoreyName n = storeyName(random, s, wider && draw(random, 0, 1));
        if (wider)
            n.name = withLevelOrFlat(random, s, n.name);
        add(described(random, n.name, wider), 10L * s, building,
            "storey " + std::to_string(s) + " " + n.written);
    };
    for (int s = -basements; s < above; ++s)
        if (draw(random, 0, 6) != 0)
            addStorey(s, 10.0 * s);
    // One storey written two ways ("1.NP", "Přízemí"), drawn as floors apart.
    for (int k = draw(random, -2, 2); k > 0; --k)
        if (const int storey = draw(random, -basements, above - 1); true)
            addStorey(storey, 10.0 * storey + 0.25);
    // Two words of one place are drawn on purpose now and then; a basement
    // word may name the first basement.
    std::vector<std::string> basement = {"Sklep", "Suterén", "Podzemí"};
    std::shuffle(basement.begin(), basement.end(), random);
    for (int k = draw(random, -1, 2); k > 0; --k) {
        if (add(basement[static_cast<size_t>(k)], basementWordPlace, basementWordPlace + 0.1 * k))
            floors.back().place = -10;
    }
    const std::vector<std::pair<std::string, int>> attic = {
        {"Podkroví", 0}, {"Mansarda", 0}, {"Půda", 1}, {"Střecha", 2}};
    std::set<size_t> attics;
    for (int k = draw(random, -1, 2); k > 0; --k)
        attics.insert(static_cast<size_t>(draw(random, 0, 3)));
    // An attic word stands over every numbered storey.
    for (size_t a : attics) {
        // A roof or an attic at its level is still the roof or the attic.
        const std::string level =
            wider && draw(random, 0, 2) == 0 ? " " + levelMark(random, draw(random, 60, 200) * 100) : "";
        add(attic[a].first + level, atticPlace + attic[a].second, atticPlace + attic[a].second + 0.01 * a);
    }
    // A mezzanine word alone says no storey: the building has it over any one.
    for (int k = draw(random, -1, 2); k > 0; --k) {
        const int s = draw(random, 0, above - 1);
        const bool bare = draw(random, 0, 2) == 0;
        std::string name =
            bare ? oneOf<std::string>(random, {"Mezipatro", "Mezanin", "Mezanín"})
                 : oneOf<std::string>(random, {"Mezipatro ", "Mezanin nad "}) + storeyName(random, s).name;
        add(name, bare ? none : 10L * s + 3, 10.0 * s + 3 + 0.1 * k);
    }
    if (wider) {
        // Mezzanines written apart or with a dash, over the storey they
        // follow or under the one they stand under.
        for (int k = draw(random, -1, 2); k > 0; --k) {
            const int s = draw(random, 0, above - 1);
            std::string name;
            long place = 10L * s + 3;
            switch (draw(random, 0, 3)) {
            case 0:
                if (draw(random, 0, 1)) {
                    name = oneOf<std::string>(random, {"Mezi patro", "Mezi-patro", "MEZIPATRO", "Mezipatro"});
                    place = none;
                } else {
                    name = "Mezi patro nad " + storeyName(random, s).name;
                }
                break;
            case 1:
                name = storeyName(random, s).name + " - mezipatro";
                break;
            case 2:
                name = "Mezipatro pod " + storeyName(random, s + 1).name;
                break;
            default:
                name = "Mezanín " + storeyName(random, s).name;
            }
            add(name, place, 10.0 * s + 3 + 0.1 * k);
        }
        // Names of two storeys, lists and ranges: no one storey.
        for (int k = draw(random, -2, 2); k > 0 && above > 1; --k) {
            const int a = draw(random, 1, above - 1), b = draw(random, a + 1, above);
            const std::string ra = roman(a), rb = roman(b), na = std::to_string(a), nb = std::to_string(b);
            add(oneOf<std::string>(random,
                                   {na + ".NP/" + nb + ".NP", "NP " + ra + " a " + rb, "NP I a V",
                                    na + ".-" + nb + ".NP", na + ". a " + nb + ". NP", "NP " + na + "," + nb,
                                    "Podlaží " + na + "-" + nb, ra + ".-" + rb + ". PP",
                                    nb + ".NP + podkroví", "Suterén a přízemí", "Suterén a podkroví",
                                    "Půda a střecha", "Přízemí a " + nb + ".NP", na + ".\xF7" + nb + ".NP",
                                    na + ". \xF7 " + nb + ". NP", "NP " + na + "\xF7" + nb,
                                    ra + ".\xF7" + rb + ". NP", na + ".\x97" + nb + ".NP",
                                    "od " + na + ". do " + nb + ". NP"}),
                none, draw(random, -30, 130) + 0.5);
        }
        // Rooms over or under a storey: no storey, or a basement or attic
        // word's own place.
        for (int k = draw(random, -1, 2); k > 0; --k) {
            const int s = draw(random, -basements, above - 1);
            switch (draw(random, 0, 3)) {
            case 0:
                add("Strojovna výtahu nad " + storeyName(random, s).name, none, draw(random, -30, 130) + 0.5);
                break;
            case 1:
                add("Instalační prostor pod " + storeyName(random, s).name, none,
                    draw(random, -30, 130) + 0.5);
                break;
            case 2:
                if (add(oneOf<std::string>(random, {"Suterén pod ", "Sklep pod "}) +
                            oneOf<std::string>(random, {"1.NP", "přízemím", "NP 1"}),
                        basementWordPlace, basementWordPlace + 0.05))
                    floors.back().place = -10;
                break;
            default: {
                const int rank = draw(random, 1, 2);
                add((rank == 1 ? "Půda nad " : "Střecha nad ") + storeyName(random, above - 1).name,
                    atticPlace + rank, atticPlace + rank + 0.05);
            }
            }
        }
        // Names one blank or a backslash apart: two floors each.
        for (int k = draw(random, -1, 2); k > 0; --k) {
            const auto pair = oneOf<std::pair<std::string, std::string>>(random, {{"Sklad 1 2", "Sklad 12"},
                                                                                  {"Sklad\\1", "Sklad 1"},
                                                                                  {"Kóje A\\B", "Kóje AB"},
                                                                                  {"Dílna 2 1", "Dílna 21"}});
            add(pair.first, none, draw(random, -30, 130) + 0.5);
            add(pair.second, none, draw(random, -30, 130) + 0.5);
        }
    }
    // Names that say no storey stand anywhere in the building.
    // A "v" after the storey word is the Czech "in", no fifth storey.
    std::vector<std::string> words = {"Strojovna",
                                      "Technické podlaží",
                                      "Garáže",
                                      "Dílna",
                                      "Archiv",
                                      "Kotelna",
                                      "Sklad",
                                      "Technická místnost",
                                      "Kóje",
                                      "Výměníková stanice",
                                      "Podlaží v přístavbě",
                                      "Patro v dvorním křídle"};
    if (wider)
        // Levels the rule cannot order among storeys of unknown levels, and
        // signed counts it cannot tell from counts from 1.
        words.insert(words.end(), {"Technické patro", "Strojovna VZT", "Technické podlaží 2", "Sklad\\archiv",
                                   "Úroveň +3,150", "Mezipatro +4,500", "Podlaží +1", "Podlaží +2",
                                   // A minus before the count inside the name, a wing's letter alone.
                                   "Garáže -1.NP", "Sklepy (-1.NP)",
                                   "Garáže \x96"
                                   "2.NP",
                                   "Garáže -1. podlaží", "Podlaží C", "Patro D"});
    std::shuffle(words.begin(), words.end(), random);
    for (int k = draw(random, -2, 3); k > 0; --k) {
        std::string name = words[static_cast<size_t>(k)];
        if (draw(random, 0, 2) == 0)
            name += " " + std::to_string(draw(random, 1, 12));
        add(name, none, draw(random, -30, 130) + 0.5);
    }
    std::sort(floors.begin(), floors.end(),
              [](const Floor& a, const Floor& b) { return a.building < b.building; });
    return floors;
}

enum Layout { bottomUp, topDown, sideBySide, oneOffTheRow, grid, tight, farAway, layouts };
const char* const layoutNames[] = {"bottom up", "top down", "side by side", "one off the row",
                                   "grid",      "tight",    "far away"};

// Where the plan draws each floor's stand mark; its fixtures 850 mm below and above.
void drawPlan(std::vector<Floor>& floors, Layout layout, Random& random) {
    const size_t n = floors.size(), odd = static_cast<size_t>(draw(random, 0, static_cast<int>(n) - 1));
    const bool up = draw(random, 0, 1);
    for (size_t i = 0; i < n; ++i) {
        Floor& f = floors[i];
        const double at = static_cast<double>(i);
        f.x = 0, f.y = 0;
        switch (layout) {
        case bottomUp:
            f.y = at * 3000;
            break;
        case topDown:
            f.y = -at * 3000;
            break;
        case sideBySide:
            f.x = at * 15000, f.y = draw(random, -50, 50);
            break;
        case oneOffTheRow: // 2 m off the row: 0.3 m clear
            f.x = at * 15000, f.y = i == odd ? (up ? 2000 : -2000) : draw(random, -50, 50);
            break;
        case grid:
            f.x = static_cast<double>(i % 2) * 15000, f.y = static_cast<double>(i / 2) * 3000;
            break;
        case tight: // 0.9 m clear between the drawings
            f.y = at * 2600;
            break;
        case farAway:
            f.y = i == odd ? (up ? 40000 + at * 3000 : -40000) : at * 3000;
            break;
        default:
            break;
        }
    }
}

// The plan draws a clearly under b: more than 0.2 m between a's highest
// and b's lowest fixture.
bool drawnBelow(const Floor& a, const Floor& b) {
    return (b.y - 850) - (a.y + 850) > 200;
}

bool hasCycle(const std::vector<std::vector<char>>& edge) {
    const size_t n = edge.size();
    std::vector<int> state(n, 0); // 0 new, 1 on the path, 2 done
    std::function<bool(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        for (size_t j = 0; j < n; ++j)
            if (edge[i][j] && (state[j] == 1 || (state[j] == 0 && visit(j))))
                return true;
        state[i] = 2;
        return false;
    };
    for (size_t i = 0; i < n; ++i)
        if (state[i] == 0 && visit(i))
            return true;
    return false;
}

// The floors the warning names before its order bottom up, each one of
// `floors` (a name may hold ", " itself: "2.NP, +3,150 m"): the longest
// name that ends at ", " or at the end of the list.
std::vector<std::string> namedInMessage(const std::string& message, const std::vector<Floor>& floors,
                                        const std::string& head, const char* tail) {
    const size_t from = message.find(head), to = message.find(tail);
    if (from != 0 || to == std::string::npos)
        return {message};
    std::vector<std::string> names;
    const std::string list = message.substr(head.size(), to - head.size());
    for (size_t at = 0; at < list.size();) {
        const Floor* longest = nullptr;
        for (const Floor& f : floors) {
            const size_t end = at + f.name.size();
            if (list.compare(at, f.name.size(), f.name) == 0 &&
                (end == list.size() || list.compare(end, 2, ", ") == 0) &&
                (!longest || f.name.size() > longest->name.size()))
                longest = &f;
        }
        if (!longest)
            return {list.substr(at)};
        names.push_back(longest->name);
        at += longest->name.size() + 2;
    }
    return names;
}

class FloorOrderGenerated : public floor_plan_testing::FloorPlanTest {
  protected:
    // Seventy buildings in seven layouts each; `wider` draws the forms of
    // the wider grammar besides.
    void checkPlans(bool wider);
};

TEST_F(FloorOrderGenerated, NamesAndTypedLevelsDecideThePlanProposesTheWarningNamesEveryGuess) {
    checkPlans(false);
}

// Roman numbers with every word, counts after "nadzemní podlaží", mezzanines
// written apart, names of two storeys, lists and ranges, wings with numbers,
// tabs and non-breaking spaces, names one blank or a backslash apart, levels
// after storeys and attic words ("NP 2 +6,300", "Střecha +12,600"), points
// between the letters ("2.N.P."), a flat's number before a dash ("Byt 3.2 -
// 3.NP"), levels and signed counts alone ("Úroveň +3,150", "Podlaží +1"),
// ranges by the division sign, an em dash or "od ... do", a minus before the
// count inside a name ("Garáže -1.NP"), "č." before the count, letters of
// buildings and wings ("Objekt D NP 1", "Podlaží C"), rooms over or under a
// storey ("Strojovna výtahu nad 5.NP", "Půda nad 3.NP", "Sklep pod
// přízemím"), and more typed levels.
TEST_F(FloorOrderGenerated, WiderGrammarTheSameProperties) {
    checkPlans(true);
}

void FloorOrderGenerated::checkPlans(bool wider) {
    CUseDrenixRes resources;
    Random random(wider ? 20261216 : 20261215);
    int plans = 0, floorsDrawn = 0, withGuesses = 0, withTyped = 0, planProposes = 0;
    // Plans with one storey written two ways, a basement word beside 1.PP, an
    // attic word beside the top storey, a "v" after the storey word.
    int twoWays = 0, basementPairs = 0, withV = 0;
    // Typed levels read, stored values set aside, plans with typed levels
    // against the names, runs after a floor was added or renamed.
    int typedLevels = 0, setAside = 0, againstNames = 0, nextRuns = 0;
    int wrongOrders = 0, silentWrongOrders = 0, wronglyNamed = 0, wronglyMarked = 0, floorsLost = 0;
    int wrongByLayout[layouts] = {};
    // Names with a level, with points between the letters, with a flat's number before the storey.
    int levelNames = 0, dottedNames = 0, flatNames = 0;
    // Names of the forms a review found misread: ranges by the division sign,
    // an em dash or "od ... do", a minus before a count inside, "č.", a
    // building's letter, a room over or under a storey.
    int reviewNames = 0;
    const std::regex review("\xF7|[0-9.]\x97[0-9]| do |[^ ] +[-\x96][0-9]|\\([-\x96][0-9]|[\xE8\xC8"
                            "cC]\\. [0-9]|(budova|blok|objekt) . np| nad | pod ",
                            std::regex::icase),
        mezzanine("mez", std::regex::icase);
    const std::regex level("[-+\xB1][0-9]{1,3}[.,][0-9]{3}"), dotted("[nNpP]\\.[ \t\xA0]*[pP]\\."),
        flat("^[ ]*(byt|BYT|Byt) ");
    for (int building = 0; building < 70; ++building) {
        std::vector<Floor> floors = makeBuilding(random, wider);
        if (floors.empty())
            continue;
        for (const Floor& f : floors) {
            levelNames += std::regex_search(f.name, level);
            dottedNames += std::regex_search(f.name, dotted);
            flatNames += std::regex_search(f.name, flat);
            reviewNames += std::regex_search(f.name, review) && !std::regex_search(f.name, mezzanine);
        }
        if (draw(random, 0, wider ? 1 : 3) == 0)
            for (int k = draw(random, 1, 2); k > 0; --k)
                floors[static_cast<size_t>(draw(random, 0, static_cast<int>(floors.size()) - 1))].typedLevel =
                    draw(random, -200, 400) * 100;
        // Stored heights, slabs and soffits now and then, some outside the rule.
        struct StoredFloor {
            std::string height, soffit, ceiling;
        };
        std::map<std::string, StoredFloor> storedValues;
        if (draw(random, 0, 2) == 0)
            for (const Floor& f : floors) {
                auto value = [&](int low, int high) {
                    return draw(random, 0, 2) ? std::string() : std::to_string(draw(random, low, high));
                };
                storedValues[f.name] = {value(0, 24000), value(-300, 2500), value(-300, 2500)};
            }
        // One run over the plan with Drenix.DAT as it stands: the order, what
        // is said, what is set aside, the rule over the floors as placed.
        auto check = [&](std::vector<Floor>& floors, int layout, const std::string& run, bool save) {
            PCutDocument doc;
            doc.initFromHost();
            for (const Floor& f : floors) {
                auto mark = std::make_unique<PCutStandMark>();
                mark->setName("S1");
                mark->setFloorName(f.name.c_str());
                mark->position = {f.x, f.y};
                doc.elements.push_back(std::move(mark));
                for (const double dy : {-850.0, 850.0}) {
                    auto fixture = std::make_unique<PCutFixture>();
                    fixture->setFloorName(f.name.c_str());
                    fixture->position = {f.x + dy, f.y + dy};
                    doc.elements.push_back(std::move(fixture));
                }
            }
            std::shuffle(doc.elements.begin(), doc.elements.end(), random);
            doc.loadSettingsAndFloors();
            EXPECT_EQ(doc.refusedValues, std::vector<std::string>{});
            // The key a floor's values are stored under (a renamed floor's
            // may be the one its old name had).
            auto keyOf = [&](const std::string& name) {
                std::string key;
                const PCutFloor* f = doc.findFloor(name.c_str());
                if (f && !f->oldKey.empty())
                    return f->oldKey;
                return floorKey(name.c_str(), key) ? key : std::string();
            };
            // FLOOR_INFO as the load read it, read once (keys in any case).
            std::map<std::string, std::string> info;
            for (const std::string& line : plat::ini::sectionLines(drenixDat, "FLOOR_INFO"))
                if (const size_t eq = line.find('='); eq != std::string::npos)
                    info.emplace(plat::fs::foldCase(line.substr(0, eq)), line.substr(eq + 1));
            auto stored = [&](const std::string& key) {
                const auto it = info.find(plat::fs::foldCase(key));
                return it == info.end() ? std::string() : it->second;
            };
            // The typed levels as stored, by floor: what places those floors.
            std::map<std::string, double> typedStored;
            for (const Floor& f : floors) {
                const std::string key = keyOf(f.name);
                if (!key.empty() && stored(key + "_LEVEL_TYPED") == "1")
                    typedStored[f.name] = plat::text::parseNumber(stored(key + "_LEVEL")).value_or(0);
            }

            // A stored height, slab or soffit outside the rule is set aside and
            // named; one inside it never (the defaults: 3600, 500 and 150 mm).
            std::set<std::string> asideKeys, expectedAside;
            for (const std::string& v : doc.setAsideValues)
                asideKeys.insert(v.substr(0, v.find(" = ")));
            for (const Floor& f : floors) {
                const std::string key = keyOf(f.name);
                if (key.empty())
                    continue;
                auto number = [&](const char* suffix, double fallback, bool& given) {
                    const auto v = plat::text::parseNumber(stored(key + suffix));
                    given = v.has_value();
                    return v.value_or(fallback);
                };
                bool hs, ss, cs;
                double h = number("_HEIGHT", 3600, hs), so = number("_SOFFIT", 500, ss),
                       ce = number("_CEILING", 150, cs);
                if (ss && so < 0)
                    expectedAside.insert("FLOOR_INFO " + key + "_SOFFIT"), so = 500, ss = false;
                if (cs && ce < 0)
                    expectedAside.insert("FLOOR_INFO " + key + "_CEILING"), ce = 150, cs = false;
                if (hs && (h < 1500 || h > 20000))
                    expectedAside.insert("FLOOR_INFO " + key + "_HEIGHT"), h = 3600, hs = false;
                // Slab and soffit under the storey: the stored ones give way,
                // then a stored height (the defaults keep the rule).
                if (so + ce >= h) {
                    if (ss)
                        expectedAside.insert("FLOOR_INFO " + key + "_SOFFIT"), so = 500;
                    if (cs)
                        expectedAside.insert("FLOOR_INFO " + key + "_CEILING"), ce = 150;
                    if (so + ce >= h && hs)
                        expectedAside.insert("FLOOR_INFO " + key + "_HEIGHT");
                }
            }
            // Typed levels the rule sets aside are the load's to choose (the
            // upper of two too near); each is named, and its floor is placed
            // by its name.
            std::map<std::string, double> typed;
            for (const auto& [name, level] : typedStored) {
                const PCutFloor* f = doc.findFloor(name.c_str());
                ASSERT_TRUE(f) << name;
                const std::string key = keyOf(name);
                if (f->levelTyped) {
                    EXPECT_EQ(f->level, level) << name;
                    typed[name] = level;
                } else {
                    EXPECT_TRUE(asideKeys.count("FLOOR_INFO " + key + "_LEVEL"))
                        << name << " typed " << level;
                    expectedAside.insert("FLOOR_INFO " + key + "_LEVEL");
                }
                ++typedLevels;
            }
            setAside += static_cast<int>(asideKeys.size());
            std::set<std::string> notLevels;
            for (const std::string& k : asideKeys)
                if (k.size() < 6 || k.compare(k.size() - 6, 6, "_LEVEL") != 0)
                    notLevels.insert(k);
            std::set<std::string> expectedNotLevels;
            for (const std::string& k : expectedAside)
                if (k.size() < 6 || k.compare(k.size() - 6, 6, "_LEVEL") != 0)
                    expectedNotLevels.insert(k);
            EXPECT_EQ(notLevels, expectedNotLevels) << ::testing::PrintToString(doc.setAsideValues);
            for (const std::string& k : asideKeys)
                EXPECT_TRUE(expectedAside.count(k))
                    << k << " set aside: " << ::testing::PrintToString(doc.setAsideValues);
            // The floors as placed keep the rule.
            for (size_t i = 0; i < doc.floors.size(); ++i) {
                const PCutFloor& f = doc.floors[i];
                const double storey =
                    i + 1 < doc.floors.size() ? doc.floors[i + 1].level - f.level : f.height;
                EXPECT_GE(storey, 1500) << f.name;
                EXPECT_LE(storey, 20000) << f.name;
                EXPECT_GE(f.ceiling, 0) << f.name;
                EXPECT_GE(f.soffit, 0) << f.name;
                EXPECT_LT(f.ceiling + f.soffit, storey) << f.name;
            }

            // Expected from what the generator meant: a floor is fixed by its
            // typed level, or by a name that puts it under or over every other
            // named floor.
            const size_t n = floors.size();
            auto isTyped = [&](size_t i) { return typed.count(floors[i].name) != 0; };
            auto namedUnder = [&](size_t i, size_t j) {
                return floors[i].place != none && floors[j].place != none &&
                       floors[i].highest < floors[j].place;
            };
            std::vector<char> guessed(n, 0);
            bool anyTyped = false;
            for (size_t i = 0; i < n; ++i) {
                anyTyped = anyTyped || isTyped(i);
                for (size_t j = 0; j < n && !isTyped(i); ++j)
                    guessed[i] =
                        guessed[i] ||
                        (j != i && (floors[i].place == none ||
                                    (floors[j].place != none && !namedUnder(i, j) && !namedUnder(j, i))));
            }
            withTyped += anyTyped;
            bool two = false, basementPair = false, v = false;
            for (size_t i = 0; i < n; ++i) {
                v = v || floors[i].name.find(" v ") != std::string::npos;
                for (size_t j = 0; j < n; ++j) {
                    const bool open = j != i && floors[i].place != none && floors[j].place != none &&
                                      !namedUnder(i, j) && !namedUnder(j, i);
                    two = two || (open && floors[i].numbered && floors[j].numbered);
                    basementPair = basementPair ||
                                   (open && floors[j].numbered && floors[i].highest == basementWordPlace);
                }
            }
            twoWays += two, basementPairs += basementPair, withV += v;
            // Among the floors without a typed level: the names' order, and the
            // plan's where it contradicts them nowhere (not even through others).
            std::vector<std::vector<char>> byNames(n, std::vector<char>(n, 0)), withPlan;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    byNames[i][j] = !isTyped(i) && !isTyped(j) && namedUnder(i, j);
            withPlan = byNames;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    withPlan[i][j] =
                        withPlan[i][j] || (!isTyped(i) && !isTyped(j) && drawnBelow(floors[i], floors[j]));
            const bool planHolds = !hasCycle(withPlan);
            planProposes += planHolds;

            std::vector<size_t> got; // floor indexes bottom up
            std::vector<std::string> gotNames, marked, expected, against, expectedAgainst;
            for (const PCutFloor& f : doc.floors) {
                gotNames.push_back(f.name);
                size_t i = 0;
                while (i < n && floors[i].name != f.name)
                    ++i;
                got.push_back(i);
                if (f.placedByName)
                    marked.push_back(f.name);
                if (f.levelAgainstNames)
                    against.push_back(f.name);
            }
            for (size_t i = 0; i < n; ++i)
                if (guessed[i])
                    expected.push_back(floors[i].name);
            std::string meant; // the building bottom up: name, place, typed level
            for (const Floor& f : floors)
                meant +=
                    "\n  \"" + f.name + "\" " + (f.place == none ? "-" : std::to_string(f.place)) +
                    (f.highest != f.place ? ".." + std::to_string(f.highest) : "") +
                    (typedStored.count(f.name) ? " typed " + formatNumber("%g", typedStored[f.name]) : "") +
                    (typed.count(f.name)         ? ""
                     : typedStored.count(f.name) ? " (set aside)"
                                                 : "") +
                    " at " + std::to_string(static_cast<int>(f.x)) + "," +
                    std::to_string(static_cast<int>(f.y));
            SCOPED_TRACE(run + std::string(layoutNames[layout]) + ", building " + std::to_string(building) +
                         ": " + ::testing::PrintToString(gotNames) + meant);
            const std::vector<std::string> named = [&] {
                const std::string message = floorOrderMessage(doc);
                return message.empty() ? std::vector<std::string>{}
                                       : namedInMessage(message, floors, "Pořadí podlaží ", " neurču");
            }();
            const std::vector<std::string> namedAgainst = [&] {
                const std::string message = floorLevelMessage(doc);
                return message.empty() ? std::vector<std::string>{}
                                       : namedInMessage(message, floors, "Úrovně podlaží ", " odporují");
            }();
            const auto said = [&](const std::string& name) {
                return std::find(named.begin(), named.end(), name) != named.end() ||
                       std::find(namedAgainst.begin(), namedAgainst.end(), name) != namedAgainst.end();
            };
            bool wrong = false, silent = false;
            // Every floor its own: two floors taken as one stand at one level,
            // said only when the warning names the floor that took the other.
            for (const Floor& f : floors)
                if (std::find(gotNames.begin(), gotNames.end(), f.name) == gotNames.end()) {
                    const PCutFloor* took = doc.findFloor(f.name.c_str());
                    ADD_FAILURE() << "\"" << f.name << "\" taken as \"" << (took ? took->name : "") << "\"";
                    wrong = true;
                    silent = silent || !took || !said(took->name);
                    ++floorsLost;
                }
            // Pairs out of order, and whether the warning names a floor of
            // each. A typed level against the names' order is no fault of the
            // order: its two floors are both said.
            for (size_t a = 0; a < got.size(); ++a)
                for (size_t b = a + 1; b < got.size(); ++b) {
                    if (got[a] == n || got[b] == n)
                        continue;
                    const Floor &lower = floors[got[a]], &upper = floors[got[b]];
                    const bool bothTyped = isTyped(got[a]) && isTyped(got[b]);
                    const auto& rule = planHolds ? withPlan : byNames;
                    if (rule[got[b]][got[a]] || (bothTyped && typed[lower.name] > typed[upper.name])) {
                        wrong = true;
                        silent = silent || (!said(lower.name) && !said(upper.name));
                        ADD_FAILURE() << "out of order: " << upper.name << " under " << lower.name;
                    }
                    if ((isTyped(got[a]) || isTyped(got[b])) && namedUnder(got[b], got[a])) {
                        for (const Floor* f : {&lower, &upper})
                            if (std::find(expectedAgainst.begin(), expectedAgainst.end(), f->name) ==
                                expectedAgainst.end())
                                expectedAgainst.push_back(f->name);
                    }
                }
            wrongOrders += wrong;
            silentWrongOrders += silent;
            wrongByLayout[layout] += wrong;
            withGuesses += !expected.empty();
            againstNames += !expectedAgainst.empty();
            auto differ = [](std::vector<std::string> a, std::vector<std::string> b) {
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                std::vector<std::string> out;
                std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                              std::back_inserter(out));
                return static_cast<int>(out.size());
            };
            wronglyNamed += differ(named, expected) + differ(namedAgainst, expectedAgainst);
            wronglyMarked += differ(marked, expected) + differ(against, expectedAgainst);
            for (auto* list : {&expected, &marked, &against, &expectedAgainst})
                std::sort(list->begin(), list->end());
            std::vector<std::string> namedSorted = named, namedAgainstSorted = namedAgainst;
            std::sort(namedSorted.begin(), namedSorted.end());
            std::sort(namedAgainstSorted.begin(), namedAgainstSorted.end());
            EXPECT_EQ(marked, expected);
            EXPECT_EQ(namedSorted, expected) << floorOrderMessage(doc);
            EXPECT_EQ(against, expectedAgainst);
            EXPECT_EQ(namedAgainstSorted, expectedAgainst) << floorLevelMessage(doc);
            if (!expected.empty()) {
                const bool one = floorOrderMessage(doc).find("neurčuje jeho název") != std::string::npos;
                EXPECT_EQ(one, expected.size() == 1) << floorOrderMessage(doc);
            }
            // What the page saves on OK, for a run after this one.
            if (save)
                doc.saveFloors();
        };
        for (int layout = 0; layout < layouts; ++layout) {
            ++plans;
            floorsDrawn += static_cast<int>(floors.size());
            drawPlan(floors, static_cast<Layout>(layout), random);
            std::filesystem::remove(plat::fs::resolve(drenixDat));
            for (const Floor& f : floors) {
                std::string key;
                ASSERT_TRUE(floorKey(f.name.c_str(), key));
                if (f.typedLevel) {
                    plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL").c_str(),
                                           std::to_string(*f.typedLevel).c_str());
                    plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL_TYPED").c_str(), "1");
                }
                if (const auto s = storedValues.find(f.name); s != storedValues.end())
                    for (auto [suffix, value] :
                         {std::pair{"_HEIGHT", &s->second.height}, std::pair{"_SOFFIT", &s->second.soffit},
                          std::pair{"_CEILING", &s->second.ceiling}})
                        if (!value->empty())
                            plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + suffix).c_str(),
                                                   value->c_str());
            }
            const bool nextRun = layout == building % layouts;
            check(floors, layout, "", nextRun);
            if (!nextRun)
                continue;
            // The next run: a floor added to the plan, or one renamed (its
            // name written another way, which may or may not keep its key).
            std::vector<Floor> next = floors;
            const size_t at = static_cast<size_t>(draw(random, 0, static_cast<int>(next.size()) - 1));
            if (draw(random, 0, 1)) {
                Floor added = next[at];
                const int storey =
                    next[at].place == none || next[at].place < 0 || next[at].place >= atticPlace
                        ? 0
                        : static_cast<int>(next[at].place / 10);
                switch (draw(random, 0, 2)) {
                case 0:
                    added.name = "Mezipatro " + storeyName(random, storey).name;
                    added.place = added.highest = 10L * storey + 3;
                    break;
                case 1:
                    added.name = oneOf<std::string>(random, {"Mezanin", "Sklad 99", "Technická místnost 2"});
                    added.place = added.highest = none;
                    break;
                default:
                    added.name = std::to_string(40 + draw(random, 0, 9)) + ".NP";
                    added.place = added.highest = 10L * (39 + std::stoi(added.name));
                    added.numbered = true;
                }
                added.typedLevel.reset();
                added.y += 1500, added.x += 100;
                if (std::none_of(next.begin(), next.end(),
                                 [&](const Floor& f) { return oneFloor(f.name) == oneFloor(added.name); }))
                    next.push_back(added);
            } else {
                next[at].name = written(random, next[at].name, wider);
            }
            ++nextRuns;
            check(next, layout, "the next run, ", false);
        }
    }
    std::cout << (wider ? "wider grammar, " : "") << "generated plans: " << plans << " (" << floorsDrawn
              << " floors; " << withGuesses << " with floors no name or typed level fixes, " << withTyped
              << " with typed levels, " << planProposes << " where the plan agrees with the names; "
              << twoWays << " with one storey written two ways, " << basementPairs
              << " with a basement word beside 1.PP, " << againstNames
              << " with typed levels against the names, " << typedLevels << " typed levels read, " << setAside
              << " stored values set aside, " << nextRuns << " runs after a floor was added or renamed, "
              << withV << " with a \"v\" after the storey word; names of floors with a level: " << levelNames
              << ", with points between the letters: " << dottedNames
              << ", with a flat's number: " << flatNames << ", of the reviewed forms: " << reviewNames
              << ")\n"
              << "wrong orders: " << wrongOrders << " (silent: " << silentWrongOrders
              << "), wrongly named floors in the warning: " << wronglyNamed
              << ", wrongly marked floors: " << wronglyMarked << ", floors taken as another: " << floorsLost
              << "\n";
    for (int layout = 0; layout < layouts; ++layout)
        std::cout << "  wrong orders " << layoutNames[layout] << ": " << wrongByLayout[layout] << " of "
                  << plans / layouts << "\n";
}

} // namespace generated_floors
} // namespace drenix
