// The preview pane's drawing: on the CAD's background, each line kind in the
// colour of its layer key; nothing without an item or without room.

#include "modules/ts2d270/profiles/profile_preview.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <map>

using namespace profiles_testing;
using plat::RGB;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profilePreviewTest {

struct Preview : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    plat::AfxManageState state{&ts2d270::moduleState()};
    LoadedDocument d;
    plat::CBitmap bitmap;
    plat::CDC dc;
    const plat::RECT client{0, 0, 200, 160};
    void SetUp() override {
        // Views blue, sections green, hidden edges grey, axes red; a dark background.
        const int rgb[4] = {int(RGB(0, 0, 255)), int(RGB(0, 255, 0)), int(RGB(128, 128, 128)),
                            int(RGB(255, 0, 0))};
        for (int i = 0; i < 4; ++i)
            d.doc.keyRgb[i] = rgb[i];
        d.doc.background = int(RGB(10, 20, 30));
        ASSERT_TRUE(bitmap.CreateBitmap(client.right, client.bottom));
        ASSERT_TRUE(dc.Attach(bitmap));
    }
    // Draws the current node's preview as the pane does; the count of each colour.
    std::map<plat::COLORREF, int> draw(bool expectDrawn, const plat::RECT& r) {
        erasePreview(dc, d.doc, client);
        EXPECT_EQ(paintPreview(dc, d.doc, r, previewPens(d.doc)), expectDrawn);
        std::map<plat::COLORREF, int> colours;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                ++colours[dc.GetPixel(x, y)];
        return colours;
    }
    void choose(TsSHandleItem* item, int viewId) {
        TsSHandleView* v = d.doc.FindViewNode(viewId, item);
        ASSERT_NE(v, nullptr);
        v->SetParent(item);
        d.doc.SetCurrent(v);
    }
};

TEST_F(Preview, LineKindsInTheirKeysColours) {
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    choose(ipe, 0);
    auto section = draw(true, client);
    EXPECT_GT(section[RGB(0, 255, 0)], 100) << "the outline in the sections' colour";
    EXPECT_GT(section[RGB(255, 0, 0)], 50) << "the axes";
    EXPECT_EQ(section[RGB(0, 0, 255)], 0) << "no view edges in a section";

    choose(ipe, 2); // seen from above: the web behind the flange is hidden
    auto top = draw(true, client);
    EXPECT_GT(top[RGB(0, 0, 255)], 100) << "view edges";
    EXPECT_GT(top[RGB(128, 128, 128)], 50) << "hidden edges in the hidden key's colour";
    EXPECT_EQ(top[RGB(0, 255, 0)], 0);
}

TEST_F(Preview, NothingButTheBackground) {
    d.doc.SetCurrent(d.family("EXT_IPE"));
    auto family = draw(false, client);
    EXPECT_EQ(family[RGB(10, 20, 30)], client.right * client.bottom) << "a family has no item";
    d.doc.SetCurrent(nullptr);
    draw(false, client);
    choose(d.item("EXT_IPE", "IPE 200"), 0);
    auto small = draw(false, plat::RECT{0, 0, 16, 40});
    EXPECT_EQ(small[RGB(10, 20, 30)], client.right * client.bottom) << "no room inside the margins";
}

// A pipe's section is two full circles.
TEST_F(Preview, PipeSectionIsDrawnAsCircles) {
    choose(d.item("EXT_Pipe", "TR 114.3x5"), 0);
    draw(true, client);
    // Along the middle row the outline is crossed four times (outer and inner circle, both sides).
    int crossings = 0;
    bool inLine = false;
    for (int x = 0; x < client.right; ++x) {
        const bool on = dc.GetPixel(x, client.bottom / 2 + 3) == RGB(0, 255, 0);
        crossings += on && !inLine;
        inLine = on;
    }
    EXPECT_EQ(crossings, 4);
}

// The tree's and the list's icons: the same positions at 16 and 32 pixels,
// the family's shape for items and views, the side-view icon for side views.
TEST_F(Preview, ImageListsHoldTheIconsInTheirPositions) {
    auto* small = static_cast<plat::CImageList*>(d.doc.GetImageList(1));
    auto* large = static_cast<plat::CImageList*>(d.doc.GetImageList(2));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(d.doc.GetImageList(3), nullptr);
    EXPECT_EQ(small->GetImageCount(), 11);
    EXPECT_EQ(large->GetImageCount(), 11);
    int cx = 0, cy = 0;
    ASSERT_TRUE(large->GetIconSize(cx, cy));
    EXPECT_EQ(cx, 32);
    ASSERT_TRUE(small->GetIconSize(cx, cy));
    EXPECT_EQ(cx, 16);
    // Every position holds a drawn icon, none left blank.
    for (int i = 0; i < 11; ++i) {
        plat::CBitmap canvas;
        ASSERT_TRUE(canvas.CreateBitmap(32, 32));
        plat::CDC on;
        ASSERT_TRUE(on.Attach(canvas));
        ASSERT_TRUE(plat::imageListDraw(large, i, on, 0, 0, plat::ILD_NORMAL));
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ink += on.GetPixel(x, y) != RGB(255, 255, 255);
        EXPECT_GT(ink, 40) << i;
    }
    TsSHandleItem* pipe = d.item("EXT_Pipe", "TR 114.3x5");
    int overlay = -1;
    EXPECT_EQ(d.doc.GetItemImage(pipe, overlay), 6);
    EXPECT_EQ(overlay, -1);
}

} // namespace profilePreviewTest
} // namespace
