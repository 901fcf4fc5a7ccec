// The chevron dialog's rules as tables: what Recalc, FitToLength and the
// offset checks make of the values, and which of them the dialog shows.

#include "modules/ts2d270/chevrons/chevron_values.h"

#include <gtest/gtest.h>

namespace ts2d270 {
namespace {

ChevronValues values(int countMode, int endGiven, double shownCount, double spacing, double start, double end,
                     double band, int onEdges) {
    ChevronValues v;
    v.countMode = countMode, v.endGiven = endGiven, v.spacing = spacing;
    v.startOffset = start, v.endOffset = end, v.bandLength = band, v.onEdges = onEdges;
    v.count = ChevronInternalCount(shownCount, v);
    return v;
}

struct Expect {
    double count, shownCount, spacing, start, end;
    int shown;
};

void expectValues(const ChevronValues& v, int shown, const Expect& e) {
    EXPECT_NEAR(v.count, e.count, 1e-12);
    EXPECT_NEAR(ChevronShownCount(v), e.shownCount, 1e-12);
    EXPECT_NEAR(v.spacing, e.spacing, 1e-12);
    EXPECT_NEAR(v.startOffset, e.start, 1e-12);
    EXPECT_NEAR(v.endOffset, e.end, 1e-12);
    EXPECT_EQ(shown, e.shown);
}

TEST(ChevronValues, Recalc) {
    struct Case {
        const char* name;
        ChevronValues in;
        Expect out;
    };
    const Case cases[] = {
        // Count mode: the two skipped edge positions count, the spacing follows.
        {"count 3 shown, edges skipped", values(0, 0, 3, 1, 0, 0, 10, 0), {5, 3, 2.5, 0, 0, shownSpacing}},
        {"count 3, chevrons on the edges", values(0, 0, 3, 1, 0, 0, 10, 1), {3, 3, 5, 0, 0, shownSpacing}},
        {"count 3 with offsets", values(0, 0, 3, 1, 1, 3, 10, 0), {3, 3, 3, 1, 3, shownSpacing}},
        // No room for a spacing of 0.01: the count follows the old spacing, at least two drawn.
        {"count on a tiny band",
         values(0, 0, 20, 1, 0, 0, 0.05, 0),
         {4, 2, 0.05 / 3, 0, 0, shownSpacing | shownCount}},
        // Spacing mode: the count follows, the other offset is computed.
        {"spacing, start given", values(1, 0, 2, 3, 1, 5, 10, 0), {4, 3, 3, 1, 0, shownEnd | shownCount}},
        {"spacing, end given",
         values(1, 1, 2, 3, 5, 2, 10, 0),
         {8.0 / 3 + 1, 8.0 / 3 + 1, 3, 2, 2, shownStart | shownCount}},
        {"spacing longer than the rest",
         values(1, 0, 2, 20, 0, 0, 10, 1),
         {2, 2, 10, 0, 0, shownSpacing | shownEnd | shownCount}},
        // Both edges skipped and one spacing fills the band: two more positions.
        {"spacing fills the band",
         values(1, 0, 2, 10, 0, 0, 10, 0),
         {4, 2, 10.0 / 3, 0, 0, shownSpacing | shownEnd | shownCount}},
        // A given offset that leaves no room starts at the edge again (no endless count).
        {"given offset as long as the band",
         values(1, 0, 2, 3, 10, 0, 10, 1),
         {10.0 / 3 + 1, 10.0 / 3 + 1, 3, 0, 1, shownStart | shownEnd | shownCount}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChevronValues v = c.in;
        const int shown = ChevronRecalc(v);
        expectValues(v, shown, c.out);
    }
}

TEST(ChevronValues, FitToLength) {
    struct Case {
        const char* name;
        ChevronValues in;
        double band;
        Expect out;
    };
    const Case cases[] = {
        {"spacing 20 on a band of 10",
         values(0, 0, 3, 20, 0, 0, 0, 1),
         10,
         {3, 3, 10, 0, 0, shownBand | shownSpacing}},
        {"count mode, offsets leave no room",
         values(0, 0, 3, 1, 6, 4, 0, 1),
         10,
         {3, 3, 1, 0, 0, shownBand | shownStart | shownEnd}},
        {"count mode, offsets fit", values(0, 0, 3, 1, 6, 3, 0, 1), 10, {3, 3, 1, 6, 3, shownBand}},
        {"spacing mode, start given too far",
         values(1, 0, 3, 2, 9.95, 0, 0, 1),
         10,
         {3, 3, 2, 0, 6, shownBand | shownStart | shownEnd}},
        {"spacing mode, end given",
         values(1, 1, 3, 2, 0, 1, 0, 1),
         10,
         {3, 3, 2, 5, 1, shownBand | shownStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChevronValues v = c.in;
        const int shown = ChevronFitToLength(v, c.band);
        EXPECT_EQ(v.bandLength, c.band);
        expectValues(v, shown, c.out);
    }
}

TEST(ChevronValues, OffsetsThatLeaveNoRoomAreReset) {
    // Count mode: the other offset counts; spacing mode: only the band.
    ChevronValues v = values(0, 0, 3, 1, 9.995, 0, 10, 1);
    EXPECT_TRUE(ChevronCheckStartOffset(v));
    EXPECT_EQ(v.startOffset, 0);
    v = values(0, 0, 3, 1, 5, 4.995, 10, 1);
    EXPECT_TRUE(ChevronCheckEndOffset(v));
    EXPECT_EQ(v.endOffset, 0);
    v = values(1, 0, 3, 1, 5, 4.995, 10, 1);
    EXPECT_FALSE(ChevronCheckEndOffset(v));
    EXPECT_EQ(v.endOffset, 4.995);
    v = values(0, 0, 3, 1, 9.98, 0, 10, 1);
    EXPECT_FALSE(ChevronCheckStartOffset(v));
    // Into count mode: offsets longer than the band together become 0.
    v = values(1, 0, 3, 1, 6, 5, 10, 1);
    EXPECT_EQ(ChevronEnterCountMode(v), shownStart | shownEnd);
    EXPECT_EQ(v.countMode, 0);
    EXPECT_EQ(v.startOffset + v.endOffset, 0);
    v = values(1, 0, 3, 1, 6, 4, 10, 1);
    EXPECT_EQ(ChevronEnterCountMode(v), 0);
    EXPECT_EQ(v.startOffset, 6);
}

} // namespace
} // namespace ts2d270
