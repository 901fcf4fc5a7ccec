/*
 * Keeps equal-sized images with alpha and draws them by index. Bitmaps and icons enter through
 * scaledCopy, which makes a new image of the size asked for, so what a list holds has the list's
 * own cell size; Draw relies on this when it walks the pixels. Create must succeed before Add
 * accepts anything, and a second successful Create drops the old images. The free functions at the
 * end take a handle that may be null, for controls that were given no list.
 */
#include "platform/dialog/imagelist.h"

#include <cairo.h>

#include <cstring>

namespace plat {
namespace {

// A transparent image of cx x cy with `source` painted in, scaled to fit.
std::unique_ptr<CBitmap> scaledCopy(const CBitmap& source, int sx, int sy, int sw, int sh, int cx, int cy) {
    auto out = std::make_unique<CBitmap>();
    if (!out->CreateTransparent(cx, cy))
        return nullptr;
    cairo_t* cr = cairo_create(out->surface());
    cairo_scale(cr, static_cast<double>(cx) / sw, static_cast<double>(cy) / sh);
    // After the scaling one unit is one source pixel, so the offset picks the part: sx = 32 puts
    // source column 32 at the left edge.
    cairo_set_source_surface(cr, source.surface(), -sx, -sy);
    // At equal size the pixels are copied unchanged, which the exact comparison in clearMaskColour
    // needs; a changed size is smoothed.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             sw == cx && sh == cy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, sw, sh);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->surface());
    return out;
}

// Clears every pixel of the mask colour (the pixels are opaque: the source had none transparent).
void clearMaskColour(CBitmap& image, COLORREF mask) {
    cairo_surface_t* s = image.surface();
    // Pending drawing must reach the pixels before they are read directly; the mark_dirty call
    // below tells cairo about the direct writes.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    SIZE size = image.GetSize();
    // The key has the layout of an opaque 32-bit cairo pixel: RGB(255, 0, 255) becomes 0xFFFF00FF.
    std::uint32_t key = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(mask)) << 16) |
                        (static_cast<std::uint32_t>(GetGValue(mask)) << 8) | GetBValue(mask);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            std::uint32_t px;
            std::memcpy(&px, data + y * stride + 4 * x, 4);
            if (px == key) {
                px = 0;
                std::memcpy(data + y * stride + 4 * x, &px, 4);
            }
        }
    cairo_surface_mark_dirty(s);
}

} // namespace

HICON LoadIconImage(unsigned id, int cx, int cy) {
    ResourceHandle module = currentResourceModule();
    auto png = module ? module->resource("ICON", id) : std::nullopt;
    CBitmap loaded;
    if (!png || !loaded.LoadPng(*png) || cx <= 0 || cy <= 0)
        return nullptr;
    // The whole icon is stretched to cx by cy, whatever its proportions; release hands the result
    // to the caller, who ends it with DestroyIcon.
    SIZE s = loaded.GetSize();
    return scaledCopy(loaded, 0, 0, s.cx, s.cy, cx, cy).release();
}

BOOL DestroyIcon(HICON icon) {
    delete icon;
    return icon != nullptr;
}

CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int) {
    if (cx <= 0 || cy <= 0)
        return FALSE;
    // Comes after the size check, so a refused call leaves the existing list as it was.
    DeleteImageList();
    cx_ = cx;
    cy_ = cy;
    flags_ = flags;
    // A negative count would turn into a huge size_t.
    images_.reserve(static_cast<size_t>(std::max(0, initial)));
    created_ = true;
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    bool was = created_;
    images_.clear();
    created_ = false;
    return was;
}

int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
    if (!created_ || !bitmap || bitmap->isNull())
        return -1;
    SIZE s = bitmap->GetSize();
    // A remainder narrower than a cell is left out: 50 pixels at a width of 16 give 3 images. A
    // bitmap narrower than one cell still gives one image, stretched to the cell.
    int count = std::max(1, s.cx / cx_);
    int first = GetImageCount();
    for (int i = 0; i < count; ++i) {
        auto image = scaledCopy(*bitmap, i * cx_, 0, std::min(cx_, s.cx), std::min(cy_, s.cy), cx_, cy_);
        if (!image)
            return -1;
        if (flags_ & ILC_MASK)
            clearMaskColour(*image, mask);
        images_.push_back(std::move(image));
    }
    return first;
}

int CImageList::Add(HICON icon) {
    if (!created_ || !icon || icon->isNull())
        return -1;
    SIZE s = icon->GetSize();
    auto image = scaledCopy(*icon, 0, 0, s.cx, s.cy, cx_, cy_);
    if (!image)
        return -1;
    images_.push_back(std::move(image));
    return GetImageCount() - 1;
}

BOOL CImageList::Remove(int index) {
    if (index == -1) {
        images_.clear();
        return TRUE;
    }
    if (index < 0 || index >= GetImageCount())
        return FALSE;
    images_.erase(images_.begin() + index);
    return TRUE;
}

BOOL CImageList::GetIconSize(int& cx, int& cy) const {
    if (!created_)
        return FALSE;
    cx = cx_;
    cy = cy_;
    return TRUE;
}

const CBitmap* CImageList::Image(int index) const {
    return index >= 0 && index < GetImageCount() ? images_[index].get() : nullptr;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT p, UINT style) const {
    const CBitmap* image = Image(index);
    if (!dc || !image)
        return FALSE;
    dc->DrawBitmap(*image, p.x, p.y);
    if (style & ILD_BLEND50) {
        // Selected: every second pixel of the image in the highlight colour, as the platform dithers it.
        COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
        cairo_surface_t* s = image->surface();
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < cy_; ++y)
            for (int x = (y & 1); x < cx_; x += 2) {
                std::uint32_t px;
                std::memcpy(&px, data + static_cast<size_t>(y) * stride + 4 * x, 4);
                // Fully transparent pixels are skipped, so the highlight keeps the image's
                // outline.
                if (px >> 24)
                    dc->SetPixel(p.x + x, p.y + y, hl);
            }
    }
    return TRUE;
}

BOOL imageListDraw(HIMAGELIST list, int index, CDC& dc, int x, int y, UINT style) {
    return list ? list->Draw(&dc, index, POINT{x, y}, style) : FALSE;
}

bool imageListIconSize(HIMAGELIST list, int& cx, int& cy) {
    return list && list->GetIconSize(cx, cy);
}

} // namespace plat
