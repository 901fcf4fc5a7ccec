#pragma once
// For the steel-profile browser's unit tests: the generated catalogue, a
// document that has read it, and small databases made on the spot.
//
//   fake_host::Installed host;
//   vxtest::TempRuntimeRoot root;
//   profiles_testing::LoadedDocument d;
//   TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");

#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/profiles/profile_geometry.h"
#include "platform/sqlite/sqlite.h"
#include "tests/support/temp_root.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace profiles_testing {

// The catalogue the build makes from data/profiles.
inline std::filesystem::path cataloguePath() {
    return vxtest::buildDir() / "data" / "profiles" / "KalvorProfiles2012.sqlite";
}

// A document that has read the generated catalogue.
struct LoadedDocument {
    TsSDocument doc;
    LoadedDocument() { EXPECT_TRUE(doc.LoadDatabase(cataloguePath().c_str())); }
    TsSHandleProfile* family(const char* table) {
        return static_cast<TsSHandleVornex*>(doc.GetRoot())->FindProfile(table);
    }
    // An item of a family (its rows loaded); fails the test when missing.
    TsSHandleItem* item(const char* table, const char* designation) {
        TsSHandleProfile* f = family(table);
        EXPECT_NE(f, nullptr) << table;
        if (!f)
            return nullptr;
        f->LoadRows();
        TsSHandleItem* i = f->FindItem(0, designation);
        EXPECT_NE(i, nullptr) << designation;
        return i;
    }
};

// A database file made from a literal script.
inline void makeDatabase(const std::filesystem::path& file, plat::sqlite::Sql script) {
    plat::sqlite::Database db;
    ASSERT_TRUE(db.open(file));
    ASSERT_TRUE(db.exec(script)) << db.errorMessage();
    db.close();
}

} // namespace profiles_testing
