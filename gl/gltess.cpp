/*
 * Fills closed loops with triangles, strips and fans through the GLU tessellator, along two paths.
 * One collects the primitives as heap GLFaces in a GLFacesArray, whose callbacks receive the array
 * as polygon data and share its state_; the other sends them straight to OpenGL. glTessellateLoops
 * wraps the first path for plain coordinate vectors. GLU keeps vertex addresses until the polygon
 * ends, so both paths hold their points in place until gluTessEndPolygon returns.
 */
#include "gl/gltess.h"

#include "gl/glarc.h"
#include "gl/glentity.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <deque>

#ifndef GLAPIENTRY
#define GLAPIENTRY
#endif

bool GLContour::addArc(const GLArc& arc) {
    if (std::fabs(arc.startAngle() - arc.endAngle()) < 1e-10)
        return false;
    GLArray<GLVector> pts(0, 10);
    arc.getPoints(pts);
    points.append(pts);
    return true;
}

void GLFaces::transform(const GLMatrix& m) {
    for (std::uint32_t i = 0; i < vertices.count(); ++i)
        vertices[i].transformPoint(m);
}

// Combined vertices live in a deque: GLU keeps their addresses until the
// polygon ends, and a deque never moves an element when it grows at the end.
struct tessState {
    std::deque<GLVector> combined;
    GLFaces* current = nullptr;
};

// GLU takes plain C functions, so these are static and reach the array through the pointer passed
// to gluTessBeginPolygon.
struct TessCallbacks {
    static void GLAPIENTRY begin(GLenum type, void* data) {
        auto* a = static_cast<GLFacesArray*>(data);
        delete a->state_->current; // only after a primitive GLU never ended
        a->state_->current = new GLFaces;
        a->state_->current->type = int(type);
    }
    // v is the address given to gluTessVertex or written by combine, in both cases the x of a
    // GLVector. The copy lets the faces outlive the contours.
    static void GLAPIENTRY vertex(void* v, void* data) {
        auto* a = static_cast<GLFacesArray*>(data);
        if (a->state_->current)
            a->state_->current->vertices.add(GLVector(static_cast<const double*>(v)));
    }
    static void GLAPIENTRY end(void* data) {
        auto* a = static_cast<GLFacesArray*>(data);
        if (a->state_->current)
            a->add(a->state_->current);
        // The array now holds the primitive; a pointer left here would be deleted again by the
        // next begin or by tessellate.
        a->state_->current = nullptr;
    }
    // GLU calls this where edges cross or points merge, and cannot fill crossing loops without it.
    // Neighbours and weights are ignored because a vertex carries only its position.
    static void GLAPIENTRY combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
        auto* a = static_cast<GLFacesArray*>(data);
        a->state_->combined.emplace_back(coords[0], coords[1], coords[2]);
        *out = &a->state_->combined.back().x;
    }
};

using TessCallback = void(GLAPIENTRY*)();

void GLFacesArray::tessellate(const GLArray<GLContour*>& contours) {
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return;
    state_ = new tessState;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&TessCallbacks::begin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&TessCallbacks::vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&TessCallbacks::end));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCallbacks::combine));
    // With the normal given, GLU projects on the XY plane instead of deriving a plane from the
    // points. No winding rule is set, so the default odd rule decides: a loop directly inside
    // another is a hole whatever its direction, and the hole flag is not read.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, this);
    // Starts an empty contour that the first gluNextContour closes; from then on each loop ends
    // where the next one starts.
    gluTessBeginContour(tess);
    for (std::uint32_t i = 0; i < contours.count(); ++i) {
        GLContour* c = contours[i];
        if (!c)
            continue;
        gluNextContour(tess, GLU_UNKNOWN);
        for (std::uint32_t k = 0; k < c->points.count(); ++k) {
            GLVector& p = c->points[k];
            gluTessVertex(tess, &p.x, &p.x);
        }
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // Null after a complete run, since end clears it; otherwise the primitive never reached the
    // array.
    delete state_->current;
    delete state_;
    state_ = nullptr;
}

void GLFacesArray::deleteFaces() {
    for (std::uint32_t i = 0; i < count(); ++i)
        delete (*this)[i];
    // Without this the list would keep dangling pointers and a second call would delete them
    // again.
    setCount(0);
}

namespace {

// The polygon driver's combine store: one list of the library, emptied
// after each polygon (elements never move while a polygon is open).
std::deque<GLVector>& directCombined() {
    // The callbacks used here get no data pointer, so the store is shared by all callers and only
    // one direct polygon can be open at a time.
    static std::deque<GLVector> store;
    return store;
}

void GLAPIENTRY directCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out) {
    directCombined().emplace_back(coords[0], coords[1], coords[2]);
    *out = &directCombined().back().x;
}

void GLAPIENTRY directBegin(GLenum type) {
    glBegin(type);
}
void GLAPIENTRY directVertex(const GLdouble* v) {
    glVertex3dv(v);
}
void GLAPIENTRY directEnd() {
    glEnd();
}

} // namespace

void glTessellateDirect(const GLArray<GLContour*>& contours, const GLSceneBase* scene) {
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < contours.count(); ++i)
        if (contours[i])
            total += contours[i]->points.count();
    // All input points in one pre-sized list, so their addresses stay fixed.
    GLArray<GLVector> points(total, 10);
    // Growth during the loop would move points GLU already refers to, so nothing is drawn unless
    // the capacity is exact. Loops of 4 and 3 points and a null give 7.
    if (total && points.capacity() != total)
        return;
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&directBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(&directVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&directEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<TessCallback>(&directCombine));
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, nullptr);
    gluTessBeginContour(tess);
    for (std::uint32_t i = 0; i < contours.count(); ++i) {
        GLContour* c = contours[i];
        if (!c)
            continue;
        gluNextContour(tess, c->hole == 1 ? GLU_INTERIOR : GLU_EXTERIOR);
        for (std::uint32_t k = 0; k < c->points.count(); ++k) {
            // Points are mapped before tessellation, so inside and outside are decided in mapped
            // coordinates.
            points.add(GLSceneBase::mapPoint(scene, c->points[k]));
            GLVector& p = points[points.count() - 1];
            gluTessVertex(tess, &p.x, &p.x);
        }
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    directCombined().clear();
}

bool glTessellateLoops(const std::vector<std::vector<double>>& loops, std::vector<double>& triangles) {
    GLArray<GLContour*> contours(0, 10);
    for (const std::vector<double>& loop : loops) {
        auto* contour = new GLContour;
        // A trailing odd number is ignored: five values give two points.
        for (size_t i = 0; i + 1 < loop.size(); i += 2)
            contour->addPoint(GLVector(loop[i], loop[i + 1], 0));
        contours.add(contour);
    }
    // tessellate reports no failure, so a throwaway tessellator tells whether GLU can supply one.
    GLUtesselator* probe = gluNewTess();
    bool ok = probe != nullptr;
    if (probe)
        gluDeleteTess(probe);
    GLFacesArray faces;
    if (ok && contours.count() > 0)
        faces.tessellate(contours);
    auto corner = [&](const GLVector& p) {
        triangles.push_back(p.x);
        triangles.push_back(p.y);
    };
    auto triangle = [&](const GLVector& a, const GLVector& b, const GLVector& c) {
        corner(a);
        corner(b);
        corner(c);
    };
    for (std::uint32_t f = 0; f < faces.count(); ++f) {
        const GLArray<GLVector>& v = faces[f]->vertices;
        std::uint32_t n = v.count();
        switch (faces[f]->type) {
        case GL_TRIANGLES:
            for (std::uint32_t i = 0; i + 2 < n; i += 3)
                triangle(v[i], v[i + 1], v[i + 2]);
            break;
        case GL_TRIANGLE_STRIP:
            // Five vertices give 012, 123 and 234; the corners keep the strip's order, so the
            // direction alternates.
            for (std::uint32_t i = 0; i + 2 < n; ++i)
                triangle(v[i], v[i + 1], v[i + 2]);
            break;
        case GL_TRIANGLE_FAN:
            // Five vertices give 012, 023 and 034.
            for (std::uint32_t i = 1; i + 1 < n; ++i)
                triangle(v[0], v[i], v[i + 1]);
            break;
        default:
            break;
        }
    }
    faces.deleteFaces();
    for (std::uint32_t i = 0; i < contours.count(); ++i)
        delete contours[i];
    return ok;
}
