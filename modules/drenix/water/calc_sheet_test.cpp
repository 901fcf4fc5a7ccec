// The water-supply calculation's sheet played by dialog scripts over the
// three-floor house: its endings and questions, the route page's method,
// material and velocity (each recalculating, a velocity that is not a
// positive number refused), the settings page's switches, a problem page
// removing itself from its own handler, and pictures of the pages.
#include "dxf/dxf_read.h"
#include "modules/drenix/water/calc_audit_page.h"
#include "modules/drenix/water/calc_preview.h"
#include "modules/drenix/water/calc_sheet.h"
#include "modules/drenix/water/calc_sheet_testing.h"
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/water_testing.h"
#include "platform/dialog/cursor_resource.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/xmessagebox.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/replace_kills.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

namespace drenix {
namespace {

using namespace water_testing;

// A picture the dialog script saves, removed before the run: a picture an
// earlier run left proves nothing.
std::filesystem::path freshCalcPicture(const char* name) {
    const std::filesystem::path file = vxtest::buildDir() / "pictures" / name;
    std::filesystem::remove(file);
    return file;
}

// The share of the pixels of a row (or, `column` set, a column) of a picture that have `colour`.
double calcPictureShare(const plat::CBitmap& picture, int at, plat::COLORREF colour, bool column = false) {
    const plat::SIZE size = picture.GetSize();
    const int count = column ? size.cy : size.cx;
    int same = 0;
    for (int i = 0; i < count; ++i)
        same += (column ? picture.GetPixel(at, i) : picture.GetPixel(i, at)) == colour;
    return count > 0 ? double(same) / count : 0;
}

namespace pictures = vxtest::pictures;

// A picture of a dialog: loaded, its caption bar across the top, `shows`
// in it and `hides` nowhere. Its size.
plat::SIZE expectCalcDialogPicture(const std::filesystem::path& file, const std::vector<std::string>& shows,
                                   const std::vector<std::string>& hides = {}) {
    const plat::CBitmap picture = pictures::load(file);
    EXPECT_GT(calcPictureShare(picture, 8, plat::RGB(0, 0, 128)), 0.5) << file;
    EXPECT_EQ(pictures::missingTexts(picture, shows), std::vector<std::string>{}) << file;
    for (const std::string& text : hides)
        EXPECT_EQ(pictures::findText(picture, text).size(), 0u) << file << ": " << text;
    return picture.GetSize();
}

// The sheet's buttons in its bottom right corner, wherever its size put it.
void expectCalcButtonsInTheCorner(const std::filesystem::path& file) {
    const plat::CBitmap picture = pictures::load(file);
    const plat::SIZE size = picture.GetSize();
    EXPECT_EQ(pictures::missingTexts(picture, {"OK", "Storno", "Nápověda"},
                                     plat::RECT{size.cx - 320, size.cy - 60, size.cx, size.cy}),
              std::vector<std::string>{})
        << file;
}

// The sample catalogue's sizes of the four materials, in material order.
const std::vector<std::vector<std::string>> calcSheetSizes = {
    {"15", "20", "25", "32", "40", "50", "65", "80", "100"},
    {"15x1", "18x1", "22x1.2", "28x1.2", "35x1.5", "42x1.5", "54x1.5", "76.1x2", "88.9x2"},
    {"12x1", "15x1", "18x1", "22x1", "28x1.5", "35x1.5", "42x1.5", "54x2", "64x2", "76.1x2"},
    {"16x2.2", "20x2.8", "25x3.5", "32x4.4", "40x5.5", "50x6.9", "63x8.6", "75x10.3", "90x12.3", "110x15.1"}};

// TZB_LIN.DAT giving each material these sizes.
void writeCalcSheetSizes(const std::vector<std::vector<std::string>>& sizes) {
    std::ofstream f(fake_host::Installed::dataFolder() / "TZB_LIN.DAT", std::ios::binary | std::ios::trunc);
    f << "[MODULE_Z]\r\n";
    const ConduitCalc names;
    for (int i = 0; i < materialCount; ++i)
        f << "MJ" << i << "=" << names.materials[i].name << "\r\n";
    for (size_t r = 0; r < 10; ++r) {
        f << "DIM" << r << "=";
        for (size_t m = 0; m < sizes.size(); ++m)
            f << (m ? ";" : "") << (r < sizes[m].size() ? sizes[m][r] : "");
        f << "\r\n";
    }
}

struct CalcSheet : WaterNet {
    ConduitCalc calc;

    void SetUp() override {
        std::filesystem::create_directories(fake_host::Installed::dataFolder());
        writeCalcSheetSizes(calcSheetSizes);
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        unsetenv("VORNEX_PICTURE_DIR");
        setAuditPageMaker(nullptr);
    }
    void script(const std::string& steps, const std::string& answers = "") {
        auto p = root.path() / "sheet.txt";
        std::ofstream(p) << plat::text::cp1250ToUtf8("dialog 110\n" + steps);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
        std::filesystem::remove(root.path() / "msgbox.pos");
        auto a = root.path() / "answers.txt";
        std::ofstream(a) << answers;
        setenv("VORNEX_MSGBOX_SCRIPT", a.c_str(), 1);
    }
    // The house, with a tap left alone when the audit is to find a problem.
    void load(bool problem = false) { loadInto(calc, problem); }
    void loadInto(ConduitCalc& c, bool problem) {
        for (resbuf_16* l : d.lists)
            freeResbufList(l);
        d.lists.clear();
        house(d);
        if (problem)
            d.tap({50000, 50000}, "1.NP"); // touches no pipe
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        ASSERT_TRUE(c.load() && c.readNetwork() && c.buildBranches());
        ASSERT_EQ(c.scheme.audit.isEmpty(), !problem);
    }
    // A network of its own drawing in place of the house.
    void loadNet(ConduitCalc& c, const std::function<void(Drawing&)>& draw) {
        for (resbuf_16* l : d.lists)
            freeResbufList(l);
        d.lists.clear();
        draw(d);
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        ASSERT_TRUE(c.load() && c.readNetwork() && c.buildBranches());
    }
    BranchNode* supply() const { return calc.scheme.branches[0][0]->root(); }
    // The supply's diameter for its three taps of 0.2 l/s, as the route page leaves it.
    double expected(int method, double velocity) {
        calc.dimension(method, 0, velocity);
        return supply()->diameter();
    }
    std::vector<std::string> boxTexts(size_t from) const {
        std::vector<std::string> out;
        auto records = plat::readMessageBoxRecords();
        for (size_t i = from; i < records.size(); ++i)
            out.push_back(records[i].text);
        return out;
    }
    size_t shown(unsigned templateId, const char* event = "show") const {
        size_t n = 0;
        for (const auto& r : plat::readDialogRecords())
            n += r.templateId == templateId && r.event == event;
        return n;
    }
    std::vector<std::string> captionsShown() const {
        std::vector<std::string> out;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "xmessagebox")
                out.push_back(r.detail);
        return out;
    }
};

TEST(XMessageBox, OwnCaptionsReplaceOnlyTheButtonsGiven) {
    plat::XMSGBOXPARAMS params;
    params.captions.cancel = "Zp\xECt";
    EXPECT_EQ(plat::xMessageBoxCaptions(plat::MB_YESNOCANCEL, &params),
              (std::vector<std::string>{"Yes", "No", "Cancel"})); // not switched on
    params.dwOptions = plat::XMSGBOXPARAMS::UserDefinedButtonCaptions;
    EXPECT_EQ(plat::xMessageBoxCaptions(plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION, &params),
              (std::vector<std::string>{"Yes", "No", "Zp\xECt"}));
    EXPECT_EQ(plat::xMessageBoxCaptions(plat::MB_OK, nullptr), std::vector<std::string>{"OK"});
}

// OK, Cancel and Escape with and without problems left: the three-button
// question on OK, its third button keeping the sheet open.
TEST_F(CalcSheet, EndsAndAsksBeforeClosing) {
    struct Case {
        bool problem;
        std::string steps, answers;
        int result;
        size_t questions; // three-button questions asked
    };
    const Case cases[] = {
        {false, "ok\n", "", plat::IDOK, 0},
        {false, "cancel\n", "", plat::IDCANCEL, 0},
        {false, "resize 900 650\npicture \"drenix_calc_resized.png\"\nok\n", "", plat::IDOK, 0},
        {false, "key Escape\nok\n", "NO\n", plat::IDOK, 0},
        {false, "key Escape\n", "YES\n", plat::IDCANCEL, 0},
        {true, "ok\n", "YES\n", plat::IDOK, 1},
        {true, "ok\n", "NO\n", plat::IDCANCEL, 1},
        {true, "ok\nok\n", "CANCEL\nYES\n", plat::IDOK, 2},
    };
    const std::filesystem::path resized = freshCalcPicture("drenix_calc_resized.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps + c.answers);
        ConduitCalc run;
        loadInto(run, c.problem);
        const size_t before = captionsShown().size();
        script(c.steps, c.answers);
        CUseDrenixRes res;
        EXPECT_EQ(showCalcSheet(run), c.result);
        auto shown = captionsShown();
        ASSERT_EQ(shown.size() - before, c.questions);
        if (c.questions) {
            EXPECT_EQ(shown.back(), plat::text::cp1250ToUtf8("Yes|No|Zp\xECt"));
        }
    }
    // The sheet as the user dragged it to 900 by 650.
    // The route page, laid out anew for that size.
    const plat::SIZE size = expectCalcDialogPicture(
        resized, {"Trasy", "Podlaží:", "Úseky:", "Koncové prvky:", "Přepočítat", "Součet průtoků"});
    expectCalcButtonsInTheCorner(resized);
    EXPECT_EQ(size.cx, 900);
    EXPECT_EQ(size.cy, 650);
    // The window's size and place, kept for the next run.
    EXPECT_TRUE(
        plat::ini::readValue(fake_host::profile + "\\DAT\\TzbPlumbingCalc.DAT", "PipeCalcSheet", "DLGSIZE"));
}

// Each change on the route page dimensions again: the method alone too; a
// velocity of 0, negative or unreadable is refused and the last results stay.
TEST_F(CalcSheet, RoutePageRecalculatesOnEveryChange) {
    load();
    const double method3 = expected(sumFactor, 1.5), method1 = expected(sumSquares, 1.5),
                 method3Fast = expected(sumFactor, 2.0);
    ASSERT_GT(std::abs(method1 - method3), 0.1);
    struct Case {
        std::string steps;
        double diameter;
        size_t refusals;
    };
    const Case cases[] = {
        {"picture \"drenix_calc_route.png\"\nok\n", method1, 0},
        {"drop 1151\nchoose 1151 \"Pr\xF9tok s rezervou\"\nok\n", method3, 0},
        {"drop 1151\nchoose 1151 \"Pr\xF9tok s rezervou\"\nset 1165 \"0\"\nclick 1170\nok\n", method3, 1},
        {"drop 1151\nchoose 1151 \"Pr\xF9tok s rezervou\"\nset 1165 \"-2\"\nclick 1170\nset 1165 "
         "\"abc\"\nclick 1170\nok\n",
         method3, 2},
        {"drop 1151\nchoose 1151 \"Pr\xF9tok s rezervou\"\nset 1165 \"2,0\"\nclick 1170\nok\n", method3Fast,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        calc.dimension(sumSquares, 0, 0.5); // anything but what the page starts with
        const size_t before = plat::readMessageBoxRecords().size();
        script(c.steps);
        CUseDrenixRes res;
        ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
        EXPECT_NEAR(supply()->diameter(), c.diameter, 1e-9);
        auto texts = boxTexts(before);
        EXPECT_EQ(texts.size(), c.refusals);
        for (const auto& t : texts)
            EXPECT_NE(t.find("kladn"), std::string::npos) << t;
    }
    // The first run's picture: section S1 (the supply, feeding the three taps
    // and the heater's three sinks) dimensioned by the sum of squares, in its
    // row under "Dimenze".
    {
        const plat::CBitmap route = pictures::load(vxtest::buildDir() / "pictures" / "drenix_calc_route.png");
        const plat::POINT s1 = pictures::firstPlace(route, "S1"),
                          column = pictures::firstPlace(route, "Dimenze");
        EXPECT_EQ(
            pictures::findText(route, "32x4.4", {column.x - 4, s1.y - 4, column.x + 60, s1.y + 14}).size(),
            1u);
        // The end-item list heads its names with its own text, not another module's name.
        pictures::textOnce(route, "Zařizovací předmět");
        EXPECT_TRUE(pictures::findText(route, "Zovov").empty());
    }
    // The material: the scheme's text follows the combo.
    script("drop 1156\nchoose 1156 2\nok\n");
    CUseDrenixRes res;
    ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
    EXPECT_EQ(calc.scheme.materialText, calc.materials[2].name);
}

// A section row picked in the list is highlighted in the preview after the
// list's timer; Escape then clears the highlight without asking, and only
// the next Escape asks before closing.
TEST_F(CalcSheet, PickedSectionIsHighlightedAndEscapeClearsIt) {
    load();
    const size_t before = plat::readMessageBoxRecords().size();
    // S3, the main from the supply to the ground floor's tap (S1 is the supply
    // alone, its pipes leave it two ways; S2 feeds the heater).
    script("choose 1149 2\nwait 300\npicture \"drenix_calc_route_section.png\"\nkey Escape\nok\n");
    CUseDrenixRes res;
    {
        CompletePreviewSheet sheet(&calc);
        EXPECT_EQ(sheet.DoModal(), plat::IDOK);
    }
    EXPECT_EQ(plat::readMessageBoxRecords().size(), before);
    // The row shows selected, the others not, and the preview draws the section in its highlight.
    const plat::CBitmap picked =
        pictures::load(vxtest::buildDir() / "pictures" / "drenix_calc_route_section.png");
    // Its first row is the one picked (a second row lists its floor pipe's size).
    const std::vector<pictures::TextSeen> s3 = pictures::findText(picked, "S3");
    ASSERT_EQ(s3.size(), 2u);
    EXPECT_EQ(s3[0].ground, plat::RGB(0, 0, 128));
    EXPECT_EQ(pictures::textOnce(picked, "S1").ground, plat::RGB(255, 255, 255));
    EXPECT_GT(pictures::shareOf(picked, {280, 68, 520, 463}, plat::RGB(255, 255, 170)), 0.002);
    script("choose 1149 0\nwait 300\nkey Escape\nkey Escape\n", "YES\n");
    EXPECT_EQ(showCalcSheet(calc), plat::IDCANCEL);
    EXPECT_EQ(plat::readMessageBoxRecords().size(), before + 1);
}

// Floors: the preview's floor selection starts empty (every branch drawn);
// only a row that becomes selected joins it, a deselected one leaves it.
TEST_F(CalcSheet, FloorRowsDriveThePreviewsFloorSelection) {
    load();
    struct Case {
        std::string steps;
        std::vector<std::string> floors;
    };
    const Case cases[] = {
        {"ok\n", {}},
        {"click 1148 20 46\nok\n", {}},
        {"click 1148 20 46\nclick 1148 20 64\npicture \"drenix_calc_route_floor.png\"\nok\n", {"3.NP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        calc.previewSettings.selectedFloors.clear();
        script(c.steps);
        CUseDrenixRes res;
        ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
        EXPECT_EQ(calc.previewSettings.selectedFloors, c.floors);
    }
    // The floor list shows 3.NP alone selected, and the sections list that floor's rows alone.
    const plat::CBitmap floor =
        pictures::load(vxtest::buildDir() / "pictures" / "drenix_calc_route_floor.png");
    const plat::RECT floors{24, 100, 270, 190}, sections{24, 235, 270, 465};
    EXPECT_EQ(pictures::textOnce(floor, "3.NP", floors).ground, plat::RGB(0, 0, 128));
    EXPECT_EQ(pictures::textOnce(floor, "1.NP", floors).ground, plat::RGB(255, 255, 255));
    EXPECT_EQ(pictures::missingTexts(floor, {"S5", "T4", "C3"}, sections), std::vector<std::string>{});
    EXPECT_EQ(pictures::findText(floor, "1.NP", sections).size(), 0u);
}

// The settings page binds every switch at once; clearing the parallel
// pipes' switch disables the combo and keeps its value; a height with a
// decimal comma reads, one that is no height keeps the last one.
TEST_F(CalcSheet, SettingsPageSetsTheSwitches) {
    load();
    calc.previewSettings.showSection = false;
    calc.parallelFromEnd = true;
    script("choose 1145 1\npicture \"drenix_calc_settings.png\"\ncheck 1171 1\ncheck 1172 0\n"
           "check 1183 0\nset 1173 \"2,5\"\nset 1173 \"abc\"\nok\n");
    CUseDrenixRes res;
    ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
    EXPECT_TRUE(calc.previewSettings.showSection);
    EXPECT_FALSE(calc.previewSettings.showDimension);
    EXPECT_FALSE(calc.useParallelDim);
    EXPECT_TRUE(calc.parallelFromEnd);
    EXPECT_DOUBLE_EQ(calc.previewSettings.dimHeight, 2.5);
    // The picture taken before the clicks: the switches as the run started.
    const plat::CBitmap shown = pictures::load(vxtest::buildDir() / "pictures" / "drenix_calc_settings.png");
    const struct {
        const char* label;
        bool checked;
    } boxes[] = {{"Propojení stoupaček", true},       {"Označení úseků", false},
                 {"Dimenze potrubí", true},           {"Vybírat koncové prvky s úsekem", true},
                 {"Vybírat souběžná potrubí", false}, {"Stejné dimenze souběžných potrubí", true}};
    for (const auto& b : boxes)
        EXPECT_EQ(pictures::boxChecked(shown, b.label), b.checked) << b.label;
}

// One OK that changes four switches on the settings page, the velocity and
// the sheet's size replaces the settings file once, whether the file is new
// or not: stopped at any of its replaces, as a kill there would, the file
// holds the old set or the new one, never a mix; the velocity history and
// the sheet's own section go with the switches.
TEST_F(CalcSheet, OneOkSavesTheSettingsInOneReplace) {
    const std::string settings = fake_host::profile + "\\DAT\\TzbPlumbingCalc.DAT";
    const std::filesystem::path file = plat::fs::resolve(settings);
    setCalcSheetRunner(showCalcSheet);
    struct Restore {
        ~Restore() { setCalcSheetRunner(nullptr); }
    } restore;
    // The file's bytes, "<none>" without it.
    auto bytes = [&] { return plat::fs::readNativeFile(file).value_or("<none>"); };
    for (const bool firstSave : {true, false}) {
        SCOPED_TRACE(firstSave ? "a first save" : "a file with every key");
        std::filesystem::remove(file);
        if (!firstSave) {
            ConduitCalc defaults;
            loadInto(defaults, false);
        }
        const std::string before = bytes();
        auto reset = [&] {
            if (before == "<none>")
                std::filesystem::remove(file);
            else
                std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        };
        auto save = [&] {
            script("choose 1145 1\ncheck 1171 1\ncheck 1172 0\ncheck 1177 1\ncheck 1183 0\n"
                   "choose 1145 0\nset 1165 \"2,5\"\nclick 1170\nresize 900 650\nok\n");
            CUseDrenixRes res;
            ConduitCalc run;
            loadInto(run, false);
            EXPECT_EQ(runCalcSheet(run), plat::IDOK);
        };
        reset();
        save();
        const std::string after = bytes();
        ASSERT_NE(after, before);
        // The four switches, the velocity's history and the window's size all went in.
        for (const auto& [section, key, value] :
             {std::tuple<const char*, const char*, const char*>{"Preview", "ShowSection", "1"},
              {"Preview", "ShowDimension", "0"},
              {"Preview", "ShowParallelPipes", "1"},
              {"Calc", "UseParallelDim", "0"}})
            EXPECT_EQ(plat::ini::readValue(settings, section, key), value) << key;
        EXPECT_TRUE(plat::ini::readValue(settings, "PipeCalcSheet", "DLGSIZE"));
        EXPECT_FALSE(plat::ini::sectionLines(settings, "History").empty()) << after;
        std::vector<int> mixed;
        const int replaces = vxtest::stopAtEachReplace(
            reset, save,
            [&](int k) {
                const std::string now = bytes();
                if (now != before && now != after)
                    mixed.push_back(k);
            },
            "TzbPlumbingCalc.DAT");
        EXPECT_EQ(replaces, 1);
        EXPECT_EQ(mixed, std::vector<int>{}) << "replaces stopped that left a mix";
    }
}

// A problem page that removes itself from its own click handler and goes on
// using its members: the sheet deletes it only once that handler has returned.
struct SelfRemovingPage : plat::CPropertyPage {
    SelfRemovingPage(CPCalcSheet& sheet) : plat::CPropertyPage(102), sheet(sheet) {}
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (plat::LOWORD(wParam) == 1024 && plat::HIWORD(wParam) == plat::BN_CLICKED) {
            colourBefore = sheet.tab.textColour(1);
            // As the audit page does once its last problem is fixed: with problems left, the
            // route page's next dimensioning would bring the page back.
            sheet.calc->scheme.audit.clear();
            sheet.removeAuditPage();
            clicks += 1; // still alive here
            pagesAfter = static_cast<int>(sheet.pages.size());
            return plat::TRUE;
        }
        return plat::CPropertyPage::OnCommand(wParam, lParam);
    }
    CPCalcSheet& sheet;
    int clicks = 0;
    static inline int pagesAfter = 0;
    static inline COLORREF colourBefore = 0;
};

TEST_F(CalcSheet, ProblemPageRemovedFromItsOwnHandler) {
    load(true);
    setAuditPageMaker(
        [](CPCalcSheet& sheet, ConduitCalc&) -> plat::CPropertyPage* { return new SelfRemovingPage(sheet); });
    calc.previewSettings.showSection = false;
    script("choose 1145 1\nclick 1024\nchoose 1145 1\ncheck 1171 1\nok\n", "YES\n");
    CUseDrenixRes res;
    ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
    EXPECT_EQ(SelfRemovingPage::colourBefore, 0x0000FFu);
    EXPECT_EQ(SelfRemovingPage::pagesAfter, 2);
    // The settings page became tab 1.
    EXPECT_TRUE(calc.previewSettings.showSection);
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

using namespace water_testing;

std::vector<int> problemCodes(const ConduitScheme& s) {
    std::vector<int> out;
    for (const ConduitAuditBranch* b : s.audit.branchProblems())
        out.push_back(b->code());
    for (const ConduitAuditNode* n : s.audit.nodeProblems())
        out.push_back(n->code());
    return out;
}

// The audit page as the sheet makes it, noting where the first element's
// first problem lies in its tree (client coordinates), for the scripts' right clicks.
struct ProbedAuditPage : CPCalcAuditPage {
    using CPCalcAuditPage::CPCalcAuditPage;
    plat::BOOL OnInitDialog() override {
        const plat::BOOL r = CPCalcAuditPage::OnInitDialog();
        plat::RECT box, rootBox;
        plat::HTREEITEM root = problemTree.GetRootItem();
        if (plat::HTREEITEM child = problemTree.GetChildItem(root);
            child && problemTree.GetItemRect(child, &box, plat::TRUE) &&
            problemTree.GetItemRect(root, &rootBox, plat::TRUE)) {
            firstProblem = plat::POINT{box.left + 4, (box.top + box.bottom) / 2};
            rowHeight = box.top - rootBox.top;
        }
        return r;
    }
    static inline plat::POINT firstProblem{-1, -1};
    static inline int rowHeight = 0;
};

struct AuditSheet : CalcSheet {
    // The tree's first problem, found by showing the page once.
    // `rowsBelow` rows below the first element's first problem.
    std::string rightClickFirstProblem(int rowsBelow = 0) {
        if (ProbedAuditPage::firstProblem.x < 0) {
            ConduitCalc probe;
            loadNet(probe, [](Drawing& n) {
                n.supply({0, 0});
                n.line({0, 0}, {1000, 0});
                n.tap({1000, 0}, "1.NP", "0", "0.5");
            });
            setAuditPageMaker([](CPCalcSheet& sheet, ConduitCalc& c) -> plat::CPropertyPage* {
                return new ProbedAuditPage(&c, &sheet);
            });
            script("ok\n", "YES\n");
            showCalcSheet(probe);
            setAuditPageMaker(nullptr);
        }
        const plat::POINT p = ProbedAuditPage::firstProblem;
        EXPECT_GE(p.x, 0);
        return "rclick 1150 " + std::to_string(p.x) + " " +
               std::to_string(p.y + rowsBelow * ProbedAuditPage::rowHeight) + "\n";
    }
};

// A healthy network beside which each case draws its problem.
void healthy(Drawing& n) {
    n.supply({0, 0});
    n.line({0, 0}, {1000, 0});
    n.tap({1000, 0}, "1.NP");
}
void riserWithoutFloor(Drawing& n) {
    n.supply({0, 0}, "");
    n.line({0, 0}, {1000, 0});
    n.riser({1000, 0}, "1", "", 0);
    n.line({1000, 0}, {1000, 700});
    n.tap({1000, 700}, "");
}

// Every problem of the audit fixed from the audit page: the fix menu on the
// problem's right click, the label picked or the value typed into the fix
// dialog, the network built again and the page refilled (or gone with the
// last problem); a cancelled dialog, a value that is no number and a
// problem without a fix change nothing.
TEST_F(AuditSheet, EveryProblemFixedFromThePage) {
    const std::string click = rightClickFirstProblem();
    struct Case {
        const char* name;
        std::function<void(Drawing&)> draw;
        std::vector<int> before;
        std::string steps;    // after the audit tab is chosen
        std::string fixSteps; // the fix dialog's blocks
        size_t fixDialogs;
        std::vector<int> after;
        std::function<void(const ConduitScheme&)> check;
    };
    auto riser = [](const ConduitScheme& s) { return s.risers.front(); };
    auto tap = [this](const ConduitScheme& s) { return itemWith(tapId, nullptr, &s); };
    const Case cases[] = {
        {"a riser without a floor, its floor typed",
         riserWithoutFloor,
         {problemRiserWithoutFloor},
         "menu 353\n" + click,
         "dialog 131\nset 1181 \"1.NP\"\nok\n",
         1,
         {},
         [&](const ConduitScheme& t) { EXPECT_EQ(riser(t)->floorLabel(), "1.NP"); }},
        {"a riser without a floor, a known floor picked",
         [](Drawing& n) {
             riserWithoutFloor(n);
             n.tap({5000, 0}, "2.NP");
         },
         {problemRiserWithoutFloor, problemUnconnected},
         "menu \"2.NP\"\n" + click,
         "",
         0,
         {problemUnconnected},
         [&](const ConduitScheme& t) { EXPECT_EQ(riser(t)->floorLabel(), "2.NP"); }},
        {"a riser label that is no number, a label typed",
         riserLabelledWithNoNumber,
         {problemRiserWithoutNumber},
         "menu 355\n" + click,
         "dialog 131\nset 1181 \"2\"\nok\n",
         1,
         {},
         [&](const ConduitScheme& t) { EXPECT_EQ(riser(t)->riserLabel(), "2"); }},
        {"a tap without factor and flow: the factor, then the flow",
         [](Drawing& n) {
             n.supply({0, 0});
             n.line({0, 0}, {1000, 0});
             n.tap({1000, 0}, "1.NP", "0", "0");
         },
         {problemNoFactor, problemNoFlow},
         "menu 359\n" + click + "menu 357\n" + click,
         "dialog 131\nset 1181 \"0.5\"\nok\ndialog 131\nset 1181 \"0.3\"\nok\n",
         2,
         {},
         [&](const ConduitScheme& t) {
             EXPECT_DOUBLE_EQ(tap(t)->fi(), 0.5);
             EXPECT_DOUBLE_EQ(tap(t)->qa(), 0.3);
         }},
        {"a flow that is no number is reported again",
         [](Drawing& n) {
             n.supply({0, 0});
             n.line({0, 0}, {1000, 0});
             n.tap({1000, 0}, "1.NP", "0", "0.5");
         },
         {problemNoFlow},
         "menu 357\n" + click,
         "dialog 131\nset 1181 \"abc\"\nok\n",
         1,
         {problemNoFlow},
         [&](const ConduitScheme& t) { EXPECT_DOUBLE_EQ(tap(t)->qa(), 0.0); }},
        {"a cancelled fix dialog changes nothing",
         [](Drawing& n) {
             n.supply({0, 0});
             n.line({0, 0}, {1000, 0});
             n.tap({1000, 0}, "1.NP", "0", "0.5");
         },
         {problemNoFlow},
         "menu 357\n" + click,
         "dialog 131\nset 1181 \"0.2\"\ncancel\n",
         1,
         {problemNoFlow},
         [&](const ConduitScheme& t) { EXPECT_DOUBLE_EQ(tap(t)->qa(), 0.0); }},
        {"a riser without pipes and kind: circulation picked",
         [](Drawing& n) {
             healthy(n);
             n.riser({5000, 0}, "1", "1.NP", -1);
         },
         {problemNoPipeKind},
         "menu 352\n" + click,
         "",
         0,
         {problemUnconnected},
         [&](const ConduitScheme& t) { EXPECT_EQ(riser(t)->pipeKind(), 2); }},
        {"a riser without pipes and kind: hot water picked",
         [](Drawing& n) {
             healthy(n);
             n.riser({5000, 0}, "1", "1.NP", -1);
         },
         {problemNoPipeKind},
         "menu 351\n" + click,
         "",
         0,
         {problemUnconnected},
         [&](const ConduitScheme& t) { EXPECT_EQ(riser(t)->pipeKind(), 1); }},
        {"a tap without pipes has no fix",
         [](Drawing& n) {
             healthy(n);
             n.tap({5000, 5000}, "1.NP");
         },
         {problemUnconnected},
         click,
         "",
         0,
         {problemUnconnected},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConduitCalc run;
        loadNet(run, c.draw);
        ASSERT_EQ(problemCodes(run.scheme), c.before);
        const size_t fixDialogsBefore = shown(131), errorsBefore = shown(110, "error");
        script("choose 1145 1\n" + c.steps + "ok\n" + c.fixSteps, "YES\n");
        CPCalcSheet sheet(nullptr, &run);
        ASSERT_EQ(sheet.DoModal(), plat::IDOK);
        EXPECT_EQ(shown(131) - fixDialogsBefore, c.fixDialogs);
        EXPECT_EQ(shown(110, "error"), errorsBefore);
        EXPECT_EQ(problemCodes(run.scheme), c.after);
        // The audit page leaves with the last problem.
        EXPECT_EQ(sheet.pages.size(), c.after.empty() ? 2u : 3u);
        EXPECT_EQ(sheet.auditPage == nullptr, c.after.empty());
        if (c.check)
            c.check(run.scheme);
    }
}

// A label typed longer than a text value of the drawing holds is refused at
// the fix dialog's OK with the module's message, the dialog left open and
// nothing changed; the label typed next is taken.
TEST_F(AuditSheet, FixValueTheDrawingCannotHoldIsRefused) {
    const std::string click = rightClickFirstProblem();
    const std::string tooLong(256, '3');
    struct Case {
        const char* name;
        std::function<void(Drawing&)> draw;
        const char* menu;
        const char* typedAfter;
        std::function<std::string(const ConduitScheme&)> label;
    } cases[] = {
        {"floor", riserWithoutFloor, "menu 353\n", "1.NP",
         [](const ConduitScheme& t) { return t.risers.front()->floorLabel(); }},
        {"riser", riserLabelledWithNoNumber, "menu 355\n", "2",
         [](const ConduitScheme& t) { return t.risers.front()->riserLabel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConduitCalc run;
        loadNet(run, c.draw);
        const size_t boxesBefore = plat::readMessageBoxRecords().size();
        script("choose 1145 1\n" + std::string(c.menu) + click + "ok\ndialog 131\nset 1181 \"" + tooLong +
                   "\"\nok\nset 1181 \"" + c.typedAfter + "\"\nok\n",
               "OK\nYES\n");
        CPCalcSheet sheet(nullptr, &run);
        ASSERT_EQ(sheet.DoModal(), plat::IDOK);
        const std::vector<std::string> boxes = boxTexts(boxesBefore);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), plat::text::cp1250ToUtf8(
                                     "Text je delší než 255 znaků, do výkresu se nevejde. Zkraťte jej."));
        EXPECT_EQ(c.label(run.scheme), c.typedAfter);
    }
}

// A fix that leaves problems: the route page is refreshed and dimensioned
// again at once, so its rows point at the rebuilt trees (a section picked
// afterwards is highlighted from them) and every pipe of a tree keeps a
// dimension for OK to write.
TEST_F(AuditSheet, RoutePageFollowsEveryFix) {
    const std::string click = rightClickFirstProblem();
    loadNet(calc, [](Drawing& n) {
        house(n);
        // A dead-end run beside its own supply stays a problem; the riser without pipes and kind is fixed.
        n.supply({40000, 0});
        n.line({40000, 0}, {41000, 0});
        n.tap({41000, 0}, "1.NP");
        n.line({40000, 0}, {40000, 500});
        n.line({40000, 500}, {40300, 500});
        n.riser({50000, 0}, "7", "1.NP", -1);
    });
    ASSERT_EQ(problemCodes(calc.scheme), (std::vector<int>{problemUnreached, problemNoPipeKind}));
    script("choose 1145 1\nmenu 350\n" + click + "choose 1145 0\nchoose 1149 1\nwait 300\nok\n", "YES\n");
    CPCalcSheet sheet(nullptr, &calc);
    ASSERT_EQ(sheet.DoModal(), plat::IDOK);
    EXPECT_EQ(problemCodes(calc.scheme), (std::vector<int>{problemUnreached, problemUnconnected}));
    EXPECT_NE(sheet.auditPage, nullptr);
    size_t dimensioned = 0;
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* b : calc.scheme.branches[kind])
            walk(b->root(), [&](BranchNode* n) {
                if (n->asPipe()) {
                    EXPECT_FALSE(n->dimension().empty()) << n->sectionLabel();
                    ++dimensioned;
                }
                return true;
            });
    EXPECT_GE(dimensioned, 17u);
    // The highlighted section is one of the new trees'.
    std::vector<std::int64_t> ids;
    sheet.routePage()->preview.view.highlight(10, nullptr, &ids, false);
    EXPECT_FALSE(ids.empty());
}

// The preview's context menu on both pages: the left button pans, zooms or
// selects as picked, the pan and zoom cursors are the module's.
TEST_F(AuditSheet, PreviewMenuSetsTheLeftButtonMode) {
    load(true);
    struct Case {
        std::string steps;
        int route, audit;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"menu 2000 \"drenix_calc_preview_menu.png\"\nrclick 1147 60 60\n", 1, 0},
        {"menu 2001\nrclick 1147 60 60\nchoose 1145 1\nmenu 2000\nrclick 1168 60 60\n", 2, 1},
        {"menu 2001\nrclick 1147 60 60\nmenu 2003\nrclick 1147 60 60\nchoose 1145 1\nmenu 2001\nrclick 1168 "
         "60 "
         "60\n",
         0, 2},
    };
    const std::filesystem::path menuPicture = freshCalcPicture("drenix_calc_preview_menu.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        script(c.steps + "ok\n", "YES\n");
        CPCalcSheet sheet(nullptr, &calc);
        ASSERT_EQ(sheet.DoModal(), plat::IDOK);
        EXPECT_EQ(sheet.routePage()->preview.leftButtonAction, c.route);
        auto* audit = dynamic_cast<CPCalcAuditPage*>(sheet.auditPage);
        ASSERT_NE(audit, nullptr);
        EXPECT_EQ(audit->preview.leftButtonAction, c.audit);
        for (previewBtn* p : {&sheet.routePage()->preview, &audit->preview}) {
            EXPECT_EQ(p->cursor.panCursor, plat::loadModuleCursor(101));
            EXPECT_EQ(p->cursor.zoomCursor, plat::loadModuleCursor(102));
            EXPECT_NE(p->cursor.panCursor, p->cursor.zoomCursor);
        }
    }
    // The menu as it opened on a fresh sheet: the three modes and the redraw, one under another in the
    // menu's order, and the mark beside the selection, which the left button does until a pick.
    const plat::CBitmap menu = pictures::load(menuPicture);
    const char* items[] = {"Posun", "Zoom", "Výběr", "Překreslit"};
    std::vector<pictures::TextSeen> seen;
    for (const char* item : items)
        seen.push_back(pictures::textOnce(menu, item));
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].at.x, seen[0].at.x, 3) << items[i]; // the letters' own side bearings
        EXPECT_GT(seen[i].at.y, seen[i - 1].at.y + 10) << items[i];
    }
    for (const char* item : {"Posun", "Zoom", "Výběr"})
        EXPECT_EQ(pictures::boxChecked(menu, item), std::string_view(item) == "Výběr") << item;
}

// The box the audit page zooms to: widened by the drawing's width (at most
// 8000) when that is wider; a vertical pipe alone, which has no width, is
// measured by its height instead of giving an endless box; a point gives no zoom.
TEST(AuditZoomBox, WidenedByTheDrawingAndGuardedWithoutWidth) {
    struct Case {
        const char* name;
        P min, max;
        double shown;
        bool zooms;
        P outMin, outMax;
    };
    const Case cases[] = {
        {"narrower than the drawing", {0, 0}, {100, 50}, 1000, true, {-500, -250}, {600, 300}},
        {"as wide as the drawing", {0, 0}, {100, 50}, 100, true, {0, 0}, {100, 50}},
        {"a drawing wider than 8000", {0, 0}, {100, 50}, 20000, true, {-4000, -2000}, {4100, 2050}},
        {"a vertical pipe alone", {10, 0}, {10, 400}, 1000, true, {10, -500}, {10, 900}},
        {"at national-grid coordinates",
         {-740000, -1040000},
         {-740000, -1039600},
         1000,
         true,
         {-740000, -1040500},
         {-740000, -1039100}},
        {"a point", {5, 5}, {5, 5}, 1000, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GDI::extents box;
        box.set(c.min, c.max);
        auto out = auditZoomBox(box, c.shown);
        ASSERT_EQ(out.has_value(), c.zooms);
        if (!out)
            continue;
        for (double v : {out->min.x, out->min.y, out->max.x, out->max.y})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(out->min.x, c.outMin.x, 1e-6);
        EXPECT_NEAR(out->min.y, c.outMin.y, 1e-6);
        EXPECT_NEAR(out->max.x, c.outMax.x, 1e-6);
        EXPECT_NEAR(out->max.y, c.outMax.y, 1e-6);
    }
    EXPECT_FALSE(auditZoomBox(GDI::extents(), 1000));
}

// Pictures over the sample problem network (data/drawings/make_water_networks.py):
// the audit page with the dead-end run picked and highlighted, the fix menu
// of the riser without a floor, the fix dialog, and the page after the fix.
TEST_F(AuditSheet, PicturesOfTheAuditPageAndTheFixDialog) {
    const std::string firstProblem = rightClickFirstProblem();
    dxfDBase drawing;
    const std::string path = (vxtest::sourceDir() / "data" / "drawings" / "water_problems.dxf").string();
    ASSERT_EQ(readDxf(&drawing, path.c_str()), 0);
    sectionDxf* ents = drawing.section("ENTITIES", false);
    ASSERT_NE(ents, nullptr);
    fake_host::input.clear();
    for (int64_t i = 0; i < ents->count(); ++i)
        fake_host::input.push_back(ents->recordAt(i));
    ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    // The heater reached from another floor comes first (the numbering finds it), the riser without a floor
    // next.
    const auto& problems = calc.scheme.audit.nodeProblems();
    ASSERT_GE(problems.size(), 2u);
    ASSERT_EQ(problems[0]->code(), problemFloorMismatch);
    ASSERT_EQ(problems[1]->code(), problemRiserWithoutFloor);
    const std::string riserRow = rightClickFirstProblem(2);
    for (const char* picture : {"drenix_calc_audit.png", "drenix_calc_fix_menu.png", "drenix_calc_fix.png",
                                "drenix_calc_audit_fixed.png"})
        freshCalcPicture(picture);
    script("choose 1145 1\nchoose 1152 0\nwait 300\npicture \"drenix_calc_audit.png\"\n"
           "menu 353 \"drenix_calc_fix_menu.png\"\n" +
               riserRow + "picture \"drenix_calc_audit_fixed.png\"\nok\n" +
               "dialog 131\nset 1181 \"1.NP\"\npicture \"drenix_calc_fix.png\"\nok\n",
           "YES\n");
    (void)firstProblem;
    CPCalcSheet sheet(nullptr, &calc);
    ASSERT_EQ(sheet.DoModal(), plat::IDOK);
    std::vector<int> codes = problemCodes(calc.scheme);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), problemRiserWithoutFloor), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), problemNoPipeKind), 1);
    // The sheet before and after the fix, the same size; the fix dialog; the
    // menu in its frame, its face down the inside of the frame.
    const std::filesystem::path folder = vxtest::buildDir() / "pictures";
    // The riser's problem listed until the fix, the others after it too; the
    // stub that joins no section picked in its list, on the highlight.
    const std::vector<std::string> problemsLeft = {"Problémy prvků:", "Prvek není připojen k potrubí.",
                                                   "ZST0000-0001 A (1.NP)",
                                                   "Část sítě nenavazuje na žádný úsek."};
    const std::string riser = "ZST0000-0001 2", riserProblem = "Stoupačka nemá zadané";
    std::vector<std::string> before = problemsLeft;
    before.insert(before.end(), {riser, riserProblem});
    const plat::SIZE audit = expectCalcDialogPicture(folder / "drenix_calc_audit.png", before);
    const plat::SIZE fixed =
        expectCalcDialogPicture(folder / "drenix_calc_audit_fixed.png", problemsLeft, {riser, riserProblem});
    EXPECT_EQ(audit.cx, fixed.cx);
    EXPECT_EQ(audit.cy, fixed.cy);
    const plat::CBitmap auditPicture = pictures::load(folder / "drenix_calc_audit.png");
    const pictures::TextSeen stub = pictures::textOnce(auditPicture, "Část sítě nenavazuje na žádný úsek.");
    EXPECT_TRUE(pictures::findText(auditPicture, "Zovov").empty());
    EXPECT_EQ(stub.ground, plat::GetSysColor(plat::COLOR_HIGHLIGHT));
    // The page's tab says in red that there are problems.
    const pictures::TextSeen tab =
        pictures::textOnce(auditPicture, "Problémy", plat::RECT{0, 20, audit.cx, 60});
    EXPECT_GT(plat::GetRValue(tab.ink), 2 * plat::GetGValue(tab.ink)) << std::hex << tab.ink;
    // The fix dialog with the floor typed.
    const pictures::TextSeen floor =
        pictures::textOnce(pictures::load(folder / "drenix_calc_fix.png"), "1.NP");
    EXPECT_EQ(floor.ground, plat::RGB(255, 255, 255));
    expectCalcDialogPicture(folder / "drenix_calc_fix.png", {"Podlaží:", "OK", "Storno"});
    plat::CBitmap menu;
    ASSERT_TRUE(menu.LoadPngFile(folder / "drenix_calc_fix_menu.png"));
    EXPECT_EQ(menu.GetPixel(0, 0), plat::GetSysColor(plat::COLOR_3DLIGHT));
    EXPECT_GT(calcPictureShare(menu, 2, plat::GetSysColor(plat::COLOR_BTNFACE), true), 0.5);
}

// The audit page's tree and preview as they are when the sheet closes.
struct WatchedAuditPage : CPCalcAuditPage {
    using CPCalcAuditPage::CPCalcAuditPage;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == plat::WM_DESTROY) {
            tree.clear();
            for (plat::HTREEITEM root = problemTree.GetRootItem(); root;
                 root = problemTree.GetNextSiblingItem(root)) {
                std::string line = std::string(problemTree.GetItemText(root));
                line += problemTree.GetItemState(root, plat::TVIS_BOLD) ? " bold:" : ":";
                for (plat::HTREEITEM child = problemTree.GetChildItem(root); child;
                     child = problemTree.GetNextSiblingItem(child)) {
                    int image = -1, selected = -1;
                    problemTree.GetItemImage(child, image, selected);
                    line += " " +
                            std::to_string(
                                reinterpret_cast<ConduitAuditBase*>(problemTree.GetItemData(child))->code()) +
                            (image == fixableImage ? "+" : "");
                }
                tree.push_back(line);
            }
            highlighted.clear();
            preview.view.highlight(10, nullptr, &highlighted, false);
            window = preview.view.requestedWindow;
        }
        return CPCalcAuditPage::WindowProc(message, wParam, lParam);
    }
    static inline std::vector<std::string> tree;
    static inline std::vector<std::int64_t> highlighted;
    static inline GDI::extents window;
};

// The sample problem network on the audit page: one bold root per element,
// its problems below it (the tap without factor and flow has two), the
// fixable ones with their own icon; a problem picked in the tree is
// highlighted, and zoomed to only with AutoZoom.
TEST_F(AuditSheet, TreeGroupsProblemsByElementAndZoomsOnlyWhenAsked) {
    dxfDBase drawing;
    const std::string path = (vxtest::sourceDir() / "data" / "drawings" / "water_problems.dxf").string();
    ASSERT_EQ(readDxf(&drawing, path.c_str()), 0);
    sectionDxf* ents = drawing.section("ENTITIES", false);
    ASSERT_NE(ents, nullptr);
    fake_host::input.clear();
    for (int64_t i = 0; i < ents->count(); ++i)
        fake_host::input.push_back(ents->recordAt(i));
    ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    setAuditPageMaker([](CPCalcSheet& sheet, ConduitCalc& c) -> plat::CPropertyPage* {
        return new WatchedAuditPage(&c, &sheet);
    });
    const std::string treePick = "choose 1150 \"ZST0000-0001 A (1.NP)/" + moduleText(309) + "\"\nwait 300\n",
                      listPick = "choose 1152 0\nwait 300\n";
    ConduitRiser* riserA = nullptr;
    for (ConduitRiser* r : calc.scheme.risers)
        if (r->riserLabel() == "A")
            riserA = r;
    ASSERT_NE(riserA, nullptr);
    struct Case {
        bool autoZoom;
        std::string steps;
    };
    std::vector<GDI::extents> windows;
    for (const Case& c :
         {Case{true, ""}, Case{false, listPick}, Case{true, listPick}, Case{true, treePick}}) {
        SCOPED_TRACE(c.steps + (c.autoZoom ? " with AutoZoom" : ""));
        calc.previewSettings.autoZoom = c.autoZoom;
        script("choose 1145 1\n" + c.steps + "ok\n", "YES\n");
        CPCalcSheet sheet(nullptr, &calc);
        ASSERT_EQ(sheet.DoModal(), plat::IDOK);
        EXPECT_EQ(WatchedAuditPage::tree,
                  (std::vector<std::string>{"ZZC0000-0009 (2.NP) bold: 11", "ZST0000-0001 2 bold: 10+",
                                            "ZST0000-0001 A (1.NP) bold: 12+", "ZVY0000-0001 (1.NP) bold: 16",
                                            "ZST0000-0001 3 (1.NP) bold: 17+",
                                            "ZVY0000-0001 (1.NP) bold: 14+ 15+"}));
        if (c.steps.empty())
            EXPECT_TRUE(WatchedAuditPage::highlighted.empty());
        else if (c.steps == treePick)
            EXPECT_EQ(WatchedAuditPage::highlighted, std::vector<std::int64_t>{riserA->kindCode()});
        else // the dead-end run: its two pipes
            EXPECT_EQ(WatchedAuditPage::highlighted.size(), 2u);
        windows.push_back(WatchedAuditPage::window);
    }
    const auto width = [](const GDI::extents& e) { return e.max.x - e.min.x; };
    EXPECT_NEAR(width(windows[1]), width(windows[0]), 1e-6) << "no zoom without AutoZoom";
    EXPECT_LT(width(windows[2]), width(windows[0]) / 2);
    EXPECT_TRUE(windows[2].contains({150, 500})) << "the dead-end run";
}

// The user's pick in the page's own preview, played once the page is up: the
// highlight becomes `pick`, and the preview tells the page.
struct PickedAuditPage : WatchedAuditPage {
    using WatchedAuditPage::WatchedAuditPage;
    static constexpr plat::UINT playPick = plat::WM_APP + 0x77;
    plat::BOOL OnInitDialog() override {
        const plat::BOOL r = WatchedAuditPage::OnInitDialog();
        PostMessage(playPick, 0, 0);
        return r;
    }
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == playPick) {
            std::vector<std::int64_t> ids{pick};
            preview.view.highlight(1, nullptr, nullptr, false);
            preview.view.highlight(8, nullptr, &ids, false);
            SendMessage(previewSelectionChanged, 0, 0);
            const ConduitAuditBase* p = selectedProblem();
            selectedCode = p ? p->code() : -1;
            return 0;
        }
        return WatchedAuditPage::WindowProc(message, wParam, lParam);
    }
    static inline std::int64_t pick = 0;
    static inline int selectedCode = 0;
};

// An item picked alone in the preview selects its first problem in the tree;
// a pipe picked alone selects nothing.
TEST_F(AuditSheet, PreviewPickSelectsTheItemsProblem) {
    loadNet(calc, [](Drawing& n) {
        n.supply({0, 0});
        n.line({0, 0}, {1000, 0});
        n.riser({1000, 0}, "A", "1.NP", 0);
        n.line({1000, 0}, {1000, 700});
        n.tap({1000, 700}, "1.NP", "0", "0.5");
    });
    ASSERT_EQ(problemCodes(calc.scheme), (std::vector<int>{problemRiserWithoutNumber, problemNoFlow}));
    setAuditPageMaker([](CPCalcSheet& sheet, ConduitCalc& c) -> plat::CPropertyPage* {
        return new PickedAuditPage(&c, &sheet);
    });
    const struct {
        std::int64_t id;
        int code;
    } cases[] = {
        {itemWith(tapId, nullptr, &calc.scheme)->kindCode(), problemNoFlow},
        {calc.scheme.risers.front()->kindCode(), problemRiserWithoutNumber},
        {calc.scheme.pipes.front()->kindCode(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        PickedAuditPage::pick = c.id;
        script("choose 1145 1\nok\n", "YES\n");
        CPCalcSheet sheet(nullptr, &calc);
        ASSERT_EQ(sheet.DoModal(), plat::IDOK);
        EXPECT_EQ(PickedAuditPage::selectedCode, c.code);
    }
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

using namespace water_testing;

// A pipe that no size of the material carries is a problem of the audit while
// the route page's settings leave it so: the audit page comes with the first
// such velocity and goes with the last, OK asks only while it is there, and
// such a pipe keeps no size. Plastic with two sizes (bores 11.6 and 14.4):
// the main's three taps at 1.5 m/s need d 17.16 by method 1; at 3 m/s 12.13.
// At 1.5 m/s the supply (written with the main's size) and the cold risers
// of 1.NP and 2.NP (three taps, and two: d 15.5) are left without a size
// too, and are problems as well.
TEST_F(CalcSheet, PipesNoSizeCarriesAreProblemsWhileTheyLast) {
    writeCalcSheetSizes({{}, {}, {}, {"16x2.2", "20x2.8"}});
    const std::string slow = "set 1165 \"1.5\"\nclick 1170\n", fast = "set 1165 \"3\"\nclick 1170\n";
    struct Case {
        std::string steps;
        size_t questions, problems;
        const char* mainSize;
    };
    const double mainSlow = 35.7 * std::sqrt(std::sqrt(3 * 0.2 * 0.2) / 1.5),
                 mainFast = 35.7 * std::sqrt(std::sqrt(3 * 0.2 * 0.2) / 3.0);
    ASSERT_GT(mainSlow, 14.4);
    ASSERT_LE(mainFast, 14.4);
    ASSERT_GT(35.7 * std::sqrt(std::sqrt(2 * 0.2 * 0.2) / 1.5), 14.4);
    ASSERT_LE(35.7 * std::sqrt(0.2 / 1.5), 14.4);
    const Case cases[] = {
        {slow + "choose 1145 1\nread 1150\nok\n", 1, 4, ""},
        {slow + fast + "ok\n", 0, 0, "20x2.8"},
        {fast + slow + "choose 1145 1\nread 1150\nchoose 1145 2\nok\n", 1, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ConduitCalc run;
        loadInto(run, false);
        const size_t questions = captionsShown().size();
        size_t readsBefore = 0;
        for (const auto& r : plat::readDialogRecords())
            readsBefore += r.event == "read";
        script(c.steps, "YES\n");
        CUseDrenixRes res;
        EXPECT_EQ(showCalcSheet(run), plat::IDOK);
        EXPECT_EQ(captionsShown().size() - questions, c.questions);
        size_t problems = 0;
        for (const ConduitAuditNode* n : run.scheme.audit.nodeProblems())
            problems += n->code() == problemNoSize;
        EXPECT_EQ(problems, c.problems);
        BranchNode* main = run.scheme.branches[0][0]->root();
        ASSERT_NE(main, nullptr);
        // The main pipe from the supply.
        const BranchNode* mainPipe = nullptr;
        for (const BranchNode* child : main->children())
            if (const ConduitPipe* p = child->asPipe();
                p && (p->endPoint().isEqualTo({1000, 0}) || p->startPoint().isEqualTo({1000, 0})))
                mainPipe = child;
        ASSERT_NE(mainPipe, nullptr);
        EXPECT_EQ(mainPipe->dimension(), c.mainSize);
        std::vector<std::string> read;
        size_t seen = 0;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "read" && seen++ >= readsBefore)
                read.push_back(r.detail);
        if (c.problems) {
            // The pipe's problem names the material and the diameter it needs.
            ASSERT_EQ(read.size(), 1u);
            const std::string text = plat::text::cp1250ToUtf8(noSizeText(run.materials[3], mainSlow));
            // An entry too long for the tree goes on in the rows below it (one level further in).
            std::string joined = read[0];
            for (size_t at; (at = joined.find("\n\t\t")) != std::string::npos;)
                joined.replace(at, 3, " ");
            EXPECT_NE(joined.find("\n\t" + text), std::string::npos) << read[0];
            EXPECT_NE(text.find(plat::text::cp1250ToUtf8(run.materials[3].name) + ", d = 17.2 mm"),
                      std::string::npos)
                << text;
        }
    }
}

struct CalcSheetMended : CalcSheet {};

// A velocity typed but not confirmed: OK dimensions for it before it ends.
TEST_F(CalcSheetMended, OkTakesTheTypedVelocity) {
    load();
    const double slow = expected(sumSquares, 0.5);
    calc.dimension(sumSquares, 0, 1.5);
    ASSERT_GT(std::abs(supply()->diameter() - slow), 1.0);
    script("set 1165 \"0,5\"\nok\n");
    CUseDrenixRes res;
    ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
    EXPECT_NEAR(supply()->diameter(), slow, 1e-9);
}

// A stored window size far beyond the screen opens (and is saved) on the screen.
TEST_F(CalcSheetMended, DamagedWindowSizeIsClampedToTheScreen) {
    load();
    script("ok\n");
    {
        CUseDrenixRes res;
        ASSERT_EQ(showCalcSheet(calc), plat::IDOK);
    }
    const std::string file = fake_host::profile + "\\DAT\\TzbPlumbingCalc.DAT";
    const std::optional<std::string> saved = plat::ini::readValue(file, "PipeCalcSheet", "DLGSIZE");
    ASSERT_TRUE(saved);
    std::vector<std::string> fields;
    for (size_t at = 0; at <= saved->size();) {
        const size_t end = std::min(saved->find(';', at), saved->size());
        fields.push_back(saved->substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(fields.size(), 5u);
    fields[0] = fields[1] = "0";
    fields[2] = fields[3] = "99999";
    std::string damaged;
    for (const std::string& f : fields)
        damaged += (damaged.empty() ? "" : ";") + f;
    ASSERT_TRUE(plat::ini::writeString(file, "PipeCalcSheet", "DLGSIZE", damaged.c_str()));
    ConduitCalc again;
    loadInto(again, false);
    script("ok\n");
    {
        CUseDrenixRes res;
        ASSERT_EQ(showCalcSheet(again), plat::IDOK);
    }
    const std::string after = *plat::ini::readValue(file, "PipeCalcSheet", "DLGSIZE");
    const int width = std::atoi(after.substr(after.find(';', after.find(';') + 1) + 1).c_str());
    EXPECT_GT(width, 0) << after;
    EXPECT_LE(width, plat::getSystemMetrics(plat::SM_CXSCREEN)) << after;
}

} // namespace
} // namespace drenix
