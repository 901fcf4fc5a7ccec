#pragma once
// What a read of the description library accounted for, and how its values
// are written so that a read gives them back equal.
//
// A read is whole only when it accounted for every byte of the file: in the
// INI form every line is a section header, a "key=value" line, a comment or
// blank by the INI layer's own grammar (plat::ini::parseText) and holds no
// NUL byte; in the binary form the header is the one its reader knows and
// the items run, string by string, to the end mark and the end of the file.
// A read that is not whole still lists what it read, and names the file and
// the first line (from 1) or byte offset (from 0) it could not read; the
// library is then read-only: its callers refuse a save, a delete and a merge
// into it and leave the file as it is.
//
// Values: a name or row is written quoted when the INI reader would trim or
// unquote it; one that no read gives back equal (a line break, a NUL byte,
// more than 259 bytes, an empty name, a type outside 0..8) is refused with the
// reason. Texts are the module's numbered texts, in Czech.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/ini/profile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts2d270 {

// A read of a library file with where it stopped and what it did not take.
struct LibraryReport {
    LibraryRead read = LibraryRead::whole;
    std::string file;
    bool missing = false;     // there is no such file (read as an empty library)
    std::size_t line = 0;     // damaged: the first line the INI grammar does not account for
    std::uint64_t offset = 0; // binaryCut, overfull of the binary form: the first byte not read
    // What the list lacks of the file: "[ITEM 3]" (a section not read as an
    // item), "[ITEM_2] TEXTROW_4" (a key of an item not read into it).
    std::vector<std::string> notTaken;
};

// ReadLibrary with its report.
LibraryReport ReadLibraryReported(LibItems& list, const std::string& path);
// LoadDefaultLibrary with its report (whole, nothing read, without a path).
LibraryReport LoadDefaultLibraryReported(LibItems& list);
// As ReadLibraryReported, under the library's lock, keeping what the
// read saw for the save (ReadLibraryForChange); the default library alike.
LibraryReport ReadLibraryForChangeReported(LibItems& list, const std::string& path,
                                           LibrarySnapshot& snapshot);
LibraryReport LoadDefaultLibraryReported(LibItems& list, LibrarySnapshot& snapshot);

// The first line of an INI text (from 1, a UTF-8 byte order mark before it
// aside) that is not a section header, a "key=value" line, a comment or
// blank, or that holds a NUL byte; 0 when there is none. Of the text, or of
// its parse.
std::size_t firstUnaccountedLine(std::string_view text);
std::size_t firstUnaccountedLine(const plat::ini::Text& ini);

// A name or row as it is written after "key=": quoted when blanks at its
// ends or quotes around it would be lost to the reader.
std::string libraryValueText(std::string_view value);

// Whether an item can be written so that a read gives it back equal, and
// whether every item of a list can.
bool libraryValueWritable(const LibItem& item);
bool LibraryValuesWritable(const LibItems& list);
// Why an item cannot be written so; empty when it can (or the texts are missing).
std::string libraryValueFault(const LibItem& item);
// The message refusing a write of the list, for its first such item.
std::string LibraryValueFaultText(const LibItems& list);
// How a merge report names a source item it did not take, with the reason.
std::string LibraryNotTakenItem(const LibItem& item, const std::string& fault);

// The message for a library that cannot be written back (empty when it can):
// as the library of the dialogs, or as the target of a merge.
std::string LibraryNotWritableText(const LibraryReport& report, bool mergeTarget);

// The message for a save (or a merge into `path`) that was not made; empty for saved.
std::string LibrarySaveText(LibrarySave saved, const std::string& path);

// What a dialog tells when it opens on a library whose read left parts of
// it out of its list (`notTaken`); empty when there are none.
std::string LibraryUnlistedText(const LibraryReport& report);

// The message of a merge about its source: it does not exist, it was not
// read whole, or some of its items could not be taken (`notTaken`, beside
// what the report lists); empty when everything was taken.
std::string LibraryMergeSourceText(const LibraryReport& source, const std::vector<std::string>& notTaken);

} // namespace ts2d270
