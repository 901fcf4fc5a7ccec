#pragma once
#pragma GCC visibility push(default)
// A thin layer over the SQLite 3 C API for every database of the system (the
// registry, the building-services databases).
//
// - SQL comes only from literals of the program: Sql is built at compile time
//   from a string literal (or a constexpr array), so a text assembled at run
//   time cannot become SQL. Every value travels as a bound parameter, and a
//   statement whose parameters are not all bound does not run.
// - Database::open uses write-ahead logging (readers do not wait for a
//   writer) and a busy time-out (a writer waits for another process's write
//   instead of failing at once). The time-out bounds the whole open, however
//   long another process holds the file. A read-only open changes nothing in
//   the file (no journal mode switch), so read-only files and folders open;
//   a database in WAL mode in a folder that cannot be written (no "-shm"
//   file can be made there, so nobody writes it) is opened immutable.
// - Statements are prepared once per database and kept; a Statement borrows
//   the prepared one and resets it when the borrow ends. Closing a database
//   while a Statement of it lives is a fault of the caller: close() refuses
//   and ends the process with a message, in every build (the statement would
//   otherwise reset freed memory of the SQLite library).
// - Transaction rolls back unless committed.
//
// - Table and column names that come from a database itself (a catalogue
//   that lists its own tables) are the one run-time part SQL may have:
//   SqlWithNames joins literal pieces and names, each name quoted as an
//   identifier ("..." with every quote doubled), so a name can never end the
//   identifier early; a name holding a zero byte spoils the whole text, which
//   then does not prepare. Such statements are prepared for one run, not kept.
//
// Texts are stored as given (callers convert CP1250 to UTF-8 where a column is
// text). Nothing throws. A Database and its statements are used by one thread
// at a time: callers serialise.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plat::sqlite {

// The text of one SQL statement (or of a script, for Database::exec), taken
// only from a literal.
class Sql {
  public:
    template <std::size_t N> consteval Sql(const char (&text)[N]) : text_(text) {
        // Reading the array here is what keeps run-time buffers out: a
        // non-constant array cannot be read in a constant evaluation.
        if (N == 0 || text[N - 1] != '\0')
            throw "SQL text must be a terminated literal";
    }
    const char* text() const { return text_; }

  private:
    const char* text_;
};

// SQL of literal pieces and quoted names (see above).
class SqlWithNames {
  public:
    SqlWithNames() = default;
    explicit SqlWithNames(Sql literal) { text_ = literal.text(); }
    SqlWithNames& add(Sql literal);
    SqlWithNames& name(std::string_view identifier);
    const std::string& text() const { return text_; }
    bool valid() const { return valid_; }

  private:
    std::string text_;
    bool valid_ = true;
};

struct OpenOptions {
    bool create = true;       // create the file (mode 0600) when missing
    bool readOnly = false;    // only read: the file and its journal mode stay as they are
    int busyTimeoutMs = 5000; // how long a writer waits for another's lock
};

class Database {
  public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file in WAL mode with the busy time-out (read-only: as it
    // is, after reading its schema); false (and errorMessage() says why) when
    // it cannot be opened, read or switched to WAL within the time-out.
    bool open(const std::filesystem::path& file, const OpenOptions& options = {});
    // Refused (the process ends with a message) while a Statement lives.
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Until clearDeadline, a wait for another process's lock ends at
    // `deadline` instead of after the busy time-out of each statement: one
    // bound for all the statements of an operation.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    void clearDeadline();

    // Runs SQL without values (one or more statements: a schema, a pragma).
    bool exec(Sql sql);

    std::int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // The last failure, for logs.
    std::string errorMessage() const;
    // Why the last open failed, where a caller tells the user: another
    // connection holds a lock past the time-out (busy), a writer that ended
    // mid-write left a journal that a read-only open may not roll back
    // (unfinishedWrite), anything else (other).
    enum class OpenFailure { none, busy, unfinishedWrite, other };
    OpenFailure openFailure() const { return openFailure_; }

  private:
    friend class Statement;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool borrowed = false;
    };
    bool fail(); // notes why opening failed, closes
    static int onBusy(void* self, int count);
    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = 5000;
    std::chrono::steady_clock::time_point busySince_{};
    std::chrono::steady_clock::time_point deadline_{}; // none while it is the epoch
    std::string failure_;
    OpenFailure openFailure_ = OpenFailure::none;
    std::unordered_map<const char*, Cached> cache_;
    int liveStatements_ = 0;
};

// One run of a prepared statement: bind every parameter, step through the
// rows, read the columns of the current row.
class Statement {
  public:
    enum class Step { row, done, error };

    Statement(Database& db, Sql sql);
    // Prepared for this run only (not kept by the database).
    Statement(Database& db, const SqlWithNames& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return st_ != nullptr; }

    // Parameters are numbered from 1 (?1, ?2, ...).
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    // A zero-length blob stays a blob (not NULL).
    Statement& bindBlob(int index, std::span<const std::byte> bytes);
    Statement& bindNull(int index);

    // Steps once; error also when a parameter was left unbound or a bind failed.
    Step step();
    // Runs a statement that returns no rows: true when it completed.
    bool run() { return step() == Step::done; }

    std::int64_t i64(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    std::vector<std::byte> blob(int col) const;
    // The column's bytes, valid until the next step or the end of the statement.
    std::span<const std::byte> blobView(int col) const;
    bool isNull(int col) const;
    // Columns of the result (0 for a statement without rows).
    int columnCount() const;

  private:
    Statement& bound(int index, int rc);
    Database& db_;
    const char* sql_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    bool cached_ = false; // borrowed from the database's cache (else owned)
    bool failed_ = false;
    std::vector<bool> bound_;
};

// A write transaction (BEGIN IMMEDIATE: the write lock is taken at once,
// waiting up to the busy time-out), rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return active_; }
    // Commits; on failure rolls back and returns false.
    bool commit();

  private:
    Database& db_;
    bool active_ = false;
};

} // namespace plat::sqlite

#pragma GCC visibility pop
