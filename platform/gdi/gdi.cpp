// Device contexts, fonts and bitmaps over Cairo, in this order:
//   the headless screen: font caches, the measuring context, system colours;
//   fonts (their families and sizes, the dialog font);
//   bitmaps: made, loaded, copied, saved as PNG, read pixel by pixel;
//   device contexts: attached and child DCs, selected objects, colours and
//     modes, the viewport origin; pens, brushes and hatches; lines, polygons,
//     rectangles, ellipses and arcs; filled and framed rectangles, pixels;
//     text metrics, extents, TextOut and DrawText; blits and stretches;
//     clipping, SaveDC and RestoreDC.

#include "platform/gdi/gdi.h"

#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/mman.h>
#include <utility>

namespace plat {
namespace {

// Pixels per inch of the headless screen (LOGPIXELSY).
constexpr int pixelsPerInch = 96;

// Fontconfig and Cairo keep font caches for the life of the process; they
// are released at exit so the leak checker sees only our own leaks.
void releaseFontCaches() {
    // Cairo's cached font faces hold Fontconfig objects, so Cairo has to let go of them before
    // Fontconfig shuts down.
    cairo_debug_reset_static_data();
    FcFini();
}

// Cairo context for measuring text when a DC draws nowhere yet.
void releaseFontCachesAtExit() {
    // A static local is initialised once, even when several threads arrive together, so the exit
    // handler is registered a single time however often text is measured.
    static const bool registered = [] { return std::atexit(releaseFontCaches) == 0; }();
    (void)registered;
}

cairo_t* measuringContext() {
    releaseFontCachesAtExit();
    // One context per thread, because a Cairo context must not be used by two threads at once. At
    // exit the calling thread's holder is destroyed before the exit handlers run, so its font
    // references are gone when the caches are released.
    thread_local struct Holder {
        // Members are initialised in the order they are declared, so the surface exists when the
        // context is made on it.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    } holder;
    return holder.cr;
}

// Text of the system (CP1250) for Cairo.
std::string utf8(std::string_view s) {
    return text::cp1250ToUtf8(s);
}

// Puts the corners in order, so that callers may pass them either way round: (10, 5, 2, 9) becomes
// left 2, top 5, right 10, bottom 9. The drawing code treats right and bottom as the first column
// and row outside.
RECT normalised(int l, int t, int r, int b) {
    return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

} // namespace

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 0, 128);
    case COLOR_BTNFACE:
    case COLOR_3DLIGHT:
        return RGB(212, 208, 200);
    case COLOR_BTNSHADOW:
        return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_3DDKSHADOW:
        return RGB(64, 64, 64);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    default:
        // An index that is not in the list gives white; there is no failure value.
        return RGB(255, 255, 255);
    }
}

// --- fonts -------------------------------------------------------------------

bool CFont::CreateFontIndirect(const LOGFONT& l) {
    // Nothing is looked up here. The face and size are worked out from the stored values whenever
    // family() and emPixels() are called.
    lf = l;
    return true;
}

bool CFont::CreatePointFont(int pointTenths, std::string_view face) {
    lf = LOGFONT{};
    // The size comes in tenths of a point, and 720 of them make an inch: 80 gives 80 * 96 / 720 =
    // 10.67, rounded to 11. The minus sign marks it as an em height, which emPixels() returns
    // without measuring the font.
    lf.lfHeight = -static_cast<int>(std::lround(pointTenths * pixelsPerInch / 720.0));
    lf.lfFaceName = std::string(face);
    return true;
}

const char* CFont::family() const {
    // Faces in this list, compared without regard to case, are drawn with the monospaced family.
    // Any other name, an empty one included, gets the proportional one.
    static const char* const fixedFaces[] = {"Courier",        "Courier New", "Fixedsys",        "Terminal",
                                             "Lucida Console", "Consolas",    "DejaVu Sans Mono"};
    for (const char* f : fixedFaces)
        if (strcasecmp(lf.lfFaceName.c_str(), f) == 0)
            return "DejaVu Sans Mono";
    return "DejaVu Sans";
}

double CFont::emPixels() const {
    // Three meanings of the height: negative is the em size itself, zero asks for the default of 8
    // points (11 pixels at 96 per inch), and positive is the height of the whole cell.
    if (lf.lfHeight < 0)
        return -lf.lfHeight;
    if (lf.lfHeight == 0)
        return std::lround(8 * pixelsPerInch / 72.0);
    // A cell height: scale the em so that ascent + descent give it.
    cairo_t* cr = measuringContext();
    // The font is measured at size 100 and the result scaled in proportion. If ascent and descent
    // add up to 116 there, a cell height of 29 gives an em of 29 * 100 / 116 = 25.
    cairo_select_font_face(cr, family(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 100);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return lf.lfHeight * 100.0 / (fe.ascent + fe.descent);
}

const CFont& dialogFont() {
    // Built at the first call and kept for the life of the process, so callers may hold the
    // reference.
    static const CFont font = [] {
        CFont f;
        f.CreatePointFont(80, "MS Shell Dlg");
        return f;
    }();
    return font;
}

// --- bitmaps -----------------------------------------------------------------

CBitmap::~CBitmap() {
    DeleteObject();
}

// The source is emptied, since two objects with the same surface pointer would both release it.
CBitmap::CBitmap(CBitmap&& o) noexcept : surface_(o.surface_) {
    o.surface_ = nullptr;
}

CBitmap& CBitmap::operator=(CBitmap&& o) noexcept {
    // Without this test a move onto itself would release the surface it is about to keep.
    if (this != &o) {
        DeleteObject();
        surface_ = o.surface_;
        o.surface_ = nullptr;
    }
    return *this;
}

// Gives up this object's reference only. A Cairo context made on the surface has a reference of
// its own, so the pixels last until that context is destroyed too. Calling it on an empty bitmap
// does nothing.
void CBitmap::DeleteObject() {
    if (surface_)
        cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

namespace {

// A large bitmap gets its pages from the kernel in one go instead of a page
// fault per 4 KB at its first fill, which on a virtual machine halves the time
// a new window-sized bitmap takes. Null when the size is small or the mapping
// fails.
cairo_surface_t* populatedSurface(int width, int height) {
    // RGB24 takes four bytes per pixel, so a bitmap of 256 x 256 just reaches the limit and one of
    // 256 x 255 stays below it and is left to Cairo.
    constexpr std::size_t smallest = 256 * 1024;
    // Cairo gives -1 for a width it cannot handle; the check comes before the cast to an unsigned
    // size.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (size < smallest)
        return nullptr;
    void* pixels =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    // A surface made over foreign memory does not free it. The mapping is therefore tied to the
    // surface as user data, whose release function unmaps the pages when the last reference goes.
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                             CAIRO_FORMAT_RGB24, width, height, stride);
    struct Mapping {
        void* pixels;
        std::size_t size;
    };
    // Cairo identifies user data by the address of the key, so the key must be static; its content
    // is not used.
    static const cairo_user_data_key_t key{};
    auto* m = new Mapping{pixels, size};
    auto release = [](void* data) {
        auto* mapping = static_cast<Mapping*>(data);
        munmap(mapping->pixels, mapping->size);
        delete mapping;
    };
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &key, m, release) != CAIRO_STATUS_SUCCESS) {
        // Neither failure hands the mapping over to the surface, so it is released by hand, and
        // after the surface, which still points at the pixels.
        cairo_surface_destroy(s);
        release(m);
        return nullptr;
    }
    return s;
}

} // namespace

bool CBitmap::CreateBitmap(int width, int height, COLORREF fill) {
    // A bad size leaves the present bitmap as it was. Once past this test the old surface is
    // dropped, so a later failure leaves the object empty.
    if (width <= 0 || height <= 0)
        return false;
    DeleteObject();
    surface_ = populatedSurface(width, height);
    if (!surface_)
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports failure through the status of a surface object, not through a null pointer,
    // and that object has to be destroyed as well.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        DeleteObject();
        return false;
    }
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0, GetBValue(fill) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return true;
}

bool CBitmap::CreateTransparent(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    DeleteObject();
    // A new ARGB32 surface starts with all bytes zero, which is fully transparent, so no fill is
    // needed.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        DeleteObject();
        return false;
    }
    return true;
}

bool CBitmap::LoadPng(std::span<const std::byte> png) {
    // Cairo pulls the PNG in pieces, and the cursor keeps what has not been read yet. The bytes
    // need to live only during this call.
    struct Cursor {
        std::span<const std::byte> rest;
    } cursor{png};
    auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* c = static_cast<Cursor*>(closure);
        // Each request must be met in full. Data that ends too early is reported as a read error,
        // which ends in a failed surface below.
        if (length > c->rest.size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, c->rest.data(), length);
        c->rest = c->rest.subspan(length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &cursor);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    // The old bitmap is dropped only after the new one has decoded, so a broken PNG leaves this
    // object unchanged.
    DeleteObject();
    surface_ = s;
    return true;
}

bool CBitmap::LoadPngFile(const std::filesystem::path& file) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    DeleteObject();
    surface_ = s;
    return true;
}

bool CBitmap::LoadBitmap(unsigned id) {
    ResourceHandle module = currentResourceModule();
    // No current module is treated like a missing resource: the result is false and the bitmap
    // stays as it was.
    auto png = module ? module->resource("BITMAP", id) : std::nullopt;
    return png && LoadPng(*png);
}

bool CBitmap::CopyFrom(const CBitmap& other) {
    // Copying onto itself succeeds at once. Copying an empty bitmap also succeeds and empties this
    // one.
    if (&other == this)
        return true;
    if (other.isNull()) {
        DeleteObject();
        return true;
    }
    SIZE s = other.GetSize();
    cairo_surface_t* copy =
        cairo_image_surface_create(cairo_image_surface_get_format(other.surface_), s.cx, s.cy);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return false;
    }
    cairo_t* cr = cairo_create(copy);
    // The source operator carries colour and alpha over as they are instead of blending them. The
    // copy has the format of the original, so transparency is kept.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, other.surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    DeleteObject();
    surface_ = copy;
    return true;
}

bool CBitmap::SavePng(const std::filesystem::path& file) const {
    if (!surface_)
        return false;
    // Drawing that Cairo may still hold back must reach the pixels before they are read.
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

SIZE CBitmap::GetSize() const {
    if (!surface_)
        return {};
    return SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
}

COLORREF CBitmap::GetPixel(int x, int y) const {
    // An empty bitmap has size 0 x 0, so every coordinate fails the range test and the surface is
    // not touched. The value for "outside" has its top byte set, which no RGB colour has.
    SIZE s = GetSize();
    if (x < 0 || y < 0 || x >= s.cx || y >= s.cy)
        return 0xFFFFFFFFu;
    cairo_surface_flush(surface_);
    // Rows are a stride apart, which may be more than four bytes times the width. Both formats
    // made in this class use four bytes per pixel.
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    // Cairo keeps native-endian 0xAARRGGBB (premultiplied; the dialogs paint opaque).
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// --- device contexts ---------------------------------------------------------

CDC::~CDC() {
    if (cr_)
        cairo_destroy(cr_);
}

bool CDC::Attach(CBitmap& bitmap) {
    if (bitmap.isNull())
        return false;
    // The DC owns its Cairo context but not the bitmap: target_ is a plain pointer, so the bitmap
    // object must outlive its use here. Pen, brush, font and colours stay selected across the
    // change.
    if (cr_)
        cairo_destroy(cr_);
    cr_ = cairo_create(bitmap.surface());
    target_ = &bitmap;
    // base_ is where this DC's corner lies in the image and origin_ is the viewport offset on top
    // of it. Code that goes to the pixels directly adds both, just as the Cairo translation does.
    base_ = origin_ = POINT{};
    return true;
}

// There is nothing to allocate: the DC gets its Cairo context when a bitmap is selected into it.
// Until then text can be measured, but drawing calls have no effect.
bool CDC::CreateCompatibleDC(CDC*) {
    return true;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // The result is the bitmap selected before. It is null for the first selection as well as for
    // a failure, so null alone does not tell the two apart.
    CBitmap* old = target_;
    if (bitmap && Attach(*bitmap))
        return old;
    return nullptr;
}

bool CDC::CreateChild(CDC& parent, int x, int y, int cx, int cy) {
    if (!parent.target_)
        return false;
    if (cr_)
        cairo_destroy(cr_);
    cr_ = cairo_create(parent.target_->surface());
    target_ = parent.target_;
    // The parent's clip carries over: a child never paints outside its parent.
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(parent.cr_);
    // The list is in the parent's user space.
    cairo_translate(cr_, parent.base_.x + parent.origin_.x, parent.base_.y + parent.origin_.y);
    // The parent's clip is rebuilt while the matrix is still the parent's. All rectangles go into
    // one path and are clipped together; clipping them one by one would leave only their
    // intersection.
    if (clips->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < clips->num_rectangles; ++i)
            cairo_rectangle(cr_, clips->rectangles[i].x, clips->rectangles[i].y, clips->rectangles[i].width,
                            clips->rectangles[i].height);
        if (clips->num_rectangles > 0)
            cairo_clip(cr_);
    }
    cairo_rectangle_list_destroy(clips);
    // From here on the coordinates are those of the image. With a parent whose base is (10, 10)
    // and viewport origin (0, 0), a child at (5, 5) gets the base (15, 15).
    cairo_identity_matrix(cr_);
    base_ = POINT{parent.base_.x + parent.origin_.x + x, parent.base_.y + parent.origin_.y + y};
    origin_ = POINT{};
    // Cairo's clip can only shrink, so this leaves the part of the child's area that lies inside
    // the parent's clip.
    cairo_rectangle(cr_, base_.x, base_.y, cx, cy);
    cairo_clip(cr_);
    cairo_translate(cr_, base_.x, base_.y);
    // The font is the only selected object taken from the parent; pen, brush, colours and modes
    // stay this DC's own.
    font_ = parent.font_;
    return true;
}

// Pens, brushes and fonts are held by value. The caller gets a copy of the old one to select again
// later, and the object passed in may go away after the call.
CPen CDC::SelectObject(const CPen& pen) {
    CPen old = pen_;
    pen_ = pen;
    return old;
}

CBrush CDC::SelectObject(const CBrush& brush) {
    CBrush old = brush_;
    brush_ = brush;
    return old;
}

CFont CDC::SelectObject(const CFont& font) {
    CFont old = font_;
    font_ = font;
    return old;
}

void CDC::SelectStockObject(int object) {
    switch (object) {
    case WHITE_BRUSH:
        brush_ = CBrush(RGB(255, 255, 255));
        break;
    case LTGRAY_BRUSH:
        brush_ = CBrush(RGB(192, 192, 192));
        break;
    case GRAY_BRUSH:
        brush_ = CBrush(RGB(128, 128, 128));
        break;
    case BLACK_BRUSH:
        brush_ = CBrush(RGB(0, 0, 0));
        break;
    case NULL_BRUSH:
        // Only the flag is set here, and for the null pen below only the style; drawing code tests
        // these before it looks at the colour.
        brush_.null = true;
        break;
    case WHITE_PEN:
        pen_ = CPen(PS_SOLID, 1, RGB(255, 255, 255));
        break;
    case BLACK_PEN:
        pen_ = CPen(PS_SOLID, 1, RGB(0, 0, 0));
        break;
    case NULL_PEN:
        pen_.style = PS_NULL;
        break;
    case ANSI_FIXED_FONT:
        // 90 tenths of a point are 90 * 96 / 720 = 12 pixels, and "Courier" is one of the names
        // that family() maps to the monospaced font.
        font_.CreatePointFont(90, "Courier");
        break;
    case DEFAULT_GUI_FONT:
        font_ = dialogFont();
        break;
    default:
        break;
    }
}

COLORREF CDC::SetTextColor(COLORREF c) {
    // Like the setters that follow, this returns the previous value, so a caller can put it back.
    return std::exchange(textColor_, c);
}

COLORREF CDC::SetBkColor(COLORREF c) {
    return std::exchange(bkColor_, c);
}

int CDC::SetBkMode(int mode) {
    return std::exchange(bkMode_, mode);
}

unsigned CDC::SetTextAlign(unsigned align) {
    return std::exchange(align_, align);
}

POINT CDC::SetViewportOrg(int x, int y) {
    POINT old = origin_;
    origin_ = POINT{x, y};
    if (cr_) {
        // The matrix is built afresh, so the origin is absolute and repeated calls do not add up.
        // The clip stays where it was, because Cairo keeps it in device space.
        cairo_identity_matrix(cr_);
        cairo_translate(cr_, base_.x + x, base_.y + y);
    }
    return old;
}

void CDC::setColor(COLORREF c) const {
    cairo_set_source_rgb(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void CDC::applyFont() const {
    releaseFontCachesAtExit();
    // A DC without a bitmap uses the thread's measuring context, so sizes can be asked for before
    // there is anything to draw on. Callers that measure choose their context by the same rule.
    cairo_t* cr = cr_ ? cr_ : measuringContext();
    cairo_select_font_face(cr, font_.family(),
                           font_.lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font_.lf.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font_.emPixels());
}

void CDC::strokePath() const {
    if (pen_.style == PS_NULL) {
        // The path has to be dropped even when nothing is drawn. A fill keeps it for the stroke,
        // and left alone it would become part of the next shape.
        cairo_new_path(cr_);
        return;
    }
    setColor(pen_.color);
    // A width of 0 still draws a line of one pixel.
    cairo_set_line_width(cr_, std::max(1, pen_.width));
    if (pen_.geometric) {
        cairo_set_line_cap(cr_, pen_.endCap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                                : pen_.endCap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, pen_.join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                                 : pen_.join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                              : CAIRO_LINE_JOIN_ROUND);
    } else {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    }
    // A dotted line is one unit on and one off, a dashed one six on and two off. A count of 0 in
    // the next call turns dashing off for the other styles.
    double dash[] = {pen_.style == PS_DOT ? 1.0 : 6.0, pen_.style == PS_DOT ? 1.0 : 2.0};
    cairo_set_dash(cr_, dash, pen_.style == PS_DASH || pen_.style == PS_DOT ? 2 : 0, 0);
    // Lines are drawn in whole pixels without smoothing; the default is put back for whatever is
    // drawn next.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_stroke(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

namespace {

// Whether the pixel (x, y) of the 8 x 8 hatch cell is a line of the hatch.
bool hatchPixel(int hatch, int x, int y) {
    // Keeping the low three bits wraps any coordinate into the cell, negative ones too: -1 becomes
    // 7.
    x &= 7, y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        // Runs from the lower left (0, 7) to the upper right (7, 0); the other diagonal, x == y,
        // runs from the upper left down. The default case draws both.
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    default:
        return x == y || x + y == 7;
    }
}

} // namespace

// Fills the current path with the brush (keeping the path for a stroke).
void CDC::fillWithBrush(const CBrush& brush) const {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr_, fillMode_ == ALTERNATE ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // A negative hatch means a solid brush.
    if (brush.hatch < 0) {
        setColor(brush.color);
        cairo_fill_preserve(cr_);
    } else {
        // In opaque mode the gaps of the hatch get the background colour first; otherwise what was
        // there shows through them.
        if (bkMode_ == OPAQUE) {
            setColor(bkColor_);
            cairo_fill_preserve(cr_);
        }
        cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_surface_flush(cell);
        auto* data = cairo_image_surface_get_data(cell);
        int stride = cairo_image_surface_get_stride(cell);
        // The lines are opaque and the gaps are zero, which is transparent in ARGB32.
        std::uint32_t ink = 0xFF000000u | static_cast<std::uint32_t>(GetRValue(brush.color)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(brush.color)) << 8 | GetBValue(brush.color);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                    hatchPixel(brush.hatch, x, y) ? ink : 0;
        // Cairo has to be told that the pixels were written behind its back before the cell is
        // used as a source.
        cairo_surface_mark_dirty(cell);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        // The hatch is anchored at the image's origin, not at the DC's.
        cairo_matrix_t m;
        // A pattern matrix leads from user space to pattern space. Adding base and origin turns a
        // DC coordinate into an image pixel, so hatches drawn through different DCs of one image
        // join without a seam, and they match PatBlt, which counts in image pixels too.
        cairo_matrix_init_translate(&m, base_.x + origin_.x, base_.y + origin_.y);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr_, pattern);
        cairo_fill_preserve(cr_);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(cell);
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

void CDC::fillAndStroke() const {
    // The fill comes first and keeps the path, the outline goes over it, and strokePath() ends the
    // path whatever the pen is.
    if (!brush_.null)
        fillWithBrush(brush_);
    strokePath();
}

bool ExtCreatePen(int style, int width, const LOGBRUSH& brush, CPen& out) {
    // Only solid pens are made. On a false result the output pen is untouched.
    if (brush.lbStyle != BS_SOLID || (style & 0xF) != PS_SOLID)
        return false;
    if (style & PS_GEOMETRIC) {
        out = CPen(PS_SOLID, std::max(1, width), brush.lbColor);
        out.geometric = true;
        // The end cap and the join are cut out of the style word by their bit fields and kept for
        // strokePath(), which reads them only for geometric pens.
        out.endCap = style & 0xF00;
        out.join = style & 0xF000;
        return true;
    }
    // A cosmetic pen must be one pixel wide; other widths are refused.
    if (width != 1)
        return false;
    out = CPen(PS_SOLID, 1, brush.lbColor);
    return true;
}

POINT CDC::MoveTo(int x, int y) {
    return std::exchange(pos_, POINT{x, y});
}

bool CDC::LineTo(int x, int y) {
    if (!cr_)
        return false;
    POINT from = pos_;
    // The position moves even when the pen is null and nothing is drawn, so a following line
    // starts at the right place.
    pos_ = POINT{x, y};
    if (pen_.style == PS_NULL)
        return true;
    if (pen_.width <= 1 && pen_.style == PS_SOLID && (from.x == x || from.y == y)) {
        // Axis-parallel: the pixels from the start up to, not including, the end.
        RECT r = from.y == y ? normalised(from.x, y, x, y + 1) : normalised(x, from.y, x + 1, y);
        // A line drawn backwards must still include its start and leave out its end. From (6, 5)
        // to (2, 5) the rectangle runs from 3 up to but not including 7, so pixels 3 to 6 are
        // drawn; forwards from 2 to 6 it is pixels 2 to 5.
        if (from.y == y && x < from.x)
            r = RECT{x + 1, y, from.x + 1, y + 1};
        if (from.x == x && y < from.y)
            r = RECT{x, y + 1, x + 1, from.y + 1};
        FillSolidRect(r, pen_.color);
        return true;
    }
    // Adding one half puts the path through the centres of the pixels.
    cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr_, x + 0.5, y + 0.5);
    strokePath();
    return true;
}

bool CDC::Polyline(std::span<const POINT> points) {
    if (!cr_ || points.empty())
        return false;
    if (pen_.geometric && pen_.style != PS_NULL) {
        // One path, so that the joins are the pen's.
        cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
        strokePath();
        return true;
    }
    // The other pens draw segment by segment through LineTo(), which moves the current position;
    // it is put back because a polyline must not change it.
    POINT keep = pos_;
    MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        LineTo(points[i].x, points[i].y);
    pos_ = keep;
    return true;
}

bool CDC::PolyPolyline(std::span<const POINT> points, std::span<const std::uint32_t> counts) {
    if (!cr_ || counts.empty())
        return false;
    size_t at = 0;
    for (std::uint32_t n : counts) {
        // The comparison is made with the points that are left, so a huge count cannot overflow.
        // With five points and counts 2 and 4 the first line is drawn, then 4 is more than the
        // remaining 3 and the result is false.
        if (n < 2 || n > points.size() - at)
            return false;
        Polyline(points.subspan(at, n));
        at += n;
    }
    return true;
}

int CDC::SetPolyFillMode(int mode) {
    // 0 is the failure result, and the mode in force stays. fillWithBrush() turns the mode into
    // Cairo's fill rule.
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(fillMode_, mode);
}

bool CDC::Polygon(std::span<const POINT> points) {
    if (!cr_ || points.size() < 2)
        return false;
    cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
    // The last point is joined to the first here, so the caller need not repeat it.
    cairo_close_path(cr_);
    fillAndStroke();
    return true;
}

bool CDC::Rectangle(int l, int t, int r, int b) {
    if (!cr_)
        return false;
    // Right and bottom are outside the figure: Rectangle(0, 0, 10, 10) has its frame in rows and
    // columns 0 and 9.
    RECT rc = normalised(l, t, r, b);
    if (!brush_.null)
        FillSolidRect(rc, brush_.color);
    if (pen_.style != PS_NULL)
        FrameRect(rc, CBrush(pen_.color));
    return true;
}

bool CDC::RoundRect(int l, int t, int r, int b, int ew, int eh) {
    if (!cr_)
        return false;
    RECT rc = normalised(l, t, r, b);
    // ew and eh are the full width and height of the corner ellipse, so they are halved, and the
    // radii stop at half the side. A width of 20 with ew = 30 gives min(15, 10) = 10.
    double rx = std::min(ew / 2.0, (rc.right - rc.left) / 2.0),
           ry = std::min(eh / 2.0, (rc.bottom - rc.top) / 2.0);
    double x0 = rc.left + 0.5, y0 = rc.top + 0.5, x1 = rc.right - 0.5, y1 = rc.bottom - 0.5;
    auto corner = [&](double cx, double cy, double a0, double a1) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        // A zero scale would make the matrix impossible to invert and put the whole context into
        // an error state, so square corners use a tiny radius. The scale is undone after each arc,
        // before the stroke, so that it does not distort the pen.
        cairo_scale(cr_, std::max(rx, 0.01), std::max(ry, 0.01));
        cairo_arc(cr_, 0, 0, 1, a0, a1);
        cairo_restore(cr_);
    };
    cairo_new_path(cr_);
    // The corners go clockwise from the top right. Cairo joins the end of one arc to the start of
    // the next with a straight line, which gives the sides.
    corner(x1 - rx, y0 + ry, -M_PI / 2, 0);
    corner(x1 - rx, y1 - ry, 0, M_PI / 2);
    corner(x0 + rx, y1 - ry, M_PI / 2, M_PI);
    corner(x0 + rx, y0 + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    fillAndStroke();
    return true;
}

bool CDC::Ellipse(int l, int t, int r, int b) {
    if (!cr_)
        return false;
    RECT rc = normalised(l, t, r, b);
    // The outline runs through pixel centres, hence the width less one: from 0 to 11 the radius is
    // 5 and the centre 5.5, so the curve reaches from 0.5 to 10.5. A figure one pixel wide or high
    // has no radius and is refused.
    double rx = (rc.right - rc.left - 1) / 2.0, ry = (rc.bottom - rc.top - 1) / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    cairo_save(cr_);
    cairo_translate(cr_, rc.left + 0.5 + rx, rc.top + 0.5 + ry);
    cairo_scale(cr_, rx, ry);
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The matrix is restored before the outline is drawn, while the path stays; otherwise the pen
    // would be stretched with the ellipse.
    cairo_restore(cr_);
    fillAndStroke();
    return true;
}

bool CDC::Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (!cr_)
        return false;
    RECT rc = normalised(l, t, r, b);
    double rx = (rc.right - rc.left - 1) / 2.0, ry = (rc.bottom - rc.top - 1) / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    double cx = rc.left + 0.5 + rx, cy = rc.top + 0.5 + ry;
    // The start and end points need not lie on the ellipse, they only give directions from the
    // centre. Dividing by the radii turns them into angles on the unit circle that is drawn under
    // the scale. An end angle of 90 degrees after a start of 0 becomes -270, so the arc covers
    // three quarters; equal angles give the full ellipse.
    double a0 = std::atan2((ys + 0.5 - cy) / ry, (xs + 0.5 - cx) / rx);
    double a1 = std::atan2((ye + 0.5 - cy) / ry, (xe + 0.5 - cx) / rx);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_new_path(cr_);
    // Counter-clockwise on the screen (y down) is towards smaller angles.
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1 >= a0 ? a1 - 2 * M_PI : a1);
    cairo_restore(cr_);
    strokePath();
    return true;
}

void CDC::FillSolidRect(const RECT& r, COLORREF c) {
    // An empty or reversed rectangle draws nothing, so callers with unordered corners normalise
    // them first.
    if (!cr_ || r.right <= r.left || r.bottom <= r.top)
        return;
    setColor(c);
    cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr_);
}

void CDC::FillRect(const RECT& r, const CBrush& brush) {
    if (brush.null || !cr_ || r.right <= r.left || r.bottom <= r.top)
        return;
    if (brush.hatch < 0) {
        FillSolidRect(r, brush.color);
        return;
    }
    cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    fillWithBrush(brush);
    // fillWithBrush() keeps the path for a stroke, and there is none here, so it is cleared.
    cairo_new_path(cr_);
}

void CDC::FrameRect(const RECT& r, const CBrush& brush) {
    if (brush.null || r.right <= r.left || r.bottom <= r.top)
        return;
    // The frame is one pixel wide and lies wholly inside the rectangle, with right and bottom
    // exclusive.
    FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, brush.color);
    FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush.color);
    FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, brush.color);
    FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, brush.color);
}

void CDC::Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    // The two light strips stop one pixel short, which leaves the top right and bottom left
    // corners to the second colour.
    FillSolidRect(RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void CDC::DrawFocusRect(const RECT& r) {
    // Dotted: every other pixel of the frame.
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(x, r.top, RGB(0, 0, 0));
        SetPixel(x, r.bottom - 1, RGB(0, 0, 0));
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(r.left, y, RGB(0, 0, 0));
        SetPixel(r.right - 1, y, RGB(0, 0, 0));
    }
}

bool CDC::SetPixel(int x, int y, COLORREF c) {
    if (!cr_)
        return false;
    // Goes through the normal fill, so the clip applies; the result is true even when the pixel is
    // clipped away.
    FillSolidRect(RECT{x, y, x + 1, y + 1}, c);
    return true;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!target_)
        return 0xFFFFFFFFu;
    // Reads the image itself after adding this DC's offset. The clip plays no part, so a child DC
    // can read pixels outside its own area.
    return target_->GetPixel(base_.x + origin_.x + x, base_.y + origin_.y + y);
}

bool CDC::GetTextMetrics(TEXTMETRIC& tm) const {
    cairo_t* cr = cr_ ? cr_ : measuringContext();
    applyFont();
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Ascent and descent are rounded up separately and then added, so the height is a whole number
    // of pixels and lines set that far apart do not overlap.
    tm.tmAscent = static_cast<int>(std::ceil(fe.ascent));
    tm.tmDescent = static_cast<int>(std::ceil(fe.descent));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmExternalLeading = 0;
    tm.tmMaxCharWidth = static_cast<int>(std::ceil(fe.max_x_advance));
    // The platform's average: the letters of the alphabet, both cases.
    cairo_text_extents_t te;
    cairo_text_extents(cr, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &te);
    // The 52 letters are averaged with rounding in whole numbers: a width of 364 gives 364 / 26 =
    // 14 and (14 + 1) / 2 = 7, while 390 gives 15 and then 8.
    tm.tmAveCharWidth = static_cast<int>((std::lround(te.x_advance) / 26 + 1) / 2);
    return true;
}

SIZE CDC::GetTextExtent(std::string_view text) const {
    cairo_t* cr = cr_ ? cr_ : measuringContext();
    applyFont();
    cairo_text_extents_t te;
    std::string u = utf8(text);
    cairo_text_extents(cr, u.c_str(), &te);
    TEXTMETRIC tm;
    GetTextMetrics(tm);
    // The width is the advance and not the inked area, so trailing blanks count. The height is
    // that of the font's line, even for an empty text.
    return SIZE{static_cast<int>(std::lround(te.x_advance)), tm.tmHeight};
}

bool CDC::TextOut(int x, int y, std::string_view text) {
    if (!cr_)
        return false;
    // An escapement turns the text about its reference point (counter-clockwise on the screen).
    bool turned = font_.lf.lfEscapement % 3600 != 0;
    if (turned) {
        cairo_save(cr_);
        // The reference point becomes the origin, so alignment, background, underline and
        // strike-out below all turn with the text. Escapement is in tenths of a degree, and
        // Cairo's positive angles go clockwise when y points down, hence the minus: 900 makes the
        // text run upwards.
        cairo_translate(cr_, x, y);
        cairo_rotate(cr_, -font_.lf.lfEscapement * M_PI / 1800.0);
        x = y = 0;
    }
    TEXTMETRIC tm;
    GetTextMetrics(tm);
    SIZE ext = GetTextExtent(text);
    int left = x;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the combined
    // value is compared as a whole and tested first.
    if ((align_ & TA_CENTER) == TA_CENTER)
        left = x - ext.cx / 2;
    else if (align_ & TA_RIGHT)
        left = x - ext.cx;
    int top = y;
    if ((align_ & TA_BASELINE) == TA_BASELINE)
        top = y - tm.tmAscent;
    else if (align_ & TA_BOTTOM)
        top = y - tm.tmHeight;
    if (bkMode_ == OPAQUE)
        FillSolidRect(RECT{left, top, left + ext.cx, top + tm.tmHeight}, bkColor_);
    applyFont();
    // The background fill leaves its own colour as the Cairo source, so the text colour is set
    // after it.
    setColor(textColor_);
    std::string u = utf8(text);
    // Cairo places text by its baseline, which lies one ascent below the top of the cell.
    cairo_move_to(cr_, left, top + tm.tmAscent);
    cairo_show_text(cr_, u.c_str());
    if (font_.lf.lfUnderline)
        FillSolidRect(RECT{left, top + tm.tmAscent + 1, left + ext.cx, top + tm.tmAscent + 2}, textColor_);
    if (font_.lf.lfStrikeOut) {
        int mid = top + tm.tmAscent * 2 / 3;
        FillSolidRect(RECT{left, mid, left + ext.cx, mid + 1}, textColor_);
    }
    if (turned)
        cairo_restore(cr_);
    return true;
}

int CDC::DrawText(std::string_view text, RECT& r, unsigned format) {
    // The ampersand marks a mnemonic unless DT_NOPREFIX: it is not drawn ("&&" draws one).
    std::string shown;
    if (format & DT_NOPREFIX) {
        shown = std::string(text);
    } else {
        // "&File" gives "File" and "a&&b" gives "a&b". An ampersand at the very end has nothing to
        // mark and is drawn.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '&' && i + 1 < text.size())
                ++i;
            shown += text[i];
        }
    }
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        // Words go on a line while they fit; a word wider than the line stands alone.
        std::vector<std::string> lines;
        std::string line;
        size_t pos = 0;
        // The position may equal the length: after a final separator one more round runs with an
        // empty word and then leaves the loop.
        while (pos <= shown.size()) {
            size_t end = shown.find_first_of(" \n", pos);
            std::string word = shown.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && GetTextExtent(candidate).cx > r.right - r.left) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            // A line feed ends the line even when it is empty, so "a\n\nb" makes three lines. One
            // at the very end adds no further line.
            if (end != std::string::npos && shown[end] == '\n') {
                lines.push_back(line);
                line.clear();
            }
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
        if (!line.empty())
            lines.push_back(line);
        TEXTMETRIC tm;
        GetTextMetrics(tm);
        int total = static_cast<int>(lines.size()) * tm.tmHeight;
        // Calculation draws nothing and changes only the bottom, since the width was given and
        // decided the breaks.
        if (format & DT_CALCRECT) {
            r.bottom = r.top + total;
            return total;
        }
        int y = r.top;
        for (const auto& l : lines) {
            RECT lr{r.left, y, r.right, y + tm.tmHeight};
            // Each line comes back in as a single line, which keeps it from being wrapped again.
            // Prefixes are off because the ampersands are already gone, and one that was meant to
            // be drawn would be lost.
            DrawText(l, lr, (format & (DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_NOPREFIX);
            y += tm.tmHeight;
        }
        return total;
    }
    SIZE ext = GetTextExtent(shown);
    if (format & DT_CALCRECT) {
        r.right = r.left + ext.cx;
        r.bottom = r.top + ext.cy;
        return ext.cy;
    }
    if ((format & DT_END_ELLIPSIS) && ext.cx > r.right - r.left) {
        // CP1250 has one byte per character, so cutting a byte never splits one. If even the dots
        // are too wide they remain alone and the clip cuts them.
        while (!shown.empty() && GetTextExtent(shown + "...").cx > r.right - r.left)
            shown.pop_back();
        shown += "...";
        ext = GetTextExtent(shown);
    }
    int x = r.left;
    if (format & DT_CENTER)
        x = r.left + (r.right - r.left - ext.cx) / 2;
    else if (format & DT_RIGHT)
        x = r.right - ext.cx;
    int y = r.top;
    if (format & DT_VCENTER)
        y = r.top + (r.bottom - r.top - ext.cy) / 2;
    else if (format & DT_BOTTOM)
        y = r.bottom - ext.cy;
    // A clip in Cairo can only be made smaller, so the state is saved first and the restore below
    // brings the old clip back.
    SaveDC();
    IntersectClipRect(r.left, r.top, r.right, r.bottom);
    // x and y were worked out for the top left corner of the text, so the caller's alignment must
    // not be applied on top of them.
    unsigned keep = SetTextAlign(TA_LEFT | TA_TOP);
    TextOut(x, y, shown);
    SetTextAlign(keep);
    RestoreDC(-1);
    return ext.cy;
}

bool CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, std::uint32_t) {
    if (!cr_ || !source || !source->target_)
        return false;
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    // The source's own offset is added to find the image pixel. For x = 100, sx = 10 and a source
    // offset of 5 the image is placed at 85, so its pixel 15 lands on 100.
    POINT so{source->base_.x + source->origin_.x, source->base_.y + source->origin_.y};
    cairo_set_source_surface(cr_, source->target_->surface(), x - sx - so.x, y - sy - so.y);
    // Pixels are replaced, alpha included, and not blended; the clip set above keeps this to the
    // target rectangle.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return true;
}

bool CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, std::uint32_t) {
    if (!cr_ || !source || !source->target_ || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    // After this scale one unit is one source pixel, so the source offsets below are given
    // unscaled.
    cairo_scale(cr_, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
    POINT so{source->base_.x + source->origin_.x, source->base_.y + source->origin_.y};
    cairo_set_source_surface(cr_, source->target_->surface(), -sx - so.x, -sy - so.y);
    // Filter and extend belong to the pattern that setting the source has just made, so they must
    // follow it. Padding repeats the edge pixels, without which smoothing would mix in
    // transparency from beyond the image border.
    cairo_pattern_set_filter(cairo_get_source(cr_),
                             stretchMode_ == HALFTONE ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return true;
}

int CDC::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(stretchMode_, mode);
}

bool CDC::PatBlt(int x, int y, int w, int h, std::uint32_t rop) {
    if (!cr_ || !target_ || (rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT))
        return false;
    // Negative widths and heights are accepted and extend to the left or upwards.
    RECT r = normalised(x, y, x + w, y + h);
    // Only what the clip lets through, in the image's pixels.
    double cx0, cy0, cx1, cy1;
    // The image memory is written directly below, so Cairo's clip has to be applied by hand. These
    // extents are the box around the clip in DC coordinates; dx and dy then lead to image pixels.
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    int dx = base_.x + origin_.x, dy = base_.y + origin_.y;
    cairo_surface_t* s = target_->surface();
    int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    int x0 = std::max({r.left, static_cast<int>(std::ceil(cx0))}) + dx;
    int y0 = std::max({r.top, static_cast<int>(std::ceil(cy0))}) + dy;
    int x1 = std::min({r.right, static_cast<int>(std::floor(cx1))}) + dx;
    int y1 = std::min({r.bottom, static_cast<int>(std::floor(cy1))}) + dy;
    // The last limit is the image itself, which keeps the loops inside its memory. When nothing is
    // left the call still succeeds.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, sw), y1 = std::min(y1, sh);
    if (x1 <= x0 || y1 <= y0)
        return true;
    auto rgb = [](COLORREF c) {
        return static_cast<std::uint32_t>(GetRValue(c)) << 16 |
               static_cast<std::uint32_t>(GetGValue(c)) << 8 | static_cast<std::uint32_t>(GetBValue(c));
    };
    std::uint32_t ink = brush_.null ? 0 : rgb(brush_.color), gap = rgb(bkColor_);
    // Pending drawing must reach the memory before it is changed, and Cairo is told of the change
    // after the loops.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int py = y0; py < y1; ++py) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + py * stride);
        for (int px = x0; px < x1; ++px) {
            // The hatch is looked up by image pixel, and its gaps take the background colour
            // whatever the background mode is.
            std::uint32_t pattern = brush_.hatch >= 0 && !hatchPixel(brush_.hatch, px, py) ? gap : ink;
            std::uint32_t& p = row[px];
            // All three operations leave the top byte alone. The two inverting ones undo
            // themselves when they are repeated with the same brush and colours.
            if (rop == PATCOPY)
                p = (p & 0xFF000000u) | pattern;
            else if (rop == PATINVERT)
                p ^= pattern;
            else
                p ^= 0x00FFFFFFu;
        }
    }
    cairo_surface_mark_dirty(s);
    return true;
}

int CDC::GetDeviceCaps(int index) const {
    return index == NUMBRUSHES ? -1 : 0;
}

bool CDC::DrawBitmap(const CBitmap& bitmap, int x, int y) {
    if (!cr_ || bitmap.isNull())
        return false;
    SIZE s = bitmap.GetSize();
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, s.cx, s.cy);
    cairo_clip(cr_);
    // Here the default operator blends by alpha, unlike BitBlt, so transparent parts of the bitmap
    // let the target show.
    cairo_set_source_surface(cr_, bitmap.surface(), x, y);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return true;
}

void CDC::IntersectClipRect(int l, int t, int r, int b) {
    if (!cr_)
        return;
    RECT rc = normalised(l, t, r, b);
    cairo_rectangle(cr_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    // The new clip is the overlap with the old one and cannot be widened again except by
    // RestoreDC(). An empty rectangle shuts out all drawing.
    cairo_clip(cr_);
}

int CDC::SaveDC() {
    if (cr_)
        cairo_save(cr_);
    // Cairo's own save covers matrix and clip, this entry the rest, and the two stacks must grow
    // and shrink together. The current position, fill mode and stretch mode are not in the entry
    // and so outlast a restore. The result is the level, counted from 1.
    saved_.push_back(Saved{origin_, pen_, brush_, font_, textColor_, bkColor_, bkMode_, align_});
    return static_cast<int>(saved_.size());
}

bool CDC::RestoreDC(int saved) {
    // A negative number counts back from the latest level: with three saved, -1 gives 3. A
    // positive one names the level itself, and 0 or a level that does not exist is refused.
    int index = saved < 0 ? static_cast<int>(saved_.size()) + saved + 1 : saved;
    if (index < 1 || index > static_cast<int>(saved_.size()))
        return false;
    // Restoring level 1 of three pops all three, so the levels above the wanted one are lost and
    // its values are applied last.
    while (static_cast<int>(saved_.size()) >= index) {
        const Saved& s = saved_.back();
        origin_ = s.origin;
        pen_ = s.pen;
        brush_ = s.brush;
        font_ = s.font;
        textColor_ = s.text;
        bkColor_ = s.bk;
        bkMode_ = s.bkMode;
        align_ = s.align;
        saved_.pop_back();
        if (cr_)
            cairo_restore(cr_);
    }
    return true;
}

} // namespace plat
