#pragma once
// Steps the two exchanges share (dxf/exchange_common.cpp).

#include "dxf/database.h"

#include <string>

bool copyInputToTemp();
double ticks();
void sendInsert(const std::string& command, double started);
void setInsUnitsFromCad(dxfDBase* db);
void setInsUnitsVar(dxfDBase* db, int value);
void copyPath(char* buffer, const std::string& text);
int readDxfInto(dxfDBase* db, const char* source); // binary reader, text reader on -9
// DXF_EOF_BIN with mode 1; true when the file went to the CAD (false: nothing
// to insert, IDCMD 2001 sent).
bool finishBinaryExchange();
// The picked objects inserted again as they were picked (DXFOUTB.DXF), the
// output databases untouched; false as finishBinaryExchange.
bool giveBackPickedObjects();

// An entity whose start an exchange refused (a POLYLINE or an INSERT with
// attributes before their SEQEND, a block before its ENDBLK) takes the
// records that follow it in later calls with it: the file holds whole
// entities or none of one.
class WholeEntityGuard {
  public:
    // True when `list` belongs to a refused entity: the caller refuses it too.
    bool takesWith(const resbuf_16* list);
    // What the exchange answered to `list`.
    void note(const resbuf_16* list, int result);
    void reset() { open_ = Open::none; }

  private:
    enum class Open { none, sequence, block } open_ = Open::none;
};
