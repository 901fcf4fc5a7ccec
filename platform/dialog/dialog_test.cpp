// Dialog templates and modal dialogs played by dialog scripts, in this order:
//   the script and message-box answers of a test, the test dialog;
//   templates: parsing and writing, defects named by line, compiled by vxrc;
//   dialogs: exports' resources, no script, the script's verbs reaching the
//     controls through their notifications, steps that cannot run, data
//     exchange, combo items, the tab walk, refused values, unanswerable
//     dialogs, timers and posts, message-box answers, the script named by the
//     runtime root, blocks taken by id or caption;
//   pictures: frames and texts, bitmaps, icons, a multi-line edit;
//   menus; a raw dialog procedure; a script that is no regular file; menu
//     notifications and module cursors.

#include "platform/dialog/afxwin.h"
#include "platform/dialog/cursor_resource.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/frame.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_compiler.h"
#include "platform/text/cp1250.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace plat;

// A dialog script in the runtime root for the life of the object.
class DialogScript {
  public:
    DialogScript(const vxtest::TempRuntimeRoot& root, const std::string& text,
                 const std::string& name = "script.txt") {
        path_ = root.path() / name;
        std::ofstream(path_) << text::cp1250ToUtf8(text);
        setenv("VORNEX_DIALOG_SCRIPT", path_.c_str(), 1);
    }
    ~DialogScript() { unsetenv("VORNEX_DIALOG_SCRIPT"); }

  private:
    std::filesystem::path path_;
};

class MessageBoxAnswers {
  public:
    MessageBoxAnswers(const vxtest::TempRuntimeRoot& root, const std::string& lines) {
        auto p = root.path() / "answers.txt";
        std::ofstream(p) << lines;
        setenv("VORNEX_MSGBOX_SCRIPT", p.c_str(), 1);
    }
    ~MessageBoxAnswers() { unsetenv("VORNEX_MSGBOX_SCRIPT"); }
};

const char* const testTemplate = R"(
# a dialog with one control of each kind
DIALOG 0 0 200 120
CAPTION "Zkouška"
STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CONTROL Static -1 "Název:" 7 9 40 8
CONTROL Edit 100 "" 50 7 80 12 WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
CONTROL ComboBox 101 "" 50 24 80 60 CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP
CONTROL Button 102 "Zapnuto" 50 41 80 10 BS_AUTOCHECKBOX | WS_TABSTOP
CONTROL Button 103 "Vypnuté" 50 53 80 14 BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED
CONTROL ListBox 104 "" 140 7 53 40 WS_BORDER | WS_TABSTOP | LBS_NOTIFY
CONTROL Button 1 "OK" 89 99 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 143 99 50 14 BS_PUSHBUTTON | WS_TABSTOP
)";

DialogTemplate testDialog() {
    std::string error;
    auto t = parseDialogTemplate(testTemplate, &error);
    EXPECT_TRUE(t) << error;
    return t ? *t : DialogTemplate{};
}

// A dialog that records the notifications of its controls and exchanges its data.
class TestDialog : public CDialog {
  public:
    TestDialog() { InitModalIndirect(testDialog()); }
    std::vector<std::pair<int, int>> commands; // (control id, code)
    CString name = "výchozí";
    int number = 5;
    int checked = 0;
    std::vector<std::string> focusWalk;
    std::function<void(TestDialog&)> onInit;
    std::function<void(TestDialog&)> onOk;
    std::function<void(TestDialog&)> onTimer;
    int timerTicks = 0;
    bool numberInEdit = false;

    CComboBox combo;
    CListBox list;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        combo.AddString("jedna");
        combo.AddString("dva");
        combo.AddString("tři");
        list.AddString("a");
        list.AddString("b");
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 101, combo);
        DDX_Control(dx, 104, list);
        if (numberInEdit) {
            DDX_Text(dx, 100, number);
            DDV_MinMaxInt(dx, number, 1, 10);
        } else {
            DDX_Text(dx, 100, name);
        }
        DDX_Check(dx, 102, checked);
    }
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        if (l)
            commands.emplace_back(LOWORD(w), HIWORD(w));
        return CDialog::OnCommand(w, l);
    }
    void OnOK() override {
        if (onOk)
            onOk(*this);
        CDialog::OnOK();
    }
    void OnTimer(UINT_PTR) override {
        ++timerTicks;
        if (onTimer)
            onTimer(*this);
    }
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_USER + 1) {
            EndDialog(static_cast<int>(w));
            return 0;
        }
        return CDialog::WindowProc(m, w, l);
    }
    bool saw(int id, int code) const {
        return std::find(commands.begin(), commands.end(), std::make_pair(id, code)) != commands.end();
    }
};

std::vector<DialogRecord> eventsOf(const std::string& event) {
    std::vector<DialogRecord> out;
    for (auto& r : readDialogRecords())
        if (r.event == event)
            out.push_back(r);
    return out;
}

TEST(DialogTemplate, ParsesAndRoundTrips) {
    DialogTemplate t = testDialog();
    EXPECT_EQ(t.cx, 200);
    EXPECT_EQ(t.caption, "Zkouška");
    ASSERT_EQ(t.items.size(), 8u);
    EXPECT_EQ(t.items[0].id, -1);
    EXPECT_EQ(t.items[1].style, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    EXPECT_EQ(t.items[4].style & WS_DISABLED, WS_DISABLED);
    auto again = parseDialogTemplate(formatDialogTemplate(t));
    ASSERT_TRUE(again);
    EXPECT_EQ(formatDialogTemplate(*again), formatDialogTemplate(t));
    EXPECT_EQ(again->items[4].style, t.items[4].style);

    auto hidden =
        parseDialogTemplate("DIALOG 0 0 10 10\nCONTROL Edit 5 \"\" 1 1 5 5 NOT WS_VISIBLE | WS_TABSTOP\n");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->items[0].style, WS_CHILD | WS_TABSTOP);
}

TEST(DialogTemplate, DefectsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"CAPTION \"x\"\n", "line 0: no DIALOG line"},
        {"DIALOG 0 0 10\n", "line 1: expected four numbers x y cx cy"},
        {"DIALOG 0 0 10 10\nCAPTION \"open\n", "line 2: unterminated text"},
        {"DIALOG 0 0 10 10\nSTYLE WS_POPUP WS_CAPTION\n", "line 2: flags must be joined by \"|\""},
        {"DIALOG 0 0 10 10\nSTYLE WS_NOSUCH\n", "line 2: unknown flag WS_NOSUCH"},
        {"DIALOG 0 0 10 10\n\nCONTROL Edit x \"\" 1 1 1 1\n",
         "line 3: expected CONTROL class id \"text\" x y cx cy [flags]"},
        {"DIALOG 0 0 10 10\nCONTROL Edit 1 \"\\q\" 1 1 1 1\n", "line 2: unknown escape \\q"},
        {"DIALOG 0 0 10 10\nWINDOW 1\n", "line 2: unknown keyword WINDOW"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseDialogTemplate(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(DialogTemplate, CompiledByVxrcAndLoadedById) {
    vxtest::TempRuntimeRoot root;
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "dialog");
    std::ofstream(folder / "dialog" / "300.dlg") << text::cp1250ToUtf8(testTemplate);
    std::string error;
    auto module = compileResourceFolder(folder, &error);
    ASSERT_TRUE(module) << error;
    auto t = loadDialogTemplate(&*module, 300);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->caption, "Zkouška");
    EXPECT_EQ(t->items[0].text, "Název:");
    EXPECT_FALSE(loadDialogTemplate(&*module, 301));

    std::ofstream(folder / "dialog" / "301.dlg") << "DIALOG 0 0 1 1\nCONTROL Edit 1 \"\" 1 1\n";
    EXPECT_FALSE(compileResourceFolder(folder, &error));
    EXPECT_EQ(error, "dialog/301.dlg:2: expected CONTROL class id \"text\" x y cx cy [flags]");
}

TEST(Dialog, ExportCallsSwitchToTheirModulesResources) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "dialog");
    std::ofstream(folder / "dialog" / "300.dlg") << text::cp1250ToUtf8(testTemplate);
    std::ofstream(folder / "texts.str") << "5 Modul\n";
    auto module = compileResourceFolder(folder, nullptr);
    ASSERT_TRUE(module);
    AFX_MODULE_STATE moduleState;
    moduleState.resources = &*module;
    ResourceHandle before = currentResourceModule();
    {
        AFX_MANAGE_STATE(&moduleState);
        EXPECT_EQ(AfxGetResourceHandle(), &*module);
        EXPECT_EQ(AfxLoadString(5), "Modul");
        CDialog dlg(300);
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    EXPECT_EQ(currentResourceModule(), before);
    CDialog missing(300);
    EXPECT_EQ(missing.DoModal(), -1); // not in the process's resources
}

TEST(Dialog, WithoutScriptTakesDefaultsAndOk) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    TestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.name, "výchozí");
    auto records = readDialogRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].event, "show");
    EXPECT_EQ(records[0].caption, text::cp1250ToUtf8("Zkouška"));
    EXPECT_EQ(records[1].event, "default");
    EXPECT_EQ(records[2].event, "end");
    EXPECT_EQ(records[2].detail, "1");
    EXPECT_EQ(dlg.m_hWnd, 0u); // destroyed with the loop
}

TEST(Dialog, ScriptDrivesControlsThroughTheirNotifications) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, R"(
dialog "Zkouška"
type 100 "Nový"
key Back
type 100 "ý"
check 102 1
type 101 "dv"
choose 101 "tři"
choose 104 1
click 103
key Escape
)");
    TestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Typing goes through the edit's own handling: "Nový" less one letter plus "ý".
    EXPECT_EQ(dlg.name, "výchozí"); // cancelled: no exchange
    EXPECT_TRUE(dlg.saw(100, EN_CHANGE));
    EXPECT_TRUE(dlg.saw(102, BN_CLICKED));
    EXPECT_TRUE(dlg.saw(101, CBN_EDITUPDATE));
    EXPECT_TRUE(dlg.saw(101, CBN_EDITCHANGE));
    EXPECT_TRUE(dlg.saw(101, CBN_SELCHANGE));
    EXPECT_TRUE(dlg.saw(104, LBN_SELCHANGE));
    EXPECT_FALSE(dlg.saw(103, BN_CLICKED)); // disabled
    auto errors = eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].detail, "click 103: the control is disabled");
}

// A step that cannot run is recorded with what is wrong in it, and the script
// goes on: a mistyped verb is named with the verbs there are, a known verb on
// a control that is not there names the control.
TEST(Dialog, AStepThatCannotRunSaysWhy) {
    const std::string steps =
        "(steps: ok, cancel, end, wait, resize, menu, picture, key, focus, type, set, choose, "
        "drag, hover, click, rclick, dblclick, check, scroll, wheel, drop, read)";
    struct Case {
        const char* step;
        std::string why;
    } cases[] = {
        {"okk", "unknown step okk " + steps},
        {"clik 9999", "unknown step clik " + steps},
        {"clik 100", "unknown step clik " + steps}, // even where the control is there
        {"OK", "unknown step OK " + steps},         // verbs are lower case
        {"click 9999", "no control 9999"},
        {"click", "missing control"},
        {"click 1x", "bad control id 1x"},
        {"click 100/7", "no control 100/7"},
        {"end", "expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        vxtest::TempRuntimeRoot root;
        DialogScript script(root, std::string("dialog \"Zkouška\"\n") + c.step + "\ntype 100 \"dál\"\n");
        TestDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK); // the next step ran, then the default OK
        EXPECT_EQ(dlg.name, "dál");
        auto errors = eventsOf("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].detail, std::string(c.step) + ": " + c.why);
    }
}

TEST(Dialog, TypedTextAndChecksReachDataExchange) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, R"(
dialog "Zkouška"
set 100 "Nový"
key Back 100
type 100 "ý"
check 102 1
ok
)");
    TestDialog dlg;
    std::string comboText;
    int comboSel = -2;
    dlg.onOk = [&](TestDialog& d) {
        comboText = getWindowText(d.combo.m_hWnd);
        comboSel = d.combo.GetCurSel();
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.name, "Nový");
    EXPECT_EQ(dlg.checked, 1);
    EXPECT_EQ(comboSel, -1);
}

TEST(Dialog, ComboItemsAndSelection) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, R"(
dialog "Zkouška"
type 101 "dva"
drop 101
key Down 101
key Return
ok
)");
    TestDialog dlg;
    int sel = -2, count = 0, deleted = -2, found = -2;
    std::string text, afterDelete;
    dlg.onInit = [&](TestDialog& d) {
        auto* combo = &d.combo;
        combo->InsertString(0, "nula");
        combo->SetItemData(0, 77);
        EXPECT_EQ(combo->GetItemData(0), 77u);
        EXPECT_EQ(combo->FindStringExact(-1, "DVA"), 2);
        EXPECT_EQ(combo->FindStringExact(-1, "dv"), CB_ERR);
        EXPECT_EQ(combo->FindString(-1, "dv"), 2);
        combo->SetCurSel(3);
        deleted = combo->DeleteString(0);
        EXPECT_EQ(combo->GetCurSel(), 2); // moved with its item
        combo->SetCurSel(-1);
    };
    dlg.onOk = [&](TestDialog& d) {
        auto* combo = &d.combo;
        sel = combo->GetCurSel();
        count = combo->GetCount();
        combo->GetLBText(sel, text);
        found = combo->SelectString(-1, "j");
        afterDelete = getWindowText(combo->m_hWnd);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(count, 3);
    // Typing "dva" into the open list selects "dva"; Down moves on to "tři", and
    // Return in the open list closes it instead of pressing OK.
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(text, "tři");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(afterDelete, "jedna");
    EXPECT_TRUE(dlg.saw(101, CBN_DROPDOWN));
    EXPECT_TRUE(dlg.saw(101, CBN_SELENDOK));
    EXPECT_TRUE(dlg.saw(101, CBN_CLOSEUP));
}

TEST(Dialog, TabWalkSkipsDisabledAndWraps) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, R"(
dialog "Zkouška"
key Tab
key Tab
key Tab
key Tab
key Tab
key Tab
key Shift+Tab
cancel
)");
    TestDialog dlg;
    std::vector<int> seen;
    struct Spy : CWnd {
        std::vector<int>* seen;
        BOOL PreTranslateMessage(MSG* m) override {
            if (m->message == WM_KEYUP && m->wParam == VK_TAB)
                seen->push_back(static_cast<int>(getWindowLongPtr(getFocus(), GWLP_ID)));
            return FALSE;
        }
    };
    // Every control's pre-translation sees where the focus went.
    std::vector<std::unique_ptr<Spy>> spies;
    dlg.onInit = [&](TestDialog& d) {
        for (int id : {100, 101, 102, 103, 104, 1, 2}) {
            auto s = std::make_unique<Spy>();
            s->seen = &seen;
            s->SubclassDlgItem(id, &d);
            spies.push_back(std::move(s));
        }
        EXPECT_EQ(getFocus(), 0u); // the loop focuses the first stop after OnInitDialog
    };
    dlg.DoModal();
    // Edit first, then combo, check box, (disabled button skipped) list, OK, Cancel, edit again; Shift+Tab
    // back.
    EXPECT_EQ(seen, (std::vector<int>{101, 102, 104, 1, 2, 100, 2}));
}

TEST(Dialog, RefusedValueKeepsTheDialogOpen) {
    vxtest::TempRuntimeRoot root;
    MessageBoxAnswers answers(root, "");
    DialogScript script(root, R"(
dialog "Zkouška"
set 100 "abc"
ok
set 100 "12"
ok
set 100 "7"
ok
)");
    TestDialog dlg;
    dlg.numberInEdit = true;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.number, 7);
    auto boxes = readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text::cp1250ToUtf8("Zadejte celé číslo."));
    EXPECT_EQ(boxes[1].text, text::cp1250ToUtf8("Zadejte celé číslo od 1 do 10."));
}

TEST(Dialog, UnanswerableDialogIsCancelled) {
    vxtest::TempRuntimeRoot root;
    MessageBoxAnswers answers(root, "");
    DialogScript script(root, "dialog \"Zkouška\"\nset 100 \"abc\"\n");
    TestDialog dlg;
    dlg.numberInEdit = true;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    auto errors = eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].detail, "OK did not end the dialog: cancelled");
}

TEST(Dialog, TimersAndPostsToItselfRunInTheLoop) {
    vxtest::TempRuntimeRoot root;
    // The script's wait lets the timer tick until the dialog ends itself at the second tick (its
    // length only ends a hung test: OK would end the dialog with IDOK).
    DialogScript script(root, "dialog \"Zkouška\"\nwait 100000\nok\n");
    TestDialog dlg;
    dlg.onInit = [](TestDialog& d) { d.SetTimer(5, 10); };
    dlg.onTimer = [](TestDialog& d) {
        if (d.timerTicks == 2) {
            d.KillTimer(5);
            d.EndDialog(7);
        }
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.timerTicks, 2);

    TestDialog posting;
    posting.onInit = [](TestDialog& d) { d.PostMessage(WM_USER + 1, 42); };
    unsetenv("VORNEX_DIALOG_SCRIPT");
    EXPECT_EQ(posting.DoModal(), 42);
}

TEST(Dialog, MessageBoxAnswersYesAndNo) {
    vxtest::TempRuntimeRoot root;
    MessageBoxAnswers answers(root, "NO\nYES\n");
    DialogScript script(root, "dialog \"Zkouška\"\nok\nok\n");
    TestDialog dlg;
    int asked = 0;
    // OK asks first; a No keeps the dialog open.
    struct Asking : TestDialog {
        int* asked;
        void OnOK() override {
            ++*asked;
            if (MessageBox("Uložit?", nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES)
                TestDialog::OnOK();
        }
    } asking;
    asking.asked = &asked;
    EXPECT_EQ(asking.DoModal(), IDOK);
    EXPECT_EQ(asked, 2);
    auto boxes = readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].answer, "NO");
    EXPECT_EQ(boxes[1].answer, "YES");
}

TEST(Dialog, ScriptNamedByTheSettingInTheRuntimeRoot) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    auto script = root.path() / "from-setting.txt";
    std::ofstream(script) << "dialog \"" << text::cp1250ToUtf8("Zkouška") << "\"\nend 5\n";
    std::ofstream(root.path() / "dialogs.ini") << "[Script]\nFile=" << script.string() << "\n";
    TestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 5);
}

TEST(Dialog, BlocksAreTakenByTemplateIdOrCaptionInOrder) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, R"(
dialog 999
end 9
dialog "Zkouška"
end 3
dialog "Zkouška"
end 4
)");
    TestDialog first, second, third;
    EXPECT_EQ(first.DoModal(), 3);
    EXPECT_EQ(second.DoModal(), 4);
    EXPECT_EQ(third.DoModal(), IDOK); // blocks used up: defaults
}

// Counts pixels of a colour in a box of a picture.
int count(const CBitmap& b, RECT r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += b.GetPixel(x, y) == c;
    return n;
}

TEST(Dialog, PictureHasFramesAndTextsWhereTheTemplatePutsThem) {
    vxtest::TempRuntimeRoot root;
    DialogScript script(root, "dialog \"Zkouška\"\npicture \"test.png\"\nok\n");
    TestDialog dlg;
    dlg.DoModal();
    auto file = root.path() / "pictures" / "test.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    CBitmap png;
    ASSERT_TRUE(png.LoadPngFile(file));

    DialogTemplate t = testDialog();
    RECT client = mapDialogRect(t, RECT{0, 0, t.cx, t.cy});
    int frame = getSystemMetrics(SM_CXDLGFRAME), caption = getSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(png.GetSize().cx, client.right + 2 * frame);
    EXPECT_EQ(png.GetSize().cy, client.bottom + 2 * frame + caption);
    auto place = [&](const DialogItemTemplate& i) {
        RECT r = mapDialogRect(t, RECT{i.x, i.y, i.x + i.cx, i.y + i.cy});
        return RECT{r.left + frame, r.top + frame + caption, r.right + frame, r.bottom + frame + caption};
    };
    // The caption bar.
    EXPECT_EQ(png.GetPixel(frame + 2, frame + 2), RGB(0, 0, 128));
    // OK is the default button: a black outline exactly on its rectangle, dark text inside.
    RECT ok = place(t.items[6]);
    EXPECT_EQ(png.GetPixel(ok.left, ok.top), RGB(0, 0, 0));
    EXPECT_EQ(png.GetPixel(ok.right - 1, ok.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(png.GetPixel(ok.left - 1, ok.top - 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_GT(
        count(png, RECT{ok.left + 3, ok.top + 3, ok.right - 3, ok.bottom - 3}, GetSysColor(COLOR_BTNFACE)),
        0);
    EXPECT_LT(
        count(png, RECT{ok.left + 3, ok.top + 3, ok.right - 3, ok.bottom - 3}, GetSysColor(COLOR_BTNFACE)),
        (ok.right - ok.left - 6) * (ok.bottom - ok.top - 6)); // the text
    // The static text has ink inside its rectangle and none just right of it.
    RECT label = place(t.items[0]);
    int inkInside = 0;
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.right; ++x)
            inkInside += png.GetPixel(x, y) != GetSysColor(COLOR_BTNFACE);
    EXPECT_GT(inkInside, 20);
    // The edit field is white inside its sunken frame.
    RECT edit = place(t.items[1]);
    EXPECT_EQ(png.GetPixel(edit.left, edit.top), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(png.GetPixel(edit.right - 3, edit.bottom - 3), RGB(255, 255, 255));
    // The disabled button's text is grey.
    RECT disabled = place(t.items[4]);
    EXPECT_GT(count(png, disabled, GetSysColor(COLOR_GRAYTEXT)), 5);
}

// A resource folder compiled and made the current resource module for the life of the object.
struct CurrentResources {
    explicit CurrentResources(const std::filesystem::path& folder) {
        std::string error;
        module = compileResourceFolder(folder, &error);
        EXPECT_TRUE(module) << error;
        state.resources = module ? &*module : nullptr;
        guard.emplace(&state);
    }
    std::optional<ResourceModule> module;
    AFX_MODULE_STATE state;
    std::optional<AfxManageState> guard;
};

// Bitmap resources on picture statics and buttons: each control keeps its
// own copy (the caller's bitmap is gone when the picture is taken), a
// centred image sits on the colour of its top-left pixel, a picture button
// shows its image in place of its text.
TEST(Dialog, PictureControlsShowTheirBitmapResources) {
    vxtest::TempRuntimeRoot root;
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "dialog");
    std::filesystem::create_directories(folder / "bitmap");
    CBitmap image;
    ASSERT_TRUE(image.CreateBitmap(20, 10, RGB(255, 0, 0)));
    {
        CDC dc;
        dc.Attach(image);
        dc.SetPixel(0, 0, RGB(0, 0, 255));
    }
    ASSERT_TRUE(image.SavePng(folder / "bitmap" / "7.png"));
    const char* pictures = R"(DIALOG 0 0 130 50
CAPTION "Obrázky"
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
CONTROL Static 10 "" 7 7 40 30 SS_BITMAP | SS_CENTERIMAGE
CONTROL Static 11 "" 50 7 30 30 SS_BITMAP
CONTROL Button 12 "Text" 84 7 40 30 BS_PUSHBUTTON | BS_BITMAP
)";
    std::ofstream(folder / "dialog" / "300.dlg") << text::cp1250ToUtf8(pictures);
    CurrentResources resources(folder);
    ASSERT_TRUE(resources.module);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(8));

    struct Pictures : CDialog {
        Pictures() : CDialog(300) {}
        std::vector<LRESULT> answers;
        bool buttonHasImage = false;
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            CBitmap b;
            if (!b.LoadBitmap(7))
                return TRUE;
            for (int id : {10, 10, 11})
                answers.push_back(sendMessage(getDlgItem(m_hWnd, id), STM_SETIMAGE, IMAGE_BITMAP,
                                              reinterpret_cast<LPARAM>(&b)));
            CButton button;
            button.Attach(getDlgItem(m_hWnd, 12));
            button.SetBitmap(&b);
            buttonHasImage = button.GetBitmap() != nullptr && button.GetBitmap() != &b;
            button.Detach();
            return TRUE;
        }
    };
    DialogScript script(root, "dialog 300\npicture \"pictures.png\"\nok\n");
    Pictures dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.answers, (std::vector<LRESULT>{0, 1, 0})); // the second image replaced the first
    EXPECT_TRUE(dlg.buttonHasImage);

    CBitmap png;
    ASSERT_TRUE(png.LoadPngFile(root.path() / "pictures" / "pictures.png"));
    auto t = parseDialogTemplate(pictures);
    ASSERT_TRUE(t);
    int frame = getSystemMetrics(SM_CXDLGFRAME), caption = getSystemMetrics(SM_CYCAPTION);
    auto place = [&](const DialogItemTemplate& i) {
        RECT r = mapDialogRect(*t, RECT{i.x, i.y, i.x + i.cx, i.y + i.cy});
        return RECT{r.left + frame, r.top + frame + caption, r.right + frame, r.bottom + frame + caption};
    };
    // Centred: blue around the image, red in the middle.
    RECT centred = place(t->items[0]);
    EXPECT_EQ(png.GetPixel(centred.left, centred.top), RGB(0, 0, 255));
    EXPECT_EQ(png.GetPixel((centred.left + centred.right) / 2, (centred.top + centred.bottom) / 2),
              RGB(255, 0, 0));
    EXPECT_EQ(count(png, centred, RGB(255, 0, 0)), 20 * 10 - 1);
    // At the top-left corner, the dialog's face beside it.
    RECT corner = place(t->items[1]);
    EXPECT_EQ(png.GetPixel(corner.left, corner.top), RGB(0, 0, 255));
    EXPECT_EQ(png.GetPixel(corner.left + 5, corner.top + 5), RGB(255, 0, 0));
    EXPECT_EQ(png.GetPixel(corner.left + 25, corner.top + 5), GetSysColor(COLOR_BTNFACE));
    // The button: the image whole in its face, no text.
    RECT button = place(t->items[2]);
    RECT face{button.left + 3, button.top + 3, button.right - 3, button.bottom - 3};
    EXPECT_EQ(count(png, face, RGB(255, 0, 0)), 20 * 10 - 1);
    EXPECT_EQ(count(png, face, RGB(0, 0, 0)), 0);
}

// A dialog's icon left of its caption, at the caption's size: the template's,
// one its code sets in its place, a big one alone made small, and none.
TEST(Dialog, PictureShowsTheIconTheTemplateOrTheCodeSets) {
    vxtest::TempRuntimeRoot root;
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "dialog");
    std::filesystem::create_directories(folder / "icon");
    CBitmap green;
    ASSERT_TRUE(green.CreateBitmap(32, 32, RGB(0, 255, 0)));
    ASSERT_TRUE(green.SavePng(folder / "icon" / "5.png"));
    std::ofstream(folder / "dialog" / "301.dlg") << "DIALOG 0 0 120 40\nCAPTION \"Ikona\"\nICON 5\n";
    std::ofstream(folder / "dialog" / "302.dlg") << "DIALOG 0 0 120 40\nCAPTION \"Bez ikony\"\n";
    CurrentResources resources(folder);
    ASSERT_TRUE(resources.module);
    auto parsed = parseDialogTemplate(formatDialogTemplate(*loadDialogTemplate(nullptr, 301)));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->icon, 5u);

    struct Iconic : CDialog {
        Iconic(unsigned id, COLORREF colour, int size, BOOL big)
            : CDialog(id), colour(colour), size(size), big(big) {}
        COLORREF colour;
        int size;
        BOOL big;
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            if (size) {
                CBitmap icon;
                icon.CreateBitmap(size, size, colour);
                SetIcon(&icon, big); // the dialog keeps a copy
            }
            return TRUE;
        }
    };
    struct Case {
        const char* name;
        unsigned id;
        COLORREF set;
        int size;
        BOOL big;
        COLORREF shown; // 0: no icon
    };
    const Case cases[] = {
        {"template", 301, 0, 0, FALSE, RGB(0, 255, 0)},
        {"code's small one over the template's", 301, RGB(0, 0, 255), 16, FALSE, RGB(0, 0, 255)},
        {"code's big one alone", 302, RGB(255, 0, 0), 32, TRUE, RGB(255, 0, 0)},
        {"code's small one of the big size", 302, RGB(0, 0, 255), 32, FALSE, RGB(0, 0, 255)},
        {"none", 302, 0, 0, FALSE, 0},
    };
    const int frame = getSystemMetrics(SM_CXDLGFRAME), caption = getSystemMetrics(SM_CYCAPTION);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root.path() / "pictures" / "icon.png");
        DialogScript script(root, "dialog " + std::to_string(c.id) + "\npicture \"icon.png\"\nok\n");
        Iconic dlg(c.id, c.set, c.size, c.big);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        CBitmap png;
        ASSERT_TRUE(png.LoadPngFile(root.path() / "pictures" / "icon.png"));
        const RECT bar{frame, frame, png.GetSize().cx - frame, frame + caption - 1};
        // The caption's own small size, at the bar's left.
        for (COLORREF colour : {RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)})
            EXPECT_EQ(count(png, bar, colour), colour == c.shown ? 16 * 16 : 0) << std::hex << colour;
        if (c.shown) {
            EXPECT_EQ(png.GetPixel(frame + 4 + 8, frame + caption / 2), c.shown);
        }
    }
}

// A multi-line edit: Return breaks the line, the lines are counted and read
// back, the parent's key filter sees the keys first, a right click asks the
// parent for a context menu, and the lines are painted one under the other.
TEST(Dialog, MultiLineEditBreaksFiltersAndPaintsItsLines) {
    vxtest::TempRuntimeRoot root;
    const char* lines = R"(DIALOG 0 0 120 90
CAPTION "Řádky"
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
CONTROL Edit 10 "" 7 7 100 60 ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP
CONTROL Button 1 "OK" 60 72 40 12 BS_DEFPUSHBUTTON
)";
    auto t = parseDialogTemplate(lines);
    ASSERT_TRUE(t);
    struct Lines : CDialog {
        explicit Lines(const DialogTemplate& t) { InitModalIndirect(t); }
        HWND edit() const { return getDlgItem(m_hWnd, 10); }
        std::string text, line1;
        LRESULT count = 0, caretLine = 0, index = 0, menuFrom = 0, editHandle = 0;
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            sendMessage(edit(), EM_SETEVENTMASK, 0, static_cast<LPARAM>(ENM_KEYEVENTS));
            return TRUE;
        }
        BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
            const auto* f = reinterpret_cast<const MSGFILTER*>(l);
            if (w == 10 && f->nmhdr.code == EN_MSGFILTER) {
                *result = f->msg == WM_CHAR && f->wParam == 'x'; // the filter eats x
                return TRUE;
            }
            return CDialog::OnNotify(w, l, result);
        }
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
            if (msg == WM_CONTEXTMENU)
                menuFrom = static_cast<LRESULT>(w);
            return CDialog::WindowProc(msg, w, l);
        }
        void OnOK() override {
            text = getWindowText(edit());
            editHandle = static_cast<LRESULT>(edit());
            count = sendMessage(edit(), EM_GETLINECOUNT);
            caretLine = sendMessage(edit(), EM_LINEFROMCHAR, static_cast<WPARAM>(-1));
            index = sendMessage(edit(), EM_LINEINDEX, 1);
            char buffer[16] = {};
            const std::uint16_t size = 15;
            std::memcpy(buffer, &size, sizeof size);
            line1.assign(buffer, static_cast<size_t>(
                                     sendMessage(edit(), EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer))));
            CDialog::OnOK();
        }
    };
    DialogScript script(root, "dialog \"Řádky\"\ntype 10 \"axb\"\nkey Return\ntype 10 \"cd\"\nrclick 10\n"
                              "picture \"lines.png\"\nok\n");
    Lines dlg(*t);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.text, "ab\r\ncd");
    EXPECT_EQ(dlg.count, 2);
    EXPECT_EQ(dlg.caretLine, 1);
    EXPECT_EQ(dlg.index, 4);
    EXPECT_EQ(dlg.line1, "cd");
    EXPECT_EQ(dlg.menuFrom, dlg.editHandle);

    CBitmap png;
    ASSERT_TRUE(png.LoadPngFile(root.path() / "pictures" / "lines.png"));
    int frame = getSystemMetrics(SM_CXDLGFRAME), caption = getSystemMetrics(SM_CYCAPTION);
    const auto& e = t->items[0];
    RECT r = mapDialogRect(*t, RECT{e.x, e.y, e.x + e.cx, e.y + e.cy});
    r = RECT{r.left + frame + 3, r.top + frame + caption + 3, r.right + frame - 3,
             r.bottom + frame + caption - 3};
    const int h = r.bottom - r.top;
    // Both lines in the top third, nothing in the middle where a one-line edit puts its text.
    const int white = count(png, RECT{r.left, r.top, r.right, r.top + h / 3}, RGB(255, 255, 255));
    EXPECT_LT(white, (r.right - r.left) * (h / 3) - 20);
    EXPECT_EQ(count(png, RECT{r.left, r.top + h * 2 / 5, r.right, r.top + h * 3 / 5}, RGB(255, 255, 255)),
              (r.right - r.left) * (h * 3 / 5 - h * 2 / 5));
}

// Menus from the resources: pop-ups, separators, items grayed by command or
// by position, and a scripted choice of a grayed item (or one in a grayed
// pop-up) refused.
TEST(Menu, LoadedFromTheResourcesAndGrayedItemsRefused) {
    vxtest::TempRuntimeRoot root;
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "menu");
    std::ofstream(folder / "menu" / "5.menu")
        << text::cp1250ToUtf8("# a context menu\nPOPUP \"Úpravy\"\n  MENUITEM \"Kopírovat\" 20\n"
                              "  POPUP \"Písmena\"\n    MENUITEM \"malá\" 21\n    MENUITEM \"VELKÁ\" 22\n"
                              "  END\n  MENUITEM SEPARATOR\nEND\n");
    std::ofstream(folder / "menu" / "6.menu") << "POPUP \"A\"\n  MENUITEM \"B\" x\nEND\n";
    std::ofstream(folder / "menu" / "7.menu") << "POPUP \"A\"\n  MENUITEM \"B\" 1\n";
    CurrentResources resources(folder);
    ASSERT_TRUE(resources.module);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(5));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetMenuItemCount(), 3);
    EXPECT_EQ(popup->items()[0].text, "Kopírovat");
    auto choose = [&](UINT_PTR id) {
        CMenu::SetScriptedChoice(id);
        return popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr);
    };
    EXPECT_EQ(choose(22), 22);
    EXPECT_EQ(popup->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED), 0);
    EXPECT_EQ(choose(22), 0);
    EXPECT_EQ(popup->EnableMenuItem(20, MF_BYCOMMAND | MF_GRAYED), 0);
    EXPECT_EQ(choose(20), 0);
    EXPECT_EQ(popup->EnableMenuItem(20, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(choose(20), 20);
    EXPECT_EQ(popup->EnableMenuItem(99, MF_GRAYED), -1);
    // A bad command number, a missing END, a missing menu.
    CMenu bad;
    EXPECT_FALSE(bad.LoadMenu(6));
    EXPECT_FALSE(bad.LoadMenu(7));
    EXPECT_FALSE(bad.LoadMenu(8));
}

TEST(Dialog, RawDialogProcedureAndEndDialog) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    DialogTemplate t = testDialog();
    std::vector<UINT> seen;
    auto result = dialogBoxIndirectParam(
        t, 0,
        [&](HWND h, UINT m, WPARAM, LPARAM l) -> LRESULT {
            if (m == WM_INITDIALOG) {
                seen.push_back(m);
                EXPECT_EQ(l, 1234);
                postMessage(h, 1025);
                return TRUE;
            }
            if (m == 1025) {
                seen.push_back(m);
                endDialog(h, 0);
                return TRUE;
            }
            return FALSE;
        },
        1234);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_INITDIALOG, 1025}));
}

} // namespace

// Shows the test dialog with the script named by args[0]: 0 when it ends
// with OK and its defaults.
VX_TEST_CHILD(dialogWithScriptFile) {
    setenv("VORNEX_DIALOG_SCRIPT", args.at(0).c_str(), 1);
    TestDialog dlg;
    return dlg.DoModal() == IDOK && dlg.name == "výchozí" ? 0 : 1;
}

TEST(Dialog, AScriptThatIsNoRegularFileOrTooLargeIsNotRead) {
    vxtest::TempRuntimeRoot root;
    const auto fifo = root.path() / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = root.path() / "large.txt";
    {
        // A script that would set the name, behind 2 MB of comments.
        std::ofstream out(large);
        for (int i = 0; i < 20000; ++i)
            out << "# " << std::string(100, '-') << "\n";
        out << text::cp1250ToUtf8("dialog \"Zkouška\"\nset 100 \"jiné\"\nok\n");
    }
    for (std::string path : {fifo.string(), std::string("/dev/zero"), large.string()}) {
        SCOPED_TRACE(path);
        // In a child: a dialog that hung on the script would be killed at the deadline.
        vxtest::ChildProcess child("dialogWithScriptFile", {path});
        EXPECT_EQ(child.wait(), 0);
    }
}

// A menu that notifies by position: a pick by text arrives as WM_MENUCOMMAND
// with the item's place in its menu; a plain menu's pick by text as its
// command; checks by command and by position; the module's cursors.
TEST(Menu, NotifyByPositionChecksAndModuleCursors) {
    vxtest::TempRuntimeRoot root;
    auto folder = root.path() / "mod";
    std::filesystem::create_directories(folder / "cursor");
    CBitmap shape;
    ASSERT_TRUE(shape.CreateBitmap(32, 32, RGB(0, 0, 0)));
    ASSERT_TRUE(shape.SavePng(folder / "cursor" / "101.png"));
    ASSERT_TRUE(shape.SavePng(folder / "cursor" / "102.png"));
    CurrentResources resources(folder);
    ASSERT_TRUE(resources.module);

    CWnd owner;
    CBrush face(GetSysColor(COLOR_BTNFACE));
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0, 0, &face).c_str(), "owner", WS_POPUP,
                               RECT{0, 0, 100, 100}, nullptr, 0));
    auto posted = [&] {
        std::vector<std::pair<UINT, WPARAM>> out;
        MSG m;
        while (peekMessage(m, owner.m_hWnd))
            out.emplace_back(m.message, m.wParam);
        return out;
    };
    CMenu labels;
    ASSERT_TRUE(labels.CreatePopupMenu());
    labels.AppendMenu(MF_STRING, 0, "1.NP");
    labels.AppendMenu(MF_STRING, 0, "2.NP");
    labels.AppendMenu(MF_SEPARATOR);
    labels.AppendMenu(MF_STRING, 353, "Jiné...");
    MENUINFO info;
    info.fMask = MIM_STYLE;
    info.dwStyle = MNS_NOTIFYBYPOS;
    ASSERT_TRUE(labels.SetMenuInfo(&info));
    CMenu::SetScriptedChoiceText("2.NP");
    labels.TrackPopupMenu(TPM_LEFTBUTTON, 0, 0, &owner);
    EXPECT_EQ(posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_MENUCOMMAND, 1}}));
    CMenu::SetScriptedChoice(353);
    labels.TrackPopupMenu(TPM_LEFTBUTTON, 0, 0, &owner);
    EXPECT_EQ(posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_MENUCOMMAND, 3}}));
    CMenu::SetScriptedChoiceText("3.NP");
    labels.TrackPopupMenu(TPM_LEFTBUTTON, 0, 0, &owner);
    EXPECT_TRUE(posted().empty());

    CMenu kinds;
    ASSERT_TRUE(kinds.CreatePopupMenu());
    kinds.AppendMenu(MF_STRING, 350, "Studená voda");
    kinds.AppendMenu(MF_STRING, 352, "Cirkulace");
    CMenu::SetScriptedChoiceText("Cirkulace");
    kinds.TrackPopupMenu(TPM_LEFTBUTTON, 0, 0, &owner);
    EXPECT_EQ(posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 352}}));
    EXPECT_EQ(kinds.CheckMenuItem(352, MF_BYCOMMAND | MF_CHECKED), 0);
    EXPECT_EQ(kinds.CheckMenuItem(1, MF_BYPOSITION | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(kinds.CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED), 0);
    EXPECT_EQ(kinds.items()[0].flags & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(kinds.CheckMenuItem(999, MF_CHECKED), -1);
    owner.DestroyWindow();

    const HCURSOR pan = loadModuleCursor(101), zoom = loadModuleCursor(102);
    EXPECT_NE(pan, 0u);
    EXPECT_NE(pan, zoom);
    EXPECT_EQ(loadModuleCursor(101), pan);
    EXPECT_NE(pan, loadCursor(IDC_ARROW));
    EXPECT_EQ(loadModuleCursor(103), 0u);
}
