/*
 * Implements what entities share: growing a bounding box, mapping points through the owning scene,
 * flag bits, and saving and restoring OpenGL state around drawing. It also holds materials and the
 * library that sends the current one to OpenGL. The library remembers whether the colour or the
 * full material was last applied, so repeated calls cost nothing until the index or the array
 * changes. The drawing calls need a current OpenGL context.
 */
#include "gl/glentity.h"

#include "gl/glstream.h"

#include <GL/gl.h>
#include <algorithm>
#include <limits>

// These stay null until GLObjectInit::initialize registers the classes and stores their records
// here.
GLClass* GLEntity::classRecord = nullptr;
GLClass* GLMatLib::classRecord = nullptr;
GLClass* GLTexture::classRecord = nullptr;
GLClass* GLMaterial::classRecord = nullptr;

GLObject* GLMatLib::newObject() {
    return new GLMatLib;
}
GLObject* GLTexture::newObject() {
    return new GLTexture;
}
GLObject* GLMaterial::newObject() {
    return new GLMaterial;
}

// ---- GLExtents ------------------------------------------------------------

void GLExtents::reset() {
    // An empty box is turned inside out, with its maximum at the lowest double and its minimum at
    // the highest, so the first ordinary point replaces both corners.
    const double big = std::numeric_limits<double>::max();
    max_.set(-big, -big, -big);
    min_.set(big, big, big);
}

void GLExtents::addPoint(const GLVector& p) {
    for (int i = 0; i < 3; ++i) {
        // Two separate tests, not an else: after a reset, adding (1, 2, 3) has to set both corners
        // to (1, 2, 3).
        if (p[i] > max_[i])
            max_[i] = p[i];
        if (p[i] < min_[i])
            min_[i] = p[i];
    }
}

// Adding a box that was just reset changes nothing, because its reversed limits never win a
// comparison.
void GLExtents::addExtents(const GLExtents& e) {
    for (int i = 0; i < 3; ++i) {
        if (e.max_[i] > max_[i])
            max_[i] = e.max_[i];
        if (e.min_[i] < min_[i])
            min_[i] = e.min_[i];
    }
}

bool GLExtents::isValid() const {
    for (int i = 0; i < 3; ++i)
        if (min_[i] > max_[i])
            return false;
    // Equal corners count as valid, so a single point or a flat face has a proper box.
    return true;
}

// ---- GLSceneBase ----------------------------------------------------------

GLVector GLSceneBase::mapPoint(const GLSceneBase* s, const GLVector& p) {
    if (!s)
        return p;
    GLVector r = p;
    return r.transformPoint(s->sceneMatrix());
}

GLVector GLSceneBase::mapDirection(const GLSceneBase* s, const GLVector& d) {
    if (!s)
        return d;
    GLVector r = d;
    return r.transformDirection(s->sceneMatrix());
}

// Multiplies by a matrix stored column by column, with the translation in elements 12 to 14. For
// example, (1, 2, 3, 1) with a shift of 10 in x gives (11, 2, 3, 1), while w = 0 drops the shift.
// There is no division by w. The arrays must not overlap, since out[0] is stored before in[0] is
// read again.
void GLSceneBase::mapHomogeneous(const GLSceneBase* s, const float in[4], float out[4]) {
    if (!s) {
        std::copy_n(in, 4, out);
        return;
    }
    const GLMatrix& m = s->sceneMatrix();
    for (int j = 0; j < 4; ++j)
        out[j] = float(in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j]);
}

// ---- GLEntity -------------------------------------------------------------

void GLEntity::setHighlight(bool on) {
    if (on)
        flags_ |= flagHighlighted;
    else
        flags_ &= ~std::uint32_t(flagHighlighted);
}

void GLEntity::setHidden(bool on) {
    if (on)
        flags_ |= flagHidden;
    else
        flags_ &= ~std::uint32_t(flagHidden);
}

GLSceneBase* GLEntity::scene() const {
    // The cast adjusts nothing, so user_ must hold the address of the GLSceneBase part itself;
    // zero gives null.
    return reinterpret_cast<GLSceneBase*>(static_cast<std::uintptr_t>(user_));
}

GLVector GLEntity::mapPoint(const GLVector& p) const {
    return GLSceneBase::mapPoint(scene(), p);
}

GLVector GLEntity::mapDirection(const GLVector& d) const {
    return GLSceneBase::mapDirection(scene(), d);
}

// Callers must hand the returned state to endLines, or lighting stays off and the width stays
// changed for later drawing. Lighting is off so that lines show the plain current colour.
GLEntity::LineState GLEntity::beginLines() const {
    LineState s;
    s.lighting = glIsEnabled(GL_LIGHTING);
    if (s.lighting)
        glDisable(GL_LIGHTING);
    glGetFloatv(GL_LINE_WIDTH, &s.width);
    glLineWidth(isHighlighted() ? highlightLineWidth_ : lineWidth_);
    return s;
}

void GLEntity::endLines(const LineState& s) {
    glLineWidth(s.width);
    if (s.lighting)
        glEnable(GL_LIGHTING);
}

GLFillScope::GLFillScope() {
    // Preset so that the destructor has valid modes even if the query stores fewer than two
    // values.
    modes_[0] = GL_FILL;
    modes_[1] = GL_FILL;
    glGetIntegerv(GL_POLYGON_MODE, modes_);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

GLFillScope::~GLFillScope() {
    // Front and back are restored one by one because they may have had different modes.
    glPolygonMode(GL_FRONT, modes_[0]);
    glPolygonMode(GL_BACK, modes_[1]);
}

// ---- GLMaterial -----------------------------------------------------------

GLMaterial::GLMaterial(const GLMaterial& o) : GLObject(o) {
    *this = o;
}

GLMaterial& GLMaterial::operator=(const GLMaterial& o) {
    if (this == &o)
        return *this;
    std::copy_n(o.diffuse, 4, diffuse);
    std::copy_n(o.ambient, 4, ambient);
    std::copy_n(o.specular, 4, specular);
    std::copy_n(o.emission, 4, emission);
    shininess = o.shininess;
    // Each material deletes its own texture, so the copy gets a new one; sharing the pointer would
    // delete it twice.
    setTexture(o.texture_ ? new GLTexture : nullptr);
    return *this;
}

GLMaterial::~GLMaterial() {
    delete texture_;
}

void GLMaterial::setTexture(GLTexture* t) {
    // Without this test, setting the texture already held would delete it and keep a dangling
    // pointer.
    if (t == texture_)
        return;
    delete texture_;
    texture_ = t;
}

void GLMaterial::apply(unsigned face) const {
    glMaterialfv(face, GL_AMBIENT, ambient);
    glMaterialfv(face, GL_DIFFUSE, diffuse);
    glMaterialfv(face, GL_SPECULAR, specular);
    glMaterialfv(face, GL_EMISSION, emission);
    glMaterialf(face, GL_SHININESS, shininess);
}

// The field order must match read; it is not the order apply uses.
bool GLMaterial::write(GLWriteStream& s) const {
    if (!s.writeBlock(diffuse, 16) || !s.writeBlock(ambient, 16) || !s.writeBlock(specular, 16) ||
        !s.writeBlock(emission, 16) || !s.writeFloat(shininess))
        return false;
    if (!s.writeChar(texture_ ? 1 : 0))
        return false;
    return texture_ ? texture_->write(s) : true;
}

bool GLMaterial::read(GLReadStream& s) {
    unsigned char hasTexture = 0;
    if (!s.readBlock(diffuse, 16) || !s.readBlock(ambient, 16) || !s.readBlock(specular, 16) ||
        !s.readBlock(emission, 16) || !s.readFloat(shininess) || !s.readChar(hasTexture))
        return false;
    // The old texture goes only after all fixed fields were read, so a short stream leaves it in
    // place, though fields read before the cut are already replaced.
    setTexture(nullptr);
    if (hasTexture == 1) {
        texture_ = new GLTexture;
        return texture_->read(s);
    }
    return true;
}

// ---- GLMatLib -------------------------------------------------------------

GLMatLib::~GLMatLib() {
    if (materials_) {
        materials_->deleteAll();
        delete materials_;
    }
}

// Passing the array already held keeps it but still clears both flags, so the next apply call
// sends its values again.
void GLMatLib::setMaterials(GLObjectArray* materials) {
    if (materials_ && materials_ != materials) {
        materials_->deleteAll();
        delete materials_;
    }
    materials_ = materials;
    colourApplied_ = materialApplied_ = 0;
}

void GLMatLib::setCurrent(int index) {
    if (index == current_)
        return;
    current_ = index;
    colourApplied_ = materialApplied_ = 0;
    extra_ = 0;
}

// Null when there is no array, when the index is negative, as at the start, or when it is past the
// end.
GLMaterial* GLMatLib::currentMaterial() const {
    if (!materials_ || current_ < 0 || std::uint32_t(current_) >= materials_->count())
        return nullptr;
    return static_cast<GLMaterial*>(materials_->get(std::uint32_t(current_)));
}

void GLMatLib::applyColour() {
    if (colourApplied_)
        return;
    // Each apply method clears the other's flag, so switching between colour and material sends
    // the values again. The flag is set even when there is no current material, in which case
    // nothing is sent.
    colourApplied_ = 1;
    materialApplied_ = 0;
    if (GLMaterial* m = currentMaterial())
        glColor4fv(m->diffuse);
}

void GLMatLib::applyMaterial(unsigned face) {
    if (materialApplied_)
        return;
    materialApplied_ = 1;
    colourApplied_ = 0;
    if (GLMaterial* m = currentMaterial())
        m->apply(face);
}
