// Phase 2 and the end of a round trip, in this order: the round trip the
// exchange holds, taken by its command; phase 1's undo groups ended; the
// hand-over in the step that inserts the module's output; the end without
// an output (the CAD's group of the picked objects goes, or, for the
// variants that erase in phase 1, the CAD's undo of phase 1 gives them back).

#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include "dxf/command_state.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/erase_check.h"

#include <algorithm>

namespace roundtrip {

namespace {

// "%s": an end of phase 1's undo groups the CAD refused twice (checked).
constexpr unsigned kGroupEndRefusedText = 1478;
// "%s": the check file of the hand-over's erase that did not come; the step is taken back by the undo.
constexpr unsigned kHandOverUncheckedText = 1480;
// "%s": the exchange file whose inserted objects the CAD refused twice to erase inside the user's group.
constexpr unsigned kInsertsNotErasedText = 1483;
// "%s": inside the user's group, the check file of the hand-over's erase that did not come; the drawing
// shows the picked objects still there, and what the command put in is erased again.
constexpr unsigned kHandOverUnseenUsersGroupText = 1489;
// "%s": the hand-over's erase of the picked objects, refused twice; the output is taken out again.
constexpr unsigned kHandOverRefusedText = 1490;
// "%s": inside the user's group, the check file of the hand-over's erase that did not come, and the
// drawing not seen either.
constexpr unsigned kHandOverUnseenText = 1491;
// The group no longer holds every picked object as it was (a U in the CAD took it back, or the user erased or
// changed some, while the dialog was open): nothing is handed over.
constexpr unsigned kPickedChangedText = 1492;

} // namespace

RoundTrip* heldState() {
    // The exchange holds round trips alone.
    return static_cast<RoundTrip*>(heldRoundTrip().get());
}

std::unordered_set<std::string> RoundTrip::erasable() const {
    return picked ? handlesOf(*picked, true) : std::unordered_set<std::string>{};
}

bool RoundTrip::handOver(const char* /*file*/, bool ownGroup) {
    handOverTried = true;
    // The erase takes what the group holds; behind it the check exports what
    // the group still holds: a refused erase left the picked objects there.
    const std::string selection = "_G\n" + group + "\n";
    const std::unordered_set<std::string> gone = erasable();
    // A U the user typed in the CAD while the dialog was open takes back the
    // group with phase 1: its erase would take nothing, and the output would
    // stand beside the picked objects. An object he moved or changed meanwhile
    // would be replaced by what the module made of it as it was. A check that
    // did not come is left to the erase's own.
    if (dxfDBase held; exportSelected(selection, held)) {
        const std::unordered_set<std::string> there = handlesOf(held, false);
        const bool all =
            std::all_of(gone.begin(), gone.end(), [&](const std::string& h) { return there.count(h); });
        if (!all || (picked && contentsOf(held) != contentsOf(*picked))) {
            tellUser(kPickedChangedText, "");
            return false;
        }
    }
    const EraseSeen seen = eraseTook(
        "_erase\n" + selection + "\n", [&] { return gone; },
        [](const std::string& text) { sendAndWait(text.c_str()); }, CheckPath::backslashes, selection);
    bool taken = seen == EraseSeen::taken;
    if (seen == EraseSeen::unchecked && !ownGroup) {
        // No undo inside the user's group: the drawing shows whether the erase took.
        dxfDBase drawing;
        if (exportDrawing(drawing, sendAndWait)) {
            const std::unordered_set<std::string> held = handlesOf(drawing, false);
            taken =
                std::none_of(gone.begin(), gone.end(), [&](const std::string& h) { return held.count(h); });
        } else {
            tellUser(kHandOverUnseenText, eraseCheckPath());
            taken = true; // the CAD taken at its word, and the user told to look
        }
    }
    if (taken) {
        sendAndWait((groupExplode(group) + (ownGroup ? "_undo\n_end\n" : "")).c_str());
        handedOver = true;
        return true;
    }
    // Not handed over: the command's inserts go out again (module_commands.cpp:
    // by the CAD's undo of their groups, or inside the user's group erased from
    // the drawing's end), and the picked objects stay where they are.
    if (seen == EraseSeen::refused)
        tellUser(kHandOverRefusedText, "_erase _G");
    else
        tellUser(ownGroup ? kHandOverUncheckedText : kHandOverUnseenUsersGroupText, eraseCheckPath());
    return false;
}

} // namespace roundtrip

std::optional<RoundTripRow> takePendingRoundTrip(std::uint32_t commandNumber) {
    roundtrip::RoundTrip* held = roundtrip::heldState();
    if (!held || held->commandNumber != commandNumber || held->commandRuns)
        return std::nullopt;
    held->commandRuns = true;
    return held->row;
}

void handOverAtTheOutput() {
    if (roundtrip::RoundTrip* held = roundtrip::heldState(); held && held->commandRuns)
        held->moduleCalled = true;
}

bool pickedHandedOver() {
    const roundtrip::RoundTrip* held = roundtrip::heldState();
    return held && held->handedOver;
}

void handOverUndone() {
    if (roundtrip::RoundTrip* held = roundtrip::heldState())
        held->handedOver = false;
}

bool endPhaseOneGroups(const RoundTripRow& row, void (*send)(const char* text)) {
    const char* ends = phaseOneGroupEnds(row);
    send(ends);
    // A group open before phase 1 (the user's own) stays open after its ends.
    if (row.groupOpenBefore == std::optional<bool>(true))
        return true;
    if (!row.groupOpenBefore) {
        // A CAD that does not answer UNDOCTL shows neither phase 1's groups
        // nor the user's own: an end sent again could close the user's, so
        // none goes, and the user hears that the ends could not be checked.
        if (CommandLineHasClient() && !roundtrip::undoGroupOpen())
            ++groupEndsToTell.unchecked;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        roundtrip::waitForCad();
        if (roundtrip::undoGroupOpen() != std::optional<bool>(true))
            return true;
        // Refused, an end did nothing; one the CAD meets with no group open does nothing either.
        if (attempt == 0)
            send(ends);
    }
    roundtrip::tellUser(roundtrip::kGroupEndRefusedText, "_UNDO _END");
    return false;
}

void settleRoundTrip(const RoundTripRow& row, bool groupClosed, void (*send)(const char* text),
                     bool takeBack) {
    if (!groupClosed)
        endPhaseOneGroups(row, send);
    roundtrip::RoundTrip* held = roundtrip::heldState();
    const bool usersGroup = row.groupOpenBefore == std::optional<bool>(true);
    // Nothing replaced what phase 1 took: its group is the last step, and the
    // CAD's undo of it is the one give-back that needs no file of ours. What
    // phase 1 held in a group of the CAD's was never taken: the group goes.
    if (phaseOneErases(row.variant) || (takeBack && !usersGroup)) {
        send("_u\n");
        // The description's own give-back: the command ends once the CAD has run it.
        if (takeBack)
            roundtrip::waitForCad();
    } else if (held && !held->handedOver && !held->group.empty())
        send(roundtrip::groupExplode(held->group).c_str());
    unlink_DXF();
    heldRoundTrip().reset();
}

bool eraseExchangeInserts(unsigned long inserts, void (*send)(const char* text)) {
    // The binary output goes in after the text output: the later first.
    return inserts == 0 || roundtrip::eraseFilesAtTheEnd({dxfOutBinFileName, dxfOutTextFileName},
                                                         roundtrip::kInsertsNotErasedText, send);
}

void endRoundTripCommand(std::uint32_t commandNumber, void (*send)(const char* text)) {
    roundtrip::RoundTrip* held = roundtrip::heldState();
    if (!held || !held->commandRuns || held->commandNumber != commandNumber)
        return;
    // An output took the picked objects' place, or none did: then nothing was taken, and the group goes.
    if (!held->handedOver && !held->group.empty()) {
        send(roundtrip::groupExplode(held->group).c_str());
        unlink_DXF();
    }
    heldRoundTrip().reset();
}
