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

namespace {

// Czech and Slovak letters of the code page and their letters without diacritics.
constexpr char accented[] = "áäčďéěëíĺľňóôöŕřšťúůüýžÁÄČĎÉĚËÍĹĽŇÓÔÖŔŘŠŤÚŮÜÝŽ";
constexpr char plain[] = "aacdeeeillnooorrstuuuyzaacdeeeillnooorrstuuuyz";
static_assert(sizeof accented == sizeof plain);

char foldedLetter(char c) {
    if (const char* at = std::strchr(accented, c); at && c)
        return plain[at - accented];
    return plat::text::asciiLower(c);
}

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The folded name in words, numbers and single other characters; blanks
// only part words ("1 NP" and "1NP" read alike).
std::vector<std::string> storeyTokens(const char* name) {
    std::vector<std::string> tokens;
    char kind = 0; // 'a' a word, '0' a number, 0 anything else
    for (const char* p = name ? name : ""; *p; ++p) {
        const char c = foldedLetter(*p);
        const char k = isLetter(c) ? 'a' : isDigit(c) ? '0' : 0;
        if (c == ' ' || c == '\t') {
            kind = 0;
            continue;
        }
        if (k && k == kind)
            tokens.back() += c;
        else
            tokens.emplace_back(1, c);
        kind = k;
    }
    return tokens;
}

bool startsWith(const std::string& word, const char* stem) {
    return word.rfind(stem, 0) == 0;
}

// The storey number next to token k: the number before it or after it, a
// point between allowed ("1.NP", "NP1", "1. patro"); 1 to 999, else 0.
int numberBeside(const std::vector<std::string>& t, size_t k, bool after) {
    auto number = [&](long i) {
        if (i < 0 || i >= static_cast<long>(t.size()) || !isDigit(t[i][0]) || t[i].size() > 3)
            return 0;
        return std::atoi(t[i].c_str());
    };
    const long i = static_cast<long>(k);
    int n = number(i - 1);
    if (!n && i >= 1 && t[i - 1] == ".")
        n = number(i - 2);
    if (!n && after) {
        n = number(i + 1);
        if (!n && i + 1 < static_cast<long>(t.size()) && t[i + 1] == ".")
            n = number(i + 2);
    }
    return n;
}

// The floor name as the storey rule reads it: lower case, no diacritics, no blanks.
std::string foldedFloorName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p)
        if (*p != ' ' && *p != '\t')
            out += foldedLetter(*p);
    return out;
}

} // namespace

std::optional<FloorStorey> floorStorey(const char* name) {
    const std::vector<std::string> t = storeyTokens(name);
    auto numbered = [](int storey) { return FloorStorey{storey, 0, true}; };
    for (size_t k = 0; k < t.size(); ++k) {
        const std::string& w = t[k];
        const bool podlazi = k + 1 < t.size() && startsWith(t[k + 1], "podlaz");
        int n = 0;
        if ((w == "np" || w == "pp") && (n = numberBeside(t, k, true)))
            return numbered(w == "np" ? n - 1 : -n);
        if (podlazi && startsWith(w, "nadzemn") && (n = numberBeside(t, k, false)))
            return numbered(n - 1);
        if (podlazi && startsWith(w, "podzemn") && (n = numberBeside(t, k, false)))
            return numbered(-n);
        if (startsWith(w, "patr") && (n = numberBeside(t, k, true)))
            return numbered(n);
    }
    for (const std::string& w : t)
        if (startsWith(w, "prizem"))
            return numbered(0);
    for (const std::string& w : t)
        if (startsWith(w, "suter") || startsWith(w, "sklep") || startsWith(w, "podzem"))
            return FloorStorey{-1, 1, false};
    for (const std::string& w : t) {
        if (startsWith(w, "podkrov") || startsWith(w, "mansard"))
            return FloorStorey{INT_MAX, 0, false};
        if (w == "puda" || w == "pudy" || w == "pude" || w == "pudu" || w == "pudou")
            return FloorStorey{INT_MAX, 1, false};
        if (startsWith(w, "strech") || startsWith(w, "stres"))
            return FloorStorey{INT_MAX, 2, false};
    }
    return std::nullopt;
}

int compareStoreys(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    // Names no storey holds: under the ground floor, over the basement words.
    const FloorStorey unplaced{-1, 2, false};
    const FloorStorey sa = floorStorey(a).value_or(unplaced), sb = floorStorey(b).value_or(unplaced);
    if (sa.storey != sb.storey)
        return sa.storey < sb.storey ? -1 : 1;
    if (sa.rank != sb.rank)
        return sa.rank < sb.rank ? -1 : 1;
    if (sa.numbered && sb.numbered)
        return 0;
    const int byText = foldedFloorName(a).compare(foldedFloorName(b));
    return byText < 0 ? -1 : byText > 0 ? 1 : 0;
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
