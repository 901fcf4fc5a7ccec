#pragma once
// Small stateless helpers of the description tool: the names and numbers of
// text justifications and alignments with their button bitmaps, the
// pictures of the description types, settings section and key names, text
// comparison without case, and angle and point arithmetic.

#include "platform/acge/acge.h"
#include "platform/gege/gege.h"

#include <string>
#include <vector>

namespace plat {
class CWnd;
}

namespace ts2d270 {

inline constexpr double pi = 3.141592653589793;
inline constexpr double twoPi = 6.283185307179586;

// The nine justification codes by index ("CENTER", "TL", ... "BR").
inline constexpr const char* justifyNames[9] = {"CENTER", "TL", "TC", "TR", "ML", "MR", "BL", "BC", "BR"};
// The bitmap of the justification button by index.
inline constexpr int justifyBitmaps[9] = {116, 120, 119, 113, 117, 118, 114, 121, 115};

// The alignment names of the alignment combos with their flag bits and button bitmaps.
struct AlignName {
    const char* name;
    unsigned flag;
    int bitmap;
};
inline constexpr AlignName alignNames[14] = {
    {"Fit", 0x1, 94},  {"Center", 0x2, 93}, {"Middle", 0x4, 97}, {"Left", 0x8, 95},  {"Right", 0x10, 100},
    {"TL", 0x20, 102}, {"TC", 0x40, 101},   {"TR", 0x80, 90},    {"ML", 0x100, 98},  {"MC", 0x200, 96},
    {"MR", 0x400, 99}, {"BL", 0x800, 91},   {"BC", 0x1000, 103}, {"BR", 0x2000, 92},
};

// The pictures of the description types 0..8: in the main dialog, and on the buttons of the type choice.
inline constexpr int typePictures[9] = {133, 126, 127, 128, 129, 130, 131, 132, 125};
inline constexpr int typeChoiceBitmaps[9] = {79, 87, 81, 82, 83, 84, 85, 86, 80};
// The marker pictures by MARK_0 = 1..6.
inline constexpr int markerBitmaps[6] = {110, 106, 107, 108, 109, 105};

// The picture (bitmap id) of a description type 0..8; -1 for another type.
int typePictureBitmap(int type);

// Shows a bitmap of the current resource module on a picture static or a
// picture button (the control keeps its copy and drops the one it showed);
// false when the control or the bitmap is missing.
bool showBitmap(plat::CWnd* control, int bitmap);
// The picture of a description type on a static; types outside 0..8 change nothing.
void typePicture(plat::CWnd* picture, int type);
// The justification button's picture of a name; its index, or -1 (nothing shown) for another text.
int justifyButtonBitmap(plat::CWnd* button, const char* name);
// The alignment button's picture of a name (another text shows nothing); 1.
int alignButtonBitmaps(plat::CWnd* button, const char* name);

// The name of a justification code 0..8; empty for another code.
std::string justifyName(int code);
// The index of a justification name (exact); 0 for any other text.
int justifyCode(const char* name);
// The bitmap of the justification button for a name; -1 for another text.
int justifyBitmap(const char* name);
// The names whose flag bit is set, in table order.
std::vector<std::string> alignNamesFor(unsigned flags);
// The bitmap of the alignment button for a name; -1 for another text.
int alignBitmap(const char* name);

// A CP1250 letter in lower or upper case (other bytes unchanged).
char lowerCp1250(char c);
char upperCp1250(char c);

// Case-insensitive comparison of CP1250 texts (letters folded with their
// accented forms, then ordered by character); 1 when either is null.
int collateCompare(const char* a, const char* b);
// True when an entry equals the text ignoring case; false for a null text.
bool containsTextNoCase(const std::vector<std::string>& list, const char* text);
// True when an entry differs from x by less than 0.01.
bool containsValue(const std::vector<double>& list, double x);

std::string maskSectionName(int maskIndex, int type); // "MASK<m>_TYPE<t>"
std::string itemSectionName(int i);                   // "ITEM_<i>"
// The module's text for an entry that is no number.
constexpr int textNotANumber = 90;
// The text for a row longer than a drawing's text value holds, and that length.
constexpr int textRowTooLong = 91;
constexpr std::size_t maxDrawnRowLength = 255;

std::string textRowKey(int i); // "TEXTROW_<i>"
std::string angleKey(int i);   // "ANGLE_<i>"

// The angle from a to b counter-clockwise about +Z, in [0, 2pi).
double angleBetween(const GcGeVector2d& a, const GcGeVector2d& b);
// point + distance * (cos angle, sin angle), z copied.
AcGePoint3d polarPoint(const AcGePoint3d& point, double angle, double distance);
double pointDistance(const AcGePoint3d& a, const AcGePoint3d& b);
double degToRad(double degrees);
double radToDeg(double radians);
// The angle turned by 180 degrees when it lies strictly between 91 and 271
// degrees, so that a text along it reads from left to right.
double flipReadingAngle(double radians);
// The estimated width of a text without asking the CAD: 0.825 h w per byte
// (a null text: 0).
double estimateTextWidth(const char* text, double height, double widthFactor);

} // namespace ts2d270
