#include "Library16/controls/edit_new.h"

#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using lib16::CEditNew;

const char* const editTemplate = R"(
DIALOG 0 0 120 60
CAPTION "Edit"
CONTROL Edit 100 "" 7 7 100 12 WS_BORDER | WS_TABSTOP
CONTROL Button 1 "OK" 7 40 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 60 40 50 14 WS_TABSTOP
)";

// A dialog with one CEditNew; records the private messages that reach it.
class EditDialog : public CDialog {
  public:
    explicit EditDialog(int mode) : edit(mode) { InitModalIndirect(*parseDialogTemplate(editTemplate)); }
    CEditNew edit;
    CString text;
    std::vector<UINT> heard;
    std::function<void(EditDialog&)> init;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 100, edit);
        DDX_Text(dx, 100, text);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (init)
            init(*this);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message >= lib16::WM_EDIT_RETURN && msg->message <= lib16::WM_EDIT_TAB) {
            heard.push_back(msg->message);
            if (msg->message == lib16::WM_EDIT_RETURN)
                EndDialog(IDOK + 10); // Return stays with the parent: OK does not fire
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
};

void writeScript(const vxtest::TempRuntimeRoot& root, const std::string& steps) {
    auto p = root.path() / "edit.txt";
    std::ofstream(p) << text::cp1250ToUtf8("dialog \"Edit\"\n" + steps);
    setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
}

TEST(CEditNew, ModesFilterTypedCharacters) {
    struct Case {
        int mode;
        int maxLength;
        const char* steps;
        const char* text;
        int beeps;
    } cases[] = {
        {2, -1, "type 100 \"1,5\"\n", "1.5", 0},
        {2, -1, "type 100 \"1,5.\"\n", "1.5", 1}, // a second point at the end
        {1, -1, "type 100 \"12a3\"\n", "123", 1},
        {3, -1, "type 100 \"-4.\"\n", "-4", 1},
        {4, -1, "type 100 \"-4,2\"\n", "-4.2", 0},
        {5, -1, "type 100 \"0fAg\"\n", "0fA", 1},
        {6, -1, "type 100 \"1uUx\"\n", "1uU", 1},
        {7, -1, "type 100 \"ab1Z\"\n", "abZ", 1},
        {8, -1, "type 100 \"Čá?s*\"\n", "Čás", 2}, // diacritics pass, ? and * do not
        {9, -1, "type 100 \"a-1_\"\n", "a-1", 1},
        {1, 3, "type 100 \"1234\"\n", "123", 1},
        // Full, but typing over a selection still works.
        {1, 3, "type 100 \"123\"\nkey Home\nkey Shift+End\ntype 100 \"9\"\n", "9", 0},
        {0, -1, "type 100 \"abc\"\nkey Back\n", "ab", 0},
        // Ctrl+V is not a digit, yet passes in mode 1.
        {1, -1, "type 100 \"1\"\nkey Ctrl+V\n", "1", 0}, // (no clipboard here: nothing pasted)
    };
    for (const auto& c : cases) {
        vxtest::TempRuntimeRoot root;
        writeScript(root, std::string(c.steps) + "ok\n");
        EditDialog dlg(c.mode);
        dlg.init = [&](EditDialog& d) { d.edit.SetMaxLength(c.maxLength); };
        int before = beepCount();
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.steps;
        EXPECT_EQ(dlg.text, c.text) << c.steps;
        EXPECT_EQ(beepCount() - before, c.beeps) << c.steps;
    }
    unsetenv("VORNEX_DIALOG_SCRIPT");
}

TEST(CEditNew, KeysBecomeNotificationsForTheParent) {
    struct Case {
        bool notifications, tabGoesOn;
        const char* steps;
        std::vector<UINT> heard;
        int result;
    } cases[] = {
        {false, false, "key Return 100\n", {lib16::WM_EDIT_RETURN}, IDOK + 10},
        {true,
         false,
         "key Escape 100\nkey Tab 100\nok\n",
         {lib16::WM_EDIT_ESCAPE, lib16::WM_EDIT_ESCAPE},
         IDOK},
        {true, true, "key Tab 100\nok\n", {lib16::WM_EDIT_TAB}, IDOK},
        // Without notifications Escape is the dialog's.
        {false, false, "key Escape 100\n", {}, IDCANCEL},
        // Losing the focus tells the parent, with the modified flag.
        {true, false, "type 100 \"x\"\nfocus 1\nok\n", {lib16::WM_EDIT_KILLFOCUS}, IDOK},
    };
    for (const auto& c : cases) {
        vxtest::TempRuntimeRoot root;
        writeScript(root, c.steps);
        EditDialog dlg(0);
        dlg.init = [&](EditDialog& d) {
            d.edit.SetNotifications(c.notifications);
            d.edit.SetTabGoesOn(c.tabGoesOn);
        };
        EXPECT_EQ(dlg.DoModal(), c.result) << c.steps;
        // The kill-focus of closing the dialog may follow; compare the start.
        std::vector<UINT> heard(dlg.heard.begin(),
                                dlg.heard.begin() + std::min(dlg.heard.size(), c.heard.size()));
        EXPECT_EQ(heard, c.heard) << c.steps;
    }
    unsetenv("VORNEX_DIALOG_SCRIPT");
}

} // namespace

namespace {

TEST(CButtonNew, PaintsItsBitmapCentredInA3dFrameAndPostsItsClick) {
    vxtest::TempRuntimeRoot root;
    struct ButtonDialog : EditDialog {
        ButtonDialog() : EditDialog(0) {}
        lib16::CButtonNew button;
        CBitmap picture, pressedPicture;
        std::vector<int> commands;
        BOOL OnInitDialog() override {
            EditDialog::OnInitDialog();
            EXPECT_TRUE(button.Create(this, lib16::OBM_COMBO, RECT{150, 10, 170, 30}, 10000));
            EXPECT_FALSE(lib16::CButtonNew().Create(this, 4711, RECT{0, 0, 5, 5}, 10001)); // no such bitmap
            RECT r;
            getWindowRect(button.m_hWnd, r);
            paintWindowToBitmap(button.m_hWnd, picture);
            button.SetState(TRUE);
            paintWindowToBitmap(button.m_hWnd, pressedPicture);
            button.SetState(FALSE);
            return TRUE;
        }
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            // The button's own notification is reflected to it and stops there.
            BOOL handled = EditDialog::OnCommand(w, l);
            if (!handled && LOWORD(w) == 10000)
                commands.push_back(static_cast<int>(l == static_cast<LPARAM>(m_hWnd)));
            return handled;
        }
    } dlg;
    writeScript(root, "click 10000\nok\n");
    dlg.DoModal();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    // Clicked: WM_COMMAND with the id, posted, the dialog's own window as lParam.
    EXPECT_EQ(dlg.commands, std::vector<int>{1});
    ASSERT_EQ(dlg.picture.GetSize().cx, 20);
    EXPECT_EQ(dlg.picture.GetPixel(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(dlg.picture.GetPixel(19, 19), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(dlg.pressedPicture.GetPixel(0, 0), GetSysColor(COLOR_3DDKSHADOW));
    // The 16 x 15 arrow sits at x = (0 + 20 - 16 + 1) / 2 = 2, y = (0 + 20 - 15 + 1) / 2 = 3;
    // its tip row is 6 + 3 = 9 from the top, its widest row starts 4 + 2 = 6 from the left.
    EXPECT_EQ(dlg.picture.GetPixel(6, 9), RGB(0, 0, 0));
    EXPECT_EQ(dlg.picture.GetPixel(5, 9), GetSysColor(COLOR_BTNFACE));
    // Pressed, one pixel further right and down.
    EXPECT_EQ(dlg.pressedPicture.GetPixel(7, 10), RGB(0, 0, 0));
    EXPECT_EQ(dlg.pressedPicture.GetPixel(6, 10), GetSysColor(COLOR_BTNFACE));
}

} // namespace
