// Part definitions: dimension-path matching, joint angles, the missing-part
// descriptions in the drawing's code page, property lines, size variants
// and reading an item by its element id.
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/section/pcut_document.h"
#include "modules/drenix/shared/fake_host_testing.h"

#include <gtest/gtest.h>

namespace drenix {
namespace {

TEST(PartDefs, DimensionPaths) {
    struct Case {
        const char *a, *b;
        bool ok;
        int result;
    };
    const std::vector<Case> cases = {
        {"110/50", "110/75", true, -1}, {"110/75", "110/50", true, 1}, {"110/50", "110.4/50.9", true, 0},
        {"110/75", "125/50", false, 0}, {"110", "110/50", true, 0},    {"110/50/50", "110/50/40", true, 1},
        {"DN110", "110", false, 0},     {"", "110", false, 0},         {"160/110", "160/110", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int r = 7;
        EXPECT_EQ(compareDimPaths(c.a, c.b, r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.result);
        }
    }
    std::vector<std::string> parts;
    EXPECT_TRUE(splitNumberList("110/50/50", parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"110", "50", "50"}));
    EXPECT_TRUE(splitNumberList("DN110/75", parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"110", "75"}));
    EXPECT_TRUE(splitNumberList("abc", parts));
    EXPECT_TRUE(parts.empty());
    EXPECT_FALSE(splitNumberList("", parts));
}

TEST(PartDefs, AnglesAndDescriptions) {
    struct Joint {
        const char* text;
        int type;
        bool match;
    };
    for (const Joint& j : std::vector<Joint>{{"87.5", 0, true},
                                             {"88", 0, false},
                                             {"86.1", 0, true},
                                             {"67", 1, true},
                                             {"45", 2, true},
                                             {"45", 3, false},
                                             {nullptr, 0, false}})
        EXPECT_EQ(jointAngleMatches(j.text, j.type), j.match) << (j.text ? j.text : "null") << " " << j.type;
    EXPECT_TRUE(angleTextMatches("45.0", M_PI / 4));
    EXPECT_FALSE(angleTextMatches("46.0", M_PI / 4));
    EXPECT_TRUE(numberTextsMatch("110 mm", "110.5"));
    EXPECT_FALSE(numberTextsMatch(nullptr, "110"));

    PCutPipeSize dn110, dn75;
    dn110.dn = "110", dn75.dn = "75";
    struct Described {
        int type;
        const PCutPipeSize *main, *second;
        double angle;
        const char* text;
    };
    const std::vector<Described> cases = {
        {partBend, &dn110, nullptr, M_PI / 4, "110-45.0°"},
        {partReducer, &dn110, &dn75, 0, "110/75"},
        {partBranch, &dn110, nullptr, 87.5 / 57.29577951308232, "110/-87.5°"},
        {partDoubleBranch, &dn110, &dn75, 67 / 57.29577951308232, "110/75-67.0°"},
        {partPipe, &dn110, nullptr, 0, ""},
        {partCleaning, &dn110, nullptr, 0, "110"},
    };
    for (const Described& c : cases) {
        PCutPartDef def;
        def.type = c.type, def.mainSize = c.main, def.secondSize = c.second, def.angle = c.angle;
        std::string text;
        def.describe(text);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(std::string("°"), "\xB0") << "the drawing's code page";
}

TEST(PartDefs, OwnPathsAndVariants) {
    PCutPipeSize dn110, dn50, dn40;
    dn110.dn = "110", dn50.dn = "50", dn40.dn = "40";
    PCutPartDef three;
    three.type = partDoubleBranch, three.mainSize = &dn110, three.secondSize = &dn50;
    int r = 9, r0 = 9, r1 = 9;
    ASSERT_TRUE(three.compareDims("110/50/50", r));
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(three.compareDims("110/50/75", r)) << "110/50/50 against 110/50/75";
    EXPECT_EQ(r, -1);
    ASSERT_TRUE(three.compareDimPair("125/50", r0, r1, true));
    EXPECT_EQ(r0, -1);
    EXPECT_EQ(r1, 0);
    ASSERT_TRUE(three.matchDimList({&dn110, &dn40}, r0, r1, false));
    EXPECT_EQ(r1, 1);
    EXPECT_FALSE(three.matchDimPath("110/50", r0, r1)) << "no property line 3";
    splitLines("\r\n197\r\nOdbočka\n110/50\n\n\n\n\n87\n", three.propertyLines);
    ASSERT_EQ(three.propertyLines.size(), 9u);
    EXPECT_STREQ(three.property(3), "110/50");
    EXPECT_STREQ(three.property(8), "87");
    EXPECT_EQ(three.property(9), nullptr);
    ASSERT_TRUE(three.matchDimListExact({&dn110, &dn50}, r0, r1));
    EXPECT_EQ(r0 | r1, 0);

    std::vector<std::string> lines;
    splitLines("", lines);
    EXPECT_EQ(lines, std::vector<std::string>{""});
    splitLines("a\r\nb", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

    three.addDimVariant("110/75/75", 3);
    three.addDimVariant("125/75/75", 4);
    three.addDimVariant("110/50/50", 5);
    EXPECT_EQ(three.pathVariants.front(), "110/50/50");
    EXPECT_EQ(three.pathVariantIds.front(), 5u);
    EXPECT_EQ(three.pathVariants.size(), 2u);
    three.addSizeVariant(&dn110, &dn50, 1);
    three.addSizeVariant(&dn110, &dn110, 2);
    three.addSizeVariant(&dn110, &dn40, 3);
    EXPECT_EQ(three.sizeVariantIds, (std::vector<unsigned>{3, 1}));
}

// A catalogue whose failed positioning leaves the previous item current.
class StaleCatalogue : public fake_host::Catalogue {
  public:
    tzbDatabase::eCode GoIndexID(const char* id) override {
        if (!items.count(id ? id : ""))
            return tzbDatabase::errorNotFound;
        return Catalogue::GoIndexID(id);
    }
    tzbDatabase::eCode GetIndexText(tzbDatabase::vxString& text) override { return GetIndexID(text); }
};

TEST(PartDefs, LoadByIdReadsNothingAfterAFailedPositioning) {
    StaleCatalogue db;
    db.items["Z-WC-01"] = {41, "ZTI", "129\nZáchodová mísa\n\n110", "", ""};
    PCutDocument doc;
    doc.database = &db;
    PCutPartDef wc;
    ASSERT_EQ(wc.loadById("Z-WC-01", doc), 0);
    EXPECT_EQ(wc.indexId, 41u);
    EXPECT_STREQ(wc.property(3), "110");
    EXPECT_EQ(wc.indexText, "Z-WC-01");
    PCutPartDef missing;
    EXPECT_EQ(missing.loadById("Z-NONE", doc), tzbDatabase::errorNotFound);
    EXPECT_EQ(missing.elementId, "Z-NONE");
    EXPECT_EQ(missing.indexId, 0u);
    EXPECT_TRUE(missing.propertyLines.empty());
    EXPECT_TRUE(missing.indexText.empty());
}

} // namespace
} // namespace drenix
