#pragma once
// The input database: the objects the user picked, read from the exchange
// file the CAD writes (DXFIN.DXF, or POINT.DXF first for some round trips),
// or filled by a module itself (ResetDxfIn, EntMakeDxfIn). Modules walk it
// through cursors and look up its layers, table records and blocks; the
// output exchanges take their header, tables and blocks from it.
//
// Records returned by the cursors and FindTableRecord are the database's own
// (read only, valid until the next load or reset); wide ("W") results are
// heap copies that belong to the caller; alt_layerfind and alt_layernext
// return a copy the companion keeps until the next call of either.
// Main thread only; no locks.

#include "dxf/database.h"
#include "dxf/exchange_databases.h"
#include "dxf/exchange_files.h"

#include <memory>

#define VX_DXF_EXPORT extern "C" __attribute__((visibility("default")))

// How loadDxfIn takes its file.
struct DxfInLoad {
    bool append = false;        // the entities loaded before stay in front of the new ones
    bool skipLayerKeys = false; // the layers are not turned into their keys
    bool dropLocked = false;    // entities on locked layers are left out (a message when none is left)
    bool quiet = false;         // no message for a selection wholly on locked layers
};
// Reads `fileName` of the work folder (null: DXFIN.DXF) into a new input
// database. The number of ENTITIES records afterwards, or -1 without a database.
int loadDxfIn(const char* fileName, const DxfInLoad& how = {});
// Frees the input database and the kept layer record (a drawing switch, the end of the run).
void releaseDxfIn();
// Whether the input's objects are all still in the drawing as they were
// picked (a selection loaded without erasing, set by its caller); every
// load and release clears it. An output they are given back to leaves them.
extern bool dxfInLeftInDrawing;

// Module API: an empty input database (5100, or -5004 when the template cannot be read).
int ResetDxfIn();
// Converts a list into records of ENTITIES; a null list ends the input
// (entity names, "$HANDSEED"). -5001 without an input database.
int EntMakeDxfIn(const resbuf_16* list);
int EntMakeDxfInW(const resbuf_16* list);
// The value of "$DIMSTYLE" in the input's HEADER copied into `value` (a text
// value as a heap copy the caller frees; `next` cleared); false and a zeroed
// node when there is none. `name` plays no part.
bool getDxfInDimVar(const char* name, resbuf_16* value);

// ---- cursors and lookups (each cursor keeps its position across calls and loads)
VX_DXF_EXPORT resbuf_16* alt_entnext(int restart);
VX_DXF_EXPORT resbuf_16* alt_entnextW(int restart);
VX_DXF_EXPORT resbuf_16* alt_blknext(int restart);
VX_DXF_EXPORT resbuf_16* alt_blknextW(int restart);
VX_DXF_EXPORT resbuf_16* alt_layerfind(const char* name);
VX_DXF_EXPORT resbuf_16* alt_layerfindW(const char16_t* name);
VX_DXF_EXPORT resbuf_16* alt_layernext(int restart);
void resetDxfInCursors();
resbuf_16* FindTableRecord(const char* table, const char* name);
// `buffer` must hold 17 bytes.
bool FindBlockHandle(const char* name, char* buffer);
// The block name of the INSERT with `handle`; `size` 0 copies nothing.
bool GetInsertBlockName(const char* handle, char* buffer, int size, int resolveDynamic);
bool GetInsertBlockNameW(const char16_t* handle, char16_t* buffer, int size, int resolveDynamic);
int GetDxfInEntityCount();
int GetDxfInBlockCount();
// A heap copy of the last ENTITIES record, or null.
resbuf_16* lastDxfInEntity();

// ---- names and text styles
// A new text (array new): with `replace`, at most maximum - 1 characters, and
// every one of " ~.!?*#$&^+-[]" after the first becomes "_".
char* sanitizeDxfName(const char* text, bool replace, int maximum);
bool containsAnyOf(const char* text, const char* characters);
// The drawing's text styles asked from the CAD (host-link request 7), a
// null-terminated array kept until the next call; `count` receives their number.
const char* const* GetTextStyles(int* count);
// Superscript two (which 0) or three (1) as the style's font can draw it.
const char* GetSuperscriptCode(const char* style, int which);
// The style the user picks in the CAD's text style dialog, or null.
const char* GetCurrentTextStyle();
void freeTextStyleLists();
void freeCurrentTextStyle();
