// The route's parts against the sample catalogue through the database
// library: what the trees register is matched with the route's items,
// loaded, replaced or dropped, and what the catalogue lacks is listed; the
// finders and the reducer chains on top of them.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/shared/drenix_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace drenix {
namespace {
namespace routePartsTest {

class RouteParts : public SampleCatalogue {
  protected:
    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        doc = std::make_unique<PCutDocument>();
        doc->database = db;
        doc->initFromHost();
        doc->loadProductId();
        doc->loadPipeSizes();
        ASSERT_NE(doc->routeId, 0u);
    }
    void TearDown() override {
        doc.reset();
        SampleCatalogue::TearDown();
    }
    const PCutPipeSize* size(const char* dn) { return doc->findPipeSize(dn); }
    // Every definition as "type main/second angle: element id" ("-" when not loaded).
    std::vector<std::string> definitions() const {
        std::vector<std::string> out;
        for (const auto& d : doc->partDefinitions) {
            std::string text = std::to_string(d->type) + " ";
            text += d->mainSize ? d->mainSize->dn : "";
            text += d->secondSize ? "/" + d->secondSize->dn : "";
            text += " " + formatNumber("%.1f", d->angle * 57.29577951308232) + ": ";
            text += d->element.hasId() ? d->element.id() : "-";
            out.push_back(text);
        }
        return out;
    }
    static std::string loaded(const PCutPartDef* d) {
        return d && d->element.hasId() ? d->element.id() : "-";
    }
    std::unique_ptr<PCutDocument> doc;
};

// Joint type 2 (45°): a three-way branch the route has only at 87.5° is
// replaced by the branch item of its sizes; every reducer item of the route
// gets a definition; a stack part the route lacks is dropped; the missing
// reducer and cleaning piece are listed by type.
TEST_F(RouteParts, RegisteredPartsMatchedLoadedReplacedAndTheMissingListed) {
    doc->settings->jointAngleType = 2;
    doc->settings->offsetElbow = 1;
    int reducerSteps = -1;
    doc->loadRouteParts([&](PCutDocument& d) {
        d.ensurePart(partPipe, 0, nullptr, nullptr);
        d.ensurePart(partBend, 0, size("110"), nullptr);
        d.ensurePart(partBranch, 0, size("110"), size("50"));
        d.ensurePart(partDoubleBranch, 0, size("110"), size("75"));
        reducerSteps = d.ensureReducers(size("110"), size("50"));
        d.ensurePart(partReducer, 0, size("160"), size("50"));
        d.ensurePart(partCleaning, 0, size("110"), nullptr);
        d.ensurePart(partCleaning, 0, size("75"), nullptr);
        d.ensurePart(partStack, 0, size("110"), nullptr);
        d.ensurePart(partStack2, 0, size("160"), nullptr);
    });
    EXPECT_EQ(reducerSteps, 2);
    EXPECT_EQ(definitions(), (std::vector<std::string>{
                                 // Any pipe piece will do: the last item of the route wins.
                                 "387  0.0: Z-HT-TR-160",
                                 "899 110 45.0: Z-HT-KO45-110",
                                 "1411 110/50 45.0: Z-HT-OD45-110-50",
                                 "4483 75/50 0.0: Z-HT-RE-75-50",
                                 "4483 110/75 0.0: Z-HT-RE-110-75",
                                 "4483 160/50 0.0: -",
                                 "65825 110 0.0: Z-HT-CT-110",
                                 "65825 75 0.0: -",
                                 "16771 110 0.0: Z-HT-ST-110",
                                 // The route's other reducer items, in their order.
                                 "4483 40/32 0.0: Z-HT-RE-40-32",
                                 "4483 50/40 0.0: Z-HT-RE-50-40",
                                 "4483 125/110 0.0: Z-HT-RE-125-110",
                                 "4483 160/125 0.0: Z-HT-RE-160-125",
                                 // In place of the three-way branch 110/75.
                                 "1411 110/75 45.0: Z-HT-OD45-110-75",
                             }));
    // A loaded definition carries its item: property lines, text and the element's ports.
    const PCutPartDef* bend = doc->partDefinitions[1].get();
    EXPECT_EQ(bend->elementId, "Z-HT-KO45-110");
    ASSERT_NE(bend->property(8), nullptr);
    EXPECT_STREQ(bend->property(8), "45");
    EXPECT_FALSE(bend->indexText.empty());
    TzbConnPoint a, b;
    EXPECT_TRUE(bend->connectionA(a) && bend->connectionB(b));
    // The catalogue's 45° bend DN 110: legs of 37 mm from each end to where the axes cross.
    EXPECT_NEAR(a.point.distanceTo(b.point),
                millimetresToUnits(std::hypot(37 * std::sin(M_PI / 4), 37 + 37 * std::cos(M_PI / 4))), 1e-9);

    std::string missing;
    EXPECT_FALSE(doc->listMissingParts(missing));
    EXPECT_EQ(missing, "Redukce :160/50\nČisticí tvarovky :75");
}

// Joint type 0 (87.5°, second angle 67.5°) with bends at 87.5° as well: a
// three-way branch found by its path and the variant word, one the route has
// only in larger branch sizes at the second angle loaded from that item (a
// path variant), and both bends of a size.
TEST_F(RouteParts, ThreeWayBranchesByPathAndPathVariantsBendsInTwoAngles) {
    doc->settings->jointAngleType = 0;
    doc->settings->offsetElbow = 0;
    int bend = -1, again = -1;
    doc->loadRouteParts([&](PCutDocument& d) {
        bend = d.ensurePart(partBend, 0, size("75"), nullptr);
        again = d.ensurePart(partBend, 0, size("75"), nullptr);
        d.ensurePart(partDoubleBranch, 0, size("110"), size("75"));
        d.ensurePart(partDoubleBranch, 2, size("125"), size("75"));
    });
    EXPECT_EQ(bend, 1);
    EXPECT_EQ(again, 0); // the search finds the first bend of the size, whatever its angle
    EXPECT_EQ(definitions(), (std::vector<std::string>{
                                 "899 75 87.5: Z-HT-KO87-75",
                                 "899 75 45.0: Z-HT-KO45-75",
                                 "3459 110/75 87.5: Z-HT-DO-110",
                                 "3459 125/75 87.5: Z-HT-DO67-125",
                                 "4483 40/32 0.0: Z-HT-RE-40-32",
                                 "4483 50/40 0.0: Z-HT-RE-50-40",
                                 "4483 75/50 0.0: Z-HT-RE-75-50",
                                 "4483 110/75 0.0: Z-HT-RE-110-75",
                                 "4483 125/110 0.0: Z-HT-RE-125-110",
                                 "4483 160/125 0.0: Z-HT-RE-160-125",
                             }));
    const PCutPartDef& variant = *doc->partDefinitions[3];
    EXPECT_EQ(variant.pathVariants, std::vector<std::string>{"125/110/110"});
    EXPECT_EQ(variant.indexId, variant.pathVariantIds.front());
    std::string missing = "stale";
    EXPECT_TRUE(doc->listMissingParts(missing));
    EXPECT_EQ(missing, "");

    // The finders read the loaded property lines.
    EXPECT_EQ(loaded(doc->findBend(size("75"), PCutDocument::angle45())), "Z-HT-KO45-75");
    EXPECT_EQ(loaded(doc->findBend(size("75"), PCutDocument::defaultBranchAngle())), "Z-HT-KO87-75");
    EXPECT_EQ(doc->findBend(size("110"), PCutDocument::angle45()), nullptr);
    EXPECT_EQ(doc->findBend(nullptr, PCutDocument::angle45()), nullptr);
    EXPECT_EQ(loaded(doc->findThreeWayPart(0, size("110"), size("75"))), "Z-HT-DO-110");
    // Line 3 of the 67.5° item is 125/110/110: not exact for 125/75, but its own sizes are.
    EXPECT_EQ(loaded(doc->findThreeWayPart(2, size("125"), size("75"))), "Z-HT-DO67-125");
    EXPECT_EQ(doc->findThreeWayPart(0, size("125"), size("75")), nullptr);
    EXPECT_EQ(doc->findThreeWayPart(0, size("110"), nullptr), nullptr);
}

// The finders for branches, cleaning pieces and reducers, and the reducer
// chains built from the loaded reducers.
TEST_F(RouteParts, FindersAndReducerChains) {
    doc->settings->jointAngleType = 0;
    doc->loadRouteParts([&](PCutDocument& d) {
        d.ensurePart(partBranch, 0, size("110"), size("50"));
        d.ensurePart(partBranch, 0, size("110"), size("110"));
        d.ensurePart(partBranch, 1, size("110"), size("75"));
        d.ensurePart(partCleaning, 0, size("110"), nullptr);
    });
    EXPECT_EQ(loaded(doc->findBranchPart(0, size("110"), size("50"))), "Z-HT-OD87-110-50");
    // No 110/75 of variant 0: the last one with a larger branch.
    EXPECT_EQ(loaded(doc->findBranchPart(0, size("110"), size("75"))), "Z-HT-OD87-110-110");
    EXPECT_EQ(loaded(doc->findBranchPart(1, size("110"), size("75"))), "Z-HT-OD87-110-75");
    EXPECT_EQ(doc->findBranchPart(0, size("125"), size("50")), nullptr);
    EXPECT_EQ(doc->findBranchPart(0, size("110"), nullptr), nullptr);
    EXPECT_EQ(loaded(doc->findCleaningPiece(size("110"))), "Z-HT-CT-110");
    EXPECT_EQ(doc->findCleaningPiece(size("75")), nullptr);
    EXPECT_EQ(loaded(doc->findPartBySize(partBranch, size("110"))), "Z-HT-OD87-110-50");
    EXPECT_EQ(loaded(doc->findReducer(size("110"), size("75"))), "Z-HT-RE-110-75");
    EXPECT_EQ(doc->findReducer(size("75"), size("110")), nullptr);
    EXPECT_EQ(doc->findPipePart(), nullptr);

    std::vector<PCutPartDef*> from;
    doc->reducersFrom(size("110"), from);
    ASSERT_EQ(from.size(), 1u);
    EXPECT_EQ(loaded(from[0]), "Z-HT-RE-110-75");

    // Between 110 and 50: 75/50 ends at the point, 110/75 hangs below it; the list runs upward.
    PlacedPartList parts;
    const GcGePoint2d point(1000, 5000);
    doc->insertReducersBetween(parts, point, size("110"), size("50"));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(loaded(parts[0]->partDef), "Z-HT-RE-110-75");
    EXPECT_EQ(loaded(parts[1]->partDef), "Z-HT-RE-75-50");
    // A reducer's length in the catalogue: half the difference of its DNs and 50 mm (whole millimetres).
    const double h110 = millimetresToUnits(67), h75 = millimetresToUnits(62), h125 = millimetresToUnits(57);
    EXPECT_TRUE(parts[1]->b.isEqualTo(point));
    EXPECT_TRUE(parts[1]->a.isEqualTo(point - doc->yAxis * h75));
    EXPECT_TRUE(parts[0]->b.isEqualTo(parts[1]->a));
    EXPECT_TRUE(parts[0]->a.isEqualTo(point - doc->yAxis * (h75 + h110)));

    // Down from 125 to 50 step by step, upward from a point and along a run.
    parts.clear();
    doc->insertReducerChain(parts, point, nullptr, size("125"), size("50"));
    std::vector<std::string> chain;
    for (const auto& p : parts)
        chain.push_back(loaded(p->partDef));
    EXPECT_EQ(chain, (std::vector<std::string>{"Z-HT-RE-125-110", "Z-HT-RE-110-75", "Z-HT-RE-75-50"}));
    EXPECT_TRUE(parts[0]->a.isEqualTo(point));
    EXPECT_TRUE(parts[2]->b.isEqualTo(point + doc->yAxis * (h125 + h110 + h75)));
    parts.clear();
    const GcGeVector2d along = doc->xAxis;
    doc->insertReducerChain(parts, point, &along, size("75"), size("50"));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0]->b.isEqualTo(point + doc->fallDirection(along) * h75));
    parts.clear();
    doc->insertReducerChain(parts, point, nullptr, size("50"), size("75"));
    EXPECT_TRUE(parts.empty());
}

// Registering: the searches, the sizes each type needs, the reducer steps.
TEST(RoutePartsRegistering, EnsurePartAndEnsureReducers) {
    PCutDocument doc;
    for (const char* dn : {"50", "75", "110", "125"})
        doc.ensurePipeSize(dn);
    auto s = [&](const char* dn) { return doc.findPipeSize(dn); };
    doc.settings->jointAngleType = 1;
    doc.settings->offsetElbow = 1;
    EXPECT_EQ(doc.ensurePart(partPipe, 0, nullptr, nullptr), 0);
    EXPECT_EQ(doc.ensurePart(partPipe, 0, s("110"), nullptr), 0);
    EXPECT_EQ(doc.ensurePart(partPipe, 1, nullptr, nullptr), 1);
    EXPECT_EQ(doc.ensurePart(partBranch, 0, s("110"), nullptr), -1);
    EXPECT_EQ(doc.ensurePart(partBend, 0, nullptr, nullptr), -1);
    EXPECT_EQ(doc.ensurePart(partReducer, 0, s("110"), nullptr), -1);
    EXPECT_EQ(doc.ensurePart(partBranch, 0, s("110"), s("50")), 2);
    EXPECT_NEAR(doc.partDefinitions[2]->angle, 67.5 / 57.29577951308232, 1e-12);
    EXPECT_EQ(doc.ensurePart(partBranch, 1, s("110"), s("50")), 3);
    EXPECT_EQ(doc.ensurePart(partBranch, 0, s("110"), s("50")), 2);
    EXPECT_EQ(doc.ensurePart(partBend, 0, s("110"), nullptr), 4);
    EXPECT_EQ(doc.ensurePart(partStack, 0, s("110"), nullptr), 5);
    EXPECT_EQ(doc.partDefinitions[5]->angle, 0);
    // A reducer is found whatever its variant; a found one takes the index id given.
    EXPECT_EQ(doc.ensurePart(partReducer, 0, s("125"), s("110")), 6);
    EXPECT_EQ(doc.ensurePart(partReducer, 2, s("125"), s("110"), 77), 6);
    EXPECT_EQ(doc.partDefinitions[6]->indexId, 77u);

    const size_t before = doc.partDefinitions.size();
    EXPECT_EQ(doc.ensureReducers(s("125"), s("50")), 3);
    ASSERT_EQ(doc.partDefinitions.size(), before + 2); // 125/110 was there
    std::vector<std::string> paths;
    for (size_t i = before; i < doc.partDefinitions.size(); ++i)
        paths.push_back(doc.partDefinitions[i]->mainSize->dn + "/" + doc.partDefinitions[i]->secondSize->dn);
    EXPECT_EQ(paths, (std::vector<std::string>{"75/50", "110/75"}));
    EXPECT_EQ(doc.ensureReducers(s("50"), s("125")), 0);
    EXPECT_EQ(doc.ensureReducers(s("110"), s("110")), 0);
    PCutPipeSize stranger;
    stranger.setDn("90");
    EXPECT_EQ(doc.ensureReducers(&stranger, s("50")), 0);
    // Without a route nothing is registered or loaded.
    bool called = false;
    doc.loadRouteParts([&](PCutDocument&) { called = true; });
    EXPECT_FALSE(called);
}

// Loaded reducers 125/110, 125/75, 110/50 and 75/50 of a route 50, 75, 110,
// 125: the chain takes the longest step that does not pass the target.
TEST(RoutePartsRegistering, ReducerChainTakesTheNearestReachFirst) {
    PCutDocument doc;
    for (const char* dn : {"50", "75", "110", "125"})
        doc.ensurePipeSize(dn);
    for (const char* path : {"125/110", "125/75", "110/50", "75/50"}) {
        auto d = std::make_unique<PCutPartDef>();
        d->type = partReducer;
        d->propertyLines = {"4483", "", "", path};
        d->indexText = path;
        doc.addPartDef(std::move(d));
    }
    struct Case {
        const char *from, *to;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {"125", "50", {"125/75", "75/50"}},
        {"110", "50", {"110/50"}},
        {"125", "110", {"125/110"}},
        {"125", "75", {"125/75"}},
        {"75", "50", {"75/50"}},
        {"50", "50", {}},
        {"75", "125", {}},
    };
    for (const Case& c : cases) {
        PlacedPartList parts;
        doc.insertReducerChain(parts, GcGePoint2d(), nullptr, doc.findPipeSize(c.from),
                               doc.findPipeSize(c.to));
        std::vector<std::string> chain;
        for (const auto& p : parts)
            chain.push_back(p->partDef->text());
        EXPECT_EQ(chain, c.chain) << c.from << " -> " << c.to;
    }
    std::vector<PCutPartDef*> from;
    doc.reducersFrom(doc.findPipeSize("125"), from);
    ASSERT_EQ(from.size(), 2u);
    EXPECT_STREQ(from[0]->text(), "125/75");
    EXPECT_STREQ(from[1]->text(), "125/110");
    doc.reducersFrom(nullptr, from);
    EXPECT_TRUE(from.empty());
}

// The missing-parts text: a line per type by ascending code, stack parts never listed.
TEST(RoutePartsRegistering, MissingPartsOneLinePerTypeInCodeOrder) {
    PCutDocument doc;
    for (const char* dn : {"50", "110", "125"})
        doc.ensurePipeSize(dn);
    auto s = [&](const char* dn) { return doc.findPipeSize(dn); };
    doc.settings->jointAngleType = 0;
    doc.ensurePart(partCleaning, 0, s("110"), nullptr);
    doc.ensurePart(partBranch, 0, s("110"), s("50"));
    doc.ensurePart(partStack, 0, s("110"), nullptr);
    doc.ensurePart(partBranch, 0, s("125"), s("50"));
    auto fixture = std::make_unique<PCutPartDef>();
    fixture->type = partFixture;
    fixture->fixtureId = "Z-WC-09";
    doc.addPartDef(std::move(fixture));
    doc.ensurePart(partPipe, 0, nullptr, nullptr);
    std::string text;
    EXPECT_FALSE(doc.listMissingParts(text));
    // Without a database the types have no names.
    EXPECT_EQ(text, " :Z-WC-09\n :\n :110/50-87.5\xB0, 125/50-87.5\xB0\n :110");
    doc.partDefinitions.clear();
    doc.ensurePart(partStack2, 0, s("110"), nullptr);
    EXPECT_TRUE(doc.listMissingParts(text));
    EXPECT_EQ(text, "");
}

// A database that keeps its old position when a positioning fails, so that
// the reads after it answer for the item before.
class StaleCatalogue : public fake_host::Catalogue {
  public:
    std::vector<std::pair<unsigned, unsigned>> route; // index id, type
    unsigned unreadable = 0;
    tzbDatabase::eCode GoIndexIDI(unsigned idi) override {
        return idi == unreadable ? tzbDatabase::errorNotFound : Catalogue::GoIndexIDI(idi);
    }
    tzbDatabase::eCode EnumRouteItems(const char* const*, int, int, const unsigned*, int, const unsigned*,
                                      int, tzbDatabase::RouteItemCallback callback, void* context) override {
        for (auto [idi, type] : route)
            if (!callback({context, idi, type}))
                break;
        return 0;
    }
};

// An item that cannot be positioned matches nothing: the properties of the
// item read before it do not give it a reducer or a bend.
TEST(RoutePartsRegistering, AnItemThatCannotBePositionedMatchesNothing) {
    StaleCatalogue db;
    db.items["Z-RE-110-75"] = {1, "", "4483\n\n\n110/75", "", ""};
    db.items["Z-KO-110"] = {3, "", "899\n\n\n110\n\n\n\n\n45", "", ""};
    db.route = {{1, partReducer}, {2, partReducer}, {3, partBend}, {2, partBend}};
    db.unreadable = 2;
    PCutDocument doc;
    doc.database = &db;
    doc.routeId = 1;
    doc.settings->offsetElbow = 1;
    for (const char* dn : {"75", "110"})
        doc.ensurePipeSize(dn);
    doc.loadRouteParts([](PCutDocument& d) {
        d.ensurePart(partBend, 0, d.findPipeSize("110"), nullptr);
        d.ensurePart(partReducer, 0, d.findPipeSize("110"), d.findPipeSize("75"));
    });
    ASSERT_EQ(doc.partDefinitions.size(), 2u);
    EXPECT_EQ(doc.partDefinitions[0]->indexId, 3u);
    EXPECT_EQ(doc.partDefinitions[1]->indexId, 1u);
}

} // namespace routePartsTest
} // namespace

} // namespace drenix
