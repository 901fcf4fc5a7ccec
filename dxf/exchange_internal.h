#pragma once
// Steps the two exchanges share (dxf/exchange_common.cpp).

#include "dxf/database.h"

#include <string>

bool copyInputToTemp();
double ticks();
// Sends an insert command and waits for the CAD; false when the CAD's next
// handle did not move (nothing went in: the file could not be read), true
// when it did or the CAD does not say.
bool sendInsert(const std::string& command, double started);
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
