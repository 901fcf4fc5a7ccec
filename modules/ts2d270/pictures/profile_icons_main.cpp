// profile_icons <folder>: draws the icons of the steel-profile browser into
// <folder>/icon/<id>.png (32 x 32 on a transparent ground; image lists scale them to the size they
// hold), which vxrc compiles into Ts2D270.vxr: the shapes of the profile
// families, the folder of families and sub-groups, a side view, and the tool
// bar's buttons (preview, details, large icons, table, and the others of
// the resource module's 155 to 174), and the description dialogs' icon 74.

#include "common/program_usage.h"
#include "platform/gdi/gdi.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

using namespace plat;

namespace {

constexpr int size = 32;
constexpr COLORREF steel = RGB(40, 70, 140), outline = RGB(20, 30, 60), folder = RGB(230, 190, 60),
                   folderEdge = RGB(150, 110, 20), grey = RGB(110, 110, 110), white = RGB(255, 255, 255);

struct Icon {
    CBitmap bitmap;
    CDC dc;
    Icon() {
        bitmap.CreateTransparent(size, size);
        dc.Attach(bitmap);
    }
    void fill(std::vector<POINT> points, COLORREF c, COLORREF edge = outline) {
        dc.SelectObject(CPen(PS_SOLID, 1, edge));
        dc.SelectObject(CBrush(c));
        dc.Polygon(points);
    }
    // A disc, or with `hollow` a ring 5 pixels wide (the inside stays clear).
    void ring(int l, int t, int r, int b, COLORREF c, bool hollow) {
        if (hollow) {
            dc.SelectObject(CPen(PS_SOLID, 5, c));
            dc.SelectStockObject(NULL_BRUSH);
            dc.Ellipse(l + 2, t + 2, r - 2, b - 2);
            return;
        }
        dc.SelectObject(CPen(PS_SOLID, 1, outline));
        dc.SelectObject(CBrush(c));
        dc.Ellipse(l, t, r, b);
    }
    void line(int x1, int y1, int x2, int y2, COLORREF c, int width = 1) {
        dc.SelectObject(CPen(PS_SOLID, width, c));
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    }
    void box(int l, int t, int r, int b, COLORREF c, COLORREF edge = outline) {
        dc.SelectObject(CPen(PS_SOLID, 1, edge));
        dc.SelectObject(CBrush(c));
        dc.Rectangle(l, t, r, b);
    }
};

// The closed folder (161) and the open one (162).
void drawFolder(Icon& i, bool open) {
    i.fill({{3, 8}, {12, 8}, {15, 11}, {28, 11}, {28, 26}, {3, 26}}, folder, folderEdge);
    if (open)
        i.fill({{3, 26}, {8, 15}, {31, 15}, {26, 26}}, RGB(245, 215, 110), folderEdge);
}

} // namespace

int main(int argc, char** argv) {
    if (vxprogram::refuseArguments(argc, argv, "profile_icons", "usage: profile_icons <folder>\n", 1))
        return 2;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "icon";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct Drawing {
        int id;
        std::function<void(Icon&)> draw;
    };
    const Drawing drawings[] = {
        {161, [](Icon& i) { drawFolder(i, false); }},
        {162, [](Icon& i) { drawFolder(i, true); }},
        // I: flanges and web.
        {160,
         [](Icon& i) {
             i.fill({{5, 3},
                     {27, 3},
                     {27, 8},
                     {18, 8},
                     {18, 24},
                     {27, 24},
                     {27, 29},
                     {5, 29},
                     {5, 24},
                     {14, 24},
                     {14, 8},
                     {5, 8}},
                    steel);
         }},
        // U: a channel open to the right.
        {168,
         [](Icon& i) {
             i.fill({{7, 3}, {25, 3}, {25, 8}, {12, 8}, {12, 24}, {25, 24}, {25, 29}, {7, 29}}, steel);
         }},
        // W: an angle.
        {169,
         [](Icon& i) {
             i.fill({{6, 3}, {11, 3}, {11, 24}, {27, 24}, {27, 29}, {6, 29}}, steel);
         }},
        // T: flange on top.
        {170,
         [](Icon& i) {
             i.fill({{4, 4}, {28, 4}, {28, 9}, {18, 9}, {18, 29}, {14, 29}, {14, 9}, {4, 9}}, steel);
         }},
        // O: a pipe.
        {171, [](Icon& i) { i.ring(3, 3, 29, 29, steel, true); }},
        // Q: a square bar.
        {174, [](Icon& i) { i.box(6, 6, 26, 26, steel); }},
        // H: a hollow section.
        {172,
         [](Icon& i) {
             i.fill(
                 {{3, 7}, {29, 7}, {29, 25}, {3, 25}, {3, 12}, {8, 12}, {8, 20}, {24, 20}, {24, 12}, {3, 12}},
                 steel);
         }},
        // D: a round bar.
        {173, [](Icon& i) { i.ring(5, 5, 27, 27, steel, false); }},
        // A side view: the long edges, hidden lines and the axis.
        {167,
         [](Icon& i) {
             i.box(2, 9, 30, 23, RGB(220, 228, 240), steel);
             i.line(2, 16, 30, 16, RGB(200, 0, 0));
             i.line(2, 12, 30, 12, grey);
             i.line(2, 20, 30, 20, grey);
         }},
        // Tool bar: the preview (a frame around a section), the details (lines of text), large icons, the
        // table.
        {166,
         [](Icon& i) {
             i.box(2, 2, 30, 30, white, grey);
             i.fill({{9, 7},
                     {23, 7},
                     {23, 10},
                     {17, 10},
                     {17, 22},
                     {23, 22},
                     {23, 25},
                     {9, 25},
                     {9, 22},
                     {15, 22},
                     {15, 10},
                     {9, 10}},
                    steel);
         }},
        {164,
         [](Icon& i) {
             i.box(3, 3, 29, 29, white, grey);
             for (int y = 9; y <= 23; y += 7)
                 i.line(7, y, 25, y, outline, 2);
         }},
        {157,
         [](Icon& i) {
             for (int x : {3, 18})
                 for (int y : {3, 18})
                     i.box(x, y, x + 11, y + 11, steel);
         }},
        {155,
         [](Icon& i) {
             i.box(2, 4, 30, 28, white, grey);
             i.box(2, 4, 30, 10, RGB(200, 200, 200), grey);
             for (int y : {16, 22})
                 i.line(2, y, 30, y, grey);
             for (int x : {11, 20})
                 i.line(x, 4, x, 28, grey);
         }},
        // The tool bar's other buttons: small icons, a list, the history, an insertion point on a
        // section and the insertion options.
        {156,
         [](Icon& i) {
             for (int x : {3, 13, 23})
                 for (int y : {4, 14, 24})
                     i.box(x, y, x + 6, y + 6, steel);
         }},
        {158,
         [](Icon& i) {
             for (int y : {5, 14, 23}) {
                 i.box(3, y, 9, y + 6, steel);
                 i.line(12, y + 3, 29, y + 3, outline, 2);
             }
         }},
        {159,
         [](Icon& i) {
             i.ring(3, 3, 29, 29, white, false);
             i.line(16, 16, 16, 7, outline, 2);
             i.line(16, 16, 23, 16, outline, 2);
         }},
        {163,
         [](Icon& i) {
             i.fill({{8, 4},
                     {24, 4},
                     {24, 8},
                     {18, 8},
                     {18, 24},
                     {24, 24},
                     {24, 28},
                     {8, 28},
                     {8, 24},
                     {14, 24},
                     {14, 8},
                     {8, 8}},
                    steel);
             i.line(16, 1, 16, 31, RGB(200, 0, 0));
             i.line(1, 16, 31, 16, RGB(200, 0, 0));
         }},
        {165,
         [](Icon& i) {
             i.box(3, 3, 29, 29, white, grey);
             for (int y : {9, 16, 23})
                 i.box(7, y - 2, 11, y + 2, y == 16 ? RGB(200, 0, 0) : white, outline);
             for (int y : {9, 16, 23})
                 i.line(14, y, 25, y, outline, 2);
         }},
        // The multi-row description's dialogs: rows of text on a reference line with a leader and its arrow.
        {74,
         [](Icon& i) {
             i.box(9, 1, 32, 25, white, outline);
             for (int y : {6, 12, 18})
                 i.line(13, y, 28, y, RGB(0, 0, 200), 3);
             i.line(11, 21, 31, 21, outline, 2);
             i.line(12, 21, 4, 29, outline, 2);
             i.fill({{2, 31}, {3, 25}, {8, 30}}, outline);
         }},
    };
    bool ok = true;
    for (const Drawing& d : drawings) {
        Icon icon;
        d.draw(icon);
        const auto file = folder / (std::to_string(d.id) + ".png");
        if (!icon.bitmap.SavePng(file)) {
            std::fprintf(stderr, "profile_icons: cannot write %s\n", file.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
