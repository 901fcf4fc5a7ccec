#pragma once
// The DXF writers: text DXF, and binary DXF as the CAD writes it on
// "_DXFOUT ... _B" (the sentinel, then every group as its code, 2 bytes
// little endian from level 1012 on, before that one byte with 255 announcing
// a 2-byte code, and its value in binary: texts NUL-terminated, UTF-8 above
// level 1020; integers by their group's width; reals 8 bytes, angles in
// degrees; points as x, y and z groups; binary chunks with a 1-byte length).
// Files are written whole or not at all (dxfDBase::writeDxf for text DXF).

#include "dxf/database.h"
#include "dxf/dxf_stream.h"

// Writes the db as text DXF into an open writer: 0, or -3 when a write failed.
int writeDxfTo(dxfDBase* db, dxfWriter& writer);
bool writeTextGroup(dxfWriter& writer, resbuf_16* node, int level);
// Whether writeDxfTo would write this one record of ENTITIES or BLOCKS at
// `level`: false for what the format cannot carry (a non-finite number, a
// text over the value limit outside an MTEXT's text). The exchanges ask it of
// each record they make, so one bad entity is refused alone instead of failing
// the whole file at its end.
bool dxfRecordWritable(const resbuf_16* record, int level);

// Writes the db as binary DXF into an open writer: 0, or -3 when a write failed.
int writeBinaryDxfTo(dxfDBase* db, dxfWriter& writer);
// Writes a binary DXF file: 0, -1 when it cannot be made, -3 when a write
// failed (the previous file then stays as it was). durable false: not synced
// to disk before the rename (a file another program reads at once).
int writeBinaryDxfFile(dxfDBase* db, const char* path, bool durable = true);
