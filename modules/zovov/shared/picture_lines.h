#pragma once
// The strokes the module's small pictures (leader shapes, spacing sketches,
// preview buttons) are drawn with.

#include "platform/dialog/afxwin.h"

namespace zovov::picture {

// The pictures' ink: almost black, so that it never matches a black
// background a picture might be composed on.
inline constexpr plat::COLORREF ink = plat::RGB(1, 1, 1);
inline constexpr plat::COLORREF red = plat::RGB(255, 0, 0);

inline void line(plat::CDC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// A rectangle as four lines (no fill).
inline void outline(plat::CDC& dc, int l, int t, int r, int b) {
    line(dc, l, t, r, t);
    line(dc, r, t, r, b);
    line(dc, r, b, l, b);
    line(dc, l, b, l, t);
}

// An oblique dimension tick through (x, y).
inline void tick(plat::CDC& dc, int x, int y) {
    line(dc, x - 3, y + 3, x + 3, y - 3);
}

} // namespace zovov::picture
