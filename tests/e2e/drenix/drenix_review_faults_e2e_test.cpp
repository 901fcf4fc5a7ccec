// The water calculation and the riser section under what one fault at a time
// does not reach: two refused commands in one run, an older CAD with a
// refused erase, the check file's name taken or its write failing while the
// erase is refused or not, the user's own undo group open around the command,
// objects on a frozen layer among the picked, a second command right after
// one that failed. After each run the drawing is the one before or the clean
// run's result, every object the command does not work on is kept, no undo
// group of the command's is left open, and a run that failed after OK says
// what failed (naming the file where the row gives one).

#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {
namespace drenixReviewFaultsE2e {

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
};

const Command& water() {
    static const Command c{"Water",
                           ":V\xFDpo\xE8"
                           "et vodovodu:VXVODA::TzbPlumbingCalc:",
                           "VXVODA",
                           "",
                           "make_water_networks.py",
                           "water_house.dxf"};
    return c;
}

const Command& riser() {
    static const Command c{"Riser",
                           e2e::kRiserSectionEntry,
                           "VXDRENIX",
                           "waitprompt\npoint 40000,0\n",
                           "make_riser_plans.py",
                           "riser_stack.dxf"};
    return c;
}

// One pick of the command, the whole drawing selected, up to its end.
std::string onePick(const Command& c) {
    return std::string("pick ") + c.pick + "\nwaitprompt\nstring _ALL\nstring \n" + c.answers +
           "waitfor _.undo _end\n";
}

const char* const kScale = "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n";

// A layer X_FROZEN, frozen, with a line on it (the extras' layers count it).
const char* const kAddFrozen = "import sys, ezdxf\n"
                               "d = ezdxf.readfile(sys.argv[1])\n"
                               "d.layers.add('X_FROZEN').freeze()\n"
                               "d.modelspace().add_line((5, 7), (11, 13), dxfattribs={'layer': 'X_FROZEN'})\n"
                               "d.saveas(sys.argv[1])\n";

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
    bool cancel = false;     // the sheet cancelled (the water calculation's)
    bool outTaken =
        false; // DXFOUTB.DXF a folder in the work folder (both runs): the output cannot be put back
    bool resendToo = false; // the erase sent again refused as well (found by a run with the first refused)
    const char* toldOf = nullptr;        // a file a message names
    std::string extrasSeed = "20261215"; // the seed of the objects the command does not work on
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

struct Outcome {
    std::vector<std::string> before, after, boxes;
    std::vector<std::pair<std::string, std::string>> journal;
};

Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::DrenixCadSession s;
    std::string user = (faults.empty() ? "" : "giveup 65000\n") + std::string("waitlink\n") + kScale;
    if (r.usersGroup)
        user += "type _.UNDO\\n_BEGIN\\n_LINE\\n1,1\\n2,3\\n\\n\n";
    user += onePick(*r.command);
    if (r.twice)
        user += onePick(*r.command);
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
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    if (r.cancel)
        setenv("VORNEX_DIALOG_SCRIPT",
               e2e::writeFile(s.root_.path() / "dialogs.txt", "dialog 110\ncancel\n").c_str(), 1);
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
    for (const std::string& b : o.boxes)
        out += "  box: " + b + "\n";
    return out;
}

// The 1-based count of the first erase after the export that hands the picked objects over.
long handOverErase(const Steps& steps) {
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
long firstFrom(const Steps& steps, long from, const std::string& head) {
    for (long k = std::max(from, 1L); k <= long(steps.size()); ++k)
        if (plat::text::asciiUpper(
                steps[std::size_t(k - 1)].substr(0, steps[std::size_t(k - 1)].find(' '))) == head)
            return k;
    return 0;
}

std::string refuse(std::initializer_list<long> ks) {
    std::string out = "RefuseCommand=";
    for (long k : ks)
        out += (out.back() == '=' ? "" : ",") + std::to_string(k);
    return out + "\n";
}

// The last depth of undo groups the CAD journalled (0 when none).
std::string lastGroupDepth(const Outcome& o) {
    std::string depth = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            depth = text;
    return depth;
}

// `faulted`, when given, gets the run with the faults.
void checkHolds(const Row& r, Outcome* faulted = nullptr) {
    Row clean = r;
    clean.faults = nullptr;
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
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

class ReviewFaults : public ::testing::TestWithParam<Row> {};
TEST_P(ReviewFaults, DrawingWholeOrTheResult) {
    checkHolds(GetParam());
}

std::string eraseOnce(const AllSteps& s) {
    const long e = handOverErase(s.at("RefuseCommand"));
    return e ? refuse({e}) : "";
}
// The write of the check export that reads the erase back fails.
std::string checkWrite(const AllSteps& s) {
    const Steps& writes = s.at("FailWrite");
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (writes[i].find("DXFCHK.DXF") != std::string::npos)
            return "FailWrite=" + std::to_string(i + 1) + "\n";
    return "";
}
// The erase refused, and the write of the check export that reads it back fails.
std::string eraseAndCheckWrite(const AllSteps& s) {
    const long e = handOverErase(s.at("RefuseCommand"));
    const std::string w = checkWrite(s);
    return e && !w.empty() ? refuse({e}) + w : "";
}
// The erase refused, and the first result's read back fails.
std::string eraseAndRead(const AllSteps& s) {
    const long e = handOverErase(s.at("RefuseCommand"));
    return e ? refuse({e}) + "FailRead=1\n" : "";
}
std::string readFails(const AllSteps&) {
    return "FailRead=1\n";
}
// The give-back's undo (the first _U) refused.
std::string undoRefused(const AllSteps& s) {
    const long u = firstFrom(s.at("RefuseCommand"), 1, "_U");
    return u ? refuse({u}) : "";
}

// The give-back's first step refused: its U, or where none goes (the user's group) the insert
// that writes the picked objects back, the first after the hand-over's erase.
std::string giveBackRefused(const AllSteps& s) {
    const Steps& steps = s.at("RefuseCommand");
    if (const long u = firstFrom(steps, 1, "_U"))
        return refuse({u});
    const long e = handOverErase(steps);
    const long i = e ? firstFrom(steps, e + 1, "_-INSERT") : 0;
    return i ? refuse({i}) : "";
}

Row row(const char* name, const Command& command, std::function<std::string(const AllSteps&)> faults) {
    Row r;
    r.name = name;
    r.command = &command;
    r.faults = std::move(faults);
    return r;
}

std::vector<Row> holding() {
    std::vector<Row> out{
        row("WaterEraseRefusedTwice", water(), eraseOnce), row("RiserEraseRefusedTwice", riser(), eraseOnce),
        row("RiserEraseRefusedAndReadFails", riser(), eraseAndRead),
        row("WaterOlderCadEraseRefused", water(), eraseOnce),
        row("RiserOlderCadEraseRefused", riser(), eraseOnce),
        row("WaterFrozenLayerEraseRefused", water(), eraseOnce),
        row("WaterUsersOwnGroupEraseRefused", water(), eraseOnce),
        row("WaterAgainAfterAFailedRead", water(), readFails),
        row("RiserAgainAfterEraseRefusedTwice", riser(), eraseOnce),
        // Whether the erase took nobody saw: the command's undo gives back what it may
        // have taken, and a message names the check file.
        row("WaterEraseRefusedCheckFileAFolder", water(), eraseOnce),
        row("RiserEraseRefusedCheckFileAFolder", riser(), eraseOnce),
        row("WaterEraseRefusedCheckWriteFails", water(), eraseAndCheckWrite),
        row("RiserEraseRefusedCheckWriteFails", riser(), eraseAndCheckWrite),
        row("WaterCheckWriteFails", water(), checkWrite), row("RiserCheckWriteFails", riser(), checkWrite),
        row("WaterOlderCadCheckWriteFails", water(), checkWrite),
        // Storno inside the user's own undo group: no U goes (it would take the user's line), the picked
        // objects are written back.
        row("WaterUsersOwnGroupStorno", water(), nullptr),
        // As above with the give-back refused once (there is no U: its write back's insert) and sent again.
        row("WaterUsersOwnGroupStornoUndoRefused", water(), giveBackRefused),
        // Storno on a CAD without UNDOCTL, the give-back's U refused: the drawing shows the picked objects
        // missing and the U goes once more.
        row("WaterOlderCadStornoUndoRefused", water(), undoRefused),
        // The riser's output cannot be put back on a CAD without UNDOCTL, its U refused: seen in the
        // drawing, sent again.
        row("RiserOlderCadOutputTakenUndoRefused", riser(), undoRefused)};
    out[0].resendToo = out[1].resendToo = true;
    out[3].older = out[4].older = true;
    out[5].frozen = true;
    out[6].usersGroup = true;
    out[7].twice = true;
    out[8].twice = out[8].resendToo = true;
    out[9].checkTaken = out[10].checkTaken = true;
    out[15].older = true;
    for (std::size_t i = 9; i <= 15; ++i)
        out[i].toldOf = "DXFCHK.DXF";
    out[16].usersGroup = out[16].cancel = true;
    out[17].usersGroup = out[17].cancel = true;
    out[18].older = out[18].cancel = true;
    out[19].older = out[19].outTaken = true;
    return out;
}

// Generated runs of both commands on a CAD without UNDOCTL and inside the
// user's own undo group, ended by OK, Storno or an output that cannot be
// written, with one step of the give-back refused (its k-th U or insert
// after the hand-over's erase, k drawn). Beside what every row holds: the
// drawing is, apart from the user's line, the one a plain run (a CAD that
// shows its undo, no group of the user's, no fault) leaves, and a message
// that says the objects are back comes only where they are.
struct Generated {
    Row row;
    unsigned pick = 0; // which give-back step is refused, modulo their count; 0: none
};
void PrintTo(const Generated& g, std::ostream* os) {
    *os << g.row.name;
}

// The give-back's steps (every U and insert after the hand-over's erase) in
// the clean run, the `pick`-th (modulo their count) refused.
std::string giveBackStepRefused(const AllSteps& s, unsigned pick) {
    const Steps& steps = s.at("RefuseCommand");
    std::vector<long> giveBack;
    for (long k = handOverErase(steps) + 1; k > 1 && k <= long(steps.size()); ++k) {
        const std::string& step = steps[std::size_t(k - 1)];
        const std::string head = plat::text::asciiUpper(step.substr(0, step.find(' ')));
        if (head == "_U" || head == "_-INSERT")
            giveBack.push_back(k);
    }
    return giveBack.empty() ? "" : refuse({giveBack[(pick - 1) % giveBack.size()]});
}

// Every command, CAD and ending once, the refused step and the other objects drawn by seed.
std::vector<Generated> generated() {
    std::mt19937 random(20261215);
    static std::deque<std::string> names; // the rows' names live as long as the rows
    std::vector<Generated> out;
    for (const Command* command : {&water(), &riser()})
        for (const bool older : {true, false})
            // Water: OK, Storno, output unwritable; the riser: OK, output unwritable.
            for (unsigned ending = 0; ending < (command == &water() ? 3u : 2u); ++ending) {
                Generated g;
                g.row.command = command;
                g.row.older = older;
                g.row.usersGroup = !older;
                g.row.cancel = command == &water() && ending == 1;
                g.row.outTaken = ending == (command == &water() ? 2u : 1u);
                g.row.extrasSeed = std::to_string(random() % 100000);
                // Nothing to refuse where there is no way back.
                if (ending != 0 && !(g.row.usersGroup && g.row.outTaken)) {
                    const unsigned pick = 1 + unsigned(random() % 3);
                    g.pick = pick;
                    g.row.faults = [pick](const AllSteps& s) { return giveBackStepRefused(s, pick); };
                }
                g.row.name =
                    names
                        .emplace_back(std::string(command->name) + (older ? "OlderCad" : "UsersGroup") +
                                      (ending == 0    ? "Ok"
                                       : g.row.cancel ? "Storno"
                                                      : "OutputTaken") +
                                      "Refused" + std::to_string(g.pick) + "Seed" + g.row.extrasSeed)
                        .c_str();
                out.push_back(g);
            }
    return out;
}

// What the messages say, as their records hold it (UTF-8): the picked objects missing; back or unchanged.
const char* const kSaidMissing = "chyb\xC4\x9Bj\xC3\xAD";
const char* const kSaidBack[] = {"vr\xC3\xA1"
                                 "ceny",
                                 "zaps\xC3\xA1"
                                 "ny zp\xC4\x9B"
                                 "t",
                                 "beze zm\xC4\x9B"
                                 "ny"};

// The user's line, drawn inside their group before the command.
bool isUsersLine(const std::string& line) {
    return line.rfind("LINE ", 0) == 0 && line.find("end=(2.0000,3.0000,0.0000)") != std::string::npos;
}

class GeneratedGiveBack : public ::testing::TestWithParam<Generated> {};
TEST_P(GeneratedGiveBack, TakesNothingElseAndClaimsOnlyWhatIsSeen) {
    const Generated& g = GetParam();
    Outcome o;
    // In the user's group with no output file to write to, the picked objects have no way back that
    // takes nothing else: they stay out, and the user hears it.
    const bool noWayBack = g.row.usersGroup && g.row.outTaken;
    if (noWayBack)
        o = runOnce(g.row, "");
    else
        ASSERT_NO_FATAL_FAILURE(checkHolds(g.row, &o));
    Row plain = g.row;
    plain.faults = nullptr;
    plain.older = plain.usersGroup = false;
    const Outcome expected = runOnce(plain, "");
    std::vector<std::string> after;
    std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                 [](const std::string& l) { return !isUsersLine(l); });
    // Where there is no way back the user's line, picked with everything, stays out with the rest.
    EXPECT_EQ(after.size() + (g.row.usersGroup && !noWayBack ? 1 : 0), o.after.size()) << "the user's line\n"
                                                                                       << journalOf(o);
    const bool whole = after == expected.after;
    const bool toldMissing = std::any_of(o.boxes.begin(), o.boxes.end(), [](const std::string& b) {
        return b.find(kSaidMissing) != std::string::npos;
    });
    EXPECT_TRUE(whole || after == o.before || (noWayBack && toldMissing))
        << difference(expected.after, after) << journalOf(o);
    // Said back or unchanged: the picked objects are back.
    for (const std::string& box : o.boxes)
        if (std::any_of(std::begin(kSaidBack), std::end(kSaidBack),
                        [&](const char* said) { return box.find(said) != std::string::npos; })) {
            EXPECT_EQ(after, o.before) << box << "\n" << journalOf(o);
        }
}
INSTANTIATE_TEST_SUITE_P(DrenixReview, GeneratedGiveBack, ::testing::ValuesIn(generated()),
                         [](const auto& info) { return std::string(info.param.row.name); });

INSTANTIATE_TEST_SUITE_P(DrenixReview, ReviewFaults, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace drenixReviewFaultsE2e
} // namespace
