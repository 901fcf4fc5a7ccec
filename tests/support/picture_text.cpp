#include "tests/support/picture_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vxtest::pictures {
namespace {

int lightness(plat::COLORREF c) {
    return plat::GetRValue(c) + plat::GetGValue(c) + plat::GetBValue(c);
}

int distance(plat::COLORREF a, plat::COLORREF b) {
    return std::abs(plat::GetRValue(a) - plat::GetRValue(b)) +
           std::abs(plat::GetGValue(a) - plat::GetGValue(b)) +
           std::abs(plat::GetBValue(a) - plat::GetBValue(b));
}

// A text drawn black on white, cut to its strokes' box: the pixels the strokes cover (mostly) and the
// pixels they do not touch at all. Antialiased edges in between depend on the ground and are not compared.
struct Glyphs {
    int width = 0, height = 0;
    std::vector<plat::POINT> strokes, clear;
};

Glyphs drawAlone(std::string_view text, const plat::CFont& font) {
    std::string shown;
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
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int l = lightness(image.GetPixel(x, y));
            if (l < 3 * 96)
                g.strokes.push_back({x - left, y - top});
            else if (l == 3 * 255)
                g.clear.push_back({x - left, y - top});
        }
    return g;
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
    if (g.strokes.empty() || g.clear.empty())
        return found;
    const plat::SIZE size = picture.GetSize();
    // One pixel may differ (a caret's or a focus frame's dot); one character changed differs in more.
    const size_t allowed = 1;
    const plat::POINT firstStroke = g.strokes.front(), firstClear = g.clear.front();
    const int x1 = std::min<int>(within.right, size.cx) - g.width,
              y1 = std::min<int>(within.bottom, size.cy) - g.height;
    for (int y = std::max(0, within.top); y <= y1; ++y)
        for (int x = std::max(0, within.left); x <= x1; ++x) {
            const plat::COLORREF ink = picture.GetPixel(x + firstStroke.x, y + firstStroke.y),
                                 ground = picture.GetPixel(x + firstClear.x, y + firstClear.y);
            // Strokes must stand out from their ground: grey on grey is no text.
            if (distance(ink, ground) < 3 * 64)
                continue;
            size_t misses = 0;
            for (const plat::POINT& p : g.strokes) {
                const plat::COLORREF c = picture.GetPixel(x + p.x, y + p.y);
                if (distance(c, ink) >= distance(c, ground) && ++misses > allowed)
                    break;
            }
            if (misses > allowed)
                continue;
            for (const plat::POINT& p : g.clear)
                if (picture.GetPixel(x + p.x, y + p.y) != ground && ++misses > allowed)
                    break;
            if (misses <= allowed)
                found.push_back({{x, y}, ground, ink});
        }
    return found;
}

TextSeen textOnce(const plat::CBitmap& picture, std::string_view text, const plat::RECT& within,
                  const plat::CFont& font) {
    const std::vector<TextSeen> found = findText(picture, text, within, font);
    EXPECT_EQ(found.size(), 1u) << "\"" << text << "\" in the picture: " << found.size() << " times";
    return found.empty() ? TextSeen{{-1, -1}, 0, 0} : found.front();
}

std::vector<std::string> missingTexts(const plat::CBitmap& picture, const std::vector<std::string>& texts,
                                      const plat::RECT& within) {
    std::vector<std::string> missing;
    for (const std::string& t : texts)
        if (findText(picture, t, within).empty())
            missing.push_back(t);
    return missing;
}

double shareOf(const plat::CBitmap& picture, const plat::RECT& area, plat::COLORREF colour) {
    const plat::SIZE size = picture.GetSize();
    int same = 0, all = 0;
    for (int y = std::max(0, area.top); y < std::min<int>(area.bottom, size.cy); ++y)
        for (int x = std::max(0, area.left); x < std::min<int>(area.right, size.cx); ++x, ++all)
            same += picture.GetPixel(x, y) == colour;
    return all ? double(same) / all : 0;
}

} // namespace vxtest::pictures
