// The shared helpers: text compares and the floor order, DN and label
// numbers, the unit conversions with their texts, typed numbers with a
// decimal comma, plane-vector helpers and the area of a picked polygon.
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace drenix {
namespace {

// Swaps the two global drawing settings for one scope. The destructor puts the saved values back,
// so a test that sets units leaves the next one as it found it. Objects of this type may be
// nested: the inner one saves what the outer one set, and reverse destruction order unwinds them
// correctly.
struct Units {
    Units(int units, double scale) : savedUnits(cachedDrawingUnits), savedScale(cachedDrawingScale) {
        cachedDrawingUnits = units;
        cachedDrawingScale = scale;
    }
    ~Units() {
        cachedDrawingUnits = savedUnits;
        cachedDrawingScale = savedScale;
    }
    int savedUnits;
    double savedScale;
};

// Reduces a compare result to -1, 0 or 1, so the tables pin down the direction of an order and not
// the magnitude a comparer happens to return.
int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(DrenixText, Compares) {
    // One table drives five comparers through a function pointer. The rows fix the edge cases:
    // null equals the empty text for compareNatural, "110.0" equals "110" for compareDn because
    // the value counts, and "10a" follows "9b" for compareNumericText because 10 > 9, while "2A"
    // against "2b" falls through to the letters.
    struct Case {
        int (*compare)(const char*, const char*);
        const char *a, *b;
        int expected;
    } cases[] = {
        {compareNatural, "1.PP", "Přízemí", -1},
        {compareNatural, "Přízemí", "1.NP", -1},
        {compareNatural, "1.NP", "2.NP", -1},
        {compareNatural, "2.PP", "1.PP", -1},
        {compareNatural, "", "1.NP", -1},
        {compareNatural, nullptr, "", 0},
        {compareNatural, "1.np", "1.NP", 0},
        {compareNatural, "1.PP a NP", "1.NP", -1},
        {compareNatural, "B", "a", 1},
        {compareDn, "100", "100", 0},
        {compareDn, "75", "110", -1},
        {compareDn, "DN", "dn", 0},
        {compareDn, "", "32", -1},
        {compareDn, "110.0", "110", 0},
        {compareNumericText, "", "", 0},
        {compareNumericText, "", "S1", -1},
        {compareNumericText, "10a", "9b", 1},
        {compareNumericText, "2A", "2b", -1},
        {compareNoCase, nullptr, "a", -1},
        {compareNoCase, "ABC", "abc", 0},
        {compareLeadingNumbers, nullptr, "1", 0},
        {compareLeadingNumbers, "3x", "3X", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(c.compare(c.a, c.b)), c.expected)
            << (c.a ? c.a : "(null)") << " : " << (c.b ? c.b : "(null)");
}

// The storey a floor name says, the ground floor 0, however it is written.
TEST(DrenixText, FloorStoreys) {
    // The storey shared by the attic and roof words, so that they sort above every numbered floor.
    // The rank then separates them: Podkroví 0, Půda 1, Střecha 2.
    const int top = INT_MAX;
    // Storeys count from the ground floor: "3.NP" is 2 because NP starts at one, "1. patro" is 1
    // because patro starts above the ground floor, and "2.PP" is -2. The rank orders names inside
    // one storey, so a mezzanine (0, 1) lies between the ground floor (0, 0) and the next floor
    // (1, 0), and a cellar word (-1, 2) lies above "1.PP" (-1, 0).
    const struct {
        const char* name;
        bool placed;
        int storey, rank;
    } cases[] = {
        {"1.NP", true, 0, 0},
        {"NP1", true, 0, 0},
        {"1 NP", true, 0, 0},
        {"1. NP", true, 0, 0},
        {"np 12", true, 11, 0},
        {"Byt 3.np", true, 2, 0},
        {"Kancelář NP2", true, 1, 0},
        {"2.PP", true, -2, 0},
        {"PP1", true, -1, 0},
        {"1.PP a NP", true, -1, 0},
        {"1. nadzemní podlaží", true, 0, 0},
        {"3. NADZEMNÍ PODLAŽÍ", true, 2, 0},
        {"2. podzemní podlaží", true, -2, 0},
        {"Přízemí", true, 0, 0},
        {"PRIZEMI", true, 0, 0},
        {"1. patro", true, 1, 0},
        {"4.patro", true, 4, 0},
        // Roman numbers; "podlaží" counted as above ground.
        {"IV. NP", true, 3, 0},
        {"ii np", true, 1, 0},
        {"NP IX", true, 8, 0},
        {"I.PP", true, -1, 0},
        {"3. podlaží", true, 2, 0},
        {"Podlaží 1", true, 0, 0},
        {"PODLAZI 10", true, 9, 0},
        {"II. podlaží - byty", true, 1, 0},
        {"II. patro", true, 2, 0},
        {"Patro 3", true, 3, 0},
        // Mezzanines just above the storey they name, else above the ground floor.
        {"Mezanin", true, 0, 1},
        {"Mezipatro", true, 0, 1},
        {"MEZANÍN", true, 0, 1},
        {"Mezipatro 2.NP", true, 1, 1},
        {"2. NP - mezanin", true, 1, 1},
        {"Mezanin nad přízemím", true, 0, 1},
        {"Mezipatro 1.PP", true, -1, 1},
        {"Mezipatro Podlaží 3", true, 2, 1},
        {"Mezanin nad IV. NP", true, 3, 1},
        {"Suterén", true, -1, 2},
        {"sklep", true, -1, 2},
        {"Podzemí", true, -1, 2},
        {"Podkroví", true, top, 0},
        {"MANSARDA", true, top, 0},
        {"Půda", true, top, 1},
        {"Střecha", true, top, 2},
        {"strecha", true, top, 2},
        // No storey: no number with NP, a number too long, a word for no storey.
        {"NP", false, 0, 0},
        {"1234.NP", false, 0, 0},
        {"0.NP", false, 0, 0},
        {"Mezipatro 3", false, 0, 0},
        {"Mezanin sklepa", false, 0, 0},
        {"Technické podlaží 2", false, 0, 0},
        {"Podlaží", false, 0, 0},
        {"IIII. NP", false, 0, 0},
        {"IC NP", false, 0, 0},
        {"V patro", false, 0, 0},
        // A bare "v" after the storey word is the Czech "in", not the fifth.
        {"Podlaží v přístavbě", false, 0, 0},
        {"NP v", false, 0, 0},
        {"Patro v", false, 0, 0},
        {"Podlaží V", false, 0, 0},
        {"V. NP", true, 4, 0},
        {"NP VI", true, 5, 0},
        {"Podlaží v 2.NP", true, 1, 0},
        {"Strojovna", false, 0, 0},
        {"Technické podlaží", false, 0, 0},
        {"Půdorys", false, 0, 0},
        {"Snp1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<FloorStorey> s = floorStorey(c.name);
        ASSERT_EQ(s.has_value(), c.placed) << c.name;
        // Rows with placed false skip these checks, so their storey and rank columns are not
        // compared.
        if (s) {
            EXPECT_EQ(s->storey, c.storey) << c.name;
            EXPECT_EQ(s->rank, c.rank) << c.name;
        }
    }
    // A null name is accepted and has no storey, just like the empty one.
    EXPECT_FALSE(floorStorey(nullptr));
}

// The storey order, and where it differs from the text order of compareNatural.
TEST(DrenixText, StoreyOrder) {
    // Listed from the lowest floor to the highest, so the index is the expected order. "Archiv"
    // contains no floor word, and its place is above the cellar and below the ground floor.
    const std::vector<const char*> bottomUp = {"2.PP",     "1. podzemní podlaží",
                                               "Sklep",    "Archiv",
                                               "1.NP",     "Mezanin",
                                               "NP2",      "Mezipatro 2.NP",
                                               "2. patro", "NP9",
                                               "NP10",     "11.NP",
                                               "Mansarda", "Půda",
                                               "Střecha"};
    // Compares each of the 15 names with all 15, itself included. That covers both directions of
    // each pair and the equality of a name with itself, which a comparer used for sorting has to
    // keep.
    for (size_t i = 0; i < bottomUp.size(); ++i)
        for (size_t j = 0; j < bottomUp.size(); ++j)
            EXPECT_EQ(sign(compareStoreys(bottomUp[i], bottomUp[j])), i < j   ? -1
                                                                      : i > j ? 1
                                                                              : 0)
                << bottomUp[i] << " : " << bottomUp[j];
    // One storey written alike is one floor (case, blanks, points, leading
    // zeros and what follows aside); written two ways it is two floors.
    for (const char* same : {"1 NP", "1. np", "1.NP ", "01.NP", "1NP", "1.NP - byt 2", "+1.NP"})
        EXPECT_EQ(compareStoreys("1.NP", same), 0) << same;
    // Each of these means the same storey as its counterpart but writes it in another form, so the
    // result must not be 0. The last entry is special: the loop recognises it by its text and
    // compares it with "2.NP" instead of "1.NP".
    for (const char* other :
         {"NP1", "Přízemí", "1. nadzemní podlaží", "I. NP", "1. podlaží", "Podlaží 01", "2.NP / II. NP"})
        EXPECT_NE(compareStoreys(other == std::string("2.NP / II. NP") ? "2.NP" : "1.NP", other), 0) << other;
    // The text after the storey word is ignored for word names too, so two flats on the ground
    // floor share one floor.
    EXPECT_EQ(compareStoreys("Přízemí - byt 1", "přízemí - byt 2"), 0);
    // Case, accents and a leading zero do not make a second floor.
    EXPECT_EQ(compareStoreys("Podlaží 2", "PODLAZI 02"), 0);
    EXPECT_EQ(compareStoreys("Mezanin", " MEZANÍN"), 0);
    // Both words give storey INT_MAX and rank 0, yet they must stay two floors, so equal storey
    // and rank alone do not make names equal.
    EXPECT_NE(compareStoreys("Podkroví", "Mansarda"), 0);
    EXPECT_EQ(sign(compareStoreys("", "Mezanin")), -1);
    // compareNatural orders numbers as text after the first and puts the
    // ground floor under the first floor of the patro count.
    EXPECT_EQ(sign(compareNatural("NP10", "NP9")), -1);
    // Storeys 9 and 8 are compared as numbers, where the text compare stops at '1' < '9'.
    EXPECT_EQ(sign(compareStoreys("NP10", "NP9")), 1);
    EXPECT_EQ(sign(compareNatural("Přízemí", "2. patro")), 1);
    // The ground floor is storey 0 and "2. patro" is storey 2.
    EXPECT_EQ(sign(compareStoreys("Přízemí", "2. patro")), -1);
    // Numbers as numbers in every form, and the mezzanine above the ground floor.
    const struct {
        const char *lower, *upper;
        // A value of 1 marks a pair that the text order gets the wrong way round for storeys: "V.
        // NP" (4) is below "IX. NP" (8), but as text V follows I.
        int natural; // what compareNatural says of lower against upper
    } numbers[] = {
        {"V. NP", "IX. NP", 1},           {"2. podlaží", "10. podlaží", 1}, {"Podlaží 9", "Podlaží 10", 1},
        {"III. patro", "XII. patro", -1}, {"1.NP", "Mezipatro", 1},         {"Sklad 9", "Sklad 10", 1},
        {"Sklad 2", "Sklad 010", 1},
    };
    // Each pair is tried in both directions, so an order that is right one way only still fails.
    // The "Sklad" rows name no storey and show that numbers inside such names also count by value:
    // 2 is below 010.
    for (const auto& c : numbers) {
        EXPECT_EQ(sign(compareStoreys(c.lower, c.upper)), -1) << c.lower << " : " << c.upper;
        EXPECT_EQ(sign(compareStoreys(c.upper, c.lower)), 1) << c.lower << " : " << c.upper;
        EXPECT_EQ(sign(compareNatural(c.lower, c.upper)), c.natural) << c.lower << " : " << c.upper;
    }
    // Two names of one place are two floors, ordered by their text.
    EXPECT_NE(compareStoreys("Mezipatro", "Mezanin"), 0);
    // The numbers are equal in value, so the text has to break the tie; a result of 0 would merge
    // the two names into one floor.
    EXPECT_NE(compareStoreys("Sklad 1", "Sklad 01"), 0);
}

TEST(DrenixText, LabelNumbers) {
    // INT_MIN means that the label does not start with a number. A PP suffix makes the number
    // negative in either case, and a number too large for an int gives 0 with its NP suffix.
    const std::pair<const char*, int> cases[] = {
        {"12", 12},      {"1pp", -1},   {"2PP", -2},    {"3NP", 3},          {"-1", -1},
        {"x1", INT_MIN}, {"", INT_MIN}, {"A", INT_MIN}, {"99999999999NP", 0}}; // too long to be a storey
    for (auto [label, number] : cases)
        EXPECT_EQ(labelNumber(label), number) << label;
    EXPECT_EQ(labelNumber(nullptr), INT_MIN);
}

TEST(DrenixText, ConversionsAndTheirTexts) {
    // Sets 1000 drawing units to the metre and a plot scale of 1:50, which the figures below
    // depend on.
    Units units(1000, 50);
    std::string t;
    // The return value is the unrounded number, while the text carries a fixed count of decimals:
    // 2500 / 1000 = 2.5, shown as "2.500".
    EXPECT_EQ(unitsToMetresText(2500, t), 2.5);
    EXPECT_EQ(t, "2.500");
    unitsToMillimetresText(12.4, t);
    EXPECT_EQ(t, "12");
    radiansToDegreesText(M_PI / 4, t);
    // The degree sign is the single byte 0xB0, not the two bytes of UTF-8, so a comparison with a
    // UTF-8 literal would fail.
    EXPECT_EQ(t, "45.0\xB0");
    // Areas divide by the square of the units: 2.5e6 / (1000 * 1000) = 2.5.
    unitsToSquareMetresText(2.5e6, t);
    EXPECT_EQ(t, "2.500");
    // 0.012 is 1.2 percent, and the text keeps whole percents only.
    ratioToPercentText(0.012, t);
    EXPECT_EQ(t, "1");
    // 100 units are 100 mm in the drawing, and 100 / 50 = 2.0 mm on paper; the next conversion
    // goes the same way back.
    unitsToPaperMillimetresText(100, t);
    EXPECT_EQ(t, "2.0");
    EXPECT_EQ(paperMillimetresToUnits(2.0), 100);
    EXPECT_EQ(millimetresTextToUnits("250"), 250);
    EXPECT_EQ(metresTextToUnits("1.5"), 1500);
    EXPECT_DOUBLE_EQ(percentTextToRatio("2"), 0.02);
    EXPECT_EQ(textToNumber(nullptr), 0);
    EXPECT_EQ(millimetresTextToMetres("250"), 0.25);
    {
        // Zero units and zero scale must not divide by zero. Lengths then read as metres (2500
        // stays 2500), and the scale acts as 1, so 100 units become 100 * 1000 = 100000 mm on
        // paper.
        Units none(0, 0);
        unitsToMetresText(2500, t);
        EXPECT_EQ(t, "2500.000");
        // Without units the millimetre conversion hands the number back unchanged, fraction
        // included; only the text is rounded.
        EXPECT_EQ(unitsToMillimetresText(12.4, t), 12.4);
        EXPECT_EQ(millimetresTextToUnits("250"), 0); // no units: every length converts to 0
        unitsToPaperMillimetresText(100, t);
        EXPECT_EQ(t, "100000.0");
    }
}

TEST(DrenixText, TypedNumbersWithADecimalComma) {
    // The first comma or point is the decimal separator, and reading stops at the next one:
    // "1.250,5" is 1.25 and "1,2,3" is 1.2. Trailing text is ignored. Words such as "nan" or
    // "infinity" and values too large for a double give 0, so no non-finite number gets through.
    const std::pair<const char*, double> cases[] = {
        {"2,5", 2.5},        {"1.250,5", 1.25}, {"1,2,3", 1.2}, {"abc", 0},     {"", 0},
        {" 3,75 l/s", 3.75}, {"-2,5e1", -25},   {"nan", 0},     {"-inf", 0},    {"1e999", 0},
        {"0x1p9999", 0},     {"NAN(1)", 0},     {"2,8", 2.8},   {"infinity", 0}};
    // Both readers must give the same value for the same text.
    for (auto [text, value] : cases) {
        EXPECT_EQ(atofLocale(text), value) << text;
        EXPECT_EQ(textToNumber(text), value) << text;
    }
    EXPECT_EQ(atofLocale(nullptr), 0);
}

TEST(DrenixText, PlaneVectors) {
    // The first pair turns counter-clockwise (cross product +1) and the second clockwise (-1). A
    // parallel pair has cross product 0 and does not count as an opposite turn.
    EXPECT_TRUE(turnsOpposite({1, 0}, {0, 1}, {1, 0}, {0, -1}));
    EXPECT_FALSE(turnsOpposite({1, 0}, {0, 1}, {1, 0}, {1, 0}));
    // Measured clockwise from the first vector to the second. Swapping them gives 3/2 pi and not
    // -pi/2, so callers get no negative angle here.
    EXPECT_NEAR(signedAngle({0, 1}, {1, 0}), M_PI / 2, 1e-12);
    EXPECT_NEAR(signedAngle({1, 0}, {0, 1}), 3 * M_PI / 2, 1e-12);
    // The vectors are 135 degrees apart, but as undirected lines they meet at 45.
    EXPECT_NEAR(lineAngle({1, 0}, {-1, 1}), M_PI / 4, 1e-12);
    // A target on the clockwise side turns the vector by -angle.
    EXPECT_TRUE(rotateToward({1, 0}, M_PI / 2, {1, -1}).isEqualTo({0, -1}));
    EXPECT_TRUE(rotateToward({1, 0}, M_PI / 2, {1, 1}).isEqualTo({0, 1}));
    // A target parallel to the vector lies on neither side; the turn is then counter-clockwise, as
    // for a target on the left.
    EXPECT_TRUE(rotateToward({1, 0}, M_PI / 2, {2, 0}).isEqualTo({0, 1}));
    GcGePoint2dArray points;
    points.append(GcGePoint2d(0, 0));
    points.append(GcGePoint2d(5, 5));
    int index = -1;
    // The points are 0.05 apart, so the default tolerance rejects the match and the loose one of
    // 0.1 accepts it, reporting the second point.
    EXPECT_TRUE(findPointIndex(points, {5, 5.05}, GcGeTol(), index) == false);
    GcGeTol loose;
    loose.setEqualPoint(0.1);
    EXPECT_TRUE(findPointIndex(points, {5, 5.05}, loose, index));
    EXPECT_EQ(index, 1);
}

TEST(DrenixText, PolygonArea) {
    auto area = [](std::initializer_list<GcGePoint2d> list) {
        GcGePoint2dArray points;
        for (const GcGePoint2d& p : list)
            points.append(p);
        return polygonArea(points);
    };
    // Fewer than three points enclose nothing, and the result is 0.
    EXPECT_EQ(area({{0, 0}, {10, 0}}), 0);
    EXPECT_NEAR(area({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100, 1e-9);
    // The same square drawn clockwise: the area does not take a sign from the drawing direction.
    EXPECT_NEAR(area({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 100, 1e-9);
    // An L-shaped roof and a triangle, at national-grid coordinates too.
    const double l = area({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 15}, {0, 15}});
    EXPECT_NEAR(l, 20 * 5 + 5 * 10, 1e-9);
    // Base 10 and height 10 give 50. Products of such coordinates reach about 7.7e11, hence a
    // looser tolerance than near the origin.
    EXPECT_NEAR(area({{-740000, -1040000}, {-739990, -1040000}, {-739995, -1039990}}), 50, 1e-6);
    // A concave outline with a notch from above.
    EXPECT_NEAR(area({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {15, 5}, {10, 20}, {0, 20}}), 600 - 75, 1e-9);
}

// Closed outlines with arcs, measured exactly: the arcs are split at their
// extremes and count by the area between them and their chords. The figures
// agree with GEOS (shapely) on finely sampled outlines to 1e-6 where given.
TEST(DrenixText, ClosedCurveAreaWithArcs) {
    using Seg = std::tuple<GcGePoint2d, GcGePoint2d, double>; // bulge 0: a line
    // Builds a composite curve from its segments, each moved by `shift`. A positive bulge swings
    // to the right of the direction of travel, and a bulge of 1 is a half circle.
    auto outline = [](std::initializer_list<Seg> segs, GcGeVector2d shift = {}) {
        GcGeVoidPointerArray pieces;
        for (auto [a, b, bulge] : segs) {
            if (bulge == 0)
                pieces.append(new GcGeLineSeg2d(a + shift, b + shift));
            else
                pieces.append(new GcGeCircArc2d(a + shift, b + shift, bulge));
        }
        return std::make_unique<GcGeCompositeCurve2d>(pieces);
    };
    // The figures for an arc of bulge 0.5 over a chord of 30. The bulge is the tangent of a
    // quarter of the arc's angle, so th is about 1.8546, sin(th / 2) = 0.8 and r = 30 / 1.6 =
    // 18.75.
    const double th = 4 * std::atan(0.5), r = 30 / (2 * std::sin(th / 2));
    // The area between arc and chord: 175.78 * (1.8546 - 0.96), about 157.25, which added to the
    // 30 by 10 rectangle gives the 457.25 below.
    const double topSegment = r * r / 2 * (th - std::sin(th));
    struct Case {
        const char* name;
        std::unique_ptr<GcGeCurve2d> curve;
        double area;
    };
    std::vector<Case> cases;
    // A half circle of radius 5 on the right side adds 25 * pi / 2 = 12.5 * pi to the square's
    // 100.
    const std::initializer_list<Seg> bulgeOut = {
        {{0, 0}, {10, 0}, 0}, {{10, 0}, {10, 10}, 1}, {{10, 10}, {0, 10}, 0}, {{0, 10}, {0, 0}, 0}};
    cases.push_back(
        {"square with a half circle outwards (GEOS 139.26990801)", outline(bulgeOut), 100 + 12.5 * M_PI});
    cases.push_back(
        {"the same at national-grid coordinates", outline(bulgeOut, {-740000, -1040000}), 100 + 12.5 * M_PI});
    cases.push_back(
        {"square with a half circle inwards",
         outline(
             {{{0, 0}, {10, 0}, 0}, {{10, 0}, {10, 10}, -1}, {{10, 10}, {0, 10}, 0}, {{0, 10}, {0, 0}, 0}}),
         100 - 12.5 * M_PI});
    // Drawn clockwise, the outside lies to the left of the travel, so the outward half circle
    // needs bulge -1. The area must still come out positive.
    cases.push_back(
        {"the outward one drawn clockwise",
         outline(
             {{{0, 0}, {0, 10}, 0}, {{0, 10}, {10, 10}, 0}, {{10, 10}, {10, 0}, -1}, {{10, 0}, {0, 0}, 0}}),
         100 + 12.5 * M_PI});
    cases.push_back(
        {"stadium (GEOS 278.53981602)",
         outline(
             {{{0, 0}, {20, 0}, 0}, {{20, 0}, {20, 10}, 1}, {{20, 10}, {0, 10}, 0}, {{0, 10}, {0, 0}, 1}}),
         200 + 25 * M_PI});
    // The base is cut at x = 10 and x = 20 while a single arc spans the whole width, so the arc
    // has to be measured across vertices that are not its own.
    cases.push_back({"an arc over three strips (GEOS 457.25222461)",
                     outline({{{0, 0}, {10, 0}, 0},
                              {{10, 0}, {20, 0}, 0},
                              {{20, 0}, {30, 0}, 0},
                              {{30, 0}, {30, 10}, 0},
                              {{30, 10}, {0, 10}, 0.5},
                              {{0, 10}, {0, 0}, 0}}),
                     300 + topSegment});
    {
        GcGeVoidPointerArray pieces;
        pieces.append(new GcGeLineSeg2d({0, 0}, {10, 0}));
        // This arc is given by centre, radius and angles instead of a bulge: a quarter of 100 *
        // pi.
        pieces.append(new GcGeCircArc2d({0, 0}, 10, 0, M_PI / 2));
        pieces.append(new GcGeLineSeg2d({0, 10}, {0, 0}));
        cases.push_back({"quarter-circle sector", std::make_unique<GcGeCompositeCurve2d>(pieces), 25 * M_PI});
    }
    // The circle and the ellipse are closed curves on their own, not composites.
    cases.push_back({"a whole circle (GEOS 78.5398144)",
                     std::make_unique<GcGeCircArc2d>(GcGePoint2d(3, 4), 5.0), 25 * M_PI});
    // The axis vectors have length sqrt(2), but the expected area is pi * 4 * 2, so they give
    // directions only and the radii give the size.
    cases.push_back({"a whole ellipse",
                     std::make_unique<GcGeEllipArc2d>(GcGePoint2d(1, 1), GcGeVector2d(1, 1),
                                                      GcGeVector2d(-1, 1), 4.0, 2.0),
                     8 * M_PI});
    for (const Case& c : cases) {
        // Starts at a value no area can have, so a call that returns true without setting it fails
        // the next check.
        double area = -1;
        EXPECT_TRUE(closedCurveArea(*c.curve, area)) << c.name;
        EXPECT_NEAR(area, c.area, 1e-9 * std::max(1.0, c.area)) << c.name;
    }
    double area = -1;
    // A half circle without its chord is not closed: the call returns false and also overwrites
    // the -1 with 0.
    EXPECT_FALSE(closedCurveArea(GcGeCircArc2d({0, 0}, 5, 0, M_PI), area)); // open
    EXPECT_EQ(area, 0);
}

} // namespace
} // namespace drenix
