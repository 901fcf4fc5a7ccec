/*
 * Checks the palette against fixed colours: the wheel and the named numbers first, then the
 * contrast rule, the replacement of 0 and 256 and the swatches, and last the two modes of the
 * table. The tests share only the constants black and white.
 */
#include "Library16/palette/aci_palette.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF black = rgbColour(0, 0, 0), white = rgbColour(255, 255, 255);

// The rows reach five of the six sectors of the wheel; the sector of 90 to 129 is touched only by
// the pair {3, 90} further down.
TEST(AciPalette, WheelRowsAndNamedColours) {
    struct Case {
        int n;
        COLORREF rgb;
    } cases[] = {
        {11, rgbColour(255, 128, 128)},  {12, rgbColour(225, 0, 0)},     {13, rgbColour(225, 113, 113)},
        {18, rgbColour(66, 0, 0)},       {19, rgbColour(66, 33, 33)},    {20, rgbColour(255, 64, 0)},
        {21, rgbColour(255, 159, 128)},  {23, rgbColour(225, 141, 113)}, {26, rgbColour(126, 31, 0)},
        {45, rgbColour(180, 157, 90)},   {60, rgbColour(191, 255, 0)},   {63, rgbColour(197, 225, 113)},
        {140, rgbColour(0, 191, 255)},   {180, rgbColour(64, 0, 255)},   {220, rgbColour(255, 0, 191)},
        {249, rgbColour(66, 33, 41)},    {250, rgbColour(55, 55, 55)},   {252, rgbColour(154, 154, 154)},
        {254, rgbColour(232, 232, 232)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aciToRgb(c.n, -1, -1, black), c.rgb) << c.n;
    // The wheel gives the named colours' twins.
    for (auto [a, b] : {std::pair{8, 251}, {9, 253}, {1, 10}, {2, 50}, {3, 90}, {4, 130}, {5, 170}, {6, 210}})
        EXPECT_EQ(aciToRgb(a, -1, -1, black), aciToRgb(b, -1, -1, black)) << a << " " << b;
}

TEST(AciPalette, ContrastResolutionAndSwatches) {
    EXPECT_EQ(aciToRgb(7, -1, -1, black), white);
    // This background sums to 384 and the next to 381, one on each side of the limit of 382.
    EXPECT_EQ(aciToRgb(7, -1, -1, rgbColour(128, 128, 128)), black);
    EXPECT_EQ(aciToRgb(7, -1, -1, rgbColour(127, 127, 127)), white);
    EXPECT_EQ(aciToRgb(0, -1, 3, white), rgbColour(0, 255, 0));
    EXPECT_EQ(aciToRgb(256, 1, -1, black), rgbColour(255, 0, 0));
    EXPECT_EQ(aciToRgb(0, -1, -1, black), white);
    // White on white: 255 does not follow the contrast rule.
    EXPECT_EQ(aciToRgb(255, -1, -1, white), white);
    EXPECT_EQ(aciToRgb(300, -1, -1, white), black);
    EXPECT_EQ(aciSwatchRgb(0, -1, -1), black);
    EXPECT_EQ(aciSwatchRgb(7, -1, -1), white);
    EXPECT_EQ(aciSwatchRgb(0x05000000, -1, -1), rgbColour(5, 5, 5));
    // 300 is outside the palette and its top byte is 0, hence black.
    EXPECT_EQ(aciSwatchRgb(300, -1, -1), black);
    EXPECT_EQ(aciSwatchRgb(256, 3, -1), rgbColour(0, 255, 0));
}

TEST(AciPalette, ColourTableModes) {
    GDI::colorTable t;
    // A new table passes numbers through before any load.
    EXPECT_EQ(t.color(0x0000FF), 0x0000FF);
    ASSERT_TRUE(t.loadAci(1, black));
    EXPECT_EQ(static_cast<COLORREF>(t.color(256)), white);
    // Numbers past the end, and negative ones, take the entry of 256, which is white on black.
    EXPECT_EQ(static_cast<COLORREF>(t.color(1000)), white);
    EXPECT_EQ(static_cast<COLORREF>(t.color(-1)), white);
    EXPECT_EQ(static_cast<COLORREF>(t.color(1)), rgbColour(255, 0, 0));
    // A refused mode must leave the loaded table and its mode in place.
    EXPECT_FALSE(t.loadAci(2, black));
    EXPECT_EQ(t.mode(), 1);
    ASSERT_TRUE(t.loadAci(0, black));
    EXPECT_EQ(t.color(0x0000FF), 0x0000FF);
}

} // namespace
