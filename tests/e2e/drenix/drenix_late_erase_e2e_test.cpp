// The riser section with the CAD closed at a prompt of the command after the
// pick: at the base point, at the first or a later corner of the roof's area;
// the water calculation with the CAD closed or gone while its sheet is open.
// The CAD saves the drawing as it closes; that drawing holds everything it
// held before (compared by content, ezdxf), objects on a locked layer among
// them. The command run through draws its section and keeps those objects.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {
namespace drenixLateEraseE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::lines;

// The sheet asks for the roof's area (the rain page's button), then is confirmed.
const char* const kRainAreaSheet = "dialog \"\xC5\x98"
                                   "ez kanalizac\xC3\xAD\"\n"
                                   "choose 12320 2\nclick 1043\nclick 1083\n"
                                   "dialog \"\xC5\x98"
                                   "ez kanalizac\xC3\xAD\"\n"
                                   "ok\n";

// The base point, three corners of the roof and Esc at the fourth (the area
// the sheet had stays), then the sheet's OK.
const char* const kAnswers = "point 40000,0\n"
                             "point 0,0\n"
                             "point 10000,0\n"
                             "point 10000,6000\n"
                             "waitprompt\n"
                             "cancel\n";

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::pair<std::string, std::string>> journal;
};

// The riser section on the stack plan with six objects added (seeded),
// the CAD closed at its `closeAt`-th prompt (0: never).
Outcome runRiser(long closeAt) {
    Outcome o;
    e2e::DrenixCadSession s;
    // The user gives up on a CAD that went away before the last answer.
    const std::string user = (closeAt > 0 ? "giveup 65000\n" : "") + e2e::riserSectionUser(kAnswers);
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user, {e2e::kRiserSectionEntry})); }();
    const fs::path made = s.root_.path() / "made";
    e2e::runPython(
        {(vxtest::sourceDir() / "data" / "drawings" / "make_riser_plans.py").string(), made.string()});
    fs::copy_file(made / "riser_stack.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261215", "6"});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    setenv("VORNEX_DIALOG_SCRIPT", e2e::writeFile(s.root_.path() / "dialogs.txt", kRainAreaSheet).c_str(), 1);
    if (closeAt > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << "CloseAtPrompt=" << closeAt << "\n";
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    o.after = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    o.journal = vxcad::readJournal(s.in_.journal);
    return o;
}

std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        out += "  " + kind + ": " + text + "\n";
    return out;
}

// The clean run first: its section drawn, the added objects as they were,
// and its prompts (the base point's, then the roof's corners). Then the CAD
// closes at the base point, at the first corner and at the last: each time
// the drawing it saves is the one before.
TEST(DrenixLateErase, CadClosedAtAnyPromptAfterThePickKeepsTheDrawing) {
    const Outcome clean = runRiser(0);
    ASSERT_FALSE(clean.before.empty());
    EXPECT_NE(clean.after, clean.before) << "no section drawn\n" << journalOf(clean);
    EXPECT_EQ(extras(clean.after), extras(clean.before))
        << difference(clean.before, clean.after) << journalOf(clean);
    const std::vector<std::string> prompts = e2e::faults::stepsOf(clean.journal)["CloseAtPrompt"];
    auto position = [&](const char* text, bool last) -> long {
        long found = 0;
        for (std::size_t i = 0; i < prompts.size(); ++i)
            if (prompts[i].find(text) != std::string::npos && (last || found == 0))
                found = long(i) + 1;
        return found;
    };
    const long basePoint = position("Bod vlo", false), firstCorner = position("plochy st", false),
               lastCorner = position("plochy st", true);
    ASSERT_GT(basePoint, 0) << journalOf(clean);
    ASSERT_GT(firstCorner, basePoint) << journalOf(clean);
    ASSERT_EQ(lastCorner, firstCorner + 3) << "three corners and Esc at the fourth\n" << journalOf(clean);
    for (const long k : {basePoint, firstCorner, lastCorner}) {
        SCOPED_TRACE("CloseAtPrompt=" + std::to_string(k));
        const Outcome o = runRiser(k);
        EXPECT_EQ(o.before, clean.before);
        ASSERT_TRUE(std::any_of(o.journal.begin(), o.journal.end(), [](const auto& e) {
            return e.first == "fault";
        })) << journalOf(o);
        EXPECT_EQ(o.after, o.before) << difference(o.before, o.after) << journalOf(o);
    }
}

// How the CAD goes during a water calculation: its user script's line
// (empty: the CAD stays), once it met `when` (a script wait), and the
// sheet's script.
struct CadGoes {
    const char* name;
    const char* how;  // "close": the CAD saves as it closes; "vanish <ms>": its window and server gone at
                      // once, the process lingering that long (its host link still answering), as a
                      // CAD killed
    const char* when; // "waitvar VIEWTWIST": the calculation read the picked network; "waitfor _ERASE":
                      // the hand-over's erase ran
    const char* sheet;
};

// The sheet waits for the CAD to go (the companion ends when it does); the
// deadline only ends a hung run.
const char* const kSheetWaits = "dialog 110\nwait 120000\ncancel\n";
const char* const kSheetConfirmed = "dialog 110\nok\n";

struct WaterOutcome : Outcome {
    std::vector<std::string> boxes;
};

// The water calculation on the sample house with six objects added
// (seeded), everything picked.
WaterOutcome runWater(const CadGoes& c) {
    WaterOutcome o;
    e2e::DrenixCadSession s;
    std::string user = std::string(*c.how ? "giveup 65000\n" : "") +
                       "waitlink\n"
                       "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                       "pick VXVODA\n"
                       "waitprompt\n"
                       "string _ALL\n"
                       "string \n";
    user += *c.how ? std::string(c.when) + "\n" + c.how + "\n" : "waitfor _.undo _end\nwaitgroups 0\nclose\n";
    [&] {
        ASSERT_NO_FATAL_FAILURE(s.install(user, {":V\xFDpo\xE8"
                                                 "et vodovodu:VXVODA::TzbPlumbingCalc:"}));
    }();
    const fs::path made = s.root_.path() / "made";
    e2e::runPython(
        {(vxtest::sourceDir() / "data" / "drawings" / "make_water_networks.py").string(), made.string()});
    fs::copy_file(made / "water_house.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261215", "6"});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    setenv("VORNEX_DIALOG_SCRIPT", e2e::writeFile(s.root_.path() / "dialogs.txt", c.sheet).c_str(), 1);
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    o.after = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    o.journal = vxcad::readJournal(s.in_.journal);
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    return o;
}

// The CAD closed by its user (it saves), or gone as if killed, while the
// calculation's sheet is open: the drawing the CAD saved holds everything it
// held before, the network and the added objects, and no message says the
// CAD refused an undo or names an exchange file, for neither happened. Gone
// as the erase of the confirmed calculation ran (its host link answering
// for a moment after its commands went), the result is lost with the CAD:
// no message says the CAD refused the undo that would give the objects back,
// and one says that they may be missing.
TEST(DrenixLateErase, CadGoneWhileTheWaterSheetIsOpenKeepsTheDrawing) {
    const WaterOutcome clean = runWater({"stays", "", "", "dialog 110\ncancel\n"});
    ASSERT_FALSE(clean.before.empty());
    EXPECT_EQ(clean.after, clean.before) << difference(clean.before, clean.after) << journalOf(clean);
    const CadGoes rows[] = {
        {"closed under the sheet", "close", "waitvar VIEWTWIST", kSheetWaits},
        {"gone under the sheet", "vanish 0", "waitvar VIEWTWIST", kSheetWaits},
        {"gone at the erase", "vanish 3000", "waitfor _ERASE", kSheetConfirmed},
    };
    for (const CadGoes& c : rows) {
        SCOPED_TRACE(c.name);
        const WaterOutcome o = runWater(c);
        EXPECT_EQ(o.before, clean.before);
        const bool underTheSheet = c.sheet == kSheetWaits;
        if (underTheSheet) {
            EXPECT_EQ(o.after, o.before) << difference(o.before, o.after) << journalOf(o);
        }
        bool missingTold = false;
        for (const std::string& box : o.boxes) {
            EXPECT_EQ(box.find("odm\xC3\xADtl"), std::string::npos) << box;
            if (underTheSheet) {
                EXPECT_EQ(box.find(".DXF"), std::string::npos) << box;
            }
            missingTold =
                missingTold || box.find("mohou ve v\xC3\xBDkresu chyb\xC4\x9Bt") != std::string::npos;
        }
        EXPECT_EQ(missingTold, !underTheSheet) << journalOf(o);
    }
}

} // namespace drenixLateEraseE2e
} // namespace
