#pragma once
// Tables whose rows are costly (a CAD session each, a dialog over a large
// library) run a seeded sample of their rows in an ordinary test run and all
// of them with VX_FAULT_MATRIX=all; VX_FAULT_SEED=n draws another sample.
// A table says so beside its instantiation:
//
//     INSTANTIATE_TEST_SUITE_P(DrenixBreakSel, BreakSel, ...);
//     VXTEST_SAMPLED_ROWS(DrenixBreakSel, BreakSel, 4);
//
// The test main leaves the rows out of the sample by a negative filter, so
// that they are neither listed (CTest registers what the program lists) nor
// run. Which rows a seed takes depends on each row's own name, not on the
// table's order: a new row leaves the others' choice alone. A row the sample
// leaves out runs by name with VX_FAULT_MATRIX=all (ctest -R <row>).

#include <cstddef>
#include <string>
#include <vector>

namespace vxtest {

struct SampledTable {
    SampledTable(const char* suite, std::size_t rows);
};

// Whether the whole of every sampled table runs (VX_FAULT_MATRIX=all).
bool wholeTables();

// The tests of the sampled tables the sample leaves out, by full name, from
// the suites and tests the program registered (for the test main, and for
// the test of this rule itself).
struct RegisteredTest {
    std::string suite, name;
};
std::vector<std::string> testsLeftOut(const std::vector<RegisteredTest>& tests, unsigned seed);

// Adds the left-out tests to gtest's filter; called by the test main after
// InitGoogleTest.
void applyRowSamples();
// For a table looped inside one test: the positions of the rows (by name) a
// test run takes, `n` of them drawn by the seed as the tables' rows are, every
// one with VX_FAULT_MATRIX=all; in the table's order.
std::vector<std::size_t> sampledRows(const std::vector<std::string>& names, std::size_t n);

} // namespace vxtest

#define VXTEST_SAMPLE_CAT2(a, b) a##b
#define VXTEST_SAMPLE_CAT(a, b) VXTEST_SAMPLE_CAT2(a, b)
// The prefix and the suite as INSTANTIATE_TEST_SUITE_P names them.
#define VXTEST_SAMPLED_ROWS(prefix, suite, rows)                                                             \
    static const ::vxtest::SampledTable VXTEST_SAMPLE_CAT(vxSampledTable_, __COUNTER__)(#prefix "/" #suite,  \
                                                                                        rows)
