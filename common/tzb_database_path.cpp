/*
 * Works out where a profile's database file should be and, on request, why it cannot be read.
 * tzbDatabaseLocation reads the settings file once, and the location it returns is what both fault
 * functions work from. tzbDatabaseFault first runs the file system checks of tzbDatabaseFileFault,
 * then opens the file read-only and looks at its tables. The first fault found is returned, so
 * each check may rely on the earlier ones having passed.
 */
#include "common/tzb_database_path.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/sqlite/sqlite.h"

namespace {

bool endsInSeparator(std::string_view s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// The database's own tables, read as the database library reads them.
TzbDatabaseFault contentFault(plat::sqlite::Database& db, char letter) {
    using plat::sqlite::Statement;
    {
        // The row must exist and hold exactly "1"; a missing info table already fails at ok().
        Statement st(db, "SELECT value FROM info WHERE key = 'format'");
        if (!st.ok() || st.step() != Statement::Step::row || st.text(0) != "1")
            return TzbDatabaseFault::unusable;
    }
    {
        // Unlike the format, the category may be missing: only a row that names another letter is
        // a fault.
        Statement st(db, "SELECT value FROM info WHERE key = 'category'");
        if (st.ok() && st.step() == Statement::Step::row && st.text(0) != std::string(1, letter))
            return TzbDatabaseFault::unusable;
    }
    {
        // LIMIT 0 fetches no row. Preparing the statement is enough for SQLite to look up the
        // table and every column named, so a missing column shows in ok().
        Statement st(db, "SELECT idi, id, text, layer, properties, params, points, route, material, dn, type "
                         "FROM items LIMIT 0");
        if (!st.ok())
            return TzbDatabaseFault::unusable;
    }
    // EXISTS stops at the first row, so a large table is not counted.
    Statement st(db, "SELECT EXISTS (SELECT 1 FROM items)");
    if (!st.ok() || st.step() != Statement::Step::row)
        return TzbDatabaseFault::unusable;
    return st.i64(0) ? TzbDatabaseFault::none : TzbDatabaseFault::noItems;
}

} // namespace

TzbDatabaseLocation tzbDatabaseLocation(std::string_view profileFolder, char letter) {
    TzbDatabaseLocation at;
    at.settingsFile = profileFolder;
    if (!endsInSeparator(at.settingsFile))
        at.settingsFile += '\\';
    at.settingsFile += "Dat\\VornexLT.Dat";
    at.folderSetting = plat::ini::readValue(at.settingsFile, "TZBDBPATH", "DBPATH");
    // The default stands in for a missing key only. A key that is there but empty gives the base
    // "\", which tzbDatabaseFileFault reports from folderSetting before it looks at the path.
    std::string base = at.folderSetting.value_or("C:\\");
    if (!endsInSeparator(base))
        base += '\\';
    const std::string key(1, letter);
    // With DBPATH "D:\Data" and no key for 'Z' the path is "D:\Data\Z.sqlite".
    at.path = base + plat::ini::readValue(at.settingsFile, "TZBDB", key).value_or(key + ".sqlite");
    return at;
}

std::string tzbDatabasePath(std::string_view profileFolder, char letter) {
    return tzbDatabaseLocation(profileFolder, letter).path;
}

TzbDatabaseFault tzbDatabaseFileFault(const TzbDatabaseLocation& location) {
    if (location.folderSetting && location.folderSetting->empty())
        return TzbDatabaseFault::folderSettingEmpty;
    const std::filesystem::path file = plat::fs::resolve(location.path);
    // Asked before the file's status, because a file in a closed folder could otherwise pass for a
    // missing one.
    if (plat::fs::readDeniedNative(file.parent_path()))
        return TzbDatabaseFault::folderDenied;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // The error code is not read: a status lookup that fails outright gives the type none, for
    // which exists is false, so it counts as missing.
    if (!std::filesystem::exists(status))
        return TzbDatabaseFault::missing;
    if (std::filesystem::is_directory(status))
        return TzbDatabaseFault::isFolder;
    return TzbDatabaseFault::none;
}

TzbDatabaseFault tzbDatabaseFault(const TzbDatabaseLocation& location, char letter) {
    if (const TzbDatabaseFault fault = tzbDatabaseFileFault(location); fault != TzbDatabaseFault::none)
        return fault;
    const std::filesystem::path file = plat::fs::resolve(location.path);
    if (plat::fs::readDeniedNative(file))
        return TzbDatabaseFault::readDenied;
    plat::sqlite::Database db;
    plat::sqlite::OpenOptions options;
    // Without this, explaining a fault could itself leave a new database behind if the file
    // vanished after the checks above.
    options.create = false;
    options.readOnly = true;
    options.busyTimeoutMs = 0;
    if (!db.open(file, options)) {
        switch (db.openFailure()) {
        case plat::sqlite::Database::OpenFailure::busy:
            return TzbDatabaseFault::inUse;
        case plat::sqlite::Database::OpenFailure::unfinishedWrite:
            return TzbDatabaseFault::unfinishedWrite;
        default:
            return TzbDatabaseFault::unusable;
        }
    }
    return contentFault(db, letter);
}
