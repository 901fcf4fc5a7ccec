// The riser section's dialog controls and stores as tables: the colour combo
// with and without the colour module, the filtering combo's modes, def_store.
#include "modules/drenix/sheet/dialog_controls.h"
#include "platform/dialog/dialog.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"

#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace drenix {
namespace {

using namespace plat;

// Builds a one-combo dialog in memory and examines it from inside OnInitDialog, while the
// control's window exists. A test reads items after DoModal, or sets check to look at the live
// combo.
struct ColourDialog : CDialog {
    explicit ColourDialog(int aci) : aci(aci) {
        InitModalIndirect(
            *parseDialogTemplate("DIALOG 0 0 120 60\nCAPTION \"Barvy\"\n"
                                 "CONTROL ComboBoxEx32 1130 \"\" 5 5 100 80 CBS_DROPDOWNLIST\n"));
    }
    int aci;
    colorCombo combo;
    std::vector<int> items;
    std::function<void(ColourDialog&)> check;
    BOOL OnInitDialog() override {
        // The ByLayer choice and the colour are set before the control is attached, and the items
        // are read straight after, so the list must be complete when SubclassDlgItem returns.
        combo.ShowByLayer();
        combo.SetColor(aci);
        combo.SubclassDlgItem(1130, this);
        // The cast goes through a signed type so that the entry marked -1 compares as -1.
        for (int i = 0; i < combo.GetCount(); ++i)
            items.push_back(static_cast<int>(static_cast<std::intptr_t>(combo.GetItemData(i))));
        if (check)
            check(*this);
        return TRUE;
    }
};

TEST(ColorCombo, EntriesWithAndWithoutTheColourModule) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    struct Case {
        const char* module;
        std::vector<int> items;
    };
    // 256 is the ByLayer entry and 33 is the dialog's own colour, appended because it is not among
    // 1 to 7. The closing -1, the other-colour choice, needs the module.
    const Case cases[] = {{"LURANO.VRX", {256, 1, 2, 3, 4, 5, 6, 7, 33, -1}},
                          {"NO_SUCH_COLOUR_MODULE.VRX", {256, 1, 2, 3, 4, 5, 6, 7, 33}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        setColorModuleName(c.module);
        ColourDialog dlg(33);
        // Neither start value is an expected one, so a check that never ran fails the test.
        int selected = -1, images = 0;
        dlg.check = [&](ColourDialog& d) {
            selected = d.combo.GetCurSel();
            images = d.combo.GetImageCount();
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.items, c.items);
        // 256 stands at index 0, 1 to 7 at their own numbers, and the appended 33 at 8, with or
        // without the module.
        EXPECT_EQ(selected, 8);
        // ByLayer and 7 are the same white (the module's or the palette's): one swatch for both.
        EXPECT_EQ(images, 8);
    }
    // The module name outlasts the dialogs, and the next test needs the colour module without
    // naming it.
    setColorModuleName(nullptr);
}

TEST(ColorCombo, OtherColourChosenOrCancelled) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    // "140" stands for a colour picked in the module; the empty string leaves the variable unset,
    // which counts as a cancelled choice.
    for (const char* chosen : {"140", ""}) {
        SCOPED_TRACE(chosen);
        if (*chosen)
            setenv("VORNEX_LURANO_COLOR", chosen, 1);
        else
            unsetenv("VORNEX_LURANO_COLOR");
        ColourDialog dlg(3);
        int after = 0;
        dlg.check = [&](ColourDialog& d) {
            // A failed ASSERT leaves only this lambda; after then stays 0, which matches neither
            // expected colour.
            ASSERT_TRUE(d.combo.hasColorModule());
            // The last entry is the other-colour choice. OnSelChange is called directly to act on
            // it.
            d.combo.SetCurSel(d.combo.GetCount() - 1);
            d.combo.OnSelChange();
            after = d.combo.GetColor();
            // The selection must not stay on the -1 entry: it moves to 140, or back to 3 after a
            // cancel.
            EXPECT_EQ(static_cast<int>(d.combo.GetItemData(d.combo.GetCurSel())), after);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(after, *chosen ? 140 : 3);
    }
    unsetenv("VORNEX_LURANO_COLOR");
}

TEST(ComboBoxNew, ModesAcceptTheirCharacters) {
    // Characters: digit, point, minus, letter, comma (already a point in modes 2 and 4), quote, slash, bar.
    const char sample[] = {'5', '.', '-', 'a', ',', '"', '/', '|'};
    // Row is the mode, position is the character in sample. Mode 2 gives 11000000: '5' and '.'
    // pass, while ',' fails because accepts itself converts nothing.
    const char* accepted[] = {
        "11111111", // 0 all
        "10000000", // 1 digits
        "11000000", // 2 digits and point
        "10100000", // 3 digits and minus
        "11100000", // 4 digits, minus and point
        "11110000", // 5 all but the file-name characters
        "00010000", // 6 letters
    };
    for (int mode = 0; mode <= 6; ++mode) {
        std::string got;
        for (char c : sample)
            got += CComboBoxNew::accepts(mode, static_cast<unsigned char>(c)) ? '1' : '0';
        EXPECT_EQ(got, accepted[mode]) << "mode " << mode;
        // Backspace is a control character, so even the digits-only mode must let it through.
        EXPECT_TRUE(CComboBoxNew::accepts(mode, VK_BACK));
    }
}

// Typing through the filter (a comma becomes a point, a minus beeps), Return
// reaching the owner as 0x803C, Delete in the open list as 0x803D with the index.
TEST(ComboBoxNew, FiltersTypingAndReportsReturnAndDelete) {
    vxtest::TempRuntimeRoot root;
    struct Dialog : CDialog {
        Dialog() {
            InitModalIndirect(
                *parseDialogTemplate("DIALOG 0 0 120 60\nCAPTION \"Čísla\"\n"
                                     "CONTROL ComboBox 10 \"\" 5 5 60 80 CBS_DROPDOWN | WS_TABSTOP\n"
                                     "CONTROL Button 1 \"OK\" 5 40 40 14 BS_DEFPUSHBUTTON\n"));
        }
        CComboBoxNew combo;
        std::vector<std::pair<UINT, LPARAM>> heard;
        std::string text;
        BOOL OnInitDialog() override {
            combo.SubclassDlgItem(10, this);
            // Only Delete requests are switched on; the mode stays at its default 2, digits and
            // point.
            combo.keyFlags = 1;
            combo.AddString("2.5");
            return TRUE;
        }
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_COMBO_RETURN || msg->message == WM_COMBO_DELETE) {
                // Only the Delete message's lParam, the entry's index, is kept; Return is recorded
                // with 0, so the comparison does not depend on what it carries.
                heard.emplace_back(msg->message, msg->message == WM_COMBO_DELETE ? msg->lParam : 0);
                return TRUE;
            }
            return CDialog::PreTranslateMessage(msg);
        }
        void OnOK() override {
            // The text is read before the base class ends the dialog, while the control still
            // exists.
            combo.GetWindowText(text);
            CDialog::OnOK();
        }
    };
    auto script = root.path() / "numbers.txt";
    // Typing "1,5-" leaves 1.5 and one beep for the minus. Return is reported first, then Delete
    // on the open list's only entry, index 0. The final "1,5" must also read back as 1.5.
    std::ofstream(script) << "dialog \"" << plat::text::cp1250ToUtf8("Čísla")
                          << "\"\ntype 10 \"1,5-\"\nkey Return 10\ndrop 10\nkey Down 10\nkey Delete 10\n"
                             "key Escape 10\nset 10 \"1,5\"\nok\n";
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    // The count runs on across tests, so only the difference is compared.
    int beeps = beepCount();
    Dialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    unsetenv("VORNEX_DIALOG_SCRIPT");
    EXPECT_EQ(beepCount() - beeps, 1);
    EXPECT_EQ(dlg.heard, (std::vector<std::pair<UINT, LPARAM>>{{WM_COMBO_RETURN, 0}, {WM_COMBO_DELETE, 0}}));
    EXPECT_EQ(dlg.text, "1.5");
}

TEST(DefStore, FirstFileThenTheSecondAndWritesToTheFirst) {
    vxtest::TempRuntimeRoot root;
    const std::string first = (root.path() / "Drenix.DAT").string(),
                      second = (root.path() / "TZB.INI").string();
    plat::ini::writeString(first, "DESCRIPTION_PAGE", "BOTH", "prvni");
    plat::ini::writeString(second, "DESC", "BOTH", "druhy");
    plat::ini::writeString(second, "DESC", "ONLY2", "jen druhy");
    plat::ini::writeString(first, "OTHER", "ELSEWHERE", "jinde");
    // Both sections are given as OTHER, yet the reads are expected from DESCRIPTION_PAGE and DESC:
    // the key ELSEWHERE, present only in OTHER, must not be found.
    def_store store(first.c_str(), "OTHER", second.c_str(), "OTHER");
    struct Case {
        const char* key;
        const char* value; // null: not found
    };
    for (const Case& c : {Case{"BOTH", "prvni"}, Case{"ONLY2", "jen druhy"}, Case{"ELSEWHERE", nullptr}}) {
        char* text = nullptr;
        bool found = store.getString(c.key, text);
        EXPECT_EQ(found, c.value != nullptr) << c.key;
        if (c.value && text) {
            EXPECT_STREQ(text, c.value);
        }
        // The caller owns the returned text; after a miss the pointer may still be null, which
        // delete[] accepts.
        delete[] text;
    }
    EXPECT_TRUE(store.setString("NEW", "nova"));
    char buffer[32];
    // Read past the store, straight from the first file, so that a value written to the second
    // could not pass.
    plat::ini::getString(first, "DESCRIPTION_PAGE", "NEW", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "nova");
    const char* items[] = {"A", "B"};
    EXPECT_TRUE(store.setStringArray("LIST", items, 2));
    char** back = nullptr;
    int count = 0;
    ASSERT_TRUE(store.getStringArray("LIST", back, count));
    EXPECT_EQ(count, 2);
    // The pointers and their strings share one block allocated as char, so a single delete[] of
    // that type frees them all.
    delete[] reinterpret_cast<char*>(back);
}

} // namespace
} // namespace drenix
