/*
 * Reads and writes per-class text and arrowhead settings, in ini files and in a host value that
 * packs all four classes into one string. Class numbers are checked through the suffix lookup,
 * whose null result makes the class-specific writers return without writing. Numbers typed with a
 * decimal comma are turned to a point before they go to the ini files, and offered heights are
 * turned the other way for display. The host update reads the packed string, replaces one class's
 * pair and writes the whole string back.
 */
#include "modules/zovov/descriptions/text_settings.h"

#include "common/export2d.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zovov {

namespace {

// At most 511 characters fit beside the terminator. The result is copied into a string, so nothing
// refers to the local buffer after the return.
std::string iniText(const std::string& file, const char* section, const char* key, const std::string& def) {
    char buffer[512];
    plat::ini::getString(file, section, key, def.c_str(), buffer, sizeof buffer);
    return buffer;
}

void replaceEvery(std::string& s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
}

} // namespace

// Also serves as the validity test for class numbers across these functions, so its range must
// stay in step with DefaultClassHeight.
const char* ClassSuffix(int sizeClass) {
    static const char* const suffixes[] = {"S", "M", "L", "SL"};
    return sizeClass >= 1 && sizeClass <= 4 ? suffixes[sizeClass - 1] : nullptr;
}

const char* DefaultClassHeight(int sizeClass) {
    static const char* const heights[] = {"5.0", "7.0", "10.0", "1.5"};
    return sizeClass >= 1 && sizeClass <= 4 ? heights[sizeClass - 1] : nullptr;
}

namespace {

// Class 3 gives "DEFAULT3"; the same key is used in both the height and the layer section.
std::string defaultKey(int sizeClass) {
    return "DEFAULT" + std::to_string(sizeClass);
}

} // namespace

std::string ReadDefaultLayer(const std::string& textSettingsPath, int sizeClass) {
    if (!zovov::ClassSuffix(sizeClass))
        return "";
    return iniText(textSettingsPath, "TEXT_LAYERS", defaultKey(sizeClass).c_str(), "Aktuální");
}

std::string ReadDefaultHeight(const std::string& textSettingsPath, int sizeClass) {
    // This check also keeps a null from DefaultClassHeight from being turned into a std::string
    // below, which would be undefined.
    if (!zovov::ClassSuffix(sizeClass))
        return "";
    return iniText(textSettingsPath, "TEXT_HIGHT", defaultKey(sizeClass).c_str(),
                   DefaultClassHeight(sizeClass));
}

void WriteClassDefaults(const std::string& textSettingsPath, int sizeClass, std::string heightText,
                        const std::string& layerText) {
    if (!zovov::ClassSuffix(sizeClass))
        return;
    // Works on the by-value copy, so the caller's text keeps its comma: "3,5" is stored as "3.5".
    replaceEvery(heightText, ',', '.');
    plat::ini::Batch batch(textSettingsPath);
    plat::ini::writeString(textSettingsPath, "TEXT_HIGHT", defaultKey(sizeClass).c_str(), heightText.c_str());
    plat::ini::writeString(textSettingsPath, "TEXT_LAYERS", defaultKey(sizeClass).c_str(), layerText.c_str());
    // Comes after both writes; a return added between them would skip the commit.
    batch.commit();
}

std::vector<std::string> OfferedHeights(const std::string& textSettingsPath) {
    std::string list = iniText(textSettingsPath, "TEXT_HIGHT", "HIGHT", defaultHeightList);
    std::vector<std::string> heights;
    size_t start = 0;
    // A list ending in ',' leaves start equal to the size, which substr still accepts; the piece
    // is empty and gets dropped.
    while (start <= list.size()) {
        size_t sep = list.find(',', start);
        std::string h = list.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!h.empty()) {
            // The comma separates entries in the file, so the decimal comma may only be put in
            // after the split. "2.5,,3.0" yields "2,5" and "3,0".
            replaceEvery(h, '.', ',');
            heights.push_back(h);
        }
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return heights;
}

ArrowSettings ReadArrowSettings(const std::string& settingsPath, int sizeClass) {
    ArrowSettings s;
    s.arrow = iniText(settingsPath, "STYLE", "Akt", "_VXLINE2");
    s.size = iniText(settingsPath, "SIZE", "Size", "2.5");
    // The general value read above is passed as the fallback for the class key. With "Size" at 3
    // and no "Size_M", class 2 gets 3. An unknown class skips this step and keeps the general
    // pair.
    if (const char* suffix = zovov::ClassSuffix(sizeClass)) {
        s.arrow = iniText(settingsPath, "STYLE", (std::string("Akt_") + suffix).c_str(), s.arrow);
        s.size = iniText(settingsPath, "SIZE", (std::string("Size_") + suffix).c_str(), s.size);
    }
    return s;
}

void WriteArrowSettings(const std::string& settingsPath, int sizeClass, const std::string& arrow,
                        std::string size) {
    const char* suffix = zovov::ClassSuffix(sizeClass);
    if (!suffix)
        return;
    // The size is stored with a point, "2,5" as "2.5", in the same form as the built-in default.
    replaceEvery(size, ',', '.');
    plat::ini::Batch batch(settingsPath);
    plat::ini::writeString(settingsPath, "STYLE", (std::string("Akt_") + suffix).c_str(), arrow.c_str());
    plat::ini::writeString(settingsPath, "SIZE", (std::string("Size_") + suffix).c_str(), size.c_str());
    batch.commit();
}

// Fields alternate between height and style, one pair per class. "5.0,A;7.0,B" fills the first
// four fields and leaves the other four empty; an empty value leaves all eight empty.
std::array<std::string, 8> SplitHostTexts(const std::string& value) {
    std::array<std::string, 8> fields;
    size_t start = 0;
    for (size_t i = 0; i < fields.size() && start <= value.size(); ++i) {
        size_t sep = value.find_first_of(",;", start);
        // The eighth field takes everything that remains, separators included, so no text is
        // dropped when the value has more parts than expected.
        if (sep == std::string::npos || i + 1 == fields.size()) {
            fields[i] = value.substr(start);
            break;
        }
        fields[i] = value.substr(start, sep - start);
        start = sep + 1;
    }
    return fields;
}

std::string ReplaceClassTexts(const std::string& value, int sizeClass, const std::string& height,
                              const std::string& style) {
    if (!zovov::ClassSuffix(sizeClass))
        return value;
    std::array<std::string, 8> f = SplitHostTexts(value);
    // Class n owns fields 2(n - 1) and the one after it, so class 3 writes indexes 4 and 5.
    f[2 * (sizeClass - 1)] = height;
    f[2 * (sizeClass - 1) + 1] = style;
    std::string joined = f[0];
    // All eight fields are joined even when empty, which keeps each pair at its place. A ';' that
    // separated fields comes back as ','.
    for (size_t i = 1; i < f.size(); ++i)
        joined += "," + f[i];
    if (joined.size() > 511)
        joined.resize(511);
    return joined;
}

void StoreHostTextSettingsWith(MolvarFn molvar, void** api, int sizeClass, const std::string& heightText,
                               const std::string& arrowBlock, std::string arrowSize) {
    const char* suffix = zovov::ClassSuffix(sizeClass);
    if (!molvar || !suffix)
        return;
    // Stays empty when the table has no such entry or the call returns null; the class's style
    // field is then written empty.
    std::string style;
    if (auto getVarStr = export2d::slot<29>(api))
        if (const char* s = getVarStr("TEXTSTYLE"))
            style = s;
    // The call gets no size: the buffer is the 500 bytes the value may take,
    // and it is read only up to its last byte.
    char buffer[molvarBufferSize] = {};
    // Leaves before anything is written, so a missing value also keeps the arrowhead variables as
    // they were.
    if (molvar("VXLTTEXTS", buffer, 1) == 0)
        return;
    buffer[molvarBufferSize - 1] = 0;
    std::string value = ReplaceClassTexts(buffer, sizeClass, heightText, style);
    replaceEvery(arrowSize, ',', '.');
    // Without this entry only the arrowhead variables are skipped; the packed value below is still
    // written.
    if (auto setAcadEnv = export2d::slot<41>(api)) {
        setAcadEnv((std::string("VX_TYPELEADER_") + suffix).c_str(), arrowBlock.c_str());
        setAcadEnv((std::string("VX_SIZE_") + suffix).c_str(), arrowSize.c_str());
    }
    // Molvar takes a non-const char pointer for writing as well, so it gets a modifiable copy with
    // its own terminator.
    std::vector<char> out(value.begin(), value.end());
    out.push_back(0);
    molvar("VXLTTEXTS", out.data(), 0);
}

void StoreHostTextSettings(int sizeClass, const std::string& heightText, const std::string& arrowBlock,
                           std::string arrowSize) {
    // Checked here too, so that an unknown class doesn't load the library at all.
    if (!zovov::ClassSuffix(sizeClass))
        return;
    plat::ModuleHandle lib = vxmodule::loadLibraryBesideHost("Molvar.dll");
    if (!lib)
        return;
    auto molvar = reinterpret_cast<MolvarFn>(plat::moduleSymbol(lib, "Molvar"));
    // A symbol that isn't found arrives as null and is turned away inside this call, so the
    // library is still released below.
    StoreHostTextSettingsWith(molvar, vxmodule::hostTable(), sizeClass, heightText, arrowBlock,
                              std::move(arrowSize));
    // The function pointer is invalid once the library is unloaded, so this must follow the last
    // use of molvar.
    plat::freeModule(lib);
}

} // namespace zovov
