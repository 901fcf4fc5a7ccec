// Placed parts against synthetic definitions: every placing operation from
// P = (1000, 500) with the section's X and Y axes and a fall of 2 %; the
// outlet projection and the level order.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_placed_part.h"
#include "modules/drenix/shared/drenix_app.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace drenix {
namespace {

using V = GcGeVector2d;
using P2 = GcGePoint2d;

// Connections are found by their letter, in either case: the fixtures use both. The order of the
// calls matters for a definition without A and B, which is measured between its first two points.
void port(PCutPartDef& def, char kind, P2 at, V dir) {
    TzbConnPoint p;
    p.kind = kind, p.point = at, p.direction = dir;
    def.element.connectionPoints.push_back(p);
}

// One document and four small definitions, built anew for each test, so a test may change them
// freely. The slope is not set here: the expected values rest on the 0.02 that the document's
// settings come with.
class Placed : public ::testing::Test {
  public:
    PCutDocument doc;
    PCutPartDef run, bare, branch, bend;
    const P2 at{1000, 500};
    const V X{1, 0}, Y{0, 1};
    // The direction that the run operations are expected to use for X: it climbs by the slope on
    // the way out, so that water falls back toward P.
    const V u = V(1, 0.02).normal();

    void SetUp() override {
        cachedDrawingUnits = 1000; // millimetres
        // Wide enough for the level order test to take 0.05 as the same level and 1 as a different
        // one.
        doc.linkTolerance.setEqualPoint(0.1);
        // A straight part 150 long.
        port(run, 'A', {0, 0}, {0, -1});
        port(run, 'B', {0, 150}, {0, 1});
        // Letters other than A, B and C, so the lookups by end find nothing and just the order of
        // the points is left to go by.
        port(bare, 'X', {0, 0}, {0, -1});
        port(bare, 'Y', {0, 80}, {0, 1});
        // A run of 200 with the outlet 60 to the side and 120 above A. From these come the
        // distances in the table: 120 and 80 to the centre, and 118.8 from P down to A on the
        // stack.
        branch.type = partBranch;
        port(branch, 'a', {0, 0}, {0, -1});
        port(branch, 'b', {0, 200}, {0, 1});
        port(branch, 'c', {60, 120}, {1, 0});
        branch.branchCentre = {0, 120};
        // Outward directions matter here: A faces left and B faces (0.6, 0.8), a unit vector, so
        // the ends are not square to each other and a mix-up of the two legs would show.
        bend.type = partBend;
        port(bend, 'A', {0, 0}, {-1, 0});
        port(bend, 'B', {50, 30}, {0.6, 0.8});
    }
};

// One row of the table. The definition is a pointer to a fixture member, resolved against the
// running test; the ends and directions are the expected ones after place has run on a new part.
struct Case {
    const char* name;
    const PCutPartDef Placed::*def; // null: no definition
    std::function<void(PCutPlacedPart&, const Placed&)> place;
    P2 a, b, c;
    V va, vb;
    bool mirrored;
};

// The message names the end, as a row checks several points in turn.
void expectNear(const P2& got, const P2& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-6) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6) << what;
}

// Runs each placing operation on a new part from the same point. Rows for pipe pieces expect C at
// the origin because those operations do not set it, while most fittings without a computed C
// expect it at P.
TEST_F(Placed, EveryOperationAgainstItsTable) {
    // The run's direction turned a quarter toward Y, which the ends A and B of a three-way on a
    // run are to face.
    const V w = V(-0.02, 1).normal();
    // Straight distances in the branch definition: from A to the outlet about 134.16, and from B,
    // which is 60 across and 80 up from it, exactly 100.
    const double ac = std::hypot(60, 120), bc = 100;
    const std::vector<Case> cases = {
        {"placeFrom",
         nullptr,
         [](auto& p, auto& f) { p.placeFrom(f.at, f.X, 300, nullptr); },
         {1000, 500},
         {700, 500},
         {0, 0},
         {1, 0},
         {-1, 0},
         false},
        {"placeEndingAt",
         nullptr,
         [](auto& p, auto& f) { p.placeEndingAt(f.at, f.X, 300, nullptr); },
         {700, 500},
         {1000, 500},
         {0, 0},
         {-1, 0},
         {1, 0},
         false},
        {"placeFalling: B 1000 back and 20 up",
         nullptr,
         [](auto& p, auto& f) { p.placeFalling(f.at, f.X, 1000, nullptr, f.doc); },
         {1000, 500},
         {0, 520},
         {0, 0},
         V(1, -0.02).normal(),
         V(-1, 0.02).normal(),
         false},
        {"placeUpFrom without a definition",
         nullptr,
         [](auto& p, auto& f) { p.placeUpFrom(f.at, f.doc); },
         {1000, 500},
         {1000, 500},
         {1000, 500},
         {0, -1},
         {0, 1},
         false},
        {"placeUpFrom",
         &Placed::run,
         [](auto& p, auto& f) { p.placeUpFrom(f.at, f.doc); },
         {1000, 500},
         {1000, 650},
         {1000, 500},
         {0, -1},
         {0, 1},
         false},
        {"placeUpFrom by the first two points",
         &Placed::bare,
         [](auto& p, auto& f) { p.placeUpFrom(f.at, f.doc); },
         {1000, 500},
         {1000, 580},
         {1000, 500},
         {0, -1},
         {0, 1},
         false},
        {"placeDownTo by the first two points: zero length",
         &Placed::bare,
         [](auto& p, auto& f) { p.placeDownTo(f.at, f.doc); },
         {1000, 500},
         {1000, 500},
         {1000, 500},
         {0, -1},
         {0, 1},
         false},
        {"placeDownTo",
         &Placed::run,
         [](auto& p, auto& f) { p.placeDownTo(f.at, f.doc); },
         {1000, 350},
         {1000, 500},
         {1000, 500},
         {0, -1},
         {0, 1},
         false},
        {"placeAlong",
         &Placed::run,
         [](auto& p, auto& f) { p.placeAlong(f.at, f.X, 7, f.doc); },
         {1000, 500},
         {1000 + 150 * u.x, 500 + 150 * u.y},
         {1000, 500},
         -u,
         u,
         false},
        {"placeOnRun: the centre at P",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeOnRun(f.at, f.X, f.doc); },
         {1000 - 120 * u.x, 500 - 120 * u.y},
         {1000 + 80 * u.x, 500 + 80 * u.y},
         {1000, 500},
         -u,
         u,
         false},
        {"placeBranchOnRun: A behind, B ahead, C at P",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeBranchOnRun(f.at, f.X, f.doc); },
         {1000 - ac * u.x, 500 - ac * u.y},
         {1000 + bc * u.x, 500 + bc * u.y},
         {1000, 500},
         -u,
         u,
         false},
        {"placeDoubleOnRun",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeDoubleOnRun(f.at, f.X, f.doc); },
         {1000 - ac * u.x, 500 - ac * u.y},
         {1000 + bc * u.x, 500 + bc * u.y},
         {1000, 500},
         w,
         w,
         false},
        // The run back from A toward the parent, the outlet below it at P's level.
        {"placeCollectorStart",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeCollectorStart(f.at, f.X, f.doc); },
         {1000, 500 + 60 * u.x + 120 * u.y},
         {1000 - 200 * u.x, 500 + 60 * u.x - 80 * u.y},
         {1000 + 60 * u.y - 120 * u.x, 500},
         u,
         -u,
         true},
        {"placeOnStack to the right",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeOnStack(f.at, f.X, f.doc); },
         {1000, 381.2},
         {1000, 581.2},
         {1060, 501.2},
         {0, -1},
         {0, 1},
         false},
        {"placeOnStack to the left: mirrored",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeOnStack(f.at, -f.X, f.doc); },
         {1000, 381.2},
         {1000, 581.2},
         {940, 501.2},
         {0, -1},
         {0, 1},
         true},
        {"placeOnStackBelow",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeOnStackBelow(f.at, f.X, f.doc); },
         {1000, 300},
         {1000, 500},
         {1060, 420},
         {0, -1},
         {0, 1},
         false},
        {"placeDoubleOnStack",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeDoubleOnStack(f.at, f.X, f.doc); },
         {1000, 381.2},
         {1000, 581.2},
         {1060, 501.2},
         {0, -1},
         {0, 1},
         false},
        {"placeDoubleOnStackBelow",
         &Placed::branch,
         [](auto& p, auto& f) { p.placeDoubleOnStackBelow(f.at, f.X, f.doc); },
         {1000, 300},
         {1000, 500},
         {1060, 420},
         {0, -1},
         {0, 1},
         false},
        {"placeBendFrom",
         &Placed::bend,
         [](auto& p, auto& f) {
             // With A facing left the body goes right, 50 along, and Y puts the 30 across above
             // it, so B lands at (1050, 530). This matches the definition as drawn, hence no
             // mirroring.
             p.placeBendFrom(f.at, {-1, 0}, f.Y);
         },
         {1000, 500},
         {1050, 530},
         {1000, 500},
         {-1, 0},
         {0.6, 0.8},
         false},
        {"placeBendTo",
         &Placed::bend,
         [](auto& p, auto& f) {
             // Starts at the other end with B's own direction. A has to come out 50 left of and 30
             // below P, the same shape as in the row above, which shows that both geometries
             // describe one bend.
             p.placeBendTo(f.at, {0.6, 0.8}, {-1, 0});
         },
         {950, 470},
         {1000, 500},
         {1000, 500},
         {-1, 0},
         {0.6, 0.8},
         false},
        {"placeBendOnStack",
         &Placed::bend,
         [](auto& p, auto& f) { p.placeBendOnStack(f.at, f.X, f.doc); },
         {1000, 450.6},
         {1030, 500.6},
         {1000, 500},
         {0, -1},
         {0.8, 0.6},
         true},
    };
    // A new part for each row, so an end that an operation leaves alone shows its initial value
    // and not that of the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PCutPlacedPart part;
        if (c.def)
            part.partDef = &(this->*c.def);
        // Runs after the definition is set, since the operations read it while placing.
        c.place(part, *this);
        expectNear(part.a, c.a, "A");
        expectNear(part.b, c.b, "B");
        expectNear(part.c, c.c, "C");
        // Directions are added to the origin so that the same comparison of points serves for
        // them.
        expectNear(P2(0, 0) + part.va, P2(0, 0) + c.va, "vA");
        expectNear(P2(0, 0) + part.vb, P2(0, 0) + c.vb, "vB");
        EXPECT_EQ(part.mirrored != 0, c.mirrored);
    }
}

// The extent of 1000 is level, so the length along the slope is 1000 * sqrt(1 + 0.0004), just
// under 1000.2, with B 20 higher than A.
TEST_F(Placed, WorkedFallingPiece) {
    PCutPlacedPart part;
    part.placeFalling({0, 0}, X, 1000, nullptr, doc);
    EXPECT_NEAR(part.length, 1000.19998, 1e-5);
    expectNear(part.b, {-1000, 20}, "B");
}

// Checks which outlet of a three-way the route leaves through, then the order of parts by the
// level of A.
TEST_F(Placed, OutletProjectionAndLevelOrder) {
    PCutPlacedPart three;
    // The branch definition serves as a three-way: placing on the stack does not look at the type,
    // but the projection chooses the outlet by it.
    branch.type = partDoubleBranch;
    three.partDef = &branch;
    three.placeDoubleOnStack(at, X, doc);
    // D mirrors C across the stack: 60 to the left of x 1000 and, like C, 1.2 above P.
    expectNear(three.d, {940, 501.2}, "D");
    // D only when the direction runs with vD.
    const V back = V(-1, 0.02).normal(), ahead = V(1, 0.02).normal();
    // Projected from the origin, so the expected point is the outlet's share along the sloped unit
    // direction, written out by hand below.
    const P2 towardD = three.projectOutlet({0, 0}, -X, doc);
    const P2 towardC = three.projectOutlet({0, 0}, X, doc);
    expectNear(towardD, P2(0, 0) + back * back.dotProduct(three.d - P2(0, 0)), "on D");
    expectNear(towardC, P2(0, 0) + ahead * ahead.dotProduct(three.c - P2(0, 0)), "on C");
    // The definition has no main size, so the given size comes back, here null.
    EXPECT_EQ(three.sizeAfter(nullptr), nullptr);

    // The levels of A are 0, 0.05 and 1. Against the tolerance of 0.1 the first two count as
    // equal, and the third is higher than both.
    PCutPlacedPart low, level, high;
    low.placeFrom({0, 0}, X, 10, nullptr);
    level.placeFrom({50, 0.05}, X, 10, nullptr);
    high.placeFrom({0, 1}, X, 10, nullptr);
    // The comparison takes its axis and tolerance from the running document; without one it would
    // answer 0 for each pair.
    currentDocument = &doc;
    EXPECT_EQ(compareByLevel(&low, &level), 0);
    EXPECT_EQ(compareByLevel(&low, &high), -1);
    EXPECT_EQ(compareByLevel(&high, &level), 1);
    EXPECT_EQ(compareByLevel(&low, nullptr), 0);
    // The document ends with the fixture, so the global pointer must not outlive this test. The
    // checks above do not stop the test on failure, so this line is still reached.
    currentDocument = nullptr;
}

// Where each kind of part puts its description. Text height 2.5 at width
// factor 0.8 (2 units a character), offset from the pipe 1.5, gap 2, floor
// extension 0.3; one floor from level 0 to 3000, so a part whose A lies
// above level 0 has its upright text lifted onto the floor line.
TEST(PlacedLabels, EveryTypeAgainstItsTable) {
    PCutDocument doc;
    // Used to tell a pipe of no length, a reducer in an upright run and a reducer facing left or
    // right.
    doc.exactTolerance.setEqualPoint(1e-6);
    doc.exactTolerance.setEqualVector(1e-6);
    PCutSettings& set = *doc.settings;
    set.textHeight = 2.5, set.textWidth = 0.8, set.offsetPipe = 1.5, set.textGap = 2,
    set.floorExtension = 0.3;
    // Its lower edge is level 0, so the rows with A exactly there expect text that is not lifted,
    // while A at 10 or 500 brings the upright text to 0.3.
    PCutFloor floor;
    floor.name = "1.NP", floor.level = 0, floor.height = 3000;
    doc.floors.push_back(floor);
    PCutPipeSize dn110;
    dn110.setDn("110");
    const double up = M_PI / 2;
    // One row: the type, variant and text go into a definition, setup fills in the ends. The
    // expected point, angle and text count just when ok is true.
    struct Case {
        const char* name;
        int type, variant;
        const char* defText;
        std::function<void(PCutPlacedPart&)> setup;
        bool ok;
        P2 point;
        double angle;
        const char* text;
        const PCutPlacedPart* other = nullptr;
    };
    // The second of two bends in a row. Only its B and the direction there play a part: it ends to
    // the left of the first bend, and level.
    PCutPlacedPart farBend;
    farBend.b = {-100, 700}, farBend.vb = {-1, 0};
    // The points are captured by value because the row's setup runs long after the arguments are
    // gone.
    auto ends = [](P2 a, P2 b) { return [a, b](PCutPlacedPart& p) { p.a = a, p.b = b; }; };
    auto sized = [&](P2 a, P2 b) {
        // The size is held by address; it lives as long as the test, and so outlasts the rows.
        return [a, b, &dn110](PCutPlacedPart& p) { p.a = a, p.b = b, p.size = &dn110; };
    };
    const std::vector<Case> cases = {
        {"pipe left to right", partPipe, 0, "", sized({0, 0}, {1000, 0}), true, {499.5, 2}, 0, "110"},
        {"pipe right to left: reversed",
         partPipe,
         0,
         "",
         sized({1000, 0}, {0, 0}),
         true,
         {499.5, 2},
         0,
         "110"},
        {"pipe straight down: reversed",
         partPipe,
         0,
         "",
         sized({0, 1000}, {0, 0}),
         true,
         {-2, 499.5},
         up,
         "110"},
        {"pipe straight up", partPipe, 0, "", sized({0, 0}, {0, 1000}), true, {-2, 499.5}, up, "110"},
        {"pipe of no length", partPipe, 0, "", sized({10, 10}, {10, 10}), true, {9.5, 12}, 0, "110"},
        {"pipe without a size", partPipe, 0, "", ends({0, 0}, {1000, 0}), false, {}, 0, ""},
        {"bend turning upright: lifted",
         partBend,
         0,
         "Koleno",
         [](auto& p) {
             // B faces up, so the text is upright: half of the 100 across plus half the text
             // height gives 51.25. A lies inside the floor, so the text drops to the floor line.
             p.a = {0, 500}, p.b = {100, 600}, p.vb = {0, 1};
         },
         true,
         {51.25, 0.3},
         up,
         "Koleno"},
        {"bend turning level",
         partBend,
         0,
         "Koleno",
         [](auto& p) {
             // The same ends with B facing level: the text stays level at half height, 550, and
             // starts its width of 12 plus the gap of 2 to the left.
             p.a = {0, 500}, p.b = {100, 600}, p.vb = {1, 0};
         },
         true,
         {-14, 550},
         0,
         "Koleno"},
        {"bend with a second bend beyond",
         partBend,
         0,
         "Koleno",
         [](auto& p) {
             // The far end is now B of the second bend at (-100, 700), so this bend's own upright
             // B no longer decides. Half the rise of 200 gives 600, and since the end lies to the
             // left, the text starts on the right.
             p.a = {0, 500}, p.b = {100, 600}, p.vb = {0, 1};
         },
         true,
         {2, 600},
         0,
         "2xKoleno",
         &farBend},
        {"branch variant 0",
         partBranch,
         0,
         "Odbocka",
         [](auto& p) {
             // Seven letters are 14 wide, and with the gap the text starts at -16. The height is
             // the middle, 100, less half the text height and plus the pipe offset: 100.25.
             p.a = {0, 0}, p.b = {0, 200}, p.c = {60, 120};
         },
         true,
         {-16, 100.25},
         0,
         "Odbocka"},
        {"branch variant 0 to the left",
         partBranch,
         0,
         "Odbocka",
         [](auto& p) {
             // The outlet is on the left, so the text changes sides and needs just the gap.
             p.a = {0, 0}, p.b = {0, 200}, p.c = {-60, 120};
         },
         true,
         {2, 100.25},
         0,
         "Odbocka"},
        {"branch variant 2 at level 0: not lifted",
         partBranch,
         2,
         "Odbocka",
         [](auto& p) {
             // Upright, halfway to C: 30 + 1.25. Not being lifted, it starts 16 below A.
             p.a = {0, 0}, p.b = {0, 200}, p.c = {60, 120};
         },
         true,
         {31.25, -16},
         up,
         "Odbocka"},
        {"branch variant 1 toward B",
         partBranch,
         1,
         "Odbocka",
         [](auto& p) {
             // Here the halfway point is taken toward B, 20 across, and not toward C, which would
             // give 31.25 again.
             p.a = {0, 0}, p.b = {40, 200}, p.c = {60, 120};
         },
         true,
         {21.25, -16},
         up,
         "Odbocka"},
        {"three-way variant 2: lifted",
         partDoubleBranch,
         2,
         "Dvojita",
         [](auto& p) {
             // Measured from C to D, which lie 60 to either side, so the text is centred on the
             // stack. A at level 10 is what has it lifted.
             p.a = {0, 10}, p.c = {60, 120}, p.d = {-60, 120};
         },
         true,
         {1.25, 0.3},
         up,
         "Dvojita"},
        {"three-way variant 0",
         partDoubleBranch,
         0,
         "Dvojita",
         [](auto& p) {
             // With outlets on both sides, the text stands to the right of the stack by the gap; C
             // and D are left unset because this variant does not look at them.
             p.a = {0, 0}, p.b = {0, 200};
         },
         true,
         {2, 100.25},
         0,
         "Dvojita"},
        {"three-way variant 1", partDoubleBranch, 1, "Dvojita", ends({0, 0}, {0, 200}), false, {}, 0, ""},
        {"fixture reducer facing left",
         partReducer,
         0,
         "Redukce",
         [](auto& p) {
             // Facing left, the text has to end at B: 100 less its width of 14 is 86, and it
             // stands the gap above.
             p.mark = 2, p.b = {100, 50}, p.vb = {-1, 0};
         },
         true,
         {86, 52},
         0,
         "Redukce"},
        {"fixture reducer facing right",
         partReducer,
         0,
         "Redukce",
         [](auto& p) {
             // Facing right, the text begins at B itself.
             p.mark = 2, p.b = {100, 50}, p.vb = {1, 0};
         },
         true,
         {100, 52},
         0,
         "Redukce"},
        {"reducer in a stack",
         partReducer,
         0,
         "Redukce",
         [](auto& p) {
             // Without the mark the direction of B decides: parallel to the stack, the text is
             // level and to the left of the middle.
             p.a = {0, 0}, p.b = {0, 150}, p.vb = {0, 1};
         },
         true,
         {-16, 75.25},
         0,
         "Redukce"},
        {"reducer in a run: lifted",
         partReducer,
         0,
         "Redukce",
         [](auto& p) {
             // Any direction other than the stack's gives upright text, halfway between the ends.
             p.a = {0, 10}, p.b = {150, 10}, p.vb = {1, 0};
         },
         true,
         {76.25, 0.3},
         up,
         "Redukce"},
        {"cleaning piece",
         partCleaning,
         0,
         "Cisticka",
         ends({0, 0}, {0, 150}),
         true,
         {-18, 75.25},
         0,
         "Cisticka"},
        {"stack part keeps the caller's text",
         partStack,
         0,
         "Trubka",
         [](auto& p) {
             // The width has to be that of the caller's four characters, 8, plus the gap of 2; the
             // definition's six letters would give -14.
             p.a = {0, 0}, p.b = {0, 150};
         },
         true,
         {-10, 75.25},
         0,
         "ST 1"},
        {"fixture definition", partFixture, 0, "WC", ends({0, 0}, {0, 150}), false, {}, 0, ""},
    };
    // Each row gets its own definition and part, so no end, size or mark carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PCutPartDef def;
        def.type = c.type, def.variant = c.variant, def.indexText = c.defText;
        PCutPlacedPart part;
        part.partDef = &def;
        c.setup(part);
        // Start values that no row expects, so a result that was not written cannot pass as a
        // right one.
        P2 point(-7, -7);
        double angle = -7;
        // Plays the caller, who supplies the text of a stack part; for other types the text starts
        // empty and has to be filled in.
        std::string text = isStackPartType(c.type) ? "ST 1" : "";
        // Stops at the first row with a wrong result, since the comparisons below would then mean
        // nothing.
        ASSERT_EQ(part.labelPlacement(point, angle, text, doc, c.other), c.ok);
        if (!c.ok)
            continue;
        expectNear(point, c.point, "point");
        EXPECT_NEAR(angle, c.angle, 1e-9);
        EXPECT_EQ(text, c.text);
    }
    // Without a definition there is nothing to describe, so the answer is false before the type is
    // looked at.
    PCutPlacedPart bare;
    P2 point;
    double angle = 0;
    std::string text;
    EXPECT_FALSE(bare.labelPlacement(point, angle, text, doc));
}

} // namespace
} // namespace drenix
