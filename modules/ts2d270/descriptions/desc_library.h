#pragma once
// The description library CC270.LIB: named descriptions, each a type and
// text rows. Two forms: an older binary form that is only read (a checked
// reader: a damaged or short file gives the items read so far) and the INI
// form that is read and written. Writing always gives the INI form, through
// a copy that replaces the file only when every write succeeded, so a failed
// save leaves the previous library as it was.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ts2d270 {

struct LibItem {
    int TYPE = 0;
    std::string NAME;
    std::vector<std::string> rows;
};
using LibItems = std::vector<std::unique_ptr<LibItem>>;

// The most items one read of a library gives and a save or a merge leaves:
// what the library dialogs' list boxes can hold (their indices are 16-bit).
// Items beyond it in a file are not read, and such a file is not written
// (its surplus would be lost).
constexpr std::size_t libraryItemLimit = 32767;

// What a read of a library file gave. Anything but `whole` means the list
// lacks items the file holds, so writing the list back would lose them.
enum class LibraryRead {
    whole,
    overfull, // more items than the limit: those beyond it were not read
    damaged,  // a section header without its "]": what stands under it cannot be read
};

// Appends the items of the file (binary form when it starts with the binary
// header, else the INI form; a missing file adds nothing). The INI form's
// items are its sections "ITEM_<i>" in the order of i, whatever its item
// count says: a count smaller than the sections, or none, loses none of them.
LibraryRead ReadLibrary(LibItems& list, const std::string& path);
// Writes the list in the INI form, from empty; false (the file as it was)
// when the file cannot be written or the list is beyond the limit.
bool WriteLibrary(const LibItems& list, const std::string& path);
// Appends to target a copy of every source item whose name target lacks
// (case ignored); false, target unchanged, when that would pass the limit.
bool MergeLibraries(const LibItems& source, LibItems& target);
void FreeLibraryItems(LibItems& list);
// The default library file; false without the module API.
bool LibraryPath(std::string& out);
// As ReadLibrary on the default file; whole (nothing read) without a path.
LibraryRead LoadDefaultLibrary(LibItems& list);
// False when there is no path or the file cannot be written.
bool SaveDefaultLibrary(const LibItems& list);

// The merge behind the export mergeLibraryFiles: 0 merged, -1 no source,
// -2 no target, -3 refused (the target would pass the limit, holds more
// than it or is damaged; told to the user, the file unchanged).
int MergeLibraryFiles(const char* source, const char* target);

} // namespace ts2d270
