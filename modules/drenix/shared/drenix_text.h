#pragma once
// The riser section's small shared helpers: text compares and sort orders
// (floor names, DN texts, labels), conversions between drawing units,
// metres, millimetres, paper millimetres and percent with their text
// formats, plane-vector helpers and the area of a closed polygon (the rain
// catchment area the user picks).
//
// Conversions read the module-wide drawing units per metre and drawing scale
// (drenix_app.h). Texts are CP1250; every number a user types is read with
// atofLocale. Stateless; main thread only (the area step resets the geometry
// library's global tolerance to its default).

#include "common/text_fill.h"
#include "platform/gege/curve2d.h"
#include "platform/gege/gege.h"

#include <climits>
#include <optional>
#include <string>

namespace drenix {

bool hasText(const char* text);
int compareNoCase(const char* a, const char* b);
int compareLeadingNumbers(const char* a, const char* b);
int compareNumericText(const char* a, const char* b);
// Floor order: below ground ("pp") deepest first, plain names alphabetically,
// above ground ("np") upward.
int compareNatural(const char* a, const char* b);
int compareDn(const char* a, const char* b);

// The storey a floor's name gives, the ground floor 0: a number, arabic or
// roman, with "NP" or "PP" wherever it stands ("1.NP", "NP1", "1 NP",
// "IV. NP", "2.PP"; 1.NP is 0, 1.PP is -1), "n. nadzemní podlaží" and
// "n. podzemní podlaží" (the count after them too: "Nadzemní podlaží n"),
// "n. podlaží" and "Podlaží n" (as "n. nadzemní podlaží"), "Přízemí" (0),
// "n. patro" (n storeys above the ground floor); "Mezipatro" (also written
// "Mezi patro", "Mezi-patro") and "Mezanin" just above the storey the name gives besides
// (above the one below for "pod 2.NP"); alone, the rule guesses it above
// the ground floor (rank 1 of that storey, `guess` set); the words for basements ("Suterén", "Sklep",
// "Podzemí") just under the ground floor and those for attics and roofs ("Podkroví", "Mansarda", then "Půda",
// then "Střecha") above every numbered storey, `rank` ordering the places within a storey. Case, diacritics,
// blanks (the non-breaking one too) and leading zeros aside; a bare "v" beside NP, PP, "podlaží" or "patro"
// is the Czech "in", not the fifth ("Garáže v PP", "Podlaží v přístavbě"), unless nothing follows it in a
// list ("NP I a V"). A level mark (a sign, then metres with a comma or a point and three decimals: "+6,300",
// "-3,000", "±0,000") is no number of the rule's ("NP 2 +6,300" is 2.NP, "Střecha +12,600" the roof), nor a
// place: a mezzanine word or a name with only a level says none. Points between the letters are the word
// ("2.N.P."); a number with a point inside, before a dash, is a flat's ("Byt 3.2 - 3.NP" is 3.NP). "Podlaží
// +1" says none: a signed count may count from the ground floor as 0.
// Nothing for a name that says none or two storeys ("2.NP/3.NP", "NP I a
// V", "4.NP + podkroví"), nor for a mezzanine, basement or attic word
// beside a number or word the rule cannot read ("2. suterén").
//
// Where the names leave the order open: a basement word may name the first
// basement (1.PP) or any place up to its own; a storey written two ways
// ("1.NP" and "Přízemí") is two floors whose names give one storey. An
// attic word is above every numbered storey: its name fixes that.
constexpr int rankBasementWord = 2, storeyAttic = INT_MAX;
struct FloorStorey {
    int storey = 0, rank = 0;
    bool numbered = false; // a storey by number (or "Přízemí"), not a word for a kind of storey
    // How a numbered name writes its storey: names of one storey written
    // alike are one floor (wings of the storey), written two ways two.
    std::string mark;
    // The rule's place is its guess, no place the name gives: a mezzanine
    // word with no storey beside it ("Mezipatro") sorts just above 1.NP, but
    // may be a mezzanine over any storey.
    bool guess = false;
};
std::optional<FloorStorey> floorStorey(const char* name);
// A floor name as the document tells floors apart: lower case, no
// diacritics, blanks aside except one between two letters or two digits,
// which parts two words or numbers ("Sklad 1 2" is not "Sklad 12", "Mezi
// patro" not "Mezipatro").
std::string foldedFloorName(const char* name);
// The order of two floor names by the storey rule, bottom up: by storey and
// rank; names no storey holds sort just under the ground floor, above the
// basement words, among themselves by their folded text with numbers
// compared as numbers (as do two names of one place). 0 for one floor: the
// same numbered storey written alike (`mark`), or the same foldedFloorName;
// empty names first.
int compareStoreys(const char* a, const char* b);
// The number a label begins with (negated for "pp"); INT_MIN without one.
int labelNumber(const char* label);

// Conversions; the *Text variants also write their text.
double unitsToMetresText(double x, std::string& text);
double unitsToSquareMetresText(double x, std::string& text);
double unitsToMillimetresText(double x, std::string& text);
// The text of unitsToMillimetresText alone.
std::string millimetresText(double units);
double ratioToPercentText(double x, std::string& text);
double valueText3(double x, std::string& text);
double radiansToDegreesText(double x, std::string& text);
double unitsToPaperMillimetresText(double x, std::string& text);
double metresTextToUnits(const char* text);
double millimetresTextToUnits(const char* text);
double millimetresToUnits(double x);
GcGePoint2d millimetresPointToUnits(const GcGePoint2d& p);
double percentTextToRatio(const char* text);
double textToNumber(const char* text);
double millimetresTextToMetres(const char* text);
double paperMillimetresToUnits(double x);
// A typed number: the number the text begins with, a point or a Czech comma;
// finite only ("nan", "inf", "1e999", hex floats give 0, as no number does).
double atofLocale(const char* text);
// Numbers as the C library formats them ("%.3f", ...), whatever the user's locale.
std::string formatNumber(const char* format, double x);
// Texts with placeholders: withArgument and withArguments of common/text_fill.h.

// Plane vectors.
bool findPointIndex(const GcGePoint2dArray& points, const GcGePoint2d& p, const GcGeTol& tol, int& index);
bool turnsOpposite(const GcGeVector2d& a, const GcGeVector2d& b, const GcGeVector2d& c,
                   const GcGeVector2d& d);
double signedAngle(const GcGeVector2d& a, const GcGeVector2d& b);
double lineAngle(const GcGeVector2d& a, const GcGeVector2d& b);
GcGeVector2d rotateToward(const GcGeVector2d& v, double angle, const GcGeVector2d& target);
void clearCurveArray(GcGeVoidPointerArray& curves);

// Area of the closed polygon through the points (square drawing units); 0
// for fewer than three points or when it cannot be measured.
double polygonArea(const GcGePoint2dArray& points);
// Area of a closed curve; false when the curve is not closed or cannot be measured.
bool closedCurveArea(const GcGeCurve2d& curve, double& area);

} // namespace drenix
