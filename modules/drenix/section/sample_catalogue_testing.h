#pragma once
// For the module's unit tests: the sample catalogue Z.sqlite opened through
// the real database library varnadb.dll, as the companion hands it over,
// with a fake host whose database slot gives it for category 'Z'.

#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/section/pcut_document.h"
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
        std::filesystem::copy_file(vxtest::buildDir() / "data" / "tzb" / "Z.sqlite",
                                   plat::fs::resolve("C:\\TZB\\Z.sqlite"));
        db = open("C:\\TZB\\Z.sqlite", true);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db->Open(), 0);
        host = std::make_unique<fake_host::Installed>(nullptr);
        fake_host::catalogue = nullptr;
        export2d::setSlot<export2d::slotGetDatabase>(fake_host::table.slots,
                                                     [](int c) { return c == 'Z' ? database : nullptr; });
        database = db;
    }
    void TearDown() override {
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

// A document on the sample catalogue with the tests' tolerances and no
// constant flows, made the running document.
inline std::unique_ptr<PCutDocument> sampleDocument(tzbDatabase::Database* db) {
    auto doc = std::make_unique<PCutDocument>();
    doc->database = db;
    doc->initFromHost();
    doc->linkTolerance.setEqualPoint(0.1);
    doc->linkTolerance.setEqualVector(0.1);
    doc->endTolerance.setEqualPoint(0.5);
    doc->endTolerance.setEqualVector(0.5);
    doc->settings->wasteFlowQc = doc->settings->wasteFlowQp = 0;
    currentDocument = doc.get();
    return doc;
}

// The tree placed from the base point, sized, given its route parts and its
// connections' fittings: what the layout starts from.
inline void fitTree(PCutBranch& tree, PCutDocument& doc) {
    tree.point = doc.basePoint, tree.direction = tree.firstDirection(doc);
    tree.measureConnections(doc);
    tree.chooseSides(doc);
    tree.placeSegments(doc);
    tree.assignPipeSizes(doc);
    tree.adjustPipeSizes(doc);
    doc.loadRouteParts([&](PCutDocument& d) { tree.collectRouteParts(d); });
    tree.insertJunctionFittings(doc);
}

// The tree fitted and laid out.
inline void layOutTree(PCutBranch& tree, PCutDocument& doc) {
    fitTree(tree, doc);
    tree.layoutParts(doc);
}

} // namespace drenix
