#pragma once
// Input that modules and the companion's commands ask of the CAD: a point or
// a string typed by the user (through the host link), system variables, and
// selections of objects, which the CAD writes to the exchange file DXFIN.DXF
// with a scripted DXFOUT before they are loaded as the picked objects.
// Everything runs on the caller's thread.

#include "dxf/input_db.h"
#include "host/pick_state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct resbuf_16;

// 1 while GetPoint (or another service) waits for the user; the WATCH thread
// drops status numbers meanwhile. Each user saves and restores it. The one
// flag of host/pick_state.h under the name the point request uses.
inline std::atomic<std::uint8_t>& pointRequestActive = pickInProgress;

// Loads the exchange file into the input database (name in the work folder,
// how to take it) and gives the entity count or -1; set by the companion's set-up (app/) to the input
// database's loader. A pointer so the selection services' tests load what they choose. SsGet fails without
// it.
using LoadDxfInFn = int (*)(const char* fileName, const DxfInLoad& how);
void SetLoadDxfIn(LoadDxfInFn fn);
// Loads DXFIN.DXF with the registered loader (layer keys applied, messages
// allowed); the entity count, or -1 when no loader is registered.
int LoadPickedObjects(bool dropLocked);

// Numbered texts of these services.
inline constexpr unsigned IDS_SELECT_OBJECTS = 102;
inline constexpr unsigned IDS_SELECTION_CANCELLED = 103;
inline constexpr unsigned IDS_OBJECTS_FOUND = 104;    // %d: the number
inline constexpr unsigned IDS_SELECTION_FAILED = 106; // %d: the result code
inline constexpr unsigned IDS_POINT_PROMPT = 112;

// A text prepared for sending (mode 0), sent with the terminator 5000.
int SendCommand(const char* text);

// A point picked by the user, relative to `base` when given; `prompt` may be
// null (text 112) or a string id. The point is filled on 5100.
int GetPoint(const double* base, const char* prompt, double* point);
int GetPointW(const double* base, const char16_t* prompt, double* point);
// A text typed by the user into `buffer` (always terminated when size > 0);
// an empty answer gives the default when there is one.
int GetString(const char* prompt, const char* defaultText, char* buffer, int size);

// Selects objects and loads them as the picked objects. `mode` (null for the
// user's selection, "A", "C", "CP", "F", "G", "I", "L", "P", "W", "WP", with
// or without "_", any case; ":$" asks with the text `first` points to);
// `first` and `second` are points (const double[3]) or a point list
// (resbuf_16 chain) as the mode needs; `erase` erases the selection.
int SsGet(const char* mode, const void* first, const void* second, int erase);

// System variables through the host link. The text buffer holds 4076 bytes.
int acltGetVarText(const char* name, char* buffer);
// Reads the value as the record's type (5005: a heap copy the caller frees with free()).
int acltGetVar(const char* name, resbuf_16* value);
// Sets a variable with a transparent _.SETVAR (no wait).
int acltSetVar(const char* name, const resbuf_16* value);
