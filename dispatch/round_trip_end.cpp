// Phase 2 and the end of a round trip, in this order: the round trip the
// exchange holds, taken by its command; phase 1's undo groups ended; the
// hand-over in the step that inserts the module's output; the end without
// an output (the CAD's group of the picked objects goes, or, for the
// variants that erase in phase 1, the CAD's undo of phase 1 gives them back).

#include "common/catch_points.h"
#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/erase_check.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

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
// The group no longer holds every picked object as it was (a U in the CAD took it back, or the user erased,
// changed or locked some, while the dialog was open): nothing is handed over.
constexpr unsigned kPickedChangedText = 1492;

} // namespace

RoundTrip* heldState() {
    // The exchange holds round trips alone.
    return static_cast<RoundTrip*>(heldRoundTrip().get());
}

std::unordered_set<std::string> RoundTrip::erasable() const {
    return picked ? handlesOf(*picked, true) : std::unordered_set<std::string>{};
}

namespace {

// A thin crossing polygon (its answers) round one point of the shape of a
// picked object an output replaces, which takes the object: a text's
// insertion point; along a line or a leader's first segment its middle,
// then at each further try a quarter, three quarters, an eighth, ... of the
// way. Its half-width a hundred-thousandth of the text's height or the
// segment's length, so that a user's line drawn close beside a long leader
// stays out of it; for a line of no length (a description has such) a
// width the coordinates still tell apart. None for another kind.
std::optional<std::string> crossingRound(const resbuf_16* record, int k) {
    const char* type = recordType(record);
    std::vector<const double*> points;
    const double* end = nullptr;
    double height = 0;
    for (const resbuf_16* g = record; g; g = g->next)
        if (g->code == 10)
            points.push_back(g->value.point);
        else if (g->code == 11)
            end = g->value.point;
        else if (g->code == 40)
            height = g->value.real;
    double at[2], size = 0;
    if ((equalsNoCase(type, "MTEXT") || equalsNoCase(type, "TEXT")) && !points.empty()) {
        at[0] = points[0][0];
        at[1] = points[0][1];
        size = height;
    } else if ((equalsNoCase(type, "LINE") && !points.empty() && end) ||
               (equalsNoCase(type, "LEADER") && points.size() > 1)) {
        const double* b = end && equalsNoCase(type, "LINE") ? end : points[1];
        at[0] = points[0][0] + kCatchFractions[k] * (b[0] - points[0][0]);
        at[1] = points[0][1] + kCatchFractions[k] * (b[1] - points[0][1]);
        size = std::hypot(b[0] - points[0][0], b[1] - points[0][1]);
    } else {
        return std::nullopt;
    }
    double d = size * 1e-5;
    if (!(d > 0))
        d = 1e-9 * (1 + std::fabs(at[0]) + std::fabs(at[1]));
    if (!std::isfinite(at[0] + at[1] + d))
        return std::nullopt;
    std::string polygon = "_CP\n";
    char corner[96];
    for (const auto& [sx, sy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        std::snprintf(corner, sizeof corner, "_non %.17g,%.17g\n", at[0] + sx * d, at[1] + sy * d);
        polygon += corner;
    }
    return polygon + "\n";
}

} // namespace

namespace {

// Each try's crossings (kCatchTries of them) round every picked object whose
// handle `takes` takes; false when one of them has no shape a crossing
// catches.
template <class Takes> bool crossingTries(dxfDBase& picked, Takes takes, std::vector<std::string>& tries) {
    tries.assign(kCatchTries, std::string());
    const sectionDxf* entities = picked.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i) {
        const char* handle = groupText(entities->recordAt(i), 5);
        if (!takes(plat::text::asciiUpper(handle ? handle : "")))
            continue;
        for (int k = 0; k < kCatchTries; ++k) {
            const std::optional<std::string> polygon = crossingRound(entities->recordAt(i), k);
            if (!polygon)
                return false;
            tries[size_t(k)] += *polygon;
        }
    }
    return true;
}

} // namespace

bool RoundTrip::holdConsumed(const std::unordered_set<std::string>& givenBack) {
    consumed.clear();
    nothingConsumed = false;
    if (!consumedGroup.empty() || !triedGroups.empty() || !picked || group.empty())
        return false;
    // What was given back is picked objects only: then the rest of what the
    // erase takes is what the output replaces.
    const std::unordered_set<std::string> all = handlesOf(*picked, false), erasing = erasable();
    if (std::any_of(givenBack.begin(), givenBack.end(), [&](const std::string& h) { return !all.count(h); }))
        return false;
    std::unordered_set<std::string> replaced;
    std::vector<std::string> tries;
    const auto isReplaced = [&](const std::string& h) {
        const bool is = erasing.count(h) && !givenBack.count(h);
        if (is)
            replaced.insert(h);
        return is;
    };
    if (!crossingTries(*picked, isReplaced, tries))
        return false;
    if (replaced.empty()) {
        // Every object the erase would take came back: the output takes none's place.
        nothingConsumed = true;
        return true;
    }
    if (heldByATry(tries, "_R", false, replaced))
        return true;
    // An outside caller's earlier output may lie on what this one replaces
    // (a bubble's pieces on the line it cuts): then the group of the pick
    // without crossings round what came back holds the rest apart.
    if (!outsideTake || !crossingTries(
                            *picked, [&](const std::string& h) { return givenBack.count(h) > 0; }, tries))
        return false;
    for (std::string& t : tries)
        t = "_G\n" + group + "\n_R\n" + t;
    return heldByATry(tries, "_S", true, replaced);
}

bool RoundTrip::heldByATry(const std::vector<std::string>& tries, const char* suffix, bool keepsEmpty,
                           const std::unordered_set<std::string>& replaced) {
    // The CAD selects by points alone, typed in the current UCS: the world's
    // for the picked objects' own coordinates. The group, read back, must
    // hold exactly those objects: a polygon may take another object lying
    // there (then the next try, at other points along the lines), or none at
    // all where the CAD does not see the object. A group seen empty was
    // refused, or took nothing: none to let go (`keepsEmpty`: one made of
    // the pick's group stays even so); one that held another object is let
    // go with the others at the end.
    const bool world = exchangeUcsIsWorld();
    for (size_t k = 0; k < tries.size(); ++k) {
        if (std::find(tries.begin(), tries.begin() + std::ptrdiff_t(k), tries[k]) !=
            tries.begin() + std::ptrdiff_t(k))
            continue; // no other point than an earlier try's
        if (!consumedGroup.empty())
            triedGroups.push_back(std::exchange(consumedGroup, std::string()));
        const std::string name = group + suffix + (k == 0 ? std::string() : std::to_string(k));
        sendAndWait((std::string(world ? "" : "_UCS\n_W\n") + "_-GROUP\n_C\n" + name + "\n\n" + tries[k] +
                     "\n" + (world ? "" : "_UCS\n_P\n"))
                        .c_str());
        const std::optional<std::unordered_set<std::string>> held = exportedHandles("_G\n" + name + "\n");
        if (keepsEmpty || !held || !held->empty())
            consumedGroup = name;
        if (held && *held == replaced) {
            consumed = replaced;
            return true;
        }
    }
    return false;
}

bool RoundTrip::replacesNone(const std::unordered_set<std::string>& givenBack) const {
    // Only picked objects came back (a piece of an exploded text is none: made
    // again, it is the module's), and every one the erase would take.
    const std::unordered_set<std::string> erasing = erasable(),
                                          all = picked ? handlesOf(*picked, false) : erasing;
    return std::all_of(givenBack.begin(), givenBack.end(),
                       [&](const std::string& h) { return all.count(h); }) &&
           std::all_of(erasing.begin(), erasing.end(),
                       [&](const std::string& h) { return givenBack.count(h); });
}

void RoundTrip::dropConsumed() {
    consumed.clear();
    nothingConsumed = false;
}

std::string RoundTrip::groupsExplode() const {
    std::string text = consumedGroup.empty() ? std::string() : groupExplode(consumedGroup);
    for (const std::string& tried : triedGroups)
        text += groupExplode(tried);
    return text + (group.empty() ? std::string() : groupExplode(group));
}

bool RoundTrip::handOver(const char* /*file*/, bool ownGroup) {
    handOverTried = true;
    stepOwnGroup = ownGroup;
    // A U the user typed in the CAD while the dialog was open takes back the
    // group with phase 1: its erase would take nothing, and the output would
    // stand beside the picked objects. An object he moved or changed meanwhile
    // would be replaced by what the module made of it as it was. A check that
    // did not come is left to the erase's own.
    if (dxfDBase held; exportSelected("_G\n" + group + "\n", held)) {
        // An object whose layer he locked meanwhile the erase would leave, and read as refused.
        const std::unordered_set<std::string> all = erasable(), there = handlesOf(held, true);
        if (!std::all_of(all.begin(), all.end(), [&](const std::string& h) { return there.count(h); }) ||
            (picked && contentsOf(held) != contentsOf(*picked))) {
            tellUser(kPickedChangedText, "");
            return false;
        }
    }
    if (nothingConsumed) {
        sendAndWait((groupsExplode() + (ownGroup ? "_undo\n_end\n" : "")).c_str());
        handedOver = true;
        return true;
    }
    // The erase takes what the group holds (those held apart, where the
    // output gave the rest back); behind it the check exports what the group
    // still holds: a refused erase left the picked objects there.
    const bool apart = !consumed.empty();
    const std::string selection = "_G\n" + (apart ? consumedGroup : group) + "\n";
    const std::unordered_set<std::string> gone = apart ? consumed : erasable();
    const EraseSeen seen = eraseTook(
        "_erase\n" + selection + "\n", [&] { return gone; },
        [](const std::string& text) { sendAndWait(text.c_str()); }, CheckPath::backslashes, selection);
    // A check that did not come because the CAD had gone is told as that.
    const bool cadWent = seen == EraseSeen::unchecked && cadGone();
    bool taken = seen == EraseSeen::taken;
    if (seen == EraseSeen::unchecked && !ownGroup && !cadWent) {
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
        sendAndWait((groupsExplode() + (ownGroup ? "_undo\n_end\n" : "")).c_str());
        consumedGroup.clear();
        triedGroups.clear();
        handedOver = true;
        return true;
    }
    // Not handed over: the command's inserts go out again (module_commands.cpp:
    // by the CAD's undo of their groups, or inside the user's group erased from
    // the drawing's end), and the picked objects stay where they are.
    if (seen == EraseSeen::refused)
        tellUser(kHandOverRefusedText, "_erase _G");
    else
        tellUser(ownGroup ? kHandOverUncheckedText : kHandOverUnseenUsersGroupText, eraseCheckPath(),
                 cadWent);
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
    // The group of the objects the output replaced was made in the step undone.
    if (roundtrip::RoundTrip* held = roundtrip::heldState()) {
        held->handedOver = false;
        held->consumedGroup.clear();
        held->triedGroups.clear();
    }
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
        send(held->groupsExplode().c_str());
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
        send(held->groupsExplode().c_str());
        unlink_DXF();
    }
    heldRoundTrip().reset();
}
