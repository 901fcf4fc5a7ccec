// The drainage formulas against the worked figures: flow area and capacity
// per DN at the default fill, slope and roughness; the waste, total, rain and
// combined flows; the discharge coefficient per waste type; the choice of a
// pipe size with its strict comparison and the DN 30/32 rule.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/fake_host_testing.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace drenix {
namespace {

// Gives each test a fresh document on a fake catalogue. The member order matters: the host takes
// the address of `db`, so `db` must be built before it and outlive it, and the document comes last
// so that it goes first.
class Drainage : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    PCutDocument doc;

    void SetUp() override {
        doc.database = &db;
        doc.initFromHost();
        // The document's small-DN product has id 7, the id the route must resolve to; the other
        // product, id 3, is there to be told apart from it and has no dimensions.
        db.products = {{"Jiná trasa", 3}, {doc.smallDnProduct, 7}};
        // Deliberately out of order and with 110 twice, so that sorting and the removal of
        // duplicates both show in the loaded sizes.
        db.dimensions[7] = {"160", "110", "32", "75", "30", "50", "125", "40", "110"};
    }
    // The product id comes first, because the sizes to load belong to that product.
    void loadRoute() {
        doc.loadProductId();
        doc.loadPipeSizes();
    }
    // The pointer is dereferenced unchecked, so call loadRoute first and ask only for a DN in the
    // fixture's list.
    const PCutPipeSize& size(const char* dn) { return *doc.findPipeSize(dn); }
};

TEST_F(Drainage, FormulasMatchTheWorkedFigures) {
    loadRoute();
    ASSERT_EQ(doc.routeId, 7u);
    std::vector<std::string> order;
    for (const PCutPipeSize& s : doc.pipeSizes)
        order.push_back(s.dn);
    // Nine dimensions become eight sizes in numeric order; sorted as text, "110" would come before
    // "30".
    EXPECT_EQ(order, (std::vector<std::string>{"30", "32", "40", "50", "75", "110", "125", "160"}));

    PCutSettings& s = *doc.settings;
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<double()> value;
        // Where the expected figure is rounded, the tolerance is half its last digit: 0.006425
        // allows 5e-7 and 6.359 allows 5e-4. Exact results get 1e-12 for floating-point noise.
        double expected, tolerance;
    } cases[] = {
        {"DN 110 inner diameter", [] {}, [&] { return size("110").innerDiameter; }, 0.1046, 1e-12},
        {"DN 110 flow area at h 0.7", [] {}, [&] { return size("110").area; }, 0.006425, 5e-7},
        {"DN 110 capacity", [] {}, [&] { return size("110").capacity; }, 6.359, 5e-4},
        {"DN 75 capacity", [] {}, [&] { return size("75").capacity; }, 2.3215, 5e-5},
        {"DN 50 capacity", [] {}, [&] { return size("50").capacity; }, 0.7548, 5e-5},
        {"DN 30 not in the table: its millimetres", [] {}, [&] { return size("30").innerDiameter; }, 0.030,
         1e-12},
        {"h 0.5 is half the bore", [] {}, [] { return PCutDocument::flowArea(0.1, 0.5); },
         M_PI / 4 * 0.01 / 2, 1e-12},
        {"h 1 is the full bore", [] {}, [] { return PCutDocument::flowArea(0.1, 1.0); }, M_PI / 4 * 0.01,
         1e-12},
        {"h 1.5 is the full bore", [] {}, [] { return PCutDocument::flowArea(0.1, 1.5); }, M_PI / 4 * 0.01,
         1e-12},
        {"h 0 is empty", [] {}, [] { return PCutDocument::flowArea(0.1, 0.0); }, 0.0, 1e-15},
        {"Qww = K sqrt(sum DU)", [] {}, [&] { return doc.wasteFlow(4, 0.8); }, 1.0, 1e-12},
        {"Qww floor: the largest DU", [] {}, [&] { return doc.wasteFlow(4, 1.2); }, 1.2, 1e-12},
        {"Qww equal to the largest DU", [] {}, [&] { return doc.wasteFlow(4, 1.0); }, 1.0, 1e-12},
        {"Qtot = Qww + Qc + Qp", [] {}, [&] { return doc.totalWasteFlow(4, 0.8); }, 4.0, 1e-12},
        {"Qr = A i C", [] {}, [&] { return doc.rainFlow(); }, 3.0, 1e-12},
        {"design: waste only", [] {}, [&] { return doc.designFlow(4, 0.8); }, 4.0, 1e-12},
        {"design: both, combined larger", [&] { s.rain = 1; }, [&] { return doc.designFlow(4, 0.8); }, 6.33,
         1e-12},
        {"design: both, total larger", [&] { s.rain = 1, s.rainArea = 1; },
         [&] { return doc.designFlow(400, 0.8); }, 13.0, 1e-12},
        {"design: rain only", [&] { s.waste = 0, s.rain = 1; }, [&] { return doc.designFlow(4, 0.8); }, 3.0,
         1e-12},
        {"design: neither", [&] { s.waste = 0, s.rain = 0; }, [&] { return doc.designFlow(4, 0.8); }, 0.0, 0},
    };
    // With the default settings Qww is 0.5 * sqrt(4) = 1 and Qc + Qp add 3, so the total is 4. The
    // combined flow of 6.33 is 0.33 * 1 + 3 of rain + 3. With a sum of 400, Qww is 10 and the
    // total of 13 wins, as the small rain area keeps the combined flow below it.
    for (const Case& c : cases) {
        // A full copy is put back after each case, so a case that switches rain on or waste off
        // does not change the ones after it.
        PCutSettings saved = s;
        c.set();
        EXPECT_NEAR(c.value(), c.expected, c.tolerance) << c.what;
        s = saved;
    }
}

TEST_F(Drainage, DischargeCoefficientPerWasteType) {
    doc.settings->wasteTypeOther = 0.9;
    const std::pair<int, double> table[] = {{0, 0.5}, {1, 0.5}, {2, 0.7}, {3, 0.7}, {4, 1.0},
                                            {5, 1.0}, {6, 1.2}, {7, 0.9}, {-1, 0.9}};
    // Types outside 0 to 6, here 7 and -1, take the user's own coefficient of 0.9. The sum 16 has
    // the root 4, and a largest DU of 0 keeps the floor out of play, so type 6 gives 4 * 1.2 =
    // 4.8.
    for (auto [type, k] : table) {
        doc.settings->wasteType = type;
        EXPECT_EQ(doc.settings->wasteCoefficient(), k) << type;
        EXPECT_NEAR(doc.wasteFlow(16, 0), 4 * k, 1e-12) << type;
    }
}

TEST_F(Drainage, PipeSizeForAFlow) {
    loadRoute();
    // The limits are taken from the loaded sizes, not typed in as rounded figures, since the
    // strict comparison can only be tested with a flow exactly equal to a capacity.
    const double q50 = size("50").capacity, q110 = size("110").capacity;
    struct Case {
        const char* what;
        double flow;
        const char* least;
        const char* product; // null: the product of keyword text 131
        const char* expected;
    } cases[] = {
        {"no flow: the smallest size past DN 30 and 32", 0.0, nullptr, nullptr, "40"},
        {"another product line takes DN 30", 0.0, nullptr, "Jiná trasa", "30"},
        {"a flow exactly at a capacity is not carried by it", q50, nullptr, nullptr, "75"},
        {"just below the capacity", q50 - 1e-9, nullptr, nullptr, "50"},
        {"DN 110 for 6.0 l/s", 6.0, nullptr, nullptr, "110"},
        {"the least size wins when larger", 0.1, "110", nullptr, "110"},
        {"the chosen size wins when larger", q110, "75", nullptr, "125"},
        {"nothing carries it, least size or not", 1e6, "110", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Set in every round, so no case inherits the product of the one before. The sizes are not
        // reloaded, so both product names choose from the same list and only the DN 30/32 rule can
        // make the difference between "40" and "30".
        doc.settings->standPipeProduct = c.product ? c.product : doc.smallDnProduct;
        const PCutPipeSize* least = c.least ? doc.findPipeSize(c.least) : nullptr;
        const PCutPipeSize* chosen = doc.pipeSizeForFlow(c.flow, least);
        if (!c.expected)
            EXPECT_EQ(chosen, nullptr) << c.what;
        else
            EXPECT_EQ(chosen ? chosen->dn : "(none)", c.expected) << c.what;
    }
}

// A slope of 0 with a roughness of 0 would divide by zero: the size carries nothing.
TEST_F(Drainage, NoSlopeNorRoughnessCarriesNothingInsteadOfInfinity) {
    // Both values must be set before loadRoute, because the capacities are worked out from them
    // when the sizes are loaded.
    doc.settings->standDescent = 0;
    doc.settings->standRoughness = 0;
    loadRoute();
    for (const PCutPipeSize& s : doc.pipeSizes)
        EXPECT_EQ(s.capacity, 0.0) << s.dn;
    // Even a flow of 0 finds no size, since a capacity has to exceed the flow and 0 does not
    // exceed 0.
    EXPECT_EQ(doc.pipeSizeForFlow(0.0, nullptr), nullptr);
}

} // namespace
} // namespace drenix
