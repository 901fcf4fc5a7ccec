/*
 * Moves the riser section's settings between the object's fields and an ini file. One table ties
 * each section and key to a storage kind and a member pointer, and both load and save walk it, so
 * a row added there is read and written alike. Loading converts millimetres to drawing units and
 * percent to ratios, and saving converts them back. The remembered floor heights are a counted
 * list handled apart from the single values. Number texts that cannot be used are collected in
 * `refused` while the rest of the load goes on.
 */
#include "modules/drenix/riser/pcut_settings.h"

#include "modules/drenix/shared/drenix_text.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

namespace drenix {

namespace ini = plat::ini;

namespace {

constexpr const char* other = "OTHER";
constexpr const char* general = "GENERAL_PAGE";
// readHeights uses this name directly, while save takes the section from the HEIGHT_NUM row, so
// the two must stay the same.
constexpr const char* floorPage = "FLOOR_PAGE";
constexpr const char* computation = "COMPUTATION_PAGE";

// How a key is stored: lengths as whole millimetres, ratios as whole percent,
// plain numbers "%.3f", ints "%d", flags "1"/"0", texts as they are; the
// remembered floor heights as HEIGHT_NUM and HEIGHT_%d.
enum class Kind { length, percent, number, integer, flag, text, heights };

using Field =
    std::variant<std::monostate, double PCutSettings::*, int PCutSettings::*, std::string PCutSettings::*>;

// A key of the file and its field, in the order a save writes them.
struct Key {
    const char* section;
    const char* name;
    Kind kind;
    // Holds monostate for the heights row, because a vector member is not among the alternatives.
    Field field;
    const char* missing = nullptr; // numbers: the text a missing key reads as
    // Null: always written; else written only when this holds.
    bool (*writtenWhen)(const PCutSettings&) = nullptr;
};

using S = PCutSettings;
// The kind of a row must agree with its member's type: text needs a string, integer and flag an
// int, length, percent and number a double. A mismatch compiles, but std::get throws when load or
// save reaches the row. The three double kinds also need a `missing` text, which readNumber passes
// on as the default.
const Key keys[] = {
    {other, "OFFSET_FITTING", Kind::length, &S::offsetFitting, "500"},
    {other, "OFFSET_Y", Kind::length, &S::offsetY, "100"},
    {other, "OFFSET_CIRC_RAD", Kind::length, &S::offsetCircleRadius, "30"},
    {other, "OFFSET_PIPE", Kind::length, &S::offsetPipe, "60"},
    {other, "LAY_FLOOR", Kind::text, &S::floorLayer},
    {other, "LAY_SOFFIT", Kind::text, &S::soffitLayer},
    {other, "LAY_AUXILIARY", Kind::text, &S::auxiliaryLayer},

    {general, "PROD_STAND_PIPE", Kind::text, &S::standPipeProduct},
    {general, "MAT_STAND_PIPE", Kind::text, &S::standPipeMaterial},
    {general, "LAY_STAND_PIPE", Kind::text, &S::standPipeLayer},
    {general, "PROD_FLINE", Kind::text, &S::connectionProduct},
    {general, "TYPE_FLINE", Kind::text, &S::connectionType},
    {general, "MAT_FLINE", Kind::text, &S::connectionMaterial},
    {general, "COVER_SOFFIT", Kind::length, &S::coverSoffit, "30"},
    {general, "COVER_CEILING", Kind::length, &S::coverCeiling, "30"},
    {general, "JOINT_ATYPE", Kind::integer, &S::jointAngleType},
    {general, "OFF_TYPE", Kind::integer, &S::offsetType},
    // The lead length means something only to offsets of type 1: another
    // type leaves the one stored before in the file.
    {general, "OFF_LEAD_LEN", Kind::length, &S::offsetLeadLength, "100",
     [](const PCutSettings& s) { return s.offsetType == 1; }},
    {general, "OFF_ELBOW", Kind::integer, &S::offsetElbow},
    {general, "STRAIGHT_LEN", Kind::length, &S::straightLength, "50"},
    {general, "ATT_LINE_LEN", Kind::length, &S::attachLineLength, "5000"},
    {general, "CLEAN_HEIGHT", Kind::length, &S::cleanHeight, "1000"},
    {general, "DESC_PERC", Kind::percent, &S::descent, "2"},
    {general, "INSERT_FITTING", Kind::flag, &S::insertFitting},

    {floorPage, "FLOOR_HEIGHT", Kind::length, &S::floorHeight, "3600"},
    {floorPage, "FLOOR_SOFFIT", Kind::length, &S::floorSoffit, "500"},
    {floorPage, "FLOOR_CEILING", Kind::length, &S::floorCeiling, "150"},
    {floorPage, "FLOOR_EXT", Kind::length, &S::floorExtension, "1000"},
    {floorPage, "HEIGHT_NUM", Kind::heights, {}},
    {floorPage, "DRAW_HDIM", Kind::integer, &S::drawHeightDimensions},

    {computation, "WASTE", Kind::flag, &S::waste},
    {computation, "WASTE_TYPE", Kind::integer, &S::wasteType},
    {computation, "WASTE_TYPE_OTHER", Kind::number, &S::wasteTypeOther, "0.5"},
    {computation, "WASTE_FLOW_QC", Kind::number, &S::wasteFlowQc, "2.0"},
    {computation, "WASTE_FLOW_QP", Kind::number, &S::wasteFlowQp, "1.0"},
    {computation, "RAIN", Kind::flag, &S::rain},
    {computation, "RAIN_I", Kind::number, &S::rainIntensity, "0.03"},
    {computation, "RAIN_AREA_A_M2", Kind::number, &S::rainArea, "100"},
    {computation, "RAIN_FACTOR_C", Kind::number, &S::rainFactor, "1.0"},
    {computation, "STAND_FILL_H", Kind::number, &S::standFillRatio, "0.7"},
    {computation, "STAND_DESCENT_L", Kind::percent, &S::standDescent, "2"},
    {computation, "STAND_KSER", Kind::number, &S::standRoughness, "0.4"},
};

// A number key: the default text when missing, unchanged when present but
// empty; a text that is no usable number leaves the field too and is listed
// in `refused` ("SECTION KEY").
void readNumber(std::vector<std::string>& refused, const std::string& file, const Key& k, double& field) {
    char text[260];
    // The default goes through the same conversion as a stored text: in a drawing in metres a
    // missing OFFSET_FITTING reads "500" and becomes 0.5.
    ini::getString(file, k.section, k.name, k.missing, text, sizeof text);
    if (!*text)
        return;
    const std::optional<double> v = plat::text::parseNumber(text);
    // A text that does not parse becomes NAN, so the one test below catches it together with
    // values that are infinite or overflow in the conversion. A percent text "2" gives 0.02.
    const double value = !v                        ? NAN
                         : k.kind == Kind::length  ? millimetresToUnits(*v)
                         : k.kind == Kind::percent ? *v * 0.01
                                                   : *v;
    if (!std::isfinite(value)) {
        refused.push_back(std::string(k.section) + " " + k.name);
        return;
    }
    field = value;
}

void readText(const std::string& file, const char* section, const char* key, std::string& field) {
    char text[260];
    // The field's present value is the default, so a missing key keeps it just as an empty one
    // does.
    ini::getString(file, section, key, field.c_str(), text, sizeof text);
    if (*text)
        field = text;
}

// The remembered heights: at most maxHeights, up to the first missing or empty one.
void readHeights(std::vector<std::string>& refused, const std::string& f, std::vector<double>& heights) {
    heights.clear();
    const int count = ini::getInt(f, floorPage, "HEIGHT_NUM", 0);
    // The count is only an upper bound: with HEIGHT_NUM 25 the loop ends after HEIGHT_19, and a
    // zero or negative count reads nothing.
    for (int i = 0; i < count && i < PCutSettings::maxHeights; ++i) {
        char key[32], text[260];
        std::snprintf(key, sizeof key, "HEIGHT_%d", i);
        ini::getString(f, floorPage, key, "", text, sizeof text);
        if (!*text)
            break;
        const std::optional<double> v = plat::text::parseNumber(text);
        // A bad height ends the list instead of being skipped, since skipping would move the later
        // heights down one place. Those read before it are kept.
        if (!v || !std::isfinite(millimetresToUnits(*v))) {
            refused.push_back(std::string(floorPage) + " " + key);
            break;
        }
        heights.push_back(millimetresToUnits(*v));
    }
}

void write(const std::string& file, const char* section, const char* key, const std::string& value) {
    ini::writeString(file, section, key, value.c_str());
}

// The text a number key is stored as.
std::string storedNumber(Kind kind, double x) {
    if (kind == Kind::length)
        return millimetresText(x);
    if (kind == Kind::percent) {
        std::string text;
        ratioToPercentText(x, text);
        return text;
    }
    return formatNumber("%.3f", x);
}

} // namespace

// These lengths are bare drawing units, not converted millimetres. In a drawing in metres
// coverSoffit stays 30 until load replaces it with 0.03, and an empty key leaves the 30 in place.
PCutSettings::PCutSettings()
    : offsetFitting(500), offsetY(100), offsetCircleRadius(30), offsetPipe(60), textHeight(100), textGap(100),
      riserHeight(250), riserBubbleDiameter(350), riserGap(500), titleHeight(250), titleGap(250),
      coverSoffit(30), coverCeiling(30), offsetLeadLength(100), straightLength(50), attachLineLength(5000),
      cleanHeight(1000), floorHeight(3600), floorSoffit(500), floorCeiling(150), floorExtension(1000) {}

// Any type outside 0 to 6, negative ones included, takes the user's own coefficient: type 7 with
// wasteTypeOther 0.85 gives 0.85.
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

// With the defaults this is 100 x 0.03 x 1.0 = 3. The `rain` flag is not looked at, so the product
// comes back even when it is 0.
double PCutSettings::rainFlow() const {
    return rainArea * rainIntensity * rainFactor;
}

int PCutSettings::colorOrByLayer() const {
    return readLayerFromElement ? textBehindColor : 256;
}

// Loading into an object already in use is not a full reset: missing number keys return to their
// default texts, while missing text and integer keys keep what the fields held. `refused` is
// emptied first, so it describes the latest load alone.
void PCutSettings::load(const std::string& f) {
    refused.clear();
    for (const Key& k : keys) {
        // Must be tested before the other kinds, as the last branch would ask this row's empty
        // field for a double.
        if (k.kind == Kind::heights)
            readHeights(refused, f, heights);
        else if (k.kind == Kind::text)
            readText(f, k.section, k.name, this->*std::get<std::string S::*>(k.field));
        else if (k.kind == Kind::integer || k.kind == Kind::flag)
            this->*std::get<int S::*>(k.field) =
                ini::getInt(f, k.section, k.name, this->*std::get<int S::*>(k.field));
        else
            readNumber(refused, f, k, this->*std::get<double S::*>(k.field));
    }
}

void PCutSettings::save(const std::string& f) const {
    for (const Key& k : keys) {
        // A skipped key is not erased, so an earlier OFF_LEAD_LEN of 777 survives a save with
        // offset type 0, and the next load reads 777 whatever the field held.
        if (k.writtenWhen && !k.writtenWhen(*this))
            continue;
        if (k.kind == Kind::heights) {
            // The count is the full size even when fewer entries follow: 25 heights store 25 here
            // but only HEIGHT_0 to HEIGHT_19. Entries left from a longer list stay in the file,
            // and this count keeps load from reading them.
            write(f, k.section, k.name, std::to_string(heights.size()));
            for (size_t i = 0; i < heights.size() && i < maxHeights; ++i)
                write(f, k.section, ("HEIGHT_" + std::to_string(i)).c_str(), millimetresText(heights[i]));
        } else if (k.kind == Kind::text) {
            write(f, k.section, k.name, this->*std::get<std::string S::*>(k.field));
        } else if (k.kind == Kind::integer) {
            write(f, k.section, k.name, std::to_string(this->*std::get<int S::*>(k.field)));
        } else if (k.kind == Kind::flag) {
            // Load takes a flag as a plain integer, so a field may hold 3 or -1; both are stored
            // as "1".
            write(f, k.section, k.name, this->*std::get<int S::*>(k.field) ? "1" : "0");
        } else {
            write(f, k.section, k.name, storedNumber(k.kind, this->*std::get<double S::*>(k.field)));
        }
    }
}

} // namespace drenix
