#include "gl/glscene.h"

#include "gl/glarray.h"
#include "gl/glentities.h"
#include "gl/glstream.h"
#include "gl/glviewport.h"

#include <GL/gl.h>
#include <algorithm>

GLClass* GLTexture::classRecord = nullptr;
GLClass* GLMaterial::classRecord = nullptr;
GLClass* GLLight::classRecord = nullptr;
GLClass* GLOmniLight::classRecord = nullptr;
GLClass* GLDirectionLight::classRecord = nullptr;
GLClass* GLCamera::classRecord = nullptr;
GLClass* GLScene::classRecord = nullptr;

GLObject* GLTexture::newObject() {
    return new GLTexture;
}
GLObject* GLMaterial::newObject() {
    return new GLMaterial;
}
GLObject* GLOmniLight::newObject() {
    return new GLOmniLight;
}
GLObject* GLDirectionLight::newObject() {
    return new GLDirectionLight;
}
GLObject* GLCamera::newObject() {
    return new GLCamera;
}
GLObject* GLScene::newObject() {
    return new GLScene;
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
    setTexture(o.texture_ ? new GLTexture : nullptr);
    return *this;
}

GLMaterial::~GLMaterial() {
    delete texture_;
}

void GLMaterial::setTexture(GLTexture* t) {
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
    setTexture(nullptr);
    if (hasTexture == 1) {
        texture_ = new GLTexture;
        return texture_->read(s);
    }
    return true;
}

// ---- lights ---------------------------------------------------------------

bool GLLight::write(GLWriteStream& s) const {
    return s.writeI32(number) && s.writeChar(enabled);
}

bool GLLight::read(GLReadStream& s) {
    return s.readI32(number) && s.readChar(enabled);
}

namespace {
GLScene* ownerScene(const GLObject& o) {
    return reinterpret_cast<GLScene*>(static_cast<std::uintptr_t>(o.getUserData()));
}
} // namespace

void GLOmniLight::configure() {
    GLenum light = GL_LIGHT0 + number;
    glLightfv(light, GL_DIFFUSE, colours.diffuse);
    glLightfv(light, GL_SPECULAR, colours.specular);
    glLightfv(light, GL_AMBIENT, colours.ambient);
    glLightf(light, GL_SPOT_EXPONENT, spotExponent);
    if (enabled)
        glEnable(light);
    else
        glDisable(light);
    configured = 1;
}

void GLOmniLight::apply() {
    if (!configured)
        configure();
    float p[4] = {float(position.x), float(position.y), float(position.z), directional ? 0.0f : 1.0f};
    float q[4];
    GLScene::mapHomogeneous(ownerScene(*this), p, q);
    glLightfv(GL_LIGHT0 + number, GL_POSITION, q);
}

void GLDirectionLight::configure() {
    glLightf(GL_LIGHT0 + number, GL_SPOT_CUTOFF, cutOff);
    GLOmniLight::configure();
}

void GLDirectionLight::apply() {
    GLOmniLight::apply();
    float d[3] = {float(direction.x), float(direction.y), float(direction.z)};
    glLightfv(GL_LIGHT0 + number, GL_SPOT_DIRECTION, d);
}

// ---- GLScene --------------------------------------------------------------

GLScene::~GLScene() {
    entities_.deleteAll();
    objects_.deleteAll();
    cameras_.deleteAll();
    viewports_.deleteAll();
    textStyles_.deleteAll();
}

void GLScene::addEntity(GLEntity* e) {
    if (!e)
        return;
    e->setUserData(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)));
    entities_.add(e);
}

void GLScene::computeExtents() {
    extents_.reset();
    GLArray<GLMatrix> stack(0, 10);
    for (std::uint32_t i = 0; i < entities_.count(); ++i) {
        GLObject* o = entities_.get(i);
        if (!o)
            continue;
        GLClass* c = o->getClass();
        if (c && c->isKindOf(GLPushMatrix::classRecord)) {
            const GLMatrix& m = static_cast<GLPushMatrix*>(o)->matrix;
            if (stack.count())
                stack.add(GLMatrix::product(stack[stack.count() - 1], m));
            else
                stack.add(m);
            continue;
        }
        if (c && c->isKindOf(GLPopMatrix::classRecord)) {
            if (stack.count())
                stack.setCount(stack.count() - 1);
            continue;
        }
        if (!c || !c->isKindOf(GLEntity::classRecord))
            continue;
        GLExtents box;
        static_cast<GLEntity*>(o)->getExtents(box);
        if (!box.isValid())
            continue;
        if (stack.count()) {
            GLVector a = box.minimum(), b = box.maximum();
            a.transformPoint(stack[stack.count() - 1]);
            b.transformPoint(stack[stack.count() - 1]);
            box.reset();
            box.addPoint(a);
            box.addPoint(b);
        }
        extents_.addExtents(box);
    }
}

GLVector GLScene::mapPoint(const GLScene* s, const GLVector& p) {
    if (!s)
        return p;
    GLVector r = p;
    return r.transformPoint(s->matrix_);
}

GLVector GLScene::mapDirection(const GLScene* s, const GLVector& d) {
    if (!s)
        return d;
    GLVector r = d;
    return r.transformDirection(s->matrix_);
}

void GLScene::mapHomogeneous(const GLScene* s, const float in[4], float out[4]) {
    if (!s) {
        std::copy_n(in, 4, out);
        return;
    }
    const GLMatrix& m = s->matrix_;
    for (int j = 0; j < 4; ++j)
        out[j] = float(in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j]);
}

double GLScene::pixelSize() {
    if (currentCamera_ <= 0 || currentViewport_ <= 0)
        return 1.0;
    auto* cam = dynamic_cast<GLCamera*>(
        std::uint32_t(currentCamera_) <= cameras_.count() ? cameras_.get(currentCamera_ - 1) : nullptr);
    auto* vp = dynamic_cast<GLViewport*>(std::uint32_t(currentViewport_) <= viewports_.count()
                                             ? viewports_.get(currentViewport_ - 1)
                                             : nullptr);
    if (!cam || !vp)
        return 1.0;
    int w = 0, h = 0;
    vp->size(w, h);
    int side = std::min(w, h);
    if (side <= 0)
        return 1.0;
    return std::max(cam->viewWidth, cam->viewHeight) / side;
}
