// Lists that hold more rows than their box: a list box and a list control of
// 200 rows scrolled by their bar (arrows, track, thumb), WM_VSCROLL, the wheel
// and the keys, the selection kept in view, the program's choice brought into
// view, the bars painted where the rows need them; a combo box's dropped list
// the same way.
#include "platform/dialog/afxwin.h"
#include "platform/dialog/frame.h"
#include "platform/dialog/row_pictures_testing.h"
#include "platform/dialog/scrollbar.h"
#include "platform/dialog/treeview.h"

#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {
namespace rowScrollTest {

using namespace plat;

constexpr int rowCount = 200;
using rowpictures::bar;
using rowpictures::itemText;

class Owner : public CWnd {
  public:
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        if (HIWORD(w) == LBN_SELCHANGE || HIWORD(w) == CBN_SELCHANGE)
            ++selChanges;
        return CWnd::OnCommand(w, l);
    }
    int selChanges = 0;
};

// A 200 x 200 list in an owner window; `rows` is how many whole rows its box shows.
struct ListFixture {
    vxtest::TempRuntimeRoot root;
    Owner owner;
    ListFixture() {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        owner.CreateEx(0, AfxRegisterWndClass(0, 0, &face).c_str(), "owner", WS_POPUP, RECT{0, 0, 300, 300},
                       nullptr, 0);
    }
    static void click(CWnd& w, int x, int y) {
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    static void drag(CWnd& w, int x, int y, int dy) {
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + dy));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y + dy));
    }
    static void wheel(CWnd& w, int notches) {
        w.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -notches * WHEEL_DELTA));
    }
};

using rowpictures::inkRight;
using rowpictures::thumbRun;

int textWidth(const CFont& font, const std::string& text) {
    CDC dc;
    dc.SelectObject(font);
    return dc.GetTextExtent(text).cx;
}

struct Step {
    const char* what;
    std::function<void()> act;
    int top; // the first row shown after it
};

// The bar, WM_VSCROLL and the wheel scroll the rows and select nothing; the first row shown never leaves
// empty rows below the last.
TEST(ListBoxScroll, BarWheelAndMessagesScrollTheRows) {
    ListFixture f;
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                            RECT{10, 10, 210, 210}, &f.owner, 100));
    for (int k = 1; k <= rowCount; ++k)
        list.AddString(itemText(k).c_str());
    const int rows = (200 - 2) / list.GetItemHeight();
    ASSERT_GT(rows, 3);
    const int last = rowCount - rows;
    // The bar runs inside the border along the right edge.
    const int barX = 199 - bar / 2;
    auto thumb = [&] {
        CBitmap picture;
        EXPECT_TRUE(paintWindowToBitmap(list.m_hWnd, picture));
        return thumbRun(picture, barX, 1, 199);
    };
    const Step steps[] = {
        {"the down arrow", [&] { f.click(list, barX, 195); }, 1},
        {"the track below the thumb", [&] { f.click(list, barX, thumb().second + 3); }, 1 + rows},
        {"WM_VSCROLL a page down", [&] { list.SendMessage(WM_VSCROLL, SB_PAGEDOWN); }, 1 + 2 * rows},
        {"WM_VSCROLL a line up", [&] { list.SendMessage(WM_VSCROLL, SB_LINEUP); }, 2 * rows},
        {"the thumb let go at row 93",
         [&] { list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 93)); }, 93},
        {"the wheel a notch down", [&] { f.wheel(list, 1); }, 96},
        {"the wheel a notch up", [&] { f.wheel(list, -1); }, 93},
        {"the wheel far down", [&] { f.wheel(list, 100); }, last},
        {"the up arrow", [&] { f.click(list, barX, 4); }, last - 1},
        {"the thumb dragged to the top",
         [&] {
             auto [top, bottom] = thumb();
             f.drag(list, barX, (top + bottom) / 2, -400);
         },
         0},
        {"the thumb dragged to the bottom",
         [&] {
             auto [top, bottom] = thumb();
             f.drag(list, barX, (top + bottom) / 2, 400);
         },
         last},
        {"the top index set to the last row", [&] { list.SendMessage(LB_SETTOPINDEX, rowCount - 1); }, last},
        {"the top index set to the first row", [&] { list.SendMessage(LB_SETTOPINDEX, 0); }, 0},
        {"WM_VSCROLL to the bottom", [&] { list.SendMessage(WM_VSCROLL, SB_BOTTOM); }, last},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(list.GetTopIndex(), s.top);
    }
    EXPECT_EQ(list.GetCurSel(), -1) << "presses on the bar select nothing";
    EXPECT_EQ(f.owner.selChanges, 0);

    // A click on a row scrolled into view selects that row.
    RECT r;
    ASSERT_NE(list.GetItemRect(190, &r), LB_ERR);
    f.click(list, 20, (r.top + r.bottom) / 2);
    EXPECT_EQ(list.GetCurSel(), 190);

    // Rows taken away leave no empty rows below the last.
    for (int k = 0; k < 10; ++k)
        list.DeleteString(0);
    EXPECT_EQ(list.GetTopIndex(), rowCount - 10 - rows);
}

// Up, Down, PgUp, PgDn, Home and End move the selection and keep it in view, each change told to the
// owner; a selection the program makes comes into view as well.
TEST(ListBoxScroll, KeysAndTheProgramsChoiceKeepTheSelectionInView) {
    for (DWORD bars : {WS_VSCROLL, DWORD{0}}) {
        SCOPED_TRACE(bars ? "with a bar" : "without a bar");
        ListFixture f;
        CListBox list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | bars, RECT{10, 10, 210, 210},
                                &f.owner, 100));
        for (int k = 1; k <= rowCount; ++k)
            list.AddString(itemText(k).c_str());
        const int rows = (200 - 2) / list.GetItemHeight();
        struct Key {
            UINT vk;
            int selected;
        };
        const Key keys[] = {{VK_DOWN, 0},  {VK_DOWN, 1}, {VK_NEXT, rows},        {VK_NEXT, 2 * rows - 1},
                            {VK_END, 199}, {VK_UP, 198}, {VK_PRIOR, 199 - rows}, {VK_HOME, 0},
                            {VK_UP, 0}};
        int changes = 0, previous = -1;
        for (const Key& k : keys) {
            SCOPED_TRACE("key " + std::to_string(k.vk) + " to " + std::to_string(k.selected));
            list.SendMessage(WM_KEYDOWN, k.vk);
            changes += k.selected != previous;
            previous = k.selected;
            EXPECT_EQ(list.GetCurSel(), k.selected);
            EXPECT_LE(list.GetTopIndex(), k.selected);
            EXPECT_GT(list.GetTopIndex() + rows, k.selected) << "the selection is in view";
        }
        EXPECT_EQ(f.owner.selChanges, changes);
        // Down from the top: the view follows only when the selection leaves it.
        for (int i = 0; i < rows; ++i)
            list.SendMessage(WM_KEYDOWN, VK_DOWN);
        EXPECT_EQ(list.GetTopIndex(), 1);

        list.SetCurSel(180);
        EXPECT_EQ(list.GetTopIndex(), 180 - rows + 1);
        list.SetCurSel(5);
        EXPECT_EQ(list.GetTopIndex(), 5);
        EXPECT_EQ(list.SelectString(-1, "Položka 150"), 149);
        EXPECT_EQ(list.GetTopIndex(), 149 - rows + 1);
        list.SendMessage(LB_SETCARETINDEX, 20);
        EXPECT_EQ(list.GetTopIndex(), 20);

        // The bar is drawn only where the style asks for it.
        CBitmap picture;
        ASSERT_TRUE(paintWindowToBitmap(list.m_hWnd, picture));
        EXPECT_EQ(picture.GetPixel(199 - 4, 5) == GetSysColor(COLOR_BTNFACE), bars != 0);
    }
}

// The picture of the list scrolled to its middle: the arrows and the thumb where the first row shown puts
// it, and the rows' texts at their places with the selected row's band.
TEST(ListBoxScroll, PictureShowsTheBarAndTheRowsScrolledTo) {
    ListFixture f;
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                            RECT{10, 10, 210, 210}, &f.owner, 100));
    for (int k = 1; k <= rowCount; ++k)
        list.AddString(itemText(k).c_str());
    const int itemHeight = list.GetItemHeight(), rows = (200 - 2) / itemHeight, last = rowCount - rows;
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 93));
    list.SetCurSel(95);
    ASSERT_EQ(list.GetTopIndex(), 93);
    const auto file = vxtest::buildDir() / "pictures" / "listbox_scrolled.png";
    ASSERT_TRUE(list.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    const int barX = 199 - bar / 2;
    EXPECT_EQ(picture.GetPixel(barX, 9), GetSysColor(COLOR_BTNTEXT)) << "the up arrow";
    EXPECT_EQ(picture.GetPixel(barX, 199 - 9), GetSysColor(COLOR_BTNTEXT)) << "the down arrow";
    // The thumb's share of the track is the rows' share shown; its place, the first row's share of the rest.
    const auto [top, bottom] = thumbRun(picture, barX, 1, 199);
    const double track = 198 - 2 * bar, length = track * rows / rowCount;
    EXPECT_NEAR(bottom - top + 1 + 3, length, 1);
    EXPECT_NEAR(top - 1 - (1 + bar), (track - length) * 93 / last, 1.5);
    // Every row shown holds its item's text; the selected one on the highlight.
    const CFont& font = windowFont(list.m_hWnd);
    for (int i = 0; i < rows; ++i) {
        const int y = 1 + i * itemHeight, k = 93 + i;
        SCOPED_TRACE(itemText(k + 1));
        if (k == 95) {
            EXPECT_EQ(picture.GetPixel(150, y + itemHeight / 2), GetSysColor(COLOR_HIGHLIGHT));
            continue;
        }
        EXPECT_NEAR(inkRight(picture, 1, 199 - bar, y, y + itemHeight),
                    1 + 2 + textWidth(font, itemText(k + 1)), 2);
    }
}

// Rows wider than the box show a horizontal bar where the style asks for one; it scrolls them sideways.
TEST(ListBoxScroll, WideRowsScrollSidewaysWhereTheStyleAsks) {
    ListFixture f;
    CListBox wide, plain;
    ASSERT_TRUE(wide.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, RECT{0, 0, 200, 200},
                            &f.owner, 100));
    ASSERT_TRUE(
        plain.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, RECT{0, 0, 200, 200}, &f.owner, 101));
    for (CListBox* l : {&wide, &plain}) {
        for (int k = 1; k <= 5; ++k)
            l->AddString(itemText(k).c_str());
        l->SendMessage(LB_SETHORIZONTALEXTENT, 250);
    }
    CBitmap picture;
    ASSERT_TRUE(paintWindowToBitmap(plain.m_hWnd, picture));
    EXPECT_EQ(picture.GetPixel(5, 199 - 4), GetSysColor(COLOR_WINDOW)) << "no bar without WS_HSCROLL";
    ASSERT_TRUE(paintWindowToBitmap(wide.m_hWnd, picture));
    EXPECT_EQ(picture.GetPixel(5, 199 - 4), GetSysColor(COLOR_BTNFACE)) << "the left arrow's button";
    EXPECT_NE(picture.GetPixel(199 - bar / 2, 9), GetSysColor(COLOR_BTNFACE))
        << "five rows need no vertical bar";
    const int before = inkRight(picture, 1, 199, 1, 1 + wide.GetItemHeight());
    wide.SendMessage(WM_HSCROLL, SB_BOTTOM);
    ASSERT_TRUE(paintWindowToBitmap(wide.m_hWnd, picture));
    // The rows moved left by all that did not fit: the extent less the view's width.
    EXPECT_EQ(inkRight(picture, 1, 199, 1, 1 + wide.GetItemHeight()), before - (250 - 198));
}

// A list control of 200 rows: its bar beside the header and the rows, the wheel, the keys and
// EnsureVisible as the list box's.
TEST(ListViewScroll, BarWheelKeysAndEnsureVisible) {
    ListFixture f;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                            RECT{10, 10, 210, 210}, &f.owner, 100));
    list.InsertColumn(0, "Název", 0, 150);
    for (int k = 1; k <= rowCount; ++k)
        list.InsertItem(k - 1, itemText(k).c_str());
    // The header (two pixels higher than a row) and the rows share the box inside the border.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(list.SendMessage(LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
    const int rowH = r.bottom - r.top, headH = rowH + 2;
    const int rows = (198 - headH) / rowH, last = rowCount - rows;
    const int barX = 199 - bar / 2;
    auto selected = [&] { return list.GetNextItem(-1, LVNI_SELECTED); };
    auto thumb = [&] {
        CBitmap picture;
        EXPECT_TRUE(paintWindowToBitmap(list.m_hWnd, picture));
        return thumbRun(picture, barX, 1, 199);
    };
    const Step steps[] = {
        {"the down arrow", [&] { f.click(list, barX, 195); }, 1},
        {"the track below the thumb", [&] { f.click(list, barX, thumb().second + 3); }, 1 + rows},
        {"the thumb let go at row 93",
         [&] { list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 93)); }, 93},
        {"the wheel a notch down", [&] { f.wheel(list, 1); }, 96},
        {"the wheel far down", [&] { f.wheel(list, 100); }, last},
        {"the thumb dragged to the top",
         [&] {
             auto [top, bottom] = thumb();
             f.drag(list, barX, (top + bottom) / 2, -400);
         },
         0},
        {"End", [&] { list.SendMessage(WM_KEYDOWN, VK_END); }, last},
        {"Home", [&] { list.SendMessage(WM_KEYDOWN, VK_HOME); }, 0},
        {"PgDn twice", [&] { list.SendMessage(WM_KEYDOWN, VK_NEXT), list.SendMessage(WM_KEYDOWN, VK_NEXT); },
         2 * (rows - 1) - rows + 1},
        {"row 180 made visible", [&] { list.EnsureVisible(180); }, 180 - rows + 1},
        {"row 20 made visible", [&] { list.EnsureVisible(20); }, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(list.GetTopIndex(), s.top);
    }
    EXPECT_EQ(selected(), 2 * (rows - 1)) << "the keys moved the selection, the bar and the program did not";
    // A click on a row scrolled into view selects it; one on the bar does not.
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 93));
    f.click(list, 40, 1 + headH + 2 * rowH + rowH / 2);
    EXPECT_EQ(selected(), 95);
    f.click(list, barX, 100);
    EXPECT_EQ(selected(), 95);
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 93));

    // The picture: the header and the rows scrolled to, the bar beside them.
    const auto file = vxtest::buildDir() / "pictures" / "listview_scrolled.png";
    ASSERT_TRUE(list.SavePicture(file));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file));
    EXPECT_EQ(picture.GetPixel(barX, 9), GetSysColor(COLOR_BTNTEXT)) << "the up arrow beside the header";
    const auto [top, bottom] = thumbRun(picture, barX, 1, 199);
    const double track = 198 - 2 * bar, length = track * rows / rowCount;
    EXPECT_NEAR(bottom - top + 1 + 3, length, 1);
    EXPECT_NEAR(top - 1 - (1 + bar), (track - length) * 93 / last, 1.5);
    EXPECT_EQ(picture.GetPixel(100, 1 + headH / 2), GetSysColor(COLOR_BTNFACE)) << "the header stays on top";
    const CFont& font = windowFont(list.m_hWnd);
    for (int i = 0; i < rows; ++i) {
        const int y = 1 + headH + i * rowH, k = 93 + i;
        SCOPED_TRACE(itemText(k + 1));
        if (k == 95)
            EXPECT_EQ(picture.GetPixel(120, y + rowH / 2), GetSysColor(COLOR_HIGHLIGHT));
        else
            EXPECT_NEAR(inkRight(picture, 1, 199 - bar, y, y + rowH),
                        1 + 4 + textWidth(font, itemText(k + 1)), 2);
    }
}

// Columns wider than the box: a horizontal bar under the rows moves the header and the rows together.
TEST(ListViewScroll, WideColumnsScrollSideways) {
    ListFixture f;
    CListCtrl list;
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, RECT{0, 0, 200, 200}, &f.owner, 100));
    list.InsertColumn(0, "A", 0, 150);
    list.InsertColumn(1, "B", 0, 150);
    list.InsertItem(0, "a");
    list.SetItemText(0, 1, "b");
    CBitmap picture;
    ASSERT_TRUE(paintWindowToBitmap(list.m_hWnd, picture));
    EXPECT_EQ(picture.GetPixel(5, 199 - 4), GetSysColor(COLOR_BTNFACE)) << "the left arrow's button";
    LVHITTESTINFO hit;
    hit.pt = POINT{100, 30};
    list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.iSubItem, 0);
    list.SendMessage(WM_HSCROLL, SB_BOTTOM);
    // 300 pixels of columns in 198: the second column now starts 102 pixels further left.
    list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.iSubItem, 1);
    RECT cell{1, 1, 0, 0};
    ASSERT_TRUE(list.SendMessage(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell)));
    EXPECT_EQ(cell.left, 1 + 150 - (300 - 198));
}

// A combo box's dropped list: the keys move the selection and keep it among the rows it shows, the wheel
// and WM_VSCROLL scroll it.
// A combo box of 200 rows in the owner whose dropped list shows 10 of them.
void fillCombo(ListFixture& f, CComboBox& combo, std::uint32_t style, RECT r) {
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | style, r, &f.owner, 100));
    for (int k = 1; k <= rowCount; ++k)
        combo.AddString(itemText(k).c_str());
    combo.SendMessage(CB_SETMINVISIBLE, 10);
}

TEST(ComboScroll, DroppedListKeepsTheSelectionInView) {
    ListFixture f;
    CComboBox combo;
    fillCombo(f, combo, CBS_DROPDOWNLIST, RECT{0, 0, 150, 200});
    RECT dropped;
    combo.SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 10 * combo.SendMessage(CB_GETITEMHEIGHT) + 2);
    combo.SendMessage(CB_SHOWDROPDOWN, 1);
    auto top = [&] { return static_cast<int>(combo.SendMessage(CB_GETTOPINDEX)); };
    const Step steps[] = {
        {"End", [&] { combo.SendMessage(WM_KEYDOWN, VK_END); }, 190},
        {"Home", [&] { combo.SendMessage(WM_KEYDOWN, VK_HOME); }, 0},
        {"PgDn", [&] { combo.SendMessage(WM_KEYDOWN, VK_NEXT); }, 0},
        {"PgDn again", [&] { combo.SendMessage(WM_KEYDOWN, VK_NEXT); }, 9},
        {"the wheel a notch down", [&] { f.wheel(combo, 1); }, 12},
        {"WM_VSCROLL a page", [&] { combo.SendMessage(WM_VSCROLL, SB_PAGEDOWN); }, 22},
        {"Down from row 18 scrolls back to it", [&] { combo.SendMessage(WM_KEYDOWN, VK_DOWN); }, 19},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(top(), s.top);
    }
    EXPECT_EQ(combo.GetCurSel(), 19);
    combo.SetCurSel(150);
    EXPECT_EQ(top(), 141);
}

// An open combo box's list is painted over its window, below the box and beyond the window's edge (the
// picture grows to hold it): its rows from the first one shown, the selected one highlighted, its bar's
// thumb where that first row puts it, its frame.
TEST(ComboScroll, DroppedListShowsInThePicture) {
    ListFixture f;
    CComboBox combo;
    fillCombo(f, combo, CBS_DROPDOWN, RECT{10, 200, 210, 224});
    combo.SetCurSel(150);
    combo.SendMessage(CB_SHOWDROPDOWN, 1);
    ASSERT_EQ(combo.SendMessage(CB_GETTOPINDEX), 141);
    const int itemHeight = static_cast<int>(combo.SendMessage(CB_GETITEMHEIGHT));
    // The list's box in the picture, whose origin is the owner's top left (no frame).
    const RECT list{10, 224, 210, 224 + 10 * itemHeight + 2};
    const auto file = vxtest::buildDir() / "pictures" / "combo_dropped_list.png";
    ASSERT_TRUE(f.owner.SavePicture(file));
    const CBitmap picture = vxtest::pictures::load(file);
    ASSERT_EQ(picture.GetSize().cx, 300);
    ASSERT_EQ(picture.GetSize().cy, list.bottom) << "the list hangs below the window";

    std::vector<std::string> shown;
    for (int k = 142; k <= 151; ++k)
        shown.push_back(itemText(k));
    EXPECT_EQ(vxtest::pictures::missingTexts(picture, shown, list), std::vector<std::string>{});
    for (int k : {141, 152})
        EXPECT_TRUE(vxtest::pictures::findText(picture, itemText(k)).empty()) << itemText(k);
    const auto selected = vxtest::pictures::textOnce(picture, itemText(151), list);
    EXPECT_EQ(selected.ground, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(selected.ink, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(vxtest::pictures::textOnce(picture, itemText(142), list).ground, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(picture.GetPixel(list.left, list.top + 5), RGB(0, 0, 0)) << "the frame";
    EXPECT_EQ(picture.GetPixel(list.right - 1, list.bottom - 5), RGB(0, 0, 0)) << "the frame";

    const int barX = list.right - 2 - bar / 2, y0 = list.top + 1, y1 = list.bottom - 1;
    EXPECT_EQ(picture.GetPixel(barX, y0 + 8), GetSysColor(COLOR_BTNTEXT)) << "the up arrow";
    const auto [top, bottom] = thumbRun(picture, barX, y0, y1);
    // The classic thumb is never shorter than 8 pixels: a page of 10 rows in 200 would make it shorter.
    const double track = y1 - y0 - 2 * bar, length = std::max(8.0, track * 10 / rowCount);
    EXPECT_NEAR(bottom - top + 1 + 3, length, 1);
    EXPECT_NEAR(top - 1 - (y0 + bar), (track - length) * 141 / (rowCount - 10), 1.5);
}

// A list control and a tree of 200 rows scrolled to their middle by the bar, by the wheel and by the
// keys: each picture shows the thumb where row 93 as the first row shown puts it, and that row first.
TEST(RowScroll, ListViewAndTreePicturesScrolledThreeWays) {
    ListFixture f;
    CListCtrl list;
    CTreeCtrl tree;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                            RECT{10, 10, 210, 210}, &f.owner, 100));
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_SHOWSELALWAYS, RECT{10, 10, 210, 210},
                            &f.owner, 101));
    list.InsertColumn(0, "Název", 0, 150);
    for (int k = 1; k <= rowCount; ++k) {
        list.InsertItem(k - 1, itemText(k).c_str());
        tree.InsertItem(itemText(k).c_str());
    }
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(list.SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
    const int rowH = r.bottom - r.top, headH = rowH + 2;
    struct Control {
        const char* name;
        CWnd& window;
        int rows;
        std::function<int()> top;
        std::function<void()> home;
    };
    const Control controls[] = {
        {"listview", list, (198 - headH) / rowH, [&] { return list.GetTopIndex(); },
         [&] { list.SendMessage(WM_KEYDOWN, VK_HOME); }},
        {"treeview", tree, static_cast<int>(tree.GetVisibleCount()),
         [&] {
             HTREEITEM first = tree.GetFirstVisibleItem();
             for (int k = 0; k < rowCount; ++k)
                 if (std::string(tree.GetItemText(first)) == itemText(k + 1))
                     return k;
             return -1;
         },
         [&] { tree.SendMessage(WM_KEYDOWN, VK_HOME); }},
    };
    const int barX = 199 - bar / 2;
    for (const Control& c : controls) {
        ASSERT_GT(c.rows, 3);
        const int last = rowCount - c.rows;
        // Keys: down a page at a time, then row by row, until row 93 + rows - 1 is the selected, last row
        // shown.
        const int target = 92 + c.rows;
        struct Way {
            const char* name;
            std::function<void()> act;
        };
        const Way ways[] = {
            {"bar",
             [&] {
                 for (int i = 0; i < 93 / c.rows; ++i)
                     f.click(c.window, barX, 150); // the track below the thumb: a page
                 for (int i = 0; i < 93 % c.rows; ++i)
                     f.click(c.window, barX, 195); // the down arrow: a row
             }},
            {"wheel", [&] { f.wheel(c.window, 31); }},
            {"keys",
             [&] {
                 for (int i = 0; i < target / (c.rows - 1); ++i)
                     c.window.SendMessage(WM_KEYDOWN, VK_NEXT);
                 for (int i = 0; i < target % (c.rows - 1); ++i)
                     c.window.SendMessage(WM_KEYDOWN, VK_DOWN);
             }},
        };
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(c.name) + " by the " + w.name);
            c.home();
            c.window.SendMessage(WM_VSCROLL, SB_TOP);
            ASSERT_EQ(c.top(), 0);
            w.act();
            ASSERT_EQ(c.top(), 93);
            const auto file =
                vxtest::buildDir() / "pictures" / (std::string(c.name) + "_scroll_" + w.name + ".png");
            ASSERT_TRUE(c.window.SavePicture(file));
            CBitmap picture;
            ASSERT_TRUE(picture.LoadPngFile(file));
            EXPECT_EQ(picture.GetPixel(barX, 9), GetSysColor(COLOR_BTNTEXT)) << "the up arrow";
            const auto [top, bottom] = thumbRun(picture, barX, 1, 199);
            const double track = 198 - 2 * bar, length = track * c.rows / rowCount;
            EXPECT_NEAR(bottom - top + 1 + 3, length, 1);
            EXPECT_NEAR(top - 1 - (1 + bar), (track - length) * 93 / last, 1.5);
        }
    }
    // The list's first row shown holds row 93's text (the tree's rows are its own test's).
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(vxtest::buildDir() / "pictures" / "listview_scroll_wheel.png"));
    EXPECT_NEAR(inkRight(picture, 1, 199 - bar, 1 + headH, 1 + headH + rowH),
                1 + 4 + textWidth(windowFont(list.m_hWnd), itemText(94)), 2);
}

} // namespace rowScrollTest
} // namespace
