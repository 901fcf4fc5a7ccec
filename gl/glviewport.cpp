/*
 * Chooses a pixel format, renders into memory through OSMesa and writes pictures out as 24-bit
 * bitmaps. create() ties the steps together: after setWindow() has given a positive size, the
 * format list, the choice and the trial order lead to format_, and then a context is made and
 * bound to buffer_. Format numbers count from 1, with 0 for none. The context draws into buffer_,
 * so release() gives up both together, and create() calls it on failure to leave no half-built
 * state.
 */
#include "gl/glviewport.h"

#include "gl/glplatform.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

GLClass* GLViewport::classRecord = nullptr;
GLClass* GLViewportWin::classRecord = nullptr;
GLObject* GLViewportWin::newObject() {
    return new GLViewportWin;
}

// ---- pixel formats --------------------------------------------------------

namespace {

bool isCandidate(const GLPixelFormat& f) {
    const std::uint32_t need =
        GLPixelFormat::drawToWindow | GLPixelFormat::supportOpenGL | GLPixelFormat::doubleBuffer;
    // A format needs the whole set of flags, at least 24 colour bits and at least 16 depth bits.
    return f.pixelType == GLPixelFormat::typeRGBA && (f.flags & need) == need && f.colourBits > 23 &&
           f.depthBits > 15;
}

GLPixelFormat fallbackRequest(bool generic) {
    GLPixelFormat r;
    r.flags = GLPixelFormat::drawToWindow | GLPixelFormat::supportOpenGL | GLPixelFormat::doubleBuffer |
              (generic ? std::uint32_t(GLPixelFormat::genericFormat) : 0u);
    // glClosestPixelFormat compares the pixel type and the flags, so the sizes set from here on do
    // not affect its result.
    r.colourBits = 32;
    r.redBits = r.greenBits = r.blueBits = r.alphaBits = 8;
    r.accumBits = 64;
    r.depthBits = 32;
    r.stencilBits = 8;
    r.auxBuffers = 8;
    return r;
}

} // namespace

int glClosestPixelFormat(const std::vector<GLPixelFormat>& formats, const GLPixelFormat& request) {
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const GLPixelFormat& f = formats[i];
        // Extra flags in f do not count against it, so a request without genericFormat also
        // accepts a generic format.
        if (f.pixelType == request.pixelType && (f.flags & request.flags) == request.flags)
            return int(i) + 1;
    }
    return 0;
}

GLPixelFormatChoice glChoosePixelFormats(const std::vector<GLPixelFormat>& formats) {
    GLPixelFormatChoice c;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (!isCandidate(formats[i]))
            continue;
        if (formats[i].flags & GLPixelFormat::genericFormat) {
            if (!c.software)
                c.software = int(i) + 1;
        } else if (!c.hardware) {
            c.hardware = int(i) + 1;
        }
    }
    if (!c.software || !c.hardware) {
        // With the one generic format of describePixelFormats() there is no hardware candidate;
        // the request without the generic bit still matches it, so hardware becomes 1, the same as
        // software.
        if (!c.hardware)
            c.hardware = glClosestPixelFormat(formats, fallbackRequest(false));
        if (!c.software)
            c.software = glClosestPixelFormat(formats, fallbackRequest(true));
    }
    return c;
}

std::vector<int> glPixelFormatOrder(const GLPixelFormatChoice& c, bool useHardware) {
    std::vector<int> order;
    // An entry is 0 where nothing matched; create() skips it. Software follows as the second try.
    if (useHardware)
        order.push_back(c.hardware);
    order.push_back(c.software);
    return order;
}

std::vector<GLPaletteEntry> glBuildPalette(const GLPixelFormat& f) {
    std::vector<GLPaletteEntry> pal;
    if (f.colourBits <= 0 || f.colourBits > 16)
        return pal;
    std::size_t n = std::size_t(1) << f.colourBits;
    pal.resize(n);
    auto expand = [](std::size_t index, int bits, int shift) -> std::uint8_t {
        if (bits <= 0)
            return 0;
        unsigned max = (1u << bits) - 1;
        unsigned v = unsigned(index >> shift) & max;
        // Adding max / 2 rounds to the nearest value: 3 of 7 gives (765 + 3) / 7 = 109, and 7 of 7
        // gives 255.
        return std::uint8_t((v * 255 + max / 2) / max);
    };
    for (std::size_t i = 0; i < n; ++i)
        pal[i] = {expand(i, f.redBits, f.redShift), expand(i, f.greenBits, f.greenShift),
                  expand(i, f.blueBits, f.blueShift)};
    // The fixed indices below belong to exactly this 3-3-2 layout, whose 256 entries also keep the
    // largest index, 247, in range.
    if (f.colourBits == 8 && f.redBits == 3 && f.redShift == 0 && f.greenBits == 3 && f.greenShift == 3 &&
        f.blueBits == 2 && f.blueShift == 6) {
        // The system's static colours keep their places in an 8-bit palette.
        static const int index[12] = {3, 24, 27, 64, 67, 88, 173, 181, 236, 247, 164, 91};
        static const GLPaletteEntry colour[12] = {{128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                                  {0, 0, 128},     {128, 0, 128},   {0, 128, 128},
                                                  {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                                                  {255, 251, 240}, {160, 160, 164}, {128, 128, 128}};
        for (int k = 0; k < 12; ++k)
            pal[std::size_t(index[k])] = colour[k];
    }
    return pal;
}

// ---- GLViewport -----------------------------------------------------------

void GLViewport::setRectangle(int left, int right, int top, int bottom) {
    // The edges are stored even while useClientArea is set; GLViewportWin::rectangle() returns
    // them once it is cleared.
    left_ = left;
    right_ = right;
    top_ = top;
    bottom_ = bottom;
    applyRectangle();
}

bool GLViewport::saveBitmap(int left, int right, int top, int bottom, const std::string& fileName) {
    int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0)
        return false;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16. The pack alignment
    // below must agree, or glReadPixels would place the rows at other offsets than the loops
    // expect.
    std::uint32_t row = (3u * std::uint32_t(width) + 3u) & ~3u;
    std::uint32_t imageSize = row * std::uint32_t(height);
    std::vector<std::uint8_t> pixels(imageSize);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads from whichever context is current, so the viewport's own one has to be bound before
    // the call.
    glReadPixels(left, top, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < height; ++y) {
        // Bitmap pixels are stored as blue, green, red, so the outer two bytes swap; the padding
        // is not touched.
        std::uint8_t* p = pixels.data() + std::size_t(y) * row;
        for (int x = 0; x < width; ++x)
            std::swap(p[3 * x], p[3 * x + 2]);
    }

    std::vector<std::uint8_t> file;
    // Shifting puts the lowest byte first, so the file comes out the same on a host of either byte
    // order.
    auto put16 = [&](std::uint16_t v) {
        file.push_back(std::uint8_t(v));
        file.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(std::uint8_t(v >> (8 * i)));
    };
    file.push_back('B');
    file.push_back('M');
    // A 14-byte file header and a 40-byte info header put the pixels at offset 54.
    put32(54 + imageSize);
    put16(0);
    put16(0);
    put32(54);
    put32(40);
    put32(std::uint32_t(width));
    put32(std::uint32_t(height)); // positive: bottom-up rows, as OpenGL reads them
    put16(1);
    put16(24);
    put32(0); // no compression
    put32(imageSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    file.insert(file.end(), pixels.begin(), pixels.end());

    // Written beside the target and renamed, so a failed write leaves no torn file.
    std::filesystem::path target(fileName);
    std::filesystem::path temp = target;
    // The process id keeps two programs that write the same target off each other's temporary
    // file.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Flushing brings out errors of buffered data while the temporary can still be discarded;
        // leaving the block then closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

// ---- GLViewportWin --------------------------------------------------------

GLViewportWin::~GLViewportWin() {
    release();
}

void GLViewportWin::setWindow(int width, int height) {
    windowWidth_ = width;
    windowHeight_ = height;
    // Nothing is resized here: buffer_ keeps the extent it got in create(), so after a change of
    // size create() has to run before the context is bound again.
    hasWindow_ = width > 0 && height > 0;
}

std::vector<GLPixelFormat> GLViewportWin::describePixelFormats() {
    // The off-screen renderer offers one software format: 8 bits per RGBA
    // channel with depth, stencil and accumulation buffers. Its colour
    // buffer stands for the back buffer; nothing is ever shown.
    GLPixelFormat f;
    f.flags = GLPixelFormat::drawToWindow | GLPixelFormat::supportOpenGL | GLPixelFormat::doubleBuffer |
              GLPixelFormat::genericFormat;
    f.colourBits = 32;
    f.redBits = f.greenBits = f.blueBits = f.alphaBits = 8;
    f.redShift = 0;
    f.greenShift = 8;
    f.blueShift = 16;
    f.accumBits = 64;
    f.depthBits = 24;
    f.stencilBits = 8;
    return {f};
}

void GLViewportWin::release() {
    if (context_) {
        // The context is unbound before it is destroyed, and it goes before buffer_, the memory it
        // draws into. With context_ set to null, a repeated release() finds nothing left to
        // destroy.
        if (OSMesaGetCurrentContext() == static_cast<OSMesaContext>(context_))
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
        context_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    format_ = 0;
    palette_.clear();
}

bool GLViewportWin::setPixelFormat(int format) {
    auto formats = describePixelFormats();
    if (format < 1 || std::size_t(format) > formats.size())
        return false;
    format_ = format;
    return true;
}

bool GLViewportWin::create() {
    release();
    if (!hasWindow_)
        return false;
    buffer_.assign(std::size_t(windowWidth_) * std::size_t(windowHeight_) * 4, 0);

    auto formats = describePixelFormats();
    GLPixelFormatChoice choice = glChoosePixelFormats(formats);
    bool set = false;
    for (int f : glPixelFormatOrder(choice, glplat::useHardware()))
        if (f && setPixelFormat(f)) {
            set = true;
            break;
        }
    if (!set) {
        glplat::messageBox("SetPixelFormat failed, Error:" + std::to_string(EINVAL), nullptr, GL_MB_OK);
        release();
        return false;
    }
    // format_ counts from 1, and setPixelFormat() has checked it against an equal list.
    const GLPixelFormat& pf = formats[std::size_t(format_ - 1)];
    if (pf.flags & GLPixelFormat::needPalette)
        palette_ = glBuildPalette(pf);

    OSMesaContext ctx =
        OSMesaCreateContextExt(OSMESA_RGBA, pf.depthBits, pf.stencilBits, pf.accumBits, nullptr);
    if (!ctx) {
        release();
        return false;
    }
    // Stored before binding so that release() also destroys the context if OSMesaMakeCurrent
    // fails.
    context_ = ctx;
    if (!OSMesaMakeCurrent(ctx, buffer_.data(), GL_UNSIGNED_BYTE, windowWidth_, windowHeight_)) {
        release();
        return false;
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyRectangle();
    return true;
}

bool GLViewportWin::isReady() const {
    return hasWindow_ && !buffer_.empty() && context_;
}

bool GLViewportWin::makeCurrent() {
    if (buffer_.empty() || !context_)
        return false;
    // False here means that no switch was needed, the same answer as for a failure; true says that
    // the binding changed.
    if (OSMesaGetCurrentContext() == static_cast<OSMesaContext>(context_))
        return false;
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE,
                             windowWidth_, windowHeight_);
}

double GLViewportWin::aspectRatio() const {
    int w, h;
    size(w, h);
    return h == 0 ? 1.0 : double(w) / double(h);
}

double GLViewportWin::aspectRatio(bool& landscape) const {
    int w, h;
    size(w, h);
    // A zero height leaves landscape as the caller set it.
    if (h == 0)
        return 1.0;
    // The longer side is divided by the shorter: 800 by 600 and 600 by 800 both give 1.33. A
    // square counts as not landscape.
    if (h >= w) {
        landscape = false;
        return double(h) / double(w);
    }
    landscape = true;
    return double(w) / double(h);
}

void GLViewportWin::rectangle(int& left, int& right, int& top, int& bottom) const {
    if (useClientArea) {
        left = 0;
        top = 0;
        right = windowWidth_;
        bottom = windowHeight_;
    } else {
        left = left_;
        right = right_;
        top = top_;
        bottom = bottom_;
    }
}

void GLViewportWin::size(int& width, int& height) const {
    int l, r, t, b;
    rectangle(l, r, t, b);
    width = r - l;
    height = b - t;
}

void GLViewportWin::applyRectangle() {
    // glViewport changes the current context, so this one is bound first. The result is ignored
    // because false is also the normal answer when it is bound already, as at the end of create().
    makeCurrent();
    int l, r, t, b;
    rectangle(l, r, t, b);
    glViewport(l, t, r - l, b - t);
    needsUpdate = 1;
}
