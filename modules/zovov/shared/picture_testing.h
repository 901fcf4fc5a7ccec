#pragma once
// For the tests of the module's pictures and preview buttons: a bitmap to
// paint on and look at pixel by pixel, and a modal dialog template built in
// code.

#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <cstdint>

namespace zovov::picture_test {

// The pictures' ink (almost black) and the selected frame's red.
inline constexpr plat::COLORREF ink = plat::RGB(1, 1, 1), red = plat::RGB(255, 0, 0);

struct Canvas {
    plat::CBitmap bitmap;
    plat::CDC dc;
    // A button face, unless another background is asked for.
    Canvas(int w, int h, plat::COLORREF background = plat::GetSysColor(plat::COLOR_BTNFACE)) {
        bitmap.CreateBitmap(w, h, background);
        dc.Attach(bitmap);
    }
    bool inked(int x, int y) const { return bitmap.GetPixel(x, y) == ink; }
    bool inkedNear(int x, int y) const {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (inked(x + dx, y + dy))
                    return true;
        return false;
    }
    // The box of every ink pixel strictly inside the frame.
    plat::RECT inkBox() const {
        plat::SIZE s = bitmap.GetSize();
        plat::RECT box{s.cx, s.cy, -1, -1};
        for (int y = 1; y < s.cy - 1; ++y)
            for (int x = 1; x < s.cx - 1; ++x)
                if (inked(x, y))
                    box = plat::RECT{std::min<int>(box.left, x), std::min<int>(box.top, y),
                                     std::max<int>(box.right, x), std::max<int>(box.bottom, y)};
        return box;
    }
};

// A modal frame of `cx` x `cy` dialog units titled `caption`; add its controls.
struct TemplateBuilder {
    plat::DialogTemplate t;
    TemplateBuilder(int cx, int cy, const char* caption) {
        t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::DS_MODALFRAME;
        t.cx = cx, t.cy = cy;
        t.caption = caption;
    }
    // A visible child control with the extra `style`.
    void add(const char* cls, int id, const char* text, int x, int y, int cx, int cy, std::uint32_t style) {
        plat::DialogItemTemplate i;
        i.className = cls, i.id = id, i.text = text, i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        i.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        t.items.push_back(i);
    }
};

} // namespace zovov::picture_test
