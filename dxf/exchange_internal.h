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
