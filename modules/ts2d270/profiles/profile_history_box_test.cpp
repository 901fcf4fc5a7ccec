// The tool bar's history box: the history's designations in its order, the
// current item selected, deleted entries left out of the rebuilt history,
// and the frame's rectangle above the dialog's strip.

#include "modules/ts2d270/profiles/profile_dialog.h"
#include "modules/ts2d270/profiles/profile_history_box.h"
#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

using namespace profiles_testing;
using namespace plat;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profileHistoryBoxTest {

struct HistoryBox : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AfxManageState state{&ts2d270::moduleState()};
    LoadedDocument d;
    TsSDlg dialog{d.doc, nullptr};
    void SetUp() override { ASSERT_TRUE(dialog.Create(TsSDlg::IDD)); }
    void TearDown() override { dialog.DestroyWindow(); }
};

std::vector<std::string> texts(const TsSHistoryBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.GetCount(); ++i) {
        CString t;
        box.GetLBText(i, t);
        out.push_back(t);
    }
    return out;
}

TEST_F(HistoryBox, EntriesInHistoryOrderAndTheRebuiltHistory) {
    TsSHandleItem* a = d.item("EXT_IPE", "IPE 300");
    TsSHandleItem* b = d.item("EXT_HEA", "HEA 200");
    TsSHandleItem* c = d.item("EXT_IPE", "IPE 100");
    for (TsSHandleItem* i : {a, b, c})
        ASSERT_TRUE(d.doc.AppendHistory(i));
    TsSHandleView* view = d.doc.FindViewNode(0, b);
    view->SetParent(b);
    d.doc.SetCurrent(view);

    TsSHistoryBox box;
    ASSERT_TRUE(box.CreateIn(&dialog));
    EXPECT_EQ(box.GetDlgCtrlID(), 30000);
    box.Fill(d.doc);
    EXPECT_EQ(texts(box), (std::vector<std::string>{"IPE 300", "HEA 200", "IPE 100"}))
        << "not sorted by text";
    EXPECT_EQ(box.Positions(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(box.GetCurSel(), 1) << "the current item's entry";
    EXPECT_EQ(box.Chosen(d.doc), b);

    box.SetCurSel(2);
    EXPECT_EQ(box.Chosen(d.doc), c);
    // The user deletes the first entry; the history follows the box, the current item in front.
    box.DeleteString(0);
    d.doc.history = historyInBoxOrder(d.doc.history, box.Positions());
    d.doc.PushHistory(d.doc.CurrentItem());
    ASSERT_EQ(d.doc.history.size(), 2u);
    EXPECT_EQ(d.doc.history[0].second, b);
    EXPECT_EQ(d.doc.history[1].second, c);
    // A position that no longer exists chooses nothing.
    box.SetItemData(1, 7);
    box.SetCurSel(1);
    EXPECT_EQ(box.Chosen(d.doc), nullptr);
}

// The frame ends above check box 230, less the dialog's bottom frame; without the box 20 pixels are left.
TEST_F(HistoryBox, PaneRectEndsAboveTheStrip) {
    RECT client, box, window;
    dialog.GetClientRect(&client);
    dialog.GetDlgItem(TsSDlg::idRepeatInsert)->GetWindowRect(&box);
    dialog.GetWindowRect(&window);
    const RECT pane = browserPaneRect(dialog);
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(pane.right, client.right);
    EXPECT_EQ(pane.bottom, client.bottom - (window.bottom - box.top));
    POINT top{box.left, box.top};
    dialog.ScreenToClient(&top);
    EXPECT_LT(pane.bottom, top.y);
    EXPECT_GT(pane.bottom, top.y - 12);
    dialog.GetDlgItem(TsSDlg::idRepeatInsert)->DestroyWindow();
    EXPECT_EQ(browserPaneRect(dialog).bottom, client.bottom - 20);
}

} // namespace profileHistoryBoxTest
} // namespace
