#pragma once
// The library tests' common ground: the library's folder made ready under a
// runtime root with the fake host, a library as a list of items written as INI
// and read back through the library's reader, and a library dialog's session
// (the list read with its snapshot, the changes made to it as the dialogs make
// them, the save on OK).

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace ts2d270::library_testing {

inline const char* const dialogLibraryPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";
inline const char* const libPath = dialogLibraryPath;
inline const char* const libFolder = "C:\\ProgramData\\Vornex\\Library";

// An item as the tests write and compare it.
struct Entry {
    std::string name;
    int type = 0;
    std::vector<std::string> rows;
    bool operator==(const Entry&) const = default;
};
using Model = std::vector<Entry>;

// The INI library of `list`, items numbered from 0, CRLF line ends.
inline std::string iniOf(const Model& list) {
    std::string out = "[ITEM_HEADER]\r\nITEM_NUM=" + std::to_string(list.size()) + "\r\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += "[ITEM_" + std::to_string(i) + "]\r\nNAME=" + list[i].name +
               "\r\nTYPE=" + std::to_string(list[i].type) +
               "\r\nTEXTROW_NUM=" + std::to_string(list[i].rows.size()) + "\r\n";
        for (std::size_t j = 0; j < list[i].rows.size(); ++j)
            out += "TEXTROW_" + std::to_string(j) + "=" + list[i].rows[j] + "\r\n";
    }
    return out;
}

// The library at `path` as the library's reader lists it.
inline Model modelOf(const std::string& path) {
    LibItems items;
    ReadLibrary(items, path);
    Model out;
    for (const auto& i : items)
        out.push_back(Entry{i->NAME, i->TYPE, i->rows});
    return out;
}

// "name:type|row|row; " each.
inline std::string show(const Model& list) {
    std::string out;
    for (const Entry& e : list) {
        out += e.name + ":" + std::to_string(e.type);
        for (const auto& r : e.rows)
            out += "|" + r;
        out += "; ";
    }
    return out;
}

// A test with the library's folder made under a runtime root of its own,
// the fake host attached; `native` is the library's real path.
class LibraryFolderTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path native, folder;

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories(libFolder);
        native = plat::fs::resolve(libPath);
        folder = native.parent_path();
    }
};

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
    // Whether the dialog lists an item of exactly the name (only such an item can be deleted).
    bool lists(const std::string& name) const {
        return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i->NAME == name; });
    }

  private:
    std::string path_;
    LibItems items_;
    LibrarySnapshot snapshot_;
    std::vector<LibraryChange> changes_;
};

// A save in place of a file of several names (hard links) as a killed
// writer leaves it, written out by hand: the record of the file in the
// runtime root, found by the file's identity (the place of the end mark in 20
// digits, the mark, the old library), and the file itself: the mark written
// at its place past the end of both libraries (zeros before it), the new
// library from the start up to where the writer was killed, and perhaps the
// old one again from the start where an undo of it was killed too.
struct CutSave {
    std::string old, text;
    std::string mark = std::string(1, '\0') + "k3pt-Mark-7Qz1!";

    std::size_t markAt() const { return (std::max(old.size(), text.size()) + 15) / 16 * 16; }
    std::string record() const {
        char place[24];
        std::snprintf(place, sizeof place, "%020zu", markAt());
        return place + mark + old;
    }
    std::string file(std::size_t written, std::size_t undone = 0) const {
        std::string f = old;
        f.resize(markAt(), '\0');
        f += mark;
        f.replace(0, written, text.substr(0, written));
        f.replace(0, undone, old.substr(0, undone));
        return f;
    }
    // Where the record of `file` is kept.
    static std::filesystem::path recordOf(const std::filesystem::path& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        char key[48];
        std::snprintf(key, sizeof key, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        return plat::runtimeDir("library/kept") / key;
    }
};

} // namespace ts2d270::library_testing
