// The undo groups of the description commands (combined leader, edit, single
// leader; OK and Storno) when the CAD refuses their begins and ends in ways the
// fault matrices do not make: an end refused twice (the end and its resend),
// a begin refused together with a later end, an end refused while the
// user's own group is open, an end refused on a CAD without UNDOCTL. Each
// row runs against a clean run with the same inputs: the drawing ends as
// before or as that run's result, every object the command was not given
// kept; the command's group is closed (or the user is told it stayed open);
// the user's own group is never closed by the command.

#include "platform/text/ascii.h"
#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {

std::string groupsLeftOpen(const Outcome& o);
void olderCad(Session& s);

namespace {

// The undo groups open once the command was over (the test's note to the
// CAD), before anything the user typed after it.
std::string groupsOpenWhenCommandEnded(const Outcome& o) {
    std::string groups = "0";
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        if (kind == "undo-groups")
            groups = text;
    }
    return groups;
}

// The group ends the command sent before it was over.
long commandsGroupEnds(const Outcome& o) {
    long ends = 0;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        const std::string t = plat::text::asciiUpper(text);
        if (kind == "cmd" && (t.rfind("_UNDO _END", 0) == 0 || t.rfind("_.UNDO _END", 0) == 0))
            ++ends;
    }
    return ends;
}

bool toldGroupLeftOpen(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find("(_UNDO _END)") != std::string::npos; });
}

struct EndRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    bool usersGroup; // UNDO BEGIN typed before the command, UNDO END after it
    bool older;      // a CAD without UNDOCTL
    const char* first;
    int occurrence;          // the refused step of the clean run
    const char* second;      // a later step refused too, counted on the run with the first refused
    int secondOccurrence;    // ... its occurrence there
    bool secondAfterRefusal; // ... counted from the first refusal on (a step sent again)
};

const char* const kEnd = "_undo _end";
const char* const kBegin = "_undo _begin";

const EndRow kRows[] = {
    // Each end refused once, OK and Storno, on both commands.
    {"combined OK end 1", 0, false, false, false, kEnd, 1, nullptr, 0, false},
    {"combined OK end 2", 0, false, false, false, kEnd, 2, nullptr, 0, false},
    {"combined OK end 3", 0, false, false, false, kEnd, 3, nullptr, 0, false},
    {"combined Storno end 1", 0, true, false, false, kEnd, 1, nullptr, 0, false},
    {"combined Storno end 2", 0, true, false, false, kEnd, 2, nullptr, 0, false},
    {"single OK end 1", 2, false, false, false, kEnd, 1, nullptr, 0, false},
    {"single OK end 2", 2, false, false, false, kEnd, 2, nullptr, 0, false},
    {"single OK end 3", 2, false, false, false, kEnd, 3, nullptr, 0, false},
    {"single Storno end 1", 2, true, false, false, kEnd, 1, nullptr, 0, false},
    {"single Storno end 2", 2, true, false, false, kEnd, 2, nullptr, 0, false},
    {"edit OK end 1", 1, false, false, false, kEnd, 1, nullptr, 0, false},
    {"edit OK end 2", 1, false, false, false, kEnd, 2, nullptr, 0, false},
    // An end of phase 1 refused, then one of the pair sent again: the other closes the group.
    {"combined OK end 1 twice", 0, false, false, false, kEnd, 1, kEnd, 1, true},
    {"combined Storno end 2 twice", 0, true, false, false, kEnd, 2, kEnd, 1, true},
    // A begin refused, then a later end.
    {"combined OK begin 1 end 1", 0, false, false, false, kBegin, 1, kEnd, 1, false},
    {"single Storno begin 1 end 2", 2, true, false, false, kBegin, 1, kEnd, 2, false},
    // A CAD without UNDOCTL, Storno: the give-back takes the open group back.
    {"older single Storno end 1", 2, true, false, true, kEnd, 1, nullptr, 0, false},
    // The module's insert group end refused and its resend too: the group stays open, the user is told.
    {"single OK end 3 twice", 2, false, false, false, kEnd, 3, kEnd, 1, true},
    // No UNDOCTL, phase 1's end refused: unseen; the user is told the ends could not be checked.
    {"older combined OK end 1", 0, false, false, true, kEnd, 1, nullptr, 0, false},
    // Own group open, Storno: phase 1 opens no group inside it, and what it took is written back; the
    // write-back's insert refused goes once more.
    {"users group single Storno write-back refused", 2, true, true, false,
     "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfzpet.dxf", 1, nullptr, 0, false},
};

// Inside the user's own group the command opens no group of its own (phase 1,
// its drawing checks and the module's inserts are steps of the user's), so
// none of its ends can be refused there: the first end is the user's own.

void runEndRow(const EndRow& row) {
    SCOPED_TRACE(row.name);
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    if (row.usersGroup) {
        p.userBefore = "type _UNDO\\n_BEGIN\\n\n";
        p.userAfter = "type _UNDO\\n_END\\n\n";
    }
    if (row.older)
        p.prepare = olderCad;
    // Where a group may stay open, told, the user ends it as told (sent where
    // none is open, the end does nothing): the groups are then counted as the
    // command left them.
    const bool endsAsTold = !row.usersGroup && (row.older || (row.second && row.secondAfterRefusal));
    if (endsAsTold)
        p.userAfter = "type _UNDO\\n_END\\n\n";
    const Outcome ref = runOnce(p);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    ASSERT_EQ(groupsLeftOpen(ref), "0") << journalOf(ref);
    p.fault = {"RefuseCommand", countOf(ref, row.first, row.occurrence)};
    ASSERT_GT(p.fault.second, 0) << "no such step\n" << journalOf(ref);
    if (row.second) {
        const Outcome once = runOnce(p);
        p.faultAgain = countOf(once, row.second, row.secondOccurrence, row.secondAfterRefusal);
        ASSERT_GT(p.faultAgain, p.fault.second) << journalOf(once);
    }
    const Outcome o = runOnce(p);
    EXPECT_TRUE(o.endSeen) << journalOf(o);
    const auto faults =
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "refused"; });
    EXPECT_EQ(faults, row.second ? 2 : 1) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    EXPECT_TRUE(o.after == o.before || o.after == ref.after)
        << "against the clean run's result:\n"
        << difference(ref.after, o.after) << "against the drawing before:\n"
        << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    if (o.after == o.before && ref.after != ref.before) {
        EXPECT_GT(o.boxes.size(), ref.boxes.size()) << "the drawing stayed as it was and nobody was told\n"
                                                    << journalOf(o);
    }
    const std::string left = endsAsTold ? groupsOpenWhenCommandEnded(o) : groupsLeftOpen(o);
    // A group left open is one the user was told of; a single refusal leaves none.
    if (left == "0") {
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes) << journalOf(o);
    } else {
        EXPECT_TRUE(toldGroupLeftOpen(o.boxes)) << "a group left open, untold\n"
                                                << shown(o.boxes) << journalOf(o);
    }
    // A single refusal leaves no group open, but on a CAD without UNDOCTL,
    // which cannot show one: there the user is told of every end unchecked.
    if ((!row.second || !row.secondAfterRefusal) && !(row.older && toldGroupLeftOpen(o.boxes))) {
        EXPECT_EQ(left, "0") << journalOf(o);
    }
    if (endsAsTold) {
        EXPECT_EQ(groupsLeftOpen(o), "0") << "the user's end as told closed none\n" << journalOf(o);
    }
    if (row.usersGroup) {
        EXPECT_FALSE(usersGroupClosedEarly(o)) << "the user's own group closed by the command\n"
                                               << journalOf(o);
        EXPECT_EQ(commandsGroupEnds(ref), 0) << journalOf(ref);
    }
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s, groups left %s%s\n", row.name,
                o.after == o.before    ? "as before"
                : o.after == ref.after ? "the result"
                                       : "NEITHER",
                left.c_str(), o.boxes.size() > ref.boxes.size() ? " (told)" : "");
}

class UndoEnds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UndoEnds, NoGroupLeftOpenAndTheDrawingWhole) {
    runEndRow(kRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUndoEnds, UndoEnds, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUndoEnds, UndoEnds, ::testing::Range(std::size_t(0), std::size(kRows)));

} // namespace

} // namespace descriptionFaultsE2e
