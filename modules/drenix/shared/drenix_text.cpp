#include "modules/drenix/shared/drenix_text.h"

#include "modules/drenix/shared/drenix_app.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace drenix {

namespace {

// The runtime's multibyte compare without case folds ASCII letters only in
// the "C" locale, which the system runs in.
int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(plat::text::asciiLower(*a));
        const unsigned char cb = static_cast<unsigned char>(plat::text::asciiLower(*b));
        if (ca != cb || !ca)
            return ca < cb ? -1 : ca > cb ? 1 : 0;
    }
}

bool containsNoCase(const char* text, const char* part) {
    return plat::text::asciiLower(text).find(part) != std::string::npos;
}

// Reads a number in the C locale (the system never parses in the user's).
// The number a text begins with, as the one number reader reads it (a
// point or a Czech comma, finite only); 0 without one. "12 mm" gives 12,
// "nan", "inf", "1e999" and hex floats give 0.
double readDouble(const char* text) {
    return text ? plat::text::parseLeadingNumber(text).value_or(0.0) : 0.0;
}

} // namespace

std::string formatNumber(const char* format, double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

bool hasText(const char* text) {
    return text && *text;
}

int compareNoCase(const char* a, const char* b) {
    if (!a || !b)
        return -1;
    return compareFolded(a, b);
}

int compareLeadingNumbers(const char* a, const char* b) {
    if (!a || !b)
        return 0;
    char* restA = nullptr;
    char* restB = nullptr;
    const long na = std::strtol(a, &restA, 10);
    const long nb = std::strtol(b, &restB, 10);
    if (na != nb)
        return na < nb ? -1 : 1;
    return compareFolded(restA, restB);
}

int compareNumericText(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    return compareLeadingNumbers(a, b);
}

int compareNatural(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    enum Kind { below, plain, above };
    auto kind = [](const char* t) {
        return containsNoCase(t, "pp") ? below : containsNoCase(t, "np") ? above : plain;
    };
    const Kind ka = kind(a), kb = kind(b);
    if (ka == below && kb == below)
        return -compareLeadingNumbers(a, b);
    if (ka == below)
        return -1;
    if (kb == below)
        return 1;
    if (ka == above && kb == above)
        return compareLeadingNumbers(a, b);
    if (ka == above)
        return 1;
    if (kb == above)
        return -1;
    return compareFolded(a, b);
}

int compareDn(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    if (compareFolded(a, b) == 0)
        return 0;
    const double va = readDouble(a), vb = readDouble(b);
    return va < vb ? -1 : va > vb ? 1 : 0;
}

int labelNumber(const char* label) {
    const std::string lower = plat::text::asciiLower(label ? label : "");
    size_t n = 0;
    while (n < lower.size() && (std::isdigit(static_cast<unsigned char>(lower[n])) || lower[n] == '-'))
        ++n;
    if (n == 0)
        return INT_MIN;
    const int value = static_cast<int>(
        plat::text::parseLeadingInteger(lower.substr(0, n), nullptr, INT_MIN + 1, INT_MAX).value_or(0));
    return lower.find("pp") != std::string::npos ? -value : value;
}

double unitsToMetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / u;
    text = formatNumber("%.3f", v);
    return v;
}

double unitsToSquareMetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / (u * u);
    text = formatNumber("%.3f", v);
    return v;
}

double unitsToMillimetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / u * 1000.0;
    text = formatNumber("%.0f", v);
    return v;
}

std::string millimetresText(double units) {
    std::string text;
    unitsToMillimetresText(units, text);
    return text;
}

double ratioToPercentText(double x, std::string& text) {
    const double v = x * 100.0;
    text = formatNumber("%.0f", v);
    return v;
}

double valueText3(double x, std::string& text) {
    text = formatNumber("%.3f", x);
    return x;
}

double radiansToDegreesText(double x, std::string& text) {
    const double v = x * 57.29577951308232;
    text = formatNumber("%.1f", v) + '\xB0';
    return v;
}

double unitsToPaperMillimetresText(double x, std::string& text) {
    double v = x * 1000.0;
    if (cachedDrawingUnits != 0)
        v /= cachedDrawingUnits;
    if (cachedDrawingScale != 0)
        v /= cachedDrawingScale;
    text = formatNumber("%.1f", v);
    return v;
}

double metresTextToUnits(const char* text) {
    return readDouble(text) * cachedDrawingUnits;
}

double millimetresTextToUnits(const char* text) {
    return readDouble(text) * (cachedDrawingUnits / 1000.0);
}

double millimetresToUnits(double x) {
    return x * (cachedDrawingUnits / 1000.0);
}

GcGePoint2d millimetresPointToUnits(const GcGePoint2d& p) {
    return {millimetresToUnits(p.x), millimetresToUnits(p.y)};
}

double percentTextToRatio(const char* text) {
    return readDouble(text) * 0.01;
}

double textToNumber(const char* text) {
    return readDouble(text);
}

double millimetresTextToMetres(const char* text) {
    return readDouble(text) * 0.001;
}

double paperMillimetresToUnits(double x) {
    return x * 0.001 * cachedDrawingUnits * cachedDrawingScale;
}

double atofLocale(const char* text) {
    // The reader takes a point or a comma alike.
    return readDouble(text);
}

bool findPointIndex(const GcGePoint2dArray& points, const GcGePoint2d& p, const GcGeTol& tol, int& index) {
    for (int i = 0; i < points.length(); ++i)
        if (points[i].isEqualTo(p, tol)) {
            index = i;
            return true;
        }
    return false;
}

bool turnsOpposite(const GcGeVector2d& a, const GcGeVector2d& b, const GcGeVector2d& c,
                   const GcGeVector2d& d) {
    // Both cross products lie along Z: their dot product is the product of the z parts.
    return a.crossProduct(b) * c.crossProduct(d) < 0;
}

double signedAngle(const GcGeVector2d& a, const GcGeVector2d& b) {
    double angle = std::atan2(b.crossProduct(a), b.dotProduct(a));
    if (angle < 0)
        angle += 2 * M_PI;
    return angle >= 2 * M_PI ? 0.0 : angle;
}

double lineAngle(const GcGeVector2d& a, const GcGeVector2d& b) {
    const GcGeVector2d other = a.dotProduct(b) >= 0 ? b : -b;
    return std::fabs(std::atan2(a.crossProduct(other), a.dotProduct(other)));
}

GcGeVector2d rotateToward(const GcGeVector2d& v, double angle, const GcGeVector2d& target) {
    GcGeVector2d turned = v;
    turned.rotateBy(angle);
    if (turnsOpposite(v, target, v, turned)) {
        turned = v;
        turned.rotateBy(-angle);
    }
    return turned;
}

void clearCurveArray(GcGeVoidPointerArray& curves) {
    for (int i = 0; i < curves.length(); ++i)
        delete static_cast<GcGeCurve2d*>(curves[i]);
    curves.setLogicalLength(0);
}

} // namespace drenix
