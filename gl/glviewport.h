#pragma once
// Viewports: where a scene is rendered. GLViewportWin renders off-screen
// (OSMesa) into the client area of a headless window of a given size.

#include "gl/globject.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The description of one pixel format, with the fields the choice reads.
struct GLPixelFormat {
    enum : std::uint32_t {
        doubleBuffer = 0x1,
        drawToWindow = 0x4,
        supportOpenGL = 0x20,
        genericFormat = 0x40,
        needPalette = 0x80,
    };
    enum : int { typeRGBA = 0, typeColourIndex = 1 };
    std::uint32_t flags = 0;
    int pixelType = typeRGBA;
    int colourBits = 0;
    int redBits = 0, redShift = 0;
    int greenBits = 0, greenShift = 0;
    int blueBits = 0, blueShift = 0;
    int alphaBits = 0;
    int accumBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int auxBuffers = 0;
};

// The result of the pixel-format choice: 1-based format numbers, 0 = none.
struct GLPixelFormatChoice {
    int software = 0;
    int hardware = 0;
};

// Finds the software (generic) and hardware candidates among the formats;
// a missing one is asked of the closest-match chooser.
GLPixelFormatChoice glChoosePixelFormats(const std::vector<GLPixelFormat>& formats);
// Closest match to a request (the system's own chooser): first format with
// the same type and every requested flag, else 0.
int glClosestPixelFormat(const std::vector<GLPixelFormat>& formats, const GLPixelFormat& request);
// The order in which the formats are tried: hardware first when selected.
std::vector<int> glPixelFormatOrder(const GLPixelFormatChoice& c, bool useHardware);

struct GLPaletteEntry {
    std::uint8_t red, green, blue;
    bool operator==(const GLPaletteEntry&) const = default;
};
// The palette of a format that needs one: 2^colour bits entries.
std::vector<GLPaletteEntry> glBuildPalette(const GLPixelFormat& f);

class GLViewport : public GLObject {
    GL_DECLARE_ABSTRACT_CLASS(GLViewport)
  public:
    virtual bool create() = 0;
    virtual bool isReady() const = 0;
    virtual bool makeCurrent() = 0;
    virtual double aspectRatio() const = 0;
    // Height / width with landscape false when height >= width, else width / height with landscape true.
    virtual double aspectRatio(bool& landscape) const = 0;
    virtual void rectangle(int& left, int& right, int& top, int& bottom) const = 0;
    virtual void setRectangle(int left, int right, int top, int bottom);
    virtual void size(int& width, int& height) const = 0;
    virtual void applyRectangle() = 0;
    // Writes the rectangle's pixels as a 24-bit bottom-up BMP file; false when it cannot be written.
    virtual bool saveBitmap(int left, int right, int top, int bottom, const std::string& fileName);

    float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    unsigned char needsUpdate = 1;
    unsigned char useClientArea = 1;

  protected:
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

class GLViewportWin : public GLViewport {
    GL_DECLARE_CLASS(GLViewportWin)
  public:
    GLViewportWin() = default;
    ~GLViewportWin() override;

    // The headless window whose client area is rendered: its size in pixels.
    void setWindow(int width, int height);
    // The formats this viewport offers (the off-screen renderer's).
    static std::vector<GLPixelFormat> describePixelFormats();

    bool create() override;
    bool isReady() const override;
    bool makeCurrent() override;
    double aspectRatio() const override;
    double aspectRatio(bool& landscape) const override;
    void rectangle(int& left, int& right, int& top, int& bottom) const override;
    void size(int& width, int& height) const override;
    void applyRectangle() override;

    const std::vector<GLPaletteEntry>& palette() const { return palette_; }

  private:
    void release();
    bool setPixelFormat(int format);

    int windowWidth_ = 0;
    int windowHeight_ = 0;
    bool hasWindow_ = false;
    std::vector<std::uint8_t> buffer_; // the device context: the window's pixels
    void* context_ = nullptr;          // the rendering context
    int format_ = 0;
    std::vector<GLPaletteEntry> palette_;
};
