/*
 * Finds text in a picture by drawing the wanted text rather than recognising letters. The text is
 * drawn alone in black on white and reduced to how much of each pixel its strokes cover. That
 * pattern is tried at each position of the search area, with the ground and ink colours read from
 * the picture itself, and a position matches when blending the two predicts its pixels. The checks
 * for single places, missing texts, check marks and grid cells build on this search; the colour
 * share needs no text and just counts pixels.
 */
#include "tests/support/picture_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vxtest::pictures {
namespace {

// The three channels added up, 0 for black to 765 for white, so limits on it are written as 3
// times a mean per channel.
int lightness(plat::COLORREF c) {
    return plat::GetRValue(c) + plat::GetGValue(c) + plat::GetBValue(c);
}

int distance(plat::COLORREF a, plat::COLORREF b) {
    return std::abs(plat::GetRValue(a) - plat::GetRValue(b)) +
           std::abs(plat::GetGValue(a) - plat::GetGValue(b)) +
           std::abs(plat::GetBValue(a) - plat::GetBValue(b));
}

// A text drawn black on white, cut to its strokes' box: how much of each pixel the strokes cover (0 to
// 255), the pixels they cover most first, so that a place that does not show the text fails early.
struct Glyphs {
    int width = 0, height = 0;
    struct Pixel {
        plat::POINT at;
        int cover;
    };
    // findText relies on the order: it reads the ink at the first pixel and the ground at the
    // last.
    std::vector<Pixel> pixels;
};

Glyphs drawAlone(std::string_view text, const plat::CFont& font) {
    std::string shown;
    // "&OK" is drawn as "OK" and "&&" as one ampersand; an ampersand at the very end stays.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    Glyphs g;
    plat::CBitmap image;
    plat::SIZE extent;
    {
        plat::CDC measure;
        measure.SelectObject(font);
        extent = measure.GetTextExtent(shown);
    }
    // Room for strokes that reach outside the measured extent, which would be cut off without it.
    const int margin = 4;
    if (!image.CreateBitmap(extent.cx + 2 * margin, extent.cy + 2 * margin, plat::RGB(255, 255, 255)))
        return g;
    plat::CDC dc;
    dc.Attach(image);
    dc.SelectObject(font);
    dc.SetBkMode(plat::TRANSPARENT);
    dc.SetTextColor(plat::RGB(0, 0, 0));
    dc.TextOut(margin, margin, shown);
    const plat::SIZE size = image.GetSize();
    // The box starts inside out, so the first stroke pixel sets all four sides; right still at -1
    // means no strokes, as for a text of spaces.
    int left = size.cx, top = size.cy, right = -1, bottom = -1;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (image.GetPixel(x, y) != plat::RGB(255, 255, 255)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return g;
    g.width = right - left + 1;
    g.height = bottom - top + 1;
    // Bare pixels are kept too, since the picture must show ground there. Black gives 255 - 0 / 3
    // = 255, white 255 - 765 / 3 = 0.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            g.pixels.push_back({{x - left, y - top}, 255 - lightness(image.GetPixel(x, y)) / 3});
    std::stable_sort(g.pixels.begin(), g.pixels.end(),
                     [](const Glyphs::Pixel& a, const Glyphs::Pixel& b) { return a.cover > b.cover; });
    return g;
}

// The colour a pixel covered that much by strokes of `ink` shows over `ground` (more than 255: the ink
// that shows over the ground as `ink` where the strokes cover only part of a pixel).
plat::COLORREF blend(plat::COLORREF ground, plat::COLORREF ink, int cover) {
    // Ground 255 and ink 0 at cover 128 give 255 - 128 = 127. A cover above 255 can overshoot a
    // channel's range, hence the clamp.
    auto mix = [&](int g, int i) { return std::clamp(g + (i - g) * cover / 255, 0, 255); };
    return plat::RGB(mix(plat::GetRValue(ground), plat::GetRValue(ink)),
                     mix(plat::GetGValue(ground), plat::GetGValue(ink)),
                     mix(plat::GetBValue(ground), plat::GetBValue(ink)));
}

} // namespace

plat::CBitmap load(const std::filesystem::path& file) {
    plat::CBitmap picture;
    EXPECT_TRUE(picture.LoadPngFile(file)) << file;
    return picture;
}

std::vector<TextSeen> findText(const plat::CBitmap& picture, std::string_view text, const plat::RECT& within,
                               const plat::CFont& font) {
    std::vector<TextSeen> found;
    const Glyphs g = drawAlone(text, font);
    // The box needs a pixel at least about half covered to read the ink from and a bare one to
    // read the ground from, so a text whose strokes fill their whole box is not found.
    if (g.pixels.empty() || g.pixels.front().cover < 128 || g.pixels.back().cover > 0)
        return found;
    const int fullest = g.pixels.front().cover;
    const plat::SIZE size = picture.GetSize();
    // One pixel may differ (a caret's or a focus frame's dot); one character changed differs in more.
    const size_t allowed = 1;
    // Antialiased edges are blended by the same rule over any ground; rounding stays well inside this.
    const int slack = 3 * 40;
    const plat::POINT inkAt = g.pixels.front().at, groundAt = g.pixels.back().at;
    // The last corner at which the box still fits: within.right 200 and a box 50 wide give x1 =
    // 150, covering columns 150 to 199. A box larger than the area leaves the loops nothing to do.
    const int x1 = std::min<int>(within.right, size.cx) - g.width,
              y1 = std::min<int>(within.bottom, size.cy) - g.height;
    for (int y = std::max(0, within.top); y <= y1; ++y)
        for (int x = std::max(0, within.left); x <= x1; ++x) {
            // If even the fullest pixel is partly covered, its colour is a mix and the ink lies
            // beyond it. With fullest 204 the cover is 65025 / 204 = 318, and a channel of 51 seen
            // over 255 becomes 255 - 254 = 1.
            const plat::COLORREF ground = picture.GetPixel(x + groundAt.x, y + groundAt.y),
                                 ink = blend(ground, picture.GetPixel(x + inkAt.x, y + inkAt.y),
                                             255 * 255 / fullest);
            // Strokes must stand out from their ground: grey on grey is no text.
            if (distance(ink, ground) < 3 * 64)
                continue;
            size_t misses = 0;
            for (const Glyphs::Pixel& p : g.pixels)
                if (distance(picture.GetPixel(x + p.at.x, y + p.at.y), blend(ground, ink, p.cover)) > slack &&
                    ++misses > allowed)
                    break;
            if (misses <= allowed)
                found.push_back({{x, y}, {g.width, g.height}, ground, ink});
        }
    return found;
}

TextSeen textOnce(const plat::CBitmap& picture, std::string_view text, const plat::RECT& within,
                  const plat::CFont& font) {
    const std::vector<TextSeen> found = findText(picture, text, within, font);
    std::string places;
    for (const TextSeen& seen : found)
        places += " (" + std::to_string(seen.at.x) + ", " + std::to_string(seen.at.y) + ")";
    // Not fatal: the caller goes on with the first match, or with (-1, -1) and an empty size.
    EXPECT_EQ(found.size(), 1u) << "\"" << text << "\" in the picture at:" << places;
    return found.empty() ? TextSeen{{-1, -1}, {0, 0}, 0, 0} : found.front();
}

plat::POINT firstPlace(const plat::CBitmap& picture, std::string_view text, const plat::RECT& within) {
    const std::vector<TextSeen> found = findText(picture, text, within);
    return found.empty() ? plat::POINT{-100, -100} : found.front().at;
}

std::vector<std::string> missingTexts(const plat::CBitmap& picture, const std::vector<std::string>& texts,
                                      const plat::RECT& within) {
    std::vector<std::string> missing;
    for (const std::string& t : texts)
        if (findText(picture, t, within).empty())
            missing.push_back(t);
    return missing;
}

bool boxChecked(const plat::CBitmap& picture, std::string_view label) {
    const TextSeen seen = textOnce(picture, label);
    // The box's inside ends 7 pixels left of the label and is 9 high, centred on the label's strokes.
    const int middle = seen.at.y + seen.size.cy / 2;
    // A label at (30, 10) with strokes 9 high has its middle at 14, so rows 11 to 17 and columns
    // 16 to 23 are searched. One pixel averaging below 96 per channel is enough.
    for (int y = middle - 3; y <= middle + 3; ++y)
        for (int x = seen.at.x - 14; x <= seen.at.x - 7; ++x)
            if (lightness(picture.GetPixel(x, y)) < 3 * 96)
                return true;
    return false;
}

double shareOf(const plat::CBitmap& picture, const plat::RECT& area, plat::COLORREF colour) {
    const plat::SIZE size = picture.GetSize();
    // Only the part of the area inside the picture counts; with no pixel there the share is 0, not
    // a division by zero.
    int same = 0, all = 0;
    for (int y = std::max(0, area.top); y < std::min<int>(area.bottom, size.cy); ++y)
        for (int x = std::max(0, area.left); x < std::min<int>(area.right, size.cx); ++x, ++all)
            same += picture.GetPixel(x, y) == colour;
    return all ? double(same) / all : 0;
}

void expectCellsInPlace(const plat::CBitmap& picture, const char* headerRow, const char* firstColumn,
                        const std::vector<GridCell>& cells) {
    const plat::SIZE size = picture.GetSize();
    // If this header shows nowhere, y is -100, the bands built from it miss the picture, and each
    // column and row comes out as -100 too, so the comparisons below fail.
    const int headers = firstPlace(picture, headerRow).y;
    auto column = [&](const char* header) {
        return firstPlace(picture, header, plat::RECT{0, headers - 2, size.cx, headers + 14}).x;
    };
    const int labels = column(firstColumn) - 3;
    auto row = [&](const char* label) {
        return firstPlace(picture, label, plat::RECT{0, headers + 14, labels, size.cy}).y;
    };
    for (const GridCell& cell : cells) {
        const TextSeen seen = textOnce(picture, cell.text);
        EXPECT_NEAR(seen.at.x, column(cell.column), 6) << cell.text;
        // The tops of the strokes must agree exactly, so a cell and its row's label need
        // characters that begin at the same height.
        EXPECT_EQ(seen.at.y, row(cell.row)) << cell.text;
    }
}

} // namespace vxtest::pictures
