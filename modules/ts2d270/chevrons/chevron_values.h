#pragma once
// The values of the chevron dialog and the rules that keep them consistent:
// the number of positions (positions on the band's edges that are not drawn
// included), the spacing, the offsets at both edges and the band's length,
// in drawing units, in count mode or spacing mode (one offset given, the
// other computed). Plain arithmetic: the dialog reads its controls into a
// ChevronValues, applies a rule and shows the values the rule names.

namespace ts2d270 {

struct ChevronValues {
    int countMode = 0; // 0 count mode, 1 spacing mode
    int endGiven = 0;  // spacing mode: 0 the start offset is given, 1 the end offset
    double count = 0;
    double spacing = 0;
    double startOffset = 0;
    double endOffset = 0;
    double bandLength = 0;
    int repeat = 0;
    int onEdges = 0; // chevrons may lie on the band's edges
};

// The values a rule changed, for the dialog to show.
enum ChevronShown : int {
    shownCount = 1,
    shownSpacing = 2,
    shownStart = 4,
    shownEnd = 8,
    shownBand = 16,
};

// The count as the dialog shows it: the positions on edges that are skipped
// (an offset of exactly 0 while chevrons may not lie on the edges) left out.
double ChevronShownCount(const ChevronValues& v);
// The count read from the dialog made internal: one more for every such edge.
double ChevronInternalCount(double shown, const ChevronValues& v);

// After every change: the spacing (count mode) or the count and the computed
// offset (spacing mode) follow the band, so that at least two chevrons remain.
int ChevronRecalc(ChevronValues& v);
// At the start: the band's length taken over, a spacing longer than the band
// and offsets that leave no room cut back.
int ChevronFitToLength(ChevronValues& v, double bandLength);
// An offset that leaves less than 0.01 of the band is reset to 0 (when the
// field is left); true when it was.
bool ChevronCheckStartOffset(ChevronValues& v);
bool ChevronCheckEndOffset(ChevronValues& v);
// Switching to count mode: offsets that together exceed the band become 0.
int ChevronEnterCountMode(ChevronValues& v);

} // namespace ts2d270
