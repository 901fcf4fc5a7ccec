#pragma once
// What the round trip's files share (dispatch/round_trip_*.cpp, and their
// tests): the one object that holds a round trip's state, the pieces of its
// scripts, and the drawing checks its steps are read back with. The map of
// the round trip is in round_trip.h.

#include "dispatch/round_trip.h"
#include "dxf/database.h"
#include "dxf/exchange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace roundtrip {

// One round trip under way: what its phase 1 found and made. Built by phase
// 1, held by the output exchange from the end of phase 1 (heldRoundTrip) to
// the end of its command, which settles it or whose output takes the picked
// objects' place (the hand-over).
class RoundTrip final : public PickedHandOver {
  public:
    explicit RoundTrip(const RoundTripRow& r) : row(r) {}

    RoundTripRow row;                // with what phase 1 saw of the user's group, the texts, the file
    std::uint32_t commandNumber = 0; // of its phase-2 command
    bool commandRuns = false;        // taken by that command
    // The CAD's named group that holds the picked objects (variant I; empty: none made).
    std::string group;
    // The picked objects as phase 1 read them from DXFIN.DXF, which the end
    // of an exchange (IDCMD 2001) deletes while the command still runs.
    std::unique_ptr<dxfDBase> picked;
    bool moduleCalled = false;  // the next output insert hands the picked objects over
    bool handOverTried = false; // once: a hand-over that failed took its step back
    bool handedOver = false;    // erased, its group let go in the same step
    // A pick an outside caller took (outside_take.cpp), held for its next binary output alone.
    bool outsideTake = false;
    bool stepOwnGroup = false; // the hand-over's step was an undo group of its own

    bool usersGroup() const { return row.groupOpenBefore == std::optional<bool>(true); }
    // The handles of the picked objects an erase takes (a locked layer's stay).
    std::unordered_set<std::string> erasable() const;

    // The CAD's named group made in the output's step for the picked objects
    // it replaces (empty: none), let go with `group`; and their handles where
    // it was seen to hold exactly those (empty: the hand-over takes `group`).
    std::string consumedGroup;
    std::unordered_set<std::string> consumed;
    // The output gave back every picked object the erase would take: it replaces none.
    bool nothingConsumed = false;
    // The groups of earlier tries, which held another object too: let go with `group`.
    std::vector<std::string> triedGroups;
    // The explodes that let the CAD's groups of the round trip go, in one text.
    std::string groupsExplode() const;

    bool holdsPicked() const override { return moduleCalled && !handOverTried && !group.empty(); }
    bool holdConsumed(const std::unordered_set<std::string>& givenBack) override;
    // The groups of `tries` (selections, the CAD's names ending in `suffix`)
    // made one by one until one holds `replaced` alone: true then.
    bool heldByATry(const std::vector<std::string>& tries, const char* suffix, bool keepsEmpty,
                    const std::unordered_set<std::string>& replaced);
    bool replacesNone(const std::unordered_set<std::string>& givenBack) const override;
    void dropConsumed() override;
    bool handOver(const char* file, bool ownGroup) override;
    bool outputEnded() override;
};

// The round trip the exchange holds; null when none.
RoundTrip* heldState();

// A name of the CAD's group of the picked objects that no earlier round trip
// used: one of a CAD closed while its command's dialog was open stays in the
// drawing it saved.
std::string freshGroupName();

// A step of phase 1 the CAD refused twice, outside the user's own group
// (`step` as the user reads it): phase 1 is taken back by the CAD's undo of
// its open groups (`groupEnds` closes them when the undo stays refused), each
// text through `send`, which returns once the CAD ran it. The user hears
// which step failed and what UNDOCTL showed of the undo: that it took, that
// it was refused, or (a CAD that does not answer) that it was sent but could
// not be checked.
void takeBackRefusedStep(const std::string& step, const char* groupEnds, void (*send)(const char* text));

// ---- script pieces (round_trip_scripts.cpp)

// What ends the exports: FILEDIA and CMDECHO back to 1.
inline constexpr const char* kRestore = "_FILEDIA\n1\n_CMDECHO\n1\n";
// Stores the phase-2 number in IDCMD.
std::string phaseTwoFoot(unsigned phase2Number);
// A work-folder file as a script names it: quoted, with backslashes.
std::string fileArgument(const std::string& workFolder, const char* name);
// Whether the variant's script writes POINT.DXF in an undo group of its own.
bool hasPointPart(char variant);
// The script without its undo group begins (inside the user's own group).
std::string withoutGroupBegins(std::string script);
// The group explode that lets the CAD's group of the picked objects go.
std::string groupExplode(const std::string& group);

// ---- the CAD and the drawing, read back (round_trip_checks.cpp)

// Waits until the CAD has run what was sent before: the BUSY handshake, and
// beyond it for a large selection's export.
void waitForCad();
// Sends a text and waits until the CAD has run it.
void sendAndWait(const char* text);
// Whether the CAD has an undo group open; nothing when it does not answer.
std::optional<bool> undoGroupOpen();
// Whether the CAD's main window has gone (closed by its user, or its process ended).
bool cadGone();
// A numbered text of the companion with `detail` for its "%s", in a box. A
// step whose answer did not come because the CAD had gone (`cadGoneAtStep`,
// seen when the step failed) is told as that, not as a file it did not write.
void tellUser(unsigned textId, const std::string& detail, bool cadGoneAtStep = false);
// The whole drawing, exported once the CAD has run what was sent, read into
// `drawing`; false when no check file came.
bool exportDrawing(dxfDBase& drawing, void (*send)(const char* text));
// The objects `selection` selects (a selection's answers), exported to the
// check file once the CAD has run what was sent and read into `exported`;
// false when no check file came.
bool exportSelected(const std::string& selection, dxfDBase& exported);
// Their handles; nothing when no check file came.
std::optional<std::unordered_set<std::string>> exportedHandles(const std::string& selection);
// What an object is, its handles aside (what an insert gives anew); reals to ten digits.
std::string contentKey(const resbuf_16* record);
// The contents of the records of `db`, as many times as each is there; with
// `owners` only the objects' own, not their attributes, vertices and ends.
std::multiset<std::string> contentsOf(dxfDBase& db, bool owners = false);
// Erases the objects of each work file of `names` (the later inserted first)
// found at the drawing's end, by "last"; false when some are still there
// after two tries (the user is told `failText` with the file).
bool eraseFilesAtTheEnd(const std::vector<std::string>& names, unsigned failText,
                        void (*send)(const char* text));

} // namespace roundtrip
