/*
 * Feeds pattern text and pattern files to the hatch pattern reader and checks what comes out. The
 * first test passes strings straight to parseHatchPatterns, whose callback moves the finished
 * patterns into a vector that the test then clears itself. The second writes real files into a
 * temporary root, points the CAD services at it and compares the loaded list, as text, with the
 * expected order.
 */
#include "dxf/hatch_patterns.h"

#include "dxf/cad_services.h"

#include "platform/fs/files.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

int hostKind() {
    return 0;
}
int release2010() {
    return 2010;
}
std::string commonData() {
    return "C:\\ProgramData\\Vornex\\";
}

// Flattens the patterns to "file:name:kind" texts so that a whole list is compared in one
// expectation. With n 0 the pointer is not touched.
std::vector<std::string> names(hatchPattern* p, uint64_t n) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; ++i)
        out.push_back(std::string(p[i].file) + ":" + p[i].name + ":" + std::to_string(p[i].kind));
    return out;
}

} // namespace

TEST(HatchPatterns, ParsesHeadersAndLines) {
    std::vector<hatchPattern> got;
    // Emptying p after the push leaves the vector's element as the one to be passed to
    // clearHatchPattern later.
    auto keep = [](void* c, hatchPattern& p) {
        static_cast<std::vector<hatchPattern>*>(c)->push_back(p);
        p = hatchPattern{};
        return true;
    };
    parseHatchPatterns("; comment first\r\n"
                       "junk line\r\n"
                       "*ANSI31, ANSI Iron, Brick, Stone masonry\r\n"
                       "45, 0,0, 0,.125\r\n"
                       "*DASHED,Two dashes\n"
                       "  45,0,0,0,.125,.25,-.25 ; comment\n"
                       "0,0,0,0,1,x\n" // text after the numbers
                       "0,0,0,0\n"     // four numbers
                       "\n"
                       "; only a comment\n"
                       "*NODESC\n"
                       "90,1,2,3,4,\n" // a comma without a number
                       "90 , 1 , 2 , 3 , 4\n"
                       "*EMPTY,no lines\n",
                       "MINE.PAT", 2, keep, &got);
    // The four are ANSI31, DASHED, NODESC and EMPTY; the comment and the junk line ahead of the
    // first header make no pattern.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_STREQ(got[0].name, "ANSI31");
    EXPECT_STREQ(got[0].description, "ANSI Iron, Brick, Stone masonry");
    EXPECT_STREQ(got[0].file, "MINE.PAT");
    EXPECT_EQ(got[0].kind, 2);
    EXPECT_EQ(got[0].reserved[1], 1.0);
    ASSERT_EQ(got[0].count, 1u);
    const hatchPatternLine* l = got[0].lines[0];
    EXPECT_EQ(l->angle, 45);
    // The fifth number of "45, 0,0, 0,.125" is offsetY, and dashes begin with the sixth, hence no
    // dashes here.
    EXPECT_EQ(l->offsetY, 0.125);
    EXPECT_EQ(l->dashCount, 0u);
    ASSERT_EQ(got[1].count, 1u);
    ASSERT_EQ(got[1].lines[0]->dashCount, 2u);
    EXPECT_EQ(got[1].lines[0]->dashes()[1], -0.25);
    EXPECT_STREQ(got[2].description, "");
    ASSERT_EQ(got[2].count, 1u);
    // Of the two lines under NODESC the one with spaces around its commas is kept, and its fifth
    // number is 4.
    EXPECT_EQ(got[2].lines[0]->offsetY, 4);
    EXPECT_EQ(got[3].count, 0u);
    for (auto& p : got)
        clearHatchPattern(p);

    // 63 dashes are read, 64 are not.
    std::string line = "0,0,0,0,1";
    for (int i = 0; i < 63; ++i)
        line += ",.5";
    got.clear();
    parseHatchPatterns("*A\n" + line + "\n" + line + ",.5\n", "F", 1, keep, &got);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].count, 1u);
    EXPECT_EQ(got[0].lines[0]->dashCount, 63u);
    clearHatchPattern(got[0]);

    // Numbers are finite only: a line holding any other is unreadable.
    got.clear();
    parseHatchPatterns("*F\n45,0,0,0,nan\n1e999,0,0,0,1\n0x1p3,0,0,0,1\n0,0,0,0,-inf\n45,0,0,0,1\n", "F", 1,
                       keep, &got);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].count, 1u);
    // The first, refused line has angle 45 too, so the offset of 1 below is what identifies the
    // last line.
    EXPECT_EQ(got[0].lines[0]->angle, 45);
    EXPECT_EQ(got[0].lines[0]->offsetY, 1);
    clearHatchPattern(got[0]);
}

TEST(HatchPatterns, FilesOfAFolderInTheHostsOrder) {
    vxtest::TempRuntimeRoot root;
    DxfCadServices cad;
    cad.productKind = hostKind;
    cad.release = release2010;
    cad.commonDataFolder = commonData;
    setCadServices(cad);
    const std::string dir = "C:\\ProgramData\\Vornex\\SLB";
    ASSERT_TRUE(plat::fs::createDirectories(dir));
    ASSERT_TRUE(plat::fs::writeFileAtomic(dir + "\\acadlt.pat", "*PLAIN,p\n0,0,0,0,1\n"));
    ASSERT_TRUE(
        plat::fs::writeFileAtomic(dir + "\\ACADLTISO.PAT", "*ISO1,i\n0,0,0,0,1\n*ISO2,i\n0,0,0,0,1\n"));
    ASSERT_TRUE(plat::fs::writeFileAtomic(dir + "\\MINE.PAT", "*M,m\n0,0,0,0,1\n"));
    ASSERT_TRUE(plat::fs::writeFileAtomic(dir + "\\AAA.PAT", "*A,a\n0,0,0,0,1\n"));

    hatchPattern* p = nullptr;
    uint64_t n = 0;
    LoadHatchPatterns(nullptr, &p, &n, false, nullptr, nullptr);
    // This is neither the order of writing nor the alphabet: ACADLTISO.PAT stands ahead of
    // AAA.PAT, and the lowercase acadlt.pat comes last.
    EXPECT_EQ(names(p, n), (std::vector<std::string>{"ACADLTISO.PAT:ISO1:1", "ACADLTISO.PAT:ISO2:1",
                                                     "AAA.PAT:A:2", "MINE.PAT:M:2", "acadlt.pat:PLAIN:1"}));

    LoadHatchPatterns(dir.c_str(), &p, &n, true, "ACADLTISO.PAT", "ISO2");
    EXPECT_EQ(names(p, n), std::vector<std::string>{"ACADLTISO.PAT:ISO2:1"});
    // Pattern M exists, but in MINE.PAT, so the file and the pattern name must both match.
    LoadHatchPatterns(dir.c_str(), &p, &n, true, "ACADLTISO.PAT", "M");
    EXPECT_EQ(n, 0u);
    LoadHatchPatterns(dir.c_str(), &p, &n, true, "acadltiso.pat", "ISO2"); // the file name is exact
    EXPECT_EQ(n, 0u);
    LoadHatchPatterns("C:\\Missing", &p, &n, false, nullptr, nullptr);
    EXPECT_EQ(n, 0u);
    // The service table is global and would otherwise keep these functions for the tests that
    // follow.
    setCadServices({});
}
