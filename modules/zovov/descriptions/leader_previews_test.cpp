// The leader shape buttons and the spacing sketch, looked at pixel by pixel:
// rows and leaders by the button's height, the underline by length-by-text,
// the frame, and the two sketches.

#include "modules/zovov/descriptions/leader_previews.h"

#include "modules/zovov/shared/picture_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace zovov;
using namespace zovov::picture_test;

TEST(LeaderButtonPicture, RowsAndLeaderByTheButtonsHeight) {
    struct Case {
        int shape, height;
        bool secondRow, thirdRow, leader;
    };
    const Case cases[] = {
        {1, 60, true, true, true},   {1, 40, true, false, true}, {2, 60, true, true, true},
        {2, 40, true, false, true},  {5, 60, true, true, true},  {5, 40, true, false, false},
        {6, 40, true, false, false}, {3, 60, true, true, true},  {3, 40, true, false, true},
        {4, 60, true, true, true},   {4, 40, true, false, true}, {7, 60, true, true, true},
        {7, 40, true, false, false}, {8, 60, true, true, true},  {8, 40, true, false, false},
    };
    const int w = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " height " << c.height);
        Canvas canvas(w, c.height);
        paintLeaderButton(canvas.dc, RECT{0, 0, w, c.height}, c.shape, 0, 0);
        bool left = c.shape % 2 == 1;
        int rowStart = c.shape <= 2 || c.shape == 5 || c.shape == 6 ? (left ? 25 : 10) : (left ? 15 : 10);
        // Top edges of the second and third rows.
        int second = 27, third = 38;
        if (c.shape == 3 || c.shape == 4)
            second = 30, third = 41;
        if (c.shape == 7 || c.shape == 8)
            second = 22, third = 33;
        EXPECT_EQ(canvas.inked(rowStart + 5, second), c.secondRow);
        EXPECT_EQ(canvas.inked(rowStart + 5, third), c.thirdRow);
        int leaderX = left ? 10 : w - 10;
        EXPECT_EQ(canvas.inked(leaderX, c.height - 5 - 1), c.leader);
        // The first row is always there.
        int firstTop = c.shape == 7 || c.shape == 8 ? 11 : 16;
        EXPECT_TRUE(canvas.inked(rowStart + 5, firstTop));
    }
}

TEST(LeaderButtonPicture, LengthByTextChangesOnlyTheUnderlineShapes) {
    for (int shape = 1; shape <= 8; ++shape) {
        Canvas off(100, 60), on(100, 60);
        paintLeaderButton(off.dc, RECT{0, 0, 100, 60}, shape, 0, 0);
        paintLeaderButton(on.dc, RECT{0, 0, 100, 60}, shape, 1, 0);
        int differ = 0, longer = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                differ += off.inked(x, y) != on.inked(x, y);
                longer += on.inked(x, y) && !off.inked(x, y);
            }
        bool under = shape == 3 || shape == 4 || shape == 7 || shape == 8;
        EXPECT_EQ(differ > 0, under) << shape;
        // Only added ink: the line got longer.
        EXPECT_EQ(differ, longer) << shape;
    }
}

TEST(LeaderButtonPicture, FrameRedWhenSelected) {
    for (int selected : {0, 1}) {
        Canvas canvas(80, 60);
        paintLeaderButton(canvas.dc, RECT{0, 0, 80, 60}, 2, 0, selected);
        EXPECT_EQ(canvas.bitmap.GetPixel(40, 0), selected ? red : ink);
        EXPECT_EQ(canvas.bitmap.GetPixel(40, 59), selected ? red : ink);
    }
}

TEST(SpacingSketch, BesideAndUnderSketchesDiffer) {
    // A box of 150 x 100: beside, the connecting line runs at y 20 from x 10
    // to 35; under, the underline at y0 = 85 / 3 + 17 = 45 from x 10 to 55.
    Canvas beside(150, 100), under(150, 100);
    paintSpacingSketch(beside.dc, RECT{0, 0, 150, 100}, 0);
    paintSpacingSketch(under.dc, RECT{0, 0, 150, 100}, 1);
    EXPECT_TRUE(beside.inkedNear(25, 20));
    EXPECT_TRUE(under.inkedNear(50, 45));
    EXPECT_FALSE(beside.inkedNear(50, 45));
    // Both have the leader down the left side.
    EXPECT_TRUE(beside.inkedNear(10, 80));
    EXPECT_TRUE(under.inkedNear(10, 80));
}

TEST(SpacingSketch, CombinedLeaderConnectsEachParagraph) {
    // Beside, in a box of 150 x 100 the second paragraph's row is at y 57; only
    // the combined leader's sketch runs a connecting line to it (x 10 to 35).
    Canvas single(150, 100), combined(150, 100);
    paintSpacingSketch(single.dc, RECT{0, 0, 150, 100}, 0);
    paintSpacingSketch(combined.dc, RECT{0, 0, 150, 100}, 0, true);
    EXPECT_FALSE(single.inkedNear(25, 57));
    EXPECT_TRUE(combined.inkedNear(25, 57));
    EXPECT_TRUE(combined.inkedNear(25, 20));
    // Under the text both sketches are the same.
    Canvas singleUnder(150, 100), combinedUnder(150, 100);
    paintSpacingSketch(singleUnder.dc, RECT{0, 0, 150, 100}, 1);
    paintSpacingSketch(combinedUnder.dc, RECT{0, 0, 150, 100}, 1, true);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ(singleUnder.inked(x, y), combinedUnder.inked(x, y)) << x << "," << y;
}

} // namespace
