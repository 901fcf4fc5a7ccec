/*
 * Converts text between UTF-16, code page 1250 and UTF-8, and runs read-only queries through the
 * platform's SQLite layer. A statement keeps its SQL and its parameters apart from the run:
 * preparing stores the SQL, binding fills a map, and start builds a fresh platform statement from
 * both. Rows can be read or advanced only after exec has found one, because a flag it sets guards
 * the rest. Statements and table definitions hold a reference to their Database, which must
 * outlive them.
 */
#include "modules/ts2d270/vxsqlite3/vxsqlite3.h"

#include "platform/fs/path.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace SQLite {

namespace Helper {

std::string toACP(std::u16string_view text, bool* ok) {
    // 0x01 marks each character the code page lacks, so one search tells a loss; '?' could not
    // serve, as the text may contain it.
    std::string out = plat::text::utf16ToCp1250(text, '\x01');
    bool whole = out.find('\x01') == std::string::npos;
    if (!whole)
        for (char& c : out)
            if (c == '\x01')
                c = '?';
    if (ok)
        *ok = whole;
    return out;
}

vxString fromACP(std::string_view text) {
    return plat::text::cp1250ToUtf16(text);
}

char* strconvertACP(const char16_t* text, char* buffer, int size) {
    if (!text || !buffer || size <= 0)
        return nullptr;
    bool ok = false;
    std::string out = toACP(text, &ok);
    // Equality is refused too, since the terminating zero needs a byte: a size of 4 takes "abc"
    // but not "abcd". The buffer stays untouched on failure.
    if (!ok || out.size() >= static_cast<size_t>(size))
        return nullptr;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

char16_t* strconvertACP(const char* text, char16_t* buffer, int size) {
    if (!text || !buffer || size <= 0)
        return nullptr;
    vxString out = fromACP(text);
    if (out.size() >= static_cast<size_t>(size))
        return nullptr;
    // `size` counts units while memcpy counts bytes, hence the factor; the + 1 brings the
    // terminating zero along.
    std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return buffer;
}

} // namespace Helper

namespace {

std::string utf8(const vxString& s) {
    return plat::text::utf16ToUtf8(s);
}

// SQLite compares names without regard to ASCII case.
bool sameName(const vxString& a, const vxString& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // std::tolower is defined only for values an unsigned char can hold (and EOF), so other
        // characters must match exactly: "É" and "é" differ here.
        if (x < 128 && y < 128 ? std::tolower(x) != std::tolower(y) : x != y)
            return false;
    }
    return true;
}

} // namespace

bool Database::open(const vxString& path, int flags) {
    // Closing comes first, so a refused open also leaves no earlier database in use.
    close();
    if (flags != 1)
        return false;
    // The path as the platform writes it: a Windows path of the settings maps onto the file system.
    const std::filesystem::path file = plat::fs::resolve(Helper::toACP(path));
    // With an error code the check returns false on a failed lookup instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    plat::sqlite::OpenOptions options;
    options.create = false;
    options.readOnly = true;
    return db_.open(file, options);
}

void Database::close() {
    db_.close();
}

bool Database::checkIntegrity() {
    plat::sqlite::Statement s(db_, "PRAGMA quick_check");
    // SQLite answers a sound database with the single row "ok", otherwise with rows describing
    // problems, so the first row decides.
    return s.step() == plat::sqlite::Statement::Step::row && s.text(0) == "ok";
}

bool Database::hasTable(const vxString& name) {
    plat::sqlite::Statement s(
        db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    s.bind(1, utf8(name));
    return s.step() == plat::sqlite::Statement::Step::row;
}

Statement::~Statement() = default;

bool Statement::prepare(plat::sqlite::Sql sql) {
    // Only one of literal_ and named_ is ever set, as start() tries literal_ first. Bound
    // parameters survive a new prepare.
    literal_ = sql;
    named_.reset();
    run_.reset();
    plat::sqlite::Statement check(db_.handle(), sql);
    return check.ok();
}

bool Statement::prepare(const plat::sqlite::SqlWithNames& sql) {
    named_ = sql;
    literal_.reset();
    run_.reset();
    plat::sqlite::Statement check(db_.handle(), sql);
    return check.ok();
}

bool Statement::bindParameter(int index, const vxString& text) {
    if (index < 1)
        return false;
    // A second binding of the same index replaces the first. A run already started does not see
    // it; start() applies the map.
    params_[index] = utf8(text);
    return true;
}

bool Statement::start() {
    run_.reset();
    if (literal_)
        run_ = std::make_unique<plat::sqlite::Statement>(db_.handle(), *literal_);
    else if (named_)
        run_ = std::make_unique<plat::sqlite::Statement>(db_.handle(), *named_);
    if (!run_ || !run_->ok()) {
        run_.reset();
        return false;
    }
    for (const auto& [index, text] : params_)
        run_->bind(index, std::string_view(text));
    return true;
}

bool StatementSelect::exec() {
    onRow_ = start() && run_->step() == plat::sqlite::Statement::Step::row;
    return onRow_;
}

bool StatementSelect::next() {
    // Once false, onRow_ stays false until the next exec, so a finished statement is not stepped
    // again, which could restart it.
    onRow_ = onRow_ && run_ && run_->step() == plat::sqlite::Statement::Step::row;
    return onRow_;
}

bool StatementSelect::reset() {
    // Drops only the run: the SQL and the bound parameters stay, so exec can follow without
    // another prepare.
    run_.reset();
    onRow_ = false;
    return true;
}

int StatementSelect::columnCount() const {
    return run_ ? run_->columnCount() : 0;
}

bool StatementSelect::columnValue(int index, double& value) const {
    // The order matters: prepare drops run_ but leaves onRow_ as it was. columnCount() is then 0,
    // and the range check returns before run_ is dereferenced.
    if (!onRow_ || index < 0 || index >= columnCount() || run_->isNull(index))
        return false;
    // Finite numbers only, a point or a Czech comma.
    auto v = plat::text::parseNumber(run_->text(index));
    // On failure the caller's `value` keeps what it held.
    if (!v)
        return false;
    value = *v;
    return true;
}

bool StatementSelect::columnValue(int index, vxString& value) const {
    if (!onRow_ || index < 0 || index >= columnCount() || run_->isNull(index))
        return false;
    value = plat::text::utf8ToUtf16(run_->text(index));
    return true;
}

bool TableDefinition::open(const vxString& tableName) {
    fields_.clear();
    if (!db_.hasTable(tableName))
        return false;
    plat::sqlite::Statement s(db_.handle(), "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
    s.bind(1, utf8(tableName));
    while (s.step() == plat::sqlite::Statement::Step::row)
        fields_.push_back({plat::text::utf8ToUtf16(s.text(0)), plat::text::utf8ToUtf16(s.text(1))});
    return true;
}

const FieldDef* TableDefinition::fieldDef(int index) const {
    // The pointer leads into fields_ and is valid only until the next open or close.
    return index >= 0 && index < fieldDefCount() ? &fields_[static_cast<size_t>(index)] : nullptr;
}

bool TableDefinition::hasField(const vxString& name) const {
    for (const FieldDef& f : fields_)
        if (sameName(f.name, name))
            return true;
    return false;
}

} // namespace SQLite
