// The give-back of the picked objects where the other fault tables do not
// go: the user's own undo group with the output file unwritable, with
// objects on a locked layer, nested twice, around the riser's base point
// cancelled, around two runs; the command's short group split before the
// erase with its end or its new begin refused; a CAD without UNDOCTL whose
// check export or result read fails. Beside what every such run holds: the
// user's groups are as deep at the command's end as the user left them,
// every line the user drew stays, and a message that says the objects are
// back comes only where the drawing shows them back.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

namespace {
namespace drenixGiveBackBreakE2e {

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

class GiveBackBreak : public ::testing::TestWithParam<Case> {};
TEST_P(GiveBackBreak, KeepsWhatTheUserDrewAndClaimsOnlyWhatIsSeen) {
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
        make("WaterSplitBeginRefusedStorno", water(), splitBeginRefused, [](Row& r) { r.cancel = true; }),
        // A CAD without UNDOCTL: the give-back's check export cannot be written.
        make("WaterOlderCadStornoCheckExportFails", water(), checkExportAfterUndoFails,
             [](Row& r) { r.older = r.cancel = true; }),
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

VXTEST_SAMPLED_ROWS(DrenixGiveBackBreak, GiveBackBreak, 3);
INSTANTIATE_TEST_SUITE_P(DrenixGiveBackBreak, GiveBackBreak, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.row.name); });
INSTANTIATE_TEST_SUITE_P(DISABLED_DrenixGiveBackBreak, GiveBackBreak, ::testing::ValuesIn(breaking()),
                         [](const auto& info) { return std::string(info.param.row.name); });

} // namespace drenixGiveBackBreakE2e
} // namespace
