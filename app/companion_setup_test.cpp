#include "app/companion_setup.h"

#include "dispatch/export2d_table.h"

#include <gtest/gtest.h>

namespace {

TEST(Export2DTable, FilledByTheStartUpBeforeAnyThreadAsks) {
    // Each test runs in a process of its own: nothing has asked for the table yet.
    EXPECT_FALSE(export2dFilled());
    ASSERT_TRUE(setUpCompanion());
    EXPECT_TRUE(export2dFilled());
}

} // namespace
