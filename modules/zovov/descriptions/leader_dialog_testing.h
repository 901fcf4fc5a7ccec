#pragma once
// What the tests of the two leader dialogs (combined and single) share: a
// host whose current layer is AKTUALNI_HLADINA, a dialog that records what
// it showed when the script ended it, and a fixture that points the module
// at a settings file of its own, writes the dialog scripts and reads the
// settings back.

#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "platform/dialog/afxwin.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zovov::leader_dialog_test {

inline const char* fakeGetVarStr(const char* name) {
    return std::strcmp(name, "CLAYER") == 0 ? "AKTUALNI_HLADINA" : nullptr;
}

// What the dialog showed when the script ended it.
struct Seen {
    std::string message, first, second, arrowSize, width;
    std::vector<std::string> layers; // the layer combo's list
    int firstTop = 0;
    bool checkVisible = false, widthVisible = false, secondEnabled = false;
    plat::LRESULT probe = 0;
};

template <class Dialog> class Probed : public Dialog {
  public:
    Seen seen;
    void look() {
        this->GetDlgItemText(Dialog::idMessage, seen.message);
        this->GetDlgItemText(Dialog::idFirstSpacing, seen.first);
        this->GetDlgItemText(Dialog::idSecondSpacing, seen.second);
        this->GetDlgItemText(Dialog::idArrowSize, seen.arrowSize);
        this->GetDlgItemText(Dialog::idWidth, seen.width);
        plat::RECT r;
        this->firstSpacingCombo.GetWindowRect(&r);
        this->ScreenToClient(&r);
        seen.firstTop = r.top;
        seen.checkVisible = this->GetDlgItem(Dialog::idLengthByText)->IsWindowVisible();
        seen.widthVisible = this->GetDlgItem(Dialog::idWidth)->IsWindowVisible();
        seen.secondEnabled = this->secondSpacingCombo.IsWindowEnabled();
        seen.probe = this->SendMessage(hostProbeMessage);
        for (int i = 0; i < this->layerCombo.GetCount(); ++i) {
            plat::CString item;
            this->layerCombo.GetLBText(i, item);
            seen.layers.push_back(item);
        }
    }
    void OnOK() override {
        look();
        Dialog::OnOK();
    }
    void OnCancel() override {
        look();
        Dialog::OnCancel();
    }
};

// The fixture of dialog template `dialogId` keeping its settings in `section`.
class LeaderDialogTest : public ::testing::Test {
  protected:
    LeaderDialogTest(int dialogId, const char* section) : dialogId(dialogId), section(section) {}
    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        settings = (root.path() / "Zovov.dat").string();
        std::strcpy(theApp().settingsPath, settings.c_str());
        std::strcpy(theApp().hostFolder, root.path().c_str());
        installFakeCompanion();
        export2d::setSlot<export2d::slotGetVarStr>(fakeCompanionTable.slots, fakeGetVarStr);
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "script.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
        removeFakeCompanion();
        theApp().settingsPath[0] = 0;
        theApp().hostFolder[0] = 0;
    }
    // Steps as CP1250 literals; the script file is UTF-8.
    void script(const std::string& steps) {
        std::ofstream(root.path() / "script.txt")
            << plat::text::cp1250ToUtf8("dialog " + std::to_string(dialogId) + "\n" + steps);
    }
    std::string stored(const char* key, const char* inSection = nullptr) {
        char b[1024];
        plat::ini::getString(settings, inSection ? inSection : section, key, "<none>", b, sizeof b);
        return b;
    }
    void store(const char* key, const char* value, const char* inSection = nullptr) {
        plat::ini::writeString(settings, inSection ? inSection : section, key, value);
    }
    // The picked LINE (0, 0) to (10, 20) on layer ZVOLENA and two rows of
    // height 2.5 at y 10 and 6.
    static void feedLineAndRows(CZovovLeader& leader, CTextRowList& rows, int lineColour) {
        double a[3] = {0, 0, 0}, b[3] = {10, 20, 0};
        ListOwner line{buildList(0, "LINE", 5, "51", 8, "ZVOLENA", 10, a, 11, b, 62, lineColour, LIST_END)};
        leader.ReadLine(line.list);
        for (double y : {10.0, 6.0}) {
            double p[3] = {12, y, 0};
            ListOwner t{buildList(0, "TEXT", 10, p, 40, 2.5, 1, "row", LIST_END)};
            rows.AddTextRow(t.list);
        }
    }
    // What the help stand-in logged while `run` ran the dialog with a click on Help.
    template <class Run> std::string helpLogOf(Run run) {
        plat::ModuleHandle help =
            plat::loadModule((vxtest::buildDir() / "bin" / "standins" / "vxhelp.dll").string());
        EXPECT_NE(help, nullptr);
        if (!help)
            return {};
        script("click 1000\ncancel\n");
        run();
        std::ifstream log(plat::runtimeRoot() / "help.log");
        std::stringstream all;
        all << log.rdbuf();
        plat::freeModule(help);
        return all.str();
    }

    const int dialogId;
    const char* const section;
    vxtest::TempRuntimeRoot root;
    std::string settings;
    plat::AfxManageState moduleState{&theApp().moduleState};
};

// A picture of a leader dialog after the settings the tests enter (layer POPISY_NOVE, yellow, small
// dots of 3, spacings 2 and 6 with the length by the text): each value in its control, the colour's
// swatch left of its name.
inline void expectEnteredLeaderPicture(const std::filesystem::path& file) {
    namespace pictures = vxtest::pictures;
    const plat::CBitmap picture = pictures::load(file);
    EXPECT_EQ(pictures::missingTexts(picture, {"POPISY_NOVE", "Tečky malé", "3,0", "2,0", "6,0"}),
              std::vector<std::string>{})
        << file;
    const pictures::TextSeen colour = pictures::textOnce(picture, "Žlutá");
    EXPECT_GT(pictures::shareOf(picture,
                                plat::RECT{colour.at.x - 34, colour.at.y, colour.at.x - 17, colour.at.y + 8},
                                plat::RGB(255, 255, 0)),
              0.9)
        << file;
}

} // namespace zovov::leader_dialog_test
