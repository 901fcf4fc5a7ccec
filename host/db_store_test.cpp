#include "host/db_store.h"

#include "host/bridge.h"
#include "host/configured_root_testing.h"
#include "host/host_lookup.h"
#include "host/menuwork.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "varnadb/tzb_database.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// Message-box records hold UTF-8.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// A host program (the stand-in of the other host, loaded as "VORNEX2D.ARX"
// from a folder of the runtime root) with the database library beside it,
// the companion's resource module, and the sample databases in "C:\TZB".
class BuildingServicesDatabases : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
        ASSERT_NE(resources, nullptr);
        saved = plat::setCurrentResourceModule(resources);
        hostFolder = configured.root.path() / "host";
        fs::create_directories(hostFolder);
        fs::copy_file(vxtest::buildDir() / "bin" / "vx_fake_arx_host.so", hostFolder / "Vornex2D.arx");
        host = plat::loadModule((hostFolder / "Vornex2D.arx").string());
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
        for (char c : {'Z', 'E', 'T', 'V'})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, c) + ".sqlite"),
                          plat::fs::resolve("C:\\TZB") / (std::string(1, c) + ".sqlite"));
    }
    void TearDown() override {
        DBPointerStore::closeAll();
        plat::freeModule(host);
        plat::setCurrentResourceModule(saved);
        plat::freeResourceModule(resources);
    }
    void putLibraryBesideHost() {
        fs::copy_file(vxtest::buildDir() / "bin" / "varnadb.dll", hostFolder / "varnadb.dll");
    }
    void setting(const char* section, const char* key, const std::string& value) {
        ASSERT_TRUE(
            plat::ini::writeString(configured.profile + "\\Dat\\VornexLT.Dat", section, key, value.c_str()));
    }
    std::vector<plat::MessageBoxRecord> boxes() { return plat::readMessageBoxRecords(); }

    vxtest::ConfiguredRoot configured;
    fs::path hostFolder;
    plat::ModuleHandle host = nullptr;
    plat::ResourceHandle resources = nullptr, saved = nullptr;
};

TEST_F(BuildingServicesDatabases, PathsFromTheProfile) {
    {
        // No VornexLT.Dat: the default folder and names.
        DBPointerStore store;
        EXPECT_STREQ(DBPointerStore::pathOf('Z'), "C:\\Z.sqlite");
        EXPECT_STREQ(DBPointerStore::pathOf('V'), "C:\\V.sqlite");
    }
    EXPECT_STREQ(DBPointerStore::pathOf('Z'), ""); // the last holder forgot them
    // A folder without its backslash gets one; names of any length stay whole.
    const std::string longName = "Databaze zdravotechniky a kanalizace pro rok 2026 - revize C.sqlite";
    setting("TZBDBPATH", "DBPATH", "D:\\Data\\TZB");
    setting("TZBDB", "E", longName);
    DBPointerStore store;
    EXPECT_STREQ(DBPointerStore::pathOf('Z'), "D:\\Data\\TZB\\Z.sqlite");
    EXPECT_EQ(std::string(DBPointerStore::pathOf('E')), "D:\\Data\\TZB\\" + longName);
    EXPECT_STREQ(DBPointerStore::pathOf('T'), "D:\\Data\\TZB\\T.sqlite");
}

TEST_F(BuildingServicesDatabases, OpenedOnRequestAndClosedByTheLastHolder) {
    putLibraryBesideHost();
    setting("TZBDBPATH", "DBPATH", "C:\\TZB\\");
    auto first = std::make_unique<DBPointerStore>();
    DBPointerStore second;
    EXPECT_FALSE(DBPointerStore::libraryLoaded());
    tzbDatabase::Database* z = first->databaseZ();
    ASSERT_NE(z, nullptr);
    EXPECT_STREQ(z->GetPathName(), "C:\\TZB\\Z.sqlite");
    EXPECT_EQ(second.databaseZ(), z); // kept open, shared
    tzbDatabase::Database* dbs[] = {second.databaseE(), second.databaseT(), second.databaseV()};
    for (auto* db : dbs)
        EXPECT_NE(db, nullptr);
    EXPECT_TRUE(DBPointerStore::libraryLoaded());

    first.reset();
    EXPECT_TRUE(DBPointerStore::libraryLoaded());
    EXPECT_EQ(second.databaseZ(), z);
    // Closing everything while a holder remains: the next request opens again.
    DBPointerStore::closeAll();
    DBPointerStore::closeAll();
    EXPECT_FALSE(DBPointerStore::libraryLoaded());
    ASSERT_NE(second.databaseT(), nullptr);
    EXPECT_STREQ(second.databaseT()->GetPathName(), "C:\\TZB\\T.sqlite");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(BuildingServicesDatabases, LastHolderUnloadsTheLibrary) {
    putLibraryBesideHost();
    setting("TZBDBPATH", "DBPATH", "C:\\TZB");
    {
        DBPointerStore store;
        ASSERT_NE(store.databaseE(), nullptr);
        EXPECT_NE(plat::findModule("varnadb.dll"), nullptr);
    }
    EXPECT_FALSE(DBPointerStore::libraryLoaded());
    EXPECT_EQ(plat::findModule("varnadb.dll"), nullptr);
}

TEST_F(BuildingServicesDatabases, MissingLibraryIsReportedAndTriedAgain) {
    setting("TZBDBPATH", "DBPATH", "C:\\TZB");
    DBPointerStore store;
    EXPECT_EQ(store.databaseZ(), nullptr);
    EXPECT_EQ(store.databaseV(), nullptr);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 2u); // each request reports it
    EXPECT_EQ(shown[0].text, utf8(u8"Knihovnu databází TZB (varnadb.dll) nelze načíst."));
    EXPECT_EQ(shown[0].caption, QueryAppTitle());
    EXPECT_EQ(shown[0].icon, "ERROR");

    putLibraryBesideHost();
    EXPECT_NE(store.databaseZ(), nullptr);
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(BuildingServicesDatabases, FilesThatDoNotOpen) {
    putLibraryBesideHost();
    setting("TZBDBPATH", "DBPATH", "C:\\TZB");
    setting("TZBDB", "E", "Chybí.sqlite");
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\TZB\\T.sqlite", "no database"));
    DBPointerStore store;
    // A missing file: the box with its path.
    EXPECT_EQ(store.databaseE(), nullptr);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, utf8(u8"Databázi TZB nelze otevřít:\nC:\\TZB\\Chybí.sqlite"));
    EXPECT_EQ(shown[0].caption, utf8(u8"Databáze TZB"));
    EXPECT_EQ(shown[0].icon, "ERROR");
    EXPECT_FALSE(plat::fs::exists("C:\\TZB\\Chybí.sqlite")); // never made empty
    // A file that is no database: silently null.
    EXPECT_EQ(store.databaseT(), nullptr);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_NE(store.databaseZ(), nullptr);
}

// What a module asking for a database meets, with its own resources current:
// the companion's box with its texts for a file that is missing or a folder;
// another letter's database in the place of this one's is none of its, as a
// file without the table of items is (both silently null, so the module names
// the file).
TEST_F(BuildingServicesDatabases, ModuleAskingMeetsTheCompanionsTextsAndNoForeignDatabase) {
    putLibraryBesideHost();
    setting("TZBDBPATH", "DBPATH", "C:\\TZB");
    plat::ResourceModule moduleTexts; // a module's resources: none of the companion's texts
    const plat::ResourceHandle savedOwn = resourceModule;
    resourceModule = resources;
    plat::setCurrentResourceModule(&moduleTexts);
    fs::remove(plat::fs::resolve("C:\\TZB\\E.sqlite"));
    fs::remove(plat::fs::resolve("C:\\TZB\\T.sqlite"));
    fs::create_directories(plat::fs::resolve("C:\\TZB\\T.sqlite")); // a folder in its place
    fs::copy_file(plat::fs::resolve("C:\\TZB\\Z.sqlite"), plat::fs::resolve("C:\\TZB\\V.sqlite"),
                  fs::copy_options::overwrite_existing); // the water database as the fourth
    DBPointerStore store;
    EXPECT_EQ(store.databaseE(), nullptr);
    EXPECT_EQ(store.databaseT(), nullptr);
    EXPECT_EQ(store.databaseV(), nullptr);
    EXPECT_NE(store.databaseZ(), nullptr);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, utf8(u8"Databázi TZB nelze otevřít:\nC:\\TZB\\E.sqlite"));
    EXPECT_EQ(shown[1].text, utf8(u8"Databázi TZB nelze otevřít:\nC:\\TZB\\T.sqlite"));
    for (const auto& box : shown)
        EXPECT_EQ(box.caption, utf8(u8"Databáze TZB"));
    // The library missing, likewise in the companion's words.
    DBPointerStore::closeAll();
    fs::remove(hostFolder / "varnadb.dll");
    EXPECT_EQ(store.databaseZ(), nullptr);
    shown = boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, utf8(u8"Knihovnu databází TZB (varnadb.dll) nelze načíst."));
    resourceModule = savedOwn;
    plat::setCurrentResourceModule(resources);
}

TEST_F(BuildingServicesDatabases, GetDatabaseByCategoryLetter) {
    putLibraryBesideHost();
    setting("TZBDBPATH", "DBPATH", "C:\\TZB");
    tzbDatabase::Database* z = GetDatabase('Z');
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(GetDatabase(0x100 | 'Z'), z); // only the low byte counts
    EXPECT_STREQ(GetDatabase('V')->GetPathName(), "C:\\TZB\\V.sqlite");
    EXPECT_EQ(GetDatabase('z'), nullptr);
    EXPECT_EQ(GetDatabase('X'), nullptr);
    EXPECT_EQ(GetDatabase(0), nullptr);
    EXPECT_FALSE(DBPointerStore::libraryLoaded());
    ASSERT_NE(GetDatabase('E'), nullptr); // opened again
    EXPECT_STREQ(GetDatabase('E')->GetPathName(), "C:\\TZB\\E.sqlite");
    GetDatabase(0);
}

} // namespace
