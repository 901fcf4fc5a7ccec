/*
 * Checks the combo first as a bare object, where formatting, parsing and text limits work without
 * a window, and then inside a real dialog. The dialog tests write a short script of user actions,
 * let DoModal play it, and collect results in the ok hook before the dialog closes. The last test
 * creates the combo outside a dialog to cover the posted formatting and its self-destruction.
 */
#include "Library16/controls/combo_edit.h"

#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using lib16::comboEditBox;

// The last case shows the origin at work: 1.0 lies 0.9 above 0.1, the remainder of 0.4 exceeds
// half a step of 0.5, and so the value goes up to 1.1. The 2.6 case has no decimals and hence no
// zeros to trim.
TEST(ComboEditValues, RealsAreFormattedWithDecimalsAndComma) {
    struct Case {
        int decimals;
        bool keepZeros, roundToStep;
        double origin, step, value;
        const char* text;
    } cases[] = {
        {2, false, false, 0, 1, 1.5, "1,5"},     {2, false, false, 0, 1, 2.0, "2"},
        {2, true, false, 0, 1, 2.0, "2,00"},     {3, false, false, 0, 1, -0.125, "-0,125"},
        {0, false, false, 0, 1, 2.6, "3"},       {1, false, true, 0, 0.5, 1.26, "1,5"},
        {1, false, true, 0, 0.5, -1.26, "-1,5"}, {1, false, true, 0, 0.5, 1.24, "1"},
        {2, false, true, 0.1, 0.5, 1.0, "1,1"},
    };
    for (const auto& c : cases) {
        comboEditBox box(10);
        box.SetType(2);
        box.SetDecimals(c.decimals, c.keepZeros);
        // The stepping fields are set after SetType, which resets them.
        box.roundToStep = c.roundToStep;
        box.origin = c.origin;
        box.step = c.step;
        box.realValue = c.value;
        EXPECT_EQ(box.FormatValue(), c.text) << c.value;
    }
}

// The bound -10 itself is accepted. "4.2" already fails the integer character set, "-" passes it
// but holds no digits, and "99999999999" exceeds the int range.
TEST(ComboEditValues, ParsingAcceptsCommaAndChecksRanges) {
    struct Case {
        int type;
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {2, "1,25", true, 1.25},      {2, "1.25", true, 1.25}, {2, "1,2x", false, 0}, {2, "", false, 0},
        {2, "11", false, 0},          {2, "-10", true, -10},   {1, "42", true, 42},   {1, "4.2", false, 0},
        {1, "99999999999", false, 0}, {1, "-", false, 0},
    };
    for (const auto& c : cases) {
        comboEditBox box(10);
        box.SetType(c.type);
        if (c.type == 2)
            box.SetRange(-10, 10);
        EXPECT_EQ(box.CheckChars(c.text) && box.ParseValue(c.text, true), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.type == 2 ? box.realValue : box.intValue, c.value) << c.text;
        }
    }
    // The value reader alone (history entries reach it without the character check).
    for (const char* refused : {"nan", "-nan", "inf", "1e999", "0x1p3", "NAN(1)"}) {
        comboEditBox box(10);
        box.SetType(2);
        box.SetRange(-10, 10);
        // A value inside the range but unlike any input, so a refused parse that still stored
        // something would show.
        box.realValue = 3;
        EXPECT_FALSE(box.ParseValue(refused, true)) << refused;
        EXPECT_EQ(box.realValue, 3) << refused;
    }
    comboEditBox text(10);
    text.SetCharSet("?*", true);
    EXPECT_FALSE(text.CheckChars("a?"));
    EXPECT_TRUE(text.CheckChars("ab"));
    // The refused "a?" left no trace; only accepted text is remembered.
    EXPECT_EQ(text.lastChecked, "ab");
}

TEST(ComboEditValues, TextLimitsCutAndPad) {
    comboEditBox box(10);
    // Removes the blank the constructor padded in, as empty text is now allowed.
    box.SetTextLimits(0, -1);
    box.lastValid = "xy";
    box.SetTextLimits(3, -1);
    EXPECT_EQ(box.lastValid, "xy ");
    box.SetCharSet(" ", true); // the blank is forbidden: the next candidate is "A"
    box.lastValid = "xy";
    box.SetTextLimits(4, 8);
    EXPECT_EQ(box.lastValid, "xyAA");
    box.SetTextLimits(5, 2); // reversed: 2 to 5
    EXPECT_EQ(box.minLength, 2);
    EXPECT_EQ(box.maxLength, 5);
    // Too long for the new maximum of 3, so the tail is cut off.
    box.lastValid = "abcdefgh";
    box.SetTextLimits(0, 3);
    EXPECT_EQ(box.lastValid, "abc");
    box.lastValid = " ";
    box.SetTextLimits(0, -1);
    EXPECT_EQ(box.lastValid, "");
}

// The edit 301 follows the combo in tab order and gives Return somewhere to go. Button 1 is the
// default, which an unswallowed Return would press.
const char* const comboTemplate = R"(
DIALOG 0 0 160 80
CAPTION "Hodnota"
CONTROL ComboBox 300 "" 7 7 100 60 CBS_DROPDOWN | WS_TABSTOP
CONTROL Edit 301 "" 7 25 50 12 WS_BORDER | WS_TABSTOP
CONTROL Button 1 "OK" 7 60 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 60 60 50 14 WS_TABSTOP
)";

// A dialog whose behaviour each test supplies through three hooks, so one template serves them
// all. Its combo keeps at most five history entries.
class ValueDialog : public CDialog {
  public:
    ValueDialog() : combo(5) { InitModalIndirect(*parseDialogTemplate(comboTemplate)); }
    comboEditBox combo;
    std::function<void(ValueDialog&)> before, init, ok;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 300, combo); }
    BOOL OnInitDialog() override {
        // Runs before the base class attaches the combo through DoDataExchange, which is the
        // moment the combo reads its settings names. The init hook runs afterwards, when the
        // window exists and setters show their effect at once.
        if (before)
            before(*this);
        CDialog::OnInitDialog();
        if (init)
            init(*this);
        return TRUE;
    }
    void OnOK() override {
        // The hook reads the combo before the base class ends the dialog.
        if (ok)
            ok(*this);
        CDialog::OnOK();
    }
};

// Gives each test its own runtime directory and passes the script through an environment variable,
// which is removed afterwards so that no later test replays it.
class ComboEdit : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    void script(const std::string& steps) {
        auto p = root.path() / "value.txt";
        // The unnamed stream closes at the end of this statement, so the script is complete before
        // a dialog opens it.
        std::ofstream(p) << text::cp1250ToUtf8("dialog \"Hodnota\"\n" + steps);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
    ~ComboEdit() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
};

// Entering 250 passes, because the range is not checked while typing. Return then finds it above
// 100, beeps, puts "12,5" back and is swallowed; the separate ok step closes the dialog.
TEST_F(ComboEdit, OutOfRangeOnReturnBeepsRestoresAndKeepsTheDialogOpen) {
    ValueDialog dlg;
    double value = 0;
    std::string shown;
    int okCount = 0;
    dlg.init = [](ValueDialog& d) {
        d.combo.SetType(2);
        d.combo.SetRange(0, 100);
        d.combo.SetDecimals(2, false);
        d.combo.SetDouble(12.5, false);
    };
    dlg.ok = [&](ValueDialog& d) {
        ++okCount;
        d.combo.GetDouble(value);
        CString t;
        d.combo.GetWindowText(t);
        shown = t;
    };
    script("set 300 \"250\"\nkey Return 300\nok\n");
    // The beep counter runs on across tests, so only the difference counts.
    int before = beepCount();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(okCount, 1); // Return did not press the default button
    EXPECT_EQ(beepCount() - before, 1);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(shown, "12,5");
}

TEST_F(ComboEdit, TypedDecimalCommaAndFilteredCharacters) {
    ValueDialog dlg;
    double value = 0;
    std::vector<std::string> history;
    dlg.init = [](ValueDialog& d) { d.combo.SetType(2); };
    dlg.ok = [&](ValueDialog& d) {
        d.combo.GetDouble(value);
        for (int i = 0; i < d.combo.GetCount(); ++i) {
            CString t;
            d.combo.GetLBText(i, t);
            history.push_back(t);
        }
    };
    // "x" is refused as it is typed; Return re-formats and enters the history; focus moves to the edit.
    script("type 300 \"1,2x5\"\nkey Return 300\nok\n");
    // At "1,2x" the text goes back to "1,2" with the caret at its end, so the 5 completes "1,25".
    // Return and the loss of focus both offer that text to the history, yet it appears once.
    int before = beepCount();
    dlg.DoModal();
    EXPECT_EQ(value, 1.25);
    EXPECT_EQ(beepCount() - before, 1);
    EXPECT_EQ(history, (std::vector<std::string>{"1,25"}));
}

// With three decimals 1/3 is shown as "0,333". Leaving or retyping exactly that text returns the
// full 1/3, while "0,3330" is a different text and yields the plain 0.333.
TEST_F(ComboEdit, KeepExactGivesBackTheExactValueForItsText) {
    struct Case {
        const char* steps;
        double value;
    } cases[] = {
        {"ok\n", 1.0 / 3},
        {"set 300 \"0,333\"\nok\n", 1.0 / 3},
        {"set 300 \"0,3330\"\nok\n", 0.333},
    };
    for (const auto& c : cases) {
        ValueDialog dlg;
        double value = 0;
        dlg.init = [](ValueDialog& d) {
            d.combo.SetType(2);
            d.combo.SetKeepExact(true);
            d.combo.SetDouble(1.0 / 3, false);
        };
        dlg.ok = [&](ValueDialog& d) { d.combo.GetDouble(value); };
        script(c.steps);
        dlg.DoModal();
        EXPECT_EQ(value, c.value) << c.steps;
    }
}

TEST_F(ComboEdit, HistoryKeepsTheNewestAndSurvivesASecondRun) {
    std::string file = (root.path() / "Zovov.dat").string();
    // Used as the before hook, since the file, section and loadValue must be in place when the
    // combo is attached.
    auto setup = [&](ValueDialog& d) {
        d.combo.SetType(1);
        d.combo.settingsFile = file;
        d.combo.settingsSection = "TEST";
        d.combo.loadValue = true;
    };
    {
        ValueDialog dlg;
        dlg.before = setup;
        std::string steps;
        // Each Return moves the focus on to the edit, so the script goes back to the combo before
        // the next number.
        for (const char* v : {"1", "2", "3", "4", "5", "6"})
            steps += std::string("set 300 \"") + v + "\"\nkey Return 300\nfocus 300\n";
        // The final "3" is already in the history, so it changes the stored value but not the age
        // of its entry.
        script(steps + "set 300 \"3\"\nok\n");
        dlg.DoModal();
    }
    // Reads the file directly once the first dialog is gone, which proves that the saving happened
    // as the window was destroyed.
    prf_store2 store(1, file.c_str(), "TEST");
    CString value;
    EXPECT_EQ(store.GetString("#300", value), storeFound);
    EXPECT_EQ(value, "3");
    CStringArray hst;
    store.GetStringArray("#300_HST", hst);
    // Five entries: "1" went when "6" came; stored least recent first.
    EXPECT_EQ(hst, (CStringArray{"2", "3", "4", "5", "6"}));

    ValueDialog second;
    second.before = setup;
    int loaded = 0, count = 0;
    std::string top;
    second.ok = [&](ValueDialog& d) {
        // Filled from the store before any user action, as the script only presses OK.
        loaded = d.combo.intValue;
        count = d.combo.GetCount();
        CString t;
        d.combo.GetLBText(0, t);
        top = t;
    };
    script("ok\n");
    second.DoModal();
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(top, "2"); // sorted ascending unless told otherwise
}

} // namespace

namespace {

TEST(ComboEditLife, OutsideADialogItFormatsOnAPostedMessageAndCanDestroyItself) {
    vxtest::TempRuntimeRoot root;
    registerControlClasses();
    registerClass(WNDCLASS{"ComboEditTestFrame", defWindowProc, 0});
    HWND frame = createWindowEx(0, "ComboEditTestFrame", "", WS_POPUP, 0, 0, 300, 200, 0);
    auto* box = new comboEditBox(5); // created with new: it deletes itself
    box->SetType(2);
    // Set before the window exists; the posted message later turns it into text.
    box->realValue = 2.5;
    CWnd parent;
    parent.Attach(frame);
    ASSERT_TRUE(box->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{0, 0, 100, 20}, &parent, 900));
    // The handle is copied because box must not be used once it has deleted itself.
    HWND h = box->m_hWnd;
    EXPECT_EQ(getWindowText(h), ""); // not yet: the formatting was posted
    MSG msg;
    // Emptying the queue delivers the posted formatting message.
    while (peekMessage(msg, 0, 0, 0, PM_REMOVE))
        dispatchMessage(msg);
    EXPECT_EQ(getWindowText(h), "2,5");
    postMessage(h, comboEditBox::WM_COMBO_FORMAT, 2);
    while (peekMessage(msg, 0, 0, 0, PM_REMOVE))
        dispatchMessage(msg);
    EXPECT_FALSE(isWindow(h)); // gone, and the object with it (the leak checker would see it otherwise)
    // The frame is released from the wrapper first, so that only the call below destroys it.
    parent.Detach();
    destroyWindow(frame);
}

} // namespace
