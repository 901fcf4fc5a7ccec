// The water calculation and the riser section under what one fault at a time
// does not reach: two refused commands in one run, an older CAD with a
// refused erase, the check file's name taken or its write failing while the
// erase is refused or not, the user's own undo group open around the command,
// objects on a frozen layer among the picked, a second command right after
// one that failed, the user's own selection in the CAD while the sheet is
// open. After each run the drawing is the one before or the clean run's
// result, every object the command does not work on is kept, no undo group
// of the command's is left open, a run that failed after OK says what failed
// (naming the file where the row gives one), and no message shows a text
// unfilled or names a file where none failed.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {
namespace drenixReviewFaultsE2e {

using namespace drenixReview;
using e2e::content::difference;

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
        // A folder in the check file's place: the check goes through DXFCHK1.DXF, and the refused
        // erase is seen and sent again.
        row("WaterEraseRefusedCheckFileAFolder", water(), eraseOnce),
        row("RiserEraseRefusedCheckFileAFolder", riser(), eraseOnce),
        row("WaterEraseRefusedCheckWriteFails", water(), eraseAndCheckWrite),
        row("RiserEraseRefusedCheckWriteFails", riser(), eraseAndCheckWrite),
        row("WaterCheckWriteFails", water(), checkWrite), row("RiserCheckWriteFails", riser(), checkWrite),
        row("WaterOlderCadCheckWriteFails", water(), checkWrite),
        // Storno inside the user's own undo group: nothing was erased, nothing goes back, no U goes.
        row("WaterUsersOwnGroupStorno", water(), nullptr),
        // The output file unusable inside the user's own undo group: no U goes (it would take the user's
        // line), the picked objects are written back, that write's insert refused once and sent again.
        row("WaterUsersOwnGroupOutputTakenGiveBackRefused", water(), giveBackRefused),
        // The output file unusable on a CAD without UNDOCTL, the give-back's U refused: the drawing shows
        // the picked objects missing and the U goes once more.
        row("WaterOlderCadOutputTakenUndoRefused", water(), undoRefused),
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
    // Whether the erase took nobody saw: the command's undo gives back what it may have taken, and a
    // message names the check file.
    for (std::size_t i = 11; i <= 15; ++i)
        out[i].toldOf = "DXFCHK.DXF";
    out[16].usersGroup = out[16].cancel = true;
    out[17].usersGroup = out[17].outTaken = true;
    out[18].older = out[18].outTaken = true;
    out[19].older = out[19].outTaken = true;
    return out;
}

// Generated runs of both commands on a CAD without UNDOCTL and inside the
// user's own undo group, ended by OK, Storno or an output that cannot be
// written, with one step of the give-back refused (its k-th U or insert
// after the hand-over's erase, k drawn) where there is one: a Storno erased
// nothing and has no give-back. Beside what every row holds: the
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
                if (ending != 0) {
                    const unsigned pick = 1 + unsigned(random() % 3);
                    if (!g.row.cancel) {
                        g.pick = pick;
                        g.row.faults = [pick](const AllSteps& s) { return giveBackStepRefused(s, pick); };
                    }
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

class GeneratedGiveBack : public ::testing::TestWithParam<Generated> {};
TEST_P(GeneratedGiveBack, TakesNothingElseAndClaimsOnlyWhatIsSeen) {
    const Generated& g = GetParam();
    Outcome o;
    ASSERT_NO_FATAL_FAILURE(checkHolds(g.row, &o));
    Row plain = g.row;
    plain.faults = nullptr;
    plain.older = plain.usersGroup = false;
    const Outcome expected = runOnce(plain, "");
    std::vector<std::string> after;
    std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                 [](const std::string& l) { return !isUsersLine(l); });
    // The user's line, picked with everything, is back with the rest.
    EXPECT_EQ(after.size() + (g.row.usersGroup ? 1 : 0), o.after.size()) << "the user's line\n"
                                                                         << journalOf(o);
    EXPECT_TRUE(after == expected.after || after == o.before)
        << difference(expected.after, after) << journalOf(o);
    // No result goes in without its output file.
    if (g.row.outTaken) {
        EXPECT_EQ(after, o.before) << difference(o.before, after) << journalOf(o);
    }
    // Said back or unchanged: the picked objects are back.
    for (const std::string& box : o.boxes)
        if (std::any_of(std::begin(kSaidBack), std::end(kSaidBack),
                        [&](const char* said) { return box.find(said) != std::string::npos; })) {
            EXPECT_EQ(after, o.before) << box << "\n" << journalOf(o);
        }
}
VXTEST_SAMPLED_ROWS(DrenixReview, GeneratedGiveBack, 2);
INSTANTIATE_TEST_SUITE_P(DrenixReview, GeneratedGiveBack, ::testing::ValuesIn(generated()),
                         [](const auto& info) { return std::string(info.param.row.name); });

// The user selects objects in the CAD while the sheet is open, then OKs it:
// the command goes on with its own pick, whatever the CAD's selection is now
// (the hand-over selects what it replaces itself, never the previous set).
std::vector<Row> usersSelections() {
    std::vector<Row> out;
    for (const Command* command : {&water(), &riser()})
        for (const auto& [what, selection] :
             {std::pair{"AnOpenLine", kSelectOpenLine}, std::pair{"ALockedLine", kSelectLockedLine}}) {
            static std::deque<std::string> names; // the rows' names live as long as the rows
            Row r = row(
                names.emplace_back(std::string(command->name) + "UserSelects" + what + "AtTheSheet").c_str(),
                *command, nullptr);
            r.selectable = true;
            r.atSheet = selection;
            out.push_back(r);
        }
    return out;
}
INSTANTIATE_TEST_SUITE_P(DrenixReviewUsersSelection, ReviewFaults, ::testing::ValuesIn(usersSelections()),
                         [](const auto& info) { return std::string(info.param.name); });

VXTEST_SAMPLED_ROWS(DrenixReview, ReviewFaults, 3);
INSTANTIATE_TEST_SUITE_P(DrenixReview, ReviewFaults, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace drenixReviewFaultsE2e
} // namespace
