/*
 * Looks up the description page's values in ini files and turns them into the riser section's
 * settings. A single value comes from file 1 or, when that has none, from file 3, often under
 * another key name; a list falls back as a whole, to file 2 or 3. The store keeps just the three
 * paths, so SetFiles has to come before the reads, and each read goes back to the files.
 * readDescriptionSettings fills the settings field by field through these reads. Only SaveList
 * writes, and only to file 1, leaving the shared files alone.
 */
#include "modules/drenix/riser/description_store.h"

#include "modules/drenix/riser/pcut_settings.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/ini/profile.h"
#include "platform/text/ascii.h"

#include <cstdio>
#include <cstring>

namespace drenix {

namespace ini = plat::ini;

// Earlier parts are discarded first, and null counts as empty text. Empty parts between separators
// are kept, but a trailing ';' adds none: "a;;b" gives three parts, "a;" gives one and "" gives
// none.
int CSplitText::Split(const char* text) {
    clear();
    std::string rest = text ? text : "";
    for (size_t cut; (cut = rest.find(';')) != std::string::npos; rest.erase(0, cut + 1))
        push_back(rest.substr(0, cut));
    if (!rest.empty())
        push_back(rest);
    return static_cast<int>(size());
}

void default_store::SetFiles(const char* file1, const char* file2, const char* file3) {
    const char* names[] = {file1, file2, file3};
    for (int i = 0; i < 3; ++i)
        files_[i] = names[i] ? names[i] : "";
}

void default_store::ReadString(const char*, const char* section2, const char* key, const char* fallbackKey,
                               const char* defaultText, std::string& out) const {
    // "NONE" marks a missing key, so a stored "NONE" in any letter case also leads to the
    // fallback. A key that is present but empty does not: it ends the search and leaves `out`
    // alone.
    char text[260];
    ini::getString(files_[0], section, key, "NONE", text, sizeof text);
    if (!plat::text::equalsAsciiNoCase(text, "NONE")) {
        if (*text)
            out = text;
        return;
    }
    // defaultText may point into `out` itself, as it does in readDescriptionSettings. That works
    // because the result goes to the local buffer first and `out` changes only after this call.
    ini::getString(files_[2], section2, fallbackKey, defaultText, text, sizeof text);
    if (*text)
        out = text;
}

int default_store::ReadInt(const char*, const char*, const char* key, const char* fallbackKey,
                           int def) const {
    // -1 stands for "no value", so a -1 stored in file 1 is passed over as well and the fallback
    // decides.
    const int value = ini::getInt(files_[0], section, key, -1);
    if (value != -1)
        return value;
    return ini::getInt(files_[2], "DESC", fallbackKey, def);
}

std::vector<ValueListEntry> default_store::LoadList(const char* fallbackSection, const char* key,
                                                    const char* fallbackPrefix,
                                                    const std::string& fallbackFile) const {
    char name[300], text[260];
    // key_0 alone decides the source for the whole list, so entries of file 1 and of the fallback
    // are never mixed.
    std::snprintf(name, sizeof name, "%s_%d", key, 0);
    ini::getString(files_[0], section, name, "NONE", text, sizeof text);
    const bool own = !plat::text::equalsAsciiNoCase(text, "NONE");
    std::vector<ValueListEntry> entries;
    for (int i = 0; i < 10; ++i) {
        if (own)
            std::snprintf(name, sizeof name, "%s_%d", key, i);
        else
            std::snprintf(name, sizeof name, "%s%d", fallbackPrefix ? fallbackPrefix : "", i);
        auto value = ini::readValue(own ? files_[0] : fallbackFile, own ? section : fallbackSection, name);
        // The first missing number ends the list: with key_0, key_1 and key_3 present, key_3 is
        // not reached.
        if (!value)
            break;
        CSplitText parts;
        // With fewer than two parts the raw value is kept, so "2.5;" stays as it is, separator
        // included. From "a;b;c" the text is "a", the data "b", and the third part is dropped.
        if (parts.Split(value->c_str()) < 2)
            entries.push_back({*value, {}});
        else
            entries.push_back({parts[0], parts[1]});
    }
    return entries;
}

std::vector<ValueListEntry> default_store::LoadValueList(const char* fallbackSection, const char* key) const {
    return LoadList(fallbackSection, key, "", files_[1]);
}

std::vector<ValueListEntry> default_store::LoadTextBehindList() const {
    return LoadList("TEXT_BEHIND", "TEXT_BEHIND", "HISTORY", files_[2]);
}

void default_store::SaveList(const char* key, const std::vector<ValueListEntry>& entries,
                             const std::string& text) const {
    char name[300];
    ini::writeString(files_[0], section, key, text.c_str());
    std::snprintf(name, sizeof name, "%s_%d", key, 0);
    ini::writeString(files_[0], section, name, text.c_str());
    int n = 0;
    for (const ValueListEntry& e : entries) {
        // The chosen text already stands at key_0, so skipping it here avoids a duplicate. Saving
        // "b" with the entries a, b, c gives key_0 = b, key_1 = a, key_2 = c, which puts the last
        // choice first at the next load.
        if (e.text == text)
            continue;
        std::snprintf(name, sizeof name, "%s_%d", key, ++n);
        ini::writeString(files_[0], section, name, e.text.c_str());
    }
}

namespace {

// A height in paper millimetres: taken when it exceeds the tolerance, else
// its paper default; either converted to drawing units.
void readHeight(const default_store& store, const char* key, const char* fallbackKey, double paperDefault,
                double tolerance, double& field) {
    std::string text;
    store.ReadString(nullptr, "DESC", key, fallbackKey, formatNumber("%.1f", paperDefault).c_str(), text);
    const double value = textToNumber(text.c_str());
    // The field's earlier value plays no part here: zero, a negative number or one within the
    // tolerance gives the paper default, 2.0 mm for the text height.
    field = paperMillimetresToUnits(value > tolerance ? value : paperDefault);
}

// A width factor: taken only when it exceeds the tolerance.
void readWidth(const default_store& store, const char* key, const char* fallbackKey, double tolerance,
               double& field) {
    std::string text;
    store.ReadString(nullptr, "DESC", key, fallbackKey, formatNumber("%.1f", field).c_str(), text);
    const double value = textToNumber(text.c_str());
    // A width factor is a ratio, so it is not converted to drawing units; a number within the
    // tolerance leaves the field unchanged.
    if (value > tolerance)
        field = value;
}

} // namespace

// The strings and integers pass their current value as the default, so the settings must hold
// sensible values before the call.
void readDescriptionSettings(const default_store& store, PCutSettings& s, double tol) {
    const char* desc = "DESC";
    store.ReadString(nullptr, desc, "TEXT_STYLE", "TEXT_STYLE", s.textStyle.c_str(), s.textStyle);
    readHeight(store, "TEXT_HEIGHT", "HEIGHT", 2.0, tol, s.textHeight);
    readWidth(store, "TEXT_WIDTH", "SCFACTOR", tol, s.textWidth);
    store.ReadString(nullptr, desc, "TEXT_LAYER", "LAYER", s.textLayer.c_str(), s.textLayer);
    s.readLayerFromElement =
        store.ReadInt(nullptr, desc, "READLAYFROMENT", "READLAYFROMENT", s.readLayerFromElement);
    s.textBehindColor =
        store.ReadInt(nullptr, desc, "TEXT_BEHIND_COLOR", "TEXT_BEHIND_COLOR", s.textBehindColor);
    store.ReadString(nullptr, "TEXT_BEHIND", "TEXT_BEHIND", "HISTORY0", s.textBehind.c_str(), s.textBehind);
    // The three gaps are fixed paper distances of 2, 10 and 5 mm; no key is read for them, and
    // whatever the settings held is overwritten.
    s.textGap = paperMillimetresToUnits(2.0);
    store.ReadString(nullptr, desc, "RISER_STYLE", "RISER_STYLE", s.riserStyle.c_str(), s.riserStyle);
    readHeight(store, "RISER_HEIGHT", "RISER_TEXT_HEIGHT", 2.0, tol, s.riserHeight);
    readWidth(store, "RISER_WIDTH", "RISER_WIDTH", tol, s.riserWidth);
    store.ReadString(nullptr, desc, "RISER_LAYER", "RISER_LAYER", s.riserLayer.c_str(), s.riserLayer);
    store.ReadString(nullptr, desc, "RISER_BUBBLE_LAYER", "RISER_BUBBLE_LAYER", s.riserBubbleLayer.c_str(),
                     s.riserBubbleLayer);
    s.riserBubble = store.ReadInt(nullptr, desc, "RISER_BUBBLE", "RISER_BUBBLE", s.riserBubble);
    readHeight(store, "RISER_BUBBLE_DIA", "RISER_BUBBLE_DIA", 10.0, tol, s.riserBubbleDiameter);
    s.riserGap = paperMillimetresToUnits(10.0);
    store.ReadString(nullptr, desc, "TITLE_STYLE", "TITLE_STYLE", s.titleStyle.c_str(), s.titleStyle);
    readHeight(store, "TITLE_HEIGHT", "HEIGHT_TITLE", 5.0, tol, s.titleHeight);
    readWidth(store, "TITLE_WIDTH", "SCFACTOR_TITLE", tol, s.titleWidth);
    store.ReadString(nullptr, desc, "TITLE_LAYER", "TITLE_LAYER", s.titleLayer.c_str(), s.titleLayer);
    s.titleGap = paperMillimetresToUnits(5.0);
}

} // namespace drenix
