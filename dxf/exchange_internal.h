#pragma once
// Steps the two exchanges share (dxf/exchange_common.cpp).

#include "dxf/database.h"

#include <functional>
#include <string>
#include <unordered_set>

bool copyInputToTemp();
double ticks();
// The command text that inserts one or two files, in pieces: what goes
// before the last file's insert (units to none, the UCS saved and switched to
// the world, the first file's insert), that insert, and what goes after it
// (the UCS and the units restored). `beforeTakesHandles`: what goes before
// may give new objects handles (a UCS saved under a new name, a file inserted).
struct InsertCommand {
    std::string before, insert, after;
    bool beforeTakesHandles = false;
};
InsertCommand insertCommandPieces(const char* firstPath, const char* secondPath, bool unitsFlag);
// Inserts the files (the first may be null) exploded at the world origin,
// inside an undo group of its own unless the frame's is open, and waits for
// the CAD. When `checkable` (the last file holds entities, each of which
// takes a new handle), the CAD's next handle is read just before the last
// file's insert and after the handshake: a seed that did not move means the
// CAD could not read the file, which is logged with `failedLog`, told on the
// CAD's command line and answered -5001. An insert that took hands over the
// picked objects a round trip holds (heldRoundTrip), in the same step and
// group, where it is the command's `lastOutput`: -5010 when they could not
// be (the user told; the caller takes the inserts out again). Otherwise, or
// when the CAD does not answer HANDSEED, 5100. Where the last file holds
// picked objects the module gave back as they were (`givesBack`) and the
// round trip can hold those it replaces apart (PickedHandOver::holdConsumed),
// the file is written again without them before the insert, so they stay.
struct OutputGivesBack {
    std::unordered_set<std::string> handles; // of the picked objects given back
    // Writes the last file without them; false when it could not (the file is as it was).
    std::function<bool()> leaveOut;
    bool nothingElse = false; // the output holds nothing but them
};
int insertIntoDrawing(const char* firstPath, const char* lastPath, bool unitsFlag, bool checkable,
                      const char* failedLog, double started, bool lastOutput = true,
                      const OutputGivesBack* givesBack = nullptr);
bool holdsEntities(dxfDBase* db); // the database's ENTITIES section holds a record
void setInsUnitsFromCad(dxfDBase* db);
void setInsUnitsVar(dxfDBase* db, int value);
void copyPath(char* buffer, const std::string& text);
int readDxfInto(dxfDBase* db, const char* source); // binary reader, text reader on -9
// DXF_EOF_BIN with mode 1; its result (5100 when the file went to the CAD;
// otherwise IDCMD 2001 was sent).
int finishBinaryExchange();
// The picked objects inserted again as they were picked (DXFOUTB.DXF), the
// output databases untouched; the result as finishBinaryExchange.
int giveBackPickedObjects();

// An entity of several records (a POLYLINE or an INSERT with attributes up to
// their SEQEND, a block up to its ENDBLK) goes into the file whole or not at
// all: when one of its records is refused, the records it made in earlier
// calls are taken out again, and the records that follow it in later calls
// are refused with it.
class WholeEntityGuard {
  public:
    // True when `list` belongs to a refused entity: the caller refuses it too.
    bool takesWith(const resbuf_16* list);
    // What the exchange answered to `list`; `section` held `before` records
    // before the call. True when the answer dropped an entity that earlier
    // calls had begun (the caller drops what it holds of it elsewhere).
    bool note(const resbuf_16* list, int result, sectionDxf* section, int64_t before);
    void reset() {
        open_ = Open::none;
        making_ = false;
    }

  private:
    enum class Open { none, sequence, block } open_ = Open::none;
    bool making_ = false; // a sequence entity under way, its records from start_ on
    int64_t start_ = 0;
};

// The exchange refuses a record the file could not carry (logged); true when all can be written.
bool recordsWritable(const resbufArray& made, int level);
