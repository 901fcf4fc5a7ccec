/*
 * Sends the scene's lights to OpenGL and works out two measures of a scene: the box around its
 * entities and the world size of one pixel. A light finds its scene through its user data, which
 * holds the scene's address as a number, and maps its position by way of that scene.
 * computeExtents walks the entity list in order, because matrix markers act on the entities after
 * them, and stores the result for getExtents, while pixelSize works from the current camera and
 * viewport at each call.
 */
#include "gl/glscene.h"

#include "gl/glarray.h"
#include "gl/glentities.h"
#include "gl/glstream.h"
#include "gl/glviewport.h"

#include <GL/gl.h>
#include <algorithm>

GLClass* GLLight::classRecord = nullptr;
GLClass* GLOmniLight::classRecord = nullptr;
GLClass* GLDirectionLight::classRecord = nullptr;
GLClass* GLCamera::classRecord = nullptr;
GLClass* GLScene::classRecord = nullptr;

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

// ---- lights ---------------------------------------------------------------

bool GLLight::write(GLWriteStream& s) const {
    // Five bytes in all, four for the number and one for the flag; read takes them back in the
    // same order.
    return s.writeI32(number) && s.writeChar(enabled);
}

bool GLLight::read(GLReadStream& s) {
    return s.readI32(number) && s.readChar(enabled);
}

namespace {
// The user data must hold the address of a GLSceneBase; zero gives a null scene.
GLSceneBase* ownerScene(const GLObject& o) {
    return reinterpret_cast<GLSceneBase*>(static_cast<std::uintptr_t>(o.getUserData()));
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
    // From now on apply skips this step, so a later change to colours, spotExponent or enabled
    // needs another configure to reach OpenGL.
    configured = 1;
}

void GLOmniLight::apply() {
    // The call is virtual, so a GLDirectionLight sends its cutoff here too.
    if (!configured)
        configure();
    // With w = 0 OpenGL takes the position as a direction, with w = 1 as a point.
    float p[4] = {float(position.x), float(position.y), float(position.z), directional ? 0.0f : 1.0f};
    float q[4];
    GLSceneBase::mapHomogeneous(ownerScene(*this), p, q);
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
    // The cast to GLSceneBase comes before the conversion to a number because ownerScene reads the
    // address back as that type.
    e->setUserData(
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(static_cast<GLSceneBase*>(this))));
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
            // Each entry already includes the pushes around it, so the top matrix alone maps an
            // entity.
            if (stack.count())
                stack.add(GLMatrix::product(stack[stack.count() - 1], m));
            else
                stack.add(m);
            continue;
        }
        if (c && c->isKindOf(GLPopMatrix::classRecord)) {
            // A pop without an open push is ignored.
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
    // A 12 by 30 view in a 200 by 150 viewport gives 30 / 150 = 0.2.
    return std::max(cam->viewWidth, cam->viewHeight) / side;
}
