// The riser section's property sheet played by dialog scripts: each page
// loaded from a Drenix.DAT of its keys, entries stored and read back in a
// second run, the sheet's OK, Cancel, Escape and rain-area paths through the
// runner the riser command calls, pictures of every page.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/sheet/pcut_sheet.h"
#include "modules/drenix/sheet/sheet_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"
#include "tests/support/picture_text.h"
#include "tests/support/replace_kills.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>

namespace drenix {
namespace {

namespace ini = plat::ini;

class Sheet : public SheetTest {
  protected:
    void script(const std::string& text) {
        auto p = root.path() / "sheet.txt";
        std::ofstream(p) << plat::text::cp1250ToUtf8(text);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
    // A document over the profile's Drenix.DAT with floors 1.PP, 1.NP and 2.NP (or those given).
    std::unique_ptr<PCutDocument> document(std::initializer_list<const char*> floors = {"1.NP", "1.PP",
                                                                                        "2.NP"}) {
        auto doc = std::make_unique<PCutDocument>();
        for (const char* floor : floors) {
            auto m = std::make_unique<PCutStandMark>();
            m->setFloorName(floor);
            m->setName("S1");
            doc->elements.push_back(std::move(m));
        }
        doc->loadSettingsAndFloors();
        doc->productLines = {{"Z1", "HT Systém", "HT"}, {"Z2", "Skolan", "SK"}};
        doc->materialNames = {"PP", "PVC"};
        return doc;
    }
    int run(PCutDocument& doc, const RainAreaPick& pick = {}) {
        CUseDrenixRes res;
        return runRiserSheet(doc, nullptr, pick, 40, 2.5);
    }
};

const std::string sheetBlock = "dialog \"Řez kanalizací\"\n";

// How often a saved picture of the sheet shows `value` on the line of `label` (shown once), right of it.
size_t shownBeside(const char* picture, const char* label, const char* value) {
    const plat::CBitmap shown = vxtest::pictures::load(vxtest::buildDir() / "pictures" / picture);
    const plat::POINT at = vxtest::pictures::textOnce(shown, label).at;
    return vxtest::pictures::findText(shown, value, {at.x, at.y - 4, at.x + 300, at.y + 16}).size();
}

// OK, Cancel, Escape and the close box, and the rain-area request: the
// runner shows the sheet again on the computation page with the picked area.
TEST_F(Sheet, RunnerEndsWithOkCancelEscapeAndShowsAgainAfterTheRainArea) {
    struct Case {
        std::string steps;
        int result;
    };
    // 2.NP typed at 9000 mm; the lowest floor's level, the base of the ruled ones, stored too.
    const std::vector<std::pair<const char*, const char*>> typed9000{
        {"1.PP_LEVEL", "0"}, {"2.NP_LEVEL", "9000"}, {"2.NP_LEVEL_TYPED", "1"}};
    auto withTyped1NP = typed9000;
    withTyped1NP.insert(withTyped1NP.end(), {{"1.NP_LEVEL", "5000"}, {"1.NP_LEVEL_TYPED", "1"}});
    const Case cases[] = {{"ok\n", 1},
                          {"cancel\n", 2},
                          {"key Escape 12320\n", 2},
                          {"end 2\n", 2},
                          {"resize 900 650\npicture \"drenix_sheet_resized.png\"\nok\n", 1}};
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "drenix_sheet_resized.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        script(sheetBlock + c.steps);
        auto doc = document();
        EXPECT_EQ(run(*doc), c.result);
    }
    {
        // The resized sheet: its size as dragged, its buttons in the new bottom right corner, and the
        // general page showing the document's first product line as the connection's type.
        const plat::CBitmap resized =
            vxtest::pictures::load(vxtest::buildDir() / "pictures" / "drenix_sheet_resized.png");
        EXPECT_EQ(resized.GetSize().cx, 900);
        EXPECT_EQ(resized.GetSize().cy, 650);
        EXPECT_EQ(vxtest::pictures::missingTexts(resized, {"OK", "Storno", "Nápověda"}, {600, 600, 900, 650}),
                  std::vector<std::string>{});
        EXPECT_EQ(shownBeside("drenix_sheet_resized.png", "Typ:", "HT Systém"), 1u);
    }
    script(sheetBlock + "choose 12320 2\nclick 1043\nclick 1083\n" + sheetBlock +
           "picture \"drenix_sheet_rain_area.png\"\nok\n");
    auto doc = document();
    int picks = 0;
    EXPECT_EQ(run(*doc,
                  [&](double& area) {
                      ++picks;
                      area = 250;
                      return true;
                  }),
              1);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(doc->settings->activePage, 2);
    EXPECT_DOUBLE_EQ(doc->settings->rainArea, 250);
    // The sheet shown again with the picked area, and the rain flow from it: 0.030 * 250 * 1.000.
    EXPECT_EQ(shownBeside("drenix_sheet_rain_area.png", "A [m2]:", "250.000"), 1u);
    EXPECT_EQ(shownBeside("drenix_sheet_rain_area.png", "Qr [l/s]:", "7.500"), 1u);
    auto records = plat::readDialogRecords();
    int shows = 0;
    for (const auto& r : records)
        shows += r.event == "show" && r.caption == plat::text::cp1250ToUtf8("Řez kanalizací");
    EXPECT_EQ(shows, 7);
}

// The general page: loaded from GENERAL_PAGE, the offset rule, entries stored
// and read back by the next run.
TEST_F(Sheet, GeneralPageLoadsStoresAndReadsBack) {
    const std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    // Pictures an earlier run left prove nothing.
    for (const char* name : {"drenix_sheet_general.png", "drenix_sheet_general_second_run.png"})
        std::filesystem::remove(pictures / name);
    for (auto [key, value] : {std::pair{"PROD_STAND_PIPE", "HT Systém"},
                              {"MAT_STAND_PIPE", "PP"},
                              {"LAY_STAND_PIPE", "ZTI-kanal"},
                              {"TYPE_FLINE", "Neznámý"},
                              {"OFF_ELBOW", "0"},
                              {"OFF_TYPE", "1"},
                              {"OFF_LEAD_LEN", "150"},
                              {"COVER_SOFFIT", "40"}})
        ini::writeString(dat, "GENERAL_PAGE", key, value);
    script(sheetBlock + "picture \"drenix_sheet_general.png\"\nset 1020 \"55\"\nset 1025 \"75\"\n"
                        "set 1026 \"\"\ntype 1026 \"4,5\"\nclick 1024\nok\n");
    auto doc = document();
    ASSERT_EQ(run(*doc), 1);
    PCutSettings& s = *doc->settings;
    EXPECT_EQ(s.offsetType, 0); // type 1 needs the elbow
    EXPECT_DOUBLE_EQ(s.offsetLeadLength, 150);
    EXPECT_DOUBLE_EQ(s.coverSoffit, 55);
    EXPECT_DOUBLE_EQ(s.straightLength, 75);
    EXPECT_DOUBLE_EQ(s.attachLineLength, 4500);
    EXPECT_EQ(s.jointAngleType, 2);
    EXPECT_EQ(s.connectionType, "HT Systém"); // not a product name: the first entry
    ASSERT_TRUE(doc->selectedProductLine);
    EXPECT_EQ(doc->selectedProductLine->productCode, "HT");
    EXPECT_EQ(s.standPipeLayer, "ZTI-kanal");
    s.save(dat);

    script(sheetBlock + "picture \"drenix_sheet_general_second_run.png\"\nok\n");
    auto again = document();
    EXPECT_DOUBLE_EQ(again->settings->coverSoffit, 55);
    ASSERT_EQ(run(*again), 1);
    EXPECT_DOUBLE_EQ(again->settings->attachLineLength, 4500);
    EXPECT_EQ(again->settings->jointAngleType, 2);
    // The page as loaded, and as the second run shows what the first stored (the line in metres).
    namespace shown = vxtest::pictures;
    const plat::CBitmap loaded = shown::load(pictures / "drenix_sheet_general.png"),
                        stored = shown::load(pictures / "drenix_sheet_general_second_run.png");
    EXPECT_EQ(shown::missingTexts(loaded, {"HT Systém", "ZTI-kanal", "40", "150"}),
              std::vector<std::string>{});
    EXPECT_EQ(shown::missingTexts(loaded, {"4.500"}), std::vector<std::string>{"4.500"});
    EXPECT_EQ(shown::missingTexts(stored, {"HT Systém", "ZTI-kanal", "55", "75", "4.500"}),
              std::vector<std::string>{});
}

// The sheet's OK and the riser command's save after it (settings, floors and
// the layer history the general page keeps) are one replace of Drenix.DAT;
// stopped there, the file keeps the old set whole.
TEST_F(Sheet, AnOkSavesTheLayerHistoryWithTheSettingsInOneReplace) {
    std::string before;
    auto reset = [&] {
        std::filesystem::remove(plat::fs::resolve(dat));
        ini::writeString(dat, "GENERAL_PAGE", "LAY_STAND_PIPE", "ZTI-kanal");
        ini::writeString(dat, "GENERAL_PAGE", "COVER_SOFFIT", "40");
        before = plat::fs::readFile(dat).value_or("");
        script(sheetBlock + "set 1014 \"ZTI-dest\"\nset 1020 \"55\"\nok\n");
    };
    auto save = [&] {
        auto doc = document();
        if (run(*doc) == 1)
            doc->saveFloors(); // as the riser command does after the sheet's OK
    };
    reset();
    save();
    const std::string after = plat::fs::readFile(dat).value_or("");
    EXPECT_NE(after.find("STAND_LAYERHISTORY"), std::string::npos) << after;
    EXPECT_NE(after.find("COVER_SOFFIT=55"), std::string::npos) << after;
    const int replaces = vxtest::stopAtEachReplace(
        reset, save,
        [&](int k) { EXPECT_EQ(plat::fs::readFile(dat).value_or(""), before) << "stopped at replace " << k; },
        "Drenix.DAT");
    EXPECT_EQ(replaces, 1);
}

// Mended: a settings file that refuses the save was passed over in silence.
// An OK is told, with the file; a Storno (the layer history alone) is not.
TEST_F(Sheet, AnOkTheSettingsFileRefusesIsTold) {
    ini::writeString(dat, "GENERAL_PAGE", "COVER_SOFFIT", "40");
    const std::string before = plat::fs::readFile(dat).value_or("");
    ini::setReplaceHook([](const std::filesystem::path&) { return false; });
    struct Refusing {
        ~Refusing() { ini::setReplaceHook(nullptr); }
    } refusing;
    for (const auto& [answer, told] : {std::pair{"set 1020 \"55\"\nok\n", true}, {"cancel\n", false}}) {
        script(sheetBlock + answer);
        const std::size_t boxes = plat::readMessageBoxRecords().size();
        auto doc = document();
        EXPECT_EQ(run(*doc), told ? 1 : 2) << answer;
        const auto records = plat::readMessageBoxRecords();
        ASSERT_EQ(records.size(), boxes + (told ? 1 : 0)) << answer;
        if (told) {
            EXPECT_NE(records.back().text.find(plat::text::cp1250ToUtf8("se nepodařilo uložit")),
                      std::string::npos)
                << records.back().text;
            EXPECT_NE(records.back().text.find("Drenix.DAT"), std::string::npos) << records.back().text;
        }
        EXPECT_EQ(plat::fs::readFile(dat).value_or(""), before) << answer;
    }
}

// Mended: a stored "waste and rain" stays when the computation page is shown.
TEST_F(Sheet, ComputationPageKeepsWasteAndRainAndRecomputesOnReturn) {
    ini::writeString(dat, "COMPUTATION_PAGE", "WASTE", "1");
    ini::writeString(dat, "COMPUTATION_PAGE", "RAIN", "1");
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "drenix_sheet_computation.png");
    script(sheetBlock + "choose 12320 2\npicture \"drenix_sheet_computation.png\"\nok\n");
    auto doc = document();
    ASSERT_EQ(run(*doc), 1);
    EXPECT_EQ(doc->settings->waste, 1);
    EXPECT_EQ(doc->settings->rain, 1);
    // The page as shown: both sides enabled (a side switched off greys its labels), their switches
    // readable on their groups' frames, and the waste flow of the runner's 40 DU for dwellings
    // (K = 0.5): 0.5 * sqrt(40) = 3.162.
    {
        const plat::CBitmap shown =
            vxtest::pictures::load(vxtest::buildDir() / "pictures" / "drenix_sheet_computation.png");
        for (const char* label : {"Splašková voda", "Dešťová voda", "Qww [l/s]:", "Qr [l/s]:"}) {
            const plat::COLORREF ink = vxtest::pictures::textOnce(shown, label).ink;
            EXPECT_LT(plat::GetRValue(ink) + plat::GetGValue(ink) + plat::GetBValue(ink), 3 * 64)
                << label << std::hex << " ink " << ink;
        }
    }
    EXPECT_EQ(shownBeside("drenix_sheet_computation.png", "Qww [l/s]:", "3.162"), 1u);

    // A click on the checked waste switch turns rain on alone; Return moves
    // on, the flows read the area, and the sheet stays open for the Cancel.
    script(sheetBlock + "choose 12320 2\nclick 1043\nset 1067 \"80\"\nkey Return 1067\n"
                        "picture \"drenix_sheet_computation_rain.png\"\ncancel\n");
    auto rainOnly = document();
    ASSERT_EQ(run(*rainOnly), 2);
    EXPECT_EQ(rainOnly->settings->waste, 0);
    EXPECT_EQ(rainOnly->settings->rain, 1);
    EXPECT_DOUBLE_EQ(rainOnly->settings->rainArea, 80);
    // The rain flow read the typed area: Qr = i A C = 0.030 * 80 * 1.000, beside its label.
    EXPECT_EQ(shownBeside("drenix_sheet_computation_rain.png", "Qr [l/s]:", "2.400"), 1u);
}

// Mended: the colour of element-derived layers is written with the page's values.
TEST_F(Sheet, DescriptionPageStoresItsSectionAndTheColour) {
    script(sheetBlock + "choose 12320 3\nset 1114 \"0\"\nfocus 1115\nset 1120 \"3\"\nfocus 1121\n"
                        "check 1118 1\nchoose 1130 \"Modrá\"\nset 1125 \"4\"\nkey Return 1125\nclick 1134\n"
                        "picture \"drenix_sheet_description.png\"\nok\n");
    auto doc = document();
    ASSERT_EQ(run(*doc), 1);
    char text[64];
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_BEHIND_COLOR", "", text, sizeof text);
    EXPECT_STREQ(text, "5");
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_HEIGHT", "", text, sizeof text);
    EXPECT_STREQ(text, "2.0"); // 0 puts the previous text back
    ini::getString(dat, "DESCRIPTION_PAGE", "TITLE_HEIGHT", "", text, sizeof text);
    EXPECT_STREQ(text, "3.0");
    ini::getString(dat, "DESCRIPTION_PAGE", "RISER_BUBBLE", "", text, sizeof text);
    EXPECT_STREQ(text, "3");
    // Return in a number combo wrote the value and did not close the sheet (the click after it ran).
    ini::getString(dat, "DESCRIPTION_PAGE", "RISER_HEIGHT", "", text, sizeof text);
    EXPECT_STREQ(text, "4.0");
    EXPECT_EQ(doc->settings->readLayerFromElement, 1);

    script(sheetBlock + "choose 12320 3\npicture \"drenix_sheet_description_second_run.png\"\nok\n");
    auto again = document();
    EXPECT_EQ(again->settings->textBehindColor, 5);
    EXPECT_EQ(again->settings->riserBubble, 3);
    ASSERT_EQ(run(*again), 1);
    EXPECT_EQ(again->settings->textBehindColor, 5);
    // The page as the first run left it and as the second one read it back: the typed heights, and
    // blue's swatch beside its name.
    for (const char* name : {"drenix_sheet_description.png", "drenix_sheet_description_second_run.png"}) {
        const plat::CBitmap shown = vxtest::pictures::load(vxtest::buildDir() / "pictures" / name);
        EXPECT_EQ(vxtest::pictures::missingTexts(shown, {"2.0", "3.0", "4.0"}), std::vector<std::string>{})
            << name;
        const plat::POINT blue = vxtest::pictures::textOnce(shown, "Modrá").at;
        EXPECT_GT(vxtest::pictures::shareOf(shown, {blue.x - 15, blue.y, blue.x - 8, blue.y + 6},
                                            plat::RGB(0, 0, 255)),
                  0.9)
            << name;
    }
}

// The description page's number combos: a value list entry that holds no
// finite number (a damaged TZB_SET.DAT) chosen at OK keeps the page's
// previous value, and nothing non-finite is stored; a typed decimal comma is read.
TEST_F(Sheet, DescriptionPageNumbersRefuseNonFiniteEntries) {
    const std::string tzbSet = fake_host::profile + "\\DAT\\TZB_SET.DAT";
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "0", "2.5");
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "1", "1e999");
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "2", "nan");
    script(sheetBlock + "choose 12320 3\nchoose 1114 \"1e999\"\nchoose 1125 \"nan\"\nset 1120 \"2,5\"\n"
                        "focus 1121\nok\n");
    auto doc = document();
    const double textHeight = doc->settings->textHeight, riserHeight = doc->settings->riserHeight;
    ASSERT_EQ(run(*doc), 1);
    EXPECT_EQ(doc->settings->textHeight, textHeight);
    EXPECT_EQ(doc->settings->riserHeight, riserHeight);
    EXPECT_DOUBLE_EQ(doc->settings->titleHeight, paperMillimetresToUnits(2.5));
    char text[64];
    for (const char* key : {"TEXT_HEIGHT", "RISER_HEIGHT"}) {
        ini::getString(dat, "DESCRIPTION_PAGE", key, "0", text, sizeof text);
        EXPECT_TRUE(plat::text::parseNumber(text)) << key << " " << text;
    }
    ini::getString(dat, "DESCRIPTION_PAGE", "TITLE_HEIGHT", "", text, sizeof text);
    EXPECT_STREQ(text, "2.5");
}

// Mended: a basement level with its sign and a decimal comma can be typed into a cell.
TEST_F(Sheet, FloorPageEditsCellsWithSignAndDecimalComma) {
    // Row 0 (1.PP) sits under the header; the level column starts at a fifth of the list's width.
    script(sheetBlock + "choose 12320 1\nclick 1038 150 30\nclick 1038 150 30\ntype focus \"-2850,5\"\n"
                        "key Return focus\nclick 1038 20 30\nclick 1038 20 30\nset 1106 \"3300\"\n"
                        "picture \"drenix_sheet_floors.png\"\nok\n");
    auto doc = document();
    ASSERT_EQ(doc->floors.size(), 3u);
    EXPECT_EQ(doc->floors[0].name, "1.PP");
    ASSERT_EQ(run(*doc), 1);
    EXPECT_DOUBLE_EQ(doc->floors[0].level, -2850.5);
    EXPECT_EQ(doc->floors[0].name, "1.PP"); // the name column is not edited
    EXPECT_DOUBLE_EQ(doc->floors[0].height, doc->floors[1].level + 2850.5);
    EXPECT_DOUBLE_EQ(doc->floors[2].height, 3300);
    // The typed level in its cell, as typed, and the top floor's height in its combo.
    const plat::CBitmap shown =
        vxtest::pictures::load(vxtest::buildDir() / "pictures" / "drenix_sheet_floors.png");
    vxtest::pictures::expectCellsInPlace(
        shown, "Úroveň [mm]", "Úroveň [mm]",
        {{"-2850,5", "Úroveň [mm]", "1.PP"}, {"7200", "Úroveň [mm]", "2.NP"}});
    EXPECT_EQ(vxtest::pictures::missingTexts(shown, {"3300"}), std::vector<std::string>{});
}

// A level typed for a floor places it: the rows re-sort by level, the
// heights follow, and the next run keeps the order from the typed level
// while the other floors are placed by the rule again.
TEST_F(Sheet, ATypedLevelReordersTheFloorsNowAndInTheNextRun) {
    // The rule puts Archiv, which no name or plan places, just under 1.NP:
    // rows 1.PP 0, Archiv 3600, 1.NP 7200, 2.NP 10800. Row 1 is Archiv.
    script(sheetBlock + "choose 12320 1\npicture \"drenix_sheet_floors_by_rule.png\"\nclick 1038 150 45\n"
                        "click 1038 150 45\ntype focus \"9000\"\nkey Return focus\n"
                        "picture \"drenix_sheet_floors_typed.png\"\nok\n");
    auto doc = document({"1.NP", "1.PP", "2.NP", "Archiv"});
    auto names = [](const PCutDocument& d) {
        std::vector<std::string> out;
        for (const PCutFloor& f : d.floors)
            out.push_back(f.name + " " + millimetresText(f.level) + (f.levelTyped ? " typed" : "") +
                          (f.placedByName ? " guessed" : ""));
        return out;
    };
    ASSERT_EQ(names(*doc),
              (std::vector<std::string>{"1.PP 0", "Archiv 3600 guessed", "1.NP 7200", "2.NP 10800"}));
    ASSERT_EQ(run(*doc), 1);
    // The records stay where the networks point at them; their levels and heights follow the rows.
    EXPECT_EQ(names(*doc),
              (std::vector<std::string>{"1.PP 0", "Archiv 9000 typed", "1.NP 7200", "2.NP 10800"}));
    const double heights[] = {7200, 1800, 1800, 3600}; // 1.PP to 1.NP, Archiv to 2.NP, 1.NP to Archiv, top
    for (size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(doc->floors[i].height, heights[i]) << doc->floors[i].name;

    // The picture: the rows bottom up by level, Archiv between 1.NP and 2.NP.
    namespace shown = vxtest::pictures;
    const std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    auto rowsTopDown = [&](const char* picture) {
        const plat::CBitmap p = shown::load(pictures / picture);
        std::vector<std::pair<long, std::string>> rows;
        for (const char* label : {"1.PP", "1.NP", "2.NP", "Archiv"})
            rows.emplace_back(shown::firstPlace(p, label).y, label);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.second);
        return out;
    };
    EXPECT_EQ(rowsTopDown("drenix_sheet_floors_by_rule.png"),
              (std::vector<std::string>{"1.PP", "Archiv", "1.NP", "2.NP"}));
    EXPECT_EQ(rowsTopDown("drenix_sheet_floors_typed.png"),
              (std::vector<std::string>{"1.PP", "1.NP", "Archiv", "2.NP"}));
    shown::expectCellsInPlace(shown::load(pictures / "drenix_sheet_floors_typed.png"), "Úroveň [mm]",
                              "Úroveň [mm]",
                              {{"9000", "Úroveň [mm]", "Archiv"}, {"7200", "Úroveň [mm]", "1.NP"}});

    // The next run: the typed level saved places Archiv again; the others by their names.
    doc->saveFloors();
    EXPECT_EQ(ini::readValue(dat, "FLOOR_INFO", "Archiv_LEVEL_TYPED").value_or(""), "1");
    EXPECT_EQ(ini::readValue(dat, "FLOOR_INFO", "1.NP_LEVEL_TYPED").value_or(""), "");
    auto next = document({"1.NP", "Archiv", "2.NP", "1.PP"});
    EXPECT_EQ(names(*next),
              (std::vector<std::string>{"1.PP 0", "1.NP 7200", "Archiv 9000 typed", "2.NP 10800"}));
}

// The script steps that edit the level cell of a row (rows 15 pixels apart
// from row 0 at 30): the focus moved off the list, so that the second click
// opens the editor, then the step that edits, then Return.
std::string editLevel(int row, const std::string& step) {
    const std::string click = "click 1038 150 " + std::to_string(30 + 15 * row) + "\n";
    return "focus 1106\n" + click + click + (step.empty() ? "" : step + "\n") + "key Return focus\n";
}

// The level cells' rules, case by case: an emptied or unchanged cell types
// nothing (an emptied one gives a typed floor back to the rule, in this run
// and in the file); a text that is no number, a level within 1.5 m of
// another floor's or one that makes a storey over 20 m is refused with its
// reason on the page and the old level kept.
TEST_F(Sheet, FloorPageTakesOnlyCheckedLevels) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored; // FLOOR_INFO as a run left it
        int row; // 0 1.PP, 1 1.NP, 2 2.NP (at 0, 3600 and 7200 unless stored)
        std::string step;
        double level;
        bool typed;
        const char* reason; // a word of the reason the page shows, or none
    };
    // 2.NP typed at 9000 mm; the lowest floor's level, the base of the ruled ones, stored too.
    const std::vector<std::pair<const char*, const char*>> typed9000{
        {"1.PP_LEVEL", "0"}, {"2.NP_LEVEL", "9000"}, {"2.NP_LEVEL_TYPED", "1"}};
    auto withTyped1NP = typed9000;
    withTyped1NP.insert(withTyped1NP.end(), {{"1.NP_LEVEL", "5000"}, {"1.NP_LEVEL_TYPED", "1"}});
    const Case cases[] = {
        {"emptied", {}, 2, "set focus \"\"", 7200, false, nullptr},
        {"left unchanged", {}, 2, "", 7200, false, nullptr},
        {"only refused letters", {}, 2, "type focus \"abc\"", 7200, false, nullptr},
        {"the same text typed again", {}, 2, "type focus \"7200\"", 7200, false, nullptr},
        {"taken", {}, 2, "type focus \"9000\"", 9000, true, nullptr},
        {"a basement below", {}, 0, "type focus \"-3000\"", -3000, true, nullptr},
        {"exactly 1.5 m over the floor below", {}, 2, "type focus \"5100\"", 5100, true, nullptr},
        {"a storey of exactly 20 m", {}, 2, "type focus \"23600\"", 23600, true, nullptr},
        {"minus zero is the ground floor's level", {}, 2, "type focus \"-0\"", 7200, false, "nejméně"},
        {"minus zero on the ground floor types nothing", {}, 0, "type focus \"-0\"", 0, false, nullptr},
        {"the same number written another way types nothing",
         {},
         2,
         "type focus \"7200,0\"",
         7200,
         false,
         nullptr},
        {"a decimal level kept as typed", {}, 2, "type focus \"9000,5\"", 9000.5, true, nullptr},
        {"half a millimetre short said as typed", {}, 2, "type focus \"5099,5\"", 7200, false, "1499,5"},
        {"another floor's level", {}, 2, "type focus \"3600\"", 7200, false, "nejméně"},
        {"near another floor", {}, 2, "type focus \"4500\"", 7200, false, "nejméně"},
        {"1e9 with the e refused is 19 mm", {}, 2, "type focus \"1e9\"", 7200, false, "nejméně"},
        {"a storey 1000 km tall", {}, 2, "type focus \"999999999\"", 7200, false, "nejvýše"},
        {"a storey just over 20 m", {}, 2, "type focus \"23601\"", 7200, false, "nejvýše"},
        {"a basement 30 m down", {}, 0, "type focus \"-30000\"", 0, false, "nejvýše"},
        {"pasted letters", {}, 2, "set focus \"12a\"", 7200, false, "číslo"},
        {"a sign alone", {}, 2, "type focus \"-\"", 7200, false, "číslo"},
        {"a typed floor emptied goes back to the rule", typed9000, 2, "set focus \"\"", 7200, false, nullptr},
        {"a typed floor left unchanged stays typed", typed9000, 2, "", 9000, true, nullptr},
        {"a typed floor moved", typed9000, 2, "type focus \"8000\"", 8000, true, nullptr},
        // The rule would stack 2.NP on 1.PP at 3600, 1400 mm under 1.NP typed at 5000.
        {"emptied where the rule puts the floor near another", withTyped1NP, 2, "set focus \"\"", 9000, true,
         "pravidlu"},
    };
    namespace shown = vxtest::pictures;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::filesystem::remove(plat::fs::resolve(dat));
        for (const auto& [key, value] : c.stored)
            ini::writeString(dat, "FLOOR_INFO", key, value);
        const std::string picture = "drenix_sheet_floor_level_" + std::to_string(i) + ".png";
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
        script(sheetBlock + "choose 12320 1\n" + editLevel(c.row, c.step) + "picture \"" + picture +
               "\"\nok\n");
        auto doc = document();
        ASSERT_EQ(doc->floors.size(), 3u);
        ASSERT_EQ(run(*doc), 1);
        const PCutFloor& edited = doc->floors[c.row];
        EXPECT_DOUBLE_EQ(edited.level, c.level);
        EXPECT_EQ(edited.levelTyped, c.typed);
        doc->saveFloors();
        const std::string key = edited.name;
        EXPECT_EQ(plat::text::parseNumber(ini::readValue(dat, "FLOOR_INFO", key + "_LEVEL").value_or("")),
                  c.level);
        EXPECT_EQ(ini::readValue(dat, "FLOOR_INFO", key + "_LEVEL_TYPED").value_or(""), c.typed ? "1" : "");
        // The page says why, or says nothing.
        const plat::CBitmap page = shown::load(vxtest::buildDir() / "pictures" / picture);
        const std::vector<std::string> words{"přijata", c.reason ? c.reason : "přijata"};
        EXPECT_EQ(shown::missingTexts(page, words).size(), c.reason ? 0u : 2u);
    }
}

// The slab and soffit cells and the top floor's height hold to the floor
// rule as the levels do: a number, not negative, slab and soffit together
// under their storey, the top storey 1.5 to 20 m. A refused cell keeps its
// text and the page says why with the value as typed; a refused top height
// keeps the page (leaving it or OK does not end it) and stores nothing.
// What is taken is stored with its decimals.
TEST_F(Sheet, FloorPageTakesOnlyCheckedSlabsSoffitsAndTopHeight) {
    struct Case {
        const char* what;
        std::string steps;
        int result;                // 1 the sheet ended with OK, 2 OK did not end it
        int row;                   // the floor judged: 0 1.PP, 1 1.NP, 2 2.NP (the top)
        double slab, soffit, high; // its slab, soffit and (at the top) height after the run, mm
        const char* reason;        // words of the reason the page shows, or none
    };
    // Rows 15 pixels apart from row 0 at 30; the slab column about x 350, the soffit's about 500.
    auto edit = [](int row, int x, const std::string& step) {
        const std::string click =
            "click 1038 " + std::to_string(x) + " " + std::to_string(30 + 15 * row) + "\n";
        return "focus 1106\n" + click + click + step + "\nkey Return focus\n";
    };
    const int slab = 350, soffit = 500;
    // Leaving the page stores it: a refused top height keeps it, saying why.
    const std::string leave = "choose 12320 2\n";
    const Case cases[] = {
        {"a slab 5 m above its storey", edit(2, slab, "type focus \"-5000\""), 1, 2, 150, 500, 3600,
         "záporné"},
        {"a slab of letters", edit(2, slab, "set focus \"abc\""), 1, 2, 150, 500, 3600, "číslo"},
        {"an emptied slab", edit(1, slab, "set focus \"\""), 1, 1, 150, 500, 0, "číslo"},
        {"no slab", edit(2, slab, "type focus \"0\""), 1, 2, 0, 500, 3600, nullptr},
        {"a soffit with a decimal", edit(1, soffit, "type focus \"320,5\""), 1, 1, 150, 320.5, 0, nullptr},
        {"slab and soffit filling the storey", edit(1, slab, "type focus \"3100\""), 1, 1, 150, 500, 0,
         "nižší"},
        {"slab and soffit just under the storey", edit(1, slab, "type focus \"3099,5\""), 1, 1, 3099.5, 500,
         0, nullptr},
        {"a top height of 25 m", "set 1106 \"25000\"\n" + leave, 2, 2, 150, 500, 3600, "20000"},
        {"a top height of nothing", "set 1106 \"0\"\n" + leave, 2, 2, 150, 500, 3600, "nejméně"},
        {"a top height half a millimetre short", "set 1106 \"1499,5\"\n" + leave, 2, 2, 150, 500, 3600,
         "1499,5"},
        {"a top height of letters", "set 1106 \"abc\"\n" + leave, 2, 2, 150, 500, 3600, "číslo"},
        {"a top height of 20 m", "set 1106 \"20000\"\n" + leave, 1, 2, 150, 500, 20000, nullptr},
        {"a top height with a decimal", "set 1106 \"3000,5\"\n" + leave, 1, 2, 150, 500, 3000.5, nullptr},
        {"a top height under the top's slab and soffit",
         edit(2, slab, "type focus \"1400\"") + "set 1106 \"1800\"\n" + leave, 2, 2, 150, 500, 3600, "1900"},
        {"a top slab taken under a typed top height, then the height emptied",
         "set 1106 \"20000\"\n" + edit(2, slab, "type focus \"15000\"") + "set 1106 \"\"\n" + leave, 2, 2,
         150, 500, 3600, "přijata"},
    };
    namespace shown = vxtest::pictures;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::filesystem::remove(plat::fs::resolve(dat));
        // The first case's picture is the refused slab the README shows.
        const std::string picture = i == 0 ? std::string("drenix_sheet_floor_slab_refused.png")
                                           : "drenix_sheet_floor_slab_" + std::to_string(i) + ".png";
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
        script(sheetBlock + "choose 12320 1\n" + c.steps + "picture \"" + picture + "\"\nok\n");
        auto doc = document();
        ASSERT_EQ(doc->floors.size(), 3u);
        const int result = run(*doc);
        EXPECT_EQ(result, c.result);
        if (result != c.result)
            continue;
        const PCutFloor& f = doc->floors[static_cast<size_t>(c.row)];
        EXPECT_DOUBLE_EQ(f.ceiling, c.slab);
        EXPECT_DOUBLE_EQ(f.soffit, c.soffit);
        if (c.high > 0) {
            EXPECT_DOUBLE_EQ(f.height, c.high);
        }
        const plat::CBitmap page = shown::load(vxtest::buildDir() / "pictures" / picture);
        // The head ("... nebyla přijata" for a slab or the top height, "nebyl
        // přijat" for a soffit) with the reason, or neither.
        const bool head =
            shown::missingTexts(page, {"přijata"}).empty() || shown::missingTexts(page, {"přijat"}).empty();
        EXPECT_EQ(head, c.reason != nullptr);
        if (c.reason) {
            EXPECT_EQ(shown::missingTexts(page, {c.reason}), std::vector<std::string>{});
        }
        if (c.result != 1)
            continue;
        doc->saveFloors();
        for (auto [suffix, value] : {std::pair{"_CEILING", f.ceiling}, std::pair{"_SOFFIT", f.soffit},
                                     std::pair{"_HEIGHT", f.height}})
            EXPECT_EQ(
                plat::text::parseNumber(ini::readValue(dat, "FLOOR_INFO", f.name + suffix).value_or("")),
                value)
                << suffix;
    }
}

// Stand marks naming two wings of one storey: one floor, its row showing both names.
TEST_F(Sheet, FloorPageShowsEveryNameOfAStorey) {
    const std::string picture = "drenix_sheet_floor_wings.png";
    std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
    script(sheetBlock + "choose 12320 1\npicture \"" + picture + "\"\nok\n");
    auto doc = document({"1.NP - byt 1", "2.NP", "1.NP - byt 2", "1.NP - byt 1"});
    ASSERT_EQ(doc->floors.size(), 2u);
    ASSERT_EQ(run(*doc), 1);
    const plat::CBitmap page = vxtest::pictures::load(vxtest::buildDir() / "pictures" / picture);
    EXPECT_EQ(vxtest::pictures::missingTexts(page, {"1.NP - byt 1, 1.NP - byt 2", "2.NP"}),
              std::vector<std::string>{});
}

// Over generated edit sequences (emptied, unchanged, letters, another
// floor's level, near, far, negative, huge), what the page takes is a
// checked level: every floor at least 1.5 m from the others, no storey
// between two floors over 20 m, a floor typed only by a level that was
// taken; a refused edit keeps the level and the page says why. The expected
// rows come from a model of the rules written here; an emptied cell (whose
// level the rule gives) ends a sequence and is judged by the invariant alone.
TEST_F(Sheet, FloorPageLevelEditsKeepTheFloorsChecked) {
    struct Floor {
        std::string name, cell;
        double level;
        bool typed = false;
    };
    enum class Said { nothing, noNumber, near, tall };
    const char* const sayWords[] = {"", "číslo", "nejméně", "nejvýše"};
    std::mt19937 random(20261215);
    auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::regex number("-?[0-9]+([.,][0-9]+)?");
    namespace shown = vxtest::pictures;
    const std::string picture = "drenix_sheet_floor_levels_generated.png";
    for (int sequence = 0; sequence < 50; ++sequence) {
        std::vector<Floor> rows{
            {"1.PP", "0", 0}, {"1.NP", "3600", 3600}, {"2.NP", "7200", 7200}, {"3.NP", "10800", 10800}};
        std::string steps, trace;
        Said said = Said::nothing;
        int emptiedRow = -1;
        const int edits = draw(1, 8);
        for (int e = 0; e < edits && emptiedRow < 0; ++e) {
            const int row = draw(0, 3);
            Floor& f = rows[row];
            const double other = rows[(row + draw(1, 3)) % 4].level;
            std::string step, text; // text: what the editor holds at Return
            bool typing = true;
            switch (draw(0, 9)) {
            case 0: // emptied: the last edit
                step = "set focus \"\"", emptiedRow = row, typing = false;
                break;
            case 1: // left unchanged
                typing = false;
                break;
            case 2: { // letters, and a number with letters in it: the letters refused
                std::string typed;
                for (int k = draw(1, 5); k > 0; --k)
                    typed += draw(0, 2) ? char('a' + draw(0, 25)) : char('0' + draw(0, 9));
                step = "type focus \"" + typed + "\"";
                break;
            }
            case 3: // another floor's level
                text = formatNumber("%.0f", other);
                break;
            case 4: // near another floor
                text = formatNumber("%.0f", other + draw(-1499, 1499));
                break;
            case 5: // far from it, up or down
                text = formatNumber("%.0f", other + (draw(0, 1) ? 1 : -1) * draw(1500, 9000));
                break;
            case 6: // negative, with a decimal comma now and then
                text = "-" + std::to_string(draw(0, 25000)) + (draw(0, 3) ? "" : ",5");
                break;
            case 7: // huge
                text = std::to_string(draw(20000, 999999999));
                break;
            case 8: { // pasted: letters and signs the editor cannot refuse
                const char* const pasted[] = {"12a", "-", "1-2", "3,5,0", "x", "--4"};
                step = "set focus \"" + std::string(pasted[draw(0, 5)]) + "\"";
                text = step.substr(11, step.size() - 12);
                typing = false;
                break;
            }
            default: // a level just inside or outside the 20 m storey over the floor below
                text = formatNumber("%.0f", other + draw(19000, 21000));
                break;
            }
            if (!text.empty() && typing)
                step = "type focus \"" + text + "\"";
            if (step.rfind("type", 0) == 0) {
                // The editor lets only digits, signs and decimal marks through.
                const std::string typed = step.substr(12, step.size() - 13);
                text.clear();
                for (char c : typed)
                    if ((c >= '0' && c <= '9') || c == '-' || c == ',' || c == '.')
                        text += c;
            }
            steps += editLevel(row, step);
            trace += " [" + f.name + " " + step + "]";
            if (emptiedRow >= 0 || text.empty() || text == f.cell)
                continue; // unchanged (or the emptied cell, judged after the run)
            // The number reader and the grammar of a level written here agree on every edit.
            const std::optional<double> read = plat::text::parseNumber(text);
            EXPECT_EQ(read.has_value(), std::regex_match(text, number)) << text;
            if (!read) {
                said = Said::noNumber;
                continue;
            }
            const double level = *read;
            // The same number written another way ("-0" for 0) types nothing.
            if (level == f.level)
                continue;
            bool near = false;
            std::vector<double> levels{level};
            for (const Floor& g : rows)
                if (&g != &f) {
                    near = near || std::fabs(g.level - level) < 1500;
                    levels.push_back(g.level);
                }
            std::sort(levels.begin(), levels.end());
            bool tall = false;
            for (size_t i = 1; i < levels.size(); ++i)
                tall = tall || levels[i] - levels[i - 1] > 20000;
            if (near || tall) {
                said = near ? Said::near : Said::tall;
                continue;
            }
            said = Said::nothing;
            f.level = level;
            f.cell = text;
            f.typed = true;
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Floor& a, const Floor& b) { return a.level < b.level; });
        }
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ":" + trace);
        std::filesystem::remove(plat::fs::resolve(dat));
        std::filesystem::remove(vxtest::buildDir() / "pictures" / picture);
        script(sheetBlock + "choose 12320 1\n" + steps + "picture \"" + picture + "\"\nok\n");
        auto doc = document({"1.NP", "3.NP", "1.PP", "2.NP"});
        ASSERT_EQ(run(*doc), 1);
        doc->saveFloors();

        // The invariant, from the document and from FLOOR_INFO as the next run reads it.
        std::vector<const PCutFloor*> byLevel;
        for (const PCutFloor& f : doc->floors)
            byLevel.push_back(&f);
        std::sort(byLevel.begin(), byLevel.end(),
                  [](const PCutFloor* a, const PCutFloor* b) { return a->level < b->level; });
        for (size_t i = 1; i < byLevel.size(); ++i) {
            const double storey = byLevel[i]->level - byLevel[i - 1]->level;
            EXPECT_GE(storey, 1500) << byLevel[i - 1]->name << " to " << byLevel[i]->name;
            EXPECT_LE(storey, 20000) << byLevel[i - 1]->name << " to " << byLevel[i]->name;
        }
        // Every floor as the model has it; the emptied one not typed when the rule's level was taken.
        const plat::CBitmap page = shown::load(vxtest::buildDir() / "pictures" / picture);
        for (size_t r = 0; r < rows.size(); ++r) {
            const Floor& m = rows[r];
            const PCutFloor* f = doc->findFloor(m.name.c_str());
            ASSERT_TRUE(f) << m.name;
            const std::string stored = ini::readValue(dat, "FLOOR_INFO", m.name + "_LEVEL").value_or("");
            const std::string mark = ini::readValue(dat, "FLOOR_INFO", m.name + "_LEVEL_TYPED").value_or("");
            // Decimals as typed.
            EXPECT_EQ(plat::text::parseNumber(stored), f->level) << m.name << " stored as " << stored;
            EXPECT_EQ(mark, f->levelTyped ? "1" : "") << m.name;
            if (static_cast<int>(r) == emptiedRow) {
                const bool refused = shown::missingTexts(page, {"pravidlu"}).empty();
                if (refused) {
                    EXPECT_DOUBLE_EQ(f->level, m.level) << m.name;
                    EXPECT_EQ(f->levelTyped, m.typed) << m.name;
                } else {
                    EXPECT_FALSE(f->levelTyped) << m.name;
                }
                continue;
            }
            EXPECT_DOUBLE_EQ(f->level, m.level) << m.name;
            EXPECT_EQ(f->levelTyped, m.typed) << m.name;
        }
        // The page says why the last refused level was refused, until a level is taken.
        if (emptiedRow < 0) {
            std::vector<std::string> words{"přijata"};
            if (said != Said::nothing)
                words.push_back(sayWords[static_cast<int>(said)]);
            EXPECT_EQ(shown::missingTexts(page, words).size(), said == Said::nothing ? 1u : 0u);
        }
    }
}

// Help reaches the help launcher from every page with the riser topic, and
// the run-off coefficient's button with its own.
TEST_F(Sheet, HelpFromEveryPageAndTheCoefficientButton) {
    plat::ModuleHandle help =
        plat::loadModule((vxtest::buildDir() / "bin" / "standins" / "vxhelp.dll").string());
    ASSERT_TRUE(help);
    script(sheetBlock + "click 9\nchoose 12320 1\nclick 9\nchoose 12320 2\nclick 9\nclick 1043\nclick 1094\n"
                        "choose 12320 3\nclick 9\nok\n");
    auto doc = document();
    EXPECT_EQ(run(*doc), 1);
    plat::freeModule(help);
    std::ifstream log(plat::runtimeRoot() / "help.log");
    std::vector<std::string> topics;
    for (std::string line; std::getline(log, line);)
        topics.push_back(line.substr(line.find("::"), line.find('|') - line.find("::")));
    const std::string page = "::/zdroje\\kanalizace-rez-podlazi.htm";
    EXPECT_EQ(topics, (std::vector<std::string>{page, page, page,
                                                "::/zdroje\\kanalizace-rez-podlazi-soucinitel_C.htm", page}));
}

// OK is not taken while the focus is in the general page's product and
// material combos; anywhere else it ends the sheet.
TEST_F(Sheet, OkWithTheFocusInAProductComboKeepsTheSheetOpen) {
    struct Case {
        const char* focus;
        int result;
    };
    for (const Case& c : {Case{"1012", 2}, Case{"1016", 2}, Case{"1014", 1}, Case{"1020", 1}}) {
        SCOPED_TRACE(c.focus);
        script(sheetBlock + "focus " + c.focus + "\nok\n");
        auto doc = document();
        EXPECT_EQ(run(*doc), c.result);
    }
}

// A fresh installation: TZB.INI [DESC] and the value lists of TZB_SET.DAT
// until the page has stored its own section; an entry "text;data" shows its
// text; a layer name the layer combo refuses keeps the page (and the sheet) open.
TEST_F(Sheet, DescriptionPageFallsBackUntilItStoresAndRefusesABadLayer) {
    const std::string tzbIni = fake_host::profile + "\\DAT\\TZB.INI";
    const std::string tzbSet = fake_host::profile + "\\DAT\\TZB_SET.DAT";
    ini::writeString(tzbIni, "DESC", "HEIGHT", "3.5");
    ini::writeString(tzbIni, "DESC", "LAYER", "POPISY");
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "0", "2.5");
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "1", "3.5;velky");
    std::vector<std::string> listed;
    script(sheetBlock + "choose 12320 3\npicture \"drenix_sheet_description_fallback.png\"\nok\n");
    auto doc = document();
    EXPECT_DOUBLE_EQ(doc->settings->textHeight, paperMillimetresToUnits(3.5));
    EXPECT_EQ(doc->settings->textLayer, "POPISY");
    ASSERT_EQ(run(*doc), 1);
    // The page showed the fallback's height and layer.
    EXPECT_EQ(vxtest::pictures::missingTexts(vxtest::pictures::load(vxtest::buildDir() / "pictures" /
                                                                    "drenix_sheet_description_fallback.png"),
                                             {"3.5", "POPISY"}),
              std::vector<std::string>{});
    char text[64];
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_HEIGHT_1", "", text, sizeof text);
    EXPECT_STREQ(text, "2.5");
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_HEIGHT_0", "", text, sizeof text);
    EXPECT_STREQ(text, "3.5");
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_LAYER", "", text, sizeof text);
    EXPECT_STREQ(text, "POPISY");
    // The fallback list changes; the page's own list is used from now on.
    ini::writeString(tzbSet, "TEXT_HEIGHTS", "0", "9.0");
    auto again = document();
    EXPECT_EQ(again->descriptionStore.LoadValueList("TEXT_HEIGHTS", "TEXT_HEIGHT").size(), 2u);
    EXPECT_EQ(again->descriptionStore.LoadValueList("TEXT_HEIGHTS", "TEXT_HEIGHT")[1].text, "2.5");

    script(sheetBlock + "choose 12320 3\nset 1116 \"a<b\"\nok\n");
    auto refused = document();
    EXPECT_EQ(run(*refused), 2);
    ini::getString(dat, "DESCRIPTION_PAGE", "TEXT_LAYER", "", text, sizeof text);
    EXPECT_STREQ(text, "POPISY");
}

// Remembered heights no storey may have drop out, named; Escape in a cell
// leaves it; a typed K with a Czech decimal comma reads as such.
TEST_F(Sheet, FloorHeightsEscapeAndCommaInK) {
    ini::writeString(dat, "FLOOR_PAGE", "HEIGHT_NUM", "2");
    ini::writeString(dat, "FLOOR_PAGE", "HEIGHT_0", "2000");
    ini::writeString(dat, "FLOOR_PAGE", "HEIGHT_1", "100");
    script(sheetBlock + "choose 12320 1\nclick 1038 150 30\nclick 1038 150 30\ntype focus \"-5\"\n"
                        "key Escape focus\nset 1106 \"3300\"\nchoose 12320 2\nset 1062 \"0,8\"\nfocus 1063\n"
                        "picture \"drenix_sheet_computation_k.png\"\nok\n");
    auto doc = document();
    ASSERT_EQ(doc->settings->heights, std::vector<double>{2000});
    ASSERT_EQ(doc->setAsideValues.size(), 1u);
    EXPECT_EQ(doc->setAsideValues[0].rfind("FLOOR_PAGE HEIGHT_1 = 100: ", 0), 0u) << doc->setAsideValues[0];
    const double level = doc->floors[0].level;
    ASSERT_EQ(run(*doc), 1);
    EXPECT_DOUBLE_EQ(doc->floors[0].level, level);
    EXPECT_DOUBLE_EQ(doc->floors[2].height, 3300);
    EXPECT_EQ(doc->settings->heights, (std::vector<double>{2000, 3600}));
    EXPECT_EQ(doc->settings->wasteType, -1);
    EXPECT_DOUBLE_EQ(doc->settings->wasteTypeOther, 0.8);
    // The typed K, and the waste flow from it: 0.8 * sqrt(40 DU) = 5.060.
    EXPECT_EQ(vxtest::pictures::missingTexts(
                  vxtest::pictures::load(vxtest::buildDir() / "pictures" / "drenix_sheet_computation_k.png"),
                  {"0,8"}),
              std::vector<std::string>{});
    EXPECT_EQ(shownBeside("drenix_sheet_computation_k.png", "Qww [l/s]:", "5.060"), 1u);
}

} // namespace
} // namespace drenix
