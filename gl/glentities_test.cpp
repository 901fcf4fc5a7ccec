/*
 * Checks that entities, materials and lights survive a trip through their byte streams, and that
 * marker shapes and scene extents come out as expected. Two table-driven tests take builders from
 * streamCases, turn each object into bytes with written, and read those into a second object
 * created through the class record. The records exist only once GLObjectInit::initialize has run,
 * so these tests call it first. The remaining tests build their objects directly and compare
 * sizes, single fields or geometry with fixed values.
 */
#include "gl/gl_testing.h"
#include "gl/glentities.h"
#include "gl/glscene.h"
#include "gl/glstream.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using gltest::uints;
using gltest::vectors;

// Returns exactly the bytes the entity wrote: the buffer starts at 4096 bytes and is cut to the
// stream's length. An entity that needs more must have this size raised. A failed write marks the
// test as failed but still returns what was written so far.
std::vector<unsigned char> written(GLEntity& e) {
    std::vector<unsigned char> buf(4096);
    GLWriteStream w(buf.data(), buf.size());
    EXPECT_TRUE(e.write(w));
    buf.resize(w.length());
    return buf;
}

// One row of the table. make returns a new object that the caller must own, and streamsColour is
// false where the colour is not part of the bytes and so cannot be compared after a read.
struct StreamCase {
    const char* name;
    std::function<GLEntity*()> make;
    bool streamsColour = true;
};

std::vector<StreamCase> streamCases() {
    return {
        {"GLLine",
         [] {
             return new GLLine({1, 2, 3}, {4, 5, 6}, 7);
         }},
        {"GLFace vertex normals",
         [] {
             // Vertex normals and the face normal are separate optional pointers, so GLFace
             // appears twice, once with each set. The three normals differ from one another, so a
             // reader that mixed up their order would write different bytes.
             auto* f = new GLFace;
             f->face.vertices[1].set(1, 0, 0);
             f->face.vertices[2].set(0, 1, 0);
             f->face.colours[2] = 5;
             f->face.vertexNormals.reset(new GLVector[3]{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
             return f;
         }},
        {"GLFace face normal",
         [] {
             auto* f = new GLFace;
             f->face.vertices[2].set(0, 1, 0);
             f->face.faceNormal.reset(new GLVector(0, 0, -1));
             return f;
         }},
        {"GLFace4",
         [] {
             auto* f = new GLFace4;
             f->face.vertices[3].set(0, 1, 0);
             f->face.colours[3] = 9;
             return f;
         }},
        {"GLCircle",
         [] {
             return new GLCircle({1, 1, 0}, {0, 0, 1}, 2.5, 3);
         }},
        {"GLShell",
         [] {
             auto* s = new GLShell;
             // Four vertices share a single normal here, while the index list names all four, so
             // the arrays have different lengths and each length has to survive the stream.
             s->setArrays(vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), vectors({{0, 0, 1}}),
                          vectors({{0, 0, 0}, {1, 1, 0}}), uints({0, 1, 2, 3}), 4);
             s->setColor(4);
             return s;
         }},
        {"GLPolygonArray",
         [] {
             auto* s = new GLPolygonArray;
             // Two of the arrays are null, which covers the form with optional data left out.
             s->setArrays(vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), nullptr, nullptr, uints({0, 1, 2}), 3);
             return s;
         }},
        {"GLMesh",
         [] {
             auto* m = new GLMesh;
             m->setArrays(vectors({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}),
                          vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), nullptr,
                          uints({0, 1, 2, 3}));
             // The grid is set after the arrays; four vertices in two pairs make one row of two
             // columns.
             m->setGrid(1, 2);
             m->setColor(6);
             return m;
         }},
        // The teapot's stream form holds its centre and size only.
        {"GLTeaPot",
         [] {
             return new GLTeaPot({1, 2, 3}, 4.5, 1, 2);
         },
         false},
        {"GLSelectPoint",
         [] {
             auto* p = new GLSelectPoint(3);
             p->position.set(1, 2, 3);
             p->colour = 11;
             return p;
         }},
        {"GLArrow",
         [] {
             auto* a = new GLArrow;
             a->origin.set(1, 2, 3);
             a->colour = 2;
             a->length = 10;
             a->angle = 0.5;
             a->tipAtOrigin = 0;
             return a;
         }},
        {"GLName", [] { return new GLName(42); }},
        {"GLPushMatrix",
         [] {
             auto* p = new GLPushMatrix;
             p->matrix.setRotationZ(0.3);
             p->matrix.setTranslation({1, 2, 3});
             return p;
         }},
    };
}

// Every class with a stream form reads back what it wrote (a fresh object
// from the class registry writes the same bytes again), and a block cut
// short anywhere fails the read instead of reading past its end.
TEST(GLEntityStreams, RoundTripEveryClassWithAStreamForm) {
    ASSERT_TRUE(GLObjectInit::initialize());
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GLEntity> original(c.make());
        std::vector<unsigned char> bytes = written(*original);
        ASSERT_FALSE(bytes.empty());

        // Creating through the original's class record gives the same concrete type without naming
        // it here. The cast holds because every builder in the table returns a GLEntity.
        std::unique_ptr<GLEntity> copy(static_cast<GLEntity*>(original->getClass()->createObject()));
        ASSERT_TRUE(copy);
        GLReadStream r(bytes.data(), bytes.size());
        ASSERT_TRUE(copy->read(r));
        // Nothing may be left over: a reader that stopped early could still return true, and its
        // leftover bytes would upset whatever follows in a longer stream.
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(written(*copy), bytes);
        if (c.streamsColour) {
            EXPECT_EQ(copy->getColor(), original->getColor());
        }
        // Both boxes start empty, so equal corners mean that the geometry agrees and not only the
        // bytes.
        GLExtents a, b;
        original->getExtents(a);
        copy->getExtents(b);
        EXPECT_EQ(a.minimum(), b.minimum());
        EXPECT_EQ(a.maximum(), b.maximum());

        // Tries every proper prefix, from no bytes at all up to one byte short. A fresh object is
        // used each time so that no state carries over from the previous cut.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::unique_ptr<GLEntity> partial(static_cast<GLEntity*>(original->getClass()->createObject()));
            GLReadStream shortStream(bytes.data(), cut);
            ASSERT_FALSE(partial->read(shortStream)) << "cut at " << cut;
        }
    }
}

// Damaged blocks (valid prefixes with noise after them, and pure noise) may
// fail to read but must leave objects that report extents without harm. A
// block that reads yields a whole object: what it writes reads back to the
// same bytes, so nothing half-read or inconsistent survives a read.
TEST(GLEntityStreams, DamagedBlocksAreSafe) {
    ASSERT_TRUE(GLObjectInit::initialize());
    std::uint32_t seed = 12345;
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on every run,
    // so a failing round number can be reproduced.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int accepted = 0, refused = 0;
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GLEntity> original(c.make());
        std::vector<unsigned char> good = written(*original);
        for (int round = 0; round < 200; ++round) {
            std::vector<unsigned char> bytes = good;
            // One to four bytes are overwritten. The same position may be hit twice and a new byte
            // may equal the old one, so a block can come through unchanged.
            int flips = 1 + int(next() % 4);
            // The empty check keeps the modulo below from dividing by zero.
            for (int k = 0; k < flips && !bytes.empty(); ++k)
                bytes[next() % bytes.size()] = std::uint8_t(next() >> 24);
            // Rounds 0, 4, 8 and so on up to 196, 50 of the 200, replace the whole block with
            // noise; the others keep most of the valid bytes in larger blocks and so get further
            // into the reader.
            if (round % 4 == 0)
                for (auto& b : bytes)
                    b = std::uint8_t(next() >> 24);
            std::unique_ptr<GLEntity> e(static_cast<GLEntity*>(original->getClass()->createObject()));
            GLReadStream r(bytes.data(), bytes.size());
            bool read = e->read(r);
            // Checked before the result is looked at, because a refused read must also stay within
            // the block.
            ASSERT_LE(r.position(), bytes.size());
            // Extents are asked for after failed reads too, which is why this stands before the
            // refused branch.
            GLExtents box;
            e->getExtents(box);
            if (!read) {
                ++refused;
                continue;
            }
            ++accepted;
            // The comparison is between the first and second rewrite, not with the damaged input,
            // so a reader is free to normalise odd values as long as the result is stable.
            std::vector<unsigned char> again = written(*e);
            std::unique_ptr<GLEntity> copy(static_cast<GLEntity*>(original->getClass()->createObject()));
            GLReadStream r2(again.data(), again.size());
            ASSERT_TRUE(copy->read(r2)) << "round " << round;
            EXPECT_EQ(r2.remaining(), 0u) << "round " << round;
            EXPECT_EQ(written(*copy), again) << "round " << round;
        }
    }
    // Both outcomes were seen, so neither check above ran empty.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST(GLEntityStreams, LayoutsOfLineAndShell) {
    GLLine line({1, 2, 3}, {4, 5, 6}, 7);
    // Gives the second end its own colour, so swapped or repeated colours would show below.
    line.colours[1] = 8;
    auto bytes = written(line);
    // Two points of 24 bytes and two colours of 4 bytes make 48 + 8 = 56.
    ASSERT_EQ(bytes.size(), 56u);
    GLLine back;
    GLReadStream r(bytes.data(), bytes.size());
    ASSERT_TRUE(back.read(r));
    EXPECT_EQ(back.points[0], GLVector(1, 2, 3));
    EXPECT_EQ(back.points[1], GLVector(4, 5, 6));
    EXPECT_EQ(back.colours[0], 7);
    EXPECT_EQ(back.colours[1], 8);

    GLShell shell;
    shell.setArrays(vectors({{0, 0, 0}}), nullptr, nullptr, uints({0}), 1);
    auto s = written(shell);
    // Fatal on failure, so that s[0] is not read from an empty vector.
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], 9); // vertices and indices
}

// A point count beyond reason, whole or followed by a cut, leaves the circle as it was.
TEST(GLEntityStreams, CircleRefusesAbsurdPointCounts) {
    GLCircle c({1, 1, 0}, {0, 0, 1}, 2.5, 3);
    auto bytes = written(c);
    // The sum shows where the fields lie: two vectors and one double take 24 + 24 + 8 = 56 bytes,
    // so the point count starts at offset 56.
    ASSERT_EQ(bytes.size(), 24u + 24u + 8u + 4u + 4u);
    std::int32_t huge = 0x7FFFFFFF;
    std::memcpy(&bytes[56], &huge, 4);
    // The full 64 bytes hold a complete but huge count. With 62 bytes the count, ending at 60, is
    // still whole and the last field is cut.
    for (std::size_t size : {bytes.size(), bytes.size() - 2}) {
        GLCircle back;
        GLReadStream r(bytes.data(), size);
        EXPECT_FALSE(back.read(r));
        // 64 is the count a newly built circle has, so seeing it shows that the refused value was
        // not stored.
        EXPECT_EQ(back.pointCount, 64);
        GLExtents e;
        back.getExtents(e); // 64 points of a zero circle, nothing more
        EXPECT_TRUE(e.isValid());
    }
}

TEST(GLEntityStreams, MeshReadBackKeepsItsGrid) {
    GLMesh mesh;
    mesh.setArrays(vectors({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}}),
                   vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), nullptr,
                   uints({0, 1, 2, 3, 4, 5}));
    // Six vertices in three pairs fit one row of three columns. Unequal numbers make an exchange
    // of rows and columns visible.
    mesh.setGrid(1, 3);
    auto bytes = written(mesh);
    GLMesh back;
    GLReadStream r(bytes.data(), bytes.size());
    ASSERT_TRUE(back.read(r));
    EXPECT_EQ(back.rows(), 1);
    EXPECT_EQ(back.columns(), 3);
}

TEST(GLMaterialStreams, MaterialAndLightRoundTrip) {
    GLMaterial m;
    m.diffuse[0] = 0.25f;
    m.emission[2] = 0.5f;
    m.shininess = 12.0f;
    // The material owns the texture and deletes it, so the test does not.
    m.setTexture(new GLTexture);
    std::vector<unsigned char> buf(256);
    GLWriteStream w(buf.data(), buf.size());
    ASSERT_TRUE(m.write(w));
    // Four colours of 16 bytes, a 4-byte shininess and one texture flag byte give 69; the texture
    // itself adds nothing.
    EXPECT_EQ(w.length(), 4 * 16 + 4 + 1u);
    GLMaterial back;
    GLReadStream r(buf.data(), w.length());
    ASSERT_TRUE(back.read(r));
    EXPECT_EQ(back.diffuse[0], 0.25f);
    EXPECT_EQ(back.emission[2], 0.5f);
    EXPECT_EQ(back.shininess, 12.0f);
    EXPECT_NE(back.texture(), nullptr);

    GLOmniLight light;
    light.number = 3;
    light.enabled = 0;
    // The second writer starts again at the front of the same buffer, so the reader below is
    // limited to the light's own length.
    GLWriteStream lw(buf.data(), buf.size());
    ASSERT_TRUE(light.write(lw));
    EXPECT_EQ(lw.length(), 5u);
    GLOmniLight l2;
    GLReadStream lr(buf.data(), lw.length());
    ASSERT_TRUE(l2.read(lr));
    EXPECT_EQ(l2.number, 3);
    EXPECT_EQ(l2.enabled, 0);
}

TEST(GLSelectPoint, MarkerShapes) {
    // Styles 500 and 3 are expected to draw alike, as are 501 and 32, while 77 yields a first
    // stroke of four points.
    GLSelectPoint p500(500), p3(3), p501(501), p32(32), cross(77);
    auto same = [](const GLSelectPoint& a, const GLSelectPoint& b) {
        auto sa = a.strokes(2.0), sb = b.strokes(2.0);
        if (sa.size() != sb.size())
            return false;
        for (std::size_t i = 0; i < sa.size(); ++i)
            if (sa[i].primitive != sb[i].primitive || sa[i].points != sb[i].points)
                return false;
        return true;
    };
    EXPECT_TRUE(same(p500, p3));
    EXPECT_TRUE(same(p501, p32));
    EXPECT_EQ(p32.strokes(1.0)[0].points.size(), 32u);
    EXPECT_EQ(cross.strokes(1.0)[0].points.size(), 4u);
    p3.setHighlight(true);
    // p500 matched p3 above and is still not highlighted, so it serves as the plain shape to
    // compare with.
    EXPECT_NE(p3.strokes(1.0)[0].primitive, p500.strokes(1.0)[0].primitive);
}

TEST(GLScene, ExtentsFollowMatrixMarkers) {
    ASSERT_TRUE(GLObjectInit::initialize()); // the walk tells markers from entities by class
    GLScene scene;
    scene.addEntity(new GLLine({0, 0, 0}, {1, 1, 0}, 1));
    auto* push = new GLPushMatrix;
    // Moves the second line to x from 10 to 11. Joined with the first line, which spans 0 to 1,
    // the box runs from (0, 0, 0) to (11, 1, 0).
    push->matrix.setTranslation({10, 0, 0});
    scene.addEntity(push);
    scene.addEntity(new GLLine({0, 0, 0}, {1, 1, 0}, 1));
    scene.addEntity(new GLPopMatrix);
    auto* hidden = new GLSelectPoint(3);
    scene.addEntity(hidden); // not shown: empty extents, skipped
    scene.computeExtents();
    GLExtents e;
    scene.getExtents(e);
    EXPECT_EQ(e.minimum(), GLVector(0, 0, 0));
    EXPECT_EQ(e.maximum(), GLVector(11, 1, 0));
    // The scene's matrix maps its entities' points.
    scene.matrix().setTranslation({0, 0, 5});
    // The shift by 5 in z takes the point from 1 to 6 but leaves the direction below alone, and a
    // null scene returns its input.
    EXPECT_EQ(GLScene::mapPoint(&scene, GLVector(1, 1, 1)), GLVector(1, 1, 6));
    EXPECT_EQ(GLScene::mapDirection(&scene, GLVector(1, 1, 1)), GLVector(1, 1, 1));
    EXPECT_EQ(GLScene::mapPoint(nullptr, GLVector(1, 1, 1)), GLVector(1, 1, 1));
}

} // namespace
