#pragma once
// The rendering side of the scene graph: the scene, its camera records and
// lights. It sits above the entities (which see it as GLSceneBase).

#include "gl/glentity.h"
#include "gl/globject.h"
#include "gl/glvector.h"

class GLReadStream;
class GLWriteStream;
class GLViewport;
class GLCamera;

class GLLight : public GLObject {
    GL_DECLARE_ABSTRACT_CLASS(GLLight)
  public:
    virtual void apply() = 0;
    virtual void configure() = 0;
    bool write(GLWriteStream& s) const;
    bool read(GLReadStream& s);

    int number = -1; // GL_LIGHT0 + number
    unsigned char enabled = 1;
    unsigned char configured = 0;
    GLMaterial colours;
};

class GLOmniLight : public GLLight {
    GL_DECLARE_CLASS(GLOmniLight)
  public:
    void apply() override;
    void configure() override;

    GLVector position;
    unsigned char directional = 0;
    float spotExponent = 0.0f;
};

class GLDirectionLight : public GLOmniLight {
    GL_DECLARE_CLASS(GLDirectionLight)
  public:
    GLDirectionLight() { directional = 1; }
    void apply() override;
    void configure() override;

    GLVector direction;
    float cutOff = 180.0f;
};

class GLCamera : public GLObject {
    GL_DECLARE_CLASS(GLCamera)
  public:
    virtual bool update() { return false; }
    virtual bool apply() { return false; }

    std::uint16_t word = 256;
    double fieldOfView = 0.7853981633974483;
    double value1 = 1.0;
    double farDistance = 999999.0;
    double values[3] = {0.0, 0.0, 0.0};
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    double value2 = 0.0;
    GLVector vectors[2];
    GLMatrix matrix;
};

class GLScene : public GLSceneBase {
    GL_DECLARE_CLASS(GLScene)
  public:
    GLScene() = default;
    // The scene owns what its lists hold.
    ~GLScene() override;

    // Appends an entity (or a matrix marker) and makes this scene its owner.
    void addEntity(GLEntity* e);
    GLObjectArray& entities() { return entities_; }
    GLObjectArray& objects() { return objects_; }
    GLObjectArray& cameras() { return cameras_; }
    GLObjectArray& viewports() { return viewports_; }
    GLMatLib& matLib() { return matLib_; }
    GLObjectArray& textStyles() override { return textStyles_; }

    void getExtents(GLExtents& out) const { out = extents_; }
    // Recomputes the stored extents from the entities and the matrix markers between them.
    void computeExtents();

    // World units per pixel: 1 without a current camera or viewport.
    double pixelSize() override;

    // Current camera and viewport numbers are 1-based; 0 means none.
    void setCurrentCamera(int n) { currentCamera_ = n; }
    void setCurrentViewport(int n) { currentViewport_ = n; }
    int displayMode() const override { return displayMode_; }
    void setDisplayMode(int m) { displayMode_ = m; }
    GLMatrix& matrix() { return matrix_; }
    const GLMatrix& sceneMatrix() const override { return matrix_; }

  private:
    GLObjectArray entities_;
    GLObjectArray objects_;
    GLObjectArray cameras_;
    GLObjectArray viewports_;
    GLObjectArray textStyles_;
    GLMatLib matLib_;
    int currentCamera_ = 0;
    int currentViewport_ = 0;
    int displayMode_ = 0;
    unsigned displayList_ = 0;
    int switchWord_ = 1;
    float colours_[6] = {1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    int ints_[2] = {-1, -1};
    GLExtents extents_;
    GLMatrix matrix_;
};
