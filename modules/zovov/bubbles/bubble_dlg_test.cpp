// The bubble dialogs played by dialog scripts: the entry checks, the options,
// the colour and arrowhead choices, the layer list, the settings written on
// OK and read back by a second run, and the bubble placed from them. The
// pictures go to <build folder>/pictures.

#include "modules/zovov/bubbles/bubble_dlg.h"
#include "modules/zovov/shared/zovov_app.h"

#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace zovov {
namespace {

using namespace plat;

// What a check left behind when its edit lost the focus.
struct Checked {
    // Id of the edit that lost the focus, then the status line and the edit's own text, both read
    // after its check has run.
    int id;
    std::string status, text;
    bool operator==(const Checked&) const = default;
};
// The test framework prints mismatched records through this operator. The status is turned from
// code page 1250 into UTF-8 so that its Czech text stays readable in the log.
std::ostream& operator<<(std::ostream& o, const Checked& c) {
    return o << c.id << " [" << text::cp1250ToUtf8(c.status) << "] " << c.text;
}

// A bubble dialog that records the checks and, at OK, which edits were enabled.
template <class Dialog> class Recording : public Dialog {
  public:
    // One record for each focus loss, in the order they happened, so a check that runs twice shows
    // up as an extra entry.
    std::vector<Checked> checks;
    std::set<int> enabledAtOk;
    // -1 means that OnOK was never reached; otherwise 0 or 1 as the two option boxes stood at the
    // last OK.
    int circleChecked = -1, textChecked = -1;

    // The dialog handles the message first, so the status and the reformatted number are already
    // in the controls when they are read. The two text edits (1018, 1024) are left out because
    // `enter` parks the focus on 1018, and each move away from it would otherwise add a record.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        BOOL r = Dialog::OnCommand(wParam, lParam);
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == EN_KILLFOCUS && id != 1018 && id != 1024) {
            CString status, text;
            this->GetDlgItemText(this->statusId_, status);
            this->GetDlgItemText(id, text);
            checks.push_back({id, status, text});
        }
        return r;
    }
    // The controls are read before the dialog's own OnOK, which may close it. The set is not
    // cleared here, so after a refused OK and a second one it holds the edits enabled at either.
    void OnOK() override {
        for (int id : {1005, 1006, 1007, 1009, 1010, 1012, 1017})
            if (CWnd* w = this->GetDlgItem(id); w && w->IsWindowEnabled())
                enabledAtOk.insert(id);
        circleChecked = static_cast<int>(this->IsDlgButtonChecked(1008));
        textChecked = static_cast<int>(this->IsDlgButtonChecked(1011));
        Dialog::OnOK();
        // The status can be read only while the window exists. After a refused OK it holds the
        // reason for the refusal.
        if (this->m_hWnd) {
            CString status;
            this->GetDlgItemText(this->statusId_, status);
            statusAfterOk = status;
        }
    }
    std::string statusAfterOk;
};

// Kept outside the fixture because `recordError` is a free function and cannot reach a fixture
// member. SetUp empties it, so one test does not see the messages of another.
std::vector<std::string> cutMessages;
void recordError(const char* text) {
    cutMessages.emplace_back(text);
}

class BubbleDialogs : public ::testing::Test {
  protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    vxtest::TempRuntimeRoot root;
    // In the build folder and not under the temporary root. Pictures can therefore outlast a run,
    // which is why some tests delete theirs before they check it.
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    std::string settings = (root.path() / "Zovov.dat").string();
    std::string layerList = (root.path() / "ltlayers.dat").string();
    std::filesystem::path script = root.path() / "script.txt";

    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no dialog is run without
        // its templates.
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        // The script's path is fixed for the whole test, while `run` writes new contents to it
        // before each dialog. The last argument overwrites a value inherited from the environment.
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        // Starts from an empty function table, so that the message function set next is the only
        // one from this fixture; TearDown empties the table again.
        host = HostFunctions{};
        host.err_message = recordError;
        cutMessages.clear();
    }
    void TearDown() override {
        host = HostFunctions{};
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    // Runs the dialog with the script steps (UTF-8 texts are fine: the script is UTF-8).
    template <class D> INT_PTR run(D& dialog, int type, const std::string& steps) {
        // Makes the module's state current until this function returns, so the dialog template is
        // looked up in the module's resources.
        AFX_MANAGE_STATE(&theApp().moduleState);
        // The stream is a temporary and is closed at the end of this statement, so the script is
        // complete on disk before DoModal starts. Opening it truncates the previous script.
        std::ofstream(script) << "dialog " << D::IDD << "\n" << text::cp1250ToUtf8(steps);
        // The type must be set before DoModal because it selects the settings section, B1 to B6,
        // that the dialog loads and later writes.
        dialog.bubble.type = type;
        dialog.settingsFile = settings;
        dialog.layerListFile = layerList;
        return dialog.DoModal();
    }
    std::string stored(const char* section, const char* key) {
        auto v = ini::readValue(settings, section, key);
        // The marker tells a key that is absent from one stored with an empty value.
        return v ? *v : "<none>";
    }
    // Focus the edit, type over it and move on: the edit's check runs.
    static std::string enter(int id, const std::string& text) {
        // The quotes let an empty text through as a value. The focus ends on 1018, whose own focus
        // losses `Recording` ignores, so one call yields one record for `id`.
        return "focus " + std::to_string(id) + "\nset " + std::to_string(id) + " \"" + text +
               "\"\nfocus 1018\n";
    }
};

TEST_F(BubbleDialogs, EntryChecksRefuseIntoTheStatusLineAndReformatWhatPasses) {
    struct Case {
        int id;
        const char* typed;
        const char* status;
        const char* shown; // null: as typed
    };
    // Order matters. A refused edit gets the focus back, so the rows of each edit end with one
    // that passes; otherwise moving on to the next edit would record another check. The rows for
    // 1006 and 1007 come before "Text podle kružnice" is checked, since that option disables both.
    // Passing sizes and angles are shown with one decimal, coefficients with three: 3.14159
    // becomes 3,1 and 1 becomes 1,000.
    const Case cases[] = {
        {1007, "", "Nesprávné zadání.", nullptr},
        {1007, "0.99", "Koeficient musí být větší než 1.", nullptr},
        {1007, "1", "", "1,000"},
        {1006, "0", "Nesprávné zadání.", nullptr},
        {1006, "-1", "Nesprávné zadání.", nullptr},
        {1006, "3.14159", "", "3,1"},
        {1005, "", "Nesprávné zadání.", nullptr},
        {1005, "-30", "", "-30,0"},
        {1012, "-1", "Nesprávné zadání.", nullptr},
        {1012, "0", "", "0,0"},
        {1017, "-1", "Nesprávné zadání.", nullptr},
        {1017, "0", "", "0,0"},
        // The text-height coefficient is enabled with "Text podle kružnice".
        {1010, "0", "Nesprávné zadání.", nullptr},
        {1010, "1.5", "Koeficient musí být menší než 1.", nullptr},
        {1010, "-0.5", "", "-0,500"},
        {1010, "1", "", "1,000"},
        {1009, "0", "Nesprávné zadání.", nullptr},
        {1009, "12.34", "", "12,3"},
    };
    std::string steps = "picture \"bubble_leader_start.png\"\n";
    std::vector<Checked> want;
    for (const Case& c : cases) {
        // The first row for 1010 is the place to switch the option. The same switch keeps the
        // diameter (1009) enabled for the last rows.
        if (c.id == 1010 && std::strcmp(c.typed, "0") == 0)
            steps += "check 1011 1\n";
        steps += enter(c.id, c.typed);
        // A refused entry stays in its edit as typed, which is what a null `shown` stands for.
        want.push_back({c.id, c.status, c.shown ? c.shown : c.typed});
    }
    steps += "picture \"bubble_leader_checked.png\"\nok\n";
    Recording<CBublina> dialog;
    // IDOK also shows that the values left by the last row of each edit pass together when OK
    // checks all of them again.
    ASSERT_EQ(run(dialog, 3, steps), IDOK);
    EXPECT_EQ(dialog.checks, want);
}

TEST_F(BubbleDialogs, SettingsWrittenOnOkAreReadBackAndCancelWritesNothing) {
    {
        Recording<CBublina> first;
        // The option is checked first because the diameter and the height coefficient are disabled
        // while the circle follows the text, which is the default.
        ASSERT_EQ(run(first, 4,
                      "check 1011 1\n" + enter(1009, "12.34") + enter(1010, "0.5") + enter(1005, "90") +
                          enter(1012, "3") + enter(1017, "7") + "set 1018 \"12\"\nset 1024 \"3\"\n" +
                          "choose 1022 2\nclick 1016\nok\n"),
                  IDOK);
    }
    EXPECT_EQ(stored("B4", "Text1"), "12");
    EXPECT_EQ(stored("B4", "Text2"), "3");
    // What is stored is the text as reformatted by the check, so the typed 12.34 has already
    // become 12,3.
    EXPECT_EQ(stored("B4", "Prumer"), "12,3");
    EXPECT_EQ(stored("B4", "Koef2"), "0,500");
    EXPECT_EQ(stored("B4", "Uhel"), "90,0");
    // The arrow size goes to the common SIZE section and not to B4, so it is not kept separately
    // for each bubble type.
    EXPECT_EQ(stored("SIZE", "Size"), "3,0");
    EXPECT_EQ(stored("B4", "Dcary"), "7,0");
    EXPECT_EQ(stored("B4", "Colour"), "2");
    EXPECT_EQ(stored("B4", "K1"), "0");
    EXPECT_EQ(stored("B4", "K2"), "1");
    EXPECT_EQ(stored("B4", "Obr"), "2");
    // The leader dialog leaves the arrowhead of the leader dialogs alone.
    EXPECT_EQ(stored("STYLE", "Akt"), "<none>");

    const std::filesystem::path readBack = vxtest::buildDir() / "pictures" / "bubble_leader_read_back.png";
    std::filesystem::remove(readBack); // one an earlier run left proves nothing
    Recording<CBublina> second;
    // Nothing is typed in this run, so the values compared below can come only from the file.
    ASSERT_EQ(run(second, 4, "picture \"bubble_leader_read_back.png\"\nok\n"), IDOK);
    EXPECT_EQ(second.text1, "12");
    EXPECT_EQ(second.text2, "3");
    EXPECT_EQ(second.diameter, "12,3");
    EXPECT_EQ(second.heightCoef, "0,500");
    EXPECT_EQ(second.angle, "90,0");
    EXPECT_EQ(second.arrowSize, "3,0");
    EXPECT_EQ(second.lineLength, "7,0");
    EXPECT_EQ(second.colourIndex, 2);
    EXPECT_EQ(second.bubble.shape, 2);
    EXPECT_EQ(second.circleChecked, 0);
    EXPECT_EQ(second.textChecked, 1);
    // The text height (1006) and the diameter coefficient (1007) are missing because the stored K2
    // makes the text follow the circle.
    EXPECT_EQ(second.enabledAtOk, (std::set<int>{1005, 1009, 1010, 1012, 1017}));
    // The picture shows them: each value in its field, the text switch checked and the circle's not, the
    // colour's swatch red left of its name.
    namespace pictures = vxtest::pictures;
    const plat::CBitmap picture = pictures::load(readBack);
    EXPECT_EQ(pictures::missingTexts(picture, {"12,3", "0,500", "90,0", "3,0", "7,0", "3", "Červená"}),
              std::vector<std::string>{});
    EXPECT_TRUE(pictures::boxChecked(picture, "Text podle kružnice"));
    EXPECT_FALSE(pictures::boxChecked(picture, "Kružnice podle textu"));
    const pictures::TextSeen colour = pictures::textOnce(picture, "Červená");
    // Samples a rectangle 17 wide and 8 high that ends 17 to the left of the colour's name; more
    // than nine tenths of it must be pure red.
    EXPECT_GT(pictures::shareOf(picture,
                                plat::RECT{colour.at.x - 34, colour.at.y, colour.at.x - 17, colour.at.y + 8},
                                plat::RGB(255, 0, 0)),
              0.9);

    // Another type keeps its own section; Cancel writes nothing.
    Recording<CBublina1> cancelled;
    // The 5 passes its check before Cancel, so even an accepted entry does not reach the file
    // without OK.
    ASSERT_EQ(run(cancelled, 1, enter(1006, "5") + "cancel\n"), IDCANCEL);
    EXPECT_EQ(stored("B1", "Vyska"), "<none>");
    Recording<CBublina1> point;
    ASSERT_EQ(run(point, 1, enter(1006, "5") + "ok\n"), IDOK);
    EXPECT_EQ(stored("B1", "Vyska"), "5,0");
    EXPECT_EQ(stored("B1", "Colour"), "1");
    // The default 2.5 was written by the first run although its edit was disabled then. The 5,0
    // just stored under B1 has not touched it.
    EXPECT_EQ(stored("B4", "Vyska"), "2,5");
}

TEST_F(BubbleDialogs, OptionsEnableTheirSizesFromTheFileAndByClicks) {
    // The angle (1005) is enabled in each case. With the circle from the text, the height and the
    // diameter coefficient join it; with the text from the circle, the diameter and the height
    // coefficient; with neither, both sizes and no coefficient. Checking one option clears the
    // other, but clearing one does not check the other.
    struct Case {
        const char* k1;
        const char* k2;
        const char* steps;
        int circle, text;
        std::set<int> enabled;
    };
    const Case cases[] = {
        {"1", "1", "", 1, 0, {1005, 1006, 1007}}, // both stored: the circle from the text wins
        {"0", "1", "", 0, 1, {1005, 1009, 1010}},
        {"0", "0", "", 0, 0, {1005, 1006, 1009}},
        {"1", "0", "check 1008 0\n", 0, 0, {1005, 1006, 1009}},
        {"1", "0", "check 1011 1\n", 0, 1, {1005, 1009, 1010}},
        {"0", "1", "check 1008 1\n", 1, 0, {1005, 1006, 1007}},
        {"0", "1", "check 1011 0\n", 0, 0, {1005, 1006, 1009}},
    };
    for (const Case& c : cases) {
        // Both keys are set for each case because the cases share one file and the OK of the
        // previous case wrote its options back.
        ini::writeString(settings, "B1", "K1", c.k1);
        ini::writeString(settings, "B1", "K2", c.k2);
        Recording<CBublina1> dialog;
        ASSERT_EQ(run(dialog, 1, std::string(c.steps) + "ok\n"), IDOK);
        SCOPED_TRACE(std::string(c.k1) + c.k2 + c.steps);
        EXPECT_EQ(dialog.circleChecked, c.circle);
        EXPECT_EQ(dialog.textChecked, c.text);
        EXPECT_EQ(dialog.enabledAtOk, c.enabled);
    }
}

TEST_F(BubbleDialogs, ArrowheadStartsWithTheStoredOneElseTheCadsOwn) {
    struct Case {
        const char* stored; // null: none
        const char* steps;
        double start[2], end[2];
        const char* block;
        int index;
    };
    // Entry 18 is the one whose block depends on the leader: from (0,0) up to (10,10) it is
    // _VXLINE2, from (0,10) down to (10,0) it is _VXLINE1. A click on the preview moves one entry
    // on, so two clicks from the default 3 give 5.
    const Case cases[] = {
        {nullptr, "", {0, 0}, {10, 10}, ".", 3},
        {"Tečky", "", {0, 0}, {10, 10}, "_DOT", 2},
        {"Nic takového", "", {0, 0}, {10, 10}, ".", 3},
        {nullptr, "choose 1019 \"Žádné\"\n", {0, 0}, {10, 10}, "_NONE", 0},
        {nullptr, "choose 1019 18\n", {0, 0}, {10, 10}, "_VXLINE2", 18},
        {nullptr, "choose 1019 18\n", {0, 10}, {10, 0}, "_VXLINE1", 18},
        {"Vxline", "click 1020\n", {0, 0}, {10, 10}, "_NONE", 0}, // the preview steps past 18 to 0
        {nullptr, "click 1020\nclick 1020\n", {0, 0}, {10, 10}, "_OBLIQUE", 5},
    };
    for (const Case& c : cases) {
        ini::writeString(settings, "STYLE", "Akt", c.stored);
        Recording<CBublina> dialog;
        // The leader's ends are filled before the run, as the command does, because choosing an
        // arrowhead already uses them to pick the block.
        dialog.bubble.leaderStart[0] = c.start[0], dialog.bubble.leaderStart[1] = c.start[1];
        dialog.bubble.leaderEnd[0] = c.end[0], dialog.bubble.leaderEnd[1] = c.end[1];
        ASSERT_EQ(run(dialog, 3, std::string(c.steps) + "ok\n"), IDOK);
        SCOPED_TRACE(c.steps);
        EXPECT_STREQ(dialog.bubble.arrowBlockName, c.block);
        EXPECT_EQ(dialog.arrowIndex, c.index);
    }
}

TEST_F(BubbleDialogs, LayersFromTheListAndTextsCutToTheirFields) {
    std::ofstream(layerList) << "VXTEXTY_A\r\nOSY\r\nVXBUBLINY_X\r\nVXBUBLINY_ZOVOV\r\n"
                             << std::string(120, 'V') << "\r\n";
    {
        Recording<CBublina1> dialog;
        // Stands for the command's layer argument. The list names VXBUBLINY_ZOVOV, so that layer
        // replaces it.
        std::strcpy(dialog.bubble.textLayer, "ARGUMENT");
        ASSERT_EQ(run(dialog, 1, "picture \"bubble_point_layers.png\"\nok\n"), IDOK);
        // The names keep the order of the file and carry no line-end characters. OSY and the line
        // of 120 letters are not offered.
        EXPECT_EQ(dialog.layers, (std::vector<std::string>{"VXTEXTY_A", "VXBUBLINY_X", "VXBUBLINY_ZOVOV"}));
        EXPECT_STREQ(dialog.bubble.textLayer, "VXBUBLINY_ZOVOV");
        EXPECT_TRUE(cutMessages.empty());
    }
    // Without a list file no layers are offered, and the command's argument stays in force.
    std::filesystem::remove(layerList);
    {
        Recording<CBublina1> dialog;
        std::strcpy(dialog.bubble.textLayer, "ARGUMENT");
        ASSERT_EQ(run(dialog, 2, "ok\n"), IDOK);
        EXPECT_TRUE(dialog.layers.empty());
        EXPECT_STREQ(dialog.bubble.textLayer, "ARGUMENT");
    }
    {
        Recording<CBublina> dialog;
        ASSERT_EQ(run(dialog, 3, "set 1021 \"\"\nok\n"), IDOK);
        // An emptied layer entry becomes layer 0.
        EXPECT_STREQ(dialog.bubble.textLayer, "0");
    }
    // Overlong texts stop at their fields' limit, and what the drawing would
    // cut is refused at OK; an overlong layer is cut, the user told.
    const std::string longText(350, '7'), longLayer(60, 'L'), fitting(255, '8');
    Recording<CBublina1> dialog;
    // Typing stops at 299 characters, which is still above the drawing's 255, so the first OK is
    // refused for text 1 and the second for text 2. The third passes, as 255 is just within the
    // limit. `set` puts all 60 characters into the layer, leaving the cut to 49 to the dialog.
    ASSERT_EQ(run(dialog, 2,
                  "type 1018 \"" + longText + "\"\ntype 1024 \"" + longText + "\"\nset 1021 \"" + longLayer +
                      "\"\nok\nset 1018 \"" + fitting + "\"\nok\nset 1024 \"" + fitting + "\"\nok\n"),
              IDOK);
    EXPECT_EQ(std::string(dialog.bubble.text1), fitting);
    EXPECT_EQ(std::string(dialog.bubble.text2), fitting);
    EXPECT_EQ(std::string(dialog.bubble.textLayer), longLayer.substr(0, 49));
    // One message for three OKs: the two refused ones end before the layer is copied and cut.
    EXPECT_EQ(cutMessages, (std::vector<std::string>{"Text je delší než 49 znaků a byl zkrácen."}));
}

// A number longer than a text value of the drawing holds is refused at OK
// in the status line: nothing stored, nothing placed, the dialog stays open.
TEST_F(BubbleDialogs, ANumberTheDrawingWouldCutIsRefused) {
    struct Case {
        int type;
        int id;
    };
    // The two cases put the long text into the first and the second field in turn, so both are
    // covered.
    for (const Case& c : {Case{3, 1018}, Case{4, 1024}}) {
        SCOPED_TRACE(c.type);
        std::filesystem::remove(settings);
        Recording<CBublina> dialog;
        dialog.bubble.units = 1000;
        dialog.bubble.scale = 1;
        // 256 characters fit the edit's 299 but are one more than the drawing takes. The other
        // text is a valid number, so only the long one can cause the refusal. The closing cancel
        // is needed because the dialog stays open.
        const std::string steps = "set 1018 \"1\"\nset 1024 \"2\"\nset " + std::to_string(c.id) + " \"" +
                                  std::string(256, '9') +
                                  "\"\nok\npicture \"bubble_text_refused.png\"\ncancel\n";
        EXPECT_EQ(run(dialog, c.type, steps), IDCANCEL);
        EXPECT_EQ(stored(("B" + std::to_string(c.type)).c_str(), "Text1"), "<none>");
        // The record is still empty too: the refusal comes before any text is copied into it.
        EXPECT_EQ(dialog.bubble.text1[0], 0);
        EXPECT_EQ(dialog.statusAfterOk, "Text je delší než 255 znaků, výkres by jej zkrátil. Zkraťte jej.");
    }
}

TEST_F(BubbleDialogs, ReturnNeverClosesTheDialogAndOkPlacesTheBubble) {
    Recording<CBublina> dialog;
    dialog.bubble.units = 1000;
    dialog.bubble.scale = 2;
    dialog.bubble.callerColour = 3;
    dialog.bubble.leaderEnd[0] = 10, dialog.bubble.leaderEnd[1] = 10;
    // Return is pressed in a text edit, the layer, the colour list and a number edit while text 1
    // is "1". It becomes "7" only afterwards, so a dialog closed by one of those keys would fail
    // the check of text 1 below.
    const std::string steps =
        "set 1018 \"1\"\nkey Return 1018\nfocus 1021\nkey Return 1021\nkey Return 1022\n"
        "key Return 1006\nset 1018 \"7\"\nchoose 1022 0\n"
        "picture \"bubble_leader_placed.png\"\nok\n";
    ASSERT_EQ(run(dialog, 3, steps), IDOK);
    EXPECT_STREQ(dialog.bubble.text1, "7");
    // Colour "Nastavená": the caller's colour for the attributes too.
    EXPECT_TRUE(dialog.bubble.useCallerColour);
    EXPECT_EQ(dialog.bubble.attributeColour, 3);
    // Circle from the text: D = 4 * 2.5 * 2, H = 2.5 * 2; shape 1 right of the end, L = 10 * 2.
    EXPECT_DOUBLE_EQ(dialog.bubble.diameter, 20);
    EXPECT_DOUBLE_EQ(dialog.bubble.textHeight, 5);
    // The default arrow size 2.5 times the scale 2.
    EXPECT_DOUBLE_EQ(dialog.bubble.arrowSize, 5);
    EXPECT_DOUBLE_EQ(dialog.bubble.centre[0], 10 + 20 + 10);
    EXPECT_DOUBLE_EQ(dialog.bubble.centre[1], 10);
    // A fifth of the diameter of 20.
    EXPECT_DOUBLE_EQ(dialog.bubble.numberOffset, 4);
}

// A stored shape the dialog lacks places the bubble as shape 1 (as the
// leader dialogs fall back) and is not written back.
TEST_F(BubbleDialogs, StoredShapeOutsideTheThreeFallsBackToTheFirst) {
    // Just below and just above the range 1 to 3, a negative number and a text that is no number.
    for (const char* value : {"0", "4", "-1", "x"}) {
        SCOPED_TRACE(value);
        ini::writeString(settings, "B3", "Obr", value);
        Recording<CBublina> dialog;
        dialog.bubble.units = 1000;
        dialog.bubble.scale = 1;
        dialog.bubble.leaderEnd[0] = 10, dialog.bubble.leaderEnd[1] = 10;
        ASSERT_EQ(run(dialog, 3, "ok\n"), IDOK);
        EXPECT_EQ(dialog.bubble.shape, 1);
        // Shape 1 right of the end: the centre L + D / 2 beyond it (circle from the text, D = 10).
        EXPECT_DOUBLE_EQ(dialog.bubble.centre[0], 10 + 10 + 5);
        // OK writes the shape actually used, so the stored value is replaced by 1.
        EXPECT_EQ(stored("B3", "Obr"), "1");
    }
}

TEST_F(BubbleDialogs, PointDialogPlacesTheNumbersAndTheRimPoints) {
    // A picture a previous run left proves nothing.
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "bubble_cut_line.png");
    Recording<CBublina1> dialog;
    dialog.bubble.units = 1;
    dialog.bubble.scale = 100;
    double centre[3] = {50, 0, 0};
    // Copies three doubles, the size of the local array, into the record as the picked point on
    // the line.
    std::memcpy(dialog.bubble.centre, centre, sizeof centre);
    dialog.bubble.secondEnd[0] = 100;
    ASSERT_EQ(run(dialog, 6,
                  "check 1008 0\n" + enter(1009, "10") + "choose 1022 \"Modrá\"\n" +
                      "picture \"bubble_cut_line.png\"\nok\n"),
              IDOK);
    // Units 1: D = 10 * 100 / 1000.
    EXPECT_DOUBLE_EQ(dialog.bubble.diameter, 1);
    // "Modrá" gives the attributes colour 5, and the caller's colour stays unused, unlike with
    // entry 0.
    EXPECT_EQ(dialog.bubble.attributeColour, 5);
    EXPECT_FALSE(dialog.bubble.useCallerColour);
    // The numbers sit a fifth of the diameter above and below the line: 0.2 * 1 on either side.
    EXPECT_DOUBLE_EQ(dialog.bubble.number1[1], 0.2);
    EXPECT_DOUBLE_EQ(dialog.bubble.number2[1], -0.2);
    // The rim points lie half the diameter from the centre along the line: 50 - 0.5 and 50 + 0.5.
    EXPECT_DOUBLE_EQ(dialog.bubble.rim1[0], 49.5);
    EXPECT_DOUBLE_EQ(dialog.bubble.rim2[0], 50.5);
    for (const char* name : {"bubble_cut_line.png"})
        EXPECT_TRUE(std::filesystem::exists(pictures / name)) << name;
}

TEST_F(BubbleDialogs, HelpOpensTheTopicOfTheDialogAndType) {
    // Loaded before the first dialog and released after the log is read. If loading fails, the
    // test stops here with the loader's message.
    ModuleHandle help = loadModule((vxtest::buildDir() / "bin" / "standins" / "vxhelp.dll").string());
    ASSERT_NE(help, nullptr) << lastModuleError();
    {
        CBublina leader;
        leader.helpFile = "C:\\VX\\vornexlt.hlp";
        run(leader, 4, "click 1000\ncancel\n");
    }
    // Type 2 must give topic 70 and type 5 topic 72, the two results of `CBublina1::helpTopic`.
    for (int type : {2, 5}) {
        CBublina1 point;
        point.helpFile = "C:\\VX\\vornexlt.hlp";
        run(point, type, "click 1000\ncancel\n");
    }
    std::ifstream log(runtimeRoot() / "help.log");
    std::stringstream all;
    all << log.rdbuf();
    // The whole log is compared, so the order of the calls counts, and a second call for one click
    // would fail as well.
    EXPECT_EQ(all.str(),
              "C:\\VX\\vornexlt.hlp|1|71|0\nC:\\VX\\vornexlt.hlp|1|70|0\nC:\\VX\\vornexlt.hlp|1|72|0\n");
    freeModule(help);
}

} // namespace
} // namespace zovov
