#pragma once
// Text as filled glyph outlines: GLTextStyle holds the outlines of one font
// at height 10000 (read with FreeType), GLText lays a text out with them.

#include "gl/glarray.h"
#include "gl/glentity.h"
#include "gl/gltess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A glyph outline in the records of a native (TrueType) outline: each
// polygon has a start point and records of straight lines or quadratic
// B-splines, coordinates in 16.16 fixed point.
struct GLGlyphPoint {
    std::int32_t x = 0, y = 0; // 16.16
};
struct GLGlyphRecord {
    enum : int { line = 1, qspline = 2 };
    int type = line;
    // For a spline: control points, the last one on the curve; the points
    // between two consecutive control points are implicit.
    std::vector<GLGlyphPoint> points;
};
struct GLGlyphPolygon {
    GLGlyphPoint start;
    std::vector<GLGlyphRecord> records;
};

// Turns native outline records into closed contours: spline records are
// split at the midpoints of consecutive control points and each piece is
// approximated by forward differencing in two steps, in 16.16 arithmetic.
void glGlyphContours(const std::vector<GLGlyphPolygon>& polygons, GLArray<GLContour*>& out);

struct GLGlyphMetrics {
    double cellIncX = 0.0; // pen advance at height 10000
    double cellIncY = 0.0;
};

class GLTextStyle : public GLObject {
    GL_DECLARE_CLASS(GLTextStyle)
  public:
    // The system font (DejaVu Sans) at height 10000; see isValid.
    GLTextStyle();
    explicit GLTextStyle(const std::string& fontFile);
    ~GLTextStyle() override;

    // False when the font could not be loaded; such a style has no glyphs.
    bool isValid() const;
    // Outline records of a character code (CP1250) as the font gives them.
    bool glyphRecords(unsigned char code, std::vector<GLGlyphPolygon>& out, GLGlyphMetrics& metrics);
    // The tessellated faces of a character (built on first use), or null.
    const GLFacesArray* faces(unsigned char code);
    const GLArray<GLContour*>* contours(unsigned char code);
    GLGlyphMetrics metrics(unsigned char code);
    double externalLeading() const { return externalLeading_; }

    static std::string systemFontFile();

  private:
    void load(const std::string& fontFile);
    bool build(unsigned char code);

    struct Font;
    std::unique_ptr<Font> font_;
    double externalLeading_ = 0.0;
    struct Glyph {
        bool built = false;
        GLArray<GLContour*> contours{0, 10};
        GLFacesArray* faces = nullptr;
        GLGlyphMetrics metrics;
    };
    Glyph glyphs_[256];
};

class GLText : public GLEntity {
    GL_DECLARE_CLASS(GLText)
  public:
    GLText() : GLText("", 0) {}
    GLText(const char* text, int colour);
    ~GLText() override;

    void draw(int mode, GLMatLib* lib) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour_ = c; }
    int getColor() override { return colour_; }

    std::uint32_t lineCount() const { return lines_.count(); }
    const char* line(std::uint32_t i) const { return lines_[i]; }
    // Builds the glyph faces (once); the number of per-character face lists.
    std::uint32_t buildGlyphs();
    const GLFacesArray* glyphFaces(std::uint32_t i) const { return glyphs_[i]; }
    // The style used: the owning scene's text style of this number, else the system font's.
    GLTextStyle* style();

    int styleNumber = 0;
    double height = 1.0;
    double rotation = 0.0;
    GLVector insertion;
    GLVector normal{0.0, 0.0, 1.0};

  private:
    void freeGlyphs();
    std::int32_t colour_ = 0;
    unsigned displayList_ = 0;
    std::int32_t glyphCount_ = 0;
    bool built_ = false;
    GLArray<char*> lines_{0, 10};
    std::vector<GLFacesArray*> glyphs_;
};
