/*
 * Looks up names, codes and bitmap ids in the constant tables of the header, and does the tool's
 * text comparison and angle arithmetic. The button functions find a bitmap id first and hand it to
 * showBitmap, the one place that sends to the control; an id of -1 marks an unknown name and is
 * refused there. Nothing is kept between calls, so no order of calls is needed.
 */
#include "modules/ts2d270/descriptions/desc_helpers.h"

#include "platform/dialog/afxwin.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <array>
#include <cmath>
#include <cstring>

namespace ts2d270 {

// The cast keeps bytes from 0x80 up, accented letters among them, from reaching foldChar as
// negative values where char is signed.
char lowerCp1250(char c) {
    return static_cast<char>(plat::fs::foldChar(static_cast<unsigned char>(c)));
}

char upperCp1250(char c) {
    return static_cast<char>(plat::fs::upperChar(static_cast<unsigned char>(c)));
}

int typePictureBitmap(int type) {
    return type >= 0 && type <= 8 ? typePictures[type] : -1;
}

bool showBitmap(plat::CWnd* control, int bitmap) {
    plat::CBitmap image;
    if (!control || !control->m_hWnd || bitmap < 0 || !image.LoadBitmap(static_cast<unsigned>(bitmap)))
        return false;
    // The window class decides the message, since statics and buttons take an image through
    // different ones; any class but static is treated as a button.
    const bool isStatic = plat::text::asciiLower(plat::getClassName(control->m_hWnd)) == "static";
    control->SendMessage(isStatic ? plat::STM_SETIMAGE : plat::BM_SETIMAGE, plat::IMAGE_BITMAP,
                         reinterpret_cast<plat::LPARAM>(&image));
    control->Invalidate();
    return true;
}

void typePicture(plat::CWnd* picture, int type) {
    if (type >= 0 && type <= 8)
        showBitmap(picture, typePictures[type]);
}

// The bitmap is looked up first because justifyCode gives 0 both for CENTER and for an unknown
// name. The index is returned even when the picture could not be shown.
int justifyButtonBitmap(plat::CWnd* button, const char* name) {
    const int bitmap = justifyBitmap(name);
    if (bitmap < 0)
        return -1;
    showBitmap(button, bitmap);
    return justifyCode(name);
}

int alignButtonBitmaps(plat::CWnd* button, const char* name) {
    showBitmap(button, alignBitmap(name));
    return 1;
}

std::string justifyName(int code) {
    return code >= 0 && code <= 8 ? justifyNames[code] : "";
}

int justifyCode(const char* name) {
    for (int i = 0; name && i < 9; ++i)
        if (std::strcmp(name, justifyNames[i]) == 0)
            return i;
    return 0;
}

int justifyBitmap(const char* name) {
    for (int i = 0; name && i < 9; ++i)
        if (std::strcmp(name, justifyNames[i]) == 0)
            return justifyBitmaps[i];
    return -1;
}

std::vector<std::string> alignNamesFor(unsigned flags) {
    std::vector<std::string> out;
    for (const AlignName& a : alignNames)
        if (flags & a.flag)
            out.push_back(a.name);
    return out;
}

int alignBitmap(const char* name) {
    for (const AlignName& a : alignNames)
        if (name && std::strcmp(name, a.name) == 0)
            return a.bitmap;
    return -1;
}

// Two null texts also give 1, so null equals nothing, but the result is then no ordering to sort
// by.
int collateCompare(const char* a, const char* b) {
    if (!a || !b)
        return 1;
    for (;; ++a, ++b) {
        // Ordered by the characters the folded bytes stand for.
        char16_t ca = plat::text::cp1250ToUnicode(plat::fs::foldChar(static_cast<unsigned char>(*a)));
        char16_t cb = plat::text::cp1250ToUnicode(plat::fs::foldChar(static_cast<unsigned char>(*b)));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!*a)
            return 0;
    }
}

bool containsTextNoCase(const std::vector<std::string>& list, const char* text) {
    if (!text)
        return false;
    for (const std::string& s : list)
        if (collateCompare(s.c_str(), text) == 0)
            return true;
    return false;
}

bool containsValue(const std::vector<double>& list, double x) {
    // Values a hundredth apart (the angle history keeps two decimals) are
    // distinct although their binary difference falls just short of 0.01.
    for (double v : list)
        if (std::fabs(v - x) < 0.01 - 1e-9)
            return true;
    return false;
}

std::string maskSectionName(int maskIndex, int type) {
    return "MASK" + std::to_string(maskIndex) + "_TYPE" + std::to_string(type);
}
std::string itemSectionName(int i) {
    return "ITEM_" + std::to_string(i);
}
std::string textRowKey(int i) {
    return "TEXTROW_" + std::to_string(i);
}
std::string angleKey(int i) {
    return "ANGLE_" + std::to_string(i);
}

double angleBetween(const GcGeVector2d& a, const GcGeVector2d& b) {
    // atan2 gives -pi to pi, so a negative turn gets a full circle added: (1,0) to (0,-1) is -pi/2
    // and becomes 3pi/2.
    double angle = std::atan2(a.crossProduct(b), a.dotProduct(b));
    if (angle < 0)
        angle += twoPi;
    // Adding twoPi to a tiny negative angle can round to twoPi itself; 0 keeps the range half
    // open.
    return angle >= twoPi ? 0 : angle;
}

AcGePoint3d polarPoint(const AcGePoint3d& point, double angle, double distance) {
    return {point.x + distance * std::cos(angle), point.y + distance * std::sin(angle), point.z};
}

double pointDistance(const AcGePoint3d& a, const AcGePoint3d& b) {
    return a.distanceTo(b);
}

double degToRad(double degrees) {
    return degrees * pi / 180.0;
}

double radToDeg(double radians) {
    return radians * 180.0 / pi;
}

// The angle is not normalised first, so it should come as angleBetween gives it, from 0 up to a
// full circle. The result can be negative: 91.5 degrees become -88.5.
double flipReadingAngle(double radians) {
    double degrees = radToDeg(radians);
    if (degrees > 91 && degrees < 271)
        degrees -= 180;
    return degToRad(degrees);
}

double estimateTextWidth(const char* text, double height, double widthFactor) {
    return text ? 0.825 * height * widthFactor * static_cast<double>(std::strlen(text)) : 0.0;
}

} // namespace ts2d270
