// Tree views: items given on demand by their owner, lazy expansion that asks
// the owner once, selection by mouse, keyboard and program with its
// notifications, collapsing over the selection, deletion, hit tests, a
// script's choose by path, and the picture.

#include "platform/dialog/treeview.h"

#include "platform/dialog/dialog.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace plat;

// The owner: every item's text, image and children on demand; children inserted when first expanded.
class Owner : public CWnd {
  public:
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        *result = 0;
        switch (hdr->code) {
        case TVN_GETDISPINFOA: {
            auto* di = reinterpret_cast<NMTVDISPINFO*>(l);
            if (di->item.mask & TVIF_TEXT)
                di->item.text = "node " + std::to_string(di->item.lParam);
            if (di->item.mask & TVIF_IMAGE)
                di->item.iImage = static_cast<int>(di->item.lParam % 10);
            if (di->item.mask & TVIF_SELECTEDIMAGE)
                di->item.iSelectedImage = static_cast<int>(di->item.lParam % 10);
            if (di->item.mask & TVIF_CHILDREN)
                di->item.cChildren = di->item.lParam < 100 ? 1 : 0;
            ++asked;
            return TRUE;
        }
        case TVN_ITEMEXPANDINGA: {
            auto* nm = reinterpret_cast<NMTREEVIEW*>(l);
            events.push_back((nm->action == TVE_EXPAND ? "expanding " : "collapsing ") +
                             std::to_string(nm->itemNew.lParam));
            if (nm->action == TVE_EXPAND && !(nm->itemNew.state & TVIS_EXPANDEDONCE))
                for (int k = 1; k <= 3; ++k)
                    add(nm->itemNew.hItem, nm->itemNew.lParam * 10 + k);
            return TRUE;
        }
        case TVN_SELCHANGEDA: {
            auto* nm = reinterpret_cast<NMTREEVIEW*>(l);
            events.push_back("selected " + std::to_string(nm->itemNew.lParam) + " by " +
                             std::to_string(nm->action));
            return TRUE;
        }
        case TVN_DELETEITEMA:
            ++deleted;
            return TRUE;
        case NM_DBLCLK:
            events.push_back("double click");
            return TRUE;
        default:
            return FALSE;
        }
    }
    HTREEITEM add(HTREEITEM parent, LPARAM param) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
        ins.item.textCallback = true;
        ins.item.iImage = ins.item.iSelectedImage = I_IMAGECALLBACK;
        ins.item.cChildren = I_CHILDRENCALLBACK;
        ins.item.lParam = param;
        return tree.InsertItem(&ins);
    }
    CTreeCtrl tree;
    std::vector<std::string> events;
    int asked = 0, deleted = 0;
};

struct Fixture {
    vxtest::TempRuntimeRoot root;
    Owner owner;
    CImageList images;
    Fixture(DWORD style = TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT) {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        owner.CreateEx(0, AfxRegisterWndClass(0, 0, &face).c_str(), "owner", WS_POPUP, RECT{0, 0, 300, 300},
                       nullptr, 0);
        owner.tree.Create(WS_CHILD | WS_VISIBLE | style, RECT{10, 10, 210, 210}, &owner, 100);
        images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 2);
        for (COLORREF c : {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 200, 0)}) {
            CBitmap b;
            b.CreateBitmap(16, 16, c);
            images.Add(&b, RGB(255, 0, 255));
        }
        owner.tree.SetImageList(&images, TVSIL_NORMAL);
        for (int k = 1; k <= 3; ++k)
            owner.add(TVI_ROOT, k);
    }
    // The centre of an item's label, and of its button.
    CPoint label(HTREEITEM item) {
        RECT r;
        EXPECT_TRUE(owner.tree.GetItemRect(item, &r, TRUE));
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    CPoint button(HTREEITEM item) {
        RECT r;
        owner.tree.GetItemRect(item, &r, TRUE);
        return CPoint(r.left - 18 - owner.tree.GetIndent() / 2, (r.top + r.bottom) / 2);
    }
    void click(CPoint p, UINT msg = WM_LBUTTONDOWN) {
        owner.tree.SendMessage(msg, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        owner.tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    std::uintptr_t selected() { return owner.tree.GetItemData(owner.tree.GetSelectedItem()); }
};

} // namespace

// The owner's children are inserted on the first expansion only; a later TVM_EXPAND of an item once
// expanded tells no one; the texts, images and children come from the owner.
TEST(TreeView, LazyExpansionAsksTheOwnerOnce) {
    Fixture f;
    CTreeCtrl& t = f.owner.tree;
    HTREEITEM first = t.GetRootItem();
    EXPECT_EQ(t.GetItemText(first), "node 1");
    EXPECT_TRUE(t.ItemHasChildren(first));
    EXPECT_EQ(t.GetChildItem(first), nullptr);
    f.click(f.button(first)); // the user opens it
    ASSERT_NE(t.GetChildItem(first), nullptr);
    EXPECT_EQ(t.GetItemText(t.GetChildItem(first)), "node 11");
    EXPECT_TRUE(t.GetItemState(first, TVIS_EXPANDED | TVIS_EXPANDEDONCE) ==
                (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
    f.click(f.button(first)); // and closes it
    EXPECT_FALSE(t.GetItemState(first, TVIS_EXPANDED));
    t.Expand(first, TVE_EXPAND); // by program, once expanded: no notification
    EXPECT_TRUE(t.GetItemState(first, TVIS_EXPANDED));
    EXPECT_EQ(f.owner.events, (std::vector<std::string>{"expanding 1", "collapsing 1"}));
    EXPECT_EQ(t.GetCount(), 6u); // three first-level items and three children, inserted once
    int image = 0, selectedImage = 0;
    t.GetItemImage(t.GetChildItem(first), image, selectedImage);
    EXPECT_EQ(image, 1);
    HTREEITEM second = t.GetNextSiblingItem(first);
    t.Expand(second, TVE_EXPAND); // never expanded: the owner is asked
    EXPECT_EQ(f.owner.events.back(), "expanding 2");
    EXPECT_EQ(t.GetCount(), 9u);
}

// Selection by mouse, keyboard and program, each with its action; collapsing over the selection selects
// the collapsed item; deleting the selected item selects its next sibling; everything deleted is told.
TEST(TreeView, SelectionByMouseKeyboardAndProgram) {
    Fixture f;
    CTreeCtrl& t = f.owner.tree;
    HTREEITEM first = t.GetRootItem();
    f.click(f.label(first));
    EXPECT_EQ(f.selected(), 1u);
    t.SendMessage(WM_KEYDOWN, VK_RIGHT); // opens
    t.SendMessage(WM_KEYDOWN, VK_RIGHT); // to the first child
    EXPECT_EQ(f.selected(), 11u);
    t.SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(f.selected(), 12u);
    f.owner.events.clear();
    t.Expand(first, TVE_COLLAPSE); // once expanded: no expanding notification, but the selection moves
    EXPECT_EQ(f.selected(), 1u);
    EXPECT_EQ(f.owner.events, (std::vector<std::string>{"selected 1 by 0"}));
    HTREEITEM child = t.GetChildItem(first);
    t.SelectItem(t.GetNextSiblingItem(child)); // opens its parent
    EXPECT_TRUE(t.GetItemState(first, TVIS_EXPANDED));
    EXPECT_EQ(f.selected(), 12u);
    t.DeleteItem(t.GetSelectedItem());
    EXPECT_EQ(f.selected(), 13u);
    t.SendMessage(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(f.selected(), 1u);
    f.owner.events.clear();
    f.click(f.label(t.GetNextSiblingItem(first)), WM_LBUTTONDBLCLK); // a double click also opens it
    EXPECT_EQ(f.owner.events, (std::vector<std::string>{"selected 2 by 1", "double click", "expanding 2"}));
    int before = f.owner.deleted;
    t.DeleteAllItems();
    EXPECT_EQ(f.owner.deleted - before, 8); // 1, 11, 13, 2, 21..23, 3
    EXPECT_EQ(t.GetSelectedItem(), nullptr);
}

// What a point of the tree hits.
TEST(TreeView, HitTests) {
    Fixture f;
    CTreeCtrl& t = f.owner.tree;
    HTREEITEM first = t.GetRootItem();
    RECT label;
    t.GetItemRect(first, &label, TRUE);
    int mid = (label.top + label.bottom) / 2;
    struct Case {
        int x;
        UINT flags;
    } cases[] = {{label.left + 2, TVHT_ONITEMLABEL},
                 {label.left - 8, TVHT_ONITEMICON},
                 {f.button(first).x, TVHT_ONITEMBUTTON},
                 {label.right + 5, TVHT_ONITEMRIGHT}};
    for (const Case& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(t.HitTest(CPoint(c.x, mid), &flags), first) << c.x;
        EXPECT_EQ(flags, c.flags) << c.x;
    }
    UINT flags = 0;
    EXPECT_EQ(t.HitTest(CPoint(50, 190), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
}

// A script chooses an item by the path of its texts, opening each level as the user would; the picture
// shows the opened tree with the selection.
TEST(TreeView, ScriptChoosesByPathAndThePictureShowsIt) {
    Fixture f;
    ScriptChoice choice;
    choice.text = "node 2/node 22";
    ASSERT_TRUE(f.owner.tree.SendMessage(WM_SCRIPT_CHOOSE, 0, reinterpret_cast<LPARAM>(&choice)));
    EXPECT_EQ(f.selected(), 22u);
    choice.text = "node 2/node 29";
    EXPECT_FALSE(f.owner.tree.SendMessage(WM_SCRIPT_CHOOSE, 0, reinterpret_cast<LPARAM>(&choice)));
    EXPECT_EQ(choice.why, "no item node 29");
    auto file = vxtest::buildDir() / "pictures" / "treeview_chosen.png";
    ASSERT_TRUE(f.owner.tree.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    // Rows: node 1, node 2, node 21, node 22 (selected, not focused: the face colour across the row),
    // node 23, node 3. The images by param % 10: node 22's is blue.
    RECT r;
    f.owner.tree.GetItemRect(f.owner.tree.GetSelectedItem(), &r, TRUE);
    int y = (r.top + r.bottom) / 2;
    EXPECT_EQ(picture.GetPixel(190, y), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(picture.GetPixel(r.left - 10, y), RGB(0, 0, 255));
    EXPECT_EQ(picture.GetPixel(190, y + (r.bottom - r.top)), GetSysColor(COLOR_WINDOW));
    // Node 2's button shows it open: a minus without the vertical stroke.
    RECT r2;
    f.owner.tree.GetItemRect(f.owner.tree.GetNextSiblingItem(f.owner.tree.GetRootItem()), &r2, TRUE);
    CPoint b = f.button(f.owner.tree.GetNextSiblingItem(f.owner.tree.GetRootItem()));
    EXPECT_EQ(picture.GetPixel(b.x, b.y), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(picture.GetPixel(b.x, b.y - 2), GetSysColor(COLOR_WINDOW));
}
