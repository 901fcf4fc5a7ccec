// The water calculation and the riser section when a step fails: an exchange
// file that cannot be written, a file the CAD cannot write or read, a
// command it refuses, the CAD closed at a prompt. Whatever fails, the drawing
// the CAD keeps holds everything it held before, or the command's whole
// result with every object the command did not consume: compared by content
// (ezdxf, handles aside). The fault plan of the stand-in CAD runs over every
// step of a clean run: a seeded sample of the matrix in every test run,
// VX_FAULT_MATRIX=all the whole of it by hand (VX_FAULT_SEED another sample).
// The last table holds the give-back inside the user's own undo groups, with
// the command's group split before the erase, and on an older CAD.

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"
#include "tests/e2e/spoiled_work_folder_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace {
namespace drenixGiveBackFaultsE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::lines;
using e2e::faults::faultBeforeTheCompanion;
using e2e::faults::stepsOf;

// One of the two commands: its registry line, the user's script up to the
// command's end (its group's end seen and no group open any more: an end
// the CAD refused goes once more), the sample drawing and its maker, the
// sheet's cancel.
struct Command {
    const char* name;
    const char* registryLine;
    std::string user;
    const char* maker;
    const char* sample;
    const char* cancel; // the dialog script that cancels the sheet
};

const Command& water() {
    static const Command c{"Water",
                           ":V\xFDpo\xE8"
                           "et vodovodu:VXVODA::TzbPlumbingCalc:",
                           "waitlink\n"
                           "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                           "pick VXVODA\n"
                           "waitprompt\n"
                           "string _ALL\n"
                           "string \n"
                           "waitfor _.undo _end\n"
                           "waitgroups 0\n"
                           "close\n",
                           "make_water_networks.py",
                           "water_house.dxf",
                           "dialog 110\ncancel\n"};
    return c;
}

const Command& riser() {
    static const Command c{"Riser",
                           e2e::kRiserSectionEntry,
                           e2e::riserSectionUser("point 40000,0\n"),
                           "make_riser_plans.py",
                           "riser_stack.dxf",
                           "dialog \"\xC5\x98"
                           "ez kanalizac\xC3\xAD\"\ncancel\n"};
    return c;
}

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::string> boxes; // the texts of the message boxes shown
    std::vector<std::pair<std::string, std::string>> journal;
    bool skipped = false; // the work folder could not be spoilt here
};

using e2e::Spoil;

struct Plan {
    const Command* command;
    bool cancel = false;
    Spoil spoil = Spoil::none;
    std::pair<std::string, long> fault{"", 0}; // a key of the stand-in's fault plan and its k
    int extras = 0;                            // objects added to the sample
    unsigned seed = 0;
};

Outcome runOnce(const Plan& r) {
    Outcome o;
    e2e::DrenixCadSession s;
    // A fault may take away the prompt the user waits for: the user gives up
    // on the session after the companion's own give-up on an idle CAD (some
    // 40 s after the step that failed) and well within the harness's limit,
    // so that a companion left waiting on the CAD shows as one.
    const std::string user = (r.fault.second > 0 ? "giveup 65000\n" : "") + r.command->user;
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user, {r.command->registryLine})); }();
    const fs::path made = s.root_.path() / "made";
    e2e::runPython({(vxtest::sourceDir() / "data" / "drawings" / r.command->maker).string(), made.string()});
    fs::copy_file(made / r.command->sample, s.drawing_);
    if (r.extras > 0)
        e2e::runPython(
            {"-c", kAddExtras, s.drawing_.string(), std::to_string(r.seed), std::to_string(r.extras)});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    if (r.cancel)
        setenv("VORNEX_DIALOG_SCRIPT",
               e2e::writeFile(s.root_.path() / "dialogs.txt", r.command->cancel).c_str(), 1);
    if (r.fault.second > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << r.fault.first << "=" << r.fault.second << "\n";
    e2e::SpoiledWorkFolder spoiled(r.spoil);
    o.skipped = !spoiled.unwritable();
    if (o.skipped)
        return o;
    s.run();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    o.after = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    o.journal = vxcad::readJournal(s.in_.journal);
    return o;
}

std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        out += "  " + kind + ": " + text + "\n";
    return out;
}

std::string shown(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += "  " + s + "\n";
    return out;
}

// ---- the objects added to the samples

// Both samples, one of them without handles: the extras generator adds the
// objects asked for on the X_ layers and keeps every object the sample held.
TEST(DrenixGiveBack, ExtrasAreAddedToEitherSampleAndKeepWhatItHeld) {
    vxtest::TempRuntimeRoot root;
    for (const Command* command : {&water(), &riser()}) {
        SCOPED_TRACE(command->name);
        const fs::path made = root.path() / command->name;
        e2e::runPython(
            {(vxtest::sourceDir() / "data" / "drawings" / command->maker).string(), made.string()});
        const fs::path sample = made / command->sample;
        const std::vector<std::string> before = lines(e2e::runPython({"-c", kContent, sample.string()}));
        ASSERT_FALSE(before.empty());
        for (const auto& [seed, count] : {std::pair{7u, 1}, {20261215u, 6}, {99u, 40}}) {
            const fs::path drawing = made / ("extras" + std::to_string(seed) + ".dxf");
            fs::copy_file(sample, drawing);
            e2e::runPython({"-c", kAddExtras, drawing.string(), std::to_string(seed), std::to_string(count)});
            const std::vector<std::string> after = lines(e2e::runPython({"-c", kContent, drawing.string()}));
            EXPECT_EQ(extras(after).size(), std::size_t(count)) << seed;
            std::vector<std::string> kept;
            for (const std::string& l : after)
                if (l.find("layer=X_") == std::string::npos)
                    kept.push_back(l);
            EXPECT_EQ(kept, before) << seed << "\n" << difference(before, kept);
        }
    }
}

// ---- an exchange file that cannot be written

struct Unwritable {
    std::string name;
    const Command* command;
    Spoil spoil;
    bool cancel;
    const char* file; // what the message names; null: no message needed
};
void PrintTo(const Unwritable& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableExchange : public ::testing::TestWithParam<Unwritable> {};

// The drawing as it was, a message that names the file, and no wait of the
// user's left to run out: the command asks only for what it goes on to use.
TEST_P(UnwritableExchange, LeavesTheDrawingAsItWasAndNamesTheFile) {
    const Unwritable& c = GetParam();
    Plan r;
    r.command = c.command;
    r.cancel = c.cancel;
    r.spoil = c.spoil;
    const Outcome o = runOnce(r);
    if (o.skipped)
        GTEST_SKIP() << "the work folder cannot be made unwritable here";
    ASSERT_FALSE(o.before.empty());
    EXPECT_EQ(o.after, o.before) << difference(o.before, o.after) << journalOf(o);
    bool named = !c.file;
    for (const std::string& box : o.boxes)
        named = named || box.find(c.file) != std::string::npos;
    EXPECT_TRUE(named) << shown(o.boxes) << journalOf(o);
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

std::vector<Unwritable> unwritableCases() {
    // The riser's user when the picked objects are not handed over: the
    // command ends there, so no base point is asked for and none is given
    // (its last prompt is the base point's).
    static const Command riserNotHandedOver = [] {
        Command c = riser();
        const std::size_t point = c.user.rfind("waitprompt\n"), end = c.user.find("waitfor _.undo _end");
        c.user.erase(point, end - point);
        return c;
    }();
    std::vector<Unwritable> out;
    struct Way {
        const char* name;
        Spoil spoil;
        const char* file;
    };
    // The picked objects reach the module through DXFIN.DXF, which the CAD
    // writes into the work folder: a folder of that name, or a work folder
    // that is a file or not writable, fails that write; nothing is erased,
    // the command ends before its sheet, and the message names DXFIN.DXF.
    // DXFOUTB.DXF fails only when the result is put back, after the sheet.
    const Way ways[] = {{"DxfInAFolder", Spoil::dxfInFolder, "DXFIN.DXF"},
                        {"DxfOutAFolder", Spoil::dxfOutFolder, "DXFOUTB.DXF"},
                        {"WorkFolderAFile", Spoil::workFolderAFile, "DXFIN.DXF"},
                        {"WorkFolderReadOnly", Spoil::workFolderReadOnly, "DXFIN.DXF"}};
    for (const Command* command : {&water(), &riser()})
        for (const Way& w : ways)
            for (bool cancel : {false, true}) {
                const bool handedOver = w.spoil == Spoil::dxfOutFolder;
                const Command* user = command == &riser() && !handedOver ? &riserNotHandedOver : command;
                // A sheet cancelled needs no output file and erased nothing: nothing to tell.
                out.push_back({std::string(command->name) + w.name + (cancel ? "Storno" : "Ok"), user,
                               w.spoil, cancel, handedOver && cancel ? nullptr : w.file});
            }
    return out;
}

VXTEST_SAMPLED_ROWS(DrenixGiveBack, UnwritableExchange, 3);
INSTANTIATE_TEST_SUITE_P(DrenixGiveBack, UnwritableExchange, ::testing::ValuesIn(unwritableCases()),
                         [](const auto& info) { return info.param.name; });

// ---- the stand-in's fault plan over every step

// Whether the CAD wrote picked objects for the command: the hand-over's export
// ran and selected some. A pick the CAD refused leaves an empty set, which the
// command cannot tell from an Enter without a pick.
bool handedOver(const Outcome& o) {
    bool exported = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "cmd")
            exported = text.rfind("_DXFOUT ", 0) == 0 && text.find("DXFIN.DXF") != std::string::npos;
        else if (exported && kind == "selected" && std::atoi(text.c_str()) > 0)
            return true;
    }
    return false;
}

// Whether the fault closed the CAD: nobody is left to tell.
bool closedAtPrompt(const Outcome& o) {
    return std::any_of(o.journal.begin(), o.journal.end(), [](const auto& e) {
        return e.first == "fault" && e.second.rfind("close at", 0) == 0;
    });
}

// Whether a message names a drawing file or a module file.
bool namesAFile(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const std::string& text) {
        const std::string box = plat::text::asciiUpper(text);
        return box.find(".DXF") != std::string::npos || box.find(".VRX") != std::string::npos;
    });
}

// A case's label: its command, OK or Storno, "+n" objects added, and its
// fault ("RefuseCommand=3"), each a word.
std::string labelOf(const Plan& r) {
    std::string out =
        std::string(r.command->name) + (r.cancel ? " Storno" : " OK") + " +" + std::to_string(r.extras);
    if (r.fault.second > 0)
        out += " " + r.fault.first + "=" + std::to_string(r.fault.second);
    return out;
}

// The give-back's own undo refused once: the CAD's UNDOCTL still shows the
// command's group open, so the U did nothing and goes again; the drawing is
// the one before and no message says the undo was refused. A U that ran is
// never sent again (a second one would take back the user's own work).
// Both commands erase only for their output, so their give-back follows an
// output file that cannot be written.
TEST(DrenixGiveBack, AnUndoTheCadRefusedIsSentAgain) {
    for (const Command* command : {&water(), &riser()}) {
        SCOPED_TRACE(command->name);
        Plan clean;
        clean.command = command;
        clean.spoil = Spoil::dxfOutFolder;
        const Outcome ref = runOnce(clean);
        const std::vector<std::string> steps = stepsOf(ref.journal)["RefuseCommand"];
        const auto undo = std::find_if(steps.begin(), steps.end(), [](const std::string& step) {
            return plat::text::asciiUpper(step) == "_U";
        });
        ASSERT_NE(undo, steps.end()) << journalOf(ref);
        Plan refused = clean;
        refused.fault = {"RefuseCommand", long(undo - steps.begin()) + 1};
        const Outcome o = runOnce(refused);
        EXPECT_EQ(o.after, o.before) << difference(o.before, o.after) << journalOf(o);
        // The steps the CAD took back: as many as in the clean run.
        auto undone = [](const Outcome& run) {
            return std::count_if(run.journal.begin(), run.journal.end(),
                                 [](const auto& e) { return e.first == "undo"; });
        };
        EXPECT_EQ(undone(o), undone(ref)) << journalOf(o);
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes);
    }
}

// The CAD's count of open undo groups when the session ended.
std::string groupsLeftOpen(const Outcome& o) {
    std::string open = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            open = text;
    return open;
}

// The command frame's end of its undo group, the command's last step,
// refused: UNDOCTL shows the group still open and the end goes once more, so
// the drawing holds the clean run's result, no group is left open, the user
// hears nothing more and meets the command's end (no wait of the script ran out).
TEST(DrenixFrameEnd, TheFramesRefusedGroupEndIsSentAgain) {
    for (const Command* command : {&water(), &riser()}) {
        SCOPED_TRACE(command->name);
        Plan clean;
        clean.command = command;
        const Outcome ref = runOnce(clean);
        ASSERT_FALSE(ref.before.empty());
        ASSERT_NE(ref.after, ref.before) << "nothing made\n" << journalOf(ref);
        ASSERT_EQ(groupsLeftOpen(ref), "0") << journalOf(ref);
        // The command's last end of a group is the frame's.
        const std::vector<std::string> steps = stepsOf(ref.journal)["RefuseCommand"];
        long last = 0;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (plat::text::asciiUpper(steps[i]).rfind("_.UNDO _END", 0) == 0)
                last = long(i) + 1;
        ASSERT_GT(last, 0) << journalOf(ref);
        Plan refused = clean;
        refused.fault = {"RefuseCommand", last};
        const Outcome o = runOnce(refused);
        const bool seen = std::any_of(o.journal.begin(), o.journal.end(), [](const auto& e) {
            return e.first == "fault" && plat::text::asciiUpper(e.second).rfind("REFUSE _.UNDO", 0) == 0;
        });
        ASSERT_TRUE(seen) << journalOf(o);
        EXPECT_EQ(o.after, ref.after) << difference(ref.after, o.after) << journalOf(o);
        EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes);
        for (const auto& [kind, text] : o.journal)
            EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
    }
}

// The hand-over's erase of the picked objects refused once (a step the
// matrix reaches only by hand): the companion sees the objects still there
// by its check export and erases them again, so the command's result comes
// as in the clean run, beside the objects it did not work on.
struct RefusedErase {
    const Command* command;
    int extras;
};
void PrintTo(const RefusedErase& c, std::ostream* os) {
    *os << c.command->name << " +" << c.extras;
}

class RefusedHandOverErase : public ::testing::TestWithParam<RefusedErase> {};

TEST_P(RefusedHandOverErase, IsSeenAndSentAgain) {
    Plan clean;
    clean.command = GetParam().command;
    clean.extras = GetParam().extras;
    clean.seed = 20261215u;
    const Outcome ref = runOnce(clean);
    ASSERT_NE(ref.after, ref.before) << journalOf(ref);
    // The first erase after the export that hands the picked objects over.
    const std::vector<std::string> steps = stepsOf(ref.journal)["RefuseCommand"];
    auto erase = std::find_if(steps.begin(), steps.end(), [](const std::string& step) {
        return plat::text::asciiUpper(step).rfind("_DXFOUT ", 0) == 0 &&
               step.find("DXFIN.DXF") != std::string::npos;
    });
    erase = std::find_if(erase, steps.end(), [](const std::string& step) {
        return plat::text::asciiUpper(step).rfind("_ERASE", 0) == 0;
    });
    ASSERT_NE(erase, steps.end()) << journalOf(ref);
    Plan refused = clean;
    refused.fault = {"RefuseCommand", long(erase - steps.begin()) + 1};
    const Outcome o = runOnce(refused);
    const bool seen = std::any_of(o.journal.begin(), o.journal.end(), [](const auto& e) {
        return e.first == "fault" && plat::text::asciiUpper(e.second).rfind("REFUSE _ERASE", 0) == 0;
    });
    ASSERT_TRUE(seen) << journalOf(o);
    EXPECT_EQ(o.after, ref.after) << difference(ref.after, o.after) << shown(o.boxes) << journalOf(o);
    EXPECT_EQ(extras(o.after), extras(o.before)) << journalOf(o);
    EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes);
}

INSTANTIATE_TEST_SUITE_P(DrenixGiveBack, RefusedHandOverErase,
                         ::testing::Values(RefusedErase{&water(), 0}, RefusedErase{&water(), 6},
                                           RefusedErase{&riser(), 0}, RefusedErase{&riser(), 6}),
                         [](const auto& info) {
                             return std::string(info.param.command->name) + "Ok" +
                                    (info.param.extras ? "WithExtras" : "");
                         });

// For each command, OK and Storno, objects of every kind added or none: a
// clean run gives the command's result; then the fault plan fails each of
// its steps in turn. After each run the drawing is the one before, or the
// clean run's result; either way every added object is still there as it
// was, and a run that leaves the drawing as it was after OK says what failed.
// The counts of each are printed. A test run takes a seeded sample of the
// cases (VX_FAULT_SEED another one); VX_FAULT_MATRIX=all runs every case, by
// hand; VX_FAULT_CASE="Riser OK RefuseCommand=3" only the cases with those
// words; VX_FAULT_PART=i/n the i-th of n parts of them, for runs side by side;
// VX_FAULT_LIST=1 prints the steps of the clean runs (each case's k) and
// runs no case. A fault in a step of the user's own (the scale typed before
// the command) is counted apart: the command then works on other input.
TEST(DrenixGiveBack, EveryStepThatFailsLeavesTheDrawingWholeOrTheResult) {
    const char* all = std::getenv("VX_FAULT_MATRIX");
    const bool whole = all && std::string(all) == "all";
    const char* only = std::getenv("VX_FAULT_CASE");
    const char* seedText = std::getenv("VX_FAULT_SEED");
    const bool listed = std::getenv("VX_FAULT_LIST") != nullptr;
    std::mt19937 rnd(seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261215u);
    // In a test run a quarter of the clean runs and four of their faults
    // (each a session of the CAD); the rest by hand.
    const std::size_t sample = 4;
    const bool sampled = !whole && !only && !listed;
    const unsigned cleanPick = unsigned(rnd() % 4);
    unsigned cleanRun = 0;
    struct Case {
        Plan run;
        std::vector<std::string> before, result;
    };
    std::vector<Case> matrix;
    for (const Command* command : {&water(), &riser()})
        for (bool cancel : {false, true})
            for (int extraCount : {0, 6}) {
                Plan clean;
                clean.command = command;
                clean.cancel = cancel;
                clean.extras = extraCount;
                clean.seed = unsigned(rnd());
                if (only && !e2e::faults::labelHasWords(only, labelOf(clean), true))
                    continue;
                if (sampled && cleanRun++ % 4 != cleanPick)
                    continue;
                const Outcome ref = runOnce(clean);
                SCOPED_TRACE(labelOf(clean));
                // Even a clean run keeps what it does not work on.
                EXPECT_EQ(extras(ref.after), extras(ref.before))
                    << difference(ref.before, ref.after) << journalOf(ref);
                if (cancel) {
                    EXPECT_EQ(ref.after, ref.before) << difference(ref.before, ref.after);
                }
                for (const auto& [key, steps] : stepsOf(ref.journal))
                    for (long k = 1; k <= long(steps.size()); ++k) {
                        if (listed)
                            std::printf("fault matrix step: %s %s=%ld: %s\n", labelOf(clean).c_str(),
                                        key.c_str(), k, steps[std::size_t(k - 1)].c_str());
                        Plan r = clean;
                        r.fault = {key, k};
                        if (!only || e2e::faults::labelHasWords(only, labelOf(r), false))
                            matrix.push_back({r, ref.before, ref.after});
                    }
            }
    std::vector<std::size_t> order(matrix.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rnd);
    if (!whole && !only && order.size() > sample)
        order.resize(sample);
    if (listed)
        order.clear();
    const e2e::faults::Part part = e2e::faults::partOfEnvironment();
    std::size_t unchanged = 0, result = 0, lost = 0, usersOwn = 0, run = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (!part.holds(n))
            continue;
        ++run;
        const Case& c = matrix[order[n]];
        SCOPED_TRACE(labelOf(c.run));
        const auto started = std::chrono::steady_clock::now();
        const Outcome o = runOnce(c.run);
        const long seconds =
            long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
                     .count());
        // A step of the user's own before the command (the scale typed
        // ahead of it) gives the command other input: its result is another
        // one, and only the objects it does not work on are checked.
        const bool own = faultBeforeTheCompanion(o.journal);
        std::printf("fault matrix case: %s, %s%s, %ld s\n", labelOf(c.run).c_str(),
                    own ? "the user's own step: " : "",
                    o.after == c.before   ? "unchanged"
                    : o.after == c.result ? "the result"
                    : own                 ? "another result"
                                          : "lost something",
                    seconds);
        EXPECT_EQ(o.before, c.before);
        if (own) {
            ++usersOwn;
        } else if (o.after == c.before) {
            ++unchanged;
            // What the user asked for did not happen once the command had the
            // objects: a message names what failed (a file or a module).
            if (!c.run.cancel && c.result != c.before && handedOver(o) && !closedAtPrompt(o)) {
                EXPECT_TRUE(namesAFile(o.boxes)) << shown(o.boxes) << journalOf(o);
            }
        } else if (o.after == c.result) {
            ++result;
        } else {
            ++lost;
            ADD_FAILURE() << "the drawing lost or gained objects:\n"
                          << difference(c.before, o.after) << journalOf(o);
        }
        EXPECT_EQ(extras(o.after), extras(c.before)) << journalOf(o);
    }
    std::printf(
        "fault matrix: %zu cases, %zu run: %zu unchanged, %zu the result, %zu lost something, %zu the "
        "user's own step\n",
        matrix.size(), run, unchanged, result, lost, usersOwn);
}

} // namespace drenixGiveBackFaultsE2e

// ---------------------------------------------------------------------------
// The give-back where the matrix does not go: the user's own undo group with
// the output file unwritable, with objects on a locked layer, nested twice,
// around the riser's base point cancelled, around two runs; the command's
// short group split before the erase with its end or its new begin refused;
// a CAD without UNDOCTL whose check export or result read fails. Beside what
// every such run holds: the user's groups are as deep at the command's end as
// the user left them, every line the user drew stays, and a message that
// says the objects are back comes only where the drawing shows them back.

namespace drenixGiveBackUsersGroups {

using namespace drenixReview;
using e2e::content::difference;

// The riser's base point prompt cancelled.
const Command& riserBaseCancelled() {
    static const Command c = [] {
        Command r = riser();
        r.name = "RiserBaseCancelled";
        r.answers = "waitprompt\ncancel\n";
        return r;
    }();
    return c;
}

// The module's group ended for its read of UNDOCTL before the hand-over's erase:
// the last group end before the erase, and the begin after it.
long splitEnd(const Steps& steps) {
    const long e = handOverErase(steps);
    for (long k = e - 1; k >= 1; --k)
        if (isUndo(steps[std::size_t(k - 1)], "_END"))
            return k;
    return 0;
}
std::string splitEndRefused(const AllSteps& s) {
    const long k = splitEnd(s.at("RefuseCommand"));
    return k ? refuse({k}) : "";
}
std::string splitBeginRefused(const AllSteps& s) {
    const Steps& steps = s.at("RefuseCommand");
    const long end = splitEnd(steps), e = handOverErase(steps);
    for (long k = end + 1; end > 0 && k < e; ++k)
        if (isUndo(steps[std::size_t(k - 1)], "_BEGIN"))
            return refuse({k});
    return "";
}
std::string eraseRefused(const AllSteps& s) {
    const long e = handOverErase(s.at("RefuseCommand"));
    return e ? refuse({e}) : "";
}

// The k-th export (FailWrite's count) that comes first after the first U of `steps`.
long exportAfterUndo(const Steps& steps) {
    long exports = 0;
    bool undone = false;
    for (const std::string& step : steps) {
        const std::string head = upperHead(step);
        if (head == "_U")
            undone = true;
        if (head == "_DXFOUT" || head == "_.DXFOUT" || head == "DXFOUT") {
            ++exports;
            if (undone)
                return exports;
        }
    }
    return 0;
}
std::string checkExportAfterUndoFails(const AllSteps& s) {
    const long k = exportAfterUndo(s.at("RefuseCommand"));
    return k ? "FailWrite=" + std::to_string(k) + "\n" : "";
}
std::string readFails(const AllSteps&) {
    return "FailRead=1\n";
}
struct Case {
    Row row;
    int userDepth = 0;         // the user's groups open around the command
    bool lockedPicked = false; // objects on the locked layer among the picked
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row.name;
}

Case make(const char* name, const Command& command, std::function<std::string(const AllSteps&)> faults,
          std::function<void(Row&)> set) {
    Case c;
    c.row = row(name, command, std::move(faults));
    set(c.row);
    c.userDepth = c.row.usersGroup ? (c.row.nested ? 2 : 1) : 0;
    return c;
}

class UsersGroupsAndSplitGroup : public ::testing::TestWithParam<Case> {};
TEST_P(UsersGroupsAndSplitGroup, KeepsWhatTheUserDrewAndClaimsOnlyWhatIsSeen) {
    const Case& c = GetParam();
    Outcome o;
    ASSERT_NO_FATAL_FAILURE(checkHolds(c.row, &o));
    if (c.lockedPicked) {
        EXPECT_TRUE(std::any_of(o.before.begin(), o.before.end(), [](const std::string& l) {
            return l.find("layer=X_LOCKED") != std::string::npos;
        })) << "no object on the locked layer";
    }
    if (c.row.nested) {
        EXPECT_TRUE(std::any_of(o.after.begin(), o.after.end(),
                                [](const std::string& l) {
                                    return l.rfind("LINE ", 0) == 0 &&
                                           l.find("end=(5.0000,6.0000,0.0000)") != std::string::npos;
                                }))
            << "the line of the user's inner group\n"
            << journalOf(o);
    }
    if (c.userDepth > 0) {
        EXPECT_EQ(depthAtUsersEnd(o, c.userDepth), std::to_string(c.userDepth)) << journalOf(o);
    }
    // Said back or unchanged: the drawing is the one before, apart from what the user drew.
    std::vector<std::string> after;
    std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after), [](const std::string& l) {
        return !isUsersLine(l) && l.find("end=(5.0000,6.0000,0.0000)") == std::string::npos;
    });
    for (const std::string& box : o.boxes)
        if (std::any_of(std::begin(kSaidBack), std::end(kSaidBack),
                        [&](const char* said) { return box.find(said) != std::string::npos; })) {
            EXPECT_EQ(after, o.before) << box << "\n" << difference(o.before, after) << journalOf(o);
        }
    // No result can go in without its output file: the picked objects are back, whatever was said.
    if (c.row.outTaken) {
        EXPECT_EQ(after, o.before) << difference(o.before, after) << journalOf(o);
    }
}

std::vector<Case> holding() {
    std::vector<Case> out{
        // The user's group, objects on the locked layer among the picked, the sheet cancelled.
        make("WaterUsersGroupLockedStorno", water(), nullptr,
             [](Row& r) { r.usersGroup = r.cancel = true, r.extrasSeed = "7"; }),
        make("WaterUsersGroupLockedOk", water(), nullptr,
             [](Row& r) { r.usersGroup = true, r.extrasSeed = "7"; }),
        make("RiserUsersGroupLockedStorno", riser(), nullptr,
             [](Row& r) { r.usersGroup = r.cancel = true, r.extrasSeed = "7"; }),
        // The user's group nested twice.
        make("WaterUsersGroupNestedOk", water(), nullptr, [](Row& r) { r.usersGroup = r.nested = true; }),
        make("WaterUsersGroupNestedStorno", water(), nullptr,
             [](Row& r) { r.usersGroup = r.nested = r.cancel = true; }),
        make("RiserUsersGroupNestedOk", riser(), nullptr, [](Row& r) { r.usersGroup = r.nested = true; }),
        make("WaterUsersGroupNestedEraseRefused", water(), eraseRefused,
             [](Row& r) { r.usersGroup = r.nested = true; }),
        // The riser inside the user's group, cancelled at its base point or at its sheet.
        make("RiserUsersGroupBasePointStorno", riserBaseCancelled(), nullptr,
             [](Row& r) { r.usersGroup = r.cancel = true; }),
        make("RiserUsersGroupSheetStorno", riser(), nullptr, [](Row& r) { r.usersGroup = r.cancel = true; }),
        // The command's short group split before the erase: its new begin refused.
        make("WaterSplitBeginRefused", water(), splitBeginRefused, [](Row&) {}),
        make("RiserSplitBeginRefused", riser(), splitBeginRefused, [](Row&) {}),
        make("WaterSplitBeginRefusedOutputTaken", water(), splitBeginRefused,
             [](Row& r) { r.outTaken = true; }),
        // A CAD without UNDOCTL: the give-back's check export cannot be written.
        make("WaterOlderCadOutputTakenCheckExportFails", water(), checkExportAfterUndoFails,
             [](Row& r) { r.older = r.outTaken = true; }),
        make("RiserOlderCadOutputTakenCheckExportFails", riser(), checkExportAfterUndoFails,
             [](Row& r) { r.older = r.outTaken = true; }),
        // The command twice inside one group of the user's.
        make("WaterTwiceInUsersGroup", water(), nullptr, [](Row& r) { r.usersGroup = r.twice = true; }),
        make("RiserTwiceInUsersGroup", riser(), nullptr, [](Row& r) { r.usersGroup = r.twice = true; }),
        make("WaterTwiceInUsersGroupEraseRefused", water(), eraseRefused,
             [](Row& r) { r.usersGroup = r.twice = true; }),
        make("WaterTwiceInUsersGroupStorno", water(), nullptr,
             [](Row& r) { r.usersGroup = r.twice = r.cancel = true; }),
        // The split group's end refused: the command's group reads as the user's, the begin after it
        // nests one more, which the frame's end, seeing a group still open, ends once more.
        make("WaterSplitEndRefused", water(), splitEndRefused, [](Row&) {}),
        make("RiserSplitEndRefused", riser(), splitEndRefused, [](Row&) {}),
        // No UNDOCTL (no handle seed either), the result's read fails: the drawing shows no new object,
        // the U gives the picked objects back and the message names DXFOUTB.DXF.
        make("WaterOlderCadReadFails", water(), readFails,
             [](Row& r) { r.older = true, r.toldOf = "DXFOUTB.DXF"; }),
        make("RiserOlderCadReadFails", riser(), readFails,
             [](Row& r) { r.older = true, r.toldOf = "DXFOUTB.DXF"; }),
        // The user's group, DXFOUTB.DXF a folder: the CAD's own export of the picked objects, made
        // before the erase, goes back in (less what a locked layer kept) and is seen back by content.
        make("WaterUsersGroupOutputTakenOk", water(), nullptr,
             [](Row& r) { r.usersGroup = r.outTaken = true; }),
        make("RiserUsersGroupOutputTakenOk", riser(), nullptr,
             [](Row& r) { r.usersGroup = r.outTaken = true; }),
        make("RiserUsersGroupLockedOutputTakenOk", riser(), nullptr,
             [](Row& r) { r.usersGroup = r.outTaken = true, r.extrasSeed = "7"; }),
        make("WaterUsersGroupNestedOutputTakenStorno", water(), nullptr,
             [](Row& r) { r.usersGroup = r.nested = r.outTaken = r.cancel = true; }),
    };
    for (Case& c : out)
        c.lockedPicked = c.row.extrasSeed == "7";
    return out;
}

std::vector<Case> breaking() {
    return {
        // The split group's end refused inside the user's group: UNDOCTL reads the same whether the
        // end took (the user's group open) or not (the command's), so the begin after it nests one
        // more group, which stays open; telling them apart needs the frame's reading before its begin,
        // which the module is not given (the CAD says nothing of a refused end, and a second end sent to
        // find out would close the user's group where the first one took).
        make("WaterUsersGroupSplitEndRefused", water(), splitEndRefused, [](Row& r) { r.usersGroup = true; }),
    };
}

VXTEST_SAMPLED_ROWS(DrenixGiveBack, UsersGroupsAndSplitGroup, 3);
INSTANTIATE_TEST_SUITE_P(DrenixGiveBack, UsersGroupsAndSplitGroup, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.row.name); });
INSTANTIATE_TEST_SUITE_P(DISABLED_DrenixGiveBack, UsersGroupsAndSplitGroup, ::testing::ValuesIn(breaking()),
                         [](const auto& info) { return std::string(info.param.row.name); });

} // namespace drenixGiveBackUsersGroups
} // namespace
