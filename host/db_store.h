#pragma once
// The four building-services databases (categories Z, E, T and V), opened
// through the database library "varnadb.dll" loaded beside the program.
//
// DBPointerStore is a reference-counted handle on one process-wide state:
// the first reference reads the database paths from the profile's
// "Dat\VornexLT.Dat", each database opens on its first request and stays
// open, the last reference (or closeAll) closes them all and unloads the
// library; a later first reference reads the paths again. A database that
// cannot be had is null: the library missing (string 111 through
// err_message, tried again on the next request), the file not opening (the
// open-failure box with its path) or not usable (silently): no building-services
// database, or one of another letter. The boxes take the companion's own texts
// whichever module's resources are current.
//
// Main thread only (the dispatcher and the module calls it makes); no lock.

namespace tzbDatabase {
class Database;
}

// Numbered texts.
inline constexpr unsigned IDS_DATABASE_LIBRARY_MISSING = 111;
inline constexpr unsigned IDS_DATABASE_OPEN_CAPTION = 1106;
inline constexpr unsigned IDS_DATABASE_OPEN_FAILED = 1107; // %s: the path

class DBPointerStore {
  public:
    DBPointerStore();
    virtual ~DBPointerStore();
    DBPointerStore(const DBPointerStore&) = delete;
    DBPointerStore& operator=(const DBPointerStore&) = delete;

    tzbDatabase::Database* databaseZ();
    tzbDatabase::Database* databaseE();
    tzbDatabase::Database* databaseT();
    tzbDatabase::Database* databaseV();

    // Deletes the open databases, unloads the library and forgets the paths;
    // harmless when nothing is open.
    static void closeAll();
    // Loads the library once; false when it cannot be loaded (reported).
    static bool loadLibrary();
    static void openErrorBox(const char* path);

    // The path of database `category` ('Z', 'E', 'T', 'V'), empty before the
    // first reference.
    static const char* pathOf(char category);
    // Whether the library is loaded (tests).
    static bool libraryLoaded();
};
