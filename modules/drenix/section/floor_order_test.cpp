// The floor order over generated plans: sets of floor names (numbered
// before and after "NP"/"PP", the Czech storey words, mixed, names that say
// no storey) drawn in six layouts (bottom up, top down, side by side a few
// centimetres apart, a grid of two columns, stacked tightly, one floor far
// away) with the file's elements shuffled. The expected order is worked out
// here from what the names and the layout say, by trying every order of the
// floors: where the names place every floor they decide, the plan places
// the others where it agrees with them, and the warning names exactly the
// floors neither placed.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/fs/path.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace drenix {
namespace generated_floors {

// A floor name with its place bottom up as its words mean it (written by
// hand: storey x 10, the attic words from 1000; none: the name says none),
// and the same name written another way.
struct Name {
    const char* text;
    const char* otherWay;
    int storey;
};
constexpr int none = INT_MIN;

// Each set bottom up in the order the generated plans draw the floors.
const std::vector<std::vector<Name>> nameSets = {
    {{"2.PP", "2 pp", -20},
     {"1.PP", "PP1", -10},
     {"1.NP", "1. np", 0},
     {"2.NP", "NP 2", 10},
     {"3.NP", "3 NP", 20}},
    {{"NP1", "np1", 0},
     {"NP2", "NP 2", 10},
     {"NP9", "9.NP", 80},
     {"NP10", "10.np", 90},
     {"NP11", "11 NP", 100},
     {"NP12", "np 12", 110}},
    {{"Sklep", "SKLEP", -5},
     {"Přízemí", "Prizemi", 0},
     {"1. patro", "1.PATRO", 10},
     {"2. patro", "2 patro", 20},
     {"Podkroví", "PODKROVI", 1000}},
    {{"2. podzemní podlaží", "2. Podzemni Podlazi", -20},
     {"Suterén", "suteren", -5},
     {"1. nadzemní podlaží", "1. NADZEMNÍ PODLAŽÍ", 0},
     {"2. nadzemní podlaží", "2.nadzemni podlazi", 10},
     {"Půda", "PUDA", 1001},
     {"Střecha", "strecha", 1002}},
    {{"1.PP", "1 PP", -10},
     {"Přízemí", "přízemí", 0},
     {"NP2", "2.NP", 10},
     {"2. patro", "2. Patro", 20},
     {"4 NP", "NP4", 30},
     {"Mansarda", "mansarda", 1000}},
    {{"Dílna", "Dílna", none},
     {"Archiv", "Archiv", none},
     {"Strojovna", "Strojovna", none},
     {"Mezanin", "Mezanin", none}},
    {{"1.PP", "PP1", -10},
     {"1.NP", "NP1", 0},
     {"Mezanin", "MEZANIN", none},
     {"2.NP", "2. NP", 10},
     {"Podkroví", "Podkrovi", 1000}},
    {{"Strojovna", "STROJOVNA", none},
     {"Přízemí", "Prizemi", 0},
     {"Technické podlaží", "Technicke podlazi", none},
     {"1. patro", "1 patro", 10},
     {"Střecha", "STŘECHA", 1002}},
    {{"Garáž", "Garaz", none}, {"1.NP", "1.np", 0}},
};

enum Layout { bottomUp, topDown, sideBySide, grid, tight, farAway, layouts };
const char* const layoutNames[] = {"bottom up", "top down", "side by side", "grid", "tight", "far away"};

struct Floor {
    std::string name;
    int storey;
    double x, y; // where the plan draws its stand mark; its fixtures 850 mm below and above
};

struct Plan {
    std::vector<Floor> floors; // bottom up as the set lists them
    // below[a][b]: the layout draws floor a clearly under floor b.
    std::vector<std::vector<char>> below;
};

Plan makePlan(const std::vector<Name>& set, Layout layout, std::mt19937& random) {
    Plan p;
    const size_t n = set.size();
    std::uniform_int_distribution<int> coin(0, 1), slip(-50, 50);
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    const size_t far = pick(random);
    const bool farBelow = coin(random);
    for (size_t i = 0; i < n; ++i) {
        Floor f{coin(random) ? set[i].text : set[i].otherWay, set[i].storey, 0, 0};
        const double at = static_cast<double>(i);
        switch (layout) {
        case bottomUp:
            f.y = at * 3000;
            break;
        case topDown:
            f.y = -at * 3000;
            break;
        case sideBySide:
            f.x = at * 15000, f.y = slip(random);
            break;
        case grid:
            f.x = static_cast<double>(i % 2) * 15000, f.y = static_cast<double>(i / 2) * 3000;
            break;
        case tight: // 0.9 m clear between the drawings
            f.y = at * 2600;
            break;
        case farAway:
            f.y = i == far ? (farBelow ? -40000 : 40000 + at * 3000) : at * 3000;
            break;
        default:
            break;
        }
        p.floors.push_back(f);
    }
    p.below.assign(n, std::vector<char>(n, 0));
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            const double ya = p.floors[a].y, yb = p.floors[b].y;
            switch (layout) {
            case sideBySide:
                break;
            case grid:
                p.below[a][b] = a / 2 < b / 2;
                break;
            default:
                p.below[a][b] = ya < yb;
                break;
            }
        }
    return p;
}

// Every order of the floors (indexes bottom up) that the names and, unless
// it contradicts them, the plan allow.
std::vector<std::vector<size_t>> allowedOrders(const Plan& p) {
    const size_t n = p.floors.size();
    auto allows = [&](const std::vector<size_t>& order, bool withPlan) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                const Floor &lower = p.floors[order[i]], &upper = p.floors[order[j]];
                if (lower.storey != none && upper.storey != none && lower.storey > upper.storey)
                    return false;
                if (withPlan && p.below[order[j]][order[i]])
                    return false;
            }
        return true;
    };
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::vector<std::vector<size_t>> withPlan, namesOnly;
    do {
        if (allows(order, true))
            withPlan.push_back(order);
        if (allows(order, false))
            namesOnly.push_back(order);
    } while (std::next_permutation(order.begin(), order.end()));
    return withPlan.empty() ? namesOnly : withPlan;
}

// The floors no name places whose place differs between the allowed orders
// (so neither the names nor the plan put them below or above some floor).
std::vector<std::string> guessedFloors(const Plan& p, const std::vector<std::vector<size_t>>& orders,
                                       const std::vector<std::string>& got) {
    std::vector<std::string> out;
    for (const std::string& name : got) {
        size_t floor = 0;
        while (p.floors[floor].name != name)
            ++floor;
        if (p.floors[floor].storey != none)
            continue;
        const auto at = [&](const std::vector<size_t>& o) {
            return std::find(o.begin(), o.end(), floor) - o.begin();
        };
        for (const auto& o : orders)
            if (at(o) != at(orders.front())) {
                out.push_back(name);
                break;
            }
    }
    return out;
}

// The floors the warning names before its order bottom up.
std::vector<std::string> namedInMessage(const std::string& message) {
    const std::string head = "Pořadí podlaží ";
    const size_t from = message.find(head), to = message.find(" neurču");
    if (from != 0 || to == std::string::npos)
        return {message};
    std::vector<std::string> names;
    const std::string list = message.substr(head.size(), to - head.size());
    for (size_t at = 0;;) {
        const size_t comma = list.find(", ", at);
        names.push_back(list.substr(at, comma == std::string::npos ? comma : comma - at));
        if (comma == std::string::npos)
            return names;
        at = comma + 2;
    }
}

class FloorOrderGenerated : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    void SetUp() override { std::filesystem::create_directories(fake_host::Installed::dataFolder()); }
};

TEST_F(FloorOrderGenerated, NamesDecideThePlanPlacesTheRestTheWarningNamesTheGuesses) {
    CUseDrenixRes resources;
    std::mt19937 random(20261214);
    int cases = 0, wrongOrders = 0, wrongFlags = 0, wrongMessages = 0, withGuesses = 0, oneOrder = 0;
    int wrongByLayout[layouts] = {};
    for (size_t s = 0; s < nameSets.size(); ++s)
        for (int layout = 0; layout < layouts; ++layout)
            for (int shuffle = 0; shuffle < 6; ++shuffle) {
                ++cases;
                const Plan plan = makePlan(nameSets[s], static_cast<Layout>(layout), random);
                PCutDocument doc;
                doc.initFromHost();
                for (const Floor& f : plan.floors) {
                    auto mark = std::make_unique<PCutStandMark>();
                    mark->setName("S1");
                    mark->setFloorName(f.name.c_str());
                    mark->position = {f.x, f.y};
                    doc.elements.push_back(std::move(mark));
                    for (const double dy : {-850.0, 850.0}) {
                        auto fixture = std::make_unique<PCutFixture>();
                        fixture->setFloorName(f.name.c_str());
                        fixture->position = {f.x + dy, f.y + dy};
                        doc.elements.push_back(std::move(fixture));
                    }
                }
                std::shuffle(doc.elements.begin(), doc.elements.end(), random);
                doc.loadSettingsAndFloors();

                std::vector<std::string> got, flagged;
                for (const PCutFloor& f : doc.floors) {
                    got.push_back(f.name);
                    if (f.placedByName)
                        flagged.push_back(f.name);
                }
                const auto orders = allowedOrders(plan);
                bool allowed = false;
                for (const auto& o : orders) {
                    std::vector<std::string> names;
                    for (size_t i : o)
                        names.push_back(plan.floors[i].name);
                    allowed = allowed || names == got;
                }
                const std::vector<std::string> guessed = guessedFloors(plan, orders, got);
                withGuesses += !guessed.empty();
                oneOrder += orders.size() == 1;
                const std::string message = floorOrderMessage(doc);
                const std::vector<std::string> named =
                    message.empty() ? std::vector<std::string>{} : namedInMessage(message);
                const bool one = message.find("neurčuje jeho název") != std::string::npos;
                wrongOrders += !allowed;
                wrongByLayout[layout] += !allowed;
                wrongFlags += flagged != guessed;
                wrongMessages += named != guessed || (!guessed.empty() && one != (guessed.size() == 1));
                SCOPED_TRACE(std::string(layoutNames[layout]) + ", set " + std::to_string(s) + ": " +
                             ::testing::PrintToString(got));
                EXPECT_TRUE(allowed);
                EXPECT_EQ(flagged, guessed);
                EXPECT_EQ(named, guessed) << message;
                if (!guessed.empty()) {
                    EXPECT_EQ(one, guessed.size() == 1) << message;
                }
            }
    std::cout << "generated plans: " << cases << " (" << oneOrder << " with one order allowed, "
              << withGuesses << " with floors placed by the rule), wrong orders: " << wrongOrders
              << ", wrong floors flagged: " << wrongFlags << ", wrong warnings: " << wrongMessages << "\n";
    for (int layout = 0; layout < layouts; ++layout)
        std::cout << "  wrong orders " << layoutNames[layout] << ": " << wrongByLayout[layout] << " of "
                  << cases / layouts << "\n";
    EXPECT_EQ(cases, 324);
}

} // namespace generated_floors
} // namespace drenix
