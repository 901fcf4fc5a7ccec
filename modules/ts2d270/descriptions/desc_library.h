#pragma once
// The description library CC270.LIB: named descriptions, each a type and
// text rows. Two forms: an older binary form that is only read (a checked
// reader: a damaged or short file gives the items read so far) and the INI
// form that is read and written. Writing always gives the INI form, through
// a copy that replaces the file only when every write succeeded, so a failed
// save leaves the previous library as it was.
//
// A save changes only what its list changes, in the file as it stands when
// it writes (one parse of the file gives each section's bytes): the section
// of an item changed is rewritten (its header line and the lines the read did
// not take kept), the section of an item gone is cut out, a new item is added
// as a section of its own after the others. Every other byte stays as it
// stood: the lines before the first section, other sections, comments, blank
// lines, unknown keys, the order and the line end of each line. Of the header
// only "ITEM_NUM" changes, and only when a reader counting items by it would
// miss one (it must pass the highest item number). A binary library is
// written whole in the INI form. A file its read did not account for byte by
// byte (desc_library_read.h: a line that is no header, key, comment or blank,
// a binary library not read to its end, a file that cannot be read) or that
// holds more items than a read takes is not written by its callers at all.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2d270 {

struct LibItemSource;

struct LibItem {
    int TYPE = 0;
    std::string NAME;
    std::vector<std::string> rows;
    // The INI section the item was read from (null for a new item or one of
    // the binary form): a save leaves that section as it stands while the
    // item is as the section reads, and rewrites only it otherwise.
    std::shared_ptr<const LibItemSource> source = nullptr;
};

// Views into the bytes read, which it keeps.
struct LibItemSource {
    int TYPE = 0; // the item as read
    std::string_view NAME;
    std::vector<std::string_view> rows;
    std::string_view section;            // the section's name, as its header gives it
    std::vector<std::string_view> lines; // the section's lines below its header
    std::shared_ptr<const std::string> file;
};
using LibItems = std::vector<std::unique_ptr<LibItem>>;

// The most items one read of a library gives and a save or a merge leaves:
// what the library dialogs' list boxes can hold (their indices are 16-bit).
// Items beyond it in a file are not read, and such a file is not written
// (its surplus would be lost).
constexpr std::size_t libraryItemLimit = 32767;

// What a read of a library file gave.
enum class LibraryRead {
    whole,      // every item the file holds is in the list
    skipped,    // sections like items that are not read as items, keys of an
                // item not read into it (rows beyond its count, a second
                // NAME), rows cut to what a read takes: the list lacks them, a
                // save keeps them
    overfull,   // more items than the limit: those beyond it were not read
    damaged,    // a line that is no section header, "key=value", comment or blank
                // (a header without its "]" or its "["), or a NUL byte
    binaryCut,  // the binary form ends inside its header or an item, an item's
                // rows run past its length field with more of the file after
                // it, or bytes follow the end mark
    unreadable, // the file is there but cannot be read
};

// Whether the list of such a read can be written back to its file: the other
// reads lack what a save could not keep.
bool LibraryWritable(LibraryRead read);

// Appends the items of the file (binary form when it starts with the binary
// header, else the INI form; a missing file adds nothing). The INI form's
// items are its sections "ITEM_<i>" in the order of i, whatever its item
// count says: a count smaller than the sections, or none, loses none of them.
LibraryRead ReadLibrary(LibItems& list, const std::string& path);
// Writes the list in the INI form, with what the file holds beside the items
// the list was read from (see above), each name and row so that a read gives
// it back equal; false (the file as it was) when the file cannot be written,
// the list is beyond the limit or a value cannot be written so
// (LibraryValueFaultText). A link is written through to the file it names; a
// file that is not this user's to write (by its owner and mode) is refused.
// Under the library's lock, a lock of the file itself that every save and
// merge holds from its read of the file as it stands to the replace, whoever
// runs it (desc_library_file.h). The file is replaced whole (a new file
// beside it renamed over it); a file of more than one name (hard links) is
// written in place so that every name reads the new library, after a record
// of it (in the runtime root) from which the next read or save undoes a
// write that a killed writer cut short. Either way a killed save leaves the
// old library or the new one.
bool WriteLibrary(const LibItems& list, const std::string& path);
// What a dialog's read of a library saw, kept for its save: the file's bytes
// then (none: there was no file) and what the read gave.
struct LibrarySnapshot {
    std::optional<std::string> bytes;
    LibraryRead read = LibraryRead::whole;
};

// One change a dialog makes to the library it read.
struct LibraryChange {
    enum class Kind { put, remove };
    Kind kind = Kind::put;
    // put: the name typed (an item of it is looked for ignoring case, as the
    // save dialog looks); remove: every item of exactly this name goes.
    std::string name;
    int type = 0; // put: the item's new type and rows
    std::vector<std::string> rows;
    // The items the change replaces or removes as the dialog read them (none
    // for a put that adds a new item).
    std::vector<LibItem> asRead;
};

enum class LibrarySave {
    saved,
    changedMeanwhile, // another changed what the change touches since the read: nothing written
    notWhole,         // the dialog's read, or the read of the file as it now stands, was not
                      // whole (a save would lose what it lacks): nothing written
    failed,           // the file cannot be written (not ours to write, a broken link, a failed write)
    removedMeanwhile, // the library the dialog read is gone: no new one made
    folderRefused,    // its folder takes no new file, which the replace is: nothing written
    unreadable,       // the file is there but cannot be read (a folder, a FIFO): nothing written
};

// As ReadLibrary, under the library's lock, and keeps what the read saw.
// Copies of the file that killed saves left beside it are removed.
LibraryRead ReadLibraryForChange(LibItems& list, const std::string& path, LibrarySnapshot& snapshot);
// Saves a dialog's changes under the library's lock. When the file is as
// the snapshot saw it, `list` (the list read with the changes made) is
// written; otherwise the file is read again and the changes are applied to
// it as it now stands, unless another changed or removed an item they touch
// or added one of the name a put adds (changedMeanwhile), or removed the
// library (removedMeanwhile).
LibrarySave SaveLibraryChanges(const LibItems& list, const std::vector<LibraryChange>& changes,
                               const LibrarySnapshot& snapshot, const std::string& path);

// Test seam: the steps of a dialog's read and of a save or a merge at which
// another session's steps may come between: before the library's lock is
// taken, once it is held, once the file is read under it, and before the new
// library replaces the file. While set, called at each (it may hold the
// session there); null removes it. Process-wide: set it while no other
// thread reads or writes a library.
enum class LibraryStep { beforeLock, afterLock, afterRead, beforeReplace };
using LibraryStepHook = std::function<void(LibraryStep)>;
void setLibraryStepHook(LibraryStepHook hook);

// Appends to target a copy of every source item whose name target lacks
// (case ignored); false, target unchanged, when that would pass the limit.
bool MergeLibraries(const LibItems& source, LibItems& target);
void FreeLibraryItems(LibItems& list);
// The default library file; false without the module API.
bool LibraryPath(std::string& out);
// As ReadLibrary on the default file; whole (nothing read) without a path.
LibraryRead LoadDefaultLibrary(LibItems& list);

// The merge behind the export mergeLibraryFiles: 0 merged, -1 no source,
// -2 no target, -3 refused or failed (the target would pass the limit, was
// not read whole, holds a value that cannot be written back, cannot be
// written, or the source cannot be read; told to the user, the file not
// written). A source not read whole is merged with the items read; its items
// whose values cannot be written are left out; a source that does not exist
// adds nothing. Each is told, naming the source and what was not taken.
int MergeLibraryFiles(const char* source, const char* target);

} // namespace ts2d270
