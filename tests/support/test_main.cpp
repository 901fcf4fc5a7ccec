// Test main shared by every test program: runs a registered child when the
// program was started as one (see child.h), else the tests.
#include "tests/support/child.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    bool isChild = false;
    int rc = vxtest::runChildFromArgs(argc, argv, isChild);
    if (isChild)
        return rc;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
