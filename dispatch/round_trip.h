#pragma once
// Phase 1 of a DXF round trip: a command script that makes the CAD write the
// objects the user chose as binary DXF into the work folder ("DXFIN.DXF", for
// some commands also "POINT.DXF"), erase or explode what the menu macro left,
// and store the command's phase-2 number in IDCMD. The undo group it opens is
// closed by the phase-2 command. unlink_DXF (host/bridge.h) removes both files.

#include <array>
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
    // their rows into POINT.DXF (noted with the pending round trip).
    unsigned textsInserted = 0;
    // Variant I step by step: whether an undo group was open before phase 1
    // began its own (nothing: not read), so that its ends can be checked.
    std::optional<bool> groupOpenBefore = std::nullopt;
};

// The row of a round-trip number; nullopt when it has none.
std::optional<RoundTripRow> findRoundTrip(unsigned number);

// The POINT parts: the last object, or the previous selection set, written
// to POINT.DXF and erased.
std::string buildPointScriptLast(const std::string& workFolder);
std::string buildPointScriptPrevious(const std::string& workFolder);
// The whole script of a round trip; nullopt for a number without a row. For
// variant I only its first part, the export of the picked objects to
// DXFIN.DXF: the rest (pickedTextsScript) depends on what they are.
std::optional<std::string> buildRoundTripScript(unsigned number, const std::string& workFolder);
// The rest of a variant-I round trip once the picked objects are known:
// erase them all; insert each picked text (MTEXT) again from its own file
// (`textInserts`: the command texts that insert them, exploded, at the world
// origin), so that it is the drawing's last object, and gather them in the
// previous selection; explode them; write their pieces to POINT.DXF and erase
// them; restore; store `phase2Number` in IDCMD. No object is taken by a point,
// so nothing the user did not pick is touched, whatever lies at the texts.
std::string pickedTextsScript(unsigned phase2Number, const std::string& workFolder,
                              const std::vector<std::string>& textInserts);
// The same script in the steps phase 1 sends one at a time, checking each
// before the next: the erase of the picked objects; the texts inserted and
// gathered in the previous selection; exploded, their pieces written to
// POINT.DXF and erased; the restore of both parts; the foot that stores the
// phase-2 number.
struct PickedTextsSteps {
    std::string erase, gather, explode, restore, foot;
};
PickedTextsSteps pickedTextsSteps(unsigned phase2Number, const std::string& workFolder,
                                  const std::vector<std::string>& textInserts);
// "DXFTXT1.DXF" for the first picked text (`i` 0), and so on.
std::string pickedTextFileName(unsigned i);
// Writes each MTEXT of the DXF file `dxfIn` (a work-folder path), but one on
// a locked layer (which the CAD's erase leaves in place), into a text
// DXF file of its own in the work folder (pickedTextFileName, in the file's
// order), with the picked drawing's header and tables; the paths of the files
// written. None when `dxfIn` cannot be read; a text whose file cannot be
// written is left out, its path added to `unwritten` when given. The files
// of the previous call go first.
std::vector<std::string> writePickedTexts(const std::string& dxfIn, const std::string& workFolder,
                                          std::vector<std::string>* unwritten = nullptr);
// Deletes the files the last writePickedTexts wrote (also done by unlink_DXF).
void removePickedTextFiles(const std::string& workFolder);

// Deletes DXFIN.DXF (so phase 2 never reads an earlier exchange's file) and
// sends the script to the CAD. A number without a row sends nothing. For
// variant I it waits for the CAD to write the picked objects (the BUSY
// handshake) and then sends the rest for the texts among them; a text whose
// file cannot be written is named to the user (it stays in the drawing, its
// module gets it without its pieces). When the CAD did not write the picked
// objects, variant I erases nothing, names the file to the user and gives
// false; otherwise true.
// Variant I sends its steps one at a time and reads each back from the CAD
// before the next: its undo group (UNDOCTL), each erase (the previous
// selection set, exported to DXFCHK.DXF) and the phase-2 number (IDCMD). A
// step seen refused did nothing and is sent once more; refused twice, phase
// 1 ends itself (nothing erased yet, or taken back by the CAD's undo of its
// open groups), the user is told which step failed, no phase-2 number
// follows and the exchange's guard is released: false.
bool sendDxfRoundTrip(unsigned number);

// Phase 1 sent and its phase-2 command (`commandNumber`) not run yet: what
// that command must settle. One at a time, main thread only.
void notePendingRoundTrip(const RoundTripRow& row, std::uint32_t commandNumber);
// The pending round trip whose phase-2 command is `commandNumber`, forgotten
// once taken; nullopt when none waits for that command.
std::optional<RoundTripRow> takePendingRoundTrip(std::uint32_t commandNumber);
// Whether POINT.DXF holds what a variant-I phase 1 that inserted texts
// meant it to: rows (TEXT) of the texts picked in DXFIN.DXF and nothing
// else. A text insert that failed leaves the drawing's last object, which
// the user did not pick, exploded into it; an explode that failed the text
// itself. When not, the user hears which file it was and false comes back.
bool pickedTextRowsSound(const RoundTripRow& row);
// Whether phase 1 of the variant erased or exploded objects of the drawing.
bool phaseOneErases(char variant);
// What closes the undo groups phase 1 left open: "_UNDO _END", once more
// where its script began a group again for POINT.DXF (phase 2 sends it
// first). Without a round trip known, the one text.
const char* phaseOneGroupEnds(const std::optional<RoundTripRow>& row);

// Sends phase 1's group ends (phaseOneGroupEnds). Where no group was open
// before phase 1 (read then), the CAD's UNDOCTL shows whether they took: a
// group still open gets its ends once more, and a second refusal is told to
// the user. False when the group was seen left open.
bool endPhaseOneGroups(const RoundTripRow& row, void (*send)(const char* text));
// Ends a round trip whose phase 2 put nothing in place of what phase 1
// took: closes phase 1's undo groups (`groupClosed`: phase 2 already sent
// phaseOneGroupEnds) and takes phase 1 back by the CAD's undo of its group;
// inside the user's own group (seen before phase 1) by writeBackPicked
// instead. The exchange files go.
// After a variant-I phase 1 on a CAD whose command line is there, the drawing
// is exported after the U (DXFCHK.DXF, in an undo group of its own) and the
// picked objects of DXFIN.DXF looked for: a U seen refused is sent once more,
// and refused twice the user is told which step it was: false. True when
// the picked objects were seen back, or the give-back was not checked (no
// check file, no erase, another variant: the CAD taken at its word).
bool giveBackPhaseOne(const RoundTripRow& row, bool groupClosed, void (*send)(const char* text));

// Inside the user's own undo group, where the CAD's U would undo his whole
// group: the picked objects of DXFIN.DXF that the drawing lacks (a locked
// layer's stayed) are written to a file of the work folder and inserted
// from it, exploded, and looked for by content in the drawing exported
// after it (new handles); an insert not seen goes once more. Refused twice,
// or the file not written, or the drawing not seen, the user is told and the
// file stays for him: false. True when seen back or nothing was missing.
bool writeBackPicked(void (*send)(const char* text));
// Inside the user's own undo group, after a phase 2 whose exchanges tried
// `inserts` inserts and one failed: the objects of an output file (binary,
// then text) found at the end of the drawing by content are erased as its
// last objects, one at a time, and looked for again; those still there are
// erased once more. Still there, the user hears which file: false.
bool eraseExchangeInserts(unsigned long inserts, void (*send)(const char* text));

// A step of phase 1 the CAD refused twice after phase 1 changed the drawing
// (`step` as the user reads it): phase 1 is taken back by the CAD's undo of
// its open groups (`groupEnds` closes them when the undo stays refused),
// each text through `send`, which returns once the CAD ran it. The user
// hears which step failed and what UNDOCTL showed of the undo: that it
// took, that it was refused, or (a CAD that does not answer) that it was
// sent but could not be checked. Inside the user's own group no U goes:
// phase 1's groups end and writeBackPicked gives the picked objects back.
void takeBackRefusedPhaseOne(const std::string& step, const char* groupEnds, void (*send)(const char* text));
