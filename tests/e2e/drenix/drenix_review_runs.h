#pragma once
// One run of the water calculation or the riser section through the stand-in
// CAD under a fault plan, beside a clean run of the same row: the drawing
// before and after (by content), the messages shown and the CAD's journal;
// and what every such run holds (the drawing whole or the result, the objects
// the command does not work on kept, no group of the command's left open, a
// failure told).

#include "platform/dialog/dialog.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace drenixReview {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::lines;

// The steps of a clean run as the fault plan counts them, by the plan's key.
using AllSteps = std::map<std::string, std::vector<std::string>>;
using Steps = std::vector<std::string>;

struct Command {
    const char* name;
    const char* registryLine;
    const char* pick;
    std::string answers; // after the selection: the prompts up to the command's end
    const char* maker;
    const char* sample;
    const char* cancel = "dialog 110\ncancel\n"; // the dialog script that cancels the sheet
};

inline const Command& water() {
    static const Command c{"Water",
                           ":V\xFDpo\xE8"
                           "et vodovodu:VXVODA::TzbPlumbingCalc:",
                           "VXVODA",
                           "",
                           "make_water_networks.py",
                           "water_house.dxf"};
    return c;
}

inline const Command& riser() {
    static const Command c{"Riser",
                           e2e::kRiserSectionEntry,
                           "VXDRENIX",
                           "waitprompt\npoint 40000,0\n",
                           "make_riser_plans.py",
                           "riser_stack.dxf",
                           "dialog \"\xC5\x98"
                           "ez kanalizac\xC3\xAD\"\ncancel\n"};
    return c;
}

// One pick of the command, the whole drawing selected, up to its end: its
// group's end seen and only the user's `usersGroups` left open (an end the
// CAD refused goes once more). `atSheet`: what the user does in the CAD once
// told that the sheet is open.
inline std::string onePick(const Command& c, int usersGroups, const std::string& atSheet = "") {
    return std::string("pick ") + c.pick + "\nwaitprompt\nstring _ALL\nstring \n" + c.answers + atSheet +
           "waitfor _.undo _end\nwaitgroups " + std::to_string(usersGroups) + "\n";
}

// The head of the sheet's block in a dialog script ("dialog 110").
inline std::string sheetHead(const Command& c) {
    const std::string cancel = c.cancel;
    return cancel.substr(0, cancel.find('\n'));
}

// What the CAD hears once the sheet shows (a note to its user, "waitfor" goes on).
const char* const kSheetShown = "vxreview-sheet-shown";

const char* const kScale = "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n";

// A layer X_FROZEN, frozen, with a line on it (the extras' layers count it).
const char* const kAddFrozen = "import sys, ezdxf\n"
                               "d = ezdxf.readfile(sys.argv[1])\n"
                               "d.layers.add('X_FROZEN').freeze()\n"
                               "d.modelspace().add_line((5, 7), (11, 13), dxfattribs={'layer': 'X_FROZEN'})\n"
                               "d.saveas(sys.argv[1])\n";

// Two lines away from everything, for a selection of the user's: one on
// X_OPEN, one on the locked X_LOCKED (the extras' layers).
const char* const kAddSelectable =
    "import sys, ezdxf\n"
    "d = ezdxf.readfile(sys.argv[1])\n"
    "m = d.modelspace()\n"
    "m.add_line((-60000, -60000), (-59000, -59000), dxfattribs={'layer': 'X_OPEN'})\n"
    "m.add_line((-60000, -50000), (-59000, -49000), dxfattribs={'layer': 'X_LOCKED'})\n"
    "d.saveas(sys.argv[1])\n";
// The user's selections of them (the answers of SELECT, typed).
const char* const kSelectOpenLine = "_SELECT\\n_W\\n-60100,-60100\\n-58900,-58900\\n\\n";
const char* const kSelectLockedLine = "_SELECT\\n_W\\n-60100,-50100\\n-58900,-48900\\n\\n";

struct Row {
    const char* name;
    const Command* command;
    // The fault plan's lines from the clean run's steps; empty: none.
    std::function<std::string(const AllSteps&)> faults = nullptr;
    bool older = false;      // OlderCad=1 in both runs
    bool checkTaken = false; // DXFCHK.DXF a folder in the work folder
    bool usersGroup = false; // the user draws a line in an undo group of their own around the command
    bool frozen = false;     // a frozen layer's object among the picked
    bool twice = false;      // the command picked again after it ended
    bool cancel = false;     // the sheet cancelled
    bool nested = false;     // a second group of the user's inside the first, with a line of its own
    bool outTaken =
        false; // DXFOUTB.DXF a folder in the work folder (both runs): the output cannot be put back
    bool resendToo = false; // the erase sent again refused as well (found by a run with the first refused)
    const char* toldOf = nullptr; // a file a message names
    bool selectable = false;      // the lines of kAddSelectable in the drawing
    // What the user types in the CAD while the sheet is open (a selection of
    // those lines); the sheet's OK waits for it. Not in the clean run.
    const char* atSheet = nullptr;
    // Run before the CAD starts in both runs, with the user's temporary folder.
    std::function<void(const fs::path&)> prepare = nullptr;
    std::string extrasSeed = "20261215"; // the seed of the objects the command does not work on
};
inline void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

struct Outcome {
    std::vector<std::string> before, after, boxes;
    std::vector<std::pair<std::string, std::string>> journal;
    bool selectedAtSheet = false; // the user's selection ran while the sheet was open
};

inline Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::DrenixCadSession s;
    std::string user = (faults.empty() ? "" : "giveup 65000\n") + std::string("waitlink\n") + kScale;
    if (r.usersGroup)
        user += "type _.UNDO\\n_BEGIN\\n_LINE\\n1,1\\n2,3\\n\\n\n";
    if (r.nested)
        user += "type _.UNDO\\n_BEGIN\\n_LINE\\n4,4\\n5,6\\n\\n\n";
    const int usersGroups = r.usersGroup ? (r.nested ? 2 : 1) : 0;
    const std::string atSheet =
        r.atSheet ? std::string("waitfor ") + kSheetShown + "\ntype " + r.atSheet + "\n" : "";
    user += onePick(*r.command, usersGroups, atSheet);
    if (r.twice)
        user += onePick(*r.command, usersGroups);
    if (r.nested)
        user += "type _.UNDO\\n_END\\n\n";
    if (r.usersGroup)
        user += "type _.UNDO\\n_END\\n\n";
    user += "close\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user, {r.command->registryLine})); }();
    const fs::path made = s.root_.path() / "made";
    e2e::runPython({(vxtest::sourceDir() / "data" / "drawings" / r.command->maker).string(), made.string()});
    fs::copy_file(made / r.command->sample, s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), r.extrasSeed, "6"});
    if (r.frozen)
        e2e::runPython({"-c", kAddFrozen, s.drawing_.string()});
    if (r.selectable)
        e2e::runPython({"-c", kAddSelectable, s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    const fs::path selected = s.root_.path() / "selected";
    if (r.cancel)
        setenv("VORNEX_DIALOG_SCRIPT",
               e2e::writeFile(s.root_.path() / "dialogs.txt", r.command->cancel).c_str(), 1);
    else if (r.atSheet)
        setenv("VORNEX_DIALOG_SCRIPT",
               e2e::writeFile(s.root_.path() / "dialogs.txt",
                              sheetHead(*r.command) + "\nwaitfile \"" + selected.string() + "\"\nok\n")
                   .c_str(),
               1);
    {
        std::ofstream ini(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app);
        if (r.older)
            ini << "OlderCad=1\n";
        ini << faults;
    }
    const fs::path work =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    if (r.checkTaken && !faults.empty())
        fs::create_directories(work / "DXFCHK.DXF" / "taken");
    if (r.outTaken)
        fs::create_directories(work / "DXFOUTB.DXF" / "taken");
    if (r.prepare)
        r.prepare(work.parent_path());
    // Once the sheet shows, the CAD's user hears of it and selects; once the
    // CAD has selected, the sheet goes on to its OK.
    std::atomic<bool> over = false;
    std::thread watcher;
    if (r.atSheet)
        watcher = std::thread([&] {
            const std::string head = sheetHead(*r.command);
            auto until = [&](const std::function<bool()>& seen) {
                return e2e::waitUntil([&] { return over || seen(); }, std::chrono::seconds(120)) && !over;
            };
            const bool shown = until([&] {
                for (const auto& d : plat::readDialogRecords())
                    if (d.event == "show" && (head == "dialog " + std::to_string(d.templateId) ||
                                              head == "dialog \"" + d.caption + "\""))
                        return true;
                return false;
            });
            if (shown && e2e::tellCad(s.in_, std::string(kSheetShown) + "\n"))
                o.selectedAtSheet = until([&] {
                    bool told = false;
                    for (const auto& [kind, text] : vxcad::readJournal(s.in_.journal))
                        if (kind == "exec" && text.find(kSheetShown) != std::string::npos)
                            told = true;
                        else if (told && kind == "selected")
                            return true;
                    return false;
                });
            std::ofstream(selected) << "";
        });
    s.run();
    over = true;
    if (watcher.joinable())
        watcher.join();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    o.after = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    o.journal = vxcad::readJournal(s.in_.journal);
    return o;
}

inline std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        out += "  " + kind + ": " + text + "\n";
    for (const std::string& b : o.boxes)
        out += "  box: " + b + "\n";
    return out;
}

// The 1-based count of the first erase after the export that hands the picked objects over.
inline long handOverErase(const Steps& steps) {
    auto at = std::find_if(steps.begin(), steps.end(), [](const std::string& step) {
        return plat::text::asciiUpper(step).rfind("_DXFOUT ", 0) == 0 &&
               step.find("DXFIN.DXF") != std::string::npos;
    });
    at = std::find_if(at, steps.end(), [](const std::string& step) {
        return plat::text::asciiUpper(step).rfind("_ERASE", 0) == 0;
    });
    return at == steps.end() ? 0 : long(at - steps.begin()) + 1;
}

// The 1-based count of the first command whose word is `head` at or after `from`.
inline long firstFrom(const Steps& steps, long from, const std::string& head) {
    for (long k = std::max(from, 1L); k <= long(steps.size()); ++k)
        if (plat::text::asciiUpper(
                steps[std::size_t(k - 1)].substr(0, steps[std::size_t(k - 1)].find(' '))) == head)
            return k;
    return 0;
}

inline std::string refuse(std::initializer_list<long> ks) {
    std::string out = "RefuseCommand=";
    for (long k : ks)
        out += (out.back() == '=' ? "" : ",") + std::to_string(k);
    return out + "\n";
}

// The last depth of undo groups the CAD journalled (0 when none).
inline std::string lastGroupDepth(const Outcome& o) {
    std::string depth = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            depth = text;
    return depth;
}

// `faulted`, when given, gets the run with the faults.
inline void checkHolds(const Row& r, Outcome* faulted = nullptr) {
    Row clean = r;
    clean.faults = nullptr;
    clean.atSheet = nullptr;
    const Outcome ref = runOnce(clean, "");
    ASSERT_FALSE(ref.before.empty());
    if (!r.cancel && !r.outTaken) {
        ASSERT_NE(ref.after, ref.before) << "the clean run drew nothing\n" << journalOf(ref);
    }
    const AllSteps steps = e2e::faults::stepsOf(ref.journal);
    const std::string faults = r.faults ? r.faults(steps) : "";
    ASSERT_TRUE(!r.faults || !faults.empty()) << journalOf(ref);
    std::string plan = faults;
    if (r.resendToo) {
        // The CAD counts the commands it runs and the ones it refuses.
        const Outcome once = runOnce(r, faults);
        long k = 0, erases = 0, resend = 0;
        for (const auto& [kind, text] : once.journal)
            if (kind == "cmd" || kind == "refused") {
                ++k;
                if (plat::text::asciiUpper(text).rfind("_ERASE", 0) == 0 && ++erases == 2)
                    resend = k;
            }
        ASSERT_GT(resend, 0) << "no erase sent again\n" << journalOf(once);
        plan = faults.substr(0, faults.size() - 1) + "," + std::to_string(resend) + "\n";
    }
    const Outcome o = runOnce(r, plan);
    if (faulted)
        *faulted = o;
    if (r.atSheet) {
        EXPECT_TRUE(o.selectedAtSheet) << "the user did not select while the sheet was open\n"
                                       << journalOf(o);
    }
    EXPECT_EQ(o.before, ref.before);
    // Every fault planned was met: the run went where the row says.
    const long planned = long(std::count(plan.begin(), plan.end(), ',') +
                              std::count(plan.begin(), plan.end(), '=')),
               met = long(std::count_if(o.journal.begin(), o.journal.end(),
                                        [](const auto&e) { return e.first == "fault"; }));
    EXPECT_EQ(met, planned) << plan << journalOf(o);
    for (const auto& [kind, text] : o.journal)
        if (kind == "fault")
            std::printf("review fault: %s: %s\n", r.name, text.c_str());
    for (const std::string& box : o.boxes)
        std::printf("review box: %s: %s\n", r.name, box.c_str());
    if (r.usersGroup) {
        // The user's own line, drawn before the command, stays whatever the command did.
        EXPECT_TRUE(std::any_of(
            o.after.begin(), o.after.end(),
            [](const std::string& l) { return l.find("end=(2.0000,3.0000,0.0000)") != std::string::npos; }))
            << plan << journalOf(o);
    }
    // A command picked twice whose first run failed: the second one's result is that of one run.
    std::vector<std::string> once = ref.after;
    if (r.twice) {
        Row single = clean;
        single.twice = false;
        once = runOnce(single, "").after;
    }
    const bool unchanged = o.after == o.before, result = o.after == ref.after || o.after == once;
    const long begun = long(std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) {
        return e.first == "exec" && plat::text::asciiUpper(e.second).rfind("_.UNDO _BEGIN", 0) == 0;
    }));
    std::printf("review outcome: %s: %s, %ld command(s) begun\n", r.name,
                unchanged ? "unchanged"
                : result  ? "the result"
                          : "neither",
                begun);
    EXPECT_TRUE(unchanged || result) << plan << difference(once, o.after) << o.after.size()
                                     << " objects, one run's result " << once.size() << ", two runs' "
                                     << ref.after.size() << "\n"
                                     << journalOf(o);
    EXPECT_EQ(extras(o.after), extras(o.before)) << plan << journalOf(o);
    // Only the user's own group may be left open.
    EXPECT_EQ(lastGroupDepth(o), "0") << plan << journalOf(o);
    if (unchanged && !r.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "failed without a word\n" << plan << journalOf(o);
    }
    if (r.toldOf) {
        EXPECT_TRUE(std::any_of(o.boxes.begin(), o.boxes.end(),
                                [&](const std::string& b) { return b.find(r.toldOf) != std::string::npos; }))
            << "no message names " << r.toldOf << "\n"
            << plan << journalOf(o);
    }
    // A message shows its texts filled in, and names a file only where one failed.
    const bool fileFailed = !plan.empty() || r.outTaken || r.checkTaken || r.prepare;
    for (const std::string& box : o.boxes) {
        EXPECT_TRUE(box.find("%s") == std::string::npos && box.find("%d") == std::string::npos)
            << box << "\n"
            << plan << journalOf(o);
        if (!fileFailed) {
            EXPECT_EQ(plat::text::asciiUpper(box).find(".DXF"), std::string::npos) << "no file failed\n"
                                                                                   << journalOf(o);
        }
    }
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

inline Row row(const char* name, const Command& command, std::function<std::string(const AllSteps&)> faults) {
    Row r;
    r.name = name;
    r.command = &command;
    r.faults = std::move(faults);
    return r;
}

// What the messages say, as their records hold it (UTF-8): the picked objects back or the drawing unchanged.
const char* const kSaidBack[] = {"vr\xC3\xA1"
                                 "ceny",
                                 "zaps\xC3\xA1"
                                 "ny zp\xC4\x9B"
                                 "t",
                                 "beze zm\xC4\x9B"
                                 "ny"};

// The user's line, drawn inside their group before the command.
inline bool isUsersLine(const std::string& line) {
    return line.rfind("LINE ", 0) == 0 && line.find("end=(2.0000,3.0000,0.0000)") != std::string::npos;
}

inline std::string upperHead(const std::string& step) {
    return plat::text::asciiUpper(step.substr(0, step.find(' ')));
}
// An UNDO with `option`, as the module or the user sends it (`_.undo`, `_undo`).
inline bool isUndo(const std::string& step, const char* option) {
    std::string head = upperHead(step);
    head.erase(0, head.find_first_not_of("_."));
    return head == "UNDO" && plat::text::asciiUpper(step).find(option) != std::string::npos;
}

// The depth of groups the CAD journalled last before the first of the user's own `ends` group ends.
inline std::string depthAtUsersEnd(const Outcome& o, int ends) {
    long usersEnd = long(o.journal.size());
    for (long i = long(o.journal.size()) - 1; i >= 0 && ends > 0; --i)
        if (o.journal[std::size_t(i)].first == "cmd" && isUndo(o.journal[std::size_t(i)].second, "_END"))
            usersEnd = i, --ends;
    std::string depth = "0";
    for (long i = 0; i < usersEnd; ++i)
        if (o.journal[std::size_t(i)].first == "undo-groups")
            depth = o.journal[std::size_t(i)].second;
    return depth;
}

} // namespace drenixReview
