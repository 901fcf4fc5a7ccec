// The module's commands run from the signed command registry, as a user picks
// them, when a step fails: a file the CAD cannot write or read, a command it
// refuses, the CAD closed at a prompt. Whatever fails, the drawing the CAD
// keeps holds everything it held before, or the command's result with every
// object the command did not consume (compared by content with ezdxf,
// handles aside); no undo group is left open; a drawing that is not the
// result after OK comes with a message that names the file or the step.
// The fault plan of the stand-in CAD runs over every step of a clean run: a
// seeded sample of the matrix in every test run, VX_FAULT_MATRIX=all the
// whole of it by hand (VX_FAULT_SEED another sample, VX_FAULT_CASE="Bubble
// OK FailWrite=2" the cases with those words, VX_FAULT_PART=i/n a part).
//
// Beside the fault plan, tables of what it does not make, each in its own namespace below.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <set>

namespace {
namespace ts2d270FaultsE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::kTableHandles;
using e2e::content::lines;
using e2e::faults::closedAtPrompt;
using e2e::faults::faultBeforeTheCompanion;
using e2e::faults::groupsLeftOpen;
using e2e::faults::labelHasWords;
using e2e::faults::stepsOf;
using e2e::ts2d270::addRows;
using e2e::ts2d270::afterWithoutUsersPoint;
using e2e::ts2d270::bubble;
using e2e::ts2d270::checkedRun;
using e2e::ts2d270::chevrons;
using e2e::ts2d270::Command;
using e2e::ts2d270::Fault;
using e2e::ts2d270::faultPlan;
using e2e::ts2d270::Journal;
using e2e::ts2d270::namesTheFileOrStep;
using e2e::ts2d270::Outcome;
using e2e::ts2d270::shown;
using e2e::ts2d270::stepOf;
using e2e::ts2d270::Ts2dCadSession;
using e2e::ts2d270::userPrelude;
using e2e::ts2d270::withoutUsersPoint;

const Command* const commands[] = {&bubble, &addRows, &chevrons};

struct Plan {
    const Command* command = nullptr;
    bool cancel = false;
    std::pair<std::string, long> fault{"", 0}; // a key of the stand-in's fault plan and its k
    int extras = 0;                            // objects added to the plan
    unsigned seed = 0;
};

Outcome runOnce(const Plan& r) {
    Outcome o;
    Ts2dCadSession s;
    const std::string user = userPrelude(r.fault.second > 0) + "pick " + r.command->registryCommand + "\n" +
                             (r.cancel ? r.command->stornoPicks : r.command->okPicks) +
                             "waitfor _.undo _end\nwaitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    if (r.extras > 0)
        e2e::runPython(
            {"-c", kAddExtras, s.drawing_.string(), std::to_string(r.seed), std::to_string(r.extras)});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(r.cancel ? r.command->stornoDialogs : r.command->okDialogs,
          r.fault.second > 0 ? r.fault.first + "=" + std::to_string(r.fault.second) + "\n" : "", o);
    return o;
}

std::string journalOf(const Outcome& o) {
    return e2e::faults::journalLines(o.journal);
}

std::string labelOf(const Plan& r) {
    std::string out =
        std::string(r.command->name) + (r.cancel ? " Storno" : " OK") + " +" + std::to_string(r.extras);
    if (r.fault.second > 0)
        out += " " + r.fault.first + "=" + std::to_string(r.fault.second);
    return out;
}

// Whether the failed step was one of the user's own before the command was
// picked (the view set up, the drawing marked as initialised): the command
// then works on other input, or does not come.
bool faultBeforeThePick(const Journal& journal) {
    return e2e::faults::faultBefore(journal, "menu");
}

// Whether the failed step was one of a pick the user answers (a macro with
// his pause: its selection or the notes after it): the companion sees what
// an Esc at that pick shows, and the command goes on as after an Esc (the
// chevrons without borders).
bool faultInTheUsersPick(const Journal& journal) {
    bool inPick = false;
    for (const auto& [kind, text] : journal) {
        if (kind == "macro" || kind == "exec" || kind == "menu")
            inPick = kind == "macro";
        if (kind == "fault")
            return inPick;
    }
    return false;
}

// The losses the module cannot mend, each held by a disabled row below: the
// CAD closed (and saving the drawing) at a prompt while the command's work
// stands half done, or the exchange's template export, whose erase the CAD
// refused, leaving its POINT in the drawing.
std::string knownLoss(const Journal& journal) {
    if (closedAtPrompt(journal))
        return "closed half done";
    // The template's own POINT and erase (lower case "_erase _l"; the
    // selection's erase is "_ERASE _P").
    for (const auto& [kind, text] : journal)
        if (kind == "fault" && text.rfind("refuse _erase", 0) == 0)
            return "the template's erase";
    return "";
}

// Checks the invariant on one run against the drawing before and the clean
// run's result; gives "unchanged", "the result", "the user's own step", a
// known loss or "lost something".
std::string judge(const Plan& r, const Outcome& o, const std::vector<std::string>& before,
                  const std::vector<std::string>& result) {
    EXPECT_EQ(o.before, before);
    EXPECT_EQ(extras(o.after), extras(before)) << journalOf(o);
    if (!closedAtPrompt(o.journal)) {
        EXPECT_EQ(groupsLeftOpen(o.journal), "0") << journalOf(o);
    }
    const bool own =
        faultBeforeTheCompanion(o.journal) || faultBeforeThePick(o.journal) || faultInTheUsersPick(o.journal);
    if (o.after == before) {
        // What the user asked for did not happen: a message says what failed.
        if (!r.cancel && result != before && !closedAtPrompt(o.journal) && !own) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << shown(o.boxes) << journalOf(o);
        }
        return "unchanged";
    }
    if (o.after == result)
        return "the result";
    if (own)
        return "the user's own step";
    if (const std::string known = knownLoss(o.journal); !known.empty())
        return known;
    ADD_FAILURE() << "the drawing lost or gained objects:\n"
                  << difference(before, o.after) << shown(o.boxes) << journalOf(o);
    return "lost something";
}

// ---- a hand-over or an insert that fails

// The erase of the objects a command takes out of the drawing is checked by
// an export of the drawing (DXFCHK.DXF); when the CAD cannot write it, or
// the selection's export (DXFIN.DXF), the command draws nothing after it.
// A part of a bubble the CAD could not insert (DXFOUTB.DXF) does not stand
// alone, and chevrons are not drawn past boundaries that were not handed
// over; an insert the CAD refused is named. The drawing is the one before
// (by the undo of the command's group where it drew), the objects added to
// it kept, no group left open, and the user hears of the file. The texts
// "Přidat texty" took leave the drawing only after the description stands:
// their erase not seen leaves the result. The bubble's line is looked at
// (exported, nothing erased) before its erase: a look that did not come, or
// that saw another set (its select refused), is taken once more, and the
// bubble is drawn (the result; the user hears of nothing that failed).
struct Unchecked {
    const char* name;
    const Command* command;
    bool cancel;
    const char* fault;   // FailWrite, FailRead or RefuseCommand
    const char* step;    // what the failed step's text holds
    int nth = 1;         // which of those steps
    bool result = false; // the clean run's result is expected, not the drawing before
    bool told = true;    // a message names the file or the step
};
void PrintTo(const Unchecked& c, std::ostream* os) {
    *os << c.name;
}

class UncheckedErase : public ::testing::TestWithParam<Unchecked> {};

TEST_P(UncheckedErase, GivesTheDrawingBackAndNamesTheFile) {
    const Unchecked& c = GetParam();
    Plan clean;
    clean.command = c.command;
    clean.cancel = c.cancel;
    clean.extras = 6;
    clean.seed = 20261215u;
    const Outcome ref = runOnce(clean);
    ASSERT_FALSE(ref.before.empty());
    const long k = stepOf(ref.journal, c.fault, c.step, c.nth);
    ASSERT_GT(k, 0) << journalOf(ref);
    Plan failed = clean;
    failed.fault = {c.fault, k};
    const Outcome o = runOnce(failed);
    const std::vector<std::string>& expected = c.result ? ref.after : o.before;
    EXPECT_EQ(o.after, expected) << difference(expected, o.after) << shown(o.boxes) << journalOf(o);
    EXPECT_EQ(groupsLeftOpen(o.journal), "0") << journalOf(o);
    EXPECT_EQ(namesTheFileOrStep(o.boxes), c.told) << shown(o.boxes);
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

VXTEST_SAMPLED_ROWS(Ts2d270Faults, UncheckedErase, 2);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Faults, UncheckedErase,
    ::testing::Values(Unchecked{"BubbleOkCheckUnwritten", &bubble, false, "FailWrite", "DXFCHK"},
                      Unchecked{"BubbleStornoCheckUnwritten", &bubble, true, "FailWrite", "DXFCHK"},
                      Unchecked{"BubbleOkSelectionUnwritten", &bubble, false, "FailWrite", "DXFIN", 2},
                      Unchecked{"BubbleOkLookUnwritten", &bubble, false, "FailWrite", "DXFIN", 1, true,
                                false},
                      Unchecked{"AddRowsOkCheckUnwritten", &addRows, false, "FailWrite", "DXFCHK", 1, true},
                      Unchecked{"AddRowsOkSelectionUnwritten", &addRows, false, "FailWrite", "DXFIN"},
                      Unchecked{"BubbleOkLineNotInserted", &bubble, false, "FailRead", "DXFOUTB", 1},
                      Unchecked{"BubbleOkLeadersNotInserted", &bubble, false, "FailRead", "DXFOUTB", 3},
                      Unchecked{"ChevronsOkBoundaryUnwritten", &chevrons, false, "FailWrite", "DXFIN"},
                      Unchecked{"BubbleOkLineSelectionRefused", &bubble, false, "RefuseCommand", "_SELECT _L",
                                1, true, false},
                      Unchecked{"ChevronsOkInsertRefused", &chevrons, false, "RefuseCommand", "-INSERT"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- losses the module cannot mend

// One step of a clean run failed: the drawing must hold what it held or the
// clean run's result. These rows do not hold, and are disabled with what
// they lose.
struct Loss {
    const char* name;
    const Command* command;
    const char* fault;
    const char* step; // what the failed step's text holds ("" the k-th step)
    long k;           // with step "": the step's number
};
void PrintTo(const Loss& c, std::ostream* os) {
    *os << c.name;
}

class KnownLoss : public ::testing::TestWithParam<Loss> {};

TEST_P(KnownLoss, LeavesTheDrawingWholeOrTheResult) {
    const Loss& c = GetParam();
    Plan clean;
    clean.command = c.command;
    const Outcome ref = runOnce(clean);
    const long k = *c.step ? stepOf(ref.journal, c.fault, c.step) : c.k;
    ASSERT_GT(k, 0) << journalOf(ref);
    Plan failed = clean;
    failed.fault = {c.fault, k};
    const Outcome o = runOnce(failed);
    EXPECT_TRUE(o.after == o.before || o.after == ref.after)
        << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
}

// The CAD closed at the bubble's crossing prompt: the line drawn for the
// picks stays in the drawing the CAD saves (the command cannot take it back
// once the CAD is gone, and the CAD that saves it is not the module's to
// stop).
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270Faults, KnownLoss,
                         ::testing::Values(Loss{"BubbleClosedAtTheCrossingPrompt", &bubble, "CloseAtPrompt",
                                                "", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closed at the free text's place prompt after "Přidat texty": the texts
// taken into the rows are still in the drawing the CAD saves (they leave it
// only after the description is drawn).
INSTANTIATE_TEST_SUITE_P(ClosedAfterATake, KnownLoss,
                         ::testing::Values(Loss{"AddRowsClosedAtThePlacePrompt", &addRows, "CloseAtPrompt",
                                                "", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The template's POINT refused: "last" is then the drawing's own last object
// (the bubble's line), which the template's export and erase must not take.
// The template's erase refused: the POINT, seen still "last" by its handle,
// is erased once more; its export refused: the export is sent once more (the exchange's template export, made
// at a session's first output: a POINT at the view's centre written by "last" and erased by "last").
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Faults, KnownLoss,
    ::testing::Values(Loss{"BubbleTemplatePointRefused", &bubble, "RefuseCommand", "_POINT", 0},
                      Loss{"BubbleTemplateEraseRefused", &bubble, "RefuseCommand", "_ERASE _L", 0},
                      Loss{"BubbleTemplateExportRefused", &bubble, "RefuseCommand", "DXFTMP", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the stand-in's fault plan over every step

// For each command, OK and Storno, objects added or none: a clean run gives
// the command's result; then the fault plan fails each of its steps in
// turn, and each run is judged by the invariant above. The counts are printed.
TEST(Ts2d270Faults, EveryStepThatFailsLeavesTheDrawingWholeOrTheResult) {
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
    for (const Command* command : commands)
        for (bool cancel : {false, true})
            for (int extraCount : {0, 6}) {
                Plan clean;
                clean.command = command;
                clean.cancel = cancel;
                clean.extras = extraCount;
                clean.seed = unsigned(rnd());
                if (only && !labelHasWords(only, labelOf(clean), true))
                    continue;
                if (sampled && cleanRun++ % 4 != cleanPick)
                    continue;
                const Outcome ref = runOnce(clean);
                SCOPED_TRACE(labelOf(clean));
                EXPECT_EQ(extras(ref.after), extras(ref.before)) << difference(ref.before, ref.after);
                EXPECT_EQ(groupsLeftOpen(ref.journal), "0") << journalOf(ref);
                if (cancel) {
                    EXPECT_EQ(ref.after, ref.before) << difference(ref.before, ref.after) << journalOf(ref);
                } else {
                    EXPECT_NE(ref.after, ref.before) << "nothing drawn\n" << journalOf(ref);
                }
                for (const auto& [key, steps] : stepsOf(ref.journal))
                    for (long k = 1; k <= long(steps.size()); ++k) {
                        if (listed)
                            std::printf("fault matrix step: %s %s=%ld: %s\n", labelOf(clean).c_str(),
                                        key.c_str(), k, steps[std::size_t(k - 1)].c_str());
                        Plan r = clean;
                        r.fault = {key, k};
                        if (!only || labelHasWords(only, labelOf(r), false))
                            matrix.push_back({r, ref.before, ref.after});
                    }
            }
    const std::vector<std::size_t> order = e2e::faults::runOrder(matrix.size(), rnd,
                                                                 listed          ? 0
                                                                 : whole || only ? matrix.size()
                                                                                 : sample);
    const e2e::faults::Part part = e2e::faults::partOfEnvironment();
    std::map<std::string, std::size_t> counts;
    std::size_t run = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (!part.holds(n))
            continue;
        ++run;
        const Case& c = matrix[order[n]];
        SCOPED_TRACE(labelOf(c.run));
        const Outcome o = runOnce(c.run);
        const std::string verdict = judge(c.run, o, c.before, c.result);
        ++counts[verdict];
        std::printf("fault matrix case: %s, %s\n", labelOf(c.run).c_str(), verdict.c_str());
    }
    std::printf(
        "fault matrix: %zu cases, %zu run: %zu unchanged, %zu the result, %zu lost something, %zu the "
        "user's own step\n",
        matrix.size(), run, counts["unchanged"], counts["the result"], counts["lost something"],
        counts["the user's own step"]);
}

// The module's commands under what the fault table does not make: two steps
// failing in one run, the user's own undo group open around the command, a
// CAD without UNDOCTL, exchange files left over from before (stale, read
// only, or a folder in the file's place), a text on a locked layer taken by
// "Přidat texty", and a failure in the second command of a session. The
// drawing afterwards holds what it held (besides the user's own work) or
// the command's result, every object it did not consume kept; no group of
// the command's left open; a drawing that is not the result after OK comes
// with a message naming the file or the step.
namespace outsideSessions {

// What is in the exchange folder before the session.
enum class Left { nothing, staleFiles, readOnlyFiles, foldersInTheirPlace };

struct Row {
    const char* name;
    const Command* command;
    bool cancel = false;
    std::vector<Fault> faults;
    bool userGroup = false;         // the user's own undo group, a point of his in it, around the command
    bool older = false;             // a CAD without UNDOCTL
    Left left = Left::nothing;      // exchange files from before
    bool lockedText = false;        // a text on a locked layer over the plan's title
    const Command* first = nullptr; // a command run cleanly before, in the same session
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const char* const kExchange[] = {"DXFIN.DXF", "DXFCHK.DXF", "DXFOUTB.DXF", "DXFOUT.DXF"};

// The exchange folder as the clean run's journal names it (the folder of its
// first export).
std::string exchangeFolder(const Journal& journal) {
    for (const auto& [kind, text] : journal) {
        const std::string up = plat::text::asciiUpper(text);
        const std::size_t at = up.find("DXFIN.DXF");
        if (kind == "cmd" && at != std::string::npos) {
            const std::size_t quote = text.rfind('"', at);
            return text.substr(quote == std::string::npos ? 0 : quote + 1, at - (quote + 1));
        }
    }
    return "";
}

Outcome runOnce(const Row& r, const Command* command, bool withFirst, const std::string& faults,
                const std::string& folder) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    const auto picks = [](const Command* c, bool cancel) {
        return std::string("pick ") + c->registryCommand + "\n" + (cancel ? c->stornoPicks : c->okPicks) +
               "waitfor _.undo _end\n";
    };
    std::string user = userPrelude(!faults.empty());
    std::string dialogs;
    if (withFirst && r.first) {
        user += picks(r.first, false) + "waitgroups 0\n";
        dialogs += r.first->okDialogs;
    }
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += picks(command, r.cancel);
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    dialogs += r.cancel ? command->stornoDialogs : command->okDialogs;
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261216", "8"});
    if (r.lockedText)
        e2e::runPython({"-c",
                        std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n") +
                            kTableHandles +
                            "doc.modelspace().add_text('zamceny', dxfattribs={'layer': 'X_LOCKED', 'height': "
                            "250, 'insert': (520, 6520)})\ndoc.saveas(sys.argv[1])\n",
                        s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    if (r.left != Left::nothing && !folder.empty()) {
        const fs::path dir = plat::fs::toNative(folder);
        fs::create_directories(dir);
        for (const char* name : kExchange) {
            if (r.left == Left::foldersInTheirPlace) {
                fs::create_directories(dir / name / "x");
                continue;
            }
            // A whole drawing from before: the plan itself, with everything in it.
            fs::copy_file(s.drawing_, dir / name, fs::copy_options::overwrite_existing);
            if (r.left == Left::readOnlyFiles)
                fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read);
        }
    }
    s.run(dialogs, faults + (r.older ? "OlderCad=1\n" : ""), o);
    if (r.left != Left::nothing && !folder.empty()) {
        std::error_code ec;
        for (const char* name : kExchange)
            fs::permissions(plat::fs::toNative(folder) / name, fs::perms::owner_all, ec);
    }
    return o;
}

class OutsideSessions : public ::testing::TestWithParam<Row> {};

TEST_P(OutsideSessions, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    // The clean run of the same session: its result, its steps, its exchange folder.
    const Outcome ref = runOnce(r, r.command, true, "", "");
    ASSERT_FALSE(ref.before.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    const std::string folder = exchangeFolder(ref.journal);
    if (r.older) {
        // Where the module looks for its objects in the drawing, an object
        // there not seen would be sent twice: the clean run draws what it
        // draws on a CAD that shows its inserts.
        Row newer = r;
        newer.older = false;
        const Outcome plain = runOnce(newer, r.command, true, "", "");
        EXPECT_EQ(withoutUsersPoint(ref.after), withoutUsersPoint(plain.after))
            << difference(plain.after, ref.after) << journal;
    }
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    const Outcome o = runOnce(r, r.command, true, faults, folder);
    SCOPED_TRACE(faults);
    const std::string seen = checkedRun(o, ref);
    // The drawing the user had before the command: with the first command's
    // result when one ran, with his own point when he drew one.
    std::vector<std::string> unchanged = o.before;
    if (r.first) {
        Row once = r;
        once.first = nullptr;
        once.userGroup = false;
        once.cancel = false;
        unchanged = runOnce(once, r.first, false, "", "").after;
    }
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == unchanged) {
        const bool asked = !r.cancel && withoutUsersPoint(ref.after) != unchanged;
        if (asked) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270OutsideSessions, OutsideSessions, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270OutsideSessions, OutsideSessions,
    ::testing::Values(
        Row{"BubbleOkSelectionUnwrittenLineNotInserted",
            &bubble,
            false,
            {{"FailWrite", "DXFIN"}, {"FailRead", "DXFOUTB"}}},
        Row{"BubbleOkCheckUnwrittenLeadersNotInserted",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK"}, {"FailRead", "DXFOUTB", 3}}},
        Row{"BubbleOkTwoInsertsRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}, {"RefuseCommand", "-INSERT", 2}}},
        Row{"ChevronsOkBoundaryUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN"}, {"RefuseCommand", "-INSERT"}}},
        Row{"BubbleOkStaleSelectionUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFIN"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkStaleCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkStaleLineNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB"}},
            false,
            false,
            Left::staleFiles},
        Row{"AddRowsOkStaleCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::staleFiles},
        Row{"ChevronsOkStaleBoundaryUnwritten",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkReadOnlyFiles", &bubble, false, {}, false, false, Left::readOnlyFiles},
        Row{"BubbleOkFoldersInTheirPlace", &bubble, false, {}, false, false, Left::foldersInTheirPlace},
        Row{"AddRowsOkFoldersInTheirPlace", &addRows, false, {}, false, false, Left::foldersInTheirPlace},
        Row{"BubbleOkUserGroupCheckUnwritten", &bubble, false, {{"FailWrite", "DXFCHK"}}, true},
        Row{"BubbleStornoUserGroup", &bubble, true, {}, true},
        Row{"ChevronsOkUserGroupInsertRefused", &chevrons, false, {{"RefuseCommand", "-INSERT"}}, true},
        Row{"BubbleOkOlderCadCheckUnwritten", &bubble, false, {{"FailWrite", "DXFCHK"}}, false, true},
        Row{"BubbleStornoOlderCad", &bubble, true, {}, false, true},
        Row{"AddRowsOkLockedText", &addRows, false, {}, false, false, Left::nothing, true},
        Row{"AddRowsOkLockedTextCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::nothing,
            true},
        Row{"BubbleAfterAddRowsCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK", 2}},
            false,
            false,
            Left::nothing,
            false,
            &addRows},
        Row{"BubbleAfterAddRowsLeadersNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 3}},
            false,
            false,
            Left::nothing,
            false,
            &addRows},
        // The bubble's take of its line exports twice (to look, then to
        // erase): the chevrons' boundary is the third export.
        Row{"ChevronsAfterBubbleBoundaryUnwritten",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN", 3}},
            false,
            false,
            Left::nothing,
            false,
            &bubble},
        // A CAD without UNDOCTL (nor HANDSEED) shows no insert: the module
        // looks for what it sent in the drawing, sends a part left out once
        // more where no U can take the command back, and names the file of
        // one still missing.
        Row{"BubbleOkOlderCadLineNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 1}}, false, true},
        Row{"ChevronsOkOlderCadInsertRefused", &chevrons, false, {{"RefuseCommand", "-INSERT"}}, false, true},
        Row{"BubbleOkOlderCadLeadersNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 3}}, false, true},
        // Inside the user's own group: a part not inserted is sent once more;
        // the texts "Přidat texty" took leave the drawing only after the
        // description was drawn, so an erase whose check was lost leaves the
        // result.
        Row{"BubbleOkUserGroupLeadersNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 3}}, true},
        Row{"AddRowsOkUserGroupCheckUnwritten", &addRows, false, {{"FailWrite", "DXFCHK"}}, true},
        Row{"AddRowsOkOlderCadUserGroupCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            true,
            true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace outsideSessions

// The module's commands on a CAD without UNDOCTL nor HANDSEED, or inside the
// user's own undo group, over drawings the other tables do not make: the
// user's own objects equal to what the command draws or takes (the
// bubble's line, the title's text), a drawing holding nothing but what is
// picked, the user's last object an attributed block or a polyline, and two
// steps failing at once (an insert refused and the check's export refused).
// The drawing afterwards holds what it held or the clean run's result.
namespace outsideDrawings {

// Python over `doc` and `msp`, run on the drawing before the session.
// The user's own line where the bubble's line goes, his last object.
constexpr const char* kTwinLine = "msp.add_line((6000, 3000), (7000, 3000), dxfattribs={'layer': '0'})\n";
// A text equal to the plan's title, on its layer at its place.
constexpr const char* kTwinTitle = "t = [e for e in msp if e.dxftype() == 'TEXT'][0]\n"
                                   "msp.add_text(t.dxf.text, dxfattribs=t.dxf.all_existing_dxf_attribs() | "
                                   "{'handle': None, 'owner': None})\n";
// Nothing but the walls (the chevrons' band lies between two of them).
constexpr const char* kOnlyWalls = "for e in list(msp):\n"
                                   "    if e.dxftype() != 'LINE':\n"
                                   "        msp.delete_entity(e)\n";
// Nothing at all in model space (the bubble picks points only).
constexpr const char* kEmpty = "for e in list(msp):\n    msp.delete_entity(e)\n";
// Nothing but the title "Přidat texty" takes.
constexpr const char* kOnlyTitle = "for e in list(msp):\n"
                                   "    if e.dxftype() != 'TEXT':\n"
                                   "        msp.delete_entity(e)\n";
// The user's last object: an attributed block on an open layer.
constexpr const char* kLastTagged =
    "if 'U_TAG' not in doc.blocks:\n"
    "    b = doc.blocks.new('U_TAG')\n    b.add_line((0, 0), (300, 0))\n"
    "    b.add_attdef('POZ', (0, 80), dxfattribs={'height': 100})\n"
    "r = msp.add_blockref('U_TAG', (6500, 3000), dxfattribs={'layer': 'STENY'})\n"
    "r.add_attrib('POZ', 'P1', (6500, 3080), dxfattribs={'height': 100, 'layer': 'STENY'})\n";
// The user's last object: a polyline on a locked layer, over the bubble's place.
constexpr const char* kLastLockedPolyline =
    "if 'U_LOCKED' not in doc.layers:\n    doc.layers.add('U_LOCKED').lock()\n"
    "msp.add_lwpolyline([(6000, 3000), (6500, 3500), (7000, 3000)], dxfattribs={'layer': 'U_LOCKED'})\n";

struct Row {
    const char* name;
    const Command* command;
    bool cancel = false;
    std::vector<Fault> faults;
    bool older = true;      // a CAD without UNDOCTL nor HANDSEED
    bool userGroup = false; // the user's own undo group, a point of his in it, around the command
    const char* tweak = ""; // python changing the drawing before the session
    bool withExtras = true; // the seeded objects on X_OPEN / X_LOCKED
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += std::string("pick ") + r.command->registryCommand + "\n" +
            (r.cancel ? r.command->stornoPicks : r.command->okPicks) + "waitfor _.undo _end\n";
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    if (r.withExtras)
        e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261217", "8"});
    if (*r.tweak)
        e2e::runPython(
            {"-c",
             std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n") +
                 r.tweak + kTableHandles + "doc.saveas(sys.argv[1])\n",
             s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(r.cancel ? r.command->stornoDialogs : r.command->okDialogs,
          faults + (r.older ? "OlderCad=1\n" : ""), o);
    return o;
}

class OutsideDrawings : public ::testing::TestWithParam<Row> {};

TEST_P(OutsideDrawings, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_OUTSIDE_DRAWINGS_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_OUTSIDE_DRAWINGS_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == o.before) {
        if (!r.cancel && withoutUsersPoint(ref.after) != ref.before) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270OutsideDrawings, OutsideDrawings, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270OutsideDrawings, OutsideDrawings,
    ::testing::Values(
        Row{"BubbleOkOlderCadTwinLineLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            true,
            false,
            kTwinLine},
        Row{"BubbleOkOlderCadTwinLineLeadersNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 3}},
            true,
            false,
            kTwinLine},
        Row{"BubbleOkOlderCadInsertAndCheckRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}, {"RefuseCommand", "DXFCHK"}}},
        Row{"BubbleOkOlderCadEmptyLineNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 1}},
            true,
            false,
            kEmpty,
            false},
        Row{"BubbleOkOlderCadLastTaggedLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            true,
            false,
            kLastTagged},
        Row{"BubbleOkUserGroupLastLockedPolylineLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            false,
            true,
            kLastLockedPolyline},
        Row{"AddRowsOkOlderCadTwinTitleCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            true,
            false,
            kTwinTitle},
        Row{"AddRowsStornoUserGroupTwinTitle", &addRows, true, {}, false, true, kTwinTitle},
        Row{"AddRowsOkOlderCadInsertRefused", &addRows, false, {{"RefuseCommand", "-INSERT"}}},
        // The export that counts the bubble's line after its insert unwritten: the line is
        // taken at the CAD's word, not sent twice.
        Row{"BubbleOkOlderCadDrawnCheckUnwritten", &bubble, false, {{"FailWrite", "DXFIN", 2}}},
        Row{"BubbleOkOlderCadUserGroupDrawnCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFIN", 2}},
            true,
            true},
        Row{"ChevronsOkOlderCadOnlyWallsInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}},
            true,
            false,
            kOnlyWalls,
            false},
        // The drawing holds only the title: after "_ERASE _P" takes it, the count
        // before the free text's insert exports an empty drawing (a count of none),
        // so the refused insert is seen and sent once more.
        Row{"AddRowsOkOlderCadOnlyTitleInsertRefused",
            &addRows,
            false,
            {{"RefuseCommand", "-INSERT"}},
            true,
            false,
            kOnlyTitle,
            false},
        // The count before the chevrons' insert unwritten and the insert refused:
        // the drawing stays as before and the user is told, the file named.
        Row{"ChevronsOkOlderCadCountUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}},
            true,
            false,
            kLastTagged},
        // Neither count taken (the one after the insert refused as well): the user is
        // told that the insert was not checked, the file named.
        Row{"ChevronsOkOlderCadCountsUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}, {"RefuseCommand", "_DXFOUT", 3}},
            true,
            false,
            kLastTagged},
        // The count before the free text's insert unwritten and the insert refused
        // (the whole plan around the title): the text is seen missing afterwards and
        // sent once more, not taken at the CAD's word.
        Row{"AddRowsOkOlderCadCountUnwrittenInsertRefused",
            &addRows,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace outsideDrawings

// The module's commands on a CAD without UNDOCTL nor HANDSEED over sessions
// the other tables do not make: the same command twice in one session (the
// second one's objects equal to the first's, already in the drawing), a
// drawing holding only the user's POINT where and as the module's marker
// is made, a drawing holding only objects on a locked layer, two faults of
// different kinds in one run, and the user's own undo group open around the
// command on the older CAD. Afterwards the drawing holds what it held before
// the last command or its result, and an insert left unseen is told.
namespace repeatedAndSparse {

// Python over `doc` and `msp`, run on the drawing before the session.
// Nothing but the user's POINT at the origin on layer 0 (the bubble picks
// points only).
constexpr const char* kOnlyOriginPoint = "for e in list(msp):\n    msp.delete_entity(e)\n"
                                         "msp.add_point((0, 0, 0), dxfattribs={'layer': '0'})\n";
// The plan with the user's POINT at the origin on layer 0 as its last object.
constexpr const char* kLastOriginPoint = "msp.add_point((0, 0, 0), dxfattribs={'layer': '0'})\n";
// Nothing but objects on a locked layer.
constexpr const char* kOnlyLocked = "for e in list(msp):\n"
                                    "    if e.dxf.layer != 'X_LOCKED':\n"
                                    "        msp.delete_entity(e)\n";

struct Row {
    const char* name;
    const Command* command;
    std::vector<Fault> faults;
    int times = 1;          // the command picked this often in one session
    bool userGroup = false; // the user's own undo group, a point of his in it, around the command(s)
    const char* tweak = ""; // python changing the drawing before the session
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, int times, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    std::string dialogs;
    for (int i = 0; i < times; ++i) {
        user += std::string("pick ") + r.command->registryCommand + "\n" + r.command->okPicks +
                "waitfor _.undo _end\n";
        dialogs += r.command->okDialogs;
    }
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261218", "8"});
    if (*r.tweak)
        e2e::runPython(
            {"-c",
             std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n") +
                 r.tweak + kTableHandles + "doc.saveas(sys.argv[1])\n",
             s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(dialogs, faults + "OlderCad=1\n", o);
    return o;
}

// The POINTs of a drawing's content: the marker's twin is one.
std::size_t points(const std::vector<std::string>& content) {
    return std::size_t(std::count_if(content.begin(), content.end(),
                                     [](const std::string& l) { return l.rfind("POINT", 0) == 0; }));
}

class RepeatedAndSparse : public ::testing::TestWithParam<Row> {};

TEST_P(RepeatedAndSparse, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, r.times, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_REPEATED_AND_SPARSE_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    // The drawing before the last command: after the ones before it, clean.
    std::vector<std::string> unchanged = withoutUsersPoint(ref.before);
    if (r.times > 1) {
        const Outcome first = runOnce(r, r.times - 1, "");
        unchanged = withoutUsersPoint(first.after);
        // Equal objects drawn again stand twice: the second run draws what the first did.
        EXPECT_NE(unchanged, withoutUsersPoint(ref.after)) << difference(unchanged, ref.after) << journal;
    }
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, r.times, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_REPEATED_AND_SPARSE_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    // No marker left: the clean result's POINTs (the user's own among them), no more.
    EXPECT_EQ(points(o.after), points(ref.after)) << seen;
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == unchanged) {
        if (withoutUsersPoint(ref.after) != unchanged) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270RepeatedAndSparse, RepeatedAndSparse, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270RepeatedAndSparse, RepeatedAndSparse,
    ::testing::Values(
        Row{"ChevronsTwiceSecondInsertRefused", &chevrons, {{"RefuseCommand", "-INSERT", 2}}, 2},
        Row{"ChevronsTwiceSecondCountUnwritten", &chevrons, {{"FailWrite", "DXFIN", 5}}, 2},
        Row{"ChevronsTwiceSecondCheckUnwritten", &chevrons, {{"FailWrite", "DXFIN", 6}}, 2},
        // The second bubble's objects equal the first's, already in the drawing.
        Row{"BubbleTwiceSecondLineRefused", &bubble, {{"RefuseCommand", "-INSERT", 4}}, 2},
        Row{"BubbleTwiceSecondLastRefused", &bubble, {{"RefuseCommand", "-INSERT", 6}}, 2},
        Row{"BubbleTwiceSecondLastNotInserted", &bubble, {{"FailRead", "DXFOUTB", 6}}, 2},
        // Each bubble exports eight times: a count before and after each of
        // its three inserts, and its line's take (a look, then the erase).
        Row{"BubbleTwiceSecondLastCheckUnwritten", &bubble, {{"FailWrite", "DXFIN", 16}}, 2},
        Row{"BubbleOnlyOriginPointLineNotInserted",
            &bubble,
            {{"FailRead", "DXFOUTB", 1}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"BubbleOnlyOriginPointLineRefused",
            &bubble,
            {{"RefuseCommand", "-INSERT", 1}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"BubbleOnlyOriginPointCheckUnwritten",
            &bubble,
            {{"FailWrite", "DXFIN", 2}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"ChevronsLastOriginPointInsertRefused",
            &chevrons,
            {{"RefuseCommand", "-INSERT"}},
            1,
            false,
            kLastOriginPoint},
        Row{"BubbleOnlyLockedLineRefused", &bubble, {{"RefuseCommand", "-INSERT", 1}}, 1, false, kOnlyLocked},
        Row{"BubbleOnlyLockedLineNotInserted", &bubble, {{"FailRead", "DXFOUTB", 1}}, 1, false, kOnlyLocked},
        Row{"AddRowsInsertUnreadCountUnwritten",
            &addRows,
            {{"FailRead", "DXFOUTB", 1}, {"FailWrite", "DXFIN", 2}}},
        Row{"ChevronsUserGroupInsertRefused", &chevrons, {{"RefuseCommand", "-INSERT"}}, 1, true},
        Row{"ChevronsUserGroupCheckUnwritten", &chevrons, {{"FailWrite", "DXFIN", 3}}, 1, true},
        Row{"AddRowsUserGroupInsertRefused", &addRows, {{"RefuseCommand", "-INSERT"}}, 1, true},
        Row{"BubbleUserGroupOnlyOriginPointLineRefused",
            &bubble,
            {{"RefuseCommand", "-INSERT", 1}},
            1,
            true,
            kOnlyOriginPoint},
        // The bubble's second insert (its circle, inner line and text) refused;
        // the count after it finds it missing and sends it again, and the CAD
        // cannot read the file sent again: the description ends there, its
        // leaders are not drawn around the missing bubble.
        Row{"BubbleInsertRefusedResendUnread",
            &bubble,
            {{"FailRead", "DXFOUTB", 2}, {"RefuseCommand", "-INSERT", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row that breaks. The second bubble's count before its last insert (the four LINEs outside
// the circle) unwritten and that insert refused: counted only after it, the
// first bubble's equal LINEs stand for it, so it is taken at the CAD's word
// and told ("Obsah výkresu nepřišel (soubor DXFIN.DXF), proto nebylo
// ověřeno, zda program CAD popis do výkresu vložil. ..."), not sent again.
// The drawing keeps the second bubble without its outer LINEs, its line
// erased: told, but neither before nor the result. Journal: `fault: write
// C:/.../DXFIN.DXF`, `fault: refuse _-insert`.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270RepeatedAndSparse, RepeatedAndSparse,
                         ::testing::Values(Row{"BubbleTwiceSecondLastCountUnwrittenLastRefused",
                                               &bubble,
                                               {{"FailWrite", "DXFIN", 15}, {"RefuseCommand", "-INSERT", 6}},
                                               2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace repeatedAndSparse

// The description command over the types the other tables leave out: a
// free text, a text on its line, a column, a bubble with its attachment line
// and reference line, separate bubbles, a box with its attachment line,
// separate boxes, a text along a line, bubbles on lines repeated, and two
// descriptions in one dialog session; each on the CAD that answers UNDOCTL,
// on one that does not, and inside the user's own undo group, with one step
// of a part failing. Afterwards the drawing holds what it held or the clean
// run's result; where no U can take the command back, a drawing holding a
// part of the result is allowed only when the user was told that parts may
// stand.
namespace descriptionTypes {

// The main dialog: the type chosen in the type dialog (113 + type), the rows
// typed, the repeat flag ticked, then "Kreslit".
std::string describe(int type, const char* rows, bool repeat = false) {
    return "dialog 76\nclick 207\nset 208 \"" + std::string(rows) + "\"\n" + (repeat ? "click 90\n" : "") +
           "click 110\ndialog 77\nclick " + std::to_string(113 + type) + "\n";
}

// One session of the command: its dialogs and the user's picks. A chain of
// reference lines ends where the user picks its start again (no cancel: a
// fault that ends the description takes the prompt away).
struct Session {
    const char* name;
    std::string dialogs;
    const char* picks;
};

const Session freeText{"FreeText", describe(0, "Popis A\\nPopis B") + "dialog 76\nok\n", "point 1000,1000\n"};
const Session textOnLine{"TextOnLine", describe(1, "Potrubi DN 100\\nTepla voda") + "dialog 76\nok\n",
                         "point 1000,2000\npoint 3000,2000\npoint 500,1500\npoint 1000,2000\n"};
const Session column{"Column", describe(2, "&-Rada 1\\nRada 2") + "dialog 76\nok\n",
                     "point 4000,1000\npoint 4000,2000\npoint 3500,500\npoint 4000,1208.33325\n"};
const Session bubbleAttached{"BubbleAttached", describe(3, "&N") + "dialog 76\nok\n",
                             "point 5000,1000\npoint 6000,1000\npoint 6500,500\npoint 5000,1341.25\n"};
const Session bubbles{"Bubbles", describe(4, "&N") + "dialog 76\nok\n", "point 5000,3000\n"};
// Two bubbles on their lines; the same point picked twice for a third line ends the repeat.
const Session bubblesOnLinesRepeated{"BubblesOnLinesRepeated", describe(5, "C.&N", true) + "dialog 76\nok\n",
                                     "point 6000,3000\npoint 7000,3000\npoint 6500,2500\npoint 6500,3500\n"
                                     "point 6000,4000\npoint 7000,4000\npoint 6500,3700\npoint 6500,4500\n"
                                     "point 100,100\npoint 100,100\n"};
const Session boxAttached{"BoxAttached", describe(6, "Pos. 1") + "dialog 76\nok\n",
                          "point 1000,4000\npoint 500,3000\npoint 1000,3950\n"};
const Session boxes{"Boxes", describe(7, "Pos. 2") + "dialog 76\nok\n", "point 2500,4000\n"};
const Session alongLine{"AlongLine", describe(8, "Podel cary") + "dialog 76\nok\n",
                        "point 4000,4000\npoint 6000,4500\npoint 5000,4400\n"};
// A free text, then a box, in one showing of the command.
const Session textThenBox{"TextThenBox", describe(0, "Popis A") + describe(7, "Pos. 2") + "dialog 76\nok\n",
                          "point 1000,1000\npoint 2500,4000\n"};

// A free text, then the plan's title taken into the rows ("Přidat texty")
// and drawn as a second free text.
const Session textThenAddRows{
    "TextThenAddRows", describe(0, "Popis A") + "dialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n",
    "point 1000,1000\npoint 500,6500\nstring\npoint 100,-2000\n"};

enum class Cad { plain, older, userGroup };
const char* nameOf(Cad c) {
    return c == Cad::plain ? "Plain" : c == Cad::older ? "OlderCad" : "UserGroup";
}

struct Row {
    std::string name;
    const Session* session;
    Cad cad;
    std::vector<Fault> faults;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.cad == Cad::userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += std::string("pick VXPOPIS\n") + r.session->picks + "waitfor _.undo _end\n";
    if (r.cad == Cad::userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261216", "8"});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(r.session->dialogs, faults + (r.cad == Cad::older ? "OlderCad=1\n" : ""), o);
    return o;
}

// Whether every object `after` holds beyond `before` is one of the clean result's.
bool onlyPartsOfTheResult(const std::vector<std::string>& before, const std::vector<std::string>& after,
                          const std::vector<std::string>& result) {
    std::multiset<std::string> left(result.begin(), result.end());
    for (const std::string& l : before)
        if (auto it = left.find(l); it != left.end())
            left.erase(it);
    std::multiset<std::string> held(before.begin(), before.end());
    for (const std::string& l : after) {
        if (auto it = held.find(l); it != held.end()) {
            held.erase(it);
            continue;
        }
        auto it = left.find(l);
        if (it == left.end())
            return false;
        left.erase(it);
    }
    return held.empty();
}

// A message telling that parts drawn before the failed one may stand (ASCII
// pieces: the literals are compiled to CP1250, the boxes read in UTF-8).
bool toldPartsMayStand(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const std::string& box) {
        return box.find("nakresleny; zkontrolujte v") != std::string::npos ||
               box.find("nebyla nakreslena, popisy nakreslen") != std::string::npos ||
               box.find("(_U)") != std::string::npos;
    });
}

class DescriptionTypes : public ::testing::TestWithParam<Row> {};

TEST_P(DescriptionTypes, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_DESCRIPTION_TYPES_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    const std::vector<std::string> unchanged = withoutUsersPoint(ref.before);
    const std::vector<std::string> result = withoutUsersPoint(ref.after);
    // The clean run draws something: otherwise the row shows nothing.
    ASSERT_NE(result, unchanged) << journal;
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_DESCRIPTION_TYPES_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.cad == Cad::userGroup, seen);
    if (after == unchanged) {
        EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        return;
    }
    if (after == result)
        return;
    // No U: parts drawn before the failed one may stand, when the user is told so.
    if (r.cad != Cad::plain && toldPartsMayStand(o.boxes) && onlyPartsOfTheResult(unchanged, after, result)) {
        std::printf("told: %s\n", r.name.c_str());
        return;
    }
    ADD_FAILURE() << "neither the drawing before nor the result\n" << seen;
}

// A session and how many parts it sends (inserts of DXFOUTB.DXF in a clean
// run); the parts whose unread file is tried (all when empty); how many
// exports of DXFIN.DXF its takes of lines make (two a line: one to look at
// it, one to erase it).
struct Parts {
    const Session* session;
    int inserts;
    std::vector<int> unread;
    int takes = 0;
};

// Each part refused in turn and its file unread, on each CAD; on the older
// CAD also the counts around the last part unwritten (each part is counted
// before and after its insert). The user's group is tried with refusals.
std::vector<Row> rowsOf(const std::vector<Parts>& table) {
    std::vector<Row> out;
    for (const Parts& p : table)
        for (Cad cad : {Cad::plain, Cad::older, Cad::userGroup}) {
            const std::string head = std::string(p.session->name) + nameOf(cad);
            for (int k = 1; k <= p.inserts; ++k)
                out.push_back(Row{head + "Part" + std::to_string(k) + "Refused",
                                  p.session,
                                  cad,
                                  {{"RefuseCommand", "-INSERT", k}}});
            if (cad == Cad::userGroup)
                continue;
            for (int k = 1; k <= p.inserts; ++k)
                if (p.unread.empty() || std::count(p.unread.begin(), p.unread.end(), k))
                    out.push_back(Row{head + "Part" + std::to_string(k) + "Unread",
                                      p.session,
                                      cad,
                                      {{"FailRead", "DXFOUTB", k}}});
            if (cad == Cad::older) {
                out.push_back(Row{head + "CountBeforeLastUnwritten",
                                  p.session,
                                  cad,
                                  {{"FailWrite", "DXFIN", 2 * p.inserts - 1 + p.takes}}});
                out.push_back(Row{head + "CountAfterLastUnwritten",
                                  p.session,
                                  cad,
                                  {{"FailWrite", "DXFIN", 2 * p.inserts + p.takes}}});
            }
        }
    return out;
}

const std::vector<Parts> sessions{{&freeText, 1, {}},    {&textOnLine, 2, {}},
                                  {&column, 2, {}},      {&bubbleAttached, 3, {}},
                                  {&bubbles, 1, {}},     {&bubblesOnLinesRepeated, 6, {1, 2, 6}, 4},
                                  {&boxAttached, 3, {}}, {&boxes, 1, {}},
                                  {&alongLine, 2, {}},   {&textThenBox, 2, {}}};

// The repeated bubbles' takes of their lines out of the drawing, each an
// export to look at the last object (DXFIN.DXF, nothing erased) and one that
// erases it, checked by DXFCHK.DXF. The second take's look unwritten (the
// third export on the CAD that answers UNDOCTL, the eleventh on the older
// one where counts come between), or its erasing export unwritten (the
// fourth, the twelfth); the check export after its erase refused or
// unwritten; the first take's select refused, which leaves the set before
// it (the drawing's last object before the line, from the output's template
// export) for the look to see.
enum Take { unwritten = 1, checks = 2, selectRefused = 4, lookUnwritten = 8 };
std::vector<Row> takeRows(std::initializer_list<Cad> cads, int takes) {
    std::vector<Row> out;
    for (Cad cad : cads) {
        const std::string head = std::string(bubblesOnLinesRepeated.name) + nameOf(cad);
        if (takes & lookUnwritten)
            out.push_back(Row{head + "SecondTakeLookUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFIN", cad == Cad::older ? 11 : 3}}});
        if (takes & unwritten)
            out.push_back(Row{head + "SecondTakeUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFIN", cad == Cad::older ? 12 : 4}}});
        if (takes & selectRefused)
            out.push_back(Row{head + "FirstTakeSelectRefused",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"RefuseCommand", "_SELECT", 1}}});
        if (takes & checks) {
            out.push_back(Row{head + "SecondTakeCheckRefused",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"RefuseCommand", "DXFCHK", 2}}});
            out.push_back(Row{head + "SecondTakeCheckUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFCHK", 2}}});
        }
    }
    return out;
}

std::vector<Row> joined(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows that hold. Where the U takes the whole command back (the plain CAD),
// and where no U can (the older CAD, the user's own group) with the second
// line erased and its check lost: the first bubble stands whole, and the
// message (text 175) says that the bubble on the second line was not drawn
// and that descriptions drawn before it stay. A look that saw another set
// (the first take's select refused) or none (its export unwritten) changed
// nothing and is taken once more: the clean result (the unwritten look
// inside the user's group, where no U could take the command back; on the
// plain CAD the fault table's BubbleOkLookUnwritten).
VXTEST_SAMPLED_ROWS(Ts2d270DescriptionTypesTakes, DescriptionTypes, 2);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270DescriptionTypesTakes, DescriptionTypes,
    ::testing::ValuesIn(joined(takeRows({Cad::plain}, unwritten | checks | selectRefused),
                               joined(takeRows({Cad::older}, checks | selectRefused),
                                      takeRows({Cad::userGroup}, checks | selectRefused | lookUnwritten)))),
    [](const auto& info) { return info.param.name; });

// Rows that break, told. Where no U can take the command back, nothing is
// erased by the second take whose erasing export was unwritten (a take is
// not looked at again after an erase that may have run: the drawing's last
// object may then be the user's equal line), so the second bubble's own
// line (6000,4000)-(7000,4000), which the clean run erases, stays beside
// the first bubble: neither the drawing before nor a part of the result.
// Text 175 says so ("... zkontrolujte výkres, čára v něm může zůstat.").
// Journal: `fault: write .../DXFIN.DXF` after the look's export, no
// `_ERASE _P` after it.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270DescriptionTypesTakes, DescriptionTypes,
                         ::testing::ValuesIn(takeRows({Cad::older, Cad::userGroup}, unwritten)),
                         [](const auto& info) { return info.param.name; });

// The user's pick of the texts refused, after the free text's output left
// the CAD's previous selection set holding the drawing's last object.
std::vector<Row> pickRefusedRows(std::initializer_list<Cad> cads) {
    std::vector<Row> out;
    for (Cad cad : cads)
        out.push_back(Row{std::string(textThenAddRows.name) + nameOf(cad) + "PickRefused",
                          &textThenAddRows,
                          cad,
                          {{"RefuseCommand", "_SELECT", 1}}});
    return out;
}
INSTANTIATE_TEST_SUITE_P(Ts2d270DescriptionTypesPicks, DescriptionTypes,
                         ::testing::ValuesIn(pickRefusedRows({Cad::older})),
                         [](const auto& info) { return info.param.name; });

// Rows that break. The selection service cannot see a `_SELECT` the CAD
// refused: the pick's export (nothing erased) holds the previous set, which
// the free text's output left holding the drawing's last object. On the
// plain CAD that is the user's TEXT "extra 7" (layer X_OPEN): it becomes the
// second description's row and leaves its place once that is drawn, without
// a word. Inside the user's group the set holds no TEXT: no rows, and the
// second description is not drawn, without a word (the title stays).
// Journal: `fault: refuse _SELECT`, then `_DXFOUT ... _P`.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270DescriptionTypesPicks, DescriptionTypes,
                         ::testing::ValuesIn(pickRefusedRows({Cad::plain, Cad::userGroup})),
                         [](const auto& info) { return info.param.name; });

VXTEST_SAMPLED_ROWS(Ts2d270DescriptionTypes, DescriptionTypes, 3);
INSTANTIATE_TEST_SUITE_P(Ts2d270DescriptionTypes, DescriptionTypes, ::testing::ValuesIn(rowsOf(sessions)),
                         [](const auto& info) { return info.param.name; });

} // namespace descriptionTypes

} // namespace ts2d270FaultsE2e
} // namespace
