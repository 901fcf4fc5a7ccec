// zovov_icon <folder>: draws the module's icon 137 (the big and small icon
// of its dialogs) into <folder>/icon/137.png, 32 x 32 on a transparent
// ground, which vxrc compiles into Zovov.vxr: a bubble on a leader with its
// arrowhead, and a row of text beside it.

#include "common/program_usage.h"
#include "platform/gdi/gdi.h"

#include <cstdio>
#include <filesystem>
#include <vector>

using namespace plat;

int main(int argc, char** argv) {
    if (vxprogram::refuseArguments(argc, argv, "zovov_icon", "usage: zovov_icon <folder>\n", 1))
        return 2;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "icon";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    constexpr COLORREF ink = RGB(20, 30, 60), bubble = RGB(255, 240, 150), text = RGB(0, 0, 160);
    CBitmap bitmap;
    bitmap.CreateTransparent(32, 32);
    CDC dc;
    dc.Attach(bitmap);
    dc.SelectObject(CPen(PS_SOLID, 2, ink));
    dc.MoveTo(17, 13);
    dc.LineTo(5, 27);
    dc.SelectObject(CPen(PS_SOLID, 1, ink));
    dc.SelectObject(CBrush(ink));
    const std::vector<POINT> arrow = {{2, 31}, {4, 23}, {9, 28}};
    dc.Polygon(arrow);
    dc.SelectObject(CBrush(bubble));
    dc.SelectObject(CPen(PS_SOLID, 2, ink));
    dc.Ellipse(12, 1, 31, 20);
    dc.SelectObject(CPen(PS_SOLID, 3, text));
    dc.MoveTo(17, 10);
    dc.LineTo(26, 10);
    const auto file = folder / "137.png";
    if (!bitmap.SavePng(file)) {
        std::fprintf(stderr, "zovov_icon: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
