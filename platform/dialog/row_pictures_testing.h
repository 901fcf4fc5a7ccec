#pragma once
// What the tests of scrolled lists read from their pictures.

#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace plat::rowpictures {

// The bar's arrow buttons are as high as the bar is wide.
inline constexpr int bar = 17;

// Row k's text; their widths differ from one row to the next, so a picture tells which row shows where.
inline std::string itemText(int k) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", k);
    return std::string("Položka ") + number +
           (k % 4 ? " " + std::string(static_cast<size_t>(k % 4), 'W') : "");
}

// The thumb of a vertical bar at column x of a picture, between the arrow buttons from y0 to y1: the
// face-coloured run of the track, inside the thumb's raised frame (a pixel above, two below).
inline std::pair<int, int> thumbRun(const CBitmap& picture, int x, int y0, int y1) {
    int top = -1, bottom = -1;
    for (int y = y0 + bar; y < y1 - bar; ++y)
        if (picture.GetPixel(x, y) == GetSysColor(COLOR_BTNFACE)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return {top, bottom};
}

// The right end of the dark pixels of a band of a picture (-1: none).
inline int inkRight(const CBitmap& picture, int x0, int x1, int y0, int y1) {
    int right = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            COLORREF c = picture.GetPixel(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128)
                right = std::max(right, x);
        }
    return right;
}

} // namespace plat::rowpictures
