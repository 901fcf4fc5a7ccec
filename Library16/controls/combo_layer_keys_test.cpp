/*
 * Plays a small modal dialog holding one layer combo and checks what the combo shows, which value
 * it gives back, which names it accepts and what it stores. The dialog tests write a script first
 * and then call DoModal, which plays it. The init hook runs once the combo is attached, the ok
 * hook just before the dialog closes. Both copy results into the test's locals, because most
 * checks come after DoModal has returned.
 */
#include "Library16/controls/combo_layer_keys.h"

#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using lib16::comboLayerKeys;

// Control 400 is the one DoDataExchange binds, and 1 and 2 are IDOK and IDCANCEL. The caption has
// to match the dialog line that script() writes.
const char* const layerTemplate = R"(
DIALOG 0 0 160 80
CAPTION "Hladina"
CONTROL ComboBox 400 "" 7 7 140 60 CBS_DROPDOWN | WS_TABSTOP
CONTROL Button 1 "OK" 7 60 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 60 60 50 14 WS_TABSTOP
)";

class LayerDialog : public CDialog {
  public:
    LayerDialog(int layerMode) : combo(50, 0x176, layerMode) {
        InitModalIndirect(*parseDialogTemplate(layerTemplate));
    }
    comboLayerKeys combo;
    std::function<void(LayerDialog&)> init, ok;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 400, combo); }
    BOOL OnInitDialog() override {
        // The base call runs DoDataExchange, so the hook below finds the combo already bound to
        // its window.
        CDialog::OnInitDialog();
        if (init)
            init(*this);
        return TRUE;
    }
    void OnOK() override {
        // Runs before the base call ends the dialog, while the combo still has its list and text.
        if (ok)
            ok(*this);
        CDialog::OnOK();
    }
};

// The stand-in host (its module API table) is loaded for the whole test.
class LayerKeys : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    ModuleHandle host = loadModule((vxtest::buildDir() / "bin" / "VORNEX2D.arx").string());
    // LayerChoiceAddsTheChosenNames sets this variable and the destructor leaves it set, so each
    // test starts by clearing it.
    LayerKeys() { unsetenv("VORNEX_LURANO_CHOICE"); }
    ~LayerKeys() override {
        freeModule(host);
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_MSGBOX_SCRIPT");
    }
    void script(const std::string& steps) {
        auto p = root.path() / "layer.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // DoModal is called.
        std::ofstream(p) << text::cp1250ToUtf8("dialog \"Hladina\"\n" + steps);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
};

TEST_F(LayerKeys, KeysShowTheirLayerAndGiveBackTheKey) {
    ASSERT_NE(host, nullptr) << lastModuleError();
    struct Case {
        int mode;
        const char* typed;
        const char* shown;
        const char* value;
    } cases[] = {
        {0x00, "VODA", "VODA  (V-POTRUBI-VODA)", "VODA"},
        {0x10, "VODA", "V-POTRUBI-VODA  (VODA)", "VODA"},
        {0x00, "ZDI", "ZDI", "ZDI"},             // a key naming its own layer
        {0x00, "JINA", "JINA", "JINA"},          // no key: the layer name itself
        {0x01, "*", "*Aktuální*", "0-AKTUALNI"}, // the current layer, read for use
    };
    for (const auto& c : cases) {
        // A fresh dialog for each row, so no entry carries over. Mode 0x10 swaps the two parts
        // shown, yet the value stays the key VODA.
        LayerDialog dlg(c.mode);
        std::string shown, value;
        dlg.init = [&](LayerDialog& d) {
            EXPECT_TRUE(d.combo.AddItem(c.typed, true));
            CString t;
            d.combo.GetWindowText(t);
            shown = t;
            CString v;
            EXPECT_TRUE(d.combo.GetCurrent(&v, nullptr));
            value = v;
        };
        script("cancel\n");
        dlg.DoModal();
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(value, c.value) << c.typed;
    }
}

TEST_F(LayerKeys, NameRulesAndTheLimitsOfTheItemCode) {
    // Neither combo has a window: ToItem is called on the bare objects. The permissive rules are
    // not simply wider than the plain ones: they take a point, a space and up to 127 characters,
    // but refuse the semicolon and the backquote.
    comboLayerKeys plain(50, 0x176, 0), permissive(50, 0x176, comboLayerKeys::permissiveNames);
    struct Case {
        std::string name;
        bool plainOk, permissiveOk;
    } cases[] = {
        {std::string(32, 'A'), true, true},
        {std::string(33, 'A'), false, true},
        {"A.B", false, true},
        {"A;B", true, false},
        {"A B", false, true},
        {"A`B", true, false},
        {std::string(127, 'A'), false, true},
        {std::string(128, 'A'), false, false}, // beyond the 7-bit length
    };
    for (const auto& c : cases) {
        CString display;
        int code = 0;
        EXPECT_EQ(plain.ToItem(c.name, display, code, 0), c.plainOk) << c.name;
        EXPECT_EQ(permissive.ToItem(c.name, display, code, 0), c.permissiveOk) << c.name;
        // The code now comes from the permissive call, since that ran last.
        if (c.permissiveOk) {
            EXPECT_EQ(code & 0x8000, 0) << c.name; // never marked special
        }
    }
}

TEST_F(LayerKeys, SpecialEntriesStoreAndDelete) {
    ASSERT_NE(host, nullptr);
    std::string file = (root.path() / "host.ini").string();
    LayerDialog dlg(0x63);
    std::vector<std::string> items;
    dlg.init = [&](LayerDialog& d) {
        d.combo.AddItem("VODA", false);
        d.combo.AddItem("*", true); // typed "*": the current-layer entry
        // The pointer rests on the layer-choice entry of the open list.
        d.combo.SetCurSel(d.combo.findItemByCode(comboLayerKeys::choiceCode));
    };
    dlg.ok = [&](LayerDialog& d) {
        prf_store store;
        store.open(file.c_str(), "Dlg");
        d.combo.SaveHistory(store, nullptr, true);
        for (int i = 0; i < d.combo.GetCount(); ++i) {
            CString t;
            d.combo.GetLBText(i, t);
            items.push_back(t);
        }
    };
    // Delete of the layer-choice entry is refused with a beep.
    script("drop 400\nkey Delete 400\nkey Escape 400\nchoose 400 1\nok\n");
    // beepCount is a running total, so only the difference belongs to this dialog.
    int before = beepCount();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(beepCount() - before, 1);
    // Ordinary entries first, then the current layer, then the layer choice.
    EXPECT_EQ(items, (std::vector<std::string>{"VODA  (V-POTRUBI-VODA)", "*Aktuální*", "<Výběr hladin>"}));
    // The script's choose step picks index 1, shown as *Aktuální*, and the history keeps it as the
    // typed sign, not as its display text.
    EXPECT_EQ(plat::ini::readValue(file, "Dlg", "#400_CB_ACT").value_or("?"), "*");
}

TEST_F(LayerKeys, LayerChoiceAddsTheChosenNames) {
    ASSERT_NE(host, nullptr);
    // Supplies the answer of the layer choice: two names parted by a question mark, of which the
    // first ends up as the shown text.
    setenv("VORNEX_LURANO_CHOICE", "ZDI?KANAL", 1);
    LayerDialog dlg(0x63);
    std::string shown;
    int count = 0;
    dlg.ok = [&](LayerDialog& d) {
        CString t;
        d.combo.GetWindowText(t);
        shown = t;
        count = d.combo.GetCount();
    };
    script("choose 400 \"<Výběr hladin>\"\nok\n");
    dlg.DoModal();
    EXPECT_EQ(shown, "ZDI");
    EXPECT_EQ(count, 4);
    std::ifstream log(root.path() / "lurano.log");
    std::string calls((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(calls.find("7\n"), std::string::npos);
}

TEST_F(LayerKeys, InvalidNamesShowTheExtensionsMessage) {
    ASSERT_NE(host, nullptr);
    LayerDialog dlg(0x63);
    // Starts as true, so a false at the end proves that the hook ran and GetCurrent refused the
    // name.
    bool accepted = true;
    dlg.ok = [&](LayerDialog& d) { accepted = d.combo.GetCurrent(nullptr, nullptr); };
    script("set 400 \"A?B\"\nok\n");
    dlg.DoModal();
    EXPECT_FALSE(accepted);
    auto boxes = readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Hladina");
    EXPECT_EQ(boxes[0].text,
              text::cp1250ToUtf8("Název hladiny obsahuje nepovolený znak nebo je delší než 32 znaků."));
}

} // namespace
