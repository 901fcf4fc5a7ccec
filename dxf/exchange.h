#pragma once
// The two output exchanges: what a module draws (entity lists) is collected
// in an output database, written into the work folder and inserted by the
// CAD, exploded at the world origin, inside an undo group. The binary
// exchange (DXFOUTB.DXF) starts from the current drawing (the input database
// or the CAD's exported DXF) and keeps every type; the text exchange
// (DXFOUTT.DXF) starts from the old-format template and converts what that
// format cannot carry. In this order:
//   the entity makers (alt_entmake_bin, alt_entmake_txt) and the finishers
//     (DXF_EOF_BIN, DXF_EOF): a finisher writes its file and inserts it
//     (insertIntoDrawing, dxf/exchange_common.cpp: the CAD's HANDSEED shows
//     whether the insert took; its undo group is read back by UNDOCTL);
//     finishing with a mode below 1 puts the picked objects in again instead;
//   the hand-over (PickedHandOver): a round trip that holds the picked
//     objects hands them over in the step that inserts the output, in its
//     undo group, once the insert took; the exchange holds that round trip;
//   block definitions, application names, linetypes, dictionaries;
//   the steps both exchanges share.
// Exchange files (work folder): DXFIN.DXF and POINT.DXF (the CAD's exports),
// DXFTMP.DXF (a copy, or the CAD's export of a template drawing), DXFOUTB.DXF,
// DXFOUTT.DXF and DXFOUTDEF.DXF (ours). Main thread only; one exchange of each
// kind at a time; nothing here throws. The prose: docs/drawing_and_cad.md,
// "The output's insert".

#include "dxf/database.h"
#include "dxf/exchange_databases.h"
#include "dxf/exchange_files.h"
#include "dxf/input_db.h"
#include "dxf/transform.h"

struct dictEntry;

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

extern std::unique_ptr<dxfDBase> textOutDb;
extern unsigned char binaryOutputMade;
extern unsigned char textOutputMade;
// The text exchange copies the input's block definitions (cleared around some commands).
extern unsigned char copyInputBlocks;

using EntmakeWorkerFn = int (*)(const resbuf_16* list);
extern EntmakeWorkerFn entmakeWorker; // the exchange opened last, or null

// ---- exports
VX_DXF_EXPORT void DXF_HEADER_BIN();
VX_DXF_EXPORT int alt_entmake_bin(const resbuf_16* list);
VX_DXF_EXPORT int alt_entmake_binW(const resbuf_16* list, const char16_t* unused);
VX_DXF_EXPORT int alt_entmake(const resbuf_16* list);
// The finishers answer 5100 (written and inserted), 0 (nothing to insert,
// nothing lost), -5001 (the file could not be written, or the CAD's handle
// seed shows that it could not insert it: nothing inserted), -5010 (inserted,
// but the picked objects it was to replace could not be handed over: the
// caller takes the command's inserts out again; the user was told) or -5003
// (no exchange open).
inline constexpr int resultNothingToInsert = 0;
inline constexpr int resultNotHandedOver = -5010;
VX_DXF_EXPORT int DXF_EOF_BIN(int mode);
// Undo groups of their own that the finishers have sent the CAD, an insert
// that failed included: its group is still a step of the CAD's undo.
extern unsigned long exchangeUndoGroupsSent;
// A command that ends both exchanges has their two inserts go in as one step
// of the CAD's undo, so that one U takes the command back whole: between
// these two calls the text output's insert leaves its group open and the
// binary one's goes into it and ends it (behind the hand-over of the picked
// objects), the two counted one group. The end closes a group no later insert ended.
void beginJointInserts();
void endJointInserts();
// Between them: an earlier output failed, so the command is taken back; the
// last output hands no picked object over.
void barHandOver();
// Inserts the finishers have sent the CAD, with a group of their own or not
// (inside the user's own group they open none).
extern unsigned long exchangeInsertsSent;
// Whether the CAD has an undo group open (UNDOCTL bit 8), read through
// `getVarText` (a buffer of 4076 bytes), by default the exchange's host
// services; nothing when it does not answer.
std::optional<bool> cadUndoGroupOpen(int (*getVarText)(const char* name, char* buffer));
std::optional<bool> cadUndoGroupOpen();
// The file (forward slashes) that a finisher wrote and the CAD's handle seed
// shows it did not insert; set on that failure only: whoever asks about a
// finisher clears it before the call.
extern std::string exchangeFileNotInserted;

// What an output replaces: objects the user picked that a round trip read
// from the drawing without erasing them (dispatch/round_trip.h). The step
// that inserts the output hands them over, in its own undo group, once the
// insert is seen to have taken (insertIntoDrawing). The round trip under way
// is held here, by the exchange, from the end of its phase 1 to the end of
// its command.
class PickedHandOver {
  public:
    virtual ~PickedHandOver() = default;
    // Whether picked objects wait for the next insert of an output.
    virtual bool holdsPicked() const = 0;
    // In the step that inserts an output the module made some picked objects
    // again into, as it was handed them (`givenBack`: their handles), before
    // the insert: holds the picked objects it did not give back (those the
    // output replaces) apart in the CAD, read back. True when it holds
    // exactly those: the hand-over then erases them alone, and the output
    // goes in without the objects given back, which stay as they are.
    virtual bool holdConsumed(const std::unordered_set<std::string>& givenBack) = 0;
    // Whether the objects `givenBack` (their handles) are every one the
    // hand-over would take: an output of nothing else replaces none.
    virtual bool replacesNone(const std::unordered_set<std::string>& givenBack) const = 0;
    // The hand-over takes every picked object after all (the insert did not
    // take, or its file could not be written without the objects given back).
    virtual void dropConsumed() = 0;
    // After the insert of `file` took (inside the step's own undo group when
    // `ownGroup`, which this ends once it handed them over): erases the
    // picked objects (those held apart, where held), the erase read back.
    // False when they could not be handed over (the user told): the insert's
    // step is then no success.
    virtual bool handOver(const char* file, bool ownGroup) = 0;
    // The binary output ended, inserted or not. True when the hold ends with
    // it (an outside caller's pick, which no command of ours settles): what
    // held the picked objects in the CAD is let go, and the exchange drops it.
    virtual bool outputEnded() { return false; }
};
std::unique_ptr<PickedHandOver>& heldRoundTrip();
VX_DXF_EXPORT void DXF_HEADER();
VX_DXF_EXPORT void DXF_header();
VX_DXF_EXPORT int alt_entmake_txt(const resbuf_16* list);
VX_DXF_EXPORT int DXF_EOF(int mode);
VX_DXF_EXPORT int DXF_CLOSE();

// Module API.
// DXFOUTB.DXF written, not inserted; its path (forward slashes) into `path`.
int CloseDxfBin(char* path);
// DXF_CLOSE; on 5100 the path of DXFOUTT.DXF (backslashes) into `path`.
int CloseDxfTxt(char* path);

// ---- block definitions, application names, linetypes, dictionaries
// Block makers: phase 0 (name, int flags, double x, y, z) begins a
// definition, phase 1 (entity list) adds a converted entity, phase 2 (name
// buffer of blockNameBufferSize bytes) ends it; another phase -5004, no
// database -5001, a failed conversion its result.
inline constexpr size_t blockNameBufferSize = 256;
VX_DXF_EXPORT int alt_blkmake_bin(int phase, ...); // binary exchange
VX_DXF_EXPORT int alt_blkmake(int phase, ...);     // text exchange: no BLOCK_RECORD
int alt_blkmake_binW(int phase, ...);              // UTF-16 names and lists
// Phase 2 (name buffer, selector, handle buffer): selector 1 copies the BLOCK's
// handle, another non-zero one is itself a buffer for the BLOCK_RECORD's handle.
int BlkMakeBinHandle(int phase, ...);
int BlkMakeDxfIn(int phase, ...); // the input database
// Placeholder definitions that make an INSERT of the name valid.
VX_DXF_EXPORT bool makeblockdef_txt(const char* name);
VX_DXF_EXPORT bool makeblockdef_bin(const char* name);
VX_DXF_EXPORT bool alt_makeblockdef(const char* name); // the exchange opened last
// The next handle of the binary exchange's database (or of a counter from 50000).
VX_DXF_EXPORT const char* GetLastHandle();
VX_DXF_EXPORT bool RegAppBin(const char* name);
// target 0 the text exchange, 1 the binary one.
VX_DXF_EXPORT bool CreateDefLineType(int target, const char* name);
dictEntry* FindDictEntry(const char* name);
resbuf_16* NextOwnedObject(dictEntry* entry, const char** name, int restart);
void FreeDictEntry(dictEntry* entry);

// The binary exchange's output holds the dimension style `name` (made with
// the CAD's defaults when its tables lack it), so that the insert brings it
// into the drawing before the entities naming it; false when no binary
// exchange is open or the style cannot be made.
bool ensureOutputDimStyle(const char* name);

// ---- shared steps
int entmakeBinWorker(const resbuf_16* list);
int entmakeTxtWorker(const resbuf_16* list);
// The command text that inserts one or two files exploded at the world origin.
std::string buildInsertCommand(const char* firstPath, const char* secondPath, bool unitsFlag);
// Makes the CAD export a template drawing when neither an input database nor DXFIN.DXF or DXFTMP.DXF exists.
void makeTemplateDxf();
// A TRANSFORM pseudo-entity is taken by the exchange: true, with the result in
// `result` (5100 set, -5003 refused: a bad system, an unreadable UCS).
bool takeTransformEntity(resbuf_transform* state, const resbuf_16* list, int& result);
// Moves an output record by the exchange's transformation; false (reported)
// for a type that cannot be transformed, which is then not made.
bool transformRecord(resbuf_transform* state, resbuf_16* record, sectionDxf* section);
// Full path buffers of the module API hold this many bytes.
inline constexpr size_t exchangePathSize = 260;
