#include "platform/sqlite/sqlite.h"

#include "platform/os/os.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace plat::sqlite {

Database::~Database() {
    close();
}

bool Database::open(const std::filesystem::path& file, const OpenOptions& options) {
    close();
    failure_.clear();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (options.create) {
        flags |= SQLITE_OPEN_CREATE;
        // Made here, private to the user: SQLite would create it 0644, and its
        // journal files take the database file's mode.
        int fd = os::openFile(file, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        return fail();
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    // Switching to WAL needs a moment alone with the file; another process may
    // be doing the same, and the busy handler does not cover this step.
    bool wal = false;
    for (int i = 0; i < 100 && !wal; ++i) {
        wal = exec("PRAGMA journal_mode=WAL");
        if (!wal)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // NORMAL is durable enough with WAL: a crash loses at most the last commits, never the file.
    if (!wal || !exec("PRAGMA synchronous=NORMAL"))
        return fail();
    return true;
}

bool Database::fail() {
    failure_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    close();
    return false;
}

void Database::close() {
    for (auto& [sql, c] : cache_)
        sqlite3_finalize(c.stmt);
    cache_.clear();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::exec(Sql sql) {
    return db_ && sqlite3_exec(db_, sql.text(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Database::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

std::string Database::errorMessage() const {
    if (!db_)
        return failure_.empty() ? "not open" : failure_;
    const char* m = sqlite3_errmsg(db_);
    return m ? m : "";
}

// ---- Statement ----

Statement::Statement(Database& db, Sql sql) : db_(db), sql_(sql.text()) {
    if (!db.db_)
        return;
    auto it = db.cache_.find(sql_);
    if (it != db.cache_.end() && !it->second.borrowed) {
        st_ = it->second.stmt;
        it->second.borrowed = true;
        cached_ = true;
    } else if (it != db.cache_.end()) {
        // The same SQL is already running further up the stack: a private copy.
        if (sqlite3_prepare_v2(db.db_, sql_, -1, &st_, nullptr) != SQLITE_OK)
            st_ = nullptr;
    } else if (sqlite3_prepare_v3(db.db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) == SQLITE_OK &&
               st_) {
        db.cache_.emplace(sql_, Database::Cached{st_, true});
        cached_ = true;
    } else {
        st_ = nullptr;
    }
    if (st_)
        bound_.assign(static_cast<size_t>(sqlite3_bind_parameter_count(st_)), false);
}

Statement::~Statement() {
    if (!st_)
        return;
    if (cached_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        auto it = db_.cache_.find(sql_);
        if (it != db_.cache_.end())
            it->second.borrowed = false;
    } else {
        sqlite3_finalize(st_);
    }
}

Statement& Statement::bound(int index, int rc) {
    if (rc != SQLITE_OK || index < 1 || static_cast<size_t>(index) > bound_.size())
        failed_ = true;
    else
        bound_[static_cast<size_t>(index) - 1] = true;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    return st_ ? bound(index, sqlite3_bind_int64(st_, index, value)) : *this;
}

Statement& Statement::bind(int index, double value) {
    return st_ ? bound(index, sqlite3_bind_double(st_, index, value)) : *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (!st_)
        return *this;
    return bound(index, sqlite3_bind_text64(st_, index, text.empty() ? "" : text.data(), text.size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bindBlob(int index, std::span<const std::byte> bytes) {
    if (!st_)
        return *this;
    return bound(index,
                 sqlite3_bind_blob64(st_, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                                     bytes.size(), SQLITE_TRANSIENT));
}

Statement& Statement::bindNull(int index) {
    return st_ ? bound(index, sqlite3_bind_null(st_, index)) : *this;
}

Statement::Step Statement::step() {
    if (!st_ || failed_)
        return Step::error;
    for (bool b : bound_)
        if (!b)
            return Step::error; // an unbound parameter would silently be NULL
    switch (sqlite3_step(st_)) {
    case SQLITE_ROW:
        return Step::row;
    case SQLITE_DONE:
        return Step::done;
    default:
        return Step::error;
    }
}

std::int64_t Statement::i64(int col) const {
    return sqlite3_column_int64(st_, col);
}

double Statement::real(int col) const {
    return sqlite3_column_double(st_, col);
}

std::string Statement::text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
}

std::span<const std::byte> Statement::blobView(int col) const {
    const void* b = sqlite3_column_blob(st_, col);
    size_t n = static_cast<size_t>(sqlite3_column_bytes(st_, col));
    if (!b || n == 0)
        return {};
    return {static_cast<const std::byte*>(b), n};
}

std::vector<std::byte> Statement::blob(int col) const {
    auto v = blobView(col);
    return {v.begin(), v.end()};
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(st_, col) == SQLITE_NULL;
}

// ---- Transaction ----

Transaction::Transaction(Database& db) : db_(db) {
    active_ = db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (active_)
        db_.exec("ROLLBACK");
}

bool Transaction::commit() {
    if (!active_)
        return false;
    active_ = false;
    if (!db_.exec("COMMIT")) {
        db_.exec("ROLLBACK");
        return false;
    }
    return true;
}

} // namespace plat::sqlite
