#pragma once
// Base of everything a scene draws (GLEntity), the axis-aligned box that
// entities report (GLExtents), the scene as its entities see it
// (GLSceneBase), and the material library handed to every draw call
// (GLMatLib) with its materials and textures.

#include "gl/globject.h"
#include "gl/glvector.h"

#include <cstdint>

class GLReadStream;
class GLWriteStream;
class GLMatLib;
class GLObjectArray;

class GLExtents {
  public:
    GLExtents() { reset(); }
    GLExtents(const GLExtents&) = default;
    GLExtents& operator=(const GLExtents&) = default;
    virtual ~GLExtents() = default;

    void reset();
    void addPoint(const GLVector& p);
    void addExtents(const GLExtents& e);
    // False for an empty box (any minimum component above its maximum).
    bool isValid() const;
    GLVector maximum() const { return max_; }
    GLVector minimum() const { return min_; }

  private:
    GLVector max_;
    GLVector min_;
};

// The scene that owns an entity, as the entity sees it while it draws. The
// scene (glscene.h) implements it: entities sit below the scene and reach it
// only through this face.
class GLSceneBase : public GLObject {
  public:
    virtual const GLMatrix& sceneMatrix() const = 0;
    virtual int displayMode() const = 0;
    // World units per pixel.
    virtual double pixelSize() = 0;
    virtual GLObjectArray& textStyles() = 0;

    // Point and direction through the scene's matrix; unchanged without a scene.
    static GLVector mapPoint(const GLSceneBase* s, const GLVector& p);
    static GLVector mapDirection(const GLSceneBase* s, const GLVector& d);
    // (x, y, z, w) through the matrix, all four coordinates.
    static void mapHomogeneous(const GLSceneBase* s, const float in[4], float out[4]);
};

class GLEntity : public GLObject {
    GL_DECLARE_ABSTRACT_CLASS(GLEntity)
  public:
    enum : std::uint32_t { flagHidden = 2, flagHighlighted = 4 };

    virtual void draw(int mode, GLMatLib* lib) = 0;
    virtual void drawSelect(int mode, GLMatLib* lib) { draw(mode, lib); }
    virtual bool write(GLWriteStream&) { return true; }
    virtual bool read(GLReadStream&) { return true; }
    virtual void getExtents(GLExtents& out) = 0;
    virtual void setHighlight(bool on);
    virtual void setHidden(bool on);
    virtual void setColor(int colour) = 0;
    virtual int getColor() = 0;
    virtual void transform(const GLMatrix&) {}

    bool isHighlighted() const { return flags_ & flagHighlighted; }
    bool isHidden() const { return flags_ & flagHidden; }
    void setLineWidth(float w) { lineWidth_ = w; }

    // The scene that owns this entity (the user value), or null.
    GLSceneBase* scene() const;
    // A point or direction mapped through the owning scene's transformation.
    GLVector mapPoint(const GLVector& p) const;
    GLVector mapDirection(const GLVector& d) const;

  protected:
    // Line drawing state shared by the line classes: lighting off and the
    // line width set for the call, both restored by end().
    struct LineState {
        unsigned char lighting = 0;
        float width = 1.0f;
    };
    LineState beginLines() const;
    static void endLines(const LineState& s);

    float lineWidth_ = 1.0f;
    float highlightLineWidth_ = 6.0f;
};

// Saves the polygon mode and fills both faces for the scope.
class GLFillScope {
  public:
    GLFillScope();
    ~GLFillScope();
    GLFillScope(const GLFillScope&) = delete;
    GLFillScope& operator=(const GLFillScope&) = delete;

  private:
    int modes_[2];
};

class GLTexture : public GLObject {
    GL_DECLARE_CLASS(GLTexture)
  public:
    // A texture has no stream data of its own.
    bool write(GLWriteStream&) { return true; }
    bool read(GLReadStream&) { return true; }
};

class GLMaterial : public GLObject {
    GL_DECLARE_CLASS(GLMaterial)
  public:
    GLMaterial() = default;
    GLMaterial(const GLMaterial& o);
    GLMaterial& operator=(const GLMaterial& o);
    ~GLMaterial() override;

    // Sets ambient, diffuse, specular, emission and shininess of the given face.
    void apply(unsigned face) const;
    bool write(GLWriteStream& s) const;
    bool read(GLReadStream& s);
    // Takes ownership.
    void setTexture(GLTexture* t);
    GLTexture* texture() const { return texture_; }

    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;

  private:
    GLTexture* texture_ = nullptr;
};

class GLMatLib : public GLObject {
    GL_DECLARE_CLASS(GLMatLib)
  public:
    GLMatLib() = default;
    ~GLMatLib() override;
    // Takes ownership of an array of GLMaterial (may be null).
    void setMaterials(GLObjectArray* materials);
    GLObjectArray* materials() const { return materials_; }

    void setCurrent(int index);
    int current() const { return current_; }
    void applyColour();
    void applyMaterial(unsigned face);
    bool colourApplied() const { return colourApplied_; }
    bool materialApplied() const { return materialApplied_; }

  private:
    class GLMaterial* currentMaterial() const;
    GLObjectArray* materials_ = nullptr;
    int current_ = -1;
    unsigned char colourApplied_ = 0;
    unsigned char materialApplied_ = 0;
    std::uint16_t extra_ = 0;
};
