// The list, details, preview and option-form panes in a splitter frame of
// their own: what they show for the current node, how a choice in the list
// reaches the others, the list's two display types, the form's tool tips.

#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_panes.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "tests/support/picture_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace profiles_testing;
using namespace plat;
namespace fake_host = ts2d270::fake_host;
using vxMFC::vxSplitterLayout;

namespace {
namespace profilePanesTest {

struct Panes : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AfxManageState state{&ts2d270::moduleState()};
    LoadedDocument d;
    CDialog dialog{158};
    vxMFC::vxSplitterFrame* frame = new vxMFC::vxSplitterFrame;

    void SetUp() override {
        ASSERT_TRUE(dialog.Create(158));
        auto* column = new vxSplitterLayout(1, new vxSplitterLayout(0, RUNTIME_CLASS(TsSList), 0),
                                            new vxSplitterLayout(0, RUNTIME_CLASS(TsSPreview), 0),
                                            new vxSplitterLayout(0, RUNTIME_CLASS(TsSDetails), 0),
                                            new vxSplitterLayout(0, RUNTIME_CLASS(TsSForm), 0), nullptr);
        for (vxSplitterLayout* c = column->child; c; c = c->next)
            c->size = 120;
        ASSERT_TRUE(frame->CreateInDialog(column, &dialog));
        frame->SetOwnsDocument(false);
        frame->SetDocument(&d.doc);
        frame->ShowFrame(true);
    }
    void TearDown() override { dialog.DestroyWindow(); }
    // The pane of that class among the column's.
    template <class Pane> Pane* pane() {
        for (vxSplitterLayout* c = frame->GetLayout()->child; c; c = c->next)
            if (auto* p = dynamic_cast<Pane*>(c->window))
                return p;
        return nullptr;
    }
    std::vector<std::string> listTexts() {
        CListCtrl& l = pane<TsSList>()->GetListCtrl();
        std::vector<std::string> out;
        for (int i = 0; i < l.GetItemCount(); ++i)
            out.push_back(l.GetItemText(i, 0));
        return out;
    }
    int rowOf(const char* text) {
        auto texts = listTexts();
        auto it = std::find(texts.begin(), texts.end(), text);
        return it == texts.end() ? -1 : static_cast<int>(it - texts.begin());
    }
    std::string details() {
        CString text;
        pane<TsSDetails>()->GetWindowText(text);
        return text;
    }
    void change(TsSHandle* node) {
        d.doc.SetCurrent(node);
        frame->NotifyChange(nullptr);
    }
};

TEST_F(Panes, ListFollowsTheCurrentNodeAndTellsTheOthers) {
    ASSERT_NE(pane<TsSList>(), nullptr);
    ASSERT_NE(pane<TsSForm>(), nullptr);
    TsSHandleProfile* ipes = d.family("EXT_IPE");
    change(ipes);
    EXPECT_EQ(pane<TsSList>()->ListParent(), ipes);
    EXPECT_EQ(listTexts().size(), ipes->Children().size());
    EXPECT_EQ(details(), "");

    // The user picks a row: the item becomes current, the details and the form follow.
    const int row = rowOf("IPE 200");
    ASSERT_GE(row, 0);
    pane<TsSList>()->GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED,
                                                LVIS_SELECTED | LVIS_FOCUSED);
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    EXPECT_EQ(d.doc.GetCurrent(), ipe);
    EXPECT_EQ(d.doc.ListSelection(), ipe);
    EXPECT_EQ(details(), detailsText(d.doc));
    EXPECT_EQ(pane<TsSList>()->ListParent(), ipes) << "the list does not follow its own choice";

    // A double click goes down into the item: its views.
    RECT r{};
    pane<TsSList>()->GetListCtrl().GetItemRect(row, &r, LVIR_BOUNDS);
    pane<TsSList>()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 2));
    EXPECT_EQ(pane<TsSList>()->ListParent(), ipe);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"Řez", "Pohled shora", "Pohled z boku"}));

    // A view chosen in the list: its parent is the list's item; the form moves the point to the view's edge.
    d.doc.insertPoint = 4;
    pane<TsSForm>()->LoadFromDocument();
    pane<TsSList>()->GetListCtrl().SetItemState(rowOf("Pohled z boku"), LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_NE(d.doc.GetCurrent(), nullptr);
    EXPECT_EQ(d.doc.GetCurrent()->Kind(), kindView);
    EXPECT_EQ(d.doc.GetCurrent()->Parent(), ipe);
    EXPECT_EQ(d.doc.CurrentViewId(), 1);
    EXPECT_EQ(d.doc.insertPoint, 5);
    EXPECT_EQ(pane<TsSForm>()->IsDlgButtonChecked(221), BST_CHECKED);

    // Another pane changing the node: the list selects the view among the item's views without a broadcast.
    TsSHandleView* section = d.doc.FindViewNode(0, ipe);
    section->SetParent(ipe);
    change(section);
    CListCtrl& l = pane<TsSList>()->GetListCtrl();
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), rowOf("Řez"));
    EXPECT_EQ(d.doc.ListSelection(), d.doc.FindViewNode(1, ipe)) << "following is not choosing";
}

TEST_F(Panes, ListAsIconsOrTable) {
    change(d.family("EXT_HEA"));
    TsSList* list = pane<TsSList>();
    EXPECT_EQ(list->ListType(), 1) << "the document's default: the table";
    LVCOLUMN c;
    ASSERT_TRUE(list->GetListCtrl().GetColumn(2, &c));
    EXPECT_EQ(c.text, "Tloušťka");
    EXPECT_FALSE(list->IconView());
    EXPECT_TRUE(list->SetListType(0));
    EXPECT_TRUE(list->IconView());
    EXPECT_FALSE(list->SetListType(5));
    EXPECT_EQ(list->ListType(), 0);
    // Large icons: cells row by row; a click picks the item in its cell.
    const RECT second = list->IconCell(1);
    EXPECT_EQ(list->RowAt(POINT{second.left + 10, second.top + 10}), 1);
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(second.left + 10, second.top + 10));
    EXPECT_EQ(d.doc.GetCurrent(), reinterpret_cast<TsSHandle*>(list->GetListCtrl().GetItemData(1)));
    list->SaveListType();
    EXPECT_FALSE(d.doc.listType);
    EXPECT_TRUE(list->SavePicture(vxtest::buildDir() / "pictures" / "profile_list_icons.png"));
    // The picked item's label shows selected, its neighbour's not.
    const CBitmap icons = vxtest::pictures::load(vxtest::buildDir() / "pictures" / "profile_list_icons.png");
    EXPECT_EQ(vxtest::pictures::textOnce(icons, "HEA 120").ground, RGB(0, 0, 128));
    EXPECT_EQ(vxtest::pictures::textOnce(icons, "HEA 100").ground, RGB(255, 255, 255));
}

TEST_F(Panes, FormToolTipsAndPreviewOfTheChosenView) {
    // The pointer resting on each control asks the form for its tip: a text of ours, one per control.
    TsSForm* form = pane<TsSForm>();
    std::set<std::string> tips;
    for (int id : {216, 217, 220, 225, 226, 227, 228, 229, 233, 234, 236, 237}) {
        const std::string tip = requestToolTip(form->GetDlgItem(id)->m_hWnd, POINT{2, 2});
        EXPECT_EQ(tip, ts2d270::moduleText(formToolTipId(id))) << id;
        EXPECT_NE(tip, "kuk") << id;
        tips.insert(tip);
    }
    EXPECT_EQ(tips.size(), 12u);
    TsSHandleItem* pipe = d.item("EXT_Pipe", "TR 114.3x5");
    TsSHandleView* section = d.doc.FindViewNode(0, pipe);
    section->SetParent(pipe);
    change(section);
    EXPECT_TRUE(
        pane<TsSPreview>()->SavePicture(vxtest::buildDir() / "pictures" / "profile_preview_pane.png"));
    // The pipe's section: its ink's box is a square in the middle of the pane, as tall as the pane
    // leaves room for.
    const CBitmap preview =
        vxtest::pictures::load(vxtest::buildDir() / "pictures" / "profile_preview_pane.png");
    const SIZE size = preview.GetSize();
    RECT ink{size.cx, size.cy, -1, -1};
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (preview.GetPixel(x, y) == RGB(255, 255, 255))
                ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
                           std::max(ink.bottom, y)};
    EXPECT_NEAR(ink.right - ink.left, ink.bottom - ink.top, 2);
    EXPECT_NEAR(ink.left + ink.right, size.cx - 1, 3);
    EXPECT_NEAR(ink.top + ink.bottom, size.cy - 1, 3);
    EXPECT_GT(ink.bottom - ink.top, size.cy * 3 / 4);
}

} // namespace profilePanesTest
} // namespace
