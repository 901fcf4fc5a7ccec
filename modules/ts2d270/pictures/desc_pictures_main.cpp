// desc_pictures <folder>: draws the pictures of the description dialogs into
// <folder>/bitmap/<id>.png, which vxrc compiles into Ts2D270.vxr beside the
// written resources. The description types are drawn as the CAD shows them
// (light lines and texts on black), the alignment, justification and marker
// pictures on the button face, dark.

#include "common/program_usage.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "platform/gdi/gdi.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace plat;
using namespace ts2d270;

namespace {

constexpr COLORREF white = RGB(255, 255, 255), yellow = RGB(255, 255, 0), green = RGB(0, 255, 0),
                   cyan = RGB(0, 255, 255), red = RGB(255, 0, 0), black = RGB(0, 0, 0);

// Design units: every type picture is laid out in a box of 180 x 96 and
// scaled to the size asked for, centred.
struct Canvas {
    CBitmap bitmap;
    CDC dc;
    double scale = 1, dx = 0, dy = 0;

    Canvas(int width, int height, COLORREF background, double designW, double designH) {
        bitmap.CreateBitmap(width, height, background);
        dc.Attach(bitmap);
        scale = std::min(width / designW, height / designH);
        dx = (width - designW * scale) / 2;
        dy = (height - designH * scale) / 2;
        dc.SetBkMode(TRANSPARENT);
    }
    int x(double v) const { return static_cast<int>(std::lround(dx + v * scale)); }
    int y(double v) const { return static_cast<int>(std::lround(dy + v * scale)); }
    void pen(COLORREF c) { dc.SelectObject(CPen(PS_SOLID, 1, c)); }
    void line(double x1, double y1, double x2, double y2, COLORREF c) {
        pen(c);
        dc.MoveTo(x(x1), y(y1));
        dc.LineTo(x(x2), y(y2));
    }
    void circle(double cx, double cy, double r, COLORREF c, bool filled = false) {
        pen(c);
        if (filled)
            dc.SelectObject(CBrush(c));
        else
            dc.SelectStockObject(NULL_BRUSH);
        dc.Ellipse(x(cx - r), y(cy - r), x(cx + r) + 1, y(cy + r) + 1);
    }
    void box(double l, double t, double r, double b, COLORREF c) {
        pen(c);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(x(l), y(t), x(r) + 1, y(b) + 1);
    }
    // A text with its left end (or centre) on the baseline point.
    void text(double px, double baseline, const std::string& s, COLORREF c, double em, bool centred = false) {
        LOGFONT lf;
        lf.lfHeight = -std::max(6, static_cast<int>(std::lround(em * scale)));
        lf.lfFaceName = "DejaVu Sans";
        CFont font;
        font.CreateFontIndirect(lf);
        dc.SelectObject(font);
        dc.SetTextColor(c);
        dc.SetTextAlign((centred ? TA_CENTER : TA_LEFT) | TA_BASELINE);
        dc.TextOut(x(px), y(baseline), s);
    }
    // The dot at the far end of a reference line.
    void dot(double px, double py, COLORREF c) { circle(px, py, 2.5, c, true); }
};

// One description type, as the CAD would show it.
void drawType(Canvas& k, int type) {
    switch (type) {
    case 0: // free multi-row text
        k.text(33, 30, "Víceřádkový", white, 13);
        k.text(33, 52, "popis textu", white, 13);
        k.text(33, 74, "ve výkresu", white, 13);
        k.line(24, 30, 30, 30, red);
        k.line(27, 27, 27, 33, red);
        break;
    case 1: // rows on a text line with a reference line
        k.dot(22, 82, green);
        k.line(22, 82, 62, 42, green);
        k.line(62, 42, 168, 42, yellow);
        k.text(68, 37, "Potrubí DN 50", white, 12);
        k.text(68, 58, "ocel", white, 12);
        break;
    case 2: // a column of rows, each marked row with its reference line
        for (int i = 0; i < 3; ++i) {
            double row = 28 + i * 24;
            k.text(86, row, i == 1 ? "PVC 110" : i == 0 ? "DN 50" : "DN 80", white, 12);
            k.line(78, row - 4, 84, row - 4, white);
            k.line(78, row - 4, 30 - i * 6, 30 + i * 22, green);
            k.dot(30 - i * 6, 30 + i * 22, green);
        }
        break;
    case 3: // a bubble with its attachment line and reference line
        k.circle(122, 44, 22, cyan);
        k.text(122, 51, "1", white, 20, true);
        k.line(100, 44, 70, 44, yellow);
        k.line(70, 44, 26, 84, green);
        k.dot(26, 84, green);
        break;
    case 4: // numbered bubbles
        for (int i = 0; i < 3; ++i) {
            double cx = 36 + i * 54;
            k.circle(cx, 48, 21, cyan);
            k.line(cx - 21, 48, cx + 21, 48, cyan);
            k.text(cx, 43, std::to_string(i + 1), white, 15, true);
            k.text(cx, 64, std::string(1, static_cast<char>('A' + i)), white, 13, true);
        }
        break;
    case 5: // a bubble on a line, with leaders to the line's ends
        k.line(12, 76, 68, 55, green);
        k.line(112, 38, 168, 17, green);
        k.line(10, 71, 14, 81, white);
        k.line(166, 12, 170, 22, white);
        k.circle(90, 47, 22, cyan);
        k.text(90, 54, "A", white, 18, true);
        break;
    case 6: // a box with its attachment line and reference line
        k.box(98, 28, 168, 58, cyan);
        k.text(133, 48, "S 01", white, 13, true);
        k.line(98, 43, 72, 43, yellow);
        k.line(72, 43, 24, 84, green);
        k.dot(24, 84, green);
        break;
    case 7: // boxes
        for (int i = 0; i < 3; ++i) {
            double l = 12 + i * 56;
            k.box(l, 32, l + 46, 62, cyan);
            k.text(l + 23, 52, "M" + std::to_string(i + 1), white, 13, true);
        }
        break;
    case 8: // rows along a line
        k.line(10, 62, 170, 62, green);
        k.line(10, 56, 10, 68, green);
        k.line(170, 56, 170, 68, green);
        k.text(90, 55, "Kanalizace DN 150", white, 12, true);
        k.text(90, 80, "spád 2 %", white, 11, true);
        break;
    default:
        break;
    }
}

// Where a justification name puts the insertion point on a text or box (left, top, right, bottom, baseline).
void anchorOf(const std::string& name, double l, double t, double r, double b, double base, double& ax,
              double& ay) {
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    if (name == "Fit" || name == "Left") {
        ax = l, ay = base;
    } else if (name == "Center") {
        ax = cx, ay = base;
    } else if (name == "Right") {
        ax = r, ay = base;
    } else if (name == "Middle" || name == "CENTER") {
        ax = cx, ay = cy;
    } else {
        ay = name[0] == 'T' ? t : name[0] == 'M' ? cy : base;
        ax = name[1] == 'L' ? l : name[1] == 'C' ? cx : r;
    }
}

void mark(Canvas& k, double ax, double ay) {
    k.dc.FillSolidRect(RECT{k.x(ax) - 2, k.y(ay) - 2, k.x(ax) + 3, k.y(ay) + 3}, red);
}

// A text "Abc" with the insertion point of an alignment name.
void drawAlign(Canvas& k, const std::string& name) {
    k.text(14, 12, "Abc", black, 11);
    double ax = 0, ay = 0;
    anchorOf(name, 14, 3, 36, 15, 12, ax, ay);
    mark(k, ax, ay);
    if (name == "Fit")
        mark(k, 36, 12);
}

// A box with the point of a justification name.
void drawJustify(Canvas& k, const std::string& name) {
    k.box(14, 3, 40, 13, black);
    double ax = 0, ay = 0;
    anchorOf(name, 14, 3, 40, 13, 13, ax, ay);
    mark(k, ax, ay);
}

// A reference line ending in a marker of the kind MARK_0 (1: none).
void drawMarker(Canvas& k, int kind) {
    k.line(12, 8, 84, 8, black);
    switch (kind) {
    case 2:
        k.line(8, 12, 16, 4, black);
        break;
    case 3: {
        k.pen(black);
        k.dc.SelectObject(CBrush(black));
        POINT p[] = {{k.x(12), k.y(8)}, {k.x(24), k.y(5)}, {k.x(24), k.y(11)}};
        k.dc.Polygon(p);
        break;
    }
    case 4:
        k.line(12, 8, 24, 4, black);
        k.line(12, 8, 24, 12, black);
        break;
    case 5:
        k.circle(12, 8, 3, black);
        break;
    case 6:
        k.circle(12, 8, 2.5, black, true);
        break;
    default:
        break;
    }
}

bool save(const Canvas& k, const std::filesystem::path& folder, int id) {
    auto file = folder / (std::to_string(id) + ".png");
    if (k.bitmap.SavePng(file))
        return true;
    std::fprintf(stderr, "desc_pictures: cannot write %s\n", file.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (vxprogram::refuseArguments(argc, argv, "desc_pictures", "usage: desc_pictures <folder>\n", 1))
        return 2;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "bitmap";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = true;
    // The type pictures of the main dialog and the buttons of the type choice, by type.
    for (int type = 0; type < 9; ++type) {
        Canvas picture(180, 96, black, 180, 96);
        drawType(picture, type);
        ok &= save(picture, folder, typePictures[type]);
        Canvas button(120, 56, black, 180, 96);
        drawType(button, type);
        ok &= save(button, folder, typeChoiceBitmaps[type]);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const AlignName& a : alignNames) {
        Canvas k(56, 16, face, 50, 18);
        drawAlign(k, a.name);
        ok &= save(k, folder, a.bitmap);
    }
    for (int code = 0; code < 9; ++code) {
        Canvas k(56, 16, face, 54, 16);
        drawJustify(k, justifyNames[code]);
        ok &= save(k, folder, justifyBitmaps[code]);
    }
    // The marker pictures by MARK_0 = 1..6.
    for (int kind = 1; kind <= 6; ++kind) {
        Canvas k(90, 16, face, 96, 16);
        drawMarker(k, kind);
        ok &= save(k, folder, markerBitmaps[kind - 1]);
    }
    return ok ? 0 : 1;
}
