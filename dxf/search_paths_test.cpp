/*
 * Checks folder normalisation, search order and log records of the path store against real files
 * in a temporary root. The test puts its own log function into the service table, so the records
 * land in a vector it can inspect.
 */
#include "dxf/search_paths.h"

#include "dxf/cad_services.h"
#include "platform/fs/files.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {
namespace searchPathsTest {

std::vector<std::string> logged;
// Severity, code and arguments are kept, as in "2/4 SLB|none.shx"; category and template are
// dropped.
void record(unsigned severity, unsigned, unsigned code, const char*, const char* a0, const char* a1) {
    logged.push_back(std::to_string(severity) + "/" + std::to_string(code) + " " + (a0 ? a0 : "") + "|" +
                     (a1 ? a1 : ""));
}

TEST(SearchPaths, FirstFolderHoldingTheFileWins) {
    vxtest::TempRuntimeRoot root;
    logged.clear();
    // The service table is shared by the program, so it is put back at the end.
    const DxfCadServices saved = cadServiceTable();
    DxfCadServices cad;
    cad.log = record;
    setCadServices(cad);
    ASSERT_TRUE(plat::fs::createDirectories("C:\\One"));
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Two"));
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\One\\a.lin", "x"));
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\Two\\A.LIN", "x"));
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\Two\\b.pat", "x"));

    pathStore s;
    s.addPaths("ACAD_SUPPORT", "C:\\Two\\/ ");
    s.addPaths("SLB", "C:\\One");
    s.addPaths("SLB", "C:\\Two\\");
    EXPECT_EQ((*s.folders("ACAD_SUPPORT"))[0], "C:\\Two\\");

    // The answer carries the requested spelling, not that of the file on disk, as it is folder
    // plus name.
    EXPECT_EQ(s.lookupFile("SLB", "A.lin"), "C:\\One\\A.lin"); // case-insensitive, the first folder
    EXPECT_EQ(s.lookupFile("SLB", "b.pat"), "C:\\Two\\b.pat");
    EXPECT_EQ(s.lookupFile(nullptr, "b.pat"), "C:\\Two\\b.pat");
    // An absolute name is appended to the folder and so not found.
    EXPECT_EQ(s.lookupFile(nullptr, "C:\\One\\a.lin"), "");

    // The calls above have logged too; only the records of the next lookups count.
    logged.clear();
    EXPECT_EQ(s.lookupFile("NEVER", "a.lin"), "");
    EXPECT_TRUE(logged.empty()); // an unknown category is no search
    EXPECT_EQ(s.lookupFile("SLB", "none.shx"), "");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "2/4 SLB|none.shx");
    setCadServices(saved);
}

} // namespace searchPathsTest
} // namespace
