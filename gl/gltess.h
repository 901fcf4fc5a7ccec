#pragma once
// Polygon tessellation: closed loops (GLContour) go through GLU's tessellator
// and come back as OpenGL primitives (GLFaces) in a GLFacesArray.

#include "gl/glarray.h"
#include "gl/glvector.h"

#include <vector>

class GLArc;

class GLContour {
  public:
    GLContour() = default;
    GLContour(const GLContour&) = delete;
    GLContour& operator=(const GLContour&) = delete;
    virtual ~GLContour() = default;

    void addPoint(const GLVector& p) { points.add(p); }
    // Appends the arc's polyline points; false (adding nothing) when its start and end angles coincide.
    bool addArc(const GLArc& arc);

    GLArray<GLVector> points{0, 10};
    int hole = 0; // 1 marks an interior loop (read by the polygon driver only)
};

class GLFaces {
  public:
    GLFaces() = default;
    GLFaces(const GLFaces& o) : vertices(o.vertices), type(o.type) {}
    GLFaces& operator=(const GLFaces&) = delete;
    virtual ~GLFaces() = default;
    // Every vertex := vertex * m as a point.
    void transform(const GLMatrix& m);

    GLArray<GLVector> vertices{0, 10};
    int type = 0; // GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN (GL_QUADS, GL_QUAD_STRIP legal too)
};

struct tessState;

// A list of primitives; it does not own them: whoever tessellated deletes each GLFaces.
class GLFacesArray : public GLArray<GLFaces*> {
  public:
    GLFacesArray() : GLArray<GLFaces*>(0, 10) {}
    explicit GLFacesArray(const GLArray<GLContour*>& contours) : GLArray<GLFaces*>(0, 10) {
        tessellate(contours);
    }
    GLFacesArray(const GLFacesArray&) = delete;
    GLFacesArray& operator=(const GLFacesArray&) = delete;
    ~GLFacesArray() override = default;

    // Appends the primitives of the polygon made of the contours (odd winding rule, normal +Z).
    void tessellate(const GLArray<GLContour*>& contours);
    // Deletes every listed GLFaces and empties the list (for owners that want it).
    void deleteFaces();

  private:
    friend struct TessCallbacks;
    tessState* state_ = nullptr;
};

// Tessellates the contours straight into the current OpenGL stream (or display
// list): holes (flag 1) as GLU_INTERIOR loops, the others as GLU_EXTERIOR.
void glTessellateDirect(const GLArray<GLContour*>& contours, const class GLSceneBase* scene);

// The same tessellation for callers that see no scene-graph types (the drawing
// exchanges reach it through their CAD-services table): each loop its x, y
// pairs; `triangles` gets x, y of three corners a triangle, strips and fans
// unrolled in GLU's order. False when GLU gives no tessellator.
bool glTessellateLoops(const std::vector<std::vector<double>>& loops, std::vector<double>& triangles);
