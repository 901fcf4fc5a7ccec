// Registration of the library's classes at start-up.
#include "gl/glarc.h"
#include "gl/glentities.h"
#include "gl/glplatform.h"
#include "gl/glscene.h"
#include "gl/gltext.h"
#include "gl/glviewport.h"

namespace {

// One class to register: where its record pointer lives, its name, its parent's name and the
// function that creates an instance.
struct ClassEntry {
    // Address of the class's static pointer, so that initialize can fill it in and can tell from a
    // non-null value that the class is done.
    GLClass** record;
    const char* name;
    // Null for the root class GLObject alone; elsewhere it must match the name of another entry
    // exactly.
    const char* parent;
    GLFactory factory; // null for an abstract class
};

// Every parent stands above its children, for instance GLLight, then GLOmniLight, then
// GLDirectionLight; keep that order when adding a class.
const ClassEntry classes[] = {
    {&GLObject::classRecord, "GLObject", nullptr, &GLObject::newObject},
    {&GLClass::classRecord, "GLClass", "GLObject", &GLClass::newObject},
    {&GLScene::classRecord, "GLScene", "GLObject", &GLScene::newObject},
    {&GLLight::classRecord, "GLLight", "GLObject", nullptr},
    {&GLCamera::classRecord, "GLCamera", "GLObject", &GLCamera::newObject},
    {&GLEntity::classRecord, "GLEntity", "GLObject", nullptr},
    {&GLLine::classRecord, "GLLine", "GLEntity", &GLLine::newObject},
    {&GLFace::classRecord, "GLFace", "GLEntity", &GLFace::newObject},
    {&GLFace4::classRecord, "GLFace4", "GLEntity", &GLFace4::newObject},
    {&GLCircle::classRecord, "GLCircle", "GLEntity", &GLCircle::newObject},
    {&GLViewport::classRecord, "GLViewport", "GLObject", nullptr},
    {&GLViewportWin::classRecord, "GLViewportWin", "GLViewport", &GLViewportWin::newObject},
    {&GLMatLib::classRecord, "GLMatLib", "GLObject", &GLMatLib::newObject},
    {&GLMaterial::classRecord, "GLMaterial", "GLObject", &GLMaterial::newObject},
    {&GLTexture::classRecord, "GLTexture", "GLObject", &GLTexture::newObject},
    {&GLOmniLight::classRecord, "GLOmniLight", "GLLight", &GLOmniLight::newObject},
    {&GLDirectionLight::classRecord, "GLDirectionLight", "GLOmniLight", &GLDirectionLight::newObject},
    {&GLShell::classRecord, "GLShell", "GLEntity", &GLShell::newObject},
    {&GLPolygonArray::classRecord, "GLPolygonArray", "GLShell", &GLPolygonArray::newObject},
    {&GLMesh::classRecord, "GLMesh", "GLEntity", &GLMesh::newObject},
    {&GLTeaPot::classRecord, "GLTeaPot", "GLEntity", &GLTeaPot::newObject},
    {&GLName::classRecord, "GLName", "GLEntity", &GLName::newObject},
    {&GLSelectPoint::classRecord, "GLSelectPoint", "GLEntity", &GLSelectPoint::newObject},
    {&GLArrow::classRecord, "GLArrow", "GLEntity", &GLArrow::newObject},
    {&GLArc::classRecord, "GLArc", "GLEntity", &GLArc::newObject},
    {&GLEllipse::classRecord, "GLEllipse", "GLEntity", &GLEllipse::newObject},
    {&GLPolygon::classRecord, "GLPolygon", "GLEntity", &GLPolygon::newObject},
    {&GLTextStyle::classRecord, "GLTextStyle", "GLObject", &GLTextStyle::newObject},
    {&GLText::classRecord, "GLText", "GLEntity", &GLText::newObject},
    {&GLPushMatrix::classRecord, "GLPushMatrix", "GLEntity", &GLPushMatrix::newObject},
    {&GLPopMatrix::classRecord, "GLPopMatrix", "GLEntity", &GLPopMatrix::newObject},
};

} // namespace

// May be called again: classes that already have a record are skipped. Returns false if a class
// could not be registered or anything was thrown, and lets no exception from registration reach
// the caller.
bool GLObjectInit::initialize() {
    bool ok = true;
    try {
        GLClassHierarchy& h = GLClassHierarchy::instance();
        for (const ClassEntry& e : classes) {
            if (*e.record)
                continue;
            *e.record = h.registerClass(e.name, e.parent, "VoraviVU", e.factory);
            // A refused class does not stop the loop. Its record stays null, so a later call tries
            // it again.
            if (!*e.record)
                ok = false;
        }
        // Runs after the loop, once all entries have been tried, even if some were refused; an
        // exception in the loop skips it.
        h.buildTree();
    } catch (const GLException& e) {
        // The library's own exceptions display themselves, while anything else gets the fixed
        // message below.
        e.show(nullptr, GL_MB_ICONWARNING);
        ok = false;
    } catch (...) {
        glplat::messageBox("Exception in VoraviVU inicialization !", nullptr, GL_MB_ICONWARNING);
        ok = false;
    }
    return ok;
}
