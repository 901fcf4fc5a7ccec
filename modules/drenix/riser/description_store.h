#pragma once
// The description settings' reader `default_store`: section DESCRIPTION_PAGE
// of Drenix.DAT (file 1), with fallbacks in TZB_SET.DAT (file 2: the value
// lists of heights and width factors) and TZB.INI (file 3: [DESC] values
// and the [TEXT_BEHIND] suffix list), both shared with other modules and
// only read here. Also the reading of the description settings into the
// riser section's settings (readDescriptionSettings).
//
// Files are Windows-style paths; a missing file gives the defaults and empty
// lists. Main thread only.

#include <string>
#include <vector>

namespace drenix {

class PCutSettings;

// A string array split at ';'.
class CSplitText : public std::vector<std::string> {
  public:
    // Each part between ';' separators, and the part after the last one when
    // it is not empty; the number of parts.
    int Split(const char* text);
};

// One entry of a value list: what it shows and its item data (may be empty).
struct ValueListEntry {
    std::string text;
    std::string data;
};

class default_store {
  public:
    static constexpr const char* section = "DESCRIPTION_PAGE";

    void SetFiles(const char* file1, const char* file2, const char* file3);
    const std::string& file(int i) const { return files_[i - 1]; }

    // key of file 1 [DESCRIPTION_PAGE]; when absent (or "NONE"), fallbackKey
    // of file 3 [section2] with defaultText; an empty result leaves `out`.
    void ReadString(const char* section1, const char* section2, const char* key, const char* fallbackKey,
                    const char* defaultText, std::string& out) const;
    // The integer of key in file 1, else of fallbackKey in file 3 [DESC].
    int ReadInt(const char* section1, const char* section2, const char* key, const char* fallbackKey,
                int def) const;
    // The remembered values of `key` (key_0 ... key_9 of file 1, else
    // fallbackPrefix0 ... of fallbackFile [fallbackSection]).
    std::vector<ValueListEntry> LoadList(const char* fallbackSection, const char* key,
                                         const char* fallbackPrefix, const std::string& fallbackFile) const;
    // Heights and widths: the fallback lists of file 2.
    std::vector<ValueListEntry> LoadValueList(const char* fallbackSection, const char* key) const;
    // The suffix list: fallback file 3 [TEXT_BEHIND] "HISTORY0" ...
    std::vector<ValueListEntry> LoadTextBehindList() const;
    // key = key_0 = text, then every entry that differs from it as key_1 ...
    void SaveList(const char* key, const std::vector<ValueListEntry>& entries, const std::string& text) const;

  private:
    std::string files_[3];
};

// Reads the description settings through the store into the settings, with
// their fallbacks, paper defaults and conversions (exactTolerance: the
// threshold above which a read number counts).
void readDescriptionSettings(const default_store& store, PCutSettings& settings, double exactTolerance);

} // namespace drenix
