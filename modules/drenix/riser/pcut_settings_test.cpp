// The riser section's settings in Drenix.DAT: every key's default, what a
// save writes and a load reads back, the edge cases of the conversions, and
// the description settings with their fallbacks to TZB.INI and TZB_SET.DAT.
#include "modules/drenix/riser/description_store.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/ini/profile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace drenix {
namespace {

namespace ini = plat::ini;

class Settings : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    const std::string file = fake_host::profile + "\\DAT\\Drenix.DAT";
    void SetUp() override { std::filesystem::create_directories(fake_host::Installed::dataFolder()); }
    void put(const char* section, const char* key, const char* value) {
        ASSERT_TRUE(ini::writeString(file, section, key, value));
    }
    std::string get(const char* section, const char* key) {
        return ini::readValue(file, section, key).value_or("(missing)");
    }
};

TEST_F(Settings, MissingFileGivesEveryDefaultAndSaveWritesThem) {
    fake_host::drawingUnits = 1; // drawing in metres: lengths are converted
    bindHost();
    PCutSettings s;
    s.load(file);
    struct Length {
        const char* key;
        double PCutSettings::*field;
        double millimetres;
    } lengths[] = {{"OFFSET_FITTING", &PCutSettings::offsetFitting, 500},
                   {"OFFSET_Y", &PCutSettings::offsetY, 100},
                   {"OFFSET_CIRC_RAD", &PCutSettings::offsetCircleRadius, 30},
                   {"OFFSET_PIPE", &PCutSettings::offsetPipe, 60},
                   {"COVER_SOFFIT", &PCutSettings::coverSoffit, 30},
                   {"COVER_CEILING", &PCutSettings::coverCeiling, 30},
                   {"OFF_LEAD_LEN", &PCutSettings::offsetLeadLength, 100},
                   {"STRAIGHT_LEN", &PCutSettings::straightLength, 50},
                   {"ATT_LINE_LEN", &PCutSettings::attachLineLength, 5000},
                   {"CLEAN_HEIGHT", &PCutSettings::cleanHeight, 1000},
                   {"FLOOR_HEIGHT", &PCutSettings::floorHeight, 3600},
                   {"FLOOR_SOFFIT", &PCutSettings::floorSoffit, 500},
                   {"FLOOR_CEILING", &PCutSettings::floorCeiling, 150},
                   {"FLOOR_EXT", &PCutSettings::floorExtension, 1000}};
    for (const Length& l : lengths)
        EXPECT_DOUBLE_EQ(s.*l.field, l.millimetres / 1000) << l.key;
    EXPECT_DOUBLE_EQ(s.descent, 0.02);
    EXPECT_DOUBLE_EQ(s.standDescent, 0.02);
    EXPECT_EQ(s.wasteTypeOther, 0.5);
    EXPECT_EQ(s.wasteFlowQc, 2.0);
    EXPECT_EQ(s.wasteFlowQp, 1.0);
    EXPECT_EQ(s.rainIntensity, 0.03);
    EXPECT_EQ(s.rainArea, 100);
    EXPECT_EQ(s.rainFactor, 1.0);
    EXPECT_EQ(s.standFillRatio, 0.7);
    EXPECT_EQ(s.standRoughness, 0.4);
    EXPECT_EQ(s.jointAngleType, 2);
    EXPECT_EQ(s.offsetType, 2);
    EXPECT_EQ(s.offsetElbow, 1);
    EXPECT_EQ(s.insertFitting, 1);
    EXPECT_EQ(s.drawHeightDimensions, 0);
    EXPECT_EQ(s.waste, 1);
    EXPECT_EQ(s.wasteType, 0);
    EXPECT_EQ(s.rain, 0);
    EXPECT_EQ(s.floorLayer, "VXREZPODLAZI");
    EXPECT_EQ(s.soffitLayer, "VXREZPODLAZI_PODHLED");
    EXPECT_EQ(s.auxiliaryLayer, "Z-pomocne_cary");
    EXPECT_TRUE(s.heights.empty());

    s.save(file);
    for (const Length& l : lengths) {
        const std::string key = l.key;
        const char* section = key.starts_with("OFFSET")  ? "OTHER"
                              : key.starts_with("FLOOR") ? "FLOOR_PAGE"
                                                         : "GENERAL_PAGE";
        if (key != "OFF_LEAD_LEN") { // written only for offset type 1
            EXPECT_EQ(get(section, l.key), formatNumber("%.0f", l.millimetres)) << l.key;
        }
    }
    EXPECT_EQ(get("GENERAL_PAGE", "OFF_LEAD_LEN"), "(missing)");
    EXPECT_EQ(get("GENERAL_PAGE", "DESC_PERC"), "2");
    EXPECT_EQ(get("COMPUTATION_PAGE", "STAND_DESCENT_L"), "2");
    EXPECT_EQ(get("COMPUTATION_PAGE", "STAND_FILL_H"), "0.700");
    EXPECT_EQ(get("COMPUTATION_PAGE", "WASTE"), "1");
    EXPECT_EQ(get("FLOOR_PAGE", "HEIGHT_NUM"), "0");
}

TEST_F(Settings, ChangedValuesAreReadBack) {
    PCutSettings s;
    s.offsetY = 250;
    s.floorLayer = "PODLAZI";
    s.standPipeProduct = "Výrobek č. 2";
    s.offsetType = 1;
    s.offsetLeadLength = 320;
    s.descent = 0.03;
    s.heights = {2800, 3000, 3300};
    s.wasteType = 5;
    s.rain = 1;
    s.rainArea = 245.5;
    s.standRoughness = 1.5;
    s.save(file);
    PCutSettings r;
    r.load(file);
    EXPECT_EQ(r.offsetY, 250);
    EXPECT_EQ(r.floorLayer, "PODLAZI");
    EXPECT_EQ(r.standPipeProduct, "Výrobek č. 2");
    EXPECT_EQ(r.offsetType, 1);
    EXPECT_EQ(r.offsetLeadLength, 320);
    EXPECT_DOUBLE_EQ(r.descent, 0.03);
    EXPECT_EQ(r.heights, s.heights);
    EXPECT_EQ(r.wasteType, 5);
    EXPECT_EQ(r.rain, 1);
    EXPECT_DOUBLE_EQ(r.rainArea, 245.5);
    EXPECT_DOUBLE_EQ(r.standRoughness, 1.5);
}

TEST_F(Settings, EdgeCases) {
    {
        PCutSettings s;
        s.descent = 0.012;  // 1.2 %
        s.offsetPipe = 0.4; // 0.4 mm
        s.save(file);
        EXPECT_EQ(get("GENERAL_PAGE", "DESC_PERC"), "1");
        EXPECT_EQ(get("OTHER", "OFFSET_PIPE"), "0");
    }
    {
        put("FLOOR_PAGE", "HEIGHT_NUM", "25");
        for (int i = 0; i < 25; ++i)
            put("FLOOR_PAGE", ("HEIGHT_" + std::to_string(i)).c_str(), std::to_string(1000 + i).c_str());
        PCutSettings s;
        s.load(file);
        ASSERT_EQ(s.heights.size(), 20u);
        EXPECT_EQ(s.heights.back(), 1019);
    }
    {
        put("GENERAL_PAGE", "OFF_LEAD_LEN", "777");
        PCutSettings s;
        s.offsetType = 0;
        s.save(file);
        EXPECT_EQ(get("GENERAL_PAGE", "OFF_LEAD_LEN"), "777");
    }
    {
        PCutSettings s;
        s.wasteType = 7;
        s.wasteTypeOther = 0.85;
        EXPECT_EQ(s.wasteCoefficient(), 0.85);
    }
    {
        fake_host::drawingUnits = 1;
        bindHost();
        put("GENERAL_PAGE", "COVER_SOFFIT", "");
        PCutSettings s;
        s.load(file);
        EXPECT_EQ(s.coverSoffit, 30); // the constructor's 30 units, not 30 mm converted
        EXPECT_DOUBLE_EQ(s.coverCeiling, 0.030);
    }
}

class DescriptionSettings : public Settings {
  protected:
    const std::string tzbIni = fake_host::profile + "\\DAT\\TZB.INI";
    const std::string tzbSet = fake_host::profile + "\\DAT\\TZB_SET.DAT";
    default_store store;
    void SetUp() override {
        Settings::SetUp();
        store.SetFiles(file.c_str(), tzbSet.c_str(), tzbIni.c_str());
    }
};

TEST_F(DescriptionSettings, DefaultsThenFallbacksThenOwnSection) {
    PCutSettings s;
    readDescriptionSettings(store, s, 1e-6);
    // Paper millimetres at 1:50 in a drawing in millimetres.
    EXPECT_EQ(s.textHeight, 100);
    EXPECT_EQ(s.riserHeight, 100);
    EXPECT_EQ(s.riserBubbleDiameter, 500);
    EXPECT_EQ(s.titleHeight, 250);
    EXPECT_EQ(s.textWidth, 0.8);
    EXPECT_EQ(s.textLayer, "ZTI-Zovov1");
    EXPECT_EQ(s.textBehind, "Zovov");
    EXPECT_EQ(s.riserBubble, 1);
    EXPECT_EQ(s.textGap, 100);
    EXPECT_EQ(s.riserGap, 500);
    EXPECT_EQ(s.titleGap, 250);

    ASSERT_TRUE(ini::writeString(tzbIni, "DESC", "HEIGHT", "3.5"));
    ASSERT_TRUE(ini::writeString(tzbIni, "DESC", "LAYER", "POPIS_TZB"));
    ASSERT_TRUE(ini::writeString(tzbIni, "DESC", "SCFACTOR", "0.9"));
    ASSERT_TRUE(ini::writeString(tzbIni, "DESC", "RISER_BUBBLE", "3"));
    ASSERT_TRUE(ini::writeString(tzbIni, "TEXT_BEHIND", "HISTORY0", "_popis"));
    ASSERT_TRUE(ini::writeString(tzbSet, "TEXT_HEIGHTS", "0", "2.5"));
    ASSERT_TRUE(ini::writeString(tzbSet, "TEXT_HEIGHTS", "1", "3.5;x"));
    readDescriptionSettings(store, s, 1e-6);
    EXPECT_DOUBLE_EQ(s.textHeight, 175);
    EXPECT_EQ(s.textLayer, "POPIS_TZB");
    EXPECT_EQ(s.textWidth, 0.9);
    EXPECT_EQ(s.riserBubble, 3);
    EXPECT_EQ(s.textBehind, "_popis");
    auto list = store.LoadValueList("TEXT_HEIGHTS", "TEXT_HEIGHT");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].text, "3.5");
    EXPECT_EQ(list[1].data, "x");

    // Once the page has stored, the section wins and the fallback lists are no longer read.
    store.SaveList("TEXT_HEIGHT", {{"2.5", {}}, {"1.8", {}}, {"3.0", {}}}, "1.8");
    put("DESCRIPTION_PAGE", "TEXT_LAYER", "VLASTNI");
    put("DESCRIPTION_PAGE", "READLAYFROMENT", "0");
    put("DESCRIPTION_PAGE", "TEXT_WIDTH", "");
    readDescriptionSettings(store, s, 1e-6);
    EXPECT_DOUBLE_EQ(s.textHeight, 90);
    EXPECT_EQ(s.textLayer, "VLASTNI");
    EXPECT_EQ(s.readLayerFromElement, 0);
    EXPECT_EQ(s.textWidth, 0.9); // an empty width keeps its value
    list = store.LoadValueList("TEXT_HEIGHTS", "TEXT_HEIGHT");
    std::vector<std::string> texts;
    for (auto& e : list)
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1.8", "2.5", "3.0"}));
    EXPECT_EQ(get("DESCRIPTION_PAGE", "TEXT_HEIGHT"), "1.8");

    // An empty height in the own section takes its paper default.
    put("DESCRIPTION_PAGE", "TEXT_HEIGHT", "");
    readDescriptionSettings(store, s, 1e-6);
    EXPECT_EQ(s.textHeight, 100);
}

TEST(SplitText, PartsBetweenSemicolons) {
    CSplitText parts;
    EXPECT_EQ(parts.Split("a;b;"), 2);
    EXPECT_EQ(parts.Split(";b"), 2);
    EXPECT_EQ(parts[0], "");
    EXPECT_EQ(parts.Split(""), 0);
    EXPECT_EQ(parts.Split("x"), 1);
}

} // namespace
} // namespace drenix
