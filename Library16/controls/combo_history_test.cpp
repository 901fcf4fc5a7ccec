/*
 * Runs the history combo inside a real dialog built from a text template, driven by a script file
 * named in an environment variable. Tests hang their steps on two hooks: init runs once the combo
 * is attached, ok just before the dialog closes. Results are copied out of the hooks into locals
 * and checked after DoModal. The storage tests also read the settings file directly, so what is
 * written is checked apart from what the combo loads.
 */
#include "Library16/controls/combo_history.h"

#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"
#include "tests/support/replace_kills.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace plat;
using lib16::comboHistory;

// Tab order matters here: two buttons stand between the combo and edit 203, so a move that skips
// buttons must land on 203.
const char* const historyTemplate = R"(
DIALOG 0 0 160 80
CAPTION "Historie"
CONTROL ComboBox 200 "" 7 7 100 60 CBS_DROPDOWN | WS_TABSTOP
CONTROL Button 201 "A" 7 25 30 14 WS_TABSTOP
CONTROL Button 202 "B" 40 25 30 14 WS_TABSTOP
CONTROL Edit 203 "" 75 25 50 12 WS_BORDER | WS_TABSTOP
CONTROL Button 1 "OK" 7 60 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 60 60 50 14 WS_TABSTOP
)";

class HistoryDialog : public CDialog {
  public:
    HistoryDialog(int maxCount, int flags) : combo(maxCount, flags) {
        InitModalIndirect(*parseDialogTemplate(historyTemplate));
    }
    comboHistory combo;
    std::function<void(HistoryDialog&)> init, ok;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 200, combo); }
    BOOL OnInitDialog() override {
        // The base call runs the data exchange that attaches combo to control 200; before it the
        // init hook would have no window to work on.
        CDialog::OnInitDialog();
        if (init)
            init(*this);
        return TRUE;
    }
    void OnOK() override {
        // The hook runs before the base class ends the dialog, while items, focus and tooltip can
        // still be read.
        if (ok)
            ok(*this);
        CDialog::OnOK();
    }
    std::vector<std::string> items() {
        std::vector<std::string> out;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString t;
            combo.GetLBText(i, t);
            out.push_back(t);
        }
        return out;
    }
};

class History : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    std::string file = (root.path() / "host.ini").string();
    // Each call replaces the whole script, and the variable stays set until the fixture ends, so a
    // second dialog in the same test runs the same steps.
    void script(const std::string& steps) {
        auto p = root.path() / "history.txt";
        std::ofstream(p) << text::cp1250ToUtf8("dialog \"Historie\"\n" + steps);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
    // Without this, a later test that sets no script would be pointed at a file in a removed
    // directory.
    ~History() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
};

TEST_F(History, OrderFlagsDecideInsertion) {
    // With 0x200 every new entry has a higher order than those present, so it compares greater
    // than each, goes to the end, and the second "x" is kept as an item of its own.
    struct Case {
        int flags;
        std::vector<std::string> added;
        std::vector<std::string> list;
        std::string selected;
    } cases[] = {
        {0x100, {"b", "A", "a"}, {"A", "b"}, "A"}, // equal ignoring case: the existing item is selected
        {0x000, {"x", "y"}, {"x"}, "x"},           // without an order every item compares equal
        {0x200, {"x", "y", "x"}, {"x", "y", "x"}, "x"},
    };
    for (const auto& c : cases) {
        HistoryDialog dlg(20, c.flags);
        std::vector<std::string> list;
        std::string selected;
        dlg.init = [&](HistoryDialog& d) {
            for (const auto& v : c.added)
                EXPECT_TRUE(d.combo.AddItem(v, true));
            // ToItem refuses empty text before anything is inserted, so neither the list nor the
            // selection changes.
            EXPECT_FALSE(d.combo.AddItem("", true));
            list = d.items();
            CString s;
            d.combo.GetWindowText(s);
            selected = s;
        };
        dlg.DoModal();
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST_F(History, SavesTheEarliestAndLoadsUpToMaxCount) {
    // 0x1F7 is every low flag except keepLastEntry (0x08), plus sortByText (0x100).
    HistoryDialog dlg(3, 0x1F7);
    bool saved = false, emptySaved = true;
    dlg.init = [&](HistoryDialog& d) {
        prf_store store;
        ASSERT_TRUE(store.open(file.c_str(), "Dlg"));
        // Nothing to save yet: the history key is written empty and the call reports false.
        emptySaved = d.combo.SaveHistory(store, nullptr, false);
        // Entered in reverse alphabetical order, so screen order (a, b, c, d) and entry order (d,
        // c, b, a) differ and the file shows which one was used.
        for (const char* v : {"d", "c", "b", "a"})
            d.combo.AddItem(v, false);
        d.combo.SetCurSel(d.combo.FindStringExact(-1, "b"));
        saved = d.combo.SaveHistory(store, nullptr, true);
    };
    script("cancel\n");
    dlg.DoModal();
    EXPECT_FALSE(emptySaved);
    EXPECT_TRUE(saved);
    // Sorted by text on screen, the three earliest entries in order of entry in the file.
    prf_store store;
    ASSERT_TRUE(store.open(file.c_str(), "Dlg"));
    char** items = nullptr;
    int count = 0;
    ASSERT_TRUE(store.getStringArray("#200_CB_HST", items, count));
    std::vector<std::string> values(items, items + count);
    delete[] reinterpret_cast<char*>(items);
    EXPECT_EQ(values, (std::vector<std::string>{"d", "c", "b"}));
    char* act = nullptr;
    ASSERT_TRUE(store.getString("#200_CB_ACT", act));
    EXPECT_STREQ(act, "b");
    delete[] act;

    // Written straight to the store, since SaveHistory would cut the list to maxCount. The current
    // value "b" from the first dialog stays beside it.
    const char* five[] = {"e1", "e2", "e3", "e4", "e5"};
    store.setStringArray("#200_CB_HST", five, 5);
    HistoryDialog again(3, 0x1F7);
    std::vector<std::string> loaded;
    std::string current;
    again.init = [&](HistoryDialog& d) {
        prf_store s;
        s.open(file.c_str(), "Dlg");
        EXPECT_TRUE(d.combo.LoadHistory(s, nullptr, true));
        loaded = d.items();
        CString t;
        d.combo.GetWindowText(t);
        current = t;
    };
    again.DoModal();
    // The stored current value is not in the list: shown, not added.
    EXPECT_EQ(loaded, (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(current, "b");
}

// The list and the current value are saved in one replace, or, inside a
// dialog's set of the same file, with that set; stopped at the replace, the
// file keeps the old history and value together.
TEST_F(History, TheListAndTheCurrentValueAreSavedTogether) {
    // The old state holds a list and a value that the save below replaces with different ones, so
    // either half can be recognised as old or new.
    const std::string before = "[Dlg]\r\n#200_CB_HST=000000027800\r\n#200_CB_ACT=x\r\n";
    struct Case {
        const char* name;
        bool inDialogSet;
    };
    for (const Case c : {Case{"alone", false}, Case{"in the dialog's set", true}}) {
        SCOPED_TRACE(c.name);
        auto reset = [&] { ASSERT_TRUE(fs::writeFileAtomic(file, before)); };
        auto save = [&] {
            HistoryDialog dlg(5, 0x1F7);
            dlg.init = [&](HistoryDialog& d) {
                for (const char* v : {"a", "b"})
                    d.combo.AddItem(v, false);
                d.combo.SetCurSel(d.combo.FindStringExact(-1, "b"));
                // Opened before the store and still open during SaveHistory, so the combo's writes
                // join this set and reach the file only with the commit below.
                std::optional<ini::Batch> dialogSet;
                if (c.inDialogSet)
                    dialogSet.emplace(file);
                prf_store store;
                ASSERT_TRUE(store.open(file.c_str(), "Dlg"));
                d.combo.SaveHistory(store, nullptr, true);
                ini::writeString(file, "Dlg", "other", "1"); // fails when stopped
                if (dialogSet)
                    dialogSet->commit();
            };
            script("cancel\n");
            dlg.DoModal();
        };
        // One undisturbed run first shows that the save really replaces the value; otherwise the
        // checks at each stop could pass with nothing ever written.
        reset();
        save();
        EXPECT_EQ(ini::readValue(file, "Dlg", "#200_CB_ACT").value_or(""), "b");
        const int replaces = vxtest::stopAtEachReplace(reset, save, [&](int k) {
            // Stopped at the first replace: the history is old; a second one (the
            // other key, alone) may land only after the whole history did.
            const auto act = ini::readValue(file, "Dlg", "#200_CB_ACT").value_or("");
            const auto list = ini::readValue(file, "Dlg", "#200_CB_HST").value_or("");
            // Both sides must agree: value and list are either both old or both new.
            EXPECT_EQ(act == "x", list == "000000027800")
                << "stopped at replace " << k << ": " << act << " " << list;
        });
        // Alone, the history is one replace and the separate key another; inside the dialog's set
        // both go out in a single one.
        EXPECT_EQ(replaces, c.inDialogSet ? 1 : 2);
    }
}

TEST_F(History, DeleteInTheOpenListKeepsTheLastEntry) {
    HistoryDialog dlg(20, 0x1F7 | comboHistory::keepLastEntry);
    std::vector<std::string> list;
    dlg.init = [](HistoryDialog& d) {
        d.combo.AddItem("a", false);
        d.combo.AddItem("b", false);
    };
    dlg.ok = [&](HistoryDialog& d) { list = d.items(); };
    // The first Delete removes "a" and the selection moves to "b". The second finds one valid item
    // left and is swallowed, so "b" stays.
    script("drop 200\nchoose 200 \"a\"\ndrop 200\nkey Delete 200\nkey Delete 200\nkey Escape 200\nok\n");
    int before = beepCount();
    dlg.DoModal();
    EXPECT_EQ(list, (std::vector<std::string>{"b"}));
    // The beep belongs to items ToValue refuses; keeping the last entry returns before that point
    // and stays silent.
    EXPECT_EQ(beepCount(), before);
}

TEST_F(History, ReturnMovesPastButtonsAndCommitsTheText) {
    HistoryDialog dlg(20, 0x1F7); // commits on Return, moves on skipping buttons
    int focusId = 0;
    std::vector<std::string> list;
    dlg.ok = [&](HistoryDialog& d) {
        focusId = static_cast<int>(getWindowLongPtr(getFocus(), GWLP_ID));
        list = d.items();
    };
    // Typed text leaves no item selected, so Return commits it as a new entry, then focus passes
    // buttons 201 and 202.
    script("type 200 \"nový\"\nkey Return 200\nok\n");
    EXPECT_EQ(dlg.DoModal(), IDOK); // Return did not press OK
    EXPECT_EQ(focusId, 203);
    EXPECT_EQ(list, (std::vector<std::string>{"nový"}));
}

TEST_F(History, ToolTipShowsTheFullText) {
    HistoryDialog dlg(20, 0x1F7);
    std::string tip;
    dlg.ok = [&](HistoryDialog& d) {
        // The tip is made on demand: typing sends an edit notification, which reaches
        // UpdateToolTip. It must be read in this hook because OnDestroy deletes it.
        ASSERT_NE(d.combo.toolTip, nullptr);
        tip = d.combo.toolTip->GetTipText(&d.combo);
    };
    script("type 200 \"dlouhý text\"\nok\n");
    dlg.DoModal();
    EXPECT_EQ(tip, "dlouhý text");
}

} // namespace
