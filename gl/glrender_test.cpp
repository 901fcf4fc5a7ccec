#include "gl/gl_testing.h"
#include "gl/glarc.h"
#include "gl/glentities.h"
#include "gl/glscene.h"
#include "gl/glstream.h"
#include "gl/gltext.h"
#include "gl/glviewport.h"
#include "tests/support/temp_root.h"

#include <GL/gl.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

using gltest::uints;
using gltest::vectors;

using RGB = std::array<int, 3>;

// A 24-bit bottom-up BMP as the viewport writes it.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
    static std::uint32_t u32(const unsigned char* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    static std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
    bool load(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
            return false;
        width = int(u32(&bytes[18]));
        height = int(u32(&bytes[22]));
        return true;
    }
    std::uint32_t row() const { return (3u * std::uint32_t(width) + 3u) & ~3u; }
    // (x, y) with y counted from the bottom, as OpenGL counts.
    RGB at(int x, int y) const {
        const unsigned char* p = &bytes[54 + std::size_t(y) * row() + 3 * std::size_t(x)];
        return {p[2], p[1], p[0]};
    }
    // True when some pixel within d of (x, y) has the colour.
    bool near(int x, int y, RGB c, int d = 1) const {
        for (int j = y - d; j <= y + d; ++j)
            for (int i = x - d; i <= x + d; ++i)
                if (i >= 0 && j >= 0 && i < width && j < height && at(i, j) == c)
                    return true;
        return false;
    }
    int count(int x0, int y0, int x1, int y1, RGB c) const {
        int n = 0;
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i)
                n += at(i, j) == c;
        return n;
    }
};

const RGB black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0},
    white{255, 255, 255}, magenta{255, 0, 255}, cyan{0, 255, 255};

GLObjectArray* materials() {
    auto* list = new GLObjectArray;
    for (const RGB& c : {red, green, blue, yellow, white, magenta, cyan}) {
        auto* m = new GLMaterial;
        for (int i = 0; i < 3; ++i)
            m->diffuse[i] = float(c[std::size_t(i)]) / 255.0f;
        m->diffuse[3] = 1.0f;
        list->add(m);
    }
    return list;
}

GLContour* rect(double x0, double y0, double x1, double y1, int hole) {
    auto* c = new GLContour;
    c->addPoint({x0, y0, 0});
    c->addPoint({x1, y0, 0});
    c->addPoint({x1, y1, 0});
    c->addPoint({x0, y1, 0});
    c->hole = hole;
    return c;
}

TEST(GLViewportWin, RendersASceneOffScreenToABitmap) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(GLObjectInit::initialize());
    GLScene scene;
    auto* vp = new GLViewportWin;
    scene.viewports().add(vp);
    vp->setWindow(200, 150);
    ASSERT_TRUE(vp->create());
    ASSERT_TRUE(vp->isReady());
    int w = 0, h = 0;
    vp->size(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    scene.matLib().setMaterials(materials());

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 200, 0, 150, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    auto* line = new GLLine({10, 10, 0}, {190, 10, 0}, 0);
    line->setLineWidth(3);
    scene.addEntity(line);
    auto* face = new GLFace;
    face->face.vertices[0].set(20, 30, 0);
    face->face.vertices[1].set(60, 30, 0);
    face->face.vertices[2].set(20, 70, 0);
    face->setColor(1);
    scene.addEntity(face);
    scene.addEntity(new GLCircle({120, 60, 0}, {0, 0, 1}, 20, 2));
    auto* ellipse = new GLEllipse;
    ellipse->centre.set(160, 110, 0);
    ellipse->majorAxis.set(25, 0, 0);
    ellipse->ratio = 0.4;
    ellipse->colour = 3;
    scene.addEntity(ellipse);
    auto* text = new GLText("AB", 4);
    text->insertion.set(20, 100, 0);
    text->height = 30;
    scene.addEntity(text);
    auto* diamond = new GLSelectPoint(4);
    diamond->position.set(100, 120, 0);
    diamond->size = 20;
    diamond->colour = 5;
    scene.addEntity(diamond);
    auto* cross = new GLSelectPoint(77);
    cross->position.set(70, 120, 0);
    cross->size = 16;
    cross->colour = 5;
    scene.addEntity(cross);
    auto* ring = new GLPolygon(6);
    ring->addContour(rect(140, 20, 190, 45, 0));
    ring->addContour(rect(155, 28, 175, 38, 1));
    scene.addEntity(ring);

    for (std::uint32_t i = 0; i < scene.entities().count(); ++i)
        static_cast<GLEntity*>(scene.entities().get(i))->draw(0, &scene.matLib());
    // A second pass goes through the display lists built by the first.
    for (std::uint32_t i = 0; i < scene.entities().count(); ++i)
        static_cast<GLEntity*>(scene.entities().get(i))->draw(1, &scene.matLib());
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    auto file = root.path() / "scene.bmp";
    ASSERT_TRUE(vp->saveBitmap(0, 200, 0, 150, file.string()));
    // VX_GL_KEEP_BITMAP names a folder to keep the picture in, for a look at it.
    if (const char* keep = std::getenv("VX_GL_KEEP_BITMAP"))
        std::filesystem::copy_file(file, std::filesystem::path(keep) / "scene.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    Bitmap bmp;
    ASSERT_TRUE(bmp.load(file));
    ASSERT_EQ(bmp.width, 200);
    ASSERT_EQ(bmp.height, 150);
    EXPECT_EQ(Bitmap::u32(&bmp.bytes[10]), 54u);
    EXPECT_EQ(Bitmap::u32(&bmp.bytes[14]), 40u);
    EXPECT_EQ(Bitmap::u16(&bmp.bytes[26]), 1u);
    EXPECT_EQ(Bitmap::u16(&bmp.bytes[28]), 24u);
    EXPECT_EQ(Bitmap::u32(&bmp.bytes[34]), bmp.row() * 150);
    EXPECT_EQ(Bitmap::u32(&bmp.bytes[38]), 2835u);
    EXPECT_EQ(Bitmap::u32(&bmp.bytes[2]), bmp.bytes.size());

    EXPECT_TRUE(bmp.near(100, 10, red));  // line
    EXPECT_EQ(bmp.at(30, 40), green);     // inside the face
    EXPECT_EQ(bmp.at(55, 65), black);     // beyond its hypotenuse
    EXPECT_TRUE(bmp.near(140, 60, blue)); // on the circle
    EXPECT_TRUE(bmp.near(120, 40, blue));
    EXPECT_EQ(bmp.at(120, 60), black);                 // its centre stays empty
    EXPECT_TRUE(bmp.near(185, 110, yellow));           // ellipse ends of the major axis
    EXPECT_TRUE(bmp.near(160, 120, yellow));           // and of the minor one
    EXPECT_GT(bmp.count(20, 95, 80, 135, white), 100); // glyphs
    EXPECT_EQ(bmp.at(100, 120), magenta);              // filled marker
    EXPECT_TRUE(bmp.near(70, 120, magenta));           // cross marker
    EXPECT_EQ(bmp.at(145, 30), cyan);                  // polygon ring
    EXPECT_EQ(bmp.at(165, 33), black);                 // and its hole
    EXPECT_EQ(bmp.at(5, 140), black);                  // background

    EXPECT_FALSE(vp->saveBitmap(0, 200, 0, 150, (root.path() / "missing" / "x.bmp").string()));
}

// A context of its own for tests that look at OpenGL state or pixels.
class OffScreen : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GLObjectInit::initialize());
        vp = new GLViewportWin;
        scene.viewports().add(vp);
        vp->setWindow(100, 100);
        ASSERT_TRUE(vp->create());
        scene.matLib().setMaterials(materials());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 100, 0, 100, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    Bitmap render(int mode = 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (std::uint32_t i = 0; i < scene.entities().count(); ++i)
            static_cast<GLEntity*>(scene.entities().get(i))->draw(mode, &scene.matLib());
        glFinish();
        auto file = root.path() / "shot.bmp";
        Bitmap bmp;
        EXPECT_TRUE(vp->saveBitmap(0, 100, 0, 100, file.string()));
        EXPECT_TRUE(bmp.load(file));
        return bmp;
    }
    vxtest::TempRuntimeRoot root;
    GLScene scene;
    GLViewportWin* vp = nullptr;
};

TEST_F(OffScreen, ShellMeshArrowAndArc) {
    auto* shell = new GLShell;
    shell->setArrays(vectors({{5, 5, 0}, {25, 5, 0}, {25, 25, 0}, {5, 25, 0}}), nullptr, nullptr,
                     uints({0, 1, 2, 3}), 4);
    shell->setColor(1);
    scene.addEntity(shell);

    // A mesh of one row and three columns (two quadrilaterals), drawn after a trip through a stream.
    GLMesh mesh;
    mesh.setArrays(vectors({{40, 5, 0}, {40, 25, 0}, {50, 5, 0}, {50, 25, 0}, {60, 5, 0}, {60, 25, 0}}),
                   vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), nullptr,
                   uints({0, 1, 2, 3, 4, 5}));
    mesh.setGrid(1, 3);
    mesh.setColor(2);
    std::vector<unsigned char> buf(1024);
    GLWriteStream w(buf.data(), buf.size());
    ASSERT_TRUE(mesh.write(w));
    auto* back = new GLMesh;
    GLReadStream r(buf.data(), w.length());
    ASSERT_TRUE(back->read(r));
    scene.addEntity(back);

    // A shell whose indices point past its vertices draws nothing.
    auto* broken = new GLShell;
    broken->setArrays(vectors({{70, 70, 0}, {90, 70, 0}, {90, 90, 0}}), nullptr, nullptr, uints({0, 1, 2, 7}),
                      4);
    broken->setColor(0);
    scene.addEntity(broken);

    auto* arrow = new GLArrow;
    arrow->origin.set(10, 60, 0);
    arrow->length = 30;
    arrow->colour = 5;
    scene.addEntity(arrow);
    auto* tail = new GLArrow;
    tail->origin.set(10, 80, 0);
    tail->length = 30;
    tail->colour = 3;
    tail->tipAtOrigin = 0;
    scene.addEntity(tail);
    auto* hidden = new GLArrow;
    hidden->origin.set(60, 40, 0);
    hidden->length = 30;
    hidden->colour = 4;
    hidden->setHidden(true);
    scene.addEntity(hidden);

    double rad = 15, s = 0, e = 3.141592653589793;
    scene.addEntity(new GLArc(GLVector(70, 50, 0), rad, s, e, 6, 32));

    Bitmap bmp = render();
    EXPECT_EQ(bmp.at(15, 15), green);   // shell
    EXPECT_EQ(bmp.at(45, 15), blue);    // mesh, first quadrilateral
    EXPECT_EQ(bmp.at(55, 15), blue);    // and second
    EXPECT_EQ(bmp.at(65, 15), black);   // beyond its grid
    EXPECT_EQ(bmp.at(85, 75), black);   // the broken shell
    EXPECT_EQ(bmp.at(14, 60), magenta); // arrow head next to its tip at the origin
    EXPECT_EQ(bmp.at(35, 60), magenta); // shaft
    EXPECT_EQ(bmp.at(38, 80), yellow);  // mirrored: head at the far end
    EXPECT_EQ(bmp.at(11, 85), black);
    EXPECT_EQ(bmp.count(50, 30, 100, 70, white), 0); // hidden arrow
    EXPECT_TRUE(bmp.near(70, 65, cyan));             // arc top
    EXPECT_TRUE(bmp.near(85, 50, cyan));             // arc start
    EXPECT_EQ(bmp.count(55, 36, 86, 48, cyan), 0);   // nothing of the lower half
}

TEST_F(OffScreen, FaceDrawModes) {
    auto* face = new GLFace;
    face->face.vertices[0].set(10, 10, 0);
    face->face.vertices[1].set(90, 10, 0);
    face->face.vertices[2].set(10, 90, 0);
    face->setColor(2);
    scene.addEntity(face);
    EXPECT_EQ(render(0).at(20, 20), blue);
    EXPECT_EQ(render(4).at(20, 20), black); // other modes draw nothing
    // Mode 3 draws geometry with whatever colour is current.
    scene.matLib().setCurrent(-1);
    glColor3f(1, 1, 0);
    EXPECT_EQ(render(3).at(20, 20), yellow);
    // Mode 2 applies the material: lit with the material's diffuse colour.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    float white4[4] = {1, 1, 1, 1}, zero4[4] = {0, 0, 0, 1}, dir[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white4);
    glLightfv(GL_LIGHT0, GL_POSITION, dir);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero4);
    face->face.faceNormal.reset(new GLVector(0, 0, 1));
    RGB lit = render(2).at(20, 20);
    glDisable(GL_LIGHTING);
    // Blue diffuse plus the material's faint grey specular (0.1).
    EXPECT_LT(lit[0], 40);
    EXPECT_LT(lit[1], 40);
    EXPECT_GT(lit[2], 200);
}

// The material library sets a colour only once per change of the current index.
TEST_F(OffScreen, MatLibAppliesOncePerChange) {
    GLMatLib& lib = scene.matLib();
    float c[4];
    lib.setCurrent(0);
    lib.applyColour();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 1.0f);
    glColor3f(0, 0, 0);
    lib.applyColour(); // already applied: no second colour call
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 0.0f);
    lib.setCurrent(0); // same index keeps the flags
    EXPECT_TRUE(lib.colourApplied());
    lib.applyMaterial(GL_FRONT_AND_BACK);
    EXPECT_TRUE(lib.materialApplied());
    EXPECT_FALSE(lib.colourApplied());
    lib.setCurrent(1);
    EXPECT_FALSE(lib.materialApplied());
    lib.applyColour();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[1], 1.0f);
    lib.setCurrent(99); // no such material: nothing is applied
    lib.applyColour();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[1], 1.0f);
}

// Light positions go through the owning scene's matrix; a directional light
// (w = 0) ignores the translation.
TEST_F(OffScreen, LightsSetTheirState) {
    scene.matrix().setTranslation({1, 2, 3});
    auto owner = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&scene));
    GLOmniLight omni;
    omni.number = 1;
    omni.position.set(1, 0, 0);
    omni.setUserData(owner);
    omni.apply();
    EXPECT_TRUE(omni.configured);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    float p[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, p);
    EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), (std::array<float, 4>{2, 2, 3, 1}));

    GLDirectionLight spot;
    spot.number = 2;
    spot.enabled = 0;
    spot.position.set(0, 0, 1);
    spot.direction.set(0, 0, -1);
    spot.cutOff = 30;
    spot.setUserData(owner);
    spot.apply();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    glGetLightfv(GL_LIGHT2, GL_POSITION, p);
    EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), (std::array<float, 4>{0, 0, 1, 0}));
    float cut = 0, d[3];
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cut);
    glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, d);
    EXPECT_EQ(cut, 30.0f);
    EXPECT_EQ(d[2], -1.0f);
}

// Markers and arrows are sized by the scene's pixel size: the current
// camera's larger view side over the current viewport's smaller side, 1
// whenever either is missing or the viewport is empty.
TEST(GLScene, PixelSizeFromCurrentCameraAndViewport) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(GLObjectInit::initialize());
    GLScene scene;
    auto* camera = new GLCamera;
    camera->viewWidth = 12;
    camera->viewHeight = 30;
    scene.cameras().add(camera);
    auto* client = new GLViewportWin; // 200 x 150 client area
    scene.viewports().add(client);
    client->setWindow(200, 150);
    ASSERT_TRUE(client->create());
    auto* stored = new GLViewportWin; // its own rectangle, 60 x 40
    scene.viewports().add(stored);
    stored->setWindow(200, 150);
    stored->useClientArea = 0;
    stored->setRectangle(10, 70, 5, 45);
    auto* empty = new GLViewportWin;
    scene.viewports().add(empty);
    empty->useClientArea = 0;
    empty->setRectangle(5, 5, 8, 8);

    struct Case {
        const char* name;
        int camera, viewport;
        double expected;
    };
    const Case cases[] = {
        {"no current camera", 0, 1, 1.0},      {"no current viewport", 1, 0, 1.0},
        {"client area", 1, 1, 30.0 / 150},     {"stored rectangle", 1, 2, 30.0 / 40},
        {"empty rectangle", 1, 3, 1.0},        {"camera past the list", 2, 1, 1.0},
        {"viewport past the list", 1, 4, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.setCurrentCamera(c.camera);
        scene.setCurrentViewport(c.viewport);
        EXPECT_DOUBLE_EQ(scene.pixelSize(), c.expected);
    }
}

TEST(GLPixelFormat, ChoiceAndOrder) {
    auto rgba = [](std::uint32_t extra, int colour, int depth) {
        GLPixelFormat f;
        f.flags =
            GLPixelFormat::drawToWindow | GLPixelFormat::supportOpenGL | GLPixelFormat::doubleBuffer | extra;
        f.colourBits = colour;
        f.depthBits = depth;
        return f;
    };
    GLPixelFormat index = rgba(0, 32, 24);
    index.pixelType = GLPixelFormat::typeColourIndex;
    std::vector<GLPixelFormat> formats = {index, rgba(0, 16, 16), rgba(GLPixelFormat::genericFormat, 32, 24),
                                          rgba(0, 24, 16), rgba(0, 32, 32)};
    GLPixelFormatChoice c = glChoosePixelFormats(formats);
    EXPECT_EQ(c.software, 3);
    EXPECT_EQ(c.hardware, 4);
    EXPECT_EQ(glPixelFormatOrder(c, true), (std::vector<int>{4, 3}));
    EXPECT_EQ(glPixelFormatOrder(c, false), (std::vector<int>{3}));
    // Without a software candidate the closest generic format is asked for.
    std::vector<GLPixelFormat> noGeneric = {rgba(0, 32, 24)};
    c = glChoosePixelFormats(noGeneric);
    EXPECT_EQ(c.hardware, 1);
    EXPECT_EQ(c.software, 0);
    EXPECT_EQ(glChoosePixelFormats(GLViewportWin::describePixelFormats()).software, 1);
}

TEST(GLPixelFormat, PaletteTable) {
    GLPixelFormat f;
    f.colourBits = 8;
    f.redBits = 3;
    f.greenBits = 3;
    f.greenShift = 3;
    f.blueBits = 2;
    f.blueShift = 6;
    auto pal = glBuildPalette(f);
    ASSERT_EQ(pal.size(), 256u);
    struct Case {
        int index;
        GLPaletteEntry entry;
    } cases[] = {
        {0, {0, 0, 0}},    {1, {36, 0, 0}},       {2, {73, 0, 0}},        {7, {255, 0, 0}},
        {8, {0, 36, 0}},   {64 * 2, {0, 0, 170}}, {255, {255, 255, 255}}, {3, {128, 0, 0}},
        {24, {0, 128, 0}}, {91, {128, 128, 128}}, {173, {192, 192, 192}}, {247, {255, 251, 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pal[std::size_t(c.index)], c.entry) << c.index;

    GLPixelFormat small;
    small.colourBits = 3;
    small.redBits = small.greenBits = small.blueBits = 1;
    small.greenShift = 1;
    small.blueShift = 2;
    auto p = glBuildPalette(small);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[5], (GLPaletteEntry{255, 0, 255}));
}

} // namespace

// OSMesa keeps the buffer records of its contexts until the process ends;
// those are the library's, not ours.
// Default visibility: the sanitizer runtime looks it up in the program's symbol table.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
