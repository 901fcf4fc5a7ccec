#include "gl/glentity.h"

#include "gl/glscene.h"

#include <GL/gl.h>
#include <limits>

GLClass* GLEntity::classRecord = nullptr;
GLClass* GLMatLib::classRecord = nullptr;

GLObject* GLMatLib::newObject() {
    return new GLMatLib;
}

// ---- GLExtents ------------------------------------------------------------

void GLExtents::reset() {
    const double big = std::numeric_limits<double>::max();
    max_.set(-big, -big, -big);
    min_.set(big, big, big);
}

void GLExtents::addPoint(const GLVector& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] > max_[i])
            max_[i] = p[i];
        if (p[i] < min_[i])
            min_[i] = p[i];
    }
}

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
    return true;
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

GLScene* GLEntity::scene() const {
    return reinterpret_cast<GLScene*>(static_cast<std::uintptr_t>(user_));
}

GLVector GLEntity::mapPoint(const GLVector& p) const {
    return GLScene::mapPoint(scene(), p);
}

GLVector GLEntity::mapDirection(const GLVector& d) const {
    return GLScene::mapDirection(scene(), d);
}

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
    modes_[0] = GL_FILL;
    modes_[1] = GL_FILL;
    glGetIntegerv(GL_POLYGON_MODE, modes_);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

GLFillScope::~GLFillScope() {
    glPolygonMode(GL_FRONT, modes_[0]);
    glPolygonMode(GL_BACK, modes_[1]);
}

// ---- GLMatLib -------------------------------------------------------------

GLMatLib::~GLMatLib() {
    if (materials_) {
        materials_->deleteAll();
        delete materials_;
    }
}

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

GLMaterial* GLMatLib::currentMaterial() const {
    if (!materials_ || current_ < 0 || std::uint32_t(current_) >= materials_->count())
        return nullptr;
    return static_cast<GLMaterial*>(materials_->get(std::uint32_t(current_)));
}

void GLMatLib::applyColour() {
    if (colourApplied_)
        return;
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
