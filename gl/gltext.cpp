/*
 * Draws text as filled glyph shapes. A GLTextStyle reads a character's outline with FreeType,
 * flattens its curves into contours, tessellates them at height 10000 and keeps the result for
 * each character code. GLText copies those faces for each character and moves them to the place,
 * size and plane of the text. Both draw and getExtents rely on buildGlyphs, which does its work
 * once, and draw then records a display list; height, insertion, rotation, normal and styleNumber
 * therefore have to be set before the first of these calls.
 */
#include "gl/gltext.h"

#include "gl/glplatform.h"
#include "platform/text/cp1250.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

GLClass* GLTextStyle::classRecord = nullptr;
GLClass* GLText::classRecord = nullptr;
GLObject* GLTextStyle::newObject() {
    return new GLTextStyle;
}
GLObject* GLText::newObject() {
    return new GLText;
}

namespace {

// Glyphs are stored at this cell height; a text of height 2.5 scales them by 0.00025.
const double styleHeight = 10000.0;

GLVector fixedPoint(const GLGlyphPoint& p) {
    return GLVector(p.x / 65536.0, p.y / 65536.0, 0.0);
}

} // namespace

void glGlyphContours(const std::vector<GLGlyphPolygon>& polygons, GLArray<GLContour*>& out) {
    for (const GLGlyphPolygon& poly : polygons) {
        auto* c = new GLContour;
        c->addPoint(fixedPoint(poly.start));
        GLGlyphPoint pen = poly.start;
        for (const GLGlyphRecord& r : poly.records) {
            if (r.type == GLGlyphRecord::line) {
                for (const GLGlyphPoint& p : r.points)
                    c->addPoint(fixedPoint(p));
                if (!r.points.empty())
                    pen = r.points.back();
                continue;
            }
            // Spline: pieces from the pen through each control point to the
            // midpoint of it and the next (the last piece to the last point).
            for (std::size_t i = 0; i + 1 < r.points.size(); ++i) {
                // Points P0, P1, P2 give two pieces: pen, P0, midpoint of P0 and P1; then that
                // midpoint, P1, P2.
                GLGlyphPoint a = pen, b = r.points[i], e;
                if (i + 2 == r.points.size())
                    e = r.points[i + 1];
                else
                    e = {(r.points[i].x + r.points[i + 1].x) / 2, (r.points[i].y + r.points[i + 1].y) / 2};
                // Forward differences of a + 2t(b - a) + t^2(a - 2b + e) with t in steps of 1/2.
                std::int64_t ddx = std::int64_t(a.x) - 2 * std::int64_t(b.x) + e.x;
                // Widened before doubling: 10000 is 655360000 in 16.16, and four such terms exceed
                // 32 bits.
                std::int64_t ddy = std::int64_t(a.y) - 2 * std::int64_t(b.y) + e.y;
                // For a = 0, b = 8, e = 8: ddx is -8 and dx is 8 - 2 = 6, so the first step
                // reaches 6; dx then drops by 4 to 2 and the second step reaches 8, which is e.
                std::int64_t dx = (std::int64_t(b.x) - a.x) + (ddx >> 2);
                std::int64_t dy = (std::int64_t(b.y) - a.y) + (ddy >> 2);
                std::int64_t px = a.x, py = a.y;
                for (int step = 0; step < (1 << 1); ++step) {
                    px += dx;
                    py += dy;
                    dx += ddx >> 1;
                    dy += ddy >> 1;
                    c->addPoint(GLVector(double(px) / 65536.0, double(py) / 65536.0, 0.0));
                }
                // The shifts drop fractions, so the last step can miss e by a unit or two;
                // starting the next piece from the exact point keeps the error from adding up.
                pen = e;
            }
        }
        c->addPoint(fixedPoint(poly.start));
        out.add(c);
    }
}

// ---- GLTextStyle ----------------------------------------------------------

struct GLTextStyle::Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, because FT_Done_FreeType also destroys the faces of its library. Either
    // may be null after a failed load.
    ~Font() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

std::string GLTextStyle::systemFontFile() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

GLTextStyle::GLTextStyle() {
    load(systemFontFile());
}

GLTextStyle::GLTextStyle(const std::string& fontFile) {
    load(fontFile);
}

GLTextStyle::~GLTextStyle() {
    for (Glyph& g : glyphs_) {
        for (std::uint32_t i = 0; i < g.contours.count(); ++i)
            delete g.contours[i];
        if (g.faces) {
            g.faces->deleteFaces();
            delete g.faces;
        }
    }
}

void GLTextStyle::load(const std::string& fontFile) {
    // font_ is set only at the end, so each early return leaves the style invalid and frees what
    // was opened.
    auto f = std::make_unique<Font>();
    if (FT_Init_FreeType(&f->library) != 0)
        return;
    if (FT_New_Face(f->library, fontFile.c_str(), 0, &f->face) != 0) {
        glplat::messageBox("Nelze načíst písmo " + fontFile, nullptr, GL_MB_ICONWARNING);
        return;
    }
    FT_Face face = f->face;
    // Height 10000 is the cell height (ascent + descent), as a font's height in logical units.
    double cell = double(face->ascender) - double(face->descender);
    if (cell <= 0)
        return;
    // The em size that makes the cell 10000 high: 2000 units per em with ascender 1900 and
    // descender -600 give a cell of 2500 and 8000 pixels per em.
    auto ppem = FT_UInt(styleHeight * face->units_per_EM / cell + 0.5);
    if (FT_Set_Pixel_Sizes(face, 0, ppem) != 0)
        return;
    const FT_Size_Metrics& m = face->size->metrics;
    externalLeading_ = double(m.height - (m.ascender - m.descender)) / 64.0;
    if (externalLeading_ < 0)
        externalLeading_ = 0;
    font_ = std::move(f);
}

bool GLTextStyle::isValid() const {
    return font_ != nullptr;
}

bool GLTextStyle::glyphRecords(unsigned char code, std::vector<GLGlyphPolygon>& out,
                               GLGlyphMetrics& metrics) {
    out.clear();
    if (!font_)
        return false;
    FT_Face face = font_->face;
    // A character the font lacks gets index 0, the font's missing-glyph shape.
    FT_UInt index = FT_Get_Char_Index(face, plat::text::cp1250ToUnicode(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // Set before the outline checks, so a glyph refused below still has its advance.
    metrics.cellIncX = slot->advance.x / 64.0;
    metrics.cellIncY = slot->advance.y / 64.0;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& o = slot->outline;
    // 26.6 to 16.16.
    auto fixed = [&](int i) {
        return GLGlyphPoint{std::int32_t(o.points[i].x * 1024), std::int32_t(o.points[i].y * 1024)};
    };
    auto on = [&](int i) { return FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON; };
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        int last = o.contours[c];
        if (last - first + 1 < 2) {
            first = last + 1;
            continue;
        }
        for (int i = first; i <= last; ++i)
            if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC)
                return false; // not a TrueType outline
        GLGlyphPolygon poly;
        // The start is an on-curve point; between two off-curve ends it is their midpoint.
        std::vector<int> seq;
        // seq lists the points still to visit; a font point used as the start is left out of it.
        if (on(first)) {
            poly.start = fixed(first);
            for (int i = first + 1; i <= last; ++i)
                seq.push_back(i);
        } else if (on(last)) {
            poly.start = fixed(last);
            for (int i = first; i < last; ++i)
                seq.push_back(i);
        } else {
            // Halving before adding avoids overflow and loses nothing, as the values are multiples
            // of 1024. Both ends stay in seq because this start is not one of the font's points.
            GLGlyphPoint a = fixed(first), b = fixed(last);
            poly.start = {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
            for (int i = first; i <= last; ++i)
                seq.push_back(i);
        }
        for (std::size_t k = 0; k < seq.size(); ++k) {
            if (on(seq[k])) {
                if (poly.records.empty() || poly.records.back().type != GLGlyphRecord::line)
                    poly.records.push_back({GLGlyphRecord::line, {}});
                poly.records.back().points.push_back(fixed(seq[k]));
                continue;
            }
            // A spline record: its off-curve points, then the on-curve point
            // that ends it (the start when the contour wraps).
            GLGlyphRecord r{GLGlyphRecord::qspline, {}};
            while (k < seq.size() && !on(seq[k]))
                r.points.push_back(fixed(seq[k++]));
            // k now stands on the point that ends the record, and the loop steps past it; at the
            // end of seq the curve closes on the start.
            r.points.push_back(k < seq.size() ? fixed(seq[k]) : poly.start);
            poly.records.push_back(std::move(r));
        }
        out.push_back(std::move(poly));
        first = last + 1;
    }
    // An empty outline, such as that of a space, is a success with no polygons.
    return true;
}

bool GLTextStyle::build(unsigned char code) {
    Glyph& g = glyphs_[code];
    if (g.built)
        return g.faces != nullptr;
    // Set before the work, so a character that failed is not tried again; its null faces mark the
    // failure.
    g.built = true;
    std::vector<GLGlyphPolygon> polys;
    if (!glyphRecords(code, polys, g.metrics))
        return false;
    glGlyphContours(polys, g.contours);
    // Made even without contours, so a space has an empty list and not null.
    g.faces = new GLFacesArray;
    if (g.contours.count())
        g.faces->tessellate(g.contours);
    return true;
}

const GLFacesArray* GLTextStyle::faces(unsigned char code) {
    build(code);
    return glyphs_[code].faces;
}

const GLArray<GLContour*>* GLTextStyle::contours(unsigned char code) {
    build(code);
    return &glyphs_[code].contours;
}

GLGlyphMetrics GLTextStyle::metrics(unsigned char code) {
    build(code);
    return glyphs_[code].metrics;
}

// ---- GLText ---------------------------------------------------------------

GLText::GLText(const char* text, int colour) : colour_(colour) {
    // Lines are split at line feeds.
    const char* s = text ? text : "";
    // What follows the last line feed is a line too: a text ending in a line feed gets an empty
    // last line, and an empty text has one empty line.
    while (true) {
        const char* e = std::strchr(s, '\n');
        std::size_t n = e ? std::size_t(e - s) : std::strlen(s);
        char* line = static_cast<char*>(std::malloc(n + 1));
        if (line) {
            std::memcpy(line, s, n);
            line[n] = 0;
            lines_.add(line);
        }
        if (!e)
            break;
        s = e + 1;
    }
}

GLText::~GLText() {
    for (std::uint32_t i = 0; i < lines_.count(); ++i)
        std::free(lines_[i]);
    freeGlyphs();
    if (displayList_)
        glDeleteLists(displayList_, 1);
}

void GLText::freeGlyphs() {
    for (GLFacesArray* f : glyphs_) {
        f->deleteFaces();
        delete f;
    }
    glyphs_.clear();
}

GLTextStyle* GLText::style() {
    if (GLSceneBase* sc = scene()) {
        if (styleNumber >= 0 && std::uint32_t(styleNumber) < sc->textStyles().count())
            if (auto* st = dynamic_cast<GLTextStyle*>(sc->textStyles().get(std::uint32_t(styleNumber))))
                return st;
    }
    // Built on first need and shared by all texts without a usable style; a scene entry of another
    // type also ends up here.
    static GLTextStyle systemStyle;
    return &systemStyle;
}

std::uint32_t GLText::buildGlyphs() {
    if (built_)
        return std::uint32_t(glyphs_.size());
    built_ = true;
    GLTextStyle* st = style();
    double scale = height / styleHeight;

    GLMatrix t;
    // The factors of t act in order: insertion to the origin, rotation about Z, tilt into the
    // plane of normal, and back.
    GLVector neg = insertion;
    t.setTranslation(neg.negate());
    GLMatrix rot;
    rot.setRotationZ(rotation);
    t *= rot;
    GLVector x;
    normal.arbitraryAxis(x);
    GLMatrix frame;
    GLMatrix::alignFrames(frame, GLVector(), GLVector::xAxis, GLVector::yAxis, GLVector::zAxis, GLVector(), x,
                          normal.cross(x), normal);
    t *= frame;
    GLMatrix back;
    back.setTranslation(insertion);
    t *= back;

    GLVector pen = insertion;
    for (std::uint32_t l = 0; l < lines_.count(); ++l) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(lines_[l]); *p; ++p) {
            // Each character gets a list, even an empty one, so list numbers match characters,
            // line feeds left out.
            auto* list = new GLFacesArray;
            if (const GLFacesArray* src = st->faces(*p)) {
                // At height 2 with pen.x = 10, glyph x 5000 becomes 5000 * 0.0002 + 10 = 11 before
                // t is applied.
                GLMatrix m;
                m.setScaleX(scale);
                m.setScaleY(scale);
                m.setTranslation(pen);
                m *= t;
                for (std::uint32_t i = 0; i < src->count(); ++i) {
                    // Copied because the style's faces serve other texts and must stay at height
                    // 10000.
                    auto* f = new GLFaces(*(*src)[i]);
                    f->transform(m);
                    list->add(f);
                }
            }
            glyphs_.push_back(list);
            pen.x += st->metrics(*p).cellIncX * scale;
        }
        // The pen moves in unrotated text coordinates, as t does the turning. Height 2 and leading
        // 1000 lower it by 0.2 + 2 = 2.2.
        pen.x = insertion.x;
        pen.y -= st->externalLeading() * scale + height;
    }
    glyphCount_ = std::int32_t(glyphs_.size());
    return std::uint32_t(glyphs_.size());
}

void GLText::draw(int mode, GLMatLib* lib) {
    if (mode == 3)
        return;
    buildGlyphs();
    // Colour is set outside the display list, so a change by setColor shows without recording
    // again.
    if (lib && (mode == 0 || mode == 1)) {
        lib->setCurrent(colour_);
        lib->applyColour();
    } else if (lib && mode == 2) {
        lib->setCurrent(colour_);
        lib->applyMaterial(GL_FRONT_AND_BACK);
    }
    GLFillScope fill;
    if (displayList_) {
        glCallList(displayList_);
        return;
    }
    // The first draw records and shows at once. If glGenLists gives 0, the faces are drawn
    // directly and the next draw tries again.
    displayList_ = glGenLists(1);
    if (displayList_)
        glNewList(displayList_, GL_COMPILE_AND_EXECUTE);
    // The text is flat, so one normal serves all vertices. Mapped values are recorded, so later
    // draws repeat the mapping of the first.
    GLVector n = mapDirection(normal);
    glNormal3dv(&n.x);
    for (GLFacesArray* list : glyphs_)
        for (std::uint32_t i = 0; i < list->count(); ++i) {
            const GLFaces* f = (*list)[i];
            glBegin(GLenum(f->type));
            for (std::uint32_t k = 0; k < f->vertices.count(); ++k) {
                GLVector p = mapPoint(f->vertices[k]);
                glVertex3dv(&p.x);
            }
            glEnd();
        }
    if (displayList_)
        glEndList();
}

void GLText::getExtents(GLExtents& out) {
    buildGlyphs();
    // The box is taken from unmapped coordinates, unlike draw; a text without faces leaves it as
    // reset made it.
    out.reset();
    for (GLFacesArray* list : glyphs_)
        for (std::uint32_t i = 0; i < list->count(); ++i)
            for (std::uint32_t k = 0; k < (*list)[i]->vertices.count(); ++k)
                out.addPoint((*list)[i]->vertices[k]);
}
