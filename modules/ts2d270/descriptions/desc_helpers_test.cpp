/*
 * Checks the description helpers on fixed values, with no control or CAD behind them. The weight
 * is on the limits: codes just outside the tables, null texts, values one step apart and angles at
 * the edge of the flipped range.
 */
#include "modules/ts2d270/descriptions/desc_helpers.h"

#include <gtest/gtest.h>

namespace ts2d270 {
namespace {

TEST(DescHelpers, JustificationNamesCodesAndBitmaps) {
    // The round trip from index to name and back also proves that no name occurs twice in the
    // table, as the first match wins.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(justifyCode(justifyName(i).c_str()), i);
        EXPECT_EQ(justifyBitmap(justifyName(i).c_str()), justifyBitmaps[i]);
    }
    // Anything outside the table reads as CENTER, lower case included.
    EXPECT_EQ(justifyCode("center"), 0);
    EXPECT_EQ(justifyCode("MC"), 0);
    EXPECT_EQ(justifyName(9), "");
    EXPECT_EQ(justifyName(-1), "");
    // The alignment table has MC, the justification table has not.
    EXPECT_EQ(justifyBitmap("MC"), -1);
    EXPECT_EQ(alignBitmap("MC"), 96);
    EXPECT_EQ(alignNamesFor(0x2001), (std::vector<std::string>{"Fit", "BR"}));
    // 0x3FFF sets the fourteen lowest bits, one for each table entry.
    EXPECT_EQ(alignNamesFor(0x3FFF).size(), 14u);
    EXPECT_EQ(typePictureBitmap(0), 133);
    EXPECT_EQ(typePictureBitmap(8), 125);
    EXPECT_EQ(typePictureBitmap(9), -1);
}

TEST(DescHelpers, TextsCompareWithoutCaseCzechLettersIncluded) {
    EXPECT_EQ(collateCompare("Žluťoučký KŮŇ", "žLUŤOUČKÝ kůň"), 0);
    EXPECT_EQ(collateCompare("Item", "ITEM"), 0);
    EXPECT_LT(collateCompare("abc", "ABD"), 0);
    EXPECT_EQ(collateCompare(nullptr, "a"), 1);
    EXPECT_TRUE(containsTextNoCase({"Standard", "Continuous"}, "CONTINUOUS"));
    EXPECT_FALSE(containsTextNoCase({"Standard"}, nullptr));
    // 2.509 is 0.009 away from 2.50 and counts as the same value; 2.51 is a full step away and
    // does not.
    EXPECT_TRUE(containsValue({1.00, 2.50}, 2.509));
    EXPECT_FALSE(containsValue({1.00, 2.50}, 2.51));
}

TEST(DescHelpers, SectionAndKeyNames) {
    EXPECT_EQ(maskSectionName(0, 3), "MASK0_TYPE3");
    EXPECT_EQ(itemSectionName(12), "ITEM_12");
    EXPECT_EQ(textRowKey(0), "TEXTROW_0");
    EXPECT_EQ(angleKey(19), "ANGLE_19");
}

TEST(DescHelpers, AnglesAndReadingFlip) {
    EXPECT_NEAR(angleBetween({1, 0}, {0, 1}), pi / 2, 1e-12);
    EXPECT_NEAR(angleBetween({1, 0}, {0, -1}), 3 * pi / 2, 1e-12);
    // Swapping the vectors of the first case gives the rest of the circle, so the order of the
    // arguments matters.
    EXPECT_NEAR(angleBetween({0, 1}, {1, 0}), 3 * pi / 2, 1e-12);
    EXPECT_EQ(angleBetween({1, 0}, {1, 0}), 0);
    // Strictly between 91 and 271 degrees the angle turns by 180.
    struct Case {
        // 91 and 271 themselves stay, while 91.5 and 270.9 just inside them turn.
        double in, out;
    } cases[] = {{90, 90}, {91, 91}, {91.5, -88.5}, {180, 0}, {270.9, 90.9}, {271, 271}, {300, 300}};
    for (const Case& c : cases)
        EXPECT_NEAR(radToDeg(flipReadingAngle(degToRad(c.in))), c.out, 1e-9) << c.in;
    AcGePoint3d p = polarPoint({1, 2, 3}, pi / 2, 2);
    EXPECT_NEAR(p.x, 1, 1e-12);
    EXPECT_NEAR(p.y, 4, 1e-12);
    EXPECT_EQ(p.z, 3);
    // 4 + 9 + 36 = 49, so the distance is 7.
    EXPECT_NEAR(pointDistance({0, 0, 0}, {2, 3, 6}), 7, 1e-12);
    // The trailing blank counts, hence the factor 3.
    EXPECT_NEAR(estimateTextWidth("AB ", 2, 0.8), 0.825 * 2 * 0.8 * 3, 1e-12);
    EXPECT_EQ(estimateTextWidth(nullptr, 2, 1), 0);
}

} // namespace
} // namespace ts2d270
