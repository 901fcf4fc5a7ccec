// The kit's tool bar: the browser's buttons as a table (kind, command, state,
// image, width, tip), the commands a click and the drop-down menu send, the
// generated commands, icons loaded once, tips asked and cut, handlers of the
// bar's own commands, and the drop-down menu's picture.

#include "modules/ts2d270/vxMFC/vx_toolbar.h"

#include "platform/dialog/dialog.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace plat;
using namespace vxMFC;

namespace {
namespace vxToolbarTest {

constexpr int sep = 1, check = 2, dropdown = 3;

// Icons 155 (a blue square), 157 (a red one), 164 and 166; strings of the tips and menu texts.
class Resources {
  public:
    explicit Resources(const std::filesystem::path& folder) {
        auto icon = [&](unsigned id, COLORREF c) {
            CBitmap b;
            b.CreateBitmap(16, 16, c);
            auto file = folder / (std::to_string(id) + ".png");
            b.SavePng(file);
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::byte> data(bytes.size());
            std::memcpy(data.data(), bytes.data(), bytes.size());
            module_.add("ICON", id, std::move(data));
        };
        icon(155, RGB(0, 0, 255));
        icon(157, RGB(255, 0, 0));
        icon(164, RGB(0, 160, 0));
        icon(166, RGB(255, 200, 0));
        auto text = [&](unsigned id, const std::string& s) {
            std::vector<std::byte> data(s.size());
            std::memcpy(data.data(), s.data(), s.size());
            module_.add("STRING", id, std::move(data));
        };
        text(107, "Detaily");
        text(108, "Seznam");
        text(109, "N\xE1hled"); // CP1250
        text(113, "Velk\xE9 ikony");
        text(116, "Tabulka");
        previous_ = setCurrentResourceModule(&module_);
    }
    ~Resources() { setCurrentResourceModule(previous_); }

  private:
    ResourceModule module_;
    ResourceHandle previous_ = nullptr;
};

vxIcon icon(unsigned id) {
    return MAKEINTRESOURCE(id);
}
const char* text(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

// A frame that records the commands and tips that reach it.
class Frame : public CFrameWnd {
  public:
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        commands.push_back(LOWORD(w));
        return CFrameWnd::OnCommand(w, l) || TRUE;
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == TTN_NEEDTEXTA)
            tipsAsked.push_back(static_cast<int>(hdr->idFrom));
        return CFrameWnd::OnNotify(w, l, result);
    }
    void PostNcDestroy() override {}
    std::vector<int> commands, tipsAsked;
};

// The browser's bar: the history's place, preview, details, and the list's drop-down (icons or table).
vxToolBar::buttonList* browserButtons(int listType, bool listShown) {
    auto* preview = new vxToolBar::buttonNormal(icon(166), 30004, text(109));
    preview->style = BTNS_CHECK;
    preview->checked = 1;
    auto* details = new vxToolBar::buttonNormal(icon(164), 30005, text(107));
    details->style = BTNS_CHECK;
    auto* list =
        new vxToolBar::buttonDropDown(0, listType, new vxToolBar::buttonNormal(icon(157), 30001, text(113)),
                                      new vxToolBar::buttonNormal(icon(155), 30002, text(116)), nullptr);
    list->command = 30003;
    list->fixedCommand = 1;
    list->style = listShown ? (BTNS_CHECK | BTNS_WHOLEDROPDOWN) : BTNS_CHECK;
    list->checked = listShown;
    list->text = vxToolBar::DupText(text(108));
    return vxToolBar::MakeButtonList(new vxToolBar::buttonSeparator(175), preview, details, list, nullptr);
}

struct Bar {
    vxtest::TempRuntimeRoot root;
    Resources resources{root.path()};
    Frame frame;
    vxToolBar bar;
    Bar() {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        frame.Create(AfxRegisterWndClass(0, 0, &face).c_str(), "bar", WS_POPUP, RECT{0, 0, 400, 100});
    }
    bool create(vxToolBar::buttonList* list) {
        return bar.CreateBar(&frame, 0x50402812, 0x800, 40000, list, SIZE{16, 16});
    }
    struct Row {
        int kind, command;
        bool checked;
        int image, width;
        std::string tip;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> table() {
        std::vector<Row> rows;
        CToolBarCtrl& c = bar.GetToolBarCtrl();
        for (int i = 0; i < c.GetButtonCount(); ++i) {
            TBBUTTONINFO info;
            info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_IMAGE | TBIF_STATE | TBIF_STYLE | TBIF_SIZE;
            c.GetButtonInfo(i, &info);
            int kind = (info.fsStyle & BTNS_SEP)             ? sep
                       : (info.fsStyle & BTNS_WHOLEDROPDOWN) ? dropdown
                                                             : check;
            RECT r;
            c.GetItemRect(i, &r);
            std::string tip =
                requestToolTip(bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            rows.push_back(Row{kind, kind == sep ? 0 : info.idCommand, (info.fsState & TBSTATE_CHECKED) != 0,
                               kind == sep ? 0 : info.iImage, r.right - r.left, tip});
        }
        return rows;
    }
    void click(int command) {
        RECT r;
        bar.GetToolBarCtrl().GetItemRect(bar.CommandToIndex(command), &r);
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 3, r.top + 3));
    }
};

// The browser's buttons in bar order, with the list shown as a table and hidden: kind, command, check,
// image (icons in the order first used), width and tip.
TEST(VxToolBar, BrowserButtonsAsATable) {
    using Row = Bar::Row;
    {
        Bar b;
        ASSERT_TRUE(b.create(browserButtons(1, true)));
        EXPECT_EQ(b.table(), (std::vector<Row>{{sep, 0, false, 0, 175, ""},
                                               {check, 30004, true, 0, 24, "N\xE1hled"},
                                               {check, 30005, false, 1, 24, "Detaily"},
                                               {dropdown, 30003, true, 2, 34, "Seznam"}}));
        EXPECT_EQ(b.bar.Images().GetImageCount(), 3); // 157 is not needed yet
        EXPECT_TRUE(b.bar.GetStyle() & TBSTYLE_FLAT);
        EXPECT_EQ(b.bar.GetToolBarCtrl().GetExtendedStyle(), TBSTYLE_EX_DRAWDDARROWS);
        EXPECT_EQ(b.bar.GetToolBarCtrl().GetButtonSize().cy, 23);
        // Hidden: a plain unchecked check button showing the icons' picture.
        b.bar.SetDropDownState(3, 0, BTNS_CHECK);
        b.bar.GetToolBarCtrl().CheckButton(30003, FALSE);
        auto rows = b.table();
        EXPECT_EQ(rows[3], (Row{check, 30003, false, 3, 24, "Seznam"}));
    }
}

// A click on a check button flips it and sends its command to the frame; choosing the other sub-button of
// the drop-down makes it current and sends its command, choosing the current one sends nothing.
TEST(VxToolBar, CommandsOfClicksAndTheDropDown) {
    Bar b;
    ASSERT_TRUE(b.create(browserButtons(1, true)));
    b.click(30004);
    EXPECT_FALSE(b.bar.GetToolBarCtrl().IsButtonChecked(30004));
    b.click(30005);
    EXPECT_TRUE(b.bar.GetToolBarCtrl().IsButtonChecked(30005));
    EXPECT_EQ(b.frame.commands, (std::vector<int>{30004, 30005}));

    b.frame.commands.clear();
    CMenu::SetScriptedChoice(2); // the table, already current
    b.click(30003);
    EXPECT_TRUE(b.frame.commands.empty());
    CMenu::SetScriptedChoice(1); // the icons
    b.click(30003);
    EXPECT_EQ(b.frame.commands, (std::vector<int>{30001}));
    TBBUTTONINFO info;
    info.dwMask = TBIF_IMAGE;
    b.bar.GetToolBarCtrl().GetButtonInfo(30003, &info);
    EXPECT_EQ(info.iImage, 3); // 157, loaded now
    auto* list = dynamic_cast<vxToolBar::buttonDropDown*>(b.bar.Buttons()->buttons[3]);
    EXPECT_EQ(list->current, 0);
    b.bar.GetToolBarCtrl().EnableButton(30005, FALSE);
    b.frame.commands.clear();
    b.click(30005);
    EXPECT_TRUE(b.frame.commands.empty());
    // A script's choose presses the button of a command.
    ScriptChoice choice;
    choice.index = 30004;
    EXPECT_TRUE(b.bar.SendMessage(WM_SCRIPT_CHOOSE, 0, reinterpret_cast<LPARAM>(&choice)));
    choice.index = 30009;
    EXPECT_FALSE(b.bar.SendMessage(WM_SCRIPT_CHOOSE, 0, reinterpret_cast<LPARAM>(&choice)));
    EXPECT_EQ(b.frame.commands, (std::vector<int>{30004}));
}

// Two drop-downs without a fixed command get 0xFFE0 and 0xFFE1 in bar order; a current index out of range
// shows the first sub-button; a missing icon leaves no image and is not tried again.
TEST(VxToolBar, GeneratedCommandsRangeAndMissingIcon) {
    Bar b;
    auto* first = new vxToolBar::buttonDropDown(1, 5, new vxToolBar::buttonNormal(icon(155), 1, "a"),
                                                new vxToolBar::buttonNormal(icon(157), 2, "b"), nullptr);
    auto* second =
        new vxToolBar::buttonDropDown(0, -1, new vxToolBar::buttonNormal(icon(999), 3, "c"), nullptr);
    auto* missing = new vxToolBar::buttonNormal(icon(998), 4, "d");
    ASSERT_TRUE(b.create(vxToolBar::MakeButtonList(first, second, missing, nullptr)));
    EXPECT_EQ(first->command, 0xFFE0);
    EXPECT_EQ(second->command, 0xFFE1);
    EXPECT_EQ(first->current, 0);
    EXPECT_EQ(second->current, 0);
    EXPECT_EQ(b.bar.FindButton(0xFFE1), 1);
    EXPECT_EQ(b.bar.FindButton(3), -1); // a sub-button's command is not on the bar
    auto rows = b.table();
    EXPECT_EQ(rows[0].image, 0);
    EXPECT_EQ(rows[1].image, -1);
    EXPECT_EQ(rows[2].image, -1);
    EXPECT_EQ(missing->image, -2);
    EXPECT_EQ(b.bar.ImageOf(missing->icon, &missing->image), -1);
    EXPECT_EQ(b.bar.Images().GetImageCount(), 1);
}

// Tips: a sub-button's command is not the bar's, so its request goes on to the frame; a text of 80 or more
// characters is cut to 79; the wide request gets the text in wide characters; a separator has none.
TEST(VxToolBar, TipsAskedCutAndWide) {
    Bar b;
    std::string longText(100, 'x');
    auto* talkative = new vxToolBar::buttonNormal(icon(155), 7, longText.c_str());
    ASSERT_TRUE(b.create(vxToolBar::MakeButtonList(new vxToolBar::buttonSeparator(20), talkative,
                                                   new vxToolBar::buttonNormal(icon(166), 30004, text(109)),
                                                   nullptr)));
    auto rows = b.table();
    EXPECT_EQ(rows[0].tip, "");
    EXPECT_EQ(rows[1].tip, std::string(79, 'x'));
    EXPECT_TRUE(b.frame.tipsAsked.empty());

    TOOLTIPTEXTA a;
    a.hdr.code = TTN_NEEDTEXTA;
    a.hdr.idFrom = 30001;
    b.bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&a));
    EXPECT_EQ(b.frame.tipsAsked, (std::vector<int>{30001}));
    TOOLTIPTEXTW w;
    w.hdr.code = TTN_NEEDTEXTW;
    w.hdr.idFrom = 30004;
    b.bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    EXPECT_EQ(std::wstring(w.szText), L"N\u00E1hled");
}

// The bar's own commands (from a control on it) go to the first handler registered for the id; others to
// the frame.
TEST(VxToolBar, HandlersOfTheBarsCommands) {
    Bar b;
    ASSERT_TRUE(b.create(browserButtons(0, true)));
    struct Target {
        std::vector<int> codes;
        int OnHistory(WPARAM w, LPARAM) {
            codes.push_back(HIWORD(w));
            return 1;
        }
        int Second(WPARAM, LPARAM) { return 0; }
    } target;
    b.bar.AddCommandHandler(30000, &target, &Target::OnHistory);
    b.bar.AddCommandHandler(30000, &target, &Target::Second);
    b.bar.AddCommandHandler<Target>(30000, nullptr, &Target::Second);
    CComboBox history;
    history.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 0, 175, 24}, &b.bar, 30000);
    history.AddString("IPE 200");
    b.bar.SendMessage(WM_COMMAND, MAKEWPARAM(30000, CBN_SELENDOK), static_cast<LPARAM>(history.m_hWnd));
    EXPECT_EQ(target.codes, (std::vector<int>{CBN_SELENDOK}));
    EXPECT_TRUE(b.frame.commands.empty());
    b.bar.SendMessage(WM_COMMAND, MAKEWPARAM(31000, 0), 0);
    EXPECT_EQ(b.frame.commands, (std::vector<int>{31000}));
}

// The drop-down's menu as shown: radio items, the current one with its bullet; with menu icons the items
// are the sub-buttons' images, drawn by the bar.
TEST(VxToolBar, DropDownMenuPictures) {
    Bar b;
    ASSERT_TRUE(b.create(browserButtons(1, true)));
    auto texts = vxtest::buildDir() / "pictures" / "vx_toolbar_menu.png";
    CMenu::SetScriptedPicture(texts);
    CMenu::SetScriptedChoice(0);
    b.click(30003);
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(texts));
    // Two items of one text line each; the bullet of the second (current) one in the check column.
    SIZE s = picture.GetSize();
    EXPECT_GT(s.cx, 60);
    int itemH = (s.cy - 6) / 2;
    EXPECT_EQ(picture.GetPixel(3 + 10, 3 + itemH + itemH / 2), GetSysColor(COLOR_BTNTEXT));
    EXPECT_NE(picture.GetPixel(3 + 10, 3 + itemH / 2), GetSysColor(COLOR_BTNTEXT));
    // The items' texts, in the buttons' order, each in its own item.
    const int first = vxtest::pictures::textOnce(picture, "Velké ikony").at.y;
    EXPECT_LT(first, 3 + itemH);
    EXPECT_GE(vxtest::pictures::textOnce(picture, "Tabulka").at.y, 3 + itemH);

    auto* list = dynamic_cast<vxToolBar::buttonDropDown*>(b.bar.Buttons()->buttons[3]);
    list->menuIcons = 1;
    auto icons = vxtest::buildDir() / "pictures" / "vx_toolbar_menu_icons.png";
    CMenu::SetScriptedPicture(icons);
    CMenu::SetScriptedChoice(0);
    b.click(30003);
    ASSERT_TRUE(picture.LoadPngFile(icons));
    s = picture.GetSize();
    EXPECT_EQ(s.cy, 6 + 2 * 20); // image height + 4 each
    // Item 1's image (157, red) centred right of the check column, item 2's (155, blue) below it.
    int cx = (3 + 20 + s.cx - 3) / 2;
    EXPECT_EQ(picture.GetPixel(cx, 3 + 10), RGB(255, 0, 0));
    EXPECT_EQ(picture.GetPixel(cx, 3 + 30), RGB(0, 0, 255));
    EXPECT_EQ(picture.GetPixel(cx, 3 + 1), GetSysColor(COLOR_BTNFACE)); // 2 pixels above the image
}

} // namespace vxToolbarTest
} // namespace
