// The chevron dialog played by dialog scripts: the values kept consistent as
// fields are left and modes change, what a run stores in ChevronPlacing.ini
// and a second run reads back, and OK refused (the dialog open, the reason in
// its status line) while a value cannot be read. Pictures go to
// <build folder>/pictures.

#include "modules/ts2d270/chevrons/chevron_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/replace_kills.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ts2d270 {
namespace {

using namespace plat;

const char* iniPath = "C:\\Users\\user\\Profile\\DAT\\ChevronPlacing.ini";

// The dialog with what its status line said after every OK.
struct Probe : ZChevronPlacing {
    Probe() : ZChevronPlacing(nullptr) { C = {0, 0}, D = {10000, 0}; }
    std::vector<std::string> statuses;
    std::string radios; // the four radio buttons at the last OK: 1005, 1006, 1004, 1003
    void OnOK() override {
        radios.clear();
        for (int id : {int(idCountMode), int(idSpacingMode), int(idStartGiven), int(idEndGiven)})
            radios += IsDlgButtonChecked(id) == BST_CHECKED ? '1' : '0';
        ZChevronPlacing::OnOK();
        CString s;
        GetDlgItemText(idStatus, s);
        statuses.push_back(s);
    }
};

class ChevronDialog : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::filesystem::path script = root.path() / "script.txt";

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    // Pictures a test saves: removed before its run, as one an earlier run left proves nothing.
    void forget(std::initializer_list<const char*> names) {
        for (const char* name : names)
            std::filesystem::remove(pictures / name);
    }
    // The texts of `shows` that a saved picture does not show.
    std::vector<std::string> missing(const char* name, const std::vector<std::string>& shows) {
        return vxtest::pictures::missingTexts(vxtest::pictures::load(pictures / name), shows);
    }
    INT_PTR run(Probe& dialog, const std::string& steps) {
        std::ofstream(script) << text::cp1250ToUtf8("dialog 148\n" + steps);
        AFX_MANAGE_STATE(&moduleState());
        return dialog.DoModal();
    }
    std::string stored(const char* key) {
        auto v = ini::readValue(iniPath, "HISTORY", key);
        return v ? *v : "<none>";
    }
};

// The first run stores what it was given; the second shows it again and draws with it.
TEST_F(ChevronDialog, CountModeStoredAndReadBack) {
    forget({"chevron_entered.png", "chevron_second_run.png"});
    Probe first;
    EXPECT_EQ(
        run(first,
            "picture \"chevron_start.png\"\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"3\"\nfocus 1011\n"
            "picture \"chevron_entered.png\"\nok\n"),
        IDOK);
    // A band of 10 m, 3 chevrons with the edges left free: 5 positions, 2.5 m apart.
    EXPECT_EQ(first.values.bandLength, 10000);
    EXPECT_EQ(first.values.count, 5);
    EXPECT_DOUBLE_EQ(first.values.spacing, 2500);
    EXPECT_EQ(first.layerText, "SIPKY");
    EXPECT_EQ(stored("LAYER"), "SIPKY");
    EXPECT_EQ(stored("RADIOINDEX1"), "0");
    EXPECT_EQ(stored("REPEAT_ENABLE"), "1");
    EXPECT_EQ(stored("LAST_ENABLE"), "1");
    EXPECT_EQ(stored("#1010"), "2500");

    Probe second;
    EXPECT_EQ(run(second, "picture \"chevron_second_run.png\"\nok\n"), IDOK);
    EXPECT_EQ(second.values.count, 5);
    EXPECT_DOUBLE_EQ(second.values.spacing, 2500);
    EXPECT_EQ(second.layerText, "SIPKY");
    // The band, the count entered, the spacing it gives and the layer, in both runs.
    for (const char* name : {"chevron_entered.png", "chevron_second_run.png"})
        EXPECT_EQ(missing(name, {"10000", "3", "2500", "SIPKY"}), std::vector<std::string>{}) << name;
}

// One OK saves the histories, their values and the choices in one replace;
// stopped there, the file keeps the old set whole.
TEST_F(ChevronDialog, AnOkSavesItsSetInOneReplace) {
    const std::string before = "[HISTORY]\r\nLAYER=STARE\r\nRADIOINDEX1=0\r\n#1009=4\r\n";
    auto reset = [&] { ASSERT_TRUE(plat::fs::writeFileAtomic(iniPath, before)); };
    auto save = [&] {
        Probe dialog;
        run(dialog, "set 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"3\"\nfocus 1011\ncheck 1008 1\nok\n");
    };
    reset();
    save();
    EXPECT_EQ(stored("LAYER"), "SIPKY");
    EXPECT_EQ(stored("#1009"), "3");
    const int replaces = vxtest::stopAtEachReplace(reset, save, [&](int k) {
        EXPECT_EQ(plat::fs::readFile(iniPath), before) << "stopped at replace " << k;
    });
    EXPECT_EQ(replaces, 1);
}

// Spacing mode from the end, chevrons on the edges, repeat: what the switches store.
TEST_F(ChevronDialog, SpacingModeFromTheEnd) {
    forget({"chevron_spacing.png"});
    Probe dialog;
    EXPECT_EQ(run(dialog, "set 1019 \"SIPKY\"\nclick 1006\nclick 1003\nset 1010 \"3000\"\nset 1012 \"1000\"\n"
                          "focus 1019\ncheck 215 1\ncheck 1008 1\npicture \"chevron_spacing.png\"\nok\n"),
              IDOK);
    EXPECT_EQ(dialog.values.countMode, 1);
    EXPECT_EQ(dialog.values.endGiven, 1);
    // One radio of each pair: spacing mode, end offset given.
    EXPECT_EQ(dialog.radios, "0101");
    EXPECT_EQ(dialog.values.onEdges, 1);
    EXPECT_EQ(dialog.values.repeat, 1);
    EXPECT_DOUBLE_EQ(dialog.values.spacing, 3000);
    EXPECT_DOUBLE_EQ(dialog.values.endOffset, 1000);
    // 9 m after the given offset: 4 positions 3 m apart, the start offset what is left.
    EXPECT_DOUBLE_EQ(dialog.values.count, 4);
    EXPECT_DOUBLE_EQ(dialog.values.startOffset, 0);
    EXPECT_EQ(missing("chevron_spacing.png", {"3000", "1000"}), std::vector<std::string>{});
    const plat::CBitmap spacing = vxtest::pictures::load(pictures / "chevron_spacing.png");
    EXPECT_TRUE(vxtest::pictures::boxChecked(spacing, "Opakovat"));
    EXPECT_TRUE(vxtest::pictures::boxChecked(spacing, "Šipky i na okrajích pásu"));
    EXPECT_EQ(stored("RADIOINDEX1"), "1");
    EXPECT_EQ(stored("RADIOINDEX2"), "1");
    EXPECT_EQ(stored("REPEAT_ENABLE"), "0");
    EXPECT_EQ(stored("LAST_ENABLE"), "0");
    // The next dialog opens with the boxes checked and the end offset the given one.
    Probe next;
    EXPECT_EQ(run(next, "ok\n"), IDOK);
    EXPECT_EQ(next.values.repeat, 1);
    EXPECT_EQ(next.values.onEdges, 1);
    EXPECT_EQ(next.values.endGiven, 1);
    EXPECT_EQ(next.values.countMode, 1);
    EXPECT_EQ(next.radios, "0101");
}

// An offset that leaves no room is reset when its field is left.
TEST_F(ChevronDialog, OffsetThatLeavesNoRoomIsReset) {
    Probe dialog;
    // A band of 10 drawing units: the 0.01 of room is not scaled (9.999 shows as 10,00).
    dialog.D = {10, 0};
    EXPECT_EQ(run(dialog, "set 1019 \"SIPKY\"\nfocus 1011\nset 1011 \"9.999\"\nfocus 1009\nok\n"), IDOK);
    EXPECT_EQ(dialog.values.startOffset, 0);
    EXPECT_EQ(stored("#1011"), "0");
}

// OK with a value that cannot be read: the dialog stays open and says why;
// corrected, OK ends it with the corrected value.
TEST_F(ChevronDialog, OkWithAnInvalidValueKeepsTheDialogOpen) {
    forget({"chevron_refused.png"});
    Probe dialog;
    EXPECT_EQ(run(dialog, "set 1019 \"SIPKY\"\nset 1009 \"1\"\nok\npicture \"chevron_refused.png\"\n"
                          "set 1009 \"4\"\nok\n"),
              IDOK);
    ASSERT_EQ(dialog.statuses.size(), 2u);
    EXPECT_EQ(dialog.statuses[0], "Počet šipek musí být číslo nejméně 2.");
    EXPECT_EQ(dialog.statuses[1], "");
    // The refused count shown with the reason below the controls.
    EXPECT_EQ(missing("chevron_refused.png", {"Počet šipek musí být číslo nejméně 2.", "1", "3333,33"}),
              std::vector<std::string>{});
    EXPECT_EQ(dialog.values.count, 6);
    // Without a layer the same: the layer is asked for.
    Probe noLayer;
    EXPECT_EQ(run(noLayer, "set 1019 \"\"\nok\n"), IDCANCEL);
    ASSERT_FALSE(noLayer.statuses.empty());
    EXPECT_EQ(noLayer.statuses[0], "Zadejte hladinu šipek.");
}

// A stored repeat of 0 checks the repeat box when the dialog opens.
TEST_F(ChevronDialog, StoredSwitchesCheckTheBoxes) {
    std::ofstream(plat::fs::resolve(iniPath))
        << "[HISTORY]\r\nREPEAT_ENABLE=0\r\nLAST_ENABLE=1\r\nLAYER=VRSTVA\r\n";
    Probe dialog;
    EXPECT_EQ(run(dialog, "ok\n"), IDOK);
    EXPECT_EQ(dialog.values.repeat, 1);
    EXPECT_EQ(dialog.values.onEdges, 0);
    EXPECT_EQ(dialog.layerText, "VRSTVA");
}

} // namespace
} // namespace ts2d270
