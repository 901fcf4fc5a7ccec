#include "varnadb/tzb_database.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/sqlite/sqlite.h"
#include "tests/support/temp_root.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using tzbDatabase::Database;

namespace {

using OpenFn = Database* (*)(const char*, bool);
using DeleteFn = void (*)(Database*);

// The library loaded from the build tree and bound by name, as a client binds it.
class VarnadbLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        lib = plat::loadModule((vxtest::buildDir() / "bin" / "varnadb.dll").string());
        ASSERT_NE(lib, nullptr) << plat::lastModuleError();
        open = reinterpret_cast<OpenFn>(plat::moduleSymbol(lib, openDatabaseSymbol));
        del = reinterpret_cast<DeleteFn>(plat::moduleSymbol(lib, deleteDatabaseSymbol));
        ASSERT_NE(open, nullptr);
        ASSERT_NE(del, nullptr);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Databaze TZB"));
    }
    void TearDown() override { plat::freeModule(lib); }

    // A sample database copied to a Windows-style path below the runtime root.
    std::string sample(char category) {
        std::string path = std::string("C:\\Databaze TZB\\") + category + ".sqlite";
        fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, category) + ".sqlite"),
                      plat::fs::resolve(path));
        return path;
    }

    vxtest::TempRuntimeRoot root;
    plat::ModuleHandle lib = nullptr;
    OpenFn open = nullptr;
    DeleteFn del = nullptr;
};

} // namespace

TEST_F(VarnadbLibrary, OpensEachSampleDatabase) {
    for (char c : {'Z', 'E', 'T', 'V'}) {
        SCOPED_TRACE(c);
        std::string path = sample(c);
        Database* db = open(path.c_str(), true);
        ASSERT_NE(db, nullptr);
        EXPECT_STREQ(db->GetPathName(), path.c_str());
        EXPECT_EQ(db->Open(), tzbDatabase::errorNone);
        db->EnableExceptionMessaging(false);
        EXPECT_EQ(db->Open(), tzbDatabase::errorNone); // opening again is harmless
        del(db);
    }
    del(nullptr);
}

TEST_F(VarnadbLibrary, FilesThatAreNoDatabase) {
    std::string garbage = "C:\\Databaze TZB\\text.sqlite";
    ASSERT_TRUE(plat::fs::writeFileAtomic(garbage, std::string(4096, 'x')));
    std::string foreign = "C:\\Databaze TZB\\foreign.sqlite";
    {
        plat::sqlite::Database db;
        ASSERT_TRUE(db.open(plat::fs::resolve(foreign)));
        ASSERT_TRUE(db.exec("CREATE TABLE t(a)"));
    }
    std::string missing = "C:\\Databaze TZB\\missing.sqlite";

    EXPECT_EQ(open(nullptr, true), nullptr);
    EXPECT_EQ(open("", false), nullptr);
    EXPECT_EQ(open(missing.c_str(), true), nullptr);
    struct Row {
        const std::string& path;
        tzbDatabase::eCode expected;
    } rows[] = {
        {garbage, tzbDatabase::errorNotOpen},
        {foreign, tzbDatabase::errorNotTzb},
        {missing, tzbDatabase::errorNotOpen}, // allowed to be missing, still never created
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        Database* db = open(r.path.c_str(), false);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->Open(), r.expected);
        del(db);
    }
    EXPECT_FALSE(plat::fs::exists(missing));
}

// The sample files hold the Czech elements of their category, as UTF-8 texts.
TEST(SampleDatabases, HoldTheirCategoryAndElements) {
    vxtest::TempRuntimeRoot root;
    struct Row {
        char category;
        const char* id;
        const char* text; // UTF-8
    } rows[] = {
        {'Z', "Z-WC-01",
         "Z\xC3\xA1"
         "chodov\xC3\xA1 m\xC3\xADsa z\xC3\xA1v\xC4\x9Bsn\xC3\xA1"},
        {'E', "E-ZAS-01", "Z\xC3\xA1suvka jednon\xC3\xA1sobn\xC3\xA1 230 V"},
        {'T', "T-KOT-01", "Kotel plynov\xC3\xBD kondenza\xC4\x8Dn\xC3\xAD 24 kW"},
        {'V', "V-REK-01", "Rekupera\xC4\x8Dn\xC3\xAD jednotka bytov\xC3\xA1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.category);
        plat::sqlite::Database db;
        plat::sqlite::OpenOptions options;
        options.create = false;
        fs::path file = vxtest::buildDir() / "data" / "tzb" / (std::string(1, r.category) + ".sqlite");
        fs::path copy = root.path() / file.filename(); // opening switches the file to WAL
        fs::copy_file(file, copy);
        ASSERT_TRUE(db.open(copy, options));
        plat::sqlite::Statement info(db, "SELECT value FROM info WHERE key = 'category'");
        ASSERT_EQ(info.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(info.text(0), std::string(1, r.category));
        plat::sqlite::Statement item(db, "SELECT text FROM items WHERE id = ?1");
        item.bind(1, std::string_view(r.id));
        ASSERT_EQ(item.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(item.text(0), r.text);
        plat::sqlite::Statement others(db, "SELECT count(*) FROM items WHERE substr(id, 1, 1) <> ?1");
        others.bind(1, std::string_view(&r.category, 1));
        ASSERT_EQ(others.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(others.i64(0), 0);
    }
}
