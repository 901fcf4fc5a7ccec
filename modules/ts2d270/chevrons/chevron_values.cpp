/*
 * Adjusts a ChevronValues in place so that count, spacing and offsets fit the band, and tells the
 * caller through bit masks which fields to show again. The count held here includes edge positions
 * that are not drawn, so a typed number passes through ChevronInternalCount first and goes back
 * out through ChevronShownCount. The formulas rely on this: count minus one is the number of
 * spacings between the two offsets.
 */
#include "modules/ts2d270/chevrons/chevron_values.h"

#include <cmath>

namespace ts2d270 {

namespace {

// A position on an edge that is not drawn: its offset exactly 0, edges not allowed.
int skippedAtStart(const ChevronValues& v) {
    return v.startOffset == 0 && !v.onEdges ? 1 : 0;
}
int skippedAtEnd(const ChevronValues& v) {
    return v.endOffset == 0 && !v.onEdges ? 1 : 0;
}

// Keeps at least two drawn positions: the count grows and the spacing follows.
int keepTwoDrawn(ChevronValues& v) {
    // Band 10, both offsets 0, edges not allowed, count 2: nothing would be drawn, so the count
    // becomes 4 and the spacing 10/3. The caller adds shownCount itself.
    const double drawn = v.count - skippedAtStart(v) - skippedAtEnd(v);
    if (drawn >= 2)
        return 0;
    v.count += 2 - drawn;
    v.spacing = (v.bandLength - v.startOffset - v.endOffset) / (v.count - 1);
    return shownSpacing;
}

} // namespace

double ChevronShownCount(const ChevronValues& v) {
    return v.count - skippedAtStart(v) - skippedAtEnd(v);
}

double ChevronInternalCount(double shown, const ChevronValues& v) {
    return shown + skippedAtStart(v) + skippedAtEnd(v);
}

int ChevronRecalc(ChevronValues& v) {
    int shown = 0;
    if (v.countMode == 1) {
        // A reference, so the reset below reaches the field itself.
        double& givenOffset = v.endGiven == 1 ? v.endOffset : v.startOffset;
        // A given offset that leaves no room for one spacing would give no
        // spacing at all (and an endless count): it starts at the edge again.
        if (v.bandLength - givenOffset < 0.01) {
            givenOffset = 0;
            shown |= v.endGiven == 1 ? shownEnd : shownStart;
        }
        const double given = givenOffset;
        const double rest = v.bandLength - given;
        if (rest < v.spacing) {
            v.spacing = rest;
            shown |= shownSpacing;
        }
        // The count keeps its fraction, only whole positions use up length: with rest 8 and
        // spacing 3 it is 3.67, three positions span 6, and 2 is left as the computed offset. That
        // offset must be stored before keepTwoDrawn, which reads both.
        v.count = rest / v.spacing + 1;
        const double computed = rest - (std::floor(v.count) - 1) * v.spacing;
        if (v.endGiven == 1)
            v.startOffset = computed, shown |= shownStart;
        else
            v.endOffset = computed, shown |= shownEnd;
        return shown | keepTwoDrawn(v) | shownCount;
    }
    const double room = v.bandLength - v.startOffset - v.endOffset;
    const double s = room / (v.count - 1);
    if (s >= 0.01) {
        v.spacing = s;
        return shownSpacing;
    }
    v.count = room / v.spacing + 1;
    return keepTwoDrawn(v) | shownCount;
}

int ChevronFitToLength(ChevronValues& v, double bandLength) {
    v.bandLength = bandLength;
    int shown = shownBand;
    if (v.bandLength < v.spacing) {
        v.spacing = v.bandLength;
        shown |= shownSpacing;
    }
    const double room = v.bandLength - 0.1;
    if (v.countMode == 1) {
        double& given = v.endGiven == 1 ? v.endOffset : v.startOffset;
        double& computed = v.endGiven == 1 ? v.startOffset : v.endOffset;
        if (room < given) {
            given = 0;
            shown |= v.endGiven == 1 ? shownEnd : shownStart;
        }
        // The count stays as it is here; band 10, given 1, count 3 and spacing 2 leave 9 - 4 = 5.
        computed = (v.bandLength - given) - (std::floor(v.count) - 1) * v.spacing;
        return shown | (v.endGiven == 1 ? shownStart : shownEnd);
    }
    if (room < v.startOffset + v.endOffset) {
        v.startOffset = v.endOffset = 0;
        shown |= shownStart | shownEnd;
    }
    return shown;
}

bool ChevronCheckStartOffset(ChevronValues& v) {
    // In spacing mode the other offset is computed from this one, so it takes no room away here.
    if (v.bandLength - (v.countMode == 1 ? 0 : v.endOffset) - 0.01 < v.startOffset) {
        v.startOffset = 0;
        return true;
    }
    return false;
}

bool ChevronCheckEndOffset(ChevronValues& v) {
    if (v.bandLength - (v.countMode == 1 ? 0 : v.startOffset) - 0.01 < v.endOffset) {
        v.endOffset = 0;
        return true;
    }
    return false;
}

int ChevronEnterCountMode(ChevronValues& v) {
    v.countMode = 0;
    // Offsets that fill the band exactly, such as 6 and 4 on 10, are kept.
    if (v.startOffset + v.endOffset > v.bandLength) {
        v.startOffset = v.endOffset = 0;
        return shownStart | shownEnd;
    }
    return 0;
}

} // namespace ts2d270
