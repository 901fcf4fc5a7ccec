#pragma once
// A library dialog's session for the library tests: the list read with its
// snapshot, the changes made to it as the dialogs make them, the save on OK.

#include "modules/ts2d270/descriptions/desc_library.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ts2d270::library_testing {

inline const char* const dialogLibraryPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";

inline bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A dialog's session as the library dialogs hold it: the list read with its
// snapshot, the changes made to it, and the save on OK.
class Dialog {
  public:
    explicit Dialog(std::string path = dialogLibraryPath) : path_(std::move(path)) {
        ReadLibraryForChange(items_, path_, snapshot_);
    }
    // The save dialog: an item of the name ignoring case is replaced.
    Dialog& put(const std::string& name, int type, std::vector<std::string> rows) {
        LibraryChange c{LibraryChange::Kind::put, name, type, rows, {}};
        auto at = std::find_if(items_.begin(), items_.end(),
                               [&](const auto& i) { return sameIgnoringCase(i->NAME, name); });
        if (at == items_.end()) {
            items_.push_back(std::make_unique<LibItem>());
            at = items_.end() - 1;
        } else {
            c.asRead.push_back(LibItem{(*at)->TYPE, (*at)->NAME, (*at)->rows});
        }
        (*at)->NAME = name;
        (*at)->TYPE = type;
        (*at)->rows = std::move(rows);
        changes_.push_back(std::move(c));
        return *this;
    }
    // The library dialog's delete: every item of exactly the name.
    Dialog& remove(const std::string& name) {
        LibraryChange c{LibraryChange::Kind::remove, name, 0, {}, {}};
        for (const auto& i : items_)
            if (i->NAME == name)
                c.asRead.push_back(LibItem{i->TYPE, i->NAME, i->rows});
        std::erase_if(items_, [&](const auto& i) { return i->NAME == name; });
        changes_.push_back(std::move(c));
        return *this;
    }
    LibrarySave ok() { return SaveLibraryChanges(items_, changes_, snapshot_, path_); }

  private:
    std::string path_;
    LibItems items_;
    LibrarySnapshot snapshot_;
    std::vector<LibraryChange> changes_;
};

} // namespace ts2d270::library_testing
