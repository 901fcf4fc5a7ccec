/*
 * Tests the class registry, error texts, hardware setting, lists, lock and streams. The registry
 * tests share one process-wide GLClassHierarchy, which the fixture initialises before each test;
 * they depend on repeated initialisation and refused registrations leaving its 31 classes as they
 * are. The list and lock tests check results in one thread first, then run several threads at once
 * and collect failures in atomic flags read after the joins.
 */
#include "gl/glentities.h"
#include "gl/globject.h"
#include "gl/glplatform.h"
#include "gl/glstream.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

GLClass* cls(const char* name) {
    return GLClassHierarchy::instance().find(name);
}

class GLClassRegistry : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(GLObjectInit::initialize()); }
};

TEST_F(GLClassRegistry, KindsAndFactories) {
    EXPECT_EQ(GLClassHierarchy::instance().registry().count(), 31u);
    // Includes both directions for GLPolygonArray and GLShell, because isKindOf climbs towards the
    // root and not down. GLLine against itself checks that the walk begins at the class.
    struct Case {
        const char* cls;
        const char* kind;
        bool expected;
    } cases[] = {
        {"GLDirectionLight", "GLLight", true},
        {"GLDirectionLight", "GLEntity", false},
        {"GLDirectionLight", "GLObject", true},
        {"GLPolygonArray", "GLShell", true},
        {"GLShell", "GLPolygonArray", false},
        {"GLViewportWin", "GLViewport", true},
        {"GLLine", "GLLine", true},
        {"GLText", "GLTextStyle", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cls(c.cls)->isKindOf(cls(c.kind)), c.expected) << c.cls << " " << c.kind;

    for (const char* abstract : {"GLEntity", "GLLight", "GLViewport"}) {
        EXPECT_TRUE(cls(abstract)->isAbstract());
        EXPECT_EQ(cls(abstract)->createObject(), nullptr) << abstract;
    }
    // Every factory makes an object of its own class.
    GLObjectArray& all = GLClassHierarchy::instance().registry();
    for (std::uint32_t i = 0; i < all.count(); ++i) {
        auto* c = static_cast<GLClass*>(all.get(i));
        EXPECT_STREQ(c->rootName(), "VoraviVU");
        // GLClass::newObject returns null, so its record would fail the check for a created
        // object.
        if (c->isAbstract() || std::strcmp(c->name(), "GLClass") == 0)
            continue;
        GLObject* o = c->createObject();
        ASSERT_NE(o, nullptr) << c->name();
        EXPECT_EQ(o->getClass(), c) << c->name();
        delete o;
    }
}

TEST_F(GLClassRegistry, TreeFollowsRegistrationOrder) {
    GLClass* root = cls("GLObject");
    EXPECT_EQ(root->parentName(), nullptr);
    ASSERT_NE(root->firstChild(), nullptr);
    EXPECT_STREQ(root->firstChild()->name(), "GLClass");
    EXPECT_STREQ(root->firstChild()->nextSibling()->name(), "GLScene");
    EXPECT_STREQ(cls("GLEntity")->firstChild()->name(), "GLLine");
    // GLOmniLight lies between GLDirectionLight and GLLight, so the GLLight case in
    // KindsAndFactories needs more than one step up.
    EXPECT_EQ(cls("GLDirectionLight")->parent(), cls("GLOmniLight"));
    // Walking the tree reaches every class once.
    int seen = 0;
    std::vector<GLClass*> stack{root};
    while (!stack.empty()) {
        GLClass* c = stack.back();
        stack.pop_back();
        ++seen;
        for (GLClass* k = c->firstChild(); k; k = k->nextSibling())
            stack.push_back(k);
    }
    EXPECT_EQ(seen, 31);
    // Registering again changes nothing.
    EXPECT_TRUE(GLObjectInit::initialize());
    EXPECT_EQ(GLClassHierarchy::instance().registry().count(), 31u);
}

TEST_F(GLClassRegistry, BadRegistrationsAreRefusedLoudly) {
    vxtest::TempRuntimeRoot root;
    GLClassHierarchy& h = GLClassHierarchy::instance();
    // One case for each refusal: a name already taken, no name, and no parent for a class other
    // than GLObject.
    struct Case {
        const char* name;
        const char* parent;
    } cases[] = {{"GLLine", "GLEntity"}, {nullptr, "GLObject"}, {"GLOrphan", nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(h.registerClass(c.name, c.parent, "VoraviVU", &GLLine::newObject), nullptr);
    auto shown = plat::readMessageBoxRecords();
    // Stops the test on a wrong count, since shown[0] is read below.
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& r : shown) {
        EXPECT_EQ(r.icon, "WARNING");
        // The literal is split because 'd' is a hex digit and would otherwise become part of the
        // preceding escape.
        EXPECT_NE(r.text.find("T\xC5\x99\xC3\xAD"
                              "du nelze zaregistrovat"),
                  std::string::npos)
            << r.text;
    }
    EXPECT_NE(shown[0].text.find("GLLine"), std::string::npos);
    EXPECT_EQ(h.registry().count(), 31u);
    EXPECT_EQ(GLLine().getClass(), cls("GLLine"));
}

TEST(GLException, TextsFromTheResourceLibrary) {
    GLException none(0);
    // With id 0 no resource text is read, so the built-in layout applies: message, empty object
    // name, number 0.
    EXPECT_EQ(none.formatted(), "Error is not specified.\n\n0");
    EXPECT_FALSE(none.hasCaption());

    GLException e(1003, "get", nullptr, "GLObjectArray", 12);
    ASSERT_TRUE(e.hasCaption()) << e.message();
    EXPECT_EQ(e.caption(), "VoraviVU - chyba grafické knihovny");
    EXPECT_EQ(e.message(), "Index leží za koncem seznamu objektů.");
    std::string text = e.formatted();
    EXPECT_NE(text.find("GLObjectArray"), std::string::npos);
    EXPECT_NE(text.find("12"), std::string::npos);
    GLException copy = e;
    EXPECT_EQ(copy.formatted(), text);
}

TEST(GLPlatform, UseHardwareFromTheRegistry) {
    vxtest::TempRuntimeRoot root;
    EXPECT_FALSE(glplat::useHardware());
    plat::reg::Key key;
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\OpenGL",
                                     plat::reg::keyAllAccess, key),
              plat::reg::errorSuccess);
    std::byte one{1}, zero{0};
    ASSERT_EQ(key.setValue("UseHardware", plat::reg::typeBinary, std::span(&zero, 1)),
              plat::reg::errorSuccess);
    EXPECT_FALSE(glplat::useHardware());
    ASSERT_EQ(key.setValue("UseHardware", plat::reg::typeBinary, std::span(&one, 1)),
              plat::reg::errorSuccess);
    EXPECT_TRUE(glplat::useHardware());
}

TEST(GLObjectArray, GetAtAndBeyondTheEnd) {
    GLObjectArray a;
    // 25 adds outgrow the first block at 10 entries and the second at 20, so pointers are also
    // copied between blocks.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(a.add(new GLLine), std::uint32_t(i + 1));
    EXPECT_NE(a.get(24), nullptr);
    EXPECT_EQ(a.get(25), nullptr);
    try {
        a.get(26);
        ADD_FAILURE() << "no exception";
    } catch (const GLException& e) {
        EXPECT_EQ(e.id(), 1003);
    }
    // The GLLine objects are deleted here; the array's destructor would free just the pointer
    // block.
    a.deleteAll();
    EXPECT_EQ(a.count(), 0u);
}

TEST(GLObjectArray, ConcurrentAddsAndReads) {
    GLObjectArray a;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    // These live on the stack, so deleteAll must not be called on the list. Being neighbours in
    // one array, they also let a pointer be turned back into its index below.
    GLName names[4000];
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                // Thread t adds its own range, t * 1000 to t * 1000 + 999, so no object is added
                // twice.
                a.add(&names[t * 1000 + i]);
                std::uint32_t n = a.count();
                if (n && !a.get(n - 1))
                    bad = true;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(bad);
    ASSERT_EQ(a.count(), 4000u);
    std::vector<bool> found(4000);
    // The pointer difference is the index in names: 4000 entries that mark 4000 different places
    // mean that none was lost or stored twice.
    for (std::uint32_t i = 0; i < 4000; ++i)
        found[std::size_t(static_cast<GLName*>(a.get(i)) - names)] = true;
    for (bool f : found)
        EXPECT_TRUE(f);
}

TEST(GLOpenObject, OpenResults) {
    GLSynchronizedObject target;
    GLOpenObject none(nullptr);
    EXPECT_EQ(none.open(GLOpenObject::read), 3);
    {
        GLOpenObject r(&target);
        EXPECT_EQ(r.open(GLOpenObject::read), 0);
        EXPECT_EQ(r.open(GLOpenObject::write), 2);
        GLOpenObject r2(&target);
        // Succeeds without waiting because the refused write left r a reader, and readers share.
        EXPECT_EQ(r2.open(GLOpenObject::read), 0);
    }
    GLOpenObject w(&target);
    EXPECT_EQ(w.open(GLOpenObject::write), 0); // the readers closed, so this does not block
    EXPECT_EQ(w.open(GLOpenObject::read), 1);
    {
        // The writing thread may open the object again.
        GLOpenObject again(&target), reading(&target);
        // Raises the write depth to 2; the read after it is nested. Both close at the brace, which
        // brings the depth back to 1 with w still writing.
        EXPECT_EQ(again.open(GLOpenObject::write), 0);
        EXPECT_EQ(reading.open(GLOpenObject::read), 0);
    }
    w.close();
    // close returns the scope to its initial state, so it can be opened again in another mode.
    EXPECT_EQ(w.open(GLOpenObject::read), 0);
}

// A reader never runs beside a writer: each writer checks that nobody else
// is inside, each reader that no writer is.
TEST(GLOpenObject, ReadersAndWritersExclude) {
    GLSynchronizedObject target;
    std::atomic<int> readers{0}, writers{0};
    std::atomic<bool> overlap{false};
    auto work = [&](int mode) {
        for (int i = 0; i < 2000; ++i) {
            GLOpenObject o(&target);
            o.open(mode);
            if (mode == GLOpenObject::write) {
                if (writers.fetch_add(1) != 0 || readers.load() != 0)
                    overlap = true;
                // Lowered while o still holds the lock; after its release the next thread could
                // see an outdated count and report a false overlap.
                writers.fetch_sub(1);
            } else {
                readers.fetch_add(1);
                if (writers.load() != 0)
                    overlap = true;
                readers.fetch_sub(1);
            }
        }
    };
    std::vector<std::thread> threads;
    // Threads 0 and 3 write; 1, 2, 4 and 5 read.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(work, t % 3 == 0 ? GLOpenObject::write : GLOpenObject::read);
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
}

TEST(GLStreams, WriteLimitsAndReadBounds) {
    unsigned char buf[32];
    // A vector takes 24 bytes, yet a capacity of exactly 24 is refused and 25 accepted. The
    // refused write still keeps the two components that fit, so the length is then 16; with
    // capacity 0 it stays 0.
    struct Case {
        std::uint64_t capacity;
        bool ok;
    } cases[] = {{24, false}, {25, true}, {0, false}};
    for (const Case& c : cases) {
        GLWriteStream w(buf, c.capacity);
        EXPECT_EQ(w.write(GLVector(1, 2, 3)), c.ok) << c.capacity;
        EXPECT_EQ(w.length(), c.ok ? 24u : std::min<std::uint64_t>(16, c.capacity ? 16 : 0));
    }
    GLWriteStream nothing;
    EXPECT_FALSE(nothing.writeChar(1));

    GLWriteStream w(buf, sizeof buf);
    ASSERT_TRUE(w.write(GLVector(1, 2, 3)));
    GLVector v;
    // Unlike the writer, the reader may use the block to its last byte; the 20 bytes tried below
    // end inside the third component.
    GLReadStream exact(buf, 24);
    EXPECT_TRUE(exact.read(v));
    EXPECT_EQ(v, GLVector(1, 2, 3));
    std::uint32_t extra;
    EXPECT_FALSE(exact.readU32(extra));
    GLReadStream shortBlock(buf, 20);
    EXPECT_FALSE(shortBlock.read(v));
    GLReadStream noBlock;
    EXPECT_FALSE(noBlock.readChar(*buf));
}

TEST(GLStreams, ArraysRoundTripAndRefuseImpossibleCounts) {
    std::vector<unsigned char> buf(1024);
    GLArray<GLVector> a(0, 7);
    a.add({1, 2, 3});
    a.add({4, 5, 6});
    GLUIntArray u(0, 10);
    u.add(7);
    u.add(8);
    u.add(9);
    GLWriteStream w(buf.data(), buf.size());
    ASSERT_TRUE(w.write(a));
    ASSERT_TRUE(w.write(u));
    // Each array is preceded by 8 bytes; two vectors take 48 and three values 12, 76 in total.
    EXPECT_EQ(w.length(), 8u + 48u + 8u + 12u);

    GLReadStream r(buf.data(), w.length());
    // b starts with another capacity, growth and content, so the checks below show that reading
    // replaces them: capacity becomes the stored count 2, growth the stored 7.
    GLArray<GLVector> b(5, 10);
    b.add({9, 9, 9});
    GLUIntArray v(0, 10);
    ASSERT_TRUE(r.read(b));
    ASSERT_TRUE(r.read(v));
    EXPECT_EQ(b.count(), 2u);
    EXPECT_EQ(b.capacity(), 2u);
    EXPECT_EQ(b.growth(), 7u);
    EXPECT_EQ(b[1], GLVector(4, 5, 6));
    EXPECT_EQ(v.count(), 3u);
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(v[2], 9u);

    // A damaged count larger than the block is refused before anything is allocated.
    std::uint32_t huge[2] = {0xFFFFFFFFu, 10};
    GLReadStream bad(huge, sizeof huge);
    EXPECT_FALSE(bad.read(b));
}

} // namespace
