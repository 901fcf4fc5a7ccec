// The text settings dialog played by dialog scripts inside the CAD-resident
// host's stand-in, with the named-value library's stand-in beside it: what
// the first run saves the second reads back, and the host's values follow.
// Pictures go to <build folder>/pictures.

#include "modules/zovov/descriptions/set_text_dlg.h"

#include "modules/zovov/descriptions/text_settings.h"
#include "modules/zovov/shared/zovov_app.h"

#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/standins/icad_host_testing.h"
#include "tests/support/picture_text.h"
#include "tests/support/replace_kills.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zovov {
namespace {

using namespace plat;

// What a run saw when OK was pressed, and where the focus was.
struct Seen {
    bool ok = false;
    int arrowSelection = -2, previewIndex = -2;
    std::string arrowName, arrowSize, layer, height, block;
    std::vector<std::string> heights, layers;
    int focusId = 0;
};

class ObservedSetTextDlg : public CSetTextDlg {
  public:
    ObservedSetTextDlg(int sizeClass) : CSetTextDlg(nullptr, sizeClass) {}
    Seen seen;
    void OnOK() override {
        seen.ok = true;
        seen.arrowSelection = arrowCombo.GetCurSel();
        seen.previewIndex = arrowPreview.arrowIndex;
        arrowSizeEdit.GetWindowText(seen.arrowSize);
        heightCombo.GetWindowText(seen.height);
        CString v;
        if (layerCombo.GetCurrent(&v, nullptr))
            seen.layer = v;
        auto items = [](CComboBox& c) {
            std::vector<std::string> out;
            for (int i = 0; i < c.GetCount(); ++i) {
                CString t;
                c.GetLBText(i, t);
                out.push_back(t);
            }
            return out;
        };
        seen.heights = items(heightCombo);
        seen.layers = items(layerCombo);
        CSetTextDlg::OnOK();
        seen.arrowName = arrowName;
        seen.block = arrowBlock;
        if (CWnd* focus = CWnd::GetFocus())
            seen.focusId = focus->GetDlgCtrlID();
    }
};

// Reports Return in the size field as the dialogs' combos report theirs.
class ReturnInSizeField : public ObservedSetTextDlg {
  public:
    using ObservedSetTextDlg::ObservedSetTextDlg;
    BOOL OnInitDialog() override {
        BOOL r = ObservedSetTextDlg::OnInitDialog();
        PostMessage(WM_USER, 0, static_cast<LPARAM>(arrowSizeEdit.m_hWnd));
        return r;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        BOOL handled = ObservedSetTextDlg::PreTranslateMessage(msg);
        if (msg->message == WM_USER && handled) {
            ++consumed;
            int start = 0, end = 0;
            arrowSizeEdit.GetSel(start, end);
            selected = end - start;
        }
        return handled;
    }
    int consumed = 0, selected = 0;
};

class ZovovTextSettingsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        host = loadModule((vxtest::buildDir() / "bin" / "standins" / "icad" / "VORNEX2D.arx").string());
        ASSERT_NE(host, nullptr) << lastModuleError();
        auto getControl = reinterpret_cast<IcadHostControlFn>(moduleSymbol(host, "GetIcadHostControl"));
        ASSERT_NE(getControl, nullptr);
        control = getControl();
        control->reset();
        SetHostLookup(defaultHostLookup());
        CopyBounded(theApp().settingsPath, sizeof theApp().settingsPath, settings.c_str());
        CopyBounded(theApp().textSettingsPath, sizeof theApp().textSettingsPath, textSettings.c_str());
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "script.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
        theApp().settingsPath[0] = theApp().textSettingsPath[0] = 0;
        if (host)
            freeModule(host);
    }
    Seen run(int sizeClass, const std::string& steps, INT_PTR expected = IDOK) {
        std::ofstream(root.path() / "script.txt") << text::cp1250ToUtf8("dialog 139\n" + steps);
        AFX_MANAGE_STATE(&theApp().moduleState);
        ObservedSetTextDlg dlg(sizeClass);
        EXPECT_EQ(dlg.DoModal(), expected);
        return dlg.seen;
    }
    std::string ini(const std::string& file, const char* section, const char* key) {
        char buffer[1024];
        ini::getString(file, section, key, "<none>", buffer, sizeof buffer);
        return buffer;
    }
    std::string hostValue() { return ini(molvarIni.string(), "Values", "VXLTTEXTS"); }
    void setHostValue(const std::string& value) {
        ini::writeString(molvarIni.string(), "Values", "VXLTTEXTS", value.c_str());
    }
    std::string hostLog() { return control->log(); }

    vxtest::TempRuntimeRoot root;
    std::string settings = (root.path() / "Zovov.dat").string();
    std::string textSettings = (root.path() / "LTTEXT.DAT").string();
    std::filesystem::path molvarIni = root.path() / "molvar.ini";
    ModuleHandle host = nullptr;
    IcadHostControl* control = nullptr;
};

TEST_F(ZovovTextSettingsDialog, SavedInTheFirstRunAndReadBackInTheSecond) {
    // Pictures a previous run left prove nothing.
    for (const char* name :
         {"zovov_text_settings_start.png", "zovov_text_settings.png", "zovov_text_settings_again.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / name);
    setHostValue("2.5,STANDARD,5.0,STANDARD,7.0,STANDARD");
    Seen first = run(2, "picture \"zovov_text_settings_start.png\"\n"
                        "drop 1019\nchoose 1019 \"Tečky\"\n"
                        "type 1002 \"2\"\n"
                        "focus 1037\n"
                        "set 1037 \"POPISY\"\n"
                        "set 1038 \"3,5\"\n"
                        "picture \"zovov_text_settings.png\"\n"
                        "ok\n");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.arrowSelection, 2);
    EXPECT_EQ(first.previewIndex, 2);
    EXPECT_EQ(first.arrowSize, "2,0"); // formatted when the field was left
    EXPECT_EQ(first.block, "_DOT");
    // The module's settings file: the class's arrowhead by name, its size with a point.
    EXPECT_EQ(ini(settings, "STYLE", "Akt_M"), "Tečky");
    EXPECT_EQ(ini(settings, "SIZE", "Size_M"), "2.0");
    // The text settings file: the class's defaults.
    EXPECT_EQ(ini(textSettings, "TEXT_HIGHT", "DEFAULT2"), "3.5");
    EXPECT_EQ(ini(textSettings, "TEXT_LAYERS", "DEFAULT2"), "POPISY");
    // The host: no current text style in this host, so the style field is empty.
    EXPECT_EQ(hostValue(), "2.5,STANDARD,3.5,,7.0,STANDARD,,");
    EXPECT_NE(hostLog().find("SetAcadEnv VX_TYPELEADER_M _DOT"), std::string::npos) << hostLog();
    EXPECT_NE(hostLog().find("SetAcadEnv VX_SIZE_M 2.0"), std::string::npos) << hostLog();

    // The second run shows what the first saved; Cancel writes nothing.
    control->reset();
    setHostValue("1,a,2,b,3,c,4,d");
    Seen second = run(2, "picture \"zovov_text_settings_again.png\"\n"
                         "ok\n");
    EXPECT_EQ(second.arrowSelection, 2);
    EXPECT_EQ(second.previewIndex, 2);
    EXPECT_EQ(second.arrowSize, "2,0");
    EXPECT_EQ(second.layer, "POPISY");
    EXPECT_EQ(second.height, "3,5");
    EXPECT_NE(std::find(second.heights.begin(), second.heights.end(), "3,5"), second.heights.end());
    EXPECT_EQ(hostValue(), "1,a,3.5,,3,c,4,d");
    run(2, "set 1037 \"JINA\"\ndrop 1019\nchoose 1019 0\ncancel\n", IDCANCEL);
    EXPECT_EQ(ini(textSettings, "TEXT_LAYERS", "DEFAULT2"), "POPISY");
    EXPECT_EQ(ini(settings, "STYLE", "Akt_M"), "Tečky");
    EXPECT_EQ(hostValue(), "1,a,3.5,,3,c,4,d");
    // The values entered show in their controls, and show again in the second run; not before they were
    // entered.
    const std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    const std::vector<std::string> entered = {"Tečky", "2,0", "POPISY", "3,5"};
    for (const char* name : {"zovov_text_settings.png", "zovov_text_settings_again.png"})
        EXPECT_EQ(vxtest::pictures::missingTexts(vxtest::pictures::load(pictures / name), entered),
                  std::vector<std::string>{})
            << name;
    EXPECT_EQ(vxtest::pictures::missingTexts(
                  vxtest::pictures::load(pictures / "zovov_text_settings_start.png"), {"POPISY"}),
              std::vector<std::string>{"POPISY"});
}

// One OK saves the text settings file (both histories, their current values
// and the class's defaults) in one replace; stopped there, the file keeps
// the old set whole.
TEST_F(ZovovTextSettingsDialog, AnOkSavesTheTextSettingsInOneReplace) {
    const std::string before = "[TEXT_HIGHT]\r\nDEFAULT2=2.5\r\n[TEXT_LAYERS]\r\nDEFAULT2=STARE\r\n";
    auto reset = [&] {
        ASSERT_TRUE(plat::fs::writeFileAtomic(textSettings, before));
        setHostValue("2.5,STANDARD,5.0,STANDARD,7.0,STANDARD");
    };
    auto save = [&] { run(2, "set 1037 \"POPISY\"\nset 1038 \"3,5\"\nok\n"); };
    reset();
    save();
    EXPECT_EQ(ini(textSettings, "TEXT_HIGHT", "DEFAULT2"), "3.5");
    EXPECT_EQ(ini(textSettings, "TEXT_LAYERS", "DEFAULT2"), "POPISY");
    const int replaces = vxtest::stopAtEachReplace(
        reset, save,
        [&](int k) { EXPECT_EQ(plat::fs::readFile(textSettings), before) << "stopped at replace " << k; },
        "LTTEXT.DAT");
    EXPECT_EQ(replaces, 1);
}

TEST_F(ZovovTextSettingsDialog, AFreshClassOffersTheDefaults) {
    setHostValue("");
    // A stored name that is none of the items (the general default is a block name).
    Seen s = run(1, "ok\n");
    EXPECT_EQ(s.arrowSelection, -1);
    EXPECT_EQ(s.previewIndex, 1); // the preview's own start
    EXPECT_EQ(s.block, "");
    EXPECT_EQ(s.arrowSize, "2,5");
    EXPECT_EQ(s.layer, "Aktuální");
    EXPECT_EQ(s.height, "5,0");
    ASSERT_EQ(s.heights.size(), 14u);
    EXPECT_EQ(s.heights.front(), "1,5");
    EXPECT_EQ(s.heights.back(), "15,0");
    EXPECT_NE(hostLog().find("SetAcadEnv VX_TYPELEADER_S \n"), std::string::npos) << hostLog();
    EXPECT_EQ(hostValue(), "5.0,,,,,,,");
    // Leaving the size field: one decimal, a decimal comma, and a comma read
    // as one; a text that is no number (garbage after it, NaN, infinity, too
    // large) keeps the focus in the field, OK refuses it, and the size stored
    // stays the one stored before.
    struct Case {
        const char* typed;
        const char* shown;
        const char* stored;
        bool refused;
    } cases[] = {{"2", "2,0", "2.0", false},  {"2,5", "2,5", "2.5", false},    {"1.25", "1,2", "1.2", false},
                 {"abc", "abc", "1.2", true}, {"12abc", "12abc", "1.2", true}, {"nan", "nan", "1.2", true},
                 {"inf", "inf", "1.2", true}, {"1e400", "1e400", "1.2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Seen t = run(1, std::string("set 1002 \"") + c.typed + "\"\nfocus 1037\nok\ncancel\n",
                     c.refused ? IDCANCEL : IDOK);
        EXPECT_EQ(t.arrowSize, c.shown);
        EXPECT_EQ(ini(settings, "SIZE", "Size_S"), c.stored);
        EXPECT_EQ(t.focusId == CSetTextDlg::idArrowSize, c.refused);
    }
    // A stored height that is no number: the class's default.
    ini::writeString(textSettings, "TEXT_HIGHT", "DEFAULT1", "nan");
    EXPECT_EQ(run(1, "ok\n").height, "5,0");
    ini::writeString(textSettings, "TEXT_HIGHT", "DEFAULT1", "7.5");
    EXPECT_EQ(run(1, "ok\n").height, "7,5");
    // Return reported from the size field: formatted, all selected, consumed.
    ini::writeString(settings, "SIZE", "Size_S", "3");
    std::ofstream(root.path() / "script.txt") << "dialog 139\nok\n";
    {
        AFX_MANAGE_STATE(&theApp().moduleState);
        ReturnInSizeField dlg(1);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.consumed, 1);
        EXPECT_EQ(dlg.selected, 3);
        EXPECT_EQ(dlg.seen.arrowSize, "3,0");
    }
    // An emptied size field takes the focus back; OK leaves it there.
    Seen empty = run(1, "set 1002 \"\"\nfocus 1037\nok\ncancel\n", IDCANCEL);
    EXPECT_EQ(empty.focusId, CSetTextDlg::idArrowSize);
    EXPECT_EQ(ini(settings, "SIZE", "Size_S"), "3.0");
}

TEST_F(ZovovTextSettingsDialog, ThePreviewChoosesTheArrowheadToo) {
    setHostValue("1,a,2,b,3,c,4,d");
    ini::writeString(settings, "STYLE", "Akt", "Tečky");
    // Tečky (2), then a click on the preview: the next one, closed filled.
    Seen s = run(3, "click 1032\nok\n");
    EXPECT_EQ(s.arrowSelection, 3);
    EXPECT_EQ(s.previewIndex, 3);
    EXPECT_EQ(s.block, ".");
    EXPECT_EQ(ini(settings, "STYLE", "Akt_L"), "Uzavř. vyplněné");
    EXPECT_NE(hostLog().find("SetAcadEnv VX_TYPELEADER_L .\n"), std::string::npos) << hostLog();
    // The last arrowhead's block follows a default leader.
    Seen last = run(3, "drop 1019\nchoose 1019 18\nok\n");
    EXPECT_EQ(last.block, "_VXLINE1");
    EXPECT_EQ(ini(settings, "STYLE", "Akt_L"), "Vxline");
}

TEST_F(ZovovTextSettingsDialog, WhatIsLeftAloneWhenSomethingIsMissing) {
    // No host value: the module's files are written, the host is not touched.
    Seen s = run(4, "set 1037 \"KOTY\"\nok\n");
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(ini(textSettings, "TEXT_LAYERS", "DEFAULT4"), "KOTY");
    EXPECT_EQ(ini(textSettings, "TEXT_HIGHT", "DEFAULT4"), "1.5");
    EXPECT_EQ(hostValue(), "<none>");
    EXPECT_EQ(hostLog().find("SetAcadEnv"), std::string::npos) << hostLog();

    // An empty layer keeps the dialog open with the focus on it.
    setHostValue("1,a,2,b,3,c,4,d");
    Seen kept = run(4, "set 1037 \"\"\nok\ncancel\n", IDCANCEL);
    EXPECT_EQ(kept.focusId, CSetTextDlg::idLayer);
    EXPECT_EQ(hostValue(), "1,a,2,b,3,c,4,d");
    EXPECT_EQ(ini(textSettings, "TEXT_LAYERS", "DEFAULT4"), "KOTY");

    // A class outside 1-4: OK only closes.
    run(5, "set 1037 \"X\"\nok\n");
    EXPECT_EQ(hostValue(), "1,a,2,b,3,c,4,d");
    EXPECT_EQ(hostLog().find("SetAcadEnv"), std::string::npos) << hostLog();
}

TEST_F(ZovovTextSettingsDialog, AHostValueLongerThanTheBufferIsReadToItsEnd) {
    // The library is not told the buffer's size: it must stop at 500 bytes.
    setHostValue(std::string(700, 'v'));
    run(2, "ok\n");
    std::string written = hostValue();
    EXPECT_EQ(written, std::string(499, 'v') + ",,7.0,,,,,"); // the class's pair after the cut value
    std::ifstream log(root.path() / "molvar.log");
    std::stringstream all;
    all << log.rdbuf();
    EXPECT_NE(all.str().find("1|VXLTTEXTS|" + std::string(499, 'v') + "\n"), std::string::npos);
}

} // namespace
} // namespace zovov
