#include "platform/sqlite/sqlite.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <filesystem>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>

using namespace plat::sqlite;
using namespace std::chrono_literals;

// SQL cannot come from a run-time text: only arrays known at compile time convert.
static_assert(!std::is_constructible_v<Sql, const char*>);
static_assert(!std::is_constructible_v<Sql, std::string>);
static_assert(!std::is_constructible_v<Sql, std::string_view>);

namespace {

struct Db {
    vxtest::TempRuntimeRoot root;
    Database db;
    Db() {
        EXPECT_TRUE(db.open(root.path() / "t.db"));
        EXPECT_TRUE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB)"));
    }
    std::int64_t count() {
        Statement s(db, "SELECT count(*) FROM t");
        return s.step() == Statement::Step::row ? s.i64(0) : -1;
    }
};

} // namespace

TEST(Sqlite, ValuesAreBoundNeverSpliced) {
    Db d;
    const std::string hostile = "x'); DROP TABLE t; --";
    const std::byte zero[] = {std::byte{0}, std::byte{0xFF}};
    {
        Statement s(d.db, "INSERT INTO t(name, data) VALUES(?1, ?2)");
        ASSERT_TRUE(s.bind(1, hostile).bindBlob(2, zero).run());
    }
    {
        Statement s(d.db, "INSERT INTO t(name, data) VALUES(?1, ?2)");
        ASSERT_TRUE(s.bind(1, std::string_view()).bindBlob(2, {}).run()); // empty text and blob, not NULL
    }
    Statement s(d.db, "SELECT name, data FROM t ORDER BY id");
    ASSERT_EQ(s.step(), Statement::Step::row);
    EXPECT_EQ(s.text(0), hostile);
    EXPECT_EQ(s.blob(1), std::vector<std::byte>(std::begin(zero), std::end(zero)));
    ASSERT_EQ(s.step(), Statement::Step::row);
    EXPECT_FALSE(s.isNull(0));
    EXPECT_FALSE(s.isNull(1));
    EXPECT_TRUE(s.blob(1).empty());
    EXPECT_EQ(s.step(), Statement::Step::done);
}

TEST(Sqlite, AStatementWithAParameterLeftUnboundDoesNotRun) {
    Db d;
    {
        Statement s(d.db, "INSERT INTO t(id, name) VALUES(?1, ?2)");
        EXPECT_EQ(s.bind(1, std::int64_t{7}).step(), Statement::Step::error);
    }
    {
        // A bind past the last parameter is a failure too.
        Statement s(d.db, "INSERT INTO t(id, name) VALUES(?1, ?2)");
        EXPECT_EQ(s.bind(1, std::int64_t{7}).bind(2, "a").bind(3, "b").step(), Statement::Step::error);
    }
    EXPECT_EQ(d.count(), 0);
    // The cached statement starts clean after a failed use.
    Statement s(d.db, "INSERT INTO t(id, name) VALUES(?1, ?2)");
    EXPECT_TRUE(s.bind(1, std::int64_t{7}).bind(2, "a").run());
    EXPECT_EQ(d.count(), 1);
}

TEST(Sqlite, TheSameStatementNestedRunsTwice) {
    Db d;
    for (std::int64_t i = 1; i <= 3; ++i) {
        Statement s(d.db, "INSERT INTO t(id, name) VALUES(?1, 'n')");
        ASSERT_TRUE(s.bind(1, i).run());
    }
    int pairs = 0;
    Statement outer(d.db, "SELECT id FROM t WHERE id >= ?1 ORDER BY id");
    outer.bind(1, std::int64_t{1});
    while (outer.step() == Statement::Step::row) {
        Statement inner(d.db, "SELECT id FROM t WHERE id >= ?1 ORDER BY id");
        inner.bind(1, outer.i64(0));
        while (inner.step() == Statement::Step::row)
            ++pairs;
    }
    EXPECT_EQ(pairs, 3 + 2 + 1);
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    Db d;
    {
        Transaction txn(d.db);
        ASSERT_TRUE(txn.active());
        ASSERT_TRUE(Statement(d.db, "INSERT INTO t(name) VALUES('a')").run());
        EXPECT_FALSE(Transaction(d.db).active()); // no nesting
    }
    EXPECT_EQ(d.count(), 0);
    {
        Transaction txn(d.db);
        ASSERT_TRUE(Statement(d.db, "INSERT INTO t(name) VALUES('a')").run());
        EXPECT_TRUE(txn.commit());
        EXPECT_FALSE(txn.commit());
    }
    EXPECT_EQ(d.count(), 1);
}

TEST(Sqlite, OpensInWalModeAndAWriterWaitsForAnotherUpToTheBusyTimeOut) {
    Db d;
    Statement mode(d.db, "PRAGMA journal_mode");
    ASSERT_EQ(mode.step(), Statement::Step::row);
    EXPECT_EQ(mode.text(0), "wal");

    Database other;
    ASSERT_TRUE(other.open(d.root.path() / "t.db", OpenOptions{.create = false, .busyTimeoutMs = 200}));
    {
        // The other writer gives up after its time-out while the lock is held...
        Transaction held(d.db);
        ASSERT_TRUE(held.active());
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(Transaction(other).active());
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);
        // ...and a reader is not blocked by it (WAL).
        Statement r(other, "SELECT count(*) FROM t");
        EXPECT_EQ(r.step(), Statement::Step::row);
    }
    // ...and gets the lock when it is released within the time-out.
    Database patient;
    ASSERT_TRUE(patient.open(d.root.path() / "t.db", OpenOptions{.create = false, .busyTimeoutMs = 5000}));
    auto held = std::make_unique<Transaction>(d.db);
    std::thread release([&] {
        std::this_thread::sleep_for(50ms);
        held.reset();
    });
    Transaction txn(patient);
    release.join();
    EXPECT_TRUE(txn.active());
}

TEST(Sqlite, ANewDatabaseAndItsJournalsArePrivateToTheUser) {
    ::umask(022);
    Db d;
    ASSERT_TRUE(Statement(d.db, "INSERT INTO t(name) VALUES('a')").run());
    for (const char* name : {"t.db", "t.db-wal", "t.db-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat((d.root.path() / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST(Sqlite, OpenFailureIsReported) {
    vxtest::TempRuntimeRoot root;
    Database db;
    EXPECT_FALSE(db.open(root.path() / "missing.db", OpenOptions{.create = false}));
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.errorMessage().empty());
    EXPECT_FALSE(db.exec("SELECT 1"));
    EXPECT_FALSE(Statement(db, "SELECT 1").ok());
}

TEST(Sqlite, ClosingWhileAStatementLivesEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Db d;
            Statement st(d.db, "SELECT count(*) FROM t");
            st.step();
            d.db.close(); // the statement would reset freed memory of the library later
        },
        "closed while 1 statement");
    Db d;
    {
        Statement st(d.db, "SELECT count(*) FROM t");
        ASSERT_EQ(st.step(), Statement::Step::row);
    }
    d.db.close(); // after the statement's end
    EXPECT_FALSE(d.db.isOpen());
}

// Names taken from a database are quoted: a hostile name stays one name
// (found when it exists, refused when not), never a second statement.
TEST(Sqlite, NamesFromADatabaseStayNames) {
    Db d;
    ASSERT_TRUE(d.db.exec("CREATE TABLE \"odd\"\"name]\"(\"c\"\"1; DROP TABLE t; --\" TEXT)"));
    ASSERT_TRUE(d.db.exec("INSERT INTO \"odd\"\"name]\" VALUES ('v')"));
    struct Case {
        std::string table, column;
        bool prepares;
    };
    const Case cases[] = {
        {"odd\"name]", "c\"1; DROP TABLE t; --", true},
        {"odd\"name]", "c1", false},
        {"t; DROP TABLE t", "id", false},
        {"t", "id\") FROM t; DROP TABLE t; --", false},
        {std::string("t\0x", 3), "id", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + " / " + c.column);
        SqlWithNames sql("SELECT ");
        sql.name(c.column).add(" FROM ").name(c.table);
        Statement s(d.db, sql);
        EXPECT_EQ(s.ok(), c.prepares);
        if (c.prepares) {
            ASSERT_EQ(s.step(), Statement::Step::row);
            EXPECT_EQ(s.text(0), "v");
            EXPECT_EQ(s.columnCount(), 1);
        }
    }
    EXPECT_EQ(d.count(), 0); // the table t is still there
    // Two statements in one text are refused even when both are sound.
    SqlWithNames two("SELECT 1 FROM ");
    two.name("t").add("; SELECT 2");
    EXPECT_FALSE(Statement(d.db, two).ok());
}

// Reads the rows of t in a database opened read-only, as an ordinary user
// (a root test drops to "nobody": permissions do not stop root). Exit code:
// the row count, or 100 when the open fails.
VX_TEST_CHILD(sqliteReadOnlyReader) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 101;
    Database db;
    if (!db.open(args.at(0), OpenOptions{.readOnly = true})) {
        std::fprintf(stderr, "read-only open: %s\n", db.errorMessage().c_str());
        return 100;
    }
    Statement s(db, "SELECT count(*) FROM t");
    if (!s.ok() || s.step() != Statement::Step::row)
        return 102;
    return static_cast<int>(s.i64(0));
}

TEST(Sqlite, AWalDatabaseInAFolderNobodyCanWriteOpensReadOnly) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-walro-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "tzb data.db"; // a blank: the URI form must encode it
    {
        Database db;
        ASSERT_TRUE(db.open(file));
        ASSERT_TRUE(db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3)"));
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The file still says WAL, and no "-shm" is left beside it.
    EXPECT_FALSE(std::filesystem::exists(folder / "tzb data.db-shm"));
    vxtest::ChildProcess child("sqliteReadOnlyReader", {file.string()});
    EXPECT_EQ(child.wait(), 3);
    EXPECT_FALSE(std::filesystem::exists(folder / "tzb data.db-shm"));
    ::chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(folder);
}
