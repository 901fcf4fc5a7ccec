// The single-leader text layout: every shape in the three layouts as a table
// over one two-row text, the special cases (no width, metres, no rows), the
// rotated text checked against the unrotated one turned about the leader
// end, and the attachment shift of a host without the module table.

#include "modules/zovov/descriptions/leader_layout.h"

#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace zovov;

// The module table of a host: its first byte is the version.
struct Table {
    unsigned char version[8] = {1};
    void** get() { return reinterpret_cast<void**>(version); }
};

// One description: the leader ends at (100, 50), where the MTEXT sits; two
// rows of height 2.5 at y 48 and 44 starting at x 100.
struct Fixture {
    CZovovText text;
    CZovovLeader leader;
    CTextRowList rows;
    Table table;
    LeaderLayoutInput in;

    explicit Fixture(double width = 20, int shape = 1) {
        text.Init();
        text.width = width;
        text.attachment = 1;
        text.insertion[0] = 100, text.insertion[1] = 50, text.insertion[2] = 0;
        leader.Init();
        leader.secondVertex[0] = 100, leader.secondVertex[1] = 50, leader.secondVertex[2] = 0;
        for (double y : {48.0, 44.0}) {
            TextRow* r = rows.AppendRow();
            r->position[0] = 100, r->position[1] = y, r->position[2] = 0;
            r->height = 2.5;
        }
        in.text = &text;
        in.leader = &leader;
        in.rows = &rows;
        in.firstSpacing = 1;
        in.secondSpacing = 5;
        in.scale = 1;
        in.shape = shape;
        in.export2D = table.get();
    }
    ~Fixture() { text.Release(); }
    TextRow& first() { return *rows.firstRow; }
    TextRow& last() { return *rows.lastRow; }
};

// Beside shapes: row middles 49.25 and 45.25. Under shapes: the first row's
// underline half the gap (1.5) below it, 47.25; the last a third of its
// height below, 44 - 2.5/3.
constexpr double underLast = 44 - 2.5 / 3;

TEST(LeaderLayout, EveryShapeInEveryLayout) {
    using K = LeaderLayoutKind;
    struct Case {
        K kind;
        int shape, lengthByText;
        double ax, bx;      // the first row's line
        double referenceY;  // line y of the reference row before the move
        double insertionDx; // how far the MTEXT moves in x
    };
    const Case cases[] = {
        // Left layout.
        {K::left, 1, 0, 100, 104, 49.25, 5},
        {K::left, 2, 0, 96, 100, 49.25, -25},
        {K::left, 3, 0, 100, 105, 47.25, 1},
        {K::left, 3, 1, 100, 121, 47.25, 1},
        {K::left, 4, 0, 95, 100, 47.25, -21},
        {K::left, 4, 1, 79, 100, 47.25, -21},
        {K::left, 5, 0, 100, 104, 45.25, 5},
        {K::left, 6, 0, 96, 100, 45.25, -25},
        {K::left, 7, 0, 100, 105, underLast, 1},
        {K::left, 7, 1, 100, 121, underLast, 1},
        {K::left, 8, 0, 95, 100, underLast, -21},
        {K::left, 8, 1, 79, 100, underLast, -21},
        // Right layout: lines beside right-hand text end S1 before each row's own start.
        {K::right, 1, 0, 100, 124, 49.25, 25},
        {K::right, 2, 0, 96, 100, 49.25, -5},
        {K::right, 3, 0, 100, 105, 47.25, 21},
        {K::right, 4, 1, 79, 100, 47.25, -1},
        {K::right, 5, 0, 100, 124, 45.25, 25},
        {K::right, 8, 0, 95, 100, underLast, -1},
        // Centred layout.
        {K::centre, 1, 0, 100, 114, 49.25, 15},
        {K::centre, 2, 0, 96, 100, 49.25, -15},
        {K::centre, 3, 1, 100, 121, 47.25, 11},
        {K::centre, 4, 0, 95, 100, 47.25, -11},
        {K::centre, 6, 0, 96, 100, 45.25, -15},
        {K::centre, 7, 0, 100, 105, underLast, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(c.kind) << " shape " << c.shape
                                        << " byText " << c.lengthByText);
        Fixture f(20, c.shape);
        f.in.lengthByText = c.lengthByText;
        LayoutLeader(f.in, c.kind);
        const double dy = 50 - c.referenceY;
        EXPECT_NEAR(f.first().underlineStart[0], c.ax, 1e-9);
        EXPECT_NEAR(f.first().underlineEnd[0], c.bx, 1e-9);
        // Both rows' lines move by dy; the reference row's line ends at the leader's height.
        TextRow& reference = c.shape >= 5 ? f.last() : f.first();
        EXPECT_NEAR(reference.underlineStart[1], 50, 1e-9);
        EXPECT_NEAR(reference.underlineEnd[1], 50, 1e-9);
        bool under = c.shape == 3 || c.shape == 4 || c.shape == 7 || c.shape == 8;
        EXPECT_NEAR(f.first().underlineStart[1], (under ? 47.25 : 49.25) + dy, 1e-9);
        EXPECT_NEAR(f.last().underlineStart[1], (under ? underLast : 45.25) + dy, 1e-9);
        EXPECT_NEAR(f.text.insertion[0], 100 + c.insertionDx, 1e-9);
        EXPECT_NEAR(f.text.insertion[1], 50 + dy, 1e-9);
        // Under the system's hosts the attachment stays.
        EXPECT_EQ(f.text.attachment, 1);
    }
}

TEST(LeaderLayout, RowsOfRightAlignedTextEachGetTheirOwnLineEnd) {
    Fixture f(20, 1);
    f.last().position[0] = 108; // a shorter right-aligned row starts further right
    LayoutLeader(f.in, LeaderLayoutKind::right);
    EXPECT_NEAR(f.first().underlineEnd[0], 124, 1e-9);
    EXPECT_NEAR(f.last().underlineEnd[0], 132, 1e-9);
}

TEST(LeaderLayout, SpecialInputs) {
    {
        // No width: length-by-text counts as off.
        Fixture f(0, 3);
        f.in.lengthByText = 1;
        LayoutLeader(f.in, LeaderLayoutKind::left);
        EXPECT_EQ(f.in.lengthByText, 0);
        EXPECT_NEAR(f.first().underlineEnd[0], 105, 1e-9);
    }
    {
        // Metres: spacings of 1 and 5 mm at scale 100 are 0.1 and 0.5 drawing units.
        Fixture f(20, 1);
        f.in.units = 1;
        f.in.scale = 100;
        LayoutLeader(f.in, LeaderLayoutKind::left);
        EXPECT_NEAR(f.first().underlineEnd[0], 100.4, 1e-9);
        EXPECT_NEAR(f.text.insertion[0], 100.5, 1e-9);
    }
    {
        // A single row of height 0 under an underline shape: 0.08 below its base line.
        Fixture f(20, 3);
        f.rows.Clear();
        TextRow* r = f.rows.AppendRow();
        r->position[0] = 100, r->position[1] = 40, r->position[2] = 0;
        r->height = 0;
        LayoutLeader(f.in, LeaderLayoutKind::left);
        EXPECT_NEAR(f.text.insertion[1], 50 + (50 - (40 - 0.08)), 1e-9);
    }
    for (int shape : {0, 9}) {
        // Outside the shapes, and without rows, nothing moves.
        Fixture f(20, shape);
        LayoutLeader(f.in, LeaderLayoutKind::left);
        EXPECT_EQ(f.text.insertion[0], 100);
        EXPECT_EQ(f.first().underlineEnd[0], 0);
    }
    {
        Fixture f(20, 1);
        f.rows.Clear();
        LayoutLeader(f.in, LeaderLayoutKind::left);
        EXPECT_EQ(f.text.insertion[0], 100);
        EXPECT_EQ(f.text.insertion[1], 50);
    }
}

// Rotation by `angle` about (100, 50), as the MTEXT record keeps it.
void rotationAbout(Matrix4& m, double angle) {
    Matrix4Identity(m);
    double c = std::cos(angle), s = std::sin(angle);
    m.at(0, 0) = c, m.at(0, 1) = -s, m.at(1, 0) = s, m.at(1, 1) = c;
    m.at(0, 3) = 100 - (c * 100 - s * 50);
    m.at(1, 3) = 50 - (s * 100 + c * 50);
}

TEST(LeaderLayout, RotatedTextEqualsTheUnrotatedResultTurnedAboutTheLeaderEnd) {
    const double angle = std::numbers::pi / 6;
    for (auto kind : {LeaderLayoutKind::left, LeaderLayoutKind::right, LeaderLayoutKind::centre}) {
        for (int shape = 1; shape <= 8; ++shape) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(kind) << " shape " << shape);
            Fixture plain(20, shape), turned(20, shape);
            plain.in.lengthByText = turned.in.lengthByText = 1;
            turned.text.hasDirection = 1;
            rotationAbout(turned.text.toWorld, angle);
            rotationAbout(turned.text.toLocal, -angle);
            turned.rows.TransformPositions(turned.text.toWorld);
            LayoutLeader(plain.in, kind);
            LayoutLeader(turned.in, kind);
            auto expectTurned = [&](double p[3], const double q[3]) {
                Matrix4TransformPoint(turned.text.toWorld, p);
                EXPECT_NEAR(p[0], q[0], 1e-9);
                EXPECT_NEAR(p[1], q[1], 1e-9);
            };
            for (TextRow *a = plain.rows.firstRow, *b = turned.rows.firstRow; a && b;
                 a = a->next, b = b->next) {
                expectTurned(a->underlineStart, b->underlineStart);
                expectTurned(a->underlineEnd, b->underlineEnd);
            }
            expectTurned(plain.text.insertion, turned.text.insertion);
        }
    }
}

TEST(LeaderLayout, AttachmentShiftWithoutTheModuleTable) {
    struct Case {
        int newAttachment, old;
        double shift; // in units of the MTEXT's height
    };
    const Case cases[] = {
        {1, 1, 0}, {1, 3, 0},  {1, 4, 0.5}, {1, 6, 0.5},  {1, 7, 1},    {1, 9, 1}, {1, 10, 0},
        {7, 0, 0}, {7, 1, -1}, {7, 3, -1},  {7, 4, -0.5}, {7, 6, -0.5}, {7, 7, 0}, {7, 9, 0},
    };
    for (const Case& c : cases) {
        for (int tableVersion : {-1, 0}) { // no table, a table of version 0
            CZovovText text;
            text.Init();
            text.extentsHeight = 4;
            text.attachment = static_cast<short>(c.old);
            Table table;
            table.version[0] = 0;
            double shift = AttachmentShift(text, tableVersion < 0 ? nullptr : table.get(), c.newAttachment);
            EXPECT_NEAR(shift, 4 * c.shift, 1e-12) << c.newAttachment << " from " << c.old;
            EXPECT_EQ(text.attachment, c.newAttachment);
            text.Release();
        }
    }
    // With a version byte the attachment stays and nothing moves.
    CZovovText text;
    text.Init();
    text.extentsHeight = 4;
    text.attachment = 9;
    Table table;
    EXPECT_EQ(AttachmentShift(text, table.get(), 1), 0.0);
    EXPECT_EQ(text.attachment, 9);
    text.Release();
}

TEST(LeaderLayout, AttachmentChoosesTheLayout) {
    const LeaderLayoutKind expected[10] = {
        LeaderLayoutKind::left,   LeaderLayoutKind::left,   LeaderLayoutKind::centre, LeaderLayoutKind::right,
        LeaderLayoutKind::left,   LeaderLayoutKind::centre, LeaderLayoutKind::right,  LeaderLayoutKind::left,
        LeaderLayoutKind::centre, LeaderLayoutKind::right};
    for (int a = 1; a <= 9; ++a) {
        LeaderLayoutKind k;
        ASSERT_TRUE(LayoutKindOfAttachment(a, k));
        EXPECT_EQ(k, expected[a]) << a;
    }
    LeaderLayoutKind k;
    EXPECT_FALSE(LayoutKindOfAttachment(0, k));
    EXPECT_FALSE(LayoutKindOfAttachment(10, k));
}

} // namespace
