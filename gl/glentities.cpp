// The scene graph's entity classes, each drawn, streamed, measured and
// transformed, in this order:
//   helpers (vertices, colours, face attributes, frame matrices, the faces'
//     drawing, streaming and transforming);
//   GLLine; GLFace and GLFace4; GLCircle; GLEllipse; GLShell and
//     GLPolygonArray (their vertex arrays); GLMesh; GLTeaPot; GLPolygon;
//     GLSelectPoint; GLArrow; GLName, GLPushMatrix and GLPopMatrix.

#include "gl/glentities.h"

#include "gl/glstream.h"

#include <GL/gl.h>
#include <cmath>

// Gives a class its static record, null at start, and a factory returning a new heap object. The
// factory passes no arguments, so a class listed below needs a default constructor; GLName has one
// through its default argument.
#define GL_DEFINE_CLASS(Name)                                                                                \
    GLClass* Name::classRecord = nullptr;                                                                    \
    GLObject* Name::newObject() {                                                                            \
        return new Name;                                                                                     \
    }

GL_DEFINE_CLASS(GLLine)
GL_DEFINE_CLASS(GLFace)
GL_DEFINE_CLASS(GLFace4)
GL_DEFINE_CLASS(GLCircle)
GL_DEFINE_CLASS(GLEllipse)
GL_DEFINE_CLASS(GLShell)
GL_DEFINE_CLASS(GLPolygonArray)
GL_DEFINE_CLASS(GLMesh)
GL_DEFINE_CLASS(GLTeaPot)
GL_DEFINE_CLASS(GLPolygon)
GL_DEFINE_CLASS(GLSelectPoint)
GL_DEFINE_CLASS(GLArrow)
GL_DEFINE_CLASS(GLName)
GL_DEFINE_CLASS(GLPushMatrix)
GL_DEFINE_CLASS(GLPopMatrix)

namespace {

// The mapped point goes into a local because glVertex3dv reads three doubles from an address,
// which relies on x, y and z lying side by side in GLVector.
void vertex(const GLEntity& e, const GLVector& p) {
    GLVector q = e.mapPoint(p);
    glVertex3dv(&q.x);
}

// setCurrent chooses the entry that applyColour, which takes no index, then works on. Without a
// library the colour already set in OpenGL stays in force.
void useColour(GLMatLib* lib, int c) {
    if (!lib)
        return;
    lib->setCurrent(c);
    lib->applyColour();
}

// Colour or material of a face vertex by draw mode; false when the mode draws nothing.
bool faceAttribute(int mode, GLMatLib* lib, int c) {
    // Modes 0 and 1 use a plain colour, mode 2 a material on both sides, and mode 3 leaves the
    // attributes alone but still counts as drawing.
    switch (mode) {
    case 0:
    case 1:
        useColour(lib, c);
        return true;
    case 2:
        if (lib) {
            lib->setCurrent(c);
            lib->applyMaterial(GL_FRONT_AND_BACK);
        }
        return true;
    case 3:
        return true;
    default:
        return false;
    }
}

// The world transformation of the frame (origin, x, y, z).
GLMatrix frameMatrix(const GLVector& o, const GLVector& x, const GLVector& y, const GLVector& z) {
    GLMatrix m;
    GLMatrix::alignFrames(m, GLVector(), GLVector::xAxis, GLVector::yAxis, GLVector::zAxis, o, x, y, z);
    return m;
}

// The plane frame of a normal: arbitrary axis as X, normal x X as Y.
GLMatrix planeMatrix(const GLVector& origin, const GLVector& normal) {
    // The order of the cross product keeps the frame right-handed: with normal Z and x along X, Z
    // x X gives Y.
    GLVector x;
    normal.arbitraryAxis(x);
    return frameMatrix(origin, x, normal.cross(x), normal);
}

// Draws one face of N corners, so N and the primitive must agree: 3 with GL_TRIANGLES, 4 with
// GL_QUADS.
template <int N>
void drawFace(const GLEntity& e, GLFaceData<N>& f, int mode, GLMatLib* lib, unsigned primitive) {
    // Checking the range before glBegin is what lets the loop ignore the result of faceAttribute.
    if (mode < 0 || mode > 3)
        return;
    GLFillScope fill;
    glBegin(primitive);
    // Sent once, this normal stays current for the whole face unless vertex normals replace it
    // corner by corner below.
    if (f.faceNormal) {
        GLVector n = e.mapDirection(*f.faceNormal);
        glNormal3dv(&n.x);
    }
    for (int i = 0; i < N; ++i) {
        // Edge flag, colour and normal must precede the vertex, because glVertex takes the values
        // current at that moment.
        if (mode == 0)
            glEdgeFlag(f.edgeFlags[i] ? GL_TRUE : GL_FALSE);
        faceAttribute(mode, lib, f.colours[i]);
        if (f.vertexNormals) {
            GLVector n = e.mapDirection(f.vertexNormals[i]);
            glNormal3dv(&n.x);
        }
        vertex(e, f.vertices[i]);
    }
    glEnd();
}

// Stream layout: N vertices, N colours of 4 bytes, a kind byte, then N vertex normals (kind 1) or
// a single face normal (kind 0). For a triangle the first two blocks are 72 and 12 bytes. Edge
// flags are not streamed, and the face normal is left out when vertex normals exist. readFace must
// follow the same order.
template <int N> bool writeFace(GLWriteStream& s, const GLFaceData<N>& f) {
    if (!s.writeBlock(f.vertices, sizeof(GLVector) * N) || !s.writeBlock(f.colours, 4 * N))
        return false;
    if (f.vertexNormals)
        return s.writeChar(1) && s.writeBlock(f.vertexNormals.get(), sizeof(GLVector) * N);
    // Without normals a zero face normal is written; reading it back means "none".
    GLVector n = f.faceNormal ? *f.faceNormal : GLVector();
    return s.writeChar(0) && s.write(n);
}

template <int N> bool readFace(GLReadStream& s, GLFaceData<N>& f) {
    if (!s.readBlock(f.vertices, sizeof(GLVector) * N) || !s.readBlock(f.colours, 4 * N))
        return false;
    // Old normals are dropped first, so an object read a second time cannot keep normals that the
    // new data lacks.
    f.vertexNormals.reset();
    f.faceNormal.reset();
    unsigned char kind = 0;
    if (!s.readChar(kind))
        return false;
    if (kind == 1) {
        f.vertexNormals.reset(new GLVector[N]);
        return s.readBlock(f.vertexNormals.get(), sizeof(GLVector) * N);
    }
    GLVector n;
    if (!s.read(n))
        return false;
    if (!(n == GLVector()))
        f.faceNormal.reset(new GLVector(n));
    return true;
}

// Vertices move as points and normals as directions, so a translation leaves the normals alone. A
// scaling in m would change their length, hence the return to unit length.
template <int N> void transformFace(GLFaceData<N>& f, const GLMatrix& m) {
    for (auto& v : f.vertices)
        v.transformPoint(m);
    if (f.vertexNormals)
        for (int i = 0; i < N; ++i)
            f.vertexNormals[i].transformDirection(m).normalize();
    if (f.faceNormal)
        f.faceNormal->transformDirection(m).normalize();
}

} // namespace

// ---- GLLine ---------------------------------------------------------------

void GLLine::draw(int mode, GLMatLib* lib) {
    LineState s = beginLines();
    glBegin(GL_LINES);
    for (int i = 0; i < 2; ++i) {
        // Each end has its own colour, so the line blends between them under smooth shading. In
        // other modes it is drawn in the current colour.
        if (mode >= 0 && mode <= 3)
            useColour(lib, colours[i]);
        vertex(*this, points[i]);
    }
    glEnd();
    endLines(s);
}

bool GLLine::write(GLWriteStream& s) {
    // The sizes are 2 points of three doubles (2 x 24 = 48 bytes) and 2 colours of 4 bytes; they
    // must change together with the members and with read.
    return GLEntity::write(s) && s.writeBlock(points, 48) && s.writeBlock(colours, 8);
}

bool GLLine::read(GLReadStream& s) {
    return GLEntity::read(s) && s.readBlock(points, 48) && s.readBlock(colours, 8);
}

// Measures the stored points, without mapPoint, so the result is in the entity's own coordinates.
void GLLine::getExtents(GLExtents& out) {
    out.reset();
    out.addPoint(points[0]);
    out.addPoint(points[1]);
}

void GLLine::transform(const GLMatrix& m) {
    points[0].transformPoint(m);
    points[1].transformPoint(m);
}

// ---- GLFace, GLFace4 ------------------------------------------------------

void GLFace::draw(int mode, GLMatLib* lib) {
    drawFace(*this, face, mode, lib, GL_TRIANGLES);
}
bool GLFace::write(GLWriteStream& s) {
    // The base class part comes first, and the chain stops at the first failure; read keeps the
    // same order.
    return GLEntity::write(s) && writeFace(s, face);
}
bool GLFace::read(GLReadStream& s) {
    return GLEntity::read(s) && readFace(s, face);
}
void GLFace::setColor(int c) {
    for (auto& k : face.colours)
        k = c;
}
void GLFace::getExtents(GLExtents& out) {
    out.reset();
    for (auto& v : face.vertices)
        out.addPoint(v);
}
void GLFace::transform(const GLMatrix& m) {
    transformFace(face, m);
}

void GLFace4::draw(int mode, GLMatLib* lib) {
    // GL_QUADS expects the four corners in order around the outline.
    drawFace(*this, face, mode, lib, GL_QUADS);
}
bool GLFace4::write(GLWriteStream& s) {
    return GLEntity::write(s) && writeFace(s, face);
}
bool GLFace4::read(GLReadStream& s) {
    return GLEntity::read(s) && readFace(s, face);
}
void GLFace4::setColor(int c) {
    for (auto& k : face.colours)
        k = c;
}
void GLFace4::getExtents(GLExtents& out) {
    out.reset();
    for (auto& v : face.vertices)
        out.addPoint(v);
}
void GLFace4::transform(const GLMatrix& m) {
    transformFace(face, m);
}

// ---- GLCircle -------------------------------------------------------------

void GLCircle::computePoints() {
    // The replacement is stored in the member, so a later write streams 32.
    if (pointCount <= 0)
        pointCount = 32;
    if (!cache_.setCount(std::uint32_t(pointCount)))
        return;
    GLMatrix frame = planeMatrix(centre, normal);
    // The last point does not repeat the first, since GL_LINE_LOOP closes the ring. With
    // pointCount 4 and radius 2 the points are (2, 0), (0, 2), (-2, 0) and (0, -2) in the plane,
    // then placed by the frame. The division is done in double because twoPi * i comes first.
    for (std::int32_t i = 0; i < pointCount; ++i) {
        double a = gl_detail::twoPi * i / pointCount;
        GLVector p(radius * std::cos(a), radius * std::sin(a), 0.0);
        cache_[std::uint32_t(i)] = p.transformPoint(frame);
    }
}

void GLCircle::draw(int mode, GLMatLib* lib) {
    // An empty cache is the sign that the points have not been computed; once built they are
    // reused.
    if (!cache_.count())
        computePoints();
    LineState s = beginLines();
    glBegin(GL_LINE_LOOP);
    if (mode >= 0 && mode <= 3)
        useColour(lib, colour);
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        vertex(*this, cache_[i]);
    glEnd();
    endLines(s);
}

// Centre, normal, radius, point count and colour; the points are recomputed after reading.
bool GLCircle::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.write(centre) && s.write(normal) && s.writeDouble(radius) &&
           s.writeI32(pointCount) && s.writeI32(colour);
}

bool GLCircle::read(GLReadStream& s) {
    // Emptied before any reading, so the next draw or measurement rebuilds the points from the
    // fields whether or not the read succeeds.
    cache_.setCount(0);
    // Values are collected in locals and stored after the last check, so a failed read leaves the
    // circle's own fields as they were.
    GLVector c, n;
    double r = 0.0;
    std::int32_t count = 0, col = 0;
    if (!GLEntity::read(s) || !s.read(c) || !s.read(n) || !s.readDouble(r) || !s.readI32(count) ||
        !s.readI32(col))
        return false;
    // A damaged count must not make the next draw allocate gigabytes.
    if (count > maxPointCount)
        return false;
    centre = c;
    normal = n;
    radius = r;
    pointCount = count;
    colour = col;
    return true;
}

void GLCircle::getExtents(GLExtents& out) {
    if (!cache_.count())
        computePoints();
    // The extents cover the sampled points, not the exact curve: 3 points at radius 2 span only -1
    // to 2 along the plane's X axis.
    out.reset();
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        out.addPoint(cache_[i]);
}

void GLCircle::transform(const GLMatrix& m) {
    centre.transformPoint(m);
    normal.transformDirection(m);
    // The new radius is the length of the old one laid along X and transformed as a direction, so
    // a uniform scale of 2 turns 3 into 6 and a translation has no effect.
    GLVector r(radius, 0.0, 0.0);
    radius = r.transformDirection(m).length();
    // Points already computed get the same matrix, which keeps the cache in step with the fields.
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        cache_[i].transformPoint(m);
}

// ---- GLEllipse ------------------------------------------------------------

void GLEllipse::computePoints() {
    // Two points are the minimum because the step divides by n - 1. The raised value stays local;
    // pointCount is not changed.
    int n = pointCount < 2 ? 2 : pointCount;
    if (!cache_.setCount(std::uint32_t(n)))
        return;
    // Length and direction are split: the length scales the points, and the unit vector only
    // orients the frame.
    double a = majorAxis.length();
    GLVector x = majorAxis;
    x.normalize();
    GLMatrix frame = frameMatrix(centre, x, normal.cross(x), normal);
    // Both ends of the range are sampled. From 0 to 2 pi with n = 5 the step is pi / 2 and t ends
    // at 2 pi, so the last point falls on the first and the line strip closes by itself. A shorter
    // range gives an open arc.
    double step = (endParameter - startParameter) / (n - 1);
    for (int i = 0; i < n; ++i) {
        double t = startParameter + i * step;
        // With a = 2 and ratio 0.5, t = 0 gives (2, 0) and t = pi / 2 gives (0, 1).
        GLVector p(a * std::cos(t), a * std::sin(t) * ratio, 0.0);
        cache_[std::uint32_t(i)] = p.transformPoint(frame);
    }
}

void GLEllipse::draw(int mode, GLMatLib* lib) {
    if (!cache_.count())
        computePoints();
    LineState s = beginLines();
    glBegin(GL_LINE_STRIP);
    if (mode >= 0 && mode <= 3)
        useColour(lib, colour);
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        vertex(*this, cache_[i]);
    glEnd();
    endLines(s);
}

void GLEllipse::getExtents(GLExtents& out) {
    if (!cache_.count())
        computePoints();
    out.reset();
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        out.addPoint(cache_[i]);
}

// ---- GLShell, GLPolygonArray ---------------------------------------------

namespace {

// The bits go into the stream, so their values are part of the format. Vertices with indices only
// give 1 + 8 = 9.
const std::uint32_t maskVertices = 1, maskNormals = 2, maskTexCoords = 4, maskIndices = 8;

std::uint32_t arrayMask(const void* v, const void* n, const void* t, const void* i) {
    return (v ? maskVertices : 0) | (n ? maskNormals : 0) | (t ? maskTexCoords : 0) | (i ? maskIndices : 0);
}

// After the mask come the arrays that exist, in the fixed order vertices, normals, texture
// coordinates, indices; a null array leaves only its clear bit.
bool writeArrays(GLWriteStream& s, const GLArray<GLVector>* v, const GLArray<GLVector>* n,
                 const GLArray<GLVector>* t, const GLUIntArray* i) {
    if (!s.writeU32(arrayMask(v, n, t, i)))
        return false;
    if (v && !s.write(*v))
        return false;
    if (n && !s.write(*n))
        return false;
    if (t && !s.write(*t))
        return false;
    if (i && !s.write(*i))
        return false;
    return true;
}

// The pointers must be null on entry, since a clear bit leaves them untouched. Each array is
// stored in the caller's pointer before it is filled, so after a failure the entity owns it and
// freeArrays can release it.
bool readArrays(GLReadStream& s, GLArray<GLVector>*& v, GLArray<GLVector>*& n, GLArray<GLVector>*& t,
                GLUIntArray*& i) {
    std::uint32_t mask = 0;
    if (!s.readU32(mask))
        return false;
    if (mask & maskVertices) {
        v = new GLArray<GLVector>(0, 10);
        if (!s.read(*v))
            return false;
    }
    if (mask & maskNormals) {
        n = new GLArray<GLVector>(0, 10);
        if (!s.read(*n))
            return false;
    }
    if (mask & maskTexCoords) {
        t = new GLArray<GLVector>(0, 10);
        if (!s.read(*t))
            return false;
    }
    if (mask & maskIndices) {
        i = new GLUIntArray(0, 10);
        if (!s.read(*i))
            return false;
    }
    return true;
}

// True when the first `count` indices name elements of every given array,
// so OpenGL never reads past them (indices may come from a stream).
bool indicesFit(const GLUIntArray& idx, std::uint32_t count, std::uint32_t limit) {
    // Testing the count first keeps the loop inside idx. A count of 0 passes.
    if (count > idx.count())
        return false;
    for (std::uint32_t k = 0; k < count; ++k)
        if (idx[k] >= limit)
            return false;
    return true;
}

} // namespace

GLShell::~GLShell() {
    freeArrays();
}

void GLShell::freeArrays() {
    delete vertices_;
    delete normals_;
    delete texCoords_;
    delete indices_;
    // The object lives on after setArrays and read, and the destructor frees again, so the
    // pointers must not keep their old values.
    vertices_ = normals_ = texCoords_ = nullptr;
    indices_ = nullptr;
}

void GLShell::setArrays(GLArray<GLVector>* vertices, GLArray<GLVector>* normals, GLArray<GLVector>* texCoords,
                        GLUIntArray* indices, std::uint32_t indexCount) {
    // The arrays held so far are deleted first, so the caller must not pass one of them back in.
    // indexCount is stored as given and tested only when drawing.
    freeArrays();
    vertices_ = vertices;
    normals_ = normals;
    texCoords_ = texCoords;
    indices_ = indices;
    indexCount_ = indexCount;
}

void GLShell::drawElements(int mode, GLMatLib* lib, unsigned primitive) {
    if (!vertices_ || !indices_)
        return;
    // OpenGL applies one index to each enabled array, so the shortest sets the bound: 8 vertices
    // with 6 normals allow indices 0 to 5.
    std::uint32_t limit = vertices_->count();
    if (normals_)
        limit = std::min(limit, normals_->count());
    if (texCoords_)
        limit = std::min(limit, texCoords_->count());
    if (!indicesFit(*indices_, indexCount_, limit))
        return;

    // The mapped copies are members, so their memory still exists when glDrawElements reads it.
    // They are refilled on each draw, and the originals stay unmapped for write and getExtents.
    mappedVertices_.setCount(vertices_->count());
    for (std::uint32_t i = 0; i < vertices_->count(); ++i)
        mappedVertices_[i] = mapPoint((*vertices_)[i]);
    faceAttribute(mode, lib, colour_);
    GLFillScope fill;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, mappedVertices_.data());
    if (normals_) {
        mappedNormals_.setCount(normals_->count());
        for (std::uint32_t i = 0; i < normals_->count(); ++i)
            mappedNormals_[i] = mapDirection((*normals_)[i]);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_DOUBLE, 0, mappedNormals_.data());
    } else {
        // An array left enabled by earlier drawing would be read through its old pointer, so an
        // absent one is switched off explicitly.
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (texCoords_) {
        // Texture coordinates are not positions in space, so they are copied without mapping.
        mappedTexCoords_ = *texCoords_;
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_DOUBLE, 0, mappedTexCoords_.data());
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // With these arrays off, the single colour or material set by faceAttribute holds for the
    // whole shell.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDrawElements(primitive, GLsizei(indexCount_), GL_UNSIGNED_INT, indices_->data());
    // Switched off again so that later drawing does not read this shell's arrays.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GLShell::draw(int mode, GLMatLib* lib) {
    // GL_QUADS uses the indices four at a time; of 10 indices the last 2 are ignored.
    drawElements(mode, lib, GL_QUADS);
}

void GLPolygonArray::draw(int mode, GLMatLib* lib) {
    // Here the indices run once around the outline of a single polygon. Streaming and extents come
    // from GLShell.
    drawElements(mode, lib, GL_POLYGON);
}

bool GLShell::write(GLWriteStream& s) {
    return GLEntity::write(s) && writeArrays(s, vertices_, normals_, texCoords_, indices_) &&
           s.writeU32(std::uint32_t(colour_)) && s.writeU32(indexCount_);
}

bool GLShell::read(GLReadStream& s) {
    // Gives readArrays the null pointers it relies on, and avoids a leak when the object is read
    // twice.
    freeArrays();
    if (!GLEntity::read(s) || !readArrays(s, vertices_, normals_, texCoords_, indices_))
        return false;
    std::uint32_t c = 0;
    // The count is accepted as it comes; drawElements draws nothing if it exceeds the index array.
    if (!s.readU32(c) || !s.readU32(indexCount_))
        return false;
    colour_ = std::int32_t(c);
    return true;
}

void GLShell::getExtents(GLExtents& out) {
    out.reset();
    if (vertices_)
        for (std::uint32_t i = 0; i < vertices_->count(); ++i)
            out.addPoint((*vertices_)[i]);
}

// ---- GLMesh ---------------------------------------------------------------

GLMesh::~GLMesh() {
    freeArrays();
}

void GLMesh::freeArrays() {
    delete vertices_;
    delete normals_;
    delete texCoords_;
    delete indices_;
    vertices_ = normals_ = texCoords_ = nullptr;
    indices_ = nullptr;
}

// Takes ownership as GLShell::setArrays does. The grid size is set apart from it, through setGrid,
// and draw needs both.
void GLMesh::setArrays(GLArray<GLVector>* vertices, GLArray<GLVector>* normals, GLArray<GLVector>* texCoords,
                       GLUIntArray* indices) {
    freeArrays();
    vertices_ = vertices;
    normals_ = normals;
    texCoords_ = texCoords;
    indices_ = indices;
}

void GLMesh::draw(int mode, GLMatLib* lib) {
    // Unlike a shell, a mesh needs normals, because the loop sends one before each vertex.
    if (!indices_ || !vertices_ || !normals_ || rows_ <= 0 || columns_ <= 0)
        return;
    // The product is formed in 64 bits: 65536 rows by 65536 columns need 2^33 indices, which would
    // wrap to 0 in 32 bits and pass the test. Once the test is passed the number fits in 32 bits,
    // as the cast and the index arithmetic below require.
    std::uint64_t needed = 2ull * std::uint64_t(rows_) * std::uint64_t(columns_);
    if (needed > indices_->count())
        return;
    if (!indicesFit(*indices_, std::uint32_t(needed), std::min(vertices_->count(), normals_->count())))
        return;
    faceAttribute(mode, lib, colour_);
    GLFillScope fill;
    for (std::int32_t r = 0; r < rows_; ++r) {
        // Each row is a strip of its own, so nothing joins one row to the next. A strip forms
        // columns - 1 quadrilaterals: 3 columns give 2, a single column gives none.
        glBegin(GL_QUAD_STRIP);
        for (std::int32_t c = 0; c < columns_; ++c)
            for (int k = 0; k < 2; ++k) {
                // With 3 columns, row 1 and column 2 give 2 * (1 * 3 + 2) = 10, so the pair sits
                // at 10 and 11.
                std::uint32_t i = (*indices_)[2u * std::uint32_t(r * columns_ + c) + std::uint32_t(k)];
                GLVector n = mapDirection((*normals_)[i]);
                glNormal3dv(&n.x);
                vertex(*this, (*vertices_)[i]);
            }
        glEnd();
    }
}

// The two values after the colour are the row and column counts, so a mesh
// read back draws as it was written.
bool GLMesh::write(GLWriteStream& s) {
    return GLEntity::write(s) && writeArrays(s, vertices_, normals_, texCoords_, indices_) &&
           s.writeU32(std::uint32_t(colour_)) && s.writeU32(std::uint32_t(rows_)) &&
           s.writeU32(std::uint32_t(columns_));
}

bool GLMesh::read(GLReadStream& s) {
    freeArrays();
    if (!GLEntity::read(s) || !readArrays(s, vertices_, normals_, texCoords_, indices_))
        return false;
    std::uint32_t c = 0, r = 0, k = 0;
    if (!s.readU32(c) || !s.readU32(r) || !s.readU32(k))
        return false;
    colour_ = std::int32_t(c);
    // A count above 2^31 - 1 turns negative here, and draw then refuses the mesh because it wants
    // positive counts.
    rows_ = std::int32_t(r);
    columns_ = std::int32_t(k);
    return true;
}

void GLMesh::getExtents(GLExtents& out) {
    out.reset();
    if (vertices_)
        for (std::uint32_t i = 0; i < vertices_->count(); ++i)
            out.addPoint((*vertices_)[i]);
}

// ---- GLTeaPot -------------------------------------------------------------

void GLTeaPot::draw(int mode, GLMatLib* lib) {
    GLSceneBase* sc = scene();
    int displayMode = sc ? sc->displayMode() : 0;
    if (mode == 3 && displayMode == 2)
        return;
    // The saved groups cover the lighting switches, shade model, materials and front face
    // direction changed below, so glPopAttrib restores them.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT);
    if (mode == 1 && displayMode == 2) {
        glEnable(GL_LIGHTING);
        glShadeModel(GL_FLAT);
        // The mode is rewritten so that the choice below takes the material branch, as lit
        // surfaces get their colour from materials.
        mode = 2;
    }
    glFrontFace(GL_CW);
    if (lib) {
        if (mode == 0 || mode == 1) {
            lib->setCurrent(frontColour);
            lib->applyColour();
        } else if (mode == 2) {
            lib->setCurrent(frontColour);
            lib->applyMaterial(GL_FRONT);
            lib->setCurrent(backColour);
            lib->applyMaterial(GL_BACK);
        }
    }
    glPushMatrix();
    GLVector c = mapPoint(centre);
    glTranslated(c.x, c.y, c.z);
    glRotated(90.0, 1.0, 0.0, 0.0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
    glPopMatrix();
    glPopAttrib();
}

bool GLTeaPot::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.write(centre) && s.writeDouble(size);
}

bool GLTeaPot::read(GLReadStream& s) {
    return GLEntity::read(s) && s.read(centre) && s.readDouble(size);
}

void GLTeaPot::getExtents(GLExtents& out) {
    out.reset();
    // A cube around the centre with half edge size: centre (1, 1, 1) and size 2 span -1 to 3 on
    // each axis.
    out.addPoint(GLVector(centre.x - size, centre.y - size, centre.z - size));
    out.addPoint(GLVector(centre.x + size, centre.y + size, centre.z + size));
}

// ---- GLPolygon ------------------------------------------------------------

GLPolygon::~GLPolygon() {
    for (std::uint32_t i = 0; i < contours_.count(); ++i)
        delete contours_[i];
    // A list exists only after a draw. glDeleteLists needs a current OpenGL context, so the
    // polygon must be destroyed while its context is current.
    if (displayList_)
        glDeleteLists(displayList_, 1);
}

void GLPolygon::draw(int mode, GLMatLib* lib) {
    // Set outside the display list, so a later setColor shows without recording the list again.
    if (mode >= 0 && mode <= 2)
        faceAttribute(mode, lib, colour_);
    GLFillScope fill;
    // The contours are tessellated on the first draw and the list is replayed afterwards, so they
    // must be complete before that draw. If no list can be had, nothing is drawn and the next draw
    // tries again.
    if (!displayList_) {
        displayList_ = glGenLists(1);
        if (!displayList_)
            return;
        // GL_COMPILE records without drawing, so the first draw needs the glCallList below as
        // well.
        glNewList(displayList_, GL_COMPILE);
        glTessellateDirect(contours_, scene());
        glEndList();
    }
    glCallList(displayList_);
}

void GLPolygon::getExtents(GLExtents& out) {
    out.reset();
    for (std::uint32_t i = 0; i < contours_.count(); ++i)
        for (std::uint32_t k = 0; k < contours_[i]->points.count(); ++k)
            out.addPoint(contours_[i]->points[k]);
}

// ---- GLSelectPoint --------------------------------------------------------

double GLSelectPoint::halfSize() {
    // pixelSize turns pixels into scene units: size 8 at 0.5 units per pixel gives a half size of
    // 2. Without a scene a pixel counts as one unit.
    GLSceneBase* sc = scene();
    return (sc ? sc->pixelSize() : 1.0) * size * 0.5;
}

std::vector<GLSelectPoint::Stroke> GLSelectPoint::strokes(double h) const {
    std::vector<Stroke> out;
    // Codes 500 and 501 become regular polygons, a triangle and a near circle of 32 corners. Kinds
    // that match no branch, 0 and 1 among them, end in the diagonal cross.
    int kind = markerKind == 500 ? 3 : markerKind == 501 ? 32 : markerKind;
    if (kind == 2) {
        out.push_back({GL_LINE_STRIP, {GLVector(0, h, 0), GLVector(0, -h, 0)}});
    } else if ((kind >= 3 && kind <= 8) || kind == 32) {
        // A highlighted marker is an outline, a normal one is filled. The fan may start at a
        // corner because a regular polygon is convex.
        Stroke s{unsigned(isHighlighted() ? GL_LINE_LOOP : GL_TRIANGLE_FAN), {}};
        for (int i = 0; i < kind; ++i) {
            // Kind 4 with h = 1 has corners (1, 0), (0, 1), (-1, 0) and (0, -1), a square standing
            // on its tip.
            double a = gl_detail::twoPi * i / kind;
            s.points.emplace_back(h * std::cos(a), h * std::sin(a), 0.0);
        }
        out.push_back(std::move(s));
    } else if (kind == 502) {
        double s = 2.0 * h;
        out.push_back({GL_LINES, {GLVector(0, -s / 6, 0), GLVector(0, s / 6, 0)}});
        out.push_back(
            {GL_LINE_LOOP, {GLVector(-h, 2 * s / 3, 0), GLVector(-h, s, 0), GLVector(h, 2 * s / 3, 0)}});
    } else if (kind == 503) {
        // Two open angles pointing along X, with their tips at 0 and at h.
        out.push_back({GL_LINE_STRIP, {GLVector(-h, h, 0), GLVector(0, 0, 0), GLVector(-h, -h, 0)}});
        out.push_back({GL_LINE_STRIP, {GLVector(0, h, 0), GLVector(h, 0, 0), GLVector(0, -h, 0)}});
    } else {
        out.push_back(
            {GL_LINES, {GLVector(-h, -h, 0), GLVector(h, h, 0), GLVector(-h, h, 0), GLVector(h, -h, 0)}});
    }
    return out;
}

void GLSelectPoint::draw(int mode, GLMatLib* lib) {
    if (isHidden())
        return;
    LineState s = beginLines();
    GLMatrix frame = frameMatrix(position, axes[0], axes[1], axes[2]);
    for (const Stroke& st : strokes(halfSize())) {
        std::unique_ptr<GLFillScope> fill;
        // Only filled strokes take a fill scope. It opens before glBegin and closes after glEnd,
        // when the iteration ends.
        if (st.primitive == GL_TRIANGLE_FAN)
            fill = std::make_unique<GLFillScope>();
        glBegin(st.primitive);
        if (mode >= 0 && mode <= 3)
            useColour(lib, colour);
        // p is a copy because transformPoint changes the point it is called on. The marker's frame
        // applies first, the scene mapping in vertex second.
        for (GLVector p : st.points)
            vertex(*this, p.transformPoint(frame));
        glEnd();
    }
    endLines(s);
}

bool GLSelectPoint::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.write(position) && s.writeI32(colour);
}

bool GLSelectPoint::read(GLReadStream& s) {
    return GLEntity::read(s) && s.read(position) && s.readI32(colour);
}

void GLSelectPoint::getExtents(GLExtents& out) {
    out.reset();
    if (isHidden() || !shown)
        return;
    // The half size follows the scene's pixel size, so these extents change with the zoom.
    double h = halfSize();
    GLMatrix frame = frameMatrix(position, axes[0], axes[1], axes[2]);
    for (GLVector p : {GLVector(-h, -h, 0), GLVector(h, -h, 0), GLVector(h, h, 0), GLVector(-h, h, 0)})
        out.addPoint(p.transformPoint(frame));
}

// Moves the position and turns the axes; the size is in pixels and is not scaled by m.
void GLSelectPoint::transform(const GLMatrix& m) {
    position.transformPoint(m);
    for (auto& a : axes)
        a.transformDirection(m);
}

// ---- GLArrow --------------------------------------------------------------

void GLArrow::shape(GLVector head[3], GLVector shaft[4]) {
    GLSceneBase* sc = scene();
    double L = (sc ? sc->pixelSize() : 1.0) * length;
    // With L = 6 the tip is at (0, 0), the base of the head at (2, 2) and (2, -2), and the shaft
    // runs from x = 2 to 6 with y from -1 to 1.
    head[0].set(0, 0, 0);
    head[1].set(L / 3, L / 3, 0);
    head[2].set(L / 3, -L / 3, 0);
    shaft[0].set(L / 3, L / 6, 0);
    shaft[1].set(L / 3, -L / 6, 0);
    shaft[2].set(L, -L / 6, 0);
    shaft[3].set(L, L / 6, 0);
    GLMatrix rot;
    rot.setRotationZ(angle);
    GLMatrix place = GLMatrix::product(rot, frameMatrix(origin, axes[0], axes[1], axes[2]));
    auto finish = [&](GLVector& p) {
        // The mirroring must come before the placement, while X is still the arrow's axis. With L
        // = 6 the tip moves from x = 0 to 6 and the end of the shaft from 6 to 0.
        if (!tipAtOrigin)
            p.x = L - p.x;
        p.transformPoint(place);
    };
    for (int i = 0; i < 3; ++i)
        finish(head[i]);
    for (int i = 0; i < 4; ++i)
        finish(shaft[i]);
}

void GLArrow::draw(int mode, GLMatLib* lib) {
    if (isHidden())
        return;
    GLVector head[3], shaft[4];
    shape(head, shaft);
    LineState s = beginLines();
    GLFillScope fill;
    glBegin(GL_TRIANGLES);
    // The colour stays current after glEnd, so it serves the shaft as well.
    if (mode >= 0 && mode <= 3)
        useColour(lib, colour);
    for (auto& p : head)
        vertex(*this, p);
    glEnd();
    glBegin(GL_QUADS);
    for (auto& p : shaft)
        vertex(*this, p);
    glEnd();
    endLines(s);
}

bool GLArrow::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.write(origin) && s.writeI32(colour) && s.writeDouble(length) &&
           s.writeDouble(angle) && s.writeChar(tipAtOrigin);
}

bool GLArrow::read(GLReadStream& s) {
    return GLEntity::read(s) && s.read(origin) && s.readI32(colour) && s.readDouble(length) &&
           s.readDouble(angle) && s.readChar(tipAtOrigin);
}

void GLArrow::getExtents(GLExtents& out) {
    out.reset();
    if (isHidden() || !shown)
        return;
    GLVector head[3], shaft[4];
    // Taking the corners from the same method as draw keeps extents and picture in agreement.
    shape(head, shaft);
    for (auto& p : head)
        out.addPoint(p);
    for (auto& p : shaft)
        out.addPoint(p);
}

// ---- GLName, GLPushMatrix, GLPopMatrix -----------------------------------

void GLName::drawSelect(int, GLMatLib*) {
    // Replaces the top of the selection name stack, which must already hold an entry. Names are
    // unsigned, so -1 is loaded as 4294967295.
    glLoadName(GLuint(name));
}
bool GLName::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.writeU32(std::uint32_t(name));
}
bool GLName::read(GLReadStream& s) {
    std::uint32_t v = 0;
    if (!GLEntity::read(s) || !s.readU32(v))
        return false;
    name = std::int32_t(v);
    return true;
}

void GLPushMatrix::draw(int, GLMatLib*) {
    // Saving before multiplying lets GLPopMatrix undo the change. Nested markers combine, because
    // glMultMatrixd multiplies onto the current matrix.
    glPushMatrix();
    glMultMatrixd(matrix.data());
}
bool GLPushMatrix::write(GLWriteStream& s) {
    return GLEntity::write(s) && s.write(matrix);
}
bool GLPushMatrix::read(GLReadStream& s) {
    return GLEntity::read(s) && s.read(matrix);
}

void GLPopMatrix::draw(int, GLMatLib*) {
    // Needs an earlier push; on an empty stack OpenGL reports an underflow and keeps the matrix.
    glPopMatrix();
}
