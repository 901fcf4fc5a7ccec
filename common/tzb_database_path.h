#pragma once
// Where a profile keeps a building-services database: the folder of
// [TZBDBPATH] DBPATH (default "C:\") and the file of [TZBDB] <letter>
// (default "<letter>.sqlite") in the profile folder's "Dat\VornexLT.Dat".
// The companion opens the databases there; a module that gets none names
// the file the companion tried, and why it could not be read there
// (tzbDatabaseFault, which only reads: the file is never changed).

#include <optional>
#include <string>
#include <string_view>

struct TzbDatabaseLocation {
    std::string settingsFile;                 // the profile's "Dat\VornexLT.Dat"
    std::optional<std::string> folderSetting; // DBPATH as stored; none when the key is missing
    std::string path;                         // the database file
};

// The location of category `letter` ('Z', 'E', 'T', 'V') for a profile
// folder given with or without its trailing separator.
TzbDatabaseLocation tzbDatabaseLocation(std::string_view profileFolder, char letter);
// Its path alone.
std::string tzbDatabasePath(std::string_view profileFolder, char letter);

// What keeps a database from being read, in the order it is checked.
enum class TzbDatabaseFault {
    none,               // a sound database of its category with items
    folderSettingEmpty, // DBPATH is there but empty: no folder is set
    folderDenied,       // a folder on the way cannot be entered or listed
    missing,
    isFolder,        // a folder where the file should be
    readDenied,      // the user may not read the file
    inUse,           // another program holds it locked
    unfinishedWrite, // a writer ended mid-write: its journal lies beside the file
    unusable,        // damaged, no database, without its tables, or another category's
    noItems,         // a sound database whose table of items is empty
};

// Why the database of `letter` at `location` cannot be used. A lock is not
// waited for: what the companion met a moment ago is only being explained.
TzbDatabaseFault tzbDatabaseFault(const TzbDatabaseLocation& location, char letter);
// The faults the file system alone tells (no folder set, a folder on the way
// that cannot be entered, no file, a folder in its place): where the
// companion cannot even open the file. `none` when the file is there.
TzbDatabaseFault tzbDatabaseFileFault(const TzbDatabaseLocation& location);
