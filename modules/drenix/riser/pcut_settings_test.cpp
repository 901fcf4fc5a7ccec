// The riser section's settings in Drenix.DAT: every key's default, what a
// save writes and a load reads back, the edge cases of the conversions, and
// the description settings with their fallbacks to TZB.INI and TZB_SET.DAT.
#include "modules/drenix/riser/description_store.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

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

// Every key of the file with its field, what a missing key loads in a drawing
// in metres, and what a save of that writes.
using Field = std::variant<double PCutSettings::*, int PCutSettings::*, std::string PCutSettings::*>;
struct Stored {
    const char* section;
    const char* key;
    Field field;
    double loaded;     // numbers: the field after loading a missing key
    const char* saved; // the text a save writes of it (null: not written)
};
using S = PCutSettings;
const Stored stored[] = {
    {"OTHER", "OFFSET_FITTING", &S::offsetFitting, 0.5, "500"},
    {"OTHER", "OFFSET_Y", &S::offsetY, 0.1, "100"},
    {"OTHER", "OFFSET_CIRC_RAD", &S::offsetCircleRadius, 0.03, "30"},
    {"OTHER", "OFFSET_PIPE", &S::offsetPipe, 0.06, "60"},
    {"OTHER", "LAY_FLOOR", &S::floorLayer, 0, "VXREZPODLAZI"},
    {"OTHER", "LAY_SOFFIT", &S::soffitLayer, 0, "VXREZPODLAZI_PODHLED"},
    {"OTHER", "LAY_AUXILIARY", &S::auxiliaryLayer, 0, "Z-pomocne_cary"},
    {"GENERAL_PAGE", "PROD_STAND_PIPE", &S::standPipeProduct, 0, ""},
    {"GENERAL_PAGE", "MAT_STAND_PIPE", &S::standPipeMaterial, 0, ""},
    {"GENERAL_PAGE", "LAY_STAND_PIPE", &S::standPipeLayer, 0, ""},
    {"GENERAL_PAGE", "PROD_FLINE", &S::connectionProduct, 0, ""},
    {"GENERAL_PAGE", "TYPE_FLINE", &S::connectionType, 0, ""},
    {"GENERAL_PAGE", "MAT_FLINE", &S::connectionMaterial, 0, ""},
    {"GENERAL_PAGE", "COVER_SOFFIT", &S::coverSoffit, 0.03, "30"},
    {"GENERAL_PAGE", "COVER_CEILING", &S::coverCeiling, 0.03, "30"},
    {"GENERAL_PAGE", "JOINT_ATYPE", &S::jointAngleType, 2, "2"},
    {"GENERAL_PAGE", "OFF_TYPE", &S::offsetType, 2, "2"},
    {"GENERAL_PAGE", "OFF_LEAD_LEN", &S::offsetLeadLength, 0.1, nullptr}, // written only for offset type 1
    {"GENERAL_PAGE", "OFF_ELBOW", &S::offsetElbow, 1, "1"},
    {"GENERAL_PAGE", "STRAIGHT_LEN", &S::straightLength, 0.05, "50"},
    {"GENERAL_PAGE", "ATT_LINE_LEN", &S::attachLineLength, 5, "5000"},
    {"GENERAL_PAGE", "CLEAN_HEIGHT", &S::cleanHeight, 1, "1000"},
    {"GENERAL_PAGE", "DESC_PERC", &S::descent, 0.02, "2"},
    {"GENERAL_PAGE", "INSERT_FITTING", &S::insertFitting, 1, "1"},
    {"FLOOR_PAGE", "FLOOR_HEIGHT", &S::floorHeight, 3.6, "3600"},
    {"FLOOR_PAGE", "FLOOR_SOFFIT", &S::floorSoffit, 0.5, "500"},
    {"FLOOR_PAGE", "FLOOR_CEILING", &S::floorCeiling, 0.15, "150"},
    {"FLOOR_PAGE", "FLOOR_EXT", &S::floorExtension, 1, "1000"},
    {"FLOOR_PAGE", "DRAW_HDIM", &S::drawHeightDimensions, 0, "0"},
    {"COMPUTATION_PAGE", "WASTE", &S::waste, 1, "1"},
    {"COMPUTATION_PAGE", "WASTE_TYPE", &S::wasteType, 0, "0"},
    {"COMPUTATION_PAGE", "WASTE_TYPE_OTHER", &S::wasteTypeOther, 0.5, "0.500"},
    {"COMPUTATION_PAGE", "WASTE_FLOW_QC", &S::wasteFlowQc, 2, "2.000"},
    {"COMPUTATION_PAGE", "WASTE_FLOW_QP", &S::wasteFlowQp, 1, "1.000"},
    {"COMPUTATION_PAGE", "RAIN", &S::rain, 0, "0"},
    {"COMPUTATION_PAGE", "RAIN_I", &S::rainIntensity, 0.03, "0.030"},
    {"COMPUTATION_PAGE", "RAIN_AREA_A_M2", &S::rainArea, 100, "100.000"},
    {"COMPUTATION_PAGE", "RAIN_FACTOR_C", &S::rainFactor, 1, "1.000"},
    {"COMPUTATION_PAGE", "STAND_FILL_H", &S::standFillRatio, 0.7, "0.700"},
    {"COMPUTATION_PAGE", "STAND_DESCENT_L", &S::standDescent, 0.02, "2"},
    {"COMPUTATION_PAGE", "STAND_KSER", &S::standRoughness, 0.4, "0.400"},
};

TEST_F(Settings, MissingFileGivesEveryDefaultAndSaveWritesThem) {
    fake_host::drawingUnits = 1; // drawing in metres: lengths are converted
    bindHost();
    PCutSettings s;
    s.load(file);
    EXPECT_TRUE(s.refused.empty());
    EXPECT_TRUE(s.heights.empty());
    s.save(file);
    for (const Stored& k : stored) {
        SCOPED_TRACE(k.key);
        if (auto d = std::get_if<double S::*>(&k.field))
            EXPECT_NEAR(s.**d, k.loaded, 1e-12);
        else if (auto i = std::get_if<int S::*>(&k.field))
            EXPECT_EQ(s.**i, k.loaded);
        else
            EXPECT_EQ(s.*std::get<std::string S::*>(k.field), k.saved);
        EXPECT_EQ(get(k.section, k.key), k.saved ? k.saved : "(missing)");
    }
    EXPECT_EQ(get("FLOOR_PAGE", "HEIGHT_NUM"), "0");
}

// Over generated settings: a save and a load give back every field as stored
// (lengths whole millimetres, ratios whole percent, plain numbers to 0.001,
// flags 1 or 0), the lead length only for offset type 1, the first 20 heights.
TEST_F(Settings, GeneratedSettingsAreReadBackAsStored) {
    std::mt19937 random(1412);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::vector<std::string> words = {"PODLAZI", "Výrobek č. 2", "ZTI-st_zovov", "PVC-KG", "a;b", "Ž"};
    // 20 runs of 41 keys: each save replaces the file some 60 times, each replace synced.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::filesystem::remove(std::filesystem::path(fake_host::Installed::dataFolder()) / "Drenix.DAT");
        PCutSettings s;
        // What each field reads back as, from the value as the file holds it.
        std::map<std::string, double> number;
        std::map<std::string, std::string> text;
        for (const Stored& k : stored) {
            const std::string key = k.key;
            if (auto d = std::get_if<double S::*>(&k.field)) {
                const bool ratio = key == "DESC_PERC" || key == "STAND_DESCENT_L";
                const bool plain = k.saved && std::strchr(k.saved, '.');
                // Plain numbers to 0.001 (the stored text has a decimal point),
                // ratios in whole percent, lengths in whole millimetres (a drawing in
                // millimetres) or a quarter more, which the whole millimetres round away.
                const int whole = below(plain ? 100000 : ratio ? 100 : 20000);
                const double value = plain ? whole / 1000.0 : ratio ? whole / 100.0 : whole + 0.25 * below(2);
                s.** d = value;
                number[key] = plain ? whole / 1000.0 : ratio ? whole / 100.0 : whole;
            } else if (auto i = std::get_if<int S::*>(&k.field)) {
                const int value = below(9) - 1;
                s.** i = value;
                const bool flag = key == "INSERT_FITTING" || key == "WASTE" || key == "RAIN";
                number[key] = flag ? value != 0 : value;
            } else {
                s.*std::get<std::string S::*>(k.field) = text[key] = words[static_cast<size_t>(below(6))];
            }
        }
        s.heights.resize(static_cast<size_t>(below(26)));
        for (double& h : s.heights)
            h = 1000 + below(5000);
        s.save(file);

        PCutSettings r;
        r.load(file);
        EXPECT_TRUE(r.refused.empty());
        for (const Stored& k : stored) {
            SCOPED_TRACE(k.key);
            double expected = number[k.key];
            if (std::string(k.key) == "OFF_LEAD_LEN" && s.offsetType != 1)
                expected = 100; // not written: the default
            if (auto d = std::get_if<double S::*>(&k.field))
                EXPECT_NEAR(r.**d, expected, 1e-9);
            else if (auto i = std::get_if<int S::*>(&k.field))
                EXPECT_EQ(r.**i, expected);
            else
                EXPECT_EQ(r.*std::get<std::string S::*>(k.field), text[k.key]);
        }
        const size_t kept = std::min<size_t>(s.heights.size(), 20);
        EXPECT_EQ(r.heights, std::vector<double>(s.heights.begin(),
                                                 s.heights.begin() + static_cast<std::ptrdiff_t>(kept)));
        EXPECT_EQ(get("FLOOR_PAGE", "HEIGHT_NUM"), std::to_string(s.heights.size()));
    }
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
