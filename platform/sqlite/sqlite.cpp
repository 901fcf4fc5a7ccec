#include "platform/sqlite/sqlite.h"

#include "platform/os/os.h"

#include <cctype>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace plat::sqlite {

namespace {

// A double-quoted name that matches no column would otherwise be taken for a
// string literal: quoted names must name something or fail.
void strictQuotes(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

} // namespace

Database::~Database() {
    close();
}

namespace {

// Codes of a read-only open that could not set up the WAL's shared memory.
bool readOnlyWalNeedsImmutable(int extendedCode) {
    switch (extendedCode) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_DIRECTORY:
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
        return true;
    default:
        return false;
    }
}

std::string immutableUri(const std::filesystem::path& file) {
    // The path percent-encoded where a URI needs it; "?" and "#" would end it.
    std::string out = "file:";
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : std::filesystem::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "?immutable=1";
}

} // namespace

bool Database::open(const std::filesystem::path& file, const OpenOptions& options) {
    close();
    failure_.clear();
    openFailure_ = OpenFailure::none;
    if (options.readOnly) {
        auto openReadOnly = [&](const std::string& name, int extra) {
            if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | extra,
                                nullptr) != SQLITE_OK)
                return false;
            sqlite3_extended_result_codes(db_, 1);
            strictQuotes(db_);
            busyTimeoutMs_ = options.busyTimeoutMs;
            sqlite3_busy_handler(db_, &Database::onBusy, this);
            // Opening reads nothing: the schema read tells a database from other
            // bytes, and waits at most the time-out for a writer's lock.
            return exec("PRAGMA schema_version");
        };
        if (openReadOnly(file.string(), 0))
            return true;
        // A database in WAL mode needs its "-shm" file beside it; in a folder
        // we cannot write, nobody can be writing it either: read it as
        // immutable (no locks, no shared memory).
        const int rc = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
        if (!readOnlyWalNeedsImmutable(rc))
            return fail();
        close();
        if (!openReadOnly(immutableUri(file), SQLITE_OPEN_URI))
            return fail();
        return true;
    }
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
    strictQuotes(db_);
    busyTimeoutMs_ = options.busyTimeoutMs;
    sqlite3_busy_handler(db_, &Database::onBusy, this);
    // Switching to WAL needs a moment alone with the file; another process may
    // be doing the same, and the busy handler does not cover every part of
    // this step. The retries share one deadline: the time-out bounds the open
    // (a lock held by another process once cost 100 full time-outs).
    setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busyTimeoutMs));
    bool wal = false;
    while (!(wal = exec("PRAGMA journal_mode=WAL")) && std::chrono::steady_clock::now() < deadline_) {
        int rc = sqlite3_errcode(db_) & 0xff;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break; // no database, or damaged: waiting changes nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    clearDeadline();
    // NORMAL is durable enough with WAL: a crash loses at most the last commits, never the file.
    if (!wal || !exec("PRAGMA synchronous=NORMAL"))
        return fail();
    return true;
}

void Database::setDeadline(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
}

void Database::clearDeadline() {
    deadline_ = {};
}

// Waits a little and asks to retry while the deadline (or the busy time-out
// of this statement's wait) is ahead.
int Database::onBusy(void* self, int count) {
    auto* db = static_cast<Database*>(self);
    auto now = std::chrono::steady_clock::now();
    if (count == 0)
        db->busySince_ = now;
    auto end = db->deadline_ != std::chrono::steady_clock::time_point{}
                   ? db->deadline_
                   : db->busySince_ + std::chrono::milliseconds(db->busyTimeoutMs_);
    if (now >= end)
        return 0;
    // Short sleeps first: most locks are a commit that ends within milliseconds.
    static constexpr int pauseMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto pause = std::chrono::milliseconds(pauseMs[std::min<int>(count, std::size(pauseMs) - 1)]);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
    return 1;
}

bool Database::fail() {
    failure_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    const int rc = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
    openFailure_ = rc == SQLITE_READONLY_ROLLBACK                               ? OpenFailure::unfinishedWrite
                   : (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? OpenFailure::busy
                                                                                : OpenFailure::other;
    close();
    return false;
}

void Database::close() {
    if (liveStatements_ > 0) {
        // A statement would reset or finalize freed memory of the library
        // later; the sanitizers cannot see it there, so it is stopped here.
        std::fprintf(stderr, "sqlite: database closed while %d statement(s) of it are in use\n",
                     liveStatements_);
        std::abort();
    }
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

// ---- SqlWithNames ----

SqlWithNames& SqlWithNames::add(Sql literal) {
    text_ += literal.text();
    return *this;
}

SqlWithNames& SqlWithNames::name(std::string_view identifier) {
    // SQLite ends a quoted identifier at the first lone double quote: doubled
    // it stays part of the name. A zero byte would cut the text short.
    if (identifier.find('\0') != std::string_view::npos)
        valid_ = false;
    text_ += '"';
    for (char c : identifier) {
        if (c == '"')
            text_ += '"';
        text_ += c;
    }
    text_ += '"';
    return *this;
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
    if (st_) {
        bound_.assign(static_cast<size_t>(sqlite3_bind_parameter_count(st_)), false);
        ++db.liveStatements_;
    }
}

Statement::Statement(Database& db, const SqlWithNames& sql) : db_(db) {
    if (!db.db_ || !sql.valid())
        return;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.db_, sql.text().c_str(), static_cast<int>(sql.text().size()) + 1, &st_,
                           &tail) != SQLITE_OK ||
        !st_) {
        st_ = nullptr;
        return;
    }
    // One statement only: a second one after a semicolon is refused.
    if (tail && *tail != '\0') {
        sqlite3_finalize(st_);
        st_ = nullptr;
        return;
    }
    bound_.assign(static_cast<size_t>(sqlite3_bind_parameter_count(st_)), false);
    ++db.liveStatements_;
}

Statement::~Statement() {
    if (!st_)
        return;
    --db_.liveStatements_;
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

int Statement::columnCount() const {
    return st_ ? sqlite3_column_count(st_) : 0;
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
