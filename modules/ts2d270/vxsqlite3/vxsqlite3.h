#pragma once
// The SQLite wrapper the steel-profile browser reads its catalogue through
// (namespace SQLite, texts UTF-16): a database opened for reading, statements
// that select rows, and the column definitions of a table. A thin layer over
// the platform's SQLite layer, whose rules it keeps: SQL comes from literals,
// and the only run-time parts are table and column names taken from the
// database itself, quoted as identifiers (plat::sqlite::SqlWithNames); every
// value is a bound parameter.
//
// Nothing throws; failures are false or null. One thread at a time.

#include "platform/sqlite/sqlite.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {

namespace Helper {

// The wrapper's UTF-16 text.
using vxString = std::u16string;

// UTF-16 to the ANSI code page (1250) into a buffer of `size` bytes; null
// when the text has a character the code page lacks or does not fit.
char* strconvertACP(const char16_t* text, char* buffer, int size);
// The ANSI code page to UTF-16 into a buffer of `size` units; null when it does not fit.
char16_t* strconvertACP(const char* text, char16_t* buffer, int size);

// The same conversions to strings; `ok` (when given) is false for a text
// the code page cannot hold (its characters then become '?').
std::string toACP(std::u16string_view text, bool* ok = nullptr);
vxString fromACP(std::string_view text);

} // namespace Helper

using Helper::vxString;

class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database file for reading (`flags` 1: read only, the
    // one mode this wrapper offers); false when there is no such file or it
    // is not an SQLite database.
    bool open(const vxString& path, int flags);
    void close();
    bool isOpen() const { return db_.isOpen(); }
    // The database's own check of its pages and indexes ("quick_check").
    bool checkIntegrity();
    // Whether a table of that name exists (case-insensitive, as SQLite names go).
    bool hasTable(const vxString& name);
    plat::sqlite::Database& handle() { return db_; }

  private:
    plat::sqlite::Database db_;
};

// A statement: SQL and its bound text parameters; runs in StatementSelect.
class Statement {
  public:
    explicit Statement(Database& db) : db_(db) {}
    virtual ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True when the SQL compiled (it is compiled here once to check, and
    // again for each run).
    bool prepare(plat::sqlite::Sql sql);
    bool prepare(const plat::sqlite::SqlWithNames& sql);
    // Binds parameter ?index for the next run.
    bool bindParameter(int index, const vxString& text);

  protected:
    bool start(); // a new run with the bound parameters
    Database& db_;
    std::optional<plat::sqlite::Sql> literal_;
    std::optional<plat::sqlite::SqlWithNames> named_;
    std::map<int, std::string> params_; // UTF-8
    std::unique_ptr<plat::sqlite::Statement> run_;
};

class StatementSelect : public Statement {
  public:
    using Statement::Statement;
    // Runs the statement and stands on the first row; false when there is none or on an error.
    bool exec();
    // The next row; false after the last.
    bool next();
    // Ready to run again (with new bindings).
    bool reset();
    int columnCount() const;
    // The value of a column of the current row; false for NULL, for a text
    // that is no number (as a number), or without a current row.
    bool columnValue(int index, double& value) const;
    bool columnValue(int index, vxString& value) const;

  private:
    bool onRow_ = false;
};

// The definition of one column of a table.
struct FieldDef {
    vxString name;
    vxString type;
};

class TableDefinition {
  public:
    explicit TableDefinition(Database& db) : db_(db) {}
    // Reads the column definitions of a table; false when there is no such table.
    bool open(const vxString& tableName);
    int fieldDefCount() const { return static_cast<int>(fields_.size()); }
    // The column at a position, or null.
    const FieldDef* fieldDef(int index) const;
    // Whether the table has a column of that name (case-insensitive, as SQLite compares names).
    bool hasField(const vxString& name) const;
    void close() { fields_.clear(); }

  private:
    Database& db_;
    std::vector<FieldDef> fields_;
};

} // namespace SQLite
