#pragma once
// The building-services database library "varnadb.dll": one object per
// opened database file of building-services elements (categories Z, E, T and
// V), kept in SQLite through the platform's SQLite layer.
//
// The library is loaded by name and never linked: a client binds the two
// static members by their exported names (openDatabaseSymbol,
// deleteDatabaseSymbol) and calls the rest through the object, whose
// operations are virtual. Objects are made and freed only by the library.
//
// Paths are Windows-style CP1250 texts (plat::fs::resolve). A database file
// holds the table `info` with the format and the category, and the table
// `items` with the elements; data/tzb builds the sample files. Results are
// error codes (`eCode`, 0 success); nothing throws. One object is used by one
// thread at a time.

#include <string>

namespace tzbDatabase {

using eCode = int;

enum : eCode {
    errorNone = 0,
    errorNotOpen = 1, // the file cannot be opened as a database
    errorNotTzb = 2,  // the file is no building-services database of a known format
};

class Database {
  public:
    // A new object for the database file `path`; null for a null or empty
    // path, or when `mustExist` is set and there is no such file (no empty
    // database is ever made then). The file is not read until Open.
    static Database* openDatabase(const char* path, bool mustExist);
    // Closes and frees an object made by openDatabase; null does nothing.
    static void deleteDatabase(Database* database);

    // Opens the file for reading and checks that it is a building-services
    // database: 0 when it is open and usable, else errorNotOpen (also when
    // another process holds the file locked for longer than a few seconds)
    // or errorNotTzb. The file is never changed.
    virtual eCode Open() = 0;
    // Whether the library may show its own message boxes for errors; this
    // library reports errors through results only, whatever the setting.
    virtual void EnableExceptionMessaging(bool enable) = 0;
    // The path as given to openDatabase.
    virtual const char* GetPathName() const = 0;

  protected:
    virtual ~Database() = default;
};

} // namespace tzbDatabase

// The exported names of the static members, for binding by name.
inline constexpr const char* openDatabaseSymbol = "_ZN11tzbDatabase8Database12openDatabaseEPKcb";
inline constexpr const char* deleteDatabaseSymbol = "_ZN11tzbDatabase8Database14deleteDatabaseEPS0_";
