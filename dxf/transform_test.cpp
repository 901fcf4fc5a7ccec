/*
 * Checks the in-place transformation of entity group lists by building small lists, parsing a
 * TRANSFORM into a state, running xformEnt and comparing the groups with numbers worked out by
 * hand. The fixture installs a host whose variables come from ucsVars, so a test picks the UCS
 * before the parse that reads it. Two tests work on the input database dxfInDb, a global they fill
 * and reset themselves. The last test has ezdxf move the same drawing in a Python process and
 * compares the two results group by group.
 */
#include "dxf/transform.h"

#include "dxf/cad_services.h"
#include "dxf/database.h"
#include "dxf/dxf_read.h"
#include "dxf/input_db.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
namespace transformTest {

// Angle groups are held in radians in these lists: a quarter turn adds pi / 2 to a group 50.
constexpr double pi = 3.14159265358979323846;
using P = std::array<double, 3>;

// The CAD's UCS as the fake host reports it; a missing name cannot be read.
std::map<std::string, P> ucsVars;
// Copies three doubles whatever the name, so it serves only point variables such as the three of
// the UCS. For a missing name it returns resultError and leaves `value` untouched.
int fakeGetVar(const char* name, resbuf_16* value) {
    auto it = ucsVars.find(name);
    if (it == ucsVars.end())
        return resultError;
    std::memcpy(value->value.point, it->second.data(), sizeof(double) * 3);
    return resultOk;
}

// Gives each test the world UCS and frees the lists it made. Lists from make are transformed with
// a null section: the groups xformEnt adds then come from the heap, like the other nodes, and are
// freed with their list.
class Transform : public ::testing::Test {
  protected:
    void SetUp() override {
        DxfCadServices host;
        host.getVar = fakeGetVar;
        setCadServices(host);
        setUcs({1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    }
    // Restores default services first, so no later test asks this fixture's host, then frees the
    // lists from make. A test must therefore not free such a list itself.
    void TearDown() override {
        setCadServices(DxfCadServices());
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    // Replaces the whole map, so a variable that a test erased is readable again after the next
    // call.
    static void setUcs(P x, P y, P origin) { ucsVars = {{"UCSXDIR", x}, {"UCSYDIR", y}, {"UCSORG", origin}}; }
    // Appends LIST_END itself, so callers must not pass it. Points come as pointers into temporary
    // arrays that die at the end of the caller's statement; the nodes keep the coordinates in
    // their own value.point.
    template <class... A> resbuf_16* make(A... args) {
        lists.push_back(buildList(args..., LIST_END));
        return lists.back();
    }
    // Parses a TRANSFORM into `state`, asserting it was taken.
    template <class... A> void set(resbuf_transform& state, A... args) {
        // A failing assertion leaves this helper alone, not the calling test, which then goes on
        // with the state it had.
        ASSERT_EQ(parseTransformEntity(&state, make(0, "TRANSFORM", args...)), 0);
    }
    std::vector<resbuf_16*> lists;
};

// Counts over the whole list, extended data included, and gives 0 for a null list; groupsOf below
// stops before the extended data.
int countGroups(const resbuf_16* l, int code) {
    int n = 0;
    for (; l; l = l->next)
        n += l->code == code;
    return n;
}
// The code of the node after the first node with `code`.
int codeAfter(const resbuf_16* l, int code) {
    // The result is -1 both when the code is absent and when its node is the last one, so
    // comparing it with a real code fails in either case.
    const resbuf_16* n = findGroup(l, code);
    return n && n->next ? n->next->code : -1;
}
// Compares directions, not numbers: the difference is taken modulo a full turn and then the
// shorter way round. For 0.1 and 6.2 the plain difference is 6.1, and the result is 2 pi - 6.1,
// about 0.18; 0 and 2 pi give 0.
double angleDiff(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2 * pi);
    return std::min(d, 2 * pi - d);
}
// A missing group stops here as a failure instead of a null access. The tolerance is absolute and
// applies to each coordinate separately.
void expectPoint(const resbuf_16* n, P p, double eps = 1e-9) {
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(n->value.point[i], p[i], eps) << "group " << n->code << " coordinate " << i;
}

TEST_F(Transform, ParseResultsAndWhatTheyLeave) {
    resbuf_transform state;
    EXPECT_EQ(parseTransformEntity(&state, nullptr), 1);
    EXPECT_EQ(parseTransformEntity(&state, make(0, "LINE", 10, P{0, 0, 0}.data())), 1);
    EXPECT_EQ(parseTransformEntity(&state, make(0, "transform")), 1); // exactly "TRANSFORM"

    set(state, 2, "WCS"); // the identity
    // World to world moves nothing, so the parser succeeds but leaves the mode at none, in which
    // xformEnt has nothing to do.
    EXPECT_EQ(state.mode, resbuf_transform::modeNone);
    EXPECT_EQ(state.scale, 1.0);

    set(state, 15, P{-10, 0, 0}.data());
    EXPECT_EQ(state.mode, resbuf_transform::modeTransform);
    // Reference for the rejected lists below: each must leave this translation by -10 in force,
    // not the identity.
    const AcGeMatrix3d moved = state.matrix;
    // Rejected lists leave the state as it was.
    struct Bad {
        resbuf_16* list;
        int result;
    } bad[] = {
        {make(0, "TRANSFORM", 15, P{1, 1, 1}.data(), 8, "0"), -1},
        {make(0, "TRANSFORM", 1, "OCS"), -1},
        {make(0, "TRANSFORM", 11, P{1, 0, 0}.data(), 12, P{2, 0, 0}.data()), -1}, // dependent source axes
        {make(0, "TRANSFORM", 16, P{0, 0, 0}.data()), -1},                        // a collapsed target
    };
    // All four lists go through the same state, so one that changed the matrix or the mode would
    // also fail the checks after it.
    for (const auto& b : bad) {
        EXPECT_EQ(parseTransformEntity(&state, b.list), b.result);
        EXPECT_TRUE(state.matrix.isEqualTo(moved));
        EXPECT_EQ(state.mode, resbuf_transform::modeTransform);
    }
    // A tilted UCS is not planar; an unreadable UCS is -2 too.
    setUcs({1, 0, 0}, {0, 0.6, 0.8}, {0, 0, 0});
    // The Y axis (0, 0.6, 0.8) has a z part, which "UCS_2D" refuses. A plain "UCS" may be tilted,
    // as the Ucs case of the last test shows.
    EXPECT_EQ(parseTransformEntity(&state, make(0, "TRANSFORM", 1, "UCS_2D")), -2);
    // This has an effect only because the refused UCS was not cached: with a filled cache the next
    // parse would not ask the host for UCSORG and would succeed.
    ucsVars.erase("UCSORG");
    EXPECT_EQ(parseTransformEntity(&state, make(0, "TRANSFORM", 2, "UCS")), -2);
    EXPECT_TRUE(state.matrix.isEqualTo(moved));
    EXPECT_FALSE(state.ucsCached);
}

TEST_F(Transform, TheFirstUcsOfAnExchangeIsKeptUntilReset) {
    resbuf_transform state;
    setUcs({0, 1, 0}, {-1, 0, 0}, {5, 0, 0});
    set(state, 2, "UCS");
    setUcs({1, 0, 0}, {0, 1, 0}, {0, 0, 0}); // changed in the middle of the exchange
    set(state, 2, "UCS");
    // Tells the two systems apart: in the first UCS, (1, 0, 0) lies at the origin (5, 0, 0) plus
    // one step along (0, 1, 0), so (5, 1, 0). In the second, which equals the world, it would stay
    // (1, 0, 0).
    resbuf_16* point = make(0, "POINT", 10, P{1, 0, 0}.data());
    ASSERT_EQ(state.xformEnt(point, nullptr), 0);
    expectPoint(findGroup(point, 10), {5, 1, 0});
    state.reset();
    EXPECT_EQ(state.mode, resbuf_transform::modeNone);
    set(state, 2, "UCS");
    EXPECT_EQ(state.mode, resbuf_transform::modeNone); // the world UCS read afresh
}

TEST_F(Transform, TranslationMovesPointsAndKeepsTheRest) {
    resbuf_transform state;
    set(state, 15, P{-10, 0, 0}.data());
    resbuf_16* line = make(0, "LINE", 8, "0", 10, P{0, 0, 0}.data(), 11, P{1, 0, 0}.data(), 1001, "APP", 1010,
                           P{3, 3, 3}.data());
    // Expected to keep its radius to the last bit, since a translation has scale 1, and to gain no
    // group 210, since its plane still has the normal (0, 0, 1).
    resbuf_16* circle = make(0, "CIRCLE", 8, "0", 10, P{1, 2, 0}.data(), 40, 2.5);
    // Has neither a rotation nor an alignment point. Both are looked for afterwards, because a
    // pure translation gives no reason to add them.
    resbuf_16* text = make(0, "TEXT", 8, "0", 100, "AcDbText", 10, P{1, 1, 0}.data(), 40, 1.0, 1, "A");
    for (resbuf_16* l : {line, circle, text})
        ASSERT_EQ(state.xformEnt(l, nullptr), 0);
    expectPoint(findGroup(line, 10), {-10, 0, 0});
    expectPoint(findGroup(line, 11), {-9, 0, 0});
    expectPoint(findGroup(line, 1010), {3, 3, 3}); // extended data is not geometry of the entity
    expectPoint(findGroup(circle, 10), {-9, 2, 0});
    EXPECT_EQ(findGroup(circle, 40)->value.real, 2.5);
    EXPECT_EQ(countGroups(circle, 210), 0);
    expectPoint(findGroup(text, 10), {-9, 1, 0});
    EXPECT_EQ(countGroups(text, 50), 0);
    EXPECT_EQ(countGroups(text, 11), 0);
}

TEST_F(Transform, QuarterTurnAddsAnglesAfterTheirAnchors) {
    resbuf_transform state;
    set(state, 16, P{0, 1, 0}.data(), 17, P{-1, 0, 0}.data());
    // The marker "AcDbText" stands here twice. codeAfter looks at the first one, so a rotation put
    // after the second would fail the test.
    resbuf_16* text = make(0, "TEXT", 5, "1F", 8, "0", 100, "AcDbText", 10, P{2, 0, 0}.data(), 40, 1.0, 1,
                           "A", 100, "AcDbText");
    resbuf_16* arc = make(0, "ARC", 8, "0", 10, P{1, 0, 0}.data(), 40, 1.0, 50, 0.25, 51, 1.5);
    // The two INSERTs differ only in their scale groups, which decide where a new rotation goes:
    // behind the last scale factor when there are any, behind the insertion point otherwise.
    resbuf_16* scaled = make(0, "INSERT", 8, "0", 2, "B", 10, P{1, 0, 0}.data(), 41, 1.0, 42, 1.0);
    resbuf_16* bare = make(0, "INSERT", 8, "0", 2, "B", 10, P{1, 0, 0}.data());
    for (resbuf_16* l : {text, arc, scaled, bare})
        ASSERT_EQ(state.xformEnt(l, nullptr), 0);
    // The subclass marker after the layer is the anchor.
    EXPECT_EQ(codeAfter(text, 100), 50);
    EXPECT_NEAR(findGroup(text, 50)->value.real, pi / 2, 1e-12);
    // The target axes are X = (0, 1, 0) and Y = (-1, 0, 0), so two steps along X end at (0, 2, 0).
    expectPoint(findGroup(text, 10), {0, 2, 0});
    // Both ends of the arc turn by the same amount, which keeps its sweep of 1.25.
    EXPECT_NEAR(findGroup(arc, 50)->value.real, 0.25 + pi / 2, 1e-12);
    EXPECT_NEAR(findGroup(arc, 51)->value.real, 1.5 + pi / 2, 1e-12);
    EXPECT_EQ(codeAfter(scaled, 42), 50);
    EXPECT_EQ(codeAfter(bare, 10), 50);
    for (resbuf_16* l : {text, arc, scaled, bare})
        EXPECT_EQ(countGroups(l, 210), 0); // the normal stays (0, 0, 1): nothing added
}

TEST_F(Transform, MirrorsAreRefusedAndLeaveTheStateAsItWas) {
    resbuf_transform state;
    set(state, 15, P{5, 0, 0}.data());
    // A mirror of the target's X axis, and of the source's Z axis.
    EXPECT_EQ(parseTransformEntity(&state, make(0, "TRANSFORM", 16, P{-1, 0, 0}.data())), -1);
    // Reversing one axis makes the three axes left-handed. The same refusal is expected on the
    // source side (group 13) as on the target side (group 16).
    EXPECT_EQ(parseTransformEntity(&state, make(0, "TRANSFORM", 13, P{0, 0, -1}.data())), -1);
    resbuf_16* arc = make(0, "ARC", 8, "0", 10, P{1, 0, 0}.data(), 40, 1.0, 50, 0.0, 51, pi / 2);
    // Proves that the translation by 5 survived the two refusals: the centre goes from 1 to 6 and
    // the angles are exactly what they were.
    ASSERT_EQ(state.xformEnt(arc, nullptr), 0);
    expectPoint(findGroup(arc, 10), {6, 0, 0});
    EXPECT_EQ(findGroup(arc, 50)->value.real, 0.0);
    EXPECT_EQ(findGroup(arc, 51)->value.real, pi / 2);
}

TEST_F(Transform, ScaleGrowsLengthsNotRatios) {
    resbuf_transform state;
    set(state, 16, P{2, 0, 0}.data(), 17, P{0, 2, 0}.data(), 18, P{0, 0, 2}.data());
    // All three target axes have length 2, and the state takes that common length as its scale.
    EXPECT_DOUBLE_EQ(state.scale, 2.0);
    resbuf_16* circle = make(0, "CIRCLE", 8, "0", 10, P{1, 1, 0}.data(), 40, 1.5);
    // Has no scale factors, which means 1 each, so enlarging it needs new groups 41, 42 and 43
    // holding 2, in that order behind the insertion point.
    resbuf_16* insert = make(0, "INSERT", 8, "0", 2, "B", 10, P{1, 0, 0}.data());
    resbuf_16* ellipse = make(0, "ELLIPSE", 8, "0", 10, P{0, 0, 0}.data(), 11, P{3, 0, 0}.data(), 40, 0.5);
    resbuf_16* mtext = make(0, "MTEXT", 8, "0", 10, P{0, 0, 0}.data(), 40, 1.0, 41, 10.0, 1, "M");
    // Has no scale group either; a 40 of 2 is expected directly behind the style name.
    resbuf_16* mline = make(0, "MLINE", 8, "0", 2, "STANDARD", 10, P{0, 0, 0}.data(), 11, P{1, 1, 0}.data());
    for (resbuf_16* l : {circle, insert, ellipse, mtext, mline})
        ASSERT_EQ(state.xformEnt(l, nullptr), 0);
    EXPECT_EQ(findGroup(circle, 40)->value.real, 3.0);
    for (int code : {41, 42, 43})
        EXPECT_EQ(findGroup(insert, code)->value.real, 2.0) << code;
    EXPECT_EQ(codeAfter(insert, 10), 41);
    EXPECT_EQ(codeAfter(insert, 41), 42);
    EXPECT_EQ(codeAfter(insert, 42), 43);
    // The ratio of the axes stays, since the major axis in group 11 already grows from 3 to 6 and
    // the minor one follows from it.
    EXPECT_EQ(findGroup(ellipse, 40)->value.real, 0.5);
    expectPoint(findGroup(ellipse, 11), {6, 0, 0});
    EXPECT_EQ(findGroup(mtext, 40)->value.real, 2.0);
    // The meaning of group 41 depends on the type: here it is a width, a length that grows from 10
    // to 20, while in an INSERT it is a scale factor.
    EXPECT_EQ(findGroup(mtext, 41)->value.real, 20.0);
    EXPECT_EQ(codeAfter(mline, 2), 40);
    EXPECT_EQ(findGroup(mline, 40)->value.real, 2.0);
    expectPoint(findGroup(mline, 11), {2, 2, 0});
    EXPECT_EQ(countGroups(ellipse, 210), 0); // a unit normal, (0, 0, 1)
}

TEST_F(Transform, TiltedTargetRewritesOrAddsOneNormal) {
    resbuf_transform state;
    // A quarter turn about X: the world Z becomes (0, -1, 0).
    set(state, 17, P{0, 0, 1}.data(), 18, P{0, -1, 0}.data());
    const P up{0, 0, 1};
    // The normal stands in different places, before other geometry in the MLINE and the ELLIPSE.
    // It must be rewritten where it is, so a second 210 fails the count.
    resbuf_16* with[] = {
        make(0, "CIRCLE", 8, "0", 10, P{1, 1, 0}.data(), 40, 1.0, 210, up.data()),
        make(0, "TEXT", 8, "0", 10, P{1, 1, 0}.data(), 40, 1.0, 1, "T", 210, up.data()),
        make(0, "LWPOLYLINE", 8, "0", 90, 2, 10, P{0, 0, 0}.data(), 10, P{1, 0, 0}.data(), 210, up.data()),
        make(0, "MLINE", 8, "0", 2, "STANDARD", 10, P{0, 0, 0}.data(), 210, up.data(), 11, P{1, 0, 0}.data()),
        make(0, "ELLIPSE", 8, "0", 10, P{0, 0, 0}.data(), 11, P{3, 0, 0}.data(), 210, up.data(), 40, 0.5),
    };
    // Lists without a normal mean (0, 0, 1), which no longer holds after the turn, so each must
    // gain exactly one 210.
    resbuf_16* without[] = {
        make(0, "CIRCLE", 8, "0", 10, P{1, 1, 0}.data(), 40, 1.0),
        make(0, "SOLID", 8, "0", 10, P{0, 0, 0}.data(), 11, P{1, 0, 0}.data(), 12, P{0, 1, 0}.data(), 13,
             P{1, 1, 0}.data()),
        make(0, "POLYLINE", 8, "0", 66, 1, 10, P{0, 0, 2}.data(), 70, 0),
    };
    for (resbuf_16* l : with) {
        ASSERT_EQ(state.xformEnt(l, nullptr), 0);
        EXPECT_EQ(countGroups(l, 210), 1) << findGroup(l, 0)->value.text;
        expectPoint(findGroup(l, 210), {0, -1, 0});
    }
    for (resbuf_16* l : without) {
        ASSERT_EQ(state.xformEnt(l, nullptr), 0);
        EXPECT_EQ(countGroups(l, 210), 1) << findGroup(l, 0)->value.text;
        expectPoint(findGroup(l, 210), {0, -1, 0});
    }
    // The new normal comes behind the last geometry group of its type: the radius of the circle,
    // the fourth corner of the solid.
    EXPECT_EQ(codeAfter(without[0], 40), 210);
    EXPECT_EQ(codeAfter(without[1], 13), 210);
    // The polyline's elevation moves with its plane: (0, 0, 2) is now 2 along (0, -1, 0).
    expectPoint(findGroup(without[2], 10), {0, 0, 2});
}

TEST_F(Transform, UnsupportedOrIncompleteEntitiesStayUnchanged) {
    resbuf_transform state;
    set(state, 15, P{1, 2, 3}.data());
    // Hides the fixture's member of the same name in this test. make still stores into the member,
    // so these lists are freed in TearDown as usual.
    resbuf_16* lists[] = {
        make(0, "IMAGE", 8, "0", 10, P{0, 0, 0}.data()),
        make(0, "WIPEOUT", 8, "0", 10, P{0, 0, 0}.data()),
        make(0, "SEQEND", 8, "0"),
        make(0, "ARC_DIMENSION", 8, "0", 10, P{0, 0, 0}.data()),
        make(8, "0", 10, P{0, 0, 0}.data()),                    // no group 0
        make(0, "CIRCLE", 8, "0", 10, P{0, 0, 0}.data()),       // no radius
        make(0, "TEXT", 10, P{0, 0, 0}.data(), 1, "no anchor"), // no 6, 8 or 62
        make(0, "MLINE", 8, "0", 10, P{0, 0, 0}.data()),        // no style
        make(0, "DIMENSION", 8, "0", 10, P{0, 0, 0}.data()),    // nothing to anchor a normal
    };
    for (resbuf_16* l : lists) {
        // Must be taken before the call, since xformEnt works on the list in place. The copy is
        // not in the fixture's lists, hence the free at the end of the loop.
        resbuf_16* before = copyResbufList(l);
        EXPECT_EQ(state.xformEnt(l, nullptr), -1);
        const resbuf_16 *a = l, *b = before;
        for (; a && b; a = a->next, b = b->next) {
            // Codes are compared for every node, values for the points alone, and those byte by
            // byte: even a change by rounding would count as a change.
            EXPECT_EQ(a->code, b->code);
            if (dxfGroupKind(a->code) == kindPoint) {
                EXPECT_EQ(std::memcmp(a->value.point, b->value.point, sizeof a->value.point), 0);
            }
        }
        // Both walks must end together; one list left over means that a group was added or
        // dropped.
        EXPECT_TRUE(!a && !b);
        freeResbufList(before);
    }
}

TEST_F(Transform, HatchEdgesPolylineVerticesAndTheSectionsStorage) {
    resbuf_transform state;
    set(state, 15, P{10, 0, 0}.data(), 16, P{0, 1, 0}.data(), 17, P{-1, 0, 0}.data());
    dxfDBase db;
    sectionDxf* s = db.addSection("ENTITIES", arenaNoBlock);
    // Three edges, whose groups are read by the 72 before them: 1 is a line, 2 a circular arc, 3
    // an elliptic arc. The list is built in the section's storage and so stays out of the
    // fixture's lists; xformEnt gets the same section for anything it adds.
    resbuf_16* hatch = s->buildList(
        0, "HATCH", 8, "0", 10, P{0, 0, 1.5}.data(), 91, 1, 92, 1, 93, 3, 72, 1, 10, P{0, 0, 0}.data(), 11,
        P{1, 0, 0}.data(), 72, 2, 10, P{0, 0, 0}.data(), 40, 2.0, 50, 0.0, 51, pi / 2, 73, 1, 72, 3, 10,
        P{1, 1, 0}.data(), 11, P{2, 0, 0}.data(), 40, 0.5, 50, 0.1, 51, 0.2, 73, 1, LIST_END);
    ASSERT_EQ(state.xformEnt(hatch, s), 0);
    // Sorts the nodes by code in list order: p10[0] is the elevation and p10[1] to p10[3] belong
    // to the three edges, while p11 and a50 skip the edges that lack these groups.
    std::vector<resbuf_16*> p10, p11, a50, other;
    for (resbuf_16* n = hatch; n; n = n->next)
        (n->code == 10 ? p10 : n->code == 11 ? p11 : n->code == 50 ? a50 : other).push_back(n);
    ASSERT_EQ(p10.size(), 4u);
    expectPoint(p10[0], {0, 0, 1.5}); // the elevation keeps only z
    expectPoint(p10[1], {10, 0, 0});
    expectPoint(p11[0], {10, 1, 0});
    expectPoint(p10[2], {10, 0, 0});
    EXPECT_NEAR(a50[0]->value.real, pi / 2, 1e-12); // circular arc: angles turn
    // A point takes the origin along: (10, 0, 0) + 1 * (0, 1, 0) + 1 * (-1, 0, 0) = (9, 1, 0). The
    // axis (2, 0, 0) of the same edge is turned only, to (0, 2, 0).
    expectPoint(p10[3], {9, 1, 0});
    expectPoint(p11[1], {0, 2, 0});              // elliptic arc: its axis is a vector
    EXPECT_NEAR(a50[1]->value.real, 0.1, 1e-15); // and its parameters stay
    EXPECT_EQ(countGroups(hatch, 210), 0);

    // Vertices of a planar polyline are in its plane; of a 3D polyline in the world.
    resbuf_16* tilted = make(0, "POLYLINE", 8, "0", 10, P{0, 0, 0}.data(), 70, 0, 210, P{1, 0, 0}.data());
    resbuf_16* vertex = make(0, "VERTEX", 8, "0", 10, P{1, 2, 0}.data());
    // The POLYLINE has to go first. A VERTEX carries no normal or kind of its own and is read by
    // what the state kept from the last POLYLINE, here the normal (1, 0, 0) from before the move.
    ASSERT_EQ(state.xformEnt(tilted, nullptr), 0);
    ASSERT_EQ(state.xformEnt(vertex, nullptr), 0);
    // In the plane of (1,0,0) the point (1,2) is world (0,1,2); turned and moved: (9,0,2); in the
    // plane of (0,1,0) (X axis (-1,0,0), Y axis (0,0,1)) that is (-9, 2, 0).
    expectPoint(findGroup(vertex, 10), {-9, 2, 0});
    // Bit 8 of group 70 marks a 3D polyline. It must also end the in-plane reading left by the
    // previous one; then (1, 2, 3) goes as a world point to (10 - 2, 1, 3) = (8, 1, 3).
    resbuf_16* poly3d = make(0, "POLYLINE", 8, "0", 10, P{0, 0, 0}.data(), 70, 8);
    resbuf_16* vertex3d = make(0, "VERTEX", 8, "0", 10, P{1, 2, 3}.data());
    ASSERT_EQ(state.xformEnt(poly3d, nullptr), 0);
    ASSERT_EQ(state.xformEnt(vertex3d, nullptr), 0);
    expectPoint(findGroup(vertex3d, 10), {8, 1, 3});
}

// Every supported type, moved by a general transformation and back, is the
// input again: added groups hold neutral values.

TEST_F(Transform, ForthAndBackGivesBackTheInput) {
    // n has length 1 (0.09 + 0.16 + 0.75). The axes are the world axes swapped in a cycle, still
    // right-handed, and twice as long, so (1, 2, 3) becomes (3 + 3 * 2, -4 + 1 * 2, 5 + 2 * 2) =
    // (9, -2, 9).
    const P n{0.3, 0.4, std::sqrt(1 - 0.25)}, o{3, -4, 5}, x{0, 2, 0}, y{0, 0, 2}, z{2, 0, 0};
    // The order matters in one place: the VERTEX must directly follow its POLYLINE, whose normal
    // and elevation it needs in both passes.
    std::vector<resbuf_16*> input = {
        make(0, "POINT", 8, "0", 10, P{1, 2, 3}.data()),
        make(0, "LINE", 8, "0", 10, P{1, 2, 3}.data(), 11, P{-4, 5, 6}.data()),
        make(0, "XLINE", 8, "0", 10, P{1, 2, 3}.data(), 11, P{0.6, 0.8, 0}.data()),
        make(0, "RAY", 8, "0", 10, P{-1, 2, 3}.data(), 11, P{0, 0.6, 0.8}.data()),
        make(0, "ARC", 8, "0", 10, P{1, 2, 3}.data(), 40, 1.5, 210, n.data(), 50, 0.3, 51, 2.0),
        make(0, "CIRCLE", 8, "0", 10, P{1, 2, 3}.data(), 40, 1.5),
        make(0, "TEXT", 8, "0", 100, "AcDbText", 10, P{1, 2, 3}.data(), 40, 2.0, 1, "T", 50, 0.7, 11,
             P{4, 2, 3}.data(), 210, n.data()),
        make(0, "ATTRIB", 8, "0", 100, "AcDbText", 10, P{1, 2, 3}.data(), 40, 2.0, 1, "T", 2, "TAG"),
        make(0, "ATTDEF", 8, "0", 100, "AcDbText", 10, P{1, 2, 3}.data(), 40, 2.0, 1, "T", 50, 0.2, 3, "Tag?",
             2, "TAG"),
        make(0, "DIMENSION", 8, "0", 100, "AcDbDimension", 10, P{1, 2, 0}.data(), 11, P{2, 3, 0}.data(), 70,
             0, 1, "", 100, "AcDbAlignedDimension", 12, P{0, 0, 0}.data(), 13, P{0, 0, 0}.data(), 14,
             P{5, 0, 0}.data(), 100, "AcDbRotatedDimension"),
        make(0, "ELLIPSE", 8, "0", 10, P{1, 2, 3}.data(), 11, P{3, 1, 0}.data(), 40, 0.5, 41, 0.0, 42, 6.0),
        make(0, "HATCH", 8, "0", 10, P{0, 0, 1.5}.data(), 210, n.data(), 91, 1, 92, 1, 93, 2, 72, 2, 10,
             P{1, 1, 0}.data(), 40, 2.0, 50, 0.0, 51, 1.0, 73, 1, 72, 3, 10, P{1, 1, 0}.data(), 11,
             P{2, 1, 0}.data(), 40, 0.5, 50, 0.1, 51, 0.2, 73, 1),
        make(0, "INSERT", 8, "0", 2, "B", 10, P{1, 2, 3}.data(), 41, 1.5),
        make(0, "LEADER", 8, "0", 3, "STANDARD", 76, 2, 10, P{0, 0, 0}.data(), 10, P{1, 1, 1}.data(), 211,
             P{1, 0, 0}.data()),
        make(0, "LWPOLYLINE", 8, "0", 90, 2, 70, 0, 38, 2.5, 10, P{0, 0, 0}.data(), 10, P{1, 2, 0}.data(), 42,
             0.5),
        make(0, "MLINE", 8, "0", 2, "STANDARD", 10, P{0, 0, 0}.data(), 11, P{1, 2, 0}.data(), 12,
             P{1, 0, 0}.data(), 13, P{0, 1, 0}.data()),
        make(0, "MTEXT", 8, "0", 10, P{1, 2, 3}.data(), 40, 1.0, 41, 8.0, 1, "M", 11, P{0.6, 0.8, 0}.data()),
        make(0, "MTEXT", 8, "0", 10, P{1, 2, 3}.data(), 40, 1.0, 1, "M", 50, 0.4, 210, n.data()),
        make(0, "POLYLINE", 8, "0", 66, 1, 10, P{0, 0, 2}.data(), 70, 0, 210, n.data()),
        make(0, "VERTEX", 8, "0", 10, P{1, 2, 2}.data(), 42, 0.3), // at the elevation
        make(0, "SOLID", 8, "0", 10, P{0, 0, 1}.data(), 11, P{1, 0, 1}.data(), 12, P{0, 1, 1}.data(), 13,
             P{1, 1, 1}.data()),
        make(0, "ACAD_TABLE", 8, "0", 10, P{1, 2, 3}.data(), 11, P{1, 0, 0}.data(), 70, 0),
    };
    // The transformation overwrites `input`, so the comparison needs copies made beforehand.
    std::vector<resbuf_16*> original;
    for (resbuf_16* l : input)
        original.push_back(copyResbufList(l));
    // The same origin and axes serve once as target (15 to 18) and once as source (10 to 13),
    // which makes the second state the inverse of the first. Two states also keep their polyline
    // data apart.
    resbuf_transform forth, back;
    set(forth, 15, o.data(), 16, x.data(), 17, y.data(), 18, z.data());
    set(back, 10, o.data(), 11, x.data(), 12, y.data(), 13, z.data());
    EXPECT_DOUBLE_EQ(forth.scale, 2.0);
    for (resbuf_16* l : input)
        ASSERT_EQ(forth.xformEnt(l, nullptr), 0) << findGroup(l, 0)->value.text;
    // Without this check a transformation that did nothing would pass; the x of this point should
    // be 9 by now.
    EXPECT_NE(findGroup(input[1], 10)->value.point[0], 1.0); // it did move
    for (resbuf_16* l : input)
        ASSERT_EQ(back.xformEnt(l, nullptr), 0);
    for (size_t i = 0; i < input.size(); ++i) {
        const char* type = findGroup(original[i], 0)->value.text;
        // For each code, how many original groups have been matched. The k-th original is compared
        // with the k-th result of the same code, so groups inserted between others do not upset
        // the pairing.
        std::map<int, int> seen;
        std::map<int, std::vector<const resbuf_16*>> result;
        for (const resbuf_16* r = input[i]; r; r = r->next)
            result[r->code].push_back(r);
        for (const resbuf_16* g = original[i]; g; g = g->next) {
            int k = seen[g->code]++;
            ASSERT_LT(k, static_cast<int>(result[g->code].size())) << type << " lost group " << g->code;
            const resbuf_16* r = result[g->code][static_cast<size_t>(k)];
            SCOPED_TRACE(std::string(type) + " group " + std::to_string(g->code));
            switch (dxfGroupKind(g->code)) {
            case kindPoint:
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(r->value.point[c], g->value.point[c], 1e-9);
                break;
            case kindReal:
                // Angles may come back a full turn away from where they started, so they are
                // compared as directions; other reals are compared as numbers.
                if (dxfGroupType(g->code) & flagAngle)
                    EXPECT_NEAR(angleDiff(r->value.real, g->value.real), 0, 1e-9);
                else
                    EXPECT_NEAR(r->value.real, g->value.real, 1e-9);
                break;
            default:
                break;
            }
        }
        // Groups the forward step added are neutral now.
        for (auto& [code, nodes] : result)
            for (size_t k = static_cast<size_t>(seen[code]); k < nodes.size(); ++k) {
                // Nodes beyond the matched count are additions. A missing scale factor, for
                // example, was added as 2 on the way out and halved on the way back, so it must be
                // 1; a normal must be (0, 0, 1) and a rotation 0.
                SCOPED_TRACE(std::string(type) + " added group " + std::to_string(code));
                if (code == 210)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(nodes[k]->value.point[c], c == 2 ? 1.0 : 0.0, 1e-9);
                else if (code == 50)
                    EXPECT_NEAR(angleDiff(nodes[k]->value.real, 0), 0, 1e-9);
                else
                    EXPECT_NEAR(nodes[k]->value.real, 1.0, 1e-9);
            }
    }
    for (resbuf_16* l : original)
        freeResbufList(l);
}

TEST_F(Transform, CentreAndMoveOfThePickedObjects) {
    double centre[3] = {7, 7, 7};
    // The database is global, so the test clears it first and does not depend on what ran before.
    dxfInDb.reset();
    EXPECT_FALSE(GetDxfInCentre(centre));
    EXPECT_FALSE(TransformDxfIn(P{1, 1, 1}.data(), 0));
    dxfInDb = std::make_unique<dxfDBase>();
    EXPECT_FALSE(GetDxfInCentre(centre));
    sectionDxf* s = dxfInDb->addSection("ENTITIES", arenaNoBlock);
    EXPECT_FALSE(GetDxfInCentre(centre)); // no measured point
    s->append(s->buildList(0, "LINE", 8, "0", 10, P{0, 0, 0}.data(), 11, P{10, 4, 0}.data(), LIST_END));
    s->append(s->buildList(0, "POINT", 8, "0", 10, P{2, 8, 0}.data(), LIST_END));
    // The box runs from (0, 0) to (10, 8): the line gives the x range, the point the upper y.
    ASSERT_TRUE(GetDxfInCentre(centre));
    EXPECT_EQ(centre[0], 5);
    EXPECT_EQ(centre[1], 4);
    EXPECT_EQ(centre[2], 0);
    // A circle gives its centre, a text 10 and 11, a polyline no point of its own
    // (its 10 holds the elevation), an unbounded line nothing.
    s->removeAll();
    s->append(s->buildList(0, "CIRCLE", 8, "0", 10, P{20, 20, 0}.data(), 40, 100.0, LIST_END));
    s->append(s->buildList(0, "TEXT", 8, "0", 10, P{30, 10, 0}.data(), 1, "T", LIST_END));
    s->append(
        s->buildList(0, "TEXT", 8, "0", 10, P{40, 10, 0}.data(), 11, P{50, 10, 0}.data(), 1, "T", LIST_END));
    s->append(s->buildList(0, "POLYLINE", 8, "0", 10, P{0, 0, 0}.data(), 70, 0, LIST_END));
    s->append(s->buildList(0, "XLINE", 8, "0", 10, P{-500, 0, 0}.data(), 11, P{1, 0, 0}.data(), LIST_END));
    // The box is 20 to 50 by 10 to 20, so the centre is (35, 15). The polyline's (0, 0, 0) would
    // pull x to 25, the XLINE's -500 much further, and the radius of 100 would widen both ranges.
    ASSERT_TRUE(GetDxfInCentre(centre));
    EXPECT_EQ(centre[0], 35);
    EXPECT_EQ(centre[1], 15);
    // The box is in world coordinates: a circle in the plane of (1, 0, 0) with the
    // centre (2, 3, 5) in its plane lies at (5, 2, 3).
    std::vector<resbuf_16*> kept;
    // Takes the records out without giving them up, since they are appended again below. Removing
    // index 0 each time keeps their order, on which recordAt(0) and recordAt(1) rely.
    while (s->count())
        kept.push_back(s->removeAt(0, false));
    s->append(
        s->buildList(0, "CIRCLE", 8, "0", 10, P{2, 3, 5}.data(), 40, 1.0, 210, P{1, 0, 0}.data(), LIST_END));
    ASSERT_TRUE(GetDxfInCentre(centre));
    EXPECT_NEAR(centre[0], 5, 1e-12);
    EXPECT_NEAR(centre[1], 2, 1e-12);
    EXPECT_NEAR(centre[2], 3, 1e-12);
    s->removeAll();
    for (resbuf_16* r : kept)
        s->append(r);
    // Moved by minus the vector, in place; BLOCKS untouched.
    sectionDxf* blocks = dxfInDb->addSection("BLOCKS", arenaNoBlock);
    blocks->append(blocks->buildList(0, "LINE", 8, "0", 10, P{1, 1, 1}.data(), LIST_END));
    // The vector equals the circle's centre, which therefore lands on the origin, while the radius
    // stays 100. The first text goes from (30, 10) to (10, -10), the start of the next steps.
    ASSERT_TRUE(TransformDxfIn(P{20, 20, 0}.data(), 0));
    expectPoint(findGroup(s->recordAt(0), 10), {0, 0, 0});
    EXPECT_EQ(findGroup(s->recordAt(0), 40)->value.real, 100.0);
    expectPoint(findGroup(blocks->recordAt(0), 10), {1, 1, 1});
    // Mode 2 carries the world onto the planar UCS; mode 1 back.
    setUcs({0, 1, 0}, {-1, 0, 0}, {5, 0, 0});
    // Modes 1 and 2 take their movement from the UCS, so no vector is needed. (10, -10) becomes
    // (5, 0) + 10 * (0, 1) - 10 * (-1, 0) = (15, 10).
    ASSERT_TRUE(TransformDxfIn(nullptr, 2));
    expectPoint(findGroup(s->recordAt(1), 10), {5 - (-10), 10, 0});
    ASSERT_TRUE(TransformDxfIn(nullptr, 1));
    expectPoint(findGroup(s->recordAt(1), 10), {10, -10, 0});
    dxfInDb.reset();
}

TEST_F(Transform, CentreOfAHatchIsThatOfItsBoundary) {
    dxfInDb = std::make_unique<dxfDBase>();
    sectionDxf* s = dxfInDb->addSection("ENTITIES", arenaNoBlock);
    // The elevation point (0, 0, 7) lifts the boundary; it is no point of the drawing.
    s->append(s->buildList(0, "HATCH", 8, "0", 10, P{0, 0, 7}.data(), 91, 1, 92, 2, 72, 0, 73, 1, 93, 3, 10,
                           P{10, 10, 0}.data(), 10, P{20, 10, 0}.data(), 10, P{20, 30, 0}.data(), LIST_END));
    // The vertices span 10 to 20 and 10 to 30, which gives (15, 20). Measuring the elevation point
    // as well would start both ranges at 0 and give (10, 15).
    double centre[3] = {};
    ASSERT_TRUE(GetDxfInCentre(centre));
    EXPECT_EQ(centre[0], 15);
    EXPECT_EQ(centre[1], 20);
    EXPECT_EQ(centre[2], 7);
    dxfInDb.reset();
}

// ---- ezdxf's own transformation of the same entities as the oracle

const char* oracleScript = R"PY(
import sys, ezdxf
from ezdxf.math import Matrix44
out = sys.argv[1]
v = [float(a) for a in sys.argv[2:14]]
m = Matrix44.ucs(v[3:6], v[6:9], v[9:12], v[0:3])
if sys.argv[14] == 'inverse':
    m.inverse()
def build():
    d = ezdxf.new('R2010')
    d.blocks.new('B')
    msp = d.modelspace()
    msp.add_line((1, 2, 3), (4, -5, 6))
    msp.add_point((7, 8, 9))
    msp.add_circle((1, 1, 0), 2.5)
    msp.add_arc((2, 3, 0), 1.5, 30, 120)
    msp.add_arc((2, 3, 4), 1.5, 200, 10, dxfattribs={'extrusion': (0, 0.6, 0.8)})
    msp.add_text('A', dxfattribs={'insert': (1, 2, 0), 'height': 2, 'rotation': 30})
    msp.add_blockref('B', (3, 4, 0), dxfattribs={'rotation': 15, 'xscale': 2, 'yscale': 2, 'zscale': 2})
    msp.add_ellipse((1, 2, 3), major_axis=(3, 1, 0), ratio=0.5, start_param=0.2, end_param=2)
    msp.add_lwpolyline([(0, 0), (3, 0), (3, 2)], dxfattribs={'elevation': 1.5})
    msp.add_mtext('M', dxfattribs={'insert': (5, 5, 0), 'char_height': 1, 'width': 10, 'text_direction': (0.6, 0.8, 0)})
    msp.add_solid([(0, 0), (4, 0), (0, 3), (4, 3)], dxfattribs={'elevation': 2})
    h = msp.add_hatch(dxfattribs={'elevation': (0, 0, 1.25)})
    p = h.paths.add_edge_path()
    p.add_line((0, 0), (10, 0))
    p.add_arc((10, 5), 5, -90, 90)
    p.add_ellipse((5, 10), major_axis=(5, 0), ratio=0.4, start_angle=0, end_angle=180)
    p.add_line((0, 10), (0, 0))
    h.paths.add_polyline_path([(20, 0), (30, 0), (30, 5)], is_closed=True)
    msp.add_polyline2d([(0, 0), (5, 1), (6, 4)], dxfattribs={'elevation': (0, 0, 3), 'extrusion': (0, 0.6, 0.8)})
    msp.add_polyline3d([(0, 0, 0), (5, 1, 2), (6, 4, -1)])
    msp.add_leader([(0, 0, 0), (3, 3, 0), (6, 3, 0)])
    return d
build().saveas(out + '/before.dxf')
d = build()
for e in d.modelspace():
    e.transform(m)
d.saveas(out + '/after.dxf')
)PY";

// One coordinate system told to both sides: to the parser through TRANSFORM groups and the host's
// UCS, to the script as an origin and three axes. The two descriptions must agree, or the
// comparison means nothing.
struct OracleCase {
    const char* name;
    std::vector<std::pair<int, std::string>> transform; // groups after (0 . "TRANSFORM"); "" = UCS point
    P ucsX, ucsY, ucsOrigin;
    // Goes to the script in every case, and also into groups 15 to 18 where `transform` lists
    // them.
    P origin, x, y, z;
    // True when the system is carried onto the world; the script's matrix leads the other way and
    // is inverted for it.
    bool inverse;
};

// googletest finds this by its name and parameter type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const OracleCase& c, std::ostream* os) {
    *os << c.name;
}

// Transform is already a test class, so only the parameter interface is added to it.
class TransformOracle : public Transform, public ::testing::WithParamInterface<OracleCase> {};

// Stops at the first code from 1000 on, where extended data begins, so only the entity's own
// groups are compared.
std::vector<const resbuf_16*> groupsOf(const resbuf_16* l, int code) {
    std::vector<const resbuf_16*> out;
    for (; l && l->code < 1000; l = l->next)
        if (l->code == code)
            out.push_back(l);
    return out;
}

TEST_P(TransformOracle, AgreesWithEzdxf) {
    const OracleCase& c = GetParam();
    const char* python = "/usr/bin/python3";
    ASSERT_EQ(access(python, X_OK), 0) << "python3-ezdxf is installed by setup.sh";
    vxtest::TempRuntimeRoot root;
    std::string script = (root.path() / "oracle.py").string();
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the script before Python starts.
    std::ofstream(script) << oracleScript;
    std::vector<std::string> argv = {python, script, root.path().string()};
    // The order is fixed by the script, which reads the twelve numbers as origin, X, Y and Z; the
    // direction word follows as its argument 14.
    for (const P* p : {&c.origin, &c.x, &c.y, &c.z})
        for (double d : *p) {
            char text[32];
            // Seventeen significant digits bring a double back exactly, so both sides compute with
            // the same numbers.
            std::snprintf(text, sizeof text, "%.17g", d);
            argv.push_back(text);
        }
    argv.push_back(c.inverse ? "inverse" : "forward");
    std::string out;
    ASSERT_EQ(vxtest::runProgram(argv, &out), 0) << out;

    // Has to come before the parse, which reads the UCS from the host and caches it in the state.
    setUcs(c.ucsX, c.ucsY, c.ucsOrigin);
    resbuf_transform state;
    resbuf_16* transform = make(0, "TRANSFORM");
    // The head is already registered by make, so nodes linked on here are freed with it in
    // TearDown.
    resbuf_16** tail = &transform->next;
    for (auto& [code, text] : c.transform) {
        resbuf_16* n = newNode(code, nullptr);
        // Codes below 10 hold text here. The node gets its own copy, because the string belongs to
        // the test parameter.
        if (code < 10)
            n->value.text = dupText(text.c_str());
        else {
            // The empty text of these entries is not used; the code alone picks the origin or an
            // axis, and anything other than 15, 16 and 17 takes Z.
            const P& p = code == 15 ? c.origin : code == 16 ? c.x : code == 17 ? c.y : c.z;
            std::memcpy(n->value.point, p.data(), sizeof(double) * 3);
        }
        *tail = n;
        tail = &n->next;
    }
    ASSERT_EQ(parseTransformEntity(&state, transform), 0);

    dxfDBase before, after;
    ASSERT_EQ(readDxf(&before, (root.path() / "before.dxf").c_str()), 0);
    ASSERT_EQ(readDxf(&after, (root.path() / "after.dxf").c_str()), 0);
    sectionDxf *ours = before.section("ENTITIES", false), *theirs = after.section("ENTITIES", false);
    ASSERT_TRUE(ours && theirs);
    // Records are paired by position alone, so differing counts would compare unrelated entities.
    ASSERT_EQ(ours->count(), theirs->count());
    // The script makes 15 drawing calls. The limit is reached because the vertices and the SEQEND
    // of its two polylines are records of their own, which gives 23; an empty or cut file would
    // fail here.
    ASSERT_GE(ours->count(), 20);
    for (int64_t i = 0; i < ours->count(); ++i) {
        resbuf_16 *a = ours->recordAt(i), *b = theirs->recordAt(i);
        const std::string type = findGroup(a, 0)->value.text;
        // Runs in file order, so each VERTEX meets the state left by its POLYLINE. SEQEND has no
        // geometry and is refused.
        ASSERT_EQ(state.xformEnt(a, ours), type == "SEQEND" ? -1 : 0) << type;
        for (int code : {10, 11, 12, 13, 38, 40, 41, 42, 43, 50, 51, 210, 211}) {
            if (code == 11 && type == "TEXT")
                continue; // ezdxf moves the alignment point only for aligned texts
            auto ga = groupsOf(a, code), gb = groupsOf(b, code);
            SCOPED_TRACE(c.name + (" " + type) + " group " + std::to_string(code));
            // What a left-out group stands for: 1 for scale factors, 0 otherwise. In an ELLIPSE 41
            // and 42 are the start and end parameters, so they do not default to 1.
            double defaultReal = (code >= 41 && code <= 43 && type != "ELLIPSE") ? 1.0 : 0.0;
            if (ga.empty() && gb.empty())
                continue;
            // One side may write a default that the other leaves out, but only as a single group
            // against none; any other difference in number is a real one.
            if (ga.size() != gb.size()) {
                // A group one side leaves out holds its default on the other.
                ASSERT_TRUE(ga.size() + gb.size() == 1) << ga.size() << " against " << gb.size();
                const resbuf_16* only = ga.empty() ? gb[0] : ga[0];
                if (code == 211) {
                    // ezdxf adds the horizontal direction the input left out.
                } else if (code == 210) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(only->value.point[k], k == 2 ? 1 : 0, 1e-9);
                } else if (code == 50 || code == 51) {
                    EXPECT_NEAR(angleDiff(only->value.real, 0), 0, 1e-9);
                } else if (code != 11 && code != 40 && code != 211) {
                    EXPECT_NEAR(only->value.real, defaultReal, 1e-9);
                }
                continue;
            }
            for (size_t k = 0; k < ga.size(); ++k) {
                if (dxfGroupKind(code) == kindPoint) {
                    int dims = type == "LWPOLYLINE" ? 2 : 3; // its vertices are 2D, the elevation is 38
                    for (int d = 0; d < dims; ++d)
                        EXPECT_NEAR(ga[k]->value.point[d], gb[k]->value.point[d], 1e-9) << "coordinate " << d;
                } else if (code == 50 || code == 51) {
                    EXPECT_NEAR(angleDiff(ga[k]->value.real, gb[k]->value.real), 0, 1e-9);
                } else {
                    EXPECT_NEAR(ga[k]->value.real, gb[k]->value.real, 1e-9);
                }
            }
        }
    }
}

// Makes (s, 0, -s) and (s, 0, s) unit vectors, so the tilted system neither stretches nor shears.
const double s = std::sqrt(0.5);
// The cases cover a target given by axes, one named and read from the host, and a planar source
// carried onto the world. Each name becomes part of a test name, so it must be unique and contain
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Systems, TransformOracle,
    ::testing::Values(
        // The world into a system given by its origin and axes (rotated about a tilted axis, moved).
        OracleCase{"Wcs",
                   {{15, ""}, {16, ""}, {17, ""}, {18, ""}},
                   {1, 0, 0},
                   {0, 1, 0},
                   {0, 0, 0},
                   {4, -2, 1},
                   {s, 0, -s},
                   {0, 1, 0},
                   {s, 0, s},
                   false},
        // The world into the current UCS, tilted.
        OracleCase{"Ucs",
                   {{1, "WCS"}, {2, "UCS"}},
                   {0, 0.6, 0.8},
                   {1, 0, 0},
                   {1, 2, 3},
                   {1, 2, 3},
                   {0, 0.6, 0.8},
                   {1, 0, 0},
                   {0, 0.8, -0.6},
                   false},
        // A planar UCS (turned about Z, moved) carried onto the world.
        OracleCase{"Ucs2d",
                   {{1, "UCS_2D"}, {2, "WCS"}},
                   {0.6, 0.8, 0},
                   {-0.8, 0.6, 0},
                   {10, -5, 2},
                   {10, -5, 2},
                   {0.6, 0.8, 0},
                   {-0.8, 0.6, 0},
                   {0, 0, 1},
                   true}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

} // namespace transformTest
} // namespace
