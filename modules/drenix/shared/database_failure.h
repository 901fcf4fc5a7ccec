#pragma once
// Why a command of the module cannot use the building-services database of
// category Z, said once: the command's words, the cause read from the file
// and the file (or the setting that names no folder). A file the companion
// cannot open is not asked of it (it would name the file in a box of its own,
// without the cause); a file it opened and found no database in gives none,
// and the file is then read for why.

#include "common/tzb_database_path.h"

#include <string>

namespace tzbDatabase {
class Database;
}

namespace drenix {

// The command whose words lead the message.
enum class DatabaseUser { waterCalculation, riserSection };

// Where the profile keeps the database (the host's profile folder); an empty
// path when the host gives no profile.
TzbDatabaseLocation commandDatabaseLocation();

// The message for the fault; `hostFailed`: the companion gave no database
// though the file reads as sound now. Empty for a sound database the
// companion gave.
std::string databaseFailureText(DatabaseUser user, TzbDatabaseFault fault,
                                const TzbDatabaseLocation& location, bool hostFailed);

// The database for the command, or null with the one message to show in `failure`.
tzbDatabase::Database* commandDatabase(DatabaseUser user, std::string& failure);

// The message when the database at the profile's place is sound but holds no
// items (whatever the user picked, nothing of it can be read); else empty.
std::string databaseWithoutItemsText(DatabaseUser user);

} // namespace drenix
