// The module against the sample catalogue through the database library, as
// the companion hands it over: the keyword texts of Drenix.vxr agree with
// the catalogue's data (stand-mark names, the product route, its material),
// the route's pipe sizes with their capacities, and elements made from the
// catalogue carry its discharge units.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/shared/tzb_element.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace drenix {
namespace {

TEST_F(SampleCatalogue, KeywordTextsRouteAndSizesAgreeWithTheCatalogue) {
    PCutDocument doc;
    doc.database = db;
    doc.initFromHost();
    EXPECT_EQ(doc.labelIndex, 1);
    EXPECT_EQ(doc.nameIndex, 2);
    for (int kind = 1; kind <= 3; ++kind) {
        const std::string id = "Z-STO-0" + std::to_string(kind);
        ASSERT_EQ(db->GoIndexID(id.c_str()), 0) << id;
        tzbDatabase::vxString name;
        ASSERT_EQ(db->GetIndexText(name), 0);
        EXPECT_EQ(doc.standMarkKind(name.c_str()), kind) << name;
    }
    doc.loadProductId();
    EXPECT_EQ(doc.routeId, 1u); // the stack product of keyword text 131
    doc.loadPipeSizes();
    std::vector<std::string> dns;
    for (const PCutPipeSize& s : doc.pipeSizes)
        dns.push_back(s.dn);
    EXPECT_EQ(dns, (std::vector<std::string>{"32", "40", "50", "75", "110", "125", "160"}));
    EXPECT_NEAR(doc.findPipeSize("110")->capacity, 6.359, 5e-4);
    // DN 32 is passed over for this product line: the smallest size that carries nothing is DN 40.
    EXPECT_EQ(doc.pipeSizeForFlow(0, nullptr)->dn, "40");
    // Four WCs and two washbasins: K sqrt(9) = 1.5 is below the WC's 2.0, which DN 75 carries (2.32 l/s).
    EXPECT_EQ(doc.wasteFlow(4 * 2.0 + 2 * 0.5, 2.0), 2.0);
    EXPECT_EQ(doc.pipeSizeForFlow(doc.wasteFlow(4 * 2.0 + 2 * 0.5, 2.0), nullptr)->dn, "75");
}

TEST_F(SampleCatalogue, ElementsCarryTheCataloguesDischargeUnits) {
    const std::pair<const char*, const char*> fixtures[] = {{"Z-UMY-01", "0.5"},
                                                            {"Z-SPR-01", "0.6"},
                                                            {"Z-VAN-01", "0.8"},
                                                            {"Z-DRE-01", "0.8"},
                                                            {"Z-WC-01", "2.0"}};
    for (auto [id, du] : fixtures) {
        fake_host::clearMade();
        TzbElement e;
        ASSERT_EQ(e.createFromId(id, 0, hostApi), elementOk) << id;
        ASSERT_EQ(e.regenerate(hostApi, nullptr), elementOk) << id;
        ASSERT_EQ(e.writeInsert(hostApi), elementOk) << id;
        const resbuf_16* written = fake_host::made.back();
        EXPECT_TRUE(isTzbElement(written, 'Z', 129, true)) << id;
        EXPECT_STREQ(tzbDataValue("DU", findTzbData(written, nullptr)), du) << id;
    }
    TzbElement mark;
    ASSERT_EQ(mark.createFromId("Z-STO-02", 0, hostApi), elementOk);
    ASSERT_EQ(mark.regenerate(hostApi, nullptr), elementOk);
    ASSERT_EQ(mark.writeInsert(hostApi), elementOk);
    EXPECT_TRUE(isTzbElement(fake_host::made.back(), 'Z', 197, true));
}

// A part definition read by element id: the item's index id, property lines
// and description; after a failed positioning nothing of the item read
// before leaks into the next definition, and the database itself answers
// every read with a failure.
TEST_F(SampleCatalogue, PartDefinitionsReadByIdAndNothingAfterAFailedPositioning) {
    PCutDocument doc;
    doc.database = db;
    PCutPartDef bend;
    ASSERT_EQ(bend.loadById("Z-HT-KO45-110", doc), 0);
    EXPECT_NE(bend.indexId, 0u);
    ASSERT_GE(bend.propertyLines.size(), 2u);
    EXPECT_EQ(bend.propertyLines[0], "899");
    EXPECT_FALSE(bend.indexText.empty());
    PCutPartDef missing;
    EXPECT_NE(missing.loadById("Z-HT-NONE", doc), 0);
    EXPECT_EQ(missing.indexId, 0u);
    EXPECT_TRUE(missing.propertyLines.empty());
    EXPECT_TRUE(missing.indexText.empty());
    tzbDatabase::vxString text;
    unsigned idi = 0;
    EXPECT_NE(db->GetItemsProperties(text), 0);
    EXPECT_NE(db->GetIndexText(text), 0);
    EXPECT_NE(db->GetIndexIDI(idi), 0);
}

// The stack product's route items read as part definitions and found the way
// the route logic finds them: by the dimension path on property line 3, the
// angle on line 8 and, for three-way branches, the variant word on line 2.
TEST_F(SampleCatalogue, RouteItemsFoundByDimensionPathAndAngle) {
    PCutDocument doc;
    doc.database = db;
    doc.initFromHost();
    doc.loadProductId();
    doc.loadPipeSizes();
    ASSERT_NE(doc.routeId, 0u);
    ASSERT_FALSE(doc.settings->standPipeMaterial.empty());

    struct Item {
        unsigned type = 0;
        PCutPartDef def;
    };
    std::vector<std::pair<unsigned, unsigned>> found; // index id, type code
    const char* materials[] = {doc.settings->standPipeMaterial.c_str()};
    const unsigned types[] = {partBend, partBranch, partDoubleBranch, partReducer, partCleaning, partStack};
    ASSERT_EQ(db->EnumRouteItems(
                  materials, 1, 0, &doc.routeId, 1, types, static_cast<int>(std::size(types)),
                  [](const tzbDatabase::TRouteItem& item) {
                      static_cast<decltype(found)*>(item.context)->emplace_back(item.idi, item.typeCode);
                      return 1;
                  },
                  &found),
              0);
    std::vector<std::unique_ptr<Item>> items;
    for (auto [idi, type] : found) {
        tzbDatabase::vxString id;
        ASSERT_EQ(db->GoIndexIDI(idi), 0);
        ASSERT_EQ(db->GetIndexID(id), 0);
        items.push_back(std::make_unique<Item>());
        items.back()->type = type;
        ASSERT_EQ(items.back()->def.loadById(id.c_str(), doc), 0) << id;
    }
    ASSERT_GT(items.size(), 20u);

    struct Case {
        int type;
        const char *main, *second;
        double degrees;
        const char* expected;
    };
    const Case cases[] = {
        {partBend, "110", nullptr, 87.5, "Z-HT-KO87-110"},
        {partBend, "110", nullptr, 45, "Z-HT-KO45-110"},
        {partBend, "50", nullptr, 87.5, "Z-HT-KO87-50"},
        {partBranch, "110", "50", 87.5, "Z-HT-OD87-110-50"},
        {partBranch, "110", "50", 45, "Z-HT-OD45-110-50"},
        {partBranch, "50", "50", 87.5, "Z-HT-OD87-50-50"},
        {partDoubleBranch, "110", "75", 87.5, "Z-HT-DO-110"},
        {partReducer, "110", "75", 0, "Z-HT-RE-110-75"},
        {partCleaning, "110", nullptr, 0, "Z-HT-CT-110"},
        {partStack, "110", nullptr, 0, "Z-HT-ST-110"},
    };
    for (const Case& c : cases) {
        PCutPartDef d;
        d.type = c.type;
        d.mainSize = doc.findPipeSize(c.main);
        d.secondSize = c.second ? doc.findPipeSize(c.second) : nullptr;
        d.angle = c.degrees / 57.29577951308232;
        ASSERT_TRUE(d.mainSize && (!c.second || d.secondSize)) << c.expected;
        std::vector<std::string> matched;
        for (const auto& item : items) {
            const PCutPartDef& p = item->def;
            if (static_cast<int>(item->type) != c.type)
                continue;
            int r0 = 9, r1 = 9, r = 9;
            std::vector<std::string> numbers;
            bool hit = false;
            switch (c.type) {
            case partBend:
                hit = numberTextsMatch(p.property(3), c.main) && angleTextMatches(p.property(8), d.angle);
                break;
            case partBranch:
                hit = angleTextMatches(p.property(8), d.angle) &&
                      p.matchDimPath((c.main + std::string("/") + c.second).c_str(), r0, r1) && r0 == 0 &&
                      r1 == 0;
                break;
            case partDoubleBranch:
                hit = angleTextMatches(p.property(8), d.angle) && doc.isVariantWord(p.property(2)) &&
                      d.compareDims(p.property(3), r) && r == 0;
                break;
            case partReducer:
                hit = splitNumberList(p.property(3), numbers) && numbers.size() == 2 &&
                      doc.findPipeSize(numbers[0].c_str()) == d.mainSize &&
                      doc.findPipeSize(numbers[1].c_str()) == d.secondSize;
                break;
            default:
                hit = numberTextsMatch(p.property(3), c.main);
            }
            if (hit)
                matched.push_back(p.elementId);
        }
        EXPECT_EQ(matched, std::vector<std::string>{c.expected}) << c.expected;
    }
    // A bend's 87.5 degrees is the joint type of 87.
    for (const auto& item : items) {
        if (item->def.elementId == "Z-HT-KO87-110") {
            EXPECT_TRUE(jointAngleMatches(item->def.property(8), 0));
        }
    }
}

} // namespace
} // namespace drenix
