#pragma once
// Every function the companion exports by name to the modules it loads. The
// program's dynamic symbol table holds exactly the functions declared here
// with VX_BRIDGE: the build generates the linker's export list from this file
// (one declaration a line, cmake/bridge_exports.cmake), and a test compares
// the program's symbols with it. Nothing here throws.

#define VX_BRIDGE extern "C" __attribute__((visibility("default")))

namespace tzbDatabase {
class Database;
}

// ---- command text (the command-line window's DDE client)

// Sends a command text through the pipeline (remap keys, layer keys) to the CAD.
VX_BRIDGE void alt_send(const char* text);
// Sends a command text to the CAD as it stands.
VX_BRIDGE void ext_send(const char* text);
// Shows an error text on the CAD's command line.
VX_BRIDGE void err_message(const char* text);

// Starts a new line of the command-line window's prompt history: the prompt prefix followed by `text`.
VX_BRIDGE void alt_prompt(const char* text);

// The module API table (common/export2d.h), filled on the first call; never null.
VX_BRIDGE void** GetExport2D();

// ---- the CAD's environment values and the BUSY handshake

// Copies the value `name` into `buffer` (4096 bytes): a string as stored, an
// expandable string with the process environment expanded, longer values cut
// to 4095 bytes. A missing value or one of another type leaves the buffer.
// 0 when the key opened, else the registry error.
VX_BRIDGE int GetAcadEnvStr(const char* name, char* buffer);
// The value read as text and converted like atoi / atof (C locale); 0 when
// it cannot be read.
VX_BRIDGE int GetAcadEnvInt(const char* name);
VX_BRIDGE double GetAcadEnvDbl(const char* name);
// Write a string value (with its terminating zero) or a 4-byte DWORD value;
// failures, and a key that does not exist, are ignored.
VX_BRIDGE void WriteAcadEnvStr(const char* name, const char* text);
VX_BRIDGE void WriteAcadEnvInt(const char* name, int value);

// The handshake that checks once: 1 only when the CAD has already cleared BUSY.
VX_BRIDGE int alt_wmfin();
VX_BRIDGE int alt_acadbus();

// When the CAD folder is known: clears `size` bytes and copies at most
// size - 1 bytes of it; else leaves the buffer.
VX_BRIDGE void GetAcadPath(char* buffer, int size);
// id 1: copies the configuration's VornexRegPath (at most size - 1 bytes and
// a zero) and gives true; any other id gives false and leaves the buffer.
VX_BRIDGE bool getproperty(int id, char* buffer, int size);
// Copies the profile folder (at most size - 1 bytes and a zero); gives size - 1.
// The profile folder: with the flag's low byte 0 and per-user profiles on,
// the per-user data folder; else the common data folder.
VX_BRIDGE int GetProfilePath(int flag, char* buffer, int size);

// ---- the DXF round trip

// Removes the exchange files DXFIN.DXF and POINT.DXF of the work folder (each
// tried ten times, 100 ms apart, while another process holds it).
VX_BRIDGE void unlink_DXF();

// ---- the picked objects (the input database); records belong to it, "W" results to the caller

struct resbuf_16;
VX_BRIDGE resbuf_16* alt_entnext(int restart);
VX_BRIDGE resbuf_16* alt_entnextW(int restart);
VX_BRIDGE resbuf_16* alt_blknext(int restart);
VX_BRIDGE resbuf_16* alt_blknextW(int restart);
// A copy of the LAYER record kept until the next call of either.
VX_BRIDGE resbuf_16* alt_layerfind(const char* name);
VX_BRIDGE resbuf_16* alt_layerfindW(const char16_t* name);
VX_BRIDGE resbuf_16* alt_layernext(int restart);

// ---- the output exchanges (binary: built on the drawing; text: old format)

VX_BRIDGE void DXF_HEADER_BIN();
VX_BRIDGE int alt_entmake_bin(const resbuf_16* list);
VX_BRIDGE int alt_entmake_binW(const resbuf_16* list, const char16_t* unused);
VX_BRIDGE int DXF_EOF_BIN(int mode);
VX_BRIDGE void DXF_HEADER();
VX_BRIDGE void DXF_header();
VX_BRIDGE int alt_entmake_txt(const resbuf_16* list);
VX_BRIDGE int DXF_EOF(int mode);
VX_BRIDGE int DXF_CLOSE();
// To the exchange opened last; -5001 when none is open.
VX_BRIDGE int alt_entmake(const resbuf_16* list);
// Block makers (phase 0 name, flags, x, y, z; phase 1 list; phase 2 name buffer of 256 bytes).
VX_BRIDGE int alt_blkmake_bin(int phase, ...);
VX_BRIDGE int alt_blkmake(int phase, ...);
VX_BRIDGE bool makeblockdef_txt(const char* name);
VX_BRIDGE bool makeblockdef_bin(const char* name);
VX_BRIDGE bool alt_makeblockdef(const char* name);
VX_BRIDGE const char* GetLastHandle();
VX_BRIDGE bool RegAppBin(const char* name);
VX_BRIDGE bool CreateDefLineType(int target, const char* name);

// ---- the building-services databases

// The database of category 'Z', 'E', 'T' or 'V' (the low byte counts),
// opened on first use and kept; null when it cannot be had. 0 closes all
// four and gives null; any other byte gives null.
VX_BRIDGE tzbDatabase::Database* GetDatabase(int category);

// ---- drawing settings

// Sends "_OSMODE" with the environment value OSMODE when it is 1 to 4095.
VX_BRIDGE void SET_POSMODE();

// ---- menu strings

// Runs menu-string items (each compiled by dieselCompilerLT) inside one undo
// group; the option words "NOCANCEL" and "QUERY_NAMES" change how they go out.
VX_BRIDGE int acltRunMenuString(int count, const char* const* items);
