// The undo groups of the description commands (combined leader, edit, single
// leader; OK and Storno) when the CAD refuses their begins and ends in ways the
// fault matrices do not make. Each row runs against a clean run with the same
// inputs: the drawing ends as before or as that run's result, every object
// the command was not given kept; the command's groups are closed (or the
// user is told one stayed open); the user's own groups are never closed by
// the command. A new case of an undo group's begin or end is a row of one of
// these tables.

#include "platform/text/ascii.h"
#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
namespace {

const char* const kEnd = "_undo _end";
const char* const kBegin = "_undo _begin";

// ---------------------------------------------------------------------------
// Ends refused: an end refused twice (the end and its resend), a begin
// refused together with a later end, an end refused while the user's own
// group is open, an end refused on a CAD without UNDOCTL.

namespace refusedEnds {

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
    // A CAD without UNDOCTL, Storno: nothing is undone (nothing was taken); the group left open it
    // cannot show, and the user is told how to end it.
    {"older single Storno end 1", 2, true, false, true, kEnd, 1, nullptr, 0, false},
    // The module's insert group end refused and its resend too: the group stays open, the user is told.
    {"single OK end 3 twice", 2, false, false, false, kEnd, 3, kEnd, 1, true},
    // No UNDOCTL, phase 1's end refused: unseen; the user is told the ends could not be checked.
    {"older combined OK end 1", 0, false, false, true, kEnd, 1, nullptr, 0, false},
    // Own group open, Storno: phase 1 opens no group inside it and takes nothing; its last step, the
    // CAD's group of the picked objects let go, refused.
    {"users group single Storno, the group's explode refused", 2, true, true, false, "_-group _ex", 1,
     nullptr, 0, false},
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

class RefusedEnds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RefusedEnds, NoGroupLeftOpenAndTheDrawingWhole) {
    runEndRow(kRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUndoEnds, RefusedEnds, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUndoEnds, RefusedEnds,
                         ::testing::Range(std::size_t(0), std::size(kRows)));

} // namespace refusedEnds

// ---------------------------------------------------------------------------
// Begins refused and the groups round them: a begin refused alone, a begin
// with the end of another group, the last groups of a Storno (its last begin
// and end), the user's own group open (one or two deep, its END typed twice)
// on a CAD with or without UNDOCTL. Once the command is over, the groups open
// are the user's own, or the user was told one of the command's stayed open.

namespace refusedBeginsAndUsersGroups {

struct Refusal {
    const char* step;  // lower case
    int occurrence;    // from the end when negative
    bool afterRefusal; // counted on the run with the first refusal, from it on
};

struct Row {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    bool older;     // a CAD without UNDOCTL
    int userBegins; // the user's own groups open around the command
    int userEnds;   // the user's ENDs typed after it
    Refusal first;  // none: a clean run
    Refusal second{nullptr, 0, false};
};

const Row kRows[] = {
    // A begin refused alone.
    {"combined OK begin 1", 0, false, false, 0, 0, {kBegin, 1, false}},
    {"combined OK begin 2", 0, false, false, 0, 0, {kBegin, 2, false}},
    {"combined OK begin 3", 0, false, false, 0, 0, {kBegin, 3, false}},
    {"single OK begin 3", 2, false, false, 0, 0, {kBegin, 3, false}},
    {"edit OK begin 1", 1, false, false, 0, 0, {kBegin, 1, false}},
    {"edit Storno begin 2", 1, true, false, 0, 0, {kBegin, 2, false}},
    // A begin and the end of another group.
    {"combined Storno begin 2 end 1", 0, true, false, 0, 0, {kBegin, 2, false}, {kEnd, 1, false}},
    {"edit OK begin 1 end 2", 1, false, false, 0, 0, {kBegin, 1, false}, {kEnd, 2, false}},
    {"single OK begin 2 end 3", 2, false, false, 0, 0, {kBegin, 2, false}, {kEnd, 3, false}},
    // The edit's ends not yet refused: its last, and twice.
    {"edit OK end 3", 1, false, false, 0, 0, {kEnd, 3, false}},
    {"edit OK end 2 twice", 1, false, false, 0, 0, {kEnd, 2, false}, {kEnd, 1, true}},
    // The last group of a Storno (phase 1's, begun again for POINT.DXF): its begin, its end; of the
    // edit's refusal, which hands the description back as its output, its insert's end.
    {"combined Storno last end", 0, true, false, 0, 0, {kEnd, -1, false}},
    {"combined Storno last begin", 0, true, false, 0, 0, {kBegin, -1, false}},
    {"single Storno last end", 2, true, false, 0, 0, {kEnd, -1, false}},
    // ... refused twice: left open, told (1478); the user ends it as told.
    {"edit Storno last end twice", 1, true, false, 0, 1, {kEnd, -1, false}, {kEnd, 1, true}},
    // An older CAD, the user's group open: the command's group may stay open
    // inside it, told (1486); the user ends both.
    {"older users group combined OK end 1", 0, false, true, 1, 2, {kEnd, 1, false}},
    {"older combined OK begin 1", 0, false, true, 0, 1, {kBegin, 1, false}},
    {"users group edit Storno", 1, true, false, 1, 1, {nullptr, 0, false}},
    // Inside the user's group the command opens no group of its own and sends
    // no U (it takes nothing before its output): no begin or end of its own
    // there to refuse, and nothing of the user's groups undone, one deep or
    // two, his END typed once or twice.
    {"users group combined Storno", 0, true, false, 1, 1, {nullptr, 0, false}},
    {"users group single Storno", 2, true, false, 1, 1, {nullptr, 0, false}},
    {"users group single OK", 2, false, false, 1, 1, {nullptr, 0, false}},
    {"users groups two deep combined Storno", 0, true, false, 2, 2, {nullptr, 0, false}},
    {"users group END twice combined OK", 0, false, false, 1, 2, {nullptr, 0, false}},
    // On a CAD without UNDOCTL, Storno, phase 1's first end refused inside the user's group, or its outer
    // begin refused: Storno takes nothing back, so no U meets the user's group or leaves the texts' pieces.
    {"older users group single Storno end 1", 2, true, true, 1, 2, {kEnd, 1, false}},
    {"older combined Storno begin 1", 0, true, true, 0, 0, {kBegin, 1, false}},
};

void runRow(const Row& row) {
    SCOPED_TRACE(row.name);
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    for (int i = 0; i < row.userBegins; ++i)
        p.userBefore += "type _UNDO\\n_BEGIN\\n\n";
    for (int i = 0; i < row.userEnds; ++i)
        p.userAfter += "type _UNDO\\n_END\\n\n";
    if (row.older)
        p.prepare = olderCad;
    const Outcome ref = runOnce(p);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    ASSERT_EQ(groupsLeftOpen(ref), "0") << journalOf(ref);
    if (row.first.step) {
        p.fault = {"RefuseCommand", countOf(ref, row.first.step, row.first.occurrence)};
        ASSERT_GT(p.fault.second, 0) << "no such step\n" << journalOf(ref);
    }
    if (row.second.step) {
        const Outcome once = runOnce(p);
        p.faultAgain = countOf(once, row.second.step, row.second.occurrence, row.second.afterRefusal);
        ASSERT_GT(p.faultAgain, 0) << journalOf(once);
        if (p.faultAgain < p.fault.second)
            std::swap(p.faultAgain, p.fault.second);
    }
    const Outcome o = runOnce(p);
    const std::vector<long> depths = depthsUntilEnded(o);
    const long atEnd = depths.empty() ? 0 : depths.back();
    // A group left open, the journal cannot show the command over: it ends at the deadline.
    if (atEnd <= row.userBegins) {
        EXPECT_TRUE(o.endSeen) << journalOf(o);
    }
    const auto refusals =
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "refused"; });
    EXPECT_EQ(refusals, row.first.step ? (row.second.step ? 2 : 1) : 0) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    EXPECT_TRUE(o.after == o.before || o.after == ref.after)
        << "against the clean run's result:\n"
        << difference(ref.after, o.after) << "against the drawing before:\n"
        << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    // The user's groups: once all were open, never fewer until the command was over.
    const auto opened = std::find(depths.begin(), depths.end(), long(row.userBegins));
    if (row.userBegins > 0) {
        ASSERT_NE(opened, depths.end()) << journalOf(o);
        EXPECT_TRUE(std::all_of(opened, depths.end(), [&](long d) { return d >= row.userBegins; }))
            << "a group of the user's closed by the command\n"
            << journalOf(o);
    }
    if (atEnd > row.userBegins) {
        EXPECT_TRUE(toldGroupLeftOpen(o.boxes)) << "a group of the command's left open, untold\n"
                                                << shown(o.boxes) << journalOf(o);
    }
    EXPECT_GE(atEnd, row.userBegins) << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s, groups at the end %ld (user's %d)%s\n", row.name,
                o.after == o.before    ? "as before"
                : o.after == ref.after ? "the result"
                                       : "NEITHER",
                atEnd, row.userBegins, toldGroupLeftOpen(o.boxes) ? " (told)" : "");
}

class RefusedBeginsAndUsersGroups : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RefusedBeginsAndUsersGroups, TheUsersGroupsKeptTheCommandsClosedOrTold) {
    runRow(kRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUndoEnds, RefusedBeginsAndUsersGroups, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUndoEnds, RefusedBeginsAndUsersGroups,
                         ::testing::Range(std::size_t(0), std::size(kRows)));

} // namespace refusedBeginsAndUsersGroups

} // namespace
} // namespace descriptionFaultsE2e
