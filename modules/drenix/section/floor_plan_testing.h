#pragma once
// Plans of named floors for the floor order tests: a stand mark and two
// fixtures drawn for each floor, typed levels stored as the floor page
// stores them, and the check of the order and of the floors said.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drenix::floor_plan_testing {

constexpr int noLevel = INT_MIN;

// A roman number written the usual way, 1 to 399.
inline std::string roman(int n) {
    static const std::pair<int, const char*> digits[] = {
        {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
    std::string out;
    for (const auto& [value, text] : digits)
        for (; n >= value; n -= value)
            out += text;
    return out;
}

struct PlanFloor {
    const char* name;
    double y;               // where the plan draws its stand mark
    double typed = noLevel; // a typed level (mm), `noLevel` without
    double x = 0;
};

class FloorPlanTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    const std::string drenixDat = fake_host::profile + "\\DAT\\Drenix.DAT";
    void SetUp() override { std::filesystem::create_directories(fake_host::Installed::dataFolder()); }

    // `fresh`: from no Drenix.DAT; else from what the last run saved.
    void load(PCutDocument& doc, const std::vector<PlanFloor>& plan, bool fresh = true) {
        if (fresh)
            std::filesystem::remove(plat::fs::resolve(drenixDat));
        doc.initFromHost();
        for (const PlanFloor& f : plan) {
            auto mark = std::make_unique<PCutStandMark>();
            mark->setName("S1");
            mark->setFloorName(f.name);
            mark->position = {f.x, f.y};
            doc.elements.push_back(std::move(mark));
            for (const double d : {-850.0, 850.0}) {
                auto fixture = std::make_unique<PCutFixture>();
                fixture->setFloorName(f.name);
                fixture->position = {f.x + d, f.y + d};
                doc.elements.push_back(std::move(fixture));
            }
            if (f.typed != noLevel) {
                std::string key;
                ASSERT_TRUE(floorKey(f.name, key));
                plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL").c_str(),
                                       std::to_string(static_cast<int>(f.typed)).c_str());
                plat::ini::writeString(drenixDat, "FLOOR_INFO", (key + "_LEVEL_TYPED").c_str(), "1");
            }
        }
        doc.loadSettingsAndFloors();
    }

    // The floors bottom up are `bottomUp`; exactly the floors `said` are
    // marked (their place a guess, or a typed level against the names) and
    // each is named in the warnings, which are empty without them.
    // `fresh`: from no Drenix.DAT, else from what an earlier run saved.
    void expectOrderAndSaid(const std::vector<PlanFloor>& plan, const std::vector<std::string>& bottomUp,
                            std::vector<std::string> said, bool fresh = true) {
        PCutDocument doc;
        load(doc, plan, fresh);
        std::vector<std::string> got, marked;
        for (const PCutFloor& f : doc.floors) {
            got.push_back(f.name);
            if (f.placedByName || f.levelAgainstNames)
                marked.push_back(f.name);
        }
        EXPECT_EQ(got, bottomUp);
        std::sort(said.begin(), said.end());
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, said);
        const std::string message = floorOrderMessage(doc) + floorLevelMessage(doc);
        EXPECT_EQ(message.empty(), said.empty()) << message;
        for (const std::string& name : said)
            EXPECT_NE(message.find(name), std::string::npos) << message;
    }
};

} // namespace drenix::floor_plan_testing
