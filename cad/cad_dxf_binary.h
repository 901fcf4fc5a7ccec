#pragma once
// Binary DXF as the CAD writes it on "_DXFOUT ... _B": the sentinel, then
// every group as its code (2 bytes little endian from R13 on; before R13 one
// byte, 255 announcing a 2-byte code) and its value in binary (texts
// NUL-terminated, UTF-8 from format level 2007 on; integers by their group's
// width; reals 8 bytes, angles in degrees; points as x, y and z groups;
// binary chunks with a 1-byte length). Read back by dxf/'s binary reader.

#include "dxf/database.h"
#include "dxf/dxf_io.h"

// Writes the database into an open writer: 0, or -3 when a write failed.
int writeBinaryDxfTo(dxfDBase* db, dxfWriter& writer);
// Writes a file (temporary name, renamed into place): 0, -1 when it cannot be
// made, -3 when a write failed.
int writeBinaryDxfFile(dxfDBase* db, const char* path);
