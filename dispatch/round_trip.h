#pragma once
// A DXF round trip: the objects the user picked in the CAD go to a module
// command of the companion, and what the module makes takes their place, in
// this order:
//   1. Phase 1 (round_trip_phase_one.cpp). The dispatcher runs the number
//      that a menu macro stored behind the user's pick. A script has the CAD
//      write the picked objects to DXFIN.DXF as binary DXF (some numbers also
//      the last object or the previous set to POINT.DXF) and store the
//      command's phase-2 number in IDCMD, inside an undo group that phase 2
//      ends. The description rows (variant I) go a step at a time, each read
//      back from the CAD before the next: the undo group, the export, a named
//      group of the CAD that holds the picked objects (they stay in the
//      drawing, as they were), each picked text put in again from a file of
//      its own and exploded, its rows written to POINT.DXF and erased, the
//      phase-2 number.
//   2. Phase 2 (command_frame.cpp, module_commands.cpp). The command of that
//      number takes the round trip (takePendingRoundTrip), ends phase 1's
//      undo groups, loads the files and calls the module; its dialog runs.
//   3. The hand-over (round_trip_end.cpp, called by the output exchange's
//      insertIntoDrawing, dxf/exchange_common.cpp). The step that inserts
//      the module's output erases the picked objects, in the same undo group,
//      once the insert is seen to have taken and the group is seen to hold
//      them all as they were (a U, an erase or a move of the user's while
//      the dialog was open changed some: nothing is handed over, and the
//      output goes out again). Where the output gives some back as they
//      were, those it replaces are first taken apart into a group of their
//      own, read back; then only they are erased, and the output goes in
//      without the others, which stay as they are.
//   4. The end (round_trip_end.cpp). Without an output (Storno, Esc, an
//      error, the CAD gone) the CAD's group of the picked objects goes, and
//      nothing comes back, as nothing was taken. A step that fails after the
//      hand-over's erase is taken back by the CAD's undo of its group.
// The other variants (the other modules' rows) erase in phase 1, as their
// scripts always did, and are given back by the CAD's undo of phase 1's group.
//
// The state of the round trip under way is one object, RoundTrip
// (round_trip_state.h), held by the output exchange (heldRoundTrip,
// dxf/exchange.h) from the end of its phase 1 to the end of its command.
// Exchange files in the work folder: DXFIN.DXF, POINT.DXF, DXFTXTn.DXF (a
// picked text each) and DXFCHK.DXF (what the checks export, host/erase_check.h);
// unlink_DXF (host/bridge.h) removes them. Main thread only. The prose:
// docs/drawing_and_cad.md, "The description round trip".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RoundTripRow {
    unsigned number;       // the IDCMD of phase 1
    unsigned phase2Number; // what the script stores in IDCMD
    char variant;          // 'A' to 'L': what the script writes and erases
    // Phase 1 found the picked objects unwritten and erased nothing: phase 2
    // calls no module, it only ends phase 1.
    bool pickedUnwritten = false;
    // Variant I: how many picked texts phase 1 inserted again to explode
    // their rows into POINT.DXF.
    unsigned textsInserted = 0;
    // Variant I step by step: whether an undo group was open before phase 1
    // began its own (nothing: not read). Inside the user's own group (true)
    // no U goes: it would take his whole group.
    std::optional<bool> groupOpenBefore = std::nullopt;
};

// ---- the table and its scripts (round_trip_scripts.cpp)

// The row of a round-trip number; nullopt when it has none.
std::optional<RoundTripRow> findRoundTrip(unsigned number);
// The POINT parts: the last object, or the previous selection set, written
// to POINT.DXF and erased.
std::string buildPointScriptLast(const std::string& workFolder);
std::string buildPointScriptPrevious(const std::string& workFolder);
// The whole script of a round trip; nullopt for a number without a row. For
// variant I only its first part, the export of the picked objects to
// DXFIN.DXF: the rest (pickedTextsSteps) depends on what they are.
std::optional<std::string> buildRoundTripScript(unsigned number, const std::string& workFolder);
// The rest of a variant-I phase 1 once the picked objects are known, in the
// steps it sends one at a time, checking each before the next: the CAD's
// named group `group` made of the picked objects (the previous set); each
// picked text inserted again from its own file (`textInserts`: the command
// texts that insert them, exploded, at the world origin), so that it is the
// drawing's last object, and gathered in the previous set; exploded, the
// pieces written to POINT.DXF and erased; the restore of both parts; the
// foot that stores the phase-2 number. No object is taken by a point, so
// nothing the user did not pick is touched, whatever lies at the texts.
struct PickedTextsSteps {
    std::string group, gather, explode, restore, foot;
};
PickedTextsSteps pickedTextsSteps(unsigned phase2Number, const std::string& workFolder,
                                  const std::vector<std::string>& textInserts, const std::string& group);
// "DXFTXT1.DXF" for the first picked text (`i` 0), and so on.
std::string pickedTextFileName(unsigned i);
// Whether phase 1 of the variant erases or explodes objects of the drawing
// (all but E and H, which only write, and I, which holds them in a group).
bool phaseOneErases(char variant);
// Whether phase 1 of the variant holds the picked objects in a group of the
// CAD for the hand-over (I).
bool phaseOneHolds(char variant);
// What closes the undo groups phase 1 left open: "_UNDO _END", once more
// where its script began a group again for POINT.DXF (phase 2 sends it
// first); none inside the user's own group. Without a round trip known, the one text.
const char* phaseOneGroupEnds(const std::optional<RoundTripRow>& row);

// ---- the picked texts' files (round_trip_files.cpp)

// Writes each MTEXT of the DXF file `dxfIn` (a work-folder path), but one on
// a locked layer (which the CAD's erase leaves in place), into a text DXF
// file of its own in the work folder (pickedTextFileName, in the file's
// order), with the picked drawing's header and tables; the paths of the
// files written. None when `dxfIn` cannot be read; a text whose file cannot
// be written is left out, its path added to `unwritten` when given. The
// files of an earlier call go first.
std::vector<std::string> writePickedTexts(const std::string& dxfIn, const std::string& workFolder,
                                          std::vector<std::string>* unwritten = nullptr);
// Deletes the picked texts' files of the work folder (also done by unlink_DXF).
void removePickedTextFiles(const std::string& workFolder);

// ---- phase 1 (round_trip_phase_one.cpp)

// Deletes DXFIN.DXF (so phase 2 never reads an earlier exchange's file) and
// sends the script to the CAD; a number without a row sends nothing. For
// variant I it waits for the CAD to write the picked objects (the BUSY
// handshake), holds them in a named group of the CAD and sends the rest for
// the texts among them, each step read back before the next: its undo group
// (UNDOCTL), the group (the picked objects exported without what it holds),
// each erase (the previous selection set, exported) and the phase-2 number
// (IDCMD). A step seen refused did nothing and is sent once more; refused
// twice, phase 1 ends itself (nothing of the user's was erased; what it put
// in is taken back by the CAD's undo of its open groups), and the user is
// told which step failed. When the CAD did not write the picked objects,
// nothing is done with them; the user hears which file it was, and phase 2
// only ends phase 1. The round trip waiting for its phase 2 is held by the
// exchange for its phase-2 command, `commandNumber`. True when a phase-2
// number follows (the exchange's guard stays set for it); false when phase 1
// ended itself and none follows: the dispatcher then releases the guard.
bool sendDxfRoundTrip(unsigned number, std::uint32_t commandNumber);

// ---- phase 2 and the end (round_trip_end.cpp)

// The round trip whose phase-2 command is `commandNumber`, now that its
// command runs; nullopt when none waits for that command. The exchange still
// holds it until the command settles it (settleRoundTrip) or its output
// takes its place.
std::optional<RoundTripRow> takePendingRoundTrip(std::uint32_t commandNumber);
// From here on the next output insert of the command hands the picked
// objects over: the module is called.
void handOverAtTheOutput();
// Whether the round trip taken by the command handed its picked objects
// over to an output that took their place.
bool pickedHandedOver();
// The CAD's undo of the output's step took the hand-over back: the picked
// objects and their group are in the drawing again, and the end lets the group go.
void handOverUndone();
// Whether POINT.DXF holds what a variant-I phase 1 that inserted texts
// meant it to: rows (TEXT) of the texts picked in DXFIN.DXF and nothing
// else. A text insert that failed leaves the drawing's last object, which
// the user did not pick, exploded into it; an explode that failed the text
// itself. When not, the user hears which file it was and false comes back.
bool pickedTextRowsSound(const RoundTripRow& row);
// Sends phase 1's group ends (phaseOneGroupEnds). Where no group was open
// before phase 1 (read then), the CAD's UNDOCTL shows whether they took: a
// group still open gets its ends once more, and a second refusal is told to
// the user. False when the group was seen left open.
bool endPhaseOneGroups(const RoundTripRow& row, void (*send)(const char* text));
// Ends a round trip whose command put nothing in place of the picked
// objects: closes phase 1's undo groups (unless `groupClosed`: phase 2 sent
// phaseOneGroupEnds already). Where phase 1 erased (phaseOneErases), the
// CAD's undo of its group gives them back. Where it held them (variant I),
// nothing was taken: the CAD's group of them goes; only with `takeBack`
// (phase 1 changed the drawing: its texts' rows came wrong) does the undo
// of phase 1's group go too, outside the user's own group. The exchange
// files go, and the exchange no longer holds the round trip.
void settleRoundTrip(const RoundTripRow& row, bool groupClosed, void (*send)(const char* text),
                     bool takeBack = false);
// Inside the user's own undo group, after a phase 2 whose exchanges tried
// `inserts` inserts and one failed (no undo goes there): the objects of an
// output file found at the end of the drawing by content are erased as its
// last objects, one at a time, and looked for again; those still there are
// erased once more. Still there, the user hears which file: false.
bool eraseExchangeInserts(unsigned long inserts, void (*send)(const char* text));
// ---- a pick an outside caller takes (outside_take.cpp)

// SelectObjects with mode 4 for a caller outside our commands: the objects
// are loaded without erasing them (mode 5) and held by a group of the CAD's
// for the next binary output, whose insert hands over those it does not give
// back; at that output's end, or at the caller's next pick, the hold goes.
// resultFailed when the group could not be made (the user told; nothing
// erased, the pick loaded).
int selectTakenOutside(const void* text, int method, double* point);
// Lets an outside caller's take go (its group exploded) where one is held.
void letGoOutsideTake();

// The end of the command that took the round trip, whatever its way out:
// a round trip it did not settle or hand over is settled (settleRoundTrip).
void endRoundTripCommand(std::uint32_t commandNumber, void (*send)(const char* text));
