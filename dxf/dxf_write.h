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

// The "attributes follow" flag (66) of an INSERT as both writers write it: 1
// exactly when ATTRIB records and the SEQEND that ends them follow the INSERT
// in its section. A flag copied from a drawing that lost its attributes would
// make a reader take the next entity for one (and refuse the file), and
// attributes behind an INSERT without it are dropped as strays: so a flag set
// without them is left out, and one missing before them goes in before the
// block name. One per section walk; start() before each record.
class DxfAttributesFlag {
  public:
    void start(const sectionDxf* section, int64_t index);
    // The node to write before `n` (the added flag), or null.
    const resbuf_16* before(const resbuf_16* n);
    // False for a flag node of the record that is not written.
    bool writes(const resbuf_16* n) const;

  private:
    bool insert_ = false;
    bool follow_ = false;  // the attributes and their SEQEND follow
    bool pending_ = false; // a flag still to add
    resbuf_16 one_{};
};

// Writes the db as binary DXF into an open writer: 0, or -3 when a write failed.
int writeBinaryDxfTo(dxfDBase* db, dxfWriter& writer);
// Writes a binary DXF file: 0, -1 when it cannot be made, -3 when a write
// failed (the previous file then stays as it was). durable false: not synced
// to disk before the rename (a file another program reads at once).
int writeBinaryDxfFile(dxfDBase* db, const char* path, bool durable = true);
