#pragma once
// Where a profile keeps a building-services database: the folder of
// [TZBDBPATH] DBPATH (default "C:\") and the file of [TZBDB] <letter>
// (default "<letter>.sqlite") in the profile folder's "Dat\VornexLT.Dat".
// The companion opens the databases there; a module that gets none names
// the file the companion tried.

#include <string>
#include <string_view>

// The database path of category `letter` ('Z', 'E', 'T', 'V') for a profile
// folder given with or without its trailing separator.
std::string tzbDatabasePath(std::string_view profileFolder, char letter);
