// Part definitions: dimension-path matching, joint angles, the missing-part
// descriptions in the drawing's code page, property lines, size variants
// and reading an item by its element id.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"

#include <cmath>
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

// Catalogue texts whose number is not finite (or is hex) read as no number:
// they match nothing and add no path component, and a DN without a finite
// value has no inner diameter.
TEST(PartDefs, NonFiniteCatalogueNumbersMatchNothing) {
    struct Split {
        const char* path;
        std::vector<std::string> parts;
    };
    for (const Split& c : std::vector<Split>{{"110/nan/50", {"110", "50"}},
                                             {"110/1e999/75", {"110", "75"}},
                                             {"inf/75", {"75"}},
                                             {"110,50", {"110", "50"}}}) {
        std::vector<std::string> parts;
        EXPECT_TRUE(splitNumberList(c.path, parts));
        EXPECT_EQ(parts, c.parts) << c.path;
    }
    struct Compare {
        const char *a, *b;
    };
    for (const Compare& c : std::vector<Compare>{{"110/nan", "110/50"}, {"1e999", "110"}, {"110", "inf"}}) {
        int r = 7;
        EXPECT_FALSE(compareDimPaths(c.a, c.b, r)) << c.a << " vs " << c.b;
    }
    EXPECT_FALSE(jointAngleMatches("nan", 0));
    EXPECT_FALSE(jointAngleMatches("0x2D", 2));
    EXPECT_FALSE(angleTextMatches("1e999", 0));
    EXPECT_TRUE(angleTextMatches("", 0)); // no number reads 0
    EXPECT_FALSE(numberTextsMatch("0x6E", "110"));
    EXPECT_FALSE(numberTextsMatch("nan", "0"));

    struct Diameter {
        const char* dn;
        double metres;
    };
    for (const Diameter& c : std::vector<Diameter>{
             {"110", 0.1046}, {"90", 0.09}, {"200 mm", 0.2}, {"nan", 0}, {"1e999", 0}, {"abc", 0}}) {
        PCutPipeSize size;
        size.setDn(c.dn);
        size.setInnerDiameter();
        EXPECT_DOUBLE_EQ(size.innerDiameter, c.metres) << c.dn;
    }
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

// Reference points: 'V' before 'P' for pointVP, the other way for pointPV,
// letters in exact case, among the first 100 points.
TEST(PartDefs, ReferencePoints) {
    cachedDrawingUnits = 1000;
    struct Case {
        const char* kinds;
        int vp, pv; // index of the point each gives, -1 the origin
        int indexOfVP;
    };
    const Case cases[] = {
        {"APVv", 2, 1, 2},  {"AVP", 1, 2, 1}, {"APp", 1, 1, 1},
        {"Avp", -1, -1, 0}, {"A", -1, -1, 0}, {"", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        PCutPartDef def;
        for (int i = 0; c.kinds[i]; ++i) {
            TzbConnPoint p;
            p.kind = c.kinds[i];
            p.point = {10.0 * (i + 1), 5.0};
            def.element.connectionPoints.push_back(p);
        }
        auto at = [](int i) { return i < 0 ? GcGePoint2d() : GcGePoint2d(10.0 * (i + 1), 5.0); };
        EXPECT_TRUE(def.pointVP().isEqualTo(at(c.vp)));
        EXPECT_TRUE(def.pointPV().isEqualTo(at(c.pv)));
        EXPECT_EQ(def.indexOfVP(), c.indexOfVP);
    }
    // In drawing units: a drawing in metres.
    cachedDrawingUnits = 1;
    PCutPartDef def;
    TzbConnPoint v;
    v.kind = 'V', v.point = {1500, 250};
    def.element.connectionPoints.push_back(v);
    EXPECT_TRUE(def.pointVP().isEqualTo(GcGePoint2d(1.5, 0.25)));
    cachedDrawingUnits = 1000;
}

// Loading by index id: the item's id, property lines, text and element; a
// branch of variant 1 made in its own point set; an unknown index reads
// nothing. The geometry's box, in drawing units.
TEST_F(SampleCatalogue, PartDefinitionsLoadByIndexAndBuildTheirGeometry) {
    PCutDocument doc;
    doc.database = db;
    auto indexOf = [&](const char* id) {
        unsigned idi = 0;
        EXPECT_EQ(db->GoIndexID(id), 0);
        EXPECT_EQ(db->GetIndexIDI(idi), 0);
        return idi;
    };
    PCutPartDef bend;
    bend.type = partBend;
    const unsigned idi = indexOf("Z-HT-KO45-110");
    ASSERT_EQ(bend.loadByIndex(idi, doc), 0);
    EXPECT_EQ(bend.indexId, idi);
    EXPECT_EQ(bend.elementId, "Z-HT-KO45-110");
    EXPECT_STREQ(bend.property(3), "110");
    EXPECT_STREQ(bend.property(8), "45");
    EXPECT_FALSE(bend.indexText.empty());
    ASSERT_TRUE(bend.element.hasId());
    EXPECT_STREQ(bend.element.id(), "Z-HT-KO45-110");
    TzbConnPoint a, b;
    ASSERT_TRUE(bend.connectionA(a) && bend.connectionB(b));
    EXPECT_TRUE(a.point.isEqualTo({0, 0}));
    // The catalogue's 45° bend DN 110: legs of 37 mm, A at the origin, the axis rising and turning toward +x.
    const double z = 37, sn = std::sin(M_PI / 4), cs = std::cos(M_PI / 4);
    EXPECT_TRUE(b.point.isEqualTo(millimetresPointToUnits({z * sn, z + z * cs})));

    PCutPartDef round;
    round.type = partBranch, round.variant = 1;
    ASSERT_EQ(round.loadByIndex(indexOf("Z-HT-OD87-110-50"), doc), 0);
    EXPECT_TRUE(round.element.hasId());
    EXPECT_EQ(round.element.variant, 1);
    EXPECT_TRUE(round.connectionC(a));
    // The arc of a branch's joint is centred where the axes cross: 50 / 2 + 20 mm over A for 110/50 87.5°.
    EXPECT_TRUE(round.branchCentre.isEqualTo(millimetresPointToUnits({0, 45})));

    PCutPartDef unknown;
    EXPECT_NE(unknown.loadByIndex(999999, doc), 0);
    EXPECT_EQ(unknown.indexId, 999999u);
    EXPECT_TRUE(unknown.elementId.empty());
    EXPECT_TRUE(unknown.propertyLines.empty());
    EXPECT_FALSE(unknown.element.hasId());

    ASSERT_EQ(bend.buildGeometry(), 0);
    // Two legs 110 mm wide: the first from y 0 to 37 about x = 0, the second from the crossing along (sn,
    // cs).
    const double w = 55;
    EXPECT_TRUE(bend.extentsMin.isEqualTo(millimetresPointToUnits({-w, z - w * sn})));
    EXPECT_TRUE(bend.extentsMax.isEqualTo(millimetresPointToUnits({z * sn + w * cs, z + z * cs + w * sn})));
    EXPECT_EQ(unknown.buildGeometry(), elementUnreadable);
    unknown.setElementId("Z-HT-NONE");
    EXPECT_EQ(unknown.buildGeometry(), elementUnreadable);
    EXPECT_TRUE(unknown.extentsMax.isEqualTo({0, 0}));
}

// A placed part written as an INSERT of its definition's element: a pipe
// piece with its length in millimetres (a tenth kept off the whole), its DN and, for a filler, the
// fall in whole percent; at A along vA, on the stack-pipe layer, mirrored
// when the part is.
TEST_F(SampleCatalogue, PlacedPartsWrittenAsInsertsOfTheirDefinitions) {
    PCutDocument doc;
    doc.database = db;
    doc.initFromHost();
    doc.settings->descent = 0.02;
    unsigned idi = 0;
    ASSERT_EQ(db->GoIndexID("Z-HT-TR-110"), 0);
    ASSERT_EQ(db->GetIndexIDI(idi), 0);
    PCutPartDef pipe;
    ASSERT_EQ(pipe.loadByIndex(idi, doc), 0);
    PCutPipeSize dn;
    dn.setDn("110");
    PCutPlacedPart piece;
    piece.partDef = &pipe;
    piece.placeFalling({1000, 500}, doc.xAxis, 1000, &dn, doc);
    piece.filler = 1;
    std::string layer;
    doc.standPipeLayer(layer);
    ASSERT_FALSE(layer.empty());
    for (int filler : {1, 0}) {
        SCOPED_TRACE(filler);
        piece.filler = static_cast<unsigned char>(filler);
        fake_host::clearMade();
        ASSERT_EQ(piece.write(doc, hostApi), elementOk);
        ASSERT_FALSE(fake_host::made.empty());
        const resbuf_16* insert = fake_host::made.back();
        EXPECT_STREQ(findGroup(insert, 0)->value.text, "INSERT");
        EXPECT_EQ(std::string(findGroup(insert, 8)->value.text), layer);
        EXPECT_NEAR(findGroup(insert, 10)->value.point[0], 1000, 1e-9);
        EXPECT_NEAR(findGroup(insert, 10)->value.point[1], 500, 1e-9);
        const resbuf_16* data = findTzbData(insert, nullptr);
        // 1000 mm falling by 2 % is 1000.2 mm long: drawn 1000, it would end off the next part.
        EXPECT_STREQ(tzbDataValue("L", data), "1000.2");
        EXPECT_STREQ(tzbDataValue("DN", data), "110");
        if (filler) {
            EXPECT_STREQ(tzbDataValue("_SLOPE", data), "2");
        } else {
            EXPECT_EQ(tzbDataValue("_SLOPE", data), nullptr);
        }
    }
    PCutPlacedPart mirroredPiece;
    mirroredPiece.partDef = &pipe;
    mirroredPiece.placeFrom({0, 0}, doc.xAxis, 250, &dn);
    mirroredPiece.mirrored = 1;
    fake_host::clearMade();
    ASSERT_EQ(mirroredPiece.write(doc, hostApi), elementOk);
    EXPECT_LT(findGroup(fake_host::made.back(), 41)->value.real, 0);
    EXPECT_STREQ(tzbDataValue("L", findTzbData(fake_host::made.back(), nullptr)), "250");
    PCutPlacedPart none;
    EXPECT_EQ(none.write(doc, hostApi), elementNoId);
}

} // namespace
} // namespace drenix
