#include "platform/gdi/gdi.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace plat;

constexpr COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), red = RGB(255, 0, 0);

// Number of pixels of the box (inclusive-exclusive) that are not white.
int inked(const CBitmap& b, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += b.GetPixel(x, y) != white;
    return n;
}

TEST(Gdi, RectanglesAndLinesLandOnExactPixels) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(40, 30));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    dc.SelectObject(CPen(PS_SOLID, 1, black));
    dc.SelectObject(CBrush(red));
    dc.Rectangle(2, 3, 12, 10);
    // The frame covers left..right-1 and top..bottom-1; the inside is the brush.
    EXPECT_EQ(bmp.GetPixel(2, 3), black);
    EXPECT_EQ(bmp.GetPixel(11, 9), black);
    EXPECT_EQ(bmp.GetPixel(12, 9), white);
    EXPECT_EQ(bmp.GetPixel(11, 10), white);
    EXPECT_EQ(bmp.GetPixel(5, 5), red);

    // LineTo leaves out its end point, in both directions.
    dc.MoveTo(20, 20);
    dc.LineTo(30, 20);
    EXPECT_EQ(bmp.GetPixel(20, 20), black);
    EXPECT_EQ(bmp.GetPixel(29, 20), black);
    EXPECT_EQ(bmp.GetPixel(30, 20), white);
    dc.MoveTo(30, 25);
    dc.LineTo(20, 25);
    EXPECT_EQ(bmp.GetPixel(30, 25), black);
    EXPECT_EQ(bmp.GetPixel(20, 25), white);

    dc.Draw3dRect(RECT{0, 0, 40, 30}, RGB(255, 255, 254), RGB(64, 64, 64));
    EXPECT_EQ(bmp.GetPixel(0, 0), RGB(255, 255, 254));
    EXPECT_EQ(bmp.GetPixel(39, 29), RGB(64, 64, 64));
    EXPECT_EQ(bmp.GetPixel(39, 0), RGB(64, 64, 64));
}

TEST(Gdi, ShapesStayInsideTheirBox) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(60, 60));
    CDC dc;
    dc.Attach(bmp);
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Ellipse(10, 10, 30, 30);
    dc.RoundRect(35, 10, 55, 30, 6, 6);
    dc.Arc(10, 35, 30, 55, 30, 45, 20, 35); // the quarter from the right to the top
    POINT tri[] = {{40, 35}, {55, 55}, {35, 55}};
    dc.Polygon(tri);
    EXPECT_GT(inked(bmp, RECT{10, 10, 30, 30}), 40);
    EXPECT_EQ(inked(bmp, RECT{15, 15, 25, 25}), 0); // null brush: hollow
    EXPECT_GT(inked(bmp, RECT{35, 10, 55, 30}), 50);
    EXPECT_GT(inked(bmp, RECT{20, 35, 30, 45}), 5); // the arc's quarter
    EXPECT_EQ(inked(bmp, RECT{10, 46, 19, 55}), 0); // the opposite quarter stays empty
    EXPECT_EQ(inked(bmp, RECT{0, 0, 60, 9}), 0);
    EXPECT_GT(inked(bmp, RECT{35, 35, 56, 56}), 30);
}

TEST(Gdi, FontsHaveRealMetrics) {
    CDC dc; // measuring only
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    // 8 points at 96 dpi: an em of 11 pixels.
    EXPECT_GE(tm.tmHeight, 11);
    EXPECT_LE(tm.tmHeight, 15);
    EXPECT_GE(tm.tmAveCharWidth, 5);
    EXPECT_LE(tm.tmAveCharWidth, 8);
    // Proportional dialog font, fixed mono font.
    EXPECT_LT(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
    CFont mono;
    mono.CreatePointFont(90, "Courier New");
    dc.SelectObject(mono);
    EXPECT_STREQ(mono.family(), "DejaVu Sans Mono");
    EXPECT_EQ(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
    // Czech letters (CP1250) measure like letters, not like nothing.
    EXPECT_GT(dc.GetTextExtent("\xC8\xE1st").cx, dc.GetTextExtent("st").cx);
}

TEST(Gdi, TextIsDrawnWhereAlignedAndClipped) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(100, 40));
    CDC dc;
    dc.Attach(bmp);
    dc.SetBkMode(TRANSPARENT);
    RECT r{0, 0, 100, 20};
    dc.DrawText("Ab", r, DT_RIGHT | DT_SINGLELINE);
    SIZE ext = dc.GetTextExtent("Ab");
    EXPECT_GT(inked(bmp, RECT{100 - ext.cx, 0, 100, 20}), 10);
    EXPECT_EQ(inked(bmp, RECT{0, 0, 100 - ext.cx - 1, 40}), 0);

    // A child DC draws at its offset and never outside its box.
    CDC child;
    ASSERT_TRUE(child.CreateChild(dc, 10, 25, 20, 10));
    child.FillSolidRect(RECT{-5, -5, 50, 50}, red);
    EXPECT_EQ(bmp.GetPixel(10, 25), red);
    EXPECT_EQ(bmp.GetPixel(29, 34), red);
    EXPECT_EQ(bmp.GetPixel(30, 34), white);
    EXPECT_EQ(bmp.GetPixel(9, 25), white);
    // A child of a child keeps both offsets and its parent's clip.
    CDC grandchild;
    ASSERT_TRUE(grandchild.CreateChild(child, 15, 5, 20, 20));
    grandchild.FillSolidRect(RECT{0, 0, 20, 20}, black);
    EXPECT_EQ(bmp.GetPixel(25, 30), black);
    EXPECT_EQ(bmp.GetPixel(29, 34), black);
    EXPECT_EQ(bmp.GetPixel(30, 34), white);
    EXPECT_EQ(bmp.GetPixel(25, 35), white);
    // Opaque text fills its cell with the background colour.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.TextOut(50, 25, "x");
    EXPECT_EQ(bmp.GetPixel(50, 25), RGB(0, 255, 0));
}

TEST(Gdi, BitmapsBlitAndSurvivePng) {
    CBitmap src;
    src.CreateBitmap(8, 8, red);
    CDC sdc;
    sdc.Attach(src);
    sdc.SetPixel(1, 1, black);
    CBitmap dst;
    dst.CreateBitmap(20, 20);
    CDC ddc;
    ddc.Attach(dst);
    ASSERT_TRUE(ddc.BitBlt(5, 5, 4, 4, &sdc, 1, 1));
    EXPECT_EQ(dst.GetPixel(5, 5), black);
    EXPECT_EQ(dst.GetPixel(8, 8), red);
    EXPECT_EQ(dst.GetPixel(9, 9), white);

    auto file = std::filesystem::temp_directory_path() / ("gdi_test_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(dst.SavePng(file));
    CBitmap back;
    ASSERT_TRUE(back.LoadPngFile(file));
    std::filesystem::remove(file);
    EXPECT_EQ(back.GetSize().cx, 20);
    EXPECT_EQ(back.GetPixel(5, 5), black);
    EXPECT_EQ(back.GetPixel(8, 8), red);

    // Damaged PNG bytes are refused, not trusted.
    std::byte junk[] = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'}, std::byte{'G'}, std::byte{0}};
    CBitmap bad;
    EXPECT_FALSE(bad.LoadPng(junk));
    EXPECT_TRUE(bad.isNull());
}

TEST(Gdi, GeometricPensAreAsWideAsTheySayWithRoundEnds) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(60, 40));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    CPen wide;
    ASSERT_TRUE(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 6,
                             LOGBRUSH{BS_SOLID, red, 0}, wide));
    EXPECT_TRUE(wide.geometric);
    CPen refused;
    EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 6, LOGBRUSH{BS_HATCHED, red, HS_CROSS}, refused));
    dc.SelectObject(wide);
    POINT run[] = {{10, 20}, {40, 20}};
    dc.Polyline(run);
    // Six pixels across the line; the round end reaches about half the width past the last point.
    int across = 0;
    for (int y = 10; y < 30; ++y)
        across += bmp.GetPixel(25, y) == red;
    EXPECT_GE(across, 5);
    EXPECT_LE(across, 7);
    EXPECT_EQ(bmp.GetPixel(42, 20), red);
    EXPECT_EQ(bmp.GetPixel(46, 20), white);
}

TEST(Gdi, HatchedBrushesAndPolyPolyline) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(32, 32));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    CBrush hatch;
    ASSERT_TRUE(hatch.CreateHatchBrush(HS_DIAGCROSS, red));
    dc.SetBkColor(black);
    dc.FillRect(RECT{0, 0, 16, 16}, hatch);
    // An 8 x 8 cell anchored at the image's origin: both diagonals in the colour, the gaps in the background.
    EXPECT_EQ(bmp.GetPixel(0, 0), red);
    EXPECT_EQ(bmp.GetPixel(3, 3), red);
    EXPECT_EQ(bmp.GetPixel(7, 0), red);
    EXPECT_EQ(bmp.GetPixel(3, 0), black);
    EXPECT_EQ(bmp.GetPixel(11, 11), red);
    // Transparent: the gaps keep what was there.
    dc.SetBkMode(TRANSPARENT);
    dc.FillRect(RECT{16, 16, 32, 32}, hatch);
    EXPECT_EQ(bmp.GetPixel(19, 16), white);
    EXPECT_EQ(bmp.GetPixel(16, 16), red);
    // Two runs in one call, each drawn without its last pixel.
    dc.SelectObject(CPen(PS_SOLID, 0, black));
    POINT pts[] = {{20, 2}, {30, 2}, {20, 6}, {20, 12}};
    std::uint32_t counts[] = {2, 2};
    EXPECT_TRUE(dc.PolyPolyline(pts, counts));
    EXPECT_EQ(bmp.GetPixel(29, 2), black);
    EXPECT_EQ(bmp.GetPixel(30, 2), white);
    EXPECT_EQ(bmp.GetPixel(20, 11), black);
    std::uint32_t tooMany[] = {2, 3};
    EXPECT_FALSE(dc.PolyPolyline(pts, tooMany));
}

TEST(Gdi, PolygonFillModes) {
    // Two squares joined into one ring through a connecting edge travelled there and back.
    POINT ring[] = {{2, 2},   {10, 2},  {10, 10}, {2, 10},  {2, 2}, {20, 20},
                    {28, 20}, {28, 28}, {20, 28}, {20, 20}, {2, 2}};
    for (int mode : {ALTERNATE, WINDING}) {
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateBitmap(32, 32));
        CDC dc;
        ASSERT_TRUE(dc.Attach(bmp));
        EXPECT_NE(dc.SetPolyFillMode(mode), 0);
        dc.SelectStockObject(NULL_PEN);
        dc.SelectObject(CBrush(red));
        dc.Polygon(ring);
        EXPECT_EQ(bmp.GetPixel(5, 5), red);
        EXPECT_EQ(bmp.GetPixel(24, 24), red);
        EXPECT_EQ(bmp.GetPixel(15, 5), white);
    }
    // Overlapping rings: the alternate rule leaves their common part empty.
    POINT twice[] = {{2, 2},   {20, 2},  {20, 20}, {2, 20},  {2, 2},
                     {10, 10}, {28, 10}, {28, 28}, {10, 28}, {10, 10}};
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(32, 32));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    EXPECT_EQ(dc.GetPolyFillMode(), ALTERNATE);
    dc.SelectStockObject(NULL_PEN);
    dc.SelectObject(CBrush(red));
    dc.Polygon(twice);
    EXPECT_EQ(bmp.GetPixel(15, 15), white);
    EXPECT_EQ(bmp.GetPixel(5, 5), red);
}

TEST(Gdi, PatBltInvertsThroughTheBrush) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(20, 20, RGB(10, 20, 30)));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    dc.SelectObject(CBrush(white));
    EXPECT_TRUE(dc.PatBlt(2, 2, 5, 1, PATINVERT));
    EXPECT_EQ(bmp.GetPixel(2, 2), RGB(245, 235, 225));
    EXPECT_EQ(bmp.GetPixel(7, 2), RGB(10, 20, 30));
    // Twice restores.
    dc.PatBlt(2, 2, 5, 1, PATINVERT);
    EXPECT_EQ(bmp.GetPixel(2, 2), RGB(10, 20, 30));
    // The clip limits it; a hatched black brush inverts only its gaps (the white background).
    CDC child;
    ASSERT_TRUE(child.CreateChild(dc, 10, 10, 5, 5));
    CBrush hatch;
    hatch.CreateHatchBrush(HS_DIAGCROSS, black);
    child.SelectObject(hatch);
    child.PatBlt(-5, -5, 20, 20, PATINVERT);
    EXPECT_EQ(bmp.GetPixel(9, 12), RGB(10, 20, 30));
    EXPECT_EQ(bmp.GetPixel(10, 10), RGB(10, 20, 30));    // on the hatch's diagonal (image 10 mod 8 = 2, 2)
    EXPECT_EQ(bmp.GetPixel(11, 10), RGB(245, 235, 225)); // a gap
    EXPECT_EQ(bmp.GetPixel(15, 12), RGB(10, 20, 30));    // outside the child
    EXPECT_FALSE(dc.PatBlt(0, 0, 1, 1, SRCCOPY));
}

TEST(Gdi, StretchBltHalftoneAveragesAndBitBltCopies) {
    CBitmap src;
    ASSERT_TRUE(src.CreateBitmap(4, 4, black));
    CDC s;
    ASSERT_TRUE(s.Attach(src));
    s.FillSolidRect(RECT{0, 0, 2, 4}, white); // left half white
    CBitmap dst;
    ASSERT_TRUE(dst.CreateBitmap(8, 8, red));
    CDC d;
    ASSERT_TRUE(d.Attach(dst));
    EXPECT_EQ(d.SetStretchBltMode(HALFTONE), BLACKONWHITE);
    EXPECT_TRUE(d.StretchBlt(0, 0, 8, 8, &s, 0, 0, 4, 4));
    EXPECT_EQ(dst.GetPixel(0, 0), white);
    EXPECT_EQ(dst.GetPixel(7, 7), black);
    // Where the halves meet the halftone mode blends them.
    int grey = GetRValue(dst.GetPixel(4, 4));
    EXPECT_GT(grey, 10);
    EXPECT_LT(grey, 245);
    d.SetStretchBltMode(COLORONCOLOR);
    d.StretchBlt(0, 0, 8, 8, &s, 0, 0, 4, 4);
    EXPECT_TRUE(dst.GetPixel(4, 4) == white || dst.GetPixel(4, 4) == black);
    EXPECT_EQ(d.GetDeviceCaps(NUMBRUSHES), -1);
}

TEST(Gdi, EscapementTurnsTheText) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(120, 120, black));
    CDC dc;
    ASSERT_TRUE(dc.Attach(bmp));
    LOGFONT lf;
    lf.lfHeight = 14;
    lf.lfEscapement = lf.lfOrientation = 900; // upwards
    lf.lfFaceName = "Verdana";
    CFont f;
    f.CreateFontIndirect(lf);
    dc.SelectObject(f);
    dc.SetTextColor(white);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    dc.TextOut(60, 100, "HHHHHHHH");
    int minX = 120, maxX = 0, minY = 120, maxY = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (bmp.GetPixel(x, y) != black) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // The text runs up from its reference point, its glyphs left of the baseline.
    EXPECT_GT(maxY - minY, 3 * (maxX - minX));
    EXPECT_LE(maxY, 101);
    EXPECT_LE(maxX, 61);
}

} // namespace
