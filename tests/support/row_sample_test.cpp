/*
 * Tests the sampling rule on made-up lists of test names, so no costly table has to run. Two
 * tables are registered under names used only for these lists, and kept() turns the left-out list
 * round into the tests that stay. The last test drives sampledRows through the environment
 * variables instead of a seed argument.
 */
#include "tests/support/row_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The macro only records the name "Costly/Table" and its count; no such suite has to be
// instantiated.
VXTEST_SAMPLED_ROWS(Costly, Table, 3);
VXTEST_SAMPLED_ROWS(Small, Table, 5);

std::vector<vxtest::RegisteredTest> rowsOf(const std::string& suite, int n,
                                           const std::string& test = "Holds") {
    std::vector<vxtest::RegisteredTest> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({suite, test + "/" + std::to_string(i)});
    return rows;
}

// Works on full names, suite and test joined by a dot, as testsLeftOut returns them.
std::set<std::string> kept(const std::vector<vxtest::RegisteredTest>& tests, unsigned seed) {
    const std::vector<std::string> out = vxtest::testsLeftOut(tests, seed);
    std::set<std::string> in;
    for (const auto& t : tests)
        if (std::find(out.begin(), out.end(), t.suite + "." + t.name) == out.end())
            in.insert(t.suite + "." + t.name);
    return in;
}

TEST(RowSample, KeepsItsCountOfASampledTableAndEveryOtherTest) {
    std::vector<vxtest::RegisteredTest> tests = rowsOf("Costly/Table", 20);
    const auto small = rowsOf("Small/Table", 4);
    const auto plain = rowsOf("Plain/Table", 30);
    tests.insert(tests.end(), small.begin(), small.end());
    tests.insert(tests.end(), plain.begin(), plain.end());
    const std::set<std::string> in = kept(tests, 7);
    // Costly is cut from 20 to 3, Small has only 4 rows for its count of 5, and Plain is not
    // registered, so it keeps all 30.
    EXPECT_EQ(in.size(), 3u + 4u + 30u);
    EXPECT_EQ(
        std::count_if(in.begin(), in.end(), [](const std::string& n) { return n.rfind("Costly/", 0) == 0; }),
        3);
}

TEST(RowSample, TheSameSeedTheSameRowsAnotherSeedOthers) {
    const auto tests = rowsOf("Costly/Table", 40);
    EXPECT_EQ(kept(tests, 1), kept(tests, 1));
    std::set<std::string> seen;
    for (unsigned seed = 0; seed < 40; ++seed)
        for (const std::string& n : kept(tests, seed))
            seen.insert(n);
    // Forty draws of three reach most of the forty rows.
    EXPECT_GT(seen.size(), 30u);
}

TEST(RowSample, ANewRowLeavesTheOthersChoiceAlone) {
    auto tests = rowsOf("Costly/Table", 25);
    const std::set<std::string> before = kept(tests, 11);
    // Put in front so that every other row changes position; a choice made by position would
    // shift.
    tests.insert(tests.begin(), {"Costly/Table", "Holds/new"});
    const std::set<std::string> after = kept(tests, 11);
    std::vector<std::string> common;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(),
                          std::back_inserter(common));
    EXPECT_GE(common.size(), 2u); // at most the one the new row displaced
}

// A table looped inside one test: its count in the table's order, a row of
// another seed among them, every row with VX_FAULT_MATRIX=all.
TEST(RowSample, ALoopedTableTakesItsCountInOrderAndEveryRowWhole) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("row " + std::to_string(i));
    // The run's own switches, put back after.
    const char* savedMatrix = std::getenv("VX_FAULT_MATRIX");
    const char* savedSeed = std::getenv("VX_FAULT_SEED");
    // Copied before the first change, because setenv and unsetenv may invalidate what getenv
    // returned. The pointers are later only compared with null, which tells an unset variable from
    // an empty one.
    const std::string matrix = savedMatrix ? savedMatrix : "", seedWas = savedSeed ? savedSeed : "";
    // With "all" left set, sampledRows would return 12 rows instead of 4.
    unsetenv("VX_FAULT_MATRIX");
    std::set<std::size_t> seen;
    for (const char* seed : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        setenv("VX_FAULT_SEED", seed, 1);
        const std::vector<std::size_t> rows = vxtest::sampledRows(names, 4);
        EXPECT_EQ(rows.size(), 4u);
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        seen.insert(rows.begin(), rows.end());
    }
    // If the seed had no effect, the eight draws would give the same 4 rows.
    EXPECT_GT(seen.size(), 4u);
    // Asking for more rows than there are gives each row once.
    EXPECT_EQ(vxtest::sampledRows(names, 20).size(), 12u);
    setenv("VX_FAULT_MATRIX", "all", 1);
    EXPECT_EQ(vxtest::sampledRows(names, 4).size(), 12u);
    // A variable that was unset is removed again rather than left empty.
    for (const auto& [name, had, value] : {std::tuple{"VX_FAULT_MATRIX", savedMatrix != nullptr, matrix},
                                           std::tuple{"VX_FAULT_SEED", savedSeed != nullptr, seedWas}})
        had ? setenv(name, value.c_str(), 1) : unsetenv(name);
}

} // namespace
