/*
 * Declares entities that hold geometry in their own coordinates and share the GLEntity interface.
 * Drawing applies mapPoint and mapDirection and takes colours or materials from a GLMatLib;
 * extents are measured without that mapping. Circles and ellipses fill a point cache on their
 * first draw or measurement, and a polygon records a display list on its first draw, so their data
 * should be set before that. Shells, meshes and polygons own the heap objects handed to them. A
 * scene must draw GLPushMatrix and GLPopMatrix in balanced pairs around the entities they affect.
 */
#pragma once
// The drawable entities of the scene graph (besides GLArc and GLText):
// lines, faces, circles, ellipses, vertex-array shells and meshes,
// tessellated polygons, selection markers, arrows, pick names and the
// matrix-stack markers a scene interleaves with its entities.

#include "gl/glarray.h"
#include "gl/glentity.h"
#include "gl/gltess.h"

#include <memory>
#include <vector>

// A forward declaration is enough, since this header handles only pointers to it.
class GLUIntArray;

class GLLine : public GLEntity {
    GL_DECLARE_CLASS(GLLine)
  public:
    GLLine() = default;
    GLLine(const GLVector& a, const GLVector& b, int colour) : points{a, b}, colours{colour, colour} {}
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colours[0] = colours[1] = c; }
    // Reports the first end only; the two ends agree after setColor but may differ after a read.
    int getColor() override { return colours[0]; }
    void transform(const GLMatrix& m) override;

    GLVector points[2];
    std::int32_t colours[2] = {0, 0};
};

// Shared by the triangle and the quadrilateral face.
template <int N> struct GLFaceData {
    GLVector vertices[N];
    std::unique_ptr<GLVector[]> vertexNormals; // N normals, vertex i with normal i; or none
    std::unique_ptr<GLVector> faceNormal;      // or none
    // Entries of the colour library, one per corner; the 32-bit type matches the 4 bytes per
    // colour in the stream.
    std::int32_t colours[N] = {};
    // 1 marks the edge starting at this corner as part of the outline, 0 hides it when the face is
    // drawn as lines.
    unsigned char edgeFlags[N];
    GLFaceData() {
        for (auto& f : edgeFlags)
            f = 1;
    }
};

class GLFace : public GLEntity {
    GL_DECLARE_CLASS(GLFace)
  public:
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override;
    int getColor() override { return face.colours[0]; }
    void transform(const GLMatrix& m) override;
    GLFaceData<3> face;
};

class GLFace4 : public GLEntity {
    GL_DECLARE_CLASS(GLFace4)
  public:
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override;
    int getColor() override { return face.colours[0]; }
    void transform(const GLMatrix& m) override;
    GLFaceData<4> face;
};

class GLCircle : public GLEntity {
    GL_DECLARE_CLASS(GLCircle)
  public:
    GLCircle() = default;
    GLCircle(const GLVector& c, const GLVector& n, double r, int colour)
        : centre(c), normal(n), radius(r), colour(colour) {}
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour = c; }
    int getColor() override { return colour; }
    void transform(const GLMatrix& m) override;

    // The largest point count a stream may give.
    static constexpr std::int32_t maxPointCount = 1 << 16;

    GLVector centre;
    GLVector normal; // a circle needs a normal before it can be drawn
    double radius = 0.0;
    // Zero or less becomes 32 when the points are computed.
    std::int32_t pointCount = 64;
    std::int32_t colour = 0;

  private:
    void computePoints();
    // Empty means not computed yet. Once filled it is cleared by read and moved along by
    // transform, but assigning the public fields does not refresh it.
    GLArray<GLVector> cache_{0, 10};
};

class GLEllipse : public GLEntity {
    GL_DECLARE_CLASS(GLEllipse)
  public:
    void draw(int mode, GLMatLib* lib) override;
    // An ellipse has no stream data (write and read succeed).
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour = c; }
    int getColor() override { return colour; }

    GLVector centre;
    // Its length is the first half axis, and its direction is where parameter 0 lies.
    GLVector majorAxis{1.0, 0.0, 0.0};
    GLVector normal{0.0, 0.0, 1.0};
    // Second half axis divided by the first: 0.5 with a major axis of length 2 gives 1.
    double ratio = 1.0;
    // Start and end are in radians; the defaults run once around the ellipse.
    double startParameter = 0.0;
    double endParameter = 6.283185307179586;
    // Counts both ends of the parameter range; a value below 2 is taken as 2, without changing
    // this field.
    std::int32_t pointCount = 64;
    std::int32_t colour = 0;

  private:
    void computePoints();
    GLArray<GLVector> cache_{0, 10};
};

// Indexed vertex arrays drawn as quadrilaterals.
class GLShell : public GLEntity {
    GL_DECLARE_CLASS(GLShell)
  public:
    GLShell() = default;
    ~GLShell() override;
    // Takes ownership of the arrays (any may be null).
    void setArrays(GLArray<GLVector>* vertices, GLArray<GLVector>* normals, GLArray<GLVector>* texCoords,
                   GLUIntArray* indices, std::uint32_t indexCount);
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour_ = c; }
    int getColor() override { return colour_; }

    // The shell keeps ownership of what these four accessors return. A pointer is null when its
    // array is absent, and is invalid after setArrays or read.
    const GLArray<GLVector>* vertices() const { return vertices_; }
    const GLArray<GLVector>* normals() const { return normals_; }
    const GLArray<GLVector>* texCoords() const { return texCoords_; }
    const GLUIntArray* indices() const { return indices_; }
    std::uint32_t indexCount() const { return indexCount_; }

  protected:
    // Does the drawing for GLShell and GLPolygonArray, which differ only in the primitive they
    // pass.
    void drawElements(int mode, GLMatLib* lib, unsigned primitive);
    void freeArrays();

    std::int32_t colour_ = 0;
    // How many indices to draw; it may be smaller than the index array but not larger.
    std::uint32_t indexCount_ = 0;
    GLArray<GLVector>* vertices_ = nullptr;
    GLArray<GLVector>* normals_ = nullptr;
    GLArray<GLVector>* texCoords_ = nullptr;
    GLUIntArray* indices_ = nullptr;
    // The mapped arrays are refilled on each draw and are not streamed. OpenGL reads directly from
    // them, so they must outlive the draw call.
    GLArray<GLVector> mappedVertices_{0, 10};
    GLArray<GLVector> mappedNormals_{0, 10};
    GLArray<GLVector> mappedTexCoords_{0, 10};
};

class GLPolygonArray : public GLShell {
    GL_DECLARE_CLASS(GLPolygonArray)
  public:
    void draw(int mode, GLMatLib* lib) override;
};

// A grid of quadrilateral strips: row r, column c uses the index pair at
// 2 * (r * columns + c); each index names a normal and a vertex.
class GLMesh : public GLEntity {
    GL_DECLARE_CLASS(GLMesh)
  public:
    GLMesh() = default;
    ~GLMesh() override;
    void setArrays(GLArray<GLVector>* vertices, GLArray<GLVector>* normals, GLArray<GLVector>* texCoords,
                   GLUIntArray* indices);
    // Stores the counts unchecked; draw refuses counts that are not positive or that need more
    // indices than exist.
    void setGrid(std::int32_t rows, std::int32_t columns) {
        rows_ = rows;
        columns_ = columns;
    }
    std::int32_t rows() const { return rows_; }
    std::int32_t columns() const { return columns_; }
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour_ = c; }
    int getColor() override { return colour_; }

  private:
    void freeArrays();
    std::int32_t colour_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
    // Owned, like the three arrays below, and released by freeArrays. A grid needs 2 * rows *
    // columns entries here.
    GLUIntArray* indices_ = nullptr;
    GLArray<GLVector>* vertices_ = nullptr;
    GLArray<GLVector>* normals_ = nullptr;
    GLArray<GLVector>* texCoords_ = nullptr;
};

class GLTeaPot : public GLEntity {
    GL_DECLARE_CLASS(GLTeaPot)
  public:
    GLTeaPot() = default;
    GLTeaPot(const GLVector& c, double s, int front, int back)
        : centre(c), size(s), frontColour(front), backColour(back) {}
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { frontColour = backColour = c; }
    int getColor() override { return frontColour; }

    GLVector centre;
    // Half the edge of the cube that getExtents reports.
    double size = 0.0;
    std::int32_t frontColour = 0;
    std::int32_t backColour = 0;
};

// Contours filled through the polygon driver into a display list.
class GLPolygon : public GLEntity {
    GL_DECLARE_CLASS(GLPolygon)
  public:
    GLPolygon() = default;
    explicit GLPolygon(int colour) : colour_(colour) {}
    ~GLPolygon() override;
    // Takes ownership.
    void addContour(GLContour* c) { contours_.add(c); }
    // The polygon still owns the contours behind these pointers.
    const GLArray<GLContour*>& contours() const { return contours_; }
    void draw(int mode, GLMatLib* lib) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour_ = c; }
    int getColor() override { return colour_; }

  private:
    std::int32_t colour_ = 0;
    // 0 means not recorded yet, since glGenLists returns 0 only when it fails.
    unsigned displayList_ = 0;
    GLArray<GLContour*> contours_{0, 10};
};

// A marker sized in pixels, so it keeps its size on screen while the scene is zoomed.
class GLSelectPoint : public GLEntity {
    GL_DECLARE_CLASS(GLSelectPoint)
  public:
    GLSelectPoint() = default;
    explicit GLSelectPoint(int kind) : markerKind(kind) {}
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour = c; }
    int getColor() override { return colour; }
    void transform(const GLMatrix& m) override;

    // The marker's outline in its own frame (before the frame and the scene), one loop or stroke per entry.
    struct Stroke {
        // An OpenGL primitive; only GL_TRIANGLE_FAN is drawn filled.
        unsigned primitive;
        std::vector<GLVector> points;
    };
    std::vector<Stroke> strokes(double h) const;
    // Half the marker size in scene units, worked out afresh from the scene's current pixel size.
    double halfSize();

    GLVector position;
    double size = 0.0;
    std::int32_t colour = 0;
    GLVector axes[3]; // zero vectors leave the world orientation
    // Zero keeps the marker out of the extents.
    std::int32_t shown = 0;
    // 2 is a stroke, 3 to 8 and 32 are regular polygons with that many corners, 500 is a triangle,
    // 501 has 32 corners, 502 and 503 have shapes of their own, and other values give a cross.
    std::int32_t markerKind = 0;
};

class GLArrow : public GLEntity {
    GL_DECLARE_CLASS(GLArrow)
  public:
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour = c; }
    int getColor() override { return colour; }

    // Head triangle then shaft quad, in world coordinates (before the scene).
    void shape(GLVector head[3], GLVector shaft[4]);

    GLVector origin;
    GLVector axes[3] = {GLVector::xAxis, GLVector::yAxis, GLVector::zAxis};
    // In pixels; shape multiplies it by the scene's pixel size.
    double length = 0.0;
    // Turn about the Z axis of the arrow's frame.
    double angle = 0.0;
    std::int32_t colour = 0;
    // Nonzero puts the tip at the origin, zero puts the end of the shaft there.
    unsigned char tipAtOrigin = 1;
    // Zero leaves the arrow out of the extents.
    unsigned char shown = 0;
};

// Names the entities drawn after it during selection; normal drawing skips it.
class GLName : public GLEntity {
    GL_DECLARE_CLASS(GLName)
  public:
    explicit GLName(int n = -1) : name(n) {}
    void draw(int, GLMatLib*) override {}
    void drawSelect(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    // A name has no geometry, so the extents are only reset.
    void getExtents(GLExtents& out) override { out.reset(); }
    void setColor(int) override {}
    int getColor() override { return 0; }
    std::int32_t name;
};

// Saves the current matrix and multiplies its own onto it; the effect lasts until the matching
// GLPopMatrix is drawn.
class GLPushMatrix : public GLEntity {
    GL_DECLARE_CLASS(GLPushMatrix)
  public:
    void draw(int mode, GLMatLib* lib) override;
    bool write(GLWriteStream& s) override;
    bool read(GLReadStream& s) override;
    void getExtents(GLExtents& out) override { out.reset(); }
    void setColor(int) override {}
    int getColor() override { return 0; }
    // Passed to OpenGL as it lies in memory, so its sixteen doubles must be in the order
    // glMultMatrixd expects.
    GLMatrix matrix;
};

// Ends the effect of the latest GLPushMatrix still open. It has no data of its own, so it does not
// override write or read.
class GLPopMatrix : public GLEntity {
    GL_DECLARE_CLASS(GLPopMatrix)
  public:
    void draw(int mode, GLMatLib* lib) override;
    void getExtents(GLExtents& out) override { out.reset(); }
    void setColor(int) override {}
    int getColor() override { return 0; }
};
