#pragma once
// The settings of the four text size classes (1 small, 2 medium, 3 large,
// 4 SL) outside their dialog: the class's arrowhead and arrowhead size in the
// module's settings file, and the host value "VXLTTEXTS" (height and text
// style of every class) with the class's arrowhead host variables.

#include <array>
#include <string>
#include <vector>

namespace zovov {

// "S", "M", "L", "SL" for classes 1-4; null for any other class.
const char* ClassSuffix(int sizeClass);
// The class's default text height ("5.0", "7.0", "10.0", "1.5"); null outside 1-4.
const char* DefaultClassHeight(int sizeClass);
inline constexpr const char* defaultHeightList = "1.5,2.0,2.5,3.0,3.5,4.0,5.0,6.0,7.0,8.0,9.0,10.0,12.0,15.0";

// The class's defaults in the text settings file: [TEXT_LAYERS] and
// [TEXT_HIGHT] "DEFAULT1" ... "DEFAULT4" (defaults "Aktuální" and the class's
// height); "" for a class outside 1-4.
std::string ReadDefaultLayer(const std::string& textSettingsPath, int sizeClass);
std::string ReadDefaultHeight(const std::string& textSettingsPath, int sizeClass);
// Writes both defaults of a class (the height with '.'); nothing outside 1-4.
void WriteClassDefaults(const std::string& textSettingsPath, int sizeClass, std::string heightText,
                        const std::string& layerText);
// The heights offered without a history ([TEXT_HIGHT] "HIGHT", comma
// separated), each shown with a decimal comma.
std::vector<std::string> OfferedHeights(const std::string& textSettingsPath);

// The arrowhead display name and size of a class from the module settings
// file: the general values of [STYLE] "Akt" and [SIZE] "Size", overridden by
// the class's keys. A class outside 1-4 gets the general values.
struct ArrowSettings {
    std::string arrow;
    std::string size;
};
ArrowSettings ReadArrowSettings(const std::string& settingsPath, int sizeClass);
// Writes the class's keys ([STYLE] name, [SIZE] size with '.'); nothing
// outside 1-4.
void WriteArrowSettings(const std::string& settingsPath, int sizeClass, const std::string& arrow,
                        std::string size);

// The eight fields of "VXLTTEXTS" (',' or ';' between them; missing ones
// empty, the last one read takes the rest of the value).
std::array<std::string, 8> SplitHostTexts(const std::string& value);
// The value with the class's pair replaced, joined by ',' (at most 511
// characters); the value unchanged for a class outside 1-4.
std::string ReplaceClassTexts(const std::string& value, int sizeClass, const std::string& height,
                              const std::string& style);

// Molvar(name, buffer, 1) reads a named host value (nonzero when found);
// Molvar(name, value, 0) writes it.
using MolvarFn = int (*)(const char* name, char* buffer, int mode);
inline constexpr size_t molvarBufferSize = 500;

// Updates "VXLTTEXTS" and the class's host variables "VX_TYPELEADER_<suffix>"
// and "VX_SIZE_<suffix>" (through the module API's SetAcadEnv, when there).
// The library "Molvar.dll" is loaded beside the host; without it, or without
// the value, nothing of the host is changed. A class outside 1-4 changes nothing.
void StoreHostTextSettings(int sizeClass, const std::string& heightText, const std::string& arrowBlock,
                           std::string arrowSize);
// The same with a given Molvar and module API table (tests).
void StoreHostTextSettingsWith(MolvarFn molvar, void** api, int sizeClass, const std::string& heightText,
                               const std::string& arrowBlock, std::string arrowSize);

} // namespace zovov
