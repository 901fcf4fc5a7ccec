/*
 * Turns a colour number into a colour in two steps: resolve replaces 0 and 256 once, then palette
 * looks up the result, taking 10 to 249 from wheel. What palette refuses (0, 7, 255, negative
 * numbers and those beyond 255) is settled by aciToRgb or aciSwatchRgb, each with its own rule.
 * colorTable runs aciToRgb over 0 to 256 ahead of time, so loadAci has to be called again when the
 * background changes.
 */
#include "Library16/palette/aci_palette.h"

namespace {

// The channel values of the five brightness levels of the wheel.
constexpr unsigned char levels[5][7] = {
    {0, 64, 128, 159, 191, 223, 255}, {0, 56, 113, 141, 169, 197, 225}, {0, 45, 90, 112, 135, 157, 180},
    {0, 31, 63, 79, 94, 110, 126},    {0, 16, 33, 41, 49, 57, 66},
};

// The wheel of the numbers 10 to 249: 24 hues, five levels, two saturations.
COLORREF wheel(int n) {
    // For 21: s = 1 gives sector k = 0 and step f = 1, and d = 1 is the pale variant of the
    // brightest level. There lo = 128 and rise[1] = 159, so the result is (255, 159, 128).
    const int s = n / 10 - 1, k = s / 4, f = s % 4, d = n % 10;
    const unsigned char* c = levels[d / 2];
    const bool full = d % 2 == 0;
    const unsigned lo = full ? c[0] : c[2], q1 = full ? c[1] : c[3], q2 = full ? c[2] : c[4],
                   q3 = full ? c[4] : c[5], hi = c[6];
    // A rise starts at lo and a fall at hi, so each sector begins where the one before would have
    // ended and no hue comes twice.
    const unsigned rise[4] = {lo, q1, q2, q3}, fall[4] = {hi, q3, q2, q1};
    switch (k) {
    case 0:
        return rgbColour(hi, rise[f], lo);
    case 1:
        return rgbColour(fall[f], hi, lo);
    case 2:
        return rgbColour(lo, hi, rise[f]);
    case 3:
        return rgbColour(lo, fall[f], hi);
    case 4:
        return rgbColour(rise[f], lo, hi);
    default:
        return rgbColour(hi, lo, fall[f]);
    }
}

// The palette of 1 to 6 and 8 to 254 (false for another number).
bool palette(int r, COLORREF& out) {
    // Entry 0 only fills the place, so that the number itself is the index.
    static constexpr COLORREF named[7] = {0,
                                          rgbColour(255, 0, 0),
                                          rgbColour(255, 255, 0),
                                          rgbColour(0, 255, 0),
                                          rgbColour(0, 255, 255),
                                          rgbColour(0, 0, 255),
                                          rgbColour(255, 0, 255)};
    if (r >= 1 && r <= 6)
        return out = named[r], true;
    switch (r) {
    case 8:
    case 251:
        return out = rgbColour(106, 106, 106), true;
    case 9:
    case 253:
        return out = rgbColour(196, 196, 196), true;
    case 250:
        return out = rgbColour(55, 55, 55), true;
    case 252:
        return out = rgbColour(154, 154, 154), true;
    case 254:
        return out = rgbColour(232, 232, 232), true;
    default:
        break;
    }
    if (r >= 10 && r <= 249)
        return out = wheel(r), true;
    // out keeps its former value here, and the callers go on to their own fallback.
    return false;
}

// 0 and 256 stand for the numbers given for them; -1 for those means none (0).
int resolve(int index, int byLayerIndex, int byBlockIndex) {
    // Replaced once only: a byBlockIndex of 256 stays 256 and is not looked up as a layer colour.
    if (index == 0)
        return byBlockIndex == -1 ? 0 : byBlockIndex;
    if (index == 256)
        return byLayerIndex == -1 ? 0 : byLayerIndex;
    return index;
}

} // namespace

COLORREF aciToRgb(int index, int byLayerIndex, int byBlockIndex, COLORREF background) {
    const int r = resolve(index, byLayerIndex, byBlockIndex);
    COLORREF c = 0;
    // White on any background, unlike 7; palette would refuse 255 and leave it to the contrast
    // rule.
    if (r == 255)
        return rgbColour(255, 255, 255);
    if (palette(r, c))
        return c;
    const unsigned sum = (background & 0xFF) + (background >> 8 & 0xFF) + (background >> 16 & 0xFF);
    return sum >= 382 ? rgbColour(0, 0, 0) : rgbColour(255, 255, 255);
}

COLORREF aciSwatchRgb(int index, int byLayerIndex, int byBlockIndex) {
    const int r = resolve(index, byLayerIndex, byBlockIndex);
    COLORREF c = 0;
    if (r == 0)
        return 0;
    if (r == 7 || r == 255)
        return rgbColour(255, 255, 255);
    if (palette(r, c))
        return c;
    // The index as passed, not r: 0x05000000 gives (5, 5, 5), while 300 has a top byte of 0 and
    // gives black.
    const unsigned grey = static_cast<std::uint32_t>(index) >> 24;
    return rgbColour(grey, grey, grey);
}

namespace GDI {

int colorTable::color(int number) const {
    if (mode_ == 0)
        return number;
    if (mode_ != 1 || entries_.empty())
        return 0;
    // Compared without sign: a negative number is beyond every entry.
    const auto n = static_cast<unsigned>(number);
    // With 257 entries, 1000 and -1 both get the last one, that of 256.
    return static_cast<int>(n < entries_.size() ? entries_[n] : entries_.back());
}

bool colorTable::loadAci(int mode, COLORREF background) {
    if (mode == 0) {
        mode_ = 0;
        return true;
    }
    // Refused before anything is cleared, so the table in use stays as it was.
    if (mode != 1)
        return false;
    entries_.clear();
    for (int i = 0; i <= 256; ++i)
        entries_.push_back(aciToRgb(i, -1, -1, background));
    mode_ = 1;
    return true;
}

} // namespace GDI
