/*
 * Checks the tessellation by area, which does not depend on how GLU splits a region. Polygon
 * builds and owns heap contours, tessellates them into a temporary list and adds up the triangles
 * of its primitives; the tests compare such sums with hand-computed values or with the shoelace
 * area of the boundary. Faces are freed apart from their list, since the list does not own them.
 */
#include "gl/glarc.h"
#include "gl/gltess.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

double triangleArea(const GLVector& a, const GLVector& b, const GLVector& c) {
    // Half the cross product of two edges: (0,0), (2,0), (0,2) give 4 / 2 = 2. The absolute value
    // matters because the triangles of a strip alternate in direction.
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
}

// Total area of the triangles of every primitive.
double facesArea(const GLFacesArray& faces) {
    // Absolute areas add up, so a region covered twice shows as an excess.
    double area = 0;
    for (std::uint32_t f = 0; f < faces.count(); ++f) {
        const GLArray<GLVector>& v = faces[f]->vertices;
        switch (faces[f]->type) {
        case GL_TRIANGLES:
            // The loop below would silently skip leftover vertices.
            EXPECT_EQ(v.count() % 3, 0u);
            for (std::uint32_t i = 0; i + 2 < v.count(); i += 3)
                area += triangleArea(v[i], v[i + 1], v[i + 2]);
            break;
        case GL_TRIANGLE_STRIP:
            for (std::uint32_t i = 0; i + 2 < v.count(); ++i)
                area += triangleArea(v[i], v[i + 1], v[i + 2]);
            break;
        case GL_TRIANGLE_FAN:
            for (std::uint32_t i = 1; i + 1 < v.count(); ++i)
                area += triangleArea(v[0], v[i], v[i + 1]);
            break;
        default:
            ADD_FAILURE() << "unexpected primitive " << faces[f]->type;
        }
    }
    return area;
}

double shoelace(const GLContour& c) {
    double s = 0;
    for (std::uint32_t i = 0; i < c.points.count(); ++i) {
        const GLVector& a = c.points[i];
        // The remainder joins the last point to the first. The sum is the enclosed area only for
        // loops that do not cross themselves: the figure eight below would give 0.
        const GLVector& b = c.points[(i + 1) % c.points.count()];
        s += a.x * b.y - b.x * a.y;
    }
    return std::fabs(s) / 2;
}

// Contours as the hatch conversion builds them: heap contours in a pointer list.
struct Polygon {
    GLArray<GLContour*> contours{0, 10};
    ~Polygon() {
        for (std::uint32_t i = 0; i < contours.count(); ++i)
            delete contours[i];
    }
    GLContour* loop(std::initializer_list<GLVector> pts) {
        auto* c = new GLContour;
        for (const GLVector& p : pts)
            c->addPoint(p);
        contours.insertAt(contours.count(), c);
        return c;
    }
    GLContour* rect(double x0, double y0, double x1, double y1, bool clockwise = false) {
        // The same corners with the second and fourth swapped, which reverses the direction.
        if (clockwise)
            return loop({{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
        return loop({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
    }
    // Tessellates, checks what the caller reads and returns the area.
    double area(std::uint32_t* faceCount = nullptr) {
        auto faces = std::make_unique<GLFacesArray>();
        faces->tessellate(contours);
        double a = facesArea(*faces);
        if (faceCount)
            *faceCount = faces->count();
        // The pointers are saved first because reset takes the list's storage with it.
        std::vector<GLFaces*> owned(faces->data(), faces->data() + faces->count());
        faces.reset(); // the list does not own its faces
        for (GLFaces* f : owned)
            delete f;
        return a;
    }
};

TEST(GLFacesArray, EmptyListGivesNoFaces) {
    Polygon p;
    // Starts nonzero so that the check for 0 proves it was written.
    std::uint32_t n = 99;
    EXPECT_EQ(p.area(&n), 0.0);
    EXPECT_EQ(n, 0u);
    Polygon degenerate;
    degenerate.loop({{0, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(degenerate.area(&n), 0.0);
}

TEST(GLFacesArray, AreaOfFilledRegionsTable) {
    // The areas follow from the odd rule: the ring is 16 - 4 = 12, the island 36 - 16 + 4 = 24.
    struct Case {
        const char* name;
        void (*build)(Polygon&);
        double area;
    } cases[] = {
        {"square", [](Polygon& p) { p.rect(0, 0, 2, 2); }, 4.0},
        {"ring, same orientation", [](Polygon& p) { p.rect(0, 0, 4, 4), p.rect(1, 1, 3, 3); }, 12.0},
        {"ring, hole reversed", [](Polygon& p) { p.rect(0, 0, 4, 4), p.rect(1, 1, 3, 3, true); }, 12.0},
        {"island in a hole", [](Polygon& p) { p.rect(0, 0, 6, 6), p.rect(1, 1, 5, 5), p.rect(2, 2, 4, 4); },
         24.0},
        // A figure eight crosses itself once; both lobes are filled.
        {"figure eight",
         [](Polygon& p) {
             // The diagonals cross at (1,1), a vertex that combine has to supply; each lobe is a
             // triangle of area 1.
             p.loop({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
         },
         2.0},
        // Six bars across one strip: 24 crossings, so more than ten combined
        // vertices; under the odd rule the overlaps are empty.
        {"comb",
         [](Polygon& p) {
             // The strip has area 13 and the bars 6 * 3 = 18; the six unit overlaps drop out of
             // both, hence minus 12.
             p.rect(0, 1, 13, 2);
             for (int i = 0; i < 6; ++i)
                 p.rect(2 * i + 1, 0, 2 * i + 2, 3);
         },
         13 + 18 - 12.0},
    };
    for (const Case& c : cases) {
        Polygon p;
        c.build(p);
        EXPECT_NEAR(p.area(), c.area, 1e-9) << c.name;
    }
}

TEST(GLFacesArray, ArcBoundariesOf32Points) {
    // A disc made of two half arcs, with a square hole; and a slot with rounded ends.
    Polygon disc;
    GLContour* outer = new GLContour;
    outer->addArc(GLArc(GLVector(3, 0, 0), GLVector(-3, 0, 0), 1.0, 0, 32));
    outer->addArc(GLArc(GLVector(-3, 0, 0), GLVector(3, 0, 0), 1.0, 0, 32));
    disc.contours.insertAt(0, outer);
    disc.rect(-1, -1, 1, 1);
    // Both sides use the same boundary points, so the tolerance is tight; the comparison with the
    // true circle below allows for the error of the polyline.
    EXPECT_NEAR(disc.area(), shoelace(*outer) - 4.0, 1e-9);
    EXPECT_NEAR(shoelace(*outer), 3.141592653589793 * 9, 0.2);

    Polygon slot;
    auto* c = new GLContour;
    c->addPoint({0, 0, 0});
    c->addPoint({4, 0, 0});
    c->addArc(GLArc(GLVector(4, 0, 0), GLVector(4, 2, 0), 1.0, 0, 32));
    c->addPoint({0, 2, 0});
    c->addArc(GLArc(GLVector(0, 2, 0), GLVector(0, 0, 0), 1.0, 0, 32));
    slot.contours.insertAt(0, c);
    EXPECT_NEAR(slot.area(), shoelace(*c), 1e-9);
    // A 4 by 2 rectangle and two half discs of radius 1.
    EXPECT_NEAR(slot.area(), 8 + 3.141592653589793, 0.02);
}

TEST(GLFacesArray, TessellatingAgainAppends) {
    Polygon p;
    p.rect(0, 0, 1, 1);
    GLFacesArray faces;
    faces.tessellate(p.contours);
    std::uint32_t first = faces.count();
    faces.tessellate(p.contours);
    // Compared with the first run and not with a fixed number, since GLU chooses how many
    // primitives it makes.
    EXPECT_EQ(faces.count(), 2 * first);
    EXPECT_NEAR(facesArea(faces), 2.0, 1e-12);
    GLFaces copy(*faces[0]);
    EXPECT_EQ(copy.type, faces[0]->type);
    EXPECT_EQ(copy.vertices.count(), faces[0]->vertices.count());
    faces.deleteFaces();
}

} // namespace
