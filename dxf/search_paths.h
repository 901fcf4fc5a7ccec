#pragma once
// Search paths: named lists of folders (path categories) in which the CAD's
// support files (linetypes, shapes, hatch patterns) are looked up. One
// instance, `supportPaths`, serves the whole program: the start-up fills it,
// the linetype, shape and hatch-pattern readers and the module API search it.
// Filled on the main thread before any search; no lock.
//
// Folders are Windows-style texts (see platform/fs/path.h); a file exists
// when the case-insensitive lookup finds it. A missing file is no error: the
// empty text is the answer and the caller decides.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Event-log records of the support-file readers, through the CAD's table
// (dxf/cad_services.h); without its log nothing is recorded. `text` is the
// template, arguments fill %0 and %1 (a missing one as an empty text).
void supportLog(uint32_t severity, uint32_t category, uint32_t code, const char* text,
                const char* arg0 = nullptr, const char* arg1 = nullptr);

class pathStore {
  public:
    pathStore() = default;
    virtual ~pathStore() = default;

    // Adds a folder to a category (created when missing); the folder's
    // trailing run of separators and blanks is cut and one "\" appended. A
    // folder value up to 0xFFFF is a string id of the current resource module.
    void addPaths(const char* category, const char* folder);
    // The full path of the first existing file: in `category` when given,
    // else in every category (in the map's fixed order); empty when none.
    std::string lookupFile(const char* category, std::string_view fileName) const;

    const std::vector<std::string>* folders(const std::string& category) const;
    void clear() { categories_.clear(); }

  private:
    std::map<std::string, std::vector<std::string>> categories_;
};

// The one instance (created with the program; filled at start-up).
extern pathStore supportPaths;
