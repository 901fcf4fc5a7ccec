#pragma once
// The CAD's environment values (what its menu macros set with _setenv and read
// with getenv), kept as registry values under the CAD profile's
// "FixedProfile\General" key in the current user's hive; the BUSY handshake
// that tells a sender the CAD has worked through everything sent before; the
// work folder of the DXF exchange files; and the small exported queries for
// the CAD folder, the program's registry path and the profile folder.
//
// Texts are code page 1250. Every access opens and closes its own key handle
// with the configuration's view flag for the CAD's keys; nothing is cached.

#include "host/bridge.h"

#include <cstdint>
#include <string>

// Path below HKEY_CURRENT_USER of the CAD's environment key (the CAD product
// key + "\FixedProfile\General"). Set once by the CAD start-up before any
// other thread runs; read-only afterwards.
extern std::string acadEnvKeyPath;

// Folder of the started CAD program, empty while unknown (set by the CAD
// start-up); GetAcadPath hands it out.
extern std::string acadProgramFolder;

// Folder of the DXF exchange files, a Windows-style path without a trailing
// separator (empty before PrepareWorkFolder), and whether this process
// created it (only then is it removed at the end).
extern std::string workFolder;
extern bool workFolderCreated;

// Size of the buffer of GetAcadEnvStr (a value holds at most 4095 bytes).
inline constexpr int acadEnvBufferSize = 4096;
// Results of the BUSY handshake.
inline constexpr int busyCleared = 1;
inline constexpr int busyTimedOut = 2;
// Time-outs of the handshake in milliseconds.
inline constexpr int busyHandshakeTimeoutMs = 2500;
inline constexpr int busyPollIntervalMs = 25;
// A watched wait reads the value again at least this often all the same.
inline constexpr int busyWatchRereadMs = 1000;

// The exported accessors (GetAcadEnvStr, ..., GetProfilePath) are declared in host/bridge.h.

// The same profile folder as UTF-16 (size in characters); gives size - 1.
int GetProfilePathW(int flag, char16_t* buffer, int size);

// Takes a number from an environment value: reads it as GetAcadEnvInt does
// and, when it is not 0, sets it to "0" only if it still holds what was read,
// so a number stored between the read and the reset stays for the next take.
// Gives the number read (0 for a missing value or one that is not a text).
int TakeAcadEnvInt(const char* name);
// Runs inside TakeAcadEnvInt between its read and its reset (tests write there).
void setEnvTakePause(void (*pause)(const char* name));

// Sets BUSY to "1", queues "_setenv BUSY 0" behind everything sent before
// (over the CAD channel, host/cad_channel.h) and waits up to 2500 ms for the
// CAD to clear it: 1 cleared, 2 timed out.
int AcadBusyHandshake();
// Waits for BUSY to read 0 (1) or for `timeoutMs` to pass (2), woken by a
// change of the environment key (read every 25 ms where it cannot be watched);
// -1 waits without end; a time-out below the poll interval (0: "read once")
// counts as one interval. A value that cannot be read never counts as cleared.
// The end of the started CAD's process (acadProcess, host/process_state.h)
// ends the wait at once (2), unless BUSY already reads 0.
int WaitBusyCleared(int timeoutMs);

// Chooses the work folder: TEMP, else TMP, when it names a folder without a
// blank that is private to the user; otherwise the folder "VXTMP" in the
// runtime root's temp folder, created private (mode 0700), where the
// exchange files of an earlier run are deleted.
void PrepareWorkFolder();
// Deletes the exchange files the CAD and the companion leave in the work folder.
void DeleteExchangeFiles();
// Only when this process created the work folder: deletes its plain entries
// (names not beginning with ".") and the folder, and clears workFolderCreated.
void RemoveWorkFolder();
