// Tree views: items given on demand by their owner, lazy expansion that asks
// the owner once, selection by mouse, keyboard and program with its
// notifications, collapsing over the selection, deletion, hit tests, a
// script's choose by path, scrolling by the bars, and the pictures.

#include "platform/dialog/treeview.h"

#include "platform/dialog/dialog.h"
#include "platform/dialog/scrollbar.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace plat;

// The owner: every item's text, image and children on demand; children inserted when first expanded.
class TreeOwner : public CWnd {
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

struct TreeFixture {
    vxtest::TempRuntimeRoot root;
    TreeOwner owner;
    CImageList images;
    TreeFixture(DWORD style = TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT) {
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
    TreeFixture f;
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
    TreeFixture f;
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
    TreeFixture f;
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
    TreeFixture f;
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

// A tree with more rows than fit shows a vertical bar and scrolls by its arrows, its track, its thumb,
// the wheel and the keyboard's selection; the first row shown never leaves empty rows below the last.
// A press on the bar neither selects nor tells the owner. The picture shows the bar.
TEST(TreeView, OverflowingTreeScrollsByItsBar) {
    TreeFixture f;
    CTreeCtrl& t = f.owner.tree;
    for (int k = 4; k <= 20; ++k)
        f.owner.add(TVI_ROOT, k);
    const int rows = static_cast<int>(t.GetVisibleCount());
    ASSERT_GT(rows, 2);
    ASSERT_LT(rows, 20);
    const int last = 20 - rows; // the first row shown at the end
    EXPECT_TRUE(t.GetStyle() & WS_VSCROLL);
    EXPECT_FALSE(t.GetStyle() & WS_HSCROLL);
    auto first = [&] { return static_cast<int>(t.GetItemData(t.GetFirstVisibleItem())) - 1; };
    // The bar lies along the right edge of the 200 x 200 tree; its arrow buttons are 17 pixels square.
    const int barX = 200 - 17 / 2;
    auto thumb = [&] {
        // The thumb is the face-coloured run of the track.
        CBitmap picture;
        EXPECT_TRUE(paintWindowToBitmap(t.m_hWnd, picture));
        int top = -1, bottom = -1;
        for (int y = 17; y < 200 - 17; ++y)
            if (picture.GetPixel(barX, y) == GetSysColor(COLOR_BTNFACE)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return std::pair{top, bottom};
    };
    f.owner.events.clear();
    struct Step {
        const char* what;
        std::function<void()> act;
        int first;
    };
    const Step steps[] = {
        {"the down arrow", [&] { f.click(CPoint(barX, 195)); }, 1},
        {"the track below the thumb", [&] { f.click(CPoint(barX, thumb().second + 3)); },
         std::min(1 + rows, last)},
        {"the down arrow at the end", [&] { f.click(CPoint(barX, 195)); }, last},
        {"the up arrow", [&] { f.click(CPoint(barX, 5)); }, last - 1},
        {"the track above the thumb", [&] { f.click(CPoint(barX, thumb().first - 3)); },
         std::max(0, last - 1 - rows)},
        {"the wheel a notch down", [&] { t.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA)); }, 3},
        {"the wheel far down", [&] { t.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -20 * WHEEL_DELTA)); }, last},
        {"the wheel far up", [&] { t.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 20 * WHEEL_DELTA)); }, 0},
        {"the thumb dragged to the bottom",
         [&] {
             auto [top, bottom] = thumb();
             int mid = (top + bottom) / 2;
             t.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barX, mid));
             t.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX, mid + 400));
             t.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(barX, mid + 400));
         },
         last},
        {"lines and bottom past the end",
         [&] {
             for (int i = 0; i < 5; ++i)
                 t.SendMessage(WM_VSCROLL, SB_LINEDOWN);
             t.SendMessage(WM_VSCROLL, SB_BOTTOM);
         },
         last},
        {"the thumb dragged back to where it started",
         [&] {
             auto [top, bottom] = thumb();
             int mid = (top + bottom) / 2;
             t.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barX, mid));
             t.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX, mid - 400));
             t.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(barX, mid - 400));
         },
         0},
        {"the last item made the first shown",
         [&] {
             HTREEITEM i = t.GetRootItem();
             while (HTREEITEM n = t.GetNextSiblingItem(i))
                 i = n;
             t.Select(i, TVGN_FIRSTVISIBLE);
         },
         last},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(first(), s.first);
    }
    EXPECT_EQ(t.GetSelectedItem(), nullptr) << "presses on the bar select nothing";
    EXPECT_TRUE(f.owner.events.empty()) << f.owner.events.front();

    // The keyboard's selection stays in view; a click on a row scrolled into view selects that row.
    auto inView = [&] {
        RECT r;
        EXPECT_TRUE(t.GetItemRect(t.GetSelectedItem(), &r, FALSE));
        return r.top >= 0 && r.bottom <= 200;
    };
    t.SendMessage(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(first(), 0);
    for (int i = 0; i < 15; ++i)
        t.SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(f.selected(), 16u);
    EXPECT_TRUE(inView());
    EXPECT_EQ(first(), 16 - rows);
    t.SendMessage(WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(f.selected(), static_cast<std::uintptr_t>(16 - (rows - 1)));
    EXPECT_TRUE(inView());
    t.SendMessage(WM_KEYDOWN, VK_END);
    EXPECT_EQ(f.selected(), 20u);
    EXPECT_EQ(first(), last);
    f.click(CPoint(60, 5));
    EXPECT_EQ(f.selected(), static_cast<std::uintptr_t>(last + 1));

    // Opening the last item adds rows below; closing it again takes the first row shown back.
    t.SendMessage(WM_KEYDOWN, VK_END);
    t.Expand(t.GetSelectedItem(), TVE_EXPAND);
    t.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(first(), last + 3);
    t.Expand(t.GetSelectedItem(), TVE_COLLAPSE);
    EXPECT_EQ(first(), last);

    // The picture, scrolled to the middle with a row chosen: the bar's arrow buttons, the thumb
    // between them, and the rows beside it.
    t.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 4));
    t.SelectItem(t.GetFirstVisibleItem());
    EXPECT_EQ(first(), 4);
    auto file = vxtest::buildDir() / "pictures" / "treeview_scrolled.png";
    ASSERT_TRUE(t.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    EXPECT_EQ(picture.GetPixel(barX, 12), GetSysColor(COLOR_BTNFACE)) << "the up arrow's button";
    EXPECT_EQ(picture.GetPixel(barX, 9), GetSysColor(COLOR_BTNTEXT)) << "the up arrow";
    EXPECT_EQ(picture.GetPixel(barX, 200 - 8), GetSysColor(COLOR_BTNTEXT)) << "the down arrow";
    auto [top, bottom] = thumb();
    EXPECT_GT(top, 17 + 1) << "the thumb has left the top";
    EXPECT_LT(bottom, 200 - 17 - 1);
    EXPECT_NE(picture.GetPixel(barX, top - 2), GetSysColor(COLOR_BTNFACE)) << "the track";
    RECT r;
    t.GetItemRect(t.GetSelectedItem(), &r, TRUE);
    EXPECT_EQ(r.top, 0) << "the chosen row is the first shown";
    const int mid = (r.top + r.bottom) / 2;
    const COLORREF band = picture.GetPixel(150, mid);
    EXPECT_NE(band, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(picture.GetPixel(200 - 18, mid), band) << "the chosen row's band ends at the bar";
}

// Rows wider than the tree show a horizontal bar, which scrolls the rows by the indent a line and to
// the end of the widest row at most.
TEST(TreeView, WideRowsScrollSideways) {
    TreeFixture f;
    CTreeCtrl& t = f.owner.tree;
    const int indent = 80;
    t.SetIndent(indent);
    HTREEITEM first = t.GetRootItem();
    t.Expand(first, TVE_EXPAND);
    HTREEITEM child = t.GetChildItem(first);
    t.Expand(child, TVE_EXPAND);
    HTREEITEM deep = t.GetChildItem(child); // node 111, the widest row
    EXPECT_EQ(t.GetCount(), 9u);
    RECT r0;
    ASSERT_TRUE(t.GetItemRect(deep, &r0, TRUE));
    ASSERT_GT(r0.right, 200);
    EXPECT_TRUE(t.GetStyle() & WS_HSCROLL);
    EXPECT_FALSE(t.GetStyle() & WS_VSCROLL) << "nine rows fit above the bar";
    t.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    RECT r;
    t.GetItemRect(deep, &r, TRUE);
    EXPECT_EQ(r.left, r0.left - indent);
    t.SendMessage(WM_HSCROLL, SB_RIGHT);
    t.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    t.GetItemRect(deep, &r, TRUE);
    EXPECT_EQ(r.right, 200) << "the widest row ends at the right edge, no further";
    // A click at the arrow on the left of the bar scrolls back a line.
    f.click(CPoint(5, 200 - 8));
    RECT back;
    t.GetItemRect(deep, &back, TRUE);
    EXPECT_EQ(back.left, r.left + indent);
    EXPECT_EQ(t.GetSelectedItem(), nullptr);
    // Closing the branch leaves rows that fit: the bar goes and the rows start at the left again.
    t.Expand(first, TVE_COLLAPSE);
    EXPECT_FALSE(t.GetStyle() & WS_HSCROLL);
    t.GetItemRect(first, &r, TRUE);
    EXPECT_EQ(r.left, r0.left - 2 * indent);
}
