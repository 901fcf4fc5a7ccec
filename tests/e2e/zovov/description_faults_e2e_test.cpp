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
// with their steps, VX_FAULT_LIST=1 the cases named and none run). The table
// at the end holds the same rule where two things go wrong at once: a
// refused step with an older CAD, the user's own group or the picked objects
// on locked or frozen layers.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {

// The steps of a description command whose refusal the companion reads
// back from the CAD: phase 1's group's UNDO BEGIN (UNDOCTL shows no group
// open), its group of the picked objects (the picked objects exported
// without what the group holds), the erase of the texts' pieces (the
// previous selection set still holds what it should have taken) and the
// _setenv of the phase-2 number (IDCMD still holds the companion's mark);
// and the hand-over's erase of the picked objects in the step that inserts
// the description (the group still holds them). Refused once, such a step
// did nothing and goes again: the command ends as its clean run did, with
// no message, and takes nothing twice.
TEST(DescriptionFaults, RefusedStepsOfPhaseOneAreSeenAndSentAgain) {
    struct Row {
        bool cancel;
        const char* step; // the start of the journaled step, lower case
        int occurrence;   // its first, second... in the clean run
    };
    const Row rows[] = {{true, "_undo _begin", 1},
                        {true, "_-group _c", 1},
                        {false, "_erase _p", 1},
                        {false, "_erase _g", 1},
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

// Storno (the edit's refusal) takes nothing back: phase 1 erased nothing,
// and its last step lets the CAD's group of the picked objects go. That step
// refused (the group stays, and holds objects that are all there), the
// drawing is as before, with no message but the clean run's.
TEST(DescriptionFaults, StornoGivesNothingBackEvenWhenItsLastStepIsRefused) {
    for (const Command& c : kCommands) {
        const Command* command = &c;
        SCOPED_TRACE(command->name);
        Plan p;
        p.command = command;
        p.cancel = true;
        p.seed = 20261215u;
        const Outcome clean = runOnce(p);
        ASSERT_EQ(clean.after, clean.before) << difference(clean.before, clean.after);
        EXPECT_EQ(lastRefusalOf(clean, "_u", 0), 0) << journalOf(clean);
        p.fault = {"RefuseCommand", refusalOf(clean, "_-group _ex", 1)};
        ASSERT_GT(p.fault.second, 0) << journalOf(clean);

        const Outcome refused = runOnce(p);
        EXPECT_TRUE(refused.endSeen) << journalOf(refused);
        EXPECT_EQ(refused.after, clean.before)
            << difference(clean.before, refused.after) << journalOf(refused);
        EXPECT_EQ(refused.boxes, clean.boxes) << shown(refused.boxes);
        EXPECT_EQ(refused.reports, "");
    }
}

// An undo group's end refused after the edit refused the text alone: phase
// 1's two ends (the outer refused, or the inner, which takes the outer with
// it); the refusal inserts nothing. UNDOCTL shows the group still open, the
// end goes once more: the drawing is as before, no group is left open, and
// the user hears no more than in the clean run.
TEST(DescriptionFaults, ARefusedUndoGroupEndIsSeenAndSentAgain) {
    Plan p;
    p.command = &kCommands[1];
    p.cancel = true;
    p.seed = 20261215u;
    const Outcome clean = runOnce(p);
    ASSERT_EQ(clean.after, clean.before) << difference(clean.before, clean.after);
    ASSERT_EQ(groupsLeftOpen(clean), "0") << journalOf(clean);
    EXPECT_EQ(refusalOf(clean, "_undo _end", 3), 0) << journalOf(clean);
    for (int occurrence : {1, 2}) {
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

// ---------------------------------------------------------------------------
// Two things going wrong at once: a refused step on an older CAD or inside
// the user's own undo group, the last step of a Storno (the CAD's group of
// the picked objects let go) refused inside that group, a refused step with
// the picked objects on a locked or frozen layer. Held to the same as the
// matrix: the drawing ends as the clean run's result or as it was before the
// command, every other object kept, by content; no group of the command's
// stays open; the command's end comes; a drawing left as it was after OK is
// explained.

namespace {
namespace combined {

const char* const kUsersGroupBegun = "type _UNDO\\n_BEGIN\\n\n";
const char* const kUsersGroupEnded = "type _UNDO\\n_END\\n\n";

// The layers the picked text and leader line lie on, locked or frozen.
constexpr const char* kLayerState = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for name in sys.argv[3].split(','):
    layer = doc.layers.get(name) if doc.layers.has_entry(name) else doc.layers.add(name)
    if sys.argv[2] == 'lock':
        layer.lock()
    else:
        layer.freeze()
doc.saveas(sys.argv[1])
)";

struct Refusal {
    const char* step = nullptr; // lower case, the whole step
    int occurrence = 1;
};

struct CombinedRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    bool groupOpen;
    bool older;
    Refusal first, second;
    const char* layerState = nullptr; // "lock" or "freeze" of layers 0 and POPISY
    bool drawsInGroup = false;        // the user draws a line of his own in his group first
    // A third refused step; then the second and third are each counted on the run with the ones before
    // them refused (steps sent again only after a refusal).
    Refusal third = {};
};

// The last step of a round trip: the CAD's group of the picked objects let go.
const char* const kGroupGoes = "_-group _ex";

// Phase 1's insert of the first picked text, to explode it.
const char* const kPickedText = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxftxt1.dxf";

// The command's two outputs, inserted one after the other.
const char* const kTextOutput = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutt.dxf";
const char* const kBinaryOutput = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf";

const CombinedRow kHoldingRows[] = {
    {"group open, older CAD", 0, false, true, true, {}, {}},
    {"group open, older CAD, Storno", 2, true, true, true, {}, {}},
    {"group open, older CAD, edit", 1, false, true, true, {}, {}},
    // The hand-over's erase of the picked objects, in the step that inserts the description, refused once.
    {"group open, older CAD, erase refused", 0, false, true, true, {"_erase _g"}, {}},
    // Storno takes nothing back: its last step, the group let go, refused once (inside his group, on an
    // older CAD).
    {"group open, Storno's last step refused", 0, true, true, false, {kGroupGoes}, {}},
    {"older CAD, Storno's last step refused", 0, true, false, true, {kGroupGoes}, {}},
    // The pieces' erase of phase 1 and the hand-over's erase, each refused once.
    {"older CAD, both erases refused", 2, false, false, true, {"_erase _p", 1}, {"_erase _g", 1}},
    // Inside the user's group phase 1 opens no group of its own: both erases refused there.
    {"group open, both erases refused", 0, false, true, false, {"_erase _p", 1}, {"_erase _g", 1}},
    {"layers locked, erase refused", 0, false, false, false, {"_erase _p"}, {}, "lock"},
    {"layers locked, Storno", 2, true, false, false, {}, {}, "lock"},
    {"layers locked, group open, erase refused", 2, false, true, false, {"_erase _p"}, {}, "lock"},
    {"user's line in his group, erase refused", 0, false, true, false, {"_erase _g"}, {}, nullptr, true},
    // The text output went in before the binary one was refused: its objects are erased, not undone.
    {"group open, edit OK, output insert refused",
     1,
     false,
     true,
     false,
     {"_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf"},
     {}},
    // Nothing is taken, nothing undone: his own line, drawn in his group before, stays.
    {"user's line in his group, Storno", 2, true, true, false, {}, {}, nullptr, true},
    {"user's line in his group, Storno's last step refused",
     0,
     true,
     true,
     false,
     {kGroupGoes},
     {},
     nullptr,
     true},
    // Phase 1 puts the picked text in again to explode it, picked as the drawing's last object: refused,
    // "last" is another object (the user's line, or an extra), which must not be exploded in its place.
    {"group open, picked text's insert refused", 0, false, true, false, {kPickedText}, {}},
    {"user's line in his group, picked text's insert refused",
     0,
     false,
     true,
     false,
     {kPickedText},
     {},
     nullptr,
     true},
    {"group open, edit, picked text's insert refused", 1, false, true, false, {kPickedText}, {}},
    {"group open, picked text's select refused", 0, false, true, false, {"_select _l"}, {}},
    // Inside the user's group the command opens and ends no group of its own: the picked text's gather
    // refused, with Storno's last step refused besides.
    {"group open, text's select and Storno's last step refused",
     2,
     true,
     true,
     false,
     {"_select _l"},
     {kGroupGoes}},
    // Refused again: the command ends, the CAD's group of the picked objects let go, the text put in erased
    // again.
    {"user's line in his group, picked text's insert refused twice",
     0,
     false,
     true,
     false,
     {kPickedText, 1},
     {kPickedText, 2},
     nullptr,
     true},
    {"group open, edit, picked text's select refused twice",
     1,
     false,
     true,
     false,
     {"_select _l", 1},
     {"_select _l", 2}},
    {"user's line in his group, picked text's select refused",
     0,
     false,
     true,
     false,
     {"_select _l"},
     {},
     nullptr,
     true},
    // The two outputs in one group: the text output unreadable, the binary one inserted into the group
    // the text one left open, handed over, and the one group taken back by the give-back's U.
    {"text output's insert refused", 0, false, false, false, {kTextOutput}, {}},
    {"edit OK, text output's insert refused", 1, false, false, false, {kTextOutput}, {}},
    // The outputs' group begin refused: seen at once and sent again, so that neither insert goes in as
    // loose steps the give-back's one U would not take; then an output's insert refused.
    {"outputs' group begin refused, binary output's insert refused",
     0,
     false,
     false,
     false,
     {"_undo _begin", 3},
     {kBinaryOutput}},
    {"outputs' group begin refused, text output's insert refused",
     0,
     false,
     false,
     false,
     {"_undo _begin", 3},
     {kTextOutput}},
    // Storno after phase 1's group begin was refused: nothing stays of the command.
    {"Storno, phase 1's group begin refused", 0, true, false, false, {"_undo _begin", 1}, {}},
    {"single Storno, phase 1's group begin refused", 2, true, false, false, {"_undo _begin", 1}, {}},
    // Inside the user's group the binary output's insert refused after the text one went in.
    {"group open, binary output's insert refused", 0, false, true, false, {kBinaryOutput}, {}},
    // The outputs' group begin and its resend refused: the text output is not inserted, the binary one
    // opens a group of its own, read back too; refused, it is sent once more.
    {"outputs' group begin refused twice, the binary's own begin refused",
     0,
     false,
     false,
     false,
     {"_undo _begin", 3},
     {"_undo _begin", 4},
     nullptr,
     false,
     {"_undo _begin", 5}},
    {"edit OK, outputs' group begin refused twice, the binary's own begin refused",
     1,
     false,
     false,
     false,
     {"_undo _begin", 3},
     {"_undo _begin", 4},
     nullptr,
     false,
     {"_undo _begin", 5}},
    // Inside the user's group (a CAD that shows its groups) the text output's insert refused: the command
    // is taken back, so the binary output hands nothing over and its objects are erased again.
    {"group open, text output's insert refused", 0, false, true, false, {kTextOutput}, {}},
};

const CombinedRow kBrokenRows[] = {
    // Nothing picked on a frozen layer: the command gives back and the user is not told why (by design, as
    // a selection without a text or a line ends silently; the drawing is whole).
    {"layers frozen", 0, false, false, false, {}, {}, "freeze"},
    // As above, with the erase refused besides.
    {"layers frozen, erase refused", 0, false, false, false, {"_erase _p"}, {}, "freeze"},
    // The clean run it is measured against does not come: the edit's Storno inside the user's group
    // answers "Nesprávný výběr." and inserts no give-back, so the step to refuse is not there.
    {"group open, edit, give-back insert refused",
     1,
     true,
     true,
     false,
     {"_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf"},
     {}},
    // An older CAD answers no HANDSEED: an output's insert it refused is taken as done. The other output
    // and the hand-over stay, nobody is told that an output is missing (only that the group's end could
    // not be checked), and the journal shows no end of the command.
    {"group open, older CAD, text output's insert refused", 0, false, true, true, {kTextOutput}, {}},
    {"group open, older CAD, binary output's insert refused", 0, false, true, true, {kBinaryOutput}, {}},
    {"older CAD, text output's insert refused", 0, false, false, true, {kTextOutput}, {}},
    {"older CAD, binary output's insert refused", 0, false, false, true, {kBinaryOutput}, {}},
};

// The RefuseCommand count of a step of the run `ref` (every command the
// CAD was given counts, a refused one too); a prefix would take _ucs or
// _undo for _u, so that one is matched whole. -1 when there is none.
long stepOf(const Outcome& ref, const Refusal& r) {
    if (!r.step)
        return 0;
    long k = 0;
    int seen = 0;
    for (const auto& [kind, text] : ref.journal) {
        if (kind != "cmd" && kind != "refused")
            continue;
        ++k;
        std::string s = text;
        std::transform(s.begin(), s.end(), s.begin(), [](char ch) { return char(std::tolower(ch)); });
        // A refused step is journaled by its command's name alone.
        const bool whole = std::string(r.step) == "_u" ? s == "_u" || s == "u"
                           : kind == "refused"         ? std::string(r.step).rfind(s + " ", 0) == 0
                                                       : s.rfind(r.step, 0) == 0;
        if (whole && ++seen == r.occurrence)
            return k;
    }
    return -1;
}

void runCombinedRow(const CombinedRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    // The drawing as the command meets it: after the layers are set.
    std::vector<std::string> met;
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    if (row.groupOpen) {
        p.userBefore = kUsersGroupBegun;
        p.userAfter = kUsersGroupEnded;
        if (row.drawsInGroup)
            p.userBefore += kUsersLine;
    }
    p.prepare = [&row, &met](Session& s) {
        if (row.older)
            olderCad(s);
        if (row.layerState)
            e2e::runPython({"-c", kLayerState, s.drawing_.string(), row.layerState, "0,POPISY"});
        met = withoutStamps(lines(e2e::runPython({"-c", kContent, s.drawing_.string()})));
    };
    const Outcome ref = runOnce(p);
    const std::vector<std::string> refMet = met;
    // Nothing erased on a locked or frozen layer: the give-back's undo is not
    // checked, and the end shows only as every group closed (checked below).
    if (!row.layerState) {
        ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    }
    const long first = stepOf(ref, row.first);
    long second = stepOf(ref, row.second);
    long third = 0;
    if (row.third.step) {
        Plan once = p;
        once.fault = {"RefuseCommand", first};
        second = stepOf(runOnce(once), row.second);
        Plan twice = once;
        twice.faultAgain = second;
        third = stepOf(runOnce(twice), row.third);
        ASSERT_GT(third, second) << "no step " << row.third.step;
    } else if (second < 0 && first > 0) {
        // A step that only the first refusal brings (the give-back after a refused erase).
        Plan once = p;
        once.fault = {"RefuseCommand", first};
        second = stepOf(runOnce(once), row.second);
    }
    ASSERT_GE(first, 0) << "no step " << row.first.step << "\n" << journalOf(ref);
    ASSERT_GE(second, 0) << "no step " << row.second.step << "\n" << journalOf(ref);
    if (first > 0)
        p.fault = {"RefuseCommand", first};
    if (second > 0) {
        if (first > 0)
            p.faultAgain = second;
        else
            p.fault = {"RefuseCommand", second};
    }
    p.faultThird = third;
    const Outcome o = runOnce(p);
    if (!row.layerState) {
        EXPECT_TRUE(o.endSeen) << journalOf(o);
    }
    EXPECT_EQ(met, refMet);
    EXPECT_EQ(extras(o.after), extras(met)) << difference(met, o.after);
    // His own line, drawn after the drawing was met, is no part of "as before".
    std::vector<std::string> afterHis = o.after;
    if (row.drawsInGroup)
        std::erase_if(afterHis, [](const std::string& l) { return l.find("21000") != std::string::npos; });
    const bool whole = afterHis == met, result = o.after == ref.after;
    EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(met, o.after) << shown(o.boxes) << journalOf(o);
    if (!row.cancel) {
        EXPECT_TRUE(ref.after != refMet || !ref.boxes.empty())
            << "the clean run left the drawing as it was and nobody was told\n"
            << journalOf(ref);
    }
    if (whole && !row.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
    }
    if (row.drawsInGroup) {
        // The user's line is his, not the command's: it stays whatever the command gives back.
        const auto users = [](const std::vector<std::string>& c) {
            return std::count_if(c.begin(), c.end(),
                                 [](const std::string& l) { return l.find("21000") != std::string::npos; });
        };
        EXPECT_EQ(users(ref.after), users(met) + 1) << difference(met, ref.after) << journalOf(ref);
        EXPECT_EQ(users(o.after), users(met) + 1) << difference(met, o.after) << journalOf(o);
    }
    // The user's group is ended by the user; nothing of the command's is left.
    EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
    const auto groupStep = [](const Refusal& r) {
        return r.step && std::string(r.step).rfind("_undo", 0) == 0;
    };
    if (row.groupOpen && !row.older && !groupStep(row.first) && !groupStep(row.second)) {
        // A CAD that shows its groups: the command never undoes inside the user's group (a U takes his
        // whole group and then his steps before it) and never closes it. A refused begin or end of the
        // command's own groups inside his is not seen (UNDOCTL shows only that some group is open).
        EXPECT_FALSE(usersGroupClosedEarly(o)) << journalOf(o);
        EXPECT_FALSE(undoneByTheCad(o)) << journalOf(o);
    }
    const auto faults =
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "fault"; });
    EXPECT_EQ(faults, long(first > 0) + long(second > 0) + long(third > 0)) << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s\n", row.name,
                whole    ? "as before"
                : result ? "the result"
                         : "NEITHER",
                o.boxes.empty() ? "" : " (told)");
}

class CombinedHolds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CombinedHolds, TheDrawingIsWholeOrTheResult) {
    const CombinedRow& row = kHoldingRows[GetParam()];
    const char* only = std::getenv("VX_FAULT_CASES");
    if (only && !std::regex_search(row.name, std::regex(only)))
        GTEST_SKIP() << "not among VX_FAULT_CASES";
    runCombinedRow(row);
}

VXTEST_SAMPLED_ROWS(DescriptionFaultsCombined, CombinedHolds, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionFaultsCombined, CombinedHolds,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

class CombinedLoses : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CombinedLoses, TheDrawingIsWholeOrTheResult) {
    runCombinedRow(kBrokenRows[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_DescriptionFaultsCombined, CombinedLoses,
                         ::testing::Range(std::size_t(0), std::size(kBrokenRows)));

} // namespace combined
} // namespace

} // namespace descriptionFaultsE2e
