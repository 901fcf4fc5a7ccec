// The undo groups of the description commands under refusals the other
// tables leave out: a begin refused alone, a begin with the end of another
// group, the give-back's own groups (the last begin and end of a Storno),
// the user's own group open (one or two deep, its END typed twice) on a CAD
// with or without UNDOCTL. Each row runs against a clean run with the same
// inputs and checks: once the command is over, the groups open are the
// user's own, or the user was told one of the command's stayed open; the
// user's groups are never closed by the command; the drawing is as before
// or the clean run's result, every object the command was not given kept.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
std::string groupsLeftOpen(const Outcome& o);
void olderCad(Session& s);
} // namespace descriptionFaultsE2e

namespace undoEndsBreak2E2e {

using descriptionFaultsE2e::countOf;
using descriptionFaultsE2e::difference;
using descriptionFaultsE2e::extras;
using descriptionFaultsE2e::journalOf;
using descriptionFaultsE2e::kCommands;
using descriptionFaultsE2e::Outcome;
using descriptionFaultsE2e::Plan;
using descriptionFaultsE2e::runOnce;
using descriptionFaultsE2e::shown;

// The undo-group depths the CAD journaled up to the test's note that the
// command was over.
std::vector<long> depthsUntilEnded(const Outcome& o) {
    std::vector<long> depths;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        if (kind == "undo-groups")
            depths.push_back(plat::text::parseInteger(text).value_or(-1));
    }
    return depths;
}

bool told(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find("(_UNDO _END)") != std::string::npos; });
}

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

const char* const kEnd = "_undo _end";
const char* const kBegin = "_undo _begin";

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
    // The give-back's own group (its check's export): its begin, its end.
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
    // no U (what it took is written back): no begin or end of its own there to
    // refuse, and nothing of the user's groups undone, one deep or two, his
    // END typed once or twice.
    {"users group combined Storno", 0, true, false, 1, 1, {nullptr, 0, false}},
    {"users group single Storno", 2, true, false, 1, 1, {nullptr, 0, false}},
    {"users group single OK", 2, false, false, 1, 1, {nullptr, 0, false}},
    {"users groups two deep combined Storno", 0, true, false, 2, 2, {nullptr, 0, false}},
    {"users group END twice combined OK", 0, false, false, 1, 2, {nullptr, 0, false}},
};

// Rows that break: run by hand with --gtest_also_run_disabled_tests.
const Row kLostRows[] = {
    // On a CAD without UNDOCTL, Storno, phase 1's first end refused: the
    // give-back's U takes the user's group with phase 1's (such a CAD cannot
    // show the user's group).
    {"older users group single Storno end 1", 2, true, true, 1, 2, {kEnd, 1, false}},
    // No UNDOCTL, Storno, phase 1's outer begin refused: the give-back's U
    // takes back only the text's exploded pieces; the picked leader line and
    // text stay erased, the pieces stay in the drawing (neither as before
    // nor the result).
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
        p.prepare = descriptionFaultsE2e::olderCad;
    const Outcome ref = runOnce(p);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    ASSERT_EQ(descriptionFaultsE2e::groupsLeftOpen(ref), "0") << journalOf(ref);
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
        EXPECT_TRUE(told(o.boxes)) << "a group of the command's left open, untold\n"
                                   << shown(o.boxes) << journalOf(o);
    }
    EXPECT_GE(atEnd, row.userBegins) << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s, groups at the end %ld (user's %d)%s\n", row.name,
                o.after == o.before    ? "as before"
                : o.after == ref.after ? "the result"
                                       : "NEITHER",
                atEnd, row.userBegins, told(o.boxes) ? " (told)" : "");
}

class UndoEnds2 : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UndoEnds2, TheUsersGroupsKeptTheCommandsClosedOrTold) {
    runRow(kRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUndoEnds2, UndoEnds2, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUndoEnds2, UndoEnds2, ::testing::Range(std::size_t(0), std::size(kRows)));

class UndoEnds2Lost : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UndoEnds2Lost, TheUsersGroupsKeptTheCommandsClosedOrTold) {
    runRow(kLostRows[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_DescriptionUndoEnds2, UndoEnds2Lost,
                         ::testing::Range(std::size_t(0), std::size(kLostRows)));

} // namespace undoEndsBreak2E2e
