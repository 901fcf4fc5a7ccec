#include "modules/ts2d270/shared/view_ucs.h"

#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ts2d270 {
namespace {

struct ViewUcs : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    // A plan view of the world XY plane: 800 x 600 pixels, 60 high, centred on (100, 50).
    void planView(double twist = 0) {
        fake_host::setPointVar("SCREENSIZE", {800, 600, 0});
        fake_host::setPointVar("TARGET", {0, 0, 0});
        fake_host::setPointVar("VIEWCTR", {100, 50, 0});
        fake_host::setPointVar("VIEWDIR", {0, 0, 1});
        fake_host::setRealVar("VIEWSIZE", 60);
        fake_host::setRealVar("VIEWTWIST", twist);
    }
};

TEST_F(ViewUcs, PlanViewCornersAroundTheViewCentre) {
    planView();
    AcGePoint3d c[4];
    AcGeVector3d d;
    ASSERT_TRUE(geViewInfo(nullptr, c[0], c[1], c[2], c[3], d));
    const AcGePoint3d want[4] = {{60, 20, 0}, {140, 20, 0}, {140, 80, 0}, {60, 80, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c[i].isEqualTo(want[i], AcGeTol())) << i << ": " << c[i].x << "," << c[i].y;
    EXPECT_TRUE(d.isEqualTo(AcGeVector3d::kZAxis));
    // A twisted view keeps its size and centre.
    planView(0.5);
    ASSERT_TRUE(geViewInfo(nullptr, c[0], c[1], c[2], c[3], d));
    EXPECT_NEAR(c[0].distanceTo(c[1]), 80, 1e-9);
    EXPECT_NEAR(c[1].distanceTo(c[2]), 60, 1e-9);
    EXPECT_NEAR((c[0].x + c[2].x) / 2, 100, 1e-9);
    EXPECT_NEAR((c[0].y + c[2].y) / 2, 50, 1e-9);
}

TEST_F(ViewUcs, PointsInsideTheView) {
    planView();
    struct Case {
        std::vector<AcGePoint3d> points;
        bool inside;
    } cases[] = {
        {{{100, 50, 0}}, true},
        {{{60, 50, 0}}, false}, // on the border
        {{{0, 0, 0}, {139, 79, 0}}, true},
        {{{0, 0, 0}, {200, 50, 0}}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geViewCorners(nullptr, c.points), c.inside);
    fake_host::vars.erase("VIEWTWIST");
    EXPECT_FALSE(geViewCorners(nullptr, {{100, 50, 0}}));
}

// The UCS axes are read as 3D points: a UCS tilted out of the XY plane gives
// the identity instead of passing for a plane rotation.
TEST_F(ViewUcs, UcsToWorldOfTheXYPlane) {
    struct Case {
        const char* name;
        fake_host::Point x, y, origin;
        GcGePoint2d at, want;
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const Case cases[] = {
        {"world", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {3, 4}, {3, 4}},
        {"turned and moved", {c30, s30, 0}, {-s30, c30, 0}, {10, 5, 0}, {1, 0}, {10 + c30, 5 + s30}},
        // Turned by 30 degrees, then tilted by 60 about its X axis: read flat it
        // would pass for the turn alone.
        {"tilted", {c30, s30, 0}, {-s30 * 0.5, c30 * 0.5, std::sin(M_PI / 3)}, {0, 0, 0}, {1, 0}, {1, 0}},
        {"lifted", {c30, s30, 0}, {-s30, c30, 0}, {10, 5, 1e-9}, {3, 4}, {3, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ucsToWcs2d().setToIdentity();
        fake_host::setPointVar("UCSXDIR", k.x);
        fake_host::setPointVar("UCSYDIR", k.y);
        fake_host::setPointVar("UCSORG", k.origin);
        geUcsInfo(nullptr);
        GcGePoint2d p = k.at;
        p.transformBy(ucsToWcs2d());
        EXPECT_NEAR(p.x, k.want.x, 1e-9);
        EXPECT_NEAR(p.y, k.want.y, 1e-9);
    }
    // A variable missing: nothing changes.
    ucsToWcs2d() = GcGeMatrix2d::translation({1, 1});
    fake_host::vars.erase("UCSORG");
    geUcsInfo(nullptr);
    GcGePoint2d p(0, 0);
    p.transformBy(ucsToWcs2d());
    EXPECT_TRUE(p.isEqualTo({1, 1}));
    ucsToWcs2d().setToIdentity();
}

} // namespace
} // namespace ts2d270
