/*
 * Checks glyph outlines and text layout from the smallest piece up: hand-made outline records
 * turned into polylines, glyphs of a default GLTextStyle, then whole GLText objects. As the font's
 * exact shapes are not fixed here, the later tests compare separate results with each other:
 * triangle area against contour area, and glyph distances against the metrics the style reports.
 * Text positions are read from the glyph faces, so buildGlyphs() has to run before they are
 * measured.
 */
#include "gl/gltext.h"
#include "platform/msgbox/msgbox.h"
#include "tests/support/temp_root.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const std::int32_t one = 65536;

// Outline coordinates are 16.16 fixed point, so 1.75 becomes 114688. The cast cuts off finer
// fractions, and values must stay below 32768 in size to fit.
GLGlyphPoint pt(double x, double y) {
    return {std::int32_t(x * one), std::int32_t(y * one)};
}

TEST(GLGlyphContours, RecordsBecomePolylinesTable) {
    struct Case {
        const char* name;
        GLGlyphPolygon poly;
        // A spline piece contributes its point at t = 1/2 and its end. From (4, 0) over (4, 4) to
        // (0, 4) that middle point is (4 + 2*4 + 0)/4 = 3 in x and (0 + 2*4 + 4)/4 = 3 in y. The
        // start point is repeated last to close the loop.
        std::vector<GLVector> expected;
    } cases[] = {
        {"line and one-piece spline",
         {pt(0, 0), {{GLGlyphRecord::line, {pt(4, 0)}}, {GLGlyphRecord::qspline, {pt(4, 4), pt(0, 4)}}}},
         {{0, 0, 0}, {4, 0, 0}, {3, 3, 0}, {0, 4, 0}, {0, 0, 0}}},
        // Two control points: the piece boundary is their midpoint (3, 2).
        {"spline with an implicit point",
         {pt(0, 0), {{GLGlyphRecord::qspline, {pt(2, 2), pt(4, 2), pt(6, 0)}}}},
         {{0, 0, 0}, {1.75, 1.5, 0}, {3, 2, 0}, {4.25, 1.5, 0}, {6, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        GLArray<GLContour*> out(0, 10);
        glGlyphContours({c.poly}, out);
        ASSERT_EQ(out.count(), 1u) << c.name;
        const GLArray<GLVector>& p = out[0]->points;
        ASSERT_EQ(p.count(), c.expected.size()) << c.name;
        for (std::uint32_t i = 0; i < p.count(); ++i) {
            EXPECT_NEAR(p[i].x, c.expected[i].x, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(p[i].y, c.expected[i].y, 1e-4) << c.name << " " << i;
        }
        delete out[0];
    }
}

double area(const GLFacesArray& faces) {
    double a = 0;
    // The absolute value is needed for strips, where the winding flips from one triangle to the
    // next. Overlapping triangles count twice and so raise the sum above the contour area.
    auto tri = [](const GLVector& p, const GLVector& q, const GLVector& r) {
        return std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    };
    for (std::uint32_t f = 0; f < faces.count(); ++f) {
        const auto& v = faces[f]->vertices;
        if (faces[f]->type == GL_TRIANGLES)
            for (std::uint32_t i = 0; i + 2 < v.count(); i += 3)
                a += tri(v[i], v[i + 1], v[i + 2]);
        else if (faces[f]->type == GL_TRIANGLE_STRIP)
            for (std::uint32_t i = 0; i + 2 < v.count(); ++i)
                a += tri(v[i], v[i + 1], v[i + 2]);
        else
            for (std::uint32_t i = 1; i + 1 < v.count(); ++i)
                a += tri(v[0], v[i], v[i + 1]);
    }
    return a;
}

double signedShoelace(const GLContour& c) {
    double s = 0;
    for (std::uint32_t i = 0; i < c.points.count(); ++i) {
        const GLVector& a = c.points[i];
        // The modulo joins the last point to the first; where a contour already repeats its first
        // point, the extra term is zero.
        const GLVector& b = c.points[(i + 1) % c.points.count()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

TEST(GLTextStyle, GlyphsOfTheSystemFont) {
    GLTextStyle style;
    ASSERT_TRUE(style.isValid());
    // 'O' is a ring: the faces cover the outer loop less the inner one.
    const GLArray<GLContour*>* o = style.contours('O');
    ASSERT_EQ(o->count(), 2u);
    double a0 = signedShoelace(*(*o)[0]), a1 = signedShoelace(*(*o)[1]);
    EXPECT_LT(a0 * a1, 0.0); // opposite orientations
    // The difference of magnitudes does not depend on which of the two loops is stored first.
    EXPECT_NEAR(area(*style.faces('O')), std::fabs(std::fabs(a0) - std::fabs(a1)), 1e-6 * std::fabs(a0));
    // Glyphs are about as tall as the style's height.
    GLExtents e;
    for (std::uint32_t i = 0; i < (*o)[0]->points.count(); ++i)
        e.addPoint((*o)[0]->points[i]);
    EXPECT_GT(e.maximum().y - e.minimum().y, 5000.0);
    EXPECT_LT(e.maximum().y - e.minimum().y, 10000.0);
    EXPECT_GT(style.metrics('O').cellIncX, 3000.0);
    // Codes are CP1250: 0xF8 is a Czech r with caron, a glyph of its own.
    EXPECT_GT(style.faces(0xF8)->count(), 0u);
    // The caron adds at least one loop to those of the plain letter.
    EXPECT_GT(style.contours(0xF8)->count(), style.contours('r')->count());
    EXPECT_EQ(style.faces(' ')->count(), 0u);
    EXPECT_GT(style.metrics(' ').cellIncX, 0.0);
}

TEST(GLTextStyle, MissingFontIsReported) {
    vxtest::TempRuntimeRoot root;
    GLTextStyle style("/nonexistent/font.ttf");
    EXPECT_FALSE(style.isValid());
    EXPECT_EQ(style.faces('A'), nullptr);
    auto shown = plat::readMessageBoxRecords();
    // One record in total: faces() on the invalid style must not show a second message.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("/nonexistent/font.ttf"), std::string::npos);
}

GLExtents boxOf(const GLFacesArray& f) {
    GLExtents e;
    for (std::uint32_t i = 0; i < f.count(); ++i)
        for (std::uint32_t k = 0; k < f[i]->vertices.count(); ++k)
            e.addPoint(f[i]->vertices[k]);
    return e;
}

TEST(GLText, LinesAndLayout) {
    GLText text("AA\nA", 1);
    EXPECT_EQ(text.lineCount(), 2u);
    EXPECT_STREQ(text.line(0), "AA");
    EXPECT_STREQ(text.line(1), "A");
    text.height = 10;
    text.insertion.set(100, 50, 0);
    ASSERT_EQ(text.buildGlyphs(), 3u);
    GLExtents a = boxOf(*text.glyphFaces(0)), b = boxOf(*text.glyphFaces(1)), c = boxOf(*text.glyphFaces(2));
    ASSERT_TRUE(a.isValid());
    // Metrics count in 1/10000 of the text height: a cellIncX of 6000 at height 10 advances 6.
    double advance = text.style()->metrics('A').cellIncX * 10 / 10000;
    EXPECT_NEAR(b.minimum().x - a.minimum().x, advance, 1e-9);
    EXPECT_NEAR(b.minimum().y, a.minimum().y, 1e-9);
    double down = text.style()->externalLeading() * 10 / 10000 + 10;
    EXPECT_NEAR(a.minimum().y - c.minimum().y, down, 1e-9);
    EXPECT_NEAR(c.minimum().x, a.minimum().x, 1e-9);
    EXPECT_GE(a.minimum().x, 100.0 - 1e-9);
    EXPECT_LT(a.maximum().y, 60.0);

    // A quarter turn about the insertion point: the line runs up the Y axis.
    GLText turned("AA", 1);
    turned.height = 10;
    turned.insertion.set(100, 50, 0);
    turned.rotation = 3.141592653589793 / 2;
    ASSERT_EQ(turned.buildGlyphs(), 2u);
    GLExtents ta = boxOf(*turned.glyphFaces(0)), tb = boxOf(*turned.glyphFaces(1));
    EXPECT_NEAR(tb.minimum().y - ta.minimum().y, advance, 1e-6);
    // The glyph's upward direction now points to negative X, so the letter lies left of the
    // insertion point.
    EXPECT_LE(ta.maximum().x, 100.0 + 1e-6);
}

} // namespace
