#pragma once
#pragma GCC visibility push(default)
// Drawing without a screen: device contexts over Cairo image surfaces with
// the framework's class and method names (CDC, CPen, CBrush, CFont, CBitmap).
//
// Coordinates are pixels, y down; a pixel (x, y) covers [x, x+1) x [y, y+1),
// rectangles exclude their right and bottom edge, as on the platform. Lines
// of width 1 are drawn through pixel centres without antialiasing so frames
// land on exact pixels; text is antialiased. Colours are COLORREF values
// (0x00BBGGRR). Fonts are real FreeType fonts reached through Cairo:
// "DejaVu Sans" stands in for the dialog font, "DejaVu Sans Mono" for the
// fixed one; any face name the platform would resolve to a fixed font maps
// to the latter, every other to the former. Texts are CP1250 and converted
// to UTF-8 only for Cairo.
//
// A CDC draws into one image (its own, or a window's part of another one:
// an origin offset and a clip, see CDC::CreateChild). Objects are values
// here: SelectObject copies them and gives back the previous one. All of it
// is single-threaded per DC; distinct DCs may be used by distinct threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace plat {

using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr int GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

struct POINT {
    int x = 0, y = 0;
};
struct SIZE {
    int cx = 0, cy = 0;
};

// System colours (GetSysColor), the classic scheme.
constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
              COLOR_INFOBK = 24, COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
              COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
COLORREF GetSysColor(int index);

// Pen styles, background modes, text alignment, DrawText formats.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
// Extended pens (ExtCreatePen): a geometric pen is as wide as it says, with
// round ends and joins unless told otherwise.
constexpr int PS_GEOMETRIC = 0x00010000, PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100,
              PS_ENDCAP_FLAT = 0x200, PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
// Brush styles and hatches (a hatch is an 8 x 8 pattern anchored at the device origin).
constexpr unsigned BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;
// Polygon fill modes, stretch modes, device capabilities.
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int BLACKONWHITE = 1, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int NUMBRUSHES = 16;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr unsigned TA_LEFT = 0, TA_TOP = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr unsigned DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
                   DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_END_ELLIPSIS = 0x8000;
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
// Stock objects (GetStockObject).
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, BLACK_BRUSH = 4, NULL_BRUSH = 5,
              WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, ANSI_FIXED_FONT = 11, DEFAULT_GUI_FONT = 17;
// Raster operations of BitBlt that the callers use.
constexpr std::uint32_t SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
                        DSTINVERT = 0x00550009;

class CPen {
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) : style(style), width(width), color(color) {}
    bool CreatePen(int s, int w, COLORREF c) {
        style = s;
        width = w;
        color = c;
        return true;
    }
    int style = PS_SOLID, width = 1;
    COLORREF color = 0;
    bool geometric = false; // ExtCreatePen with PS_GEOMETRIC: `width` pixels, its caps and joins
    int endCap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
};

struct LOGBRUSH {
    unsigned lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    int lbHatch = 0;
};

// An extended pen; only solid geometric and cosmetic pens are made. Gives false (and `out` unchanged)
// for a style it does not know.
bool ExtCreatePen(int style, int width, const LOGBRUSH& brush, CPen& out);

class CBrush {
  public:
    CBrush() = default;
    explicit CBrush(COLORREF c) : color(c), null(false) {}
    bool CreateSolidBrush(COLORREF c) {
        color = c;
        null = false;
        return true;
    }
    bool CreateHatchBrush(int hatchStyle, COLORREF c) {
        color = c;
        null = false;
        hatch = hatchStyle;
        return hatchStyle >= HS_HORIZONTAL && hatchStyle <= HS_DIAGCROSS;
    }
    bool CreateBrushIndirect(const LOGBRUSH& lb) {
        if (lb.lbStyle == BS_HATCHED)
            return CreateHatchBrush(lb.lbHatch, lb.lbColor);
        if (lb.lbStyle == BS_NULL)
            return null = true;
        return CreateSolidBrush(lb.lbColor);
    }
    COLORREF color = RGB(255, 255, 255);
    bool null = false;
    int hatch = -1; // a hatch style: lines in `color`, the gaps in the DC's background (when opaque)
};

// The parts of LOGFONT that matter here.
struct LOGFONT {
    int lfHeight = 0; // < 0: character (em) height in pixels; > 0: cell height; 0: 8 points
    int lfWeight = FW_NORMAL;
    int lfEscapement = 0; // tenths of a degree, counter-clockwise on the screen: the text's direction
    int lfOrientation = 0;
    bool lfItalic = false, lfUnderline = false, lfStrikeOut = false;
    std::string lfFaceName;
};

struct TEXTMETRIC {
    int tmHeight = 0, tmAscent = 0, tmDescent = 0, tmAveCharWidth = 0, tmMaxCharWidth = 0,
        tmExternalLeading = 0;
};

class CFont {
  public:
    bool CreateFontIndirect(const LOGFONT& lf);
    // The platform's point-size form: tenths of a point at 96 pixels per inch.
    bool CreatePointFont(int pointTenths, std::string_view face);
    bool GetLogFont(LOGFONT& out) const {
        out = lf;
        return true;
    }
    // Cairo's family for this font ("DejaVu Sans" or "DejaVu Sans Mono").
    const char* family() const;
    double emPixels() const; // Cairo font size
    LOGFONT lf;
};

// The dialog font (8 points of the stand-in face): what controls use unless given another.
const CFont& dialogFont();

// An image: 32-bit pixels, owned. Empty until created or loaded.
class CBitmap {
  public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    CBitmap(CBitmap&& o) noexcept;
    CBitmap& operator=(CBitmap&& o) noexcept;

    bool CreateBitmap(int width, int height, COLORREF fill = RGB(255, 255, 255));
    // An image with an alpha channel, wholly transparent (icons and image lists draw through it).
    bool CreateTransparent(int width, int height);
    // PNG bytes (untrusted: a damaged image gives false).
    bool LoadPng(std::span<const std::byte> png);
    bool LoadPngFile(const std::filesystem::path& file);
    // The bitmap resource of that number (a PNG) from the current resource module.
    bool LoadBitmap(unsigned id);
    // A copy of another image's pixels (an empty one empties this).
    bool CopyFrom(const CBitmap& other);
    bool SavePng(const std::filesystem::path& file) const;
    void DeleteObject();
    SIZE GetSize() const;
    bool isNull() const { return surface_ == nullptr; }
    COLORREF GetPixel(int x, int y) const; // 0xFFFFFFFF outside
    cairo_surface_t* surface() const { return surface_; }

  private:
    cairo_surface_t* surface_ = nullptr;
};

// Device context.
class CDC {
  public:
    CDC() = default;
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Draws into `bitmap` (which must outlive the DC).
    bool Attach(CBitmap& bitmap);
    // A memory DC compatible with another (an empty one; select a bitmap into it).
    bool CreateCompatibleDC(CDC* other);
    // Draws into the bitmap selected by SelectObject(CBitmap*).
    CBitmap* SelectObject(CBitmap* bitmap);
    // A DC drawing into the same image as `parent`, with the origin moved by
    // (x, y) and everything clipped to (x, y, x + cx, y + cy).
    bool CreateChild(CDC& parent, int x, int y, int cx, int cy);
    bool isValid() const { return cr_ != nullptr; }

    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    CFont SelectObject(const CFont& font);
    // Stock objects: the kind picks which of the three is changed.
    void SelectStockObject(int object);

    COLORREF SetTextColor(COLORREF c);
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetBkColor() const { return bkColor_; }
    int SetBkMode(int mode);
    unsigned SetTextAlign(unsigned align);
    POINT SetViewportOrg(int x, int y);
    POINT GetViewportOrg() const { return origin_; }

    POINT MoveTo(int x, int y);
    bool LineTo(int x, int y);
    bool Polyline(std::span<const POINT> points);
    // Several polylines: counts[i] points each, one after the other in `points`.
    bool PolyPolyline(std::span<const POINT> points, std::span<const std::uint32_t> counts);
    bool Polygon(std::span<const POINT> points);
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return fillMode_; }
    bool Rectangle(int l, int t, int r, int b);
    bool Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool RoundRect(int l, int t, int r, int b, int ellipseW, int ellipseH);
    bool Ellipse(int l, int t, int r, int b);
    // The arc of the ellipse in the box from the ray to (xs, ys) counter-clockwise to the ray to (xe, ye).
    bool Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye);
    void FillSolidRect(const RECT& r, COLORREF c);
    void FillRect(const RECT& r, const CBrush& brush);
    void FrameRect(const RECT& r, const CBrush& brush);
    // Top and left in `topLeft`, bottom and right in `bottomRight`, one pixel wide.
    void Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight);
    void DrawFocusRect(const RECT& r);
    bool SetPixel(int x, int y, COLORREF c);
    COLORREF GetPixel(int x, int y) const;

    bool TextOut(int x, int y, std::string_view text);
    // Lays the text out in the rectangle (DT_WORDBREAK: lines broken between words to fit
    // its width; DT_CALCRECT only measures); gives the text height.
    int DrawText(std::string_view text, RECT& r, unsigned format);
    SIZE GetTextExtent(std::string_view text) const;
    bool GetTextMetrics(TEXTMETRIC& tm) const;

    // Copies (sx, sy, w, h) of the source into (x, y) of this DC.
    bool BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, std::uint32_t rop = SRCCOPY);
    // Copies (sx, sy, sw, sh) of the source scaled into (x, y, w, h): HALFTONE averages the source
    // pixels (bilinear here), the other modes take the nearest one.
    bool StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh,
                    std::uint32_t rop = SRCCOPY);
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return stretchMode_; }
    // The selected brush's pattern combined with the pixels: PATCOPY paints it, PATINVERT XORs it
    // (a white brush inverts), DSTINVERT inverts. A hatched brush's gaps are the background colour.
    bool PatBlt(int x, int y, int w, int h, std::uint32_t rop);
    // NUMBRUSHES: -1 (more than a palette could list, as on a true-colour display); others 0.
    int GetDeviceCaps(int index) const;
    bool DrawBitmap(const CBitmap& bitmap, int x, int y);
    // Further clipping, in logical coordinates.
    void IntersectClipRect(int l, int t, int r, int b);
    int SaveDC();
    bool RestoreDC(int saved);

    // The image drawn into (null for an empty memory DC).
    CBitmap* target() const { return target_; }

  private:
    void applyFont() const;
    void setColor(COLORREF c) const;
    void strokePath() const;
    void fillAndStroke() const;
    void fillWithBrush(const CBrush& brush) const;

    cairo_t* cr_ = nullptr;
    CBitmap* target_ = nullptr;
    POINT origin_, base_, pos_;
    CPen pen_;
    CBrush brush_;
    CFont font_ = dialogFont();
    COLORREF textColor_ = 0, bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    unsigned align_ = TA_LEFT | TA_TOP;
    int fillMode_ = ALTERNATE, stretchMode_ = BLACKONWHITE;
    struct Saved {
        POINT origin;
        CPen pen;
        CBrush brush;
        CFont font;
        COLORREF text, bk;
        int bkMode;
        unsigned align;
    };
    std::vector<Saved> saved_;
};

} // namespace plat

#pragma GCC visibility pop
