/*
 * Opens the sample catalogue through the real database library and puts it behind the fake host,
 * so tests run the module against real data instead of the in-memory catalogue. SetUp loads the
 * library, copies the catalogue under the test's root, opens it and then redirects the host's
 * database slot. TearDown undoes this in reverse.
 */
#pragma once
// For the module's unit tests: the sample catalogue Z.sqlite opened through
// the real database library varnadb.dll, as the companion hands it over,
// with a fake host whose database slot gives it for category 'Z'.

#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/module/module.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace drenix {

class SampleCatalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        lib = plat::loadModule((vxtest::buildDir() / "bin" / "varnadb.dll").string());
        ASSERT_NE(lib, nullptr) << plat::lastModuleError();
        auto open = reinterpret_cast<tzbDatabase::Database* (*)(const char*, bool)>(
            plat::moduleSymbol(lib, openDatabaseSymbol));
        del =
            reinterpret_cast<void (*)(tzbDatabase::Database*)>(plat::moduleSymbol(lib, deleteDatabaseSymbol));
        ASSERT_TRUE(open && del);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
        // copy_file throws when the target exists, so this runs before the host is made, whose
        // constructor may put an empty file at the catalogue's place.
        std::filesystem::copy_file(vxtest::buildDir() / "data" / "tzb" / "Z.sqlite",
                                   plat::fs::resolve("C:\\TZB\\Z.sqlite"));
        db = open("C:\\TZB\\Z.sqlite", true);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db->Open(), 0);
        host = std::make_unique<fake_host::Installed>(nullptr);
        fake_host::catalogue = nullptr;
        // A slot takes a plain function pointer, so the lambda captures nothing and reads the
        // static `database`.
        export2d::setSlot<export2d::slotGetDatabase>(fake_host::table.slots,
                                                     [](int c) { return c == 'Z' ? database : nullptr; });
        database = db;
    }
    void TearDown() override {
        // The host goes first, because its destructor drops the module's cached database pointer;
        // the library goes last, because `del` is code inside it.
        host.reset();
        database = nullptr;
        if (db)
            del(db);
        if (lib)
            plat::freeModule(lib);
    }
    vxtest::TempRuntimeRoot root;
    plat::ModuleHandle lib = nullptr;
    void (*del)(tzbDatabase::Database*) = nullptr;
    tzbDatabase::Database* db = nullptr;
    std::unique_ptr<fake_host::Installed> host;
    static inline tzbDatabase::Database* database = nullptr;
};

} // namespace drenix
