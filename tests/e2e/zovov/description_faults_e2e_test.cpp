// The description commands (a combined leader, an edit, a single leader)
// when a step of the CAD fails: a file it cannot write or read, a command it
// refuses, the CAD closed at a prompt. A clean run of each command, OK and
// Storno, counts its steps from the stand-in's journal; then its fault plan
// fails each step in turn. Whatever failed, the drawing the CAD keeps holds
// what it held before, or the clean run's result, with every object the
// command was not given (on layers X_*) as it was, compared by content
// (ezdxf, handles aside); the companion ends or serves on; no sanitizer
// report. Where the drawing stayed as it was after a failure, a message says
// what failed. A seeded sample runs in every test run; VX_FAULT_MATRIX=all
// runs the whole matrix (VX_FAULT_SEED another sample, VX_FAULT_PART=i/n
// one n-th of it, for runs side by side, VX_FAULT_CASES a pattern of case names
// with their steps, VX_FAULT_LIST=1 the cases named and none run).

#include "tests/e2e/zovov/description_faults_testing.h"

namespace descriptionFaultsE2e {

// The steps of phase 1 whose refusal the companion reads back from the CAD:
// the group's UNDO BEGIN (UNDOCTL shows no group open), an erase (the
// previous selection set still holds what it should have taken) and the
// _setenv of the phase-2 number (IDCMD still holds the companion's mark).
// Refused once, such a step did nothing and goes again: the command ends
// as its clean run did, with no message, and takes nothing twice.
TEST(DescriptionFaults, RefusedStepsOfPhaseOneAreSeenAndSentAgain) {
    struct Row {
        bool cancel;
        const char* step; // the start of the journaled step, lower case
        int occurrence;   // its first, second... in the clean run
    };
    const Row rows[] = {{true, "_undo _begin", 1},
                        {false, "_erase _p", 1},
                        {false, "_erase _p", 2},
                        {true, "_setenv idcmd 10", 1}};
    std::map<bool, Outcome> clean;
    for (bool cancel : {false, true}) {
        Plan p;
        p.command = &kCommands[0];
        p.cancel = cancel;
        p.seed = 20261215u;
        clean[cancel] = runOnce(p);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cancel ? "Storno " : "OK ") + row.step + " #" +
                     std::to_string(row.occurrence));
        const Outcome& ref = clean[row.cancel];
        const long k = refusalOf(ref, row.step, row.occurrence);
        ASSERT_GT(k, 0) << journalOf(ref);
        Plan p;
        p.command = &kCommands[0];
        p.cancel = row.cancel;
        p.seed = 20261215u;
        p.fault = {"RefuseCommand", k};
        const Outcome o = runOnce(p);
        EXPECT_TRUE(o.endSeen) << journalOf(o);
        EXPECT_EQ(o.after, ref.after) << difference(ref.after, o.after) << shown(o.boxes) << journalOf(o);
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes);
        EXPECT_EQ(o.reports, "");
    }
}

// The RefuseCommand count of the last step of `o` that is `step` (any
// case); `refusedBefore` steps refused before it (not journaled as steps). 0: none.
long lastRefusalOf(const Outcome& o, const std::string& step, long refusedBefore) {
    const std::vector<std::string> steps = e2e::faults::stepsOf(o.journal)["RefuseCommand"];
    for (std::size_t i = steps.size(); i-- > 0;)
        if (plat::text::asciiUpper(steps[i]) == plat::text::asciiUpper(step))
            return long(i) + 1 + refusedBefore;
    return 0;
}

// The CAD's undo that gives phase 1 back after Storno (its group closed by
// phase 2), refused: the companion exports the drawing after it, misses the
// picked objects and sends the U once more, so the drawing is as before, with
// no message. Refused again too, the user hears which step failed, and no
// message says the drawing is as before.
TEST(DescriptionFaults, ARefusedGiveBackUndoIsSeenAndSentAgain) {
    for (const Command* command : {&kCommands[0], &kCommands[2]}) {
        SCOPED_TRACE(command->name);
        Plan p;
        p.command = command;
        p.cancel = true;
        p.seed = 20261215u;
        const Outcome clean = runOnce(p);
        ASSERT_EQ(clean.after, clean.before) << difference(clean.before, clean.after);
        p.fault = {"RefuseCommand", lastRefusalOf(clean, "_u", 0)};
        ASSERT_GT(p.fault.second, 0) << journalOf(clean);

        const Outcome once = runOnce(p);
        EXPECT_TRUE(once.endSeen) << journalOf(once);
        EXPECT_EQ(once.after, clean.before) << difference(clean.before, once.after) << journalOf(once);
        EXPECT_EQ(once.boxes, clean.boxes) << shown(once.boxes);
        EXPECT_EQ(once.reports, "");

        // The U sent again that took phase 1 back in that run, refused too.
        p.faultAgain = lastRefusalOf(once, "_u", 1);
        ASSERT_GT(p.faultAgain, 0) << journalOf(once);
        const Outcome twice = runOnce(p);
        EXPECT_TRUE(twice.endSeen) << journalOf(twice);
        EXPECT_NE(twice.after, clean.before);
        EXPECT_EQ(extras(twice.after), extras(clean.before)) << difference(clean.before, twice.after);
        ASSERT_EQ(twice.boxes.size(), clean.boxes.size() + 1) << shown(twice.boxes) << journalOf(twice);
        EXPECT_NE(twice.boxes.back().find("(_u)"), std::string::npos) << shown(twice.boxes);
        EXPECT_EQ(twice.reports, "");
    }
}

// The session's last count of open undo groups in the stand-in's journal.
std::string groupsLeftOpen(const Outcome& o) {
    std::string groups = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            groups = text;
    return groups;
}

// An undo group's end refused after Storno of the edit: phase 1's two ends
// (the outer refused, or the inner, which takes the outer with it) and the
// end of the module's own insert group. UNDOCTL shows the group still open,
// the end goes once more: the drawing is as before, no group is left open,
// and the user hears no more than in the clean run.
TEST(DescriptionFaults, ARefusedUndoGroupEndIsSeenAndSentAgain) {
    Plan p;
    p.command = &kCommands[1];
    p.cancel = true;
    p.seed = 20261215u;
    const Outcome clean = runOnce(p);
    ASSERT_EQ(clean.after, clean.before) << difference(clean.before, clean.after);
    ASSERT_EQ(groupsLeftOpen(clean), "0") << journalOf(clean);
    for (int occurrence : {1, 2, 3}) {
        SCOPED_TRACE("_undo _end #" + std::to_string(occurrence));
        p.fault = {"RefuseCommand", refusalOf(clean, "_undo _end", occurrence)};
        ASSERT_GT(p.fault.second, 0) << journalOf(clean);
        const Outcome o = runOnce(p);
        EXPECT_TRUE(o.endSeen) << journalOf(o);
        EXPECT_EQ(o.after, clean.before) << difference(clean.before, o.after) << journalOf(o);
        EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
        EXPECT_EQ(o.boxes, clean.boxes) << shown(o.boxes);
        EXPECT_EQ(o.reports, "");
    }
}

// For each command, OK and Storno: a clean run gives the command's result
// (the drawing as before after Storno); then the fault plan fails each of
// its steps in turn (a seeded sample of them unless VX_FAULT_MATRIX=all).
// After each run the drawing is the one before or the clean run's result,
// every added object kept; the command's end came; the companion ended
// cleanly; a drawing left as it was after OK was explained by a message
// (a closed CAD has no one to tell, a Storno asked for nothing to change, a
// failed step of the user's own came before the companion had a part).
TEST(DescriptionFaults, EveryStepThatFailsLeavesTheDrawingWholeOrTheResult) {
    const char* mode = std::getenv("VX_FAULT_MATRIX");
    const bool whole = mode && std::string(mode) == "all";
    const char* seedText = std::getenv("VX_FAULT_SEED");
    std::mt19937 rnd(seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261215u);
    // In a test run two of the six clean runs and four of their faults (a
    // run takes 5 to 20 s); the rest by hand.
    const std::size_t sample = 4, sampleCommands = 2;
    const e2e::faults::Part part = e2e::faults::partOfEnvironment();
    struct Case {
        Plan run;
        std::vector<std::string> before, result;
        std::string step; // what the fault fails, as the clean run had it
    };
    std::vector<Case> matrix;
    std::map<std::string, std::size_t> perKind;
    std::vector<std::pair<const Command*, bool>> commands;
    for (const Command& command : kCommands)
        for (bool cancel : {false, true})
            commands.push_back({&command, cancel});
    const char* only = std::getenv("VX_FAULT_CASES");
    std::shuffle(commands.begin(), commands.end(), rnd);
    if (!whole && !only)
        commands.resize(sampleCommands);
    for (const auto& [commandOf, cancel] : commands) {
        const Command& command = *commandOf;
        Plan clean;
        clean.command = &command;
        clean.cancel = cancel;
        clean.seed = unsigned(rnd());
        const Outcome ref = runOnce(clean);
        SCOPED_TRACE(std::string(command.name) + (cancel ? " Storno" : " OK"));
        EXPECT_TRUE(ref.endSeen) << journalOf(ref);
        EXPECT_EQ(extras(ref.after), extras(ref.before)) << difference(ref.before, ref.after);
        if (cancel) {
            EXPECT_EQ(ref.after, ref.before) << difference(ref.before, ref.after);
        } else {
            EXPECT_NE(ref.after, ref.before);
        }
        for (const auto& [key, steps] : stepsOf(ref.journal))
            for (std::size_t k = 1; k <= steps.size(); ++k) {
                Plan r = clean;
                r.fault = {key, long(k)};
                matrix.push_back({r, ref.before, ref.after, steps[k - 1]});
                ++perKind[key];
            }
    }
    std::vector<std::size_t> order(matrix.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rnd);
    // VX_FAULT_CASES=<regex>: only the cases whose names (with the failed step in brackets, as the
    // lines below print them) it finds: a fault seen again after a change.
    if (!whole && !only && order.size() > sample)
        order.resize(sample);
    if (only) {
        const std::regex pattern(only);
        std::erase_if(order, [&](std::size_t i) {
            const Case& c = matrix[i];
            return !std::regex_search(std::string(c.run.command->name) +
                                          (c.run.cancel ? " Storno " : " OK ") + c.run.fault.first + "=" +
                                          std::to_string(c.run.fault.second) + " [" + c.step + "]",
                                      pattern);
        });
    }
    std::size_t unchanged = 0, result = 0, lost = 0, untold = 0, noEnd = 0, run = 0;
    std::size_t lateGiveBacks = 0, lateGiveBacksWhole = 0, groupsOpen = 0;
    std::map<std::string, std::size_t> lostPerKind;
    // VX_FAULT_LIST=1: the cases named with their steps, none run.
    const bool listOnly = std::getenv("VX_FAULT_LIST") != nullptr;
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (!part.holds(n))
            continue;
        const Case& c = matrix[order[n]];
        const std::string name = std::string(c.run.command->name) + (c.run.cancel ? " Storno " : " OK ") +
                                 c.run.fault.first + "=" + std::to_string(c.run.fault.second);
        if (listOnly) {
            std::printf("matrix case %s [%s]\n", name.c_str(), c.step.c_str());
            continue;
        }
        ++run;
        SCOPED_TRACE(name);
        const Outcome o = runOnce(c.run);
        EXPECT_EQ(o.before, c.before);
        EXPECT_EQ(o.reports, "");
        // The end is what the CAD journals last: a failed step that takes it
        // (or the command's start) away leaves the deadline to end the session.
        std::string step = c.step;
        std::transform(step.begin(), step.end(), step.begin(),
                       [](char ch) { return char(std::tolower(ch)); });
        const bool endMayNotCome = faultBeforeTheCompanion(o) || step.rfind("_setenv busy", 0) == 0;
        if (!o.endSeen && !endMayNotCome) {
            ++noEnd;
            ADD_FAILURE() << "the command's end did not come\n" << journalOf(o);
        }
        if (o.after == c.before) {
            ++unchanged;
            const bool told = !o.boxes.empty();
            if (!told && !c.run.cancel && c.result != c.before && c.run.fault.first != "CloseAtPrompt" &&
                !faultBeforeTheCompanion(o)) {
                ++untold;
                ADD_FAILURE() << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
            }
        } else if (o.after == c.result) {
            ++result;
        } else {
            ++lost;
            ++lostPerKind[c.run.fault.first];
            ADD_FAILURE() << "the drawing lost or gained objects:\n"
                          << difference(c.before, o.after) << "against the clean run's result:\n"
                          << difference(c.result, o.after) << shown(o.boxes) << journalOf(o);
        }
        EXPECT_EQ(extras(o.after), extras(c.before));
        groupsOpen += groupsLeftOpen(o) != "0"; // the session's own check names them
        if (gaveBackAfterTheModule(o)) {
            ++lateGiveBacks;
            lateGiveBacksWhole += o.after == c.before;
        }
        std::printf("case %s [%s]: %s%s\n", name.c_str(), c.step.c_str(),
                    o.after == c.before   ? "unchanged"
                    : o.after == c.result ? "result"
                                          : "LOST",
                    o.boxes.empty() ? "" : " (told)");
        std::fflush(stdout);
    }
    std::printf(
        "fault matrix: %zu cases (FailWrite %zu, FailRead %zu, RefuseCommand %zu, CloseAtPrompt %zu), "
        "%zu run: %zu unchanged, %zu the result, %zu lost something (FailWrite %zu, FailRead %zu, "
        "RefuseCommand %zu, CloseAtPrompt %zu), %zu unchanged untold, %zu without an end\n",
        matrix.size(), perKind["FailWrite"], perKind["FailRead"], perKind["RefuseCommand"],
        perKind["CloseAtPrompt"], run, unchanged, result, lost, lostPerKind["FailWrite"],
        lostPerKind["FailRead"], lostPerKind["RefuseCommand"], lostPerKind["CloseAtPrompt"], untold, noEnd);
    std::printf("given back by the undo after the module ran: %zu, the drawing as before in %zu; "
                "undo groups left open: %zu\n",
                lateGiveBacks, lateGiveBacksWhole, groupsOpen);
}

} // namespace descriptionFaultsE2e
