#include "modules/drenix/riser/pcut_settings.h"

#include "modules/drenix/shared/drenix_text.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace drenix {

namespace ini = plat::ini;

namespace {

constexpr const char* other = "OTHER";
constexpr const char* general = "GENERAL_PAGE";
constexpr const char* floorPage = "FLOOR_PAGE";
constexpr const char* computation = "COMPUTATION_PAGE";

enum class Kind { length, percent, number };

// A number key: the default text when missing, unchanged when present but
// empty; a text that is no usable number leaves the field too and is listed
// in `refused` ("SECTION KEY").
void readNumber(std::vector<std::string>& refused, const std::string& file, const char* section,
                const char* key, const char* def, Kind kind, double& field) {
    char text[260];
    ini::getString(file, section, key, def, text, sizeof text);
    if (!*text)
        return;
    const std::optional<double> v = plat::text::parseNumber(text);
    const double value = !v                      ? NAN
                         : kind == Kind::length  ? millimetresToUnits(*v)
                         : kind == Kind::percent ? *v * 0.01
                                                 : *v;
    if (!std::isfinite(value)) {
        refused.push_back(std::string(section) + " " + key);
        return;
    }
    field = value;
}

void readText(const std::string& file, const char* section, const char* key, std::string& field) {
    char text[260];
    ini::getString(file, section, key, field.c_str(), text, sizeof text);
    if (*text)
        field = text;
}

void readInt(const std::string& file, const char* section, const char* key, int& field) {
    field = ini::getInt(file, section, key, field);
}

void write(const std::string& file, const char* section, const char* key, const std::string& value) {
    ini::writeString(file, section, key, value.c_str());
}

std::string percent(double ratio) {
    std::string text;
    ratioToPercentText(ratio, text);
    return text;
}

std::string number3(double x) {
    return formatNumber("%.3f", x);
}

} // namespace

PCutSettings::PCutSettings()
    : offsetFitting(500), offsetY(100), offsetCircleRadius(30), offsetPipe(60), textHeight(100), textGap(100),
      riserHeight(250), riserBubbleDiameter(350), riserGap(500), titleHeight(250), titleGap(250),
      coverSoffit(30), coverCeiling(30), offsetLeadLength(100), straightLength(50), attachLineLength(5000),
      cleanHeight(1000), floorHeight(3600), floorSoffit(500), floorCeiling(150), floorExtension(1000) {}

double PCutSettings::wasteCoefficient() const {
    switch (wasteType) {
    case 0:
    case 1:
        return 0.5;
    case 2:
    case 3:
        return 0.7;
    case 4:
    case 5:
        return 1.0;
    case 6:
        return 1.2;
    default:
        return wasteTypeOther;
    }
}

double PCutSettings::rainFlow() const {
    return rainArea * rainIntensity * rainFactor;
}

int PCutSettings::colorOrByLayer() const {
    return readLayerFromElement ? textBehindColor : 256;
}

void PCutSettings::load(const std::string& f) {
    refused.clear();
    readNumber(refused, f, other, "OFFSET_FITTING", "500", Kind::length, offsetFitting);
    readNumber(refused, f, other, "OFFSET_Y", "100", Kind::length, offsetY);
    readNumber(refused, f, other, "OFFSET_CIRC_RAD", "30", Kind::length, offsetCircleRadius);
    readNumber(refused, f, other, "OFFSET_PIPE", "60", Kind::length, offsetPipe);
    readText(f, other, "LAY_FLOOR", floorLayer);
    readText(f, other, "LAY_SOFFIT", soffitLayer);
    readText(f, other, "LAY_AUXILIARY", auxiliaryLayer);

    readText(f, general, "PROD_STAND_PIPE", standPipeProduct);
    readText(f, general, "MAT_STAND_PIPE", standPipeMaterial);
    readText(f, general, "LAY_STAND_PIPE", standPipeLayer);
    readText(f, general, "PROD_FLINE", connectionProduct);
    readText(f, general, "TYPE_FLINE", connectionType);
    readText(f, general, "MAT_FLINE", connectionMaterial);
    readNumber(refused, f, general, "COVER_SOFFIT", "30", Kind::length, coverSoffit);
    readNumber(refused, f, general, "COVER_CEILING", "30", Kind::length, coverCeiling);
    readInt(f, general, "JOINT_ATYPE", jointAngleType);
    readInt(f, general, "OFF_TYPE", offsetType);
    readNumber(refused, f, general, "OFF_LEAD_LEN", "100", Kind::length, offsetLeadLength);
    readInt(f, general, "OFF_ELBOW", offsetElbow);
    readNumber(refused, f, general, "STRAIGHT_LEN", "50", Kind::length, straightLength);
    readNumber(refused, f, general, "ATT_LINE_LEN", "5000", Kind::length, attachLineLength);
    readNumber(refused, f, general, "CLEAN_HEIGHT", "1000", Kind::length, cleanHeight);
    readNumber(refused, f, general, "DESC_PERC", "2", Kind::percent, descent);
    readInt(f, general, "INSERT_FITTING", insertFitting);

    readNumber(refused, f, floorPage, "FLOOR_HEIGHT", "3600", Kind::length, floorHeight);
    readNumber(refused, f, floorPage, "FLOOR_SOFFIT", "500", Kind::length, floorSoffit);
    readNumber(refused, f, floorPage, "FLOOR_CEILING", "150", Kind::length, floorCeiling);
    readNumber(refused, f, floorPage, "FLOOR_EXT", "1000", Kind::length, floorExtension);
    heights.clear();
    const int count = ini::getInt(f, floorPage, "HEIGHT_NUM", 0);
    for (int i = 0; i < count && i < maxHeights; ++i) {
        char key[32], text[260];
        std::snprintf(key, sizeof key, "HEIGHT_%d", i);
        ini::getString(f, floorPage, key, "", text, sizeof text);
        if (!*text)
            break;
        const std::optional<double> v = plat::text::parseNumber(text);
        if (!v || !std::isfinite(millimetresToUnits(*v))) {
            refused.push_back(std::string(floorPage) + " " + key);
            break;
        }
        heights.push_back(millimetresToUnits(*v));
    }
    readInt(f, floorPage, "DRAW_HDIM", drawHeightDimensions);

    readInt(f, computation, "WASTE", waste);
    readInt(f, computation, "WASTE_TYPE", wasteType);
    readNumber(refused, f, computation, "WASTE_TYPE_OTHER", "0.5", Kind::number, wasteTypeOther);
    readNumber(refused, f, computation, "WASTE_FLOW_QC", "2.0", Kind::number, wasteFlowQc);
    readNumber(refused, f, computation, "WASTE_FLOW_QP", "1.0", Kind::number, wasteFlowQp);
    readInt(f, computation, "RAIN", rain);
    readNumber(refused, f, computation, "RAIN_I", "0.03", Kind::number, rainIntensity);
    readNumber(refused, f, computation, "RAIN_AREA_A_M2", "100", Kind::number, rainArea);
    readNumber(refused, f, computation, "RAIN_FACTOR_C", "1.0", Kind::number, rainFactor);
    readNumber(refused, f, computation, "STAND_FILL_H", "0.7", Kind::number, standFillRatio);
    readNumber(refused, f, computation, "STAND_DESCENT_L", "2", Kind::percent, standDescent);
    readNumber(refused, f, computation, "STAND_KSER", "0.4", Kind::number, standRoughness);
}

void PCutSettings::save(const std::string& f) const {
    write(f, other, "OFFSET_FITTING", millimetresText(offsetFitting));
    write(f, other, "OFFSET_Y", millimetresText(offsetY));
    write(f, other, "OFFSET_CIRC_RAD", millimetresText(offsetCircleRadius));
    write(f, other, "OFFSET_PIPE", millimetresText(offsetPipe));
    write(f, other, "LAY_FLOOR", floorLayer);
    write(f, other, "LAY_SOFFIT", soffitLayer);
    write(f, other, "LAY_AUXILIARY", auxiliaryLayer);

    write(f, general, "PROD_STAND_PIPE", standPipeProduct);
    write(f, general, "MAT_STAND_PIPE", standPipeMaterial);
    write(f, general, "LAY_STAND_PIPE", standPipeLayer);
    write(f, general, "PROD_FLINE", connectionProduct);
    write(f, general, "TYPE_FLINE", connectionType);
    write(f, general, "MAT_FLINE", connectionMaterial);
    write(f, general, "COVER_SOFFIT", millimetresText(coverSoffit));
    write(f, general, "COVER_CEILING", millimetresText(coverCeiling));
    write(f, general, "JOINT_ATYPE", std::to_string(jointAngleType));
    write(f, general, "OFF_TYPE", std::to_string(offsetType));
    if (offsetType == 1)
        write(f, general, "OFF_LEAD_LEN", millimetresText(offsetLeadLength));
    write(f, general, "OFF_ELBOW", std::to_string(offsetElbow));
    write(f, general, "STRAIGHT_LEN", millimetresText(straightLength));
    write(f, general, "ATT_LINE_LEN", millimetresText(attachLineLength));
    write(f, general, "CLEAN_HEIGHT", millimetresText(cleanHeight));
    write(f, general, "DESC_PERC", percent(descent));
    write(f, general, "INSERT_FITTING", insertFitting ? "1" : "0");

    write(f, floorPage, "FLOOR_HEIGHT", millimetresText(floorHeight));
    write(f, floorPage, "FLOOR_SOFFIT", millimetresText(floorSoffit));
    write(f, floorPage, "FLOOR_CEILING", millimetresText(floorCeiling));
    write(f, floorPage, "FLOOR_EXT", millimetresText(floorExtension));
    write(f, floorPage, "HEIGHT_NUM", std::to_string(heights.size()));
    for (size_t i = 0; i < heights.size() && i < maxHeights; ++i)
        write(f, floorPage, ("HEIGHT_" + std::to_string(i)).c_str(), millimetresText(heights[i]));
    write(f, floorPage, "DRAW_HDIM", std::to_string(drawHeightDimensions));

    write(f, computation, "WASTE", waste ? "1" : "0");
    write(f, computation, "WASTE_TYPE", std::to_string(wasteType));
    write(f, computation, "WASTE_TYPE_OTHER", number3(wasteTypeOther));
    write(f, computation, "WASTE_FLOW_QC", number3(wasteFlowQc));
    write(f, computation, "WASTE_FLOW_QP", number3(wasteFlowQp));
    write(f, computation, "RAIN", rain ? "1" : "0");
    write(f, computation, "RAIN_I", number3(rainIntensity));
    write(f, computation, "RAIN_AREA_A_M2", number3(rainArea));
    write(f, computation, "RAIN_FACTOR_C", number3(rainFactor));
    write(f, computation, "STAND_FILL_H", number3(standFillRatio));
    write(f, computation, "STAND_DESCENT_L", percent(standDescent));
    write(f, computation, "STAND_KSER", number3(standRoughness));
}

} // namespace drenix
