#include "modules/drenix/riser/floor_rule.h"

#include "common/text_fill.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/text/number.h"

#include <cmath>

namespace drenix::floor_rule {

namespace {

// Reasons (after the page's or the load's head).
enum : int {
    textLevelsNear = 602,
    textStoreyTall = 603,
    textNegative = 608,
    textStoreyLow = 609,
    textSlabOverStorey = 610,
};

double millimetres(double units) {
    std::string unused;
    return unitsToMillimetresText(units, unused);
}

std::string withComma(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

} // namespace

namespace {

// At most `decimals` decimals, none left over ("2000.5", "1500").
std::string decimalText(double mm, int decimals) {
    std::string text = formatNumber(("%." + std::to_string(decimals) + "f").c_str(), mm);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

} // namespace

std::string boundText(double mm, double limit) {
    // As typed (six decimals hold any typed fraction of a millimetre and
    // drop the binary noise of a sum), with more only where that would read
    // on the limit's other side or on it.
    std::string text = decimalText(mm, 6);
    for (int decimals = 7; decimals <= 12; ++decimals) {
        const double back = plat::text::parseNumber(text).value_or(mm);
        if (mm < limit ? back < limit : mm > limit ? back > limit : true)
            break;
        text = decimalText(mm, decimals);
    }
    return withComma(text);
}

std::string keptText(double units, char point) {
    const double mm = millimetres(units);
    // A whole millimetre as it always was; a far value as "%.0f" writes it.
    // Decimals as typed: a level typed "9000,5" is 9000.5, not 9001.
    std::string text =
        !std::isfinite(mm) || std::fabs(mm) >= 1e15 ? formatNumber("%.0f", mm) : decimalText(mm, 6);
    if (point != '.')
        for (char& c : text)
            if (c == '.')
                c = point;
    return text;
}

std::string thicknessRefusal(const std::string& text, double units) {
    if (!(units < 0))
        return "";
    return withArguments(moduleText(textNegative), "%s", {text, "0"});
}

std::string storeyRefusal(const std::string& floor, double storey, double slab, double soffit) {
    const double mm = millimetres(storey);
    if (mm < leastStoreyMm)
        return withArguments(moduleText(textStoreyLow), "%s",
                             {floor, boundText(mm, leastStoreyMm), formatNumber("%.0f", leastStoreyMm)});
    if (mm > tallestStoreyMm)
        return withArguments(moduleText(textStoreyTall), "%s",
                             {floor, boundText(mm, tallestStoreyMm), formatNumber("%.0f", tallestStoreyMm)});
    // Slab and soffit hang from the storey's top: together they leave it some room.
    if (const double both = millimetres(slab + soffit); !(both < mm))
        return withArguments(moduleText(textSlabOverStorey), "%s",
                             {floor, boundText(both, mm), boundText(mm, both)});
    return "";
}

std::string levelsRefusal(const std::string& lower, const std::string& upper, double apart) {
    const double mm = std::fabs(millimetres(apart));
    if (mm < leastStoreyMm)
        return withArguments(
            moduleText(textLevelsNear), "%s",
            {lower, upper, boundText(mm, leastStoreyMm), formatNumber("%.0f", leastStoreyMm)});
    if (mm > tallestStoreyMm)
        return withArguments(moduleText(textStoreyTall), "%s",
                             {lower, boundText(mm, tallestStoreyMm), formatNumber("%.0f", tallestStoreyMm)});
    return "";
}

} // namespace drenix::floor_rule
