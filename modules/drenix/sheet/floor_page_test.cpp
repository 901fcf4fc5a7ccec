// The floor page's level, slab and soffit cells and its top height under
// texts and edit orders the cell editor lets through only by paste or by
// its filter, and what the next run makes of the floors the page saved: a
// level the page took places its floor there again, and every floor keeps
// the floor rule by the round trip (no storey under 1.5 m or over 20 m, no
// slab or soffit under 0, slab and soffit under their storey).
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/sheet/pcut_sheet.h"
#include "modules/drenix/sheet/sheet_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"
#include "tests/support/picture_text.h"
#include "tests/support/replace_kills.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace drenix {
namespace floor_page {

namespace ini = plat::ini;
namespace shown = vxtest::pictures;

using Stored = std::vector<std::pair<std::string, std::string>>;

class FloorPage : public SheetTest {
  protected:
    // A fresh Drenix.DAT holding only the FLOOR_INFO keys given.
    void store(const Stored& stored) {
        std::filesystem::remove(plat::fs::resolve(dat));
        for (const auto& [key, value] : stored)
            ini::writeString(dat, "FLOOR_INFO", key.c_str(), value.c_str());
    }
    // The floor page opened, the steps, a picture, then the sheet's end.
    void script(const std::string& steps, const std::string& picture, const std::string& end = "ok") {
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
        auto p = root.path() / "sheet.txt";
        std::ofstream(p) << plat::text::cp1250ToUtf8("dialog \"Řez kanalizací\"\nchoose 12320 1\n" + steps +
                                                     "picture \"" + picture + "\"\n" + end + "\n");
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
    std::unique_ptr<PCutDocument> document(const std::vector<std::string>& floors) {
        auto doc = std::make_unique<PCutDocument>();
        for (const std::string& floor : floors) {
            auto m = std::make_unique<PCutStandMark>();
            m->setFloorName(floor.c_str());
            m->setName("S1");
            doc->elements.push_back(std::move(m));
        }
        doc->loadSettingsAndFloors();
        return doc;
    }
    int run(PCutDocument& doc) {
        CUseDrenixRes res;
        return runRiserSheet(doc, nullptr, {}, 40, 2.5);
    }
};

// The steps that edit the level cell of a row (rows 15 pixels apart from row 0 at 30).
std::string editLevel(int row, const std::string& step) {
    const std::string click = "click 1038 150 " + std::to_string(30 + 15 * row) + "\n";
    return "focus 1106\n" + click + click + (step.empty() ? "" : step + "\n") + "key Return focus\n";
}

struct Level {
    double level;
    bool typed;
};

std::map<std::string, Level> levels(const PCutDocument& doc) {
    std::map<std::string, Level> out;
    for (const PCutFloor& f : doc.floors)
        out[f.name] = {f.level, f.levelTyped};
    return out;
}

// The floor rule over the floors bottom up: each storey (to the next
// floor's level, the top floor's own height) 1.5 to 20 m, its slab and
// soffit not negative and together under it.
void expectChecked(const PCutDocument& doc, const char* which) {
    std::vector<const PCutFloor*> byLevel;
    for (const PCutFloor& f : doc.floors)
        byLevel.push_back(&f);
    std::sort(byLevel.begin(), byLevel.end(),
              [](const PCutFloor* a, const PCutFloor* b) { return a->level < b->level; });
    for (size_t i = 0; i < byLevel.size(); ++i) {
        const PCutFloor& f = *byLevel[i];
        const double storey = i + 1 < byLevel.size() ? byLevel[i + 1]->level - f.level : f.height;
        EXPECT_GE(storey, 1500) << which << ": " << f.name;
        EXPECT_LE(storey, 20000) << which << ": " << f.name;
        EXPECT_GE(f.ceiling, 0) << which << ": " << f.name;
        EXPECT_GE(f.soffit, 0) << which << ": " << f.name;
        EXPECT_LT(f.ceiling + f.soffit, storey) << which << ": " << f.name;
    }
}

const std::vector<std::string> fourFloors{"1.NP", "3.NP", "1.PP", "2.NP"};

// Texts the digit filter or a paste brings into one level cell. Rows by
// the rule: 0 1.PP 0, 1 1.NP 3600, 2 2.NP 7200, 3 3.NP 10800.
TEST_F(FloorPage, TextsOutsideThePlainDigits) {
    struct Case {
        const char* what;
        int row;
        std::string step;
        double level;
        bool typed;
        const char* reason; // a word of the reason shown, or none
    };
    const std::string longZeros(40, '0');
    const std::string hugeDigits = "1" + std::string(400, '0');
    const Case cases[] = {
        {"a decimal comma", 2, "type focus \"9000,5\"", 9000.5, true, nullptr},
        {"a decimal point", 2, "type focus \"9000.5\"", 9000.5, true, nullptr},
        {"a plus the filter drops", 2, "type focus \"+9000\"", 9000, true, nullptr},
        {"a pasted plus", 2, "set focus \"+9000\"", 9000, true, nullptr},
        {"pasted blanks round it", 2, "set focus \"  9000 \"", 9000, true, nullptr},
        {"a blank the filter drops leaves the old text", 2, "type focus \"7 200\"", 7200, false, nullptr},
        {"leading zeros", 2, "type focus \"" + longZeros + "9000\"", 9000, true, nullptr},
        {"400 digits", 2, "type focus \"" + hugeDigits + "\"", 7200, false, "přijata"}, // any reason
        {"nan through the filter is nothing typed", 2, "type focus \"nan\"", 7200, false, nullptr},
        {"inf through the filter is nothing typed", 2, "type focus \"inf\"", 7200, false, nullptr},
        {"pasted nan", 2, "set focus \"nan\"", 7200, false, "číslo"},
        {"pasted inf", 2, "set focus \"-inf\"", 7200, false, "číslo"},
        {"pasted blank inside", 2, "set focus \"9 000\"", 7200, false, "číslo"},
        {"two decimal marks", 2, "type focus \"9.000,5\"", 7200, false, "číslo"},
        {"a comma alone", 2, "type focus \",\"", 7200, false, "číslo"},
        {"a pasted exponent", 2, "set focus \"9e3\"", 9000, true, nullptr},
        {"a pasted exponent too far", 2, "set focus \"1e999\"", 7200, false, "číslo"},
        {"a pasted exponent under the floor below", 2, "set focus \"4e3\"", 7200, false, "nejméně"},
        {"a half millimetre short of 1.5 m", 2, "type focus \"5099,5\"", 7200, false, "nejméně"},
        {"a half millimetre over 20 m", 3, "type focus \"27200,5\"", 10800, false, "nejvýše"},
        {"the lowest floor under the rest by just 20 m", 0, "type focus \"-16400\"", -16400, true, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        store({});
        const std::string picture = "drenix_floor_edges_text_" + std::to_string(i) + ".png";
        script(editLevel(c.row, c.step), picture);
        auto doc = document(fourFloors);
        ASSERT_EQ(doc->floors.size(), 4u);
        const std::string name = doc->floors[c.row].name;
        ASSERT_EQ(run(*doc), 1);
        const PCutFloor* f = doc->findFloor(name.c_str());
        ASSERT_TRUE(f);
        EXPECT_DOUBLE_EQ(f->level, c.level);
        EXPECT_EQ(f->levelTyped, c.typed);
        expectChecked(*doc, "this run");
        const plat::CBitmap page = shown::load(vxtest::buildDir() / "pictures" / picture);
        const std::vector<std::string> words{"přijata", c.reason ? c.reason : "přijata"};
        EXPECT_EQ(shown::missingTexts(page, words).size(), c.reason ? 0u : 2u);
    }
}

// Edit orders: a level typed across others, the same cell twice, a
// single floor, thirty floors, levels stored by hand. After OK the floors
// are checked, and the next run reads every floor back where this one left
// it, the typed ones still typed.
TEST_F(FloorPage, TheNextRunKeepsWhatThePageTook) {
    struct Case {
        const char* what;
        Stored stored;
        std::vector<std::string> floors; // as the plan names them
        std::string steps;
        std::map<std::string, Level> expected; // floors the edits decide
    };
    std::vector<std::string> thirty;
    for (int n = 1; n <= 30; ++n)
        thirty.push_back(std::to_string(n) + ".NP");
    const Case cases[] = {
        {"typed down past a ruled floor",
         {},
         fourFloors,
         editLevel(2, "type focus \"2000\""),
         {{"2.NP", {2000, true}}, {"1.NP", {3600, false}}}},
        {"typed up past a ruled floor",
         {},
         fourFloors,
         editLevel(1, "type focus \"9000\""),
         {{"1.NP", {9000, true}}, {"2.NP", {7200, false}}}},
        {"the lowest floor typed over the others",
         {},
         fourFloors,
         editLevel(0, "type focus \"13000\""),
         {{"1.PP", {13000, true}}, {"1.NP", {3600, false}}}},
        {"two typed levels crossing each other",
         {},
         fourFloors,
         editLevel(1, "type focus \"12600\"") + editLevel(2, "type focus \"1800\""),
         {{"1.NP", {12600, true}}, {"3.NP", {1800, true}}}},
        {"the same cell twice",
         {},
         fourFloors,
         editLevel(2, "type focus \"9000\"") + editLevel(2, "type focus \"8000\""),
         {{"2.NP", {8000, true}}}},
        {"typed then emptied",
         {},
         fourFloors,
         editLevel(2, "type focus \"9000\"") + editLevel(2, "set focus \"\""),
         {{"2.NP", {7200, false}}}},
        {"a single floor anywhere",
         {},
         {"1.NP"},
         editLevel(0, "type focus \"-45000\""),
         {{"1.NP", {-45000, true}}}},
        {"thirty floors, one typed among the top ones",
         {},
         thirty,
         editLevel(1, "type focus \"52200\""),
         {{"2.NP", {52200, true}}, {"15.NP", {50400, false}}, {"16.NP", {54000, false}}}},
        {"thirty floors, a typed level too near",
         {},
         thirty,
         editLevel(1, "type focus \"51500\""),
         {{"2.NP", {3600, false}}}},
        {"a typed floor stored by hand at -50 m, shown and saved",
         {{"1.PP_LEVEL", "-50000"}, {"1.PP_LEVEL_TYPED", "1"}},
         fourFloors,
         "",
         {{"1.PP", {-50000, true}}}},
        {"a stored level that is no number, shown and saved",
         {{"1.PP_LEVEL", "0"}, {"2.NP_LEVEL", "nan"}, {"2.NP_LEVEL_TYPED", "1"}},
         fourFloors,
         "",
         {{"2.NP", {7200, false}}}},
        {"a hand-stored level moved on the page",
         {{"1.PP_LEVEL", "0"}, {"2.NP_LEVEL", "9000"}, {"2.NP_LEVEL_TYPED", "1"}},
         fourFloors,
         editLevel(3, "type focus \"1600\""),
         {{"2.NP", {1600, true}}, {"1.NP", {3600, false}}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        store(c.stored);
        script(c.steps, "drenix_floor_edges_order_" + std::to_string(i) + ".png");
        auto doc = document(c.floors);
        ASSERT_EQ(doc->floors.size(), c.floors.size());
        ASSERT_EQ(run(*doc), 1);
        const auto taken = levels(*doc);
        for (const auto& [name, want] : c.expected) {
            ASSERT_TRUE(taken.count(name)) << name;
            EXPECT_DOUBLE_EQ(taken.at(name).level, want.level) << name;
            EXPECT_EQ(taken.at(name).typed, want.typed) << name;
        }
        expectChecked(*doc, "this run");
        doc->saveFloors();
        // Every FLOOR_INFO value is a number, each height positive.
        for (const PCutFloor& f : doc->floors)
            for (const char* suffix : {"_LEVEL", "_HEIGHT", "_SOFFIT", "_CEILING"}) {
                const std::string text = ini::readValue(dat, "FLOOR_INFO", f.name + suffix).value_or("");
                const auto v = plat::text::parseNumber(text);
                EXPECT_TRUE(v) << f.name << suffix << " = " << text;
                if (v && std::string(suffix) == "_HEIGHT") {
                    EXPECT_GT(*v, 0) << f.name;
                }
            }
        auto next = document(c.floors);
        expectChecked(*next, "next run");
        const auto again = levels(*next);
        for (const auto& [name, was] : taken) {
            ASSERT_TRUE(again.count(name)) << name;
            EXPECT_NEAR(again.at(name).level, was.level, 0.5) << name << " in the next run";
            EXPECT_EQ(again.at(name).typed, was.typed) << name << " in the next run";
        }
    }
}

// Storno after edits: the file keeps what it held and the next run shows
// the floors as before.
TEST_F(FloorPage, StornoSavesNoLevel) {
    const Stored stored{{"1.PP_LEVEL", "0"}, {"2.NP_LEVEL", "9000"}, {"2.NP_LEVEL_TYPED", "1"}};
    const std::string edits[] = {
        editLevel(1, "type focus \"5000\"") + editLevel(3, "set focus \"\""),
        editLevel(2, "set focus \"\"") + editLevel(0, "type focus \"-3000\""),
        editLevel(2, "type focus \"12000\"") + editLevel(2, "type focus \"13000\""),
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(edits[i]);
        store(stored);
        const auto before = levels(*document(fourFloors));
        script(edits[i], "drenix_floor_edges_storno_" + std::to_string(i) + ".png", "cancel");
        auto doc = document(fourFloors);
        ASSERT_EQ(run(*doc), 2);
        for (const auto& [key, value] : stored)
            EXPECT_EQ(ini::readValue(dat, "FLOOR_INFO", key).value_or(""), value) << key;
        EXPECT_FALSE(ini::readValue(dat, "FLOOR_INFO", "1.NP_LEVEL_TYPED")) << "1.NP";
        const auto after = levels(*document(fourFloors));
        for (const auto& [name, was] : before) {
            EXPECT_DOUBLE_EQ(after.at(name).level, was.level) << name;
            EXPECT_EQ(after.at(name).typed, was.typed) << name;
        }
    }
}

// Generated edit sequences over five floors, of every cell kind: levels
// (an emptied cell anywhere in them), slabs and soffits (negative, letters,
// decimals, as large as a storey) and the top floor's height (out of the
// storey's limits now and then). Whatever the page took, the floors keep the
// floor rule after OK and the next run reads each floor back where this one
// left it, nothing set aside; a top height out of the limits or no number
// keeps the page, so OK ends nothing. (The levels drawn cross the others'
// order often: a ruled floor's place depends on the floors under it.)
TEST_F(FloorPage, GeneratedEditsSurviveTheNextRun) {
    std::mt19937 random(20261215);
    auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::vector<std::string> five{"2.NP", "1.PP", "3.NP", "1.NP", "4.NP"};
    // The columns' x for the slab and the soffit (the level's is editLevel's).
    auto editCell = [](int row, int x, const std::string& step) {
        const std::string click =
            "click 1038 " + std::to_string(x) + " " + std::to_string(30 + 15 * row) + "\n";
        return "focus 1106\n" + click + click + step + "\nkey Return focus\n";
    };
    int ended = 0, kept = 0;
    for (int sequence = 0; sequence < 40; ++sequence) {
        std::string steps, top; // top: the last text set into the top-height combo
        for (int e = draw(1, 8); e > 0; --e) {
            const int row = draw(0, 4);
            switch (draw(0, 9)) {
            case 0:
                steps += editLevel(row, "set focus \"\"");
                break;
            case 1: {
                const int kind = draw(0, 5);
                top = kind == 0   ? "abc"
                      : kind == 1 ? "0"
                      : kind == 2 ? "1499,5"
                                  : std::to_string(draw(2000, 30000));
                steps += "set 1106 \"" + top + "\"\n";
                break;
            }
            case 2: // on a floor's level, up to 2 m off
                steps += editLevel(row, "type focus \"" +
                                            std::to_string(3600 * draw(-1, 5) + draw(-2000, 2000)) + "\"");
                break;
            case 3:
            case 4: { // a slab or a soffit: negative, letters, a decimal, up to a storey
                const int kind = draw(0, 4);
                const std::string text = kind == 0   ? "-" + std::to_string(draw(1, 5000))
                                         : kind == 1 ? "x1"
                                         : kind == 2 ? std::to_string(draw(0, 999)) + ",5"
                                                     : std::to_string(draw(0, 3600));
                steps += editCell(row, draw(0, 1) ? 350 : 500,
                                  (kind == 1 ? "set focus \"" : "type focus \"") + text + "\"");
                break;
            }
            default: // anywhere within the building and a storey round it
                steps += editLevel(row, "type focus \"" + std::to_string(draw(-20000, 34000)) + "\"");
                break;
            }
        }
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ":\n" + steps);
        store({});
        script(steps, "drenix_floor_edges_generated.png");
        auto doc = document(five);
        // A top height that is no number or breaks the storey's limits (the
        // slabs and soffits drawn leave 2 m storeys room) keeps the page.
        const std::optional<double> height = plat::text::parseNumber(top);
        const bool refusedTop = !top.empty() && (!height || *height < 1500 || *height > 20000);
        const int result = run(*doc);
        if (refusedTop) {
            EXPECT_EQ(result, 2);
            ++kept;
            continue;
        }
        ASSERT_EQ(result, 1);
        ++ended;
        expectChecked(*doc, "this run");
        doc->saveFloors();
        auto next = document(five);
        EXPECT_EQ(next->setAsideValues, std::vector<std::string>{});
        expectChecked(*next, "next run");
        const auto taken = levels(*doc), again = levels(*next);
        for (const auto& [name, was] : taken) {
            EXPECT_NEAR(again.at(name).level, was.level, 0.5) << name << " in the next run";
            EXPECT_EQ(again.at(name).typed, was.typed) << name << " in the next run";
        }
        for (const PCutFloor& f : doc->floors) {
            const PCutFloor* g = next->findFloor(f.name.c_str());
            ASSERT_TRUE(g);
            EXPECT_EQ(g->ceiling, f.ceiling) << f.name;
            EXPECT_EQ(g->soffit, f.soffit) << f.name;
        }
    }
    // Both ends drawn.
    EXPECT_GT(ended, 10);
    EXPECT_GT(kept, 3);
}

// A storey two wings name keeps both names on its row when a level moves
// the rows, and the slab cells take no part in the levels' checks.
TEST_F(FloorPage, EveryNameOfAStoreyAfterTheRowsMove) {
    struct Case {
        const char* what;
        std::string steps;
        const char* first; // the first row's name cell: the lowest floor
    };
    // Rows: 0 the wings' storey at 0, 1 2.NP at 3600. The names widen the
    // first column: the level cells are clicked further right.
    auto editLevel = [](int row, const std::string& step) {
        const std::string click = "click 1038 220 " + std::to_string(30 + 15 * row) + "\n";
        return "focus 1106\n" + click + click + step + "\nkey Return focus\n";
    };
    const Case cases[] = {
        {"2.NP typed under the wings", editLevel(1, "type focus \"-3000\""), "2.NP"},
        {"the wings typed over 2.NP", editLevel(0, "type focus \"9000\""), "2.NP"},
        {"typed, then given back to the rule",
         editLevel(0, "type focus \"9000\"") + editLevel(1, "set focus \"\""), "2.NP"},
        {"a slab cell set to a huge text",
         "focus 1106\nclick 1038 380 30\nclick 1038 380 30\nset focus \"1e300\"\n"
         "key Return focus\n",
         "1.NP - byt 1, 1.NP - byt 2"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        store({});
        const std::string picture = "drenix_floor_edges_wings_" + std::to_string(i) + ".png";
        script(c.steps, picture);
        auto doc = document({"1.NP - byt 1", "2.NP", "1.NP - byt 2"});
        ASSERT_EQ(doc->floors.size(), 2u);
        ASSERT_EQ(run(*doc), 1);
        expectChecked(*doc, "this run");
        const plat::CBitmap page = shown::load(vxtest::buildDir() / "pictures" / picture);
        EXPECT_EQ(shown::missingTexts(page, {"1.NP - byt 1, 1.NP - byt 2", "2.NP"}),
                  std::vector<std::string>{});
        const char* other = std::string(c.first) == "2.NP" ? "1.NP - byt 1, 1.NP - byt 2" : "2.NP";
        EXPECT_LT(shown::firstPlace(page, c.first).y, shown::firstPlace(page, other).y);
    }
}

// Levels stored by hand far out of any building make storeys no building
// has: the load sets them aside (named), and the floors stand where the
// rule puts them. What it takes is shown and saved unchanged: OK gives each
// floor back the numbers it was shown with, not what its cell's text reads
// as, decimals kept (a stored tenth of a millimetre too).
TEST_F(FloorPage, HandStoredFarLevelsSaveUnchanged) {
    const size_t setAside[] = {2, 1, 1, 0};
    const Stored cases[] = {
        {{"1.PP_LEVEL", "-1e300"},
         {"1.PP_LEVEL_TYPED", "1"},
         {"2.NP_LEVEL", "1e300"},
         {"2.NP_LEVEL_TYPED", "1"}},
        {{"1.PP_LEVEL", "1e70"}},
        {{"1.PP_LEVEL", "-50000"},
         {"1.PP_LEVEL_TYPED", "1"},
         {"3.NP_LEVEL", "2e20"},
         {"3.NP_LEVEL_TYPED", "1"}},
        {{"1.PP_LEVEL", "-3000.4"},
         {"1.PP_LEVEL_TYPED", "1"},
         {"2.NP_CEILING", "180.6"},
         {"3.NP_SOFFIT", "99.5"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        store(cases[i]);
        const auto stored = levels(*document(fourFloors));
        script("", "drenix_floor_edges_far.png");
        auto doc = document(fourFloors);
        ASSERT_EQ(doc->refusedValues, std::vector<std::string>{});
        EXPECT_EQ(doc->setAsideValues.size(), setAside[i]) << ::testing::PrintToString(doc->setAsideValues);
        expectChecked(*doc, "as loaded");
        const std::vector<PCutFloor> loaded = doc->floors;
        ASSERT_EQ(run(*doc), 1);
        // Nothing edited: every number as it was loaded.
        for (const PCutFloor& f : loaded) {
            const PCutFloor* now = doc->findFloor(f.name.c_str());
            ASSERT_TRUE(now) << f.name;
            EXPECT_EQ(now->level, f.level) << f.name;
            EXPECT_EQ(now->ceiling, f.ceiling) << f.name;
            EXPECT_EQ(now->soffit, f.soffit) << f.name;
        }
        doc->saveFloors();
        const auto again = levels(*document(fourFloors));
        for (const auto& [name, was] : stored) {
            EXPECT_NEAR(again.at(name).level, was.level, std::fabs(was.level) * 1e-9 + 0.5) << name;
            EXPECT_EQ(again.at(name).typed, was.typed) << name;
        }
    }
}

} // namespace floor_page
} // namespace drenix
