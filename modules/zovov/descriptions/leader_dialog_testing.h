#pragma once
// What the tests of the two leader dialogs (combined and single) share: a
// host whose current layer is AKTUALNI_HLADINA, a dialog that records what
// it showed when the script ended it, a fixture that points the module at a
// settings file of its own, writes the dialog scripts and reads the settings
// back, and the cases both dialogs pass alike (LeaderDialogCases).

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
#include "tests/support/renames_into.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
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

// The cases both leader dialogs pass alike, over dialog D (COdkaz or
// CSd1); the fixture of each says how its command feeds it (feedDialog).
template <class D> class LeaderDialogCases : public LeaderDialogTest {
  protected:
    using ProbedDialog = Probed<D>;
    using LeaderDialogTest::LeaderDialogTest;

    // What the command reads into the dialog: an MTEXT `width` wide at (12, 12.5) attached top
    // left, the LINE (0, 0) to (10, 20) of `lineColour`, two rows; a drawing in metres at 1:50.
    virtual void feedDialog(D& d, int sizeClass, int lineColour, double width) = 0;
    void feed(D& d, int sizeClass, int lineColour = 256, double width = 30) {
        feedDialog(d, sizeClass, lineColour, width);
    }
    // The colour the writers take after OK.
    virtual int colourTaken(const D& d) const { return d.colour; }

    // An entry refused (or taken) while the dialog stays open: the message
    // line and the two spacings it shows (null: not looked at).
    struct EntryCase {
        const char* what;
        int shape;
        std::string steps;
        const char* message;
        const char* first;
        const char* second;
    };
    template <size_t n> void expectEntryChecks(const EntryCase (&cases)[n]) {
        for (const EntryCase& c : cases) {
            SCOPED_TRACE(c.what);
            store("Picture_S1", std::to_string(c.shape).c_str());
            script(c.steps + "cancel\n");
            ProbedDialog d;
            feed(d, 1);
            EXPECT_EQ(d.DoModal(), plat::IDCANCEL);
            EXPECT_EQ(d.seen.message, c.message);
            if (c.first) {
                EXPECT_EQ(d.seen.first, c.first);
            }
            if (c.second) {
                EXPECT_EQ(d.seen.second, c.second);
            }
        }
        // Cancel stored nothing of the class.
        EXPECT_EQ(stored("Akt_S1"), "<none>");
        EXPECT_EQ(stored("DIM1_1_1"), "<none>");
    }

    // A colour chosen (or taken from what is stored: `storedIndex`, null
    // leaves the file as the case before left it) and what the leader and
    // the swatch get after OK.
    struct ColourCase {
        const char* what;
        int sizeClass, lineColour;
        const char* storedIndex;
        const char* steps;
        int colour, swatch;
    };
    template <size_t n> void expectColourChoices(const ColourCase (&cases)[n]) {
        for (const ColourCase& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.storedIndex)
                store("Colour_S1", c.storedIndex);
            script(std::string(c.steps) + "ok\n");
            ProbedDialog d;
            feed(d, c.sizeClass, c.lineColour);
            ASSERT_EQ(d.DoModal(), plat::IDOK);
            EXPECT_EQ(colourTaken(d), c.colour);
            EXPECT_EQ(d.swatch.colourIndex, c.swatch);
        }
    }

    // A shape stored (with the length-by-text flag on when the text has no
    // width), the steps, and the shape group's controls that follow: the
    // first spacing's combo moved down from its template position, the
    // sketch, the length-by-text option, the second spacing enabled.
    struct ShapeCase {
        const char* what;
        int startShape;
        double width;
        const char* steps;
        int shape, moved, sketch;
        bool option, secondEnabled;
    };
    template <size_t n> void expectShapeGroups(const ShapeCase (&cases)[n], const char* picture) {
        // Template position of combo 1012 in pixels (an under shape leaves it there).
        int templateTop = 0;
        {
            script("cancel\n");
            store("Picture_S1", "3");
            ProbedDialog d;
            feed(d, 1);
            d.DoModal();
            templateTop = d.seen.firstTop;
            EXPECT_EQ(d.sketchSelector, 1);
        }
        for (const ShapeCase& c : cases) {
            SCOPED_TRACE(c.what);
            store("Picture_S1", std::to_string(c.startShape).c_str());
            store("Lenght_S1", c.width == 0 ? "1" : "0");
            script(std::string(c.steps) + "picture \"" + picture + "\"\ncancel\n");
            ProbedDialog d;
            feed(d, 1, 256, c.width);
            d.DoModal();
            EXPECT_EQ(d.leaderShape, c.shape);
            EXPECT_EQ(d.seen.firstTop - templateTop, c.moved);
            EXPECT_EQ(d.sketchSelector, c.sketch);
            EXPECT_EQ(d.seen.checkVisible, c.option);
            EXPECT_EQ(d.seen.widthVisible, c.option);
            EXPECT_EQ(d.seen.secondEnabled, c.secondEnabled);
            int marked = 0;
            for (auto& b : d.shapeButtons)
                marked += b.selected;
            EXPECT_EQ(marked, 1);
            EXPECT_EQ(d.shapeButtons[c.shape - 1].selected, 1);
            EXPECT_EQ(d.shapeButtons[c.shape - 1].shape, c.shape);
            EXPECT_EQ(d.seen.probe, 1);
        }
    }

    // Enters the class settings for size class 2 (layer POPISY_NOVE, yellow, small dots of 3,
    // `shapeClicks` on the way to shape 3, the length by the text, spacings 2 and 6), pictures
    // them in `picture` and answers OK: what the dialog took.
    void enterSettings(ProbedDialog& d, const char* shapeClicks, const char* picture) {
        script(std::string("set 1003 \"POPISY_NOVE\"\nkey Return 1003\n"
                           "drop 1004\nchoose 1004 3\n"  // "Žlutá"
                           "drop 1019\nchoose 1019 12\n" // "Tečky malé"
                           "set 1002 \"3\"\n") +
               shapeClicks +
               "check 1008 1\n"
               "set 1012 \"2,0\"\nfocus 1012\nfocus 1013\n"
               "set 1013 \"6,0\"\nfocus 1013\nfocus 1012\n"
               "picture \"" +
               picture + "\"\nok\n");
        feed(d, 2);
        ASSERT_EQ(d.DoModal(), plat::IDOK);
        EXPECT_EQ(d.seen.message, "");
        EXPECT_EQ(d.leaderShape, 3);
        EXPECT_EQ(d.colour, 2);
        EXPECT_STREQ(d.arrowBlockName, "_DOTSMALL");
        EXPECT_STREQ(d.leader.layer, "POPISY_NOVE");
        EXPECT_EQ(d.firstSpacing, 2.0);
        EXPECT_EQ(d.secondSpacing, 6.0);
        EXPECT_EQ(d.lengthByText, 1);
        // 3 paper millimetres at 1:50 in a drawing in metres.
        EXPECT_DOUBLE_EQ(d.arrowSize, 3 * 50 / 1000.0);
    }

    // The class settings the tests enter (layer POPISY_NOVE, yellow, small dots of 3, shape 3,
    // spacings 2 and 6 with the length by the text) as OK stored them for size class 2; the
    // spacings of the shapes left on the way kept their defaults.
    void expectEnteredSettingsStored(std::initializer_list<int> shapesLeft) {
        EXPECT_EQ(stored("LAYER_M"), "POPISY_NOVE");
        EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
        EXPECT_EQ(stored("Akt_M1"), "Tečky malé");
        EXPECT_EQ(stored("Size_M1"), "3,0");
        EXPECT_EQ(stored("Lenght_M1"), "1");
        EXPECT_EQ(stored("Picture_M1"), "3");
        EXPECT_EQ(stored("Colour_M1"), "3");
        EXPECT_EQ(stored("DIM1_2_3"), "2,0");
        EXPECT_EQ(stored("DIM2_2_3"), "6,0");
        for (int shape : shapesLeft) {
            EXPECT_EQ(stored(("DIM1_2_" + std::to_string(shape)).c_str()), "1,0") << shape;
            EXPECT_EQ(stored(("DIM2_2_" + std::to_string(shape)).c_str()), "5,0") << shape;
        }
        // Nothing of another class.
        EXPECT_EQ(stored("LAYER_S"), "<none>");
        EXPECT_EQ(stored("Akt_S1"), "<none>");
    }

    // A second run of size class 2 after those settings: it shows them and OK takes them.
    void expectSecondRunReadsThemBack(const char* picture) {
        script(std::string("picture \"") + picture + "\"\nok\n");
        ProbedDialog again;
        feed(again, 2);
        ASSERT_EQ(again.DoModal(), plat::IDOK);
        EXPECT_EQ(again.leaderShape, 3);
        EXPECT_EQ(again.colourIndex, 3);
        EXPECT_EQ(again.colour, 2);
        EXPECT_STREQ(again.arrowBlockName, "_DOTSMALL");
        EXPECT_EQ(again.arrowPreview.arrowIndex, 12);
        EXPECT_STREQ(again.leader.layer, "POPISY_NOVE");
        // The history read back (the layer extension, when built beside the program, adds its own
        // items after it).
        ASSERT_FALSE(again.seen.layers.empty());
        EXPECT_EQ(again.seen.layers.front(), "POPISY_NOVE");
        EXPECT_EQ(std::count(again.seen.layers.begin(), again.seen.layers.end(), "POPISY_NOVE"), 1);
        EXPECT_EQ(again.seen.first, "2,0");
        EXPECT_EQ(again.seen.second, "6,0");
        EXPECT_EQ(again.seen.arrowSize, "3,0");
        EXPECT_EQ(again.lengthByText, 1);
        EXPECT_FALSE(again.seen.secondEnabled); // the text gives the line's length
    }

    // Layer, history, class keys and spacings: one replace of the settings file.
    void expectOkSavesInOneReplace() {
        store("KEPT", "1");
        script("set 1003 \"POPISY_NOVE\"\nkey Return 1003\nok\n");
        vxtest::RenamesInto renames(root.path());
        ASSERT_TRUE(renames.watching());
        {
            ProbedDialog d;
            feed(d, 2);
            ASSERT_EQ(d.DoModal(), plat::IDOK);
        }
        EXPECT_EQ(renames.count("Zovov.dat"), 1);
        EXPECT_EQ(stored("KEPT"), "1");
        EXPECT_NE(stored("LAYER_M_HISTORY"), "<none>");
        EXPECT_NE(stored("Picture_M1"), "<none>");
        EXPECT_NE(stored("DIM1_2_1"), "<none>");
    }

    // Without a size class the class keys stored are neither read nor
    // written (the arrowhead comes from "Akt"); OK answers `picture`.
    void expectNoClassKeysUsed(ProbedDialog& d, const char* picture) {
        store("Akt", "Otevřené");
        store("LAYER_S", "Z_TRIDY");
        store("Akt_S1", "Tečky");
        store("Picture_S1", "4");
        script(std::string("picture \"") + picture + "\"\nok\n");
        feed(d, 0);
        ASSERT_EQ(d.DoModal(), plat::IDOK);
        EXPECT_STREQ(d.arrowBlockName, "_OPEN");
        EXPECT_EQ(d.leaderShape, 1);
        EXPECT_EQ(stored("LAYER_S"), "Z_TRIDY");
        EXPECT_EQ(stored("Picture_S1"), "4");
        for (const char* key : {"LAYER_M", "LAYER_L", "Akt_M1", "Size_S1", "Picture_M1", "Colour_S1"})
            EXPECT_EQ(stored(key), "<none>") << key;
        // The spacings of class 0 are kept as any other.
        EXPECT_EQ(stored("DIM1_0_1"), "1,0");
    }

    // A click on the arrowhead preview after the last arrowhead selects the first.
    void expectArrowPreviewClickSelectsTheNext() {
        store("Akt_S1", "Vxline");
        script("click 1032\nok\n");
        ProbedDialog d;
        feed(d, 1);
        ASSERT_EQ(d.DoModal(), plat::IDOK);
        EXPECT_EQ(d.arrowPreview.arrowIndex, 0);
        EXPECT_STREQ(d.arrowBlockName, "_NONE");
        EXPECT_EQ(stored("Akt_S1"), "Žádné");
    }

    void expectHelpTopic(int topic) {
        std::string log = helpLogOf([&] {
            ProbedDialog d;
            feed(d, 1);
            d.DoModal();
        });
        EXPECT_NE(log.find("vornexlt.hlp|1|" + std::to_string(topic) + "|"), std::string::npos) << log;
    }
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
