#pragma once
// The two DXF readers (binary and text DXF, both untrusted input: every
// defect ends in the documented error result, never a crash or a read past
// the data) and their group codecs.

#include "dxf/database.h"
#include "dxf/dxf_stream.h"

#include <cstddef>

// Readers: 0 success; -9 the source is of the other kind; -3 a "SECTION"
// group not followed by a group 2; -4 a bad group, value or structure, or the
// data ending before "EOF"; -1 the source cannot be opened. A failed read
// keeps the complete records read before the failure.
int readBinaryDxf(dxfDBase* db, const char* source);
int readAsciiDxf(dxfDBase* db, const char* source);
// The same over bytes held by the caller.
int readBinaryDxfMemory(dxfDBase* db, const void* data, size_t size);
int readAsciiDxfMemory(dxfDBase* db, const void* data, size_t size);
// Binary reader first, the text reader when it answers -9.
int readDxf(dxfDBase* db, const char* source);

// The binary group codec. Nodes come from `arena` (heap when *arena is null).
bool readBinaryGroup(dxfReader& reader, resbuf_16*& node, DxfArenaHead* arena, int level);
