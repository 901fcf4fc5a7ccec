/*
 * Draws a repeatable sample of rows by hashing each row's name with a seed and keeping the rows
 * with the smallest hashes. Static SampledTable objects record how many rows each suite keeps;
 * applyRowSamples later compares the registered tests with that record and adds the surplus to
 * gtest's filter. sampledRows makes the same kind of draw for a plain list of names.
 */
#include "tests/support/row_sample.h"

#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

namespace vxtest {

namespace {

// A static inside the function exists from its first use, so tables can register from static
// initialisers in any order.
std::map<std::string, std::size_t>& tables() {
    static std::map<std::string, std::size_t> all;
    return all;
}

// FNV-1a: the same draw on every build of the same names.
std::uint64_t rowKey(std::string_view name, unsigned seed) {
    // The seed changes the starting value, so another seed reorders all the names.
    std::uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// An unset variable, or one that does not parse within 32 bits, gives the fixed default.
unsigned seedOfEnvironment() {
    const char* text = std::getenv("VX_FAULT_SEED");
    if (text)
        if (const auto n = plat::text::parseInteger(text, 0, 0xFFFFFFFFll))
            return unsigned(*n);
    return 20261216u;
}

} // namespace

SampledTable::SampledTable(const char* suite, std::size_t rows) {
    tables()[suite] = rows;
}

bool wholeTables() {
    const char* all = std::getenv("VX_FAULT_MATRIX");
    return all && std::string_view(all) == "all";
}

std::vector<std::size_t> sampledRows(const std::vector<std::string>& names, std::size_t n) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    for (std::size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(rowKey(names[i], seedOfEnvironment()), i);
    if (!wholeTables() && keyed.size() > n) {
        std::sort(keyed.begin(), keyed.end());
        keyed.resize(n);
    }
    std::vector<std::size_t> out;
    for (const auto& k : keyed)
        out.push_back(k.second);
    // The draw left the positions in hash order; this restores the table's order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> testsLeftOut(const std::vector<RegisteredTest>& tests, unsigned seed) {
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> bySuite;
    for (const RegisteredTest& t : tests)
        if (tables().count(t.suite)) {
            const std::string full = t.suite + "." + t.name;
            bySuite[t.suite].emplace_back(rowKey(full, seed), full);
        }
    std::vector<std::string> out;
    for (auto& [suite, rows] : bySuite) {
        // A suite of 20 rows that keeps 3 leaves out 17; one with fewer rows than its count loses
        // none.
        const std::size_t keep = std::min(tables()[suite], rows.size());
        std::sort(rows.begin(), rows.end());
        for (std::size_t i = keep; i < rows.size(); ++i)
            out.push_back(rows[i].second);
    }
    return out;
}

// Has to follow InitGoogleTest, which registers the parameterised tests and reads the filter flag
// extended here.
void applyRowSamples() {
    if (wholeTables() || tables().empty())
        return;
    std::vector<RegisteredTest> tests;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            tests.push_back({suite.name(), suite.GetTestInfo(j)->name()});
    }
    const std::vector<std::string> out = testsLeftOut(tests, seedOfEnvironment());
    if (out.empty())
        return;
    std::string filter = GTEST_FLAG_GET(filter);
    // Only the first '-' starts the negative part: "*" becomes "*-A.x:A.y", while "*-B.*" becomes
    // "*-B.*:A.x:A.y".
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    for (std::size_t i = 0; i < out.size(); ++i)
        filter += (i ? ":" : "") + out[i];
    GTEST_FLAG_SET(filter, filter);
}

} // namespace vxtest
