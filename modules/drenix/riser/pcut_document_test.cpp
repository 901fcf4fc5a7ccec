// The riser-section document from a host: keyword texts and host values,
// floors with their levels from FLOOR_INFO, the route's pipe sizes, the
// product lines and materials of TZB_LIN.DAT, and the small lookups.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace drenix {
namespace {

namespace ini = plat::ini;

class Document : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    const std::string drenixDat = fake_host::profile + "\\DAT\\Drenix.DAT";
    const std::string lines = fake_host::profile + "\\DAT\\TZB_LIN.DAT";

    void SetUp() override { std::filesystem::create_directories(fake_host::Installed::dataFolder()); }
    PCutStandMark* mark(PCutDocument& doc, const char* floor, const char* label = "S1") {
        auto m = std::make_unique<PCutStandMark>();
        m->setFloorName(floor);
        m->setName(label);
        doc.elements.push_back(std::move(m));
        return static_cast<PCutStandMark*>(doc.elements.back().get());
    }
    std::vector<std::string> floorNames(const PCutDocument& doc) {
        std::vector<std::string> out;
        for (const PCutFloor& f : doc.floors)
            out.push_back(f.name);
        return out;
    }
};

TEST_F(Document, HostValuesAndKeywordTexts) {
    fake_host::setTextVar("TEXTSTYLE", "ISOCP");
    fake_host::setTextVar("CLAYER", "ZTI");
    resbuf_16 dir{};
    dir.code = typePoint3d;
    dir.value.point[0] = 0;
    dir.value.point[1] = 2;
    fake_host::vars["UCSXDIR"] = dir;
    PCutDocument doc;
    doc.initFromHost();
    EXPECT_EQ(doc.settings->textStyle, "ISOCP");
    EXPECT_EQ(doc.settings->titleStyle, "ISOCP");
    EXPECT_EQ(doc.currentLayer, "ZTI");
    EXPECT_TRUE(doc.xAxis.isEqualTo({0, 1}));
    EXPECT_TRUE(doc.yAxis.isEqualTo({-1, 0}));
    EXPECT_DOUBLE_EQ(doc.linkTolerance.equalPoint(), 0.1);
    EXPECT_DOUBLE_EQ(doc.endTolerance.equalPoint(), 0.5);
    EXPECT_EQ(doc.labelIndex, 1); // the fixed names: no names in the catalogue
    EXPECT_EQ(doc.nameIndex, 2);
    // The keyword texts agree with the sample catalogue's data.
    EXPECT_EQ(doc.standMarkKind("ZNAčKA STOUPAčKY"), 1);
    EXPECT_EQ(doc.standMarkKind(nullptr), 0);
    EXPECT_EQ(doc.standPartType("Odpadní potrubí"), 16771);
    EXPECT_EQ(doc.standPartType("Větrací potrubí"), 2162689);
    EXPECT_EQ(doc.standPartType("jiné"), 197);
    EXPECT_TRUE(doc.isCleaningYes("ANO"));
    EXPECT_FALSE(doc.isCleaningYes("ano"));
    EXPECT_EQ(doc.cleaningHeightFromText(""), -1.0);
    EXPECT_EQ(doc.cleaningHeightFromText("0"), 0.0);
    EXPECT_EQ(doc.levelFromText(nullptr), 0.0);
    EXPECT_EQ(doc.settings->standPipeProduct, doc.smallDnProduct);
    EXPECT_EQ(doc.fixtureLayer, "Z-zar_predmety");
    std::string layer;
    doc.settings->textLayer = doc.defaultLayerWord;
    doc.textLayer(layer);
    EXPECT_EQ(layer, "ZTI");
    doc.settings->titleLayer = "A*";
    doc.titleLayer(layer);
    EXPECT_EQ(layer, "ZTI");
    doc.settings->riserLayer.clear();
    doc.riserTextLayer(layer);
    EXPECT_EQ(layer, "0");
    TzbElement definition;
    definition.setLayer("Z-zar");
    doc.textLayer(layer, &definition);
    EXPECT_EQ(layer, "Z-zarZovov");
}

TEST_F(Document, MissingServicesLeaveTheDefaults) {
    fake_host::table = {};
    bindHost();
    PCutDocument doc;
    doc.initFromHost();
    doc.loadSettingsAndFloors(); // no profile folder: nothing read
    EXPECT_EQ(doc.currentLayer, "0");
    EXPECT_TRUE(doc.xAxis.isEqualTo({1, 0}));
    EXPECT_EQ(doc.labelIndex, 1); // without a database the fixed property names still answer
    EXPECT_TRUE(doc.floors.empty());
}

TEST_F(Document, FloorsWithTheirLevels) {
    PCutDocument doc;
    doc.initFromHost();
    mark(doc, "2.NP");
    mark(doc, "1.NP");
    mark(doc, "1.PP");
    mark(doc, "1.NP", "S2");
    doc.elements.push_back(std::make_unique<PCutFixture>());
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.PP_LEVEL", "-3000"));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.PP_HEIGHT", "3000"));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.NP_LEVEL", "99999")); // only the lowest counts
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.NP_SOFFIT", "400"));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_PAGE", "FLOOR_HEIGHT", "3300"));
    doc.loadSettingsAndFloors();
    EXPECT_EQ(floorNames(doc), (std::vector<std::string>{"1.PP", "1.NP", "2.NP"}));
    const double levels[] = {-3000, 0, 3300}, heights[] = {3000, 3300, 3300}, soffits[] = {500, 400, 500};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.floors[i].level, levels[i]) << i;
        EXPECT_EQ(doc.floors[i].height, heights[i]) << i;
        EXPECT_EQ(doc.floors[i].soffit, soffits[i]) << i;
        EXPECT_EQ(doc.floors[i].ceiling, 150) << i;
    }
    // The lower bound is exclusive, the upper inclusive.
    EXPECT_EQ(doc.floorAtLevel({0, 0}), &doc.floors[0]);
    EXPECT_EQ(doc.floorAtLevel({0, 1}), &doc.floors[1]);
    EXPECT_EQ(doc.floorAtLevel({0, 9000}), nullptr);

    doc.floors[1].height = 3450;
    doc.saveFloors();
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_INFO", "1.NP_HEIGHT").value_or(""), "3450");
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_INFO", "2.NP_LEVEL").value_or(""), "3300");
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_PAGE", "FLOOR_HEIGHT").value_or(""), "3300");
}

// A floor whose name says no storey takes its place from the plan, and is
// said to be guessed; a floor is as low as its lowest stand mark or
// fixture; one storey written alike is one floor ("1. NP", "1.NP"), written
// two ways ("1. NP", "Přízemí") two floors whose order is said to be guessed,
// even drawn at one level.
TEST_F(Document, UnnamedFloorsInThePlansOrder) {
    PCutDocument doc;
    doc.initFromHost();
    mark(doc, "Strojovna")->position = {0, 20000};
    mark(doc, "Suterén")->position = {0, 0};
    mark(doc, "Přízemí")->position = {0, 10000};
    mark(doc, "Strojovna", "S2")->position = {5000, 19000};
    mark(doc, "1. NP", "S2")->position = {5000, 10000};
    doc.loadSettingsAndFloors();
    EXPECT_EQ(floorNames(doc), (std::vector<std::string>{"Suterén", "1. NP", "Přízemí", "Strojovna"}));
    EXPECT_EQ(doc.floors[1].level, 3600);
    EXPECT_EQ(doc.floors[3].order, 4);
    EXPECT_EQ(doc.floors[3].planLow, 19000);
    EXPECT_EQ(doc.findFloor("1.NP"), &doc.floors[1]);
    for (const PCutFloor& f : doc.floors)
        EXPECT_EQ(f.placedByName, f.name != "Suterén") << f.name;
}

// A level the user typed (saved with its mark) places its floor among the
// others, which the rule orders and stacks from the lowest one's stored
// level; without one, the floors the rule puts under the first typed floor
// stand under it (Archiv, which no name places, just under the ground
// floor). A stored level the user never typed places nothing.
TEST_F(Document, TypedLevelsPlaceTheirFloors) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> info; // FLOOR_INFO keys and values
        std::vector<std::string> floors;                       // name, level and "typed", bottom up
    } cases[] = {
        {"a new floor under a typed one",
         {{"1.NP_LEVEL", "0"}, {"1.NP_LEVEL_TYPED", "1"}},
         {"1.PP -7200", "Archiv -3600", "1.NP 0 typed", "2.NP 3600"}},
        {"typed among the ruled",
         {{"1.PP_LEVEL", "-3000"}, {"Archiv_LEVEL", "6000"}, {"Archiv_LEVEL_TYPED", "1"}},
         {"1.PP -3000", "1.NP 600", "2.NP 4200", "Archiv 6000 typed"}},
        {"stored but not typed",
         {{"1.PP_LEVEL", "-3000"}, {"Archiv_LEVEL", "99000"}, {"2.NP_LEVEL", "-9000"}},
         {"1.PP -3000", "Archiv 600", "1.NP 4200", "2.NP 7800"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(plat::fs::resolve(drenixDat));
        for (auto [key, value] : c.info)
            ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", key, value));
        PCutDocument doc;
        doc.initFromHost();
        for (const char* floor : {"2.NP", "Archiv", "1.NP", "1.PP"})
            mark(doc, floor);
        doc.loadSettingsAndFloors();
        std::vector<std::string> got;
        for (const PCutFloor& f : doc.floors)
            got.push_back(f.name + " " + std::to_string(static_cast<int>(f.level)) +
                          (f.levelTyped ? " typed" : ""));
        EXPECT_EQ(got, c.floors) << c.what;
    }
}

// Where the names place floors apart, they decide whatever the plan; the
// plan orders the rest (names that say no storey, two names of one place)
// where it draws them clearly apart (more than the clearance of clear
// space along y) and agrees with every floor the names place, else the name
// rule does; either way each such floor is flagged.
TEST(FloorOrder, TheNamesDecideThePlanOrdersOnlyWhatTheyCannot) {
    struct F {
        const char* name;
        double low, high; // the drawing's extent along y
        bool planned;
    };
    const struct {
        const char* what;
        std::vector<F> floors;
        std::vector<std::string> order, byName;
    } cases[] = {
        // An attic word is over every numbered storey, whichever way drawn.
        {"attic drawn above",
         {{"Podkroví", 20000, 20000, true}, {"2.NP", 10000, 10000, true}, {"1.NP", 0, 0, true}},
         {"1.NP", "2.NP", "Podkroví"},
         {}},
        {"top down, the attic under both",
         {{"Podkroví", -20000, -19000, true}, {"2.NP", -10000, -9000, true}, {"1.NP", 0, 1000, true}},
         {"1.NP", "2.NP", "Podkroví"},
         {}},
        {"attic far below",
         {{"Podkroví", -40000, -40000, true}, {"2.NP", 3000, 4700, true}, {"1.NP", 0, 1700, true}},
         {"1.NP", "2.NP", "Podkroví"},
         {}},
        {"attic 2.8 m below",
         {{"Podkroví", -2800, -1100, true}, {"2.NP", 3000, 4700, true}, {"1.NP", 0, 1700, true}},
         {"1.NP", "2.NP", "Podkroví"},
         {}},
        // Overlapping the basement and the ground floor, clearly under 2.NP:
        // the plan proposed it under 2.NP; the names put it on top.
        {"attic drawn with the lower floors",
         {{"Suterén", 0, 1700, true},
          {"1.NP", 100, 1800, true},
          {"Podkroví", 50, 1750, true},
          {"2.NP", 3000, 4700, true}},
         {"Suterén", "1.NP", "2.NP", "Podkroví"},
         {}},
        // Over the ground floor alone the attic is its own storey.
        {"attic over the ground floor",
         {{"Podkroví", -2800, -1100, true}, {"1.NP", 0, 1700, true}},
         {"1.NP", "Podkroví"},
         {}},
        {"numbers as numbers",
         {{"NP10", 9000, 9000, true},
          {"NP2", 1000, 1000, true},
          {"NP9", 8000, 8000, true},
          {"NP1", 0, 0, true}},
         {"NP1", "NP2", "NP9", "NP10"},
         {}},
        {"side by side",
         {{"1.NP", -900, 800, true},
          {"2.NP", -870, 830, true},
          {"Podkroví", -950, 750, true},
          {"Suterén", -860, 840, true}},
         {"Suterén", "1.NP", "2.NP", "Podkroví"},
         {}},
        // A mezzanine word alone says no storey: the plan places it, and it is said.
        {"mezzanine drawn between",
         {{"Mezipatro", 5000, 5000, true},
          {"1.PP", -10000, -10000, true},
          {"1.NP", 0, 0, true},
          {"2.NP", 10000, 10000, true}},
         {"1.PP", "1.NP", "Mezipatro", "2.NP"},
         {"Mezipatro"}},
        {"mezzanine drawn at the top",
         {{"Mezanin", 25000, 25000, true},
          {"1.NP", 0, 0, true},
          {"2.NP", 10000, 10000, true},
          {"3.NP", 20000, 20000, true}},
         {"1.NP", "2.NP", "3.NP", "Mezanin"},
         {"Mezanin"}},
        {"mezzanine drawn beside 2.NP: the rule's guess, said",
         {{"Mezipatro", 10100, 10100, true},
          {"1.NP", 0, 0, true},
          {"2.NP", 10000, 10000, true},
          {"3.NP", 20000, 20000, true}},
         {"1.NP", "Mezipatro", "2.NP", "3.NP"},
         {"Mezipatro"}},
        // 2.6 m apart with 0.9 m clear between the drawings: stacked.
        {"tight stacking",
         {{"Dílna", 0, 1700, true}, {"Archiv", 2600, 4300, true}, {"Strojovna", 5200, 6900, true}},
         {"Dílna", "Archiv", "Strojovna"},
         {"Dílna", "Archiv", "Strojovna"}},
        {"mark alone a little under a drawing",
         {{"Strojovna", -950, -950, true}, {"1.NP", -900, 800, true}},
         {"Strojovna", "1.NP"},
         {"Strojovna"}},
        // A plan that puts 2.NP under 1.NP is no evidence for any floor.
        {"plan against the names",
         {{"1.NP", 20000, 20000, true}, {"Dílna", 10000, 10000, true}, {"2.NP", 0, 0, true}},
         {"Dílna", "1.NP", "2.NP"},
         {"Dílna"}},
        // Only through an unnamed floor: Dílna over 2.NP, 1.NP over Dílna.
        {"against the names through another floor",
         {{"1.NP", 10000, 10000, true}, {"Dílna", 5000, 5000, true}, {"2.NP", 4500, 4500, true}},
         {"Dílna", "1.NP", "2.NP"},
         {"Dílna"}},
        // Two words for the attic say nothing of each other: the plan orders them.
        {"two attic words",
         {{"Mansarda", 10000, 10000, true}, {"Dílna", 5000, 5000, true}, {"Podkroví", 0, 0, true}},
         {"Podkroví", "Dílna", "Mansarda"},
         {"Podkroví", "Dílna", "Mansarda"}},
        {"two basement words",
         {{"Suterén", 5000, 5000, true}, {"1.NP", 10000, 10000, true}, {"Sklep", 0, 0, true}},
         {"Sklep", "Suterén", "1.NP"},
         {"Sklep", "Suterén"}},
        // Side by side, one floor 2 m lower: the plan puts it under the row, and says so.
        {"one floor off the row",
         {{"1.PP", -900, 800, true}, {"Strojovna", -2900, -1200, true}, {"1.NP", -870, 830, true}},
         {"Strojovna", "1.PP", "1.NP"},
         {"Strojovna"}},
        {"roman numbers drawn top down",
         {{"I. NP", 0, 0, true},
          {"II. NP", -3000, -3000, true},
          {"IV. NP", -9000, -9000, true},
          {"III. NP", -6000, -6000, true}},
         {"I. NP", "II. NP", "III. NP", "IV. NP"},
         {}},
        {"podlaží drawn top down",
         {{"Podlaží 1", 0, 0, true}, {"Podlaží 2", -3000, -3000, true}, {"10. podlaží", -9000, -9000, true}},
         {"Podlaží 1", "Podlaží 2", "10. podlaží"},
         {}},
        {"two drawn level",
         {{"Patro", 0, 0, true}, {"Dílna", 0, 0, true}, {"Sklep", -9000, -9000, true}},
         {"Sklep", "Dílna", "Patro"},
         {"Dílna", "Patro"}},
        {"not drawn",
         {{"Archiv", 0, 0, false}, {"1.NP", 0, 0, true}, {"1.PP", -5000, -5000, true}},
         {"1.PP", "Archiv", "1.NP"},
         {"Archiv"}},
        // A 2x2 grid: the rows order the floors, not the columns.
        {"grid",
         {{"1.NP", 0, 1700, true},
          {"Dílna", 0, 1700, true},
          {"Archiv", 3000, 4700, true},
          {"2.NP", 3000, 4700, true}},
         {"Dílna", "1.NP", "Archiv", "2.NP"},
         {"Dílna", "Archiv"}},
    };
    for (const auto& c : cases) {
        std::vector<PCutFloor> floors;
        for (const F& f : c.floors) {
            PCutFloor floor;
            floor.name = f.name;
            floor.planLow = f.low;
            floor.planHigh = f.high;
            floor.planned = f.planned;
            floors.push_back(floor);
        }
        orderFloors(floors, 200);
        std::vector<std::string> got, byName;
        for (size_t i = 0; i < floors.size(); ++i) {
            got.push_back(floors[i].name);
            EXPECT_EQ(floors[i].order, static_cast<int>(i) + 1);
            if (floors[i].placedByName)
                byName.push_back(floors[i].name);
        }
        EXPECT_EQ(got, c.order) << c.what;
        EXPECT_EQ(byName, c.byName) << c.what;
    }
}

// A level, height or size that is no usable number is listed, never read as
// a value; the floors keep their defaults.
TEST_F(Document, UnusableValuesAreRefused) {
    struct Case {
        const char *section, *key, *value;
    };
    for (const Case& c :
         {Case{"FLOOR_INFO", "1.NP_LEVEL", "nan"}, Case{"FLOOR_INFO", "1.NP_LEVEL", "1e999"},
          Case{"FLOOR_INFO", "1.NP_HEIGHT", "inf"}, Case{"FLOOR_INFO", "1.NP_SOFFIT", "12abc"},
          Case{"FLOOR_PAGE", "FLOOR_HEIGHT", "-nan"}, Case{"OTHER", "OFFSET_Y", "1e400"}}) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        std::filesystem::remove(plat::fs::resolve(drenixDat));
        ASSERT_TRUE(ini::writeString(drenixDat, c.section, c.key, c.value));
        PCutDocument doc;
        doc.initFromHost();
        mark(doc, "1.NP");
        doc.loadSettingsAndFloors();
        ASSERT_FALSE(doc.refusedValues.empty());
        EXPECT_NE(doc.refusedValues.front().find(c.key), std::string::npos) << doc.refusedValues.front();
        ASSERT_EQ(doc.floors.size(), 1u);
        EXPECT_TRUE(std::isfinite(doc.floors[0].level));
    }
    // A Czech decimal comma is a number.
    std::filesystem::remove(plat::fs::resolve(drenixDat));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.NP_LEVEL", "-1500,5"));
    PCutDocument doc;
    doc.initFromHost();
    mark(doc, "1.NP");
    doc.loadSettingsAndFloors();
    EXPECT_TRUE(doc.refusedValues.empty());
    EXPECT_EQ(doc.floors[0].level, -1500.5);

    // A higher floor's stored level is not used, unless the user typed it.
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "2.NP_LEVEL", "abc"));
    for (const char* typed : {"", "1"}) {
        ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "2.NP_LEVEL_TYPED", typed));
        PCutDocument two;
        two.initFromHost();
        mark(two, "2.NP");
        mark(two, "1.NP");
        two.loadSettingsAndFloors();
        EXPECT_EQ(two.refusedValues,
                  *typed ? std::vector<std::string>{"FLOOR_INFO 2.NP_LEVEL"} : std::vector<std::string>{});
    }
    // The lowest floor's unusable level, marked typed or not, is listed once.
    std::filesystem::remove(plat::fs::resolve(drenixDat));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.NP_LEVEL", "abc"));
    for (const char* typed : {"", "1"}) {
        ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "1.NP_LEVEL_TYPED", typed));
        PCutDocument low;
        low.initFromHost();
        mark(low, "1.NP");
        low.loadSettingsAndFloors();
        EXPECT_EQ(low.refusedValues, std::vector<std::string>{"FLOOR_INFO 1.NP_LEVEL"}) << "typed: " << typed;
    }
}

// Stored floor values that are numbers but break the floor rule (a storey
// of 1.5 to 20 m, a slab and soffit not negative and under their storey,
// typed levels checked as the page checks them) are set aside: named with
// their key, their text and the reason, the floor taking the default, a
// typed level's floor its place by the names. What keeps the rule is taken
// as stored, decimals too, and read back as saved.
TEST_F(Document, StoredValuesOutsideTheFloorRuleAreSetAside) {
    struct Value {
        const char *section, *key, *value;
    };
    const struct {
        const char* what;
        std::vector<Value> stored;
        std::vector<std::string> setAside; // "SECTION KEY" of each, in order
        const char* reason;                // words of the first one's reason
        std::vector<std::string> floors;   // name, level and "typed", bottom up
    } cases[] = {
        {"a storey of 0.4 m",
         {{"FLOOR_INFO", "1.NP_HEIGHT", "400"}},
         {"FLOOR_INFO 1.NP_HEIGHT"},
         "jen 400 mm, nejméně 1500 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a storey of 32.8 m",
         {{"FLOOR_INFO", "2.NP_HEIGHT", "32800"}},
         {"FLOOR_INFO 2.NP_HEIGHT"},
         "32800 mm, nejvýše 20000 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a storey of nothing",
         {{"FLOOR_INFO", "1.NP_HEIGHT", "0"}},
         {"FLOOR_INFO 1.NP_HEIGHT"},
         "nejméně 1500 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a slab line 5 m above its storey",
         {{"FLOOR_INFO", "1.NP_CEILING", "-5000"}},
         {"FLOOR_INFO 1.NP_CEILING"},
         "„-5000“ je záporné",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"slab and soffit fill the storey",
         {{"FLOOR_INFO", "1.NP_HEIGHT", "2000"},
          {"FLOOR_INFO", "1.NP_SOFFIT", "1000"},
          {"FLOOR_INFO", "1.NP_CEILING", "1000,5"}},
         {"FLOOR_INFO 1.NP_SOFFIT", "FLOOR_INFO 1.NP_CEILING"},
         "2000,5 mm, podlaží je vysoké jen 2000 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 5600", "3.NP 9200"}},
        {"two floors typed on one level",
         {{"FLOOR_INFO", "2.NP_LEVEL", "3600"},
          {"FLOOR_INFO", "2.NP_LEVEL_TYPED", "1"},
          {"FLOOR_INFO", "3.NP_LEVEL", "3600"},
          {"FLOOR_INFO", "3.NP_LEVEL_TYPED", "1"}},
         {"FLOOR_INFO 3.NP_LEVEL"},
         "jen 0 mm, nejméně 1500 mm",
         {"1.PP -3600", "1.NP 0", "2.NP 3600 typed", "3.NP 7200"}},
        {"a typed level 0.4 m over a floor",
         {{"FLOOR_INFO", "1.PP_LEVEL", "0"},
          {"FLOOR_INFO", "2.NP_LEVEL", "4000"},
          {"FLOOR_INFO", "2.NP_LEVEL_TYPED", "1"}},
         {"FLOOR_INFO 2.NP_LEVEL"},
         "1.NP a 2.NP by byla od sebe jen 400 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"half a millimetre short of a storey",
         {{"FLOOR_INFO", "1.PP_LEVEL", "0"},
          {"FLOOR_INFO", "2.NP_LEVEL", "5099.5"},
          {"FLOOR_INFO", "2.NP_LEVEL_TYPED", "1"}},
         {"FLOOR_INFO 2.NP_LEVEL"},
         "jen 1499,5 mm, nejméně 1500 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a typed level making a 32.8 m storey",
         {{"FLOOR_INFO", "1.PP_LEVEL", "0"},
          {"FLOOR_INFO", "3.NP_LEVEL", "40000"},
          {"FLOOR_INFO", "3.NP_LEVEL_TYPED", "1"}},
         {"FLOOR_INFO 3.NP_LEVEL"},
         "2.NP by bylo vysoké 32800 mm, nejvýše 20000 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a base so far out its floors share a level",
         {{"FLOOR_INFO", "1.PP_LEVEL", "1e70"}},
         {"FLOOR_INFO 1.PP_LEVEL"},
         "od sebe jen 0 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a remembered top height of 25 m",
         {{"FLOOR_PAGE", "HEIGHT_NUM", "2"},
          {"FLOOR_PAGE", "HEIGHT_0", "3000"},
          {"FLOOR_PAGE", "HEIGHT_1", "25000"}},
         {"FLOOR_PAGE HEIGHT_1"},
         "3.NP by bylo vysoké 25000 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"a default storey of 0.4 m",
         {{"FLOOR_PAGE", "FLOOR_HEIGHT", "400"}},
         {"FLOOR_PAGE FLOOR_HEIGHT"},
         "jen 400 mm",
         {"1.PP 0", "1.NP 3600", "2.NP 7200", "3.NP 10800"}},
        {"decimals within the rule are taken",
         {{"FLOOR_INFO", "1.PP_LEVEL", "-3000.5"},
          {"FLOOR_INFO", "3.NP_LEVEL", "9000,25"},
          {"FLOOR_INFO", "3.NP_LEVEL_TYPED", "1"},
          {"FLOOR_INFO", "1.NP_HEIGHT", "2999.5"}},
         {},
         "",
         {"1.PP -3000.5", "1.NP 599.5", "2.NP 3599", "3.NP 9000.25 typed"}},
    };
    auto load = [&](PCutDocument& doc) {
        doc.initFromHost();
        for (const char* floor : {"3.NP", "1.NP", "2.NP", "1.PP"})
            mark(doc, floor);
        doc.loadSettingsAndFloors();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(plat::fs::resolve(drenixDat));
        for (const Value& v : c.stored)
            ASSERT_TRUE(ini::writeString(drenixDat, v.section, v.key, v.value));
        PCutDocument doc;
        load(doc);
        EXPECT_EQ(doc.refusedValues, std::vector<std::string>{});
        std::vector<std::string> aside;
        for (const std::string& v : doc.setAsideValues)
            aside.push_back(v.substr(0, v.find(" = ")));
        EXPECT_EQ(aside, c.setAside);
        if (!doc.setAsideValues.empty()) {
            const std::string& first = doc.setAsideValues.front();
            EXPECT_NE(first.find(c.reason), std::string::npos) << first;
            // Named with the text as stored.
            for (const Value& v : c.stored)
                if (aside.front() == std::string(v.section) + " " + v.key) {
                    EXPECT_NE(first.find(std::string(" = ") + v.value + ": "), std::string::npos) << first;
                }
        }
        std::vector<std::string> got;
        for (const PCutFloor& f : doc.floors)
            got.push_back(f.name + " " + formatNumber("%g", f.level) + (f.levelTyped ? " typed" : ""));
        EXPECT_EQ(got, c.floors);
        // Saved and read back, every value is as taken, decimals too, and nothing is set aside.
        doc.saveFloors();
        PCutDocument next;
        load(next);
        EXPECT_EQ(next.setAsideValues, std::vector<std::string>{});
        ASSERT_EQ(next.floors.size(), doc.floors.size());
        for (size_t i = 0; i < doc.floors.size(); ++i) {
            EXPECT_EQ(next.floors[i].level, doc.floors[i].level) << doc.floors[i].name;
            EXPECT_EQ(next.floors[i].levelTyped, doc.floors[i].levelTyped) << doc.floors[i].name;
            EXPECT_EQ(next.floors[i].ceiling, doc.floors[i].ceiling) << doc.floors[i].name;
            EXPECT_EQ(next.floors[i].soffit, doc.floors[i].soffit) << doc.floors[i].name;
        }
    }
}

// Names the old key joined ("Mezi patro" and "Mezipatro", "Sklad\1" and
// "Sklad 1") are two floors: a level typed for one is not the other's. A
// level stored under the old key is still found for the floor alone with
// it, and moves to that floor's own key when the floors are saved.
TEST_F(Document, FloorsTheOldKeyJoinedKeepTheirOwnLevels) {
    struct Stored {
        const char *key, *level;
    };
    const struct {
        const char* what;
        std::vector<const char*> names;
        std::vector<Stored> stored;     // typed levels in FLOOR_INFO
        std::vector<std::string> typed; // the floors typed after loading, with their levels
    } cases[] = {
        {"typed under its own key, the mezzanine only",
         {"1.NP", "Mezi patro", "Mezipatro"},
         {{"Mezipatro", "4000"}},
         {"Mezipatro 4000"}},
        {"typed under its own key, the one written apart only",
         {"1.NP", "Mezi patro", "Mezipatro"},
         {{"Mezi\\_patro", "5000"}},
         {"Mezi patro 5000"}},
        {"a backslash apart", {"1.NP", "Sklad\\1", "Sklad 1"}, {{"Sklad1", "-3000"}}, {"Sklad 1 -3000"}},
        {"under the old key, with no floor of that key: its own",
         {"1.NP", "Mezi patro"},
         {{"Mezipatro", "4000"}},
         {"Mezi patro 4000"}},
        {"under the old key, beside the floor whose key it is: that floor's",
         {"1.NP", "Mezipatro", "Mezi patro"},
         {{"Mezipatro", "4000"}},
         {"Mezipatro 4000"}},
        {"under the old key, shared by two names written apart: neither's",
         {"1.NP", "Sklad\\12", "Sklad 1 2"},
         {{"Sklad12", "-3000"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(plat::fs::resolve(drenixDat));
        for (const Stored& s : c.stored) {
            ASSERT_TRUE(
                ini::writeString(drenixDat, "FLOOR_INFO", (std::string(s.key) + "_LEVEL").c_str(), s.level));
            ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO",
                                         (std::string(s.key) + "_LEVEL_TYPED").c_str(), "1"));
        }
        PCutDocument doc;
        doc.initFromHost();
        for (const char* name : c.names)
            mark(doc, name);
        doc.loadSettingsAndFloors();
        std::vector<std::string> typed;
        for (const PCutFloor& f : doc.floors)
            if (f.levelTyped)
                typed.push_back(f.name + " " + millimetresText(f.level));
        EXPECT_EQ(typed, c.typed);
        EXPECT_EQ(doc.floors.size(), c.names.size());
    }

    // Moved on saving: the next run finds it under the floor's own key, and
    // the floor the old key now names no longer reads it.
    std::filesystem::remove(plat::fs::resolve(drenixDat));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "Mezipatro_LEVEL", "4000"));
    ASSERT_TRUE(ini::writeString(drenixDat, "FLOOR_INFO", "Mezipatro_LEVEL_TYPED", "1"));
    {
        PCutDocument doc;
        doc.initFromHost();
        mark(doc, "1.NP");
        mark(doc, "Mezi patro");
        doc.loadSettingsAndFloors();
        doc.saveFloors();
    }
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_INFO", "Mezi\\_patro_LEVEL").value_or(""), "4000");
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_INFO", "Mezi\\_patro_LEVEL_TYPED").value_or(""), "1");
    EXPECT_FALSE(ini::readValue(drenixDat, "FLOOR_INFO", "Mezipatro_LEVEL"));
    PCutDocument next;
    next.initFromHost();
    mark(next, "1.NP");
    mark(next, "Mezipatro");
    mark(next, "Mezi patro");
    next.loadSettingsAndFloors();
    for (const PCutFloor& f : next.floors)
        EXPECT_EQ(f.levelTyped, f.name == "Mezi patro") << f.name;
}

TEST_F(Document, WithoutFloorNamesOneDefaultFloor) {
    PCutDocument doc;
    doc.initFromHost();
    PCutStandMark* a = mark(doc, "");
    PCutStandMark* b = mark(doc, nullptr);
    PCutStandMark* blanks = nullptr;
    doc.loadSettingsAndFloors();
    EXPECT_EQ(floorNames(doc), std::vector<std::string>{"1.NP"});
    EXPECT_EQ(a->floorName, "1.NP");
    EXPECT_EQ(b->floorName, "1.NP");

    // A name of blanks only has no key: defaults, and nothing written.
    PCutDocument other;
    other.initFromHost();
    blanks = mark(other, "   ");
    other.loadSettingsAndFloors();
    ASSERT_EQ(other.floors.size(), 1u);
    EXPECT_EQ(other.floors[0].height, 3600);
    other.saveFloors();
    EXPECT_TRUE(ini::keyNames(drenixDat, "FLOOR_INFO").empty());
    (void)blanks;

    // One of blanks and a backslash never had a key, so the file holds
    // nothing of it: defaults, then its values under its own escaped key.
    PCutDocument slash;
    slash.initFromHost();
    mark(slash, " \\ ");
    slash.loadSettingsAndFloors();
    ASSERT_EQ(slash.floors.size(), 1u);
    EXPECT_EQ(slash.floors[0].height, 3600);
    slash.saveFloors();
    EXPECT_EQ(ini::readValue(drenixDat, "FLOOR_INFO", "\\\\_HEIGHT").value_or(""), "3600");
    EXPECT_EQ(ini::keyNames(drenixDat, "FLOOR_INFO").size(), 4u); // no typed mark
}

TEST_F(Document, ProductLinesAndMaterials) {
    const std::pair<const char*, const char*> values[] = {
        {"0", "Z-KAN;HT Systém;HT"},     {"1", ";skipped;x"}, {"2", "Z-KG;;KG"},
        {"4", "Z-NEXT;after the gap;Q"}, {"MAT0", "PP"},      {"MAT1", "PVC"},
        {"MAT3", "after the gap"}};
    for (auto [key, value] : values)
        ASSERT_TRUE(ini::writeString(lines, "MODULE_Z", key, value));
    PCutDocument doc;
    doc.initFromHost();
    doc.loadSettingsAndFloors();
    ASSERT_EQ(doc.productLines.size(), 2u); // "3" missing stops the list; "1" skipped
    EXPECT_EQ(doc.productLines[0].elementCode, "Z-KAN");
    EXPECT_EQ(doc.productLines[0].productName, "HT Systém");
    EXPECT_EQ(doc.productLines[0].productCode, "HT");
    EXPECT_EQ(doc.productLines[1].elementCode, "Z-KG");
    EXPECT_EQ(doc.productLines[1].productName, "");
    EXPECT_EQ(doc.productLines[1].productCode, ""); // an empty second part stops the split
    EXPECT_EQ(doc.materialNames, (std::vector<std::string>{"PP", "PVC"}));
    std::string code;
    doc.productCode(code);
    EXPECT_EQ(code, doc.defaultProductCode);
    doc.selectedProductLine = &doc.productLines[0];
    doc.productCode(code);
    EXPECT_EQ(code, "HT");
}

TEST_F(Document, PipeSizesOfTheRoute) {
    PCutDocument doc;
    doc.database = &db;
    doc.initFromHost();
    db.products = {{"KG", 2}, {"ht systém", 5}};
    db.dimensions[5] = {"110", "", "50", "75", "110.0", "160"};
    auto* fixture = new PCutFixture;
    fixture->setSecondText("70");
    doc.elements.emplace_back(fixture);
    auto* big = new PCutFixture;
    big->setSecondText("200");
    doc.elements.emplace_back(big);
    doc.loadProductId();
    EXPECT_EQ(doc.routeId, 5u);
    doc.loadPipeSizes();
    std::vector<std::string> dns;
    for (const PCutPipeSize& s : doc.pipeSizes)
        dns.push_back(s.dn);
    EXPECT_EQ(dns, (std::vector<std::string>{"50", "75", "110", "160"}));
    EXPECT_EQ(fixture->connectionSize, doc.findPipeSize("75"));
    EXPECT_EQ(big->connectionSize, nullptr);
    EXPECT_EQ(doc.findNextPipeSize("160"), nullptr);
    EXPECT_EQ(doc.findNextPipeSize("75"), doc.findPipeSize("110"));
    EXPECT_EQ(doc.firstSizeNotBelow(""), nullptr);
    EXPECT_EQ(doc.findPipeSize("DN"), nullptr);

    db.products = {{"jiný", 9}};
    doc.loadProductId();
    EXPECT_EQ(doc.routeId, 0u);
}

TEST_F(Document, AnglesAndDirections) {
    PCutDocument doc;
    doc.initFromHost();
    const std::pair<int, double> table[] = {
        {0, 1.5271630954950384}, {1, 1.1780972450961724}, {2, 0.7853981633974483}};
    for (auto [type, angle] : table) {
        doc.settings->jointAngleType = type;
        EXPECT_EQ(doc.branchAngle(), angle);
        double second = 0;
        EXPECT_EQ(doc.secondBranchAngle(second), type != 2);
    }
    doc.settings->straightLength = 50;
    doc.settings->descent = 0.02;
    EXPECT_TRUE(doc.isLongEnough(50));
    EXPECT_FALSE(doc.isLongEnough(49.8)); // 49.8 x 1.0002 is below 50 - 0.1
    EXPECT_NEAR(doc.axisAngle({0, -1}), 3 * M_PI / 2, 1e-12);
    doc.basePoint = {100, 100};
    EXPECT_EQ(doc.sectionX({130, 500}), 30);
    EXPECT_TRUE(doc.sectionPoint(30, 400).isEqualTo({130, 500}));
    doc.settings->textHeight = 100;
    doc.settings->textWidth = 0.8;
    EXPECT_DOUBLE_EQ(doc.textWidth("abc"), 240);
    EXPECT_EQ(doc.textWidth(nullptr), 0);
}

} // namespace
} // namespace drenix
