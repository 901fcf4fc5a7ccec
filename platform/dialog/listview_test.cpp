// What the list control adds to its report view: the icon view with large
// images, texts and images given on demand, the switch to a table with small
// images, columns deleted, a double click, and the pictures of both views.

#include "platform/dialog/listview.h"

#include "platform/dialog/dialog.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace plat;

class Owner : public CWnd {
  public:
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        *result = 0;
        if (hdr->code == LVN_GETDISPINFOA) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(l);
            if (di->item.mask & LVIF_TEXT)
                di->item.text = "IPE " + std::to_string(di->item.lParam) +
                                (di->item.iSubItem ? "/" + std::to_string(di->item.iSubItem) : "");
            if (di->item.mask & LVIF_IMAGE)
                di->item.iImage = static_cast<int>(di->item.lParam % 2);
            ++asked;
            return TRUE;
        }
        if (hdr->code == NM_DBLCLK || hdr->code == LVN_ITEMACTIVATE)
            events.push_back((hdr->code == NM_DBLCLK ? "double click " : "activate ") +
                             std::to_string(reinterpret_cast<NMLISTVIEW*>(l)->iItem));
        return FALSE;
    }
    CListCtrl list;
    int asked = 0;
    std::vector<std::string> events;
};

struct Fixture {
    vxtest::TempRuntimeRoot root;
    Owner owner;
    CImageList large, small;
    Fixture() {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        owner.CreateEx(0, AfxRegisterWndClass(0, 0, &face).c_str(), "owner", WS_POPUP, RECT{0, 0, 400, 300},
                       nullptr, 0);
        owner.list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                              LVS_SHAREIMAGELISTS,
                          RECT{0, 0, 300, 200}, &owner, 100);
        large.Create(32, 32, ILC_COLOR32 | ILC_MASK, 2, 2);
        small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
        for (COLORREF c : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
            CBitmap b32, b16;
            b32.CreateBitmap(32, 32, c);
            b16.CreateBitmap(16, 16, c);
            large.Add(&b32, RGB(255, 0, 255));
            small.Add(&b16, RGB(255, 0, 255));
        }
        ListSetImageList(owner.list, &large, LVSIL_NORMAL);
        for (int k = 0; k < 5; ++k) {
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = k;
            item.textCallback = true;
            item.iImage = I_IMAGECALLBACK;
            item.lParam = 100 + 20 * k;
            owner.list.InsertItem(&item);
        }
    }
};

} // namespace

// Icons in a grid of cells: a click and the arrows select by the grid, a double click activates; the picture
// shows the large images given on demand and the texts under them.
TEST(ListViewIcons, GridSelectionAndPicture) {
    Fixture f;
    CListCtrl& l = f.owner.list;
    RECT cell;
    ASSERT_TRUE(l.GetItemRect(1, &cell, LVIR_BOUNDS));
    EXPECT_EQ(cell.left, 75);
    EXPECT_EQ(l.HitTest(CPoint(cell.left + 5, cell.top + 5)), 1);
    l.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + 5, cell.top + 5));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
    l.SendMessage(WM_KEYDOWN, VK_DOWN); // four cells a line: row 1 of the next line
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 4);
    l.SendMessage(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 3);
    l.GetItemRect(2, &cell, LVIR_BOUNDS);
    l.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.left + 5, cell.top + 5));
    EXPECT_EQ(f.owner.events, (std::vector<std::string>{"double click 2", "activate 2"}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);

    auto file = vxtest::buildDir() / "pictures" / "listview_icons.png";
    ASSERT_TRUE(l.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    // Item 0 (param 100): red; item 1 (param 120): red; the images centred in their 75-pixel cells.
    EXPECT_EQ(picture.GetPixel(37, 18), RGB(255, 0, 0));
    EXPECT_EQ(picture.GetPixel(5, 18), GetSysColor(COLOR_WINDOW));
    EXPECT_GT(f.owner.asked, 0);
}

// Switched to a table: columns, the small images before the first column's texts, texts of every column
// given on demand; a column deleted takes its cells along.
TEST(ListViewIcons, TableWithSmallImagesAndColumnsDeleted) {
    Fixture f;
    CListCtrl& l = f.owner.list;
    l.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    ListSetImageList(l, &f.small, LVSIL_SMALL);
    ListSetExtendedStyle(l, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    EXPECT_EQ(l.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE), static_cast<LRESULT>(LVS_EX_FULLROWSELECT));
    for (int c = 0; c < 3; ++c)
        l.InsertColumn(c, ("col " + std::to_string(c)).c_str(), 0, 100);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = 1;
    EXPECT_TRUE(l.SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_TRUE(item.textCallback);
    EXPECT_EQ(item.iImage, I_IMAGECALLBACK);

    auto file = vxtest::buildDir() / "pictures" / "listview_table.png";
    ASSERT_TRUE(l.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    RECT r;
    l.GetItemRect(1, &r, LVIR_BOUNDS);
    int y = (r.top + r.bottom) / 2;
    EXPECT_EQ(picture.GetPixel(r.left + 8, y), RGB(255, 0, 0)); // param 120: image 0
    // The stored cells stay empty: the texts are the owner's.
    EXPECT_EQ(l.GetItemText(1, 1), "");

    EXPECT_TRUE(ListDeleteColumn(l, 1));
    LVCOLUMN col;
    col.mask = LVCF_TEXT;
    ASSERT_TRUE(l.GetColumn(1, &col));
    EXPECT_EQ(col.text, "col 2");
    while (ListDeleteColumn(l, 0)) {
    }
    EXPECT_FALSE(l.GetColumn(0, &col));
}
