#include "varnadb/tzb_database.h"

#include "platform/fs/path.h"
#include "platform/sqlite/sqlite.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#define VARNADB_EXPORT __attribute__((visibility("default")))

namespace tzbDatabase {
namespace {

constexpr const char* knownFormat = "1";
// How long an open waits for another process's lock on the file.
constexpr int busyTimeoutMs = 5000;

class SqliteDatabase final : public Database {
  public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}

    eCode Open() override {
        db_.close();
        // Only read here: a read-only file, folder or share opens, and the
        // user's file is left as it is (no journal mode switch).
        plat::sqlite::OpenOptions options;
        options.create = false;
        options.readOnly = true;
        options.busyTimeoutMs = busyTimeoutMs;
        if (!db_.open(plat::fs::resolve(path_), options))
            return errorNotOpen;
        if (!hasKnownFormat()) {
            db_.close(); // after the statement's end
            return errorNotTzb;
        }
        return errorNone;
    }
    void EnableExceptionMessaging(bool enable) override { messaging_ = enable; }
    const char* GetPathName() const override { return path_.c_str(); }

  private:
    bool hasKnownFormat() {
        plat::sqlite::Statement st(db_, "SELECT value FROM info WHERE key = 'format'");
        return st.ok() && st.step() == plat::sqlite::Statement::Step::row && st.text(0) == knownFormat;
    }

    std::string path_;
    plat::sqlite::Database db_;
    bool messaging_ = true;
};

} // namespace

VARNADB_EXPORT Database* Database::openDatabase(const char* path, bool mustExist) {
    if (!path || !*path)
        return nullptr;
    std::error_code ec;
    if (mustExist && !std::filesystem::is_regular_file(plat::fs::resolve(path), ec))
        return nullptr;
    return new (std::nothrow) SqliteDatabase(path);
}

VARNADB_EXPORT void Database::deleteDatabase(Database* database) {
    delete database;
}

} // namespace tzbDatabase
