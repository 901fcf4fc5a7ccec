#include "modules/drenix/shared/drenix_text.h"

#include "modules/drenix/shared/drenix_app.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
double readDouble(const char* text) {
    return std::strtod(text, nullptr);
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
    const double va = std::atof(a), vb = std::atof(b);
    return va < vb ? -1 : va > vb ? 1 : 0;
}

int labelNumber(const char* label) {
    const std::string lower = plat::text::asciiLower(label ? label : "");
    size_t n = 0;
    while (n < lower.size() && (std::isdigit(static_cast<unsigned char>(lower[n])) || lower[n] == '-'))
        ++n;
    if (n == 0)
        return INT_MIN;
    const int value = std::atoi(lower.substr(0, n).c_str());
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
    return (text ? std::atof(text) : 0.0) * cachedDrawingUnits;
}

double millimetresTextToUnits(const char* text) {
    return (text ? std::atof(text) : 0.0) * (cachedDrawingUnits / 1000.0);
}

double millimetresToUnits(double x) {
    return x * (cachedDrawingUnits / 1000.0);
}

GcGePoint2d millimetresPointToUnits(const GcGePoint2d& p) {
    return {millimetresToUnits(p.x), millimetresToUnits(p.y)};
}

double percentTextToRatio(const char* text) {
    return (text ? std::atof(text) : 0.0) * 0.01;
}

double textToNumber(const char* text) {
    return text ? std::atof(text) : 0.0;
}

double millimetresTextToMetres(const char* text) {
    return text ? std::atof(text) * 0.001 : 0.0;
}

double paperMillimetresToUnits(double x) {
    return x * 0.001 * cachedDrawingUnits * cachedDrawingScale;
}

double atofLocale(const char* text) {
    if (!text)
        return 0.0;
    std::string copy = text;
    if (copy.find('.') == std::string::npos) {
        const size_t comma = copy.rfind(',');
        if (comma != std::string::npos)
            copy[comma] = '.';
    }
    return readDouble(copy.c_str());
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

namespace {

struct Segment {
    GcGePoint2d a, b;
};

// Sorted values merged within tol into the first of each run.
std::vector<double> mergedStations(std::vector<double> values, double tol) {
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || v - out.back() > tol)
            out.push_back(v);
    return out;
}

// The index of the value within tol (binary search); -1 when none.
int stationIndex(const std::vector<double>& stations, double v, double tol) {
    auto it = std::lower_bound(stations.begin(), stations.end(), v - tol);
    if (it == stations.end() || std::fabs(*it - v) > tol)
        return -1;
    return static_cast<int>(it - stations.begin());
}

// The strip sum over straight pieces: every piece split at the stations
// (the x of all piece ends), the trapezoid under each piece down to the
// baseline, summed with alternating signs within a strip, ordered by level.
bool stripArea(std::vector<Segment> pieces, double& area) {
    const double tol = GcGeTol().equalPoint();
    double baseline = 0;
    bool first = true;
    std::vector<double> xs;
    for (const Segment& s : pieces) {
        for (const GcGePoint2d& p : {s.a, s.b}) {
            baseline = first ? p.y : std::min(baseline, p.y);
            first = false;
            xs.push_back(p.x);
        }
    }
    const std::vector<double> stations = mergedStations(xs, tol);
    // Split at the stations strictly inside each piece's x range.
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (double x : stations) {
            Segment& s = pieces[i];
            const GcGePoint2d& l = s.a.x <= s.b.x ? s.a : s.b;
            const GcGePoint2d& r = s.a.x <= s.b.x ? s.b : s.a;
            if (!(x > l.x + tol && x < r.x - tol))
                continue;
            const double t = (x - l.x) / (r.x - l.x);
            const GcGePoint2d m(x, l.y + t * (r.y - l.y));
            const Segment left{l, m}, right{m, r};
            pieces[i] = right;
            pieces.push_back(left);
        }
    }
    std::vector<double> mids;
    for (const Segment& s : pieces)
        mids.push_back((s.a.y + s.b.y) / 2);
    const std::vector<double> levels = mergedStations(mids, tol);
    struct Strip {
        int strip, level;
        double area;
    };
    std::vector<Strip> strips;
    for (const Segment& s : pieces) {
        const GcGePoint2d& p = s.a.y <= s.b.y ? s.a : s.b;
        const GcGePoint2d& q = s.a.y <= s.b.y ? s.b : s.a;
        const int n = stationIndex(stations, p.x, tol), k = stationIndex(stations, q.x, tol);
        const int level = stationIndex(levels, (p.y + q.y) / 2, tol);
        if (n < 0 || k < 0 || level < 0)
            return false;
        if (n == k)
            continue;
        if (std::abs(n - k) != 1)
            return false;
        strips.push_back({std::min(n, k), level, std::fabs(((p.y + q.y) / 2 - baseline) * (q.x - p.x))});
    }
    std::sort(strips.begin(), strips.end(), [](const Strip& a, const Strip& b) {
        return a.strip != b.strip ? a.strip < b.strip : a.level < b.level;
    });
    double sum = 0, sign = 1;
    for (size_t i = 0; i < strips.size(); ++i) {
        sign = i == 0 || strips[i].strip != strips[i - 1].strip ? 1 : -sign;
        sum += sign * strips[i].area;
    }
    area = std::fabs(sum);
    return true;
}

// The plain signed area of the pieces' chords (Green's theorem), the
// fallback when the strips cannot be formed.
double chordArea(const std::vector<Segment>& pieces) {
    double twice = 0;
    for (const Segment& s : pieces)
        twice += s.a.x * s.b.y - s.b.x * s.a.y;
    return std::fabs(twice / 2);
}

} // namespace

bool closedCurveArea(const GcGeCurve2d& curve, double& area) {
    area = 0;
    if (!curve.isClosed())
        return false;
    GcGeContext::gTol = GcGeTol();
    GcGeVoidPointerArray parts;
    GcGeIntArray owned;
    if (!curve.explode(parts, owned)) {
        parts.setLogicalLength(0);
        parts.append(curve.gcCopy());
        owned.setLogicalLength(0);
        owned.append(1);
    }
    std::vector<Segment> pieces;
    bool straight = true;
    for (int i = 0; i < parts.length(); ++i) {
        const auto* piece = static_cast<const GcGeCurve2d*>(parts[i]);
        const auto* line = dynamic_cast<const GcGeLineSeg2d*>(piece);
        if (line)
            pieces.push_back({line->startPoint(), line->endPoint()});
        else
            straight = false;
        if (owned[i])
            delete piece;
    }
    // Curved pieces are measured by the chords of their sample points.
    if (!straight) {
        pieces.clear();
        GcGePoint2dArray samples;
        curve.getSamplePoints(512, samples);
        for (int i = 0; i + 1 < samples.length(); ++i)
            pieces.push_back({samples[i], samples[i + 1]});
        area = chordArea(pieces);
        return true;
    }
    if (!stripArea(pieces, area))
        area = chordArea(pieces);
    return true;
}

double polygonArea(const GcGePoint2dArray& points) {
    const int n = points.length();
    if (n < 3)
        return 0;
    GcGeVoidPointerArray segments;
    for (int i = 0; i < n; ++i)
        segments.append(new GcGeLineSeg2d(points[i], points[(i + 1) % n]));
    GcGeCompositeCurve2d outline(segments);
    double area = 0;
    return closedCurveArea(outline, area) ? area : 0;
}

} // namespace drenix
